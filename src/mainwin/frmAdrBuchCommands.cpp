// The main window's commands: its menus and toolbar built from their
// table, the command each item runs, and the commands other windows send
// (dispatch). The runs themselves belong to their subsystems: the exports and
// imports to the exchange, the print, label and report runs to printing, the
// form letters to the letter window.

#include "frmAdrBuch.h"

#include "CommonHelpers.h"
#include "Dialling.h"
#include "ExchangeFormats.h"
#include "ImportMenu.h"
#include "Lifecycle.h"
#include "PrintSetup.h"
#include "RecordOperations.h"
#include "RecordPrint.h"
#include "Reorganisation.h"
#include "TextExport.h"
#include "WaitCursor.h"
#include "frmAdrAuswahl.h"
#include "LabelParameterPane.h"
#include "frmAdrListe.h"
#include "frmAdrReport.h"
#include "frmCmnDlg.h"
#include "frmSerbrief.h"
#include "frmSysInfo.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// Looks the action up in commands_ and calls what buildMenus() stored for it. An action without an
// entry, or with an empty function, does nothing.
void frmAdrBuch::runCommand(QAction* action)
{
    // The toolbar's label button asks for the report engine's labels; while
    // they are not offered, it opens the own label pane.
    if (action == printItems_[3] && !action->isEnabled())
        action = printItems_[2];
    // find() and not operator[]: a lookup that inserted an empty entry would make
    // setEnabledIfAvailable(), which just tests for the key, take the action for one with a
    // command.
    auto it = commands_.find(action);
    if (it != commands_.end() && it->second)
        it->second();
}

// An action without an entry in commands_ stays disabled whatever the condition says, and a null
// action is passed over.
void frmAdrBuch::setEnabledIfAvailable(QAction* action, bool condition)
{
    if (action)
        action->setEnabled(condition && commands_.count(action) > 0);
}

// Turns the rows of the menu table into actions, then picks out by command and argument those that
// other methods change later. It has to run before applyPrintMenu() and rebuildDatabaseListMenu(),
// which use the stored pointers without a null test.
void frmAdrBuch::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("Menue"));
    // Needed during this method alone. Rows with the same command and argument share one key, and
    // the last one built stays.
    std::map<std::pair<MainCommand, int>, QAction*> actions;
    // The stored function captures command and argument by value, so it does not depend on the row
    // once the menus are built.
    BuildMenus(bar, MainMenuRows(), [&](QAction* a, const MenuRow& row) {
        if (row.command != MainCommand::None)
            commands_[a] = [this, command = row.command, arg = row.arg] { run(command, arg); };
        // Items that depend on the report engine start disabled although they have a command; the
        // settings are not loaded until Start(), where applyPrintMenu() decides about the second
        // label item.
        a->setEnabled(row.command != MainCommand::None && row.enabled != EnabledRule::ReportEngine);
        if (row.enabled == EnabledRule::DeletedEntries || row.enabled == EnabledRule::WithinLimit)
            countRules_.push_back({a, row.enabled});
        // Goes through runCommand() instead of calling the stored function directly, so the
        // command is looked up at the time of the click.
        connect(a, &QAction::triggered, this, [this, a] { runCommand(a); });
        actions[{row.command, row.arg}] = a;
    });
    // at() throws when the table has no row for the pair, so a row removed from the table shows up
    // here and not later as a null pointer.
    const auto action = [&actions](MainCommand command, int arg = 0) { return actions.at({command, arg}); };

    // Found by object name: the name in the menu table and this string have to stay the same. The
    // menu is hidden until rebuildDatabaseListMenu() decides whether it is shown.
    databaseListMenu_ = bar->findChild<QMenu*>(QStringLiteral("M_DatenbankListe"));
    databaseListMenu_->menuAction()->setVisible(false);
    // The list counts from 1 and this array from 0: item 1 is stored at index 0. anredeChoice_ and
    // helpChoice_ below keep their item numbers as indexes, so their index 0 stays null.
    for (int k = 1; k <= DatabaseList::kSize; ++k)
        databaseListItems_[size_t(k - 1)] = action(MainCommand::OpenListed, k);
    actSort_ = action(MainCommand::Sort);
    // Items 2 and 4 have commands of their own and are fetched separately; printItems_[5] stays
    // null.
    for (int item : {0, 1, 3, 6})
        printItems_[size_t(item)] = action(MainCommand::PrintItem, item);
    printItems_[2] = action(MainCommand::LabelPane);
    printItems_[4] = action(MainCommand::LetterWindow);
    for (int k = 1; k <= 4; ++k)
        anredeChoice_[size_t(k)] = action(MainCommand::AnredeMode, k);
    helpMenu_ = bar->findChild<QMenu*>(QStringLiteral("M_HilfsListe"));
    // No action is fetched for item 16, so helpChoice_[16] is null and a loop over the array has
    // to allow for it.
    for (int k = 1; k <= 17; ++k)
        if (k != 16)
            helpChoice_[size_t(k)] = action(MainCommand::HelpList, k);
    actPointers_ = action(MainCommand::GraphicPointers);
    actRed_ = action(MainCommand::SchemeRed);
    actBlue_ = action(MainCommand::SchemeBlue);
    // A toolbar button shares the QAction of the menu item with the same command and argument, and
    // with it the enabled state. Each button therefore needs a matching row in the menu table.
    for (size_t i = 0; i < buttonCommand_.size(); ++i)
        buttonCommand_[i] = action(ToolbarButtons()[i].command, ToolbarButtons()[i].arg);
}

