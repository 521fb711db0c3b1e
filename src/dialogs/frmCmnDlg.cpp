#include "frmCmnDlg.h"

#include "Charset.h"
#include "FileHelpers.h"
#include "WindowHelpers.h"
#include "WaitCursor.h"
#include "WindowFrame.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Smallest size of each pane in pixels, in the order of frmCmnDlg::Pane; a
// pane whose controls need more room (a larger font) grows to fit them.
constexpr std::array<QSize, 4> kPaneSize = {
    QSize(300, 105), // Sonderzeichen
    QSize(340, 135), // Query
    QSize(300, 190), // FilePrint
    QSize(300, 320), // AuswahlListe
};

constexpr int kButtonWidth = 100;

int Index(frmCmnDlg::Pane pane)
{
    return static_cast<int>(pane);
}

// A row of buttons, centred.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons)
        row->addWidget(button);
    row->addStretch();
    return row;
}

bool IsTypedCharacter(const QKeyEvent* event)
{
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool IsEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

frmCmnDlg::frmCmnDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCmnDlg"));
    // No close box: each pane ends only through its buttons.
    SetWindowFrame(this, FrameButton::None, false);
    setModal(true);

    buildSonderzeichen();
    buildQuery();
    buildFilePrint();
    buildAuswahlListe();
    for (QFrame* pane : panes_) {
        if (pane)
            pane->hide();
    }
}

QFrame* frmCmnDlg::makePane(Pane pane, const char* name)
{
    auto* frame = new QFrame(this);
    frame->setObjectName(QLatin1String(name));
    panes_[Index(pane)] = frame;
    return frame;
}

QPushButton* frmCmnDlg::makeButton(QWidget* pane, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, pane);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(true);
    button->setMinimumWidth(kButtonWidth);
    return button;
}

QString frmCmnDlg::SpecialCharEntry(int code)
{
    return QStringLiteral("  ") + Ansi::DecodeChar(static_cast<char>(code)) + QStringLiteral("   Zeichen-Nr. ") +
           QString::number(code);
}

void frmCmnDlg::buildSonderzeichen()
{
    QFrame* pane = makePane(Pane::Sonderzeichen, "PanSonderzeichen");
    specialChars_ = new QComboBox(pane);
    specialChars_->setObjectName(QStringLiteral("CmbSonderzeichen"));
    specialChars_->setEditable(false);
    specialChars_->setAccessibleName(QStringLiteral("Sonderzeichen"));
    for (int code = kFirstSpecialChar; code <= kLastSpecialChar; ++code)
        specialChars_->addItem(SpecialCharEntry(code), code);
    specialChars_->setCurrentIndex(0);
    specialChars_->installEventFilter(this);
    specialChars_->view()->installEventFilter(this);

    specialOk_ = makeButton(pane, "BefSonderzeichen_0", QStringLiteral("&OK"));
    specialCancel_ = makeButton(pane, "BefSonderzeichen_1", QStringLiteral("&Abbrechen"));
    connect(specialOk_, &QPushButton::clicked, this, [this] {
        const int code = specialChars_->currentData().toInt();
        Finish(QString(Ansi::DecodeChar(static_cast<char>(code))));
    });
    connect(specialCancel_, &QPushButton::clicked, this, [this] { Finish(std::nullopt); });

    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(specialChars_);
    layout->addStretch();
    layout->addLayout(ButtonRow({specialOk_, specialCancel_}));
}

