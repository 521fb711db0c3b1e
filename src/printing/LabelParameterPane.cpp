/*
 * Builds the pane where the user sets up a label run, and starts that run. The controls themselves
 * hold most of the state: labelParameters() reads them into one LabelParameters, which start()
 * corrects and gives to the label handler, while showProgress() moves the fill bar. The row shift
 * bar's last position is kept in rowShiftTag_, and resetMargins() and shiftRows() rely on it to
 * tell a real move from a mere echo of their own change. prepare() has to run before start(), as
 * it brings the live count against which the range is corrected.
 */
#include "LabelParameterPane.h"

#include "PrintSetup.h"
#include "PrinterFont.h"
#include "Progress.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A margin box: up to six characters, digits with a decimal comma or point.
QLineEdit* MarginBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Six characters take a text like "123,40", as MarginText may write it. The validator looks at
    // single characters only, so "1,2,3" can be typed; MarginCentimetres then reads 1.2 from it.
    box->setMaxLength(6);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,.]*")), box));
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    return box;
}

const std::array<QString, kLabelRows> kRowCaptions = {
    QStringLiteral(" Etikette I"),   QStringLiteral(" Etikette II"),  QStringLiteral(" Etikette III"),
    QStringLiteral(" Etikette IV"),  QStringLiteral(" Etikette V"),   QStringLiteral(" Etikette VI"),
    QStringLiteral(" Etikette VII"), QStringLiteral(" Etikette VIII")};
const std::array<QString, kLabelColumns> kColumnCaptions = {QStringLiteral(" Etikettenspalte I"),
                                                            QStringLiteral(" Etikettenspalte II")};

} // namespace

