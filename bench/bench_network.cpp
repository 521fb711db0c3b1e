// What a shared folder on a network file system costs: the everyday
// operations on a generated database of 20000 addresses in a folder on a
// GlusterFS mount (tests/support/GlusterTestBed: glusterd, one brick and the
// FUSE client on this machine, the clients' caches off as a shared folder
// must be set up) and in a temp folder on the local disk, each as
// BM_Shared<operation>/<place>:
//
//   Open        "Datenbank &laden" of the database (closed again untimed)
//   PageThrough every address shown in turn, as paging through them does
//   SaveEdit    an edit of the Nachname saved as moving on saves it
//   Reorganise  "&Reorganisation" with a tenth of the entries deleted, on a
//               fresh copy each run
//
// The brick lies on the same disk as the local folder and the client talks
// to it over the loopback interface: the figures are the file system's own
// cost; a real network adds its round trips. Needs root with all its
// capabilities (glusterd, the FUSE mounts); elsewhere it says why and ends
// without measuring. bench/peers.sh prints the network figures over the
// local ones.

#include "BenchDatabase.h"
#include "Database.h"
#include "GlusterTestBed.h"
#include "Lifecycle.h"
#include "Reorganisation.h"
#include "ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// A database opened the way "Datenbank &laden" opens it, closed the way the
// program ends.
struct Opened {
    ScriptedPrompter prompter;
    Database db{prompter};
    HeadlessView view{db};

    Opened() = default;
    explicit Opened(const QString& folder) { open(folder); }
    bool open(const QString& folder)
    {
        return Show(db.prompter(), OpenDatabase(db, view, QStringLiteral("KUNDEN.WDB"), folder + QLatin1Char('/'))) &&
               db.entryCount == BenchDb::kCount;
    }
    bool isOpen() const { return db.dataFile.isOpen() && db.entryCount == BenchDb::kCount; }
    ~Opened()
    {
        if (db.CloseDataFileReadOnly())
            db.WriteIndexFile();
    }
};

void BM_SharedOpen(benchmark::State& state, const QString& folder)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = std::make_unique<Opened>();
        state.ResumeTiming();
        const bool ok = opened->open(folder);
        state.PauseTiming();
        if (!ok)
            state.SkipWithError("the database did not open");
        opened.reset();
        state.ResumeTiming();
    }
}

// Each run on the database just opened (untimed), as after "Datenbank
// &laden": what the workstation has kept of the file from earlier runs is
// what the file system lets it keep.
void BM_SharedPageThrough(benchmark::State& state, const QString& folder)
{
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = std::make_unique<Opened>(folder);
        if (!opened->isOpen()) {
            state.SkipWithError("the database did not open");
            break;
        }
        Database& db = opened->db;
        state.ResumeTiming();
        ShowEveryAddress(db);
        shown += db.liveCount;
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(shown);
}

// Every address in turn (a stride through the database): the record
// written and flushed to the disk.
void BM_SharedSaveEdit(benchmark::State& state, const QString& folder)
{
    Opened opened(folder);
    if (!opened.isOpen()) {
        state.SkipWithError("the database did not open");
        return;
    }
    Database& db = opened.db;
    int position = 1;
    int round = 0;
    for (auto _ : state) {
        db.currentPosition = position;
        db.ShowRecord();
        db.setSegmentText(int(AdrSeg::Nachname), QStringLiteral("Bearbeitet %1").arg(++round % 1000));
        db.SaveCurrentRecord();
        position = (position - 1 + 7919) % db.liveCount + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// Each run on a copy of the database in a folder of its own beside it.
void BM_SharedReorganise(benchmark::State& state, const QString& folder)
{
    const QString copyFolder = folder + QStringLiteral("-reorganise");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(copyFolder).removeRecursively();
        QDir().mkpath(copyFolder);
        for (const char* name : {"/KUNDEN.WDB", "/KUNDEN.WID"})
            QFile::copy(folder + QLatin1String(name), copyFolder + QLatin1String(name));
        auto opened = std::make_unique<Opened>(copyFolder);
        Database& db = opened->db;
        for (int k = db.entryCount - db.entryCount / 10 + 1; k <= db.entryCount; ++k)
            db.indexTable[size_t(k)].status = IndexEntry::kDeleted;
        db.liveCount = db.entryCount - db.entryCount / 10;
        opened->prompter.answers << MsgAnswer::Yes;
        state.ResumeTiming();

        Show(db.prompter(), Reorganise(db, opened->view, AskThrough(db.prompter())));

        state.PauseTiming();
        if (db.entryCount != BenchDb::kCount - BenchDb::kCount / 10)
            state.SkipWithError("reorganisation failed");
        opened.reset();
        state.ResumeTiming();
    }
    QDir(copyFolder).removeRecursively();
    state.SetItemsProcessed(state.iterations() * BenchDb::kCount);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    GlusterTestBed bed;
    if (!bed.start()) {
        std::fprintf(stderr, "bench_network: not measured: %s\n", qPrintable(bed.reason()));
        return 0;
    }
    QTemporaryDir local;
    const QString places[][2] = {{QStringLiteral("local"), local.path() + QStringLiteral("/daten")},
                                 {QStringLiteral("network"), bed.mount(0) + QStringLiteral("/daten")}};
    for (const auto& [place, folder] : places) {
        if (!QDir().mkpath(folder) || MakeBenchDatabase(folder, BenchDb::kCount).isEmpty()) {
            std::fprintf(stderr, "bench_network: the database cannot be written into %s\n", qPrintable(folder));
            return 1;
        }
        const std::string suffix = "/" + place.toStdString();
        benchmark::RegisterBenchmark(("BM_SharedOpen" + suffix).c_str(), BM_SharedOpen, folder)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_SharedPageThrough" + suffix).c_str(), BM_SharedPageThrough, folder)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_SharedSaveEdit" + suffix).c_str(), BM_SharedSaveEdit, folder)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_SharedReorganise" + suffix).c_str(), BM_SharedReorganise, folder)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
