// File, folder, settings and dialog helpers on real files in temp folders.

#include "FileHelpers.h"
#include "PromptedDialogs.h"
#include "SettingsStore.h"
#include "TextFitting.h"
#include "WindowHelpers.h"
#include "LockedFile.h"
#include "ModalSteps.h"
#include "QtPrompter.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Lets SettingsMode be a column type for addColumn and QFETCH in the settings test. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(SettingsMode)

namespace {

// The first name the folder probe tries. The tests build the further names by repeating it.
const QString kMark(2, QChar(0xFF)); // "ÿÿ"

// Uses lstat, so a link reports itself and not its target. The result holds the file kind and the
// permission bits, which callers mask out with S_IFMT or 0777; 0 means that the path could not be
// looked up.
mode_t ModeOf(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Fails when the name is already there, so a left-over entry is noticed. The folder starts private
// to the user; tests that need other rights set them with chmod.
bool MakeFolder(const QString& path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0;
}

// Includes hidden names and system entries such as broken links, so a forgotten probe file cannot
// escape the comparisons. Sorting by name makes two listings comparable.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

using TestFiles::EnvGuard;

// The save dialog shows this text both for a write-protected folder and for one that has
// disappeared.
const QString kReadOnlyMessage = QStringLiteral("Achtung!\r\nDas Speichermedium ist schreibgeschützt!\r\n"
                                                "Datei kann nicht gespeichert werden.");

} // namespace

// The tests work on real files, each in its own temporary folder, and compare folder listings
// before and after to catch left-overs. Questions to the user go to a ScriptedPrompter that holds
// prepared answers and records what was asked; the two tests of the real file dialog use a
// QtPrompter instead. Tests that change the environment, the current folder or permissions put
// them back, since the process is shared by the tests after them.
class TestFileHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void fileExists_data();
    void fileExists();
    void errorTexts_data();
    void errorTexts();
    void fileAttributes();
    void foreignLinks_data();
    void foreignLinks();
    void fileSizeText();

    void testFolderWritable_data();
    void testFolderWritable();
    void testFolderWritableRetriesTakenNames_data();
    void testFolderWritableRetriesTakenNames();
    void testFolderWritableInCurrentFolder();
    void testFolderWritableReadOnlyFolder();

    void testFileReadable_data();
    void testFileReadable();
    void testFileReadableLockedOrUnreadable();

    void freeDiskSpaceAndDrive();

    void windowsFolder();
    void tempFolder_data();
    void tempFolder();
    void programLocation();
    void shortFileName();

    void askYesNo();
    void fitText_data();
    void fitText();
    void fitTextToLabel();
    void centerWindow();

    void settings_data();
    void settings();
    void settingsFromHandWrittenFile();
    void settingsWriteToReadOnlyFileIgnored();

    void chooseFolder_data();
    void chooseFolder();
    void openFileDialog();
    void saveFileDialogName_data();
    void saveFileDialogName();
    void saveFileDialogRefusesUnwritableFolder();
    void realFileDialogFilters();
    void realFileDialogOffersUserFolders();

private:
    // Lives as long as the test object, so the environment set in initTestCase points to an
    // existing folder during all tests. It is deleted with the object.
    QTemporaryDir home_;
};

// Qt Test calls this once before the first test. If it fails, the tests are not run, and so they
// cannot touch the real settings.
void TestFileHelpers::initTestCase()
{
    // Settings and folders go to a private home, never the real one.
    QVERIFY(home_.isValid());
    QVERIFY(QDir().mkpath(home_.filePath(QStringLiteral("config"))));
    QVERIFY(QDir().mkpath(home_.filePath(QStringLiteral("runtime"))));
    // A runtime folder that others can enter is not accepted by TempFolder, so this one gets owner
    // rights only.
    QVERIFY(QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("HOME", QFile::encodeName(home_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home_.filePath(QStringLiteral("runtime"))));
}

// The failures users meet are told in German first, the system's own text
// after it; others keep the system's text alone.
void TestFileHelpers::errorTexts_data()
{
    // Two errors can share a German text: a full disk and an exceeded quota, or EACCES and EPERM.
    // An empty text marks an error that has no German wording.
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("german");
    QTest::newRow("no space") << ENOSPC << "Auf dem Datenträger ist nicht genügend Speicherplatz frei.";
    QTest::newRow("quota") << EDQUOT << "Auf dem Datenträger ist nicht genügend Speicherplatz frei.";
    QTest::newRow("no permission") << EACCES << "Die Berechtigung für den Zugriff fehlt.";
    QTest::newRow("not permitted") << EPERM << "Die Berechtigung für den Zugriff fehlt.";
    QTest::newRow("not found") << ENOENT << "Die Datei oder der Ordner ist nicht vorhanden.";
    QTest::newRow("read-only") << EROFS << "Die Datei oder der Datenträger ist schreibgeschützt.";
    QTest::newRow("in use") << EBUSY << "Die Datei wird von einem anderen Programm benutzt.";
    QTest::newRow("damaged") << EUCLEAN << "Die Datei ist beschädigt oder hat ein unbekanntes Format.";
    QTest::newRow("other") << EIO << QString();
}

void TestFileHelpers::errorTexts()
{
    QFETCH(int, err);
    QFETCH(QString, german);
    // The expected text comes from strerror as well, so the test holds in whatever language the
    // system reports its errors.
    const QString system = QString::fromLocal8Bit(std::strerror(err));
    QCOMPARE(SystemMessage(err), system);
    // With a German text the form is "German text (system text)"; for EIO the system text stands
    // alone, without brackets.
    QCOMPARE(SystemErrorText(err),
             german.isEmpty() ? system : german + QStringLiteral(" (") + system + QLatin1Char(')'));
    // The second way to the text goes through the error kind. With no detail given it yields the
    // German sentence alone, and nothing for EIO.
    QCOMPARE(ErrorTextOf(ErrorKindOfErrno(err), QString()), german.isEmpty() ? QString() : german);
}

// Folders do not count as files, with or without a slash at the end. A path that leads through a
// plain file counts as missing.
void TestFileHelpers::fileExists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("plain file") << "Kunden.WDB" << true;
    QTest::newRow("read-only file") << "Alt.WDB" << true;
    QTest::newRow("hidden file") << ".versteckt" << true;
    QTest::newRow("folder without slash") << "Daten" << false;
    QTest::newRow("folder with slash") << "Daten/" << false;
    QTest::newRow("missing file") << "Fehlt.WDB" << false;
    QTest::newRow("file used as folder") << "Kunden.WDB/x" << false;
    // 300 characters exceed the 255 that Linux file systems commonly allow for a name, so the
    // lookup fails without telling whether the file is there. Such a failure counts as "exists",
    // unlike a plain "not found".
    QTest::newRow("lookup fails (name too long)") << QString(300, QLatin1Char('a')) << true;
}

