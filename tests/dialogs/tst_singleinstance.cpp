// One running instance per user: a later one asks the first to raise and is
// refused; a socket left by a crashed instance does not block a new start;
// names and folders too long for a socket are shortened or reported.

#include "FileHelpers.h"
#include "SingleInstance.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using TestFiles::EnvGuard;

constexpr qsizetype kMaxSocketPath = SingleInstance::kMaxSocketPath;

// A short name of our own per call ("VT<pid>-<n>"), so that parallel test
// runs and the tests of one run never meet, and the name alone stays far
// from the limit of a socket's path.
QString UniqueName()
{
    static int serial = 0;
    return QStringLiteral("VT%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
}

QString Uid()
{
    return QString::number(::geteuid());
}

qsizetype Bytes(const QString& path)
{
    return QFile::encodeName(path).size();
}

// Claims name for instance, which must then be the first instance and listen:
// a claim that "runs" without a socket would leave every later check empty.
#define CLAIM_FIRST(instance, name)                                                                                    \
    do {                                                                                                               \
        QVERIFY2((instance).claim(name), "the first instance was refused as if another one ran");                      \
        QVERIFY2((instance).isListening(),                                                                             \
                 qPrintable(QStringLiteral("the first instance runs but does not listen on %1 (%2 bytes)")             \
                                .arg(SingleInstance::SocketPath(name))                                                 \
                                .arg(Bytes(SingleInstance::SocketPath(name)))));                                       \
    } while (false)

// Catches what is written to standard error (file descriptor 2) while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        if (!file_.open())
            return;
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (saved_ >= 0)
            ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture; gives what was written.
    QString text()
    {
        restore();
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll());
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    QTemporaryFile file_;
    int saved_ = -1;
};

const QString kNoCheck = QStringLiteral("Vennacor: Die Prüfung auf ein bereits laufendes Programm ist nicht möglich: ");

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
    void idlePeersAreClosedAndNoFifoIsOpened();
    void secondInstanceHandsOverItsDatabase_data();
    void secondInstanceHandsOverItsDatabase();
    void socketPathStaysInPrivateFolder_data();
    void socketPathStaysInPrivateFolder();
    void longNamesFitTheSocketPath_data();
    void longNamesFitTheSocketPath();
    void folderTooLongRunsAndSaysWhy();
    void listenFailureRunsAndSaysWhy();
    void takenTempNameMeetsInTheCache();
};

void TestSingleInstance::secondInstanceAsksFirstToRaise()
{
    const QString name = UniqueName();
    SingleInstance first;
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    CLAIM_FIRST(first, name);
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
    CLAIM_FIRST(other, UniqueName());
}

void TestSingleInstance::staleSocketIsReplaced()
{
    const QString name = UniqueName();
    const QString path = SingleInstance::SocketPath(name);
    QVERIFY(MakeStaleSocket(path));
    QVERIFY(IsSocket(path));

    SingleInstance instance;
    QSignalSpy raised(&instance, &SingleInstance::raiseRequested);
    CLAIM_FIRST(instance, name);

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
        CLAIM_FIRST(instance, name);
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
    CLAIM_FIRST(next, name);
}

void TestSingleInstance::otherRequestsAreIgnored()
{
    const QString name = UniqueName();
    SingleInstance instance;
    QSignalSpy raised(&instance, &SingleInstance::raiseRequested);
    CLAIM_FIRST(instance, name);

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

// Connections that send nothing are closed after a while and take no more
// than a few descriptors; a FIFO named like a database is not handed on.
void TestSingleInstance::idlePeersAreClosedAndNoFifoIsOpened()
{
    const QString name = UniqueName();
    SingleInstance instance;
    QSignalSpy opened(&instance, &SingleInstance::openRequested);
    CLAIM_FIRST(instance, name);
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(SingleInstance::SocketPath(name));
        QVERIFY(idle.back()->waitForConnected(1000));
    }
    // Beyond the few served at once, connections are closed at once; the
    // others when their time is up.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.begin(), idle.end(),
                                         [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; }),
                             10000);

    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("ROHR.WDB"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    SingleInstance second;
    QVERIFY(!second.claim(name, fifo));
    const QString plain = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(TestFiles::Write(plain, QByteArray(450, ' ')));
    SingleInstance third;
    QVERIFY(!third.claim(name, plain));
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened[0][0].toString(), plain);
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
    CLAIM_FIRST(first, name);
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

void TestSingleInstance::longNamesFitTheSocketPath_data()
{
    // Each name is filled with 'n' up to the length at which its plain path
    // ("<folder><name>-<uid>.socket") is excess bytes over the limit, then
    // ends in end; twinEnd makes a second name of the same length and start.
    QTest::addColumn<int>("excess");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("twinEnd");
    QTest::newRow("at the limit: kept") << 0 << QStringLiteral("a") << QString();
    QTest::newRow("one byte over") << 1 << QStringLiteral("a") << QStringLiteral("b");
    QTest::newRow("far over") << 400 << QStringLiteral("a") << QStringLiteral("b");
    QTest::newRow("alike once made safe") << 30 << QStringLiteral("/ü") << QStringLiteral(":ö");
}

