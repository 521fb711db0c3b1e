#include "OverviewTable.h"

#include "Database.h"

std::vector<OverviewColumn> OverviewColumns(const ExportChoice& choice)
{
    // Boxes 0 … 11: the Anrede box (12) is not read.
    std::vector<OverviewColumn> columns;
    for (int box = 0; box < int(ExportBox::Anrede); ++box) {
        if (!choice.boxes[size_t(box)])
            continue;
        for (AdrSeg seg : SegmentsOfBox(ExportBox(box)))
            columns.push_back({SegmentCaption(int(seg)), seg});
    }
    return columns;
}

OverviewTable::OverviewTable(std::vector<OverviewColumn> columns, int firstPosition)
    : columns_(std::move(columns)), first_(firstPosition)
{
}

void OverviewTable::reserve(int rows)
{
    if (rows > 0)
        ends_.reserve(ends_.size() + size_t(rows) * columns_.size());
}

void OverviewTable::appendRecord(const char* record)
{
    for (const OverviewColumn& column : columns_) {
        if (record) {
            const QByteArrayView bytes = BlankTrimmed(
                QByteArrayView(record + SegmentOffset(int(column.segment)), kSegmentWidth));
            text_.insert(text_.end(), bytes.begin(), bytes.end());
        }
        ends_.push_back(std::uint32_t(text_.size()));
    }
}

QByteArrayView OverviewTable::cellBytes(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    const size_t k = size_t(row) * columns_.size() + size_t(column);
    const std::uint32_t begin = k == 0 ? 0 : ends_[k - 1];
    return QByteArrayView(text_.data() + begin, qsizetype(ends_[k] - begin));
}

QString OverviewTable::cell(int row, int column) const
{
    return CleanedSegment(cellBytes(row, column));
}

OverviewTable FillOverviewTable(Database& db, const ExportChoice& choice, ExportProgress* progress)
{
    OverviewTable table(OverviewColumns(choice), choice.from);
    if (table.columnCount() == 0)
        return table;

    const int from = choice.from;
    const int to = choice.to;
    AddressBlock block;
    if (to >= from) {
        table.reserve(to - from + 1);
        block.Load(db, from, to);
    }
    for (int j = from; j <= to; ++j) {
        // Not the previous address again under this position: empty cells.
        table.appendRecord(block.record(j));
        if (progress)
            progress->setPercent(ProgressPercent(j, from, to));
    }
    if (progress)
        progress->setPercent(0);
    return table;
}
