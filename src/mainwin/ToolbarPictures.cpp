#include "ToolbarPictures.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <numbers>

namespace {

// Colours of the symbols; they are the same on both schemes.
namespace Ink {
const QColor outline(0x1e, 0x1e, 0x26);
const QColor paper(0xfd, 0xfd, 0xf8);
const QColor paperShade(0xd8, 0xd8, 0xcc);
const QColor rule(0x8a, 0x94, 0xa8);
const QColor gold(0xf7, 0xc6, 0x30);
const QColor goldDark(0xa8, 0x76, 0x08);
const QColor green(0x46, 0xc8, 0x4c);
const QColor red(0xe3, 0x2b, 0x2b);
const QColor folder(0xf8, 0xcf, 0x5f);
const QColor folderBack(0xd9, 0x9a, 0x26);
const QColor metal(0xd4, 0xd7, 0xde);
const QColor metalDark(0x86, 0x8b, 0x96);
const QColor glass(0xb4, 0xdd, 0xf7);
const QColor accent(0x2a, 0x68, 0xc8);
const QColor label(0xff, 0xf0, 0xa8);
const QColor wood(0xb0, 0x6a, 0x2c);
const QColor woodDark(0x6e, 0x3c, 0x14);
const QColor doorway(0x26, 0x18, 0x10);
} // namespace Ink

// ---------------------------------------------------------------- helpers

QPen outlinePen(qreal width = 1.0, const QColor& colour = Ink::outline)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// Fills `path` with `fill` and draws a thin dark outline round it.
void outlined(QPainter& p, const QPainterPath& path, const QBrush& fill)
{
    p.setPen(outlinePen());
    p.setBrush(fill);
    p.drawPath(path);
}

QPainterPath rectPath(const QRectF& r, qreal radius = 0)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(r, radius, radius);
    else
        path.addRect(r);
    return path;
}

QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QLinearGradient verticalShade(const QRectF& r, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A line of text on a sheet or card: a short grey bar, put on a pixel row so
// that it stays sharp.
void textLine(QPainter& p, qreal x1, qreal x2, qreal y, const QColor& colour = Ink::rule)
{
    p.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::FlatCap));
    const qreal row = std::floor(y) + 0.5;
    p.drawLine(QPointF(std::round(x1), row), QPointF(std::round(x2), row));
}

// Text as a filled shape, centred in `box` by its ink, not its
// font metrics, so that the result does not depend on the font found.
enum class Face { Sans, Serif };

