// The program installed into a temp prefix by scripts/install.sh, for a user
// whose HOME is a temp folder: the launcher, the AppStream data, the file
// type, the icons and the manual page pass the desktop's own checkers and
// work while the prefix's bin folder is not on PATH; the installed program
// runs without a display; a system prefix names the program by its name;
// scripts/run.sh --uninstall removes the install and keeps the addresses.

#include <QDir>
#include <QDirIterator>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "ChildProcess.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include <utility>

namespace {

using Run = ProgramRun;

Run Execute(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    return RunProgram(program, args, env);
}

// The environment of a user whose data folder is the installed share folder,
// with no display at all, and a PATH of the system's folders only (as a
// desktop session has it when ~/.local/bin did not exist at login).
QProcessEnvironment DesktopEnvironment(const QString& share, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", "MANPATH"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), share);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    return env;
}

// Installs the build with scripts/install.sh for the user with that HOME;
// into prefix, or into HOME/.local when prefix is empty.
Run InstallFor(const QString& home, const QString& prefix)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    if (prefix.isEmpty())
        env.remove(QStringLiteral("VENNACOR_PREFIX"));
    else
        env.insert(QStringLiteral("VENNACOR_PREFIX"), prefix);
    return Execute(QStringLiteral(VENNACOR_SOURCE_DIR "/scripts/install.sh"), {QStringLiteral(VENNACOR_BUILD_DIR)},
                   env);
}

// The private runtime folder a program started for home uses.
QString RuntimeFolder(const QString& home)
{
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return runtime;
}

QString SocketIn(const QString& runtime)
{
    return runtime + QStringLiteral("/vennacor/Vennacor-%1.socket").arg(::geteuid());
}

// A process below `ancestor` that runs the program file `exe`; 0 when none.
pid_t DescendantRunning(qint64 ancestor, const QString& exe)
{
    const QFileInfo wanted(exe);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != wanted.canonicalFilePath())
            continue;
        for (pid_t up = pid; up > 1;) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(up));
            if (!stat.open(QIODevice::ReadOnly))
                break;
            // pid (comm) state ppid …: the parent follows the last ")".
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            up = fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
            if (up == ancestor)
                return pid;
        }
    }
    return 0;
}

// True once the process pid has its own handler for signo (the SigCgt mask
// of /proc/PID/status, one bit per signal from 1).
bool CatchesSignal(pid_t pid, int signo)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signo - 1)) & 1;
    return false;
}

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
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

// The installed program's batch print of a database of one address (made
// by its own import of a vCard) into a PDF file in folder: the print runs in
// the window module, which the program finds where the install put it. The
// failure, or empty.
QString PrintsThroughItsModule(const QString& program, const QString& folder, const QProcessEnvironment& env)
{
    const QString card = folder + QStringLiteral("/KUNDEN.VCF");
    QFile file(card);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write("BEGIN:VCARD\nVERSION:3.0\nN:Meyer;Hans;;;\nADR:;;Hauptstr. 1;Ulm;;89073;\nEND:VCARD\n") < 0)
        return QStringLiteral("cannot write ") + card;
    file.close();
    const Run imported = Execute(program, {QStringLiteral("--import"), QStringLiteral("vcard"), card}, env);
    if (imported.exitCode != 0)
        return QStringLiteral("import: ") + imported.err;
    const QString pdf = folder + QStringLiteral("/liste.pdf");
    const Run printed = Execute(program,
                                {QStringLiteral("--print"), QStringLiteral("list"), QStringLiteral("--pdf"), pdf,
                                 folder + QStringLiteral("/KUNDEN.WDB")},
                                env);
    if (printed.exitCode != 0)
        return QStringLiteral("print: ") + printed.err;
    QFile written(pdf);
    if (!written.open(QIODevice::ReadOnly) || written.read(5) != "%PDF-")
        return QStringLiteral("no PDF file ") + pdf;
    return QString();
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void launcherAndAppStreamPassTheirCheckers();
    void databaseFileType();
    void iconsAndManualPage();
    void launcherWithoutBinFolderOnPath();
    void systemPrefixNamesTheProgram();
    void installedProgramRunsWithoutDisplay();
    void secondStartOpensItsDatabaseInTheFirstWindow();
    void uninstallKeepsTheAddresses();

private:
    QTemporaryDir prefix_;
    QTemporaryDir home_;
    QString share() const { return prefix_.path() + QStringLiteral("/share"); }
};

