#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <atomic>

static void BM_TracerEnterLeave(benchmark::State &state)
{
    const QString name = QStringLiteral("CBench.Routine");
    for (auto _ : state) {
        QVJumpH_Enter(name);
        QVJumpH_Leave(name);
    }
}
BENCHMARK(BM_TracerEnterLeave)->Threads(1)->Threads(8)->UseRealTime();

static void BM_SyncToMainRoundTrip(benchmark::State &state)
{
    // A worker hands a procedure to the main thread; the main thread serves it.
    std::atomic<bool> stop{false};
    std::atomic<long> served{0};
    for (auto _ : state) {
        std::atomic<bool> done{false};
        auto task = QVTask_NeuerTask(QStringLiteral("Bench"), [&] {
            QVTask_SyncToMain(QStringLiteral("Bench"), [&] { served.fetch_add(1); });
            done.store(true);
        }, nullptr, true, 0);
        while (!done.load())
            QVTask_ServeMain();
    }
    stop.store(true);
}
BENCHMARK(BM_SyncToMainRoundTrip)->UseRealTime();

static void BM_QueueToMain(benchmark::State &state)
{
    long ran = 0;
    for (auto _ : state) {
        QVTask_QueueToMain(QStringLiteral("Bench"), [&] { ++ran; });
    }
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_QueueToMain);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QVJumpH_Startup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QVJumpH_Shutdown();
    return 0;
}
