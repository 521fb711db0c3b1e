#include "FileHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

int ErrorNumberFromErrno(int err)
{
    switch (err) {
    case 0:
        return ErrNo::None;
    case ENOENT:
        return ErrNo::FileNotFound;
    case ENOTDIR:
        return ErrNo::PathNotFound;
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrNo::PathFileAccess;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
        return ErrNo::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
        return ErrNo::DiskFull;
    case EMFILE:
    case ENFILE:
        return ErrNo::TooManyFiles;
    case ENAMETOOLONG:
    case EILSEQ:
        return ErrNo::BadFileName;
    default:
        return ErrNo::DeviceIo;
    }
}

ErrorKind ErrorKindOfErrno(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return ErrorKind::NoSpace;
    case EACCES:
    case EPERM:
        return ErrorKind::NoPermission;
    case ENOENT:
    case ENOTDIR:
        return ErrorKind::NotFound;
    case EROFS:
        return ErrorKind::ReadOnly;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return ErrorKind::InUse;
    case EBADMSG:
    case EUCLEAN:
        return ErrorKind::Damaged;
    default:
        return ErrorKind::Other;
    }
}

QString ErrorKindText(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::NoSpace:
        return QStringLiteral("Auf dem Datenträger ist nicht genügend Speicherplatz frei.");
    case ErrorKind::NoPermission:
        return QStringLiteral("Die Berechtigung für den Zugriff fehlt.");
    case ErrorKind::NotFound:
        return QStringLiteral("Die Datei oder der Ordner ist nicht vorhanden.");
    case ErrorKind::Damaged:
        return QStringLiteral("Die Datei ist beschädigt oder hat ein unbekanntes Format.");
    case ErrorKind::WrongPassword:
        return QStringLiteral("Das Kennwort fehlt oder ist falsch.");
    case ErrorKind::ReadOnly:
        return QStringLiteral("Die Datei oder der Datenträger ist schreibgeschützt.");
    case ErrorKind::InUse:
        return QStringLiteral("Die Datei wird von einem anderen Programm benutzt.");
    case ErrorKind::Other:
        break;
    }
    return QString();
}

QString ErrorTextOf(ErrorKind kind, const QString& otherText)
{
    const QString german = ErrorKindText(kind);
    if (german.isEmpty())
        return otherText;
    if (otherText.isEmpty() || otherText == german)
        return german;
    return german + QStringLiteral(" (") + otherText + QLatin1Char(')');
}

QString SystemMessage(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

QString SystemErrorText(int err)
{
    return ErrorTextOf(ErrorKindOfErrno(err), SystemMessage(err));
}

bool FileExists(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return !(errno == ENOENT || errno == ENOTDIR);
    return !S_ISDIR(st.st_mode);
}

namespace {

// The permission bits for an attribute value: 33 takes every write bit, any
// other value gives the owner the write bit; the rest stays as it was.
mode_t ModeFor(mode_t current, int attributes)
{
    mode_t mode = current & 07777;
    if (attributes & 1)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return mode;
}

} // namespace

bool FolderWritableByOthers(const QString& path)
{
    QString folder = QFileInfo(path).absolutePath();
    struct stat st { };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return true; // cannot be told: assume the worst
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return true; // its owner may write it
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool IsForeignLink(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    return st.st_uid != ::geteuid() && FolderWritableByOthers(path);
}

int OpenNoForeignLink(const QString& path, int flags, unsigned mode)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    if (fd >= 0 && (flags & O_PATH)) {
        // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
        struct stat st { };
        if (::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode))
            return fd;
        ::close(fd);
        fd = -1;
        errno = ELOOP;
    }
    if (fd >= 0 || errno != ELOOP)
        return fd;
    // The name is a symbolic link.
    if (IsForeignLink(path)) {
        errno = ELOOP;
        return -1;
    }
    fd = ::open(native.constData(), flags | O_CLOEXEC, mode_t(mode));
    if (fd < 0)
        return fd;
    // The link may have been swapped in between: it must still be one we may
    // follow, and name the file that was opened.
    struct stat link { };
    struct stat named { };
    struct stat opened { };
    if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode) && !IsForeignLink(path) &&
        ::stat(native.constData(), &named) == 0 && ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
        return fd;
    ::close(fd);
    errno = ELOOP;
    return -1;
}

