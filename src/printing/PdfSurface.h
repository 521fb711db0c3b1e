#pragma once
// The print surface written straight into a PDF file, page by page as each
// is finished. Twips as everywhere (1 twip = 1/20 pt): every page's content
// starts with the matrix that turns twips with y downwards from the
// printable area's top-left corner into PDF points.
//
// A line of text is shaped once (ShapedLine) and drawn as runs: one string
// of glyph codes per font, placed relative to the line before (Td), with a
// number in a TJ array only where the shaped position of a glyph differs
// from where the font's widths put it by two thousandths of the font size
// or more (shaping, not Qt's rounding of positions). The fonts are embedded as
// subsets (PdfFontFace); a face that cannot be embedded is drawn as glyph
// outlines. Rules are half a point wide, square caps, as the painter's pen
// draws them on the other surfaces.
//
// Measurements (line height, line width, printable area) are those of
// PainterSurface on a 1200 dpi PDF device of the same page, so a layout
// places everything where it did there.

#include "PdfWriter.h"
#include "PrintSurface.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QRawFont>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class PdfFontFace;
class QGlyphRun;
class QIODevice;

class PdfSurface final : public PrintSurface {
public:
    // Writes to device (open for writing); layout is the sheet with its
    // printable area (the margins); title goes into the document information.
    PdfSurface(QIODevice* device, const QPageLayout& layout, const QString& title);
    ~PdfSurface() override;

    void setCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }
    bool cancelled() const override { return cancelCheck_ && cancelCheck_(); }
    // True once a write to the device failed.
    bool failed() const { return writer_.failed(); }

    double lineHeight() const override { return metrics_.lineSpacing(); }
    double printableWidth() const override { return width_; }
    double printableHeight() const override { return height_; }

protected:
    double drawText(double x, double y, const QString& text) override;
    void drawRule(double x1, double y1, double x2, double y2) override;
    double lineWidth(const QString& text) const override;
    void fontChanged() override;
    void beginPage() override;
    void endPage() override;
    void finish() override;

private:
    struct Face {
        std::unique_ptr<PdfFontFace> face;
        int id = 0; // the Type0 font object
    };
    int faceOf(const QRawFont& font);
    void textMode(bool on);
    void moveText(double x, double y, double slant);
    void lineWidthTwips(double width);
    void drawRun(const QGlyphRun& run, double x, double baseline, const QString& text);
    void drawOutlines(const QGlyphRun& run, double x, double baseline);
    void decoration(double x, double y, double width, double thickness);

    PdfWriter writer_;
    QString title_;
    std::function<bool()> cancelCheck_;
    QFont qfont_;
    QFontMetricsF metrics_;
    double width_ = 0;
    double height_ = 0;
    QByteArray pageMatrix_; // twips to points, the page's first content
    QByteArray mediaBox_;
    int pagesId_ = 0;
    int resourcesId_ = 0;
    std::vector<int> pageIds_;

    // The page being drawn and the graphics state its content has set.
    QByteArray content_;
    bool inPage_ = false;
    bool inText_ = false;
    int textFace_ = -1;
    double textSize_ = 0;
    int textRender_ = 0;
    bool lineSet_ = false; // a text line start within this text object
    double lineX_ = 0, lineY_ = 0, lineSlant_ = 0;
    double lineWidth_ = 0;

    std::vector<Face> faces_;
    QHash<QByteArray, int> faceByKey_;
    // The raw fonts used last and their faces (compared by their engine),
    // the one used last first.
    std::vector<std::pair<QRawFont, int>> recent_;
};
