#include "QVBenchMain.h"
#include "UQV.Controls.Button.h"
#include "UQV.Controls.Content.Flow.h"
#include "UQV.Controls.Vars.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A window's flow of n cells: texts and buttons, a line break every nine.
std::unique_ptr<CQVContentFlow> buildFlow(int n)
{
    QVCtrl_ProZeile_Set(3);
    QVCtrl_StdBreite_Set(250);
    QVFenster_Hoehe_Set(600);
    auto flow = std::make_unique<CQVContentFlow>();
    for (int i = 0; i < n; ++i) {
        if (i % 9 == 8)
            flow->FlowNeueZeile();
        if (i % 3 == 2) {
            auto *b = new CQVButton();
            b->QV_Value_Set(QStringLiteral("{IW_QV_BOX_ZU_64}Knopf ") + QString::number(i));
            flow->QV_AddChild(b);
        } else {
            auto *t = new CQVText();
            t->QV_Text_Get()->Text_Set(QStringLiteral("Ein Text in der Zelle ") + QString::number(i) +
                                       QStringLiteral(", der bei schmaler Breite umbricht."));
            flow->QV_AddChild(t);
        }
    }
    return flow;
}

} // namespace

// A new width for the whole flow: every cell is measured again and the rows
// placed; the time per cell is the same at every size (linear growth).
static void BM_FlowRelayoutPerCell(benchmark::State &state)
{
    const int n = int(state.range(0));
    auto flow = buildFlow(n);
    flow->QV_Resize(800, -1);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        benchmark::DoNotOptimize(flow->QV_Resize(wide ? 700 : 800, -1));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FlowRelayoutPerCell)->Arg(150)->Arg(1200)->Unit(benchmark::kMillisecond);

// Building and laying out a window's flow the first time.
static void BM_FlowBuildAndLayout(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        auto flow = buildFlow(n);
        benchmark::DoNotOptimize(flow->QV_Resize(800, -1));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FlowBuildAndLayout)->Arg(150)->Arg(1200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
