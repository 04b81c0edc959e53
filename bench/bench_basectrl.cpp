#include "QVBenchMain.h"
#include "UQV.Controls.Base.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A window-like tree: groups of ten top-aligned controls, each group nested in
// the first control of the previous one (depth n / 10).
std::unique_ptr<CQVCtrl_Base> buildTree(int n)
{
    auto root = std::make_unique<CQVCtrl_Base>();
    CQVCtrl_Base *group = root.get();
    for (int i = 0; i < n; ++i) {
        auto *c = new CQVCtrl_Base(group);
        c->SetAlign(TQVAlign::Top);
        if (i % 10 == 9)
            group = c;
    }
    return root;
}

} // namespace

// One property change at the root, then its apply pass and the layout from the root.
static void BM_ApplyAndLayoutAfterRootChange(benchmark::State &state)
{
    auto root = buildTree(int(state.range(0)));
    root->QV_Resize(800, -1);
    int i = 0;
    for (auto _ : state) {
        root->QV_Frame_Get()->FuellFarbe_Set(QString::number(i++ % 250) + QStringLiteral(" 0 0"));
        root->QV_ApplyChanges();
        root->QV_ResizeNow(false);
    }
}
BENCHMARK(BM_ApplyAndLayoutAfterRootChange)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

static void BM_Construct1000(benchmark::State &state)
{
    for (auto _ : state) {
        auto root = buildTree(1000);
        benchmark::DoNotOptimize(root.get());
    }
}
BENCHMARK(BM_Construct1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
