#include "PainterSurface.h"

#include "ShapedLine.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPen>

#include <cmath>

namespace {
constexpr double kTwipsPerInch = 1440;
}

QFont PainterSurface::QtFont(const PrintFont& font)
{
    QFont f(font.name);
    f.setPixelSize(std::max(1, int(std::lround(font.size * 20))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikethrough);
    // Measured and drawn at the same outline size on every device.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

PainterSurface::PainterSurface(QPagedPaintDevice* device) : device_(device), metrics_(QFont())
{
    const int dpi = device_->logicalDpiX() > 0 ? device_->logicalDpiX() : 1200;
    scale_ = double(dpi) / kTwipsPerInch;
    const QRect paint = device_->pageLayout().paintRectPixels(dpi);
    width_ = std::floor(paint.width() / scale_);
    height_ = std::floor(paint.height() / scale_);
    qfont_ = QtFont(font());
    metrics_ = QFontMetricsF(qfont_);
}

PainterSurface::~PainterSurface()
{
    if (painter_.isActive())
        painter_.end();
}

void PainterSurface::beginPage()
{
    if (!begun_) {
        begun_ = true;
        if (!painter_.begin(device_)) {
            failed_ = true;
            return;
        }
    } else if (painter_.isActive() && !device_->newPage()) {
        failed_ = true;
    }
    if (!painter_.isActive())
        return;
    painter_.resetTransform();
    painter_.scale(scale_, scale_);
    painter_.setFont(qfont_);
    painter_.setPen(QPen(Qt::black, 10)); // half a point
}

void PainterSurface::finish()
{
    if (!begun_) {
        // A document without output is one empty page, as a printer gives it.
        begun_ = true;
        if (!painter_.begin(device_))
            failed_ = true;
    }
    if (painter_.isActive() && !painter_.end())
        failed_ = true;
}

void PainterSurface::fontChanged()
{
    qfont_ = QtFont(font());
    metrics_ = QFontMetricsF(qfont_);
    if (painter_.isActive())
        painter_.setFont(qfont_);
}

double PainterSurface::drawText(double x, double y, const QString& text)
{
    const ShapedLine line = ShapeLine(qfont_, text);
    if (painter_.isActive()) {
        const QPointF baseline(x, y + metrics_.ascent());
        for (const QGlyphRun& run : line.runs)
            painter_.drawGlyphRun(baseline, run);
    }
    return line.width;
}

void PainterSurface::drawRule(double x1, double y1, double x2, double y2)
{
    if (!painter_.isActive())
        return;
    painter_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

double PainterSurface::lineWidth(const QString& text) const
{
    return metrics_.horizontalAdvance(text);
}

// A line advances by the font's height plus its external leading, as lines
// of text follow each other on a printer.
double PainterSurface::lineHeight() const
{
    return metrics_.lineSpacing();
}
