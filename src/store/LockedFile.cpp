#include "LockedFile.h"

#include "FileHelpers.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileFaults {
namespace {
struct Planned {
    int countdown = 0; // 0: none planned
    int err = 0;
};
Planned planned[3];
} // namespace

bool Due(Op op)
{
    Planned& p = planned[int(op)];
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
    planned[0] = planned[1] = planned[2] = {};
}
} // namespace FileFaults

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(other.fd_), errorNumber_(other.errorNumber_), systemError_(other.systemError_), path_(std::move(other.path_))
{
    other.fd_ = -1;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        errorNumber_ = other.errorNumber_;
        systemError_ = other.systemError_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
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

LockedFile LockedFile::Adopt(int fd, const QString& path)
{
    LockedFile f;
    f.path_ = path;
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, however long it grows
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int err = errno;
        ::close(fd);
        f.systemError_ = err;
        f.errorNumber_ = (err == EAGAIN || err == EACCES) ? ErrNo::PermissionDenied : ErrorNumberFromErrno(err);
        return f;
    }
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
    if (fd_ >= 0 && !FileFaults::Due(FileFaults::Op::Sync) && ::fsync(fd_) == 0)
        return true;
    systemError_ = fd_ < 0 ? EBADF : errno;
    return false;
}

bool LockedFile::syncData()
{
    if (fd_ >= 0 && !FileFaults::Due(FileFaults::Op::Sync) && ::fdatasync(fd_) == 0)
        return true;
    systemError_ = fd_ < 0 ? EBADF : errno;
    return false;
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
