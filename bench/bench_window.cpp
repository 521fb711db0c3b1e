// The main window's paths through the whole database, on the real frmAdrBuch
// (offscreen platform unless another one is named) with generated databases
// of 1000, 5000 and 20000 addresses (the argument n): paging through every
// address with the scroll bar, searching, choosing the help list's
// criterion, saving an edit by moving on, inserting and deleting; and the
// overview of the whole database with every column, with its memory.

#include "BenchDatabase.h"
#include "BenchMain.h"
#include "BenchMemory.h"
#include "BenchProgress.h"
#include "frmAdrBuch.h"
#include "frmAdrListe.h"
#include "Prompter.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// A started main window on a generated database of count addresses.
struct Window {
    BenchDb data;
    ScriptedPrompter prompter;
    std::unique_ptr<frmAdrBuch> window;

    explicit Window(int count) : data(count)
    {
        StartConfig config;
        config.programFolder = data.dir.path() + QLatin1Char('/');
        config.commandLine = data.file(QStringLiteral("KUNDEN.WDB"));
        data.db.reset(); // the window opens the database itself
        window = std::make_unique<frmAdrBuch>(prompter, config);
        if (!window->Start())
            window.reset();
        else
            window->database().freeSpace = 1e12;
    }
    QAction* action(const QString& name) const { return window->findChild<QAction*>(name); }
    QScrollBar* scroll() const { return window->findChild<QScrollBar*>(QStringLiteral("BildLaufLeiste")); }
    QLineEdit* box(AdrSeg seg) const
    {
        return window->findChild<QLineEdit*>(QStringLiteral("T_AdrSeg_%1").arg(int(seg)));
    }
    // One per count for all benchmarks of a run, made on first use and
    // closed by CloseAll before the application goes.
    static Window& Of(int count)
    {
        auto& slot = Made()[count];
        if (!slot)
            slot = std::make_unique<Window>(count);
        return *slot;
    }
    static void CloseAll() { Made().clear(); }

private:
    static std::map<int, std::unique_ptr<Window>>& Made()
    {
        static std::map<int, std::unique_ptr<Window>> made;
        return made;
    }
};

Window* Started(benchmark::State& state)
{
    Window& w = Window::Of(int(state.range(0)));
    if (!w.window) {
        state.SkipWithError("the window did not start");
        return nullptr;
    }
    return &w;
}

// Every address shown in turn through the scroll bar.
void BM_WindowPaging(benchmark::State& state)
{
    Window* w = Started(state);
    if (!w)
        return;
    QScrollBar* scroll = w->scroll();
    for (auto _ : state) {
        for (int value = 1; value <= scroll->maximum(); ++value)
            scroll->setValue(value);
        scroll->setValue(1);
    }
    state.SetItemsProcessed(state.iterations() * scroll->maximum());
}
BENCHMARK(BM_WindowPaging)->Apply(BenchCounts)->Unit(benchmark::kMillisecond);

// "Angabe &suchen" from position 1 for a term no address holds.
void BM_WindowSearchNotFound(benchmark::State& state)
{
    Window* w = Started(state);
    if (!w)
        return;
    for (auto _ : state) {
        w->scroll()->setValue(1);
        w->prompter.clear();
        // The search term typed into the dialog and confirmed.
        QTimer::singleShot(0, [] {
            QWidget* dialog = QApplication::activeModalWidget();
            auto* box = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("TxtQuery")) : nullptr;
            if (!box)
                return;
            box->setText(QStringLiteral("Zyxwvu"));
            QTest::keyClick(box, Qt::Key_Return);
        });
        w->action(QStringLiteral("M_DSSuchen"))->trigger();
    }
    state.SetItemsProcessed(state.iterations() * w->window->database().liveCount);
}
BENCHMARK(BM_WindowSearchNotFound)->Apply(BenchCounts)->Unit(benchmark::kMillisecond);

// The help list's criterion chosen: Ort, then Nachname again, each a full rebuild.
void BM_WindowHelpListChoose(benchmark::State& state)
{
    Window* w = Started(state);
    if (!w)
        return;
    for (auto _ : state) {
        w->action(QStringLiteral("M_HilfsListeWahl_11"))->trigger();
        w->action(QStringLiteral("M_HilfsListeWahl_3"))->trigger();
    }
    state.SetItemsProcessed(state.iterations() * 2 * w->window->database().liveCount);
}
BENCHMARK(BM_WindowHelpListChoose)->Apply(BenchCounts)->Unit(benchmark::kMillisecond);

// The Nachname edited, then moving on with the scroll bar saves it and
// moves its help list entry.
void BM_WindowSaveEdit(benchmark::State& state)
{
    Window* w = Started(state);
    if (!w)
        return;
    QScrollBar* scroll = w->scroll();
    int position = 1;
    int round = 0;
    for (auto _ : state) {
        w->box(AdrSeg::Nachname)->setText(QStringLiteral("Bearbeitet %1").arg(++round % 1000));
        position = (position - 1 + 7919) % scroll->maximum() + 1;
        scroll->setValue(position);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowSaveEdit)->Apply(BenchCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Datensatz &löschen" of the address in the middle and "Datensatz &kopieren"
// of the one shown then: the count stays, the help list is updated twice.
void BM_WindowDeleteAndCopy(benchmark::State& state)
{
    Window* w = Started(state);
    if (!w)
        return;
    for (auto _ : state) {
        w->scroll()->setValue(w->scroll()->maximum() / 2);
        w->prompter.clear();
        w->prompter.answers << MsgAnswer::Yes;
        w->action(QStringLiteral("M_DSLoeschen"))->trigger();
        w->action(QStringLiteral("M_DSKopieren"))->trigger();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowDeleteAndCopy)->Apply(BenchCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// "&Übersicht" over the whole database with all twelve boxes checked: the
// table filled, the window shown and drawn, "&Optimierung" chosen, the window
// closed. The counter is the run's peak memory growth above the main window.
void BM_WindowOverview(benchmark::State& state)
{
    Window* w = Started(state);
    if (!w)
        return;
    Database& db = w->window->database();
    ExportChoice choice;
    for (int box = 0; box < 12; ++box)
        choice.boxes[size_t(box)] = true;
    choice.from = 1;
    choice.to = db.liveCount;
    NoProgress progress;
    const OverviewContext context{w->window->windowTitle(), w->window.get(), {}, {}};
    double growth = 0;
    for (auto _ : state) {
        bool shown = false;
        // The window appears only once the table is filled.
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* overview = qobject_cast<frmAdrListe*>(QApplication::activeModalWidget());
            if (!overview)
                return;
            poll.stop();
            shown = QTest::qWaitForWindowExposed(overview);
            overview->repaint();
            overview->findChild<QAction*>(QStringLiteral("M_Ansicht_1"))->trigger();
            overview->repaint();
            overview->close();
        });
        const bool done = MeasureGrowth(growth, [&] {
            poll.start();
            return frmAdrListe::ShowOverview(db, w->prompter, choice, progress, context);
        });
        if (!done || !shown) {
            state.SkipWithError("the overview was not shown");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * db.liveCount);
    state.counters["peak_rss_growth_MB"] = growth / 1024;
}
BENCHMARK(BM_WindowOverview)->Apply(BenchCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    UseHeadlessSetUp();
    QApplication app(argc, argv);
    const int status = RunBenchmarks(argc, argv);
    Window::CloseAll();
    return status;
}
