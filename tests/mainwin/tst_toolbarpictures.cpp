// The toolbar button faces and the scheme colours, as pictures and as the
// main window shows them.

#include "MainWindowFixture.h"
#include "PictureButton.h"
#include "ToolbarPictures.h"

#include <QAction>
#include <QImage>
#include <QListView>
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

double contrast(const QColor& a, const QColor& b)
{
    const double hi = std::max(luminance(a), luminance(b));
    const double lo = std::min(luminance(a), luminance(b));
    return (hi + 0.05) / (lo + 0.05);
}

// The colours of the two schemes as the program has always shown them.
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kDarkRed(0x80, 0x00, 0x00);
const QColor kDarkBlue(0x00, 0x00, 0x40);

// A pixel of the box's rectangle close to colour (text is drawn smoothed).
bool HasPixelNear(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                60)
                return true;
        }
    return false;
}

QRect InWindow(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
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
    void schemeFromSettings_data();
    void schemeFromSettings();
    void segmentBoxesStandOut_data();
    void segmentBoxesStandOut();
    void facesFillTheirButtons();
};

void TestToolbarPictures::everyFaceIsAPicture_data()
{
    QTest::addColumn<int>("button");
    for (int b = 0; b < kToolbarButtonCount; ++b)
        QTest::addRow("button %d", b) << b;
}

// Each face is 585 twips square, drawn (not one flat colour), follows the scheme, and
// the pressed face differs from the raised one.
void TestToolbarPictures::everyFaceIsAPicture()
{
    QFETCH(int, button);
    const QImage red = imageOf(ToolbarPicture(button, ColourScheme::Red));
    const QImage blue = imageOf(ToolbarPicture(button, ColourScheme::Blue));
    const QImage redPressed = imageOf(ToolbarPicturePressed(button, ColourScheme::Red));
    const QImage bluePressed = imageOf(ToolbarPicturePressed(button, ColourScheme::Blue));

    for (const QImage* image : {&red, &blue, &redPressed, &bluePressed}) {
        QCOMPARE(image->size(), QSize(39, 39));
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

void TestToolbarPictures::schemeFromSettings_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("blue");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("0") << QByteArray("Farbkonstellation=0") << false;
    QTest::newRow("-1") << QByteArray("Farbkonstellation=-1") << false;
    QTest::newRow("not a number") << QByteArray("Farbkonstellation=blau") << false;
    QTest::newRow("1") << QByteArray("Farbkonstellation=1") << true;
    QTest::newRow("2") << QByteArray("Farbkonstellation=2") << true;
}

// Only a value above 0 chooses blue.
void TestToolbarPictures::schemeFromSettings()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, blue);
    Program p;
    QVERIFY(TestFiles::Write(p.path(ProgramName() + QStringLiteral(".INI")), "[Optionen]\n" + line + "\n"));
    QVERIFY(p.start(QString()));
    QCOMPARE(p.window->scheme(), blue ? ColourScheme::Blue : ColourScheme::Red);
    QCOMPARE(p.find<QAction>(QStringLiteral("M_FarbeBlau"))->isChecked(), blue);
    QCOMPARE(p.find<QAction>(QStringLiteral("M_FarbeRot"))->isChecked(), !blue);
}

void TestToolbarPictures::segmentBoxesStandOut_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("otherItem");
    QTest::addColumn<QColor>("dark");
    QTest::newRow("red") << QStringLiteral("M_FarbeRot") << QStringLiteral("M_FarbeBlau") << kDarkRed;
    QTest::newRow("blue") << QStringLiteral("M_FarbeBlau") << QStringLiteral("M_FarbeRot") << kDarkBlue;
}

// Each segment box, as drawn: rows alternate between yellow and the scheme's
// dark colour, the text in the other one, and every box has a frame that
// stands out from the backdrop around it (a dark box on a dark backdrop would
// vanish). The other scheme was shown first, so nothing of it may remain.
void TestToolbarPictures::segmentBoxesStandOut()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, otherItem);
    QFETCH(QColor, dark);
    Program p;
    QVERIFY(p.startOn(TestFiles::Records({TestFiles::Person(QStringLiteral("Albers"))})));
    p.find<QAction>(otherItem)->trigger();
    p.find<QAction>(menuItem)->trigger();
    for (int i = 0; i < 15; ++i)
        p.box(AdrSeg(i))->setText(QStringLiteral("MMMMMMMM"));
    const QImage shot = p.window->grab().toImage().convertToFormat(QImage::Format_RGB32);

    for (int i = 0; i < 15; ++i) {
        const QRect r = InWindow(p.box(AdrSeg(i)));
        const QColor fill = i % 2 == 0 ? kYellow : dark;
        const QColor text = i % 2 == 0 ? dark : kYellow;
        const int middle = r.center().y();
        const QString row = QStringLiteral("row %1").arg(i);
        // The right end of the box holds no text: the fill.
        QCOMPARE(shot.pixelColor(r.right() - 4, middle), fill);
        QVERIFY2(HasPixelNear(shot, r.adjusted(2, 2, -r.width() / 2, -2), text), qPrintable(row));
        // Frame against the backdrop just outside the box, left and right.
        for (const auto& [edge, outside] : {std::pair{r.right(), r.right() + 3}, std::pair{r.left(), r.left() - 2}}) {
            const double c = contrast(shot.pixelColor(edge, middle), shot.pixelColor(outside, middle));
            QVERIFY2(c >= 3.0, qPrintable(row + QStringLiteral(": frame contrast %1").arg(c)));
        }
    }
    auto* list = p.find<QListView>(QStringLiteral("LstHilfsListe"));
    QCOMPARE(list->palette().color(QPalette::Base), kYellow);
    QCOMPARE(list->palette().color(QPalette::Text), dark);
}

// Sixteen faces of 585 twips side by side: each button is its face, inside
// the window and above the panels, and the face reaches every edge of it.
void TestToolbarPictures::facesFillTheirButtons()
{
    Program p;
    QVERIFY(p.start(QString()));
    const QImage shot = p.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inside = InWindow(p.window->centralWidget());
    const int panelsTop = InWindow(p.find<QWidget>(QStringLiteral("PicArea_0"))).top();
    QRect previous;
    for (int i = 0; i < kToolbarButtonCount; ++i) {
        auto* button = p.find<PictureButton>(QStringLiteral("BefMenueSymbol_%1").arg(i));
        const QRect r = InWindow(button);
        QCOMPARE(r.size(), QSize(39, 39));
        QVERIFY(inside.contains(r));
        QVERIFY(r.bottom() < panelsTop);
        QVERIFY(previous.isNull() || previous.right() < r.left());
        previous = r;
        // Where the backdrop shows: just below the button.
        const QColor backdrop = shot.pixelColor(r.center().x(), r.bottom() + 1);
        for (const QPoint& edge : {QPoint(r.left(), r.center().y()), QPoint(r.right(), r.center().y()),
                                   QPoint(r.center().x(), r.top()), QPoint(r.center().x(), r.bottom())})
            QVERIFY2(shot.pixelColor(edge) != backdrop, qPrintable(QStringLiteral("button %1").arg(i)));
    }
}

QTEST_MAIN(TestToolbarPictures)
#include "tst_toolbarpictures.moc"
