#include "SmallDisk.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Once per process: a mount namespace of its own, with no propagation back.
bool PrivateMounts()
{
    static const bool ready = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return ready;
}

} // namespace

SmallDisk::SmallDisk(const QString& folder, qint64 size) : folder_(folder)
{
    if (!PrivateMounts())
        return;
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs vfs { };
    if (::statvfs(QFile::encodeName(folder_).constData(), &vfs) != 0)
        return -1;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

bool SmallDisk::fillUpTo(const QString& path, qint64 keep) const
{
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 fill = (freeBytes() - keep) / page * page;
    if (fill < 0)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(int(page), 'F');
    for (qint64 done = 0; done < fill; done += page)
        if (f.write(block) != block.size())
            return false;
    return f.flush();
}
