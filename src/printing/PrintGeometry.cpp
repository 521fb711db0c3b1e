#include "PrintGeometry.h"

#include <cmath>

qint16 PrintOffsetX = 0;
qint16 PrintOffsetY = 0;

double RoundHalfEven(double v)
{
    const double below = std::floor(v);
    const double rest = v - below;
    if (rest > 0.5)
        return below + 1;
    if (rest < 0.5)
        return below;
    return std::fmod(below, 2) == 0 ? below : below + 1;
}

namespace {

// A size read from the printer as the 16-bit whole number of twips it is
// kept in; a value that is no number or does not fit counts as a failed
// read, which is 0.
int WholeTwips(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double whole = RoundHalfEven(v);
    if (whole < -32768 || whole > 32767)
        return 0;
    return int(whole);
}

struct PrimeRule {
    PrimeUse use;
    bool secondLine;
};

constexpr PrimeRule kPrimeRules[] = {
    {PrimeUse::RecordPrinting, true}, {PrimeUse::ListPage, false},  {PrimeUse::LabelFirstPage, true},
    {PrimeUse::LabelNewPage, true},   {PrimeUse::LetterRun, false},
};

PrintFont PlainArial(double points)
{
    PrintFont font;
    font.name = QStringLiteral("Arial");
    font.size = points;
    return font;
}

} // namespace

QSizeF PaperMillimetres(Paper paper)
{
    return paper == Paper::Letter ? QSizeF(215.9, 279.4) : QSizeF(210, 297);
}

QString PaperName(Paper paper)
{
    return paper == Paper::Letter ? QStringLiteral("Letter") : QStringLiteral("A4");
}

std::optional<Paper> PaperFromName(const QString& name)
{
    const QString n = name.trimmed();
    for (const Paper paper : {Paper::A4, Paper::Letter})
        if (n.compare(PaperName(paper), Qt::CaseInsensitive) == 0)
            return paper;
    return std::nullopt;
}

void MeasurePrintOffsets(const PrintSurface& surface, Paper paper)
{
    const int width = WholeTwips(surface.printableWidth());
    const int height = WholeTwips(surface.printableHeight());
    const SheetTwips sheet = SheetOf(paper);
    if (width >= sheet.width) {
        if (paper != Paper::A4)
            PrintOffsetX = PrintOffsetY = 0;
        return;
    }
    PrintOffsetX = qint16(RoundHalfEven((sheet.width - width) / 2.0));
    PrintOffsetY = qint16(RoundHalfEven((sheet.height - height) / 2.0));
}

void PrimePrinterPage(PrintSurface& surface, PrimeUse use, const PrintFont& labelFont)
{
    const PrintFont before = surface.font();
    bool secondLine = false;
    for (const PrimeRule& rule : kPrimeRules)
        if (rule.use == use)
            secondLine = rule.secondLine;

    surface.setFontName(QStringLiteral("Times New Roman"));
    surface.print(QString());
    surface.setFontName(QStringLiteral("Arial"));
    if (secondLine)
        surface.print(QString());
    surface.setCurrentX(0);
    surface.setCurrentY(0);

    switch (use) {
    case PrimeUse::RecordPrinting:
    case PrimeUse::LabelNewPage:
        surface.setFont(before);
        break;
    case PrimeUse::ListPage:
        surface.setFont(PlainArial(10));
        break;
    case PrimeUse::LabelFirstPage:
        surface.setFont(labelFont);
        break;
    case PrimeUse::LetterRun:
        surface.setFont(PlainArial(11));
        break;
    }
}
