#include "frmAdrAuswahl.h"

#include "ImportRun.h"
#include "TextExport.h"
#include "ImportTargets.h"
#include "SourceTables.h"
#include "WaitCursor.h"
#include "WindowFrame.h"

#include "AddressRecord.h"
#include "Database.h"
#include "FileHelpers.h"
#include "PrintSetup.h"
#include "PrinterFont.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QProgressBar>
#include <QPushButton>
#include <QKeyEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The segment (display order) whose main window caption names each box; box 3
// stands for the three company segments, box 12 for the Anrede.
constexpr std::array<AdrSeg, kExportBoxCount> kBoxSegment = {
    AdrSeg::Titel, AdrSeg::Vorname, AdrSeg::Nachname, AdrSeg::Firma1,  AdrSeg::Strasse, AdrSeg::Postfach, AdrSeg::Plz,
    AdrSeg::Ort,   AdrSeg::Land,    AdrSeg::Telefon,  AdrSeg::Telefax, AdrSeg::Notiz,   AdrSeg::Anrede};

const std::array<QString, 3> kOverviewHints = {
    QStringLiteral("Für eine schnelle Übersicht ist es nicht unbedingt notwendig, alle Daten an-"),
    QStringLiteral("zuzeigen. Bitte wählen Sie mit den Pfeiltasten, der Leertaste oder der Maus"),
    QStringLiteral("die gewünschten Segmente aus.")};

const std::array<QString, 3> kExportHints = {
    QStringLiteral("Bitte wählen Sie die einzelnen Felder unter Verwendung der Richtungstasten"),
    QStringLiteral("an und ändern Sie die betreffende Markierung eventuell"),
    QStringLiteral("per Leertaste oder Maus-Betätigung.")};

using Wert = frmAdrAuswahl::Kontrollwert;

bool IsExportSelection(int value)
{
    return (value >= int(Wert::Overview) && value <= int(Wert::ExportFreeDelimiter)) || value == int(Wert::ExportCsv) ||
           value == int(Wert::ExportDif) || (value >= int(Wert::ExportVCard40) && value <= int(Wert::ExportUtf8Csv));
}

// The delimiter the text box shows for a format (display only: the exports
// keep their own fixed delimiters).
QString DelimiterShown(Wert value)
{
    switch (value) {
    case Wert::ExportWord:
        return QStringLiteral(" ;");
    case Wert::ExportWordPerfect:
        return QStringLiteral(" ,");
    case Wert::ExportAmiPro:
        return QStringLiteral(" ~");
    case Wert::ExportCsv:
        return QStringLiteral(" \",\"");
    case Wert::ExportUtf8Csv:
        return QStringLiteral(" ,");
    default:
        return QStringLiteral(" ");
    }
}

// The numeric value of a range box: its leading digits, 0 when there are none.
int NumericValue(const QString& text)
{
    int value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        if (value > 1000000)
            break;
    }
    return value;
}

QLabel* CaptionPanel(QWidget* parent, const QString& name, const QString& text)
{
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panel->setMargin(2);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return panel;
}

QLineEdit* NumberBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setMaxLength(5);
    box->setText(QStringLiteral("1"));
    // Only digits go in; Backspace, Delete and the cursor keys work as ever.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    return box;
}

// A margin box: up to six characters, digits with a decimal comma or point.
QLineEdit* MarginBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setMaxLength(6);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,.]*")), box));
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    return box;
}

QLabel* PlainLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

const std::array<QString, kLabelRows> kRowCaptions = {
    QStringLiteral(" Etikette I"),   QStringLiteral(" Etikette II"),  QStringLiteral(" Etikette III"),
    QStringLiteral(" Etikette IV"),  QStringLiteral(" Etikette V"),   QStringLiteral(" Etikette VI"),
    QStringLiteral(" Etikette VII"), QStringLiteral(" Etikette VIII")};
const std::array<QString, kLabelColumns> kColumnCaptions = {QStringLiteral(" Etikettenspalte I"),
                                                            QStringLiteral(" Etikettenspalte II")};

} // namespace

QString frmAdrAuswahl::BoxCaption(int box)
{
    if (box < 0 || box >= kExportBoxCount)
        return QString();
    const AdrSeg seg = kBoxSegment[size_t(box)];
    if (seg == AdrSeg::Plz)
        return QStringLiteral("Postleitzahl");
    const QString caption = SegmentCaption(int(seg));
    // "Firma 1:" loses " 1:", every other caption its colon.
    return seg == AdrSeg::Firma1 ? caption.left(caption.size() - 3) : caption.left(caption.size() - 1);
}

frmAdrAuswahl::frmAdrAuswahl(const QString& mainCaption, QWidget* parent) : QDialog(parent)
{
    WaitCursor hourglass;
    setObjectName(QStringLiteral("frmAdrAuswahl"));
    setWindowTitle(mainCaption + QStringLiteral(" - Selektierung"));
    setModal(true);
    // A close box that cancels like "Abbruch"; no minimise or maximise.
    SetWindowFrame(this, FrameButton::Close, false);

    for (int i = 0; i < 3; ++i) {
        auto* pane = new QFrame(this);
        pane->setObjectName(QStringLiteral("PanRahmen_%1").arg(i));
        pane->hide();
        panes_[size_t(i)] = pane;
    }
    buildImportPane();
    buildExportPane();
    buildLabelPane();
}

frmAdrAuswahl::~frmAdrAuswahl() = default;

