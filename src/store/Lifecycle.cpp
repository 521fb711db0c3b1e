#include "Lifecycle.h"

#include "Charset.h"
#include "Database.h"
#include "FileHelpers.h"
#include "FileReplacement.h"
#include "PromptedDialogs.h"
#include "Prompter.h"
#include "StagedFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

const QString kDatabase = QStringLiteral("Datenbank");
const QString kIndexExtension = QStringLiteral(".WID");
const QString kDataExtension = QStringLiteral(".WDB");

// "" when folder ends with '/', else "/".
QString Separator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
}

// True when both paths name one file (the same device and inode).
bool SameFile(const QString& a, const QString& b)
{
    struct stat sa { };
    struct stat sb { };
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Every used position of the index emptied, the counts 0, the current
// address and the segment texts cleared.
void EmptyIndex(Database& db)
{
    for (int k = 1; k <= std::min(db.entryCount, kMaxEntries); ++k)
        db.indexTable[size_t(k)] = IndexEntry{};
    db.entryCount = 0;
    db.liveCount = 0;
    db.clearCurrent();
}

// Loads the index of the database now current (from index, read before,
// when given), fills the help list or gives
// an empty database its one blank address, and shows the first address.
void LoadAndShow(Database& db, LifecycleView& view, const IndexFileImage* index = nullptr)
{
    if (index)
        db.LoadIndex(*index);
    else
        db.LoadIndex();
    db.showLiveCount();
    if (db.liveCount > 0) {
        view.fillHelpList();
    } else {
        db.AddFirstAddress();
        view.emptyHelpList();
    }
    db.currentPosition = 1;
    db.ShowRecord();
    db.showScrollRange();
}

void ShowNoSpace(Prompter& prompter)
{
    prompter.inform(QStringLiteral("Der Speicherplatz ist nicht ausreichend!"), MsgIcon::Critical);
}

// The data file of the copy, built whole in memory:
//
//   offset           size  meaning
//   450 × (n − 1)    450   record n: the open data file's record n, for every
//                          record number n named by index entries 1..entryCount
//                          (deleted entries included), then every record after
//                          the index (those beyond the first 20000)
//
// The length is 450 × the highest record number named or carried. A record
// the data file holds only in part is completed with spaces; a record number
// no entry names (only in an index that breaks the rules) stays NUL bytes, as
// in a file that grew over a gap.
bool BuildCopyData(Database& db, QByteArray& image, int& err)
{
    return db.ReadFileImage(image, err);
}

// The copy's two files, each written whole beside its target: the data as
// BuildCopyData gives it, the index as entries 1..entryCount in the .WID
// layout of IndexEntry.h (3 bytes each, deleted entries included). Only when
// both are complete do they take their names, the index first (see
// PlaceDataWithIndex): an index file of the target's name that belongs to an
// older file of that name never meets the new data, and the new index never
// meets the old data.
bool WriteCopy(Database& db, const QString& target, const QString& targetIndex, int& err)
{
    QByteArray image;
    StagedFile data;
    StagedFile index;
    return BuildCopyData(db, image, err) && StageWholeFile(data, target, image, err) &&
           StageWholeFile(index, targetIndex, EncodeIndexEntries(db.indexTable, 1, db.entryCount), err) &&
           PlaceDataWithIndex(data, target, index, targetIndex, err);
}

} // namespace