int SetFileAttributesOf(int fd, int attributes)
{
    struct stat st { };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return 1;
    return ::fchmod(fd, ModeFor(st.st_mode, attributes)) == 0 ? 0 : 1;
}

int SetFileAttributes(const QString& path, int attributes)
{
    // The file is opened as a path only (no read or write access needed) and
    // changed through its descriptor, so a link swapped in after the check
    // changes nothing it names.
    const int fd = OpenNoForeignLink(path, O_PATH);
    if (fd < 0)
        return 1;
    int result = 1;
    struct stat st { };
    if (::fstat(fd, &st) == 0) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        result = ::chmod(self.constData(), ModeFor(st.st_mode, attributes)) == 0 ? 0 : 1;
    }
    const int err = errno;
    ::close(fd);
    errno = err;
    return result;
}

int GetFileAttributes(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? kAttrArchive : kAttrReadOnly;
}

QString FileSizeText(const QString& path)
{
    struct stat st { };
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
    struct stat st { };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return QString();
    QString current = QFileInfo(folder).canonicalFilePath();
    while (current != QLatin1String("/")) {
        const QString parent = QFileInfo(current).absolutePath();
        struct stat pst { };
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
    struct statvfs vfs { };
    if (::statvfs(QFile::encodeName(r).constData(), &vfs) != 0)
        return 0;
    return double(vfs.f_bavail) * double(vfs.f_frsize);
}

QString FolderWithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

int TestFolderWritable(const QString& path)
{
    // The folder: the path itself when it names one (ends with '/'), else the
    // part up to its last '/'; no '/' at all probes the current folder.
    QString folder;
    if (path.endsWith(QLatin1Char('/'))) {
        folder = path.trimmed();
    } else {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            folder = path.left(slash + 1);
    }
    const QString mark(2, QChar(0xFF)); // "ÿÿ"
    QString probe = folder + mark;
    int result = ErrNo::PathFileAccess;
    // A probe that is gone when it is to be removed was removed by the
    // clean-up of another run: it was made, so the folder is writable.
    const auto removeProbe = [](const QByteArray& native) {
        return ::rmdir(native.constData()) == 0 || errno == ENOENT ? ErrNo::None : ErrorNumberFromErrno(errno);
    };
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QByteArray native = QFile::encodeName(probe);
        if (::mkdir(native.constData(), 0700) == 0)
            return removeProbe(native);
        const int err = errno;
        // mkdir reports a missing parent folder as ENOENT: that is "path not found".
        result = err == ENOENT ? ErrNo::PathNotFound : ErrorNumberFromErrno(err);
        if (result != ErrNo::PathFileAccess || err != EEXIST)
            return result;
        probe += mark; // a folder of that name may be there already
    }
    // Every name is taken, by probes a killed run left or another user's:
    // they say nothing about the folder. A probe of a name of its own does.
    QByteArray unique = QFile::encodeName(folder + mark) + ".XXXXXX";
    if (::mkdtemp(unique.data()) != nullptr)
        return removeProbe(unique);
    return ErrorNumberFromErrno(errno);
}

bool IsFolderProbeName(const QString& name)
{
    const QString mark(2, QChar(0xFF));
    for (int n = 1; n <= 4; ++n)
        if (name == mark.repeated(n))
            return true;
    return name.size() == 9 && name.startsWith(mark + QLatin1Char('.'));
}

QString WindowsFolder()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.startsWith(QLatin1Char('/')))
        return FolderWithSlash(config);
    return FolderWithSlash(QDir::homePath()) + QStringLiteral(".config/");
}

QString UserDataFolder()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.startsWith(QLatin1Char('/')))
        return FolderWithSlash(data);
    return FolderWithSlash(QDir::homePath()) + QStringLiteral(".local/share/");
}

