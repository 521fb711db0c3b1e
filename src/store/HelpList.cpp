/*
 * Keeps the help list sorted by collation key and updates it with as few address reads as it can.
 * A full refresh reads and sorts everything, a single change goes through remove, place and
 * insert, and an index change carries surviving entries to their new positions and merges in the
 * ones read again. These paths share a flag saying whether equal keys stand in position order, and
 * a lookup by position that makes binary search possible. Code that changes positions must rebuild
 * that lookup, or rows are no longer found.
 */
#include "HelpList.h"

#include "Charset.h"
#include "Database.h"

#include <algorithm>

namespace {

bool IsFill(char c)
{
    return c == ' ' || c == '\0';
}

} // namespace

const QString HelpList::kBlankText = QStringLiteral("®");

QString HelpList::entryText(QByteArrayView rawSegment)
{
    qsizetype n = rawSegment.size();
    // Only the tail is cut, so fill bytes between characters stay: "A", NUL, "B", space, NUL gives
    // n = 3.
    while (n > 0 && IsFill(rawSegment[n - 1]))
        --n;
    return n == 0 ? kBlankText : Ansi::Decode(rawSegment.first(n));
}

QString HelpList::entryText(const AddressRecord& record, int seg)
{
    return entryText(record.rawSegment(seg));
}

bool HelpList::RebuildLess(const Entry& a, const Entry& b)
{
    const int c = a.key.compare(b.key);
    return c < 0 || (c == 0 && a.position < b.position);
}

void HelpList::clear()
{
    entries_.clear();
    keyAt_.clear();
    hasEntry_.clear();
    rebuildOrder_ = true;
}

void HelpList::listed(const Entry& entry)
{
    // A position outside the range gets no mark, so rowOfPosition answers -1 for it.
    if (entry.position < 1 || entry.position > kMaxEntries)
        return;
    // The tables are allocated on the first listing, with slot 0 unused so that a position is its
    // own index.
    if (keyAt_.empty()) {
        keyAt_.resize(size_t(kMaxEntries) + 1);
        hasEntry_.assign(size_t(kMaxEntries) + 1, 0);
    }
    keyAt_[size_t(entry.position)] = entry.key;
    hasEntry_[size_t(entry.position)] = 1;
}

void HelpList::unlisted(int position)
{
    if (position >= 1 && position < int(hasEntry_.size()))
        hasEntry_[size_t(position)] = 0;
}

void HelpList::indexPositions()
{
    // The keys stay allocated; only the marks start afresh.
    std::fill(hasEntry_.begin(), hasEntry_.end(), 0);
    for (const Entry& e : entries_)
        listed(e);
}

void HelpList::RefreshFull(Database& db, int seg)
{
    clear();
    const int last = std::min(db.liveCount, kMaxEntries);
    if (last < 1)
        return;

    AddressBlock block;
    block.Load(db, 1, last);

    entries_.reserve(size_t(last));
    QString text = kBlankText; // a failed read repeats the text read before it
    for (int i = 1; i <= last; ++i) {
        if (const char* record = block.record(i))
            text = entryText(QByteArrayView(record + SegmentOffset(seg), kSegmentWidth));
        entries_.push_back(Entry{text, i, order_.key(text), db.indexTable[size_t(i)].recordNumber});
    }
    // Entries were appended in ascending position, so a stable sort by key alone gives the same
    // order as RebuildLess, and the flag set by clear() stays true.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.key.compare(b.key) < 0; });
    indexPositions();
}

HelpList::Entry HelpList::readEntry(Database& db, int seg, int position) const
{
    AddressRecord scratch; // stays blank when the read fails
    db.ReadAddress(position, scratch);
    Entry entry{entryText(scratch, seg), position, {}, db.indexTable[size_t(position)].recordNumber};
    entry.key = order_.key(entry.text);
    return entry;
}

void HelpList::removeRow(int row)
{
    if (row < 0 || row >= size())
        return;
    // The mark must go before the erase, while the entry can still be asked for its position.
    // Removing a row cannot put the others out of order, so rebuildOrder_ stays as it is.
    unlisted(entries_[size_t(row)].position);
    entries_.erase(entries_.begin() + row);
}

