#include "frmAdrBuch.h"

#include "CommonHelpers.h"
#include "Dialling.h"
#include "ExchangeFormats.h"
#include "FileHelpers.h"
#include "GraphicPointers.h"
#include "HelpListModel.h"
#include "HelpWindow.h"
#include "ImportMenu.h"
#include "MenuShortcuts.h"
#include "PictureButton.h"
#include "PrintSetup.h"
#include "RecordOperations.h"
#include "RecordPrint.h"
#include "Reorganisation.h"
#include "StagedFile.h"
#include "TextExport.h"
#include "ToolbarPictures.h"
#include "Twips.h"
#include "WaitCursor.h"
#include "WindowFrame.h"
#include "WindowHelpers.h"
#include "frmAdrAuswahl.h"
#include "frmAdrListe.h"
#include "frmAdrReport.h"
#include "frmCmnDlg.h"
#include "frmSerbrief.h"
#include "frmSysInfo.h"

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
    reports_ = std::make_unique<ReportRuns>(PrintRunContext{this, prompter_, db_});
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
    std::map<std::pair<MainCommand, int>, QAction*> actions;
    BuildMenus(bar, MainMenuRows(), [&](QAction* a, const MenuRow& row) {
        if (row.command != MainCommand::None)
            commands_[a] = [this, command = row.command, arg = row.arg] { run(command, arg); };
        a->setEnabled(row.command != MainCommand::None && row.enabled != EnabledRule::ReportEngine);
        if (row.enabled == EnabledRule::DeletedEntries || row.enabled == EnabledRule::WithinLimit)
            countRules_.push_back({a, row.enabled});
        connect(a, &QAction::triggered, this, [this, a] { runCommand(a); });
        actions[{row.command, row.arg}] = a;
    });
    const auto action = [&actions](MainCommand command, int arg = 0) { return actions.at({command, arg}); };

    databaseListMenu_ = bar->findChild<QMenu*>(QStringLiteral("M_DatenbankListe"));
    databaseListMenu_->menuAction()->setVisible(false);
    for (int k = 1; k <= DatabaseList::kSize; ++k)
        databaseListItems_[size_t(k - 1)] = action(MainCommand::OpenListed, k);
    actSort_ = action(MainCommand::Sort);
    for (int item : {0, 1, 3, 6})
        printItems_[size_t(item)] = action(MainCommand::PrintItem, item);
    printItems_[2] = action(MainCommand::LabelPane);
    printItems_[4] = action(MainCommand::LetterWindow);
    for (int k = 1; k <= 4; ++k)
        anredeChoice_[size_t(k)] = action(MainCommand::AnredeMode, k);
    helpMenu_ = bar->findChild<QMenu*>(QStringLiteral("M_HilfsListe"));
    for (int k = 1; k <= 17; ++k)
        if (k != 16)
            helpChoice_[size_t(k)] = action(MainCommand::HelpList, k);
    actPointers_ = action(MainCommand::GraphicPointers);
    actRed_ = action(MainCommand::SchemeRed);
    actBlue_ = action(MainCommand::SchemeBlue);
    for (size_t i = 0; i < buttonCommand_.size(); ++i)
        buttonCommand_[i] = action(ToolbarButtons()[i].command, ToolbarButtons()[i].arg);
}

void frmAdrBuch::run(MainCommand command, int arg)
{
    using C = MainCommand;
    switch (command) {
    case C::None:
        break;
    case C::NewDatabase:
        lifecycle(&NewDatabase);
        break;
    case C::LoadDatabase:
        lifecycle(&LoadDatabase);
        break;
    case C::CopyDatabase:
        lifecycle(&CopyDatabase);
        break;
    case C::OpenListed:
        if (const QString path = dbList_.item(arg); !path.isEmpty())
            openListed(path);
        break;
    case C::Reorganise:
        lifecycle([](Database& db, LifecycleView& view) { Reorganise(db, view); });
        break;
    case C::Sort:
        SortByHelpList(db_, *this, criterionName());
        countUpdate();
        break;
    case C::Import:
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
        lifecycle(&InsertRecord);
        break;
    case C::CopyRecord:
        lifecycle(&CopyRecord);
        break;
    case C::DeleteRecord:
        lifecycle(&DeleteRecord);
        break;
    case C::PrintRecord:
        SaveIfChanged();
        db_.WriteIndexFile();
        PrintCurrentRecordJob(printContext(), *cmnDlg_);
        break;
    case C::CopyToClipboard:
        copyRecordToClipboard();
        break;
    case C::RestoreDeleted:
        lifecycle(&RestoreDeleted);
        break;
    case C::Search:
        SearchRecord(db_, *this, [this] { return cmnDlg_->AskSearchTerm(QString()); });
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

void frmAdrBuch::buildToolbar()
{
    QWidget* central = centralWidget();
    for (int i = 0; i < 16; ++i) {
        auto* b = new PictureButton(central);
        b->setObjectName(QStringLiteral("BefMenueSymbol_%1").arg(i));
        // Sixteen faces side by side across the window.
        b->move((kClientWidth - 16 * kToolbarPictureSize) / 2 + i * kToolbarPictureSize, 2);
        b->setAccessibleName(Text(ToolbarButtons()[size_t(i)].tooltip));
        b->setAccessibleDescription(Text(ToolbarButtons()[size_t(i)].status));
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
    const bool withinLimit = db_.liveCount <= kMaxEntries;
    const bool deleted = db_.liveCount < db_.entryCount;
    for (const auto& [action, rule] : countRules_)
        setEnabledIfAvailable(action, withinLimit && (rule == EnabledRule::WithinLimit || deleted));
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
        if (auswahl_)
            settings_.ownLabels = auswahl_->labelSheet();
        if (const frmAdrReport* chooser = reports_->chooser())
            settings_.formatLabels = chooser->sheetChoice();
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
    if (ImportFormatOfCommand(value)) {
        if (!importedBasePath_.isEmpty())
            OpenImportedDatabase(db_, *this, importedBasePath_);
        countUpdate();
        return;
    }
    if (const std::optional<TextExportFormat> format = TextExportFormatOfCommand(value)) {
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
        auswahl_->setLabelSheet(settings_.ownLabels);
        auswahl_->setCommandHandler([this](int command, const ExportChoice& choice, ExportProgress& progress) {
            exportRequest_ = {&choice, &progress};
            dispatch(command);
            exportRequest_ = {};
        });
        auswahl_->setLabelHandler([this](LabelParameters& params, const LabelProgress& progress) {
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
// Import and export

void frmAdrBuch::importFormat(const ExchangeFormat& format)
{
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
        startExport(int(format.exporting.command));
        return;
    }
    SaveIfChanged();
    WaitCursor hourglass;
    if (format.exporting.writer == FormatWriter::Ascii)
        SaveAsciiCopy(db_, *this); // in the DOS character set
    else
        Show(prompter_, WriteDatabaseFormat(db_, format));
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
    return tempFolder_.isEmpty() ? TempFolder() : tempFolder_;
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
        reportBuilt_ = false;
        dispatch(int(Kontrollwert::ReportLabels));
        return reportBuilt_;
    });
    db_.recordChanged = false; // the close button empties the command label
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
    statusText(Text(ToolbarButtons()[size_t(button)].status));
    office_->popUp(Text(ToolbarButtons()[size_t(button)].tooltip), buttons_[size_t(button)]->geometry(),
                   config_.tooltipMs);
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
