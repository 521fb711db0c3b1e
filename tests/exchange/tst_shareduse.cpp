// A database in a folder that a group shares, used by two real users one
// after the other (each a child process run as that user): the read-only
// mark of the first does not lock out the second, the lock still keeps two
// programs apart, and links the second plants change nothing of the first's.
// Needs root to create the users; the children run without any privilege.
//
// The same on a network file system (GlusterFS, tests/support/GlusterTestBed)
// with each user on a mount of its own, two workstations: the locks of the
// data file, the letter store and the report engine's work database are
// refused through the other mount by the server; what one saves arrives at
// the other byte for byte, also where a workstation had read the file before
// it was changed in place; a workstation lost while holding the database
// (its program or its file system client killed) frees it; and one killed
// at any moment of a save, a reorganisation or a copy leaves a whole
// database for the other.
//
// And on a network file system whose locks stay on the workstation (sshfs,
// mounted without a network: sshfs starts the SFTP server itself), a shared
// folder is refused, a private one is not.

#include "AddressRecord.h"
#include "FileHelpers.h"
#include "GlusterTestBed.h"
#include "StoreFixture.h"
#include "TestFiles.h"
#include "TextFitting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

const QString kGroup = QStringLiteral("vennacor-share");
const QString kAnna = QStringLiteral("vennacor-anna");
const QString kBernd = QStringLiteral("vennacor-bernd");

bool Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct stat StatOf(const QString& path)
{
    struct stat st { };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

class TestSharedUse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void twoUsersOfOneGroup_data();
    void twoUsersOfOneGroup();
    void locksAcrossWorkstations();
    void savedAddressArrives();
    void sameUserAtTwoWorkstations();
    void lostWorkstation_data();
    void lostWorkstation();
    void killedWhileWriting_data();
    void killedWhileWriting();
    void folderWithoutServerLocks_data();
    void folderWithoutServerLocks();

private:
    // The shared folder as each user sees it: on the local disk, or on the
    // network file system through mount 0 (Anna, and root) and mount 1 (Bernd).
    struct Folders {
        QString anna;
        QString bernd;
    };
    // A new shared folder (setgid, group-writable) of the given name.
    bool makeShared(const QString& path);
    // The network folders, the bed started on first use; false when the bed
    // cannot be had (reason in bedReason_).
    bool network(const QString& name, Folders& folders);
    // The helper run as user in the shared folder; its messages, one a line.
    QStringList runAs(const QString& user, const QStringList& args, int* exitCode = nullptr);
    QProcess* startAs(const QString& user, const QStringList& args);
    QStringList helperArgs(const QString& user) const;

    QString base_; // root's folder for the test, open to all
    QString helper_;
    bool ready_ = false;
    GlusterTestBed bed_;
    bool bedTried_ = false;
    bool bedUp_ = false;
};

#define REQUIRE_NETWORK(name, folders)                                                                                 \
    do {                                                                                                               \
        if (!network(name, folders)) {                                                                                 \
            if (TestFiles::RootTestsRequired() && GlusterTestBed::FullRoot())                                          \
                QFAIL(qPrintable(QStringLiteral("GlusterFS test bed required: ") + bed_.reason()));                    \
            QSKIP(qPrintable(bed_.reason()));                                                                          \
        }                                                                                                              \
    } while (false)

void TestSharedUse::initTestCase()
{
    REQUIRE_ROOT("two users are created");
    if (!::getgrnam(kGroup.toUtf8().constData()))
        QVERIFY(Run(QStringLiteral("groupadd"), {QStringLiteral("--system"), kGroup}));
    for (const QString& user : {kAnna, kBernd})
        if (!::getpwnam(user.toUtf8().constData()))
            QVERIFY(Run(QStringLiteral("useradd"),
                        {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--gid"),
                         kGroup, QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), user}));

    // Under /tmp, where both users can reach it (the build folder may not be).
    QByteArray pattern = "/tmp/vennacor-shared-XXXXXX";
    QVERIFY(::mkdtemp(pattern.data()));
    base_ = QFile::decodeName(pattern);
    QVERIFY(::chmod(pattern.constData(), 0755) == 0);
    helper_ = base_ + QStringLiteral("/shared_user");
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/shared_user"), helper_));
    QVERIFY(::chmod(QFile::encodeName(helper_).constData(), 0755) == 0);
    ready_ = true;
}

