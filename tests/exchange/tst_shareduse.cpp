// A database in a folder that a group shares, used by two real users one
// after the other (each a child process run as that user): the read-only
// mark of the first does not lock out the second, the lock still keeps two
// programs apart, and links the second plants change nothing of the first's.
// Needs root to create the users; the children run without any privilege.

#include "AddressRecord.h"
#include "FileHelpers.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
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
    void twoUsersOfOneGroup();

private:
    // The helper run as user in the shared folder; its messages, one a line.
    QStringList runAs(const QString& user, const QStringList& args, int* exitCode = nullptr);
    QProcess* startAs(const QString& user, const QStringList& args);
    QStringList helperArgs(const QString& user) const;

    QString base_; // root's folder for the test, open to all
    QString shared_; // the group's folder (setgid, group-writable)
    QString helper_;
    bool ready_ = false;
};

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
    shared_ = base_ + QStringLiteral("/daten");
    QVERIFY(QDir().mkdir(shared_));
    const gid_t group = ::getgrnam(kGroup.toUtf8().constData())->gr_gid;
    QVERIFY(::chown(QFile::encodeName(shared_).constData(), 0, group) == 0);
    QVERIFY(::chmod(QFile::encodeName(shared_).constData(), 02770) == 0);
    ready_ = true;
}

void TestSharedUse::cleanupTestCase()
{
    if (!base_.isEmpty())
        QDir(base_).removeRecursively();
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

void TestSharedUse::twoUsersOfOneGroup()
{
    QVERIFY(ready_);
    const QString wdb = shared_ + QStringLiteral("/KUNDEN.WDB");
    const uid_t anna = ::getpwnam(kAnna.toUtf8().constData())->pw_uid;
    const uid_t bernd = ::getpwnam(kBernd.toUtf8().constData())->pw_uid;

    // Anna creates the database and closes it: read-only, hers.
    QCOMPARE(runAs(kAnna, {QStringLiteral("edit"), shared_, QStringLiteral("Meier")}), QStringList());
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
        QVERIFY(PlantLink(annas, shared_ + QLatin1String(name), bernd));

    const QStringList exported = runAs(kAnna, {QStringLiteral("export"), shared_});
    QCOMPARE(exported, QStringList{QStringLiteral("Achtung! | ") + shared_ +
                                   QStringLiteral("/KUNDEN.CSV | ist eine Verknüpfung eines anderen Benutzers! | "
                                                  "Die Datei wird nicht verändert.")});
    const QStringList reorganised = runAs(kAnna, {QStringLiteral("reorganise"), shared_});
    QCOMPARE(reorganised.size(), 1); // the question only
    QCOMPARE(Read(annas), QByteArray("privat"));
    QCOMPARE(StatOf(annas).st_mode & 07777, mode_t(0644));
    QVERIFY(S_ISLNK(StatOf(shared_ + QStringLiteral("/KUNDEN.CSV")).st_mode));

    // Bernd opens Anna's read-only database, edits it and closes it.
    QCOMPARE(runAs(kBernd, {QStringLiteral("edit"), shared_, QStringLiteral("Schulz")}), QStringList());
    QCOMPARE(Read(wdb), Records({Person(QStringLiteral("Schulz"))}));
    QCOMPARE(StatOf(wdb).st_uid, bernd);
    QCOMPARE(StatOf(wdb).st_mode & 0222, mode_t(0));

    // While Bernd has it open, Anna is kept out; afterwards she gets it back.
    QProcess* holder = startAs(kBernd, {QStringLiteral("hold"), shared_});
    QVERIFY(holder->waitForReadyRead(30000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("offen"));
    int exitCode = 0;
    const QStringList refused = runAs(kAnna, {QStringLiteral("edit"), shared_, QStringLiteral("Meier")}, &exitCode);
    holder->closeWriteChannel();
    QVERIFY(holder->waitForFinished(30000));
    QCOMPARE(exitCode, 1);
    QCOMPARE(refused, QStringList{ShortenMiddle(wdb, 36, 18, 18) + QStringLiteral(" | wird bereits bearbeitet!")});
    QCOMPARE(Read(wdb), Records({Person(QStringLiteral("Schulz"))}));

    QCOMPARE(runAs(kAnna, {QStringLiteral("edit"), shared_, QStringLiteral("Meier")}), QStringList());
    QCOMPARE(Read(wdb), Records({Person(QStringLiteral("Meier"))}));
    QCOMPARE(StatOf(wdb).st_uid, anna);
    // Nothing of the runs is left behind but the database, its index and the links.
    QStringList files = QDir(shared_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                QDir::Name);
    QCOMPARE(files,
             (QStringList{QStringLiteral("KUNDEN.CSV"), QStringLiteral("KUNDEN.WDB"), QStringLiteral("KUNDEN.WID")}));
}

QTEST_GUILESS_MAIN(TestSharedUse)
#include "tst_shareduse.moc"
