// The program installed into a temp prefix: the launcher, the AppStream data,
// the file type, the icons and the manual page pass the desktop's own
// checkers, and the installed program runs without a display.

#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <utility>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run Execute(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run run;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = p.exitCode();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// The environment of a user whose data folder is the installed share folder,
// with no display at all.
QProcessEnvironment DesktopEnvironment(const QString& share, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), share);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    return env;
}

// A Microsoft Works database: an OLE2 compound file (its signature, then the
// header's binary numbers).
QByteArray WorksFile()
{
    QByteArray bytes = QByteArray::fromHex("d0cf11e0a1b11ae1");
    bytes += QByteArray(16, '\0');
    bytes += QByteArray::fromHex("3e000300feff0900060000000000000000000000010000000100000000000000001000");
    bytes += QByteArray(1024 - bytes.size(), '\xff');
    return bytes;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void launcherAndAppStreamPassTheirCheckers();
    void databaseFileType();
    void iconsAndManualPage();
    void installedProgramRunsWithoutDisplay();
    void secondStartOpensItsDatabaseInTheFirstWindow();

private:
    QTemporaryDir prefix_;
    QTemporaryDir home_;
    QString share() const { return prefix_.path() + QStringLiteral("/share"); }
};

void TestInstall::initTestCase()
{
    QVERIFY(prefix_.isValid() && home_.isValid());
    const Run install = Execute(
        QStringLiteral(VENNACOR_CMAKE),
        {QStringLiteral("--install"), QStringLiteral(VENNACOR_BUILD_DIR), QStringLiteral("--prefix"), prefix_.path()},
        QProcessEnvironment::systemEnvironment());
    QVERIFY2(install.exitCode == 0, qPrintable(install.err));
    const Run mime = Execute(QStringLiteral("update-mime-database"), {share() + QStringLiteral("/mime")},
                             QProcessEnvironment::systemEnvironment());
    QVERIFY2(mime.exitCode == 0, qPrintable(mime.err));
}

void TestInstall::launcherAndAppStreamPassTheirCheckers()
{
    const QString desktop = share() + QStringLiteral("/applications/vennacor.desktop");
    const Run validated = Execute(QStringLiteral("desktop-file-validate"), {desktop},
                                  QProcessEnvironment::systemEnvironment());
    QCOMPARE(validated.exitCode, 0);
    QCOMPARE(validated.out + validated.err, QString());
    QFile file(desktop);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(file.readAll());
    for (const char* line :
         {"Name=Vennacor", "Comment[de]=Adressdatenbanken verwalten, Etiketten und Serienbriefe drucken",
          "Categories=Office;", "Exec=vennacor %f", "Icon=vennacor", "MimeType=application/x-vennacor-database;"})
        QVERIFY2(entry.contains(QString::fromUtf8(line)), line);

    const Run appstream = Execute(QStringLiteral("appstreamcli"),
                                  {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                   share() + QStringLiteral("/metainfo/org.vennacor.Vennacor.metainfo.xml")},
                                  QProcessEnvironment::systemEnvironment());
    QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.out + appstream.err));
    QVERIFY2(appstream.out.contains(QStringLiteral("Validation was successful")), qPrintable(appstream.out));
}

