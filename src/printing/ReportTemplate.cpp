#include "ReportTemplate.h"

#include "Charset.h"
#include "DbEngine.h"
#include "PrintGeometry.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// --- the block, built by the compiler ---------------------------------------------
// The layout is the one documented in ReportTemplate.h.

using Block = std::array<unsigned char, kTemplateBlockSize>;

constexpr int kFieldEntries = 8;
constexpr int kFieldEntrySize = 32;
constexpr int kFieldsOffset = 64;
constexpr int kKindOffset = kFieldsOffset + kFieldEntries * kFieldEntrySize; // 320
constexpr int kNameSize = 24;

// Millimetres as whole twips (567 twips a centimetre).
constexpr int Mm(double mm)
{
    return int(mm * 56.7 + 0.5);
}

struct FieldSpec {
    const char* name;
    int x;
    int width;
    bool bold;
};

struct SheetSpec {
    int columns, rows;
    int labelWidth, labelHeight;
    int fontTenths;
    int insetX, insetY;
};

// The six sheets of the format buttons, all on A4. Sheets of ten rows are
// 29.7 mm high (ten of them fill the 297 mm sheet), as the "30 mm" sheets
// sold are; the four-column sheet's labels are 52.5 mm wide.
constexpr std::array<SheetSpec, kLabelFormats> kSheets{{
    {2, 7, 5953, Mm(41), 100, Mm(5), Mm(4)},
    {3, 7, 3969, Mm(41), 100, Mm(5), Mm(4)},
    {2, 8, 5953, Mm(35), 90, Mm(5), Mm(2.5)},
    {3, 8, 3969, Mm(35), 90, Mm(5), Mm(2.5)},
    {3, 10, 3969, 1684, 80, Mm(4), Mm(3.5)},
    {4, 10, 2976, 1684, 80, Mm(3), Mm(3.5)},
}};

constexpr void Put16(Block& b, int at, int value)
{
    b[size_t(at)] = static_cast<unsigned char>(value & 0xFF);
    b[size_t(at + 1)] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

constexpr void PutText(Block& b, int at, const char* text, int size)
{
    for (int i = 0; i < size && text[i] != '\0'; ++i)
        b[size_t(at + i)] = static_cast<unsigned char>(text[i]);
}

constexpr void PutHeader(Block& b, int at, char kind, int length, const char* table, int fontTenths,
                         const FieldSpec* fields, int count)
{
    PutText(b, at, "VRPT", 4);
    b[size_t(at + 4)] = 1;
    b[size_t(at + 5)] = static_cast<unsigned char>(kind);
    Put16(b, at + 6, length);
    PutText(b, at + 8, table, kNameSize);
    PutText(b, at + 32, "Arial", kNameSize);
    Put16(b, at + 56, fontTenths);
    Put16(b, at + 58, kSheetWidth);
    Put16(b, at + 60, kSheetHeight);
    Put16(b, at + 62, count);
    for (int i = 0; i < count; ++i) {
        const int e = at + kFieldsOffset + i * kFieldEntrySize;
        PutText(b, e, fields[i].name, kNameSize);
        Put16(b, e + 24, fields[i].x);
        Put16(b, e + 26, fields[i].width);
        Put16(b, e + 28, fields[i].bold ? 1 : 0);
    }
}

constexpr Block BuildBlock()
{
    Block b{};
    // The report: the address lines on the left, the person lines beside them.
    constexpr FieldSpec report[] = {{"Anschrift", 0, 5103, true}, {"Person", 5386, 4252, true}};
    PutHeader(b, 0, 'L', kReportPieceSize, "Adressen", 100, report, 2);
    Put16(b, kKindOffset + 0, 1134); // left margin 2 cm
    Put16(b, kKindOffset + 2, 1134); // top 2 cm
    Put16(b, kKindOffset + 4, 1134); // bottom 2 cm
    Put16(b, kKindOffset + 6, 284); // gap 0.5 cm
    Put16(b, kKindOffset + 8, 1); // headings
    // The labels: the recipient lines, then the street and town lines.
    constexpr FieldSpec label[] = {{"Empfaenger", 0, 0, false}, {"Anschrift", 0, 0, false}};
    for (int k = 0; k < kLabelFormats; ++k) {
        const int at = kReportPieceSize + k * kLabelPieceSize;
        const SheetSpec& s = kSheets[size_t(k)];
        PutHeader(b, at, 'E', kLabelPieceSize, "Etiketten", s.fontTenths, label, 2);
        const int o = at + kKindOffset;
        Put16(b, o + 0, s.columns);
        Put16(b, o + 2, s.rows);
        Put16(b, o + 4, s.labelWidth);
        Put16(b, o + 6, s.labelHeight);
        Put16(b, o + 8, s.labelWidth);
        Put16(b, o + 10, s.labelHeight);
        Put16(b, o + 12, (kSheetWidth - s.columns * s.labelWidth) / 2);
        Put16(b, o + 14, (kSheetHeight - s.rows * s.labelHeight) / 2);
        Put16(b, o + 16, s.insetX);
        Put16(b, o + 18, s.insetY);
    }
    return b;
}

constexpr Block kBlock = BuildBlock();
static_assert(kReportPieceSize + kLabelFormats * kLabelPieceSize == kTemplateBlockSize);

// --- reading a piece -----------------------------------------------------------------

int Get16(const QByteArray& p, int at)
{
    return int(uint8_t(p[at])) | (int(uint8_t(p[at + 1])) << 8);
}

QString GetText(const QByteArray& p, int at, int size)
{
    QByteArray bytes = p.mid(at, size);
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return Ansi::Decode(bytes);
}

// --- drawing ---------------------------------------------------------------------------

// The line cut at its end until it is no wider than width.
QString FitWidth(const PrintSurface& surface, QString line, double width)
{
    if (width <= 0 || surface.textWidth(line) <= width)
        return line;
    while (!line.isEmpty() && surface.textWidth(line) > width)
        line.chop(1);
    return line;
}

QStringList FieldLines(const QVariant& value)
{
    return value.isValid() ? PrintSurface::Lines(value.toString()) : QStringList();
}

} // namespace

