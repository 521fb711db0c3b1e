#pragma once
// The overview's table without any window: the columns the selection pane's
// boxes give, and a snapshot of a range of addresses read once, kept compact
// (the stored bytes of the chosen segments) and turned into cell texts only
// when a cell is asked for.

#include "AddressRecord.h"
#include "ExportChoice.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

class Database;

// One column after the position column: its header text and its segment.
struct OverviewColumn {
    QString header; // the main window's segment caption, with its colon
    AdrSeg segment;
    bool operator==(const OverviewColumn&) const = default;
};

// The columns of the checked boxes 0 … 11 in the order of the boxes; the
// "Firma" box gives the three company columns. The Anrede box is not read.
std::vector<OverviewColumn> OverviewColumns(const ExportChoice& choice);

// Rows of consecutive index positions from firstPosition on. Each cell is
// held as the Windows-1252 bytes of its segment as the record stores them,
// less the blanks on both sides; all cells lie one after another in one
// buffer, and ends_ holds where each one ends (row by row, column by column),
// so a cell costs four bytes beside its text.
class OverviewTable {
public:
    explicit OverviewTable(std::vector<OverviewColumn> columns = {}, int firstPosition = 1);

    const std::vector<OverviewColumn>& columns() const { return columns_; }
    int columnCount() const { return int(columns_.size()); }
    int rowCount() const { return columns_.empty() ? 0 : int(ends_.size() / columns_.size()); }
    // The index position shown in front of the row.
    int position(int row) const { return first_ + row; }

    // Room for rows more rows.
    void reserve(int rows);
    // The row of the next position from a 450-byte record (layout in
    // AddressRecord.h); nullptr, an address that could not be read, gives
    // empty cells.
    void appendRecord(const char* record);

    // A cell's stored bytes without outer blanks; empty outside the table.
    QByteArrayView cellBytes(int row, int column) const;
    // A cell's text: NUL counts as blank, no blanks on either side.
    QString cell(int row, int column) const;

private:
    std::vector<OverviewColumn> columns_;
    int first_ = 1;
    std::vector<char> text_;
    std::vector<std::uint32_t> ends_;
};

class ExportProgress;

// Reads the addresses at the index positions choice.from … choice.to (none
// when to < from) in large blocks, without changing the address shown. An
// address that cannot be read gives a row with its position and empty cells.
// After each address the fill of progress is ProgressPercent of the
// position, at the end 0. Reads nothing when no column is chosen.
OverviewTable FillOverviewTable(Database& db, const ExportChoice& choice, ExportProgress* progress);
