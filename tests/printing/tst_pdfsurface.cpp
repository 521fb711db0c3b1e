// The PDF surface: lines shaped once (the width a line is drawn with is the
// width it is measured with), drawn as runs whose glyphs stand where the
// layout measured them, fonts embedded as tagged subsets (or drawn as
// outlines where a face cannot be embedded), and files that poppler reads
// without a complaint and that come out the same for the same document.
// Read back with pdftotext -bbox, pdffonts and pdftoppm.

#include "PainterSurface.h"
#include "PdfFile.h"
#include "PdfFont.h"
#include "PdfWords.h"
#include "RecordingSurface.h"
#include "ShapedLine.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

Q_DECLARE_METATYPE(PrintFont)

namespace {

struct Tool {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Tool Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    Tool t;
    if (!p.waitForFinished(60000))
        return t;
    t.exitCode = p.exitCode();
    t.out = p.readAllStandardOutput();
    t.err = p.readAllStandardError();
    return t;
}

struct Line {
    PrintFont font;
    QString text;
};

// The lines one under the other from (1000, 1000), each also followed on
// its line by a second print of its text (after a print without break).
void DrawLines(PrintSurface& s, const QList<Line>& lines)
{
    s.setCurrentY(1000);
    for (const Line& l : lines) {
        s.setFont(l.font);
        s.setCurrentX(1000);
        s.print(l.text + QLatin1Char(' '), false);
        s.print(l.text);
    }
}

PdfFile::Status PrintLines(const QString& path, const QList<Line>& lines)
{
    PdfFile pdf(path);
    return pdf.print([&](PrintSurface& s) {
        DrawLines(s, lines);
        return PrintOutcome::Printed;
    });
}

} // namespace

class TestPdfSurface : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shapedWidthIsTheMeasuredWidth_data();
    void shapedWidthIsTheMeasuredWidth();
    void wordsStandWhereTheyAreMeasured();
    void fontsAreEmbeddedAsTaggedSubsets();
    void subsetKeepsEveryGlyph();
    void sameDocumentSameFile();
    void faceThatMayNotBeEmbeddedIsNot();
    void faceWithoutTrueTypeOutlinesIsDrawn();
    void previewSurfaceDrawsTheSame();
};

void TestPdfSurface::shapedWidthIsTheMeasuredWidth_data()
{
    QTest::addColumn<PrintFont>("font");
    QTest::addColumn<QString>("text");
    const PrintFont arial = Font(QStringLiteral("Arial"), 10);
    QTest::newRow("plain") << arial << QStringLiteral("Notiz: Kunde seit 1998");
    QTest::newRow("trailing blanks") << arial << QStringLiteral("Tel.:   ");
    QTest::newRow("leading blank") << arial << QStringLiteral(" 17");
    QTest::newRow("tab") << arial << QStringLiteral("Firma\tGmbH");
    QTest::newRow("umlauts") << arial << QStringLiteral("Brückenstraße Ä ö ü ß € ¦");
    QTest::newRow("combining accent") << arial << QStringLiteral("Rene\u0301");
    QTest::newRow("fallback font") << arial << QStringLiteral("Smile \u263a \u2603 \u4e2d");
    QTest::newRow("footer size") << Font(QStringLiteral("Arial"), 7)
                                 << QStringLiteral("Vennacor KUNDEN.WDB ¦ 01.03.2024");
    QTest::newRow("times bold italic") << Font(QStringLiteral("Times New Roman"), 12, true, true)
                                       << QStringLiteral("Sehr geehrte Frau Öztürk,");
}

void TestPdfSurface::shapedWidthIsTheMeasuredWidth()
{
    QFETCH(PrintFont, font);
    QFETCH(QString, text);
    const QFont qfont = PainterSurface::QtFont(font);
    const ShapedLine line = ShapeLine(qfont, text);
    QCOMPARE(line.width, QFontMetricsF(qfont).horizontalAdvance(text));
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : line.runs)
        glyphs += run.glyphIndexes().size();
    QVERIFY(glyphs > 0);
}

