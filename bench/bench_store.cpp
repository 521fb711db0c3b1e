// Whole-database operations of the address store on generated databases of
// 1000, 5000 and 20000 addresses (the argument n).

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

// The number of addresses: the only argument, or the one at index.
int CountArg(const benchmark::State& state, int index = 0)
{
    return int(state.range(index));
}

Database& SharedDb(const benchmark::State& state, int index = 0)
{
    return *BenchDb::Of(CountArg(state, index)).db;
}

void Counts(benchmark::internal::Benchmark* b, const std::vector<int64_t>& first = {})
{
    if (first.empty()) {
        BenchCounts(b);
        return;
    }
    b->ArgsProduct({first, {std::begin(kBenchCounts), std::end(kBenchCounts)}});
}

void BM_HelpListRefreshFull(benchmark::State& state)
{
    Database& db = SharedDb(state, 1);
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
    ->ArgNames({"seg", "n"})
    ->Apply([](auto* b) {
        Counts(b, {int(AdrSeg::Nachname), int(AdrSeg::Ort), int(AdrSeg::Telefon)});
    }) -> Unit(benchmark::kMillisecond);

// Moving on from an edited address: its entry is removed and inserted again.
void BM_HelpListRefreshSingle(benchmark::State& state)
{
    Database& db = SharedDb(state);
    HelpList list;
    list.RefreshFull(db, int(AdrSeg::Nachname));
    int position = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.RefreshSingle(db, int(AdrSeg::Nachname), position));
        position = (position - 1 + 7919) % db.liveCount + 1;
    }
}
BENCHMARK(BM_HelpListRefreshSingle)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMicrosecond);

// Opening: the index loaded, then every address shown in turn, as paging
// through the whole database does.
void BM_LoadIndexAndShowEvery(benchmark::State& state)
{
    Database& db = SharedDb(state);
    for (auto _ : state) {
        db.LoadIndex();
        ShowEveryAddress(db);
    }
    state.SetItemsProcessed(state.iterations() * db.liveCount);
}
BENCHMARK(BM_LoadIndexAndShowEvery)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMillisecond);

// The main window as the record operations see it: a help list kept as the
// window keeps it, or none (criterion −1).
class BenchView final : public LifecycleView {
public:
    BenchView(Database& db, int criterion) : db_(db), criterion_(criterion)
    {
        if (criterion_ >= 0)
            list_.RefreshFull(db_, criterion_);
    }
    void setFileLabel(const QString&) override { }
    void setFolderLabel(const QString&) override { }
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
    void addToDatabaseList(const QString&) override { }
    void setWaitCursor(bool) override { }
    const HelpList* shownHelpList() const override { return criterion_ >= 0 ? &list_ : nullptr; }
    void renumberHelpList() override { list_.renumber(); }
    void updateHelpEntries(const std::vector<int>& positions) override
    {
        if (criterion_ >= 0)
            for (int position : positions)
                list_.Update(db_, criterion_, position);
    }
    void resyncHelpList(const std::vector<int>& changedRecords) override
    {
        if (criterion_ >= 0)
            list_.Resync(db_, criterion_, changedRecords);
    }
    void helpListReorganised(const std::vector<int>& changedRecords) override
    {
        if (criterion_ >= 0)
            list_.Reorganised(db_, criterion_, changedRecords);
    }

private:
    Database& db_;
    int criterion_;
    HelpList list_;
};

// A copy of a shared database's files in a folder of its own, opened, with
// a view on it, for the operations that change a database.
struct FreshCopy {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    Database db{prompter};
    std::unique_ptr<BenchView> view;

    FreshCopy(int count, int criterion)
    {
        const Database& shared = *BenchDb::Of(count).db;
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
    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
};

// "Angabe &suchen" for a term no address holds: every address after the
// first is read and searched.
void BM_SearchRecordNotFound(benchmark::State& state)
{
    Database& db = SharedDb(state);
    BenchView view(db, -1);
    const QString term = QStringLiteral("Zyxwvu");
    for (auto _ : state) {
        db.currentPosition = 1;
        Show(db.prompter(), SearchRecord(db, view, [&term] { return std::optional<QString>(term); }));
        benchmark::DoNotOptimize(db.currentPosition);
    }
    state.SetItemsProcessed(state.iterations() * (db.liveCount - 1));
}
BENCHMARK(BM_SearchRecordNotFound)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMillisecond);

// "&Reorganisation" of n entries of which a tenth is deleted, in position
// order (help list hidden) or in the order of the help list by Nachname
// (which then follows the new file, as the window's does). Each run gets
// its own copy.
void BM_Reorganise(benchmark::State& state)
{
    const int criterion = int(state.range(0));
    const int count = CountArg(state, 1);
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<FreshCopy>(count, criterion);
        copy->markDeleted(count / 10);
        copy->prompter.answers << MsgAnswer::Yes;
        state.ResumeTiming();

        Show(copy->db.prompter(), Reorganise(copy->db, *copy->view, AskThrough(copy->db.prompter())));

        state.PauseTiming();
        if (copy->db.entryCount != count - count / 10)
            state.SkipWithError("reorganisation failed");
        copy.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(criterion >= 0 ? "help list by Nachname" : "help list hidden");
}
BENCHMARK(BM_Reorganise)->ArgNames({"seg", "n"})->Apply([](auto* b) {
                                                    Counts(b, {-1, int(AdrSeg::Nachname)});
                                                }) -> Unit(benchmark::kMillisecond);

