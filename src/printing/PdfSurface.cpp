#include "PdfSurface.h"

#include "MessageText.h"
#include "PainterSurface.h"
#include "PdfFont.h"
#include "ShapedLine.h"

#include <QDateTime>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kResolution = 1200; // of the device the measurements stand for
constexpr double kTwipsPerInch = 1440;
constexpr double kRuleWidth = 10; // half a point
// A slanted face for an italic the font lacks, and the outline stroke
// (of the font size) that emboldens a face for a bold it lacks.
constexpr double kSlant = 0.2;
constexpr double kBoldStroke = 0.03;
constexpr size_t kRecentFonts = 8;
// The least shift of a glyph, in thousandths of the font size, that goes
// into a TJ array.
constexpr double kShift = 2;

// A glyph code in a literal string: two bytes, big-endian; the bytes that
// end or escape a string, and CR (read as a line end), escaped.
void AppendCode(QByteArray& out, quint16 code)
{
    for (const char b : {char(code >> 8), char(code & 0xff)}) {
        if (b == '(' || b == ')' || b == '\\')
            out += '\\';
        if (b == '\r') {
            out += "\\r";
            continue;
        }
        out += b;
    }
}

void AppendPoint(QByteArray& out, double x, double y)
{
    PdfWriter::AppendNumber(out, x);
    out += ' ';
    PdfWriter::AppendNumber(out, y);
    out += ' ';
}

// "D:YYYYMMDDHHmmSSZ": now, or the time SOURCE_DATE_EPOCH gives (files
// made again from the same input are then the same to the byte).
QByteArray CreationDate()
{
    QDateTime when = QDateTime::currentDateTimeUtc();
    bool ok = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    if (ok)
        when = QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC);
    return "(D:" + when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
}

} // namespace

PdfSurface::PdfSurface(QIODevice* device, const QPageLayout& layout, const QString& title)
    : writer_(device), title_(title), metrics_(QFont())
{
    const double scale = kResolution / kTwipsPerInch;
    const QRect paint = layout.paintRectPixels(kResolution);
    width_ = std::floor(paint.width() / scale);
    height_ = std::floor(paint.height() / scale);
    const QRect full = layout.fullRectPoints();
    const double point = 72.0 / kResolution;
    pageMatrix_ = "0.05 0 0 -0.05 ";
    AppendPoint(pageMatrix_, paint.left() * point, full.height() - paint.top() * point);
    pageMatrix_ += "cm\n";
    mediaBox_ = "[0 0 " + QByteArray::number(full.width()) + ' ' + QByteArray::number(full.height()) + ']';
    pagesId_ = writer_.reserve();
    resourcesId_ = writer_.reserve();
    qfont_ = PainterSurface::QtFont(font());
    metrics_ = QFontMetricsF(qfont_);
}

PdfSurface::~PdfSurface() = default;

void PdfSurface::fontChanged()
{
    qfont_ = PainterSurface::QtFont(font());
    metrics_ = QFontMetricsF(qfont_);
}

double PdfSurface::lineWidth(const QString& text) const
{
    return metrics_.horizontalAdvance(text);
}

void PdfSurface::beginPage()
{
    content_ = pageMatrix_;
    content_ += "2 J 2 j\n";
    inPage_ = true;
    inText_ = false;
    textFace_ = -1;
    textSize_ = 0;
    textRender_ = 0;
    lineWidth_ = 1; // the PDF default
}

void PdfSurface::endPage()
{
    if (!inPage_)
        return;
    textMode(false);
    inPage_ = false;
    const int contents = writer_.reserve();
    const int page = writer_.reserve();
    writer_.stream(contents, QByteArray(), content_);
    content_.clear();
    // Sheet and resources are the page tree's, the same for every page.
    writer_.object(page, "<< /Type /Page /Parent " + QByteArray::number(pagesId_) + " 0 R /Contents " +
                             QByteArray::number(contents) + " 0 R >>");
    pageIds_.push_back(page);
}