void TestFileHelpers::fileExists()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    QVERIFY(TestFiles::Write(dir.filePath(QStringLiteral("Kunden.WDB")), "x"));
    QVERIFY(TestFiles::Write(dir.filePath(QStringLiteral("Alt.WDB")), "x"));
    QVERIFY(TestFiles::Write(dir.filePath(QStringLiteral(".versteckt")), "x"));
    QCOMPARE(SetFileAttributes(dir.filePath(QStringLiteral("Alt.WDB")), kAttrReadOnly), 0);
    QVERIFY(MakeFolder(dir.filePath(QStringLiteral("Daten"))));
    QCOMPARE(FileExists(dir.path() + QLatin1Char('/') + name), expected);
}

void TestFileHelpers::fileAttributes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kunden.WDB"));
    QVERIFY(TestFiles::Write(path, "x"));
    // Sets the starting mode explicitly, since the mode of a new file depends on the umask.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0664) == 0);

    // 33: every write bit goes, the read bits stay.
    QCOMPARE(SetFileAttributes(path, kAttrReadOnly), 0);
    // 0664 without the write bits 0222 is 0444.
    QCOMPARE(ModeOf(path) & 0777, mode_t(0444));
    QCOMPARE(GetFileAttributes(path), kAttrReadOnly);
    // 32: the owner may write again; group and others stay as they were.
    QCOMPARE(SetFileAttributes(path, kAttrArchive), 0);
    // 0444 plus the owner's 0200 is 0644. The group's write bit from the original 0664 does not
    // come back, because the attribute does not remember it.
    QCOMPARE(ModeOf(path) & 0777, mode_t(0644));
    QCOMPARE(GetFileAttributes(path), kAttrArchive);

    // Root may write despite missing write bits, so this proof by opening the file makes sense
    // only where the bits are enforced.
    if (TestFiles::WriteBitsEnforced()) {
        QCOMPARE(SetFileAttributes(path, kAttrReadOnly), 0);
        QFile f(path);
        QVERIFY(!f.open(QIODevice::WriteOnly | QIODevice::Append));
    }

    const QString missing = dir.filePath(QStringLiteral("Fehlt.WDB"));
    // Setting reports a failure as 1 and reading as -1, so a missing file cannot be mistaken for
    // one with attributes.
    QCOMPARE(SetFileAttributes(missing, kAttrArchive), 1);
    QCOMPARE(GetFileAttributes(missing), -1);
}

// A link is refused only when both conditions meet: it belongs to another user and lies in a
// folder others can write to. Either one alone is harmless, because then nobody else could have
// put it there or the user made it himself.
void TestFileHelpers::foreignLinks_data()
{
    QTest::addColumn<bool>("ownLink");
    QTest::addColumn<bool>("sharedFolder");
    QTest::addColumn<bool>("followed");
    QTest::newRow("own link, shared folder") << true << true << true;
    QTest::newRow("another user's link, shared folder") << false << true << false;
    QTest::newRow("another user's link, private folder") << false << false << true;
}

void TestFileHelpers::foreignLinks()
{
    QFETCH(bool, ownLink);
    QFETCH(bool, sharedFolder);
    QFETCH(bool, followed);

    // The user's own file outside, and a link to it in the database folder.
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("privat.txt"));
    QVERIFY(TestFiles::Write(own, "privat"));
    // A known starting mode, so that an unchanged 0644 later shows that a refused call did not
    // reach the file.
    QVERIFY(::chmod(QFile::encodeName(own).constData(), 0644) == 0);
    const QString folder = dir.filePath(QStringLiteral("Daten"));
    QVERIFY(MakeFolder(folder));
    // 0777 lets every user add names to the folder, 0700 none but the owner.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), sharedFolder ? 0777 : 0700) == 0);
    const QString link = folder + QStringLiteral("/KUNDEN.CSV");
    if (ownLink)
        QVERIFY(TestFiles::PlantLink(own, link, ::geteuid()));
    else
        PLANT_FOREIGN_LINK(own, link);

    QCOMPARE(IsForeignLink(link), !followed);
    // The change passes through an accepted link to its target, whose mode becomes 0444. For a
    // refused link the call returns 1 and the target keeps 0644.
    QCOMPARE(SetFileAttributes(link, kAttrReadOnly), followed ? 0 : 1);
    QCOMPARE(ModeOf(own) & 0777, mode_t(followed ? 0444 : 0644));
    // Gives the owner's write bit back before the file is opened below.
    QCOMPARE(SetFileAttributes(link, kAttrArchive), followed ? 0 : 1);
    LockedFile opened = LockedFile::Open(link);
    QCOMPARE(opened.isOpen(), followed);
    // ELOOP is also what the system reports when a link is opened with O_NOFOLLOW, so a refused
    // link can be told from a missing file.
    if (!followed)
        QCOMPARE(opened.systemError(), ELOOP);
    opened.close();
    // Neither call may have replaced the link by a plain file, and the content of the target must
    // be untouched.
    QCOMPARE(ModeOf(link) & S_IFMT, mode_t(S_IFLNK));
    QCOMPARE(TestFiles::Read(own), QByteArray("privat"));
    // Attributes act on the open file itself.
    QFile file(own);
    // Opening for reading is enough: changing the mode through a handle requires owning the file,
    // not write access to it.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(SetFileAttributesOf(file.handle(), kAttrReadOnly), 0);
    QCOMPARE(GetFileAttributes(own), kAttrReadOnly);
}

// The size is given in bytes as a bare number. An empty file gives "0", while a missing file and a
// folder give an empty text, so callers can tell the cases apart.
void TestFileHelpers::fileSizeText()
{
    QTemporaryDir dir;
    QVERIFY(TestFiles::Write(dir.filePath(QStringLiteral("a.WDB")), QByteArray(900, ' ')));
    QVERIFY(TestFiles::Write(dir.filePath(QStringLiteral("leer.WDB")), QByteArray()));
    QCOMPARE(FileSizeText(dir.filePath(QStringLiteral("a.WDB"))), QStringLiteral("900"));
    QCOMPARE(FileSizeText(dir.filePath(QStringLiteral("leer.WDB"))), QStringLiteral("0"));
    QCOMPARE(FileSizeText(dir.filePath(QStringLiteral("fehlt.WDB"))), QString());
    QCOMPARE(FileSizeText(dir.path()), QString());
}

