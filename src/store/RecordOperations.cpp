#include "RecordOperations.h"

#include "Charset.h"
#include "Database.h"
#include "FileHelpers.h"
#include "Lifecycle.h"
#include "PromptedDialogs.h"
#include "Prompter.h"

#include <array>
#include <vector>

namespace {

const QString kUpdatingHelpList = QStringLiteral("Aktualisieren der Hilfsliste...");

// The room check before a new address: a failure with the message when it
// may not be added.
Outcome RoomForNewAddress(const Database& db)
{
    if (db.freeSpace < kRoomPerAddress && db.entryCount == db.liveCount)
        return NoSpaceOutcome();
    if (db.entryCount >= kMaxEntries)
        return Outcome::Failed(QStringLiteral("Maximale Datensatz-Anzahl erreicht!"));
    return Outcome::Done();
}

enum class NewAddress { Blank, CopyOfShown };

Outcome AddAddress(Database& db, LifecycleView& view, NewAddress kind)
{
    if (Outcome room = RoomForNewAddress(db); !room)
        return room;
    ViewWaitCursor hourglass(view);
    // The help list ends as a full rebuild would leave it; only the saved and
    // the new address have changed.
    std::vector<int> changed;
    if (db.IsRecordChanged()) {
        // Flushed together with the new address, in AddRecordSlot's save.
        db.SaveCurrentRecordWithNext();
        // The copy's update below brings the entry up to date as well.
        if (kind == NewAddress::Blank)
            view.refreshHelpEntry();
        else
            changed.push_back(db.currentPosition);
    }
    if (kind == NewAddress::Blank)
        db.clearCurrent();
    db.AddRecordSlot();
    db.indexChanged = true;
    changed.push_back(db.currentPosition);

    db.showStatus(kUpdatingHelpList);
    view.updateHelpEntries(changed);
    view.focusFirstSegment();
    db.showStatus(QString());
    return Outcome::Done();
}

void Swap(Database& db, int a, int b)
{
    IndexEntry& cell = db.scratchTable[1];
    cell = db.indexTable[size_t(a)];
    db.indexTable[size_t(a)] = db.indexTable[size_t(b)];
    db.indexTable[size_t(b)] = cell;
}

// Segments followed directly by the next one in the search text: the three
// company lines read as one, and nothing follows the note.
bool BlankAfter(int seg)
{
    return seg != int(AdrSeg::Firma1) && seg != int(AdrSeg::Firma2) && seg != int(AdrSeg::Notiz);
}

// Windows-1252 bytes as the characters a case-insensitive comparison sees:
// each one's simple case folding, the way QString compares without regard to
// case (one character for one, so "ß" stays "ß").
const std::array<char16_t, 256>& FoldedCodePage()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = Ansi::DecodeChar(char(b)).toCaseFolded().unicode();
        return t;
    }();
    return table;
}

QString Folded(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded)
        c = c.toCaseFolded();
    return folded;
}

// The text an address is searched in: the fifteen segments in display order,
// each at its full width of 30 characters, separated as BlankAfter says, in
// their case folding. Written into text (kept from record to record); false
// when the address is nothing but blanks.
bool FoldedSearchText(const AddressRecord& record, QString& text)
{
    const std::array<char16_t, 256>& fold = FoldedCodePage();
    text.resize(kSegmentCount * (kSegmentWidth + 1) - 3);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    bool blank = true;
    for (int seg = 0; seg < kSegmentCount; ++seg) {
        const char* in = record.bytes.data() + SegmentOffset(seg);
        for (int i = 0; i < kSegmentWidth; ++i) {
            blank = blank && in[i] == ' ';
            *out++ = fold[static_cast<unsigned char>(in[i])];
        }
        if (BlankAfter(seg))
            *out++ = u' ';
    }
    return !blank;
}

} // namespace

Outcome InsertRecord(Database& db, LifecycleView& view)
{
    return AddAddress(db, view, NewAddress::Blank);
}

Outcome CopyRecord(Database& db, LifecycleView& view)
{
    return AddAddress(db, view, NewAddress::CopyOfShown);
}

