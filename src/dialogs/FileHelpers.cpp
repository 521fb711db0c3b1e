#include "FileHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

int ErrorNumberFromErrno(int err)
{
    switch (err) {
    case 0: return ErrNo::None;
    case ENOENT: return ErrNo::FileNotFound;
    case ENOTDIR: return ErrNo::PathNotFound;
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case EACCES:
    case EPERM:
    case EROFS: return ErrNo::PathFileAccess;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY: return ErrNo::PermissionDenied;
    case ENOSPC:
    case EDQUOT: return ErrNo::DiskFull;
    case EMFILE:
    case ENFILE: return ErrNo::TooManyFiles;
    case ENAMETOOLONG:
    case EILSEQ: return ErrNo::BadFileName;
    default: return ErrNo::DeviceIo;
    }
}

QString SystemErrorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool FileExists(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return !(errno == ENOENT || errno == ENOTDIR);
    return !S_ISDIR(st.st_mode);
}

int SetFileAttributes(const QString& path, int attributes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return 1;
    mode_t mode = st.st_mode & 07777;
    if (attributes & 1)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return ::chmod(native.constData(), mode) == 0 ? 0 : 1;
}

int GetFileAttributes(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? kAttrArchive : kAttrReadOnly;
}

QString FileSizeText(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return QString();
    return QString::number(qint64(st.st_size));
}

QString DriveOf(const QString& path)
{
    // The folder of the path (up to its last '/'), then the mount point of the
    // file system holding it: the first ancestor whose device differs from its parent.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    QString folder = QFileInfo(path.left(slash + 1)).absoluteFilePath();
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return QString();
    QString current = QFileInfo(folder).canonicalFilePath();
    while (current != QLatin1String("/")) {
        const QString parent = QFileInfo(current).absolutePath();
        struct stat pst {};
        if (::stat(QFile::encodeName(parent).constData(), &pst) != 0 || pst.st_dev != st.st_dev)
            break;
        current = parent;
    }
    return current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/');
}

double FreeDiskSpace(const QString& root)
{
    if (root.isEmpty())
        return 0;
    QString r = root;
    if (!r.startsWith(QLatin1Char('/')) && !r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(r).constData(), &vfs) != 0)
        return 0;
    return double(vfs.f_bavail) * double(vfs.f_frsize);
}

QString ShortenMiddle(const QString& text, int limit, int head, int tail)
{
    if (text.size() <= limit)
        return text;
    return text.left(head) + QStringLiteral("...") + text.right(tail);
}

bool TestFileReadable(Prompter& prompter, const QString& path)
{
    // A file another program holds locked counts as unreadable, as it does
    // where the lock keeps readers out.
    int err = ErrNo::None;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = ErrorNumberFromErrno(errno);
    } else {
        struct flock probe {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
            err = ErrNo::PermissionDenied;
        ::close(fd);
        if (err == ErrNo::None)
            return true;
    }
    const QString text = err == ErrNo::PermissionDenied ? QStringLiteral("wird bereits bearbeitet!")
                                                        : QStringLiteral("kann nicht eingelesen werden!");
    prompter.inform(ShortenMiddle(path, 36, 18, 18) + kCrLf + text, MsgIcon::Critical);
    return false;
}
