// The import runs over 20000 addresses: merge data written by the program's
// own MS-Word export, and a dBASE, a Paradox and an MS-Access table written
// by its exports, each turned into a new database with the obvious mapping;
// the vCard 3.0 export's file read back (the whole run, and its reading of
// the cards alone, to tell the reading from the writing of the database);
// beside them the sqlite3 program importing the same rows from a CSV file
// into a table.

#include "AccessExport.h"
#include "BenchDatabase.h"
#include "BenchProgress.h"
#include "Charset.h"
#include "Database.h"
#include "DbfFile.h"
#include "ExportChoice.h"
#include "ImportRun.h"
#include "JetEngine.h"
#include "ParadoxFile.h"
#include "TextExport.h"
#include "VCard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A folder of its own for the sources and what the imports write.
QTemporaryDir& Work()
{
    static QTemporaryDir dir;
    return dir;
}

// KUNDEN.DAT written once by the MS-Word export, moved to the work folder.
QString MergeData()
{
    static const QString path = [] {
        BenchDb& shared = BenchDb::Shared();
        ExportChoice choice;
        choice.boxes.fill(true);
        choice.to = shared.db->liveCount;
        NoProgress progress;
        Show(shared.prompter, ExportMsWord(*shared.db, choice, progress, AskThrough(shared.prompter)));
        const QString target = Work().filePath(QStringLiteral("WORT.DAT"));
        QFile::remove(target);
        QFile::rename(shared.file(QStringLiteral("KUNDEN.DAT")), target);
        return target;
    }();
    return path;
}

// KUNDEN.DBF written once by the dBASE IV export, moved to the work folder.
QString DbfTable()
{
    static const QString path = [] {
        BenchDb& shared = BenchDb::Shared();
        Show(shared.prompter, ExportDbf(*shared.db, DbfVariant::DBase4, DbfExportTarget(*shared.db)));
        const QString target = Work().filePath(QStringLiteral("TABELLE.DBF"));
        QFile::remove(target);
        QFile::rename(shared.file(QStringLiteral("KUNDEN.DBF")), target);
        return target;
    }();
    return path;
}

// KUNDEN.DB written once by the Paradox 5.X export, moved to the work folder.
QString ParadoxTable()
{
    static const QString path = [] {
        BenchDb& shared = BenchDb::Shared();
        Show(shared.prompter, ExportParadox(*shared.db, ParadoxVersion::V5, ParadoxExportTarget(*shared.db)));
        const QString target = Work().filePath(QStringLiteral("TABELLE.DB"));
        QFile::remove(target);
        QFile::rename(shared.file(QStringLiteral("KUNDEN.DB")), target);
        return target;
    }();
    return path;
}

// KUNDEN.MDB written once by the MS-Access export, moved to the work folder.
QString AccessFile()
{
    static const QString path = [] {
        BenchDb& shared = BenchDb::Shared();
        // The export checks the free space the window would have shown.
        shared.db->freeSpace = 1e12;
        Show(shared.prompter, ExportAccess(*shared.db, AccessVersion::V20, AccessExportTarget(*shared.db)));
        const QString target = Work().filePath(QStringLiteral("ACCESS.MDB"));
        QFile::remove(target);
        QFile::rename(shared.file(QStringLiteral("KUNDEN.MDB")), target);
        return target;
    }();
    return path;
}

// KUNDEN.VCF written once by the vCard 3.0 export, moved to the work folder.
QString VCardFile()
{
    static const QString path = [] {
        BenchDb& shared = BenchDb::Shared();
        ExportChoice choice;
        choice.to = shared.db->liveCount;
        NoProgress progress;
        const QString target = Work().filePath(QStringLiteral("KARTEN.VCF"));
        Show(shared.prompter, RunTextExport(*shared.db, TextExportFormat::VCard30, choice, progress,
                                            AskThrough(shared.prompter), target));
        return target;
    }();
    return path;
}

ImportParams BaseParams()
{
    BenchDb& shared = BenchDb::Shared();
    ImportParams p;
    p.db = shared.db.get();
    p.ask = AskThrough(shared.prompter);
    p.caption = QStringLiteral("Vennacor");
    p.progress = [](const QString&) {};
    return p;
}

// Replacing the earlier run's database would ask first: each run starts
// without one.
void RemoveTargets(const QString& source)
{
    QFile::remove(ImportTargetPath(source));
    QFile::remove(ImportLogPath(source));
}

void BM_MergeDataImport(benchmark::State& state)
{
    const QString source = MergeData();
    ImportParams p = BaseParams();
    p.mergeDataPath = source;
    const QStringList names = MergeDataFieldNames(source);
    for (int seg = 0; seg < kSegmentCount; ++seg) {
        if (seg == int(AdrSeg::Firma2) || seg == int(AdrSeg::Firma3))
            continue;
        const QString name = seg == int(AdrSeg::Firma1) ? QStringLiteral("Firma") : SegmentCaption(seg).chopped(1);
        p.targets[size_t(seg) + 1] = int(names.indexOf(name)) + 1;
    }
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTargets(source);
        state.ResumeTiming();
        if (!ShowImport(BenchDb::Shared().prompter, RunMergeDataImport(p)))
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * BenchDb::kCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(source).size());
}
BENCHMARK(BM_MergeDataImport)->Unit(benchmark::kMillisecond);

