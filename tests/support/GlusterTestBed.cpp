#include "GlusterTestBed.h"

#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long kFuseMagic = 0x65735546;
const char kPattern[] = "/tmp/vennacor-gluster-";

// The arguments a process was started with ({} when it is gone).
QStringList CommandLine(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\0'), Qt::SkipEmptyParts);
}

qint64 PidIn(const QString& file)
{
    return TestFiles::Read(file).trimmed().toLongLong();
}

// Kills pid with SIGKILL when its command line names folder (so that a
// reused pid of someone else's process is never hit) and waits until it is
// gone, at most 5 s.
void KillIfOurs(qint64 pid, const QString& folder)
{
    if (!CommandLine(pid).join(QLatin1Char(' ')).contains(folder))
        return;
    ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer waited;
    waited.start();
    while (!CommandLine(pid).isEmpty() && waited.elapsed() < 5000)
        QThread::msleep(20);
}

QStringList BrickPidFiles(const QString& root)
{
    QStringList files;
    const QDir vols(root + QStringLiteral("/run/vols/") + QLatin1String(GlusterTestBed::kVolume));
    for (const QString& name : vols.entryList({QStringLiteral("*.pid")}, QDir::Files))
        files << vols.filePath(name);
    return files;
}

// Everything of the bed in root gone without glusterd's help: the mounts
// detached, the processes killed, the folder (with the volume's definition
// and its brick) removed.
void HardStop(const QString& root)
{
    for (const char* mount : {"/a", "/b"})
        ::umount2(QFile::encodeName(root + QLatin1String(mount)).constData(), MNT_DETACH);
    for (const QString& file : BrickPidFiles(root))
        KillIfOurs(PidIn(file), root);
    for (const char* file : {"/client-a.pid", "/client-b.pid", "/glusterd.pid"})
        KillIfOurs(PidIn(root + QLatin1String(file)), root);
    QDir(root).removeRecursively();
}

std::vector<GlusterTestBed*>& LiveBeds()
{
    static std::vector<GlusterTestBed*> beds;
    return beds;
}

void StopLiveBeds()
{
    // Copied: stop() takes each bed off the list.
    const std::vector<GlusterTestBed*> beds = LiveBeds();
    for (GlusterTestBed* bed : beds)
        HardStop(bed->folder());
    LiveBeds().clear();
}

// Beds of earlier runs that were killed before they could stop theirs.
void ClearLeftovers()
{
    const QDir tmp(QStringLiteral("/tmp"));
    const QString prefix = QFile::decodeName(kPattern).mid(5);
    for (const QString& name : tmp.entryList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString root = tmp.filePath(name);
        const qint64 owner = PidIn(root + QStringLiteral("/test.pid"));
        if (owner > 0 && ::kill(pid_t(owner), 0) == 0)
            continue; // a bed of a test that still runs
        HardStop(root);
    }
}

} // namespace

bool GlusterTestBed::FullRoot()
{
    // CapEff in /proc/self/status: CAP_DAC_OVERRIDE is bit 1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (::geteuid() != 0 || !status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) & 0x2) != 0;
    return false;
}

namespace {

bool IsMounted(const QString& path)
{
    struct statfs fs { };
    return ::statfs(QFile::encodeName(path).constData(), &fs) == 0 && fs.f_type == kFuseMagic;
}

} // namespace

GlusterTestBed::~GlusterTestBed()
{
    stop();
}

QString GlusterTestBed::folder() const
{
    return root_;
}

QString GlusterTestBed::mount(int client) const
{
    return root_ + (client == 0 ? QStringLiteral("/a") : QStringLiteral("/b"));
}

