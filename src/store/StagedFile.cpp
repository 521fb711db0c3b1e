#include "StagedFile.h"

#include "FileHelpers.h"

#include <QDir>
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

// True when the file at native is locked by any program.
bool IsLocked(int fd)
{
    struct flock probe { };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

// Removes the plain file at native when it is ours and no program holds it locked.
void RemoveIfStale(const QByteArray& native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened { };
    struct stat named { };
    const bool stale = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
                       !IsLocked(fd) && ::lstat(native.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
                       named.st_ino == opened.st_ino;
    if (stale)
        ::unlink(native.constData());
    ::close(fd);
}

} // namespace

bool IsStagedNameOf(const QString& name, const QString& target)
{
    const QString mark = QString::fromLatin1(kStagedMark);
    return name.size() == target.size() + mark.size() + kUniqueLength && name.startsWith(target + mark) &&
           IsUniquePart(QStringView(name).right(kUniqueLength));
}

void RemoveLeftovers(const QString& basePath)
{
    const qsizetype slash = basePath.lastIndexOf(QLatin1Char('/'));
    const QString folder = basePath.left(slash + 1);
    const QString base = basePath.mid(slash + 1);
    const QString stagedMark = QString::fromLatin1(kStagedMark);
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QByteArray native = QFile::encodeName(folder + name);
        if (IsFolderProbeName(name)) {
            struct stat st { };
            if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
                ::rmdir(native.constData()); // only an empty one goes
            continue;
        }
        // base + "." + something + ".~XXXXXX", or the reorganisation's .TMP.
        const bool staged = name.startsWith(base + QLatin1Char('.')) &&
                            name.size() > base.size() + 1 + stagedMark.size() + kUniqueLength &&
                            QStringView(name).chopped(kUniqueLength).endsWith(stagedMark) &&
                            IsUniquePart(QStringView(name).right(kUniqueLength));
        if (staged || name == base + QStringLiteral(".TMP"))
            RemoveIfStale(native);
    }
}

void RemoveStagedLeftoversOf(const QString& target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    const QString name = info.fileName();
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& candidate : names)
        if (IsStagedNameOf(candidate, name))
            RemoveIfStale(QFile::encodeName(folder + candidate));
}

LockedFile TakeOverDataFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int source = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0)
        return LockedFile::Failed(path, errno);
    const auto give = [source, &path](int err) {
        ::close(source);
        return LockedFile::Failed(path, err);
    };
    struct stat st { };
    if (::fstat(source, &st) != 0)
        return give(errno);
    if (!S_ISREG(st.st_mode) || st.st_uid == ::geteuid())
        return give(EACCES);
    // A program that has the file open holds its write lock: the read lock
    // conflicts with it, and keeps any program from locking it meanwhile.
    struct flock lock { };
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(source, F_OFD_SETLK, &lock) != 0)
        return give(errno == EACCES ? EAGAIN : errno);

    StagedFile copy;
    int err = 0;
    if (!copy.createBeside(path, err))
        return give(err);
    ::fchown(copy.descriptor(), uid_t(-1), st.st_gid); // kept where this user is a member
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 at = 0;;) {
        const ssize_t got = ::pread(source, block.data(), size_t(block.size()), off_t(at));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return give(errno);
        }
        if (got == 0)
            break;
        if (!copy.writeAt(at, block.constData(), got, err))
            return give(err);
        at += got;
    }
    if (!copy.flush(err) || !copy.setMode((st.st_mode & 07777) | S_IWUSR, err))
        return give(err);
    // The name must still be the file copied.
    struct stat named { };
    if (::lstat(native.constData(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
        return give(EAGAIN);
    if (!copy.renameOver(path, err) && !copy.renamed())
        return give(err);
    ::close(source);
    return copy.takeFile();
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