void TestInstall::initTestCase()
{
    QVERIFY(prefix_.isValid() && home_.isValid());
    const Run install = InstallFor(home_.path(), prefix_.path());
    QVERIFY2(install.exitCode == 0, qPrintable(install.err));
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
          "Categories=Office;", "Icon=vennacor", "MimeType=application/x-vennacor-database;"})
        QVERIFY2(entry.contains(QString::fromUtf8(line)), line);
    // A user's prefix: the program by its absolute path.
    const QString program = prefix_.path() + QStringLiteral("/bin/vennacor");
    QVERIFY2(entry.contains(QStringLiteral("\nExec=") + program + QStringLiteral(" %f\n")), qPrintable(entry));
    QVERIFY2(entry.contains(QStringLiteral("\nTryExec=") + program + QStringLiteral("\n")), qPrintable(entry));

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
    // Access files are read by a helper program of the install's own: the
    // installed program finds it (here with its own Access export).
    const QString mdb = dir.filePath(QStringLiteral("ZUGANG.MDB"));
    const Run exported = Execute(
        prefix_.path() + QStringLiteral("/bin/vennacor"),
        {QStringLiteral("--export"), QStringLiteral("access20"), QStringLiteral("--output"), mdb, written}, env);
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    const Run fromAccess = Execute(prefix_.path() + QStringLiteral("/bin/vennacor"),
                                   {QStringLiteral("--import"), QStringLiteral("access"), mdb,
                                    QStringLiteral("--table"), QStringLiteral("Adressen"), QStringLiteral("--map"),
                                    QStringLiteral("Nachname=Nachname:")},
                                   env);
    QVERIFY2(fromAccess.exitCode == 0, qPrintable(fromAccess.err));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("ZUGANG.WDB"))).size(), 450);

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
    // The same page among the German ones.
    QCOMPARE(ReadText(share() + QStringLiteral("/man/de/man1/vennacor.1")), ReadText(page));
    const Run shown = Execute(QStringLiteral("man"), {QStringLiteral("-l"), page}, env);
    QCOMPARE(shown.exitCode, 0);
    const QString text = shown.out.simplified();
    for (const char* expected : {"BEZEICHNUNG", "ÜBERSICHT", "Vennacor ist schon aktiv!", "DATENSICHERUNG",
                                 ".local/share/Vennacor/Vennacor.WDB", "Vennacor " VENNACOR_VERSION_TEXT})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
}

void TestInstall::launcherWithoutBinFolderOnPath()
{
    QProcessEnvironment env = DesktopEnvironment(share(), home_.path());
    const QString program = prefix_.path() + QStringLiteral("/bin/vennacor");
    QVERIFY(!env.value(QStringLiteral("PATH")).contains(prefix_.path()));

    // GIO (file managers, GTK dialogs) offers the launcher for our databases.
    const Run gio = Execute(QStringLiteral("gio"),
                            {QStringLiteral("mime"), QStringLiteral("application/x-vennacor-database")}, env);
    QCOMPARE(gio.exitCode, 0);
    QVERIFY2(gio.out.contains(QStringLiteral("application/x-vennacor-database”: vennacor.desktop")),
             qPrintable(gio.out));

    // man finds the page by name, through the line the install put into
    // the user's ~/.manpath.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const Run where = Execute(QStringLiteral("man"), {QStringLiteral("-w"), QStringLiteral("vennacor")}, env);
    QCOMPARE(where.exitCode, 0);
    QCOMPARE(where.out.trimmed(), share() + QStringLiteral("/man/man1/vennacor.1"));
    const Run page = Execute(QStringLiteral("man"), {QStringLiteral("vennacor")}, env);
    QCOMPARE(page.exitCode, 0);
    QVERIFY(page.out.contains(QStringLiteral("BEZEICHNUNG")));

    // xdg-open starts the program on a database. A display is named for
    // xdg-open; the program draws offscreen.
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QFile file(database);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(450, ' '));
    file.close();
    const QString runtime = RuntimeFolder(dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4711"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
    QProcess open;
    open.setProcessEnvironment(env);
    open.start(QStringLiteral("xdg-open"), {database});
    QVERIFY(open.waitForStarted());
    pid_t started = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        (started = DescendantRunning(open.processId(), prefix_.path() + QStringLiteral("/lib/vennacor/vennacor"))) ||
            open.state() == QProcess::NotRunning,
        20000);
    QVERIFY2(started != 0, qPrintable(QString::fromLocal8Bit(open.readAllStandardError())));
    // Once the window runs, the end of the session closes it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(SocketIn(runtime)) && CatchesSignal(started, SIGTERM), 20000);
    QVERIFY(::kill(started, SIGTERM) == 0);
    QVERIFY(open.waitForFinished(20000));
    QCOMPARE(open.exitCode(), 0);
    // The program had the database open: it is the first of its list.
    const QString settings = ReadText(dir.filePath(QStringLiteral(".config/Vennacor/Vennacor.INI")));
    QVERIFY2(settings.contains(QStringLiteral("Datei1=") + database + QLatin1Char('\n')), qPrintable(settings));
}