void frmAdrAuswahl::buildExportPane()
{
    QFrame* pane = panes_[1];
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    title_ = new QLabel(pane);
    title_->setObjectName(QStringLiteral("BezExportTitel"));
    title_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    title_->setMargin(3);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    column->addWidget(title_);

    // The hint lines and, while a command runs, the fill bar in their place.
    status_ = new QFrame(pane);
    status_->setObjectName(QStringLiteral("PanExportStatus"));
    status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* statusGrid = new QGridLayout(status_);
    statusGrid->setContentsMargins(6, 4, 6, 4);
    auto* hintBox = new QVBoxLayout;
    hintBox->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto* hint = new QLabel(status_);
        hint->setObjectName(QStringLiteral("BezExportHinweis_%1").arg(i));
        hint->setAlignment(Qt::AlignCenter);
        hint->setTextFormat(Qt::PlainText);
        hint->setText(kExportHints[size_t(i)]);
        hintBox->addWidget(hint);
        hints_[size_t(i)] = hint;
    }
    statusGrid->addLayout(hintBox, 0, 0);
    fill_ = new QProgressBar(status_);
    fill_->setObjectName(QStringLiteral("exportFill"));
    fill_->setAccessibleName(QStringLiteral("Fortschritt"));
    fill_->setRange(0, 100);
    fill_->setValue(0);
    fill_->setAlignment(Qt::AlignCenter);
    fill_->hide();
    statusGrid->addWidget(fill_, 0, 0, Qt::AlignVCenter);
    column->addWidget(status_);

    // Segments: three columns of boxes, the cumulative field below them.
    auto* segments = new QGroupBox(QStringLiteral("Auswahl der Segmente"), pane);
    segments->setObjectName(QStringLiteral("FraExportAuswahl_0"));
    auto* boxGrid = new QGridLayout(segments);
    boxGrid->setHorizontalSpacing(18);
    boxGrid->setVerticalSpacing(2);
    for (int i = 0; i < kExportBoxCount; ++i) {
        auto* box = new QCheckBox(BoxCaption(i), segments);
        box->setObjectName(QStringLiteral("KtrAdrSeg_%1").arg(i));
        box->setChecked(true);
        boxGrid->addWidget(box, i % 5, i / 5);
        boxes_[size_t(i)] = box;
    }
    cumulative_ = new QCheckBox(QStringLiteral("Kumulative Verbindung zu \"Anschrift und Anrede\""), segments);
    cumulative_->setObjectName(QStringLiteral("KtrKumulus"));
    cumulative_->setChecked(false);
    boxGrid->addWidget(cumulative_, 5, 0, 1, 3);
    frames_[0] = segments;
    column->addWidget(segments);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);

    auto* range = new QGroupBox(pane);
    range->setObjectName(QStringLiteral("FraExportAuswahl_1"));
    auto* rangeRow = new QHBoxLayout(range);
    // Each range box is the buddy of its caption, which names it for screen readers.
    const std::array<QString, 2> rangeCaptions = {QStringLiteral("Export von:"), QStringLiteral("bis:")};
    for (int i = 0; i < 2; ++i) {
        QLabel* caption = CaptionPanel(range, QStringLiteral("PanExportVonBis_%1").arg(i + 2),
                                       rangeCaptions[size_t(i)]);
        range_[size_t(i)] = NumberBox(range, QStringLiteral("TxtExportVonBis_%1").arg(i));
        caption->setBuddy(range_[size_t(i)]);
        rangeRow->addWidget(caption);
        rangeRow->addWidget(range_[size_t(i)]);
    }
    frames_[1] = range;
    row->addWidget(range);

    auto* delimiterFrame = new QGroupBox(QStringLiteral("Trennzeichen"), pane);
    delimiterFrame->setObjectName(QStringLiteral("FraExportAuswahl_2"));
    auto* delimiterRow = new QHBoxLayout(delimiterFrame);
    delimiter_ = new QLineEdit(delimiterFrame);
    delimiter_->setObjectName(QStringLiteral("TxtExportTrZeichen"));
    delimiter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    delimiter_->setMaxLength(5);
    delimiter_->setFixedWidth(range_[0]->maximumWidth());
    delimiterRow->addWidget(delimiter_);
    frames_[2] = delimiterFrame;
    row->addWidget(delimiterFrame);

    charset_ = new QGroupBox(QStringLiteral("Zeichensatz"), pane);
    charset_->setObjectName(QStringLiteral("ExportRahmenZsatz"));
    auto* charsetColumn = new QVBoxLayout(charset_);
    charsetColumn->setSpacing(0);
    ansi_ = new QRadioButton(QStringLiteral("ANSI  [Windows]"), charset_);
    ansi_->setObjectName(QStringLiteral("OptionANSI"));
    ascii_ = new QRadioButton(QStringLiteral("ASCII  [DOS]"), charset_);
    ascii_->setObjectName(QStringLiteral("OptionASCII"));
    ansi_->setChecked(true);
    charsetColumn->addWidget(ansi_);
    charsetColumn->addWidget(ascii_);
    // Hidden for the overview, the frame keeps its place on the pane.
    QSizePolicy keepPlace = charset_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    charset_->setSizePolicy(keepPlace);
    row->addWidget(charset_);
    column->addLayout(row);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    const std::array<QString, 2> captions = {QStringLiteral("Weiter"), QStringLiteral("Abbruch")};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(captions[size_t(i)], pane);
        button->setObjectName(QStringLiteral("BefExportStart_%1").arg(i));
        button->setMinimumWidth(96);
        buttonRow->addWidget(button);
        buttons_[size_t(i)] = button;
    }
    buttons_[0]->setDefault(true);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    connect(buttons_[0], &QPushButton::clicked, this, &frmAdrAuswahl::start);
    connect(buttons_[1], &QPushButton::clicked, this, &frmAdrAuswahl::finish);

    // The pane's size is fixed once, with every control in place.
    column->activate();
    status_->setFixedHeight(status_->sizeHint().height());
    pane->setFixedSize(pane->sizeHint());
}

void frmAdrAuswahl::runCommand(int value, const QString& databaseFileName, int liveCount)
{
    if (value == int(Wert::None) || isVisible())
        return;
    if (IsExportSelection(value)) {
        {
            WaitCursor hourglass;
            value_ = value;
            prepareExportPane(Wert(value), databaseFileName, liveCount);
            showPane(1);
        }
        WaitCursorPause waiting;
        exec();
        return;
    }
    if (value == int(Wert::Labels)) {
        {
            WaitCursor hourglass;
            value_ = value;
            prepareLabelPane(databaseFileName, liveCount);
            showPane(2);
            topMargins_[0]->setFocus();
        }
        WaitCursorPause waiting;
        exec();
        return;
    }
    // The import field mapping (21 … 32) needs its source: runImport.
}

void frmAdrAuswahl::prepareExportPane(Wert value, const QString& databaseFileName, int liveCount)
{
    liveCount_ = liveCount;

    delimiter_->clear();
    const bool freeDelimiter = value == Wert::ExportFreeDelimiter;
    frames_[2]->setEnabled(freeDelimiter);
    // Editable it looks like the range boxes, otherwise like their caption
    // panels; the delimiter shown in the disabled box keeps the ordinary text
    // colour, so that it stays legible.
    QPalette look = delimiter_->palette();
    look.setColor(QPalette::Base,
                  freeDelimiter ? range_[0]->palette().color(QPalette::Base) : palette().color(QPalette::Window));
    look.setColor(QPalette::Disabled, QPalette::Text, palette().color(QPalette::Active, QPalette::Text));
    delimiter_->setPalette(look);
    if (!freeDelimiter)
        delimiter_->setText(DelimiterShown(value));

    const bool word = value == Wert::ExportWord;
    if (!word)
        cumulative_->setChecked(false);
    cumulative_->setEnabled(word);

    const bool overview = value == Wert::Overview;
    if (overview) {
        title_->setText(databaseFileName);
        charset_->hide();
    } else {
        title_->setText(QStringLiteral("Export von ") + databaseFileName);
        charset_->show();
        ansi_->setChecked(true);
        ascii_->setEnabled(OffersAsciiChoice(TextExportFormat(int(value))));
    }
    const auto& hints = overview ? kOverviewHints : kExportHints;
    for (size_t i = 0; i < hints_.size(); ++i)
        hints_[i]->setText(hints[i]);

    // vCard and UTF-8 CSV carry every segment: their boxes are not asked.
    const bool everySegment = value == Wert::ExportVCard40 || value == Wert::ExportVCard30 ||
                              value == Wert::ExportUtf8Csv;
    for (QCheckBox* box : boxes_)
        box->setEnabled(!everySegment);

    range_[0]->setText(QStringLiteral("1"));
    range_[1]->setText(QString::number(liveCount));
    fill_->setValue(0);
}

void frmAdrAuswahl::showPane(int pane)
{
    for (int i = 0; i < 3; ++i)
        panes_[size_t(i)]->setVisible(i == pane);
    QFrame* shown = panes_[size_t(pane)];
    shown->move(0, 0);
    // The window manager adds the caption bar around the inner area.
    setFixedSize(shown->size());
    CenterWindow(this);
}

