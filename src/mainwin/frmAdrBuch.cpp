#include "frmAdrBuch.h"

#include "WaitCursor.h"
#include "MenuShortcuts.h"
#include "WindowFrame.h"

#include "FileHelpers.h"
#include "WindowHelpers.h"
#include "GraphicPointers.h"
#include "HelpListModel.h"
#include "HelpWindow.h"
#include "PictureButton.h"
#include "ToolbarPictures.h"
#include "Twips.h"
#include "Dialling.h"
#include "LabelRun.h"
#include "PrintGeometry.h"
#include "PrintJob.h"
#include "TextExport.h"
#include "AccessExport.h"
#include "DbfFile.h"
#include "ParadoxFile.h"
#include "frmAdrAuswahl.h"
#include "LabelParameterPane.h"
#include "ImportRun.h"
#include "SourceTables.h"
#include "frmAdrListe.h"
#include "frmSerbrief.h"
#include "RecordOperations.h"
#include "Reorganisation.h"
#include "StagedFile.h"
#include "frmCmnDlg.h"
#include "frmSysInfo.h"
#include "AddressList.h"
#include "CommonHelpers.h"
#include "PrintJob.h"
#include "PrintSetup.h"
#include "RecordPrint.h"
#include "ReportData.h"
#include "ReportPreview.h"
#include "ReportTemplate.h"
#include "frmAdrReport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

namespace {

// Window size 9525 × 6555 twips, less the frame (4 pixels each side) and the
// caption bar (22 pixels): 627 × 407 pixels inside.
constexpr int kClientWidth = Px(9525) - 8;
constexpr int kClientHeight = Px(6555) - 30;

const QString kWindowTitle = kProgramTitle;

struct ToolbarEntry {
    const char* tooltip;
    const char* status;
};

// Tooltip and status texts of the sixteen toolbar buttons.
const std::array<ToolbarEntry, 16> kToolbar = {{
    {"Datenbank neu anlegen", "Datei-Operation: Datenbank neu anlegen"},
    {"Datenbank laden", "Datei-Operation: Datenbank laden"},
    {"Datenbank kopieren", "Datei-Operation: Datenbank unter einem anderen Namen sichern"},
    {"Sortieren", "Datei-Operation: Sortieren der Datenbank"},
    {"Leere Vorlage", "Datensatz-Operation: Leere Vorlage einfügen"},
    {"Adresse kopieren", "Datensatz-Operation: Aktuelle Adresse kopieren"},
    {"Adresse löschen", "Datensatz-Operation: Aktuelle Adresse löschen"},
    {"Drucken", "Datensatz-Operation: Drucken der aktuellen Angaben"},
    {"Suchen", "Datensatz-Operation: Suchen eines Eintrages"},
    {"Sonderzeichen", "Einfügen von Sonderzeichen"},
    {"Übersicht", "Übersicht der Datensätze in Tabellenform"},
    {"Etiketten", "Druckfunktion: Etiketten generieren"},
    {"Serienbrief", "Druckfunktion: Erstellen eines Serienbriefes"},
    {"Druckereinrichtung", "Konfiguration des Druckers"},
    {"Informationen", "Informationen zur Applikation"},
    {"Beenden", "Beenden der Applikation"},
}};

// The ten database formats of the import and export menus, in menu order.
const std::array<const char*, 10> kDatabaseFormats = {"dBASE III",   "dBASE IV",   "dBASE 5.0",  "FoxPro 2.0",
                                                      "FoxPro 2.5",  "FoxPro 2.6", "FoxPro 3.0", "Paradox 3.X",
                                                      "Paradox 4.X", "Paradox 5.X"};

// What the file information labels show, for screen readers: the label's
// accessible description. Its name stays what it shows, so a screen reader
// reads the value itself ("2", "KUNDEN.WDB"); labels 0 and 3 are captions.
const std::array<const char*, 7> kFileInfoRoles = {
    "", "Dateiname", "Anzahl der Datensätze", "", "Ordner", "Freier Speicherplatz", "Aktuelle Position"};

QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& geometry,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(align);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// The database is in use for the rest of a scope (a close request waits).
class BusyMark {
public:
    explicit BusyMark(bool& busy) : busy_(busy), was_(busy) { busy_ = true; }
    ~BusyMark() { busy_ = was_; }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

private:
    bool& busy_;
    bool was_;
};

// A database named on a command line (absolute path) is opened when its name
// ends in ".WDB" (upper case: the data file is the base path + ".WDB"), it is
// an existing file, its folder is writable and the file can be read. Any
// other path is refused with its reason, followed by the line after (when
// not empty); an unreadable file is reported by the read test itself.
bool AcceptCommandLineDatabase(Prompter& prompter, const QString& path, const QString& after)
{
    QString reason;
    if (!path.endsWith(QStringLiteral(".WDB")))
        reason = QStringLiteral("Nichtzuläßige Datei-Endung!");
    else if (!FileExists(path) || QFileInfo(path).isDir())
        reason = QStringLiteral("Datei existiert nicht!");
    else if (TestFolderWritable(path) != 0)
        reason = MessageText::kMediumProtected;
    else
        return TestFileReadable(prompter, path);
    QString text = ShortenMiddle(path, 36, 18, 18) + kCrLf + reason;
    if (!after.isEmpty())
        text += kCrLf + after;
    prompter.inform(text, MsgIcon::Critical);
    return false;
}

} // namespace

frmAdrBuch::frmAdrBuch(Prompter& prompter, StartConfig config, QWidget* parent)
    : QMainWindow(parent), prompter_(prompter), config_(std::move(config)), db_(prompter)
{
    setObjectName(QStringLiteral("frmAdrBuch"));
    if (config_.programFolder.isEmpty())
        config_.programFolder = CompanionFolder();
    if (!config_.programFolder.endsWith(QLatin1Char('/')))
        config_.programFolder += QLatin1Char('/');
    db_.setObserver(this);
    cmnDlg_ = new frmCmnDlg(this);
    buildControls();
    buildMenus();
    buildToolbar();
    ApplyScheme(ColourScheme::Red);
    // Fixed single border, no maximise button; the controls do not move.
    SetWindowFrame(this, FrameButton::Close | FrameButton::Minimise, false);
    setFixedSize(kClientWidth, kClientHeight);
    // The menu shortcuts win over the segment boxes' own editing keys.
    MenuShortcutGuard::Install(this);
    // F1 opens the program's help, wherever the focus is in this window (also
    // when ShowHelp sends the key).
    auto* help = new QAction(this);
    help->setObjectName(QStringLiteral("HelpKey"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(help, &QAction::triggered, this, [this] { showDocumentation(); });
    addAction(help);
}

frmAdrBuch::~frmAdrBuch()
{
    db_.setObserver(nullptr);
    delete helpWindow_;
}

// ---------------------------------------------------------------------------
// Controls

void frmAdrBuch::buildControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Hintergrund"));
    central->setMouseTracking(true);
    central->installEventFilter(this);
    central->setAutoFillBackground(true);
    setCentralWidget(central);

    const std::array<QRect, 5> areas = {QRect(4, 42, 360, 306), QRect(410, 242, 213, 50), QRect(410, 42, 213, 196),
                                        QRect(4, 352, 619, 26), QRect(410, 296, 213, 52)};
    for (int i = 0; i < 5; ++i) {
        auto* f = new QFrame(central);
        f->setObjectName(QStringLiteral("PicArea_%1").arg(i));
        f->setGeometry(areas[size_t(i)]);
        f->setFrameShape(QFrame::Panel);
        f->setFrameShadow(QFrame::Sunken);
        f->setAutoFillBackground(true);
        f->setMouseTracking(true);
        f->installEventFilter(this);
        picArea_[size_t(i)] = f;
    }

    // Address panel: caption and edit box per segment, rows in two colours.
    for (int i = 0; i < kSegmentCount; ++i) {
        const QString caption = SegmentCaption(i);
        QLabel* label = MakeLabel(picArea_[0], QStringLiteral("BezAdrSeg_%1").arg(i), QRect(6, 3 + i * 20, 72, 19));
        label->setText(caption);
        segLabel_[size_t(i)] = label;

        auto* box = new QLineEdit(picArea_[0]);
        box->setObjectName(QStringLiteral("T_AdrSeg_%1").arg(i));
        box->setGeometry(80, 3 + i * 20, 274, 19);
        box->setMaxLength(kSegmentWidth);
        box->setFrame(true);
        box->setAccessibleName(caption.left(caption.size() - 1));
        box->installEventFilter(this);
        label->setBuddy(box);
        // Every change of a box's text marks the address changed.
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString& text) { db_.setSegmentText(i, text); });
        segBox_[size_t(i)] = box;
    }

    fileInfo_[6] = MakeLabel(central, QStringLiteral("BezDateiInfo_6"), QRect(366, 42, 40, 16),
                             Qt::AlignRight | Qt::AlignVCenter);
    scroll_ = new QScrollBar(Qt::Vertical, central);
    scroll_->setObjectName(QStringLiteral("BildLaufLeiste"));
    scroll_->setGeometry(388, 60, 18, 288);
    scroll_->setMinimum(1);
    scroll_->setMaximum(1);
    scroll_->setPageStep(1);
    scroll_->setAccessibleName(QStringLiteral("Position in der Datenbank"));
    scroll_->installEventFilter(this);
    connect(scroll_, &QScrollBar::valueChanged, this, &frmAdrBuch::onScroll);

    helpList_ = new QListView(picArea_[2]);
    helpList_->setObjectName(QStringLiteral("LstHilfsListe"));
    helpList_->setGeometry(3, 3, 207, 190);
    helpList_->setAccessibleName(QStringLiteral("Hilfsliste"));
    helpList_->setFrameShape(QFrame::NoFrame);
    helpList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    helpList_->setSelectionMode(QAbstractItemView::SingleSelection);
    helpList_->setUniformItemSizes(true);
    helpList_->setMouseTracking(true);
    helpModel_ = new HelpListModel(this);
    helpList_->setModel(helpModel_);
    helpList_->installEventFilter(this);
    helpList_->viewport()->installEventFilter(this);

    QWidget* filePanel = picArea_[1];
    fileInfo_[0] = MakeLabel(filePanel, QStringLiteral("BezDateiInfo_0"), QRect(6, 5, 40, 18));
    fileInfo_[0]->setText(QStringLiteral("Datei:"));
    fileInfo_[1] = MakeLabel(filePanel, QStringLiteral("BezDateiInfo_1"), QRect(46, 5, 161, 18));
    fileInfo_[2] = MakeLabel(filePanel, QStringLiteral("BezDateiInfo_2"), QRect(6, 26, 60, 18),
                             Qt::AlignRight | Qt::AlignVCenter);
    fileInfo_[3] = MakeLabel(filePanel, QStringLiteral("BezDateiInfo_3"), QRect(70, 26, 137, 18));
    QWidget* folderPanel = picArea_[4];
    fileInfo_[4] = MakeLabel(folderPanel, QStringLiteral("BezDateiInfo_4"), QRect(6, 5, 201, 18));
    fileInfo_[5] = MakeLabel(folderPanel, QStringLiteral("BezDateiInfo_5"), QRect(6, 27, 201, 18),
                             Qt::AlignRight | Qt::AlignVCenter);
    for (size_t i = 0; i < fileInfo_.size(); ++i)
        fileInfo_[i]->setAccessibleDescription(Text(kFileInfoRoles[i]));

    status_ = MakeLabel(picArea_[3], QStringLiteral("Pan3DStatus"), QRect(3, 3, 613, 20), Qt::AlignCenter);
    status_->setAccessibleDescription(QStringLiteral("Statuszeile"));

    office_ = new OfficeTip(central);
}

