#pragma once
// The entries of the help list: for every live address the text of one chosen
// segment, with the address's index position as the hidden item data, kept in
// GermanCollation. The main window shows them in a list view; the database sort
// takes their order.
//
// Entry text: the segment's 30 stored bytes without trailing spaces (leading
// spaces stay); a segment holding nothing but spaces and NUL bytes shows "®".
// NUL bytes never come from typing (they are the fill of a data file that
// grew over a gap), so trailing NULs are dropped like trailing spaces.

#include "AddressRecord.h"
#include "GermanCollation.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

class Database;

class HelpList {
public:
    // The text shown for a segment without text.
    static const QString kBlankText; // "®"

    // What a single refresh changed, for a list model: first the row removed
    // (−1 for none), then the row inserted into the list as it was after the
    // removal (−1 for none).
    struct Change {
        int removedRow = -1;
        int insertedRow = -1;
    };

    static QString entryText(const AddressRecord& record, int seg);
    static QString entryText(QByteArrayView rawSegment);

    // Rebuilds the list from positions 1..liveCount (at most 20000). Reads the
    // data file in large blocks; the shown address is not touched. An address
    // that cannot be read (its record lies beyond the end of the data file, or
    // the read fails) is listed with the text of the address read before it,
    // "®" when there is none.
    void RefreshFull(Database& db, int seg);
    // Replaces the entry of one position: removes the first entry from the top
    // whose item data is position (if any), reads that address and inserts its
    // entry at its sorted place, after entries with an equal text. A position
    // outside 1..20000 is not listed again; a failed read lists "®".
    Change RefreshSingle(Database& db, int seg, int position);

    // The updates that leave the list exactly as RefreshFull would build it
    // now, without reading the other addresses again. Each needs the list to
    // show the current criterion seg.
    //
    // The entry of one position, after that address was saved or added
    // without any other position changing: removed, and listed again (when
    // the position is live) at the place a full rebuild gives it. Equal texts
    // stand in position order there; an entry that RefreshSingle put after
    // its equals out of that order is first moved back (tie groups sorted by
    // position once).
    Change Update(Database& db, int seg, int position);
    // After the index changed its order or its live range (deletion with the
    // status sort, restoring): every entry follows its record to the record's
    // new position, entries of records no longer live go, live positions
    // without an entry and the records in changedRecords (written since the
    // list was built) are read and listed, and the tie groups are put into
    // position order. An index that names a record twice is rebuilt in full.
    void Resync(Database& db, int seg, const std::vector<int>& changedRecords);
    // After the reorganisation wrote the live addresses in list order (entry
    // k is record and position k + 1 now): each entry takes its new number,
    // the records in changedRecords are read again, positions without an
    // entry (records that followed the index) are read and listed.
    void Reorganised(Database& db, int seg, const std::vector<int>& changedRecords);

    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    const QString& text(int row) const { return entries_[size_t(row)].text; }
    int position(int row) const { return entries_[size_t(row)].position; }
    // The first row from the top whose item data is position, −1 for none.
    int rowOfPosition(int position) const;
    void clear();

    // The steps of RefreshSingle and Update one at a time, for a list model
    // that announces each row it removes and inserts: removeRow(the row of
    // the position), then placeSingle / placeUpdated give the new entry and
    // its row (none when the position is not listed again), insert puts it
    // there. Before placeUpdated, sortTiesByPosition() when tiesOutOfOrder().
    class Pending;
    void removeRow(int row);
    std::optional<Pending> placeSingle(Database& db, int seg, int position);
    std::optional<Pending> placeUpdated(Database& db, int seg, int position);
    void insert(Pending&& pending);
    bool tiesOutOfOrder() const { return !rebuildOrder_; }
    // Sorts every group of equal texts by position: the list is then in the
    // order of a full rebuild.
    void sortTiesByPosition();

    // For the database sort: the item data of every entry in list order, and
    // the renumbering that follows it (entry k gets item data k + 1).
    std::vector<int> positionsInListOrder() const;
    void renumber();

    const GermanCollation& order() const { return order_; }

private:
    struct Entry {
        QString text;
        int position;
        GermanCollation::SortKey key;
        int record = 0; // the record number the entry was read from
    };
    // The order of a full rebuild: by text, equal texts by position.
    static bool RebuildLess(const Entry& a, const Entry& b);
    Entry readEntry(Database& db, int seg, int position) const;
    // The by-position lookup rebuilt from entries_.
    void indexPositions();
    void listed(const Entry& entry);
    void unlisted(int position);

    GermanCollation order_;
    std::vector<Entry> entries_;
    // Entries are in the order of a full rebuild (RefreshSingle may put one
    // after its equals out of position order).
    bool rebuildOrder_ = true;
    // By position: the key of its entry, and whether it has one; a row is
    // then found by binary search while rebuildOrder_ holds.
    std::vector<GermanCollation::SortKey> keyAt_;
    std::vector<char> hasEntry_;

public:
    class Pending {
    public:
        int row() const { return row_; }

    private:
        friend class HelpList;
        Pending(int row, Entry entry) : row_(row), entry_(std::move(entry)) { }
        int row_;
        Entry entry_;
    };
};
