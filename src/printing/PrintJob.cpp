#include "PrintJob.h"

#include "CupsJob.h"
#include "FileHelpers.h"
#include "PainterSurface.h"
#include "PdfFile.h"
#include "PrintSetup.h"
#include "PrinterFont.h"
#include "PromptedDialogs.h"
#include "Prompter.h"
#include "WaitCursor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolBar>

namespace {

// The progress of a running document. It appears once the document takes a
// while; its button asks the document to stop at its next entry. Being
// modal, it lets the window events run whenever a step is told.
class JobProgress {
public:
    JobProgress(QWidget* parent, const QString& title) : dialog_(parent)
    {
        dialog_.setObjectName(QLatin1String(kProgressName));
        dialog_.setWindowTitle(QStringLiteral("Drucken"));
        dialog_.setLabelText(title);
        dialog_.setCancelButtonText(QStringLiteral("&Abbrechen"));
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setMinimumDuration(500);
        dialog_.setRange(0, 0);
        dialog_.setValue(0);
    }
    ~JobProgress() { dialog_.hide(); }

    PrintProgress report()
    {
        return [this](int step, int steps) {
            dialog_.setMaximum(std::max(1, steps));
            dialog_.setValue(std::clamp(step, 0, std::max(1, steps)));
            // Until the dialog shows it lets no events run itself: timers
            // and the system's requests still run, the user's input waits.
            if (!dialog_.isVisible())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }
    std::function<bool()> cancelCheck()
    {
        return [this] { return dialog_.wasCanceled(); };
    }

private:
    QProgressDialog dialog_;
};

// Runs the document with the printer font selected first; the printer font
// is the one it ended with.
PrintOutcome RunDocument(PrintSurface& surface, const PrintJobRequest& request, const PrintProgress& progress,
                         const PrintFont& startFont)
{
    surface.setFont(startFont);
    const PrintOutcome outcome = request.document(surface, progress);
    PrinterFont() = surface.font();
    return outcome;
}

enum class Output { None, Printer, Pdf, Preview };

// The print dialog with the two more outputs; printer holds the choice of
// printer and its options after Printer.
Output AskOutput(QWidget* parent, QPrinter& printer, const QString& title, const std::optional<QPageLayout>& start)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QLatin1String(kPrintDialogName));
    dialog.setWindowTitle(QStringLiteral("Drucken"));
    // The document is drawn whole; a PDF file has a button of its own.
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    dialog.setAccessibleDescription(title);
    // Every access key once: "&Einstellungen >>" keeps the E, "&Drucken" the D.
    if (auto* properties = dialog.findChild<QAbstractButton*>(QStringLiteral("properties")))
        properties->setText(QStringLiteral("E&igenschaften"));
    Output chosen = Output::None;
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        const bool printers = !QPrinterInfo::availablePrinterNames().isEmpty();
        for (QAbstractButton* b : box->buttons()) {
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                b->setText(QStringLiteral("&Drucken"));
                b->setEnabled(printers);
            } else if (box->buttonRole(b) == QDialogButtonBox::RejectRole) {
                b->setText(QStringLiteral("&Abbrechen"));
            }
        }
        QPushButton* pdf = box->addButton(QStringLiteral("&PDF-Datei..."), QDialogButtonBox::ActionRole);
        pdf->setObjectName(QLatin1String(kPdfButtonName));
        QPushButton* preview = box->addButton(QStringLiteral("&Vorschau"), QDialogButtonBox::ActionRole);
        preview->setObjectName(QLatin1String(kPreviewButtonName));
        QObject::connect(pdf, &QPushButton::clicked, &dialog, [&] {
            chosen = Output::Pdf;
            dialog.done(QDialog::Rejected);
        });
        QObject::connect(preview, &QPushButton::clicked, &dialog, [&] {
            chosen = Output::Preview;
            dialog.done(QDialog::Rejected);
        });
        if (!printers)
            pdf->setFocus();
    }
    WaitCursorPause waiting;
    if (ExecPrintDialog(dialog, printer, start) == QDialog::Accepted)
        return Output::Printer;
    return chosen;
}

