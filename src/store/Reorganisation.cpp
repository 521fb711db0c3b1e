#include "Reorganisation.h"

#include "StagedFile.h"

#include "Charset.h"
#include "Database.h"
#include "FileHelpers.h"
#include "FileReplacement.h"
#include "HelpList.h"
#include "Lifecycle.h"
#include "PromptedDialogs.h"
#include "Prompter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kTempExtension = QStringLiteral(".TMP");
const QString kAsciiExtension = QStringLiteral(".DBK");
const QString kAsciiIndexExtension = QStringLiteral(".IDX");

// Records read from the data file at a time: just under 1 MiB.
constexpr int kReadBlockRecords = (1 << 20) / kRecordSize;
// The block in which the ASCII copy is read, converted and written: small
// enough to stay in the processor's cache from the read to the write, and
// the same memory for every block (no fresh pages to fault in).
constexpr qsizetype kAsciiBlock = 256 << 10;

// True when positions holds each of 1..count exactly once.
bool IsPermutation(const std::vector<int>& positions, int count)
{
    if (int(positions.size()) != count)
        return false;
    std::vector<char> seen(size_t(count) + 1, 0);
    for (const int p : positions) {
        if (p < 1 || p > count || seen[size_t(p)])
            return false;
        seen[size_t(p)] = 1;
    }
    return true;
}

// The positions whose addresses the reorganised data file holds, in their new
// order: the shown help list's order, else every position not marked deleted
// in position order. A help list that does not list every live position once
// (it is rebuilt after every change, so it always should) is not followed:
// an address it missed would be gone for good.
std::vector<int> NewOrder(const Database& db, const HelpList* shown)
{
    if (shown) {
        std::vector<int> positions = shown->positionsInListOrder();
        if (IsPermutation(positions, db.liveCount))
            return positions;
    }
    std::vector<int> positions;
    positions.reserve(size_t(db.liveCount));
    for (int k = 1; k <= db.entryCount; ++k) {
        if (!db.indexTable[size_t(k)].isDeleted())
            positions.push_back(k);
    }
    return positions;
}

// The check before the .TMP is written: the room the live addresses need
// against the free space shown plus a leftover .TMP of an interrupted run,
// which must be readable and is deleted without a question.
Outcome PrepareTempFile(Database& db, const QString& temp)
{
    const double needed = double(db.liveCount) * kRoomPerAddress;
    double available = db.freeSpace;
    // A link another user planted under that name is no leftover of ours:
    // it is removed itself, nothing it names is read or changed.
    const bool planted = IsForeignLink(temp);
    const bool leftover = !planted && FileExists(temp);
    if (planted && ::unlink(QFile::encodeName(temp).constData()) != 0 && errno != ENOENT)
        return FileNotSavedOutcome(errno);
    if (leftover) {
        if (Outcome readable = CheckFileReadable(temp); !readable)
            return readable;
        available += double(QFileInfo(temp).size());
    }
    if (available < needed)
        return NoSpaceOutcome();
    if (leftover) {
        SetFileAttributes(temp, kAttrArchive);
        if (!QFile::remove(temp) && FileExists(temp))
            return FileNotSavedOutcome(EACCES);
    }
    return Outcome::Done();
}