namespace {

// A real folder (no symbolic link unless follow), owned by us, mode exactly 0700.
bool IsPrivateFolder(const QString& folder, bool follow)
{
    struct stat st { };
    const QByteArray native = QFile::encodeName(folder);
    if ((follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

// Gives the mode 0700 to a folder just created (the umask may have taken bits),
// without following a link put in its place.
void MakePrivate(const QByteArray& native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::fchmod(fd, 0700);
        ::close(fd);
    }
}

// Creates folder (0700) when missing; true when it is then our private folder.
// One that exists but is a link, someone else's or open to others is refused.
bool EnsurePrivateFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) == 0)
        MakePrivate(native);
    else if (errno != EEXIST)
        return false;
    return IsPrivateFolder(folder, false);
}

QString PerUserTempName()
{
    return FolderWithSlash(QDir::tempPath()) + QStringLiteral("vennacor-") + QString::number(::geteuid());
}

// The fresh folder made when the per-user one cannot be used; kept for the
// run so that every caller finds the same work files, removed at exit when empty.
struct FreshTempFolder {
    QString path;
    ~FreshTempFolder()
    {
        if (!path.isEmpty())
            ::rmdir(QFile::encodeName(path).constData());
    }
};

} // namespace

namespace {

// The runtime folder's "vennacor", else the per-user temp folder; empty when
// neither is ours.
QString KnownTempFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && IsPrivateFolder(runtime, true)) {
        const QString folder = FolderWithSlash(runtime) + QStringLiteral("vennacor");
        if (EnsurePrivateFolder(folder))
            return folder + QLatin1Char('/');
    }
    const QString perUser = PerUserTempName();
    if (EnsurePrivateFolder(perUser))
        return perUser + QLatin1Char('/');
    return QString();
}

} // namespace

QString MeetingFolder()
{
    const QString known = KnownTempFolder();
    if (!known.isEmpty())
        return known;
    // The per-user temp name is someone else's: a fresh folder would keep a
    // second start from finding the first, so the user's cache folder serves.
    const QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString cache = cacheHome.startsWith(QLatin1Char('/'))
                              ? FolderWithSlash(cacheHome)
                              : FolderWithSlash(QDir::homePath()) + QStringLiteral(".cache/");
    QDir().mkpath(cache);
    const QString folder = cache + QStringLiteral("vennacor");
    return EnsurePrivateFolder(folder) ? folder + QLatin1Char('/') : QString();
}

QString TempFolder()
{
    const QString known = KnownTempFolder();
    if (!known.isEmpty())
        return known;
    const QString perUser = PerUserTempName();

    // The per-user name is taken by something that is not ours: never use it,
    // make a folder of our own with an unpredictable name instead.
    static FreshTempFolder fresh;
    if (fresh.path.isEmpty() || !IsPrivateFolder(fresh.path, false)) {
        QByteArray pattern = QFile::encodeName(perUser + QStringLiteral("-XXXXXX"));
        if (::mkdtemp(pattern.data()) != nullptr) {
            MakePrivate(pattern);
            fresh.path = QFile::decodeName(pattern);
        } else {
            fresh.path.clear();
        }
    }
    if (!fresh.path.isEmpty() && IsPrivateFolder(fresh.path, false))
        return fresh.path + QLatin1Char('/');
    return WindowsFolder();
}

ProgramLocation ProgramFolder()
{
    QString file;
    if (QCoreApplication::instance())
        file = QCoreApplication::applicationFilePath();
    if (file.isEmpty()) {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n > 0)
            file = QFile::decodeName(QByteArray(buffer, n));
    }
    if (file.isEmpty())
        return {};
    const QFileInfo info(file);
    return {FolderWithSlash(info.absolutePath()), info.fileName()};
}

QString CompanionFolder()
{
    const QString folder = ProgramFolder().folder;
    for (const QString& prefix : QStringLiteral(VENNACOR_SYSTEM_PREFIXES).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (folder == prefix + QStringLiteral("/bin/"))
            return prefix + QStringLiteral("/share/vennacor/");
    return folder;
}

QString ProgramName()
{
    const QString fileName = ProgramFolder().fileName;
    QString name = QFileInfo(fileName).completeBaseName();
    if (name.isEmpty())
        name = fileName;
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QString ShortFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
