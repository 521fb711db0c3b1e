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
// The index's messages are added to outcome.
void LoadAndShow(Database& db, LifecycleView& view, Outcome& outcome, const IndexFileImage* index = nullptr)
{
    outcome.messages += (index ? db.LoadIndex(*index) : db.LoadIndexFile()).messages;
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

// "Achtung!" / "Nichtzuläßige Datei-Endung!" / what cannot be done.
Outcome WrongExtension(const QString& consequence)
{
    return Outcome::Failed(Lines({MessageText::kAttention, MessageText::kWrongExtension, consequence}));
}

// The question before an existing database file is replaced.
Question ReplaceQuestion(const QString& shownName)
{
    return {
        Lines({shownName + QStringLiteral(" existiert schon!"), QStringLiteral("Möchten Sie diese überschreiben?")})};
}

// The data file reopened (RefreshFileStatus), its failure's message added
// to outcome. The kind stays: what was done is done, and the data file is
// then closed (db.dataFile), as every later step sees.
void Reopen(Database& db, Outcome& outcome)
{
    outcome.messages += db.ReopenDataFile().messages;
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

Outcome OpenDatabase(Database& db, LifecycleView& view, const QString& fileName, const QString& folder)
{
    const QString notLoaded = fileName + QStringLiteral(" kann nicht geladen werden.");

    // Index and reorganisation files are no databases.
    if (fileName.contains(QStringLiteral(".WID"), Qt::CaseInsensitive) ||
        fileName.contains(QStringLiteral(".TMP"), Qt::CaseInsensitive))
        return WrongExtension(notLoaded);

    // The database folder must be writable (tested with its trailing '/').
    const QString separator = Separator(folder);
    if (const int err = TestFolderWritable(folder + separator); err != ErrNo::None)
        return Outcome::Ended(OutcomeKind::Protected,
                              Lines({MessageText::kAttention, MessageText::kMediumProtected, notLoaded}))
            .withError(err);

    // Base name up to the first period, extension from it, 4 characters.
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? fileName.left(dot) : fileName;
    const QString extension = dot >= 0 ? fileName.mid(dot, 4) : QString();
    const QString path = folder + separator + base + extension;

    // An existing file must be readable (and not locked elsewhere).
    if (FileExists(path)) {
        if (Outcome readable = CheckFileReadable(path); !readable)
            return readable;
        SetFileAttributes(path, kAttrArchive);
    }

    // Open and lock the new data file and read its index; on failure nothing
    // has changed. An index that cannot be read is a read error, not damage:
    // the database is not opened in the order of its file.
    Outcome outcome;
    LockedFile handle = db.OpenDataFile(path, outcome);
    if (!handle.isOpen())
        return outcome;
    const QString indexPath = folder + separator + base + kIndexExtension;
    IndexFileImage index;
    if (int err = 0; !Database::ReadIndexFile(indexPath, index, err))
        return Outcome::Failed(IndexUnreadableText(indexPath, err) + kCrLf + notLoaded)
            .withError(ErrorNumberFromErrno(err), SystemMessage(err));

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
    outcome.messages += db.WriteIndex().messages;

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

    LoadAndShow(db, view, outcome, &index);
    Reopen(db, outcome);
    db.showStatus(QString());
    return outcome;
}

Outcome OpenImportedDatabase(Database& db, LifecycleView& view, const QString& basePath)
{
    Outcome outcome;
    LockedFile handle = db.OpenDataFile(basePath + kDataExtension, outcome);
    if (!handle.isOpen())
        return outcome;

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

    LoadAndShow(db, view, outcome);
    Reopen(db, outcome);
    return outcome;
}

Outcome PrepareTargetFile(Database& db, const QString& target, const QString& shownName, const AskFn& ask,
                          ExistingTarget existing)
{
    if (Outcome accepted = CheckTarget(target); !accepted)
        return accepted;
    const double needed = double(db.entryCount) * kRoomPerAddress;
    double available = db.freeSpace;

    if (!FileExists(target))
        return available < needed ? NoSpaceOutcome() : Outcome::Done();

    if (Outcome readable = CheckFileReadable(target); !readable)
        return readable;
    available += double(QFileInfo(target).size());
    if (available < needed)
        return NoSpaceOutcome();
    if (!ask(ReplaceQuestion(shownName)))
        return Outcome::Ended(OutcomeKind::Declined);
    if (Outcome readable = CheckFileReadable(target); !readable)
        return readable;
    // A file that could not be made writable or deleted would be written
    // over in place and keep whatever lies beyond the new end: the caller
    // must not go on. Nothing more is said, as it always was.
    if (SetFileAttributes(target, kAttrArchive) != 0)
        return Outcome::Ended(OutcomeKind::Failed);
    if (existing == ExistingTarget::Delete && !QFile::remove(target))
        return Outcome::Ended(OutcomeKind::Failed);
    return Outcome::Done();
}

Outcome CopyDatabase(Database& db, LifecycleView& view)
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
        return Outcome::Ended(OutcomeKind::Declined);

    // Copying the open data file onto itself does nothing.
    const QString separator = Separator(choice.folder);
    const QString target = choice.folder + separator + choice.fileName;
    if (target == db.dataFilePath())
        return Outcome::Ended(OutcomeKind::Declined);

    // The index is named after the chosen name without its last extension.
    const qsizetype lastDot = choice.fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = lastDot >= 0 ? choice.fileName.left(lastDot) : choice.fileName;
    const QString targetIndex = choice.folder + separator + stem + kIndexExtension;
    // A name ending in .WID would be its own index: the index written last
    // would replace the copied addresses.
    if (target.compare(targetIndex, Qt::CaseInsensitive) == 0)
        return WrongExtension(choice.fileName + QStringLiteral(" kann nicht gespeichert werden."));

    // An existing target stays until the finished copy takes its place.
    if (Outcome prepared = PrepareTargetFile(db, target, choice.fileName, AskThrough(prompter),
                                             ExistingTarget::ReplaceByRename);
        !prepared)
        return prepared;

    ViewWaitCursor hourglass(view);
    db.showStatus(MessageText::SavingFileStatus(choice.fileName));

    Outcome outcome;
    if (int err = 0; !WriteCopy(db, target, targetIndex, err))
        outcome = FileNotSavedOutcome(err);
    else
        outcome.file = target;

    Reopen(db, outcome);
    db.showStatus(QString());
    return outcome;
}

Outcome NewDatabase(Database& db, LifecycleView& view)
{
    const FileChoice choice = SaveFileDialog(db.prompter(), QString(), db.folder, kDatabase, kDataExtension,
                                             QStringLiteral("Datei neu anlegen"));
    if (choice.cancelled)
        return Outcome::Ended(OutcomeKind::Declined);
    return OpenDatabase(db, view, choice.fileName, choice.folder);
}

Outcome LoadDatabase(Database& db, LifecycleView& view)
{
    const FileChoice choice = OpenFileDialog(db.prompter(), kDatabase, kDataExtension, QString());
    if (choice.cancelled)
        return Outcome::Ended(OutcomeKind::Declined);
    return OpenDatabase(db, view, choice.fileName, choice.folder);
}

Outcome OpenListedDatabase(Database& db, LifecycleView& view, const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return OpenDatabase(db, view, path.mid(slash + 1), path.left(slash + 1));
}

Outcome ImportAsciiDatabase(Database& db, LifecycleView& view, const QString& folder, const QString& fileName,
                            const AskFn& ask)
{
    const QString separator = Separator(folder);
    const QString source = folder + separator + fileName;
    if (FileSizeText(source).toDouble() > db.freeSpace)
        return NoSpaceOutcome();

    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? fileName.left(dot) : fileName;
    const QString basePath = folder + separator + base;
    const QString target = basePath + kDataExtension;
    const QString targetName = base + kDataExtension;
    const QString staleIndex = basePath + kIndexExtension;
    if (Outcome accepted = CheckTarget(target); !accepted)
        return accepted;
    const bool replacing = FileExists(target);
    if (replacing) {
        // The in-use check follows the answer either way, its message too.
        const bool overwrite = ask(ReplaceQuestion(targetName));
        if (Outcome readable = CheckFileReadable(target); !readable)
            return readable;
        if (!overwrite)
            return Outcome::Ended(OutcomeKind::Declined);
    }

    const auto fail = [](int err) {
        return Outcome::Failed(Lines({QStringLiteral("Fehler beim Import-Vorgang!"), SystemErrorText(err)}))
            .withError(ErrorNumberFromErrno(err), SystemMessage(err));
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
    Outcome outcome;
    LockedFile handle = db.OpenDataFile(target, outcome);
    if (!handle.isOpen()) {
        db.showStatus(QString());
        return outcome;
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

    LoadAndShow(db, view, outcome);
    Reopen(db, outcome);
    outcome.file = target;
    db.showStatus(QString());
    return outcome;
}

void HeadlessView::setFileLabel(const QString& fileName)
{
    db_.dataFileName = fileName;
}

void HeadlessView::setFolderLabel(const QString& folder)
{
    db_.folder = folder;
}
