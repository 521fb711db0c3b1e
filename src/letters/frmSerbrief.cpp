#include "frmSerbrief.h"

#include "CommonHelpers.h"
#include "FileHelpers.h"
#include "LetterBoxes.h"
#include "LetterDistanceView.h"
#include "LetterTextFile.h"
#include "LineSort.h"
#include "MenuShortcuts.h"
#include "MessageText.h"
#include "PrintJob.h"
#include "PrintSetup.h"
#include "PromptedDialogs.h"
#include "Prompter.h"
#include "TemplateStore.h"
#include "WaitCursor.h"
#include "WindowFrame.h"
#include "WindowHelpers.h"
#include "frmCmnDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Screen pixels of the window's twips layout (15 twips a pixel).
constexpr int Px(int twips)
{
    return twips / 15;
}

// The roles of the segments in their hints.
const std::array<QString, kLetterSegments> kSegmentRoles = {
    QStringLiteral("die Absender-Adresse"),    QStringLiteral("den Firmennamen oder das Datum"),
    QStringLiteral("Kurzzeichen, Datum etc."), QStringLiteral("Kurzzeichen, Datum etc."),
    QStringLiteral("Kurzzeichen, Datum etc."), QStringLiteral("Kurzzeichen, Datum etc."),
    QStringLiteral("die Betreff-Zuordnung"),   QStringLiteral("die Anrede"),
    QStringLiteral("den Brief-Inhalt"),
};
// Accessible names of the segment boxes (their labels on the page view).
const std::array<QString, kLetterSegments> kSegmentNames = {
    QStringLiteral("Absender-Adresse"),  QStringLiteral("Firmenname / Datum"),
    QStringLiteral("Ihre Zeichen"),      QStringLiteral("Ihre Nachricht vom"),
    QStringLiteral("Unser Zeichen"),     QStringLiteral("Datum"),
    QStringLiteral("Betreff-Zuordnung"), QStringLiteral("Anrede"),
    QStringLiteral("Brieftext"),
};

bool OneLine(int segment)
{
    return (segment >= SegRef1 && segment <= SegRef4) || segment == SegSalutation;
}

struct ToolbarButton {
    const char* caption;
    const char* name; // accessible name and tooltip
    const char* hint; // status hint, empty for none
    QStyle::StandardPixmap icon;
};
const std::array<ToolbarButton, 9> kToolbar = {{
    {"Neu", "Neu", "Vollständiges Leeren bzw. Löschen der Textfelder", QStyle::SP_FileIcon},
    {"Öffnen", "Textdatei importieren", "", QStyle::SP_DialogOpenButton},
    {"Speichern", "Textdatei exportieren", "", QStyle::SP_DialogSaveButton},
    {"Drucker", "Druckereinrichtung", "Einrichtung des Druckers (Typ, Ausrichtung etc.)", QStyle::SP_ComputerIcon},
    {"Test", "Testdruck", "Ausgabe des Textes über den Drucker", QStyle::SP_FileDialogDetailedView},
    {"Serie", "Seriendruck", "Start des Seriendrucks", QStyle::SP_FileDialogListView},
    {"Seite", "Seite einrichten", "Ausrichtung der Brief-Segmente", QStyle::SP_FileDialogContentsView},
    {"Hilfe", "Hilfe", "Informationen zur Applikation", QStyle::SP_DialogHelpButton},
    {"Ende", "Beenden", "Schließen des Dialogfensters mit anschließender Speicherung", QStyle::SP_DialogCloseButton},
}};

// The edit buttons beside the body: menu item, caption, hint.
struct EditButton {
    int item;
    const char* caption;
    const char* hint;
};
const std::array<EditButton, 8> kEditButtons = {{
    {2, "Aus", "Ausschneiden: Verschieben des markierten Textes in die Zwischenablage"},
    {3, "Kop", "Kopieren markierter Textstellen in die Zwischenablage"},
    {4, "Ein", "Einfügen des Textbestandes der Zwischenablage"},
    {5, "Lö", "Löschen des markierten Textes (Irreversibler Vorgang!)"},
    {6, "Alle", "Markieren des gesamten Textes für Lösch- und Kopiervorgänge"},
    {8, "Such", "Suchen eines Begriffes im Text"},
    {10, "Sort", "Alphanumerisches Sortieren markierter Textzeilen"},
    {11, "Sond", "Einfügen von Sonderzeichen in den Text"},
}};

