// The address list printed into a PDF file over generated databases of 2000
// and 20000 addresses: time per run, pages, file size, and the growth of the
// peak resident memory during one run (the peak is reset before it through
// /proc/self/clear_refs). The PDF writer streams every finished page to the
// file and keeps only each object's file offset, so the growth hardly
// depends on the number of pages (about 80 bytes a page).

#include "AddressList.h"
#include "BenchDatabase.h"
#include "BenchMemory.h"
#include "Database.h"
#include "PdfFile.h"
#include "PrintSurface.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <map>
#include <memory>

namespace {

bool PrintListPdf(Database& db, const QString& target, int* pages = nullptr)
{
    PdfFile pdf(target);
    return pdf.print([&](PrintSurface& s) {
        const PrintOutcome outcome = PrintAddressList(s, db, QStringLiteral("Vennacor"), QStringLiteral("01.03.2024"));
        if (pages)
            *pages = s.pageCount();
        return outcome;
    }) == PdfFile::Status::Written;
}

// The first PDF of a process loads the fonts and sets up the writer (about
// 5 MB); a short list printed once before measuring keeps that out of the
// figures.
void WarmUp()
{
    [[maybe_unused]] static const bool done = PrintListPdf(*BenchDb::Of(20).db,
                                                           BenchDb::Of(20).file(QStringLiteral("Liste.pdf")));
}

void BM_AddressListPdf(benchmark::State& state)
{
    WarmUp();
    BenchDb& list = BenchDb::Of(int(state.range(0)));
    Database& db = *list.db;
    const QString target = list.file(QStringLiteral("Liste.pdf"));
    int pages = 0;
    MeasuredRuns(state, "the PDF file was not written", [&] { return PrintListPdf(db, target, &pages); });
    state.SetItemsProcessed(state.iterations() * db.liveCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(target).size());
    state.counters["pages"] = pages;
    state.counters["pdf_KiB"] = double(QFileInfo(target).size()) / 1024;
}
BENCHMARK(BM_AddressListPdf)->ArgName("addresses")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