void TestPdfSurface::wordsStandWhereTheyAreMeasured()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("words.pdf"));
    // Twice on its line, within the sheet: 110 glyphs for the positions to drift over.
    const QString longText = QStringLiteral("Hannoversche Straße 117a Wolfenbüttel Telefon 05331/123456");
    const QList<Line> lines = {
        {Font(QStringLiteral("Arial"), 10), QStringLiteral("Praxis Dr. Jäger")},
        {Font(QStringLiteral("Arial"), 7), QStringLiteral("Vennacor KUNDEN.WDB ¦ 01.03.2024")},
        {Font(QStringLiteral("Times New Roman"), 12, true), QStringLiteral("Sehr geehrter Herr Ølstad,")},
        {Font(QStringLiteral("Arial"), 10, false, true), QStringLiteral("Gisela Eßer")},
        {Font(QStringLiteral("Arial"), 8), longText},
        // Glyphs the font shapes from several characters read back as those.
        {Font(QStringLiteral("Arial"), 10), QStringLiteral("Schifffahrt Profi flott Pfiffig")},
        {Font(QStringLiteral("DejaVu Serif"), 10), QStringLiteral("Schifffahrt Profi flott Pfiffig")},
        {Font(QStringLiteral("DejaVu Sans"), 10, true), QStringLiteral("Schifffahrt Profi flott Pfiffig")},
    };
    QCOMPARE(PrintLines(pdf, lines), PdfFile::Status::Written);
    const QList<PdfPage> pages = PdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    const PdfPage& words = pages.first();

    // Where every word of the lines must begin: the line's x plus the
    // measured advance of what stands before it.
    qsizetype next = 0;
    double top = 1000;
    for (const Line& l : lines) {
        const QFontMetricsF m(PainterSurface::QtFont(l.font));
        const QString whole = l.text + QLatin1Char(' ') + l.text;
        const QStringList parts = whole.split(QLatin1Char(' '));
        qsizetype at = 0;
        for (const QString& part : parts) {
            QVERIFY2(next < words.size(), qPrintable(part));
            const PdfWord& w = words.at(next++);
            QCOMPARE(w.text, part);
            // The second copy starts after the first's measured width.
            const double x = 1000 + m.horizontalAdvance(whole.left(at));
            // Two thousandths of the size at most (0.48 twip at 12 pt).
            QVERIFY2(std::abs(w.x0 - x) < 0.5, qPrintable(QStringLiteral("%1: %2 for %3").arg(part).arg(w.x0).arg(x)));
            QVERIFY2(w.y0 >= top - 1 && w.y1 <= top + m.lineSpacing() + 1, qPrintable(part));
            at += part.size() + 1;
        }
        top += m.lineSpacing();
    }
    QCOMPARE(next, words.size());
}

void TestPdfSurface::fontsAreEmbeddedAsTaggedSubsets()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("fonts.pdf"));
    QCOMPARE(PrintLines(pdf, {{Font(QStringLiteral("Arial"), 10), QStringLiteral("Adressenliste")},
                              {Font(QStringLiteral("Arial"), 10, true), QStringLiteral("Fett")},
                              {Font(QStringLiteral("Times New Roman"), 11), QStringLiteral("Serienbrief")}}),
             PdfFile::Status::Written);
    const Tool fonts = Run(QStringLiteral("pdffonts"), {pdf});
    QCOMPARE(fonts.exitCode, 0);
    QCOMPARE(fonts.err, QByteArray());
    // name, type, encoding, emb, sub, uni, object number, generation
    const QRegularExpression row(
        QStringLiteral("^([A-Z]{6})\\+(\\S+)\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes"));
    QStringList names;
    const QList<QByteArray> rows = fonts.out.split('\n');
    for (qsizetype i = 2; i < rows.size(); ++i) {
        if (rows[i].isEmpty())
            continue;
        const QRegularExpressionMatch m = row.match(QString::fromLatin1(rows[i]));
        QVERIFY2(m.hasMatch(), rows[i].constData());
        names << m.captured(2);
    }
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("LiberationSans"), QStringLiteral("LiberationSans-Bold"),
                                 QStringLiteral("LiberationSerif")}));

    // Every poppler tool reads the file without a word of complaint.
    const Tool text = Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QCOMPARE(text.err, QByteArray());
    QCOMPARE(QString::fromUtf8(text.out).simplified(), QStringLiteral("Adressenliste Adressenliste Fett Fett "
                                                                      "Serienbrief Serienbrief"));
    const Tool render = Run(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("p"))});
    QCOMPARE(render.exitCode, 0);
    QCOMPARE(render.err, QByteArray());
}