// Creates the controls first and sets up the keyboard last: the tab chain and the event filters
// need the filled arrays. The first resetMargins() and showFont() come before the pane's size is
// fixed.
LabelParameterPane::LabelParameterPane(QWidget* parent) : HostedPane(QStringLiteral("PanRahmen_2"), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    // The caption line; while the run goes, the fill bar in its place.
    status_ = new QFrame(this);
    status_->setObjectName(QStringLiteral("PanEtiStatus"));
    status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* statusGrid = new QGridLayout(status_);
    statusGrid->setContentsMargins(6, 4, 6, 4);
    caption_ = PlainLabel(status_, QStringLiteral("BezEtiStatus"), QStringLiteral("Parameter für das Etikettenformat"));
    caption_->setAlignment(Qt::AlignCenter);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    statusGrid->addWidget(caption_, 0, 0);
    fill_ = FillBar(status_, QStringLiteral("etiFill"));
    statusGrid->addWidget(fill_, 0, 0, Qt::AlignVCenter);
    column->addWidget(status_);

    auto* sides = new QHBoxLayout;
    sides->setSpacing(6);

    // Top margins: eight rows, one bar beside them that moves all used rows.
    auto* top = new QGroupBox(QStringLiteral("Oberer Rand"), this);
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
    // Set before valueChanged is connected, so building the pane shifts no rows.
    rowShift_->setValue(kRowShiftStart);
    rowShift_->setFocusPolicy(Qt::StrongFocus);
    topGrid->addWidget(rowShift_, 0, 3, kLabelRows, 1);
    marginFrames_[0] = top;
    sides->addWidget(top);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);

    // RangeFrame fills range_ with the two boxes, so it has to come before the tab chain and the
    // filters that use them.
    QGroupBox* range = RangeFrame(this, QStringLiteral("FraEtikette_1"), QStringLiteral("PanEtiVonBis_%1"), 0,
                                  QStringLiteral("TxtEtiVonBis_%1"), range_);
    right->addWidget(range);

    auto* left = new QGroupBox(QStringLiteral("Linker Rand"), this);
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
    auto* sheetFrame = new QGroupBox(QStringLiteral("Etikettenbogen"), this);
    sheetFrame->setObjectName(QStringLiteral("FraEtikette_5"));
    auto* sheetGrid = new QGridLayout(sheetFrame);
    sheetGrid->setVerticalSpacing(2);
    sheetGrid->addWidget(PlainLabel(sheetFrame, QStringLiteral("BezEtiPapier"), QStringLiteral("Papier:")), 0, 0);
    const std::array<QString, 2> paperCaptions = {QStringLiteral("A&4"), QStringLiteral("&Letter")};
    for (int i = 0; i < 2; ++i) {
        // Radio buttons exclude each other within one parent, so paper and output, each in its own
        // group box, are chosen independently.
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
    // Two digits match the limit of 99 that labelSheet() passes to FirstLabelNumber.
    firstLabel_->setMaxLength(2);
    firstLabel_->setAccessibleDescription(QStringLiteral("Die Etiketten davor sind schon verbraucht"));
    firstCaption->setBuddy(firstLabel_);
    sheetGrid->addWidget(firstCaption, 1, 0, 1, 2);
    sheetGrid->addWidget(firstLabel_, 1, 2);
    right->addWidget(sheetFrame);

    // The font: its name and size as values, the button that changes it.
    auto* fontFrame = new QGroupBox(QStringLiteral("Schriftart"), this);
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
    connect(fontChange_, &QPushButton::clicked, this, &LabelParameterPane::chooseFont);
    right->addWidget(fontFrame);

    auto* output = new QGroupBox(QStringLiteral("Ausgabe"), this);
    output->setObjectName(QStringLiteral("FraEtikette_4"));
    auto* outputColumn = new QVBoxLayout(output);
    outputColumn->setSpacing(0);
    const std::array<QString, 3> outputCaptions = {QStringLiteral("Drucker"), QStringLiteral("Zwischenablage"),
                                                   QStringLiteral("-> ")};
    // Counted from 1 like LabelOutput, so outputs_[0] is not set here. The third caption is only a
    // start; prepare() replaces it with one made from the database file name.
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
        auto* button = new QPushButton(captions[size_t(i)], this);
        button->setObjectName(QStringLiteral("BefEtiAusgabe_%1").arg(i));
        button->setMinimumWidth(96);
        // Enter in a box moves the focus on; it presses no button.
        button->setAutoDefault(false);
        buttons_[size_t(i)] = button;
    }
    buttonRow->addStretch(1);
    buttonRow->addWidget(buttons_[1]);
    buttonRow->addWidget(buttons_[0]);
    right->addLayout(buttonRow);
    connect(buttons_[0], &QPushButton::clicked, this, &LabelParameterPane::start);
    connect(buttons_[1], &QPushButton::clicked, this, &SelectionPane::finished);

    sides->addLayout(right);
    column->addLayout(sides);

    // The keyboard order: the rows and their bar, the range, the columns,
    // the font, the outputs, then "Start" before "Abbruch".
    QWidget* previous = topMargins_[0];
    // previous is captured by reference, so each call links on from the control of the last one. A
    // control added to the pane needs its own call at the right place in this sequence.
    auto chain = [&previous](QWidget* next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (int j = 1; j < kLabelRows; ++j)
        chain(topMargins_[size_t(j)]);
    chain(rowShift_);
    chain(range_[0]);
    chain(range_[1]);
    chain(leftMargins_[0]);
    chain(leftMargins_[1]);
    chain(paper_[0]);
    chain(paper_[1]);
    chain(firstLabel_);
    chain(fontChange_);
    for (int i = 1; i <= 3; ++i)
        chain(outputs_[size_t(i)]);
    chain(buttons_[0]);
    chain(buttons_[1]);

    // Key presses in these twelve boxes pass through eventFilter() first, which is how Enter and
    // the arrow keys reach moveFocus().
    for (QLineEdit* box : topMargins_)
        box->installEventFilter(this);
    for (QLineEdit* box : range_)
        box->installEventFilter(this);
    for (QLineEdit* box : leftMargins_)
        box->installEventFilter(this);
    for (QGroupBox* frame : marginFrames_)
        frame->installEventFilter(this);
    connect(rowShift_, &QScrollBar::valueChanged, this, &LabelParameterPane::shiftRows);

    // Loading the pane: the margins and the bar as they start, the
    // printer's font.
    resetMargins();
    font_ = PrinterFont();
    showFont();

    column->activate();
    // With the height fixed, swapping the caption for the fill bar in start() moves nothing below
    // it. The pane's own size is taken after that, so a long file caption set later cannot widen
    // the pane.
    status_->setFixedHeight(status_->sizeHint().height());
    setFixedSize(sizeHint());
}

