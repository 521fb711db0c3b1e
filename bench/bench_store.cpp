// Whole-database operations of the address store on a generated database of
// 20000 addresses.

#include "BenchDatabase.h"
#include "Database.h"
#include "HelpList.h"
#include "ScriptedPrompter.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kBenchCount = 20000;

// One generated database, opened the way start-up opens it; made on first use
// and shared by all benchmarks of the run.
struct BenchDb {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<Database> db;

    BenchDb()
    {
        const QFileInfo data(MakeBenchDatabase(dir.path(), kBenchCount));
        db = std::make_unique<Database>(prompter);
        db->basePath = data.absolutePath() + QLatin1Char('/') + data.baseName();
        db->dataFileName = data.fileName();
        db->folder = data.absolutePath() + QLatin1Char('/');
        db->dataFile = db->OpenDataFile(db->dataFilePath());
        db->LoadIndex();
        db->ShowRecord();
    }
};

Database& SharedDb()
{
    static BenchDb shared;
    return *shared.db;
}

void BM_HelpListRefreshFull(benchmark::State& state)
{
    Database& db = SharedDb();
    const int seg = int(state.range(0));
    HelpList list;
    for (auto _ : state) {
        list.RefreshFull(db, seg);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * db.liveCount);
    state.SetLabel(SegmentCaption(seg).toStdString());
}
BENCHMARK(BM_HelpListRefreshFull)
    ->Arg(int(AdrSeg::Nachname))
    ->Arg(int(AdrSeg::Ort))
    ->Arg(int(AdrSeg::Telefon))
    ->Unit(benchmark::kMillisecond);

// Moving on from an edited address: its entry is removed and inserted again.
void BM_HelpListRefreshSingle(benchmark::State& state)
{
    Database& db = SharedDb();
    HelpList list;
    list.RefreshFull(db, int(AdrSeg::Nachname));
    int position = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.RefreshSingle(db, int(AdrSeg::Nachname), position));
        position = (position - 1 + 7919) % db.liveCount + 1;
    }
}
BENCHMARK(BM_HelpListRefreshSingle)->Unit(benchmark::kMicrosecond);

// Opening: the index loaded, then every address shown in turn, as paging
// through the whole database does.
void BM_LoadIndexAndShowEvery(benchmark::State& state)
{
    Database& db = SharedDb();
    for (auto _ : state) {
        db.LoadIndex();
        for (int position = 1; position <= db.liveCount; ++position) {
            db.currentPosition = position;
            db.ShowRecord();
        }
        benchmark::DoNotOptimize(db.segmentText(int(AdrSeg::Nachname)));
    }
    state.SetItemsProcessed(state.iterations() * db.liveCount);
}
BENCHMARK(BM_LoadIndexAndShowEvery)->Unit(benchmark::kMillisecond);

} // namespace