QAction* frmAdrBuch::addCommand(QMenu* menu, const QString& caption, const QString& name, std::function<void()> run,
                                const QKeySequence& shortcut)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    a->setEnabled(bool(run));
    if (run)
        commands_[a] = std::move(run);
    connect(a, &QAction::triggered, this, [this, a] { runCommand(a); });
    return a;
}

void frmAdrBuch::runCommand(QAction* action)
{
    // The toolbar's label button asks for the report engine's labels; while
    // they are not offered, it opens the own label pane.
    if (action == printItems_[3] && !action->isEnabled())
        action = printItems_[2];
    auto it = commands_.find(action);
    if (it != commands_.end() && it->second)
        it->second();
}

void frmAdrBuch::setEnabledIfAvailable(QAction* action, bool condition)
{
    if (action)
        action->setEnabled(condition && commands_.count(action) > 0);
}

void frmAdrBuch::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("Menue"));

    // &Datei
    QMenu* file = bar->addMenu(QStringLiteral("&Datei"));
    file->setObjectName(QStringLiteral("M_Datei"));
    buttonCommand_[0] = addCommand(file, QStringLiteral("Datenbank &neu"), QStringLiteral("M_DateiNeu"),
                                   [this] { lifecycle(&NewDatabase); });
    buttonCommand_[1] = addCommand(file, QStringLiteral("Datenbank &laden"), QStringLiteral("M_DateiLaden"),
                                   [this] { lifecycle(&LoadDatabase); });
    buttonCommand_[2] = addCommand(file, QStringLiteral("Datenbank &kopieren"), QStringLiteral("M_DateiKopieren"),
                                   [this] { lifecycle(&CopyDatabase); });
    databaseListMenu_ = file->addMenu(QStringLiteral("Datenbank-Liste"));
    databaseListMenu_->setObjectName(QStringLiteral("M_DatenbankListe"));
    databaseListMenu_->menuAction()->setVisible(false);
    for (int k = 1; k <= DatabaseList::kSize; ++k) {
        QAction* item = addCommand(databaseListMenu_, QString(), QStringLiteral("M_DatenbankListe_%1").arg(k),
                                   [this, k] {
                                       const QString path = dbList_.item(k);
                                       if (!path.isEmpty())
                                           openListed(path);
                                   });
        item->setVisible(false);
        databaseListItems_[size_t(k - 1)] = item;
    }
    file->addSeparator();
    actReorganise_ = addCommand(file, QStringLiteral("&Reorganisation"), QStringLiteral("M_Reorganisation"),
                                [this] { lifecycle([](Database& db, LifecycleView& view) { Reorganise(db, view); }); });
    actSort_ = addCommand(file, QStringLiteral("&Sortieren"), QStringLiteral("M_Sortieren"), [this] {
        SortByHelpList(db_, *this, criterionName());
        countUpdate();
    });
    buttonCommand_[3] = actSort_;
    file->addSeparator();

    QMenu* import = file->addMenu(QStringLiteral("&Import"));
    import->setObjectName(QStringLiteral("M_Import"));
    addCommand(import, QStringLiteral("Serienbrief-Format MS-&Word"), QStringLiteral("M_ImportWord"),
               [this] { importSource(1); });
    addCommand(import, QStringLiteral("MS-&Access"), QStringLiteral("M_ImportAccess"), [this] { importSource(2); });
    // The ten table formats are items 3 to 12.
    for (size_t i = 0; i < kDatabaseFormats.size(); ++i)
        addCommand(import, Text(kDatabaseFormats[i]) + QStringLiteral(" -Format"),
                   QStringLiteral("M_ImportFormat_%1").arg(i), [this, item = int(i) + 3] { importSource(item); });
    addCommand(import, QStringLiteral("&Vennacor-Format (ASCII)"), QStringLiteral("M_ImportAscii"),
               [this] { importSource(13); });
    // Today's address books and spreadsheets, converted without a mapping.
    addCommand(import, QStringLiteral("v&Card (Adressbücher, Telefone)"), QStringLiteral("M_ImportVCard"),
               [this] { importSource(14); });
    addCommand(import, QStringLiteral("CSV-Format &UTF-8 (Tabellen)"), QStringLiteral("M_ImportUtf8Csv"),
               [this] { importSource(15); });

    QMenu* exportMenu = file->addMenu(QStringLiteral("&Export"));
    exportMenu->setObjectName(QStringLiteral("M_Export"));
    const std::array<const char*, 8> textExports = {"Serienbrief-Format &MS-Word",
                                                    "Serienbrief-Format &WordPerfect",
                                                    "Serienbrief-Format Ami &Pro",
                                                    "Dokument-&Tabellen-Format",
                                                    "&Frei definierte Trennzeichen",
                                                    "Vennacor-Format (ASCII)",
                                                    "&CSV-Format",
                                                    "&DIF-Format"};
    // Item 6 (index 5) saves the database in the DOS character set; every
    // other item N opens the selection pane with the value N + 1.
    for (int i = 0; i < int(textExports.size()); ++i) {
        std::function<void()> run = [this, i] { startExport(i + 2); };
        if (i == 5)
            run = [this] {
                SaveIfChanged();
                WaitCursor hourglass;
                SaveAsciiCopy(db_, *this);
            };
        addCommand(exportMenu, Text(textExports[size_t(i)]), QStringLiteral("M_Export_%1").arg(i + 1), std::move(run));
    }
    // Today's address books and spreadsheets, after the old formats.
    addCommand(exportMenu, QStringLiteral("vCard &4.0 (Adressbücher)"), QStringLiteral("M_Export_VCard40"),
               [this] { startExport(int(Kontrollwert::ExportVCard40)); });
    addCommand(exportMenu, QStringLiteral("vCard &3.0 (ältere Telefone)"), QStringLiteral("M_Export_VCard30"),
               [this] { startExport(int(Kontrollwert::ExportVCard30)); });
    addCommand(exportMenu, QStringLiteral("CSV-Format &UTF-8 (Tabellen)"), QStringLiteral("M_Export_Utf8Csv"),
               [this] { startExport(int(Kontrollwert::ExportUtf8Csv)); });
    QMenu* dbExport = exportMenu->addMenu(QStringLiteral("Datenbank-Format"));
    dbExport->setObjectName(QStringLiteral("M_ExportDatenbank"));
    addCommand(dbExport, QStringLiteral("MS-&Access 1.1"), QStringLiteral("M_ExportAccess11"),
               [this] { exportDatabaseFormat(1); });
    addCommand(dbExport, QStringLiteral("MS-&Access 2.0"), QStringLiteral("M_ExportAccess20"),
               [this] { exportDatabaseFormat(2); });
    // The ten table formats are items 3 to 12 of the submenu.
    for (size_t i = 0; i < kDatabaseFormats.size(); ++i)
        addCommand(dbExport, Text(kDatabaseFormats[i]), QStringLiteral("M_ExportFormat_%1").arg(i),
                   [this, item = int(i) + 3] { exportDatabaseFormat(item); });

    QMenu* print = file->addMenu(QStringLiteral("&Druckfunktionen"));
    print->setObjectName(QStringLiteral("M_Druckfunktionen"));
    // Item 0 is the address list printed directly, shown instead of the
    // report engine's item 1 when the report engine is off.
    printItems_[0] = addCommand(print, QString(), QStringLiteral("M_Druck_0"), [this] { runPrintItem(0); });
    printItems_[0]->setVisible(false);
    printItems_[1] = addCommand(print, QStringLiteral("&Report-Erstellung"), QStringLiteral("M_Druck_1"),
                                [this] { runPrintItem(1); });
    printItems_[2] = addCommand(print, QStringLiteral("&Etiketten-Generierung I"), QStringLiteral("M_Druck_2"),
                                [this] { labelGeneration(); });
    // The report engine's label chooser: enabled with the report engine;
    // asked for while disabled (the toolbar's label button), it runs item 2.
    printItems_[3] = addCommand(print, QStringLiteral("&Etiketten-Generierung II"), QStringLiteral("M_Druck_3"),
                                [this] { runPrintItem(3); });
    printItems_[3]->setEnabled(false);
    buttonCommand_[11] = printItems_[3];
    printItems_[4] = addCommand(print, QStringLiteral("&Serienbrief-Funktion"), QStringLiteral("M_Druck_4"),
                                [this] { openLetterWindow(); });
    buttonCommand_[12] = printItems_[4];
    print->addSeparator()->setObjectName(QStringLiteral("M_Druck_5"));
    printItems_[6] = addCommand(
        print, QStringLiteral("&Druckereinrichtung"), QStringLiteral("M_Druck_6"), [this] { runPrintItem(6); },
        QKeySequence(Qt::CTRL | Qt::Key_D));
    buttonCommand_[13] = printItems_[6];
    file->addSeparator();
    actQuit_ = addCommand(file, QStringLiteral("&Beenden"), QStringLiteral("M_Beenden"),
                          [this] { CloseSequence(true); });
    buttonCommand_[15] = actQuit_;

    // &Adresse
    QMenu* address = bar->addMenu(QStringLiteral("&Adresse"));
    address->setObjectName(QStringLiteral("M_DSFunktion"));
    buttonCommand_[4] = addCommand(
        address, QStringLiteral("Datensatz &einfügen"), QStringLiteral("M_DSEinfuegen"),
        [this] { lifecycle(&InsertRecord); }, QKeySequence(Qt::CTRL | Qt::Key_E));
    buttonCommand_[5] = addCommand(
        address, QStringLiteral("Datensatz &kopieren"), QStringLiteral("M_DSKopieren"),
        [this] { lifecycle(&CopyRecord); }, QKeySequence(Qt::CTRL | Qt::Key_K));
    buttonCommand_[6] = addCommand(
        address, QStringLiteral("Datensatz &löschen"), QStringLiteral("M_DSLoeschen"),
        [this] { lifecycle(&DeleteRecord); }, QKeySequence(Qt::CTRL | Qt::Key_L));
    address->addSeparator();
    buttonCommand_[7] = addCommand(
        address, QStringLiteral("Datensatz &ausdrucken"), QStringLiteral("M_DSDrucken"),
        [this] { printCurrentRecord(); }, QKeySequence(Qt::CTRL | Qt::Key_A));
    QMenu* recordExport = address->addMenu(QStringLiteral("Datensatz e&xportieren"));
    recordExport->setObjectName(QStringLiteral("M_DSExport"));
    addCommand(
        recordExport, QStringLiteral("Kopie Zwischenablage"), QStringLiteral("M_DSZwischenablage"),
        [this] { copyRecordToClipboard(); }, QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Never at hand: shown disabled.
    addCommand(recordExport, QStringLiteral("Kopie externes Programm"), QStringLiteral("M_DSExternes"), {},
               QKeySequence(Qt::CTRL | Qt::Key_P));
    address->addSeparator();
    actRestore_ = addCommand(
        address, QStringLiteral("Datensätze &retten"), QStringLiteral("M_DSRetten"),
        [this] { lifecycle(&RestoreDeleted); }, QKeySequence(Qt::CTRL | Qt::Key_R));
    buttonCommand_[8] = addCommand(address, QStringLiteral("Angabe &suchen"), QStringLiteral("M_DSSuchen"), [this] {
        SearchRecord(db_, *this, [this] { return cmnDlg_->AskSearchTerm(QString()); });
    });
    buttonCommand_[9] = addCommand(address, QStringLiteral("Sonder&zeichen einfügen"),
                                   QStringLiteral("M_DSSonderzeichen"), [this] { InsertSpecialCharacters(); });
    QMenu* salutation = address->addMenu(QStringLiteral("An&rede-Automatik"));
    salutation->setObjectName(QStringLiteral("M_AnredeAutomatik"));
    const std::array<const char*, 4> modes = {"[Titel]", "[Titel] + [Nachname]", "[Vorname]", "deaktiviert"};
    for (int k = 1; k <= 4; ++k) {
        QAction* a = addCommand(salutation, Text(modes[size_t(k - 1)]), QStringLiteral("M_AnredeAuto_%1").arg(k),
                                [this, k] { chooseAnredeMode(AnredeAutomatikMode(k)); });
        a->setCheckable(true);
        a->setChecked(AnredeAutomatikMode(k) == anredeMode_);
        anredeChoice_[size_t(k)] = a;
    }
    address->addSeparator();
    buttonCommand_[10] = addCommand(
        address, QStringLiteral("&Übersicht"), QStringLiteral("M_Uebersicht"),
        [this] { startExport(int(Kontrollwert::Overview)); }, QKeySequence(Qt::CTRL | Qt::Key_U));
    // The keyboard's way to what a double-click on the Telefon box does.
    addCommand(
        address, QStringLiteral("Telefon-Nummer &wählen"), QStringLiteral("M_DSWaehlen"), [this] { dialTelefon(); },
        QKeySequence(Qt::CTRL | Qt::Key_T));

    // &Hilfsliste: one item per segment, a separator and "Liste ausblenden".
    helpMenu_ = bar->addMenu(QStringLiteral("&Hilfsliste"));
    helpMenu_->setObjectName(QStringLiteral("M_HilfsListe"));
    for (int k = 1; k <= 17; ++k) {
        if (k == 16) {
            helpMenu_->addSeparator();
            continue;
        }
        const QString caption = k == 17 ? QStringLiteral("Liste ausblenden")
                                        : QStringLiteral("Ansicht ") + SegmentCaption(k - 1).chopped(1);
        QAction* a = addCommand(helpMenu_, caption, QStringLiteral("M_HilfsListeWahl_%1").arg(k),
                                [this, k] { chooseHelpList(k); });
        a->setCheckable(true);
        a->setChecked(k == 3);
        helpChoice_[size_t(k)] = a;
    }

    // &Optionen
    QMenu* options = bar->addMenu(QStringLiteral("&Optionen"));
    options->setObjectName(QStringLiteral("M_Optionen"));
    actPointers_ = addCommand(options, QStringLiteral("Grafik-&Mauszeiger"), QStringLiteral("M_GrafikMauszeiger"),
                              [this] { setGraphicPointers(!graphicPointers_); });
    actPointers_->setCheckable(true);
    options->addSeparator()->setObjectName(QStringLiteral("M_OptionenTrenner"));
    actRed_ = addCommand(options, QStringLiteral("Oberfläche in &Rot"), QStringLiteral("M_FarbeRot"),
                         [this] { chooseScheme(ColourScheme::Red); });
    actBlue_ = addCommand(options, QStringLiteral("Oberfläche in &Blau"), QStringLiteral("M_FarbeBlau"),
                          [this] { chooseScheme(ColourScheme::Blue); });
    actRed_->setCheckable(true);
    actBlue_->setCheckable(true);
    actRed_->setChecked(true);

    // &Informationen
    QMenu* info = bar->addMenu(QStringLiteral("&Informationen"));
    info->setObjectName(QStringLiteral("M_Informationen"));
    buttonCommand_[14] = addCommand(info, QStringLiteral("&Dokumentation"), QStringLiteral("M_Dokumentation"),
                                    [this] { showDocumentation(); });
    addCommand(info, QStringLiteral("&System-Informationen"), QStringLiteral("M_SystemInfo"),
               [this] { frmSysInfo::ShowSystemInfo(this); });
}

