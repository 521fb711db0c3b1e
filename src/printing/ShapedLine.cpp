#include "ShapedLine.h"

#include <QPointF>
#include <QTextLayout>
#include <QTextOption>

ShapedLine ShapeLine(const QFont& font, const QString& text)
{
    ShapedLine shaped;
    if (text.isEmpty())
        return shaped;
    // Laid out as QPainter::drawText(point, text) lays it out: one unwrapped
    // line, left to right, default tab stops, trailing blanks counted.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    // Keeps the glyphs the layout shaped for glyphRuns() (without the cache
    // the layout drops them at its end and shapes the line again).
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    shaped.width = line.horizontalAdvance();
    shaped.runs = line.glyphRuns();
    const double baseline = line.ascent();
    if (baseline != 0)
        for (QGlyphRun& run : shaped.runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& p : positions)
                p.ry() -= baseline;
            run.setPositions(positions);
        }
    return shaped;
}
