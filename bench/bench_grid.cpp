#include "QVBenchMain.h"
#include "UQV.Controls.Grid.h"
#include "UQV.Controls.Vars.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

template <class G> void fillGrid(G &g)
{
    for (int i = 0; i < g.AnzRows() * g.AnzColumns(); ++i) {
        auto *c = new CQVFrame();
        c->QV_Frame_Get()->RandFarbe_Set(QStringLiteral("0 0 0"));
        g.QV_AddChild(c);
    }
}

template <class F> double secondsOf(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times run(rows) against run(refRows) in every iteration and reports the
// cost per cell and "ratio": the reference's cost per cell over ours (1 = linear).
template <class F> void timeAgainstReference(benchmark::State &state, int rows, int refRows, F &&run)
{
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double t = run(rows);
        state.SetIterationTime(t);
        ours += t;
        theirs += run(refRows);
    }
    state.counters["cells"] = double(rows * 10);
    state.counters["per_cell_us"] = ours / double(state.iterations()) / (rows * 10) * 1e6;
    state.counters["ratio"] = (theirs / refRows) / (ours / rows);
    state.SetComplexityN(rows);
}

} // namespace

// A whole layout of a grid of rows x 10 cells, each holding a framed control:
// every iteration asks for another width, so every cell is laid out again.
// "ratio": the cost per cell of a 50-row grid laid out in the same iteration
// over the cost per cell here (1 = linear).
static void BM_GridLayout(benchmark::State &state)
{
    const auto make = [](int rows) {
        auto g = std::make_unique<CQVContentGrid>();
        g->QV_SetDimension(rows, 10);
        g->QV_SetColumnsWidth(QString());
        fillGrid(*g);
        g->QV_Resize(800, -1);
        return g;
    };
    const int rows = int(state.range(0));
    constexpr int kRefRows = 50;
    const auto g = make(rows);
    const auto ref = make(kRefRows);
    int i = 0;
    timeAgainstReference(state, rows, kRefRows, [&](int n) {
        CQVContentGrid *grid = n == rows ? g.get() : ref.get();
        // The reference takes the width that the grid took just before it.
        const float w = 800 + float(n == rows ? ++i % 2 : i % 2);
        return secondsOf([&] { benchmark::DoNotOptimize(grid->QV_Resize(w, -1)); });
    });
}
BENCHMARK(BM_GridLayout)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(800)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Building a grid of rows x 10 cells with their controls and its first layout.
// Freeing it is not timed (BM_GridFree times that). "ratio": the cost per cell
// of a 100-row grid built in the same iteration over the cost per cell here.
static void BM_GridBuild(benchmark::State &state)
{
    const auto build = [](int rows) {
        std::unique_ptr<CQVContentGrid> g;
        const double t = secondsOf([&] {
            g = std::make_unique<CQVContentGrid>();
            g->QV_SetDimension(rows, 10);
            g->QV_SetColumnsWidth(QString());
            fillGrid(*g);
            benchmark::DoNotOptimize(g->QV_Resize(800, -1));
            // The event loop's turn after a server command: the new widgets' posted events run.
            QCoreApplication::sendPostedEvents();
        });
        g.reset();
        return t;
    };
    timeAgainstReference(state, int(state.range(0)), 100, build);
}
BENCHMARK(BM_GridBuild)
    ->Arg(100)
    ->Arg(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Freeing a shown window that holds a grid of rows x 10 cells with their
// controls, as closing it does. "ratio": the cost per cell of a 100-row window
// freed in the same run over the cost per cell here (1 = linear).
static void BM_GridFree(benchmark::State &state)
{
    const auto freeOne = [](int rows) {
        auto form = std::make_unique<QWidget>();
        form->resize(820, 620);
        auto *g = new CQVContentGrid(form.get());
        g->QV_SetDimension(rows, 10);
        g->QV_SetColumnsWidth(QString());
        fillGrid(*g);
        g->QV_Resize(800, -1);
        form->show();
        // It has been painted, as a window that a user saw.
        QApplication::processEvents();
        QApplication::processEvents();
        return secondsOf([&] { form.reset(); });
    };
    timeAgainstReference(state, int(state.range(0)), 100, freeOne);
}
BENCHMARK(BM_GridFree)->Arg(100)->Arg(400)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A grid of rows x 8 with one fixed row and column: one column drag in the
// header pane, then the layout that the drag asks for.
static void BM_FixGridLayoutAfterColumnDrag(benchmark::State &state)
{
    QVFenster_Hoehe_Set(800);
    CQVGrid g;
    g.QV_SetDimension(int(state.range(0)), 8, 1, 1);
    g.QV_SetColumnsWidth(QString());
    g.Resizeable_Set(true);
    fillGrid(g);
    g.QV_Resize(1000, -1);
    CQVContentGrid *top = g.Pane(CQVGrid::PaneTop)->GridContent();
    int i = 0;
    for (auto _ : state) {
        top->ResizeColumnByAbsolut(2, ++i % 2 ? 40.0f : -40.0f);
        g.QV_ResizeNow(false);
    }
    state.counters["cells"] = double(state.range(0) * 8);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FixGridLayoutAfterColumnDrag)
    ->Arg(30)
    ->Arg(60)
    ->Arg(120)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