std::optional<HelpList::Pending> HelpList::placeSingle(Database& db, int seg, int position)
{
    if (position < 1 || position > kMaxEntries)
        return std::nullopt;
    Entry entry = readEntry(db, seg, position);
    // The search compares keys only, so it works even when ties are out of position order. With
    // keys A, B, B, C a new B gets row 3, behind both equals.
    const auto at = std::upper_bound(
        entries_.begin(), entries_.end(), entry.key,
        [](const GermanCollation::SortKey& k, const Entry& e) { return k.compare(e.key) < 0; });
    return Pending(int(at - entries_.begin()), std::move(entry));
}

std::optional<HelpList::Pending> HelpList::placeUpdated(Database& db, int seg, int position)
{
    if (position < 1 || position > std::min(db.liveCount, kMaxEntries))
        return std::nullopt;
    Entry entry = readEntry(db, seg, position);
    // This needs a list in rebuild order that no longer holds the old entry of this position.
    // Among equals at positions 2 and 7, position 5 lands between them.
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), entry, RebuildLess);
    return Pending(int(at - entries_.begin()), std::move(entry));
}

void HelpList::insert(Pending&& pending)
{
    // The row was counted when the entry was placed; a removal or insertion in between would make
    // it point to the wrong place.
    const auto at = entries_.begin() + pending.row_;
    // An entry stays in rebuild order only where it follows its equals of
    // lower positions and precedes those of higher ones.
    const Entry& e = pending.entry_;
    // Checking the two neighbours is enough to notice a break: position 5 put after an equal at 7
    // clears the flag. It is never set back to true here.
    if (at != entries_.begin() && (at - 1)->key.compare(e.key) == 0 && (at - 1)->position > e.position)
        rebuildOrder_ = false;
    if (at != entries_.end() && at->key.compare(e.key) == 0 && at->position < e.position)
        rebuildOrder_ = false;
    // The lookup takes its copy first, because e refers to the pending entry that is moved away
    // next.
    listed(e);
    entries_.insert(at, std::move(pending.entry_));
}

HelpList::Change HelpList::RefreshSingle(Database& db, int seg, int position)
{
    Change change;
    change.removedRow = rowOfPosition(position);
    removeRow(change.removedRow);
    if (auto pending = placeSingle(db, seg, position)) {
        change.insertedRow = pending->row();
        insert(std::move(*pending));
    }
    return change;
}

