#include "PdfFont.h"

#include "PdfWriter.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// TrueType tables read here (all numbers big-endian; offsets in bytes):
//   head  18 u16 unitsPerEm; 36..42 i16 xMin yMin xMax yMax; 44 u16 macStyle
//         (bit 0 bold, bit 1 italic); 50 i16 indexToLocFormat (0 short, 1 long);
//         8 u32 checkSumAdjustment (written as 0xB1B0AFBA − sum of the file)
//   hhea  4 i16 ascender; 6 i16 descender; 34 u16 numberOfHMetrics
//   maxp  4 u16 numGlyphs
//   loca  numGlyphs + 1 offsets into glyf: u16 (× 2) when short, u32 when long
//   glyf  per glyph: i16 numberOfContours (negative: a composite), 4 × i16
//         bounding box; a composite's components from byte 10: u16 flags, u16
//         glyphIndex, arguments (2 × u16 when flags & 0x0001, else 2 × u8),
//         a scale (2 bytes when flags & 0x0008, 4 when & 0x0040, 8 when
//         & 0x0080); another component follows while flags & 0x0020
//   hmtx  numberOfHMetrics × (u16 advanceWidth, i16 lsb), then one i16 lsb for
//         every further glyph (which takes the last advance)
//   OS/2  0 u16 version; 4 u16 usWeightClass; 8 u16 fsType (low nibble 2:
//         restricted licence, bit 9: bitmap embedding only); 88 i16
//         sCapHeight (version 2 on)
//   post  4 i32 italicAngle (16.16 fixed)
//   name  0 u16 format; 2 u16 count; 4 u16 string offset; from 6 count × 12
//         bytes: u16 platformID, encodingID, languageID, nameID, length,
//         offset (nameID 6: the PostScript name; platform 3 UTF-16BE,
//         platform 1 single bytes)
// cvt, fpgm and prep (the hinting programs) are copied as they are.
//
// The subset file: u32 0x00010000, u16 numTables, u16 searchRange, u16
// entrySelector, u16 rangeShift, then per table (sorted by tag) u32 tag,
// u32 checksum, u32 offset, u32 length; the tables follow, each padded to
// four bytes. loca is written long; head, hhea and maxp carry the subset's
// format and counts; composite glyphs refer to their components' new numbers.

