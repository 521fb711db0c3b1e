#include "PrintSurface.h"

#include <algorithm>

QStringList PrintSurface::Lines(const QString& text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current.append(c);
        }
    }
    lines.append(current);
    return lines;
}

void PrintSurface::ensurePage()
{
    if (pages_ == 0 && !ended_) {
        pages_ = 1;
        beginPage();
    }
}

void PrintSurface::print(const QString& text, bool lineBreak)
{
    if (ended_)
        return;
    ensurePage();
    const QStringList lines = Lines(text);
    const double height = lineHeight();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            x_ = 0;
            y_ += height;
        }
        if (!lines.at(i).isEmpty())
            x_ += drawText(absX(x_), absY(y_), lines.at(i));
    }
    if (lineBreak) {
        x_ = 0;
        y_ += height;
    }
}

void PrintSurface::line(double x1, double y1, double x2, double y2)
{
    if (ended_)
        return;
    ensurePage();
    drawRule(absX(x1), absY(y1), absX(x2), absY(y2));
    x_ = x2;
    y_ = y2;
}

void PrintSurface::newPage()
{
    if (ended_)
        return;
    ensurePage();
    endPage();
    ++pages_;
    beginPage();
    x_ = 0;
    y_ = 0;
}

void PrintSurface::endDoc()
{
    if (ended_)
        return;
    ended_ = true;
    if (pages_ > 0)
        endPage();
    finish();
}

double PrintSurface::textWidth(const QString& text) const
{
    double widest = 0;
    for (const QString& l : Lines(text))
        widest = std::max(widest, lineWidth(l));
    return widest;
}

double PrintSurface::textHeight(const QString& text) const
{
    return double(Lines(text).size()) * lineHeight();
}