void PdfSurface::finish()
{
    // A document without output is one empty page, as a printer gives it.
    if (pageIds_.empty()) {
        beginPage();
        endPage();
    }
    QByteArray fonts;
    for (size_t i = 0; i < faces_.size(); ++i) {
        const Face& f = faces_[i];
        if (!f.face->embeddable())
            continue;
        f.face->write(writer_, f.id);
        fonts += " /F" + QByteArray::number(qsizetype(i)) + ' ' + QByteArray::number(f.id) + " 0 R";
    }
    writer_.object(resourcesId_, "<< /ProcSet [/PDF /Text] /Font <<" + fonts + " >> >>");
    QByteArray kids;
    for (const int id : pageIds_)
        kids += QByteArray::number(id) + " 0 R ";
    writer_.object(pagesId_, "<< /Type /Pages /MediaBox " + mediaBox_ + " /Resources " +
                                 QByteArray::number(resourcesId_) + " 0 R /Kids [" + kids + "] /Count " +
                                 QByteArray::number(qsizetype(pageIds_.size())) + " >>");
    const int catalog = writer_.reserve();
    writer_.object(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pagesId_) + " 0 R >>");
    const int info = writer_.reserve();
    writer_.object(info, "<< /Title " + PdfWriter::TextString(title_) + " /Creator " +
                             PdfWriter::TextString(kProgramTitle) + " /Producer " +
                             PdfWriter::TextString(kProgramTitle) + " /CreationDate " + CreationDate() + " >>");
    writer_.finish(catalog, info);
}

void PdfSurface::textMode(bool on)
{
    if (on == inText_)
        return;
    content_ += on ? "BT\n" : "ET\n";
    inText_ = on;
    lineSet_ = false;
}

void PdfSurface::moveText(double x, double y, double slant)
{
    // Within a text object a line starts relative to the one before (Td,
    // in text space: y upwards, slanted along); each BT starts afresh (Tm).
    const auto rounded = [](double v) { return std::round(v * 10000) / 10000; };
    if (lineSet_ && lineSlant_ == slant) {
        const double ty = rounded(lineY_ - y);
        const double tx = rounded(x - lineX_ - slant * ty);
        AppendPoint(content_, tx, ty);
        content_ += "Td\n";
        lineX_ += tx + slant * ty;
        lineY_ -= ty;
        return;
    }
    content_ += "1 0 ";
    PdfWriter::AppendNumber(content_, slant);
    content_ += " -1 ";
    AppendPoint(content_, x, y);
    content_ += "Tm\n";
    lineSet_ = true;
    lineSlant_ = slant;
    lineX_ = rounded(x);
    lineY_ = rounded(y);
}

void PdfSurface::lineWidthTwips(double width)
{
    if (width == lineWidth_)
        return;
    PdfWriter::AppendNumber(content_, width);
    content_ += " w\n";
    lineWidth_ = width;
}

int PdfSurface::faceOf(const QRawFont& font)
{
    for (size_t i = 0; i < recent_.size(); ++i)
        if (recent_[i].first == font) {
            const int index = recent_[i].second;
            if (i > 0)
                std::rotate(recent_.begin(), recent_.begin() + qsizetype(i), recent_.begin() + qsizetype(i) + 1);
            return index;
        }
    // The same face at another size is the same font in the file.
    const QByteArray key = font.familyName().toUtf8() + '\0' + font.styleName().toUtf8() + '\0' +
                           QByteArray::number(int(font.weight())) + '\0' + QByteArray::number(int(font.style())) +
                           '\0' + font.fontTable("head");
    int index = faceByKey_.value(key, -1);
    if (index < 0) {
        index = int(faces_.size());
        Face f;
        f.face = std::make_unique<PdfFontFace>(font);
        f.id = f.face->embeddable() ? writer_.reserve() : 0;
        faces_.push_back(std::move(f));
        faceByKey_.insert(key, index);
    }
    // Qt's font cache hands out new engines for the same face as time goes
    // by: only the few raw fonts used last are kept (and their engines).
    if (recent_.size() == kRecentFonts)
        recent_.pop_back();
    recent_.emplace(recent_.begin(), font, index);
    return index;
}

double PdfSurface::drawText(double x, double y, const QString& text)
{
    const ShapedLine line = ShapeLine(qfont_, text);
    if (!inPage_)
        return line.width;
    const double baseline = y + metrics_.ascent();
    for (const QGlyphRun& run : line.runs)
        drawRun(run, x, baseline, text);
    if (font().underline)
        decoration(x, baseline + metrics_.underlinePos(), line.width, metrics_.lineWidth());
    if (font().strikethrough)
        decoration(x, baseline - metrics_.strikeOutPos(), line.width, metrics_.lineWidth());
    return line.width;
}