// The preview of the document. Its own print button comes back to the print
// dialog (true); page set-up and orientation are left out, as every layout is
// drawn for an upright A4 sheet.
bool ShowPreview(QWidget* parent, QPrinter& printer, const PrintJobRequest& request, PrintOutcome& outcome,
                 const PrintFont& startFont, const QRect& geometry = QRect(), bool wholePages = false)
{
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QLatin1String(kPreviewName));
    preview.setWindowTitle(request.title);
    if (geometry.isValid())
        preview.setGeometry(geometry);
    if (wholePages)
        if (auto* view = preview.findChild<QPrintPreviewWidget*>())
            view->setZoomMode(QPrintPreviewWidget::FitInView);
    bool print = false;
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    const QString setupText = QCoreApplication::translate("QPrintPreviewDialog", "Page setup");
    const QString portraitText = QCoreApplication::translate("QPrintPreviewDialog", "Portrait");
    const QString landscapeText = QCoreApplication::translate("QPrintPreviewDialog", "Landscape");
    for (QAction* action : preview.findChildren<QAction*>()) {
        const QString text = action->text();
        if (text == printText) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            action->setText(QStringLiteral("Drucken"));
            action->setToolTip(QStringLiteral("Drucken"));
            // A preview placed on a small window would hide the print button,
            // the toolbar's last, behind its overflow: it goes first there.
            if (geometry.isValid())
                if (auto* bar = preview.findChild<QToolBar*>(); bar && !bar->actions().isEmpty()) {
                    bar->removeAction(action);
                    bar->insertAction(bar->actions().first(), action);
                }
            QObject::connect(action, &QAction::triggered, &preview, [&] {
                print = true;
                preview.reject();
            });
        } else if (text == setupText || text == portraitText || text == landscapeText) {
            action->setVisible(false);
        }
    }
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* device) {
        JobProgress progress(&preview, request.title);
        PainterSurface surface(device);
        surface.setCancelCheck(progress.cancelCheck());
        outcome = RunDocument(surface, request, progress.report(), startFont);
        if (outcome == PrintOutcome::Printed)
            surface.endDoc();
    });
    {
        WaitCursorPause waiting;
        preview.exec();
    }
    // A preview prints nothing: the printer font stays as it was.
    PrinterFont() = startFont;
    return print;
}

} // namespace

CupsPrintOptions PrinterOptions(const QPrinter& printer, const QString& title)
{
    CupsPrintOptions options;
    options.printer = printer.printerName();
    options.title = title;
    options.copies = printer.copyCount();
    options.collate = printer.collateCopies();
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        options.sides = CupsPrintOptions::Sides::OneSided;
        break;
    // Upright pages turn on their long edge.
    case QPrinter::DuplexAuto:
    case QPrinter::DuplexLongSide:
        options.sides = CupsPrintOptions::Sides::LongEdge;
        break;
    case QPrinter::DuplexShortSide:
        options.sides = CupsPrintOptions::Sides::ShortEdge;
        break;
    }
    options.colour = printer.colorMode() == QPrinter::Color;
    QPageLayout layout = printer.pageLayout();
    const QPageSize size = layout.pageSize();
    if (size.isValid())
        options.paperMillimetres = size.size(QPageSize::Millimeter);
    // The printable area as the printer's driver declares it.
    layout.setUnits(QPageLayout::Point);
    const QMarginsF margins = layout.minimumMargins();
    options.printableMargins = QMarginsF(std::max(0.0, margins.left()), std::max(0.0, margins.top()),
                                         std::max(0.0, margins.right()), std::max(0.0, margins.bottom()));
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        options.firstPage = printer.fromPage();
        options.lastPage = std::max(printer.fromPage(), printer.toPage());
    }
    // On a CUPS printer the dialog leaves its page range to the server: it
    // is among the job options it hands the printer (name, value, …).
    constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    if (QPrintEngine* engine = printer.printEngine()) {
        const QStringList pairs = engine->property(kCupsOptions).toStringList();
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            if (pairs[i] == QLatin1String("page-ranges")) {
                const QStringList ends = pairs[i + 1].split(QLatin1Char('-'));
                const int first = ends.value(0).toInt();
                if (first > 0) {
                    options.firstPage = first;
                    options.lastPage = std::max(first, ends.value(1, ends.value(0)).toInt());
                }
            }
    }
    return options;
}

// Draws the document on target (a PDF file or a printer job) with the
// progress shown; the progress is gone when this returns, before the caller
// reports a failure.
template <typename Target>
auto PrintWithProgress(QWidget* parent, Target& target, const PrintJobRequest& request, PrintOutcome& outcome)
{
    const PrintFont startFont = PrinterFont();
    JobProgress progress(parent, request.title);
    target.setCancelCheck(progress.cancelCheck());
    const PrintProgress report = progress.report();
    return target.print([&](PrintSurface& surface) {
        outcome = RunDocument(surface, request, report, startFont);
        return outcome;
    });
}