void frmAdrBuch::buildToolbar()
{
    QWidget* central = centralWidget();
    for (int i = 0; i < 16; ++i) {
        auto* b = new PictureButton(central);
        b->setObjectName(QStringLiteral("BefMenueSymbol_%1").arg(i));
        // Sixteen faces side by side across the window.
        b->move((kClientWidth - 16 * kToolbarPictureSize) / 2 + i * kToolbarPictureSize, 2);
        b->setAccessibleName(Text(kToolbar[size_t(i)].tooltip));
        b->setAccessibleDescription(Text(kToolbar[size_t(i)].status));
        QAction* command = buttonCommand_[size_t(i)];
        // The label button (item 3) falls back on item 2 while item 3 is not offered.
        b->setAvailable((command && commands_.count(command) > 0) ||
                        (command == printItems_[3] && commands_.count(printItems_[2]) > 0));
        // A click runs the command directly, also while its menu item is disabled.
        connect(b, &PictureButton::clicked, this, [this, command] { runCommand(command); });
        connect(b, &PictureButton::hovered, this, [this, i] { toolbarHover(i); });
        buttons_[size_t(i)] = b;
    }
    connect(buttons_[1], &PictureButton::rightClicked, this, [this](const QPoint& at) {
        if (databaseListMenu_->menuAction()->isVisible())
            databaseListMenu_->popup(at);
    });
}

