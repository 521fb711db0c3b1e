#include "frmTitel.h"

#include "Twips.h"

#include "FileHelpers.h"
#include "Prompter.h"
#include "WindowHelpers.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QRegion>

namespace {

// Corner ellipses of the rounded outline, in pixels.
constexpr int kCornerWidth = 20;
constexpr int kCornerHeight = 20;

// The title (and its shadow 60 twips right, 45 down) fills the upper part;
// the version line sits lower down, over the darkest bands.
constexpr int kTitleTop = 420;
constexpr int kTitleHeight = 1680;
constexpr int kShadowRight = 60;
constexpr int kShadowDown = 45;
constexpr int kVersionTop = 2460;
constexpr int kVersionHeight = 480;

const QString kFontFamily = QStringLiteral("Times New Roman");

QString TitleText()
{
    return kProgramTitle + QLatin1Char('\n') + QStringLiteral("Lumo!");
}

QString VersionText()
{
    return QStringLiteral("Version ") + QString::number(VENNACOR_VERSION_MAJOR) + QLatin1Char('.') +
           QString::number(VENNACOR_VERSION_MINOR);
}

QLabel* MakeLabel(QWidget* parent, int index, const QColor& color, qreal pointSize, bool wrap)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("BezTitel_%1").arg(index));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(wrap);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    QFont font(kFontFamily);
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(pointSize);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The outline: a rectangle of the full size whose corners are quarter
// ellipses of kCornerWidth × kCornerHeight.
QRegion RoundedRegion(int width, int height)
{
    const int rx = kCornerWidth / 2;
    const int ry = kCornerHeight / 2;
    QRegion region(rx, 0, width - 2 * rx, height);
    region += QRegion(0, ry, width, height - 2 * ry);
    region += QRegion(0, 0, kCornerWidth, kCornerHeight, QRegion::Ellipse);
    region += QRegion(width - kCornerWidth, 0, kCornerWidth, kCornerHeight, QRegion::Ellipse);
    region += QRegion(0, height - kCornerHeight, kCornerWidth, kCornerHeight, QRegion::Ellipse);
    region += QRegion(width - kCornerWidth, height - kCornerHeight, kCornerWidth, kCornerHeight, QRegion::Ellipse);
    return region;
}

} // namespace

frmTitel::frmTitel(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool)
{
    setObjectName(QStringLiteral("frmTitel"));
    setWindowTitle(kProgramTitle);
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);

    // The shadow is made first so that the title lies over it.
    labels_[1] = MakeLabel(this, 1, Qt::black, 18, true);
    labels_[0] = MakeLabel(this, 0, QColor(0xFF, 0xFF, 0x00), 18, true);
    labels_[2] = MakeLabel(this, 2, QColor(0x80, 0x00, 0x00), 13.5, false);
    labels_[0]->setGeometry(0, Px(kTitleTop), kWidth, Px(kTitleHeight));
    labels_[1]->setGeometry(Px(kShadowRight), Px(kTitleTop + kShadowDown), kWidth, Px(kTitleHeight));
    labels_[2]->setGeometry(0, Px(kVersionTop), kWidth, Px(kVersionHeight));

    labels_[0]->setText(TitleText());
    labels_[1]->setText(TitleText());
    labels_[2]->setText(VersionText());

    setMask(RoundedRegion(kWidth, kHeight));
}

QColor frmTitel::BandColor(int band)
{
    const int red = 128 - 2 * (band - 1);
    return red < 0 ? QColor(Qt::black) : QColor(red, 0, 0);
}

void frmTitel::paintEvent(QPaintEvent*)
{
    // kBands bands from the top, each (inner height / kBands) pixels high in
    // whole pixels; what lies below the last band stays black.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int bandHeight = height() / kBands;
    for (int k = 1; k <= kBands; ++k)
        painter.fillRect(0, (k - 1) * bandHeight, width(), bandHeight, BandColor(k));
}

std::unique_ptr<frmTitel> frmTitel::Load(Prompter& prompter, SingleInstance& instance, const QString& instanceName,
                                         const QString& openPath)
{
    // A second start: the running instance has been asked to come to the
    // front (and given the database of this command line); this one says so
    // and ends without a window of its own.
    if (!instance.claim(instanceName, openPath)) {
        prompter.inform(kProgramTitle + QStringLiteral(" ist schon aktiv!"), MsgIcon::Information);
        return nullptr;
    }

    auto window = std::make_unique<frmTitel>();
    CenterWindow(window.get());
    window->show();
    QApplication::processEvents();
    return window;
}