ExportChoice frmAdrAuswahl::currentChoice() const
{
    ExportChoice choice;
    for (int i = 0; i < kExportBoxCount; ++i)
        choice.boxes[size_t(i)] = boxes_[size_t(i)]->isChecked();
    choice.cumulative = cumulative_->isChecked();
    choice.from = NumericValue(range_[0]->text());
    choice.to = NumericValue(range_[1]->text());
    choice.delimiter = delimiter_->text();
    choice.ascii = ascii_->isChecked();
    return choice;
}

void frmAdrAuswahl::setHintsVisible(bool visible)
{
    for (QLabel* hint : hints_)
        hint->setVisible(visible);
    fill_->setVisible(!visible);
}

void frmAdrAuswahl::start()
{
    if (running_ || value_ == 0)
        return;

    // Impossible ranges are corrected silently.
    int from = NumericValue(range_[0]->text());
    int to = NumericValue(range_[1]->text());
    const int count = liveCount_;
    if (from <= 0 || to < from) {
        range_[0]->setText(QStringLiteral("1"));
        from = 1;
    }
    if (count < to || from > to) {
        range_[1]->setText(QString::number(count));
        to = count;
    }

    ExportChoice choice = currentChoice();
    choice.from = from;
    choice.to = to;

    // The command runs while the dialog stays on screen; its progress fills
    // the status panel in place of the hint lines.
    setHintsVisible(false);
    running_ = true;
    if (handler_)
        handler_(value_, choice, *this);
    running_ = false;
    setHintsVisible(true);
    finish();
}

void frmAdrAuswahl::finish()
{
    if (running_)
        return;
    value_ = 0;
    hide();
}

void frmAdrAuswahl::reject()
{
    // Escape and the close box are "Abbruch".
    finish();
}

void frmAdrAuswahl::setTitle(const QString& title)
{
    title_->setText(title);
    if (title_->isVisible())
        title_->repaint();
}

void frmAdrAuswahl::setPercent(int percent)
{
    const int value = std::clamp(percent, 0, 100);
    if (fill_->value() == value)
        return;
    fill_->setValue(value);
    if (fill_->isVisible())
        fill_->repaint();
}

// ---------------------------------------------------------------------------
// The label parameter pane