void TestSingleInstance::longNamesFitTheSocketPath()
{
    QFETCH(int, excess);
    QFETCH(QString, end);
    QFETCH(QString, twinEnd);
    const QString folder = TempFolder();
    const QString start = UniqueName() + QLatin1Char('-');
    const qsizetype tailBytes = 1 + Uid().size() + 7; // "-<uid>.socket"
    // A shortened name needs room for '~', 12 hex digits and the tail; a
    // folder without it is the case of folderTooLongRunsAndSaysWhy().
    if (Bytes(folder) + 13 + tailBytes > kMaxSocketPath)
        QSKIP(qPrintable(QStringLiteral("the temp folder %1 leaves no room for a shortened name").arg(folder)));
    const qsizetype fill = kMaxSocketPath + excess - (Bytes(folder) + start.size() + end.size() + tailBytes);
    if (fill < 0)
        QSKIP(qPrintable(QStringLiteral("the temp folder %1 is too long to build this name").arg(folder)));
    const QString name = start + QString(fill, QLatin1Char('n')) + end;
    const QString path = SingleInstance::SocketPath(name);

    // Inside the temp folder, short enough, the same each time.
    QVERIFY2(Bytes(path) <= kMaxSocketPath, qPrintable(QStringLiteral("%1 bytes: %2").arg(Bytes(path)).arg(path)));
    QCOMPARE(QFileInfo(path).absolutePath() + QLatin1Char('/'), folder);
    QCOMPARE(SingleInstance::SocketPath(name), path);
    const QString fileName = QFileInfo(path).fileName();
    QVERIFY2(fileName.endsWith(QLatin1Char('-') + Uid() + QStringLiteral(".socket")), qPrintable(fileName));
    if (excess == 0) {
        // A name that fits keeps its plain socket (an instance of an earlier
        // version listens there).
        QCOMPARE(fileName, name + QLatin1Char('-') + Uid() + QStringLiteral(".socket"));
        QCOMPARE(Bytes(path), kMaxSocketPath);
    } else {
        // As much of the name as fits, then the mark of a shortened one.
        const qsizetype mark = fileName.indexOf(QLatin1Char('~'));
        QVERIFY2(mark >= 0, qPrintable(fileName));
        QVERIFY2(name.startsWith(fileName.left(mark)), qPrintable(fileName));
        QCOMPARE(Bytes(path), kMaxSocketPath);
    }

    // The socket is real: the first instance listens, a later one reaches it.
    SingleInstance first;
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    CLAIM_FIRST(first, name);
    SingleInstance second;
    QVERIFY(!second.claim(name));
    QTRY_COMPARE(raised.count(), 1);

    // A name of the same start and length is another program.
    if (!twinEnd.isEmpty()) {
        const QString twin = start + QString(fill, QLatin1Char('n')) + twinEnd;
        const QString twinPath = SingleInstance::SocketPath(twin);
        QVERIFY(twinPath != path);
        QVERIFY(Bytes(twinPath) <= kMaxSocketPath);
        SingleInstance other;
        CLAIM_FIRST(other, twin);
    }
}

void TestSingleInstance::folderTooLongRunsAndSaysWhy()
{
    // A private runtime folder so deep that not even a shortened name fits:
    // the program runs, and says on standard error that it cannot check.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QString deep = base.path();
    while (Bytes(deep) <= kMaxSocketPath)
        deep += QLatin1Char('/') + QString(40, QLatin1Char('d'));
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(QFile::setPermissions(deep, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EnvGuard runtime("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    const QString folder = TempFolder();
    QVERIFY2(folder.startsWith(deep + QLatin1Char('/')),
             qPrintable(QStringLiteral("the temp folder is %1, not in the deep folder").arg(folder)));

    const QString name = UniqueName();
    SingleInstance first;
    SingleInstance second;
    StderrCapture capture;
    QVERIFY(first.claim(name));
    QVERIFY(second.claim(name)); // no check: this one runs as well
    const QString said = capture.text();
    QVERIFY(!first.isListening());
    QVERIFY(!second.isListening());
    QVERIFY2(said.startsWith(kNoCheck), qPrintable(said));
    QVERIFY2(said.contains(folder.chopped(1)), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("keinen Platz")), qPrintable(said));
    QCOMPARE(said.count(kNoCheck), 2);
}

void TestSingleInstance::takenTempNameMeetsInTheCache()
{
    // Without a runtime folder, and the per-user temp name taken by what is
    // not ours (here a plain file): the socket goes to a folder every later
    // start finds again, never to a fresh one of this start's own, where a
    // second instance would not see the first and run beside it.
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QString tmp = sandbox.filePath(QStringLiteral("tmp"));
    const QString cache = sandbox.filePath(QStringLiteral("cache"));
    QVERIFY(QDir().mkpath(tmp));
    QVERIFY(TestFiles::Write(tmp + QStringLiteral("/vennacor-") + QString::number(::geteuid()), "nicht unser"));
    EnvGuard runtime("XDG_RUNTIME_DIR", QByteArray(), false);
    EnvGuard temp("TMPDIR", QFile::encodeName(tmp));
    EnvGuard caches("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString name = UniqueName();
    const QString path = SingleInstance::SocketPath(name);
    QVERIFY2(path.startsWith(cache + QStringLiteral("/vennacor/")), qPrintable(path));
    QCOMPARE(SingleInstance::SocketPath(name), path);
    SingleInstance first;
    CLAIM_FIRST(first, name);
    SingleInstance second;
    QVERIFY(!second.claim(name));
}

void TestSingleInstance::listenFailureRunsAndSaysWhy()
{
    // Something that is no socket sits where the socket belongs and cannot
    // be cleared away: the program runs and says why.
    const QString name = UniqueName();
    const QString path = SingleInstance::SocketPath(name);
    QVERIFY(QDir().mkdir(path));
    QVERIFY(TestFiles::Write(path + QStringLiteral("/inhalt"), "x"));

    SingleInstance instance;
    StderrCapture capture;
    QVERIFY(instance.claim(name));
    const QString said = capture.text();
    QVERIFY(!instance.isListening());
    QVERIFY2(said.startsWith(kNoCheck), qPrintable(said));
    QVERIFY2(said.contains(path), qPrintable(said));
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QDir(path).removeRecursively());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