bool OpenDatabase(Database& db, LifecycleView& view, const QString& fileName, const QString& folder)
{
    Prompter& prompter = db.prompter();
    const QString notLoaded = fileName + QStringLiteral(" kann nicht geladen werden.");

    // Index and reorganisation files are no databases.
    if (fileName.contains(QStringLiteral(".WID"), Qt::CaseInsensitive) ||
        fileName.contains(QStringLiteral(".TMP"), Qt::CaseInsensitive)) {
        prompter.inform(QStringLiteral("Achtung!") + kCrLf + QStringLiteral("Nichtzuläßige Datei-Endung!") + kCrLf +
                            notLoaded,
                        MsgIcon::Critical);
        return false;
    }

    // The database folder must be writable (tested with its trailing '/').
    const QString separator = Separator(folder);
    if (TestFolderWritable(folder + separator) != ErrNo::None) {
        prompter.inform(Lines({MessageText::kAttention, MessageText::kMediumProtected, notLoaded}), MsgIcon::Critical);
        return false;
    }

    // Base name up to the first period, extension from it, 4 characters.
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? fileName.left(dot) : fileName;
    const QString extension = dot >= 0 ? fileName.mid(dot, 4) : QString();
    const QString path = folder + separator + base + extension;

    // An existing file must be readable (and not locked elsewhere).
    if (FileExists(path)) {
        if (!TestFileReadable(prompter, path))
            return false;
        SetFileAttributes(path, kAttrArchive);
    }

    // Open and lock the new data file and read its index; on failure nothing
    // has changed. An index that cannot be read is a read error, not damage:
    // the database is not opened in the order of its file.
    LockedFile handle = db.OpenDataFile(path);
    if (!handle.isOpen())
        return false;
    const QString indexPath = folder + separator + base + kIndexExtension;
    IndexFileImage index;
    if (int err = 0; !Database::ReadIndexFile(indexPath, index, err)) {
        prompter.inform(IndexUnreadableText(indexPath, err) + kCrLf + notLoaded, MsgIcon::Critical);
        return false;
    }

    // From here on the old database is saved and closed.
    ViewWaitCursor hourglass(view);
    if (db.IsRecordChanged())
        db.SaveCurrentRecord();

    const QString oldDataPath = db.dataFilePath();
    const bool hadDatabase = !db.basePath.isEmpty();
    // The old data file is kept read-only while it is not in use: the mark
    // goes on the very file that was open, before it is closed.
    const bool marked = hadDatabase && db.CloseDataFileReadOnly();
    Database::CloseDataFile(db.dataFile);
    db.WriteIndexFile();

    EmptyIndex(db);

    // The old data file goes to the top of the list. When it was not open,
    // it is marked by its name, unless it is the very file just opened:
    // that stays writable, it is in use again.
    if (hadDatabase) {
        if (!marked && !SameFile(oldDataPath, path))
            SetFileAttributes(oldDataPath, kAttrReadOnly);
        view.addToDatabaseList(oldDataPath);
    }

    // The new database becomes current.
    db.dataFile = std::move(handle);
    db.basePath = folder + separator + base;
    db.dataExtension = extension;
    RemoveLeftovers(db.basePath);

    db.showStatus(QStringLiteral("Laden der Datenbank ") + base);

    db.dataFileName = base + extension;
    view.setFileLabel(base + extension);
    db.folder = folder;
    view.setFolderLabel(folder);

    LoadAndShow(db, view, &index);
    db.RefreshFileStatus();
    db.showStatus(QString());
    return true;
}

bool OpenImportedDatabase(Database& db, LifecycleView& view, const QString& basePath)
{
    LockedFile handle = db.OpenDataFile(basePath + kDataExtension);
    if (!handle.isOpen())
        return false;

    ViewWaitCursor hourglass(view);

    // The import has saved the old database; its attributes stay as they are.
    Database::CloseDataFile(db.dataFile);

    EmptyIndex(db);
    db.dataFile = std::move(handle);
    db.basePath = basePath;
    db.dataExtension = kDataExtension;
    RemoveLeftovers(db.basePath);

    // Labels from the base path.
    const qsizetype slash = basePath.lastIndexOf(QLatin1Char('/'));
    const QString fileName = basePath.mid(slash + 1) + kDataExtension;
    const QString folder = basePath.left(slash + 1);
    db.dataFileName = fileName;
    view.setFileLabel(fileName);
    db.folder = folder;
    view.setFolderLabel(folder);

    // The index is built from the data file, in record order.
    const QString index = db.indexFilePath();
    if (FileExists(index) && SetFileAttributes(index, kAttrArchive) == 0)
        QFile::remove(index);

    LoadAndShow(db, view);
    db.RefreshFileStatus();
    return true;
}

