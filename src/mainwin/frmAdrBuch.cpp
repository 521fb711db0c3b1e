#include "frmAdrBuch.h"

#include "Dialling.h"
#include "FileHelpers.h"
#include "GraphicPointers.h"
#include "HelpListModel.h"
#include "HelpWindow.h"
#include "MenuShortcuts.h"
#include "PictureButton.h"
#include "ToolbarPictures.h"
#include "Twips.h"
#include "WaitCursor.h"
#include "WindowFrame.h"
#include "WindowHelpers.h"
#include "frmAdrAuswahl.h"
#include "frmCmnDlg.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

// Window size 9525 × 6555 twips, less the frame (4 pixels each side) and the
// caption bar (22 pixels): 627 × 407 pixels inside.
constexpr int kClientWidth = Px(9525) - 8;
constexpr int kClientHeight = Px(6555) - 30;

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