void frmCmnDlg::buildQuery()
{
    QFrame* pane = makePane(Pane::Query, "PanQuery");
    queryPrompt_ = new QLabel(pane);
    queryPrompt_->setObjectName(QStringLiteral("BezQuery"));
    queryPrompt_->setAlignment(Qt::AlignCenter);
    queryPrompt_->setWordWrap(true);
    queryPrompt_->setMinimumHeight(2 * queryPrompt_->fontMetrics().height());

    queryText_ = new QLineEdit(pane);
    queryText_->setObjectName(QStringLiteral("TxtQuery"));
    queryText_->setAlignment(Qt::AlignCenter);
    queryText_->installEventFilter(this);
    // The prompt names the text box for screen readers.
    queryPrompt_->setBuddy(queryText_);

    queryConfirm_ = makeButton(pane, "BefQuery_0", QString());
    queryCancel_ = makeButton(pane, "BefQuery_1", QStringLiteral("&Abbrechen"));
    // Either button leaves the focus in the text box for the next use.
    connect(queryConfirm_, &QPushButton::clicked, this, [this] {
        queryText_->setFocus();
        Finish(QStringLiteral(" "));
    });
    connect(queryCancel_, &QPushButton::clicked, this, [this] {
        queryText_->setFocus();
        Finish(std::nullopt);
    });

    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(queryPrompt_);
    layout->addWidget(queryText_);
    layout->addStretch();
    layout->addLayout(ButtonRow({queryConfirm_, queryCancel_}));
}

