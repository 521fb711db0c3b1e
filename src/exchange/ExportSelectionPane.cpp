/*
 * Builds the pane's controls once, adapts them to each command and turns what the user entered
 * into an ExportChoice. prepare() must run before the pane is used for a command: it stores the
 * live count that start() later corrects the range against. start() then calls the handler
 * synchronously, passing the pane itself as the progress display, and emits finished() when the
 * handler returns. While the handler runs, the hint lines give way to the fill bar in the same
 * grid cell.
 */
#include "ExportSelectionPane.h"

#include "AddressRecord.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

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

// The numeric value of a range box: its leading digits, 0 when there are none.
int NumericValue(const QString& text)
{
    // Parsing stops at the first character that is no digit, so "12a" gives 12, while "-5" and an
    // empty box give 0. The check against 1000000 comes after each digit and keeps the int from
    // overflowing: the result can reach 10000009 at most, and "12345678" stops at 1234567.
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

} // namespace

QString ExportSelectionPane::BoxCaption(int box)
{
    // The number indexes kBoxSegment, so one out of range gets an empty caption instead of reading
    // past the table.
    if (box < 0 || box >= kExportBoxCount)
        return QString();
    const AdrSeg seg = kBoxSegment[size_t(box)];
    // The postal code is spelled out here instead of taking the caption from SegmentCaption().
    if (seg == AdrSeg::Plz)
        return QStringLiteral("Postleitzahl");
    const QString caption = SegmentCaption(int(seg));
    // "Firma 1:" loses " 1:", every other caption its colon.
    return seg == AdrSeg::Firma1 ? caption.left(caption.size() - 3) : caption.left(caption.size() - 1);
}

ExportSelectionPane::ExportSelectionPane(QWidget* parent) : SelectionPane(QStringLiteral("PanRahmen_1"), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("BezExportTitel"));
    title_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    title_->setMargin(3);
    // Plain text, because the title holds a file name: Qt would otherwise guess the format and
    // could read characters such as "<b>" as markup.
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    column->addWidget(title_);

    // The hint lines and, while a command runs, the fill bar in their place.
    status_ = new QFrame(this);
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
    fill_ = FillBar(status_, QStringLiteral("exportFill"));
    // The bar goes into cell (0, 0), which the hint lines already occupy; setHintsVisible() shows
    // one of the two at a time.
    statusGrid->addWidget(fill_, 0, 0, Qt::AlignVCenter);
    column->addWidget(status_);

    // Segments: three columns of boxes, the cumulative field below them.
    auto* segments = new QGroupBox(QStringLiteral("Auswahl der Segmente"), this);
    segments->setObjectName(QStringLiteral("FraExportAuswahl_0"));
    auto* boxGrid = new QGridLayout(segments);
    boxGrid->setHorizontalSpacing(18);
    boxGrid->setVerticalSpacing(2);
    for (int i = 0; i < kExportBoxCount; ++i) {
        auto* box = new QCheckBox(BoxCaption(i), segments);
        box->setObjectName(QStringLiteral("KtrAdrSeg_%1").arg(i));
        box->setChecked(true);
        // Filled column by column, five boxes each: box 7 lands in row 2 of column 1, and the last
        // column holds boxes 10 to 12. Row 5 stays free for the cumulative field, which spans all
        // three columns.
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

    // RangeFrame() fills range_, so this has to come before the delimiter box, which takes its
    // width from range_[0].
    QGroupBox* range = RangeFrame(this, QStringLiteral("FraExportAuswahl_1"), QStringLiteral("PanExportVonBis_%1"), 2,
                                  QStringLiteral("TxtExportVonBis_%1"), range_);
    frames_[1] = range;
    row->addWidget(range);

    auto* delimiterFrame = new QGroupBox(QStringLiteral("Trennzeichen"), this);
    delimiterFrame->setObjectName(QStringLiteral("FraExportAuswahl_2"));
    auto* delimiterRow = new QHBoxLayout(delimiterFrame);
    delimiter_ = new QLineEdit(delimiterFrame);
    delimiter_->setObjectName(QStringLiteral("TxtExportTrZeichen"));
    delimiter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    delimiter_->setMaxLength(5);
    delimiter_->setFixedWidth(range_[0]->maximumWidth());
    delimiterRow->addWidget(delimiter_);
    // Kept by its place: prepare() enables or disables the delimiter through frames_[2].
    frames_[2] = delimiterFrame;
    row->addWidget(delimiterFrame);

    charset_ = new QGroupBox(QStringLiteral("Zeichensatz"), this);
    charset_->setObjectName(QStringLiteral("ExportRahmenZsatz"));
    auto* charsetColumn = new QVBoxLayout(charset_);
    charsetColumn->setSpacing(0);
    ansi_ = new QRadioButton(QStringLiteral("ANSI  [Windows]"), charset_);
    ansi_->setObjectName(QStringLiteral("OptionANSI"));
    ascii_ = new QRadioButton(QStringLiteral("ASCII  [DOS]"), charset_);
    ascii_->setObjectName(QStringLiteral("OptionASCII"));
    // Both radio buttons share the group box as parent, so Qt makes them exclusive: checking one
    // clears the other.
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
        auto* button = new QPushButton(captions[size_t(i)], this);
        button->setObjectName(QStringLiteral("BefExportStart_%1").arg(i));
        button->setMinimumWidth(96);
        buttonRow->addWidget(button);
        buttons_[size_t(i)] = button;
    }
    buttons_[0]->setDefault(true);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    connect(buttons_[0], &QPushButton::clicked, this, &ExportSelectionPane::start);
    // "Abbruch" passes straight on to finished(), without reading the controls or calling the
    // handler.
    connect(buttons_[1], &QPushButton::clicked, this, &SelectionPane::finished);

    // The pane's size is fixed once, with every control in place.
    column->activate();
    // With its height fixed, the status panel does not shrink when the three hint lines are
    // replaced by the lower fill bar.
    status_->setFixedHeight(status_->sizeHint().height());
    setFixedSize(sizeHint());
}

