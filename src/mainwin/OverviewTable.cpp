#include "OverviewTable.h"

#include "Database.h"

#include <array>

namespace {

// The segments behind boxes 0 … 11; box 3 stands for the three company lines.
const std::array<std::vector<AdrSeg>, 12> kBoxColumns = {{
    {AdrSeg::Titel},
    {AdrSeg::Vorname},
    {AdrSeg::Nachname},
    {AdrSeg::Firma1, AdrSeg::Firma2, AdrSeg::Firma3},
    {AdrSeg::Strasse},
    {AdrSeg::Postfach},
    {AdrSeg::Plz},
    {AdrSeg::Ort},
    {AdrSeg::Land},
    {AdrSeg::Telefon},
    {AdrSeg::Telefax},
    {AdrSeg::Notiz},
}};

} // namespace

std::vector<OverviewColumn> OverviewColumns(const ExportChoice& choice)
{
    std::vector<OverviewColumn> columns;
    for (size_t box = 0; box < kBoxColumns.size(); ++box) {
        if (!choice.boxes[box])
            continue;
        for (AdrSeg seg : kBoxColumns[box])
            columns.push_back({SegmentCaption(int(seg)), seg});
    }
    return columns;
}

OverviewTable::OverviewTable(std::vector<OverviewColumn> columns, int firstPosition)
    : columns_(std::move(columns))
    , first_(firstPosition)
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
            const QByteArrayView bytes =
                BlankTrimmed(QByteArrayView(record + SegmentOffset(int(column.segment)), kSegmentWidth));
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
