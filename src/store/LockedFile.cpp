#include "LockedFile.h"

#include "FileFaults.h"
#include "FileHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(other.fd_), errorNumber_(other.errorNumber_), systemError_(other.systemError_), unflushed_(other.unflushed_),
      path_(std::move(other.path_))
{
    other.fd_ = -1;
    other.unflushed_ = false;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        errorNumber_ = other.errorNumber_;
        systemError_ = other.systemError_;
        unflushed_ = other.unflushed_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
        other.unflushed_ = false;
    }
    return *this;
}

LockedFile::~LockedFile()
{
    close();
}

LockedFile LockedFile::Failed(const QString& path, int err)
{
    LockedFile f;
    f.path_ = path;
    f.systemError_ = err;
    f.errorNumber_ = (err == EAGAIN || err == EWOULDBLOCK) ? ErrNo::PermissionDenied : ErrorNumberFromErrno(err);
    return f;
}

LockedFile LockedFile::Open(const QString& path)
{
    const int fd = OpenNoForeignLink(path, O_RDWR | O_CREAT, 0666);
    if (fd < 0)
        return Failed(path, errno);
    return Adopt(fd, path);
}

namespace {

// The type and the mount's own options of the file system of the device dev,
// from /proc/self/mountinfo, whose lines read
//   id parent major:minor root mount-point options [tags...] - type source super-options
bool MountOf(dev_t dev, QByteArray& type, QByteArray& options)
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    const QByteArray device = QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev));
    bool found = false;
    for (const QByteArray& line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf(QByteArrayLiteral("-"));
        if (fields.size() < 6 || fields[2] != device || dash < 0 || dash + 1 >= fields.size())
            continue;
        // The last mount of the device is the one that is seen.
        type = fields[dash + 1];
        options = fields[5] + ',' + (dash + 3 < fields.size() ? fields[dash + 3] : QByteArray());
        found = true;
    }
    return found;
}

bool HasOption(const QByteArray& options, const char* option)
{
    return options.split(',').contains(QByteArray(option));
}

// FUSE (sshfs, GlusterFS, CephFS's client …), NFS and SMB: file systems whose
// files other machines change too.
bool OnNetworkFileSystem(int fd)
{
    constexpr long kFuse = 0x65735546, kNfs = 0x6969, kSmb = 0xFF534D42, kSmb2 = 0xFE534D42;
    struct statfs fs { };
    return ::fstatfs(fd, &fs) == 0 &&
           (fs.f_type == kFuse || fs.f_type == kNfs || fs.f_type == kSmb || fs.f_type == kSmb2);
}

} // namespace

bool LockedFile::LocksOnlyHere(int fd, const QString& path)
{
    struct stat st { };
    if (!OnNetworkFileSystem(fd) || ::fstat(fd, &st) != 0)
        return false; // a local disk, or a network file system that always locks at the server
    QByteArray type;
    QByteArray options;
    if (!MountOf(st.st_dev, type, options))
        return false;
    bool local = false;
    if (type.startsWith("fuse"))
        local = type != "fuse.glusterfs" && type != "fuse.ceph" && type != "fuse.ceph-fuse";
    else if (type.startsWith("nfs"))
        local = HasOption(options, "nolock") || HasOption(options, "local_lock=all") ||
                HasOption(options, "local_lock=posix");
    else if (type == "cifs" || type == "smb3")
        local = HasOption(options, "nobrl");
    return local && FolderWritableByOthers(QFileInfo(path).absoluteFilePath());
}

LockedFile LockedFile::Adopt(int fd, const QString& path)
{
    LockedFile f;
    f.path_ = path;
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, however long it grows
    if (FileFaults::Due(FileFaults::Op::Lock) || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        // A file system that cannot lock at all.
        const int err = (errno == EOPNOTSUPP || errno == ENOSYS) ? ENOLCK : errno;
        ::close(fd);
        f.systemError_ = err;
        f.errorNumber_ = (err == EAGAIN || err == EACCES) ? ErrNo::PermissionDenied : ErrorNumberFromErrno(err);
        return f;
    }
    // Another workstation may have written the file in place since this one
    // last read it, and the client of a network file system can keep the
    // pages it read then (GlusterFS's FUSE client does, across opens): they
    // are dropped once the lock is held, so that reads go to the server.
    if (OnNetworkFileSystem(fd))
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    f.fd_ = fd;
    return f;
}

bool LockedFile::readAt(std::int64_t offset, char* data, std::int64_t len)
{
    return readSome(offset, data, len) == len;
}

std::int64_t LockedFile::readSome(std::int64_t offset, char* data, std::int64_t len)
{
    if (fd_ < 0 || offset < 0) {
        systemError_ = EBADF;
        return -1;
    }
    std::int64_t done = 0;
    while (done < len) {
        const ssize_t n = FileFaults::Due(FileFaults::Op::Read)
                              ? -1
                              : ::pread(fd_, data + done, size_t(len - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            systemError_ = errno;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool LockedFile::writeAt(std::int64_t offset, const char* data, std::int64_t len)
{
    if (fd_ < 0 || offset < 0) {
        systemError_ = fd_ < 0 ? EBADF : EINVAL;
        return false;
    }
    // Also a write that fails may have changed part of the file.
    unflushed_ = true;
    std::int64_t done = 0;
    while (done < len) {
        const ssize_t n = FileFaults::Due(FileFaults::Op::Write)
                              ? -1
                              : ::pwrite(fd_, data + done, size_t(len - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            systemError_ = errno;
            return false;
        }
        done += n;
    }
    return true;
}

std::int64_t LockedFile::size() const
{
    struct stat st { };
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return 0;
    return st.st_size;
}

bool LockedFile::flush()
{
    if (fd_ >= 0 && !FileFaults::Due(FileFaults::Op::Sync) && ::fsync(fd_) == 0) {
        unflushed_ = false;
        return true;
    }
    systemError_ = fd_ < 0 ? EBADF : errno;
    return false;
}

bool LockedFile::syncData()
{
    if (fd_ >= 0 && !FileFaults::Due(FileFaults::Op::Sync) && ::fdatasync(fd_) == 0) {
        unflushed_ = false;
        return true;
    }
    systemError_ = fd_ < 0 ? EBADF : errno;
    return false;
}

bool LockedFile::syncWritten()
{
    return !unflushed_ || syncData();
}

int LockedFile::setAttributes(int attributes)
{
    if (SetFileAttributesOf(fd_, attributes) == 0)
        return 0;
    systemError_ = fd_ < 0 ? EBADF : errno;
    return 1;
}

bool LockedFile::setMode(unsigned mode)
{
    if (fd_ >= 0 && ::fchmod(fd_, mode_t(mode)) == 0)
        return true;
    systemError_ = fd_ < 0 ? EBADF : errno;
    return false;
}

void LockedFile::close()
{
    if (fd_ < 0)
        return;
    struct flock lock { };
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd_, F_OFD_SETLK, &lock);
    ::close(fd_);
    fd_ = -1;
}
