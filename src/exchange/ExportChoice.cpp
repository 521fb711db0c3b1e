#include "ExportChoice.h"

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
