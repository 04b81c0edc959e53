#include "QVBenchMain.h"
#include "UQV.Controls.Grid.h"
#include "UQV.Controls.Vars.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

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

} // namespace

// A whole layout of a grid of rows x 10 cells, each holding a framed control:
// every iteration asks for another width, so every cell is laid out again.
static void BM_GridLayout(benchmark::State &state)
{
    CQVContentGrid g;
    g.QV_SetDimension(int(state.range(0)), 10);
    g.QV_SetColumnsWidth(QString());
    fillGrid(g);
    g.QV_Resize(800, -1);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g.QV_Resize(800 + float(++i % 2), -1));
    state.counters["cells"] = double(state.range(0) * 10);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GridLayout)->Arg(50)->Arg(100)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Building a grid of rows x 10 cells with their controls and its first layout.
// Freeing it is not timed: the widgets' gesture clean-up is the base control's.
static void BM_GridBuild(benchmark::State &state)
{
    for (auto _ : state) {
        auto g = std::make_unique<CQVContentGrid>();
        g->QV_SetDimension(int(state.range(0)), 10);
        g->QV_SetColumnsWidth(QString());
        fillGrid(*g);
        benchmark::DoNotOptimize(g->QV_Resize(800, -1));
        // The event loop's turn after a server command: the new widgets' posted events run.
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = double(state.range(0) * 10);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GridBuild)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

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
