#pragma once
// The page geometry every printed output assumes, and the font sequence with
// which every print job the program draws itself, and every new page of the
// list and label printing, begins.
//
// Paper positions are twips; distances typed by the user are centimetres
// converted with 567 twips each; the sheet is A4 with the printable area
// assumed centred on it.

#include "PrintSurface.h"

#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <optional>

constexpr int kTwipsPerCm = 567;
constexpr int kSheetWidth = 11907; // A4, twips
constexpr int kSheetHeight = 16840;

// The paper a label sheet is printed on. Every layout is drawn for A4; the
// label sheets can also go on US Letter (12240 × 15840 twips).
enum class Paper { A4, Letter };
struct SheetTwips {
    int width;
    int height;
};
constexpr SheetTwips SheetOf(Paper paper)
{
    return paper == Paper::Letter ? SheetTwips{12240, 15840} : SheetTwips{kSheetWidth, kSheetHeight};
}
// The sheet in millimetres, upright (A4 210 × 297, Letter 215.9 × 279.4).
QSizeF PaperMillimetres(Paper paper);
// The paper's name in settings and on the command line: "A4", "Letter"
// (read without regard to case); nullopt for any other text.
QString PaperName(Paper paper);
std::optional<Paper> PaperFromName(const QString& name);

// How far the printable area of the current printer lies from the left and
// from the top edge of the sheet, in whole twips; 0 until first measured.
// Program-wide: label, list and letter printing read them to turn distances
// from the sheet's edge into positions on the printable area.
extern qint16 PrintOffsetX;
extern qint16 PrintOffsetY;

// v rounded to the nearest whole number, an exact half to the even one.
double RoundHalfEven(double v);

// Sets PrintOffsetX/Y from the surface's printable width W and height H
// (each taken as a 16-bit whole number of twips, one that does not fit
// counting as 0): (11907 − W) / 2 and (16840 − H) / 2, rounded half to even.
// A surface 11907 twips wide or wider keeps both offsets as they were.
// On a Letter sheet the same is measured against 12240 × 15840 twips, and a
// surface as wide as that sheet lies at its edges: both offsets become 0
// (an offset kept from an A4 printer would move the labels off their cells).
void MeasurePrintOffsets(const PrintSurface& surface, Paper paper = Paper::A4);

// Who begins a job or a page with PrimePrinterPage.
enum class PrimeUse {
    RecordPrinting, // a second empty line; the font set before stays
    ListPage, // the list's first and every new page; then Arial 10 pt
    LabelFirstPage, // a second empty line; then the label pane's font
    LabelNewPage, // a second empty line; the font set before stays
    LetterRun, // then Arial 11 pt
};

// Prints one empty line in "Times New Roman", switches to "Arial" (and prints
// a second empty line for the uses above that have one), goes back to y = 0
// of the current coordinate system and selects the font of the use.
// labelFont is the font shown in the label pane; only LabelFirstPage uses it.
// "Arial 10 pt" and "Arial 11 pt" are plain: bold, italic, underline and
// strikethrough off.
void PrimePrinterPage(PrintSurface& surface, PrimeUse use, const PrintFont& labelFont = PrintFont());
