#include "SingleInstance.h"

#include "FileHelpers.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The requests a later instance sends to the running one, one per
// connection, each a single line:
//
//   raise:  offset  size  meaning
//           0       5     "raise" (ASCII): show the main window in front
//           5       1     line feed (0x0A), ends the request
//
//   open:   offset  size  meaning
//           0       5     "open " (ASCII, with the blank)
//           5       n     the database's absolute path, its file-name bytes
//                         percent-encoded (RFC 3986: every byte but letters,
//                         digits, '-', '.', '_', '~' as "%XX"), so that no
//                         line feed or other control byte is sent
//           5+n     1     line feed (0x0A), ends the request
//
// The running instance reads one line of at most kMaxRequest bytes per
// connection and then closes it; anything else is ignored.
const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");
const QByteArray kOpenPrefix = QByteArrayLiteral("open ");
// A path of PATH_MAX (4096) bytes, every byte encoded, and the frame.
constexpr qint64 kMaxRequest = 5 + 3 * 4096 + 1;
constexpr int kConnectTimeoutMs = 1000;
// A later instance sends its request at once: a connection that has not
// within this time is closed, and no more than kMaxPeers are served at once.
constexpr int kIdleTimeoutMs = 2000;
constexpr int kMaxPeers = 16;
constexpr int kLockTimeoutMs = 3000;
static_assert(SingleInstance::kMaxSocketPath == qsizetype(sizeof(sockaddr_un::sun_path)) - 2);
// Hex digits of the name's hash in a shortened socket name.
constexpr qsizetype kHashDigits = 12;

// Holds an exclusive lock on the socket's folder for its lifetime: the
// start-ups that race for the socket take their turns, and no lock file is
// left behind. Without the lock (it cannot be had in time) the claim goes
// on unguarded.
class StartupLock {
public:
    explicit StartupLock(const QString& folder)
    {
        fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        const QDeadlineTimer deadline(kLockTimeoutMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || deadline.hasExpired()) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            QThread::msleep(20);
        }
    }
    ~StartupLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // closing drops the lock
    }
    StartupLock(const StartupLock&) = delete;
    StartupLock& operator=(const StartupLock&) = delete;

private:
    int fd_ = -1;
};

QString SafeName(const QString& name)
{
    QString safe;
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                           c == QLatin1Char('_') || c == QLatin1Char('.');
        safe += plain ? c : QLatin1Char('_');
    }
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

// Why listen() failed, in a few words.
QString ListenFailure(const QLocalServer& server)
{
    switch (server.serverError()) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("er ist schon belegt");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("keine Berechtigung");
    default:
        return server.errorString();
    }
}

// Tells on standard error that this start cannot look for a running instance
// (it runs all the same): the user sees why a second window may come up.
void ReportNoCheck(const QString& reason)
{
    const QString text =
        QStringLiteral("Vennacor: Die Prüfung auf ein bereits laufendes Programm ist nicht möglich: ") + reason;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) { }

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close(); // removes the socket file
}

QString SingleInstance::SocketPath(const QString& name)
{
    const QString folder = MeetingFolder();
    const QString safe = SafeName(name);
    const QString tail = QLatin1Char('-') + QString::number(::geteuid()) + QStringLiteral(".socket");
    // The safe name and the tail are ASCII: one byte per character. The
    // folder is counted in the bytes of its encoded name.
    const qsizetype folderBytes = QFile::encodeName(folder).size();
    if (folderBytes + safe.size() + tail.size() <= kMaxSocketPath)
        return folder + safe + tail;
    // Too long: as much of the safe name as fits, '~' (never in a safe name,
    // so no plain name meets a shortened one) and the start of the name's
    // SHA-256 in hex. The same name always gets the same socket; two names
    // alike in their first part get different ones.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(kHashDigits));
    const qsizetype room = kMaxSocketPath - folderBytes - 1 - hash.size() - tail.size();
    return folder + safe.left(qMax<qsizetype>(room, 0)) + QLatin1Char('~') + hash + tail;
}

bool SingleInstance::isListening() const
{
    return server_ && server_->isListening();
}

bool SingleInstance::claim(const QString& name, const QString& openPath)
{
    if (isListening())
        return true;

    const QString path = SocketPath(name);
    if (!path.startsWith(QLatin1Char('/'))) {
        ReportNoCheck(QStringLiteral("Es gibt keinen privaten Ordner für den Socket."));
        return true;
    }
    if (QFile::encodeName(path).size() > kMaxSocketPath) {
        // The folder alone leaves no room for a socket's name.
        ReportNoCheck(
            QStringLiteral("Der Ordner %1 lässt keinen Platz für einen Socket (dessen Pfad hat höchstens %2 Bytes).")
                .arg(path.left(path.lastIndexOf(QLatin1Char('/'))))
                .arg(kMaxSocketPath));
        return true;
    }
    StartupLock lock(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));

    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
        probe.write(openPath.isEmpty() ? kRaiseRequest
                                       : kOpenPrefix + QFile::encodeName(openPath).toPercentEncoding() + '\n');
        probe.waitForBytesWritten(kConnectTimeoutMs);
        probe.disconnectFromServer();
        return false;
    }
    // No socket, or one that nobody listens on any more (the instance that
    // made it crashed): clear the way. Any other failure leaves the file alone.
    const QLocalSocket::LocalSocketError error = probe.error();
    if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)
        QLocalServer::removeServer(path);

    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        // Without a socket there is no check to make: run, and say so.
        ReportNoCheck(
            QStringLiteral("Der Socket %1 kann nicht angelegt werden (%2).").arg(path, ListenFailure(*server)));
        delete server;
        return true;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (peers_ >= kMaxPeers) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++peers_;
        connect(socket, &QObject::destroyed, this, [this] { --peers_; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(kIdleTimeoutMs, socket, [socket] { socket->abort(); });
        readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequest + 1);
    socket->disconnectFromServer();
    if (line == kRaiseRequest) {
        Q_EMIT raiseRequested();
    } else if (line.startsWith(kOpenPrefix) && line.endsWith('\n')) {
        const QByteArray encoded = line.mid(kOpenPrefix.size(), line.size() - kOpenPrefix.size() - 1);
        const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(encoded));
        // Only a plain file is a database: a FIFO, a device or a folder of
        // that name is never opened (a name not there yet is handed on).
        struct stat st { };
        const bool there = ::stat(QFile::encodeName(path).constData(), &st) == 0;
        if (path.startsWith(QLatin1Char('/')) && (!there || S_ISREG(st.st_mode))) {
            Q_EMIT raiseRequested();
            Q_EMIT openRequested(path);
        }
    }
}