void frmAdrAuswahl::buildLabelPane()
{
    QFrame* pane = panes_[2];
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    // The caption line; while the run goes, the fill bar in its place.
    etiStatus_ = new QFrame(pane);
    etiStatus_->setObjectName(QStringLiteral("PanEtiStatus"));
    etiStatus_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* statusGrid = new QGridLayout(etiStatus_);
    statusGrid->setContentsMargins(6, 4, 6, 4);
    etiCaption_ = PlainLabel(etiStatus_, QStringLiteral("BezEtiStatus"),
                             QStringLiteral("Parameter für das Etikettenformat"));
    etiCaption_->setAlignment(Qt::AlignCenter);
    QFont bold = etiCaption_->font();
    bold.setBold(true);
    etiCaption_->setFont(bold);
    statusGrid->addWidget(etiCaption_, 0, 0);
    etiFill_ = new QProgressBar(etiStatus_);
    etiFill_->setObjectName(QStringLiteral("etiFill"));
    etiFill_->setAccessibleName(QStringLiteral("Fortschritt"));
    etiFill_->setRange(0, 100);
    etiFill_->setValue(0);
    etiFill_->setAlignment(Qt::AlignCenter);
    etiFill_->hide();
    statusGrid->addWidget(etiFill_, 0, 0, Qt::AlignVCenter);
    column->addWidget(etiStatus_);

    auto* sides = new QHBoxLayout;
    sides->setSpacing(6);

    // Top margins: eight rows, one bar beside them that moves all used rows.
    auto* top = new QGroupBox(QStringLiteral("Oberer Rand"), pane);
    top->setObjectName(QStringLiteral("FraEtikette_0"));
    auto* topGrid = new QGridLayout(top);
    topGrid->setVerticalSpacing(2);
    for (int j = 0; j < kLabelRows; ++j) {
        QLabel* caption = PlainLabel(top, QStringLiteral("BezObererRand_%1").arg(j), kRowCaptions[size_t(j)]);
        QLineEdit* box = MarginBox(top, QStringLiteral("ObererRandText_%1").arg(j));
        box->setAccessibleDescription(QStringLiteral("Oberer Rand in cm"));
        caption->setBuddy(box);
        topGrid->addWidget(caption, j, 0);
        topGrid->addWidget(box, j, 1);
        topGrid->addWidget(PlainLabel(top, QStringLiteral("BezObererRandCm_%1").arg(j), QStringLiteral(" cm")), j, 2);
        topMargins_[size_t(j)] = box;
    }
    rowShift_ = new QScrollBar(Qt::Vertical, top);
    rowShift_->setObjectName(QStringLiteral("ObererRandScrollBar"));
    rowShift_->setAccessibleName(QStringLiteral("Etikettenzeilen verschieben"));
    rowShift_->setAccessibleDescription(QStringLiteral("Jeder Schritt verschiebt alle Zeilen um 0,10 cm"));
    rowShift_->setRange(kRowShiftMinimum, kRowShiftMaximum);
    rowShift_->setPageStep(10);
    rowShift_->setSingleStep(1);
    rowShift_->setValue(kRowShiftStart);
    rowShift_->setFocusPolicy(Qt::StrongFocus);
    topGrid->addWidget(rowShift_, 0, 3, kLabelRows, 1);
    marginFrames_[0] = top;
    sides->addWidget(top);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);

    auto* range = new QGroupBox(pane);
    range->setObjectName(QStringLiteral("FraEtikette_1"));
    auto* rangeRow = new QHBoxLayout(range);
    const std::array<QString, 2> rangeCaptions = {QStringLiteral("Export von:"), QStringLiteral("bis:")};
    for (int i = 0; i < 2; ++i) {
        QLabel* caption = CaptionPanel(range, QStringLiteral("PanEtiVonBis_%1").arg(i), rangeCaptions[size_t(i)]);
        etiRange_[size_t(i)] = NumberBox(range, QStringLiteral("TxtEtiVonBis_%1").arg(i));
        caption->setBuddy(etiRange_[size_t(i)]);
        rangeRow->addWidget(caption);
        rangeRow->addWidget(etiRange_[size_t(i)]);
    }
    right->addWidget(range);

    auto* left = new QGroupBox(QStringLiteral("Linker Rand"), pane);
    left->setObjectName(QStringLiteral("FraEtikette_2"));
    auto* leftGrid = new QGridLayout(left);
    leftGrid->setVerticalSpacing(2);
    for (int k = 0; k < kLabelColumns; ++k) {
        QLabel* caption = PlainLabel(left, QStringLiteral("BezLinkerRand_%1").arg(k), kColumnCaptions[size_t(k)]);
        QLineEdit* box = MarginBox(left, QStringLiteral("LinkerRandText_%1").arg(k));
        box->setAccessibleDescription(QStringLiteral("Linker Rand in cm"));
        caption->setBuddy(box);
        leftGrid->addWidget(caption, k, 0);
        leftGrid->addWidget(box, k, 1);
        leftGrid->addWidget(PlainLabel(left, QStringLiteral("BezLinkerRandCm_%1").arg(k), QStringLiteral(" cm")), k, 2);
        leftMargins_[size_t(k)] = box;
    }
    leftGrid->setColumnStretch(0, 1);
    marginFrames_[1] = left;
    right->addWidget(left);

    // The sheet: its paper, and the label to begin with on a sheet whose
    // first labels are used already.
    auto* sheetFrame = new QGroupBox(QStringLiteral("Etikettenbogen"), pane);
    sheetFrame->setObjectName(QStringLiteral("FraEtikette_5"));
    auto* sheetGrid = new QGridLayout(sheetFrame);
    sheetGrid->setVerticalSpacing(2);
    sheetGrid->addWidget(PlainLabel(sheetFrame, QStringLiteral("BezEtiPapier"), QStringLiteral("Papier:")), 0, 0);
    const std::array<QString, 2> paperCaptions = {QStringLiteral("A&4"), QStringLiteral("&Letter")};
    for (int i = 0; i < 2; ++i) {
        auto* option = new QRadioButton(paperCaptions[size_t(i)], sheetFrame);
        option->setObjectName(QStringLiteral("OptEtiPapier_%1").arg(i));
        option->setAccessibleDescription(QStringLiteral("Papier"));
        sheetGrid->addWidget(option, 0, 1 + i);
        paper_[size_t(i)] = option;
    }
    paper_[0]->setChecked(true);
    QLabel* firstCaption = PlainLabel(sheetFrame, QStringLiteral("BezEtiBeginn"),
                                      QStringLiteral("&Beginn bei Etikett:"));
    firstLabel_ = NumberBox(sheetFrame, QStringLiteral("TxtEtiBeginn"));
    firstLabel_->setMaxLength(2);
    firstLabel_->setAccessibleDescription(QStringLiteral("Die Etiketten davor sind schon verbraucht"));
    firstCaption->setBuddy(firstLabel_);
    sheetGrid->addWidget(firstCaption, 1, 0, 1, 2);
    sheetGrid->addWidget(firstLabel_, 1, 2);
    right->addWidget(sheetFrame);

    // The font: its name and size as values, the button that changes it.
    auto* fontFrame = new QGroupBox(QStringLiteral("Schriftart"), pane);
    fontFrame->setObjectName(QStringLiteral("FraEtikette_3"));
    auto* fontRow = new QHBoxLayout(fontFrame);
    const std::array<QString, 2> fontCaptions = {QStringLiteral("Schriftart"), QStringLiteral("Größe")};
    for (int i = 0; i < 2; ++i) {
        QLabel* value = PlainLabel(fontFrame, QStringLiteral("BezSchriftWahl_%1").arg(i), QString());
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setMargin(2);
        value->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        value->setAccessibleDescription(fontCaptions[size_t(i)]);
        fontShown_[size_t(i)] = value;
        fontRow->addWidget(value, i == 0 ? 1 : 0);
    }
    fontShown_[1]->setMinimumWidth(fontShown_[1]->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
    fontChange_ = new QPushButton(QStringLiteral("Ändern"), fontFrame);
    fontChange_->setObjectName(QStringLiteral("PanSchriftWahl"));
    fontChange_->setAutoDefault(false);
    fontRow->addWidget(fontChange_);
    connect(fontChange_, &QPushButton::clicked, this, &frmAdrAuswahl::chooseLabelFont);
    right->addWidget(fontFrame);

    auto* output = new QGroupBox(QStringLiteral("Ausgabe"), pane);
    output->setObjectName(QStringLiteral("FraEtikette_4"));
    auto* outputColumn = new QVBoxLayout(output);
    outputColumn->setSpacing(0);
    const std::array<QString, 3> outputCaptions = {QStringLiteral("Drucker"), QStringLiteral("Zwischenablage"),
                                                   QStringLiteral("-> ")};
    for (int i = 1; i <= 3; ++i) {
        auto* option = new QRadioButton(outputCaptions[size_t(i - 1)], output);
        option->setObjectName(QStringLiteral("OptEtiAusgabe_%1").arg(i));
        outputColumn->addWidget(option);
        outputs_[size_t(i)] = option;
    }
    outputs_[1]->setChecked(true);
    right->addWidget(output);
    right->addStretch(1);

    auto* buttonRow = new QHBoxLayout;
    const std::array<QString, 2> captions = {QStringLiteral("Start"), QStringLiteral("Abbruch")};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(captions[size_t(i)], pane);
        button->setObjectName(QStringLiteral("BefEtiAusgabe_%1").arg(i));
        button->setMinimumWidth(96);
        // Enter in a box moves the focus on; it presses no button.
        button->setAutoDefault(false);
        etiButtons_[size_t(i)] = button;
    }
    buttonRow->addStretch(1);
    buttonRow->addWidget(etiButtons_[1]);
    buttonRow->addWidget(etiButtons_[0]);
    right->addLayout(buttonRow);
    connect(etiButtons_[0], &QPushButton::clicked, this, &frmAdrAuswahl::startLabels);
    connect(etiButtons_[1], &QPushButton::clicked, this, &frmAdrAuswahl::finish);

    sides->addLayout(right);
    column->addLayout(sides);

    // The keyboard order: the rows and their bar, the range, the columns,
    // the font, the outputs, then "Start" before "Abbruch".
    QWidget* previous = topMargins_[0];
    auto chain = [&previous](QWidget* next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (int j = 1; j < kLabelRows; ++j)
        chain(topMargins_[size_t(j)]);
    chain(rowShift_);
    chain(etiRange_[0]);
    chain(etiRange_[1]);
    chain(leftMargins_[0]);
    chain(leftMargins_[1]);
    chain(paper_[0]);
    chain(paper_[1]);
    chain(firstLabel_);
    chain(fontChange_);
    for (int i = 1; i <= 3; ++i)
        chain(outputs_[size_t(i)]);
    chain(etiButtons_[0]);
    chain(etiButtons_[1]);

    for (QLineEdit* box : topMargins_)
        box->installEventFilter(this);
    for (QLineEdit* box : etiRange_)
        box->installEventFilter(this);
    for (QLineEdit* box : leftMargins_)
        box->installEventFilter(this);
    for (QGroupBox* frame : marginFrames_)
        frame->installEventFilter(this);
    connect(rowShift_, &QScrollBar::valueChanged, this, &frmAdrAuswahl::shiftRows);

    // Loading the window: the margins and the bar as they start, the
    // printer's font.
    resetMargins();
    labelFont_ = PrinterFont();
    showLabelFont();

    column->activate();
    etiStatus_->setFixedHeight(etiStatus_->sizeHint().height());
    pane->setFixedSize(pane->sizeHint());
}

void frmAdrAuswahl::prepareLabelPane(const QString& databaseFileName, int liveCount)
{
    liveCount_ = liveCount;
    etiRange_[0]->setText(QStringLiteral("1"));
    etiRange_[1]->setText(QString::number(liveCount));
    outputs_[3]->setText(LabelFileOptionCaption(databaseFileName));
    etiFill_->setValue(0);
    etiFill_->hide();
    etiCaption_->show();
}

