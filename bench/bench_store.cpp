// Whole-database operations of the address store on a generated database of
// 20000 addresses.

#include "BenchDatabase.h"
#include "Database.h"
#include "HelpList.h"
#include "Lifecycle.h"
#include "RecordOperations.h"
#include "Reorganisation.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

Database& SharedDb()
{
    return *BenchDb::Shared().db;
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

// The main window as the record operations see it: a help list that is
// rebuilt when asked, or none (criterion −1).
class BenchView final : public LifecycleView {
public:
    BenchView(Database& db, int criterion) : db_(db), criterion_(criterion)
    {
        if (criterion_ >= 0)
            list_.RefreshFull(db_, criterion_);
    }
    void setFileLabel(const QString&) override {}
    void setFolderLabel(const QString&) override {}
    void fillHelpList() override
    {
        if (criterion_ >= 0)
            list_.RefreshFull(db_, criterion_);
    }
    void emptyHelpList() override { list_.clear(); }
    void refreshHelpEntry() override
    {
        if (criterion_ >= 0)
            list_.RefreshSingle(db_, criterion_, db_.currentPosition);
    }
    void addToDatabaseList(const QString&) override {}
    void setWaitCursor(bool) override {}
    const HelpList* shownHelpList() const override { return criterion_ >= 0 ? &list_ : nullptr; }
    void renumberHelpList() override { list_.renumber(); }

private:
    Database& db_;
    int criterion_;
    HelpList list_;
};

// A copy of the shared database's files in a folder of its own, opened, with
// a view on it, for the operations that change a database.
struct FreshCopy {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    Database db{prompter};
    std::unique_ptr<BenchView> view;

    explicit FreshCopy(int criterion)
    {
        const Database& shared = SharedDb();
        const QString base = dir.path() + QStringLiteral("/KUNDEN");
        QFile::copy(shared.basePath + QStringLiteral(".WDB"), base + QStringLiteral(".WDB"));
        QFile::copy(shared.basePath + QStringLiteral(".WID"), base + QStringLiteral(".WID"));
        QFile::setPermissions(base + QStringLiteral(".WDB"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::setPermissions(base + QStringLiteral(".WID"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        db.basePath = base;
        db.dataFileName = QStringLiteral("KUNDEN.WDB");
        db.folder = dir.path() + QLatin1Char('/');
        db.dataFile = db.OpenDataFile(db.dataFilePath());
        db.LoadIndex();
        db.ShowRecord();
        db.freeSpace = 1e12;
        view = std::make_unique<BenchView>(db, criterion);
    }
    // The last count entries marked deleted, as after that many deletions;
    // the help list shows the others.
    void markDeleted(int count)
    {
        for (int k = db.entryCount - count + 1; k <= db.entryCount; ++k)
            db.indexTable[size_t(k)].status = IndexEntry::kDeleted;
        db.liveCount = db.entryCount - count;
        view->fillHelpList();
    }
};

// "Angabe &suchen" for a term no address holds: every address after the
// first is read and searched.
void BM_SearchRecordNotFound(benchmark::State& state)
{
    Database& db = SharedDb();
    BenchView view(db, -1);
    const QString term = QStringLiteral("Zyxwvu");
    for (auto _ : state) {
        db.currentPosition = 1;
        SearchRecord(db, view, [&term] { return std::optional<QString>(term); });
        benchmark::DoNotOptimize(db.currentPosition);
    }
    state.SetItemsProcessed(state.iterations() * (db.liveCount - 1));
}
BENCHMARK(BM_SearchRecordNotFound)->Unit(benchmark::kMillisecond);

// "&Reorganisation" of 20000 entries of which 2000 are deleted, in position
// order (help list hidden) or in the order of the help list by Nachname
// (rebuilt afterwards, as the window does). Each run gets its own copy.
void BM_Reorganise(benchmark::State& state)
{
    const int criterion = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<FreshCopy>(criterion);
        copy->markDeleted(2000);
        copy->prompter.answers << MsgAnswer::Yes;
        state.ResumeTiming();

        Reorganise(copy->db, *copy->view);

        state.PauseTiming();
        if (copy->db.entryCount != BenchDb::kCount - 2000)
            state.SkipWithError("reorganisation failed");
        copy.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BenchDb::kCount);
    state.SetLabel(criterion >= 0 ? "help list by Nachname" : "help list hidden");
}
BENCHMARK(BM_Reorganise)->Arg(-1)->Arg(int(AdrSeg::Nachname))->Unit(benchmark::kMillisecond);

// "&Sortieren" of 20000 addresses by the help list's order (Nachname).
void BM_SortByHelpList(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<FreshCopy>(int(AdrSeg::Nachname));
        state.ResumeTiming();

        SortByHelpList(copy->db, *copy->view, QStringLiteral("Nachname"));

        state.PauseTiming();
        benchmark::DoNotOptimize(copy->db.indexTable[1]);
        copy.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BenchDb::kCount);
}
BENCHMARK(BM_SortByHelpList)->Unit(benchmark::kMillisecond);

} // namespace
