#include "LockedFile.h"

#include "FileHelpers.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(other.fd_), errorNumber_(other.errorNumber_), systemError_(other.systemError_),
      path_(std::move(other.path_))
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

LockedFile LockedFile::Open(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        LockedFile f;
        f.path_ = path;
        f.systemError_ = errno;
        f.errorNumber_ = ErrorNumberFromErrno(errno);
        return f;
    }
    return Adopt(fd, path);
}

LockedFile LockedFile::Adopt(int fd, const QString& path)
{
    LockedFile f;
    f.path_ = path;
    struct flock lock {};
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
        const ssize_t n = ::pread(fd_, data + done, size_t(len - done), off_t(offset + done));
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
        const ssize_t n = ::pwrite(fd_, data + done, size_t(len - done), off_t(offset + done));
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
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return 0;
    return st.st_size;
}

bool LockedFile::flush()
{
    if (fd_ >= 0 && ::fsync(fd_) == 0)
        return true;
    systemError_ = fd_ < 0 ? EBADF : errno;
    return false;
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
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd_, F_OFD_SETLK, &lock);
    ::close(fd_);
    fd_ = -1;
}
