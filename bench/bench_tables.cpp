// Each database-format export (MS-Access, dBASE, FoxPro, Paradox) over a
// generated database of 20000 addresses, beside GDAL's ogr2ogr writing the
// same rows as a dBASE table from a CSV file.

#include "AccessExport.h"
#include "BenchDatabase.h"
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

void BM_DbfExport(benchmark::State& state)
{
    BenchDb& shared = BenchDb::Shared();
    Database& db = *shared.db;
    const DbfVariant variant = DbfVariant(state.range(0));
    for (auto _ : state) {
        if (!Show(shared.prompter, ExportDbf(db, variant)))
            state.SkipWithError("export failed");
        shared.prompter.clear();
    }
    state.SetItemsProcessed(state.iterations() * db.liveCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(DbfExportTarget(db)).size());
    state.SetLabel(DbfTypeName(variant).toStdString());
}
BENCHMARK(BM_DbfExport)->DenseRange(int(DbfVariant::DBase3), int(DbfVariant::FoxPro30))->Unit(benchmark::kMillisecond);

void BM_ParadoxExport(benchmark::State& state)
{
    BenchDb& shared = BenchDb::Shared();
    Database& db = *shared.db;
    const ParadoxVersion version = ParadoxVersion(state.range(0));
    for (auto _ : state) {
        if (!Show(shared.prompter, ExportParadox(db, version, ParadoxExportTarget(db))))
            state.SkipWithError("export failed");
        shared.prompter.clear();
    }
    state.SetItemsProcessed(state.iterations() * db.liveCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(ParadoxExportTarget(db)).size());
    state.SetLabel(ParadoxTypeName(version).toStdString());
}
BENCHMARK(BM_ParadoxExport)
    ->Arg(int(ParadoxVersion::V3))
    ->Arg(int(ParadoxVersion::V4))
    ->Arg(int(ParadoxVersion::V5))
    ->Unit(benchmark::kMillisecond);

void BM_AccessExport(benchmark::State& state)
{
    BenchDb& shared = BenchDb::Shared();
    Database& db = *shared.db;
    const AccessVersion version = AccessVersion(state.range(0));
    for (auto _ : state) {
        if (!Show(shared.prompter, ExportAccess(db, version, AccessExportTarget(db))))
            state.SkipWithError("export failed");
        shared.prompter.clear();
    }
    state.SetItemsProcessed(state.iterations() * db.liveCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(AccessExportTarget(db)).size());
    state.SetLabel(version == AccessVersion::V11 ? "MS-Access 1.1" : "MS-Access 2.0");
}
BENCHMARK(BM_AccessExport)->Arg(int(AccessVersion::V11))->Arg(int(AccessVersion::V20))->Unit(benchmark::kMillisecond);

// The same 16 columns and rows as a CSV (UTF-8, all values quoted), written
// once; each iteration lets ogr2ogr turn it into a dBASE table.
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
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the CSV");
            return;
        }
        const auto quoted = [](QString v) {
            return QLatin1Char('"') + v.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        };
        f.write(DbfExportColumnNames().join(QLatin1Char(',')).toUtf8() + '\n');
        AddressRecord record;
        for (int position = 1; position <= db.liveCount; ++position) {
            db.ReadAddress(position, record);
            QStringList row{quoted(QString::number(position))};
            for (int seg = 0; seg < kSegmentCount; ++seg) {
                QString v = record.segment(seg);
                while (v.endsWith(QLatin1Char(' ')))
                    v.chop(1);
                row << quoted(v);
            }
            f.write(row.join(QLatin1Char(',')).toUtf8() + '\n');
        }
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
