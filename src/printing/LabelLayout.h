#pragma once
// Labels with the program's own layout: the parameters of the label pane,
// their cleaning and correction rules, the page positions of every label
// line, the lines of one address's label, and how a pair of labels goes to
// the printer (slot after slot, page after page) or into text.
//
// A sheet has up to eight label rows and two label columns, each given as a
// distance in centimetres from the sheet's top / left edge, typed with a
// decimal comma ("01,40"). A label slot is one row × column; every label has
// eight text lines one line pitch apart. Slots are filled row by row from the
// top, the left column first.

#include "PrintGeometry.h"
#include "MessageText.h"
#include "PrintSurface.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

struct AddressRecord;

constexpr int kLabelRows = 8;
constexpr int kLabelColumns = 2;
constexpr int kLinesPerLabel = 8;

// The three outputs of the pane, numbered like its option buttons 1..3.
enum class LabelOutput { Printer = 1, Clipboard = 2, File = 3 };

// The row shift bar: positions 0..30, 14 at the start; each step moves every
// used row by 0.10 cm.
constexpr int kRowShiftMinimum = 0;
constexpr int kRowShiftMaximum = 30;
constexpr int kRowShiftStart = 14;

// What the label pane holds: the texts of its boxes as typed.
struct LabelParameters {
    // " Etikette I" … " Etikette VIII": top margin of each row; empty = row not used.
    std::array<QString, kLabelRows> topMargins;
    // " Etikettenspalte I", " Etikettenspalte II"; empty = column not used.
    std::array<QString, kLabelColumns> leftMargins;
    // "Export von:" and "bis:": first and last index position (digits).
    QString from;
    QString to;
    // The label font (the printer font chosen in the pane).
    PrintFont font;
    LabelOutput output = LabelOutput::Printer;
    // Position of the row shift bar (its previous position, as the bar's tag keeps it).
    int rowShift = kRowShiftStart;
    // The paper of the sheet ("A4", "Letter"); the margins are from its edges.
    Paper paper = Paper::A4;
    // "Beginn bei Etikett:": the label of the first sheet the run starts
    // on, counted like the slots (row by row, the left column first), as
    // typed; the ones before it are used already.
    QString firstLabel = QStringLiteral("1");

    // The margins and the bar as the pane starts and resets them:
    // rows "01,40" "05,50" "09,60" "13,70" "17,80" "21,90" "26,00" and an
    // empty eighth; columns "00,70" "11,00"; bar at 14. Range, font and
    // output keep their defaults (empty, Arial 10, printer).
    static LabelParameters Defaults();
    // Puts both margin groups and the bar back to those defaults.
    void resetMargins();
};

// A margin box's text as centimetres: blanks on both sides removed, the first
// comma read as the decimal point, then the number at its start (digits, one
// point, digits; what follows is ignored, no digits at all is 0). An empty
// text is nullopt: the row or column is not used.
std::optional<double> MarginCentimetres(const QString& text);

// A value as the margin boxes show it: two integer digits at least, two
// decimals, decimal comma ("01,50", "26,10", "123,40").
QString MarginText(double centimetres);

// The row shift bar moved from params.rowShift to position: every used top
// margin moves by (rowShift − position) / 10 cm up (down when the bar went
// down); a row that would go below 0 keeps its text. Then rowShift = position.
void ShiftRows(LabelParameters& params, int position);

// The range boxes corrected when a run is started ("Start" of the label pane,
// a format button of the report-engine chooser, the batch in their place),
// once: the rule is not idempotent ("50" to "60" of 9 addresses gives 50 to 9,
// which prints nothing; corrected again it would become 1 to 9). A box's
// number is its text read as digits; an empty text or one beyond 32767 counts
// as 0. With F, L the two numbers and N the live count: if F < 1 or L < F,
// "Export von:" becomes "1"; then if L > N or L is below the (new) first
// position, "bis:" becomes N.
struct LabelRange {
    QString fromText;
    QString toText;
    int from = 0; // the numbers of the corrected boxes
    int to = 0;
    bool empty() const { return to < from; }
};
LabelRange CorrectLabelRange(const QString& fromText, const QString& toText, int liveCount);
// The same, written back into the parameters' range boxes.
LabelRange CorrectLabelRange(LabelParameters& params, int liveCount);
// The range as the boxes hold it, uncorrected: what a run reads after its
// start corrected the boxes.
LabelRange ReadLabelRange(const QString& fromText, const QString& toText);