bool GlusterTestBed::run(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/sbin/gluster"),
            QStringList{QStringLiteral("--glusterd-sock=") + root_ + QStringLiteral("/glusterd.socket"),
                        QStringLiteral("--mode=script"),
                        QStringLiteral("--log-file=") + root_ + QStringLiteral("/log/cli.log")} +
                args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        reason_ = QStringLiteral("gluster %1: no answer").arg(args.join(QLatin1Char(' ')));
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        reason_ = QStringLiteral("gluster %1 failed: %2")
                      .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

bool GlusterTestBed::start()
{
    if (glusterd_)
        return true;
    if (::geteuid() != 0) {
        reason_ = QStringLiteral("the GlusterFS test bed needs root (glusterd, FUSE mounts)");
        return false;
    }
    if (!FullRoot()) {
        reason_ = QStringLiteral("the GlusterFS servers need root with all its capabilities (scripts/test.sh runs "
                                 "the network tests so)");
        return false;
    }
    for (const char* program : {"/usr/sbin/glusterd", "/usr/sbin/gluster", "/usr/sbin/glusterfs", "/usr/bin/unshare"})
        if (!QFile::exists(QLatin1String(program))) {
            reason_ = QStringLiteral("%1 is missing (glusterfs-server, glusterfs-client)").arg(program);
            return false;
        }
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        reason_ = QStringLiteral("/dev/fuse is missing: no FUSE mounts here");
        return false;
    }
    ClearLeftovers();
    QByteArray pattern = QByteArray(kPattern) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        reason_ = QStringLiteral("no folder for the GlusterFS test bed");
        return false;
    }
    root_ = QFile::decodeName(pattern);
    ::chmod(pattern.constData(), 0755);
    static const bool registered = std::atexit(StopLiveBeds) == 0;
    (void)registered;
    LiveBeds().push_back(this);
    TestFiles::Write(root_ + QStringLiteral("/test.pid"), QByteArray::number(qint64(::getpid())));
    for (const char* sub : {"work", "run", "log", "log/bricks", "sockets", "brick", "a", "b"})
        QDir(root_).mkdir(QLatin1String(sub));

    const QByteArray r = QFile::encodeName(root_);
    const QByteArray vol = "volume management\n"
                           "    type mgmt/glusterd\n"
                           "    option working-directory " +
                           r + "/work\n    option run-directory " + r + "/run\n    option glusterd-sockfile " + r +
                           "/glusterd.socket\n"
                           "    option transport-type socket\n"
                           "    option transport.socket.bind-address " +
                           QByteArray(kHost) +
                           "\n"
                           "    option transport.socket.listen-port 24007\n"
                           "    option ping-timeout 0\n"
                           "    option event-threads 1\n"
                           "end-volume\n";
    if (!TestFiles::Write(root_ + QStringLiteral("/glusterd.vol"), vol)) {
        reason_ = QStringLiteral("the glusterd configuration cannot be written");
        stop();
        return false;
    }
    glusterd_ = std::make_unique<QProcess>();
    glusterd_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // glusterd puts the brick server's socket and log in the system's
    // folders whatever its own are (and the socket folder belongs to the
    // user gluster, which root without the capabilities that override file
    // modes may not write): in a mount namespace of its own, with the bed's
    // folders bound over them, which the brick server inherits. unshare and
    // sh exec, so the pid is glusterd's.
    QDir().mkpath(QStringLiteral("/var/run/gluster"));
    QDir().mkpath(QStringLiteral("/var/log/glusterfs"));
    glusterd_->start(QStringLiteral("/usr/bin/unshare"),
                     {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                      QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                      QStringLiteral("mount --bind \"$0/sockets\" /var/run/gluster && mount --bind \"$0/log\" "
                                     "/var/log/glusterfs && exec /usr/sbin/glusterd -N -f \"$0/glusterd.vol\" -p "
                                     "\"$0/glusterd.pid\" -l \"$0/log/glusterd.log\""),
                      root_});
    const QString socket = root_ + QStringLiteral("/glusterd.socket");
    QElapsedTimer waited;
    waited.start();
    while (glusterd_->state() != QProcess::NotRunning && !QFile::exists(socket) && waited.elapsed() < 15000)
        glusterd_->waitForFinished(50);
    // The command line answers once glusterd listens on its port too.
    bool answers = false;
    while (!answers && glusterd_->state() != QProcess::NotRunning && waited.elapsed() < 15000)
        if (!(answers = run({QStringLiteral("volume"), QStringLiteral("list")}, 5000)))
            QThread::msleep(100);
    if (!answers) {
        reason_ = QStringLiteral("glusterd did not start (is another glusterd listening on port 24007?): ") +
                  QString::fromLocal8Bit(TestFiles::Read(root_ + QStringLiteral("/log/glusterd.log")).right(600));
        stop();
        return false;
    }
    const QString brick = QLatin1String(kHost) + QLatin1Char(':') + root_ + QStringLiteral("/brick");
    if (!run({QStringLiteral("volume"), QStringLiteral("create"), QLatin1String(kVolume), brick,
              QStringLiteral("force")})) {
        stop();
        return false;
    }
    // The clients' caches off, as a shared office folder is to be set up:
    // with them a workstation reads a file another one has just replaced as
    // it was, and writes reach the server later than the program was told.
    for (const char* option :
         {"performance.quick-read", "performance.io-cache", "performance.read-ahead", "performance.stat-prefetch",
          "performance.open-behind", "performance.write-behind", "performance.readdir-ahead"})
        if (!run({QStringLiteral("volume"), QStringLiteral("set"), QLatin1String(kVolume), QLatin1String(option),
                  QStringLiteral("off")})) {
            stop();
            return false;
        }
    if (!run({QStringLiteral("volume"), QStringLiteral("start"), QLatin1String(kVolume)})) {
        const QDir logs(root_ + QStringLiteral("/log/bricks"));
        for (const QString& log : logs.entryList(QDir::Files))
            reason_ += QStringLiteral("; ") + QString::fromLocal8Bit(TestFiles::Read(logs.filePath(log)).right(3000));
        stop();
        return false;
    }
    if (!mountClient(0) || !mountClient(1)) {
        stop();
        return false;
    }
    return true;
}