namespace {

// The streams of a PDF file whose dictionary contains key, uncompressed.
QList<QByteArray> Streams(const QByteArray& pdf, const QByteArray& key)
{
    QList<QByteArray> out;
    const QRegularExpression stream(QStringLiteral("<<([^>]*)/Length (\\d+) >>\nstream\n"));
    const QString text = QString::fromLatin1(pdf);
    for (auto it = stream.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).contains(QLatin1String(key)))
            continue;
        const QByteArray packed = pdf.mid(m.capturedEnd(), m.captured(2).toInt());
        // qUncompress wants the length first: a guess it grows from.
        QByteArray prefixed(4, '\0');
        prefixed[1] = 0x01;
        out << qUncompress(prefixed + packed);
    }
    return out;
}

} // namespace

void TestPdfSurface::subsetKeepsEveryGlyph()
{
    // The subset read back through FreeType has, under each code, the glyph
    // of the character that code stands for: the same outline, the same
    // advance (composites such as ä and Ø with their parts renumbered).
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("subset.pdf"));
    const QString text = QStringLiteral("Jäger Ølstad Brückenstraße € ¦ 0123456789 Áé ñ");
    QCOMPARE(PrintLines(pdf, {{Font(QStringLiteral("Arial"), 10), text}}), PdfFile::Status::Written);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> fonts = Streams(bytes, "/Length1");
    const QList<QByteArray> maps = Streams(bytes, "");
    QCOMPARE(fonts.size(), 1);
    const QRawFont subset(fonts.first(), 200);
    QVERIFY(subset.isValid());
    QFont arial = PainterSurface::QtFont(Font(QStringLiteral("Arial"), 10));
    const QRawFont original = QRawFont::fromFont(arial);

    QString cmap;
    for (const QByteArray& m : maps)
        if (m.contains("beginbfchar"))
            cmap = QString::fromLatin1(m);
    const QRegularExpression entry(QStringLiteral("<([0-9A-F]{4})> <([0-9A-F]{4})>"));
    QSet<QChar> seen;
    for (auto it = entry.globalMatch(cmap); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const quint32 code = m.captured(1).toUInt(nullptr, 16);
        const QChar ch(char16_t(m.captured(2).toUInt(nullptr, 16)));
        seen.insert(ch);
        const quint32 glyph = original.glyphIndexesForString(QString(ch)).value(0);
        QCOMPARE(subset.pathForGlyph(code), original.pathForGlyph(glyph));
        QCOMPARE(subset.advancesForGlyphIndexes(QList<quint32>{code}),
                 original.advancesForGlyphIndexes(QList<quint32>{glyph}));
    }
    for (const QChar c : text)
        QVERIFY2(seen.contains(c), qPrintable(QString(c)));
}

void TestPdfSurface::sameDocumentSameFile()
{
    qputenv("SOURCE_DATE_EPOCH", "1709251200");
    QTemporaryDir dir;
    const QList<Line> lines = {{Font(QStringLiteral("Arial"), 10), QStringLiteral("Eins zwei drei")},
                               {Font(QStringLiteral("Times New Roman"), 10), QStringLiteral("\u263a vier")}};
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    const QString b = dir.filePath(QStringLiteral("b.pdf"));
    QCOMPARE(PrintLines(a, lines), PdfFile::Status::Written);
    QCOMPARE(PrintLines(b, lines), PdfFile::Status::Written);
    qunsetenv("SOURCE_DATE_EPOCH");
    QFile fa(a), fb(b);
    QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    const QByteArray bytes = fa.readAll();
    QVERIFY(bytes.contains("/CreationDate (D:20240301000000Z)"));
    QVERIFY(bytes == fb.readAll());
}

