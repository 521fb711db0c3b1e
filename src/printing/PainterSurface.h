#pragma once
// The print surface on a real paged device: a PDF file (also the one a
// printer job is drawn into before it goes to CUPS) or the pages of the
// print preview. The painter is scaled to twips; fonts are
// given in twips as their pixel size (10 pt = 200), since a point size would
// be scaled a second time; text is drawn with its baseline at top + ascent,
// as the glyphs of its shaped line (ShapedLine), whose width moves the
// position on.

#include "PrintSurface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <functional>

class QPagedPaintDevice;

class PainterSurface final : public PrintSurface {
public:
    // Draws on device, which must be a fresh, not yet painted device.
    explicit PainterSurface(QPagedPaintDevice* device);
    ~PainterSurface() override;

    // Asked between entries by long outputs; true stops them.
    void setCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }
    bool cancelled() const override { return cancelCheck_ && cancelCheck_(); }
    // True while pages are being drawn.
    bool isActive() const { return painter_.isActive(); }
    // True once the device could not be opened for painting or refused to
    // finish the document.
    bool failed() const { return failed_; }

    double lineHeight() const override;
    double printableWidth() const override { return width_; }
    double printableHeight() const override { return height_; }

    // The Qt font that stands for a print font (pixel size in twips).
    static QFont QtFont(const PrintFont& font);

protected:
    double drawText(double x, double y, const QString& text) override;
    void drawRule(double x1, double y1, double x2, double y2) override;
    double lineWidth(const QString& text) const override;
    void fontChanged() override;
    void beginPage() override;
    void finish() override;

private:
    QPagedPaintDevice* device_;
    QPainter painter_;
    QFont qfont_;
    QFontMetricsF metrics_;
    double scale_ = 1;
    double width_ = 0;
    double height_ = 0;
    bool begun_ = false;
    bool failed_ = false;
    std::function<bool()> cancelCheck_;
};
