// The single-instance message: what a later instance sends over the local
// socket, as the running instance reads it. One running instance listens
// for the whole process; each input is sent on a connection of its own,
// which the instance must have closed and let go of within a few seconds.
// An "open" it accepts must name an absolute path.
#include "FuzzSupport.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

struct Running {
    SingleInstance instance;
    QString path;
    int opened = 0;
    Running()
    {
        Fuzz::EnsureApplication();
        if (!instance.claim(QStringLiteral("VennacorFuzz")))
            Fuzz::Broken("another instance listens already");
        path = SingleInstance::SocketPath(QStringLiteral("VennacorFuzz"));
        QObject::connect(&instance, &SingleInstance::openRequested, [this](const QString& p) {
            if (!p.startsWith(QLatin1Char('/')))
                Fuzz::Broken("a relative path was accepted");
            ++opened;
        });
    }
    // The connections the instance still holds.
    qsizetype held() const
    {
        const QLocalServer* server = instance.findChild<QLocalServer*>();
        return server ? server->findChildren<QLocalSocket*>().size() : 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Running* running = new Running;
    {
        QLocalSocket client;
        client.connectToServer(running->path);
        if (!client.waitForConnected(2000))
            Fuzz::Broken("the running instance accepts no connection");
        client.write(reinterpret_cast<const char*>(data), qint64(size));
        while (client.bytesToWrite() > 0 && client.state() == QLocalSocket::ConnectedState) {
            client.waitForBytesWritten(10);
            QCoreApplication::processEvents();
        }
        client.disconnectFromServer();
    }
    const QDeadlineTimer deadline(5000);
    QCoreApplication::processEvents();
    while (running->held() > 0) {
        if (deadline.hasExpired())
            Fuzz::Broken("the running instance holds a closed connection");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}
