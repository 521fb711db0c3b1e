#pragma once
// Progress of an export that nobody watches.

#include "ExportChoice.h"

struct NoProgress final : ExportProgress {
    void setTitle(const QString&) override { }
    void setPercent(int) override { }
};