void PdfSurface::drawRun(const QGlyphRun& run, double x, double baseline, const QString& text)
{
    const QRawFont raw = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (glyphs.isEmpty() || positions.size() != glyphs.size())
        return;
    const int index = faceOf(raw);
    PdfFontFace& face = *faces_[size_t(index)].face;
    if (!face.embeddable()) {
        drawOutlines(run, x, baseline);
        return;
    }
    const double size = raw.pixelSize();
    const bool slant = font().italic && !face.italic();
    const int render = font().bold && !face.bold() ? 2 : 0;

    textMode(true);
    if (textFace_ != index || textSize_ != size) {
        content_ += "/F" + QByteArray::number(index) + ' ';
        PdfWriter::AppendNumber(content_, size);
        content_ += " Tf\n";
        textFace_ = index;
        textSize_ = size;
    }
    if (render != textRender_) {
        content_ += render == 2 ? "2 Tr\n" : "0 Tr\n";
        textRender_ = render;
    }
    if (render == 2)
        lineWidthTwips(size * kBoldStroke);

    // One string from the first glyph on; a glyph off the line's baseline
    // (a raised mark) starts a new one where it stands.
    double pen = 0; // where the font's widths have put the next glyph
    double lineY = 0;
    bool open = false;
    bool kerned = false;
    QByteArray shown;
    const auto flush = [&] {
        if (!open)
            return;
        content_ += kerned ? "[(" + shown + ")] TJ\n" : '(' + shown + ") Tj\n";
        open = false;
    };
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const double gx = x + positions[i].x();
        const double gy = baseline + positions[i].y();
        if (!open || std::abs(gy - lineY) > 0.001) {
            flush();
            moveText(gx, gy, slant ? kSlant : 0);
            shown.clear();
            open = true;
            kerned = false;
            pen = gx;
            lineY = gy;
        }
        // Qt places glyphs in 64ths of a device unit, so its positions and
        // the font's widths part by a little as a line goes on: put right
        // only what shaping moved (half a thousandth of the size is 0.1 twip
        // at 10 pt; two thousandths 0.4).
        const double off = (pen - gx) * 1000 / size;
        const long adjust = std::abs(off) >= kShift ? std::lround(off) : 0;
        if (adjust != 0) {
            shown += ")" + QByteArray::number(qint64(adjust)) + "(";
            kerned = true;
            pen -= double(adjust) * size / 1000;
        }
        const quint16 code = face.code(glyphs[i], text, raw);
        AppendCode(shown, code);
        pen += face.advance(code) * size / 1000;
    }
    flush();
}

void PdfSurface::drawOutlines(const QGlyphRun& run, double x, double baseline)
{
    textMode(false);
    const QRawFont raw = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        const QPainterPath path = raw.pathForGlyph(glyphs[i]);
        const QPointF at(x + positions[i].x(), baseline + positions[i].y());
        bool any = false;
        for (int e = 0; e < path.elementCount(); ++e) {
            const QPainterPath::Element el = path.elementAt(e);
            switch (el.type) {
            case QPainterPath::MoveToElement:
                if (any)
                    content_ += "h\n";
                AppendPoint(content_, at.x() + el.x, at.y() + el.y);
                content_ += "m\n";
                any = true;
                break;
            case QPainterPath::LineToElement:
                AppendPoint(content_, at.x() + el.x, at.y() + el.y);
                content_ += "l\n";
                break;
            case QPainterPath::CurveToElement:
                if (e + 2 < path.elementCount()) {
                    for (int k = 0; k < 3; ++k)
                        AppendPoint(content_, at.x() + path.elementAt(e + k).x, at.y() + path.elementAt(e + k).y);
                    content_ += "c\n";
                    e += 2;
                }
                break;
            case QPainterPath::CurveToDataElement:
                break;
            }
        }
        if (any)
            content_ += "h f\n";
    }
}

void PdfSurface::decoration(double x, double y, double width, double thickness)
{
    textMode(false);
    // A flat-capped stroke the font's line thickness wide, then back to the
    // rules' square caps.
    lineWidthTwips(thickness);
    content_ += "0 J\n";
    AppendPoint(content_, x, y);
    content_ += "m\n";
    AppendPoint(content_, x + width, y);
    content_ += "l S\n2 J\n";
}

void PdfSurface::drawRule(double x1, double y1, double x2, double y2)
{
    if (!inPage_)
        return;
    textMode(false);
    lineWidthTwips(kRuleWidth);
    AppendPoint(content_, x1, y1);
    content_ += "m ";
    AppendPoint(content_, x2, y2);
    content_ += "l S\n";
}