void frmCmnDlg::buildAuswahlListe()
{
    QFrame* pane = makePane(Pane::AuswahlListe, "PanAuswahlListe");
    heading_ = new QLabel(pane);
    heading_->setObjectName(QStringLiteral("BezAuswahlListe_1"));
    QFont headingFont = heading_->font();
    headingFont.setBold(true);
    headingFont.setUnderline(true);
    heading_->setFont(headingFont);

    choice_ = new QLabel(pane);
    choice_->setObjectName(QStringLiteral("BezAuswahlListe_0"));
    choice_->setFrameStyle(QFrame::Box | QFrame::Plain);
    choice_->setMinimumHeight(choice_->fontMetrics().height() + 6);

    list_ = new QListWidget(pane);
    list_->setObjectName(QStringLiteral("LstAuswahl"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSortingEnabled(false); // kept in order by AddListEntry
    list_->installEventFilter(this);
    // The heading names the list (see ChooseFromList); the label above the
    // list shows the entry chosen.
    heading_->setBuddy(list_);
    choice_->setAccessibleDescription(QStringLiteral("Auswahl"));
    connect(list_, &QListWidget::currentRowChanged, this, [this] { showCurrentChoice(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { confirmList(); });

    listNext_ = makeButton(pane, "BefAusWahlListe_1", QStringLiteral("&Weiter"));
    listCancel_ = makeButton(pane, "BefAusWahlListe_0", QStringLiteral("&Abbruch"));
    connect(listNext_, &QPushButton::clicked, this, [this] { confirmList(); });
    connect(listCancel_, &QPushButton::clicked, this, [this] { Finish(std::nullopt); });

    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(heading_);
    layout->addWidget(choice_);
    layout->addWidget(list_, 1);
    layout->addLayout(ButtonRow({listNext_, listCancel_}));
}

void frmCmnDlg::buildFilePrint()
{
    QFrame* pane = makePane(Pane::FilePrint, "PanFilePrint");
    auto* frame = new QGroupBox(QStringLiteral("Schriftart"), pane);
    frame->setObjectName(QStringLiteral("RahmenSchriftart"));

    // The sample: the font's name in that font, on white in a shadowed box.
    fontSample_ = new QLabel(frame);
    fontSample_->setObjectName(QStringLiteral("BezSchriftWahl_0"));
    fontSample_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    fontSample_->setLineWidth(2);
    fontSample_->setAlignment(Qt::AlignCenter);
    fontSample_->setAutoFillBackground(true);
    QPalette white = fontSample_->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    fontSample_->setPalette(white);
    fontSample_->setFixedHeight(60);
    fontSample_->setMinimumWidth(160);
    fontSample_->setAccessibleDescription(QStringLiteral("Schriftart"));

    auto* sizeCaption = new QLabel(QStringLiteral("Größe:"), frame);
    sizeCaption->setObjectName(QStringLiteral("BezSchriftWahl_2"));
    fontSize_ = new QLabel(frame);
    fontSize_->setObjectName(QStringLiteral("BezSchriftWahl_1"));
    fontSize_->setAccessibleDescription(QStringLiteral("Größe"));

    printChange_ = makeButton(frame, "BefDrucken_2", QStringLiteral("&Ändern..."));
    printCancel_ = makeButton(pane, "BefDrucken_1", QStringLiteral("&Abbrechen"));
    printOk_ = makeButton(pane, "BefDrucken_0", QStringLiteral("&OK"));
    connect(printChange_, &QPushButton::clicked, this, [this] {
        if (changePrintFont_)
            changePrintFont_(this);
        showPrintFont();
    });
    connect(printOk_, &QPushButton::clicked, this, [this] { Finish(QStringLiteral(" ")); });
    connect(printCancel_, &QPushButton::clicked, this, [this] { Finish(std::nullopt); });

    auto* sizeColumn = new QVBoxLayout;
    sizeColumn->addWidget(sizeCaption);
    sizeColumn->addWidget(fontSize_);
    sizeColumn->addStretch();
    auto* inner = new QGridLayout(frame);
    inner->addWidget(fontSample_, 0, 0);
    inner->addLayout(sizeColumn, 0, 1);
    inner->addWidget(printChange_, 1, 0, 1, 2, Qt::AlignRight);
    inner->setColumnStretch(0, 1);

    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(frame);
    layout->addStretch();
    layout->addLayout(ButtonRow({printCancel_, printOk_}));
}

void frmCmnDlg::showPrintFont()
{
    const QFont font = printFont_ ? printFont_() : QFont();
    fontSample_->setFont(font);
    fontSample_->setText(font.family());
    // A screen reader reads the value; the description says what it is.
    fontSample_->setAccessibleName(font.family());
    const QString size = QString::number(font.pointSize());
    fontSize_->setText(size);
    fontSize_->setAccessibleName(size);
}

bool frmCmnDlg::AskPrintFont(const std::function<QFont()>& font, const std::function<void(QWidget*)>& change)
{
    printFont_ = font;
    changePrintFont_ = change;
    setWindowTitle(QStringLiteral("Drucken"));
    showPrintFont();
    ShowPane(Pane::FilePrint, printOk_);
    printFont_ = {};
    changePrintFont_ = {};
    return answer_.has_value();
}

QFrame* frmCmnDlg::paneFrame(Pane pane) const
{
    return panes_[Index(pane)];
}

void frmCmnDlg::ShowPane(Pane pane, QWidget* focus)
{
    answer_.reset();
    QFrame* frame = panes_[Index(pane)];
    if (!frame)
        return;
    for (QFrame* other : panes_) {
        if (other && other != frame)
            other->hide();
    }
    frame->show();
    // The window manager draws the title bar, so the window is just the pane.
    const QSize size = kPaneSize[Index(pane)].expandedTo(frame->minimumSizeHint());
    frame->setGeometry(QRect(QPoint(0, 0), size));
    setFixedSize(size);
    winId(); // the platform window, so that centring knows the frame
    // The pane belongs to the window that asked for it (the letter window's
    // search, not the main window behind it): the window manager keeps it
    // above that window and raises no other one.
    QWidget* asking = AskingWindow(this);
    if (!asking && parentWidget())
        asking = parentWidget()->window();
    if (asking && asking->windowHandle())
        windowHandle()->setTransientParent(asking->windowHandle());
    CenterWindow(this);
    visible_ = pane;
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    WaitCursorPause waiting;
    exec();
    visible_.reset();
    frame->hide();
    hide();
}

void frmCmnDlg::Finish(std::optional<QString> answer)
{
    answer_ = std::move(answer);
    done(answer_ ? QDialog::Accepted : QDialog::Rejected);
}

void frmCmnDlg::reject()
{
    if (!visible_) {
        QDialog::reject();
        return;
    }
    switch (*visible_) {
    case Pane::Sonderzeichen:
        specialCancel_->click();
        break;
    case Pane::Query:
        queryCancel_->click();
        break;
    case Pane::AuswahlListe:
        listCancel_->click();
        break;
    case Pane::FilePrint:
        printCancel_->click();
        break;
    }
}

std::optional<QChar> frmCmnDlg::ChooseSpecialChar()
{
    setWindowTitle(QStringLiteral("Sonderzeichen"));
    ShowPane(Pane::Sonderzeichen, specialChars_);
    if (!answer_ || answer_->isEmpty())
        return std::nullopt;
    return answer_->at(0);
}

std::optional<QString> frmCmnDlg::AskSearchTerm(const QString& term)
{
    setWindowTitle(QStringLiteral("Suchen"));
    queryConfirm_->setText(QStringLiteral("Suchen"));
    queryPrompt_->setText(QStringLiteral("Bitte geben Sie den zu suchenden Begriff ein:"));
    if (!term.isEmpty())
        queryText_->setText(term);
    ShowPane(Pane::Query, queryText_);
    if (!answer_)
        return std::nullopt;
    return queryText_->text();
}

std::optional<QString> frmCmnDlg::ChooseFromList(const QString& title, const QString& heading)
{
    setWindowTitle(title);
    heading_->setText(heading);
    // A list view takes no name from a buddy label: the heading names it.
    list_->setAccessibleName(heading);
    showCurrentChoice();
    ShowPane(Pane::AuswahlListe, list_);
    return answer_;
}

void frmCmnDlg::ClearList()
{
    list_->clear();
    choice_->clear();
}

void frmCmnDlg::AddListEntry(const QString& text, int number)
{
    // After the last entry that does not sort behind text.
    int low = 0;
    int high = list_->count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (listOrder_.compare(text, list_->item(middle)->text()) < 0)
            high = middle;
        else
            low = middle + 1;
    }
    auto* item = new QListWidgetItem(text);
    if (number != 0)
        item->setData(Qt::UserRole, number);
    list_->insertItem(low, item);
}

void frmCmnDlg::showCurrentChoice()
{
    // The selected entry, or the first one while none is selected.
    const int row = list_->currentRow();
    const QListWidgetItem* item = list_->item(row >= 0 ? row : 0);
    choice_->setText(item ? item->text() : QString());
}

void frmCmnDlg::confirmList()
{
    const int row = list_->currentRow();
    const QListWidgetItem* item = list_->item(row >= 0 ? row : 0);
    if (!item) {
        Finish(std::nullopt); // nothing to choose from
        return;
    }
    const int number = item->data(Qt::UserRole).toInt();
    Finish(number > 0 ? QStringLiteral(" ") + QString::number(number) : item->text());
}

bool frmCmnDlg::filterSpecialCharKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        specialOk_->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Escape:
        specialCancel_->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Left and right step through the list like up and down.
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        const int row = qBound(0, specialChars_->currentIndex() + step, specialChars_->count() - 1);
        specialChars_->setCurrentIndex(row);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return false;
    default:
        // Typed characters would jump by initial letter: ignored.
        return IsTypedCharacter(event);
    }
}

bool frmCmnDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == specialChars_)
            return filterSpecialCharKey(key);
        if (watched == specialChars_->view())
            return IsTypedCharacter(key); // the open drop-down list: the same
        if (watched == queryText_ && IsEnter(key)) {
            queryConfirm_->click();
            return true;
        }
        if (watched == list_ && IsEnter(key)) {
            listNext_->click();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == queryText_) {
        // Entering the box selects the whole term, so that typing replaces
        // it; coming back from another window or a pop-up menu leaves the
        // selection as it was.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            queryText_->selectAll();
    }
    return QDialog::eventFilter(watched, event);
}

void frmCmnDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter acts only where a pane says so (a focused button, the text box,
    // the lists); it never presses some default button of the window.
    if (IsEnter(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