void TestInstall::databaseFileType()
{
    // A database as the installed program writes it: imported from a vCard.
    const QProcessEnvironment env = DesktopEnvironment(share(), home_.path());
    QTemporaryDir dir;
    const QString vcard = dir.filePath(QStringLiteral("LISTE.VCF"));
    QFile card(vcard);
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Meyer;Hans;;Dr.;\r\nFN:Dr. Hans Meyer\r\n"
               "ADR:;;Hauptstr. 1;Ulm;;89073;Deutschland\r\nEND:VCARD\r\n");
    card.close();
    const Run import = Execute(prefix_.path() + QStringLiteral("/bin/vennacor"),
                               {QStringLiteral("--import"), QStringLiteral("vcard"), vcard}, env);
    QVERIFY2(import.exitCode == 0, qPrintable(import.err));
    const QString written = dir.filePath(QStringLiteral("LISTE.WDB"));
    QCOMPARE(QFileInfo(written).size(), 450);

    // Works databases (lower and upper case) keep their own type.
    const QString works = dir.filePath(QStringLiteral("works.wdb"));
    const QString oldWorks = dir.filePath(QStringLiteral("ADRESSEN.WDB"));
    for (const QString& path : {works, oldWorks}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(WorksFile());
    }

    // The file type as the desktop's tool names it.
    const Run query = Execute(QStringLiteral("xdg-mime"),
                              {QStringLiteral("query"), QStringLiteral("filetype"), written}, env);
    QCOMPARE(query.exitCode, 0);
    QCOMPARE(query.out.trimmed(), QStringLiteral("application/x-vennacor-database"));

    // Qt finds our type by name and contents.
    qputenv("XDG_DATA_HOME", QFile::encodeName(share()));
    qputenv("XDG_DATA_DIRS", "/usr/share");
    const QMimeDatabase mime;
    const QMimeType ours = mime.mimeTypeForFile(written);
    QCOMPARE(ours.name(), QStringLiteral("application/x-vennacor-database"));
    QCOMPARE(ours.globPatterns(), QStringList{QStringLiteral("*.WDB")});
    QCOMPARE(mime.mimeTypeForFile(written, QMimeDatabase::MatchContent).name(), ours.name());
    QCOMPARE(mime.mimeTypeForFile(works).name(), QStringLiteral("application/vnd.ms-works"));
    // GIO (file managers, the GTK dialogs) applies the rules in full: by
    // name the Works glob weighs as much as ours, the contents decide.
    for (const auto& [path, type] :
         {std::pair{written, "application/x-vennacor-database"}, std::pair{oldWorks, "application/vnd.ms-works"},
          std::pair{works, "application/vnd.ms-works"}}) {
        const Run gio = Execute(
            QStringLiteral("gio"),
            {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::content-type"), path}, env);
        QCOMPARE(gio.exitCode, 0);
        QVERIFY2(gio.out.contains(QStringLiteral("standard::content-type: ") + QLatin1String(type)),
                 qPrintable(gio.out));
    }
}

void TestInstall::iconsAndManualPage()
{
    const QString icons = share() + QStringLiteral("/icons/hicolor/");
    QVERIFY(QFileInfo::exists(icons + QStringLiteral("scalable/apps/vennacor.svg")));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // PNG header: offset 0 the 8-byte signature, 12 "IHDR", 16 the width
        // and 20 the height (32-bit big-endian), 25 the colour type (6: RGBA).
        QFile png(icons + QStringLiteral("%1x%1/apps/vennacor.png").arg(size));
        QVERIFY(png.open(QIODevice::ReadOnly));
        const QByteArray head = png.read(26);
        QCOMPARE(head.left(8), QByteArray::fromHex("89504e470d0a1a0a"));
        QCOMPARE(head.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(qFromBigEndian<quint32>(head.constData() + 16), quint32(size));
        QCOMPARE(qFromBigEndian<quint32>(head.constData() + 20), quint32(size));
        QCOMPARE(int(head.at(25)), 6);
    }

    // The manual page formats without a warning and speaks German.
    const QString page = share() + QStringLiteral("/man/man1/vennacor.1");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("1000"));
    const Run checked = Execute(QStringLiteral("groff"),
                                {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z"),
                                 QStringLiteral("-K"), QStringLiteral("utf8"), page},
                                env);
    QCOMPARE(checked.exitCode, 0);
    QCOMPARE(checked.err, QString());
    const Run shown = Execute(QStringLiteral("man"), {QStringLiteral("-l"), page}, env);
    QCOMPARE(shown.exitCode, 0);
    const QString text = shown.out.simplified();
    for (const char* expected : {"BEZEICHNUNG", "ÜBERSICHT", "Vennacor ist schon aktiv!", "DATENSICHERUNG",
                                 ".local/share/Vennacor/Vennacor.WDB", "Vennacor " VENNACOR_VERSION_TEXT})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
}

void TestInstall::installedProgramRunsWithoutDisplay()
{
    const QProcessEnvironment env = DesktopEnvironment(share(), home_.path());
    const Run version = Execute(prefix_.path() + QStringLiteral("/bin/vennacor"), {QStringLiteral("--version")}, env);
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("Vennacor " VENNACOR_VERSION_TEXT "\n"));
    // The installed copy keeps the user's files in the user's folders.
    QFile ini(prefix_.path() + QStringLiteral("/lib/vennacor/Vennacor.INI"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("Netzwerk=1"));
}

void TestInstall::secondStartOpensItsDatabaseInTheFirstWindow()
{
    // Two real starts of the installed program for one user.
    QTemporaryDir home;
    QProcessEnvironment env = DesktopEnvironment(share(), home.path());
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("daten")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString program = prefix_.path() + QStringLiteral("/bin/vennacor");
    const QString first = home.filePath(QStringLiteral("ERSTE.WDB"));
    const QString second = home.filePath(QStringLiteral("ZWEITE.WDB"));
    for (const QString& path : {first, second}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(450, ' '));
    }

    QProcess running;
    running.setProcessEnvironment(env);
    running.start(program, {first});
    QVERIFY(running.waitForStarted());
    const QString socket = runtime + QStringLiteral("/vennacor/Vennacor-%1.socket").arg(::geteuid());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 20000);

    // The later start names its database relative to its own folder. It says
    // that the program runs already (its message stays on screen: it is
    // ended here).
    QProcess later;
    later.setProcessEnvironment(env);
    later.setWorkingDirectory(home.path());
    later.start(program, {QStringLiteral("ZWEITE.WDB")});
    QVERIFY(later.waitForStarted());
    // The running program switches: the first database's data file becomes
    // read-only as it is closed.
    QTRY_VERIFY_WITH_TIMEOUT(!(QFileInfo(first).permissions() & QFileDevice::WriteOwner), 20000);
    later.kill();
    later.waitForFinished();

    // The end of the session closes it in order: the list holds the second
    // database on top, the first below it.
    running.terminate();
    QVERIFY(running.waitForFinished(20000));
    QCOMPARE(running.exitCode(), 0);
    QFile ini(home.filePath(QStringLiteral(".config/Vennacor/Vennacor.INI")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    QVERIFY2(settings.contains("Datei1=" + QFile::encodeName(second) + '\n'), settings.constData());
    QVERIFY2(settings.contains("Datei2=" + QFile::encodeName(first) + '\n'), settings.constData());
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