const QString kNothingSelected = QStringLiteral("Sie haben keinen Textbereich markiert!");

} // namespace

QString frmSerbrief::HintText(const QString& text)
{
    return QStringLiteral("# ") + text + QStringLiteral(" #");
}

QString frmSerbrief::FillText(int bodyLength)
{
    const int percent = int(std::nearbyint(double(bodyLength) * 100.0 / kBodyCapacity));
    if (percent == 0)
        return HintText(QStringLiteral("Textfeld für ") + kSegmentRoles[SegBody]);
    return QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%');
}

frmSerbrief::frmSerbrief(Prompter& prompter, const LetterWindowContext& context)
    : QDialog(context.parent), prompter_(prompter), context_(context),
      today_(context.today.isEmpty() ? TodayText() : context.today)
{
    setObjectName(QStringLiteral("frmSerbrief"));
    setWindowFlags(Qt::Window);
    // A fixed window that ends only through "&Beenden".
    SetWindowFrame(this, FrameButton::None, false);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildMenus(layout);
    buildToolbar(layout);

    views_ = new QStackedWidget(this);
    letterView_ = new QScrollArea(views_);
    letterView_->setObjectName(QStringLiteral("PanAnsicht_0"));
    letterView_->setAccessibleName(QStringLiteral("Briefansicht"));
    letterView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    letterView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    letterView_->verticalScrollBar()->setObjectName(QStringLiteral("ScrollAnsicht"));
    letterView_->verticalScrollBar()->setAccessibleName(QStringLiteral("Briefansicht verschieben"));
    letterView_->setWidget(buildLetterPage());
    views_->addWidget(letterView_);
    // The letter view follows the focus and, in a box of several lines, the
    // cursor, wherever the keys move them.
    focusFollower_ = connect(qApp, &QApplication::focusChanged, this,
                             [this](QWidget*, QWidget* now) { followFocus(now, true); });
    for (QWidget* box : segments_)
        if (QPlainTextEdit* m = MultiLineBox(box))
            connect(m, &QPlainTextEdit::cursorPositionChanged, this, [this, m] {
                if (m->hasFocus())
                    followFocus(m, false);
            });
    distanceView_ = new LetterDistanceView;
    distanceView_->installEventFilter(this);
    connect(distanceView_, &LetterDistanceView::distanceEdited, this,
            [this](int k, const QString& text) { letter_.setDistance(k, text); });
    connect(distanceView_, &LetterDistanceView::factoryDistanceRestored, this,
            [this](int k) { letter_.restoreFactoryDistance(k); });
    connect(distanceView_, &LetterDistanceView::backRequested, this, [this] { toggleDistanceView(); });
    views_->addWidget(distanceView_);
    layout->addWidget(views_, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("PanSerbrief_10"));
    status_->setAccessibleDescription(QStringLiteral("Statuszeile"));
    status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_->setMinimumHeight(22);
    status_->installEventFilter(this);
    layout->addWidget(status_);

    setFixedSize(Px(9570), Px(6600));

    const OpenedTemplate opened = OpenTemplateStore(context_.dataFolder, today_);
    Show(prompter_, opened.ending);
    storePath_ = opened.path;
    letter_ = opened.letter;
    showTemplate();
    const LetterRange range = InitialLetterRange(context_.addressCount);
    range_[0]->setText(range.from);
    range_[1]->setText(range.to);
    MenuShortcutGuard::Install(this);
    // F1 shows the program's help, wherever the focus is in this window.
    auto* help = new QAction(this);
    help->setObjectName(QStringLiteral("HelpKey"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(help, &QAction::triggered, this, [this] { showHelp(); });
    addAction(help);
    segments_[0]->setFocus();
}

frmSerbrief::~frmSerbrief()
{
    // The boxes go before the QObject would drop the connection.
    disconnect(focusFollower_);
}

void frmSerbrief::ShowLetterWindow(Prompter& prompter, const LetterWindowContext& context)
{
    frmSerbrief window(prompter, context);
    CenterWindow(&window);
    WaitCursorPause waiting;
    window.exec();
}

void frmSerbrief::buildMenus(QVBoxLayout* layout)
{
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("Menue"));
    auto add = [this](QMenu* menu, const QString& caption, const QString& name, auto run,
                      const QKeySequence& key = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    auto separator = [](QMenu* menu, const QString& name) { menu->addSeparator()->setObjectName(name); };

    QMenu* brief = bar->addMenu(QStringLiteral("&Brief"));
    brief->setObjectName(QStringLiteral("M_Brief"));
    add(brief, QStringLiteral("&Neu..."), QStringLiteral("M_Brief_1"), [this] { newLetter(); });
    add(
        brief, QStringLiteral("Ö&ffnen..."), QStringLiteral("M_Brief_2"), [this] { importText(); },
        QKeySequence(Qt::CTRL | Qt::Key_F12));
    add(
        brief, QStringLiteral("Speichern &unter..."), QStringLiteral("M_Brief_3"), [this] { exportText(); },
        QKeySequence(Qt::SHIFT | Qt::Key_F12));
    separator(brief, QStringLiteral("M_Brief_4"));
    add(brief, QStringLiteral("&Titel des Briefes"), QStringLiteral("M_Brief_5"), [this] { titleInput(); });
    separator(brief, QStringLiteral("M_Brief_6"));
    add(brief, QStringLiteral("&Importieren"), QStringLiteral("M_Brief_7"), [this] { importText(); });
    add(brief, QStringLiteral("&Exportieren"), QStringLiteral("M_Brief_8"), [this] { exportText(); });
    separator(brief, QStringLiteral("M_Brief_9"));
    add(
        brief, QStringLiteral("Test&druck"), QStringLiteral("M_Brief_10"),
        [this] { printLetter(LetterRunMode::TestPrint); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
    add(brief, QStringLiteral("&Serienbrieffunktion"), QStringLiteral("M_Brief_11"),
        [this] { printLetter(LetterRunMode::MailMerge); });
    add(brief, QStringLiteral("Drucker&einrichtung..."), QStringLiteral("M_Brief_12"), [this] { PrinterSetup(this); });
    separator(brief, QStringLiteral("M_Brief_13"));
    add(brief, QStringLiteral("&Beenden"), QStringLiteral("M_Brief_14"), [this] { finish(); });

    editMenu_ = bar->addMenu(QStringLiteral("Be&arbeiten"));
    editMenu_->setObjectName(QStringLiteral("M_Bearbeiten"));
    const std::array<std::pair<const char*, QKeySequence>, 12> items = {{
        {"&Rückgängig", {}},
        {nullptr, {}},
        {"&Ausschneiden", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"&Kopieren", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"E&infügen", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"&Löschen", {}},
        {"A&lles markieren", QKeySequence(Qt::CTRL | Qt::Key_F5)},
        {nullptr, {}},
        {"&Suchen...", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {nullptr, {}},
        {"S&ortieren", {}},
        {"Sonder&zeichen", QKeySequence(Qt::CTRL | Qt::Key_Z)},
    }};
    for (int n = 0; n < int(items.size()); ++n) {
        const QString name = QStringLiteral("M_Bearbeiten_%1").arg(n);
        if (!items[size_t(n)].first) {
            separator(editMenu_, name);
            continue;
        }
        editItems_[size_t(n)] = add(
            editMenu_, QString::fromUtf8(items[size_t(n)].first), name, [this, n] { editCommand(n); },
            items[size_t(n)].second);
    }
    connect(editMenu_, &QMenu::aboutToShow, this, &frmSerbrief::prepareEditMenu);
    // Shortcuts work while the menu is closed, so each command checks again.
    connect(editMenu_, &QMenu::aboutToHide, this, [this] {
        for (QAction* a : editItems_)
            if (a)
                a->setEnabled(true);
    });

    QMenu* format = bar->addMenu(QStringLiteral("&Format"));
    format->setObjectName(QStringLiteral("M_Format"));
    QAction* font = format->addAction(QStringLiteral("&Schriftart"));
    font->setObjectName(QStringLiteral("M_Format_0"));
    font->setEnabled(false);
    add(format, QStringLiteral("&Seite einrichten"), QStringLiteral("M_Format_1"), [this] { toggleDistanceView(); });
    layout->setMenuBar(bar);
}

void frmSerbrief::buildToolbar(QVBoxLayout* layout)
{
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("PanSymbolleiste"));
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bar->installEventFilter(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (int i = 0; i < 9; ++i) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QStringLiteral("BefSerbrief_%1").arg(i));
        b->setIcon(style()->standardIcon(kToolbar[size_t(i)].icon));
        b->setText(QString::fromUtf8(kToolbar[size_t(i)].caption));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setFixedSize(58, 42);
        const QString name = QString::fromUtf8(kToolbar[size_t(i)].name);
        b->setToolTip(name);
        b->setAccessibleName(name);
        b->setAccessibleDescription(QString::fromUtf8(kToolbar[size_t(i)].hint));
        b->installEventFilter(this);
        row->addWidget(b);
        toolbar_[size_t(i)] = b;
    }
    row->addStretch(1);
    connect(toolbar_[0], &QToolButton::clicked, this, [this] { newLetter(); });
    connect(toolbar_[1], &QToolButton::clicked, this, [this] { importText(); });
    connect(toolbar_[2], &QToolButton::clicked, this, [this] { exportText(); });
    connect(toolbar_[3], &QToolButton::clicked, this, [this] { PrinterSetup(this); });
    connect(toolbar_[4], &QToolButton::clicked, this, [this] { printLetter(LetterRunMode::TestPrint); });
    connect(toolbar_[5], &QToolButton::clicked, this, [this] { printLetter(LetterRunMode::MailMerge); });
    connect(toolbar_[6], &QToolButton::clicked, this, [this] { toggleDistanceView(); });
    connect(toolbar_[7], &QToolButton::clicked, this, [this] { showHelp(); });
    connect(toolbar_[8], &QToolButton::clicked, this, [this] { finish(); });
    layout->addWidget(bar);
}

QWidget* frmSerbrief::buildLetterPage()
{
    auto* page = new QFrame;
    page->setObjectName(QStringLiteral("PanAnsicht_1"));
    page->setFrameStyle(QFrame::Box | QFrame::Plain);
    page->setAutoFillBackground(true);
    page->setFixedSize(Px(9570) - 24, Px(10995));
    page->installEventFilter(this);

    auto multi = [this, page](int i, QRect geometry, bool wrap) {
        auto* box = new QPlainTextEdit(page);
        box->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        box->setTabChangesFocus(true);
        if (i == SegSubject) {
            box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        box->setGeometry(geometry);
        connect(box, &QPlainTextEdit::textChanged, this, [this, i, box] {
            if (!showing_)
                Limit(box, kSegmentMaxLength[size_t(i)]);
            segmentEdited(i);
        });
        return box;
    };
    auto single = [this, page](int i, QRect geometry) {
        auto* box = new QLineEdit(page);
        box->setMaxLength(kSegmentMaxLength[size_t(i)]);
        box->setGeometry(geometry);
        connect(box, &QLineEdit::textChanged, this, [this, i] { segmentEdited(i); });
        return box;
    };
    const int width = page->width();
    segments_[SegSender] = multi(SegSender, {10, 10, 290, 80}, true);
    segments_[SegExtra] = multi(SegExtra, {width - 270, 10, 260, 80}, true);

    auto* recipient = new QLabel(QStringLiteral("   « Adresse des Empfängers »"), page);
    recipient->setObjectName(QStringLiteral("BezEmpfaengerPlatz"));
    recipient->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    recipient->setGeometry(10, 110, 290, 60);
    recipient->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const std::array<QString, 2> rangeCaptions = {QStringLiteral("&von :"), QStringLiteral("b&is :")};
    for (int k = 0; k < 2; ++k) {
        auto* caption = new QLabel(rangeCaptions[size_t(k)], page);
        caption->setGeometry(20 + k * 130, 142, 40, 22);
        auto* box = new QLineEdit(page);
        box->setObjectName(QStringLiteral("TxtSBVonBis_%1").arg(k));
        box->setMaxLength(5);
        box->setGeometry(60 + k * 130, 142, 60, 22);
        box->installEventFilter(this);
        caption->setBuddy(box);
        box->setAccessibleName(k == 0 ? QStringLiteral("von") : QStringLiteral("bis"));
        range_[size_t(k)] = box;
    }

    switch_ = new QCheckBox(QStringLiteral("I&hre Zeichen         Ihre Nachricht vom                  Unser Zeichen    "
                                           "                          Datum"),
                            page);
    switch_->setObjectName(QStringLiteral("KtrKurzzeichen"));
    switch_->setAccessibleName(
        QStringLiteral("Kurzzeichen-Zeile: Ihre Zeichen, Ihre Nachricht vom, Unser Zeichen, Datum"));
    switch_->setGeometry(10, 200, width - 20, 22);
    connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_)
            letter_.setReferenceLabels(on);
    });
    const std::array<int, 4> offsets = {0, 1758, 3345, 6294};
    // Each field ends a little before the next one starts.
    const std::array<int, 4> widths = {110, 100, 190, 110};
    for (int k = 0; k < 4; ++k)
        segments_[size_t(SegRef1 + k)] = single(SegRef1 + k, {10 + Px(offsets[size_t(k)]), 225, widths[size_t(k)], 22});
    segments_[SegSubject] = multi(SegSubject, {10, 262, width - 20, 50}, true);
    segments_[SegSalutation] = single(SegSalutation, {10, 322, 200, 22});
    auto* anrede = new QLabel(QStringLiteral(" « Anrede »"), page);
    anrede->setObjectName(QStringLiteral("PanAnrede"));
    anrede->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    anrede->setGeometry(212, 322, 150, 22);
    segments_[SegBody] = multi(SegBody, {10, 354, width - 70, Px(10995) - 364}, false);

    for (int i = 0; i < kLetterSegments; ++i) {
        QWidget* box = segments_[size_t(i)];
        box->setObjectName(QStringLiteral("TxtSerbrief_%1").arg(i));
        box->setAccessibleName(kSegmentNames[size_t(i)]);
        box->installEventFilter(this);
        if (auto* m = MultiLineBox(box))
            m->viewport()->installEventFilter(this);
    }

    for (size_t n = 0; n < kEditButtons.size(); ++n) {
        auto* b = new QToolButton(page);
        const EditButton& e = kEditButtons[n];
        b->setObjectName(QStringLiteral("BefBearbeiten_%1").arg(e.item - 1));
        b->setText(QString::fromUtf8(e.caption));
        b->setToolTip(QString::fromUtf8(e.hint));
        b->setAccessibleName(QString::fromUtf8(e.hint));
        b->setGeometry(width - 52, 354 + int(n) * 34, 44, 30);
        // The buttons leave the focus in the segment they act on.
        b->setFocusPolicy(Qt::NoFocus);
        b->installEventFilter(this);
        const int item = e.item;
        connect(b, &QToolButton::clicked, this, [this, item] { editCommand(item); });
    }
    return page;
}

void frmSerbrief::showTemplate()
{
    showing_ = true;
    setWindowTitle(letter_.title());
    for (int i = 0; i < kLetterSegments; ++i)
        SetBoxText(segments_[size_t(i)], letter_.segment(i));
    switch_->setChecked(letter_.referenceLabels());
    distanceView_->showDistances(letter_);
    showing_ = false;
}

void frmSerbrief::segmentEdited(int i)
{
    if (showing_)
        return;
    letter_.setSegment(i, BoxText(segments_[size_t(i)]));
}

void frmSerbrief::followFocus(QWidget* focused, bool entered)
{
    if (!focused || !letterView_->widget()->isAncestorOf(focused))
        return;
    constexpr int kRoom = 10;
    if (entered) {
        // A box just entered shows whole, or from its top as far as the view
        // reaches.
        const QRect box(focused->mapTo(letterView_->widget(), QPoint()), focused->size());
        QScrollBar* bar = letterView_->verticalScrollBar();
        const int shown = letterView_->viewport()->height();
        if (box.height() + 2 * kRoom > shown || box.top() - kRoom < bar->value())
            bar->setValue(box.top() - kRoom);
        else if (box.bottom() + kRoom > bar->value() + shown)
            bar->setValue(box.bottom() + kRoom - shown);
    }
    // And its cursor's line (the scroll area asks the box for it).
    letterView_->ensureWidgetVisible(focused, kRoom, kRoom);
}

void frmSerbrief::setHint(const QString& text)
{
    status_->setText(text);
}

int frmSerbrief::segmentOf(const QObject* watched, bool byTextArea) const
{
    for (int i = 0; i < kLetterSegments; ++i) {
        QWidget* box = segments_[size_t(i)];
        QPlainTextEdit* m = byTextArea ? MultiLineBox(box) : nullptr;
        if (watched == box || (m && watched == m->viewport()))
            return i;
    }
    return -1;
}

bool frmSerbrief::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        showHoverHint(watched);
        return false;
    case QEvent::FocusIn:
        // Every edit command acts on the segment that had the focus last.
        if (const int i = segmentOf(watched); i >= 0)
            focused_ = i;
        return false;
    case QEvent::KeyPress:
        return keyTaken(watched, static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

void frmSerbrief::showHoverHint(const QObject* watched)
{
    // The toolbar's buttons, the segments (a multi-line box by its text
    // area too) and the edit buttons say what they are for; the frames
    // between them clear the status line.
    if (const auto button = std::find(toolbar_.begin(), toolbar_.end(), watched); button != toolbar_.end()) {
        const QString hint = QString::fromUtf8(kToolbar[size_t(button - toolbar_.begin())].hint);
        if (!hint.isEmpty())
            setHint(HintText(hint));
    } else if (const int i = segmentOf(watched, true); i >= 0) {
        setHint(i == SegBody ? FillText(letter_.segment(SegBody).size())
                             : HintText(QStringLiteral("Textfeld für ") + kSegmentRoles[size_t(i)]));
    } else if (const auto* edit = qobject_cast<const QToolButton*>(watched)) {
        setHint(HintText(edit->toolTip()));
    } else if (qobject_cast<const QFrame*>(watched) && !qobject_cast<const QLineEdit*>(watched)) {
        setHint(QString());
    }
}

bool frmSerbrief::keyTaken(const QObject* watched, const QKeyEvent* key)
{
    // A range box takes the characters of a number only.
    if (std::find(range_.begin(), range_.end(), watched) != range_.end())
        return !RangeKey(key);
    const int i = segmentOf(watched);
    if (i < 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return moveBetweenSegments(i, key->key());
}

bool frmSerbrief::moveBetweenSegments(int i, int key)
{
    // A one-line segment goes on with Enter, Down and PageDown and back with
    // Up and PageUp; a multi-line one goes back with Up and PageUp from its
    // very start, the first segment to the toolbar.
    if (OneLine(i)) {
        const bool next = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_PageDown ||
                          key == Qt::Key_Down;
        const bool previous = key == Qt::Key_PageUp || key == Qt::Key_Up;
        if (next && i < SegBody)
            segments_[size_t(i + 1)]->setFocus(Qt::TabFocusReason);
        else if (previous && i > 0)
            segments_[size_t(i - 1)]->setFocus(Qt::BacktabFocusReason);
        return next || previous;
    }
    if (key != Qt::Key_PageUp && key != Qt::Key_Up)
        return false;
    if (MultiLineBox(segments_[size_t(i)])->textCursor().position() != 0)
        return false;
    if (i == 0)
        toolbar_[0]->setFocus(Qt::BacktabFocusReason);
    else
        segments_[size_t(i - 1)]->setFocus(Qt::BacktabFocusReason);
    return true;
}

// ---------------------------------------------------------------------------
// "&Brief"

void frmSerbrief::finish()
{
    if (finished_)
        return;
    // A template that cannot be stored keeps the window open with the
    // letter, unless the user lets it go.
    if (!CloseTemplateStore(storePath_, letter_, AskThrough(prompter_)))
        return;
    finished_ = true;
    accept();
}

void frmSerbrief::reject()
{
    // Esc, the window manager's close and the end of the session are
    // "&Beenden": the template is stored first.
    finish();
}

void frmSerbrief::closeEvent(QCloseEvent* event)
{
    if (!finished_) {
        event->ignore();
        finish();
        return;
    }
    QDialog::closeEvent(event);
}

void frmSerbrief::newLetter()
{
    if (prompter_.message(QStringLiteral("Möchten Sie die Text-Felder wirklich löschen?"), MsgIcon::Question,
                          MsgButtons::YesNo, QStringLiteral("Meldung")) != MsgAnswer::Yes)
        return;
    letter_.clearSegments();
    showTemplate();
    segments_[size_t(focused_)]->setFocus();
}

void frmSerbrief::titleInput()
{
    QString text = letter_.title();
    std::optional<QString> answer;
    if (prompter_.inputText(QStringLiteral("Titel des Briefes"),
                            QStringLiteral("Welchem Thema ist der") + kCrLf + QStringLiteral("Brief zuzuordnen?"),
                            text))
        answer = text;
    letter_.useTitleInput(answer);
    setWindowTitle(letter_.title());
}

void frmSerbrief::toggleDistanceView()
{
    views_->setCurrentIndex(views_->currentIndex() == 0 ? 1 : 0);
    if (views_->currentIndex() == 1)
        distanceView_->firstBox()->setFocus();
    else
        segments_[size_t(focused_)]->setFocus();
}

// ---------------------------------------------------------------------------
// Printing

void frmSerbrief::printLetter(LetterRunMode mode)
{
    if (!ConfirmLetterRun(AskThrough(prompter_), mode, windowTitle()))
        return;
    LetterRange range{range_[0]->text(), range_[1]->text()};
    if (mode == LetterRunMode::MailMerge) {
        CorrectLetterRange(range, context_.addressCount);
        range_[0]->setText(range.from);
        range_[1]->setText(range.to);
    }
    PrintJobRequest request;
    request.title = windowTitle();
    request.pdfName = QStringLiteral("SERBRIEF.pdf");
    request.pdfFolder = context_.pdfFolder;
    const LetterTemplate letter = letter_;
    request.document = [this, letter, mode, &range](PrintSurface& surface, const PrintProgress& progress) {
        LetterRunEnv env{context_.db, windowTitle(), [this](const QString& text) { setHint(text); },
                         [&progress](int position, int from, int to) { progress(position - from + 1, to - from + 1); }};
        LetterRange run = range;
        const LetterRunResult result = PrintLetter(surface, letter, mode, run, env);
        Show(prompter_, result.ending);
        range = run;
        return result.outcome();
    };
    Show(prompter_, RunPrintJob(this, prompter_, request));
    range_[0]->setText(range.from);
    range_[1]->setText(range.to);
    setHint(QString());
}

// ---------------------------------------------------------------------------
// "Be&arbeiten"

void frmSerbrief::prepareEditMenu()
{
    QWidget* box = segments_[size_t(focused_)];
    const bool selected = HasSelection(box);
    editItems_[0]->setEnabled(letter_.changed(focused_));
    for (int n : {2, 3, 4, 5})
        editItems_[size_t(n)]->setEnabled(selected);
    editItems_[10]->setEnabled(!OneLine(focused_) && selected);
    editItems_[4]->setEnabled(!QApplication::clipboard()->text().isEmpty());
}

void frmSerbrief::editCommand(int item)
{
    QWidget* box = segments_[size_t(focused_)];
    if ((item == 2 || item == 5 || item == 10) && !HasSelection(box)) {
        prompter_.inform(kNothingSelected, MsgIcon::Information);
        box->setFocus();
        return;
    }
    switch (item) {
    case 0:
        undo();
        break;
    case 2:
        copy();
        ReplaceSelection(box, QString());
        break;
    case 3:
        copy();
        break;
    case 4: {
        const QString text = QApplication::clipboard()->text();
        if (!text.isEmpty()) {
            QString crlf = text;
            crlf.replace(kCrLf, QStringLiteral("\n")).replace(QLatin1Char('\n'), kCrLf);
            ReplaceSelection(box, OneLine(focused_) ? QString(crlf).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'))
                                                    : crlf);
        }
        break;
    }
    case 5:
        ReplaceSelection(box, QString());
        break;
    case 6:
        box->setFocus();
        SelectAll(box);
        break;
    case 8:
        search();
        return;
    case 10:
        sortLines();
        break;
    case 11:
        specialCharacter();
        return;
    default:
        return;
    }
    box->setFocus();
}

void frmSerbrief::undo()
{
    QWidget* box = segments_[size_t(focused_)];
    if (CanUndo(box))
        Undo(box);
    else
        prompter_.inform(QStringLiteral("Zurücknahme der letzten Änderung leider nicht möglich!"),
                         MsgIcon::Information);
}

void frmSerbrief::copy()
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    const QString text = SelectedText(segments_[size_t(focused_)]);
    if (!text.isEmpty())
        clipboard->setText(text);
}

void frmSerbrief::search()
{
    auto* body = MultiLineBox(segments_[SegBody]);
    QTextCursor cursor = body->textCursor();
    // Positions in the box's own text, where a line break is one character.
    int start = cursor.position();
    QString proposal;
    if (cursor.hasSelection()) {
        proposal = ToSegment(cursor.selectedText());
        start = cursor.selectionEnd();
    }
    const bool fromTop = cursor.position() == 0 && !cursor.hasSelection();
    std::optional<QString> term = context_.commonDialog ? context_.commonDialog->AskSearchTerm(proposal)
                                                        : std::optional<QString>();
    if (!term)
        return;
    body->setFocus();
    const QString text = body->toPlainText();
    const QString needle = ToBox(*term);
    auto found = [&](int from) {
        const qsizetype at = needle.isEmpty() ? -1 : text.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0)
            return false;
        QTextCursor c = body->textCursor();
        c.setPosition(int(at));
        c.setPosition(int(at + needle.size()), QTextCursor::KeepAnchor);
        body->setTextCursor(c);
        return true;
    };
    if (found(start))
        return;
    if (fromTop || !found(0))
        prompter_.inform(QStringLiteral("Der Suchbegriff konnte nicht gefunden werden!"), MsgIcon::Information);
}

void frmSerbrief::sortLines()
{
    QWidget* box = segments_[size_t(focused_)];
    const QString selection = SelectedText(box);
    if (selection.isEmpty())
        return;
    WaitCursor hourglass;
    ReplaceSelection(box, SortSelectedLines(selection));
}

void frmSerbrief::specialCharacter()
{
    QWidget* box = segments_[size_t(focused_)];
    if (context_.commonDialog) {
        if (const std::optional<QChar> c = context_.commonDialog->ChooseSpecialChar())
            ReplaceSelection(box, QString(*c));
    }
    box->setFocus();
}

// ---------------------------------------------------------------------------
// Text files

void frmSerbrief::importText()
{
    ImportTextFile(prompter_, MultiLineBox(segments_[SegBody]));
}

void frmSerbrief::exportText()
{
    ExportTextFile(prompter_, letter_, context_.pdfFolder);
}