void frmAdrAuswahl::resetMargins()
{
    const LabelParameters defaults = LabelParameters::Defaults();
    for (int j = 0; j < kLabelRows; ++j)
        topMargins_[size_t(j)]->setText(defaults.topMargins[size_t(j)]);
    for (int k = 0; k < kLabelColumns; ++k)
        leftMargins_[size_t(k)]->setText(defaults.leftMargins[size_t(k)]);
    rowShiftTag_ = defaults.rowShift;
    rowShift_->setValue(defaults.rowShift);
}

void frmAdrAuswahl::shiftRows(int position)
{
    if (position == rowShiftTag_)
        return;
    LabelParameters params = labelParameters();
    ShiftRows(params, position);
    for (int j = 0; j < kLabelRows; ++j)
        topMargins_[size_t(j)]->setText(params.topMargins[size_t(j)]);
    rowShiftTag_ = params.rowShift;
}

LabelParameters frmAdrAuswahl::labelParameters() const
{
    LabelParameters params;
    for (int j = 0; j < kLabelRows; ++j)
        params.topMargins[size_t(j)] = topMargins_[size_t(j)]->text();
    for (int k = 0; k < kLabelColumns; ++k)
        params.leftMargins[size_t(k)] = leftMargins_[size_t(k)]->text();
    params.from = etiRange_[0]->text();
    params.to = etiRange_[1]->text();
    params.font = labelFont_;
    params.output = outputs_[3]->isChecked()   ? LabelOutput::File
                    : outputs_[2]->isChecked() ? LabelOutput::Clipboard
                                               : LabelOutput::Printer;
    params.rowShift = rowShiftTag_;
    params.paper = paper_[1]->isChecked() ? Paper::Letter : Paper::A4;
    params.firstLabel = firstLabel_->text();
    return params;
}

LabelSheetChoice frmAdrAuswahl::labelSheet() const
{
    return {paper_[1]->isChecked() ? Paper::Letter : Paper::A4, FirstLabelNumber(firstLabel_->text(), 99)};
}

void frmAdrAuswahl::setLabelSheet(const LabelSheetChoice& sheet)
{
    paper_[sheet.paper == Paper::Letter ? 1 : 0]->setChecked(true);
    firstLabel_->setText(QString::number(std::max(1, sheet.firstLabel)));
}

void frmAdrAuswahl::showLabelFont()
{
    // The values are the labels' names; their captions describe them.
    const QString name = labelFont_.name;
    const QString size = QString::number(WholePoints(labelFont_.size));
    fontShown_[0]->setText(name);
    fontShown_[0]->setAccessibleName(name);
    fontShown_[1]->setText(size);
    fontShown_[1]->setAccessibleName(size);
}

void frmAdrAuswahl::chooseLabelFont()
{
    // The printer's font, changed for every print; the pane shows it and
    // labels with the font it shows.
    ChoosePrinterFont(this);
    labelFont_ = PrinterFont();
    showLabelFont();
}

bool frmAdrAuswahl::moveLabelFocus(QWidget* box, int key)
{
    int step = 0;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_PageDown:
        step = 2;
        break;
    case Qt::Key_PageUp:
        step = -2;
        break;
    default:
        return false;
    }
    // Three groups, one after the other: the rows 0 … 7, the range 8 … 9,
    // the columns 10 … 11.
    std::array<QLineEdit*, kLabelRows + 2 + kLabelColumns> boxes{};
    std::copy(topMargins_.begin(), topMargins_.end(), boxes.begin());
    std::copy(etiRange_.begin(), etiRange_.end(), boxes.begin() + kLabelRows);
    std::copy(leftMargins_.begin(), leftMargins_.end(), boxes.begin() + kLabelRows + 2);
    const auto found = std::find(boxes.begin(), boxes.end(), box);
    if (found == boxes.end())
        return false;
    const int index = int(found - boxes.begin());
    const std::array<int, 4> groupStart = {0, kLabelRows, kLabelRows + 2, int(boxes.size())};
    const int group = index < groupStart[1] ? 0 : index < groupStart[2] ? 1 : 2;
    const int target = index + step;

    QWidget* next = nullptr;
    if (target >= groupStart[size_t(group + 1)])
        // Past the end: the first box of the next group; after the columns, "Drucker".
        next = group == 2 ? static_cast<QWidget*>(outputs_[1]) : boxes[size_t(groupStart[size_t(group + 1)])];
    else if (target < groupStart[size_t(group)])
        // Before the start: the last box of the group before; the first row stays.
        next = group == 0 ? boxes[0] : boxes[size_t(groupStart[size_t(group)] - 1)];
    else
        next = boxes[size_t(target)];
    next->setFocus(Qt::TabFocusReason);
    return true;
}

