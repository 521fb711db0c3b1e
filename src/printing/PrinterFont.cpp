#include "PrinterFont.h"

#include "PrintGeometry.h"

#include <QRegularExpression>

PrintFont& PrinterFont()
{
    static PrintFont font;
    return font;
}

int WholePoints(double points)
{
    return std::max(1, int(RoundHalfEven(points)));
}

QString StyleLetters(const PrintFont& font)
{
    QString letters;
    if (font.bold)
        letters += QLatin1Char('f');
    if (font.italic)
        letters += QLatin1Char('i');
    if (font.strikethrough)
        letters += QLatin1Char('s');
    if (font.underline)
        letters += QLatin1Char('u');
    return letters;
}

void ApplyStyleLetters(PrintFont& font, const QString& letters)
{
    font.bold = letters.contains(QLatin1Char('f'));
    font.italic = letters.contains(QLatin1Char('i'));
    font.strikethrough = letters.contains(QLatin1Char('s'));
    font.underline = letters.contains(QLatin1Char('u'));
}

std::optional<double> TypedPointSize(const QString& text)
{
    static const QRegularExpression kSize(QStringLiteral("^\\s*([0-9]+)(?:[.,]([0-9]*))?\\s*$"));
    const QRegularExpressionMatch m = kSize.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = (m.captured(1) + QLatin1Char('.') + m.captured(2) + QLatin1Char('0')).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}