void frmAdrBuch::ApplyScheme(ColourScheme scheme)
{
    scheme_ = scheme;
    const QColor light = SchemeLight();
    const QColor dark = SchemeDark(scheme);

    QPalette back = centralWidget()->palette();
    back.setColor(QPalette::Window, SchemeBackdrop(scheme));
    back.setColor(QPalette::WindowText, light);
    centralWidget()->setPalette(back);
    for (QFrame* area : picArea_) {
        QPalette pal = area->palette();
        pal.setColor(QPalette::Window, SchemeBackdrop(scheme));
        pal.setColor(QPalette::WindowText, light);
        area->setPalette(pal);
    }
    for (int i = 0; i < 16; ++i)
        buttons_[size_t(i)]->setPictures(ToolbarPicture(i, scheme), ToolbarPicturePressed(i, scheme));
    for (int i = 0; i < kSegmentCount; ++i) {
        const SegmentColours c = SegmentBoxColours(scheme, i);
        QPalette pal = segBox_[size_t(i)]->palette();
        pal.setColor(QPalette::Base, c.background);
        pal.setColor(QPalette::Text, c.text);
        pal.setColor(QPalette::Highlight, c.text);
        pal.setColor(QPalette::HighlightedText, c.background);
        segBox_[size_t(i)]->setPalette(pal);
        // The frame is drawn by the box itself, whatever the widget style:
        // one line in the frame colour round the box.
        segBox_[size_t(i)]->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; padding: 0px 1px;"
                           " selection-background-color: %2; selection-color: %1; }")
                .arg(c.background.name(), c.text.name(), c.frame.name()));
    }
    QPalette list = helpList_->palette();
    list.setColor(QPalette::Base, light);
    list.setColor(QPalette::Text, dark);
    list.setColor(QPalette::Highlight, dark);
    list.setColor(QPalette::HighlightedText, light);
    helpList_->setPalette(list);
    for (QLabel* label : centralWidget()->findChildren<QLabel*>()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, light);
        label->setPalette(pal);
    }
}

// ---------------------------------------------------------------------------
// Displays of the open database

void frmAdrBuch::statusText(const QString& text)
{
    // Progress texts of long operations are drawn at once, but at most every
    // 50 ms, so a search over thousands of addresses is not slowed by them.
    status_->setText(text);
    if (!statusPainted_.isValid() || statusPainted_.elapsed() >= 50) {
        status_->repaint();
        statusPainted_.start();
    }
}

void frmAdrBuch::segmentsShown()
{
    for (int i = 0; i < kSegmentCount; ++i)
        if (segBox_[size_t(i)]->text() != db_.segmentText(i))
            segBox_[size_t(i)]->setText(db_.segmentText(i));
}

void frmAdrBuch::positionShown(int position)
{
    fileInfo_[6]->setText(QString::number(position));
    announcePosition();
}

void frmAdrBuch::announcePosition()
{
    // Where the user is, for a screen reader: each segment box describes
    // itself with the position and the count. The description is read after
    // the box's name and text, and its change is announced in the box that
    // has the focus, so a move through the addresses is heard where the user
    // types.
    const QString where = QStringLiteral("Datensatz ") + fileInfo_[6]->text() + QStringLiteral(" von ") +
                          fileInfo_[2]->text();
    for (QLineEdit* box : segBox_)
        AnnounceDescription(box, where);
}

void frmAdrBuch::scrollPositionShown(int position)
{
    scroll_->setValue(position);
    positionShown(position);
}

void frmAdrBuch::liveCountShown(int count)
{
    const QString text = QString::number(count);
    if (fileInfo_[2]->text() == text)
        return;
    fileInfo_[2]->setText(text);
    countUpdate();
    announcePosition();
}

void frmAdrBuch::scrollRangeShown(int maximum)
{
    // Lowering the maximum must not move to another address by itself.
    const QSignalBlocker quiet(scroll_);
    scroll_->setMaximum(std::max(1, maximum));
}

void frmAdrBuch::freeSpaceShown(const QString& text)
{
    fileInfo_[5]->setText(text);
}

void frmAdrBuch::countUpdate()
{
    fileInfo_[3]->setText(db_.liveCount == 1 ? QStringLiteral("Datensatz") : QStringLiteral("Datensätze"));
    if (db_.liveCount > kMaxEntries) {
        setEnabledIfAvailable(actRestore_, false);
        setEnabledIfAvailable(actReorganise_, false);
        setEnabledIfAvailable(actSort_, false);
        return;
    }
    const bool deleted = db_.liveCount < db_.entryCount;
    setEnabledIfAvailable(actRestore_, deleted);
    setEnabledIfAvailable(actReorganise_, deleted);
    setEnabledIfAvailable(actSort_, true);
}

void frmAdrBuch::setFileLabel(const QString& fileName)
{
    db_.dataFileName = fileName;
    fileInfo_[1]->setText(FitTextToLabel(fileInfo_[1], fileName));
    // A screen reader gets the name in full, not the fitted caption.
    fileInfo_[1]->setAccessibleName(fileName);
}

void frmAdrBuch::setFolderLabel(const QString& folder)
{
    db_.folder = folder;
    fileInfo_[4]->setText(FitTextToLabel(fileInfo_[4], QStringLiteral("Ordner: ") + folder));
    fileInfo_[4]->setAccessibleName(QStringLiteral("Ordner: ") + folder);
}

void frmAdrBuch::fillHelpList()
{
    RefreshHelpList(HelpRefresh::Full);
}

void frmAdrBuch::emptyHelpList()
{
    helpModel_->clear();
}

void frmAdrBuch::refreshHelpEntry()
{
    RefreshHelpList(HelpRefresh::Single);
}

void frmAdrBuch::addToDatabaseList(const QString& path)
{
    dbList_.AddToDatabaseList(path);
    rebuildDatabaseListMenu();
}