bool GlusterTestBed::mountClient(int client)
{
    const QString point = mount(client);
    const QString name = client == 0 ? QStringLiteral("a") : QStringLiteral("b");
    // In the foreground, a child of the test: killing it is losing the
    // workstation. Without the kernel's caching of names and attributes
    // (1 s by default), which would show a workstation the data file another
    // one has just replaced by renaming as it was before.
    auto& p = clients_[size_t(client)];
    p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral("/usr/sbin/glusterfs"),
             {QStringLiteral("-N"), QStringLiteral("--entry-timeout=0"), QStringLiteral("--attribute-timeout=0"),
              QStringLiteral("--negative-timeout=0"), QStringLiteral("--volfile-server=") + QLatin1String(kHost),
              QStringLiteral("--volfile-id=") + QLatin1String(kVolume), QStringLiteral("-l"),
              root_ + QStringLiteral("/log/client-") + name + QStringLiteral(".log"), QStringLiteral("-p"),
              root_ + QStringLiteral("/client-") + name + QStringLiteral(".pid"), point});
    QElapsedTimer waited;
    waited.start();
    while (p->state() != QProcess::NotRunning && !IsMounted(point) && waited.elapsed() < 15000)
        p->waitForFinished(50);
    // The first look-up answers once the client is connected to the brick.
    while (IsMounted(point) && !QDir(point).exists() && waited.elapsed() < 15000)
        QThread::msleep(50);
    if (!IsMounted(point)) {
        reason_ =
            QStringLiteral("the GlusterFS client did not mount %1: ").arg(point) +
            QString::fromLocal8Bit(
                TestFiles::Read(root_ + QStringLiteral("/log/client-") + name + QStringLiteral(".log")).right(600));
        return false;
    }
    return true;
}

void GlusterTestBed::unmountClient(int client)
{
    const QByteArray point = QFile::encodeName(mount(client));
    if (IsMounted(mount(client)) && ::umount2(point.constData(), 0) != 0)
        ::umount2(point.constData(), MNT_DETACH);
    auto& p = clients_[size_t(client)];
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    p.reset();
}

void GlusterTestBed::killClient(int client)
{
    auto& p = clients_[size_t(client)];
    if (p) {
        p->kill();
        p->waitForFinished(5000);
        p.reset();
    }
    ::umount2(QFile::encodeName(mount(client)).constData(), MNT_DETACH);
}

bool GlusterTestBed::remount(int client)
{
    unmountClient(client);
    return mountClient(client);
}

void GlusterTestBed::stop()
{
    if (root_.isEmpty())
        return;
    for (int client : {0, 1})
        unmountClient(client);
    // The volume's definition lives in the bed's folder and goes with it:
    // the brick server is ended by its pid, not through glusterd (which
    // takes a second longer).
    for (const QString& file : BrickPidFiles(root_))
        KillIfOurs(PidIn(file), root_);
    if (glusterd_) {
        glusterd_->terminate();
        if (!glusterd_->waitForFinished(10000)) {
            glusterd_->kill();
            glusterd_->waitForFinished(5000);
        }
        glusterd_.reset();
    }
    HardStop(root_); // whatever is left
    auto& beds = LiveBeds();
    beds.erase(std::remove(beds.begin(), beds.end(), this), beds.end());
    root_.clear();
}
