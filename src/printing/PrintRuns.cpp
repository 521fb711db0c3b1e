#include "PrintRuns.h"

#include "AddressList.h"
#include "CommonHelpers.h"
#include "DateText.h"
#include "Database.h"
#include "FileHelpers.h"
#include "LabelLayout.h"
#include "PrintGeometry.h"
#include "PrintJob.h"
#include "PrintSetup.h"
#include "Prompter.h"
#include "RecordPrint.h"
#include "ReportData.h"
#include "ReportPreview.h"
#include "ReportTemplate.h"
#include "WaitCursor.h"
#include "frmAdrReport.h"
#include "frmCmnDlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

namespace {

// A job of the main window: "<caption> - <what>", its PDF named after the
// database and offered in the database's folder.
PrintJobRequest MainWindowJob(const PrintRunContext& context, const QString& what)
{
    PrintJobRequest request;
    request.title = context.window->windowTitle() + QStringLiteral(" - ") + what;
    request.pdfName = QFileInfo(context.db.dataFileName).completeBaseName() + QStringLiteral(".pdf");
    request.pdfFolder = context.db.folder;
    return request;
}

// Labels on the printer; false when refused before any output.
bool PrintLabelJob(const PrintRunContext& context, LabelParameters& params, const LabelProgress& paneProgress)
{
    using Status = LabelRunResult::Status;
    const QString caption = context.window->windowTitle();
    // A sheet without a label, or an empty range, asks for no printer.
    const LabelRange range = ReadLabelRange(params.from, params.to);
    const LabelPositions sheet = ComputeLabelPositions(params, params.font.size, PrintOffsetX, PrintOffsetY);
    if (sheet.problem == LabelPositions::Problem::NoSlot) {
        context.prompter.inform(NoLabelSlotText(), MsgIcon::Critical, caption);
        return false;
    }
    if (range.empty())
        return true;

    WaitCursor hourglass;
    PrintJobRequest request = MainWindowJob(context, QStringLiteral("Etiketten"));
    request.paper = params.paper;
    int drawings = 0;
    Status status = Status::Done;
    request.document = [&](PrintSurface& surface, const PrintProgress& jobProgress) {
        // The print preview draws the labels again on every change: what
        // the run had to say is said the first time.
        const bool first = drawings++ == 0;
        LabelParameters drawn = params;
        const LabelRunEnv env{context.db,
                              AskThrough(context.prompter),
                              caption,
                              [&](int position, int from, int to) {
                                  paneProgress(position, from, to);
                                  if (jobProgress)
                                      jobProgress(position - from + 1, to - from + 1);
                              },
                              {}};
        const LabelRunResult result = PrintLabels(surface, drawn, env);
        if (first)
            Show(context.prompter, result.ending);
        status = result.status;
        return result.outcome();
    };
    Show(context.prompter, RunPrintJob(context.window, context.prompter, request));
    return status != Status::Refused;
}

} // namespace

void PrintAddressListJob(const PrintRunContext& context)
{
    PrintJobRequest request = MainWindowJob(context, QStringLiteral("Adressliste"));
    const QString date = TodayText();
    const QString caption = context.window->windowTitle();
    Database& db = context.db;
    request.document = [&db, caption, date](PrintSurface& surface, const PrintProgress& progress) {
        const BusyMark reading(db);
        return PrintAddressList(surface, db, caption, date,
                                [&progress](int position, int count) { progress(position, count); });
    };
    Show(context.prompter, RunPrintJob(context.window, context.prompter, request));
}

void PrintCurrentRecordJob(const PrintRunContext& context, frmCmnDlg& fontDialog)
{
    if (!fontDialog.AskPrintFont(&PrinterQFont, &ChoosePrinterFont))
        return;
    QApplication::processEvents();
    // An address that is all empty prints nothing: no output is asked for.
    if (RecordText(context.db).isEmpty())
        return;
    WaitCursor hourglass;
    PrintJobRequest request = MainWindowJob(context, QStringLiteral("Datensatz"));
    const QString date = TodayText();
    const QString caption = context.window->windowTitle();
    Database& db = context.db;
    request.document = [&db, caption, date](PrintSurface& surface, const PrintProgress&) {
        const BusyMark reading(db);
        return PrintRecord(surface, db, caption, date);
    };
    Show(context.prompter, RunPrintJob(context.window, context.prompter, request));
}

