#pragma once
// A run's ending shown through a prompter the way the window shows it when
// the run is over (the label, letter and print runs keep their boxes in
// their result's ending); gives the run's result.

#include "Outcome.h"

template <class Result> Result Shown(Prompter& prompter, Result result)
{
    Show(prompter, result.ending);
    return result;
}