void TestFileHelpers::testFolderWritable_data()
{
    // path: relative to the temp folder, with <d> standing for it.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expected");
    QTest::newRow("file in folder") << "<d>/KUNDEN.WDB" << 0;
    QTest::newRow("folder with slash") << "<d>/" << 0;
    QTest::newRow("folder with slash, blanks around") << "  <d>/" << 0;
    QTest::newRow("blank after the slash") << "<d>/ " << 0;
    // Without a slash at the end, "Daten" is taken for a file name, so the folder tested is the
    // one above it.
    QTest::newRow("sub folder without slash: its parent") << "<d>/Daten" << 0;
    // A missing folder and a plain file in its place give the same error, because in both cases
    // there is no folder to write to.
    QTest::newRow("missing folder") << "<d>/Fehlt/KUNDEN.WDB" << ErrNo::PathNotFound;
    QTest::newRow("file used as folder") << "<d>/Datei/KUNDEN.WDB" << ErrNo::PathNotFound;
}

void TestFileHelpers::testFolderWritable()
{
    QFETCH(QString, path);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QVERIFY(MakeFolder(dir.filePath(QStringLiteral("Daten"))));
    QVERIFY(TestFiles::Write(dir.filePath(QStringLiteral("Datei")), "x"));
    // Taken after the set-up and before the call, so any name added or removed by the probing
    // shows up.
    const QStringList before = Entries(dir.path());

    path.replace(QStringLiteral("<d>"), dir.path());
    QCOMPARE(TestFolderWritable(path), expected);
    QCOMPARE(Entries(dir.path()), before); // no probe left behind
    // The listing above does not look into sub folders, so this one is checked separately.
    QVERIFY(Entries(dir.filePath(QStringLiteral("Daten"))).isEmpty());
}

// The column "taken" tells how many of the probe names exist beforehand, "asFiles" whether as
// files or as folders. Files matter too, since the probing must not overwrite or delete them.
void TestFileHelpers::testFolderWritableRetriesTakenNames_data()
{
    QTest::addColumn<int>("taken");
    QTest::addColumn<bool>("asFiles");
    QTest::addColumn<int>("expected");
    QTest::newRow("ÿÿ taken") << 1 << false << 0;
    QTest::newRow("three names taken") << 3 << false << 0;
    QTest::newRow("three names taken by files") << 3 << true << 0;
    // Left over by killed runs or another user's: a probe of its own decides.
    QTest::newRow("all four names taken") << 4 << false << 0;
    QTest::newRow("all four names taken by files") << 4 << true << 0;
}

void TestFileHelpers::testFolderWritableRetriesTakenNames()
{
    QFETCH(int, taken);
    QFETCH(bool, asFiles);
    QFETCH(int, expected);
    QTemporaryDir dir;
    // The probe names are UTF-8 on disk: "ÿÿ" is C3 BF C3 BF.
    QByteArray name;
    for (int i = 0; i < taken; ++i) {
        // The names grow with the loop: "ÿÿ", "ÿÿÿÿ" and so on up to eight characters, 16 bytes,
        // for the fourth.
        name += "\xC3\xBF\xC3\xBF";
        // Built from bytes, so the test pins down the name as it stands on disk.
        const QByteArray native = QFile::encodeName(dir.path()) + '/' + name;
        if (asFiles)
            QVERIFY(TestFiles::Write(QFile::decodeName(native), "x"));
        else
            QVERIFY(::mkdir(native.constData(), 0700) == 0);
    }
    const QStringList before = Entries(dir.path());
    QCOMPARE(TestFolderWritable(dir.filePath(QStringLiteral("KUNDEN.WDB"))), expected);
    // The taken names must survive and nothing may be added, so the probe removes just what it
    // created itself.
    QCOMPARE(Entries(dir.path()), before);
    QCOMPARE(before.size(), taken);
    // Read back through Qt, the bytes of the first name must give the two characters again.
    if (taken > 0)
        QVERIFY(before.contains(kMark));
}

void TestFileHelpers::testFolderWritableInCurrentFolder()
{
    // A bare file name probes "ÿÿ" in the current folder.
    QTemporaryDir dir;
    // The current folder belongs to the whole process. It is restored before the results are
    // compared, because a failed comparison leaves the function at once.
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    QString name;
    for (int i = 0; i < 4; ++i) {
        name += kMark;
        QVERIFY(MakeFolder(dir.filePath(name)));
    }
    const int allTaken = TestFolderWritable(QStringLiteral("KUNDEN.WDB"));
    const QStringList whileTaken = Entries(dir.path());
    // After the loop "name" holds the longest of the four names, so removing it frees the last one
    // tried.
    QVERIFY(QDir(dir.path()).rmdir(name));
    const int oneFree = TestFolderWritable(QStringLiteral("KUNDEN.WDB"));
    const QStringList after = Entries(dir.path());
    QVERIFY(QDir::setCurrent(old));
    QCOMPARE(allTaken, 0);
    QCOMPARE(whileTaken.size(), 4);
    QCOMPARE(oneFree, 0);
    // Four names minus the removed one: the probe that could use the free name is gone again.
    QCOMPARE(after.size(), 3);
}

void TestFileHelpers::testFolderWritableReadOnlyFolder()
{
    // Needed because root can create entries in a folder without write bits, so the refusal could
    // not be seen.
    REQUIRE_WRITE_BITS();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Nur Lesen"));
    QVERIFY(MakeFolder(folder));
    // 0555 allows listing and entering the folder but not creating or deleting names in it.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    const int result = TestFolderWritable(folder + QStringLiteral("/KUNDEN.WDB"));
    // Taken probe names do not make a write-protected folder writable.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The folder is writable for this loop, so that the four names can be made, and is then closed
    // again for the second probe.
    QString name;
    for (int i = 0; i < 4; ++i) {
        name += kMark;
        QVERIFY(MakeFolder(folder + QLatin1Char('/') + name));
    }
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    const int allTaken = TestFolderWritable(folder + QStringLiteral("/KUNDEN.WDB"));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // Compared after the folder has been made writable again, so a failure here does not keep the
    // temporary folder from being cleaned up. The error differs from the one for a missing folder.
    QCOMPARE(result, ErrNo::PathFileAccess);
    QCOMPARE(allTaken, ErrNo::PathFileAccess);
    QCOMPARE(Entries(folder).size(), 4);
}

// The limit lies between 36 and 37 characters. A longer path is shown as its first 18 and last 18
// characters with "..." between them, 39 in all, so 37 and 40 give texts of equal length.
void TestFileHelpers::testFileReadable_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("36 characters: whole") << 36 << false;
    QTest::newRow("37 characters: shortened") << 37 << true;
    QTest::newRow("40 characters: shortened") << 40 << true;
}