// The reorganised data file, written as basePath.TMP:
//
//   offset           size  meaning
//   450 × (k − 1)    450   record k, k ≤ n: the address of the k-th position
//                          of the new order (n positions), read from the data file
//   450 × (n + j − 1) 450  record n + j: the data file's j-th record after the
//                          index (beyond the first 20000), unchanged
//
// A record the data file holds only in part is completed with spaces, one
// it does not hold at all is written as spaces (blanked is then set). The
// .TMP gets the permission bits of the data file it replaces.
bool WriteTempFile(Database& db, StagedFile& temp, const QString& tempPath, const std::vector<int>& order, int beyond,
                   bool& blanked, int& err)
{
    struct stat old { };
    const mode_t mode = ::stat(QFile::encodeName(db.dataFilePath()).constData(), &old) == 0 ? (old.st_mode & 07777)
                                                                                            : mode_t(0666);
    if (!temp.createAt(tempPath, mode, err))
        return false;
    temp.setMode(mode, err); // the umask may have taken bits away; not worth failing for
    err = 0;

    // The records the new order names and those after the index, read in
    // large blocks from the start of the data file up to the highest of them.
    int highest = beyond > 0 ? db.entryCount + beyond : 0;
    for (const int p : order) {
        const int record = db.indexTable[size_t(p)].recordNumber;
        if (record < 1) {
            err = EINVAL;
            return false;
        }
        highest = std::max(highest, record);
    }
    QByteArray source(qsizetype(highest) * kRecordSize, ' ');
    for (int first = 1; first <= highest; first += kReadBlockRecords) {
        const int count = std::min(kReadBlockRecords, highest - first + 1);
        const qint64 offset = qint64(first - 1) * kRecordSize;
        const qint64 got = db.dataFile.readSome(offset, source.data() + offset, qint64(count) * kRecordSize);
        if (got < 0) {
            err = db.dataFile.systemError();
            return false;
        }
        if (got < qint64(count) * kRecordSize) {
            // The rest stays spaces.
            blanked = got <= qint64(highest - first) * kRecordSize;
            break;
        }
    }

    QByteArray image(qsizetype(order.size() + size_t(beyond)) * kRecordSize, Qt::Uninitialized);
    for (size_t k = 0; k < order.size(); ++k) {
        const int record = db.indexTable[size_t(order[k])].recordNumber;
        std::copy_n(source.constData() + qsizetype(record - 1) * kRecordSize, kRecordSize,
                    image.data() + qsizetype(k) * kRecordSize);
    }
    std::copy_n(source.constData() + qsizetype(db.entryCount) * kRecordSize, qsizetype(beyond) * kRecordSize,
                image.data() + qsizetype(order.size()) * kRecordSize);
    return temp.writeAt(0, image.constData(), image.size(), err) && temp.flush(err);
}

// An index file the data file about to be renamed into place would trust
// (its entry count equals the new entry count) belongs to the old data file:
// it would give the new records the order and deletion marks of the old ones.
// It is removed before the rename; without an index the new data file opens
// in record order, which is its order. True when there was one.
bool RemoveMisleadingIndex(const Database& db, int newEntries, int& err)
{
    const QString index = db.indexFilePath();
    if (!FileExists(index) || RoundedCount(QFileInfo(index).size(), kIndexEntrySize) != newEntries)
        return false;
    SetFileAttributes(index, kAttrArchive);
    if (!QFile::remove(index) && FileExists(index))
        err = EACCES;
    return true;
}

} // namespace

