// The batch mode printing labels of 20000 generated addresses (the default
// sheet, 14 labels a page) into a PDF file, run in the process as the
// command line runs it: time, pages and the growth of the peak resident
// memory during one run, which must not depend on the number of addresses.

#include "BatchMode.h"
#include "BatchRun.h"
#include "BenchDatabase.h"
#include "BenchMemory.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The PDF's page count as pdfinfo reads it; 0 when it cannot.
int Pages(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(60000))
        return 0;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromLatin1(info.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void BM_BatchLabelsPdf(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString wdb = MakeBenchDatabase(dir.path(), count);
    const QString pdf = dir.filePath(QStringLiteral("etiketten.pdf"));
    FILE* quiet = std::fopen("/dev/null", "w");
    const QStringList args{QStringLiteral("--print"),
                           QStringLiteral("labels"),
                           QStringLiteral("--to"),
                           QString::number(count),
                           QStringLiteral("--pdf"),
                           pdf,
                           wdb};
    // The first PDF of a process loads the fonts: once before measuring.
    RunBatch(args, quiet, stderr, false, &Batch::RunPrint);
    MeasuredRuns(state, "the batch run failed",
                 [&] { return RunBatch(args, quiet, stderr, false, &Batch::RunPrint) == BatchExit::Ok; });
    std::fclose(quiet);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["pages"] = Pages(pdf);
    state.counters["expected_pages"] = (count + 13) / 14;
}
BENCHMARK(BM_BatchLabelsPdf)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