bool RunLabelOutput(const PrintRunContext& context, LabelParameters& params, const LabelProgress& paneProgress)
{
    const QString caption = context.window->windowTitle();
    const LabelRunEnv env{context.db, AskThrough(context.prompter), caption, paneProgress, {}};
    using Status = LabelRunResult::Status;

    switch (params.output) {
    case LabelOutput::File: {
        WaitCursor hourglass;
        const LabelRunResult result = WriteLabelFile(params, env);
        Show(context.prompter, result.ending);
        return result.status != Status::Refused;
    }
    case LabelOutput::Clipboard: {
        QString failure;
        {
            WaitCursor hourglass;
            const LabelRunResult result = LabelsToText(params, env);
            Show(context.prompter, result.ending);
            if (result.status == Status::Done || result.status == Status::Empty)
                failure = SetClipboardText(result.text);
        }
        if (!failure.isEmpty())
            context.prompter.inform(QStringLiteral("Kann aktuelle Daten nicht auslagern.") + kCrLf + failure,
                                    MsgIcon::Information, caption);
        return true;
    }
    case LabelOutput::Printer:
        return PrintLabelJob(context, params, paneProgress);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Report engine

ReportRuns::ReportRuns(const PrintRunContext& context) : context_(context) { }

ReportRuns::~ReportRuns() = default;

void ReportRuns::setEngine(std::unique_ptr<ReportEngine> engine)
{
    engine_ = std::move(engine);
}

ReportEngine& ReportRuns::engine()
{
    if (!engine_)
        engine_ = std::make_unique<PreviewReportEngine>(context_.window, context_.prompter);
    if (auto* preview = dynamic_cast<PreviewReportEngine*>(engine_.get()))
        preview->setPdfTarget(QFileInfo(context_.db.dataFileName).completeBaseName() + QStringLiteral(".pdf"),
                              context_.db.folder);
    return *engine_;
}

void ReportRuns::runReport(const QString& tempFolder)
{
    Database& db = context_.db;
    Prompter& prompter = context_.prompter;
    bool ready = false;
    {
        WaitCursor hourglass;
        const BusyMark reading(db);
        const ReportBuildEnv env{db, tempFolder, [&db](const QString& text) { db.showStatus(text); }};
        ready = Show(prompter, BuildReportDatabase(env));
        if (ready) {
            if (const int err = WriteReportTemplateFile(tempFolder, ReportPiece())) {
                prompter.inform(
                    ReportEngineFailedText(ReportBuildKind::Report, ErrorNumberFromErrno(err), SystemErrorText(err)),
                    MsgIcon::Critical);
                ready = false;
            }
        }
    }
    db.showStatus(QString());
    if (!ready)
        return;
    ReportEngineRun run;
    run.dataFile = ReportWorkFile(tempFolder, QStringLiteral(".MDB"));
    run.reportFile = ReportWorkFile(tempFolder, QStringLiteral(".RPT"));
    run.title = QStringLiteral("Report: ") + db.dataFileName;
    run.window = context_.window->frameGeometry();
    run.previewOption = 1;
    if (const ReportEngineError e = engine().start(run))
        prompter.inform(ReportEngineFailedText(ReportBuildKind::Report, e.number, e.text), MsgIcon::Critical);
}

void ReportRuns::openChooser(const QString& tempFolder, const LabelSheetChoice& sheet, std::function<bool()> dataBuild)
{
    if (!chooser_) {
        WaitCursor hourglass;
        chooser_ = std::make_unique<frmAdrReport>(context_.window->windowTitle(), context_.prompter, engine(),
                                                  context_.window);
        chooser_->setSheetChoice(sheet);
        chooser_->setDataBuildHandler(std::move(dataBuild));
    }
    engine();
    chooser_->setTempFolder(tempFolder);
    chooser_->runCommand(int(frmAdrReport::Kontrollwert::Open), context_.db.liveCount);
}

bool ReportRuns::buildLabels(const QString& tempFolder)
{
    WaitCursor hourglass;
    const BusyMark reading(context_.db);
    const ReportBuildEnv env{context_.db, tempFolder, [this](const QString& text) { chooser_->setHint(text); }};
    return Show(context_.prompter, BuildLabelDatabase(env, chooser_->rangeFrom(), chooser_->rangeTo()));
}