void BM_VCardImport(benchmark::State& state)
{
    const QString source = VCardFile();
    ImportParams p = BaseParams();
    p.mergeDataPath = source;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTargets(source);
        state.ResumeTiming();
        if (!ShowImport(BenchDb::Shared().prompter, RunAddressBookImport(p, AddressBookFormat::VCard)))
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * BenchDb::kCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(source).size());
}
BENCHMARK(BM_VCardImport)->Unit(benchmark::kMillisecond);

// The same file's cards read, nothing written.
void BM_VCardRead(benchmark::State& state)
{
    const QString source = VCardFile();
    for (auto _ : state) {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("no file");
        VCardReader reader(file);
        VCardSegments card;
        int cards = 0;
        while (reader.next(card))
            ++cards;
        if (cards != BenchDb::kCount)
            state.SkipWithError("cards missing");
    }
    state.SetItemsProcessed(state.iterations() * BenchDb::kCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(source).size());
}
BENCHMARK(BM_VCardRead)->Unit(benchmark::kMillisecond);

void BM_DbfImport(benchmark::State& state)
{
    const QString source = DbfTable();
    ImportParams p = BaseParams();
    p.table = {SourceType::DBase4, QFileInfo(source).absolutePath() + QLatin1Char('/'), QFileInfo(source).fileName()};
    // NUMMER first, then the segments in screen order.
    for (int panel = 1; panel <= kImportPanels; ++panel)
        p.targets[size_t(panel)] = panel + 1;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTargets(source);
        state.ResumeTiming();
        if (!ShowImport(BenchDb::Shared().prompter, RunTableImport(p)))
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * BenchDb::kCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(source).size());
}
BENCHMARK(BM_DbfImport)->Unit(benchmark::kMillisecond);

// A database table as the import pane reads it: the field names first
// (ListSourceFields opens the table), then the run, which opens it again.
// Each iteration has an engine of its own: a Jet engine keeps the reader's
// last answers, and an import is measured with what it starts itself.
void TableImport(benchmark::State& state, const SourceLocation& table, const QString& source)
{
    BenchDb& shared = BenchDb::Shared();
    ImportParams p = BaseParams();
    p.table = table;
    // NUMMER first, then the segments in screen order.
    for (int panel = 1; panel <= kImportPanels; ++panel)
        p.targets[size_t(panel)] = panel + 1;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTargets(source);
        JetEngine jet;
        DbEngine& engine = table.type == SourceType::Access ? static_cast<DbEngine&>(jet) : DefaultDbEngine();
        p.engine = &engine;
        state.ResumeTiming();
        QStringList fields;
        QString password;
        if (!Show(shared.prompter,
                  ListSourceFields(table, password, AskPasswordThrough(shared.prompter), p.caption, fields, engine)) ||
            !ShowImport(shared.prompter, RunTableImport(p)))
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * BenchDb::kCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(source).size());
}

void BM_ParadoxImport(benchmark::State& state)
{
    const QString source = ParadoxTable();
    TableImport(
        state,
        {SourceType::Paradox5, QFileInfo(source).absolutePath() + QLatin1Char('/'), QFileInfo(source).fileName()},
        source);
}
BENCHMARK(BM_ParadoxImport)->Unit(benchmark::kMillisecond);

// The reader process runs for the field names; the run's open of the same
// bytes is answered by the engine from the reader's last answer.
void BM_AccessImport(benchmark::State& state)
{
    const QString source = AccessFile();
    TableImport(state, {SourceType::Access, source, QStringLiteral("Adressen")}, source);
}
BENCHMARK(BM_AccessImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 16 columns and rows as a CSV file (WriteAddressCsv), written
// once; each iteration lets sqlite3 import it into a new database.
void BM_Sqlite3CsvImport(benchmark::State& state)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 is missing (scripts/install-deps.sh)");
        return;
    }
    BenchDb& shared = BenchDb::Shared();
    Database& db = *shared.db;
    const QString csv = Work().filePath(QStringLiteral("rows.csv"));
    if (!WriteAddressCsv(db, csv, DbfExportColumnNames())) {
        state.SkipWithError("cannot write the CSV");
        return;
    }
    const QString out = Work().filePath(QStringLiteral("rows.sqlite"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
        QProcess p;
        p.start(sqlite3, {out, QStringLiteral(".import --csv ") + csv + QStringLiteral(" adressen")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
    }
    state.SetItemsProcessed(state.iterations() * db.liveCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(csv).size());
}
BENCHMARK(BM_Sqlite3CsvImport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
