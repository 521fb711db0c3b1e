#include "FileReplacement.h"

#include "FileHelpers.h"
#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool WriteWholeFile(const QString& path, const QByteArray& bytes, int& err)
{
    // The new content is written completely beside the old file and then
    // renamed over it, so a failure or a crash in between keeps the old file
    // whole and never leaves a part of the new one under its name.
    StagedFile staged;
    return StageWholeFile(staged, path, bytes, err) && staged.renameOver(path, err);
}

bool StageWholeFile(StagedFile& staged, const QString& path, const QByteArray& bytes, int& err)
{
    err = 0;
    return staged.createBeside(path, err) && staged.writeAt(0, bytes.constData(), bytes.size(), err) &&
           staged.flush(err) && staged.setMode(ReadOnlyMode(), err);
}

bool PlaceDataWithIndex(StagedFile& data, const QString& dataPath, StagedFile& index, const QString& indexPath,
                        int& err)
{
    // An older data file goes before the new index arrives: the new index must
    // never be read with it. The folder is flushed so that the removal reaches
    // the disk before the renames do.
    if (::unlink(QFile::encodeName(dataPath).constData()) != 0) {
        if (errno != ENOENT) {
            err = errno;
            return false;
        }
    } else {
        SyncFolderOf(dataPath);
    }
    return index.renameOver(indexPath, err) && data.renameOver(dataPath, err);
}

bool WriteIndexEntries(const QString& path, const std::vector<IndexEntry>& table, int count, int& err)
{
    // Entries 1..count in the .WID layout of IndexEntry.h, 3 bytes each.
    return WriteWholeFile(path, EncodeIndexEntries(table, 1, count), err);
}

namespace {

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

void RemoveLeftovers(const QString& basePath)
{
    const qsizetype slash = basePath.lastIndexOf(QLatin1Char('/'));
    const QString folder = basePath.left(slash + 1);
    const QString base = basePath.mid(slash + 1);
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
        const QString target = StagedTargetOf(name);
        const bool staged = target.size() > base.size() + 1 && target.startsWith(base + QLatin1Char('.'));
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
