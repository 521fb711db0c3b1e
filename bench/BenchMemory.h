#pragma once
// Peak memory of one benchmark run: the peak resident size is set back to the
// current size before the run (/proc/self/clear_refs), so VmHWM afterwards
// minus VmRSS before is the run's own growth.

#include <functional>

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); −1 when absent.
double StatusKiB(const char* field);
// Gives freed heap memory back to the system and sets the peak resident
// size back to the current one, so the next peak is the run's own.
void ResetPeak();
// One measured run of work: the peak set back before it, growth raised to
// the run's own growth after it. Gives what work gave (false: it failed).
bool MeasureGrowth(double& growth, const std::function<bool()>& work);

namespace benchmark {
class State;
}
// The benchmark's runs: run once per iteration, each through MeasureGrowth;
// the first run that fails stops them with failure as the error. Sets the
// counter "peak_rss_growth_KiB" to the largest run's growth; false when a
// run failed.
bool MeasuredRuns(benchmark::State& state, const char* failure, const std::function<bool()>& run);