// The meaning of arg depends on the command: a database list item counted from 1, an index into
// ExchangeFormats(), a print item, a salutation mode or a help list item. Commands run through
// lifecycle() get their outcome shown and the counts updated there; the others see to that
// themselves where needed.
void frmAdrBuch::run(MainCommand command, int arg)
{
    using C = MainCommand;
    switch (command) {
    case C::None:
        break;
    case C::NewDatabase:
        lifecycle([this] { return NewDatabase(db_, *this); });
        break;
    case C::LoadDatabase:
        lifecycle([this] { return LoadDatabase(db_, *this); });
        break;
    case C::CopyDatabase:
        lifecycle([this] { return CopyDatabase(db_, *this); });
        break;
    case C::OpenListed:
        if (const QString path = dbList_.item(arg); !path.isEmpty())
            openListed(path);
        break;
    case C::Reorganise:
        lifecycle([this] { return Reorganise(db_, *this, AskThrough(prompter_)); });
        break;
    case C::Sort:
        SortByHelpList(db_, *this, criterionName());
        countUpdate();
        break;
    case C::Import:
        // arg is used as an index without a range check, so the import and export rows of the menu
        // table have to agree with the order of ExchangeFormats().
        importFormat(ExchangeFormats()[size_t(arg)]);
        break;
    case C::Export:
        exportFormat(ExchangeFormats()[size_t(arg)]);
        break;
    case C::PrintItem:
        runPrintItem(arg);
        break;
    case C::LabelPane:
        labelGeneration();
        break;
    case C::LetterWindow:
        openLetterWindow();
        break;
    case C::Quit:
        CloseSequence(true);
        break;
    case C::InsertRecord:
        lifecycle([this] { return InsertRecord(db_, *this); });
        break;
    case C::CopyRecord:
        lifecycle([this] { return CopyRecord(db_, *this); });
        break;
    case C::DeleteRecord:
        lifecycle([this] { return DeleteRecord(db_, *this, AskThrough(prompter_)); });
        break;
    case C::PrintRecord:
        // The pending edit is saved first, so that the index file is written from a state that
        // includes it.
        SaveIfChanged();
        db_.WriteIndexFile();
        PrintCurrentRecordJob(printContext(), *cmnDlg_);
        break;
    case C::CopyToClipboard:
        copyRecordToClipboard();
        break;
    case C::RestoreDeleted:
        lifecycle([this] { return RestoreDeleted(db_, *this, AskThrough(prompter_)); });
        break;
    case C::Search:
        // The question for the search term is passed as a function, which leaves it to
        // SearchRecord() whether and when to ask.
        Show(prompter_, SearchRecord(db_, *this, [this] { return cmnDlg_->AskSearchTerm(QString()); }));
        break;
    case C::SpecialCharacters:
        InsertSpecialCharacters();
        break;
    case C::AnredeMode:
        chooseAnredeMode(AnredeAutomatikMode(arg));
        break;
    case C::Overview:
        startExport(int(Kontrollwert::Overview));
        break;
    case C::Dial:
        dialTelefon();
        break;
    case C::HelpList:
        chooseHelpList(arg);
        break;
    case C::GraphicPointers:
        setGraphicPointers(!graphicPointers_);
        break;
    case C::SchemeRed:
        chooseScheme(ColourScheme::Red);
        break;
    case C::SchemeBlue:
        chooseScheme(ColourScheme::Blue);
        break;
    case C::Documentation:
        showDocumentation();
        break;
    case C::SystemInfo:
        frmSysInfo::ShowSystemInfo(this);
        break;
    }
}