void TestFileHelpers::testFileReadable()
{
    QFETCH(int, length);
    QFETCH(bool, shortened);
    QString path = QStringLiteral("/vennacor-fehlt/Kunden-");
    // The start has 23 characters and the ending 4, so a length of 36 needs 9 fillers and 37 needs
    // 10.
    path += QString(length - path.size() - 4, QLatin1Char('x')) + QStringLiteral(".WDB");
    QCOMPARE(path.size(), length);

    ScriptedPrompter prompter;
    // The folder does not exist, so the file cannot be opened, and the message shows how the path
    // is shortened.
    QVERIFY(!TestFileReadable(prompter, path));
    QCOMPARE(prompter.messages.size(), 1);
    const QString shown = shortened ? path.left(18) + QStringLiteral("...") + path.right(18) : path;
    QCOMPARE(prompter.messages[0].text, shown + QStringLiteral("\r\nkann nicht eingelesen werden!"));
    QCOMPARE(prompter.messages[0].icon, MsgIcon::Critical);

    // A readable file passes without a word.
    QTemporaryDir dir;
    QVERIFY(TestFiles::Write(dir.filePath(QStringLiteral("a.WDB")), "x"));
    // Drops the recorded message, so the check below sees what the second call adds.
    prompter.clear();
    QVERIFY(TestFileReadable(prompter, dir.filePath(QStringLiteral("a.WDB"))));
    QVERIFY(prompter.messages.isEmpty());
}

void TestFileHelpers::testFileReadableLockedOrUnreadable()
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;

    // (The paths themselves are shortened as tested above.)
    // The lock that an open database holds: "wird bereits bearbeitet!".
    const QString locked = dir.filePath(QStringLiteral("K.WDB"));
    QVERIFY(TestFiles::Write(locked, "x"));
    {
        // The lock ends with this block. The same file must then pass, which shows that the lock
        // and not the file caused the refusal.
        LockedFile holder = LockedFile::Open(locked);
        QVERIFY(holder.isOpen());
        QVERIFY(!TestFileReadable(prompter, locked));
        QVERIFY(prompter.lastText().endsWith(QStringLiteral("\r\nwird bereits bearbeitet!")));
    }
    prompter.clear();
    QVERIFY(TestFileReadable(prompter, locked));

    // A folder opens on Linux but is no file to read.
    QVERIFY(!TestFileReadable(prompter, dir.path()));
    QVERIFY(prompter.lastText().endsWith(QStringLiteral("\r\nkann nicht eingelesen werden!")));

    // A named pipe without a writer must not hang the program.
    const QString pipe = dir.filePath(QStringLiteral("p"));
    // Opening a pipe for reading normally waits until somebody opens it for writing. The call has
    // to return without such a writer, and it accepts the pipe.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QVERIFY(TestFileReadable(prompter, pipe));

    if (TestFiles::WriteBitsEnforced()) {
        const QString closed = dir.filePath(QStringLiteral("Z.WDB"));
        QVERIFY(TestFiles::Write(closed, "x"));
        // Mode 0 shuts out even the owner. Root could still read the file, hence the condition
        // around this block.
        QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0) == 0);
        prompter.clear();
        QVERIFY(!TestFileReadable(prompter, closed));
        QVERIFY(prompter.lastText().endsWith(QStringLiteral("\r\nkann nicht eingelesen werden!")));
    }
}

void TestFileHelpers::freeDiskSpaceAndDrive()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(TestFiles::Write(file, "x"));

    // The drive is the mount point of the file system holding the folder:
    // same device as the folder, and its parent (unless it is "/") another.
    const QString drive = DriveOf(file);
    QVERIFY(drive.endsWith(QLatin1Char('/')));
    struct stat folderSt {
    }, driveSt{}, parentSt{};
    QVERIFY(::stat(QFile::encodeName(dir.path()).constData(), &folderSt) == 0);
    QVERIFY(::stat(QFile::encodeName(drive).constData(), &driveSt) == 0);
    // Equal device numbers mean the same file system, so the drive found really holds the folder.
    QCOMPARE(driveSt.st_dev, folderSt.st_dev);
    if (drive != QLatin1String("/")) {
        // ".." of a mount point lies in the file system it is mounted on, which proves that the
        // path was not cut too early. The root is left out because its ".." is itself.
        QVERIFY(::stat(QFile::encodeName(drive + QStringLiteral("..")).constData(), &parentSt) == 0);
        QVERIFY(parentSt.st_dev != driveSt.st_dev);
    }
    QCOMPARE(DriveOf(QStringLiteral("/KUNDEN.WDB")), QStringLiteral("/"));
    // A bare name has no folder from which a drive could be found, so the result is empty.
    QCOMPARE(DriveOf(QStringLiteral("KUNDEN.WDB")), QString());

    struct statvfs vfs { };
    QVERIFY(::statvfs(QFile::encodeName(drive).constData(), &vfs) == 0);
    // The blocks available to ordinary users times the block unit, in double, so that large disks
    // do not overflow.
    const double expected = double(vfs.f_bavail) * double(vfs.f_frsize);
    QVERIFY(expected > 0);
    // Other programs may write between the two measurements, so 64 MiB of difference is accepted.
    QVERIFY(qAbs(FreeDiskSpace(drive) - expected) < 64.0 * 1024 * 1024);

    // A drive that cannot be queried counts as having no free space, and so does an empty path.
    QCOMPARE(FreeDiskSpace(QStringLiteral("/vennacor-kein-laufwerk/")), 0.0);
    QCOMPARE(FreeDiskSpace(QString()), 0.0);
}

void TestFileHelpers::windowsFolder()
{
    const QString config = home_.filePath(QStringLiteral("config"));
    QCOMPARE(WindowsFolder(), config + QLatin1Char('/'));
    {
        // Without the variable the folder is .config below HOME, the default of the XDG rules.
        EnvGuard unset("XDG_CONFIG_HOME", {}, false);
        QCOMPARE(WindowsFolder(), home_.path() + QStringLiteral("/.config/"));
    }
    {
        // The XDG rules demand an absolute path. A relative one is ignored, since it would change
        // its meaning with the current folder.
        EnvGuard relative("XDG_CONFIG_HOME", "relativ/config");
        QCOMPARE(WindowsFolder(), home_.path() + QStringLiteral("/.config/"));
    }
}