namespace {

// True when the font shapes text into exactly the one glyph: a ligature
// ("fi", "ffl") that no single character of the font's map gives.
bool ShapesInto(const QRawFont& font, const QString& text, quint32 glyph)
{
    QTextLayout layout(text);
    layout.setRawFont(font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return false;
    const QList<QGlyphRun> runs = line.glyphRuns();
    return runs.size() == 1 && runs.first().glyphIndexes() == QList<quint32>{glyph};
}

quint32 U32(const QByteArray& t, qsizetype at)
{
    if (at < 0 || at + 4 > t.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(t.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

quint16 U16(const QByteArray& t, qsizetype at)
{
    if (at < 0 || at + 2 > t.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(t.constData() + at);
    return quint16(p[0] << 8 | p[1]);
}

qint16 I16(const QByteArray& t, qsizetype at)
{
    return qint16(U16(t, at));
}

void PutU16(QByteArray& t, qsizetype at, quint16 v)
{
    if (at < 0 || at + 2 > t.size())
        return;
    t[at] = char(v >> 8);
    t[at + 1] = char(v & 0xff);
}

void PutU32(QByteArray& t, qsizetype at, quint32 v)
{
    PutU16(t, at, quint16(v >> 16));
    PutU16(t, at + 2, quint16(v & 0xffff));
}

void AppendU16(QByteArray& t, quint16 v)
{
    t += char(v >> 8);
    t += char(v & 0xff);
}

void AppendU32(QByteArray& t, quint32 v)
{
    AppendU16(t, quint16(v >> 16));
    AppendU16(t, quint16(v & 0xffff));
}

quint32 Checksum(const QByteArray& t)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < t.size(); i += 4) {
        quint32 word = 0;
        for (qsizetype k = 0; k < 4; ++k)
            word = word << 8 | (i + k < t.size() ? uchar(t[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

// Hex of a code as content streams and CMaps write it.
QByteArray Hex4(quint32 v)
{
    return QByteArray::number(v, 16).rightJustified(4, '0').toUpper();
}

constexpr quint16 kArgsAreWords = 0x0001;
constexpr quint16 kHaveScale = 0x0008;
constexpr quint16 kMoreComponents = 0x0020;
constexpr quint16 kHaveXYScale = 0x0040;
constexpr quint16 kHaveTwoByTwo = 0x0080;

// Calls f(offset of the component's glyphIndex) for each component of a
// composite glyph's data; false when the data ends early.
template <typename F> bool ForEachComponent(const QByteArray& glyph, F f)
{
    if (glyph.size() < 10 || I16(glyph, 0) >= 0)
        return true;
    qsizetype at = 10;
    for (;;) {
        if (at + 4 > glyph.size())
            return false;
        const quint16 flags = U16(glyph, at);
        f(at + 2);
        at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
        if (flags & kHaveScale)
            at += 2;
        else if (flags & kHaveXYScale)
            at += 4;
        else if (flags & kHaveTwoByTwo)
            at += 8;
        if (!(flags & kMoreComponents))
            return at <= glyph.size();
    }
}

} // namespace

PdfFontFace::PdfFontFace(const QRawFont& font)
{
    embeddable_ = readTables(font);
    if (!embeddable_)
        return;
    codes_.assign(size_t(glyphCount_), -1);
    take(0, 0); // .notdef keeps number 0
}

bool PdfFontFace::readTables(const QRawFont& font)
{
    head_ = font.fontTable("head");
    hhea_ = font.fontTable("hhea");
    maxp_ = font.fontTable("maxp");
    loca_ = font.fontTable("loca");
    glyf_ = font.fontTable("glyf");
    hmtx_ = font.fontTable("hmtx");
    cvt_ = font.fontTable("cvt ");
    fpgm_ = font.fontTable("fpgm");
    prep_ = font.fontTable("prep");
    const QByteArray os2 = font.fontTable("OS/2");
    const QByteArray post = font.fontTable("post");
    const QByteArray name = font.fontTable("name");

    const quint16 macStyle = U16(head_, 44);
    const quint16 weight = U16(os2, 4);
    italicAngle_ = double(qint32(U32(post, 4))) / 65536.0;
    bold_ = (macStyle & 1) || weight >= 600;
    italic_ = (macStyle & 2) || italicAngle_ != 0;

    // The PostScript name; the family and style name when the face has none.
    for (int i = 0, count = U16(name, 2); i < count && postScriptName_.isEmpty(); ++i) {
        const qsizetype rec = 6 + qsizetype(i) * 12;
        const quint16 platform = U16(name, rec);
        const quint16 length = U16(name, rec + 8);
        const qsizetype at = qsizetype(U16(name, 4)) + U16(name, rec + 10);
        if (U16(name, rec + 6) != 6 || at + length > name.size())
            continue;
        QByteArray ascii;
        if (platform == 3)
            for (qsizetype k = 0; k + 1 < length; k += 2) {
                const quint16 u = U16(name, at + k);
                ascii += u < 128 ? char(u) : '?';
            }
        else if (platform == 1)
            ascii = name.mid(at, length);
        postScriptName_ = PdfWriter::Name(ascii);
    }
    if (postScriptName_.isEmpty())
        postScriptName_ = PdfWriter::Name((font.familyName() + font.styleName()).toLatin1());
    if (postScriptName_.isEmpty())
        postScriptName_ = "Font";

    const quint16 fsType = U16(os2, 8);
    if ((fsType & 0x000f) == 0x0002 || (fsType & 0x0200))
        return false;
    if (head_.size() < 54 || hhea_.size() < 36 || maxp_.size() < 6 || glyf_.isEmpty() || hmtx_.size() < 4)
        return false;
    unitsPerEm_ = U16(head_, 18);
    glyphCount_ = U16(maxp_, 4);
    hMetrics_ = U16(hhea_, 34);
    longLoca_ = I16(head_, 50) == 1;
    if (unitsPerEm_ < 16 || glyphCount_ < 1 || hMetrics_ < 1 || hMetrics_ > glyphCount_)
        return false;
    if (loca_.size() < (qsizetype(glyphCount_) + 1) * (longLoca_ ? 4 : 2))
        return false;
    if (hmtx_.size() < qsizetype(hMetrics_) * 4 + qsizetype(glyphCount_ - hMetrics_) * 2)
        return false;

    const double scale = 1000.0 / unitsPerEm_;
    for (int i = 0; i < 4; ++i)
        bbox_[i] = int(std::lround(I16(head_, 36 + 2 * i) * scale));
    ascent_ = I16(hhea_, 4) * scale;
    descent_ = I16(hhea_, 6) * scale;
    capHeight_ = U16(os2, 0) >= 2 && os2.size() >= 90 ? I16(os2, 88) * scale : ascent_;
    return true;
}

PdfFontFace::Range PdfFontFace::glyphRange(quint32 glyph) const
{
    Range r;
    if (longLoca_) {
        r.start = U32(loca_, qsizetype(glyph) * 4);
        r.end = U32(loca_, qsizetype(glyph) * 4 + 4);
    } else {
        r.start = qsizetype(U16(loca_, qsizetype(glyph) * 2)) * 2;
        r.end = qsizetype(U16(loca_, qsizetype(glyph) * 2 + 2)) * 2;
    }
    // A damaged entry gives an empty glyph rather than bytes beyond the table.
    if (r.start > r.end || r.end > glyf_.size())
        return {};
    return r;
}

double PdfFontFace::designAdvance(quint32 glyph) const
{
    const int metric = std::min(int(glyph), hMetrics_ - 1);
    const double advance = U16(hmtx_, qsizetype(metric) * 4) * 1000.0 / unitsPerEm_;
    // Thousandths as the width table writes them (three decimals).
    return std::round(advance * 1000) / 1000;
}

quint16 PdfFontFace::take(quint32 glyph, int depth)
{
    if (codes_[glyph] >= 0)
        return quint16(codes_[glyph]);
    const auto code = quint16(glyphs_.size());
    codes_[glyph] = code;
    glyphs_.push_back(glyph);
    advances_.push_back(designAdvance(glyph));
    texts_.emplace_back();
    lookedUp_.push_back(false);
    // A composite brings its components along (nested at most a few deep in
    // any real font; a damaged one that refers to itself stops here).
    const Range r = glyphRange(glyph);
    if (depth < 8) {
        const QByteArray data = glyf_.mid(r.start, r.end - r.start);
        ForEachComponent(data, [&](qsizetype at) {
            const quint16 component = U16(data, at);
            if (component < glyphCount_)
                take(component, depth + 1);
        });
    }
    return code;
}

quint16 PdfFontFace::code(quint32 glyph, const QString& line, const QRawFont& font)
{
    if (!embeddable_ || glyph >= quint32(glyphCount_))
        return 0;
    const quint16 c = take(glyph, 0);
    if (!lookedUp_[c]) {
        lookedUp_[c] = true;
        // The character of the line that the font's map gives this glyph.
        for (qsizetype i = 0; i < line.size(); ++i) {
            const qsizetype n = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
            const QString ch = line.mid(i, n);
            const QList<quint32> found = font.glyphIndexesForString(ch);
            if (!found.isEmpty() && found.first() == glyph) {
                texts_[c] = ch;
                break;
            }
            i += n - 1;
        }
        // A glyph that stands for several characters: the shortest run of
        // the line it is shaped from, so a reader copies "fi", not nothing.
        for (qsizetype n = 2; texts_[c].isEmpty() && n <= 4; ++n)
            for (qsizetype i = 0; i + n <= line.size(); ++i)
                if (ShapesInto(font, line.mid(i, n), glyph)) {
                    texts_[c] = line.mid(i, n);
                    break;
                }
    }
    return c;
}

QByteArray PdfFontFace::subsetName() const
{
    // Six capitals from the subset's glyphs: the same subset gets the same
    // tag in every run.
    quint64 h = 1469598103934665603ull;
    for (const quint32 g : glyphs_) {
        h ^= g;
        h *= 1099511628211ull;
    }
    QByteArray tag;
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + h % 26);
        h /= 26;
    }
    return tag + '+' + postScriptName_;
}

QByteArray PdfFontFace::subsetFont() const
{
    QByteArray glyf;
    QByteArray loca;
    QByteArray hmtx;
    for (const quint32 g : glyphs_) {
        AppendU32(loca, quint32(glyf.size()));
        const Range r = glyphRange(g);
        QByteArray data = glyf_.mid(r.start, r.end - r.start);
        ForEachComponent(data, [&](qsizetype at) {
            const quint16 component = U16(data, at);
            PutU16(data, at, component < glyphCount_ && codes_[component] >= 0 ? quint16(codes_[component]) : 0);
        });
        glyf += data;
        while (glyf.size() % 4)
            glyf += '\0';
        const int metric = std::min(int(g), hMetrics_ - 1);
        AppendU16(hmtx, U16(hmtx_, qsizetype(metric) * 4));
        AppendU16(hmtx, g < quint32(hMetrics_) ? U16(hmtx_, qsizetype(g) * 4 + 2)
                                               : U16(hmtx_, qsizetype(hMetrics_) * 4 + (g - hMetrics_) * 2));
    }
    AppendU32(loca, quint32(glyf.size()));

    const auto count = quint16(glyphs_.size());
    QByteArray head = head_.left(54);
    PutU32(head, 8, 0);
    PutU16(head, 50, 1);
    QByteArray hhea = hhea_.left(36);
    PutU16(hhea, 34, count);
    QByteArray maxp = maxp_;
    PutU16(maxp, 4, count);

    struct Table {
        const char* tag;
        QByteArray data;
    };
    std::vector<Table> tables;
    for (Table t :
         {Table{"cvt ", cvt_}, Table{"fpgm", fpgm_}, Table{"glyf", glyf}, Table{"head", head}, Table{"hhea", hhea},
          Table{"hmtx", hmtx}, Table{"loca", loca}, Table{"maxp", maxp}, Table{"prep", prep_}})
        if (!t.data.isEmpty())
            tables.push_back(t);

    const auto n = quint16(tables.size());
    quint16 power = 1, selector = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++selector;
    }
    QByteArray file;
    AppendU32(file, 0x00010000);
    AppendU16(file, n);
    AppendU16(file, quint16(power * 16));
    AppendU16(file, selector);
    AppendU16(file, quint16(n * 16 - power * 16));
    quint32 offset = 12 + 16u * n;
    qsizetype headAt = 0;
    for (const Table& t : tables) {
        file.append(t.tag, 4);
        AppendU32(file, Checksum(t.data));
        AppendU32(file, offset);
        AppendU32(file, quint32(t.data.size()));
        if (QByteArrayView(t.tag, 4) == "head")
            headAt = offset;
        offset += quint32((t.data.size() + 3) & ~qsizetype(3));
    }
    for (const Table& t : tables) {
        file += t.data;
        while (file.size() % 4)
            file += '\0';
    }
    PutU32(file, headAt + 8, 0xB1B0AFBAu - Checksum(file));
    return file;
}

QByteArray PdfFontFace::toUnicode() const
{
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<size_t> mapped;
    for (size_t c = 0; c < texts_.size(); ++c)
        if (!texts_[c].isEmpty())
            mapped.push_back(c);
    // At most 100 entries to a block.
    for (size_t from = 0; from < mapped.size(); from += 100) {
        const size_t to = std::min(mapped.size(), from + 100);
        map += QByteArray::number(qsizetype(to - from)) + " beginbfchar\n";
        for (size_t k = from; k < to; ++k) {
            map += '<' + Hex4(quint32(mapped[k])) + "> <";
            for (const QChar u : texts_[mapped[k]])
                map += Hex4(u.unicode());
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

void PdfFontFace::write(PdfWriter& writer, int fontId) const
{
    const QByteArray name = '/' + subsetName();
    const int cidFont = writer.reserve();
    const int descriptor = writer.reserve();
    const int file = writer.reserve();
    const int unicode = writer.reserve();

    writer.object(fontId, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                              " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cidFont) +
                              " 0 R] /ToUnicode " + QByteArray::number(unicode) + " 0 R >>");
    QByteArray widths = "[0 [";
    for (size_t c = 0; c < advances_.size(); ++c) {
        if (c > 0)
            widths += ' ';
        PdfWriter::AppendNumber(widths, advances_[c]);
    }
    widths += "]]";
    writer.object(cidFont, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                               " /FontDescriptor " +
                               QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /W " + widths + " >>");
    QByteArray d = "<< /Type /FontDescriptor /FontName " + name + " /Flags " +
                   QByteArray::number(italic_ ? 4 + 64 : 4) + " /FontBBox [";
    for (int i = 0; i < 4; ++i)
        d += QByteArray::number(bbox_[i]) + (i < 3 ? " " : "]");
    d += " /ItalicAngle ";
    PdfWriter::AppendNumber(d, italicAngle_);
    d += " /Ascent ";
    PdfWriter::AppendNumber(d, ascent_);
    d += " /Descent ";
    PdfWriter::AppendNumber(d, descent_);
    d += " /CapHeight ";
    PdfWriter::AppendNumber(d, capHeight_);
    d += " /StemV 80 /FontFile2 " + QByteArray::number(file) + " 0 R >>";
    writer.object(descriptor, d);
    const QByteArray font = subsetFont();
    writer.stream(file, " /Length1 " + QByteArray::number(font.size()), font);
    writer.stream(unicode, QByteArray(), toUnicode());
}
