#include "QVBenchMain.h"
#include "UQV.Controls.Scrollbox.h"

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// A zoomable window of n controls: groups of ten texts, one group under the other.
struct Window {
    QWidget form;
    CQVScrollbox *sb = nullptr;
    int controls = 0;

    explicit Window(int n)
    {
        form.resize(820, 620);
        sb = new CQVScrollbox(&form);
        sb->SetAlign(TQVAlign::Client);
        sb->QV_SetBounds(QRectF(0, 0, 800, 600));
        CQVCtrl_Base *group = nullptr;
        for (int i = 0; i < n; ++i) {
            if (i % 10 == 0) {
                group = new CQVCtrl_Base();
                group->SetAlign(TQVAlign::Top);
                group->QV_SetPosition(QPointF(0, i));
                sb->QV_AddChild(group);
                ++i;
            }
            auto *t = new CQVText();
            t->SetAlign(TQVAlign::Top);
            t->QV_SetPosition(QPointF(0, i));
            t->QV_Text_Get()->Text_Set(QStringLiteral("Zeile %1").arg(i));
            group->QV_AddChild(t);
        }
        controls = n;
        form.show();
        sb->QV_Resize(800, 600);
        QApplication::processEvents();
        sb->FZoom.Enabled = true;
        sb->FZoom.MinScale = 0.5f;
    }
    // One zoom step there and back: each is one projection of the whole window.
    void zoomTwice()
    {
        sb->SetZoomFaktor(1.5f);
        sb->SetZoomFaktor(1.0f);
    }
};

double seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

// Zooming a window of n controls and back. "ratio": the cost per control
// against a 250-control window zoomed in the same run (1 = linear).
static void BM_ZoomWindow(benchmark::State &state)
{
    Window w(int(state.range(0)));
    Window ref(250);
    double ours = 0, theirs = 0;
    // Each timed zoom follows an untimed one of the same window, so that each
    // size runs on caches it warmed itself, as when timed alone.
    for (auto _ : state) {
        w.zoomTwice();
        auto t0 = Clock::now();
        w.zoomTwice();
        const double t = seconds(t0);
        state.SetIterationTime(t);
        ours += t;
        ref.zoomTwice();
        t0 = Clock::now();
        ref.zoomTwice();
        theirs += seconds(t0);
    }
    const double perCtrl = ours / double(state.iterations()) / w.controls;
    const double refPerCtrl = theirs / double(state.iterations()) / ref.controls;
    state.counters["per_control_us"] = perCtrl * 1e6;
    state.counters["ratio"] = perCtrl / refPerCtrl;
}
BENCHMARK(BM_ZoomWindow)->Arg(250)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
