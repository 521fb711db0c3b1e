#pragma once
// A seam for tests: the n-th read, write, sync (fsync, fdatasync) or lock of
// any locked or staged file (reads also of the index file) from now on fails
// with the given errno, once.
//
// Only a build with the tests has it (VENNACOR_FILE_FAULTS, set by the build
// for vennacor_store and everything linking it). Without it Due() is a
// constant false, so the checks in the file operations compile to nothing and
// the program carries none of the seam.

namespace FileFaults {
enum class Op { Write, Sync, Read, Lock };

#ifdef VENNACOR_FILE_FAULTS
void Inject(Op op, int nth, int err);
void Clear();
// True (with errno set) when the planned failure of op is due now.
bool Due(Op op);
#else
constexpr bool Due(Op)
{
    return false;
}
#endif
} // namespace FileFaults