void frmAdrBuch::setWaitCursor(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

const HelpList* frmAdrBuch::shownHelpList() const
{
    return helpCriterion_ >= 0 ? &helpModel_->entries() : nullptr;
}

void frmAdrBuch::renumberHelpList()
{
    helpModel_->renumber();
}

void frmAdrBuch::updateHelpEntries(const std::vector<int>& positions)
{
    // As after a full rebuild: nothing selected.
    if (helpCriterion_ < 0)
        return;
    WaitCursor hourglass;
    for (int position : positions)
        helpModel_->update(db_, helpCriterion_, position);
    helpList_->selectionModel()->clear();
}

void frmAdrBuch::resyncHelpList(const std::vector<int>& changedRecords)
{
    if (helpCriterion_ < 0)
        return;
    WaitCursor hourglass;
    helpModel_->resync(db_, helpCriterion_, changedRecords);
}

void frmAdrBuch::helpListReorganised(const std::vector<int>& changedRecords)
{
    if (helpCriterion_ < 0)
        return;
    WaitCursor hourglass;
    helpModel_->reorganised(db_, helpCriterion_, changedRecords);
}

void frmAdrBuch::focusFirstSegment()
{
    segBox_[0]->setFocus();
}

void frmAdrBuch::openListed(const QString& path)
{
    SaveIfChanged();
    OpenListedDatabase(db_, *this, path);
    countUpdate();
}

void frmAdrBuch::OpenHandedDatabase(const QString& handed)
{
    const QString path = handed; // may be pendingHanded_ itself
    if (ended_ || path.isEmpty())
        return;
    // While an operation or a dialog is under way the database stays; the
    // path waits until the window is free again.
    pendingHanded_ = path;
    if (db_.busy || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        if (!handedRetry_) {
            handedRetry_ = new QTimer(this);
            handedRetry_->setInterval(250);
            connect(handedRetry_, &QTimer::timeout, this, [this] { OpenHandedDatabase(pendingHanded_); });
        }
        handedRetry_->start();
        return;
    }
    if (handedRetry_)
        handedRetry_->stop();
    pendingHanded_.clear();
    if (AcceptCommandLineDatabase(prompter_, path, QString()))
        openListed(path);
}

void frmAdrBuch::rebuildDatabaseListMenu()
{
    for (int k = 1; k <= DatabaseList::kSize; ++k) {
        QAction* item = databaseListItems_[size_t(k - 1)];
        const QString path = dbList_.item(k);
        // An ampersand in a path is text, not an access key.
        item->setText(QString(path).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setVisible(!path.isEmpty());
    }
    databaseListMenu_->menuAction()->setVisible(dbList_.isShown());
}

void frmAdrBuch::lifecycle(void (*operation)(Database&, LifecycleView&))
{
    operation(db_, *this);
    // Two databases may have the same count but not the same deleted entries.
    countUpdate();
}

void frmAdrBuch::setGraphicPointers(bool on)
{
    graphicPointers_ = on;
    actPointers_->setChecked(on);
    for (PictureButton* b : buttons_) {
        if (on)
            b->setCursor(MakeGraphicPointer(GraphicPointer::Toolbar));
        else
            b->unsetCursor();
    }
    if (on)
        helpList_->viewport()->setCursor(MakeGraphicPointer(GraphicPointer::HelpList));
    else
        helpList_->viewport()->unsetCursor();
}

void frmAdrBuch::chooseScheme(ColourScheme scheme)
{
    QAction* chosen = scheme == ColourScheme::Red ? actRed_ : actBlue_;
    QAction* other = scheme == ColourScheme::Red ? actBlue_ : actRed_;
    if (scheme == scheme_) {
        chosen->setChecked(true);
        return;
    }
    chosen->setChecked(true);
    other->setChecked(false);
    WaitCursor hourglass;
    ApplyScheme(scheme);
}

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
    printItems_[3]->setEnabled(false);
}

// ---------------------------------------------------------------------------
// Start-up and end

bool frmAdrBuch::Start()
{
    setWindowTitle(kWindowTitle);
    helpFile_ = config_.programFolder + ProgramName() + QStringLiteral(".html");

    // The settings decide where the default database lives.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const bool lowColour = config_.lowColour.value_or(!screen || screen->depth() < 8);
    setFileLabel(ProgramName() + QStringLiteral(".WDB"));
    settings_ = LoadSettings(prompter_, config_.programFolder, ProgramName(), lowColour);
    applyPrintMenu();
    db_.basePath = settings_.defaultBasePath();
    db_.dataExtension = QStringLiteral(".WDB");
    setFolderLabel(settings_.dataFolder);
    setGraphicPointers(settings_.graphicPointers);
    if (!dialler_)
        dialler_ = std::make_unique<SystemDialler>(DialCommandSetting(settings_));
    if (lowColour) {
        // Few colours: plain borders instead of shades, and no schemes to choose.
        for (PictureButton* b : buttons_)
            b->setBordered(true);
        for (QFrame* area : picArea_) {
            area->setFrameStyle(QFrame::Box | QFrame::Plain);
            area->setLineWidth(1);
            area->resize(area->width(), area->height() + 3); // 45 twips
        }
        helpList_->resize(helpList_->width() - 3, helpList_->height());
        findChild<QAction*>(QStringLiteral("M_OptionenTrenner"))->setVisible(false);
        actRed_->setVisible(false);
        actBlue_->setVisible(false);
    } else {
        chooseScheme(settings_.blueScheme ? ColourScheme::Blue : ColourScheme::Red);
    }
    for (const QString& path : settings_.databaseListOldestFirst)
        addToDatabaseList(path);

    // A database named on the command line. The data file is the base path
    // + ".WDB", so only a name ending in ".WDB" names one: "K.WDB.WID" would
    // stand for the missing K.WDB.WDB, and the index of a missing data file
    // is deleted below.
    QString line = config_.commandLine.trimmed();
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('/')))
        line = QFileInfo(line).absoluteFilePath();
    if (!line.isEmpty() &&
        AcceptCommandLineDatabase(prompter_, line, QStringLiteral("Die Standard-Datenbank wird geladen."))) {
        const qsizetype slash = line.lastIndexOf(QLatin1Char('/'));
        db_.basePath = line.left(line.size() - 4);
        setFileLabel(line.mid(slash + 1));
        setFolderLabel(line.left(slash + 1));
    } else if (TestFolderWritable(db_.basePath) != 0) {
        prompter_.inform(
            Lines({MessageText::kMediumProtected, QStringLiteral("Applikation kann nicht gestartet werden.")}),
            MsgIcon::Critical);
        return false;
    }

    const QString dataPath = db_.basePath + QStringLiteral(".WDB");
    if (!FileExists(dataPath)) {
        const QString index = db_.indexFilePath();
        if (FileExists(index) && SetFileAttributes(index, kAttrArchive) == 0)
            QFile::remove(index);
    } else {
        if (!TestFileReadable(prompter_, dataPath))
            return false;
        SetFileAttributes(dataPath, kAttrArchive);
    }

    db_.dataFile = db_.OpenDataFile(dataPath);
    if (!db_.dataFile.isOpen()) {
        prompter_.inform(QStringLiteral("Applikation kann nicht gestartet werden."), MsgIcon::Critical);
        return false;
    }
    RemoveLeftovers(db_.basePath);

    // An index that cannot be read has been reported: the database is not
    // worked on in the order of its file.
    if (!db_.LoadIndex()) {
        Database::CloseDataFile(db_.dataFile);
        return false;
    }
    if (db_.liveCount > 0) {
        RefreshHelpList(HelpRefresh::Full);
    } else {
        db_.AddFirstAddress();
    }
    scrollRangeShown(db_.liveCount);
    liveCountShown(db_.liveCount);
    countUpdate();
    db_.ShowRecord();

    tempFolder_ = TempFolder();

    CenterWindow(this);
    show();
    QApplication::processEvents();

    fileInfo_[5]->setText(QStringLiteral(" "));
    db_.RefreshFileStatus();
    return true;
}

void frmAdrBuch::SaveIfChanged()
{
    if (!db_.IsRecordChanged())
        return;
    db_.SaveCurrentRecord();
    RefreshHelpList(HelpRefresh::Single);
}

// ---------------------------------------------------------------------------
// Help list

QString frmAdrBuch::criterionName() const
{
    for (int k = 1; k <= 17; ++k)
        if (k != 16 && helpChoice_[size_t(k)]->isChecked())
            return helpChoice_[size_t(k)]->text().mid(8);
    return QString();
}

void frmAdrBuch::RefreshHelpList(HelpRefresh mode)
{
    if (helpCriterion_ < 0)
        return;
    WaitCursor hourglass;
    if (mode == HelpRefresh::Full) {
        helpModel_->refreshFull(db_, helpCriterion_);
        return;
    }
    // The selection stays with its entry, wherever that entry now stands.
    const QModelIndex selected = helpList_->currentIndex();
    const int selectedPosition = selected.isValid() && helpList_->selectionModel()->isSelected(selected)
                                     ? selected.data(Qt::UserRole).toInt()
                                     : 0;
    helpModel_->refreshSingle(db_, helpCriterion_, db_.currentPosition);
    const int row = selectedPosition > 0 ? helpModel_->entries().rowOfPosition(selectedPosition) : -1;
    if (row >= 0)
        helpList_->setCurrentIndex(helpModel_->index(row));
}

void frmAdrBuch::chooseHelpList(int item)
{
    WaitCursor hourglass;
    for (int k = 1; k <= 17; ++k)
        if (k != 16)
            helpChoice_[size_t(k)]->setChecked(k == item);
    if (item == 17) {
        actSort_->setVisible(false);
        helpList_->hide();
        helpModel_->clear();
        helpCriterion_ = -1;
        return;
    }
    statusText(QStringLiteral("Aktualisieren der Hilfsliste - Kriterium: ") + criterionName());
    if (db_.IsRecordChanged())
        db_.SaveCurrentRecord();
    helpCriterion_ = item - 1;
    RefreshHelpList(HelpRefresh::Full);
    helpList_->show();
    actSort_->setVisible(true);
    statusText(QString());
}

