#include "BenchMemory.h"

#include <algorithm>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>

#include <malloc.h>

double StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    return -1;
}

void ResetPeak()
{
    ::malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

bool MeasureGrowth(double& growth, const std::function<bool()>& work)
{
    ResetPeak();
    const double before = StatusKiB("VmRSS");
    const bool done = work();
    growth = std::max(growth, StatusKiB("VmHWM") - before);
    return done;
}

bool MeasuredRuns(benchmark::State& state, const char* failure, const std::function<bool()>& run)
{
    double growth = 0;
    bool done = true;
    for (auto _ : state) {
        if (!MeasureGrowth(growth, run)) {
            state.SkipWithError(failure);
            done = false;
            break;
        }
    }
    state.counters["peak_rss_growth_KiB"] = growth;
    return done;
}
