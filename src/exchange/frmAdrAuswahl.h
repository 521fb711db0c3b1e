#pragma once
// The selection dialog "- Selektierung": one modal window with three panes, of
// which one is shown at a time — the field mapping of an import
// (PanRahmen_0, ImportMappingPane), the export selection (PanRahmen_1,
// ExportSelectionPane) and the label parameters (PanRahmen_2, printing's
// LabelParameterPane, handed in by the main window). The dialog takes the
// commands by their numbers, prepares the pane of each and shows it sized to
// it; the pane hands its choice to the main window's command, which runs
// while the dialog stays on screen and shows its progress on the pane.
//
// The window is created once and afterwards only hidden and shown again: the
// segment boxes keep their state between uses, everything else is prepared
// anew for each command.

#include "ExportChoice.h"
#include "ImportMappingPane.h"
#include "Kontrollwert.h"

#include <QDialog>
#include <QString>

#include <functional>

class ExportSelectionPane;
class HostedPane;
class SelectionPane;

class frmAdrAuswahl : public QDialog {
    Q_OBJECT
public:
    // The commands the dialog accepts, with their numbers. The same number
    // goes back to the main window when "Weiter" starts the command.
    using Kontrollwert = ::Kontrollwert;

    // The command "Weiter" starts in the main window: the dialog's own value,
    // the choice made on the pane, and the pane's title and fill bar.
    using CommandHandler = std::function<void(int value, const ExportChoice& choice, ExportProgress& progress)>;

    // mainCaption: the main window's caption; the dialog's caption is it
    // followed by " - Selektierung".
    explicit frmAdrAuswahl(const QString& mainCaption, QWidget* parent = nullptr);
    ~frmAdrAuswahl() override;

    void setCommandHandler(CommandHandler handler) { handler_ = std::move(handler); }

    // The pane shown for the labels (12), a window of printing: the dialog
    // takes it as its child and shows it for that command; without one the
    // command does nothing.
    void setLabelPane(HostedPane* pane);

    // Where an import's source is, for the import commands (21 … 32, 35).
    using ImportRequest = ::ImportRequest;
    // A run has written the new database: the command value (21 … 32) and
    // the base path (folder and base name) of the new data file.
    using ImportHandler = std::function<void(int value, const QString& basePath)>;
    void setImportHandler(ImportHandler handler) { importHandler_ = std::move(handler); }

    // Prepares the import pane for value (21 merge data, 22 … 32 a database
    // table, 35 a UTF-8 CSV file) and shows it modally; returns when it has
    // been hidden again. A table whose field names cannot be read (the
    // failure has been shown, or the password was not given) shows no pane.
    void runImport(int value, const ImportRequest& request);

    // The password part of the connect text ("PWD=…;" or empty) found for a
    // database import; kept in memory while the program runs and used again
    // by the next one.
    QString importPassword() const;
    void setImportPassword(const QString& part);

    // The import pane's marked target panel (1 … 15), 0 when none.
    int markedPanel() const;

    // Prepares the pane of the command and shows the dialog modally; returns
    // when it has been hidden again. databaseFileName: the open data file's
    // name without folder ("KUNDEN.WDB"); liveCount: the number of live
    // addresses. 0 and values outside the table do nothing.
    void runCommand(int value, const QString& databaseFileName, int liveCount);

    // The value of the command being shown, 0 while the dialog is hidden.
    int currentValue() const { return value_; }
    // The export selection as the pane shows it now (the range as typed,
    // uncorrected).
    ExportChoice currentChoice() const;

    // Escape and the close box: as "Abbruch".
    void reject() override;

private:
    void showPane(SelectionPane* pane, QWidget* focus);
    bool running() const;
    void finish();

    CommandHandler handler_;
    ImportHandler importHandler_;
    int value_ = 0;

    ImportMappingPane* import_ = nullptr; // PanRahmen_0
    ExportSelectionPane* export_ = nullptr; // PanRahmen_1
    HostedPane* labels_ = nullptr; // PanRahmen_2
};