QByteArray TemplateBlock()
{
    return QByteArray(reinterpret_cast<const char*>(kBlock.data()), int(kBlock.size()));
}

QByteArray ReportPiece()
{
    return TemplateBlock().left(kReportPieceSize);
}

QByteArray LabelPiece(int k)
{
    if (k < 0 || k >= kLabelFormats)
        return {};
    return TemplateBlock().mid(kReportPieceSize + k * kLabelPieceSize, kLabelPieceSize);
}

std::optional<ReportTemplate> ParseReportTemplate(const QByteArray& p)
{
    if (p.size() < kKindOffset + 20 || !p.startsWith("VRPT") || p[4] != 1)
        return std::nullopt;
    ReportTemplate t;
    const char kind = p[5];
    if (kind == 'E')
        t.kind = ReportTemplate::Kind::Labels;
    else if (kind == 'L')
        t.kind = ReportTemplate::Kind::List;
    else
        return std::nullopt;
    if (Get16(p, 6) != p.size())
        return std::nullopt;
    t.table = GetText(p, 8, kNameSize);
    t.font.name = GetText(p, 32, kNameSize);
    t.font.size = Get16(p, 56) / 10.0;
    t.pageWidth = Get16(p, 58);
    t.pageHeight = Get16(p, 60);
    const int count = Get16(p, 62);
    if (t.table.isEmpty() || t.font.name.isEmpty() || t.font.size < 4 || t.font.size > 72 || count < 1 ||
        count > kFieldEntries || t.pageWidth == 0 || t.pageHeight == 0)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        const int e = kFieldsOffset + i * kFieldEntrySize;
        ReportField f{GetText(p, e, kNameSize), Get16(p, e + 24), Get16(p, e + 26), (Get16(p, e + 28) & 1) != 0};
        if (f.name.isEmpty())
            return std::nullopt;
        t.fields.append(f);
    }
    const int o = kKindOffset;
    if (t.kind == ReportTemplate::Kind::Labels) {
        t.columns = Get16(p, o);
        t.rows = Get16(p, o + 2);
        t.labelWidth = Get16(p, o + 4);
        t.labelHeight = Get16(p, o + 6);
        t.pitchX = Get16(p, o + 8);
        t.pitchY = Get16(p, o + 10);
        t.leftMargin = Get16(p, o + 12);
        t.topMargin = Get16(p, o + 14);
        t.insetX = Get16(p, o + 16);
        t.insetY = Get16(p, o + 18);
        if (t.columns < 1 || t.rows < 1 || t.labelWidth <= 2 * t.insetX || t.labelHeight <= t.insetY || t.pitchX < 1 ||
            t.pitchY < 1 || t.leftMargin + (t.columns - 1) * t.pitchX + t.labelWidth > t.pageWidth ||
            t.topMargin + (t.rows - 1) * t.pitchY + t.labelHeight > t.pageHeight)
            return std::nullopt;
    } else {
        t.leftMargin = Get16(p, o);
        t.topMargin = Get16(p, o + 2);
        t.bottomMargin = Get16(p, o + 4);
        t.gap = Get16(p, o + 6);
        t.headings = (Get16(p, o + 8) & 1) != 0;
        if (t.leftMargin >= t.pageWidth || t.topMargin + t.bottomMargin >= t.pageHeight)
            return std::nullopt;
    }
    return t;
}