void TestPdfSurface::faceThatMayNotBeEmbeddedIsNot()
{
    QFile file(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("Liberation Sans is not installed here (fonts-liberation2)");
    QByteArray data = file.readAll();
    QVERIFY(PdfFontFace(QRawFont(data, 200)).embeddable());

    // fsType in the OS/2 table (offset 8): 2 is a restricted licence, bit 9
    // allows bitmaps only.
    const quint16 tables = quint16(uchar(data[4]) << 8 | uchar(data[5]));
    qsizetype os2 = -1;
    for (quint16 i = 0; i < tables; ++i)
        if (data.mid(12 + i * 16, 4) == "OS/2")
            os2 = qsizetype(qFromBigEndian<quint32>(data.constData() + 12 + i * 16 + 8));
    QVERIFY(os2 > 0);
    for (const quint16 fsType : {quint16(0x0002), quint16(0x0200)}) {
        QByteArray restricted = data;
        restricted[os2 + 8] = char(fsType >> 8);
        restricted[os2 + 9] = char(fsType & 0xff);
        const QRawFont raw(restricted, 200);
        QVERIFY(raw.isValid());
        QVERIFY2(!PdfFontFace(raw).embeddable(), qPrintable(QString::number(fsType, 16)));
    }
}

void TestPdfSurface::faceWithoutTrueTypeOutlinesIsDrawn()
{
    // A PostScript-outline face (CFF) cannot go into a TrueType subset: its
    // glyphs are drawn as filled outlines, no font is embedded for it.
    const QString family = QStringLiteral("URW Gothic");
    QFont probe(family);
    probe.setPixelSize(200);
    const QRawFont raw = QRawFont::fromFont(probe);
    if (raw.familyName() != family || !raw.fontTable("glyf").isEmpty())
        QSKIP("no face with PostScript outlines installed (fonts-urw-base35)");
    QVERIFY(!PdfFontFace(raw).embeddable());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("outlines.pdf"));
    QCOMPARE(PrintLines(pdf, {{Font(family, 40), QStringLiteral("HHHH")}}), PdfFile::Status::Written);
    const Tool fonts = Run(QStringLiteral("pdffonts"), {pdf});
    QCOMPARE(fonts.err, QByteArray());
    QCOMPARE(fonts.out.count('\n'), 2); // the heading only
    const Tool render = Run(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                             QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("p"))});
    QCOMPARE(render.err, QByteArray());
    QImage page(dir.filePath(QStringLiteral("p.png")));
    QVERIFY(!page.isNull());
    // The letters stand from 1000 twips (50 pt) on, 40 pt high: dark there.
    int dark = 0;
    for (int y = 50; y < 100; ++y)
        for (int x = 50; x < 250; ++x)
            dark += qGray(page.pixel(x, y)) < 128;
    QVERIFY2(dark > 500, qPrintable(QString::number(dark)));
}

void TestPdfSurface::previewSurfaceDrawsTheSame()
{
    // The preview's surface (a painter, here on Qt's own PDF writer) draws
    // the same shaped lines where the PDF surface draws them.
    PrintFont underlined = Font(QStringLiteral("Arial"), 10);
    underlined.underline = true;
    PrintFont struck = Font(QStringLiteral("Times New Roman"), 11, true);
    struck.strikethrough = true;
    const QList<Line> lines = {{Font(QStringLiteral("Arial"), 10), QStringLiteral("Praxis Dr. Jäger")},
                               {underlined, QStringLiteral("Unterstrichen Brückenstraße")},
                               {struck, QStringLiteral("Durchgestrichen 29304")},
                               {Font(QStringLiteral("Arial"), 7, false, true), QStringLiteral("¦ 01.03.2024")}};
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    const QString painted = dir.filePath(QStringLiteral("painted.pdf"));
    QCOMPARE(PrintLines(ours, lines), PdfFile::Status::Written);
    {
        QPdfWriter writer(painted);
        writer.setResolution(1200);
        QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
        layout.setMinimumMargins(QMarginsF());
        writer.setPageLayout(layout);
        PainterSurface surface(&writer);
        DrawLines(surface, lines);
        surface.endDoc();
        QVERIFY(!surface.failed());
    }
    const QList<PdfPage> a = PdfPages(ours);
    const QList<PdfPage> b = PdfPages(painted);
    QCOMPARE(a.size(), 1);
    QCOMPARE(b.size(), 1);
    QCOMPARE(a.first().size(), b.first().size());
    for (qsizetype i = 0; i < a.first().size(); ++i) {
        const PdfWord& w = a.first().at(i);
        const PdfWord& v = b.first().at(i);
        QCOMPARE(w.text, v.text);
        QVERIFY2(std::abs(w.x0 - v.x0) < 0.25 && std::abs(w.x1 - v.x1) < 0.25 && std::abs(w.y0 - v.y0) < 0.25,
                 qPrintable(w.text));
    }
}

QTEST_MAIN(TestPdfSurface)
#include "tst_pdfsurface.moc"