void TestFileHelpers::tempFolder_data()
{
    // The set-up steps are parted by commas; an empty text leaves everything in order. "runtime"
    // means a folder below XDG_RUNTIME_DIR, "perUser" one in TMPDIR named after the user, and
    // "fresh" a new name beginning like the per-user one.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("where"); // "runtime", "perUser" or "fresh"
    QTest::newRow("private runtime folder") << ""
                                            << "runtime";
    QTest::newRow("runtime folder missing") << "noRuntime"
                                            << "perUser";
    // The runtime folder gets 0755 here. That others may read and enter it is enough to pass it
    // over, even though they cannot write to it.
    QTest::newRow("runtime folder open to others") << "openRuntime"
                                                   << "perUser";
    // The runtime folder itself is in order, but the name inside it is a link. It is not followed,
    // and the search goes on with the per-user folder.
    QTest::newRow("link in the runtime folder") << "linkInRuntime"
                                                << "perUser";
    // From here on both usual places are unfit, once each by rights, by a link, by a file and by a
    // foreign owner. The occupied name is left alone and a new one is made.
    QTest::newRow("per-user name open to others") << "noRuntime,openPerUser"
                                                  << "fresh";
    QTest::newRow("per-user name is a link") << "noRuntime,linkPerUser"
                                             << "fresh";
    QTest::newRow("per-user name is a file") << "noRuntime,filePerUser"
                                             << "fresh";
    QTest::newRow("per-user name owned by another") << "noRuntime,foreignPerUser"
                                                    << "fresh";
}

void TestFileHelpers::tempFolder()
{
    QFETCH(QString, setup);
    QFETCH(QString, where);
    const QStringList steps = setup.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Giving a folder away with chown is a right of root, so this row needs it.
    if (steps.contains(QLatin1String("foreignPerUser")))
        REQUIRE_ROOT("a folder owned by another user");

    QTemporaryDir sandbox;
    const QString runtime = sandbox.filePath(QStringLiteral("run"));
    const QString tmp = sandbox.filePath(QStringLiteral("tmp"));
    const QString elsewhere = sandbox.filePath(QStringLiteral("anderswo"));
    QVERIFY(MakeFolder(runtime) && MakeFolder(tmp) && MakeFolder(elsewhere));
    // For the user number 1000 this is "vennacor-1000" in the temporary folder.
    const QString perUser = tmp + QStringLiteral("/vennacor-") + QString::number(::geteuid());
    for (const QString& step : steps) {
        if (step == QLatin1String("openRuntime"))
            QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0755) == 0);
        if (step == QLatin1String("linkInRuntime"))
            QVERIFY(QFile::link(elsewhere, runtime + QStringLiteral("/vennacor")));
        if (step == QLatin1String("openPerUser")) {
            QVERIFY(MakeFolder(perUser));
            // MakeFolder creates the folder with 0700, so it has to be opened up separately.
            QVERIFY(::chmod(QFile::encodeName(perUser).constData(), 0777) == 0);
        }
        if (step == QLatin1String("linkPerUser"))
            QVERIFY(QFile::link(elsewhere, perUser));
        if (step == QLatin1String("filePerUser"))
            QVERIFY(TestFiles::Write(perUser, "x"));
        if (step == QLatin1String("foreignPerUser")) {
            QVERIFY(MakeFolder(perUser));
            QVERIFY(::chown(QFile::encodeName(perUser).constData(), 65534, 65534) == 0);
        }
    }
    // The last argument is false for "noRuntime", and the variable is then unset. That step has no
    // branch in the loop above, because it takes effect here.
    EnvGuard runtimeEnv("XDG_RUNTIME_DIR", QFile::encodeName(runtime), !steps.contains(QLatin1String("noRuntime")));
    EnvGuard tmpEnv("TMPDIR", QFile::encodeName(tmp));

    const QString folder = TempFolder();
    QVERIFY(folder.endsWith(QLatin1Char('/')));
    // The slash has to go before lstat is used: with a slash at the end the system would follow a
    // link and report its target.
    const QString bare = folder.chopped(1);
    if (where == QLatin1String("runtime"))
        QCOMPARE(bare, runtime + QStringLiteral("/vennacor"));
    else if (where == QLatin1String("perUser"))
        QCOMPARE(bare, perUser);
    else {
        QVERIFY(bare != perUser);
        // The new name keeps the per-user name as its beginning and adds a dash and an ending of
        // its own.
        QVERIFY(bare.startsWith(perUser + QLatin1Char('-')));
    }
    const mode_t mode = ModeOf(bare);
    // The mode comes from lstat, so this is a real folder and not a link to one.
    QVERIFY(S_ISDIR(mode));
    QCOMPARE(mode & 0777, mode_t(0700));
    struct stat st { };
    QVERIFY(::lstat(QFile::encodeName(bare).constData(), &st) == 0);
    // Rights of 0700 help only if the folder belongs to the user who runs the program.
    QCOMPARE(st.st_uid, ::geteuid());
    // This folder is the target of the planted links, so it must have stayed empty.
    QVERIFY(Entries(elsewhere).isEmpty());
    QCOMPARE(TempFolder(), folder); // the same folder for the whole run
}

void TestFileHelpers::programLocation()
{
    const ProgramLocation where = ProgramFolder();
    QVERIFY(where.folder.endsWith(QLatin1Char('/')));
    // The folder ends with a slash, so folder and file name put together give the full path again.
    QCOMPARE(where.folder + where.fileName, QCoreApplication::applicationFilePath());
    QCOMPARE(where.fileName, QStringLiteral("tst_filehelpers"));
    // The program name is the file name with its first letter in upper case.
    QCOMPARE(ProgramName(), QStringLiteral("Tst_filehelpers"));
    // Outside a system prefix's bin/ the companion files lie beside the
    // program (the installed /usr/bin/vennacor is run by the package test).
    QCOMPARE(CompanionFolder(), where.folder);
}

void TestFileHelpers::shortFileName()
{
    QCOMPARE(ShortFileName(QStringLiteral("/home/anna/Daten/Kunden Alt.WDB")), QStringLiteral("Kunden Alt.WDB"));
    QCOMPARE(ShortFileName(QStringLiteral("Kunden.WDB")), QStringLiteral("Kunden.WDB"));
    // What follows the last slash is the name, so a path that ends with a slash has none.
    QCOMPARE(ShortFileName(QStringLiteral("/home/anna/")), QString());
}

void TestFileHelpers::askYesNo()
{
    ScriptedPrompter prompter;
    // The answers are used up in order, one for each question: first Yes, then No.
    prompter.answers << MsgAnswer::Yes << MsgAnswer::No;
    QVERIFY(AskYesNo(prompter, QStringLiteral("Wirklich löschen?")));
    QVERIFY(!AskYesNo(prompter, QStringLiteral("Wirklich löschen?")));
    QCOMPARE(prompter.messages.size(), 2);
    const ShownMessage& m = prompter.messages[0];
    QCOMPARE(m.text, QStringLiteral("Wirklich löschen?"));
    QCOMPARE(m.icon, MsgIcon::Question);
    QCOMPARE(m.buttons, MsgButtons::YesNo);
    QCOMPARE(m.title, QStringLiteral("Meldung"));
}

