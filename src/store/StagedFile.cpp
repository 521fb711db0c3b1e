#include "StagedFile.h"

#include "FileHelpers.h"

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
    return NewFileMode() & ~mode_t(0222);
}

mode_t ReplacementMode(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return NewFileMode();
}

bool SyncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // a folder that cannot be opened cannot be flushed either
    const int result = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // Some file systems cannot flush a folder at all.
    if (result == 0 || err == EINVAL || err == ENOTSUP || err == EROFS)
        return true;
    errno = err;
    return false;
}

namespace {

const QByteArray kStagedMark = QByteArrayLiteral(".~");
constexpr int kUniqueLength = 6; // the XXXXXX of mkostemp

bool IsUniquePart(QStringView part)
{
    if (part.size() != kUniqueLength)
        return false;
    for (const QChar c : part)
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    return true;
}

// True when name ends in the mark and six characters of a staged file's own.
bool HasStagedTail(QStringView name)
{
    return name.size() >= kStagedMark.size() + kUniqueLength &&
           name.chopped(kUniqueLength).endsWith(QLatin1String(kStagedMark)) && IsUniquePart(name.right(kUniqueLength));
}

} // namespace

bool IsStagedNameOf(const QString& name, const QString& target)
{
    return name.size() == target.size() + kStagedMark.size() + kUniqueLength && name.startsWith(target) &&
           HasStagedTail(name);
}

QString StagedTargetOf(const QString& name)
{
    return HasStagedTail(name) ? name.chopped(kStagedMark.size() + kUniqueLength) : QString();
}

StagedFile::~StagedFile()
{
    discard();
}

void StagedFile::discard()
{
    close();
    if (!renamed_ && !name_.isEmpty())
        ::unlink(name_.constData());
    name_.clear();
}

bool StagedFile::createBeside(const QString& path, int& err)
{
    QByteArray name = QFile::encodeName(path) + kStagedMark + QByteArray(kUniqueLength, 'X');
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

bool StagedFile::append(const char* data, qint64 len, int& err)
{
    constexpr qsizetype kBlock = 64 * 1024;
    if (appendError_ != 0) {
        err = appendError_;
        return false;
    }
    if (appended_.isEmpty() && len >= kBlock) {
        // A whole block of the caller's goes to the file as it is.
        int failure = 0;
        if (!writeAt(appendAt_, data, len, failure)) {
            appendError_ = failure != 0 ? failure : EIO;
            err = appendError_;
            return false;
        }
        appendAt_ += len;
        startWriteBack();
        return true;
    }
    appended_.append(data, len);
    return appended_.size() < kBlock || writeAppended(err);
}

bool StagedFile::writeAppended(int& err)
{
    if (appendError_ != 0) {
        err = appendError_;
        return false;
    }
    if (appended_.isEmpty())
        return true;
    int failure = 0;
    if (!writeAt(appendAt_, appended_.constData(), appended_.size(), failure)) {
        appendError_ = failure != 0 ? failure : EIO;
        err = appendError_;
        return false;
    }
    appendAt_ += appended_.size();
    appended_.resize(0);
    startWriteBack();
    return true;
}

void StagedFile::startWriteBack()
{
    constexpr qint64 kWriteBackUnit = 1 << 20;
    if (appendAt_ - writtenBack_ < kWriteBackUnit)
        return;
    // Only a start: the data is on the disk after flush(), whatever this did.
    ::sync_file_range(file_.descriptor(), writtenBack_, appendAt_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
    writtenBack_ = appendAt_;
}

void StagedFile::startWriting()
{
    // The whole file (length 0: up to its end), appended bytes not included.
    ::sync_file_range(file_.descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool StagedFile::flush(int& err)
{
    if (!writeAppended(err))
        return false;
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
    if (SyncFolderOf(path))
        return true;
    err = errno;
    return false;
}