void HelpList::sortTiesByPosition()
{
    rebuildOrder_ = true;
    const size_t n = entries_.size();
    // The group of equal texts of each row (groups lie in one piece, in list
    // order); most are in position order already, and then nothing moves.
    std::vector<int> groupOf(n);
    std::vector<int> nextRow; // per group: its first row, then the next one to fill
    bool ordered = true;
    int highest = 0;
    for (size_t row = 0; row < n; ++row) {
        const Entry& e = entries_[row];
        // Comparing with the previous row alone finds the groups because the list is sorted by key
        // whatever the tie order.
        if (row == 0 || e.key.compare(entries_[row - 1].key) != 0)
            nextRow.push_back(int(row));
        else if (entries_[row - 1].position > e.position)
            ordered = false;
        groupOf[row] = int(nextRow.size()) - 1;
        highest = std::max(highest, e.position);
    }
    if (ordered)
        return;
    // The rows by position (a counting sort, stable for equal positions),
    // each then given the next place of its group: every group ends in
    // position order, the groups where they were. Linear in the length of
    // the list, and each entry is moved once, not swapped about.
    std::vector<int> start(size_t(std::max(highest, 0)) + 2, 0);
    const auto slot = [](int position) { return size_t(std::max(position, 0)); };
    for (const Entry& e : entries_)
        ++start[slot(e.position) + 1];
    // After the sums, start[p] is the number of entries with a position below p. Positions 3, 1, 3
    // give start[1] = 0 and start[3] = 1, so the rows are taken in the order 1, 0, 2.
    for (size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<int> byPosition(n);
    for (size_t row = 0; row < n; ++row)
        byPosition[size_t(start[slot(entries_[row].position)]++)] = int(row);
    std::vector<int> from(n); // the old row of each new row
    // Example: rows A at 5, B at 9, B at 3 are visited as 2, 0, 1. Row 2 takes place 1, row 0
    // place 0 and row 1 place 2, so from is 0, 2, 1.
    for (int row : byPosition)
        from[size_t(nextRow[size_t(groupOf[size_t(row)])]++)] = row;
    std::vector<Entry> sorted;
    sorted.reserve(n);
    for (int row : from)
        sorted.push_back(std::move(entries_[size_t(row)]));
    // The lookup needs no rebuild here, since it holds keys by position and no row numbers.
    entries_ = std::move(sorted);
}

HelpList::Change HelpList::Update(Database& db, int seg, int position)
{
    // Sorting comes before the row is looked up, because it can move rows and would make a row
    // number found earlier wrong.
    if (tiesOutOfOrder())
        sortTiesByPosition();
    Change change;
    change.removedRow = rowOfPosition(position);
    removeRow(change.removedRow);
    if (auto pending = placeUpdated(db, seg, position)) {
        change.insertedRow = pending->row();
        insert(std::move(*pending));
    }
    return change;
}

void HelpList::Resync(Database& db, int seg, const std::vector<int>& changedRecords)
{
    const int last = std::min(db.liveCount, kMaxEntries);
    // Record number → live position; a record named twice cannot be followed.
    std::vector<int> positionOf(size_t(kMaxEntries) + 2, 0);
    for (int i = 1; i <= last; ++i) {
        const int record = db.indexTable[size_t(i)].recordNumber;
        // Zero in positionOf means not live, so a nonzero slot reveals a record already seen.
        if (record < 1 || record > kMaxEntries + 1 || positionOf[size_t(record)] != 0)
            return RefreshFull(db, seg);
        positionOf[size_t(record)] = i;
    }
    std::vector<char> stale(positionOf.size(), 0);
    for (int record : changedRecords)
        if (record >= 1 && record < int(stale.size()))
            stale[size_t(record)] = 1;

    std::vector<char> kept(size_t(last) + 1, 0);
    std::erase_if(entries_, [&](Entry& e) {
        const bool known = e.record >= 1 && e.record < int(positionOf.size());
        const int position = known ? positionOf[size_t(e.record)] : 0;
        // The test for 0 must come first: it also covers record numbers outside the tables, which
        // would otherwise index stale out of range.
        if (position == 0 || stale[size_t(e.record)] || kept[size_t(position)])
            return true;
        e.position = position;
        kept[size_t(position)] = 1;
        return false;
    });
    // New positions can reverse equals, for instance when two records with the same text swap
    // places. The merge below needs this part in RebuildLess order.
    sortTiesByPosition();

    std::vector<Entry> added;
    // Positions without a kept entry cover both newly live addresses and those whose record was
    // marked stale.
    for (int i = 1; i <= last; ++i)
        if (!kept[size_t(i)])
            added.push_back(readEntry(db, seg, i));
    std::sort(added.begin(), added.end(), RebuildLess);
    const auto middle = entries_.size();
    entries_.insert(entries_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    std::inplace_merge(entries_.begin(), entries_.begin() + qsizetype(middle), entries_.end(), RebuildLess);
    indexPositions();
}

void HelpList::Reorganised(Database& db, int seg, const std::vector<int>& changedRecords)
{
    // Row k now stands for record k + 1, and Resync follows entries by record number, so the old
    // numbers must be replaced before it runs.
    for (size_t k = 0; k < entries_.size(); ++k)
        entries_[k].position = entries_[k].record = int(k) + 1;
    Resync(db, seg, changedRecords);
}

int HelpList::rowOfPosition(int position) const
{
    if (position < 1 || position >= int(hasEntry_.size()) || !hasEntry_[size_t(position)])
        return -1;
    // The stored key and the position together form the exact sort value of the entry, so the
    // binary search lands on it without reading its text.
    if (rebuildOrder_) {
        const Entry probe{QString(), position, keyAt_[size_t(position)]};
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), probe, RebuildLess);
        if (it != entries_.end() && it->position == position)
            return int(it - entries_.begin());
    }
    // With ties out of order the binary search could miss the entry, so the rows are scanned from
    // the top.
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [position](const Entry& e) { return e.position == position; });
    return it == entries_.end() ? -1 : int(it - entries_.begin());
}

std::vector<int> HelpList::positionsInListOrder() const
{
    std::vector<int> positions;
    positions.reserve(entries_.size());
    for (const Entry& e : entries_)
        positions.push_back(e.position);
    return positions;
}

void HelpList::renumber()
{
    // Only the position changes; record still names the record the entry was read from, which a
    // later Resync relies on.
    for (size_t k = 0; k < entries_.size(); ++k)
        entries_[k].position = int(k) + 1;
    // Every group of equal texts now counts up in list order.
    rebuildOrder_ = true;
    indexPositions();
}
