// Labels of generated databases of 2000 and 20000 addresses with the default
// sheet (14 labels a page) into a PDF file and into the label file: time per
// run, pages, file size, and the growth of the peak resident memory during
// one run (the peak is set back to the current size before it through
// /proc/self/clear_refs). The run reads one address at a time into a scratch
// record and places it at once; the PDF writer streams every finished page
// to the file, and the label file goes out in 64 KiB chunks, so the growth
// must not depend on the number of addresses.

#include "BenchDatabase.h"
#include "BenchMemory.h"
#include "Database.h"
#include "LabelRun.h"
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

// Every address of the database, the range as "Start" corrects it.
LabelParameters AllAddresses(const Database& db)
{
    LabelParameters p = LabelParameters::Defaults();
    p.from = QStringLiteral("1");
    p.to = QStringLiteral("99999");
    CorrectLabelRange(p, db.liveCount);
    return p;
}

bool LabelsPdf(BenchDb& labels, int* pages = nullptr)
{
    LabelParameters p = AllAddresses(*labels.db);
    const LabelRunEnv env{*labels.db, AskThrough(labels.prompter), QStringLiteral("Vennacor"), {}, {}};
    PdfFile pdf(labels.file(QStringLiteral("Etiketten.pdf")));
    return pdf.print([&](PrintSurface& s) {
        const LabelRunResult r = PrintLabels(s, p, env);
        if (pages)
            *pages = s.pageCount();
        return r.outcome();
    }) == PdfFile::Status::Written;
}

// The first PDF of a process loads the fonts and sets up the writer; a few
// labels printed once before measuring keep that out of the figures.
void WarmUp()
{
    [[maybe_unused]] static const bool done = LabelsPdf(BenchDb::Of(20));
}

void BM_LabelsPdf(benchmark::State& state)
{
    WarmUp();
    BenchDb& labels = BenchDb::Of(int(state.range(0)));
    int pages = 0;
    MeasuredRuns(state, "the PDF file was not written", [&] { return LabelsPdf(labels, &pages); });
    state.SetItemsProcessed(state.iterations() * labels.db->liveCount);
    state.counters["pages"] = pages;
    state.counters["pdf_KiB"] = double(QFileInfo(labels.file(QStringLiteral("Etiketten.pdf"))).size()) / 1024;
}
BENCHMARK(BM_LabelsPdf)->ArgName("addresses")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LabelFile(benchmark::State& state)
{
    BenchDb& labels = BenchDb::Of(int(state.range(0)));
    const LabelRunEnv env{*labels.db, AskThrough(labels.prompter), QStringLiteral("Vennacor"), {}, {}};
    MeasuredRuns(state, "the label file was not written", [&] {
        LabelParameters p = AllAddresses(*labels.db);
        const bool written = WriteLabelFile(p, env).status == LabelRunResult::Status::Done;
        labels.prompter.clear();
        return written;
    });
    const QString eti = LabelFilePath(*labels.db);
    state.SetItemsProcessed(state.iterations() * labels.db->liveCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(eti).size());
}
BENCHMARK(BM_LabelFile)->ArgName("addresses")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
