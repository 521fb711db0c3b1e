#pragma once
// A file held open for random access and locked whole with an open-file-description
// lock: the lock conflicts with every other open of the file, in another program
// or in this one, and is a POSIX lock on network file systems.

#include <QString>

#include <cstdint>

class LockedFile {
public:
    LockedFile() = default;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    LockedFile(LockedFile&& other) noexcept;
    LockedFile& operator=(LockedFile&& other) noexcept;
    ~LockedFile();

    // Opens path for reading and writing (created empty when missing) and
    // locks it whole. A symbolic link that IsForeignLink refuses is not
    // followed: the open fails with ELOOP. On failure the handle stays closed, errorNumber() gives
    // the program's error number (70 for a lock held elsewhere) and
    // systemError() the errno. A file system that cannot lock fails with
    // ENOLCK, also where the lock call itself gave EOPNOTSUPP or ENOSYS.
    static LockedFile Open(const QString& path);
    // Takes over a file descriptor opened for reading and writing and locks
    // the file whole; on failure the descriptor is closed. On a network file
    // system (FUSE, NFS, SMB) the pages this machine keeps of the file are
    // dropped once it is locked: another workstation may have written it in
    // place since (Open does the same).
    static LockedFile Adopt(int fd, const QString& path);
    // A closed handle that carries the errno err.
    static LockedFile Failed(const QString& path, int err);

    bool isOpen() const { return fd_ >= 0; }
    int errorNumber() const { return errorNumber_; }
    int systemError() const { return systemError_; }
    const QString& path() const { return path_; }

    // Reads/writes len bytes at offset; false on a failure or a short read.
    // The errno of the last failure stays in systemError().
    bool readAt(std::int64_t offset, char* data, std::int64_t len);
    bool writeAt(std::int64_t offset, const char* data, std::int64_t len);
    // Reads up to len bytes at offset; gives the number read (−1 on failure).
    std::int64_t readSome(std::int64_t offset, char* data, std::int64_t len);
    std::int64_t size() const;
    // Everything written, and the metadata needed to read it back, is on the
    // disk (fsync).
    bool flush();
    // The data written (and the length) is on the disk (fdatasync).
    bool syncData();
    // syncData() when this handle wrote since its last flush (or sync); true
    // without a flush when it did not: a file only read has nothing of
    // this program's to put on the disk.
    bool syncWritten();
    // Sets the file's permission bits.
    bool setMode(unsigned mode);
    // Attributes 32 / 33 (see SetFileAttributes) on the open file; 0 or 1.
    int setAttributes(int attributes);
    int descriptor() const { return fd_; }
    // True when the lock of fd holds only on this machine although the
    // folder holding path is shared with others (FolderWritableByOthers):
    // a network file system mounted without its lock service, whose locks
    // the kernel then keeps locally, so that a program on another
    // workstation is not kept out. Known by the file system's type and mount
    // options in /proc/self/mountinfo: a FUSE file system that does not
    // forward locks (sshfs and the like: every FUSE type but glusterfs and
    // CephFS's client), NFS mounted "nolock" or "local_lock=all|posix", SMB
    // mounted "nobrl".
    static bool LocksOnlyHere(int fd, const QString& path);
    // Unlocks and closes; failures are ignored.
    void close();

private:
    int fd_ = -1;
    int errorNumber_ = 0;
    int systemError_ = 0;
    bool unflushed_ = false; // written through this handle since the last flush
    QString path_;
};