void TestInstall::systemPrefixNamesTheProgram()
{
    // A package's staged install to /usr: the launcher says "vennacor", and
    // no manifest is kept (the package lists its files), in lib/ nor beside
    // the companion files.
    QTemporaryDir stage;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), stage.path());
    // The program's install script, as scripts/install.sh runs it: nothing
    // is written into the build folder, which may belong to another user.
    const Run install = Execute(QStringLiteral(VENNACOR_CMAKE),
                                {QStringLiteral("-DCMAKE_INSTALL_PREFIX=/usr"), QStringLiteral("-P"),
                                 QStringLiteral(VENNACOR_BUILD_DIR "/src/app/cmake_install.cmake")},
                                env);
    QVERIFY2(install.exitCode == 0, qPrintable(install.err));
    const QString entry = ReadText(stage.filePath(QStringLiteral("usr/share/applications/vennacor.desktop")));
    QVERIFY2(entry.contains(QStringLiteral("\nExec=vennacor %f\n")), qPrintable(entry));
    QVERIFY2(entry.contains(QStringLiteral("\nTryExec=vennacor\n")), qPrintable(entry));
    // The program itself in bin/, its companion files in share/vennacor/,
    // where the program looks for them when it runs as /usr/bin/vennacor.
    const QFileInfo program(stage.filePath(QStringLiteral("usr/bin/vennacor")));
    QVERIFY(program.isFile() && !program.isSymLink() && program.isExecutable());
    QCOMPARE(QDir(stage.filePath(QStringLiteral("usr/share/vennacor"))).entryList(QDir::Files),
             (QStringList{QStringLiteral("Vennacor.html"), QStringLiteral("Vennacor.INI")}));
    // In lib/ the window module alone, in lib/vennacor/, where the program
    // in bin/ looks for it; the Access reader where the program looks for it.
    QDirIterator inLib(stage.filePath(QStringLiteral("usr/lib")), QDir::Files | QDir::System | QDir::Hidden,
                       QDirIterator::Subdirectories);
    QStringList libFiles;
    while (inLib.hasNext())
        libFiles << inLib.next().mid(stage.path().size());
    QCOMPARE(libFiles, QStringList{QStringLiteral("/usr/lib/vennacor/vennacor-windows.so")});
    QVERIFY(QFileInfo(stage.filePath(QStringLiteral("usr/libexec/vennacor/vennacor-jetread"))).isExecutable());
    QTemporaryDir printFolder;
    const QString printed = PrintsThroughItsModule(program.filePath(), printFolder.path(), env);
    QVERIFY2(printed.isEmpty(), qPrintable(printed));

    // A prefix with a blank and a "$": the path in double quotes, as the
    // desktop's checker and GIO read it.
    QTemporaryDir odd;
    const QString prefix = odd.filePath(QStringLiteral("Mein $Programm"));
    QTemporaryDir home;
    const Run oddInstall = InstallFor(home.path(), prefix);
    QVERIFY2(oddInstall.exitCode == 0, qPrintable(oddInstall.err));
    const QString desktop = prefix + QStringLiteral("/share/applications/vennacor.desktop");
    const QString oddEntry = ReadText(desktop);
    QVERIFY2(oddEntry.contains(QStringLiteral("\nExec=\"") + odd.path() +
                               QStringLiteral("/Mein \\\\$Programm/bin/vennacor\" %f\n")),
             qPrintable(oddEntry));
    const Run validated = Execute(QStringLiteral("desktop-file-validate"), {desktop}, env);
    QCOMPARE(validated.out + validated.err, QString());
    const Run gio = Execute(QStringLiteral("gio"),
                            {QStringLiteral("mime"), QStringLiteral("application/x-vennacor-database")},
                            DesktopEnvironment(prefix + QStringLiteral("/share"), home.path()));
    QVERIFY2(gio.out.contains(QStringLiteral("application/x-vennacor-database”: vennacor.desktop")),
             qPrintable(gio.out));
}