bool frmAdrAuswahl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sources_ && event->type() == QEvent::KeyPress)
        return sourceListKey(static_cast<QKeyEvent*>(event)) || QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~(Qt::KeypadModifier))
            return QDialog::eventFilter(watched, event);
        if (auto* box = qobject_cast<QLineEdit*>(watched); box && moveLabelFocus(box, key->key()))
            return true;
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               std::find(marginFrames_.begin(), marginFrames_.end(), watched) != marginFrames_.end()) {
        // A double click on either margin frame puts both back to their defaults.
        resetMargins();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAdrAuswahl::showLabelProgress(int position, int from, int to)
{
    const int value = std::clamp(ProgressPercent(position, from, to), 0, 100);
    if (etiFill_->value() == value)
        return;
    etiFill_->setValue(value);
    if (etiFill_->isVisible())
        etiFill_->repaint();
}

void frmAdrAuswahl::startLabels()
{
    if (running_ || value_ != int(Wert::Labels))
        return;

    // Impossible ranges are corrected silently and shown so.
    LabelParameters params = labelParameters();
    CorrectLabelRange(params, liveCount_);
    etiRange_[0]->setText(params.from);
    etiRange_[1]->setText(params.to);

    // The run fills the status panel from the left.
    etiFill_->setValue(0);
    etiCaption_->hide();
    etiFill_->show();
    running_ = true;
    bool ran = true;
    if (labelHandler_)
        ran = labelHandler_(params, [this](int position, int from, int to) { showLabelProgress(position, from, to); });
    running_ = false;
    etiFill_->hide();
    etiCaption_->show();
    etiRange_[0]->setText(params.from);
    etiRange_[1]->setText(params.to);
    if (ran)
        finish();
}

// ---------------------------------------------------------------------------
// The import pane

namespace {

constexpr int kImportFirst = int(Wert::ImportWord);
constexpr int kImportLast = int(Wert::ImportParadox5);
constexpr int kImportCsv = int(Wert::ImportUtf8Csv);

bool IsImportValue(int value)
{
    return (value >= kImportFirst && value <= kImportLast) || value == kImportCsv;
}

// The preview: the first values of the selected source field.
constexpr int kPreviewRows = 3;
const QString kPreviewCaption = QStringLiteral("Vo&rschau:");
const QString kPreviewEmpty = QStringLiteral("(leer)");
// The mapping the field names suggest.
const QString kProposalCaption = QStringLiteral("&Vorschlag übernehmen");

const QString kImportHint = QStringLiteral(
    "Zuordnen: Markieren eines Listen-Eintrages per Maus-Click, ziehen und loslassen über Feld");

// The segment (display order) whose caption names segment label k: Firma 2
// and Firma 3 have none, they share the frame of Firma 1.
int FrameSegment(int frame)
{
    return frame <= int(AdrSeg::Firma1) ? frame : frame + 2;
}

// The frame a target panel (screen position 1 … 15) sits in.
int FrameOfPanel(int position)
{
    const int seg = position - 1;
    if (seg <= int(AdrSeg::Firma1))
        return seg;
    if (seg <= int(AdrSeg::Firma3))
        return int(AdrSeg::Firma1);
    return seg - 2;
}

// The caption of a segment label: the main window's caption without its
// colon, "Postleitzahl" for Plz.
QString SegmentLabelCaption(int seg)
{
    if (seg == int(AdrSeg::Plz))
        return QStringLiteral("Postleitzahl");
    return SegmentCaption(seg).chopped(1);
}

void ShowFrameMarked(QFrame* frame, bool marked)
{
    QPalette look = frame->palette();
    const QPalette base = frame->parentWidget()->palette();
    look.setColor(QPalette::WindowText, marked ? base.color(QPalette::Highlight) : base.color(QPalette::WindowText));
    frame->setPalette(look);
    frame->setFrameStyle(marked ? QFrame::Box | QFrame::Plain : QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(marked ? 2 : 1);
    // The caption keeps the ordinary text colour.
    for (QLabel* caption : frame->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        QPalette text = caption->palette();
        text.setColor(QPalette::WindowText, base.color(QPalette::WindowText));
        caption->setPalette(text);
        QFont font = caption->font();
        font.setBold(marked);
        caption->setFont(font);
    }
}

} // namespace

void frmAdrAuswahl::buildImportPane()
{
    QFrame* pane = panes_[0];
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    // The title line: what is imported, and the type of the source.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    for (int i = 0; i < 2; ++i) {
        QLabel* title = PlainLabel(pane, QStringLiteral("BezImportTitel_%1").arg(i), QString());
        title->setFrameStyle(QFrame::Panel | QFrame::Raised);
        title->setMargin(3);
        importTitle_[size_t(i)] = title;
    }
    QFont bold = importTitle_[0]->font();
    bold.setBold(true);
    importTitle_[0]->setFont(bold);
    importTitle_[0]->setAccessibleDescription(QStringLiteral("Quelle des Imports"));
    importTitle_[1]->setAccessibleDescription(QStringLiteral("Format der Quelle"));
    importTitle_[1]->setAlignment(Qt::AlignCenter);
    importTitle_[1]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    importTitle_[1]->setMinimumWidth(importTitle_[1]->fontMetrics().horizontalAdvance(QStringLiteral("FoxPro 2.0")) +
                                     16);
    titleRow->addWidget(importTitle_[0], 1);
    titleRow->addWidget(importTitle_[1]);
    column->addLayout(titleRow);

    auto* sides = new QHBoxLayout;
    sides->setSpacing(6);

    // The targets: one frame per segment label, two columns (the name and
    // the company lines left, the rest right).
    auto* fields = new QGroupBox(QStringLiteral("Zielfelder"), pane);
    fields->setObjectName(QStringLiteral("FraImportFelder_0"));
    auto* fieldColumns = new QHBoxLayout(fields);
    fieldColumns->setSpacing(8);
    std::array<QVBoxLayout*, 2> fieldColumn = {new QVBoxLayout, new QVBoxLayout};
    int captionWidth = 0;
    std::array<QLabel*, kImportFrames> captions{};
    for (int k = 0; k < kImportFrames; ++k) {
        auto* frame = new QFrame(fields);
        frame->setObjectName(QStringLiteral("FraDBKFelder_%1").arg(k));
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(4, 3, 4, 3);
        row->setSpacing(6);
        const int seg = FrameSegment(k);
        QLabel* caption = PlainLabel(frame, QStringLiteral("PanImportFelder_%1").arg(k), SegmentLabelCaption(seg));
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        captionWidth = std::max(captionWidth, caption->fontMetrics().horizontalAdvance(caption->text()));
        captions[size_t(k)] = caption;
        // The caption stands beside the first panel of its frame.
        row->addWidget(caption, 0, Qt::AlignTop);
        auto* panels = new QVBoxLayout;
        panels->setSpacing(2);
        const int count = seg == int(AdrSeg::Firma1) ? 3 : 1;
        for (int j = 0; j < count; ++j) {
            const int position = seg + j + 1;
            // Firma 1 … 3 are read as such; the others by their label.
            const QString name = count > 1 ? SegmentCaption(seg + j).chopped(1) : caption->text();
            auto* panel = new ImportTargetPanel(position, name, frame);
            targets_[size_t(position)] = panel;
            panels->addWidget(panel);
            connect(panel, &ImportTargetPanel::markRequested, this, &frmAdrAuswahl::markPanel);
            connect(panel, &ImportTargetPanel::entryDropped, this, [this](int at) {
                // A drop assigns the entry selected in the list, and marks the panel.
                const QList<QListWidgetItem*> selected = sources_->selectedItems();
                if (selected.isEmpty())
                    return;
                assignEntry(at, sources_->row(selected.first()));
                markPanel(at);
            });
            connect(panel, &ImportTargetPanel::assignRequested, this, &frmAdrAuswahl::assignSelected);
            connect(panel, &ImportTargetPanel::clearRequested, this, [this](int at) { assignEntry(at, 0); });
        }
        caption->setBuddy(targets_[size_t(seg + 1)]);
        caption->setFixedHeight(targets_[size_t(seg + 1)]->sizeHint().height());
        row->addLayout(panels, 1);
        importFrames_[size_t(k)] = frame;
        fieldColumn[k < 5 ? 0 : 1]->addWidget(frame);
    }
    for (QLabel* caption : captions)
        // Room for the caption in bold, as the marked frame shows it.
        caption->setFixedWidth(captionWidth + captionWidth / 6 + 4);
    for (QVBoxLayout* c : fieldColumn) {
        c->setSpacing(4);
        c->addStretch(1);
        fieldColumns->addLayout(c);
    }
    sides->addWidget(fields, 1);

    // The source: its fields, and the character set of merge data.
    auto* source = new QGroupBox(QStringLiteral("Quelle"), pane);
    source->setObjectName(QStringLiteral("FraImportFelder_2"));
    auto* sourceColumn = new QVBoxLayout(source);
    sources_ = new ImportSourceList(source);
    sources_->setAccessibleName(QStringLiteral("Quelle"));
    sources_->setAccessibleDescription(
        QStringLiteral("Eingabetaste: Eintrag dem markierten Feld zuordnen; Umschalt mit Pfeiltasten, Bild auf, "
                       "Bild ab, Pos1 und Ende: anderes Feld markieren"));
    sources_->setMinimumWidth(sources_->fontMetrics().horizontalAdvance(QString(22, QLatin1Char('n'))));
    sourceColumn->addWidget(sources_, 1);

    // The first values of the entry selected in the list.
    QLabel* previewCaption = PlainLabel(source, QStringLiteral("BezImportVorschau"), kPreviewCaption);
    sourceColumn->addWidget(previewCaption);
    preview_ = new QListWidget(source);
    preview_->setObjectName(QStringLiteral("LstImportVorschau"));
    preview_->setAccessibleName(QStringLiteral("Vorschau"));
    preview_->setAccessibleDescription(QStringLiteral("Die ersten Werte des gewählten Quellfeldes"));
    preview_->setSelectionMode(QAbstractItemView::NoSelection);
    preview_->setFixedHeight(preview_->fontMetrics().height() * kPreviewRows + 2 * preview_->frameWidth() + 6);
    previewCaption->setBuddy(preview_);
    sourceColumn->addWidget(preview_);

    // The mapping the field names suggest, taken over at a press.
    proposalButton_ = new QPushButton(kProposalCaption, source);
    proposalButton_->setObjectName(QStringLiteral("BefImportVorschlag"));
    proposalButton_->setAutoDefault(false);
    sourceColumn->addWidget(proposalButton_);
    connect(proposalButton_, &QPushButton::clicked, this, &frmAdrAuswahl::acceptProposal);

    auto* charset = new QGroupBox(QStringLiteral("Zeichensatz"), source);
    charset->setObjectName(QStringLiteral("FraImportZsatz"));
    auto* charsetRow = new QHBoxLayout(charset);
    const std::array<QString, 3> charsetCaptions = {QStringLiteral("ANSI"), QStringLiteral("ASCII"),
                                                    QStringLiteral("UTF-&8")};
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(charsetCaptions[size_t(i)], charset);
        option->setObjectName(QStringLiteral("OptImportZsatz_%1").arg(i));
        charsetRow->addWidget(option);
        importCharset_[size_t(i)] = option;
        // Another character set reads the names and the values anew.
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on && value_ == kImportFirst && !running_ && isVisible())
                readImportFields();
        });
    }
    importCharset_[0]->setChecked(true);
    sourceColumn->addWidget(charset);
    sides->addWidget(source);
    column->addLayout(sides, 1);

    // The hint, and in its place while a run goes, the progress text.
    auto* infoGrid = new QGridLayout;
    for (int i = 0; i < 2; ++i) {
        QLabel* info = PlainLabel(pane, QStringLiteral("BezImportInfo_%1").arg(i), i == 0 ? kImportHint : QString());
        info->setAlignment(Qt::AlignCenter);
        info->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        info->setMargin(2);
        infoGrid->addWidget(info, 0, 0);
        importInfo_[size_t(i)] = info;
    }
    importInfo_[0]->setAccessibleDescription(QStringLiteral("Hinweis"));
    importInfo_[1]->setAccessibleDescription(QStringLiteral("Fortschritt"));
    importInfo_[1]->hide();
    column->addLayout(infoGrid);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    const std::array<QString, 2> buttonCaptions = {QStringLiteral("Start"), QStringLiteral("Abbruch")};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(buttonCaptions[size_t(i)], pane);
        button->setObjectName(QStringLiteral("BefImportStart_%1").arg(i));
        button->setMinimumWidth(96);
        // Enter in the list and on a panel assigns; it presses no button.
        button->setAutoDefault(false);
        buttonRow->addWidget(button);
        importButtons_[size_t(i)] = button;
    }
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    connect(importButtons_[0], &QPushButton::clicked, this, &frmAdrAuswahl::startImport);
    connect(importButtons_[1], &QPushButton::clicked, this, &frmAdrAuswahl::finish);

    sources_->installEventFilter(this);
    connect(sources_, &QListWidget::itemDoubleClicked, this, [this] { assignSelected(marked_); });
    connect(sources_, &QListWidget::currentRowChanged, this, &frmAdrAuswahl::showPreview);

    // The keyboard order follows the screen: the panels 1 … 15, the list,
    // the character set, "Start", "Abbruch".
    QWidget* previous = targets_[1];
    for (int i = 2; i <= kImportTargets; ++i) {
        QWidget::setTabOrder(previous, targets_[size_t(i)]);
        previous = targets_[size_t(i)];
    }
    for (QWidget* next :
         std::initializer_list<QWidget*>{sources_, preview_, proposalButton_, importCharset_[0], importCharset_[1],
                                         importCharset_[2], importButtons_[0], importButtons_[1]}) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }

    // The pane's size is fixed once, with every control in place; the
    // progress text takes the hint's place.
    column->activate();
    pane->setFixedSize(pane->sizeHint());
}

