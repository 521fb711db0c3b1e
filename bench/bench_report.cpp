// The report engine's labels: every address of generated databases of 2000
// and 20000 addresses built into the temporary database and printed as
// 2 × 7 labels into a PDF file, and the two steps alone: time per run,
// pages, and the growth of the peak resident memory during one run (the
// peak is set back to the current size before it). The build writes one
// row at a time in one transaction; the renderer reads one row at a time and
// the PDF writer streams finished pages, so the growth must not depend on
// the number of addresses.

#include "BenchDatabase.h"
#include "BenchMemory.h"
#include "Database.h"
#include "PdfFile.h"
#include "PrintSurface.h"
#include "ReportData.h"
#include "ReportTemplate.h"
#include "DbEngine.h"
#include "AddressRecord.h"

#include <QFileInfo>

#include <map>

#include <benchmark/benchmark.h>

namespace {

QString Folder(const BenchDb& b)
{
    return b.dir.path() + QLatin1Char('/');
}

bool Build(BenchDb& b)
{
    return BuildLabelDatabase(ReportBuildEnv{*b.db, Folder(b), {}}, 1, b.db->liveCount).ok();
}

bool Render(BenchDb& b, int* pages)
{
    const ReportTemplate t = *ParseReportTemplate(LabelPiece(0));
    PdfFile pdf(b.file(QStringLiteral("Etiketten.pdf")));
    return pdf.print([&](PrintSurface& s) {
        const ReportRenderResult r = RenderReport(s, t, ReportWorkFile(Folder(b), QStringLiteral(".MDB")));
        *pages = s.pageCount();
        return r.outcome;
    }) == PdfFile::Status::Written;
}

// The first PDF of a process loads the fonts; a small run first keeps that
// out of the figures.
void WarmUp()
{
    int pages = 0;
    [[maybe_unused]] static const bool done = Build(BenchDb::Of(20)) && Render(BenchDb::Of(20), &pages);
}

template <class Step> void Measure(benchmark::State& state, Step&& step)
{
    WarmUp();
    BenchDb& b = BenchDb::Of(int(state.range(0)));
    b.db->freeSpace = 1e12;
    int pages = 0;
    MeasuredRuns(state, "the run failed", [&] { return step(b, pages); });
    state.SetItemsProcessed(state.iterations() * b.db->liveCount);
    state.counters["pages"] = pages;
}

// Build and print, as a format button does.
void BM_ReportLabelsPdf(benchmark::State& state)
{
    Measure(state, [](BenchDb& b, int& pages) { return Build(b) && Render(b, &pages); });
}
BENCHMARK(BM_ReportLabelsPdf)->ArgName("addresses")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReportLabelBuild(benchmark::State& state)
{
    Measure(state, [](BenchDb& b, int&) { return Build(b); });
}
BENCHMARK(BM_ReportLabelBuild)->ArgName("addresses")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReportLabelRender(benchmark::State& state)
{
    Measure(state, [](BenchDb& b, int& pages) {
        static std::map<int, bool> built;
        if (!built[b.db->liveCount])
            built[b.db->liveCount] = Build(b);
        return Render(b, &pages);
    });
}
BENCHMARK(BM_ReportLabelRender)->ArgName("addresses")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The renderer alone over 20000 and 60000 rows (the 20000 addresses' texts
// over again): the peak's growth must stay the same for three times the rows.
bool RowsDatabase(BenchDb& b, const QString& path, int rows)
{
    std::unique_ptr<DbDatabase> db;
    if (DefaultDbEngine().createDatabase(path, kDbLocaleGeneral, DbFormat::Version20, db) ||
        db->defineTable(QStringLiteral("Etiketten"),
                        {FieldDef::text(QStringLiteral("Empfaenger"), kRecipientFieldSize),
                         FieldDef::text(QStringLiteral("Anschrift"), kLabelAddressFieldSize)}))
        return false;
    std::unique_ptr<DbTable> t;
    if (db->openTable(QStringLiteral("Etiketten"), TableAccess::Writable, t))
        return false;
    DbTransaction tx(*db);
    AddressRecord r;
    for (int i = 0; i < rows; ++i) {
        b.db->ReadAddress(i % b.db->liveCount + 1, r);
        if (t->addNew() || t->setValue(0, LabelRecipientText(r)) || t->setValue(1, LabelAddressText(r)) || t->update())
            return false;
    }
    return !tx.commit();
}

void BM_ReportRenderRows(benchmark::State& state)
{
    WarmUp();
    BenchDb& b = BenchDb::Of(BenchDb::kCount);
    const int rows = int(state.range(0));
    const QString path = b.file(QStringLiteral("rows-%1.MDB").arg(rows));
    if (!QFileInfo::exists(path) && !RowsDatabase(b, path, rows)) {
        state.SkipWithError("the rows could not be written");
        return;
    }
    const ReportTemplate t = *ParseReportTemplate(LabelPiece(0));
    int pages = 0;
    MeasuredRuns(state, "the PDF file was not written", [&] {
        PdfFile pdf(b.file(QStringLiteral("rows.pdf")));
        return pdf.print([&](PrintSurface& s) {
            const ReportRenderResult r = RenderReport(s, t, path);
            pages = s.pageCount();
            return r.outcome;
        }) == PdfFile::Status::Written;
    });
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ReportRenderRows)->ArgName("rows")->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond);

} // namespace
