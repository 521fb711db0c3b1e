#pragma once
// The templates the kill test's child saves, one generation after another.

#include "LetterTemplate.h"

// The template of generation n: every value names n; the body is about 55 000
// characters, so a save takes a while.
inline LetterTemplate Generation(int n)
{
    LetterTemplate t;
    const QString g = QStringLiteral("g%1").arg(n);
    t.setTitle(QStringLiteral("Generation ") + g);
    for (int i = 0; i < kLetterSegments; ++i)
        t.setSegment(i, i == SegBody ? (g + QStringLiteral(" Zeile\r\n")).repeated(5000) : g);
    for (int k = 0; k < kLetterDistances; ++k)
        t.setDistance(k, QString::number(n % 100000));
    t.setReferenceLabels(n % 2 == 1);
    return t;
}