void ExportSelectionPane::prepare(const ExportPaneSetup& setup, const QString& databaseFileName, int liveCount)
{
    // start() uses this count as the upper limit of the range, so it must match the database the
    // command will run on.
    liveCount_ = liveCount;

    // A free delimiter starts empty for every command; text from an earlier one does not carry
    // over.
    delimiter_->clear();
    frames_[2]->setEnabled(setup.freeDelimiter);
    // Editable it looks like the range boxes, otherwise like their caption
    // panels; the delimiter shown in the disabled box keeps the ordinary text
    // colour, so that it stays legible.
    QPalette look = delimiter_->palette();
    look.setColor(QPalette::Base,
                  setup.freeDelimiter ? range_[0]->palette().color(QPalette::Base) : palette().color(QPalette::Window));
    look.setColor(QPalette::Disabled, QPalette::Text, palette().color(QPalette::Active, QPalette::Text));
    delimiter_->setPalette(look);
    if (!setup.freeDelimiter)
        delimiter_->setText(setup.delimiterShown);

    // The mark is removed as well as disabled, because currentChoice() reads the check mark
    // without asking whether the control is enabled. Where the field is offered, an earlier mark
    // stays.
    if (!setup.cumulative)
        cumulative_->setChecked(false);
    cumulative_->setEnabled(setup.cumulative);

    if (setup.overview) {
        title_->setText(databaseFileName);
        charset_->hide();
    } else {
        title_->setText(QStringLiteral("Export von ") + databaseFileName);
        charset_->show();
        // ANSI is selected before ASCII may be disabled; otherwise an ASCII choice from an earlier
        // export would stay in force with its button greyed out.
        ansi_->setChecked(true);
        ascii_->setEnabled(setup.asciiOffered);
    }
    // Both arrays have the same type, so this binds a reference to one of them without copying the
    // strings.
    const auto& hints = setup.overview ? kOverviewHints : kExportHints;
    for (size_t i = 0; i < hints_.size(); ++i)
        hints_[i]->setText(hints[i]);

    // Only the access changes: the check marks stay as they were, and currentChoice() still
    // reports them.
    for (QCheckBox* box : boxes_)
        box->setEnabled(!setup.everySegment);

    // The whole database is the default range. With no live addresses it reads 1 to 0, which
    // stands for an empty range.
    range_[0]->setText(QStringLiteral("1"));
    range_[1]->setText(QString::number(liveCount));
    fill_->setValue(0);
}

ExportChoice ExportSelectionPane::currentChoice() const
{
    // Reads the controls as they stand, disabled ones included. The range may still be impossible
    // here, for example 0 for an empty box; start() replaces both ends with corrected values.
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

void ExportSelectionPane::setHintsVisible(bool visible)
{
    for (QLabel* hint : hints_)
        hint->setVisible(visible);
    fill_->setVisible(!visible);
}

void ExportSelectionPane::start()
{
    // A second "Weiter" while a command is running is ignored, so the handler is not entered again
    // should events be processed during the run.
    if (isRunning() || !isVisible())
        return;

    // Impossible ranges are corrected silently.
    int from = NumericValue(range_[0]->text());
    int to = NumericValue(range_[1]->text());
    const int count = liveCount_;
    // An impossible start falls back to 1 and the end is then checked against the corrected start.
    // With 50 addresses, 30 to 10 becomes 1 to 10, and two empty boxes become 1 to 50, since 1 > 0
    // also triggers the second correction. With no addresses the result is 1 to 0. The corrected
    // numbers are written back, so the user sees the range in use.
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
    // The flag has to be set before the handler is called, as the check at the top of this method
    // relies on it.
    setRunning(true);
    if (start_)
        start_(choice, *this);
    setRunning(false);
    setHintsVisible(true);
    // Emitted last, when the running flag is cleared and the hints are back, so that receivers
    // find the pane ready for another prepare().
    Q_EMIT finished();
}

void ExportSelectionPane::setTitle(const QString& title)
{
    title_->setText(title);
    // repaint() draws at once; update() would wait for the event loop, which does not turn while
    // the handler is busy.
    if (title_->isVisible())
        title_->repaint();
}

void ExportSelectionPane::setPercent(int percent)
{
    // Values outside 0 to 100 are clamped, and an unchanged value returns early. A command may
    // therefore report after each address: 5000 rising reports cause about a hundred repaints, not
    // 5000.
    const int value = std::clamp(percent, 0, 100);
    if (fill_->value() == value)
        return;
    fill_->setValue(value);
    if (fill_->isVisible())
        fill_->repaint();
}