// Readies the pane for a run: the full range, the file option's caption and the idle status line.
// Margins, sheet, font and the chosen output keep what they hold. With a live count of 0 the boxes
// show 1 to 0, an empty range.
void LabelParameterPane::prepare(const QString& databaseFileName, int liveCount)
{
    liveCount_ = liveCount;
    range_[0]->setText(QStringLiteral("1"));
    range_[1]->setText(QString::number(liveCount));
    outputs_[3]->setText(LabelFileOptionCaption(databaseFileName));
    fill_->setValue(0);
    fill_->hide();
    caption_->show();
}

QWidget* LabelParameterPane::firstControl() const
{
    return topMargins_[0];
}

void LabelParameterPane::resetMargins()
{
    const LabelParameters defaults = LabelParameters::Defaults();
    for (int j = 0; j < kLabelRows; ++j)
        topMargins_[size_t(j)]->setText(defaults.topMargins[size_t(j)]);
    for (int k = 0; k < kLabelColumns; ++k)
        leftMargins_[size_t(k)]->setText(defaults.leftMargins[size_t(k)]);
    // The tag goes first. setValue() calls shiftRows() at once when the value changes, and that
    // returns early only because position and tag agree. With the tag still at 20, the move to 14
    // would turn the fresh "01,40" into "00,80".
    rowShiftTag_ = defaults.rowShift;
    rowShift_->setValue(defaults.rowShift);
}

// Moves the rows by the distance from the bar's last position, not from the defaults, so margins
// typed by hand are the ones that move. They are written back in full form: one step from 14 to 15
// turns "1,4" into "01,50".
void LabelParameterPane::shiftRows(int position)
{
    if (position == rowShiftTag_)
        return;
    LabelParameters params = labelParameters();
    ShiftRows(params, position);
    for (int j = 0; j < kLabelRows; ++j)
        topMargins_[size_t(j)]->setText(params.topMargins[size_t(j)]);
    rowShiftTag_ = params.rowShift;
}

LabelParameters LabelParameterPane::labelParameters() const
{
    LabelParameters params;
    for (int j = 0; j < kLabelRows; ++j)
        params.topMargins[size_t(j)] = topMargins_[size_t(j)]->text();
    for (int k = 0; k < kLabelColumns; ++k)
        params.leftMargins[size_t(k)] = leftMargins_[size_t(k)]->text();
    params.from = range_[0]->text();
    params.to = range_[1]->text();
    params.font = font_;
    params.output = outputs_[3]->isChecked()   ? LabelOutput::File
                    : outputs_[2]->isChecked() ? LabelOutput::Clipboard
                                               : LabelOutput::Printer;
    // The tag, not the bar's value: during valueChanged the bar already holds the new position,
    // and ShiftRows would then find a distance of 0.
    params.rowShift = rowShiftTag_;
    params.paper = paper_[1]->isChecked() ? Paper::Letter : Paper::A4;
    params.firstLabel = firstLabel_->text();
    return params;
}

LabelSheetChoice LabelParameterPane::labelSheet() const
{
    // An empty text or "0" becomes 1 here, while labelParameters() hands on the text as typed. The
    // 99 is the largest number the box can hold, not the count of labels on the sheet.
    return {paper_[1]->isChecked() ? Paper::Letter : Paper::A4, FirstLabelNumber(firstLabel_->text(), 99)};
}

void LabelParameterPane::setLabelSheet(const LabelSheetChoice& sheet)
{
    paper_[sheet.paper == Paper::Letter ? 1 : 0]->setChecked(true);
    firstLabel_->setText(QString::number(std::max(1, sheet.firstLabel)));
}

void LabelParameterPane::showFont()
{
    // The values are the labels' names; their captions describe them.
    const QString name = font_.name;
    // Only the shown text is in whole points; font_ keeps its own size for the labels.
    const QString size = QString::number(WholePoints(font_.size));
    fontShown_[0]->setText(name);
    fontShown_[0]->setAccessibleName(name);
    fontShown_[1]->setText(size);
    fontShown_[1]->setAccessibleName(size);
}