void TestSharedUse::cleanupTestCase()
{
    bed_.stop();
    if (!base_.isEmpty())
        QDir(base_).removeRecursively();
}

bool TestSharedUse::makeShared(const QString& path)
{
    const gid_t group = ::getgrnam(kGroup.toUtf8().constData())->gr_gid;
    return QDir().mkdir(path) && ::chown(QFile::encodeName(path).constData(), 0, group) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), 02770) == 0;
}

bool TestSharedUse::network(const QString& name, Folders& folders)
{
    if (!bedTried_) {
        bedTried_ = true;
        bedUp_ = bed_.start();
        if (bedUp_)
            ::chmod(QFile::encodeName(bed_.mount(0)).constData(), 0755);
    }
    if (!bedUp_)
        return false;
    folders = {bed_.mount(0) + QLatin1Char('/') + name, bed_.mount(1) + QLatin1Char('/') + name};
    return makeShared(folders.anna);
}

QStringList TestSharedUse::helperArgs(const QString& user) const
{
    return {QStringLiteral("--reuid=") + user,
            QStringLiteral("--regid=") + kGroup,
            QStringLiteral("--init-groups"),
            QStringLiteral("--"),
            QStringLiteral("env"),
            QStringLiteral("-i"),
            QStringLiteral("HOME=/"),
            QStringLiteral("PATH=/usr/bin:/bin"),
            helper_};
}