Outcome Reorganise(Database& db, LifecycleView& view, const AskFn& ask, const ReorganiseProbe& probe)
{
    // The help list may still show the text before this save.
    int savedPosition = 0;
    if (db.IsRecordChanged()) {
        db.SaveCurrentRecord();
        savedPosition = db.currentPosition;
    }
    if (db.liveCount > kMaxEntries)
        return Outcome::Ended(OutcomeKind::Declined);
    if (!ask({Lines({QStringLiteral("Möchten Sie die als gelöscht markier-"),
                     QStringLiteral("ten Datensätze endgültig entfernen?")})}))
        return Outcome::Ended(OutcomeKind::Declined);

    const QString tempPath = db.basePath + kTempExtension;
    if (Outcome prepared = PrepareTempFile(db, tempPath); !prepared)
        return prepared;

    ViewWaitCursor hourglass(view);
    db.showStatus(QStringLiteral("Entfernen gelöschter Datensätze"));
    auto step = [&probe](ReorganiseStep at) { return probe ? probe(at) : 0; };

    // The data file is replaced in one rename once the .TMP is complete and on
    // the disk. Whenever the program stops, the disk holds either the old data
    // file with its index, or the new one: the old index file names more
    // entries than it has records, so it is not trusted and the index is built
    // in record order, which is the new order (RemoveMisleadingIndex sees to
    // the one case where the counts would match). The index file itself
    // follows at its next writing moment.
    //
    // The records after the index (those of a data file beyond the first
    // 20000) follow the live addresses unchanged; as many of them as there
    // is room for in the index become entries of their own.
    const HelpList* shown = view.shownHelpList();
    const std::vector<int> order = NewOrder(db, shown);
    const int beyond = db.recordsBeyondIndex();
    const int newCount = int(std::min<qint64>(qint64(order.size()) + beyond, kMaxEntries));
    StagedFile temp;
    int err = 0;
    bool indexRemoved = false;
    bool blanked = false;
    bool replaced = !order.empty() && WriteTempFile(db, temp, tempPath, order, beyond, blanked, err);
    if (replaced)
        err = step(ReorganiseStep::TempWritten);
    if (replaced && err == 0)
        indexRemoved = RemoveMisleadingIndex(db, newCount, err);
    if (replaced && err == 0)
        err = step(ReorganiseStep::BeforeRename);
    replaced = replaced && err == 0 && temp.renameOver(db.dataFilePath(), err);

    Outcome outcome;
    if (replaced) {
        step(ReorganiseStep::Renamed);
        // The old data file's lock is given up only now that the new file,
        // locked by temp, has its name: no other program gets in between.
        Database::CloseDataFile(db.dataFile);
        temp.close();
        db.dataFile = db.OpenDataFile(db.dataFilePath(), outcome);
        // The new file is in place whatever the reopening says.
        outcome.kind = OutcomeKind::Done;

        for (int k = newCount + 1; k <= db.entryCount; ++k)
            db.indexTable[size_t(k)] = IndexEntry{};
        db.entryCount = db.liveCount = newCount;
        for (int k = 1; k <= newCount; ++k)
            db.indexTable[size_t(k)] = IndexEntry::Live(k);
        db.indexChanged = true;

        // A help list whose order the new file took follows it: the k-th
        // entry names position and record k now. The address saved just
        // before is read again, and so are the records after the live ones.
        // Blanked records read differently than they were listed, and a list
        // whose order was not taken has nothing to follow: rebuilt.
        if (shown && !blanked && order == shown->positionsInListOrder()) {
            std::vector<int> changedRecords;
            if (const auto at = std::find(order.begin(), order.end(), savedPosition); at != order.end())
                changedRecords.push_back(int(at - order.begin()) + 1);
            view.helpListReorganised(changedRecords);
        } else {
            view.fillHelpList();
        }
        db.currentPosition = 1;
        db.ShowRecord();
        // The count label also disables "&Reorganisation" and "Datensätze &retten".
        db.showLiveCount();
        db.showScrollRange();
    } else {
        // The data file and the index in memory are as they were; an index
        // file removed above is written again at the next writing moment.
        if (indexRemoved)
            db.indexChanged = true;
        // A reorganisation without a live address has nothing to write: it
        // ends quietly, as it always has.
        outcome = err != 0 ? FileNotSavedOutcome(err) : Outcome::Ended(OutcomeKind::Declined);
    }

    outcome.messages += db.ReopenDataFile().messages;
    db.showStatus(QString());
    return outcome;
}

void SortByHelpList(Database& db, LifecycleView& view, const QString& criterion)
{
    if (db.IsRecordChanged()) {
        db.SaveCurrentRecord();
        view.refreshHelpEntry();
    }
    const HelpList* list = view.shownHelpList();
    if (!list || db.liveCount > kMaxEntries)
        return;
    // The entries of the list's positions are put at 1..n: a list that does
    // not name each of 1..n once would lose some and name others twice.
    const std::vector<int> positions = list->positionsInListOrder();
    const int n = int(positions.size());
    if (n > db.entryCount || !IsPermutation(positions, n))
        return;

    ViewWaitCursor hourglass(view);
    db.showStatus(QStringLiteral("Sortieren der Datenbank - Kriterium: ") + criterion);
    for (int k = 0; k < n; ++k)
        db.scratchTable[size_t(k) + 1] = db.indexTable[size_t(positions[size_t(k)])];
    view.renumberHelpList();
    std::copy_n(db.scratchTable.begin() + 1, n, db.indexTable.begin() + 1);

    db.indexChanged = true;
    db.currentPosition = 1;
    db.ShowRecord();
    db.showStatus(QString());
}

