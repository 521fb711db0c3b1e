#pragma once
// The printer set-up and the printer font's dialogs.
//
// Windows floor. The printer font itself is the core's PrinterFont().

#include <QPageLayout>
#include <QString>

#include <optional>

class QFont;
class QPrintDialog;
class QPrinter;
class QWidget;

// The set-up form of the print dialog over owner: the printer and, through
// its properties, the paper and orientation (no page range, no copies, no
// file). What the user confirms is kept for the run (not stored) and seeds
// the next set-up and every print job's dialog; a cancel changes nothing.
void PrinterSetup(QWidget* owner);
// Gives printer the set-up last confirmed in this run; nothing before one.
void ApplyPrinterSetup(QPrinter& printer);

// Shows a print dialog over printer so that it starts from paper and
// orientation (when given) rather than the printer's defaults: Qt's dialog
// fills its properties (paper, orientation) from the printer's own defaults
// whenever they are made, and hands them to the printer on "OK" even when
// they were never shown. The properties are set to paper and orientation
// when they show; a dialog confirmed without its properties confirmed gives
// the printer paper and orientation back. Gives the dialog's result.
int ExecPrintDialog(QPrintDialog& dialog, QPrinter& printer, const std::optional<QPageLayout>& start);
// The paper and orientation of the set-up last confirmed in this run.
std::optional<QPageLayout> SetupPageLayout();

// The font dialog over owner, starting from name, size (whole points) and the
// style letters (PrinterFont.h). Confirmed: true, with name, size (a whole
// number of points, a fractional choice rounded) and the letters replaced by
// the choice ("f" for any weight from medium up). Cancelled: false, the
// arguments as they were.
bool FontDialog(QWidget* owner, QString& name, int& size, QString& letters);

// Lets the user change the printer font (PrinterFont()) through FontDialog;
// a cancel leaves it as it was.
void ChoosePrinterFont(QWidget* owner);

// The printer font as the windows show it: its name, whole points, style.
QFont PrinterQFont();