// Reads settings_, so Start() calls it after LoadSettings().
void frmAdrBuch::applyPrintMenu()
{
    if (settings_.reportEngine) {
        printItems_[3]->setEnabled(true);
        return;
    }
    // Without the report engine "&Report-Erstellung" prints the address list
    // directly, and the second label command is not offered.
    printItems_[0]->setText(QStringLiteral("&Report-Erstellung"));
    printItems_[0]->setVisible(true);
    printItems_[1]->setEnabled(false);
    printItems_[1]->setVisible(false);
    // This enabled state is also what runCommand() and runPrintItem() test before they turn item 3
    // into item 2.
    printItems_[3]->setEnabled(false);
}

// ---------------------------------------------------------------------------
// Commands

void frmAdrBuch::dispatch(int value)
{
    // Cleared before anything runs: an edit not yet saved would from here on count as unchanged.
    // That is why startExport() and openReportChooser() call SaveIfChanged() before their commands
    // can arrive here.
    db_.recordChanged = false;
    if (ImportFormatOfCommand(value)) {
        // Without a base path nothing is opened, but the counts are still brought up to date.
        if (!importedBasePath_.isEmpty())
            Show(prompter_, OpenImportedDatabase(db_, *this, importedBasePath_));
        countUpdate();
        return;
    }
    if (const std::optional<TextExportFormat> format = TextExportFormatOfCommand(value)) {
        // choice is set just while the selection dialog's command handler runs; the same value
        // arriving at another time does nothing.
        if (exportRequest_.choice) {
            WaitCursor hourglass;
            Show(prompter_,
                 RunTextExport(db_, *format, *exportRequest_.choice, *exportRequest_.progress, AskThrough(prompter_)));
        }
        return;
    }
    switch (static_cast<Kontrollwert>(value)) {
    case Kontrollwert::Overview:
        if (exportRequest_.choice)
            frmAdrListe::ShowOverview(
                db_, prompter_, *exportRequest_.choice, *exportRequest_.progress,
                OverviewContext{windowTitle(), this, [this] { auswahl_->hide(); }, [this] { showDocumentation(); }});
        break;
    case Kontrollwert::Labels:
        // The request is filled by the label pane's handler. When Labels arrives by another way,
        // params is null and no output starts.
        if (labelRequest_.params)
            labelRequest_.refused = !RunLabelOutput(printContext(), *labelRequest_.params, *labelRequest_.progress);
        break;
    case Kontrollwert::ReportLabels:
        if (reports_->chooser())
            reportBuilt_ = reports_->buildLabels(reportFolder());
        break;
    default:
        break; // nothing to run (yet) for this value
    }
}

void frmAdrBuch::startExport(int value)
{
    // The selection pane sends its command back while it is on screen; the
    // address shown is saved first, as the command reads the whole database.
    SaveIfChanged();
    // Called for its side effect: it makes sure that auswahl_ exists before it is used below.
    selectionDialog();
    WaitCursor hourglass;
    auswahl_->runCommand(value, db_.dataFileName, db_.liveCount);
    db_.recordChanged = false; // the pane empties the command label at its end
}

// Builds the dialog once and connects it to dispatch(). Each handler puts its data into a member,
// dispatches the number and empties the member again, because dispatch() itself takes nothing but
// the number.
frmAdrAuswahl& frmAdrBuch::selectionDialog()
{
    if (!auswahl_) {
        WaitCursor hourglass;
        auswahl_ = std::make_unique<frmAdrAuswahl>(windowTitle(), this);
        labelPane_ = new LabelParameterPane(auswahl_.get());
        // The saved sheet is handed over at creation only, so the settings have to be loaded
        // before the first use. CloseSequence() reads the sheet back if the pane was ever made.
        labelPane_->setLabelSheet(settings_.ownLabels);
        auswahl_->setLabelPane(labelPane_);
        auswahl_->setCommandHandler([this](int command, const ExportChoice& choice, ExportProgress& progress) {
            // These are pointers to the caller's objects, valid for this call; they are reset
            // right after the dispatch so that none is left dangling.
            exportRequest_ = {&choice, &progress};
            dispatch(command);
            exportRequest_ = {};
        });
        labelPane_->setLabelHandler([this](LabelParameters& params, const LabelProgress& progress) {
            labelRequest_ = {&params, &progress, false};
            dispatch(int(Kontrollwert::Labels));
            // Copied out before the reset, which would set it to false. If RunLabelOutput()
            // returns false, refused is true and the handler answers false, so the pane stays
            // open.
            const bool refused = labelRequest_.refused;
            labelRequest_ = {};
            return !refused;
        });
        auswahl_->setImportHandler([this](int command, const QString& basePath) {
            importedBasePath_ = basePath;
            dispatch(command);
            importedBasePath_.clear();
        });
    }
    return *auswahl_;
}

