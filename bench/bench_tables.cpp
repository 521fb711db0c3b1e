// Each database-format export (MS-Access, dBASE, FoxPro, Paradox) over a
// generated database of 20000 addresses, beside GDAL's ogr2ogr writing the
// same rows as a dBASE table from a CSV file.

#include "AccessExport.h"
#include "BenchDatabase.h"
#include "BenchMemory.h"
#include "Charset.h"
#include "Database.h"
#include "DbfFile.h"
#include "ParadoxFile.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Each run one export of the shared database into target (the format's name
// the label); exportOnce gives the export's outcome. One run before the
// timed ones gives the peak memory growth (a table written as it is built
// holds little more than the data file read).
template <class Export>
void TableExportRuns(benchmark::State& state, const QString& target, const QString& label, Export&& exportOnce)
{
    BenchDb& shared = BenchDb::Shared();
    double growth = 0;
    MeasureGrowth(growth, [&] { return bool(Show(shared.prompter, exportOnce(*shared.db))); });
    shared.prompter.clear();
    for (auto _ : state) {
        if (!Show(shared.prompter, exportOnce(*shared.db)))
            state.SkipWithError("export failed");
        shared.prompter.clear();
    }
    state.counters["peak_rss_growth_KiB"] = growth;
    state.SetItemsProcessed(state.iterations() * shared.db->liveCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(target).size());
    state.SetLabel(label.toStdString());
}

void BM_DbfExport(benchmark::State& state)
{
    const DbfVariant variant = DbfVariant(state.range(0));
    TableExportRuns(state, DbfExportTarget(*BenchDb::Shared().db), DbfTypeName(variant),
                    [variant](Database& db) { return ExportDbf(db, variant); });
}
BENCHMARK(BM_DbfExport)->DenseRange(int(DbfVariant::DBase3), int(DbfVariant::FoxPro30))->Unit(benchmark::kMillisecond);

void BM_ParadoxExport(benchmark::State& state)
{
    const ParadoxVersion version = ParadoxVersion(state.range(0));
    TableExportRuns(state, ParadoxExportTarget(*BenchDb::Shared().db), ParadoxTypeName(version),
                    [version](Database& db) { return ExportParadox(db, version, ParadoxExportTarget(db)); });
}
BENCHMARK(BM_ParadoxExport)
    ->Arg(int(ParadoxVersion::V3))
    ->Arg(int(ParadoxVersion::V4))
    ->Arg(int(ParadoxVersion::V5))
    ->Unit(benchmark::kMillisecond);

void BM_AccessExport(benchmark::State& state)
{
    const AccessVersion version = AccessVersion(state.range(0));
    TableExportRuns(state, AccessExportTarget(*BenchDb::Shared().db),
                    version == AccessVersion::V11 ? QStringLiteral("MS-Access 1.1") : QStringLiteral("MS-Access 2.0"),
                    [version](Database& db) { return ExportAccess(db, version, AccessExportTarget(db)); });
}
BENCHMARK(BM_AccessExport)->Arg(int(AccessVersion::V11))->Arg(int(AccessVersion::V20))->Unit(benchmark::kMillisecond);

// The same 16 columns and rows as a CSV (WriteAddressCsv), written once;
// each iteration lets ogr2ogr turn it into a dBASE table.
void BM_Ogr2ogrDbf(benchmark::State& state)
{
    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (ogr2ogr.isEmpty()) {
        state.SkipWithError("ogr2ogr is missing (gdal-bin)");
        return;
    }
    BenchDb& shared = BenchDb::Shared();
    Database& db = *shared.db;
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    if (!WriteAddressCsv(db, csv, DbfExportColumnNames())) {
        state.SkipWithError("cannot write the CSV");
        return;
    }
    const QString out = dir.filePath(QStringLiteral("out.dbf"));
    const QStringList args{QStringLiteral("-overwrite"),
                           QStringLiteral("-f"),
                           QStringLiteral("ESRI Shapefile"),
                           QStringLiteral("-lco"),
                           QStringLiteral("ENCODING=CP1252"),
                           out,
                           csv};
    for (auto _ : state) {
        QProcess p;
        p.start(ogr2ogr, args);
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            state.SkipWithError("ogr2ogr failed");
    }
    state.SetItemsProcessed(state.iterations() * db.liveCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(out).size());
}
BENCHMARK(BM_Ogr2ogrDbf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
