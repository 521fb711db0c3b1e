#pragma once
// One font face as a PDF file embeds it: a TrueType subset of the glyphs
// the document uses (a CIDFontType2 font under a Type0 font, Identity-H
// codes), named with the usual six-letter subset tag ("QBNSAA+LiberationSans")
// so readers know it is a subset. Glyphs are numbered in the subset in the
// order of their first use (0 is the font's .notdef), which is also their
// code in the content streams. A ToUnicode map gives each code its
// character, so the text can be searched and copied.
//
// A face without TrueType outlines (glyf), with damaged tables, or whose
// licence allows no embedding (OS/2 fsType: restricted, or bitmaps only) is
// not embeddable: its glyphs are drawn as filled outlines instead.

#include <QByteArray>
#include <QRawFont>
#include <QString>

#include <vector>

class PdfWriter;

class PdfFontFace {
public:
    // The face of font (any size; the tables are the same).
    explicit PdfFontFace(const QRawFont& font);

    bool embeddable() const { return embeddable_; }
    // The face's own style: a bold or italic asked of a face without it is
    // drawn by the surface (emboldened, slanted).
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }

    // The code of a glyph of the face in the subset, taken in on its first
    // use: line is the text it was shaped from, font the run's font (which
    // character stands for the glyph is looked up there once).
    quint16 code(quint32 glyph, const QString& line, const QRawFont& font);
    // The advance of a code in thousandths of the font size, as the file's
    // width table gives it.
    double advance(quint16 code) const { return advances_[code]; }

    // Writes the font's objects; fontId (reserved before) is the Type0 font
    // the pages' resources name.
    void write(PdfWriter& writer, int fontId) const;

private:
    struct Range {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    bool readTables(const QRawFont& font);
    Range glyphRange(quint32 glyph) const;
    quint16 take(quint32 glyph, int depth);
    double designAdvance(quint32 glyph) const;
    QByteArray subsetFont() const;
    QByteArray toUnicode() const;
    QByteArray subsetName() const;

    bool embeddable_ = false;
    bool bold_ = false;
    bool italic_ = false;
    QByteArray head_, hhea_, maxp_, loca_, glyf_, hmtx_, cvt_, fpgm_, prep_;
    QByteArray postScriptName_;
    int unitsPerEm_ = 1000;
    int glyphCount_ = 0;
    int hMetrics_ = 0;
    bool longLoca_ = false;
    double ascent_ = 0, descent_ = 0, capHeight_ = 0, italicAngle_ = 0;
    int bbox_[4] = {0, 0, 0, 0};

    std::vector<int> codes_; // by glyph of the face: its code, or -1
    std::vector<quint32> glyphs_; // by code: the glyph of the face
    std::vector<double> advances_; // by code
    std::vector<QString> texts_; // by code: the character(s) it stands for
    std::vector<bool> lookedUp_; // by code: its character was looked for
};