void TestFileHelpers::fitText_data()
{
    // Measured one unit per character, so every pass can be followed exactly.
    const QString path = QStringLiteral("/home/anna/Daten/Kunden/Archiv/1997/Geschaeftskunden_Alt.WDB");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("measures");
    // The path has 60 characters, so at a width of 60 it just fits: the limit itself is allowed,
    // and one measurement is enough.
    QTest::newRow("fits") << path << 60 << path << 1;
    // One cut gives 17 + 3 + 28 = 48 characters, which fits into 50. The first measurement was of
    // the whole path, the second of the cut one.
    QTest::newRow("60 characters: 17 + ... + 28, measured again")
        << path << 50 << path.left(17) + QStringLiteral("...") + path.right(28) << 2;
    // Measured whole and after each of three cuts. The result has 9 + 3 + 17 = 29 characters, and
    // the last cut keeps the end of the file name readable.
    QTest::newRow("three passes") << path << 30 << QStringLiteral("/home/ann...ftskunden_Alt.WDB") << 4;
    // Nothing fits into a width of 0, so the cutting goes on until another pass would gain
    // nothing. What is left are 3 + 3 + 2 = 8 characters.
    QTest::newRow("never fits: stops when no shorter") << path << 0 << QStringLiteral("/ho...DB") << 9;
    // Cutting three characters around "..." could not make them shorter, so the text comes back
    // whole although it is too wide.
    QTest::newRow("very short text") << QStringLiteral("abc") << 0 << QStringLiteral("abc") << 1;
    QTest::newRow("empty") << QString() << 0 << QString() << 1;
}

void TestFileHelpers::fitText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QFETCH(int, measures);
    int calls = 0;
    // Counting the calls shows the passes as well as the result, so a change in how much is cut is
    // noticed even if the final text stays the same.
    const QString fitted = FitText(text, width, [&calls](const QString& s) {
        ++calls;
        return int(s.size());
    });
    QCOMPARE(fitted, expected);
    QCOMPARE(calls, measures);
}

void TestFileHelpers::fitTextToLabel()
{
    QLabel label;
    label.setFont(QFont(QStringLiteral("Liberation Sans"), 10));
    label.setFixedWidth(200);
    const QString path = QStringLiteral("/home/anna/Daten/Kunden/Archiv/1997/Geschaeftskunden_Alt.WDB");
    const QFontMetrics fm = label.fontMetrics();
    // A precondition: if the path fitted by itself, the checks below would prove nothing.
    QVERIFY(fm.horizontalAdvance(path) > 200);

    const QString fitted = FitTextToLabel(&label, path);
    QVERIFY(fm.horizontalAdvance(fitted) <= 200);
    // The label variant must do the same as FitText with the label's width and font, so the two
    // cannot drift apart.
    QCOMPARE(fitted, FitText(path, 200, [&fm](const QString& s) { return fm.horizontalAdvance(s); }));
    QVERIFY(fitted.contains(QStringLiteral("...")));
    QCOMPARE(FitTextToLabel(&label, QStringLiteral("Kunden.WDB")), QStringLiteral("Kunden.WDB"));
}

void TestFileHelpers::centerWindow()
{
    QWidget window;
    window.resize(300, 200);
    CenterWindow(&window);
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    // The halves are cut to whole pixels: an area 801 wide and a frame 300 wide leave 501, and so
    // 250 on the left.
    QCOMPARE(frame.left(), area.x() + (area.width() - frame.width()) / 2);
    QCOMPARE(frame.top(), area.y() + (area.height() - frame.height()) / 2);
    // No window is a permitted argument. The call has to return without doing anything.
    CenterWindow(nullptr);
}

void TestFileHelpers::settings_data()
{
    QTest::addColumn<SettingsMode>("mode");
    QTest::newRow("file") << SettingsMode::File;
    QTest::newRow("registry") << SettingsMode::Registry;
}

void TestFileHelpers::settings()
{
    QFETCH(SettingsMode, mode);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Vennacor.INI"));
    const bool registry = mode == SettingsMode::Registry;
    const QString opt = QStringLiteral("Optionen");
    const QString list = QStringLiteral("Datenbank-Liste");
    // Comma, semicolon, equals sign, blank and umlaut can each have a meaning or need encoding in
    // a settings file, and the path has to come back unchanged.
    const QString path = QStringLiteral("/home/anna/Büro, alt/Kunden; neu=1.WDB");

    WriteSetting(mode, opt, QStringLiteral("GrafikMauszeiger"), QStringLiteral("1"), file);
    WriteSetting(mode, list, QStringLiteral("Datei1"), path, file);
    WriteSetting(mode, list, QStringLiteral("Datei2"), QString(), file);
    WriteSetting(mode, opt, QStringLiteral("Lang"), QString(3000, QLatin1Char('x')), file);

    QCOMPARE(ReadSetting(mode, opt, QStringLiteral("GrafikMauszeiger"), QStringLiteral("0"), file),
             QStringLiteral("1"));
    QCOMPARE(ReadSetting(mode, list, QStringLiteral("Datei1"), QString(), file), path);
    // The key exists with an empty value, so the default "d" must not be returned in either mode.
    QCOMPARE(ReadSetting(mode, list, QStringLiteral("Datei2"), QStringLiteral("d"), file), QString());
    // A missing key: the default in the registry, empty in a file.
    QCOMPARE(ReadSetting(mode, opt, QStringLiteral("Fehlt"), QStringLiteral("d"), file),
             registry ? QStringLiteral("d") : QString());
    // The profile functions keep 2047 characters of a value.
    QCOMPARE(ReadSetting(mode, opt, QStringLiteral("Lang"), QString(), file).size(), registry ? 3000 : 2047);

    // Where the values went: the named file, or the per-user settings in the
    // private configuration folder, never the other one.
    const QString userSettings = home_.filePath(QStringLiteral("config/Vennacor/Vennacor.conf"));
    // The file's presence is checked in both modes, so a value written to the wrong place is found
    // even though reading it back would work.
    QCOMPARE(QFile::exists(file), !registry);
    QCOMPARE(QFile::exists(userSettings), registry);
    if (registry) {
        // Read with a separate QSettings object, which proves that the value is in the file and
        // not just in memory.
        QSettings stored(userSettings, QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Optionen/GrafikMauszeiger")).toString(), QStringLiteral("1"));
        // Removed so that a later run of this test in file mode can again expect it to be absent.
        QFile::remove(userSettings);
    }
}

void TestFileHelpers::settingsFromHandWrittenFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Vennacor.INI"));
    // Written as by hand: Windows line ends, an umlaut as plain UTF-8, a comma without quotes and
    // a value in quotes. Nothing here has the escapes that QSettings would write.
    QVERIFY(TestFiles::Write(file, "[Optionen]\r\nNetzwerk=1\r\nStartOrdner=/srv/B\xC3\xBCro, Verwaltung/\r\n"
                                   "Zitat=\"a, b\"\r\n"));
    const auto read = [&](const char* key) {
        return ReadSetting(SettingsMode::File, QStringLiteral("Optionen"), QString::fromLatin1(key), QString(), file);
    };
    QCOMPARE(read("Netzwerk"), QStringLiteral("1"));
    // QSettings itself would split an unquoted value at the comma into a list. Here it has to stay
    // one text.
    QCOMPARE(read("StartOrdner"), QStringLiteral("/srv/Büro, Verwaltung/"));
    // The quotes around a value belong to the file format and are taken off.
    QCOMPARE(read("Zitat"), QStringLiteral("a, b"));
    // A missing file reads like a missing key: the result is empty, and no error is raised.
    QCOMPARE(ReadSetting(SettingsMode::File, QStringLiteral("Optionen"), QStringLiteral("Netzwerk"), QString(),
                         dir.filePath(QStringLiteral("Fehlt.INI"))),
             QString());
}