void frmAdrAuswahl::runImport(int value, const ImportRequest& request)
{
    if (!IsImportValue(value) || isVisible() || !request.db || !request.prompter)
        return;
    {
        WaitCursor hourglass;
        value_ = value;
        import_ = request;
        if (!prepareImportPane(value, request)) {
            value_ = 0;
            return;
        }
        showPane(0);
        sources_->setFocus(Qt::OtherFocusReason);
    }
    WaitCursorPause waiting;
    exec();
}

bool frmAdrAuswahl::prepareImportPane(int value, const ImportRequest& request)
{
    // No panel assigned or marked, "ANSI", the list with its first entry only.
    for (int i = 1; i <= kImportTargets; ++i)
        targets_[size_t(i)]->setAssignment(0, QString());
    markPanel(0);
    importCharset_[0]->setChecked(true);
    sources_->clear();
    importTitle_[0]->setText(request.title);

    // The character set is chosen for merge data only; UTF-8 merge data is
    // recognised and preselected.
    const QString path = request.location + request.name;
    const bool utf8 = value == kImportFirst && MergeDataIsUtf8(path);
    {
        const QSignalBlocker quiet(importCharset_[2]);
        importCharset_[utf8 ? 2 : 0]->setChecked(true);
    }
    importCharset_[2]->setEnabled(value == kImportFirst);

    QStringList fields;
    previewRows_.clear();
    if (value == kImportFirst) {
        importTitle_[1]->setText(QStringLiteral("MS-Word"));
        fields = MergeDataFieldNames(path, utf8);
        previewRows_ = MergeDataPreview(path, false, utf8, kPreviewRows);
    } else if (value == kImportCsv) {
        importTitle_[1]->setText(QStringLiteral("CSV-UTF-8"));
        fields = Utf8CsvFieldNames(path);
        previewRows_ = Utf8CsvPreview(path, kPreviewRows);
    } else {
        const SourceType type = *SourceTypeOfItem(value - 20);
        importTitle_[1]->setText(SourceTypeName(type));
        const SourceLocation source{type, request.location, request.name};
        // A source whose fields cannot be listed ends the import here: its
        // failure has been shown, or its password was not given.
        if (ListSourceFields(source, importPassword_, *request.prompter, request.caption, fields) !=
            SourceFieldsResult::Listed)
            return false;
        previewRows_ = TablePreview(source, importPassword_, kPreviewRows);
    }
    importFields_ = fields;
    sources_->addItems(ImportSourceEntries(fields));
    sources_->setCurrentRow(-1);
    sources_->clearSelection();
    sources_->scrollToTop();

    // The mapping last started for this kind of source, where the fields
    // of that name are here again.
    const auto last = lastMappings_.find(value);
    if (last != lastMappings_.end())
        for (int i = 1; i <= kImportTargets; ++i) {
            const QString& name = last->second[size_t(i)];
            const qsizetype k = name.isNull() ? -1 : fields.indexOf(name);
            if (k >= 0)
                assignEntry(i, int(k) + 1);
        }
    showProposal();
    showPreview();
    importInfo_[1]->clear();
    importInfo_[1]->hide();
    importInfo_[0]->show();
    return true;
}

