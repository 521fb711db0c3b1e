#pragma once
// The selection dialog "- Selektierung": one modal window with three panes, of
// which one is shown at a time — the field mapping of an import
// (PanRahmen_0), the export selection (PanRahmen_1) and the label parameters
// (PanRahmen_2). The import pane maps the fields of a source (merge data or a
// database table) onto the fifteen segments; "Start" converts the source into
// a new database, which the main window then opens. The export selection pane chooses the segments, the range,
// the delimiter and the character set of a text export, and the columns and
// range of the overview table; "Weiter" hands them to the main window's
// command, which runs while the dialog stays on screen and shows its progress
// on the pane. The label parameter pane describes a sheet of labels (top
// margins of up to eight rows, left margins of two columns), the range, the
// font and the output; "Start" hands them to the main window's label run.
//
// The window is created once and afterwards only hidden and shown again: the
// segment boxes keep their state between uses, everything else is prepared
// anew for each command.

#include "ExportChoice.h"
#include "Kontrollwert.h"
#include "LabelLayout.h"
#include "LabelRun.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <array>
#include <functional>
#include <map>

class Database;
class ImportSourceList;
class ImportTargetPanel;
class Prompter;
class QCheckBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;

class frmAdrAuswahl : public QDialog, public ExportProgress {
    Q_OBJECT
public:
    // The import pane's target panels (screen positions 1 … 15) and the
    // frames they sit in (one per segment label; Firma 1 … 3 share one).
    static constexpr int kImportTargets = 15;
    static constexpr int kImportFrames = 13;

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

    // The label run "Start" starts in the main window: the pane's parameters
    // (the range already corrected; the run may write it back corrected) and
    // the pane's progress. Gives false when the run was refused before any
    // output (a write-protected folder, a sheet without a label): the pane
    // then stays open for the user to mend it.
    using LabelHandler = std::function<bool(LabelParameters& params, const LabelProgress& progress)>;
    void setLabelHandler(LabelHandler handler) { labelHandler_ = std::move(handler); }

    // Where an import's source is, for the import commands (21 … 32).
    struct ImportRequest {
        // The folder (with '/') and the file name; for MS-Access the
        // database file's path and the table's name.
        QString location;
        QString name;
        // The title line: "Import von " and the source's name.
        QString title;
        // The open database (never changed by a run) and the messages.
        Database* db = nullptr;
        Prompter* prompter = nullptr;
        // The main window's caption, the title of the table messages.
        QString caption;
    };
    // A run has written the new database: the command value (21 … 32) and
    // the base path (folder and base name) of the new data file.
    using ImportHandler = std::function<void(int value, const QString& basePath)>;
    void setImportHandler(ImportHandler handler) { importHandler_ = std::move(handler); }

    // Prepares the import pane for value (21 merge data, 22 … 32 a database
    // table) and shows it modally; returns when it has been hidden again. A
    // table whose field names cannot be read (the failure has been shown, or
    // the password was not given) shows no pane.
    void runImport(int value, const ImportRequest& request);

    // The password part of the connect text ("PWD=…;" or empty) found for a
    // database import; kept in memory while the program runs and used again
    // by the next one.
    QString importPassword() const { return importPassword_; }
    void setImportPassword(const QString& part) { importPassword_ = part; }

    // The marked target panel (1 … 15), 0 when none.
    int markedPanel() const { return marked_; }

    // Prepares the pane of the command and shows the dialog modally; returns
    // when it has been hidden again. databaseFileName: the open data file's
    // name without folder ("KUNDEN.WDB"); liveCount: the number of live
    // addresses. 0 and values outside the table do nothing.
    void runCommand(int value, const QString& databaseFileName, int liveCount);

    // The value of the command being shown, 0 while the dialog is hidden.
    int currentValue() const { return value_; }
    // The choice as the pane shows it now (the range as typed, uncorrected).
    ExportChoice currentChoice() const;

    // The label pane's parameters as its boxes show them now.
    LabelParameters labelParameters() const;
    // The sheet the pane shows (paper, "Beginn bei Etikett:"), as the
    // settings keep it; setLabelSheet shows one.
    LabelSheetChoice labelSheet() const;
    void setLabelSheet(const LabelSheetChoice& sheet);

