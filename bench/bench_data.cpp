// Writes the generated benchmark database of a given size, so programs
// outside the benchmarks can work on the very same addresses:
//
//   bench_data FOLDER COUNT
//
// gives FOLDER/KUNDEN.WDB and FOLDER/KUNDEN.WID (MakeBenchDatabase) and
// FOLDER/KUNDEN.CSV: a header line "nr,titel,…,notiz", then one line per
// position of the index in browse order, the position number and the
// fifteen segments in display order without their trailing blanks, every
// value quoted ("" inside doubled), UTF-8, lines ending in LF.

#include "AddressRecord.h"
#include "BenchDatabase.h"
#include "ScriptedPrompter.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int count = args.value(2).toInt(&ok);
    if (args.size() != 3 || !ok || count < 0 || count > kMaxEntries) {
        std::fprintf(stderr, "usage: bench_data FOLDER COUNT (COUNT 0..%d)\n", kMaxEntries);
        return 2;
    }
    const QString folder = args[1];
    if (MakeBenchDatabase(folder, count).isEmpty()) {
        std::fprintf(stderr, "bench_data: cannot write the database in %s\n", qPrintable(folder));
        return 1;
    }

    ScriptedPrompter prompter;
    Database db(prompter);
    db.basePath = folder + QStringLiteral("/KUNDEN");
    db.dataFileName = QStringLiteral("KUNDEN.WDB");
    db.folder = folder + QLatin1Char('/');
    db.dataFile = db.OpenDataFile(db.dataFilePath());
    db.LoadIndex();

    QFile csv(folder + QStringLiteral("/KUNDEN.CSV"));
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "bench_data: cannot write %s\n", qPrintable(csv.fileName()));
        return 1;
    }
    QByteArray out = "nr,titel,vorname,nachname,anrede,firma1,firma2,firma3,strasse,postfach,plz,ort,land,"
                     "telefon,telefax,notiz\n";
    const auto quoted = [&out](const QByteArray& value) {
        out += '"';
        out += QByteArray(value).replace('"', "\"\"");
        out += '"';
    };
    AddressRecord record;
    for (int position = 1; position <= db.liveCount; ++position) {
        db.ReadAddress(position, record);
        quoted(QByteArray::number(position));
        for (int seg = 0; seg < kSegmentCount; ++seg) {
            out += ',';
            quoted(record.segment(seg).toUtf8());
        }
        out += '\n';
    }
    db.dataFile.close();
    return csv.write(out) == out.size() && csv.flush() ? 0 : 1;
}