void SortByStatus(Database& db, int lo, int hi)
{
    // Quicksort on the status byte. The second recursive call is the loop
    // around the body; the steps and their order are those of the recursion.
    for (;;) {
        int i = lo;
        int j = hi;
        const std::uint8_t pivot = db.indexTable[size_t(lo / 2 + hi / 2)].status;
        do {
            while (i <= db.entryCount && db.indexTable[size_t(i)].status < pivot)
                ++i;
            // Position 0 is never used; its empty status stops the scan there.
            while (j > 0 && db.indexTable[size_t(j)].status > pivot)
                --j;
            if (j >= i) {
                Swap(db, i, j);
                ++i;
                --j;
            }
        } while (j >= i);
        if (lo < j)
            SortByStatus(db, lo, j);
        if (i >= hi)
            return;
        lo = i;
    }
}

Outcome DeleteRecord(Database& db, LifecycleView& view, const AskFn& ask)
{
    if (!ask({Lines({QStringLiteral("Möchten Sie den aktuellen"), QStringLiteral("Datensatz wirklich löschen?")})}))
        return Outcome::Ended(OutcomeKind::Declined);
    // Records written here, for the help list's update.
    std::vector<int> changed;
    const auto recordAt = [&db](int position) {
        return position >= 1 && position <= kMaxEntries ? int(db.indexTable[size_t(position)].recordNumber) : 0;
    };
    if (db.IsRecordChanged()) {
        db.SaveCurrentRecord();
        changed.push_back(recordAt(db.currentPosition));
    }

    if (db.currentPosition >= 1 && db.currentPosition <= db.entryCount)
        db.indexTable[size_t(db.currentPosition)].status = IndexEntry::kDeleted;
    db.currentPosition = 1;
    db.liveCount -= 1;

    if (db.liveCount <= 0) {
        // The only address: it stays, blank, under its own record number.
        db.liveCount = 1;
        db.clearCurrent();
        db.SaveCurrentRecord();
        changed.push_back(recordAt(1));
    } else {
        db.ShowRecord();
    }
    db.showLiveCount();
    db.showScrollRange();

    db.showStatus(kUpdatingHelpList);
    SortByStatus(db, 1, db.entryCount);
    view.resyncHelpList(changed);
    db.ShowRecord();
    db.indexChanged = true;
    db.showStatus(QString());
    return Outcome::Done();
}

Outcome RestoreDeleted(Database& db, LifecycleView& view, const AskFn& ask)
{
    if (!ask({Lines({QStringLiteral("Möchten Sie die als gelöscht markier-"),
                     QStringLiteral("ten Datensätze wiederherstellen?")})}))
        return Outcome::Ended(OutcomeKind::Declined);
    std::vector<int> changed;
    if (db.IsRecordChanged()) {
        db.SaveCurrentRecord();
        if (db.currentPosition >= 1 && db.currentPosition <= kMaxEntries)
            changed.push_back(db.indexTable[size_t(db.currentPosition)].recordNumber);
    }

    for (int k = 1; k <= db.entryCount; ++k)
        db.indexTable[size_t(k)].status = IndexEntry::kLive;
    db.liveCount = db.entryCount;
    // The count label also disables "&Reorganisation" and "Datensätze &retten".
    db.showLiveCount();
    db.showScrollRange();

    db.currentPosition = 1;
    view.resyncHelpList(changed);
    db.ShowRecord();
    db.indexChanged = true;
    return Outcome::Done();
}

Outcome SearchRecord(Database& db, LifecycleView& view, const std::function<std::optional<QString>()>& askSearchTerm)
{
    const std::optional<QString> term = askSearchTerm ? askSearchTerm() : std::nullopt;
    if (!term)
        return Outcome::Ended(OutcomeKind::Declined);
    const QString& query = *term;

    if (db.IsRecordChanged()) {
        db.SaveCurrentRecord();
        view.refreshHelpEntry();
    }

    int first = db.currentPosition + 1;
    if (first >= db.liveCount)
        first = 1;

    // The addresses are read into a scratch record: a search that finds
    // nothing leaves currentRecord as it was. An address that cannot be read
    // is passed over.
    // Both sides are case-folded once, so each address is compared exactly.
    const QString folded = Folded(query);
    AddressRecord scratch;
    QString text;
    for (int p = first; p <= db.liveCount; ++p) {
        db.showStatus(QStringLiteral("Datensatz ") + QString::number(p));
        if (!db.ReadAddress(p, scratch))
            continue;
        if (FoldedSearchText(scratch, text) && text.contains(folded)) {
            db.currentPosition = p;
            db.ShowRecord();
            db.showStatus(QString());
            return Outcome::Done();
        }
    }

    db.showStatus(QString());
    return Outcome::Ended(OutcomeKind::Declined, QStringLiteral("»") + query + QStringLiteral("« nicht gefunden!"),
                          MsgIcon::Information);
}
