#include "ExportChoice.h"

#include <cstdint>

int ProgressPercent(int position, int from, int to)
{
    const std::int64_t divisor = std::int64_t(to) - from + 1;
    if (divisor == 0)
        return 0;
    const std::int64_t dividend = (std::int64_t(position) - from + 1) * 100;
    // Round half to even in integers; signs follow the operands.
    std::int64_t q = dividend / divisor;
    std::int64_t r = dividend % divisor;
    if (r != 0) {
        const bool negative = (dividend < 0) != (divisor < 0);
        const std::int64_t twice = 2 * (r < 0 ? -r : r);
        const std::int64_t absDiv = divisor < 0 ? -divisor : divisor;
        if (twice > absDiv || (twice == absDiv && (q % 2) != 0))
            q += negative ? -1 : 1;
    }
    return int(q > 100 ? 100 : q);
}

std::span<const AdrSeg> SegmentsOfBox(ExportBox box)
{
    static constexpr std::array<AdrSeg, 15> kSegments = {
        AdrSeg::Titel,  AdrSeg::Vorname, AdrSeg::Nachname, AdrSeg::Firma1, AdrSeg::Firma2,
        AdrSeg::Firma3, AdrSeg::Strasse, AdrSeg::Postfach, AdrSeg::Plz,    AdrSeg::Ort,
        AdrSeg::Land,   AdrSeg::Telefon, AdrSeg::Telefax,  AdrSeg::Notiz,  AdrSeg::Anrede};
    const auto from = [](size_t at, size_t count) { return std::span<const AdrSeg>(kSegments).subspan(at, count); };
    switch (box) {
    case ExportBox::Titel:
        return from(0, 1);
    case ExportBox::Vorname:
        return from(1, 1);
    case ExportBox::Nachname:
        return from(2, 1);
    case ExportBox::Firma:
        return from(3, 3);
    case ExportBox::Strasse:
        return from(6, 1);
    case ExportBox::Postfach:
        return from(7, 1);
    case ExportBox::Plz:
        return from(8, 1);
    case ExportBox::Ort:
        return from(9, 1);
    case ExportBox::Land:
        return from(10, 1);
    case ExportBox::Telefon:
        return from(11, 1);
    case ExportBox::Telefax:
        return from(12, 1);
    case ExportBox::Notiz:
        return from(13, 1);
    case ExportBox::Anrede:
        return from(14, 1);
    }
    return {};
}
