#pragma once
// The print runs the main window starts: the address list and the current
// address through the print job, the output of the label pane's "Start"
// (file, clipboard or printer), and the report engine's address report and
// label chooser. The main window hands over its database, its prompter and
// itself as the owner of the dialogs; its caption is the title of the jobs
// and messages.

#include "LabelRun.h"
#include "ReportEngine.h"

#include <QString>

#include <functional>
#include <memory>

class Database;
class Prompter;
class QWidget;
class frmAdrReport;
class frmCmnDlg;
struct LabelSheetChoice;

struct PrintRunContext {
    QWidget* window; // the main window
    Prompter& prompter;
    Database& db;
};

// "&Report-Erstellung" without the report engine: the address list.
void PrintAddressListJob(const PrintRunContext& context);
// "Datensatz &ausdrucken": the printer font asked for on the shared dialog,
// then the current address (an address that is all empty prints nothing).
void PrintCurrentRecordJob(const PrintRunContext& context, frmCmnDlg& fontDialog);

// The label pane's run, to the output it chose; false when the run stopped
// before any output (the pane then stays open).
bool RunLabelOutput(const PrintRunContext& context, LabelParameters& params, const LabelProgress& paneProgress);

// The report engine's outputs: the address report, and the label chooser
// with its data build.
class ReportRuns {
public:
    explicit ReportRuns(const PrintRunContext& context);
    ~ReportRuns();

    // The engine the report and the label chooser hand their runs to (the
    // program's own preview unless set).
    void setEngine(std::unique_ptr<ReportEngine> engine);
    ReportEngine& engine();

    // "&Report-Erstellung": the report database and template in the temp
    // folder, then the engine's preview.
    void runReport(const QString& tempFolder);
    // "&Etiketten-Generierung II": the label chooser, made on its first use
    // (with the sheet of the settings); its data build asks dataBuild.
    void openChooser(const QString& tempFolder, const LabelSheetChoice& sheet, std::function<bool()> dataBuild);
    // The chooser's data build (Kontrollwert 13): the label database of its range.
    bool buildLabels(const QString& tempFolder);
    // The chooser, null before its first use.
    frmAdrReport* chooser() const { return chooser_.get(); }

private:
    PrintRunContext context_;
    std::unique_ptr<ReportEngine> engine_;
    std::unique_ptr<frmAdrReport> chooser_;
};
