#include "StagedFile.h"

#include <QFile>
#include <QFileInfo>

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

