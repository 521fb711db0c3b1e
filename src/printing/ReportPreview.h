#pragma once
// The program's report engine on screen: the run's template rendered over
// its database in the print preview, titled and placed as the run asks; its
// print button leads to the print dialog (printer, PDF file, preview).

#include "ReportEngine.h"

#include <QString>

class Prompter;
class QWidget;

class PreviewReportEngine final : public ReportEngine {
public:
    // pdfName and pdfFolder: what the save dialog offers for a PDF file.
    PreviewReportEngine(QWidget* parent, Prompter& prompter, QString pdfName = {}, QString pdfFolder = {});
    void setPdfTarget(const QString& name, const QString& folder)
    {
        pdfName_ = name;
        pdfFolder_ = folder;
    }
    // Fails, before any window shows, when the template cannot be read or is
    // not one (the system's errno as the classic number, or the engine's
    // 3343) or the database's table cannot be read (the engine's number).
    ReportEngineError start(const ReportEngineRun& run) override;

private:
    QWidget* parent_;
    Prompter& prompter_;
    QString pdfName_;
    QString pdfFolder_;
};
