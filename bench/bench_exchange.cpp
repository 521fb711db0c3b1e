// The text exports over generated databases of 1000, 5000 and 20000
// addresses (the last argument n): every format, all segments, the whole
// range, written next to the database.

#include "BenchDatabase.h"
#include "BenchMemory.h"
#include "BenchProgress.h"
#include "Database.h"
#include "ScriptedPrompter.h"
#include "TextExport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Arguments: the format's command number, ASCII (1) or ANSI (0), cumulative
// MS-Word field (1) or not, the number of addresses.
void BM_TextExport(benchmark::State& state)
{
    BenchDb& shared = BenchDb::Of(int(state.range(3)));
    Database& db = *shared.db;
    const TextExportFormat format = *TextExportFormatOfCommand(int(state.range(0)));
    ExportChoice choice;
    choice.boxes.fill(true);
    choice.from = 1;
    choice.to = db.liveCount;
    choice.ascii = state.range(1) != 0;
    choice.cumulative = state.range(2) != 0;
    choice.delimiter = QStringLiteral("|");
    NoProgress progress;
    const QString target = TextExportTarget(db, format, choice.ascii);
    // One run before the timed ones gives the peak memory growth.
    double growth = 0;
    MeasureGrowth(growth, [&] {
        Show(shared.prompter, RunTextExport(db, format, choice, progress, AskThrough(shared.prompter)));
        return true;
    });
    shared.prompter.clear();
    for (auto _ : state) {
        Show(shared.prompter, RunTextExport(db, format, choice, progress, AskThrough(shared.prompter)));
        shared.prompter.clear(); // the overwrite question is answered Yes
    }
    state.counters["peak_rss_growth_KiB"] = growth;
    state.SetItemsProcessed(state.iterations() * db.liveCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(target).size());
    state.SetLabel(QFileInfo(target).fileName().toStdString());
}
BENCHMARK(BM_TextExport)
    ->ArgNames({"format", "ascii", "cumulative", "n"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        const int formats[][3] = {
            {int(TextExportFormat::MsWord), 0, 0},        {int(TextExportFormat::MsWord), 0, 1},
            {int(TextExportFormat::MsWord), 1, 0},        {int(TextExportFormat::WordPerfect), 0, 0},
            {int(TextExportFormat::AmiPro), 0, 0},        {int(TextExportFormat::DocumentTable), 0, 0},
            {int(TextExportFormat::DocumentTable), 1, 0}, {int(TextExportFormat::FreeDelimiter), 0, 0},
            {int(TextExportFormat::Csv), 0, 0},           {int(TextExportFormat::Dif), 0, 0},
            {int(TextExportFormat::VCard40), 0, 0},       {int(TextExportFormat::Utf8Csv), 0, 0},
        };
        for (const auto& f : formats)
            for (int count : kBenchCounts)
                b->Args({f[0], f[1], f[2], count});
    })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