void frmAdrBuch::jumpFromHelpList()
{
    // The entry chosen is taken before the saved address's entry moves.
    const QModelIndex selected = helpList_->currentIndex();
    const int target = selected.isValid() && helpList_->selectionModel()->isSelected(selected)
                           ? selected.data(Qt::UserRole).toInt()
                           : 0;
    SaveIfChanged();
    if (target > 0)
        db_.currentPosition = target;
    db_.ShowRecord();
}

bool frmAdrBuch::CloseSequence(bool withQuestion)
{
    if (ended_)
        return true;
    if (withQuestion) {
        if (!AskYesNo(prompter_, QStringLiteral("Möchten Sie die Applikation beenden?")))
            return false;
    } else if (db_.busy) {
        return false;
    }
    {
        WaitCursor hourglass;
        SaveIfChanged();
        // Read-only through the very file that was open, before it is closed.
        const bool marked = db_.CloseDataFileReadOnly();
        db_.WriteIndexFile();
        hide();
        if (!marked)
            SetFileAttributes(db_.dataFilePath(), kAttrReadOnly);
        addToDatabaseList(db_.dataFilePath());
        if (labelPane_)
            settings_.ownLabels = labelPane_->labelSheet();
        if (report_)
            settings_.formatLabels = report_->sheetChoice();
        SaveSettings(settings_, graphicPointers_, scheme_ == ColourScheme::Blue, dbList_);
        deleteReportWorkFiles();
        if (helpWindow_)
            helpWindow_->close();
    }
    ended_ = true;
    Q_EMIT programEnded();
    return true;
}

void frmAdrBuch::EndSession()
{
    if (ended_ || endRequested_)
        return;
    endRequested_ = true;
    continueEndSession();
}

void frmAdrBuch::continueEndSession()
{
    if (ended_)
        return;
    // The innermost waiting dialog first; the code that opened it goes on as
    // after a cancel, and the next round looks again. That round is due
    // before the dialog is asked to close: its own close may ask something in
    // turn (the letter window, when its template cannot be stored), and the
    // next round dismisses that too.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        QTimer::singleShot(10, this, &frmAdrBuch::continueEndSession);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // A dismissed dialog's own event loop may still be on the stack, with
    // the code that opened it waiting to go on: the close sequence runs only
    // from the program's main event loop.
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(10, this, &frmAdrBuch::continueEndSession);
        return;
    }
    // An operation under way (a record or the index being written) ends first.
    if (!CloseSequence(false))
        QTimer::singleShot(50, this, &frmAdrBuch::continueEndSession);
}

void frmAdrBuch::deleteReportWorkFiles()
{
    if (tempFolder_.isEmpty())
        return;
    for (const char* ext : {".MDB", ".LDB", ".RPT"}) {
        const QString path = tempFolder_ + QStringLiteral("~TEMPREP") + QLatin1String(ext);
        if (FileExists(path) && SetFileAttributes(path, kAttrArchive) == 0)
            QFile::remove(path);
    }
}

