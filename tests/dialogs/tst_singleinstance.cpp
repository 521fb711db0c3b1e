// One running instance per user: a later one asks the first to raise and is
// refused; a socket left by a crashed instance does not block a new start.

#include "FileHelpers.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A name of our own per test, so that parallel test runs never meet.
QString UniqueName()
{
    return QStringLiteral("VennacorTest-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QString::fromLatin1(QTest::currentTestFunction()));
}

bool IsSocket(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// What a crashed instance leaves: a bound socket file nobody listens on.
bool MakeStaleSocket(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondInstanceAsksFirstToRaise();
    void staleSocketIsReplaced();
    void socketIsPrivateAndGoneAfterExit();
    void otherRequestsAreIgnored();
    void secondInstanceHandsOverItsDatabase_data();
    void secondInstanceHandsOverItsDatabase();
    void socketPathStaysInPrivateFolder_data();
    void socketPathStaysInPrivateFolder();
};

void TestSingleInstance::secondInstanceAsksFirstToRaise()
{
    const QString name = UniqueName();
    SingleInstance first;
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    QVERIFY(first.claim(name));
    QVERIFY(first.isListening());
    QVERIFY(first.claim(name)); // claiming again changes nothing

    SingleInstance second;
    QSignalSpy secondRaised(&second, &SingleInstance::raiseRequested);
    QVERIFY(!second.claim(name));
    QVERIFY(!second.isListening());
    QTRY_COMPARE(raised.count(), 1);

    // A third start is refused the same way; the first keeps listening.
    SingleInstance third;
    QVERIFY(!third.claim(name));
    QTRY_COMPARE(raised.count(), 2);
    QVERIFY(first.isListening());
    QCOMPARE(secondRaised.count(), 0);

    // Another program name is another instance.
    SingleInstance other;
    QVERIFY(other.claim(name + QStringLiteral("-anders")));
}

void TestSingleInstance::staleSocketIsReplaced()
{
    const QString name = UniqueName();
    const QString path = SingleInstance::SocketPath(name);
    QVERIFY(MakeStaleSocket(path));
    QVERIFY(IsSocket(path));

    SingleInstance instance;
    QSignalSpy raised(&instance, &SingleInstance::raiseRequested);
    QVERIFY(instance.claim(name));
    QVERIFY(instance.isListening());

    // The new socket works: a later start reaches this instance.
    SingleInstance later;
    QVERIFY(!later.claim(name));
    QTRY_COMPARE(raised.count(), 1);
}

void TestSingleInstance::socketIsPrivateAndGoneAfterExit()
{
    const QString name = UniqueName();
    const QString path = SingleInstance::SocketPath(name);
    {
        SingleInstance instance;
        QVERIFY(instance.claim(name));
        QVERIFY(IsSocket(path));

        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(int(st.st_mode & 077), 0);
        const QString folder = QFileInfo(path).absolutePath();
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }
    // An instance that ends normally takes its socket along.
    QVERIFY(!QFileInfo::exists(path));
    SingleInstance next;
    QVERIFY(next.claim(name));
}

void TestSingleInstance::otherRequestsAreIgnored()
{
    const QString name = UniqueName();
    SingleInstance instance;
    QSignalSpy raised(&instance, &SingleInstance::raiseRequested);
    QVERIFY(instance.claim(name));

    const QList<QByteArray> requests = {QByteArrayLiteral("hello\n"), QByteArrayLiteral("raise"),
                                        QByteArray(20000, 'x')};
    for (const QByteArray& request : requests) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::SocketPath(name));
        QVERIFY(socket.waitForConnected(1000));
        socket.write(request);
        QVERIFY(socket.waitForBytesWritten(1000));
        if (request.endsWith('\n') || request.size() > 1000) {
            // The instance answers by closing the connection.
            QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        } else {
            socket.disconnectFromServer();
        }
    }
    // A proper request after the others still works, and only it counts.
    SingleInstance later;
    QVERIFY(!later.claim(name));
    QTRY_COMPARE(raised.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(raised.count(), 1);
}

void TestSingleInstance::secondInstanceHandsOverItsDatabase_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << QStringLiteral("/home/anna/KUNDEN.WDB");
    QTest::newRow("blanks and umlauts") << QStringLiteral("/home/anna/Meine Dateien/Bücher & Kunden.WDB");
    QTest::newRow("line feed in the name") << QStringLiteral("/tmp/a\nraise\nB.WDB");
    QTest::newRow("percent sign") << QStringLiteral("/tmp/100%25.WDB");
}

void TestSingleInstance::secondInstanceHandsOverItsDatabase()
{
    // The path arrives whole, whatever it holds; the running instance also
    // comes to the front.
    QFETCH(QString, path);
    const QString name = UniqueName();
    SingleInstance first;
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    QVERIFY(first.claim(name));
    SingleInstance second;
    QVERIFY(!second.claim(name, path));
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened[0][0].toString(), path);
    QCOMPARE(raised.count(), 1);

    // A relative path means nothing to another process: ignored.
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::SocketPath(name));
    QVERIFY(socket.waitForConnected(1000));
    socket.write("open KUNDEN.WDB\n");
    QVERIFY(socket.waitForBytesWritten(1000));
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    QCoreApplication::processEvents();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(raised.count(), 1);
}

void TestSingleInstance::socketPathStaysInPrivateFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileStart");
    QTest::newRow("program") << QStringLiteral("Vennacor") << QStringLiteral("Vennacor-");
    QTest::newRow("slashes") << QStringLiteral("../../etc/x") << QStringLiteral(".._.._etc_x-");
    QTest::newRow("blank and umlaut") << QStringLiteral("Prüf ung") << QStringLiteral("Pr_f_ung-");
    QTest::newRow("empty") << QString() << QStringLiteral("_-");
}

void TestSingleInstance::socketPathStaysInPrivateFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, fileStart);
    const QString path = SingleInstance::SocketPath(name);
    const QFileInfo info(path);
    QCOMPARE(info.absolutePath() + QLatin1Char('/'), TempFolder());
    QCOMPARE(info.fileName(), fileStart + QString::number(::geteuid()) + QStringLiteral(".socket"));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