bool PrepareTargetFile(Database& db, const QString& target, const QString& shownName, ExistingTarget existing)
{
    Prompter& prompter = db.prompter();
    if (!AcceptTarget(prompter, target))
        return false;
    const double needed = double(db.entryCount) * kRoomPerAddress;
    double available = db.freeSpace;

    if (!FileExists(target)) {
        if (available < needed) {
            ShowNoSpace(prompter);
            return false;
        }
        return true;
    }

    if (!TestFileReadable(prompter, target))
        return false;
    available += double(QFileInfo(target).size());
    if (available < needed) {
        ShowNoSpace(prompter);
        return false;
    }
    if (!AskYesNo(prompter, shownName + QStringLiteral(" existiert schon!") + kCrLf +
                                QStringLiteral("Möchten Sie diese überschreiben?")))
        return false;
    if (!TestFileReadable(prompter, target))
        return false;
    if (SetFileAttributes(target, kAttrArchive) != 0)
        return false;
    // A file that could not be deleted would be written over in place and
    // keep whatever lies beyond the new end: the caller must not go on.
    if (existing == ExistingTarget::Delete && !QFile::remove(target))
        return false;
    return true;
}

void CopyDatabase(Database& db, LifecycleView& view)
{
    Prompter& prompter = db.prompter();

    if (db.IsRecordChanged()) {
        db.SaveCurrentRecord();
        view.refreshHelpEntry();
    }

    // Proposed: the open database's folder, name and extension.
    const QString folder = db.basePath.left(db.basePath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = db.dataFileName;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot) : QString();

    // The dialog itself refuses a folder that is not writable.
    const FileChoice choice = SaveFileDialog(prompter, name, folder, kDatabase, extension, QString());
    if (choice.cancelled)
        return;

    // Copying the open data file onto itself does nothing.
    const QString separator = Separator(choice.folder);
    const QString target = choice.folder + separator + choice.fileName;
    if (target == db.dataFilePath())
        return;

    // The index is named after the chosen name without its last extension.
    const qsizetype lastDot = choice.fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = lastDot >= 0 ? choice.fileName.left(lastDot) : choice.fileName;
    const QString targetIndex = choice.folder + separator + stem + kIndexExtension;
    // A name ending in .WID would be its own index: the index written last
    // would replace the copied addresses.
    if (target.compare(targetIndex, Qt::CaseInsensitive) == 0) {
        prompter.inform(QStringLiteral("Achtung!") + kCrLf + QStringLiteral("Nichtzuläßige Datei-Endung!") + kCrLf +
                            choice.fileName + QStringLiteral(" kann nicht gespeichert werden."),
                        MsgIcon::Critical);
        return;
    }

    // An existing target stays until the finished copy takes its place.
    if (!PrepareTargetFile(db, target, choice.fileName, ExistingTarget::ReplaceByRename))
        return;

    ViewWaitCursor hourglass(view);
    db.showStatus(QStringLiteral("Speichern der Datei ") + choice.fileName);

    int err = 0;
    if (!WriteCopy(db, target, targetIndex, err))
        prompter.inform(QStringLiteral("Die gewünschte Datei kann nicht gespeichert werden!") + kCrLf +
                            SystemErrorText(err),
                        MsgIcon::Critical);

    db.RefreshFileStatus();
    db.showStatus(QString());
}

void NewDatabase(Database& db, LifecycleView& view)
{
    const FileChoice choice = SaveFileDialog(db.prompter(), QString(), db.folder, kDatabase, kDataExtension,
                                             QStringLiteral("Datei neu anlegen"));
    if (!choice.cancelled)
        OpenDatabase(db, view, choice.fileName, choice.folder);
}

void LoadDatabase(Database& db, LifecycleView& view)
{
    const FileChoice choice = OpenFileDialog(db.prompter(), kDatabase, kDataExtension, QString());
    if (!choice.cancelled)
        OpenDatabase(db, view, choice.fileName, choice.folder);
}

