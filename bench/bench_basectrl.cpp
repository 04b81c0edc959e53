#include "QVBenchMain.h"
#include "UQV.Controls.Base.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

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

// A row whose height the benchmark sets, like a text or an input whose content changed.
class TBenchRow : public CQVCtrl_Base {
public:
    using CQVCtrl_Base::CQVCtrl_Base;
    float height = 20;
    float QV_DoResize() override { return height; }
};

// A small grid: its cells in rows of four equal columns, each row as tall as its tallest cell.
class TBenchGrid : public CQVCtrl_Base {
public:
    using CQVCtrl_Base::CQVCtrl_Base;
    static constexpr int Columns = 4;
    float QV_DoResize() override
    {
        const float w = QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite);
        const float colW = w / Columns;
        const QList<TBenchRow *> cells = findChildren<TBenchRow *>(Qt::FindDirectChildrenOnly);
        float top = 0;
        for (qsizetype i = 0; i < cells.size(); i += Columns) {
            float rowH = 0;
            for (qsizetype c = i; c < std::min(cells.size(), i + Columns); ++c)
                rowH = std::max(rowH, cells[c]->QV_Resize(colW, -1));
            for (qsizetype c = i; c < std::min(cells.size(), i + Columns); ++c)
                cells[c]->QV_SetPosition(QPointF(float(c - i) * colW, top));
            top += rowH;
        }
        return top;
    }
};

// A window with its rows, shown offscreen.
struct Stack {
    QWidget window;
    CQVCtrl_Base *root = nullptr;
    std::vector<TBenchRow *> leaves;

    Stack() { root = new CQVCtrl_Base(&window); }
    void show()
    {
        window.resize(800, 600);
        window.show();
        root->QV_Resize(800, -1);
    }
    // Every leaf changes its height, then one layout from the root.
    void relayout(float height)
    {
        for (TBenchRow *r : leaves) {
            r->height = height;
            r->QV_NeedResize();
        }
        root->QV_ResizeNow(false);
    }
};

std::unique_ptr<Stack> flatStack(int rows)
{
    auto s = std::make_unique<Stack>();
    for (int i = 0; i < rows; ++i) {
        auto *r = new TBenchRow;
        r->SetAlign(TQVAlign::Top);
        s->root->QV_AddChild(r);
        s->leaves.push_back(r);
    }
    s->show();
    return s;
}

// Nesting depth 30: the window's root, 27 groups each inside the one before
// (each with its own rows), a grid in the innermost group, and its cells.
std::unique_ptr<Stack> nestedStack(int leaves)
{
    constexpr int groups = 27;
    const int gridCells = leaves / 3;
    const int rowsPerGroup = (leaves - gridCells) / groups;
    auto s = std::make_unique<Stack>();
    CQVCtrl_Base *parent = s->root;
    for (int g = 0; g < groups; ++g) {
        auto *group = new CQVCtrl_Base;
        group->SetAlign(TQVAlign::Top);
        group->QV_Frame_Get()->RandAbstand_Set(2);
        parent->QV_AddChild(group);
        for (int i = 0; i < rowsPerGroup; ++i) {
            auto *r = new TBenchRow;
            r->SetAlign(TQVAlign::Top);
            group->QV_AddChild(r);
            s->leaves.push_back(r);
        }
        parent = group;
    }
    auto *grid = new TBenchGrid;
    grid->SetAlign(TQVAlign::Top);
    parent->QV_AddChild(grid);
    while (int(s->leaves.size()) < leaves) {
        auto *cell = new TBenchRow;
        grid->QV_AddChild(cell);
        s->leaves.push_back(cell);
    }
    s->show();
    return s;
}

// Times relayouts of `stack` and, untimed for the framework, of `reference`;
// reports the cost per leaf of both and their ratio. Each timed relayout follows
// an untimed one of the same stack, so that each size is measured on caches it
// warmed itself, as when timed alone: a small stack timed right after a big one
// would pay for the caches the big one flushed.

void relayoutAgainst(benchmark::State &state, Stack &stack, Stack &reference)
{
    double seconds = 0;
    double refSeconds = 0;
    for (auto _ : state) {
        stack.relayout(21);
        auto t0 = Clock::now();
        stack.relayout(20);
        const double t = secondsSince(t0);
        state.SetIterationTime(t);
        seconds += t;
        reference.relayout(21);
        t0 = Clock::now();
        reference.relayout(20);
        refSeconds += secondsSince(t0);
    }
    const double n = double(stack.leaves.size());
    const double refN = double(reference.leaves.size());
    const double perLeaf = seconds / double(state.iterations()) / n;
    const double refPerLeaf = refSeconds / double(state.iterations()) / refN;
    state.counters["per_leaf_ns"] = perLeaf * 1e9;
    state.counters["ref_per_leaf_ns"] = refPerLeaf * 1e9;
    state.counters["ratio"] = perLeaf / refPerLeaf;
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

// Every row of a shown vertical stack changes its height, then one layout.
// "ratio": the cost per row against a 200-row stack in the same run (1 = linear).
static void BM_RelayoutStack(benchmark::State &state)
{
    auto stack = flatStack(int(state.range(0)));
    auto reference = flatStack(200);
    relayoutAgainst(state, *stack, *reference);
}
BENCHMARK(BM_RelayoutStack)->Arg(200)->Arg(1600)->Arg(12800)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same for 1600 leaves at nesting depth 30 (window, groups, grid, cells);
// "ratio": the cost per leaf against the flat 1600-row stack in the same run.
static void BM_RelayoutNested30(benchmark::State &state)
{
    auto nested = nestedStack(int(state.range(0)));
    auto flat = flatStack(int(state.range(0)));
    relayoutAgainst(state, *nested, *flat);
}
BENCHMARK(BM_RelayoutNested30)->Arg(1600)->UseManualTime()->Unit(benchmark::kMillisecond);

// A window receives a list of rows added one by one, is shown, applies its
// changes and lays itself out, and paints.
static void BM_BuildAndShowStack(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto s = std::make_unique<Stack>();
        for (int i = 0; i < rows; ++i) {
            auto *r = new TBenchRow;
            r->SetAlign(TQVAlign::Top);
            s->root->QV_AddChild(r);
        }
        s->window.resize(800, 600);
        s->window.show();
        QApplication::processEvents(); // the step before the paint: apply pass, layout requested
        s->root->QV_ResizeNow(false);  // the delayed layout, without its 20 ms wait
        QApplication::processEvents(); // paint
        state.SetIterationTime(secondsSince(t0));
        if (s->root->QV_Bounds().height() != 20.0 * rows)
            state.SkipWithError("the rows did not stack");
        s.reset();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BuildAndShowStack)->Arg(1600)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
