#pragma once
// The addresses every table export is checked with, and the rows it must
// give: umlauts, "ß", "€", values of exactly 30 characters, a segment of
// only blanks, leading blanks, and an address at position 1 that is record 3.

#include "FileHelpers.h"
#include "StoreFixture.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <functional>
#include <iterator>
#include <vector>

#include <sys/stat.h>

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

// A dBASE III table (version 0x03, Windows-1252) of typed fields, as a
// program keeping customers writes it: NAME C(12), DATUM D, AKTIV L,
// BETRAG N(8,2), ANZAHL N(4,0). Each row gives the fields' bytes as stored
// (padded here to the field's length with blanks).
inline QByteArray TypedDbf(const QList<QList<QByteArray>>& rows)
{
    struct Field {
        const char* name;
        char type;
        int length;
        int decimals;
    };
    const Field fields[] = {
        {"NAME", 'C', 12, 0}, {"DATUM", 'D', 8, 0}, {"AKTIV", 'L', 1, 0}, {"BETRAG", 'N', 8, 2}, {"ANZAHL", 'N', 4, 0}};
    int recordLength = 1;
    for (const Field& f : fields)
        recordLength += f.length;
    const int headerLength = 32 + 32 * int(std::size(fields)) + 1;
    QByteArray out(32, '\0');
    out[0] = '\x03';
    out[1] = char(124);
    out[2] = 3;
    out[3] = 1;
    const auto le = [&out](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    le(4, quint32(rows.size()), 4);
    le(8, quint32(headerLength), 2);
    le(10, quint32(recordLength), 2);
    out[29] = '\x57'; // Windows ANSI
    for (const Field& f : fields) {
        QByteArray d(32, '\0');
        d.replace(0, qsizetype(qstrlen(f.name)), f.name);
        d[11] = f.type;
        d[16] = char(f.length);
        d[17] = char(f.decimals);
        out += d;
    }
    out += '\x0D';
    for (const QList<QByteArray>& row : rows) {
        out += ' ';
        for (size_t k = 0; k < std::size(fields); ++k) {
            QByteArray v = k < size_t(row.size()) ? row[qsizetype(k)] : QByteArray();
            v = v.left(fields[k].length);
            // Numbers stand right-aligned, the others left.
            const QByteArray pad(fields[k].length - v.size(), ' ');
            out += fields[k].type == 'N' ? pad + v : v + pad;
        }
    }
    out += '\x1A';
    return out;
}

// A table export into a folder it may not write to: refused with the
// message, and the file of that name that was there before kept. The
// export runs on the examples opened in that folder and gives whether it
// was done.
inline void WriteProtectedFolderRefused(const QString& fileName, const std::function<bool(StoreEnv&)>& runExport)
{
    StoreEnv env;
    env.start(ExampleRecords(), ExampleIndex());
    const QString path = env.path(fileName);
    QVERIFY(Write(path, QByteArrayLiteral("earlier")));
    const QByteArray folder = QFile::encodeName(env.dir.path());
    QVERIFY(::chmod(folder.constData(), 0555) == 0);
    const bool done = runExport(env);
    ::chmod(folder.constData(), 0755);
    QVERIFY(!done);
    QCOMPARE(env.prompter.lastText(),
             QStringLiteral("Das Speichermedium ") + DriveOf(env.db.basePath) +
                 QStringLiteral(" ist schreibgeschützt!\r\nDie Daten können nicht exportiert werden."));
    QCOMPARE(Read(path), QByteArrayLiteral("earlier"));
}

} // namespace TableExamples