void frmAdrAuswahl::readImportFields()
{
    // Merge data in another character set: the same entries, other texts.
    const QString path = import_.location + import_.name;
    const bool utf8 = importCharset_[2]->isChecked();
    const bool ascii = importCharset_[1]->isChecked();
    importFields_ = MergeDataFieldNames(path, utf8);
    const QStringList entries = ImportSourceEntries(importFields_);
    for (int row = 1; row < sources_->count() && row < entries.size(); ++row)
        sources_->item(row)->setText(entries[row]);
    for (int i = 1; i <= kImportTargets; ++i)
        if (const int entry = targets_[size_t(i)]->entry(); entry > 0)
            assignEntry(i, entry);
    previewRows_ = MergeDataPreview(path, ascii, utf8, kPreviewRows);
    showProposal();
    showPreview();
}

void frmAdrAuswahl::showPreview()
{
    preview_->clear();
    const int entry = sources_->currentRow();
    if (entry <= 0)
        return;
    for (const QStringList& row : previewRows_) {
        const QString value = entry <= row.size() ? row[entry - 1].trimmed() : QString();
        preview_->addItem(value.isEmpty() ? kPreviewEmpty : value);
    }
}

void frmAdrAuswahl::showProposal()
{
    proposal_ = ProposedTargets(importFields_);
    QStringList pairs;
    for (int i = 1; i <= kImportTargets; ++i)
        if (const int k = proposal_[size_t(i)]; k > 0)
            pairs << targets_[size_t(i)]->accessibleName() + QStringLiteral(" = ") + importFields_[k - 1];
    proposalButton_->setEnabled(!pairs.isEmpty());
    const QString what = pairs.isEmpty()
                             ? QStringLiteral("Kein Vorschlag für diese Feldnamen")
                             : QStringLiteral("Zuordnung nach Feldnamen: ") + pairs.join(QStringLiteral(", "));
    proposalButton_->setToolTip(what);
    proposalButton_->setAccessibleDescription(what);
}

void frmAdrAuswahl::acceptProposal()
{
    // The proposal fills the panels it names; the others keep their entry.
    for (int i = 1; i <= kImportTargets; ++i)
        if (const int k = proposal_[size_t(i)]; k > 0)
            assignEntry(i, k);
}

void frmAdrAuswahl::markPanel(int position)
{
    marked_ = position >= 1 && position <= kImportTargets ? position : 0;
    const int frame = marked_ > 0 ? FrameOfPanel(marked_) : -1;
    for (int i = 1; i <= kImportTargets; ++i)
        targets_[size_t(i)]->setMarked(i == marked_);
    for (int k = 0; k < kImportFrames; ++k)
        ShowFrameMarked(importFrames_[size_t(k)], k == frame);
}

void frmAdrAuswahl::assignEntry(int position, int entry)
{
    if (position < 1 || position > kImportTargets)
        return;
    QListWidgetItem* item = entry > 0 ? sources_->item(entry) : nullptr;
    if (item)
        targets_[size_t(position)]->setAssignment(entry, item->text());
    else
        targets_[size_t(position)]->setAssignment(0, QString());
}

void frmAdrAuswahl::assignSelected(int position)
{
    const QList<QListWidgetItem*> selected = sources_->selectedItems();
    if (position == 0 || selected.isEmpty())
        return;
    assignEntry(position, sources_->row(selected.first()));
}

bool frmAdrAuswahl::sourceListKey(QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        assignSelected(marked_);
        return true;
    }
    // The Shift key itself counts as a key pressed with Shift (not every
    // window system reports Shift among the modifiers of its own press).
    if (!(mods & Qt::ShiftModifier) && key->key() != Qt::Key_Shift)
        return false;
    int step = 0;
    int to = 0;
    switch (key->key()) {
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_PageUp:
        step = -2;
        break;
    case Qt::Key_PageDown:
        step = 2;
        break;
    case Qt::Key_Home:
        to = 1;
        break;
    case Qt::Key_End:
        to = kImportTargets;
        break;
    default:
        break;
    }
    const bool moves = step != 0 || to != 0;
    if (marked_ == 0) {
        // Any key with Shift marks the first panel; a moving key does no more.
        markPanel(1);
        return moves;
    }
    if (!moves)
        return false;
    markPanel(to != 0 ? to : std::clamp(marked_ + step, 1, kImportTargets));
    return true;
}

void frmAdrAuswahl::showImportProgress(const QString& text)
{
    importInfo_[1]->setText(text);
    // The text is drawn at once, but not more often than the eye follows.
    if (importInfo_[1]->isVisible() && (!importPainted_.isValid() || importPainted_.elapsed() >= 40)) {
        importInfo_[1]->repaint();
        importPainted_.start();
    }
}

void frmAdrAuswahl::startImport()
{
    if (running_ || !IsImportValue(value_))
        return;

    ImportParams params;
    for (int i = 1; i <= kImportTargets; ++i)
        params.targets[size_t(i)] = targets_[size_t(i)]->entry();
    if (!HasAssignment(params)) {
        finish();
        return;
    }
    const int value = value_;
    if (value == kImportFirst || value == kImportCsv)
        params.mergeDataPath = import_.location + import_.name;
    else
        params.table = SourceLocation{*SourceTypeOfItem(value - 20), import_.location, import_.name};
    params.passwordPart = importPassword_;
    params.utf8 = value == kImportFirst && importCharset_[2]->isChecked();
    params.ascii = importCharset_[1]->isChecked();
    // This mapping is the one the next source of the kind starts with.
    std::array<QString, kImportTargets + 1>& kept = lastMappings_[value];
    for (int i = 1; i <= kImportTargets; ++i) {
        const int k = params.targets[size_t(i)];
        kept[size_t(i)] = k > 0 && k <= importFields_.size() ? importFields_[k - 1] : QString();
    }
    params.db = import_.db;
    params.ask = AskThrough(*import_.prompter);
    params.caption = import_.caption;
    params.progress = [this](const QString& text) { showImportProgress(text); };

    importInfo_[0]->hide();
    importInfo_[1]->clear();
    importInfo_[1]->show();
    running_ = true;
    // The database is in use until the run and the switch have ended: a
    // request to end the program waits for them.
    const bool wasBusy = import_.db->busy;
    import_.db->busy = true;
    std::optional<QString> basePath;
    {
        WaitCursor hourglass;
        basePath = ShowImport(*import_.prompter, value == kImportFirst ? RunMergeDataImport(params)
                                                 : value == kImportCsv
                                                     ? RunAddressBookImport(params, AddressBookFormat::Utf8Csv)
                                                     : RunTableImport(params));
        // The new database is opened while the pane is still on screen.
        if (basePath && importHandler_)
            importHandler_(value, *basePath);
    }
    import_.db->busy = wasBusy;
    running_ = false;
    importInfo_[1]->hide();
    importInfo_[0]->show();
    finish();
}
