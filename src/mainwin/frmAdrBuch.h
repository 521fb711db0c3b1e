#pragma once
// The main window: one address in fifteen edit boxes, the scroll bar, the
// file panels, the status line, the menus and the sixteen-button toolbar.
// It owns the one open database and receives the other windows' commands.

#include "Database.h"
#include "DatabaseList.h"
#include "Lifecycle.h"
#include "Prompter.h"
#include "Settings.h"
#include "Kontrollwert.h"
#include "MainCommands.h"
#include "PrintRuns.h"
#include "Salutation.h"
#include "ToolbarPictures.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QScrollBar;
class QTimer;
class HelpListModel;
class frmCmnDlg;
class frmAdrAuswahl;
class LabelParameterPane;
class frmAdrReport;
class Dialler;
class ExportProgress;
struct ExchangeFormat;
struct ExportChoice;
struct LabelParameters;
class HelpWindow;
class OfficeTip;
class PictureButton;
class Prompter;

struct StartConfig {
    // The program's folder with '/': holds the help file and, without other
    // settings, the default database. Empty: CompanionFolder().
    QString programFolder;
    // The text after the program name on the command line.
    QString commandLine;
    // How long the toolbar tooltip stays.
    int tooltipMs = 700;
    // A display of fewer than 256 colours; unset: asked of the screen.
    std::optional<bool> lowColour;
};

class frmAdrBuch : public QMainWindow, private DatabaseObserver, private LifecycleView {
    Q_OBJECT
public:
    frmAdrBuch(Prompter& prompter, StartConfig config, QWidget* parent = nullptr);
    ~frmAdrBuch() override;

    // Start-up: opens the database and shows the window. False when the
    // program has to end (its message has been shown).
    bool Start();

    // Runs a command written into the main window; every value clears the
    // changed mark of the current address.
    void dispatch(int value);

    // Close sequence: with the question (menu, toolbar, Escape) or without
    // (close box). False when the program goes on.
    bool CloseSequence(bool withQuestion);
    // The system asks the program to end (a termination signal, the end of
    // the session): the dialogs that wait for the user are dismissed, and the
    // close sequence runs without question as soon as no operation is under
    // way: at once when nothing waits, otherwise from the event loop.
    void EndSession();

    // A database handed over by a later start of the program (absolute
    // path): checked as the command line is, then opened as an item of the
    // database list is. While an operation or a dialog is under way it waits.
    void OpenHandedDatabase(const QString& path);

    Database& database() { return db_; }
    frmCmnDlg& commonDialog() { return *cmnDlg_; }
    // The dialling service (a double-click on the Telefon box hands it the number).
    void setDialler(std::unique_ptr<Dialler> dialler);
    // The report engine the report and the label chooser hand their runs to
    // (the program's own preview unless set).
    void setReportEngine(std::unique_ptr<ReportEngine> engine);
    Prompter& prompter() { return prompter_; }
    // Saves a changed current address (and, with the help list shown, its entry).
    void SaveIfChanged();
    // "&Etiketten-Generierung I": the label parameter pane, whose "Start"
    // runs the labels (Kontrollwert 12) while it is on screen.
    void labelGeneration();

    // The help list: full rebuild or the entry of the current address; does
    // nothing while the list is hidden.
    enum class HelpRefresh { Full, Single };
    void RefreshHelpList(HelpRefresh mode);
    // The help list's segment, −1 while the list is hidden.
    int helpCriterion() const { return helpCriterion_; }
    const HelpListModel& helpListModel() const { return *helpModel_; }
    // The segment box that last received the focus.
    int focusMarker() const { return focusMarker_; }

    // Colours and button faces of a scheme, every one set again.
    void ApplyScheme(ColourScheme scheme);
    ColourScheme scheme() const { return scheme_; }

    // Appearance options of the "&Optionen" menu.
    void setGraphicPointers(bool on);
    bool graphicPointers() const { return graphicPointers_; }

    const DatabaseList& databaseList() const { return dbList_; }
    const SettingsState& settings() const { return settings_; }
    // The base path of the database an import has written (Kontrollwert 21 … 32 opens it).
    void setImportedBasePath(const QString& basePath) { importedBasePath_ = basePath; }

    QString helpFile() const { return helpFile_; }
    QString tempFolder() const { return tempFolder_; }

Q_SIGNALS:
    // The close sequence has run to its end: the program ends.
    void programEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Command {
        QAction* action = nullptr;
        std::function<void()> run; // empty: not at hand yet, shown disabled
    };

    // DatabaseObserver
    void statusText(const QString& text) override;
    void segmentsShown() override;
    void positionShown(int position) override;
    void scrollPositionShown(int position) override;
    void liveCountShown(int count) override;
    void scrollRangeShown(int maximum) override;
    void freeSpaceShown(const QString& text) override;

    // LifecycleView
    void setFileLabel(const QString& fileName) override;
    void setFolderLabel(const QString& folder) override;
    void fillHelpList() override;
    void emptyHelpList() override;
    void refreshHelpEntry() override;
    void addToDatabaseList(const QString& path) override;
    void setWaitCursor(bool on) override;
    const HelpList* shownHelpList() const override;
    void renumberHelpList() override;
    void updateHelpEntries(const std::vector<int>& positions) override;
    void resyncHelpList(const std::vector<int>& changedRecords) override;
    void helpListReorganised(const std::vector<int>& changedRecords) override;
    void focusFirstSegment() override;

