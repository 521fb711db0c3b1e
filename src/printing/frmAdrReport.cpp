#include "frmAdrReport.h"

#include "FileHelpers.h"
#include "LabelLayout.h"
#include "Prompter.h"
#include "ReportData.h"
#include "ReportEngine.h"
#include "ReportTemplate.h"
#include "WaitCursor.h"
#include "WindowHelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char* const kCaptions[kLabelFormats] = {
    "   2 x 7 Etiketten   105 x 41 mm", "   3 x 7 Etiketten    70 x 41 mm", "   2 x 8 Etiketten   105 x 35 mm",
    "   3 x 8 Etiketten   70 x 35 mm",  "   3 x 10 Etiketten   70 x 30 mm", "   4 x 10 Etiketten   52 x 30 mm",
};

// A picture of a sheet of format k: the page with its grid of labels.
QIcon SheetPicture(int k)
{
    const std::optional<ReportTemplate> t = ParseReportTemplate(LabelPiece(k));
    QPixmap picture(44, 60);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    const QRectF page(1.5, 1.5, 41, 57);
    p.fillRect(page, Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(page);
    if (t) {
        const double sx = page.width() / t->pageWidth;
        const double sy = page.height() / t->pageHeight;
        p.setPen(QPen(QColor(0, 0, 128), 1));
        for (int r = 0; r < t->rows; ++r)
            for (int c = 0; c < t->columns; ++c)
                p.drawRect(QRectF(page.left() + (t->leftMargin + c * t->pitchX) * sx + 1,
                                  page.top() + (t->topMargin + r * t->pitchY) * sy + 1, t->labelWidth * sx - 2,
                                  t->labelHeight * sy - 2));
    }
    return QIcon(picture);
}

QLabel* Panel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QString frmAdrReport::FormatCaption(int k)
{
    return k >= 0 && k < kLabelFormats ? QString::fromUtf8(kCaptions[k]) : QString();
}

frmAdrReport::frmAdrReport(const QString& caption, Prompter& prompter, ReportEngine& engine, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), caption_(caption), prompter_(prompter), engine_(engine)
{
    setObjectName(QStringLiteral("frmAdrReport"));
    setWindowTitle(QStringLiteral("Auswahl der Etiketten-Formate"));
    setModal(true);
    setFrameStyle();

    auto* outer = new QVBoxLayout(this);
    title_ = Panel(QStringLiteral("PanEtiReport_7"), QStringLiteral("Auswahl der Etiketten-Formate"), this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setAlignment(Qt::AlignCenter);
    title_->setAccessibleDescription(QStringLiteral("Titel"));
    outer->addWidget(title_);
    hint_ = Panel(QStringLiteral("PanEtiReport_8"),
                  QStringLiteral(" Bitte wählen Sie  die gewünschte Vorlage über das entsprechende Symbol direkt an."),
                  this);
    hint_->setWordWrap(true);
    hint_->setMinimumHeight(hint_->fontMetrics().lineSpacing() * 2 + 6);
    hint_->setAccessibleDescription(QStringLiteral("Hinweis"));
    outer->addWidget(hint_);

    auto* grid = new QGridLayout;
    for (int k = 0; k < kLabelFormats; ++k) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("BefEtiReport_%1").arg(k));
        button->setIcon(SheetPicture(k));
        button->setIconSize(QSize(44, 60));
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoDefault(true);
        button->setAccessibleName(FormatCaption(k).simplified());
        button->setToolTip(FormatCaption(k).simplified());
        connect(button, &QPushButton::clicked, this, [this, k] { chooseFormat(k); });
        buttons_[size_t(k)] = button;
        QLabel* text = Panel(QStringLiteral("PanEtiReport_%1").arg(k + 1), FormatCaption(k), this);
        text->setAccessibleDescription(QStringLiteral("Etiketten-Format"));
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(FormatCaption(k)) + 12);
        captions_[size_t(k)] = text;
        const int row = k / 2;
        const int col = (k % 2) * 2;
        grid->addWidget(button, row, col);
        grid->addWidget(text, row, col + 1);
    }
    outer->addLayout(grid);

    auto* bottom = new QHBoxLayout;
    auto* range = new QGroupBox(this);
    range->setObjectName(QStringLiteral("FraEtiReport"));
    auto* rangeRow = new QHBoxLayout(range);
    QLabel* heading = Panel(QStringLiteral("PanEtiReport_10"), QStringLiteral("Ausgabe"), range);
    rangeRow->addWidget(heading);
    const QString labelNames[2] = {QStringLiteral("von :"), QStringLiteral("bis :")};
    for (int i = 0; i < 2; ++i) {
        QLabel* label = Panel(QStringLiteral("PanEtiReport_%1").arg(11 + i), labelNames[i], range);
        auto* box = new QLineEdit(range);
        box->setObjectName(QStringLiteral("TxtEtiVonBis_%1").arg(i));
        box->setMaxLength(5);
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        box->setAccessibleDescription(QStringLiteral("Ausgabe"));
        label->setBuddy(box);
        range_[size_t(i)] = box;
        rangeRow->addWidget(label);
        rangeRow->addWidget(box);
    }
    range->setTitle(QString());
    range->setAccessibleName(QStringLiteral("Ausgabe"));
    bottom->addWidget(range);

    // The sheet: its paper, and the label to begin with on a sheet whose
    // first labels are used already.
    auto* sheet = new QGroupBox(this);
    sheet->setObjectName(QStringLiteral("FraEtiReportBogen"));
    sheet->setAccessibleName(QStringLiteral("Etikettenbogen"));
    auto* sheetRow = new QHBoxLayout(sheet);
    sheetRow->addWidget(Panel(QStringLiteral("PanEtiReportPapier"), QStringLiteral("Papier:"), sheet));
    const QString paperNames[2] = {QStringLiteral("A&4"), QStringLiteral("&Letter")};
    for (int i = 0; i < 2; ++i) {
        auto* option = new QRadioButton(paperNames[i], sheet);
        option->setObjectName(QStringLiteral("OptEtiReportPapier_%1").arg(i));
        option->setAccessibleDescription(QStringLiteral("Papier"));
        paper_[size_t(i)] = option;
        sheetRow->addWidget(option);
    }
    paper_[0]->setChecked(true);
    QLabel* firstCaption = Panel(QStringLiteral("PanEtiReportBeginn"), QStringLiteral("&Beginn bei Etikett:"), sheet);
    firstLabel_ = new QLineEdit(QStringLiteral("1"), sheet);
    firstLabel_->setObjectName(QStringLiteral("TxtEtiReportBeginn"));
    firstLabel_->setMaxLength(2);
    firstLabel_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), firstLabel_));
    firstLabel_->setFixedWidth(firstLabel_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    firstLabel_->setAccessibleDescription(QStringLiteral("Die Etiketten davor sind schon verbraucht"));
    firstCaption->setBuddy(firstLabel_);
    sheetRow->addWidget(firstCaption);
    sheetRow->addWidget(firstLabel_);
    bottom->addWidget(sheet);
    bottom->addStretch();
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("BefEtiReport_6"));
    close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    close->setIconSize(QSize(32, 32));
    close->setFocusPolicy(Qt::StrongFocus);
    close->setAccessibleName(QStringLiteral("Schließen"));
    close->setToolTip(QStringLiteral("Schließen"));
    close->setAutoDefault(true);
    connect(close, &QPushButton::clicked, this, &frmAdrReport::reject);
    buttons_[6] = close;
    bottom->addWidget(close);
    outer->addLayout(bottom);

    // Tab runs through the format buttons, the range and the close button.
    QWidget* previous = buttons_[0];
    for (int k = 1; k < kLabelFormats; ++k) {
        setTabOrder(previous, buttons_[size_t(k)]);
        previous = buttons_[size_t(k)];
    }
    setTabOrder(previous, range_[0]);
    setTabOrder(range_[0], range_[1]);
    setTabOrder(range_[1], paper_[0]);
    setTabOrder(paper_[0], paper_[1]);
    setTabOrder(paper_[1], firstLabel_);
    setTabOrder(firstLabel_, close);
    adjustSize();
    setFixedSize(sizeHint());
    CenterWindow(this);
}

