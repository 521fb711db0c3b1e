#pragma once
// The addresses every table export is checked with, and the rows it must
// give: umlauts, "ß", "€", values of exactly 30 characters, a segment of
// only blanks, leading blanks, and an address at position 1 that is record 3.

#include "StoreFixture.h"

#include <QStringList>

#include <vector>

namespace TableExamples {

using namespace TestFiles;

using Rows = QList<QStringList>;

inline std::vector<AddressRecord> ExampleRecords()
{
    return {
        Record(Segments({{AdrSeg::Nachname, QStringLiteral("Müller")},
                         {AdrSeg::Vorname, QStringLiteral("Jürgen")},
                         {AdrSeg::Strasse, QStringLiteral("Große Straße 7")},
                         {AdrSeg::Notiz, QStringLiteral("Preis 5 € für Öl & Äpfel")}})),
        Record(Segments({{AdrSeg::Titel, QStringLiteral("Frau")},
                         {AdrSeg::Nachname, QStringLiteral("Weiß-Schmidtbauer von Ahrenßb")}, // 30
                         {AdrSeg::Firma1, QStringLiteral("ÄÖÜäöüß€ABCDEFGHIJKLMNOPQRSTUV")}, // 30
                         {AdrSeg::Ort, QStringLiteral("   ")},
                         {AdrSeg::Telefax, QStringLiteral("  führend")}})),
        Record(Segments({{AdrSeg::Nachname, QStringLiteral("Erster")}, {AdrSeg::Plz, QStringLiteral("12345")}})),
    };
}

// The rows the export must give for ExampleRecords in the index order 3, 1, 2.
inline Rows ExpectedRows()
{
    Rows rows;
    const std::vector<AddressRecord> records = ExampleRecords();
    int position = 1;
    for (int r : {2, 0, 1}) {
        QStringList row{QString::number(position++)};
        for (int seg = 0; seg < kSegmentCount; ++seg) {
            QString v = records[size_t(r)].segment(seg);
            while (v.endsWith(QLatin1Char(' ')))
                v.chop(1);
            row << v;
        }
        rows << row;
    }
    return rows;
}

inline QByteArray ExampleIndex()
{
    return Index({IndexEntry::Live(3), IndexEntry::Live(1), IndexEntry::Live(2)});
}

} // namespace TableExamples