ReportTemplate TemplateOnPaper(const ReportTemplate& tpl, Paper paper)
{
    const SheetTwips sheet = SheetOf(paper);
    if (tpl.pageWidth == sheet.width && tpl.pageHeight == sheet.height)
        return tpl;
    const double f = std::min(double(sheet.width) / tpl.pageWidth, double(sheet.height) / tpl.pageHeight);
    const double across = (sheet.width - tpl.pageWidth * f) / 2;
    const double down = (sheet.height - tpl.pageHeight * f) / 2;
    const auto scaled = [f](int v) { return int(RoundHalfEven(v * f)); };
    ReportTemplate t = tpl;
    t.pageWidth = sheet.width;
    t.pageHeight = sheet.height;
    t.font.size = RoundHalfEven(tpl.font.size * f * 10) / 10;
    for (ReportField& field : t.fields) {
        field.x = scaled(field.x);
        field.width = scaled(field.width);
    }
    t.labelWidth = scaled(tpl.labelWidth);
    t.labelHeight = scaled(tpl.labelHeight);
    t.pitchX = scaled(tpl.pitchX);
    t.pitchY = scaled(tpl.pitchY);
    t.leftMargin = int(RoundHalfEven(tpl.leftMargin * f + across));
    t.topMargin = int(RoundHalfEven(tpl.topMargin * f + down));
    t.insetX = scaled(tpl.insetX);
    t.insetY = scaled(tpl.insetY);
    t.bottomMargin = int(RoundHalfEven(tpl.bottomMargin * f + down));
    t.gap = scaled(tpl.gap);
    return t;
}