Outcome SaveAsciiCopy(Database& db, LifecycleView& view, const AskFn& ask)
{
    if (db.IsRecordChanged()) {
        db.SaveCurrentRecord();
        view.refreshHelpEntry();
    }

    const QString target = db.basePath + kAsciiExtension;
    const QString name = QFileInfo(target).fileName();
    const QString targetIndex = db.basePath + kAsciiIndexExtension;
    // An existing .DBK stays until the finished one is renamed over it.
    if (Outcome prepared = PrepareTargetFile(db, target, name, ask, ExistingTarget::ReplaceByRename); !prepared)
        return prepared;

    db.showStatus(MessageText::SavingFileStatus(name));

    // The ASCII copy (.DBK), written beside the target:
    //
    //   offset           size  meaning
    //   450 × (n − 1)    450   record n: the data file's record n in code page
    //                          850, for every record number n named by index
    //                          entries 1..entryCount (deleted entries included)
    //                          and every record after the index (those beyond
    //                          the first 20000)
    //
    // A record the data file holds only in part is completed with spaces;
    // a record number no entry names stays NUL bytes, as in a file that grew
    // over a gap (DataFileImage). The image is read, converted in place and
    // appended a block at a time through one buffer of kAsciiBlock bytes
    // that every block reuses. The index (.IDX) is entries 1..entryCount
    // in the .WID layout, unconverted, written beside its target too. Both
    // take their names only when both are complete, the .IDX first
    // (PlaceDataWithIndex), so a .DBK never stands beside an .IDX of another
    // save.
    //
    // The .IDX is written first and sent on its way to the disk, so that
    // the flush of the .DBK at the end carries it along and the flush of
    // the .IDX after it has next to nothing left to wait for.
    StagedFile staged;
    StagedFile stagedIndex;
    int err = 0;
    DataFileImage image;
    bool ok = image.begin(db, err);
    if (ok) {
        const QByteArray indexBytes = EncodeIndexEntries(db.indexTable, 1, db.entryCount);
        ok = stagedIndex.createBeside(targetIndex, err) &&
             stagedIndex.writeAt(0, indexBytes.constData(), indexBytes.size(), err);
        if (ok)
            stagedIndex.startWriting();
    }
    if (ok) {
        db.showStatus(QStringLiteral("Konvertierung in den ASCII-Zeichensatz..."));
        ok = staged.createBeside(target, err);
        constexpr int kBlockRecords = int(kAsciiBlock / kRecordSize);
        const std::unique_ptr<char[]> block(new char[size_t(kBlockRecords) * kRecordSize]);
        for (int first = 1; ok && first <= image.records(); first += kBlockRecords) {
            const int count = std::min(kBlockRecords, image.records() - first + 1);
            const qsizetype n = qsizetype(count) * kRecordSize;
            ok = image.read(db, first, count, block.get(), err);
            if (ok) {
                AnsiToOemInPlace(block.get(), n);
                ok = staged.append(block.get(), n, err);
            }
        }
    }
    ok = ok && staged.flush(err) && staged.setMode(ReadOnlyMode(), err) && stagedIndex.flush(err) &&
         stagedIndex.setMode(ReadOnlyMode(), err) && PlaceDataWithIndex(staged, target, stagedIndex, targetIndex, err);
    staged.close();
    stagedIndex.close();

    Outcome outcome;
    if (ok) {
        outcome = Outcome::Done(
            Lines({QStringLiteral("Die aktuelle Datenbank konnte als"), name + QStringLiteral(" (ASCII-Zeichensatz)"),
                   QStringLiteral("gespeichert werden!")}));
        outcome.file = target;
    } else {
        outcome = FileNotSavedOutcome(err);
    }

    outcome.messages += db.ReopenDataFile().messages;
    db.showStatus(QString());
    return outcome;
}
