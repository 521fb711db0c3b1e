#include "ReportPreview.h"

#include "DbEngine.h"
#include "FileHelpers.h"
#include "PrintJob.h"
#include "Prompter.h"
#include "ReportTemplate.h"

#include <QFile>

#include <cerrno>

PreviewReportEngine::PreviewReportEngine(QWidget* parent, Prompter& prompter, QString pdfName, QString pdfFolder)
    : parent_(parent), prompter_(prompter), pdfName_(std::move(pdfName)), pdfFolder_(std::move(pdfFolder))
{
}

ReportEngineError PreviewReportEngine::start(const ReportEngineRun& run)
{
    QFile file(run.reportFile);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int err = errno != 0 ? errno : ENOENT;
        return {ErrorNumberFromErrno(err), SystemErrorText(err)};
    }
    const std::optional<ReportTemplate> tpl = ParseReportTemplate(file.read(kReportPieceSize + 1));
    file.close();
    if (!tpl)
        return {DbErr::UnknownFormat, QStringLiteral("Unrecognized report template: ") + run.reportFile};
    {
        std::unique_ptr<DbDatabase> db;
        std::unique_ptr<DbTable> table;
        DbError e = DefaultDbEngine().openDatabase(run.dataFile, DbOpenOptions{false, true, QString()}, db);
        if (!e)
            e = db->openTable(tpl->table, TableAccess::ReadOnly, table);
        if (e)
            return {e.number, e.text};
    }
    PrintJobRequest request;
    // The preview carries the run's title as given, leading blanks and all.
    request.title = run.title;
    request.pdfName = pdfName_;
    request.pdfFolder = pdfFolder_;
    const ReportTemplate shown = *tpl;
    const QString data = run.dataFile;
    const ReportSheetOptions sheet{run.paper, run.firstLabel};
    request.paper = run.paper;
    request.document = [shown, data, sheet](PrintSurface& surface, const PrintProgress& progress) {
        return RenderReport(surface, shown, data, progress, sheet).outcome;
    };
    Show(prompter_, RunPreviewJob(parent_, prompter_, request, run.window, run.previewOption == 1));
    return {};
}