// "&Sortieren" of n addresses by the help list's order (Nachname).
void BM_SortByHelpList(benchmark::State& state)
{
    const int count = CountArg(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<FreshCopy>(count, int(AdrSeg::Nachname));
        state.ResumeTiming();

        SortByHelpList(copy->db, *copy->view, QStringLiteral("Nachname"));

        state.PauseTiming();
        benchmark::DoNotOptimize(copy->db.indexTable[1]);
        copy.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SortByHelpList)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMillisecond);

// "Datenbank &kopieren" to a file beside the database, replaced each time.
void BM_CopyDatabase(benchmark::State& state)
{
    FreshCopy copy(CountArg(state), -1);
    const QString target = copy.file(QStringLiteral("KOPIE.WDB"));
    for (auto _ : state) {
        copy.prompter.clear();
        copy.prompter.chosenFiles << target;
        copy.prompter.answers << MsgAnswer::Yes; // "… existiert schon!"
        Show(copy.db.prompter(), CopyDatabase(copy.db, *copy.view));
    }
    if (QFileInfo(target).size() != QFileInfo(copy.db.dataFilePath()).size())
        state.SkipWithError("copy failed");
    state.SetItemsProcessed(state.iterations() * copy.db.entryCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(target).size());
}
BENCHMARK(BM_CopyDatabase)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

// "Vennacor-Format (ASCII)": .DBK and .IDX beside the database, replaced each time.
void BM_SaveAsciiCopy(benchmark::State& state)
{
    FreshCopy copy(CountArg(state), -1);
    const QString target = copy.db.basePath + QStringLiteral(".DBK");
    for (auto _ : state) {
        copy.prompter.clear();
        copy.prompter.answers << MsgAnswer::Yes; // "… existiert schon!"
        Show(copy.db.prompter(), SaveAsciiCopy(copy.db, *copy.view, AskThrough(copy.db.prompter())));
    }
    if (QFileInfo(target).size() != QFileInfo(copy.db.dataFilePath()).size())
        state.SkipWithError("ASCII save failed");
    state.SetItemsProcessed(state.iterations() * copy.db.entryCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(target).size());
}
BENCHMARK(BM_SaveAsciiCopy)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

// "Datensatz &löschen" of the address in the middle, help list by Nachname;
// when half are gone, "Datensätze &retten" brings them back (not timed).
void BM_DeleteRecord(benchmark::State& state)
{
    const int count = CountArg(state);
    FreshCopy copy(count, int(AdrSeg::Nachname));
    for (auto _ : state) {
        if (copy.db.liveCount <= count / 2) {
            state.PauseTiming();
            copy.prompter.answers << MsgAnswer::Yes;
            Show(copy.db.prompter(), RestoreDeleted(copy.db, *copy.view, AskThrough(copy.db.prompter())));
            state.ResumeTiming();
        }
        copy.prompter.clear();
        copy.prompter.answers << MsgAnswer::Yes;
        copy.db.currentPosition = copy.db.liveCount / 2 + 1;
        Show(copy.db.prompter(), DeleteRecord(copy.db, *copy.view, AskThrough(copy.db.prompter())));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeleteRecord)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

// "Datensatz &einfügen" and "Datensatz &kopieren" into the room of deleted
// entries (a tenth; marked deleted again, not timed, when it is used up),
// help list by Nachname. A database of 20000 entries takes no new address:
// that run works on 19000.
void AddAddressBench(benchmark::State& state, bool copyShown)
{
    const int count = std::min(CountArg(state), kMaxEntries - 1000);
    FreshCopy copy(count, int(AdrSeg::Nachname));
    copy.markDeleted(count / 10);
    for (auto _ : state) {
        if (copy.db.liveCount == copy.db.entryCount) {
            state.PauseTiming();
            copy.markDeleted(count / 10);
            state.ResumeTiming();
        }
        if (copyShown)
            Show(copy.db.prompter(), CopyRecord(copy.db, *copy.view));
        else
            Show(copy.db.prompter(), InsertRecord(copy.db, *copy.view));
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_InsertRecord(benchmark::State& state)
{
    AddAddressBench(state, false);
}
void BM_CopyRecord(benchmark::State& state)
{
    AddAddressBench(state, true);
}
BENCHMARK(BM_InsertRecord)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK(BM_CopyRecord)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

// An edit of the Nachname saved as moving on saves it: the record written
// and flushed to the disk, its help list entry replaced. Every address in
// turn (a stride through the database), so editing them all costs n times this.
void BM_SaveEdit(benchmark::State& state)
{
    const int count = CountArg(state);
    FreshCopy copy(count, int(AdrSeg::Nachname));
    int position = 1;
    int round = 0;
    for (auto _ : state) {
        copy.db.currentPosition = position;
        copy.db.ShowRecord();
        copy.db.setSegmentText(int(AdrSeg::Nachname), QStringLiteral("Bearbeitet %1").arg(++round % 1000));
        copy.db.SaveCurrentRecord();
        copy.view->refreshHelpEntry();
        position = (position - 1 + 7919) % copy.db.liveCount + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveEdit)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

// The index file written at a writing moment after a change.
void BM_WriteIndexFile(benchmark::State& state)
{
    FreshCopy copy(CountArg(state), -1);
    for (auto _ : state) {
        copy.db.indexChanged = true;
        copy.db.WriteIndexFile();
    }
    if (copy.db.indexChanged)
        state.SkipWithError("index write failed");
    state.SetItemsProcessed(state.iterations() * copy.db.entryCount);
}
BENCHMARK(BM_WriteIndexFile)->Apply([](auto* b) { Counts(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

} // namespace
