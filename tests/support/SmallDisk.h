#pragma once
// A small file system of its own (tmpfs) mounted over a test folder, to fill
// the disk for real. The mount lives in a mount namespace private to the
// test process, so nothing outside sees it; it needs the right to mount
// (root in the test runs).

#include <QString>

class SmallDisk {
public:
    // Mounts a tmpfs of size bytes on folder (an empty folder).
    SmallDisk(const QString& folder, qint64 size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted_; }
    // Free bytes of the file system.
    qint64 freeBytes() const;
    // Takes all free space but keep bytes (rounded down to whole pages) with
    // a file of filler at path; false when that fails.
    bool fillUpTo(const QString& path, qint64 keep) const;

private:
    QString folder_;
    bool mounted_ = false;
};

// Skipped where no file system can be mounted (only root can), failed
// instead when the run requires root-only tests (VENNACOR_REQUIRE_ROOT_TESTS=1).
#define REQUIRE_MOUNTED(disk)                                                                                          \
    do {                                                                                                               \
        if (!(disk).isMounted()) {                                                                                     \
            if (TestFiles::RootTestsRequired())                                                                        \
                QFAIL("cannot mount a small file system, but this run requires it");                                   \
            QSKIP("needs root: cannot mount a small file system here");                                                \
        }                                                                                                              \
    } while (false)
