#include "StagedFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Permission bits of a read-only file made by this user: the read bits the
// umask allows, no write bits.
mode_t ReadOnlyMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return (0666 & ~mask) & ~mode_t(0222);
}

// Flushes the folder entry of a renamed file to disk; failures are ignored.
void SyncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}


StagedFile::~StagedFile()
{
    close();
    if (!renamed_ && !name_.isEmpty())
        ::unlink(name_.constData());
}

bool StagedFile::createBeside(const QString& path, int& err)
{
    QByteArray name = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    return adopt(fd, name, err);
}

bool StagedFile::createAt(const QString& path, mode_t mode, int& err)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return adopt(fd, name, err);
}

bool StagedFile::adopt(int fd, const QByteArray& name, int& err)
{
    if (fd < 0) {
        err = errno;
        return false;
    }
    // Named from here on, so that the destructor removes it whatever happens.
    name_ = name;
    file_ = LockedFile::Adopt(fd, QFile::decodeName(name));
    if (!file_.isOpen()) {
        err = file_.systemError();
        return false;
    }
    return true;
}

bool StagedFile::writeAt(qint64 offset, const char* data, qint64 len, int& err)
{
    if (file_.writeAt(offset, data, len))
        return true;
    err = file_.systemError();
    return false;
}

qint64 StagedFile::readAt(qint64 offset, char* data, qint64 len, int& err)
{
    const qint64 got = file_.readSome(offset, data, len);
    if (got < 0)
        err = file_.systemError();
    return got;
}

bool StagedFile::flush(int& err)
{
    if (file_.flush())
        return true;
    err = file_.systemError();
    return false;
}

bool StagedFile::setMode(mode_t mode, int& err)
{
    if (file_.setMode(mode))
        return true;
    err = file_.systemError();
    return false;
}

bool StagedFile::renameOver(const QString& path, int& err)
{
    if (::rename(name_.constData(), QFile::encodeName(path).constData()) != 0) {
        err = errno;
        return false;
    }
    renamed_ = true;
    SyncFolderOf(path);
    return true;
}