void glyph(QPainter& p, const QString& text, const QRectF& box, const QColor& fill, Face face = Face::Sans)
{
    QFont font;
    const bool serif = face == Face::Serif;
    font.setFamilies(
        serif ? QStringList{QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"),
                            QStringLiteral("Times New Roman")}
              : QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    font.setStyleHint(serif ? QFont::Serif : QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(100);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF ink = path.boundingRect();
    if (ink.isEmpty())
        return;
    const qreal scale = std::min(box.width() / ink.width(), box.height() / ink.height());
    QTransform t;
    t.translate(box.center().x(), box.center().y());
    t.scale(scale, scale);
    t.translate(-ink.center().x(), -ink.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(t.map(path));
}

// A sheet of paper with a folded corner at the top right.
void sheet(QPainter& p, const QRectF& r, qreal fold = 4)
{
    outlined(
        p,
        polygonPath(
            {r.topLeft(), {r.right() - fold, r.top()}, {r.right(), r.top() + fold}, r.bottomRight(), r.bottomLeft()}),
        verticalShade(r, Ink::paper, Ink::paperShade));
    outlined(
        p, polygonPath({{r.right() - fold, r.top()}, {r.right() - fold, r.top() + fold}, {r.right(), r.top() + fold}}),
        Ink::paperShade);
}

// A database drum: a cylinder with two bands.
void drum(QPainter& p, const QRectF& r)
{
    const qreal e = r.width() * 0.38; // height of the end ellipses
    const QRectF top(r.left(), r.top(), r.width(), e);
    const QRectF bottom(r.left(), r.bottom() - e, r.width(), e);

    QPainterPath body;
    body.moveTo(r.left(), top.center().y());
    body.lineTo(r.left(), bottom.center().y());
    body.arcTo(bottom, 180, 180);
    body.lineTo(r.right(), top.center().y());
    body.arcTo(top, 0, 180);
    body.closeSubpath();
    QLinearGradient side(r.topLeft(), r.topRight());
    side.setColorAt(0.0, QColor(0xc8, 0xcc, 0xd6));
    side.setColorAt(0.3, Ink::paper);
    side.setColorAt(1.0, QColor(0x9c, 0xa2, 0xb0));
    outlined(p, body, side);

    // Bands between the ends.
    p.setPen(outlinePen(1.0, QColor(0x50, 0x56, 0x66)));
    p.setBrush(Qt::NoBrush);
    const qreal span = bottom.center().y() - top.center().y();
    for (qreal f : {1.0 / 3, 2.0 / 3}) {
        QPainterPath band;
        const QRectF ring = top.translated(0, span * f);
        band.moveTo(ring.left(), ring.center().y());
        band.arcTo(ring, 180, 180);
        p.drawPath(band);
    }

    QPainterPath lid;
    lid.addEllipse(top);
    outlined(p, lid, verticalShade(top, Ink::paper, QColor(0xe4, 0xe6, 0xec)));
}

QPainterPath starPath(const QPointF& c, qreal outer, qreal inner, int points = 5)
{
    QPainterPath path;
    for (int k = 0; k < 2 * points; ++k) {
        const qreal r = (k % 2 == 0) ? outer : inner;
        const qreal a = -std::numbers::pi / 2 + k * std::numbers::pi / points;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (k == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

void star(QPainter& p, const QPointF& c, qreal outer)
{
    p.setPen(outlinePen(1.0, Ink::goldDark));
    p.setBrush(Ink::gold);
    p.drawPath(starPath(c, outer, outer * 0.45));
}

// A plus sign of arm length `arm` around `c`, green with a dark outline.
void plusBadge(QPainter& p, const QPointF& c, qreal arm, qreal thickness = 3.5)
{
    const qreal h = thickness / 2;
    const QPainterPath across = rectPath(QRectF(c.x() - arm, c.y() - h, 2 * arm, thickness));
    const QPainterPath upright = rectPath(QRectF(c.x() - h, c.y() - arm, thickness, 2 * arm));
    outlined(p, across.united(upright), Ink::green);
}

// A diagonal cross, red with a white rim so that it stands out on red faces.
void crossBadge(QPainter& p, const QPointF& c, qreal arm)
{
    const QLineF a(c.x() - arm, c.y() - arm, c.x() + arm, c.y() + arm);
    const QLineF b(c.x() - arm, c.y() + arm, c.x() + arm, c.y() - arm);
    for (const auto& [colour, width] :
         {std::pair{Ink::outline, 6.5}, std::pair{Ink::paper, 5.0}, std::pair{Ink::red, 3.2}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a);
        p.drawLine(b);
    }
}

// A thick arrow from `from` to `to`.
void arrow(QPainter& p, const QPointF& from, const QPointF& to, qreal shaft, qreal head, const QColor& fill)
{
    const QLineF line(from, to);
    const qreal len = line.length();
    const qreal headLen = head * 0.85;
    // Built pointing along +x, then turned and moved into place.
    QPainterPath path = polygonPath({{0, -shaft / 2},
                                     {len - headLen, -shaft / 2},
                                     {len - headLen, -head / 2},
                                     {len, 0},
                                     {len - headLen, head / 2},
                                     {len - headLen, shaft / 2},
                                     {0, shaft / 2}});
    QTransform t;
    t.translate(from.x(), from.y());
    t.rotate(-line.angle());
    outlined(p, t.map(path), fill);
}

// An address card; `filled` adds a person and lines of text.
void card(QPainter& p, const QRectF& r, bool filled)
{
    outlined(p, rectPath(r, 1.5), verticalShade(r, Ink::paper, Ink::paperShade));
    // The coloured rule along the top of an index card.
    textLine(p, r.left() + 2, r.right() - 2, r.top() + 3, Ink::red);
    if (!filled)
        return;
    const qreal unit = r.height() / 14.0;
    const QPointF head(r.left() + 5 * unit, r.top() + 6.5 * unit);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::accent);
    p.drawEllipse(head, 1.9 * unit, 1.9 * unit);
    QPainterPath shoulders;
    const QRectF torso(head.x() - 3.4 * unit, head.y() + 2.3 * unit, 6.8 * unit, 6 * unit);
    shoulders.moveTo(torso.left(), r.bottom() - 2 * unit);
    shoulders.arcTo(torso, 180, -180);
    shoulders.lineTo(torso.right(), r.bottom() - 2 * unit);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    const qreal x1 = r.left() + 10 * unit;
    const qreal x2 = r.right() - 2.5;
    for (int k = 0; k < 3; ++k)
        textLine(p, x1, k == 2 ? (x1 + x2) / 2 : x2, r.top() + (6 + 2.6 * k) * unit);
}

// A printer whose paper comes out at the front; drawn into `r`.
void printer(QPainter& p, const QRectF& r)
{
    const qreal u = r.width() / 24.0;
    auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    auto box = [&](qreal x1, qreal y1, qreal x2, qreal y2) { return QRectF(at(x1, y1), at(x2, y2)); };
    // Paper fed in at the back.
    sheet(p, box(5, 0, 19, 10), 3 * u);
    // Body.
    const QRectF body = box(0, 8, 24, 19);
    outlined(p, rectPath(body, 2 * u), verticalShade(body, Ink::metal, Ink::metalDark));
    textLine(p, body.left() + 2 * u, body.right() - 2 * u, at(0, 15.5).y(), Ink::outline);
    p.setPen(outlinePen(0.8));
    p.setBrush(Ink::green);
    p.drawEllipse(at(20.5, 11.5), 1.3 * u, 1.3 * u);
    // Printed page at the front.
    const QRectF out = box(4, 14.5, 20, 24);
    outlined(p, rectPath(out), verticalShade(out, Ink::paper, Ink::paperShade));
    for (qreal y : {18.0, 20.5})
        textLine(p, out.left() + 2 * u, out.right() - 2 * u, at(0, y).y());
}

QPainterPath gearPath(const QPointF& c, qreal outer, int teeth)
{
    const qreal inner = outer * 0.74;
    const qreal step = 2 * std::numbers::pi / teeth;
    QPainterPath path;
    for (int k = 0; k < teeth; ++k) {
        const qreal a = k * step;
        // Each tooth: rise, top, fall, root — as fractions of one step.
        const std::array<std::pair<qreal, qreal>, 4> profile{
            {{-0.18, inner}, {-0.12, outer}, {0.12, outer}, {0.18, inner}}};
        for (const auto& [f, radius] : profile) {
            const QPointF pt(c.x() + radius * std::cos(a + f * step * 2), c.y() + radius * std::sin(a + f * step * 2));
            if (k == 0 && f == profile[0].first)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
    }
    path.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, outer * 0.3, outer * 0.3);
    return path.subtracted(hole);
}

// ---------------------------------------------------------------- symbols

void drawNewDatabase(QPainter& p)
{
    drum(p, QRectF(5.5, 7.5, 17, 20));
    star(p, QPointF(23.5, 9), 7);
}

void drawOpenDatabase(QPainter& p)
{
    // Back of the folder with its tab, a sheet inside, the front flap open.
    outlined(p, polygonPath({{3.5, 8.5}, {11.5, 8.5}, {13.5, 10.5}, {25.5, 10.5}, {25.5, 25.5}, {3.5, 25.5}}),
             verticalShade(QRectF(3, 8, 23, 18), Ink::folder, Ink::folderBack));
    sheet(p, QRectF(7.5, 5.5, 14, 13), 3);
    outlined(p, polygonPath({{8.5, 15.5}, {29.5, 15.5}, {25.5, 25.5}, {3.5, 25.5}}),
             verticalShade(QRectF(3, 15, 27, 11), QColor(0xff, 0xe2, 0x8a), Ink::folder));
}

void drawCopyDatabase(QPainter& p)
{
    drum(p, QRectF(3.5, 3.5, 15, 17));
    drum(p, QRectF(13.5, 11.5, 15, 17));
}

void drawSort(QPainter& p)
{
    glyph(p, QStringLiteral("A"), QRectF(3, 2.5, 13, 12.5), Ink::paper);
    glyph(p, QStringLiteral("Z"), QRectF(3, 17, 13, 12.5), Ink::paper);
    arrow(p, QPointF(23.5, 3.5), QPointF(23.5, 29), 4, 10, Ink::gold);
}

void drawInsertAddress(QPainter& p)
{
    card(p, QRectF(3.5, 6.5, 21, 15), false);
    plusBadge(p, QPointF(23.5, 22.5), 6.5, 4);
}

void drawCopyAddress(QPainter& p)
{
    card(p, QRectF(2.5, 4.5, 19, 14), true);
    card(p, QRectF(10.5, 13.5, 19, 14), true);
}

void drawDeleteAddress(QPainter& p)
{
    card(p, QRectF(2.5, 5.5, 22, 16), true);
    crossBadge(p, QPointF(23, 22.5), 5);
}

void drawPrint(QPainter& p)
{
    printer(p, QRectF(4, 4, 24, 24));
}

void drawSearch(QPainter& p)
{
    // Handle first, then the lens over its end.
    p.setPen(QPen(Ink::outline, 6.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(26.5, 26.5));
    p.setPen(QPen(Ink::wood, 4.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19.5, 19.5), QPointF(26.5, 26.5));

    const QPointF c(13, 13);
    QRadialGradient lens(c + QPointF(-2.5, -2.5), 9);
    lens.setColorAt(0, Qt::white);
    lens.setColorAt(1, Ink::glass);
    p.setPen(QPen(Ink::outline, 5.0));
    p.setBrush(lens);
    p.drawEllipse(c, 8, 8);
    p.setPen(QPen(Ink::metal, 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 8, 8);
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(c.x() - 5, c.y() - 5, 10, 10), 100 * 16, 70 * 16);
}

void drawExtraCharacters(QPainter& p)
{
    glyph(p, QString(QChar(0x03A9)), QRectF(2.5, 3, 19, 20), Ink::paper, Face::Serif);
    glyph(p, QString(QChar(0x00E4)), QRectF(18.5, 15, 11, 14), Ink::gold);
}

void drawOverview(QPainter& p)
{
    const QRectF table(3.5, 5.5, 25, 21);
    outlined(p, rectPath(table), Ink::paper);
    const qreal rowHeight = 4;
    const QRectF header(table.left(), table.top(), table.width(), 5);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::accent);
    p.drawRect(header.adjusted(0.5, 0.5, -0.5, 0));
    p.setPen(QPen(Ink::rule, 1.0));
    for (qreal y = header.bottom() + rowHeight; y < table.bottom() - 1; y += rowHeight)
        p.drawLine(QPointF(table.left(), y), QPointF(table.right(), y));
    for (qreal x : {table.left() + 9, table.left() + 17})
        p.drawLine(QPointF(x, header.bottom()), QPointF(x, table.bottom()));
    p.setPen(outlinePen());
    p.setBrush(Qt::NoBrush);
    p.drawRect(table);
    p.drawLine(QPointF(table.left(), header.bottom()), QPointF(table.right(), header.bottom()));
}

void drawLabels(QPainter& p)
{
    // A backing sheet with two columns of three labels; the corner of the
    // last one is turned up.
    const QRectF page(4.5, 2.5, 20, 27);
    outlined(p, rectPath(page), verticalShade(page, Ink::label, Ink::label.darker(115)));
    const QPen labelPen = outlinePen(1.0, Ink::goldDark);
    for (int k = 0; k < 6; ++k) {
        const QRectF l(page.left() + 2 + (k % 2) * 9, page.top() + 2 + (k / 2) * 9, 7, 6);
        p.setPen(labelPen);
        p.setBrush(Ink::paper);
        if (k < 5) {
            p.drawRoundedRect(l, 1, 1);
        } else {
            const qreal fold = 3;
            p.drawPath(polygonPath({l.topLeft(),
                                    l.topRight(),
                                    {l.right(), l.bottom() - fold},
                                    {l.right() - fold, l.bottom()},
                                    l.bottomLeft()}));
            p.setBrush(Ink::paperShade);
            p.drawPath(polygonPath({{l.right(), l.bottom() - fold},
                                    {l.right() - fold, l.bottom() - fold},
                                    {l.right() - fold, l.bottom()}}));
        }
        textLine(p, l.left() + 1.5, l.right() - 1.5, l.top() + 2);
        textLine(p, l.left() + 1.5, l.right() - (k < 5 ? 2.5 : 3.5), l.top() + 4);
    }
}

void drawFormLetter(QPainter& p)
{
    // The letter standing in the envelope.
    const QRectF letter(8.5, 3.5, 15, 16);
    outlined(p, rectPath(letter), Ink::paper);
    for (int k = 0; k < 3; ++k)
        textLine(p, letter.left() + 2.5, letter.right() - 2.5, letter.top() + 3.5 + 2.5 * k);

    const QRectF env(3.5, 12.5, 25, 15);
    const QPointF middle(env.center().x(), env.top() + 8.5);
    outlined(p, rectPath(env), verticalShade(env, Ink::paper, Ink::paperShade));
    p.setPen(outlinePen(1.0, Ink::metalDark));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({env.bottomLeft(), QPointF(13.5, 19.5)}));
    p.drawPolyline(QPolygonF({env.bottomRight(), QPointF(18.5, 19.5)}));
    outlined(p, polygonPath({env.topLeft(), middle, env.topRight()}),
             verticalShade(env, QColor(0xec, 0xec, 0xe2), Ink::paperShade));
    // The seal on the tip of the flap.
    p.setPen(outlinePen(1.0, Ink::red.darker(160)));
    p.setBrush(Ink::red);
    p.drawEllipse(middle, 2.2, 2.2);
}

void drawPrinterSetup(QPainter& p)
{
    printer(p, QRectF(2, 2, 20, 20));
    const QPointF c(22.5, 22.5);
    p.setPen(outlinePen());
    p.setBrush(verticalShade(QRectF(c.x() - 8, c.y() - 8, 16, 16), Ink::gold, Ink::goldDark));
    p.drawPath(gearPath(c, 7.5, 8));
}

void drawInformation(QPainter& p)
{
    const QPointF c(16, 16);
    QRadialGradient fill(c + QPointF(-3, -4), 14);
    fill.setColorAt(0, Ink::accent.lighter(150));
    fill.setColorAt(1, Ink::accent.darker(120));
    p.setPen(QPen(Ink::outline, 3.0));
    p.setBrush(fill);
    p.drawEllipse(c, 12, 12);
    p.setPen(QPen(Ink::paper, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 12, 12);

    QPainterPath letter;
    letter.addEllipse(QPointF(16, 9.5), 2.3, 2.3);
    letter.addPath(polygonPath({{12.5, 13},
                                {17.8, 13},
                                {17.8, 21.5},
                                {19.5, 21.5},
                                {19.5, 23.5},
                                {12.5, 23.5},
                                {12.5, 21.5},
                                {14.2, 21.5},
                                {14.2, 15},
                                {12.5, 15}}));
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::paper);
    p.drawPath(letter);
}

void drawQuit(QPainter& p)
{
    // The doorway, the door opened towards the viewer, the way out.
    const QRectF frame(6.5, 3.5, 14, 25);
    outlined(p, rectPath(frame), Ink::doorway);
    const QPainterPath door = polygonPath({{6.5, 3.5}, {13.5, 6.5}, {13.5, 30.5}, {6.5, 28.5}});
    outlined(p, door, verticalShade(frame, Ink::wood.lighter(125), Ink::woodDark));
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::gold);
    p.drawEllipse(QPointF(11.8, 18), 1.1, 1.3);
    arrow(p, QPointF(14, 16.5), QPointF(30, 16.5), 4.5, 11, Ink::green);
}

using SymbolPainter = void (*)(QPainter&);
constexpr std::array<SymbolPainter, kToolbarButtonCount> kSymbols{
    drawNewDatabase,   drawOpenDatabase,    drawCopyDatabase,  drawSort,
    drawInsertAddress, drawCopyAddress,     drawDeleteAddress, drawPrint,
    drawSearch,        drawExtraCharacters, drawOverview,      drawLabels,
    drawFormLetter,    drawPrinterSetup,    drawInformation,   drawQuit,
};

// ---------------------------------------------------------------- faces

struct SchemeColours {
    QColor backdrop;
    QColor face;
    QColor dark;
};

const SchemeColours& coloursOf(ColourScheme scheme)
{
    static const SchemeColours red{QColor(0x80, 0x00, 0x00), QColor(0xa8, 0x2c, 0x2c), QColor(0x80, 0x00, 0x00)};
    static const SchemeColours blue{QColor(0x14, 0x2c, 0x5c), QColor(0x3a, 0x62, 0xa6), QColor(0x00, 0x00, 0x40)};
    return scheme == ColourScheme::Red ? red : blue;
}

void paintFace(QPainter& p, ColourScheme scheme, bool pressed)
{
    const QColor base = SchemeButtonFace(scheme);
    const QRectF outer(0.5, 0.5, kToolbarPictureSize - 1, kToolbarPictureSize - 1);
    const QColor top = pressed ? base.darker(160) : base.lighter(140);
    const QColor bottom = pressed ? base.darker(120) : base.darker(135);
    p.setPen(QPen(base.darker(260), 1.0));
    p.setBrush(verticalShade(outer, top, bottom));
    p.drawRoundedRect(outer, 3, 3);

    // Bevel: light above and left, dark below and right; reversed when pressed.
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    const QColor light(255, 255, 255, 120);
    const QColor dark(0, 0, 0, 90);
    QPainterPath upperLeft;
    upperLeft.moveTo(inner.left(), inner.bottom() - 2);
    upperLeft.lineTo(inner.left(), inner.top() + 2);
    upperLeft.quadTo(inner.topLeft(), QPointF(inner.left() + 2, inner.top()));
    upperLeft.lineTo(inner.right() - 2, inner.top());
    QPainterPath lowerRight;
    lowerRight.moveTo(inner.right(), inner.top() + 2);
    lowerRight.lineTo(inner.right(), inner.bottom() - 2);
    lowerRight.quadTo(inner.bottomRight(), QPointF(inner.right() - 2, inner.bottom()));
    lowerRight.lineTo(inner.left() + 2, inner.bottom());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(pressed ? dark : light, 1.0));
    p.drawPath(upperLeft);
    p.setPen(QPen(pressed ? light : dark, 1.0));
    p.drawPath(lowerRight);
}

QImage symbolImage(int button)
{
    QImage image(kToolbarSymbolSize, kToolbarSymbolSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    kSymbols[button](p);
    return image;
}

// The symbol's shape in translucent black, for a soft drop shadow.
QImage shadowOf(const QImage& symbol)
{
    QImage shadow = symbol;
    QPainter p(&shadow);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shadow.rect(), QColor(0, 0, 0, 110));
    return shadow;
}

QPixmap buttonPicture(int button, ColourScheme scheme, bool pressed)
{
    if (button < 0 || button >= kToolbarButtonCount)
        return {};
    QImage image(kToolbarPictureSize, kToolbarPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintFace(p, scheme, pressed);
    const QImage symbol = symbolImage(button);
    // The symbol sits in the middle of the face, on whole pixels so that its
    // fine lines stay sharp.
    const int margin = (kToolbarPictureSize - kToolbarSymbolSize) / 2;
    const QPoint offset = QPoint(margin, margin) + (pressed ? QPoint(1, 1) : QPoint(0, 0));
    p.drawImage(offset + QPoint(1, 1), shadowOf(symbol));
    p.drawImage(offset, symbol);
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace

QPixmap ToolbarPicture(int button, ColourScheme scheme)
{
    return buttonPicture(button, scheme, false);
}

QPixmap ToolbarPicturePressed(int button, ColourScheme scheme)
{
    return buttonPicture(button, scheme, true);
}

QColor SchemeBackdrop(ColourScheme scheme)
{
    return coloursOf(scheme).backdrop;
}

QColor SchemeButtonFace(ColourScheme scheme)
{
    return coloursOf(scheme).face;
}

QColor SchemeLight()
{
    return QColor(0xff, 0xff, 0x00);
}

QColor SchemeDark(ColourScheme scheme)
{
    return coloursOf(scheme).dark;
}

SegmentColours SegmentBoxColours(ColourScheme scheme, int row)
{
    if (row % 2 == 0)
        return {SchemeLight(), SchemeDark(scheme), SchemeLight()};
    return {SchemeDark(scheme), SchemeLight(), SchemeLight()};
}
