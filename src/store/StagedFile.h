#pragma once
// A new file written beside the one it is to replace, locked whole while it
// is written, and renamed over that one in one step when complete. Until
// then the file it replaces is untouched; a staged file that was not renamed
// is removed when it goes out of scope.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Permission bits of a read-only file made by this user: the read bits the
// umask allows, no write bits.
mode_t ReadOnlyMode();
// Flushes the folder entry of a renamed file to disk; failures are ignored.
void SyncFolderOf(const QString& path);

class StagedFile {
public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile()
    {
        close();
        if (!renamed_ && !name_.isEmpty())
            ::unlink(name_.constData());
    }

    // A fresh file of a name of its own beside path.
    bool createBeside(const QString& path, int& err)
    {
        QByteArray name = QFile::encodeName(path) + ".XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        return adopt(fd, name, err);
    }
    // A fresh file at exactly path, where no file may be; mode as for open().
    bool createAt(const QString& path, mode_t mode, int& err)
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return adopt(fd, name, err);
    }

    bool writeAt(qint64 offset, const char* data, qint64 len, int& err)
    {
        qint64 done = 0;
        while (done < len) {
            const ssize_t n = ::pwrite(fd_, data + done, size_t(len - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = errno;
                return false;
            }
            done += n;
        }
        return true;
    }
    // Up to len bytes at offset; the number read, −1 on failure.
    qint64 readAt(qint64 offset, char* data, qint64 len, int& err)
    {
        qint64 done = 0;
        while (done < len) {
            const ssize_t n = ::pread(fd_, data + done, size_t(len - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = errno;
                return -1;
            }
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }
    qint64 size() const
    {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? qint64(st.st_size) : -1;
    }
    // Everything written is on the disk.
    bool flush(int& err)
    {
        if (::fsync(fd_) == 0)
            return true;
        err = errno;
        return false;
    }
    bool setMode(mode_t mode, int& err)
    {
        if (::fchmod(fd_, mode) == 0)
            return true;
        err = errno;
        return false;
    }
    // Replaces path with this file in one step; the file stays open and
    // locked under its new name until close().
    bool renameOver(const QString& path, int& err)
    {
        if (::rename(name_.constData(), QFile::encodeName(path).constData()) != 0) {
            err = errno;
            return false;
        }
        renamed_ = true;
        SyncFolderOf(path);
        return true;
    }
    // Unlocks and closes; the file stays (until the end of the scope when it
    // was not renamed).
    void close()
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

private:
    bool adopt(int fd, const QByteArray& name, int& err)
    {
        if (fd < 0) {
            err = errno;
            return false;
        }
        fd_ = fd;
        name_ = name;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
            err = errno;
            return false;
        }
        return true;
    }

    int fd_ = -1;
    QByteArray name_;
    bool renamed_ = false;
};

