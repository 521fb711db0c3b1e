#pragma once
// How a print reaches its output: the CUPS printer the user picks, a PDF
// file, or the print preview. One call runs a document on the user's choice;
// a long document shows its progress with a button that stops it, and a
// stopped or failed job leaves nothing half done (no half PDF under the
// chosen name, nothing in the printer's queue).
//
// Windows floor: it shows dialogs. The documents themselves are the
// widget-free layouts of the printing core.

#include "CupsJob.h"
#include "Outcome.h"
#include "PrintGeometry.h"
#include "PrintOutcome.h"

#include <QString>

#include <functional>
#include <optional>

class PrintSurface;
class Prompter;
class QPrinter;
class QRect;
class QWidget;

// Tells the job runner how far a document is: step of steps.
using PrintProgress = std::function<void(int step, int steps)>;

struct PrintJobRequest {
    // The job's name: the printer queue's job title, the PDF's title, the
    // preview window's caption.
    QString title;
    // File name offered when the user chooses a PDF file ("KUNDEN.pdf").
    QString pdfName;
    // The folder the save dialog starts in (the database's folder); empty:
    // the dialog's own choice.
    QString pdfFolder;
    // The sheet the document is drawn for (label sheets): a PDF file has it,
    // and the print dialog and the preview start from it. None: a PDF file
    // is A4 and the printer starts from the set-up's paper.
    std::optional<Paper> paper;
    // Draws the document on the surface and reports its progress; it may be
    // called more than once (the preview draws again on every change).
    std::function<PrintOutcome(PrintSurface&, const PrintProgress&)> document;
};

// Asks for the output and runs the document there. Gives how the job ended
// for the caller to show: Done when the document is printed, Declined when
// the user cancelled the choice of output or the document, or it had
// nothing to print; a refused target or a failed output with its message.
// The document's own boxes are its own to show.
Outcome RunPrintJob(QWidget* parent, Prompter& prompter, const PrintJobRequest& request);

// The print preview first, at geometry (pixels; an invalid one leaves the
// placing to the window system), showing whole pages when asked; its print
// button goes on to RunPrintJob's choice of output. Gives RunPrintJob's
// ending (Declined when the preview is closed).
Outcome RunPreviewJob(QWidget* parent, Prompter& prompter, const PrintJobRequest& request, const QRect& geometry,
                      bool wholePages);

// How RunPrintJob offers the outputs: the print dialog lists the installed
// printers (its "Drucken" button prints on the chosen one; it is disabled
// while none is installed) and has two more buttons, "&PDF-Datei..." (a PDF
// file chosen with the prompter's save dialog) and "&Vorschau" (the print
// preview; its print button comes back to this dialog). Every job starts
// with the printer font (PrinterFont()) selected, and the printer font is
// the one the job ended with afterwards, as a printer keeps its last font.
// The names of the dialog's controls, for finding them:
inline constexpr const char* kPrintDialogName = "DruckAusgabe"; // the print dialog
inline constexpr const char* kPdfButtonName = "BefPdfDatei"; // "&PDF-Datei..."
inline constexpr const char* kPreviewButtonName = "BefVorschau"; // "&Vorschau"
inline constexpr const char* kPreviewName = "DruckVorschau"; // the preview window
inline constexpr const char* kProgressName = "DruckFortschritt"; // the progress dialog

// The choices of the print dialog on printer as the CUPS job takes them:
// printer name, copies, collation, duplex, colour mode, paper (upright) with
// the printer's printable area on it, and the pages chosen.
CupsPrintOptions PrinterOptions(const QPrinter& printer, const QString& title);

// The document on the printer the print dialog chose (CupsJob): drawn into a
// temporary PDF with the progress dialog showing, its cancel button
// stopping it, and handed to CUPS only when complete, with the options of
// PrinterOptions; a cancelled job submits nothing. Gives Done when
// submitted, Declined when cancelled or empty, a failed submission as
// PrinterFailed. submit stands for cupsPrintFile.
Outcome PrintOnPrinter(QWidget* parent, const QPrinter& printer, const PrintJobRequest& request,
                       const CupsSubmit& submit = SubmitToCups);

// The document into the PDF file path (PdfFile: written beside, renamed over
// when complete). A link of another user's in a shared folder is refused
// (CheckTarget's outcome); a failed write is PdfFailed. A cancelled or
// failed job leaves an earlier file whole. Done, with the file, when written.
Outcome PrintToPdf(QWidget* parent, const QString& path, const PrintJobRequest& request);