void TestFileHelpers::settingsWriteToReadOnlyFileIgnored()
{
    REQUIRE_WRITE_BITS();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Vennacor.INI"));
    QVERIFY(TestFiles::Write(file, "[Optionen]\nGrafikMauszeiger=0\n"));
    QCOMPARE(SetFileAttributes(file, kAttrReadOnly), 0);
    WriteSetting(SettingsMode::File, QStringLiteral("Optionen"), QStringLiteral("GrafikMauszeiger"),
                 QStringLiteral("1"), file);
    // The content is compared byte by byte, so neither the new value nor a rewritten layout may
    // have got in.
    QCOMPARE(TestFiles::Read(file), QByteArray("[Optionen]\nGrafikMauszeiger=0\n"));
}

void TestFileHelpers::chooseFolder_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "/srv/daten"
                            << "/srv/daten/";
    // A slash that is already there is not doubled, and the root stays "/" for the same reason.
    QTest::newRow("folder with slash") << "/srv/daten/"
                                       << "/srv/daten/";
    QTest::newRow("root") << "/"
                          << "/";
    // Cancelling gives an empty text. Adding the slash here too would turn it into the root
    // folder.
    QTest::newRow("cancelled") << ""
                               << "";
}

void TestFileHelpers::chooseFolder()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    ScriptedPrompter prompter;
    prompter.chosenFolders.enqueue(chosen);
    QCOMPARE(ChooseFolder(prompter, QStringLiteral("Ordner wählen")), expected);
    QCOMPARE(prompter.folderTitles, QStringList{QStringLiteral("Ordner wählen")});
}

void TestFileHelpers::openFileDialog()
{
    ScriptedPrompter prompter;
    // The empty text stands for a cancelled dialog and answers the second call.
    prompter.chosenFiles << QStringLiteral("/home/anna/Daten/Kunden.WDB") << QString();

    const FileChoice chosen = OpenFileDialog(prompter, QStringLiteral("Datenbank"), QStringLiteral(".WDB"), QString());
    QVERIFY(!chosen.cancelled);
    QCOMPARE(chosen.folder, QStringLiteral("/home/anna/Daten/"));
    QCOMPARE(chosen.fileName, QStringLiteral("Kunden.WDB"));

    const FileChoice cancelled = OpenFileDialog(prompter, QStringLiteral("Text"), QStringLiteral(".TXT"),
                                                QStringLiteral("Brief öffnen"));
    QVERIFY(cancelled.cancelled);

    QCOMPARE(prompter.fileRequests.size(), 2);
    const FileDialogRequest& r = prompter.fileRequests[0];
    QCOMPARE(r.mode, FileDialogRequest::Mode::Open);
    // The call passed no title, so the standard one is used. The second request keeps the title
    // given to it.
    QCOMPARE(r.title, QStringLiteral("Öffnen einer Datei"));
    // The extension is passed as ".WDB", but the dialog takes it without the period.
    QCOMPARE(r.defaultSuffix, QStringLiteral("WDB"));
    QVERIFY(r.initialName.isEmpty());
    QCOMPARE(r.filters.size(), 2);
    QCOMPARE(r.filters[0].description, QStringLiteral("Datenbank (*.WDB)"));
    QCOMPARE(r.filters[0].pattern, QStringLiteral("*.WDB"));
    QCOMPARE(r.filters[1].description, QStringLiteral("Alle Dateien (*.*)"));
    // The entry reads "*.*", but the pattern is "*", since "*.*" would hide names without a
    // period.
    QCOMPARE(r.filters[1].pattern, QStringLiteral("*"));
    QCOMPARE(prompter.fileRequests[1].title, QStringLiteral("Brief öffnen"));
}

void TestFileHelpers::saveFileDialogName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    // The period in front is dropped and the next letter is raised, so the file does not end up
    // hidden.
    QTest::newRow("leading period") << ".kunden.wdb" << QStringList() << "Kunden.wdb";
    QTest::newRow("lower case") << "kunden.wdb" << QStringList() << "Kunden.wdb";
    QTest::newRow("umlaut") << "ärzte.WDB" << QStringList() << "Ärzte.WDB";
    QTest::newRow("already upper case") << "Kunden.WDB" << QStringList{"Kunden.WDB"} << "Kunden.WDB";
    // Names tell case apart here: the file the dialog asked about is the one kept.
    QTest::newRow("chosen file exists") << "kunden.wdb" << QStringList{"kunden.wdb"} << "kunden.wdb";
    // Raising the letter would hit another file that the dialog did not ask about and overwrite it
    // unasked. The typed name is therefore kept.
    QTest::newRow("adjusted name is another file") << "kunden.wdb" << QStringList{"Kunden.wdb"} << "kunden.wdb";
}

void TestFileHelpers::saveFileDialogName()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // Created before the dialog runs, since the final name depends on what is already in the
    // folder.
    for (const QString& name : existing)
        QVERIFY(TestFiles::Write(dir.filePath(name), "x"));
    const QString folder = dir.path() + QLatin1Char('/');

    ScriptedPrompter prompter;
    prompter.chosenFiles.enqueue(folder + typed);
    const FileChoice choice = SaveFileDialog(prompter, QStringLiteral("Kunden.WDB"), folder,
                                             QStringLiteral("Datenbank"), QStringLiteral(".WDB"), QString());
    QVERIFY(!choice.cancelled);
    QCOMPARE(choice.folder, folder);
    QCOMPARE(choice.fileName, expected);
    QVERIFY(prompter.messages.isEmpty());
    QCOMPARE(Entries(dir.path()), existing); // no probe left behind

    // value(0) yields an empty request if none was recorded, so the test fails with a message
    // instead of stopping the program.
    const FileDialogRequest& r = prompter.fileRequests.value(0);
    QCOMPARE(r.mode, FileDialogRequest::Mode::Save);
    QCOMPARE(r.title, QStringLiteral("Speichern einer Datei"));
    QCOMPARE(r.initialName, QStringLiteral("Kunden.WDB"));
    QCOMPARE(r.initialFolder, folder);
    QCOMPARE(r.defaultSuffix, QStringLiteral("WDB"));
    QCOMPARE(r.filters.value(0).description, QStringLiteral("Datenbank (*.WDB)"));
}