void OpenListedDatabase(Database& db, LifecycleView& view, const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    OpenDatabase(db, view, path.mid(slash + 1), path.left(slash + 1));
}

bool ImportAsciiDatabase(Database& db, LifecycleView& view, const QString& folder, const QString& fileName)
{
    Prompter& prompter = db.prompter();
    const QString separator = Separator(folder);
    const QString source = folder + separator + fileName;
    if (FileSizeText(source).toDouble() > db.freeSpace) {
        ShowNoSpace(prompter);
        return false;
    }

    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? fileName.left(dot) : fileName;
    const QString basePath = folder + separator + base;
    const QString target = basePath + kDataExtension;
    const QString targetName = base + kDataExtension;
    const QString staleIndex = basePath + kIndexExtension;
    if (!AcceptTarget(prompter, target))
        return false;
    const bool replacing = FileExists(target);
    if (replacing) {
        const bool overwrite = AskYesNo(prompter, targetName + QStringLiteral(" existiert schon!") + kCrLf +
                                                      QStringLiteral("Möchten Sie diese überschreiben?"));
        const bool readable = TestFileReadable(prompter, target);
        if (!overwrite || !readable)
            return false;
    }

    const auto fail = [&](int err) {
        prompter.inform(QStringLiteral("Fehler beim Import-Vorgang!") + kCrLf + SystemErrorText(err),
                        MsgIcon::Critical);
        return false;
    };

    ViewWaitCursor hourglass(view);
    db.showStatus(QStringLiteral("Importieren der Datenbank ") + targetName);

    // The new data file has the source's bytes at the same positions, every
    // block of 16384 bytes (the last one shorter) converted from code page
    // 850 to Windows-1252: exactly the source's size. It is written beside
    // the target and takes its name only when complete.
    constexpr qint64 kBlock = 16384;
    int err = 0;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        db.showStatus(QString());
        return fail(in.error() == QFileDevice::OpenError && !QFileInfo::exists(source) ? ENOENT
                                                                                       : (errno ? errno : EIO));
    }
    StagedFile staged;
    bool ok = staged.createBeside(target, err);
    QByteArray block(kBlock, '\0');
    while (ok) {
        const qint64 got = in.read(block.data(), kBlock);
        if (got < 0) {
            err = errno ? errno : EIO;
            ok = false;
        } else if (got == 0) {
            break;
        } else {
            ok = staged.append(OemToAnsi(QByteArrayView(block.constData(), got)), err);
        }
    }
    in.close();
    ok = ok && staged.flush(err) && staged.setMode(ReplacementMode(target), err);
    // A stale index of the name goes only when no target was replaced.
    if (ok && !replacing && FileExists(staleIndex) && SetFileAttributes(staleIndex, kAttrArchive) == 0)
        QFile::remove(staleIndex);
    ok = ok && staged.renameOver(target, err);
    if (!ok) {
        staged.discard();
        db.showStatus(QString());
        return fail(err);
    }
    staged.close();

    // The new data file is in place; open it before the old one goes.
    LockedFile handle = db.OpenDataFile(target);
    if (!handle.isOpen()) {
        db.showStatus(QString());
        return false;
    }
    EmptyIndex(db);
    db.CloseDataFileReadOnly();
    Database::CloseDataFile(db.dataFile);

    db.dataFile = std::move(handle);
    db.basePath = basePath;
    db.dataExtension = kDataExtension;
    db.dataFileName = targetName;
    view.setFileLabel(targetName);
    db.folder = folder + separator;
    view.setFolderLabel(folder + separator);
    RemoveLeftovers(db.basePath);

    LoadAndShow(db, view);
    db.RefreshFileStatus();
    db.showStatus(QString());
    return true;
}

void HeadlessView::setFileLabel(const QString& fileName)
{
    db_.dataFileName = fileName;
}

void HeadlessView::setFolderLabel(const QString& folder)
{
    db_.folder = folder;
}