    // ExportProgress: the title line and the fill bar of the pane.
    void setTitle(const QString& title) override;
    void setPercent(int percent) override;

    // The caption of segment box i (0 … 12).
    static QString BoxCaption(int box);

    // Escape and the close box: as "Abbruch".
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildExportPane();
    void prepareExportPane(Kontrollwert value, const QString& databaseFileName, int liveCount);
    void showPane(int pane);
    void setHintsVisible(bool visible);
    void start();
    void finish();

    void buildImportPane();
    bool prepareImportPane(int value, const ImportRequest& request);
    void markPanel(int position);
    void assignEntry(int position, int entry);
    void assignSelected(int position);
    bool sourceListKey(QKeyEvent* key);
    void startImport();
    void readImportFields();
    void showPreview();
    void showProposal();
    void acceptProposal();
    void showImportProgress(const QString& text);

    void buildLabelPane();
    void prepareLabelPane(const QString& databaseFileName, int liveCount);
    void resetMargins();
    void shiftRows(int position);
    void showLabelFont();
    void chooseLabelFont();
    void startLabels();
    void showLabelProgress(int position, int from, int to);
    bool moveLabelFocus(QWidget* box, int key);

    CommandHandler handler_;
    LabelHandler labelHandler_;
    int value_ = 0;
    int liveCount_ = 0;
    bool running_ = false;

    std::array<QFrame*, 3> panes_{};
    QLabel* title_ = nullptr;
    QFrame* status_ = nullptr;
    std::array<QLabel*, 3> hints_{};
    QProgressBar* fill_ = nullptr;
    std::array<QGroupBox*, 3> frames_{};
    std::array<QCheckBox*, kExportBoxCount> boxes_{};
    QCheckBox* cumulative_ = nullptr;
    std::array<QLineEdit*, 2> range_{};
    QLineEdit* delimiter_ = nullptr;
    QGroupBox* charset_ = nullptr;
    QRadioButton* ansi_ = nullptr;
    QRadioButton* ascii_ = nullptr;
    std::array<QPushButton*, 2> buttons_{};

    // The import pane.
    ImportHandler importHandler_;
    ImportRequest import_;
    QString importPassword_;
    int marked_ = 0;
    std::array<QLabel*, 2> importTitle_{};
    std::array<QFrame*, kImportFrames> importFrames_{};
    std::array<ImportTargetPanel*, kImportTargets + 1> targets_{}; // 1 … 15
    ImportSourceList* sources_ = nullptr;
    std::array<QRadioButton*, 3> importCharset_{}; // ANSI, ASCII, UTF-8
    QListWidget* preview_ = nullptr;
    QPushButton* proposalButton_ = nullptr;
    // The source's field names and its first rows, as the pane shows them.
    QStringList importFields_;
    QList<QStringList> previewRows_;
    std::array<int, kImportTargets + 1> proposal_{};
    // The mapping last started for each kind of source (the command
    // value): the field name assigned to each panel, empty for none.
    std::map<int, std::array<QString, kImportTargets + 1>> lastMappings_;
    std::array<QLabel*, 2> importInfo_{};
    std::array<QPushButton*, 2> importButtons_{};
    // When the progress text was last drawn.
    QElapsedTimer importPainted_;

    // The label parameter pane.
    QFrame* etiStatus_ = nullptr;
    QLabel* etiCaption_ = nullptr;
    QProgressBar* etiFill_ = nullptr;
    std::array<QGroupBox*, 2> marginFrames_{};
    std::array<QLineEdit*, kLabelRows> topMargins_{};
    QScrollBar* rowShift_ = nullptr;
    // The bar's previous position (its tag).
    int rowShiftTag_ = kRowShiftStart;
    std::array<QLineEdit*, 2> etiRange_{};
    std::array<QLineEdit*, kLabelColumns> leftMargins_{};
    std::array<QLabel*, 2> fontShown_{};
    QPushButton* fontChange_ = nullptr;
    // The font the name and size boxes show: the printer's font when the
    // window was loaded or last changed with "Ändern".
    PrintFont labelFont_;
    std::array<QRadioButton*, 4> outputs_{}; // 1 … 3
    std::array<QRadioButton*, 2> paper_{}; // "A4", "Letter"
    QLineEdit* firstLabel_ = nullptr;
    std::array<QPushButton*, 2> etiButtons_{};
};
