/*
 * Counts down the calls of each operation kind until its planned failure falls due.
 */
#include "FileFaults.h"

#include <cerrno>

namespace FileFaults {
namespace {
struct Planned {
    int countdown = 0; // 0: none planned
    int err = 0;
};
Planned planned[4];
} // namespace

bool Due(Op op)
{
    Planned& p = planned[int(op)];
    // With nth 2, the first call leaves 1 and passes; the second reaches 0, which fails and
    // disarms.
    if (p.countdown <= 0 || --p.countdown > 0)
        return false;
    errno = p.err;
    return true;
}

void Inject(Op op, int nth, int err)
{
    planned[int(op)] = {nth, err};
}

void Clear()
{
    for (Planned& p : planned)
        p = {};
}
} // namespace FileFaults
