#pragma once
// The entries of the help list: for every live address the text of one chosen
// segment, with the address's index position as the hidden item data, kept in
// HelpListOrder. The main window shows them in a list view; the database sort
// takes their order.
//
// Entry text: the segment's 30 stored bytes without trailing spaces (leading
// spaces stay); a segment holding nothing but spaces and NUL bytes shows "®".
// NUL bytes never come from typing (they are the fill of a data file that
// grew over a gap), so trailing NULs are dropped like trailing spaces.

#include "AddressRecord.h"
#include "HelpListOrder.h"

#include <QByteArrayView>
#include <QString>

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

    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    const QString& text(int row) const { return entries_[size_t(row)].text; }
    int position(int row) const { return entries_[size_t(row)].position; }
    // The first row from the top whose item data is position, −1 for none.
    int rowOfPosition(int position) const;
    void clear() { entries_.clear(); }

    // For the database sort: the item data of every entry in list order, and
    // the renumbering that follows it (entry k gets item data k + 1).
    std::vector<int> positionsInListOrder() const;
    void renumber();

    const HelpListOrder& order() const { return order_; }

private:
    struct Entry {
        QString text;
        int position;
        HelpListOrder::SortKey key;
    };

    HelpListOrder order_;
    std::vector<Entry> entries_;
};