// ---------------------------------------------------------------------------
// Import and export

void frmAdrBuch::importFormat(const ExchangeFormat& format)
{
    // The selection dialog is passed as a function, so it is not built unless the import asks for
    // it.
    const ImportMenuContext context{db_,
                                    *this,
                                    prompter_,
                                    windowTitle(),
                                    *cmnDlg_,
                                    [this]() -> frmAdrAuswahl& { return selectionDialog(); },
                                    [this] { SaveIfChanged(); },
                                    [this](const QString& text) { statusText(text); }};
    ImportFromMenu(context, format);
    countUpdate();
}

void frmAdrBuch::exportFormat(const ExchangeFormat& format)
{
    // A text export chooses its segments and range on the selection pane.
    if (format.exporting.writer == FormatWriter::Text) {
        // No save is needed on this path, as startExport() does it.
        startExport(int(format.exporting.command));
        return;
    }
    SaveIfChanged();
    WaitCursor hourglass;
    if (format.exporting.writer == FormatWriter::Ascii)
        Show(prompter_, SaveAsciiCopy(db_, *this, AskThrough(prompter_))); // in the DOS character set
    else
        Show(prompter_, WriteDatabaseFormat(db_, format));
}

// ---------------------------------------------------------------------------
// Printing and the clipboard

void frmAdrBuch::runPrintItem(int item)
{
    SaveIfChanged();
    WaitCursor hourglass;
    // With item 3 disabled, a click on it becomes item 2, whose stored command leads through
    // labelGeneration() to startExport() with Kontrollwert::Labels.
    if (item == 3 && !printItems_[3]->isEnabled())
        item = 2;
    switch (item) {
    case 0:
        PrintAddressListJob(printContext());
        break;
    case 1:
        reports_->runReport(reportFolder());
        break;
    case 2:
        runCommand(printItems_[2]);
        break;
    case 3:
        openReportChooser();
        break;
    case 6:
        PrinterSetup(this);
        break;
    default:
        break;
    }
}

PrintRunContext frmAdrBuch::printContext()
{
    return PrintRunContext{this, prompter_, db_};
}

QString frmAdrBuch::reportFolder() const
{
    // tempFolder_ is filled late in Start(), after the index has been loaded; until then the
    // folder is asked for directly.
    return tempFolder_.isEmpty() ? TempFolder() : tempFolder_;
}

void frmAdrBuch::copyRecordToClipboard()
{
    SaveIfChanged();
    db_.WriteIndexFile();
    const QString text = RecordText(db_);
    if (text.isEmpty())
        return; // the clipboard keeps what it holds
    // An empty answer means success; otherwise it is the reason, shown below the message.
    const QString failure = SetClipboardText(text);
    if (!failure.isEmpty())
        prompter_.inform(QStringLiteral("Kann aktuelle Daten nicht auslagern.") + kCrLf + failure,
                         MsgIcon::Information);
}

// ---------------------------------------------------------------------------
// Form letters

void frmAdrBuch::openLetterWindow()
{
    SaveIfChanged();
    LetterWindowContext context;
    context.parent = this;
    context.dataFolder = settings_.settingsFolder;
    context.db = &db_;
    // Taken after the save above and not updated while the window is open.
    context.addressCount = db_.liveCount;
    context.commonDialog = cmnDlg_;
    context.pdfFolder = db_.folder;
    context.showHelp = [this] { showDocumentation(); };
    // Lives until the modal window has returned. While db_.busy is set, OpenHandedDatabase() keeps
    // a path waiting and CloseSequence(false) refuses to close.
    const BusyMark reading(db_);
    frmSerbrief::ShowLetterWindow(prompter_, context);
}

// ---------------------------------------------------------------------------
// Labels

void frmAdrBuch::labelGeneration()
{
    startExport(int(Kontrollwert::Labels));
}

void frmAdrBuch::setReportEngine(std::unique_ptr<ReportEngine> engine)
{
    reports_->setEngine(std::move(engine));
}

void frmAdrBuch::openReportChooser()
{
    SaveIfChanged();
    reports_->openChooser(reportFolder(), settings_.formatLabels, [this] {
        // Reset first, so that a dispatch that builds nothing answers false and not with the
        // result of an earlier run.
        reportBuilt_ = false;
        dispatch(int(Kontrollwert::ReportLabels));
        return reportBuilt_;
    });
    db_.recordChanged = false; // the close button empties the command label
}

void frmAdrBuch::setDialler(std::unique_ptr<Dialler> dialler)
{
    // Replaces and destroys the previous dialler. One set before Start() is kept, since Start()
    // creates the system dialler only when there is none.
    dialler_ = std::move(dialler);
}
