#include "GraphicPointers.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A classic arrow outline with its tip at (1, 1).
QPainterPath Arrow()
{
    QPainterPath p;
    p.moveTo(1, 1);
    p.lineTo(1, 19);
    p.lineTo(6, 14);
    p.lineTo(10, 22);
    p.lineTo(13, 21);
    p.lineTo(9, 13);
    p.lineTo(16, 13);
    p.closeSubpath();
    return p;
}

// A pointing hand with the fingertip at (6, 1).
QPainterPath Hand()
{
    QPainterPath p;
    p.addRoundedRect(QRectF(4, 1, 5, 14), 2.5, 2.5); // index finger
    p.addRoundedRect(QRectF(9, 8, 4.5, 8), 2, 2); // middle finger
    p.addRoundedRect(QRectF(13.5, 9, 4.5, 7.5), 2, 2); // ring finger
    p.addRoundedRect(QRectF(18, 10, 4, 7), 2, 2); // little finger
    p.addRoundedRect(QRectF(4, 12, 18, 12), 4, 4); // palm
    QPainterPath thumb;
    thumb.moveTo(5, 16);
    thumb.lineTo(0.5, 12.5);
    thumb.lineTo(2, 10.5);
    thumb.lineTo(6, 13);
    thumb.closeSubpath();
    return p.united(thumb).simplified();
}

} // namespace

QCursor MakeGraphicPointer(GraphicPointer which)
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    if (which == GraphicPointer::Toolbar) {
        p.setBrush(QColor(0xff, 0xff, 0x00));
        p.drawPath(Hand().translated(2, 1));
        return QCursor(pix, 8, 2);
    }
    p.setBrush(Qt::white);
    p.drawPath(Arrow());
    // Three list lines beside the arrow.
    p.setPen(QPen(QColor(0x80, 0x00, 0x00), 2));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(17, 17 + i * 4), QPointF(29, 17 + i * 4));
    return QCursor(pix, 1, 1);
}
