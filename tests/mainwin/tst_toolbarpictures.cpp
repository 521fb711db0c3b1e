// The toolbar button faces and the scheme colours.

#include "ToolbarPictures.h"

#include <QImage>
#include <QSet>
#include <QTest>

#include <cmath>

namespace {

QImage imageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Mean colour of the ring of pixels just inside the face's outline, where
// the face shows around the symbol.
QColor edgeColour(const QImage& image)
{
    long r = 0, g = 0, b = 0, n = 0;
    const int last = image.width() - 2;
    for (int y = 1; y <= last; ++y)
        for (int x = 1; x <= last; ++x)
            if (x == 1 || y == 1 || x == last || y == last) {
                const QColor c = image.pixelColor(x, y);
                r += c.red(), g += c.green(), b += c.blue(), ++n;
            }
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Relative luminance as used for text contrast (0 black .. 1 white).
double luminance(const QColor& c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

} // namespace

class TestToolbarPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFaceIsAPicture_data();
    void everyFaceIsAPicture();
    void buttonsCanBeToldApart();
    void buttonOutsideTheToolbarHasNoPicture();
    void segmentRowsAlternateAndKeepBlackTextReadable();
};

void TestToolbarPictures::everyFaceIsAPicture_data()
{
    QTest::addColumn<int>("button");
    for (int b = 0; b < kToolbarButtonCount; ++b)
        QTest::addRow("button %d", b) << b;
}

// Each face is 32 × 32, drawn (not one flat colour), follows the scheme, and
// the pressed face differs from the raised one.
void TestToolbarPictures::everyFaceIsAPicture()
{
    QFETCH(int, button);
    const QImage red = imageOf(ToolbarPicture(button, ColourScheme::Red));
    const QImage blue = imageOf(ToolbarPicture(button, ColourScheme::Blue));
    const QImage redPressed = imageOf(ToolbarPicturePressed(button, ColourScheme::Red));
    const QImage bluePressed = imageOf(ToolbarPicturePressed(button, ColourScheme::Blue));

    for (const QImage* image : {&red, &blue, &redPressed, &bluePressed}) {
        QCOMPARE(image->size(), QSize(32, 32));
        QVERIFY2(distinctColours(*image) > 20, "face is (nearly) a single flat colour");
    }
    QVERIFY(red != blue);
    QVERIFY(redPressed != bluePressed);
    QVERIFY(red != redPressed);

    // The face takes the scheme's colour: round the edge, red dominates on
    // the red face and blue on the blue one.
    const QColor redEdge = edgeColour(red);
    const QColor blueEdge = edgeColour(blue);
    QVERIFY2(redEdge.red() > redEdge.blue() + 40, qPrintable(redEdge.name()));
    QVERIFY2(blueEdge.blue() > blueEdge.red() + 40, qPrintable(blueEdge.name()));
}

// No two buttons share a symbol.
void TestToolbarPictures::buttonsCanBeToldApart()
{
    for (ColourScheme scheme : {ColourScheme::Red, ColourScheme::Blue}) {
        QList<QImage> faces;
        for (int b = 0; b < kToolbarButtonCount; ++b)
            faces << imageOf(ToolbarPicture(b, scheme));
        for (int a = 0; a < kToolbarButtonCount; ++a)
            for (int b = a + 1; b < kToolbarButtonCount; ++b)
                QVERIFY2(faces[a] != faces[b],
                         qPrintable(QStringLiteral("buttons %1 and %2 look the same").arg(a).arg(b)));
    }
}

void TestToolbarPictures::buttonOutsideTheToolbarHasNoPicture()
{
    QVERIFY(ToolbarPicture(-1, ColourScheme::Red).isNull());
    QVERIFY(ToolbarPicture(kToolbarButtonCount, ColourScheme::Blue).isNull());
    QVERIFY(ToolbarPicturePressed(kToolbarButtonCount, ColourScheme::Red).isNull());
}

void TestToolbarPictures::segmentRowsAlternateAndKeepBlackTextReadable()
{
    for (ColourScheme scheme : {ColourScheme::Red, ColourScheme::Blue}) {
        for (int row = 0; row < 15; ++row) {
            const SegmentColours c = SegmentBoxColours(scheme, row);
            // Even rows light, odd rows dark, the text always in the other colour.
            QCOMPARE(c.background, row % 2 == 0 ? SchemeLight() : SchemeDark(scheme));
            QCOMPARE(c.text, row % 2 == 0 ? SchemeDark(scheme) : SchemeLight());
            const double hi = std::max(luminance(c.background), luminance(c.text));
            const double lo = std::min(luminance(c.background), luminance(c.text));
            QVERIFY2((hi + 0.05) / (lo + 0.05) >= 7.0, qPrintable(c.background.name()));
        }
    }
    QVERIFY(SchemeDark(ColourScheme::Red) != SchemeDark(ColourScheme::Blue));
    QVERIFY(SchemeBackdrop(ColourScheme::Red) != SchemeBackdrop(ColourScheme::Blue));
}

QTEST_MAIN(TestToolbarPictures)
#include "tst_toolbarpictures.moc"