void TestFileHelpers::saveFileDialogRefusesUnwritableFolder()
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;

    // A folder that is gone by now cannot take the file either.
    prompter.chosenFiles.enqueue(dir.filePath(QStringLiteral("Fehlt/kunden.wdb")));
    FileChoice choice = SaveFileDialog(prompter, QString(), dir.path(), QStringLiteral("Datenbank"),
                                       QStringLiteral(".WDB"), QStringLiteral("Datenbank kopieren"));
    QVERIFY(choice.cancelled);
    QCOMPARE(prompter.fileRequests.value(0).title, QStringLiteral("Datenbank kopieren"));
    QCOMPARE(prompter.messages.size(), 1);
    // The text speaks of write protection although the folder is missing: the save dialog has one
    // message for both cases.
    QCOMPARE(prompter.messages[0].text, kReadOnlyMessage);
    QCOMPARE(prompter.messages[0].icon, MsgIcon::Critical);
    QCOMPARE(prompter.messages[0].title, QStringLiteral("Fehler"));

    // With no file prepared the dialog counts as cancelled. The user decided that himself, so no
    // message may appear.
    prompter.clear();
    choice = SaveFileDialog(prompter, QString(), dir.path(), QStringLiteral("Datenbank"), QStringLiteral(".WDB"),
                            QString());
    QVERIFY(choice.cancelled);
    QVERIFY(prompter.messages.isEmpty());

    // Placed after the checks that need no write bits, so those run for root too.
    REQUIRE_WRITE_BITS();
    const QString readOnly = dir.filePath(QStringLiteral("CD"));
    QVERIFY(MakeFolder(readOnly));
    QVERIFY(::chmod(QFile::encodeName(readOnly).constData(), 0555) == 0);
    prompter.clear();
    prompter.chosenFiles.enqueue(readOnly + QStringLiteral("/kunden.wdb"));
    choice = SaveFileDialog(prompter, QString(), readOnly, QStringLiteral("Datenbank"), QStringLiteral(".WDB"),
                            QString());
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
    // The folder is writable again at this point, so a failed check does not hinder the clean-up.
    QVERIFY(choice.cancelled);
    QCOMPARE(prompter.lastText(), kReadOnlyMessage);
}

void TestFileHelpers::realFileDialogFilters()
{
    // The real dialog shows the entries as written and lets "Alle Dateien (*.*)"
    // show names without a period; the save dialog adds the default extension.
    QTemporaryDir dir;
    QVERIFY(TestFiles::Write(dir.filePath(QStringLiteral("Kunden.WDB")), "x"));
    QVERIFY(TestFiles::Write(dir.filePath(QStringLiteral("LIESMICH")), "x"));

    QStringList entries, shownAll;
    bool found = false;
    auto shown = WhenShown<QFileDialog>(
        [&](QFileDialog* dialog) {
            // These object names belong to Qt's own file dialog. If one of them is not found, the
            // step returns early and "found" stays false, which fails the test below.
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!combo || !view || !name)
                return;
            found = true;
            for (int i = 0; i < combo->count(); ++i)
                entries << combo->itemText(i);
            // The user picks the second entry.
            QTest::keyClick(combo, Qt::Key_Down);
            QElapsedTimer clock;
            clock.start();
            // The dialog reads the folder in the background, so the list fills up later. Events
            // are handled in short rounds until the name appears, for five seconds at most.
            while (clock.elapsed() < 5000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                shownAll.clear();
                // Fetched again in each round, because the model may change while the folder is
                // being loaded.
                const QModelIndex root = view->rootIndex();
                for (int i = 0; i < view->model()->rowCount(root); ++i)
                    shownAll << view->model()->index(i, 0, root).data().toString();
                if (shownAll.contains(QLatin1String("LIESMICH")))
                    break;
            }
            // Typed without an extension while the filter for all files is chosen. The dialog adds
            // "WDB", and SaveFileDialog raises the first letter, which gives "Neu.WDB".
            name->setText(QStringLiteral("neu"));
            QTest::keyClick(name, Qt::Key_Return);
        },
        ModalSteps::Required, ModalSteps::CloseLeftOpen);

    QtPrompter prompter;
    const FileChoice choice = SaveFileDialog(prompter, QString(), dir.path() + QLatin1Char('/'),
                                             QStringLiteral("Datenbank"), QStringLiteral(".WDB"), QString());
    QVERIFY(found);
    // The database entry comes first and is therefore the one selected at the start; one Down
    // reaches the second.
    QCOMPARE(entries, (QStringList{QStringLiteral("Datenbank (*.WDB)"), QStringLiteral("Alle Dateien (*.*)")}));
    QVERIFY(shownAll.contains(QLatin1String("LIESMICH")));
    QVERIFY(!choice.cancelled);
    QCOMPARE(choice.folder, dir.path() + QLatin1Char('/'));
    QCOMPARE(choice.fileName, QStringLiteral("Neu.WDB"));
}

void TestFileHelpers::realFileDialogOffersUserFolders()
{
    // A dialog without a folder of its own starts in the documents folder;
    // its side bar offers it, home and the folder of the user's addresses.
    QTemporaryDir home;
    // Saved by hand and put back right after the dialog, before the first check that could leave
    // the function.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("daten"))));
    // The new home has no settings for user folders, so Documents is the standard place. It must
    // exist to be offered, like the data folder below.
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Documents"))));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("daten/Vennacor"))));

    QString shownFolder;
    QList<QUrl> places;
    auto shown = WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        // Both values are read while the dialog is open, as it is gone when the call returns.
        shownFolder = dialog->directory().absolutePath();
        places = dialog->sidebarUrls();
        dialog->reject();
    });
    QtPrompter prompter;
    const FileChoice choice = OpenFileDialog(prompter, QStringLiteral("Datenbank"), QStringLiteral(".WDB"), QString());
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QVERIFY(choice.cancelled);
    QCOMPARE(shownFolder, home.filePath(QStringLiteral("Documents")));
    // The order counts too: documents, home, then the folder of the program's own data.
    QCOMPARE(places, (QList<QUrl>{QUrl::fromLocalFile(home.filePath(QStringLiteral("Documents"))),
                                  QUrl::fromLocalFile(home.path()),
                                  QUrl::fromLocalFile(home.filePath(QStringLiteral("daten/Vennacor")))}));
}

QTEST_MAIN(TestFileHelpers)
#include "tst_filehelpers.moc"