void frmAdrReport::setFrameStyle()
{
    // A frameless window draws its own edge.
    setStyleSheet(QStringLiteral("frmAdrReport { border: 2px outset palette(mid); }"));
}

void frmAdrReport::runCommand(int value, int liveCount)
{
    if (value != int(Kontrollwert::Open))
        return;
    liveCount_ = liveCount;
    range_[0]->setText(QStringLiteral("1"));
    range_[1]->setText(QString::number(liveCount));
    buildPending_ = true;
    buttons_[0]->setFocus();
    WaitCursorPause waiting;
    exec();
}

int frmAdrReport::rangeFrom() const
{
    return ReadLabelRange(range_[0]->text(), range_[1]->text()).from;
}

int frmAdrReport::rangeTo() const
{
    return ReadLabelRange(range_[0]->text(), range_[1]->text()).to;
}

void frmAdrReport::setHint(const QString& text)
{
    hint_->setText(text);
    hint_->repaint();
}

void frmAdrReport::failed(const QString& systemText, int number)
{
    prompter_.inform(LabelOutputFailedText(systemText, number), MsgIcon::Critical, caption_);
}

void frmAdrReport::chooseFormat(int k)
{
    if (k < 0 || k >= kLabelFormats)
        return;
    const QString folder = tempFolder_;
    if (TestFolderWritable(folder) != 0) {
        prompter_.inform(ReportWriteProtectedText(DriveOf(folder)), MsgIcon::Critical, caption_);
        return;
    }
    WaitCursor hourglass;
    if (const int err = WriteReportTemplateFile(folder, LabelPiece(k))) {
        failed(SystemErrorText(err), ErrorNumberFromErrno(err));
        return;
    }
    const LabelRange range = CorrectLabelRange(range_[0]->text(), range_[1]->text(), liveCount_);
    range_[0]->setText(range.fromText);
    range_[1]->setText(range.toText);
    if (buildPending_ || range_[0]->text() != tags_[0] || range_[1]->text() != tags_[1]) {
        const QString hint = hint_->text();
        const bool built = build_ && build_();
        hint_->setText(hint);
        // Without a database there is nothing to print; the next button
        // builds again.
        if (!built)
            return;
        buildPending_ = false;
        tags_ = {range_[0]->text(), range_[1]->text()};
    }
    ReportEngineRun run;
    run.dataFile = ReportWorkFile(folder, QStringLiteral(".MDB"));
    run.reportFile = ReportWorkFile(folder, QStringLiteral(".RPT"));
    run.title = captions_[size_t(k)]->text();
    run.window = frameGeometry();
    run.previewOption = 1;
    const std::optional<ReportTemplate> tpl = ParseReportTemplate(LabelPiece(k));
    run.paper = paper_[1]->isChecked() ? Paper::Letter : Paper::A4;
    run.firstLabel = FirstLabelNumber(firstLabel_->text(), tpl ? tpl->labelsPerPage() : 1);
    const ReportEngineError e = engine_.start(run);
    if (e)
        failed(e.text, e.number);
}

LabelSheetChoice frmAdrReport::sheetChoice() const
{
    return {paper_[1]->isChecked() ? Paper::Letter : Paper::A4, FirstLabelNumber(firstLabel_->text(), 99)};
}

void frmAdrReport::setSheetChoice(const LabelSheetChoice& sheet)
{
    paper_[sheet.paper == Paper::Letter ? 1 : 0]->setChecked(true);
    firstLabel_->setText(QString::number(std::max(1, sheet.firstLabel)));
}

void frmAdrReport::reject()
{
    QDialog::reject();
}