void LabelParameterPane::chooseFont()
{
    // The printer's font, changed for every print; the pane shows it and
    // labels with the font it shows.
    ChoosePrinterFont(this);
    font_ = PrinterFont();
    showFont();
}

// Finds the box in one list of twelve and moves by step, but no further than the nearest box of a
// neighbouring group. It returns false for other keys, which then do their usual work in the box.
bool LabelParameterPane::moveFocus(QWidget* box, int key)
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
    std::copy(range_.begin(), range_.end(), boxes.begin() + kLabelRows);
    std::copy(leftMargins_.begin(), leftMargins_.end(), boxes.begin() + kLabelRows + 2);
    const auto found = std::find(boxes.begin(), boxes.end(), box);
    if (found == boxes.end())
        return false;
    const int index = int(found - boxes.begin());
    // The last entry is the end of the list, so group + 1 is a valid index for the columns too.
    const std::array<int, 4> groupStart = {0, kLabelRows, kLabelRows + 2, int(boxes.size())};
    const int group = index < groupStart[1] ? 0 : index < groupStart[2] ? 1 : 2;
    // Enter in the last row, index 7, gives 8, the first range box. Page Down from the second
    // range box, index 9, gives 11 but is held at 10, the first column box.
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
    // With the Tab reason a QLineEdit selects its whole text, so typing replaces the old value.
    next->setFocus(Qt::TabFocusReason);
    // True also when the focus stays, as with Up in the first row, so the key goes no further.
    return true;
}

bool LabelParameterPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Enter and the moving keys without a modifier go from box to box.
        auto* key = static_cast<QKeyEvent*>(event);
        auto* box = qobject_cast<QLineEdit*>(watched);
        // The Enter key of the number pad carries KeypadModifier, so that one bit is masked out;
        // with Shift, Ctrl or Alt the key is not used for moving.
        if (box && !(key->modifiers() & ~Qt::KeypadModifier) && moveFocus(box, key->key()))
            return true;
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               std::find(marginFrames_.begin(), marginFrames_.end(), watched) != marginFrames_.end()) {
        // A double click on either margin frame puts both back to their defaults.
        resetMargins();
        return true;
    }
    return HostedPane::eventFilter(watched, event);
}

void LabelParameterPane::showProgress(int position, int from, int to)
{
    const int value = std::clamp(ProgressPercent(position, from, to), 0, 100);
    // Calls that leave the whole percentage unchanged end here, so a long run is not slowed by
    // drawing the same bar again.
    if (fill_->value() == value)
        return;
    fill_->setValue(value);
    // repaint() draws at once. The handler runs inside start(), so an ordinary update would wait
    // until the event loop gets its turn.
    if (fill_->isVisible())
        fill_->repaint();
}

void LabelParameterPane::start()
{
    // The handler runs inside this call, so a second click handled during the run must not start
    // another.
    if (isRunning() || !isVisible())
        return;

    // Impossible ranges are corrected silently and shown so.
    LabelParameters params = labelParameters();
    // The handler gets these corrected texts, the same ones the boxes show, and should not correct
    // them again, since applying the rule twice can give another range.
    CorrectLabelRange(params, liveCount_);
    range_[0]->setText(params.from);
    range_[1]->setText(params.to);

    // The run fills the status panel from the left.
    fill_->setValue(0);
    caption_->hide();
    fill_->show();
    setRunning(true);
    // Stays true when no handler is set, so the pane then finishes without any output.
    bool ran = true;
    // The progress function holds a pointer to this pane, so the handler must not keep it beyond
    // the pane's life.
    if (labelHandler_)
        ran = labelHandler_(params, [this](int position, int from, int to) { showProgress(position, from, to); });
    // Cleared before finished() is sent, so whoever receives the signal finds the run ended.
    setRunning(false);
    fill_->hide();
    caption_->show();
    range_[0]->setText(params.from);
    range_[1]->setText(params.to);
    // When the handler returns false, finished() is not sent and the pane stays ready for another
    // start with the values it shows.
    if (ran)
        Q_EMIT finished();
}