void frmAdrBuch::closeEvent(QCloseEvent* event)
{
    if (CloseSequence(false))
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------------------
// Commands

void frmAdrBuch::dispatch(int value)
{
    db_.recordChanged = false;
    if ((value >= int(Kontrollwert::ImportedFirst) && value <= int(Kontrollwert::ImportedLast)) ||
        value == int(Kontrollwert::ImportedUtf8Csv)) {
        if (!importedBasePath_.isEmpty())
            OpenImportedDatabase(db_, *this, importedBasePath_);
        countUpdate();
        return;
    }
    switch (static_cast<Kontrollwert>(value)) {
    case Kontrollwert::Overview:
        if (exportRequest_.choice)
            frmAdrListe::ShowOverview(
                db_, prompter_, *exportRequest_.choice, *exportRequest_.progress,
                OverviewContext{windowTitle(), this, [this] { auswahl_->hide(); }, [this] { showDocumentation(); }});
        break;
    case Kontrollwert::ExportWord:
    case Kontrollwert::ExportMode1:
    case Kontrollwert::ExportMode3:
    case Kontrollwert::ExportMode2:
    case Kontrollwert::ExportMode4:
    case Kontrollwert::ExportMode6:
    case Kontrollwert::ExportMode5:
    case Kontrollwert::ExportVCard40:
    case Kontrollwert::ExportVCard30:
    case Kontrollwert::ExportUtf8Csv:
        if (exportRequest_.choice) {
            WaitCursor hourglass;
            Show(prompter_, RunTextExport(db_, *TextExportFormatOfCommand(value), *exportRequest_.choice,
                                          *exportRequest_.progress, AskThrough(prompter_)));
        }
        break;
    case Kontrollwert::Labels:
        if (labelRequest_.params)
            runLabels();
        break;
    case Kontrollwert::ReportLabels:
        if (report_)
            reportBuilt_ = buildReportLabels();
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
    selectionDialog();
    WaitCursor hourglass;
    auswahl_->runCommand(value, db_.dataFileName, db_.liveCount);
    db_.recordChanged = false; // the pane empties the command label at its end
}

frmAdrAuswahl& frmAdrBuch::selectionDialog()
{
    if (!auswahl_) {
        WaitCursor hourglass;
        auswahl_ = std::make_unique<frmAdrAuswahl>(windowTitle(), this);
        labelPane_ = new LabelParameterPane(auswahl_.get());
        labelPane_->setLabelSheet(settings_.ownLabels);
        auswahl_->setLabelPane(labelPane_);
        auswahl_->setCommandHandler([this](int command, const ExportChoice& choice, ExportProgress& progress) {
            exportRequest_ = {&choice, &progress};
            dispatch(command);
            exportRequest_ = {};
        });
        labelPane_->setLabelHandler([this](LabelParameters& params, const LabelProgress& progress) {
            labelRequest_ = {&params, &progress, false};
            dispatch(int(Kontrollwert::Labels));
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
// Import

namespace {

// The import menu's items 1 … 13: the type named in the file dialog and the
// extension of its files.
struct ImportItem {
    const char* typeName;
    const char* extension;
};
const std::array<ImportItem, 16> kImportItems = {{
    {"", ""},
    {"Serienbrief-Steuer", ".DAT"},
    {"MS-Access", ".MDB"},
    {"dBASE III", ".DBF"},
    {"dBASE IV", ".DBF"},
    {"dBASE 5.0", ".DBF"},
    {"MS-FoxPro 2.0", ".DBF"},
    {"MS-FoxPro 2.5", ".DBF"},
    {"MS-FoxPro 2.6", ".DBF"},
    {"MS-FoxPro 3.0", ".DBF"},
    {"Paradox 3.X", ".DB"},
    {"Paradox 4.X", ".DB"},
    {"Paradox 5.X", ".DB"},
    {"ASCII", ".DBK"},
    {"vCard", ".VCF"},
    {"CSV-UTF-8", ".CSV"},
}};

} // namespace

void frmAdrBuch::importSource(int item)
{
    if (item < 1 || item > 15)
        return;
    const QString typeName = Text(kImportItems[size_t(item)].typeName);
    const FileChoice choice = OpenFileDialog(prompter_, typeName + QStringLiteral("-Datei"),
                                             Text(kImportItems[size_t(item)].extension),
                                             typeName + QStringLiteral("-Datei öffnen"));
    // A data file of the program's own is not imported (it is opened).
    if (choice.cancelled || choice.fileName.endsWith(QStringLiteral(".WDB"), Qt::CaseInsensitive))
        return;
    if (choice.fileName.contains(QStringLiteral(".WID"), Qt::CaseInsensitive) ||
        choice.fileName.contains(QStringLiteral(".TMP"), Qt::CaseInsensitive)) {
        prompter_.inform(QStringLiteral("Achtung!") + kCrLf + QStringLiteral("Nichtzuläßige Datei-Endung!") + kCrLf +
                             choice.fileName + QStringLiteral(" kann nicht geladen werden."),
                         MsgIcon::Critical);
        return;
    }
    if (TestFolderWritable(choice.folder) != ErrNo::None) {
        prompter_.inform(Lines({MessageText::kAttention, MessageText::kMediumProtected,
                                QStringLiteral("Datei kann nicht konvertiert werden.")}),
                         MsgIcon::Critical);
        return;
    }
    const QString sourcePath = choice.folder + choice.fileName;
    if (ImportTargetPath(sourcePath) == db_.dataFilePath()) {
        prompter_.inform(QStringLiteral("Die aktuelle Datei") + kCrLf + QStringLiteral("wird nicht überschrieben!"),
                         MsgIcon::Information);
        return;
    }

    // Before the import the open database is put in order: the address
    // shown saved, its index written, its entry at the top of the list.
    WaitCursor hourglass;
    SaveIfChanged();
    db_.WriteIndexFile();
    addToDatabaseList(db_.dataFilePath());

    if (item == 13) {
        ImportAsciiDatabase(db_, *this, choice.folder, choice.fileName);
        countUpdate();
        return;
    }
    // A UTF-8 CSV file whose header names columns other than the segments'
    // captions ("Name", "Stadt") is mapped on the pane like merge data.
    const bool mapCsv = item == 15 && !Utf8CsvNamesAreCaptions(Utf8CsvFieldNames(sourcePath));
    if (item == 14 || (item == 15 && !mapCsv)) {
        ImportParams params;
        params.mergeDataPath = sourcePath;
        params.db = &db_;
        params.ask = AskThrough(prompter_);
        params.caption = windowTitle();
        params.progress = [this](const QString& text) { statusText(text); };
        const std::optional<QString> base = ShowImport(
            prompter_,
            RunAddressBookImport(params, item == 14 ? AddressBookFormat::VCard : AddressBookFormat::Utf8Csv));
        statusText(QString());
        if (base)
            OpenImportedDatabase(db_, *this, *base);
        countUpdate();
        return;
    }

    frmAdrAuswahl& dialog = selectionDialog();
    frmAdrAuswahl::ImportRequest request;
    request.db = &db_;
    request.prompter = &prompter_;
    request.caption = windowTitle();
    if (item == 2) {
        // The table of an Access file: the only one, or the one chosen.
        QString passwordPart;
        QStringList tables;
        // A file that cannot be read has been shown; one without tables
        // ends quietly.
        if (ListAccessTables(sourcePath, prompter_, passwordPart, windowTitle(), tables) !=
                SourceFieldsResult::Listed ||
            tables.isEmpty())
            return;
        if (!passwordPart.isEmpty())
            dialog.setImportPassword(passwordPart);
        QString table = tables.first();
        if (tables.size() > 1) {
            cmnDlg_->ClearList();
            for (const QString& name : tables)
                cmnDlg_->AddListEntry(name);
            const std::optional<QString> chosen = cmnDlg_->ChooseFromList(QStringLiteral("Themenübersicht"),
                                                                          choice.fileName);
            if (!chosen)
                return;
            table = *chosen;
        }
        request.location = sourcePath;
        request.name = table;
        request.title = QStringLiteral("Import von ") + table + QStringLiteral(" (") + choice.fileName +
                        QStringLiteral(")");
    } else {
        request.location = choice.folder;
        request.name = choice.fileName;
        request.title = QStringLiteral("Import von ") + choice.fileName;
    }
    dialog.runImport(item + 20, request);
    db_.recordChanged = false; // the pane empties the command label at its end
    countUpdate();
}

// Items 1 and 2 of "Datenbank-Format" write an Access database, 3..9 a
// dBASE or FoxPro table, 10..12 a Paradox table, beside the database. The codecs show the status line, their
// messages and refresh the free space themselves.
void frmAdrBuch::exportDatabaseFormat(int item)
{
    SaveIfChanged();
    WaitCursor hourglass;
    if (item == 1 || item == 2) {
        Show(prompter_, ExportAccess(db_, AccessVersion(item)));
        return;
    }
    if (const std::optional<DbfVariant> variant = DbfVariantOfItem(item)) {
        Show(prompter_, ExportDbf(db_, *variant));
        return;
    }
    static constexpr ParadoxVersion kParadox[] = {ParadoxVersion::V3, ParadoxVersion::V4, ParadoxVersion::V5};
    if (item >= 10 && item <= 12)
        Show(prompter_, ExportParadox(db_, kParadox[item - 10], ParadoxExportTarget(db_)));
}

// ---------------------------------------------------------------------------
// Printing and the clipboard

void frmAdrBuch::runPrintItem(int item)
{
    SaveIfChanged();
    WaitCursor hourglass;
    if (item == 3 && !printItems_[3]->isEnabled())
        item = 2;
    switch (item) {
    case 0:
        printAddressList();
        break;
    case 1:
        runReport();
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

PrintJobRequest frmAdrBuch::printRequest(const QString& what) const
{
    PrintJobRequest request;
    request.title = windowTitle() + QStringLiteral(" - ") + what;
    request.pdfName = QFileInfo(db_.dataFileName).completeBaseName() + QStringLiteral(".pdf");
    request.pdfFolder = db_.folder;
    return request;
}

void frmAdrBuch::printAddressList()
{
    PrintJobRequest request = printRequest(QStringLiteral("Adressliste"));
    const QString date = TodayText();
    request.document = [this, date](PrintSurface& surface, const PrintProgress& progress) {
        const BusyMark reading(db_.busy);
        return PrintAddressList(surface, db_, windowTitle(), date,
                                [&progress](int position, int count) { progress(position, count); });
    };
    RunPrintJob(this, prompter_, request);
}

void frmAdrBuch::printCurrentRecord()
{
    SaveIfChanged();
    db_.WriteIndexFile();
    if (!cmnDlg_->AskPrintFont(&PrinterQFont, &ChoosePrinterFont))
        return;
    QApplication::processEvents();
    // An address that is all empty prints nothing: no output is asked for.
    if (RecordText(db_).isEmpty())
        return;
    WaitCursor hourglass;
    PrintJobRequest request = printRequest(QStringLiteral("Datensatz"));
    const QString date = TodayText();
    request.document = [this, date](PrintSurface& surface, const PrintProgress&) {
        const BusyMark reading(db_.busy);
        return PrintRecord(surface, db_, windowTitle(), date);
    };
    RunPrintJob(this, prompter_, request);
}

void frmAdrBuch::copyRecordToClipboard()
{
    SaveIfChanged();
    db_.WriteIndexFile();
    const QString text = RecordText(db_);
    if (text.isEmpty())
        return; // the clipboard keeps what it holds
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
    context.addressCount = db_.liveCount;
    context.commonDialog = cmnDlg_;
    context.pdfFolder = db_.folder;
    context.showHelp = [this] { showDocumentation(); };
    const BusyMark reading(db_.busy);
    frmSerbrief::ShowLetterWindow(prompter_, context);
}

// ---------------------------------------------------------------------------
// Labels

void frmAdrBuch::labelGeneration()
{
    startExport(int(frmAdrAuswahl::Kontrollwert::Labels));
}

namespace {

// Answers every question with its default and shows nothing: the print
// preview draws the labels again on every change, and what the run had to
// say was said the first time.
class QuietPrompter final : public Prompter {
public:
    MsgAnswer message(const QString&, MsgIcon, MsgButtons buttons, const QString&) override
    {
        return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    QString fileDialog(const FileDialogRequest&) override { return QString(); }
    QString chooseFolder(const QString&) override { return QString(); }
};

} // namespace

void frmAdrBuch::runLabels()
{
    LabelParameters& params = *labelRequest_.params;
    const LabelProgress& paneProgress = *labelRequest_.progress;
    const QString caption = windowTitle();
    using Status = LabelRunResult::Status;

    switch (params.output) {
    case LabelOutput::File: {
        WaitCursor hourglass;
        const LabelRunResult result = WriteLabelFile(params, LabelRunEnv{db_, prompter_, caption, paneProgress, {}});
        labelRequest_.refused = result.status == Status::Refused;
        break;
    }
    case LabelOutput::Clipboard: {
        QString failure;
        {
            WaitCursor hourglass;
            const LabelRunResult result = LabelsToText(params, LabelRunEnv{db_, prompter_, caption, paneProgress, {}});
            if (result.status == Status::Done || result.status == Status::Empty)
                failure = SetClipboardText(result.text);
        }
        if (!failure.isEmpty())
            prompter_.inform(QStringLiteral("Kann aktuelle Daten nicht auslagern.") + kCrLf + failure,
                             MsgIcon::Information, caption);
        break;
    }
    case LabelOutput::Printer: {
        // A sheet without a label, or an empty range, asks for no printer.
        const LabelRange range = ReadLabelRange(params.from, params.to);
        const LabelPositions sheet = ComputeLabelPositions(params, params.font.size, PrintOffsetX, PrintOffsetY);
        if (sheet.problem == LabelPositions::Problem::NoSlot) {
            prompter_.inform(NoLabelSlotText(), MsgIcon::Critical, caption);
            labelRequest_.refused = true;
            break;
        }
        if (range.empty())
            break;

        WaitCursor hourglass;
        PrintJobRequest request;
        request.title = caption + QStringLiteral(" - Etiketten");
        request.pdfName = QFileInfo(db_.dataFileName).completeBaseName() + QStringLiteral(".pdf");
        request.pdfFolder = db_.folder;
        request.paper = params.paper;
        int drawings = 0;
        Status status = Status::Done;
        request.document = [&](PrintSurface& surface, const PrintProgress& jobProgress) {
            QuietPrompter quiet;
            Prompter& told = drawings++ == 0 ? static_cast<Prompter&>(prompter_) : quiet;
            LabelParameters drawn = params;
            const LabelRunEnv env{db_,
                                  told,
                                  caption,
                                  [&](int position, int from, int to) {
                                      paneProgress(position, from, to);
                                      if (jobProgress)
                                          jobProgress(position - from + 1, to - from + 1);
                                  },
                                  {}};
            const LabelRunResult result = PrintLabels(surface, drawn, env);
            status = result.status;
            return result.outcome();
        };
        RunPrintJob(this, prompter_, request);
        labelRequest_.refused = status == Status::Refused;
        break;
    }
    }
}

// ---------------------------------------------------------------------------
// Report engine

void frmAdrBuch::setReportEngine(std::unique_ptr<ReportEngine> engine)
{
    reportEngine_ = std::move(engine);
}

ReportEngine& frmAdrBuch::reportEngine()
{
    if (!reportEngine_)
        reportEngine_ = std::make_unique<PreviewReportEngine>(this, prompter_);
    if (auto* preview = dynamic_cast<PreviewReportEngine*>(reportEngine_.get()))
        preview->setPdfTarget(QFileInfo(db_.dataFileName).completeBaseName() + QStringLiteral(".pdf"), db_.folder);
    return *reportEngine_;
}

void frmAdrBuch::runReport()
{
    const QString folder = tempFolder_.isEmpty() ? TempFolder() : tempFolder_;
    bool ready = false;
    {
        WaitCursor hourglass;
        const BusyMark reading(db_.busy);
        const ReportBuildEnv env{db_, prompter_, folder, [this](const QString& text) { db_.showStatus(text); }};
        ready = BuildReportDatabase(env);
        if (ready) {
            if (const int err = WriteReportTemplateFile(folder, ReportPiece())) {
                prompter_.inform(
                    ReportEngineFailedText(ReportBuildKind::Report, ErrorNumberFromErrno(err), SystemErrorText(err)),
                    MsgIcon::Critical);
                ready = false;
            }
        }
    }
    db_.showStatus(QString());
    if (!ready)
        return;
    ReportEngineRun run;
    run.dataFile = ReportWorkFile(folder, QStringLiteral(".MDB"));
    run.reportFile = ReportWorkFile(folder, QStringLiteral(".RPT"));
    run.title = QStringLiteral("Report: ") + db_.dataFileName;
    run.window = frameGeometry();
    run.previewOption = 1;
    if (const ReportEngineError e = reportEngine().start(run))
        prompter_.inform(ReportEngineFailedText(ReportBuildKind::Report, e.number, e.text), MsgIcon::Critical);
}

void frmAdrBuch::openReportChooser()
{
    SaveIfChanged();
    if (!report_) {
        WaitCursor hourglass;
        report_ = std::make_unique<frmAdrReport>(windowTitle(), prompter_, reportEngine(), this);
        report_->setSheetChoice(settings_.formatLabels);
        report_->setDataBuildHandler([this] {
            reportBuilt_ = false;
            dispatch(int(Kontrollwert::ReportLabels));
            return reportBuilt_;
        });
    }
    reportEngine();
    report_->setTempFolder(tempFolder_.isEmpty() ? TempFolder() : tempFolder_);
    report_->runCommand(int(frmAdrReport::Kontrollwert::Open), db_.liveCount);
    db_.recordChanged = false; // the close button empties the command label
}

bool frmAdrBuch::buildReportLabels()
{
    WaitCursor hourglass;
    const BusyMark reading(db_.busy);
    const ReportBuildEnv env{db_, prompter_, tempFolder_.isEmpty() ? TempFolder() : tempFolder_,
                             [this](const QString& text) { report_->setHint(text); }};
    return BuildLabelDatabase(env, report_->rangeFrom(), report_->rangeTo());
}

void frmAdrBuch::setDialler(std::unique_ptr<Dialler> dialler)
{
    dialler_ = std::move(dialler);
}

// ---------------------------------------------------------------------------
// Navigation and input

void frmAdrBuch::onScroll(int value)
{
    if (value == db_.currentPosition)
        return;
    SaveIfChanged();
    db_.currentPosition = value;
    db_.ShowRecord();
}

bool frmAdrBuch::segmentKey(int seg, QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        segBox_[size_t(std::min(seg + 1, kSegmentCount - 1))]->setFocus();
        return true;
    case Qt::Key_Up:
        segBox_[size_t(std::max(seg - 1, 0))]->setFocus();
        return true;
    case Qt::Key_PageUp:
        if (db_.currentPosition <= 1)
            segBox_[0]->setFocus();
        else
            scroll_->setValue(db_.currentPosition - 1);
        return true;
    case Qt::Key_PageDown:
        scroll_->setValue(std::min(db_.currentPosition + 1, db_.liveCount));
        return true;
    case Qt::Key_Escape:
        if (!CloseSequence(true))
            segBox_[0]->setFocus();
        return true;
    default:
        return false;
    }
}

void frmAdrBuch::chooseAnredeMode(AnredeAutomatikMode mode)
{
    // Choosing the checked mode changes nothing; the check marks follow the choice.
    anredeMode_ = mode;
    for (int k = 1; k <= 4; ++k)
        anredeChoice_[size_t(k)]->setChecked(AnredeAutomatikMode(k) == mode);
}

void frmAdrBuch::InsertSpecialCharacters()
{
    const std::optional<QChar> chosen = cmnDlg_->ChooseSpecialChar();
    QLineEdit* box = segBox_[size_t(focusMarker_)];
    activateWindow();
    box->setFocus();
    if (chosen)
        box->insert(QString(*chosen)); // replaces the selection; an edit like any other
}

void frmAdrBuch::segmentFocused(int seg)
{
    focusMarker_ = seg;
    const AnredeStep step = AnredeFocusStep(anredeMode_, AdrSeg(seg), segBox_[0]->text(), segBox_[1]->text(),
                                            segBox_[2]->text(), segBox_[3]->text());
    QLineEdit* anrede = segBox_[size_t(AdrSeg::Anrede)];
    if (step.trimAnrede)
        anrede->setText(step.trimmedAnrede);
    if (step.newAnrede)
        anrede->setText(*step.newAnrede);
}

bool frmAdrBuch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && watched == segBox_[size_t(AdrSeg::Telefon)]) {
        dialTelefon();
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        for (int i = 0; i < kSegmentCount; ++i)
            if (watched == segBox_[size_t(i)])
                segmentFocused(i);
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (int i = 0; i < kSegmentCount; ++i)
            if (watched == segBox_[size_t(i)])
                return segmentKey(i, key);
        if (watched == scroll_ && key->key() == Qt::Key_Escape) {
            CloseSequence(true);
            return true;
        }
        if (watched == helpList_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            jumpFromHelpList();
            return true;
        }
    } else if (helpList_ && watched == helpList_->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            helpMenu_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        // A double-click anywhere on the list, on an entry or not.
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            jumpFromHelpList();
            return true;
        }
        if (event->type() == QEvent::MouseMove)
            statusText(QStringLiteral("Liste der Datensätze (") + criterionName() + QLatin1Char(')'));
    } else if (event->type() == QEvent::MouseMove) {
        // Each panel answers for itself; the move does not reach the backdrop.
        if (watched == picArea_[1]) {
            showFileHint();
            return true;
        }
        if (watched == centralWidget() || std::find(picArea_.begin(), picArea_.end(), watched) != picArea_.end()) {
            statusText(QString());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmAdrBuch::dialTelefon()
{
    if (dialler_)
        DialNumber(prompter_, *dialler_, segBox_[size_t(AdrSeg::Telefon)]->text());
}

void frmAdrBuch::showFileHint()
{
    if (db_.liveCount < db_.entryCount)
        statusText(QString::number(db_.entryCount) + QStringLiteral(" Datensätze, davon ") +
                   QString::number(db_.entryCount - db_.liveCount) + QStringLiteral(" als gelöscht markiert"));
    else
        statusText(QString());
}

void frmAdrBuch::toolbarHover(int button)
{
    statusText(Text(kToolbar[size_t(button)].status));
    office_->popUp(Text(kToolbar[size_t(button)].tooltip), buttons_[size_t(button)]->geometry(), config_.tooltipMs);
}

void frmAdrBuch::showDocumentation()
{
    // Opened from a modal window (F1 in the overview), the help belongs to
    // that window, so it can be used and closed while the modal one waits.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner && owner == helpWindow_)
        owner = helpWindow_->parentWidget();
    if (!helpWindow_)
        helpWindow_ = new HelpWindow(owner);
    else if (helpWindow_->parentWidget() != owner)
        helpWindow_->setParent(owner, helpWindow_->windowFlags());
    if (helpWindow_->showFile(helpFile_)) {
        CenterWindow(helpWindow_);
        helpWindow_->show();
        helpWindow_->raise();
        helpWindow_->activateWindow();
    }
}
