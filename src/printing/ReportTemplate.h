#pragma once
// The report engine: our own small template format, the seven templates the
// program carries, and the renderer that prints a template over a table of
// a database on any print surface (preview, printer, PDF: one code path).
//
// The seven templates are one block of 8425 bytes compiled into the program:
//
//   piece                      offset in the block   length   used for
//   report                     0                     2017     "&Report-Erstellung"
//   label template k (0..5)    2017 + k × 1068       1068     format button k
//
// Byte layout of one piece (all numbers little-endian, unsigned 16 bit,
// texts Windows-1252 padded with NUL):
//
//   offset  size  meaning
//   0       4     magic "VRPT"
//   4       1     format version, 1
//   5       1     kind: 'E' label sheet (Etiketten), 'L' list (report)
//   6       2     length of the piece (1068 or 2017)
//   8       24    table name ("Etiketten", "Adressen")
//   32      24    font name ("Arial")
//   56      2     font size, tenths of a point
//   58      2     page width, twips (A4: 11907)
//   60      2     page height, twips (A4: 16840)
//   62      2     field count n, 1..8
//   64      32×8  field entries (the first n used, the rest zero):
//                   +0   24  field name
//                   +24  2   x: list: column start from the left margin;
//                            label: unused (fields stack top to bottom)
//                   +26  2   width, twips (list column; 0 in labels)
//                   +28  2   flags, bit 0: heading printed bold (list)
//                   +30  2   zero
//   320     20    kind 'E' — sheet: columns, rows, label width, label height,
//                 column pitch, row pitch, left margin, top margin (from the
//                 sheet's edges), text inset x, text inset y (10 × 2 bytes)
//   320     10    kind 'L' — list: left, top and bottom margin, gap after
//                 each entry, flags (bit 0: the field names as column
//                 headings with a rule under them, on every page)
//   ...           zero up to the piece's length
//
// A piece is checked before it is trusted: magic, version, kind, its length
// against the bytes given, the field count, and a sheet that lies on the page.

#include "PrintGeometry.h"
#include "PrintOutcome.h"
#include "PrintSurface.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

constexpr int kTemplateBlockSize = 8425;
constexpr int kReportPieceSize = 2017;
constexpr int kLabelPieceSize = 1068;
constexpr int kLabelFormats = 6;

// The whole block, as compiled into the program.
QByteArray TemplateBlock();
// The report piece (block bytes 0..2016).
QByteArray ReportPiece();
// Label template k (0..5): block bytes 2017 + k × 1068, 1068 of them.
QByteArray LabelPiece(int k);

struct ReportField {
    QString name;
    int x = 0;
    int width = 0;
    bool boldHeading = false;
};

struct ReportTemplate {
    enum class Kind { Labels, List };
    Kind kind = Kind::Labels;
    QString table;
    PrintFont font;
    int pageWidth = 0;
    int pageHeight = 0;
    QList<ReportField> fields;
    // Labels.
    int columns = 0;
    int rows = 0;
    int labelWidth = 0;
    int labelHeight = 0;
    int pitchX = 0;
    int pitchY = 0;
    int leftMargin = 0;
    int topMargin = 0;
    int insetX = 0;
    int insetY = 0;
    // List.
    int bottomMargin = 0;
    int gap = 0;
    bool headings = false;

    int labelsPerPage() const { return columns * rows; }
};

// The template in a piece, or nullopt when the piece fails a check.
std::optional<ReportTemplate> ParseReportTemplate(const QByteArray& piece);

// The template as printed on paper. A4 gives it as it is. On Letter the
// whole A4 page is scaled to the Letter sheet's height (0.9407: the sheet
// is 279.4 mm high against 297) and centred across its width (4.7 mm more
// on either side): every cell keeps its place in the grid relative to the
// others, the font shrinks with the cells (10 pt to 9.4 pt), no row falls
// off the shorter sheet (seven rows of 41 mm are 287 mm), and the ten-row
// sheets fill the Letter sheet's height as they fill A4's.
ReportTemplate TemplateOnPaper(const ReportTemplate& tpl, Paper paper);

// How a run prints its sheet: the paper, and for labels the cell of the
// first sheet the first label goes to (1 … columns × rows, counted row by
// row; anything else is 1). The cells before it stay empty.
struct ReportSheetOptions {
    Paper paper = Paper::A4;
    int firstLabel = 1;
};

// Tells how far the rendering is: row of rows.
using ReportProgress = std::function<void(int row, int rows)>;

struct ReportRenderResult {
    PrintOutcome outcome = PrintOutcome::NothingToPrint;
    int rows = 0; // rows printed
    int engineError = 0; // the database engine's number when the table could not be read
    QString errorText;
};

// Prints the template's fields over every row of its table in the database
// at databasePath (opened shared and read-only), in table order. Labels fill
// the sheet's cells row by row from the top, the left column first, a new
// page when the sheet is full; each label prints the lines of its fields one
// under the other (CR LF or CR end a line), from the cell's top-left corner
// plus the inset, cut to the cell's width, as far as the cell's height
// goes. A list prints each row's fields side by side in their columns, the
// next row below the tallest, a new page (with the headings again) where a
// row does not fit. Positions are from the sheet's edges (TemplateOnPaper):
// the print offsets are measured on the surface for the paper and
// subtracted. The surface's cancel check is
// asked before each row; a cancelled rendering leaves the document unended.
ReportRenderResult RenderReport(PrintSurface& surface, const ReportTemplate& tpl, const QString& databasePath,
                                const ReportProgress& progress = {}, const ReportSheetOptions& sheet = {});
