#include "SingleInstance.h"

#include "FileHelpers.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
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
constexpr int kLockTimeoutMs = 3000;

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

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) { }

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close(); // removes the socket file
}

QString SingleInstance::SocketPath(const QString& name)
{
    return TempFolder() + SafeName(name) + QLatin1Char('-') + QString::number(::geteuid()) + QStringLiteral(".socket");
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
        // Without a socket there is no check to make: run.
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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
        if (path.startsWith(QLatin1Char('/'))) {
            Q_EMIT raiseRequested();
            Q_EMIT openRequested(path);
        }
    }
}