QStringList TestSharedUse::runAs(const QString& user, const QStringList& args, int* exitCode)
{
    QProcess p;
    p.start(QStringLiteral("setpriv"), helperArgs(user) + args);
    if (!p.waitForFinished(60000))
        return {QStringLiteral("<timeout>")};
    if (exitCode)
        *exitCode = p.exitCode();
    else if (p.exitCode() != 0)
        return {QStringLiteral("<exit %1>").arg(p.exitCode()), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QProcess* TestSharedUse::startAs(const QString& user, const QStringList& args)
{
    auto* p = new QProcess(this);
    p->start(QStringLiteral("setpriv"), helperArgs(user) + args);
    return p;
}

void TestSharedUse::twoUsersOfOneGroup_data()
{
    QTest::addColumn<bool>("onNetwork");
    QTest::newRow("local disk") << false;
    QTest::newRow("GlusterFS, one mount each") << true;
}

void TestSharedUse::twoUsersOfOneGroup()
{
    QFETCH(bool, onNetwork);
    QVERIFY(ready_);
    Folders folders{base_ + QStringLiteral("/daten"), base_ + QStringLiteral("/daten")};
    if (onNetwork)
        REQUIRE_NETWORK(QStringLiteral("daten"), folders);
    else
        QVERIFY(makeShared(folders.anna));
    const QString& shared = folders.anna;
    const QString& bernds = folders.bernd;
    const QString wdb = shared + QStringLiteral("/KUNDEN.WDB");
    const uid_t anna = ::getpwnam(kAnna.toUtf8().constData())->pw_uid;
    const uid_t bernd = ::getpwnam(kBernd.toUtf8().constData())->pw_uid;

    // Anna creates the database and closes it: read-only, hers.
    QCOMPARE(runAs(kAnna, {QStringLiteral("edit"), shared, QStringLiteral("Meier")}), QStringList());
    QCOMPARE(Read(wdb), Records({Person(QStringLiteral("Meier"))}));
    QCOMPARE(StatOf(wdb).st_uid, anna);
    QCOMPARE(StatOf(wdb).st_mode & 0222, mode_t(0));

    // Bernd plants links to a file of Anna's under the names the export and
    // the reorganisation write.
    const QString annas = base_ + QStringLiteral("/anna-privat.txt");
    QVERIFY(Write(annas, "privat"));
    QVERIFY(::chmod(QFile::encodeName(annas).constData(), 0644) == 0);
    QVERIFY(::chown(QFile::encodeName(annas).constData(), anna, gid_t(-1)) == 0);
    for (const char* name : {"/KUNDEN.CSV", "/KUNDEN.TMP"})
        QVERIFY(PlantLink(annas, shared + QLatin1String(name), bernd));

    const QStringList exported = runAs(kAnna, {QStringLiteral("export"), shared});
    QCOMPARE(exported, QStringList{QStringLiteral("Achtung! | ") + shared +
                                   QStringLiteral("/KUNDEN.CSV | ist eine Verknüpfung eines anderen Benutzers! | "
                                                  "Die Datei wird nicht verändert.")});
    const QStringList reorganised = runAs(kAnna, {QStringLiteral("reorganise"), shared});
    QCOMPARE(reorganised.size(), 1); // the question only
    QCOMPARE(Read(annas), QByteArray("privat"));
    QCOMPARE(StatOf(annas).st_mode & 07777, mode_t(0644));
    QVERIFY(S_ISLNK(StatOf(shared + QStringLiteral("/KUNDEN.CSV")).st_mode));

    // Bernd opens Anna's read-only database, edits it and closes it.
    QCOMPARE(runAs(kBernd, {QStringLiteral("edit"), bernds, QStringLiteral("Schulz")}), QStringList());
    // The other mount sees the data file Bernd's takeover put in place (with
    // the clients' caches off, as a shared folder must be set up).
    QCOMPARE(Read(wdb), Records({Person(QStringLiteral("Schulz"))}));
    QCOMPARE(StatOf(wdb).st_uid, bernd);
    QCOMPARE(StatOf(wdb).st_mode & 0222, mode_t(0));

    // While Bernd has it open, Anna is kept out; afterwards she gets it back.
    QProcess* holder = startAs(kBernd, {QStringLiteral("hold"), bernds});
    QVERIFY(holder->waitForReadyRead(30000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("offen"));
    int exitCode = 0;
    const QStringList refused = runAs(kAnna, {QStringLiteral("edit"), shared, QStringLiteral("Meier")}, &exitCode);
    holder->closeWriteChannel();
    QVERIFY(holder->waitForFinished(30000));
    QCOMPARE(exitCode, 1);
    QCOMPARE(refused, QStringList{ShortenMiddle(wdb, 36, 18, 18) + QStringLiteral(" | wird bereits bearbeitet!")});
    QCOMPARE(Read(wdb), Records({Person(QStringLiteral("Schulz"))}));

    QCOMPARE(runAs(kAnna, {QStringLiteral("edit"), shared, QStringLiteral("Meier")}), QStringList());
    QCOMPARE(Read(wdb), Records({Person(QStringLiteral("Meier"))}));
    QCOMPARE(StatOf(wdb).st_uid, anna);
    // Nothing of the runs is left behind but the database, its index and the links.
    QStringList files = QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name);
    QCOMPARE(files,
             (QStringList{QStringLiteral("KUNDEN.CSV"), QStringLiteral("KUNDEN.WDB"), QStringLiteral("KUNDEN.WID")}));
}

namespace {

// Three kinds of work files: the data file while a database is open, the
// letter store and the report engine's work database while the engine has
// them open exclusively.
const QString kLetterStore = QStringLiteral("SERBRIEF.MDB");
const QString kReportWork = QStringLiteral("~TEMPREP.MDB");

} // namespace

void TestSharedUse::locksAcrossWorkstations()
{
    QVERIFY(ready_);
    Folders f;
    REQUIRE_NETWORK(QStringLiteral("sperren"), f);
    QCOMPARE(runAs(kAnna, {QStringLiteral("edit"), f.anna, QStringLiteral("Meier")}), QStringList());

    // Bernd holds the database: Anna's program and her windows' reading test are refused.
    const QString annasWdb = f.anna + QStringLiteral("/KUNDEN.WDB");
    QProcess* holder = startAs(kBernd, {QStringLiteral("hold"), f.bernd});
    QVERIFY(holder->waitForReadyRead(30000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("offen"));
    int exitCode = 0;
    const QStringList refused = runAs(kAnna, {QStringLiteral("edit"), f.anna, QStringLiteral("Schulz")}, &exitCode);
    QCOMPARE(exitCode, 1);
    QCOMPARE(refused.size(), 1);
    QVERIFY(refused[0].endsWith(QStringLiteral("KUNDEN.WDB | wird bereits bearbeitet!")));
    QCOMPARE(runAs(kAnna, {QStringLiteral("probe"), annasWdb}),
             QStringList{ShortenMiddle(annasWdb, 36, 18, 18) + QStringLiteral(" | wird bereits bearbeitet!")});
    holder->closeWriteChannel();
    QVERIFY(holder->waitForFinished(30000));
    QCOMPARE(runAs(kAnna, {QStringLiteral("probe"), annasWdb}), QStringList());

    // The engine's databases: Bernd holds them exclusively, Anna's exclusive
    // open is refused as in use (3045) and the reading test says so.
    for (const QString& name : {kLetterStore, kReportWork}) {
        const QString annas = f.anna + QLatin1Char('/') + name;
        QProcess* store = startAs(kBernd, {QStringLiteral("holdstore"), f.bernd + QLatin1Char('/') + name});
        QVERIFY(store->waitForReadyRead(30000));
        QCOMPARE(store->readLine().trimmed(), QByteArray("offen"));
        // The engine creates its files for their owner alone; the group may read them here.
        QVERIFY(::chmod(QFile::encodeName(annas).constData(), 0664) == 0);
        QVERIFY(runAs(kAnna, {QStringLiteral("openstore"), annas}, &exitCode) != QStringList{QStringLiteral("0")});
        QCOMPARE(runAs(kAnna, {QStringLiteral("probe"), annas}),
                 QStringList{ShortenMiddle(annas, 36, 18, 18) + QStringLiteral(" | wird bereits bearbeitet!")});
        store->closeWriteChannel();
        QVERIFY(store->waitForFinished(30000));
        QCOMPARE(runAs(kAnna, {QStringLiteral("probe"), annas}), QStringList());
    }
}

namespace {

// Five addresses in an order of their own, two of them deleted.
void WriteSample(const QString& folder)
{
    QVERIFY(Write(folder + QStringLiteral("/KUNDEN.WDB"),
                  Records({Person(QStringLiteral("Adler"), QStringLiteral("Anna")), Person(QStringLiteral("Brandt")),
                           Person(QStringLiteral("Czerny")), Person(QStringLiteral("Dörfler")),
                           Person(QStringLiteral("Ebert"))})));
    QVERIFY(Write(folder + QStringLiteral("/KUNDEN.WID"), Index({IndexEntry::Live(4),
                                                                 IndexEntry::Live(1),
                                                                 IndexEntry::Live(5),
                                                                 {IndexEntry::kDeleted, 2},
                                                                 {IndexEntry::kDeleted, 3}})));
}

} // namespace

void TestSharedUse::savedAddressArrives()
{
    QVERIFY(ready_);
    Folders f;
    REQUIRE_NETWORK(QStringLiteral("ablage"), f);
    // The same work on the local disk gives the files to expect.
    const QString local = base_ + QStringLiteral("/ablage");
    QVERIFY(makeShared(local));
    for (const QString& folder : {local, f.anna})
        WriteSample(folder);
    for (const QString& folder : {local, f.anna})
        QCOMPARE(runAs(kAnna, {QStringLiteral("edit"), folder, QStringLiteral("Zander")}), QStringList());
    const QStringList list = runAs(kAnna, {QStringLiteral("list"), local});
    QCOMPARE(list.size(), 5);
    QVERIFY(list.contains(QStringLiteral("Zander")));
    QCOMPARE(list.mid(3), (QStringList{QStringLiteral("Brandt (gelöscht)"), QStringLiteral("Czerny (gelöscht)")}));

    // Bernd, on the other workstation, reads what Anna wrote, and his program
    // shows the same help list with the same deleted addresses.
    for (const char* name : {"/KUNDEN.WDB", "/KUNDEN.WID"})
        QCOMPARE(Read(f.bernd + QLatin1String(name)), Read(local + QLatin1String(name)));
    QCOMPARE(runAs(kBernd, {QStringLiteral("list"), f.bernd}), list);
}

// Anna's data file, changed in place at one workstation, read at the other
// one, which had read it before: its file system client must not answer
// from the pages it kept.
void TestSharedUse::sameUserAtTwoWorkstations()
{
    QVERIFY(ready_);
    Folders f;
    REQUIRE_NETWORK(QStringLiteral("zweiplaetze"), f);
    WriteSample(f.anna);
    QCOMPARE(runAs(kAnna, {QStringLiteral("edit"), f.anna, QStringLiteral("Zander")}), QStringList());
    const QStringList first = runAs(kAnna, {QStringLiteral("list"), f.bernd});
    QVERIFY2(first.contains(QStringLiteral("Zander")), qPrintable(first.join(QLatin1Char(','))));
    // Hers now: saved in place, not taken over as a copy.
    const ino_t inode = StatOf(f.anna + QStringLiteral("/KUNDEN.WDB")).st_ino;
    QCOMPARE(runAs(kAnna, {QStringLiteral("edit"), f.anna, QStringLiteral("Yildiz")}), QStringList());
    QCOMPARE(StatOf(f.anna + QStringLiteral("/KUNDEN.WDB")).st_ino, inode);
    QStringList expected = first;
    expected.replace(first.indexOf(QStringLiteral("Zander")), QStringLiteral("Yildiz"));
    QCOMPARE(runAs(kAnna, {QStringLiteral("list"), f.bernd}), expected);
}

void TestSharedUse::lostWorkstation_data()
{
    QTest::addColumn<bool>("clientKilled");
    QTest::newRow("program killed") << false;
    QTest::newRow("file system client killed") << true;
}

void TestSharedUse::lostWorkstation()
{
    QFETCH(bool, clientKilled);
    QVERIFY(ready_);
    Folders f;
    REQUIRE_NETWORK(clientKilled ? QStringLiteral("verloren-client") : QStringLiteral("verloren-programm"), f);
    WriteSample(f.anna);
    QCOMPARE(runAs(kBernd, {QStringLiteral("edit"), f.bernd, QStringLiteral("Zander")}), QStringList());
    const QStringList list = runAs(kBernd, {QStringLiteral("list"), f.bernd});

    QProcess* holder = startAs(kBernd, {QStringLiteral("hold"), f.bernd});
    QVERIFY(holder->waitForReadyRead(30000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("offen"));
    QElapsedTimer clock;
    clock.start();
    if (clientKilled)
        bed_.killClient(1); // the workstation is gone from the network
    holder->kill();
    QVERIFY(holder->waitForFinished(30000));

    // Anna gets in once the server has let the lock go; nothing is lost or doubled.
    int exitCode = 1;
    QStringList shown;
    while (exitCode != 0 && clock.elapsed() < 60000)
        shown = runAs(kAnna, {QStringLiteral("list"), f.anna}, &exitCode);
    qInfo("the lock of the lost workstation was free after %lld ms", qlonglong(clock.elapsed()));
    QCOMPARE(exitCode, 0);
    QCOMPARE(shown, list);
    if (clientKilled) {
        QVERIFY2(bed_.remount(1), qPrintable(bed_.reason()));
        QCOMPARE(runAs(kBernd, {QStringLiteral("list"), f.bernd}), list);
    }
}

void TestSharedUse::killedWhileWriting_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("clientKilled");
    for (const char* operation : {"edit", "reorganise", "copy"})
        for (bool client : {false, true})
            QTest::addRow("%s, %s killed", operation, client ? "client" : "program") << operation << client;
}

namespace {

// The help list of kCount addresses N00001…, every tenth deleted (after
// the live ones), or of the older copy A00001… in record order with its
// last ten deleted.
constexpr int kCount = 3000;

QStringList Listing(const QString& prefix, bool everyTenthDeleted)
{
    QStringList live;
    QStringList deleted;
    for (int k = 1; k <= kCount; ++k) {
        const QString name = prefix + QStringLiteral("%1").arg(k, 5, 10, QLatin1Char('0'));
        if (everyTenthDeleted ? k % 10 == 0 : k > kCount - 10)
            deleted << name + QStringLiteral(" (gelöscht)");
        else
            live << name;
    }
    return live + deleted;
}

// The files of that listing.
void Plant(const QString& base, const QString& prefix, bool everyTenthDeleted)
{
    std::vector<AddressRecord> records;
    std::vector<IndexEntry> live;
    std::vector<IndexEntry> deleted;
    for (int k = 1; k <= kCount; ++k) {
        records.push_back(Person(prefix + QStringLiteral("%1").arg(k, 5, 10, QLatin1Char('0'))));
        if (everyTenthDeleted ? k % 10 == 0 : k > kCount - 10)
            deleted.push_back({IndexEntry::kDeleted, std::int16_t(k)});
        else
            live.push_back(IndexEntry::Live(k));
    }
    live.insert(live.end(), deleted.begin(), deleted.end());
    for (const char* ext : {".WDB", ".WID"})
        QFile::remove(base + QLatin1String(ext));
    QVERIFY(Write(base + QStringLiteral(".WDB"), Records(records)));
    QVERIFY(Write(base + QStringLiteral(".WID"), Index(live)));
}

} // namespace

void TestSharedUse::killedWhileWriting()
{
    QFETCH(QString, operation);
    QFETCH(bool, clientKilled);
    QVERIFY(ready_);
    Folders f;
    REQUIRE_NETWORK(QStringLiteral("%1-%2").arg(operation).arg(clientKilled), f);

    // Enough addresses that the writing takes a while. The copy replaces an
    // older copy of Anna's of as many addresses: with the same entry count,
    // its index would be trusted beside the new data.
    const bool copy = operation == QLatin1String("copy");
    const QStringList args = copy ? QStringList{operation, f.anna, f.anna + QStringLiteral("/KOPIE.WDB")}
                                  : QStringList{operation, f.anna, QStringLiteral("Zander")};
    const QString target = copy ? QStringLiteral("KOPIE.WDB") : QStringLiteral("KUNDEN.WDB");
    const uid_t anna = ::getpwnam(kAnna.toUtf8().constData())->pw_uid;
    const auto plant = [&] {
        Plant(f.anna + QStringLiteral("/KUNDEN"), QStringLiteral("N"), true);
        if (copy) {
            Plant(f.anna + QStringLiteral("/KOPIE"), QStringLiteral("A"), false);
            for (const char* ext : {"/KOPIE.WDB", "/KOPIE.WID"})
                QVERIFY(::chown(QFile::encodeName(f.anna + QLatin1String(ext)).constData(), anna, gid_t(-1)) == 0);
        }
    };
    // Started; the time from its "bereit" (just before it opens the
    // database: the takeover of root's files is writing too) to its end.
    const auto start = [&](QProcess*& worker) {
        worker = startAs(kAnna, args);
        worker->setReadChannel(QProcess::StandardError);
        QVERIFY(worker->waitForStarted(10000));
        while (!worker->canReadLine())
            QVERIFY(worker->waitForReadyRead(30000));
        QCOMPARE(worker->readLine(), QByteArray("bereit\n"));
    };
    const auto shown = [&] { return runAs(kBernd, {QStringLiteral("list"), f.bernd, target}); };

    plant();
    QProcess* worker = nullptr;
    start(worker);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(worker->waitForFinished(60000));
    const qint64 span = clock.elapsed();
    QCOMPARE(worker->exitCode(), 0);
    worker->setReadChannel(QProcess::StandardOutput);
    // The reorganisation's question and the copy's "… existiert schon!".
    QCOMPARE(QString::fromUtf8(worker->readAll()).count(QLatin1Char('\n')), operation == QLatin1String("edit") ? 0 : 1);
    // What a whole database shows afterwards: the old one, or the new one.
    QList<QStringList> whole{copy ? Listing(QStringLiteral("A"), false) : Listing(QStringLiteral("N"), true)};
    const QStringList after = shown();
    if (operation == QLatin1String("edit"))
        QCOMPARE(after.count(QStringLiteral("Zander")), 1);
    else if (operation == QLatin1String("reorganise"))
        QCOMPARE(after, Listing(QStringLiteral("N"), true).mid(0, kCount - kCount / 10));
    else
        QCOMPARE(after, Listing(QStringLiteral("N"), true));
    whole << after;

    // The kills spread over the run (and a little beyond it), one at a
    // random moment in each of kKills equal stretches.
    constexpr int kKills = 4;
    int kept = 0;
    int complete = 0;
    int absent = 0;
    for (int attempt = 0; attempt < kKills; ++attempt) {
        plant();
        start(worker);
        const qint64 delay = qint64((attempt + QRandomGenerator::global()->generateDouble()) * double(span) * 1.1 /
                                    kKills);
        QThread::msleep(quint64(delay));
        if (clientKilled)
            bed_.killClient(0);
        worker->kill();
        QVERIFY(worker->waitForFinished(30000));
        if (clientKilled)
            QVERIFY2(bed_.remount(0), qPrintable(bed_.reason()));
        const QString where = QStringLiteral("killed after %1 of %2 ms").arg(delay).arg(span);
        // No data file at all is whole too: the copy's index took its name first.
        if (copy && !QFileInfo::exists(f.bernd + QLatin1Char('/') + target)) {
            ++absent;
            continue;
        }
        const QStringList now = shown();
        QVERIFY2(whole.contains(now),
                 qPrintable(where + QStringLiteral(": ") + now.mid(0, 3).join(QLatin1Char(',')) + QStringLiteral("…")));
        ++(now == whole[0] ? kept : complete);
    }
    qInfo("%d kills: %d old kept, %d new whole, %d absent (a run takes %lld ms)", kKills, kept, complete, absent, span);
}

namespace {

// A folder mounted through sshfs, the SFTP server started by sshfs in place
// of ssh (over its standard input and output, no network), sshfs in the
// foreground as a child of the test. The kernel keeps the locks of such a
// mount: a program on another workstation would not see them.
class SshfsMount {
public:
    // Mounts source at point (both existing folders); false with reason().
    bool mount(const QString& source, const QString& point, const QString& scratch)
    {
        for (const char* program : {"/usr/bin/sshfs", "/usr/lib/openssh/sftp-server", "/dev/fuse"})
            if (!QFileInfo::exists(QLatin1String(program))) {
                reason_ = QStringLiteral("%1 is missing (sshfs, openssh-sftp-server)").arg(program);
                return false;
            }
        // sshfs gives its ssh the options and the host first: a script
        // leaves them to start the server.
        const QString server = scratch + QStringLiteral("/sftp-server.sh");
        if (!Write(server, "#!/bin/sh\nexec /usr/lib/openssh/sftp-server\n") ||
            ::chmod(QFile::encodeName(server).constData(), 0755) != 0) {
            reason_ = QStringLiteral("the server script cannot be written");
            return false;
        }
        point_ = point;
        sshfs_.setProcessChannelMode(QProcess::MergedChannels);
        sshfs_.start(QStringLiteral("/usr/bin/sshfs"),
                     {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("ssh_command=") + server,
                      QLatin1Char(':') + source, point});
        QElapsedTimer waited;
        waited.start();
        while (sshfs_.state() != QProcess::NotRunning && !mounted() && waited.elapsed() < 10000)
            sshfs_.waitForFinished(20);
        if (!mounted()) {
            reason_ = QStringLiteral("sshfs did not mount %1: %2").arg(point, QString::fromLocal8Bit(sshfs_.readAll()));
            unmount();
            return false;
        }
        return true;
    }
    // Unmounts (lazily when busy) and ends sshfs, each wait bounded.
    void unmount()
    {
        if (mounted() && ::umount2(QFile::encodeName(point_).constData(), 0) != 0)
            ::umount2(QFile::encodeName(point_).constData(), MNT_DETACH);
        if (sshfs_.state() != QProcess::NotRunning && !sshfs_.waitForFinished(5000)) {
            sshfs_.kill();
            sshfs_.waitForFinished(5000);
        }
    }
    ~SshfsMount() { unmount(); }
    const QString& reason() const { return reason_; }

private:
    bool mounted() const
    {
        constexpr long kFuse = 0x65735546;
        struct statfs fs { };
        return !point_.isEmpty() && ::statfs(QFile::encodeName(point_).constData(), &fs) == 0 && fs.f_type == kFuse;
    }

    QProcess sshfs_;
    QString point_;
    QString reason_;
};

} // namespace

void TestSharedUse::folderWithoutServerLocks_data()
{
    QTest::addColumn<bool>("shared");
    QTest::newRow("shared folder: refused") << true;
    QTest::newRow("private folder: opened") << false;
}

void TestSharedUse::folderWithoutServerLocks()
{
    QFETCH(bool, shared);
    QVERIFY(ready_);
    const QString name = shared ? QStringLiteral("gemeinsam") : QStringLiteral("privat");
    const QString source = base_ + QStringLiteral("/sftp-") + name;
    const QString point = base_ + QStringLiteral("/sshfs-") + name;
    QVERIFY(QDir().mkdir(point));
    if (shared)
        QVERIFY(makeShared(source));
    else
        QVERIFY(QDir().mkdir(source) && ::chmod(QFile::encodeName(source).constData(), 0755) == 0);
    const QByteArray data = Records({Person(QStringLiteral("Meier"))});
    QVERIFY(Write(source + QStringLiteral("/KUNDEN.WDB"), data));

    SshfsMount sshfs;
    if (!sshfs.mount(source, point, base_)) {
        if (TestFiles::RootTestsRequired())
            QFAIL(qPrintable(sshfs.reason()));
        QSKIP(qPrintable(sshfs.reason()));
    }
    ScriptedPrompter prompter;
    Database db(prompter);
    FakeView view(db);
    const bool opened = Show(db.prompter(),
                             OpenDatabase(db, view, QStringLiteral("KUNDEN.WDB"), point + QLatin1Char('/')));
    if (shared) {
        QVERIFY(!opened);
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.lastText(), NoLockFolderText(point + QStringLiteral("/KUNDEN.WDB")));
        QCOMPARE(prompter.messages.last().icon, MsgIcon::Critical);
    } else {
        QVERIFY2(opened, qPrintable(prompter.lastText()));
        QCOMPARE(prompter.messages.size(), 0);
        AddressRecord record;
        QVERIFY(db.ReadAddress(1, record));
        QCOMPARE(record.segment(AdrSeg::Nachname), QStringLiteral("Meier"));
        db.CloseDataFileReadOnly();
    }
    sshfs.unmount();
    QCOMPARE(Read(source + QStringLiteral("/KUNDEN.WDB")), data);
}

QTEST_GUILESS_MAIN(TestSharedUse)
#include "tst_shareduse.moc"