// The sheet a run prints on: its paper and the label it starts at (the
// label pane's and the format chooser's choice, kept in the settings).
struct LabelSheetChoice {
    Paper paper = Paper::A4;
    int firstLabel = 1;
    bool operator==(const LabelSheetChoice&) const = default;
};

// The label a run starts at, 1 … labels (the labels of one sheet): the
// digits of text; an empty text, 0, or a number beyond the sheet is 1 (a
// full sheet), as a typed number that names no label of the sheet says
// nothing about which are used.
int FirstLabelNumber(const QString& text, int labels);

// --- positions ------------------------------------------------------------------

// One text line's position on the printable area, whole twips.
struct LinePosition {
    int y = 0;
    int x = 0;
    bool operator==(const LinePosition&) const = default;
};
// The eight line positions of one label slot, top line first.
using LabelSlot = std::array<LinePosition, kLinesPerLabel>;

// The page positions of every label line, slot by slot.
//   x = left margin × 567 − offsetX
//   y = top margin × 567 − offsetY + l × S   (l = 0..7)
//   S = 22 × font size (110 % of the size in twips)
// each rounded to the nearest whole twip, an exact half to the even one (as
// the print offsets are). Positions are signed 16-bit twips.
struct LabelPositions {
    enum class Problem {
        None,
        NoSlot, // no top margin or no left margin given
        OutOfRange, // a position does not fit 16-bit twips (a margin above about 57 cm)
    };
    Problem problem = Problem::None;
    // Empty unless problem is None.
    std::vector<LabelSlot> slots;
    int linePitch = 0;

    bool usable() const { return problem == Problem::None; }
    // The text form, one entry per line: y, TAB, x, each a decimal number
    // after a blank or a minus sign (" 510\t 113", "-3\t 113"), slots in order.
    QStringList entries() const;
};
LabelPositions ComputeLabelPositions(const LabelParameters& params, double fontSize, int offsetX, int offsetY);

// --- the lines of one label ---------------------------------------------------------

// The lines of a label, positions 1..8 as indexes 0..7: each empty, a text or
// the blank-line marker (kLabelMarker).
using LabelLines = std::array<QString, kLinesPerLabel>;
// Keeps a line free between the street and the postcode line.
inline const QString kLabelMarker = kCrLf;

// The label of one address. Segments are cleaned (NUL as blank, blanks on
// both sides removed); a line is added at the next free position only when
// it is not empty:
//   1. Firma 1, Firma 2, Firma 3
//   2. without a company line, a form of address at the start of Titel
//      ("Herrn", "Frau", "Familie", … as SplitAnrede finds it) on its own line
//   3. the rest of Titel, Vorname, Nachname joined by blanks
//   4. Postfach, or Straße when there is no Postfach
//   5. the marker, always
//   6. Plz + " " + Ort, or the one given; takes its position even when empty
//   7. Land
LabelLines BuildLabelLines(const AddressRecord& record);

// A pair of labels side by side as text. For each line position: the left
// line without blanks on either side, and, when the right line so trimmed is
// not empty, a TAB and that line; kept with CR LF unless it is empty or just
// the marker. One more CR LF follows the kept lines (an empty line after each
// pair); nothing is kept, nothing is given. A left marker beside right text
// so gives CR LF, TAB, the text.
QString LabelPairText(const LabelLines& left, const LabelLines& right);
// The clipboard text is these blocks one after the other; the label file
// has one further CR LF after every block:
QString LabelFileBlock(const LabelLines& left, const LabelLines& right);

// --- the printed sheet ---------------------------------------------------------------

// Places labels into the slots of the page one after the other. Before a
// label is placed on a page whose slots are all used, a new page is begun
// (page break, then PrimePrinterPage for a new label page, which keeps the
// label font) and filling starts again at slot 0, so no page is begun that
// stays empty. A label's lines go to their slot's line positions, printed
// without line break; empty lines and the marker print nothing.
class LabelSheet {
public:
    // positions must be usable and outlive the sheet; the surface already
    // primed for its first page. The first page's slots before firstSlot
    // stay empty (a sheet whose first labels are used already).
    LabelSheet(PrintSurface& surface, const LabelPositions& positions, int firstSlot = 0);

    void place(const LabelLines& lines);
    // The left label, then the right one unless it has no line at all.
    void placePair(const LabelLines& left, const LabelLines& right);
    // The slot the next label takes on the current page.
    int nextSlot() const { return int(next_); }

private:
    PrintSurface& surface_;
    const std::vector<LabelSlot>& slots_;
    size_t next_ = 0;
};

// True when a label has no line at all (an empty right label).
bool IsEmptyLabel(const LabelLines& lines);
