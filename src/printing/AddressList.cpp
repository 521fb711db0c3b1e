#include "AddressList.h"

#include "AddressRecord.h"
#include "Database.h"
#include "MessageText.h"
#include "PrintGeometry.h"
#include "PrintSurface.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPositionColumn = 1800;
constexpr double kAddressColumn = 3000;
constexpr double kPersonColumn = 7300;
constexpr double kRuleLength = 9000; // from the position column
constexpr double kLabelGap = 30; // header rule to page label
constexpr double kBottomMargin = 600; // below the last entry of a page
constexpr double kFooterRise = 200; // footer above the printable bottom
constexpr double kRuleBelowEntry = 110;
constexpr double kEntryStep = 220; // from the end of one entry to the next
constexpr double kBodySize = 10;
constexpr double kFooterSize = 7;

struct ListPage {
    PrintSurface& surface;
    Database& db;
    const QString& caption;
    const QString& date;
    double top; // T: where y = 0 lies below the printable area's top
    int number = 1;

    void header()
    {
        surface.setOriginX(kPositionColumn);
        surface.line(0, 0, kRuleLength, 0);
        surface.setCurrentY(surface.CurrentY() + kLabelGap);
        const QString label = QStringLiteral("- %1 -").arg(number);
        surface.setCurrentX(kRuleLength - surface.textWidth(label));
        surface.print(label);
        surface.line(0, surface.CurrentY(), kRuleLength, surface.CurrentY());
        surface.print(QString());
    }

    // The printable area's bottom in the list's coordinates.
    double bottom() const { return surface.printableHeight() - top; }

    void footer()
    {
        surface.setOriginX(kPositionColumn);
        surface.setCurrentX(0);
        surface.setCurrentY(bottom() - kFooterRise);
        surface.setFontSize(kFooterSize);
        surface.print(caption + QLatin1Char(' ') + db.dataFileName + QStringLiteral(" ¦ ") + date, false);
        surface.setFontSize(kBodySize);
    }

    void entry(int position, const AddressRecord& record)
    {
        const QString address = ListAddressBlock(record);
        const QString person = ListPersonBlock(record);
        const double height = std::max(surface.textHeight(address), surface.textHeight(person));
        if (surface.CurrentY() > bottom() - kBottomMargin - height) {
            footer();
            surface.newPage();
            PrimePrinterPage(surface, PrimeUse::ListPage);
            ++number;
            header();
        }

        const double y = surface.CurrentY();
        column(kPositionColumn, y);
        surface.print(QLatin1Char(' ') + QString::number(position), false);
        column(kAddressColumn, y);
        surface.print(address, false);
        column(kPersonColumn, y);
        surface.print(person);

        surface.setOriginX(kPositionColumn);
        const double below = surface.CurrentY();
        surface.line(0, below + kRuleBelowEntry, kRuleLength, below + kRuleBelowEntry);
        surface.setCurrentX(0);
        surface.setCurrentY(below + kEntryStep);
    }

    void column(double originX, double y)
    {
        surface.setOriginX(originX);
        surface.setCurrentX(0);
        surface.setCurrentY(y);
    }
};

} // namespace

QString ListAddressBlock(const AddressRecord& record)
{
    QStringList lines;
    const auto add = [&](const QString& l) {
        if (!l.isEmpty())
            lines << l;
    };
    for (AdrSeg s : {AdrSeg::Firma1, AdrSeg::Firma2, AdrSeg::Firma3, AdrSeg::Postfach, AdrSeg::Strasse})
        add(CleanedSegment(record, s));
    const QString plz = CleanedSegment(record, AdrSeg::Plz);
    const QString ort = CleanedSegment(record, AdrSeg::Ort);
    add(plz.isEmpty() ? ort : plz + QLatin1Char(' ') + ort);
    add(CleanedSegment(record, AdrSeg::Land));
    return lines.join(kCrLf);
}

QString ListPersonBlock(const AddressRecord& record)
{
    return QStringList{CleanedSegment(record, AdrSeg::Titel),
                       CleanedSegment(record, AdrSeg::Vorname),
                       CleanedSegment(record, AdrSeg::Nachname),
                       QString(),
                       QStringLiteral("Tel.: ") + CleanedSegment(record, AdrSeg::Telefon),
                       QStringLiteral("Fax: ") + CleanedSegment(record, AdrSeg::Telefax),
                       QStringLiteral("Notiz: ") + CleanedSegment(record, AdrSeg::Notiz)}
        .join(kCrLf);
}

PrintOutcome PrintAddressList(PrintSurface& surface, Database& db, const QString& caption, const QString& date,
                              const ListProgress& progress)
{
    MeasurePrintOffsets(surface);
    ListPage page{surface, db, caption, date, std::abs(900.0 - PrintOffsetY)};
    surface.setOriginY(page.top);
    PrimePrinterPage(surface, PrimeUse::ListPage);
    page.header();

    AddressRecord scratch;
    const int count = db.liveCount;
    for (int position = 1; position <= count; ++position) {
        if (surface.cancelled())
            return PrintOutcome::Cancelled;
        // An address that cannot be read is left out (its position number is
        // missing from the list), never printed as the one read before it.
        if (db.ReadAddress(position, scratch))
            page.entry(position, scratch);
        if (progress)
            progress(position, count);
    }
    page.footer();
    surface.endDoc();
    return PrintOutcome::Printed;
}