void TestInstall::installedProgramRunsWithoutDisplay()
{
    const QProcessEnvironment env = DesktopEnvironment(share(), home_.path());
    const Run version = Execute(prefix_.path() + QStringLiteral("/bin/vennacor"), {QStringLiteral("--version")}, env);
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("Vennacor " VENNACOR_VERSION_TEXT "\n"));
    // The window module beside the program, run through the link in bin/.
    QVERIFY(QFileInfo(prefix_.path() + QStringLiteral("/lib/vennacor/vennacor-windows.so")).isFile());
    QTemporaryDir printFolder;
    const QString printed = PrintsThroughItsModule(prefix_.path() + QStringLiteral("/bin/vennacor"), printFolder.path(),
                                                   env);
    QVERIFY2(printed.isEmpty(), qPrintable(printed));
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
    const QString runtime = RuntimeFolder(home.path());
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
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(SocketIn(runtime)), 20000);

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

void TestInstall::uninstallKeepsTheAddresses()
{
    // A user with the default prefix ~/.local, where the program's own
    // data folder lies too, and files of other programs beside ours.
    QTemporaryDir home;
    const QString local = home.filePath(QStringLiteral(".local"));
    const QStringList theirs = {local + QStringLiteral("/share/Vennacor/Vennacor.WDB"),
                                local + QStringLiteral("/share/Vennacor/Vennacor.WID"),
                                home.filePath(QStringLiteral(".config/Vennacor/Vennacor.INI")),
                                local + QStringLiteral("/share/applications/andere.desktop"),
                                local + QStringLiteral("/bin/anderes-programm"),
                                local + QStringLiteral("/lib/anderes/bibliothek.so")};
    for (const QString& path : theirs) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(path.toUtf8());
    }
    const QString manpath = home.filePath(QStringLiteral(".manpath"));
    {
        QFile f(manpath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MANPATH_MAP /opt/bin /opt/man\n");
    }
    const Run install = InstallFor(home.path(), QString());
    QVERIFY2(install.exitCode == 0, qPrintable(install.err));
    const QString manifest = local + QStringLiteral("/lib/vennacor/install_manifest.txt");
    const QStringList installed = ReadText(manifest).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(installed.contains(local + QStringLiteral("/bin/vennacor")));
    QVERIFY(installed.contains(local + QStringLiteral("/share/applications/vennacor.desktop")));
    QVERIFY(installed.contains(manifest));
    for (const QString& path : installed)
        QVERIFY2(QFileInfo(path).isSymLink() || QFileInfo::exists(path), qPrintable(path));
    // Installs elsewhere from the same build leave this manifest as it is.
    const QByteArray before = ReadText(manifest).toUtf8();
    QTemporaryDir elsewhere;
    QCOMPARE(InstallFor(elsewhere.path(), elsewhere.filePath(QStringLiteral("prefix"))).exitCode, 0);
    QCOMPARE(ReadText(manifest).toUtf8(), before);

    QProcessEnvironment env = DesktopEnvironment(local + QStringLiteral("/share"), home.path());
    env.remove(QStringLiteral("VENNACOR_PREFIX"));
    const Run removed = Execute(QStringLiteral(VENNACOR_SOURCE_DIR "/scripts/run.sh"), {QStringLiteral("--uninstall")},
                                env);
    QVERIFY2(removed.exitCode == 0, qPrintable(removed.err));
    for (const QString& path : installed)
        QVERIFY2(!QFileInfo(path).isSymLink() && !QFileInfo::exists(path), qPrintable(path));
    QVERIFY(!QFileInfo::exists(local + QStringLiteral("/lib/vennacor")));
    for (const QString& path : theirs)
        QCOMPARE(ReadText(path), path);
    // The install's ~/.manpath lines went, the user's own stayed.
    QCOMPARE(ReadText(manpath), QStringLiteral("MANPATH_MAP /opt/bin /opt/man\n"));
    // The desktop no longer offers the program, and man no longer finds it.
    const Run gio = Execute(QStringLiteral("gio"),
                            {QStringLiteral("mime"), QStringLiteral("application/x-vennacor-database")}, env);
    QVERIFY2(!gio.out.contains(QStringLiteral("vennacor.desktop")), qPrintable(gio.out));
    QVERIFY(Execute(QStringLiteral("man"), {QStringLiteral("-w"), QStringLiteral("vennacor")}, env).exitCode != 0);

    // Nothing left to remove: said so, with status 1.
    const Run again = Execute(QStringLiteral(VENNACOR_SOURCE_DIR "/scripts/uninstall.sh"), {}, env);
    QCOMPARE(again.exitCode, 1);
    QVERIFY(again.err.contains(QStringLiteral("no Vennacor install")));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