    void buildControls();
    void buildMenus();
    void buildToolbar();
    // "&Serienbrief-Funktion": the form-letter window, modally.
    void openLetterWindow();
    // Runs a menu item's or toolbar button's command.
    void run(MainCommand command, int arg);
    void runCommand(QAction* action);

    void countUpdate();
    void setEnabledIfAvailable(QAction* action, bool condition);
    void rebuildDatabaseListMenu();
    // Opens the database at path as an item of the database list does.
    void openListed(const QString& path);
    // Runs a command of the lifecycle or the record operations, shows its
    // outcome and brings the counts up to date.
    void lifecycle(const std::function<Outcome()>& operation);
    void chooseScheme(ColourScheme scheme);
    void applyPrintMenu();
    // A click on print item 0 … 6 (menu or toolbar).
    void runPrintItem(int item);
    // The print runs' view of this window; the report engine's work folder.
    PrintRunContext printContext();
    QString reportFolder() const;
    void copyRecordToClipboard();
    void onScroll(int value);
    bool segmentKey(int seg, QKeyEvent* key);
    void toolbarHover(int button);
    void showFileHint();
    // The number of the Telefon box to the dialling service (double-click,
    // "Telefon-Nummer &wählen").
    void dialTelefon();
    // The position and the count in the segment boxes' descriptions.
    void announcePosition();
    void showDocumentation();
    void chooseHelpList(int item);
    void chooseAnredeMode(AnredeAutomatikMode mode);
    void InsertSpecialCharacters();
    void startExport(int value);
    // The selection dialog, made on its first use.
    frmAdrAuswahl& selectionDialog();
    // An item of the import or export menus.
    void importFormat(const ExchangeFormat& format);
    void exportFormat(const ExchangeFormat& format);
    // The report engine's label chooser; its data build is Kontrollwert 13.
    void openReportChooser();
    void segmentFocused(int seg);
    void jumpFromHelpList();
    QString criterionName() const;
    void deleteReportWorkFiles();
    void continueEndSession();

    Prompter& prompter_;
    StartConfig config_;
    QString pendingHanded_;
    QTimer* handedRetry_ = nullptr;
    Database db_;
    QString helpFile_;
    QString tempFolder_;
    bool ended_ = false;
    bool endRequested_ = false;
    ColourScheme scheme_ = ColourScheme::Red;

    std::array<QFrame*, 5> picArea_{};
    std::array<QLabel*, kSegmentCount> segLabel_{};
    std::array<QLineEdit*, kSegmentCount> segBox_{};
    std::array<QLabel*, 7> fileInfo_{};
    QScrollBar* scroll_ = nullptr;
    QLabel* status_ = nullptr;
    QListView* helpList_ = nullptr;
    HelpListModel* helpModel_ = nullptr;
    int helpCriterion_ = int(AdrSeg::Nachname);
    std::array<QAction*, 18> helpChoice_{}; // items 1..17
    QMenu* helpMenu_ = nullptr;
    // The salutation automatic starts on "[Titel] + [Nachname]" every time.
    AnredeAutomatikMode anredeMode_ = AnredeAutomatikMode::TitelNachname;
    std::array<QAction*, 5> anredeChoice_{}; // items 1..4
    // The segment box that last had the focus ("#" marker).
    int focusMarker_ = 0;
    std::array<PictureButton*, 16> buttons_{};
    OfficeTip* office_ = nullptr;
    QPointer<HelpWindow> helpWindow_;
    // The shared dialog window lives for the whole run: it keeps the last
    // search term, special character and list between uses.
    frmCmnDlg* cmnDlg_ = nullptr;
    // The selection dialog, made on its first command.
    std::unique_ptr<frmAdrAuswahl> auswahl_;
    LabelParameterPane* labelPane_ = nullptr; // shown by auswahl_, its child
    // What the selection pane hands over while its command runs.
    struct ExportRequest {
        const ExportChoice* choice = nullptr;
        ExportProgress* progress = nullptr;
    } exportRequest_;
    // What the label pane hands over while its run goes; refused tells the
    // pane that the run stopped before any output, so it stays open.
    struct LabelRequest {
        LabelParameters* params = nullptr;
        const std::function<void(int, int, int)>* progress = nullptr;
        bool refused = false;
    } labelRequest_;
    std::unique_ptr<Dialler> dialler_;
    // The report engine's runs and the label chooser; its data build's answer.
    std::unique_ptr<ReportRuns> reports_;
    bool reportBuilt_ = false;
    QElapsedTimer statusPainted_;

    std::map<QAction*, std::function<void()>> commands_;
    std::array<QAction*, 16> buttonCommand_{};
    // The items the count update enables or disables.
    std::vector<std::pair<QAction*, EnabledRule>> countRules_;
    QAction* actSort_ = nullptr;
    QMenu* databaseListMenu_ = nullptr;
    std::array<QAction*, DatabaseList::kSize> databaseListItems_{};
    DatabaseList dbList_;
    SettingsState settings_;
    QString importedBasePath_;
    bool graphicPointers_ = false;
    QAction* actPointers_ = nullptr;
    QAction* actRed_ = nullptr;
    QAction* actBlue_ = nullptr;
    // M_Druckfunktion(0..6); item 5 is the separator.
    std::array<QAction*, 7> printItems_{};
};
