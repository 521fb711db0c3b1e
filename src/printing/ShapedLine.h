#pragma once
// One line of printed text shaped once: the glyphs Qt's text engine chooses
// for it, font by font (a character the font lacks comes from a fallback
// font), each placed from the line's start, and the line's advance width.
// The surfaces draw these glyphs and move on by this width, so a line is
// never laid out twice (once to draw, once more to measure).

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>

struct ShapedLine {
    // Glyph positions are relative to the line's start: x from its left
    // edge, y from its baseline (0 for every glyph of plain Latin text).
    QList<QGlyphRun> runs;
    // The advance width, trailing blanks included: exactly what
    // QFontMetricsF::horizontalAdvance gives for the same text and font.
    double width = 0;
};

// text must be one line without line breaks; an empty text gives no runs.
ShapedLine ShapeLine(const QFont& font, const QString& text);