ReportRenderResult RenderReport(PrintSurface& surface, const ReportTemplate& a4, const QString& databasePath,
                                const ReportProgress& progress, const ReportSheetOptions& sheet)
{
    const ReportTemplate tpl = TemplateOnPaper(a4, sheet.paper);
    ReportRenderResult result;
    std::unique_ptr<DbDatabase> db;
    std::unique_ptr<DbTable> table;
    DbError e = DefaultDbEngine().openDatabase(databasePath, DbOpenOptions{false, true, QString()}, db);
    if (!e)
        e = db->openTable(tpl.table, TableAccess::ReadOnly, table);
    std::vector<int> columns;
    for (const ReportField& f : tpl.fields) {
        if (e)
            break;
        columns.push_back(table->fieldIndex(f.name));
        if (columns.back() < 0)
            e = DbError{DbErr::ItemNotFound, QStringLiteral("Item not found in this collection: ") + f.name};
    }
    if (e) {
        result.engineError = e.number;
        result.errorText = e.text;
        return result;
    }
    int rows = 0;
    for (; !table->atEnd(); table->moveNext())
        ++rows;
    table->moveFirst();

    MeasurePrintOffsets(surface, sheet.paper);
    const double offsetX = PrintOffsetX;
    const double offsetY = PrintOffsetY;
    surface.setFont(tpl.font);
    const double lineHeight = surface.lineHeight();

    // Prints one line at an absolute sheet position.
    const auto printAt = [&](double x, double y, const QString& text) {
        if (text.isEmpty())
            return;
        surface.setCurrentX(x - offsetX);
        surface.setCurrentY(y - offsetY);
        surface.print(text, false);
    };

    if (tpl.kind == ReportTemplate::Kind::Labels) {
        const int perPage = tpl.labelsPerPage();
        int slot = sheet.firstLabel >= 1 && sheet.firstLabel <= perPage ? sheet.firstLabel - 1 : 0;
        for (; !table->atEnd(); table->moveNext()) {
            if (surface.cancelled()) {
                result.outcome = PrintOutcome::Cancelled;
                return result;
            }
            if (slot == perPage) {
                surface.newPage();
                slot = 0;
            }
            const double cellX = tpl.leftMargin + (slot % tpl.columns) * tpl.pitchX;
            const double cellY = tpl.topMargin + (slot / tpl.columns) * tpl.pitchY;
            const double width = tpl.labelWidth - 2 * tpl.insetX;
            double y = cellY + tpl.insetY;
            for (size_t f = 0; f < columns.size(); ++f) {
                for (const QString& line : FieldLines(table->value(columns[f]))) {
                    if (y + lineHeight > cellY + tpl.labelHeight)
                        break;
                    printAt(cellX + tpl.insetX, y, FitWidth(surface, line, width));
                    y += lineHeight;
                }
            }
            // A label of empty lines still takes its cell: the page is begun.
            if (surface.pageCount() == 0)
                surface.print(QString(), false);
            ++slot;
            ++result.rows;
            if (progress)
                progress(result.rows, rows);
        }
    } else {
        const double bottom = tpl.pageHeight - tpl.bottomMargin;
        double y = tpl.topMargin;
        bool pageBegun = false;
        const auto headings = [&] {
            y = tpl.topMargin;
            if (!tpl.headings)
                return;
            for (const ReportField& f : tpl.fields) {
                PrintFont bold = tpl.font;
                bold.bold = f.boldHeading;
                surface.setFont(bold);
                printAt(tpl.leftMargin + f.x, y, f.name);
            }
            surface.setFont(tpl.font);
            y += lineHeight;
            const ReportField& last = tpl.fields.last();
            surface.line(tpl.leftMargin - offsetX, y - offsetY, tpl.leftMargin + last.x + last.width - offsetX,
                         y - offsetY);
            y += lineHeight / 2;
        };
        for (; !table->atEnd(); table->moveNext()) {
            if (surface.cancelled()) {
                result.outcome = PrintOutcome::Cancelled;
                return result;
            }
            std::vector<QStringList> lines;
            int tallest = 0;
            for (size_t f = 0; f < columns.size(); ++f) {
                lines.push_back(FieldLines(table->value(columns[f])));
                tallest = std::max(tallest, int(lines.back().size()));
            }
            const double height = std::max(1, tallest) * lineHeight;
            if (!pageBegun) {
                headings();
                pageBegun = true;
            } else if (y + height > bottom) {
                surface.newPage();
                headings();
            }
            for (size_t f = 0; f < columns.size(); ++f) {
                const ReportField& field = tpl.fields[qsizetype(f)];
                const double right = field.width > 0 ? field.width : tpl.pageWidth - tpl.leftMargin - field.x;
                double ly = y;
                for (const QString& line : lines[f]) {
                    printAt(tpl.leftMargin + field.x, ly, FitWidth(surface, line, right));
                    ly += lineHeight;
                }
            }
            y += height + tpl.gap;
            ++result.rows;
            if (progress)
                progress(result.rows, rows);
        }
    }
    if (result.rows == 0)
        return result;
    surface.endDoc();
    result.outcome = PrintOutcome::Printed;
    return result;
}