namespace {

// How a document that reached its output ended.
Outcome DocumentEnding(PrintOutcome outcome)
{
    return outcome == PrintOutcome::Printed ? Outcome::Done() : Outcome::Ended(OutcomeKind::Declined);
}

} // namespace

Outcome PrintOnPrinter(QWidget* parent, const QPrinter& printer, const PrintJobRequest& request,
                       const CupsSubmit& submit)
{
    CupsJob job(PrinterOptions(printer, request.title), submit);
    PrintOutcome outcome = PrintOutcome::NothingToPrint;
    if (PrintWithProgress(parent, job, request, outcome) == CupsJob::Status::Failed)
        return PrinterFailed(printer.printerName(), job.errorText());
    return DocumentEnding(outcome);
}

Outcome PrintToPdf(QWidget* parent, const QString& path, const PrintJobRequest& request)
{
    if (Outcome refused = CheckTarget(path); !refused)
        return refused;
    PdfFile file(path);
    file.setTitle(request.title);
    if (request.paper)
        file.setPaper(PaperMillimetres(*request.paper), QMarginsF());
    PrintOutcome outcome = PrintOutcome::NothingToPrint;
    if (PrintWithProgress(parent, file, request, outcome) == PdfFile::Status::Failed)
        return PdfFailed(path, file.error());
    Outcome ended = DocumentEnding(outcome);
    if (ended)
        ended.file = path;
    return ended;
}

namespace {

// The paper and orientation a job's dialog starts from: the document's own
// sheet, else the set-up's.
std::optional<QPageLayout> StartLayout(const PrintJobRequest& request)
{
    if (!request.paper)
        return SetupPageLayout();
    return QPageLayout(QPageSize(*request.paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4),
                       QPageLayout::Portrait, QMarginsF());
}

// A printer with the set-up and the document's sheet.
void PreparePrinter(QPrinter& printer, const PrintJobRequest& request)
{
    ApplyPrinterSetup(printer);
    if (const std::optional<QPageLayout> start = StartLayout(request); start && request.paper) {
        printer.setPageSize(start->pageSize());
        printer.setPageOrientation(QPageLayout::Portrait);
    }
}

} // namespace

Outcome RunPrintJob(QWidget* parent, Prompter& prompter, const PrintJobRequest& request)
{
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer, request);
    // Positions are measured from the sheet's edges.
    printer.setFullPage(true);
    printer.setDocName(request.title);
    for (;;) {
        switch (AskOutput(parent, printer, request.title, StartLayout(request))) {
        case Output::None:
            return Outcome::Ended(OutcomeKind::Declined);
        case Output::Printer:
            printer.setFullPage(true);
            return PrintOnPrinter(parent, printer, request);
        case Output::Pdf: {
            FileDialogRequest ask;
            ask.mode = FileDialogRequest::Mode::Save;
            ask.title = QStringLiteral("PDF-Datei speichern");
            ask.initialName = request.pdfName;
            ask.initialFolder = request.pdfFolder;
            ask.defaultSuffix = QStringLiteral("pdf");
            ask.filters = {{QStringLiteral("PDF-Dateien (*.pdf)"), QStringLiteral("*.pdf")},
                           {QStringLiteral("Alle Dateien (*.*)"), QStringLiteral("*")}};
            const QString path = prompter.fileDialog(ask);
            if (path.isEmpty())
                continue; // back to the choice of output
            return PrintToPdf(parent, path, request);
        }
        case Output::Preview: {
            PrintOutcome outcome = PrintOutcome::NothingToPrint;
            const PrintFont startFont = PrinterFont();
            if (!ShowPreview(parent, printer, request, outcome, startFont))
                return DocumentEnding(outcome);
            continue;
        }
        }
    }
}

Outcome RunPreviewJob(QWidget* parent, Prompter& prompter, const PrintJobRequest& request, const QRect& geometry,
                      bool wholePages)
{
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer, request);
    printer.setFullPage(true);
    printer.setDocName(request.title);
    PrintOutcome outcome = PrintOutcome::NothingToPrint;
    if (!ShowPreview(parent, printer, request, outcome, PrinterFont(), geometry, wholePages))
        return DocumentEnding(outcome);
    return RunPrintJob(parent, prompter, request);
}
