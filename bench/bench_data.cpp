// Writes the generated benchmark database of a given size, so programs
// outside the benchmarks can work on the very same addresses:
//
//   bench_data FOLDER COUNT
//
// gives FOLDER/KUNDEN.WDB and FOLDER/KUNDEN.WID (MakeBenchDatabase) and
// FOLDER/KUNDEN.CSV: a header line "nr,titel,…,notiz", then the addresses
// as WriteAddressCsv writes them.

#include "AddressRecord.h"
#include "Database.h"
#include "BenchDatabase.h"
#include "ScriptedPrompter.h"

#include <QCoreApplication>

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
    const QString csv = folder + QStringLiteral("/KUNDEN.CSV");
    if (!OpenBenchDatabase(db, folder + QStringLiteral("/KUNDEN.WDB")) ||
        !WriteAddressCsv(db, csv,
                         QString::fromLatin1("nr,titel,vorname,nachname,anrede,firma1,firma2,firma3,strasse,postfach,"
                                             "plz,ort,land,telefon,telefax,notiz")
                             .split(QLatin1Char(',')))) {
        std::fprintf(stderr, "bench_data: cannot write %s\n", qPrintable(csv));
        return 1;
    }
    return 0;
}
