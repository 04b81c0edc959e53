#include "QVBenchMain.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

static void BM_TracerEnterLeave(benchmark::State &state)
{
    const QString name = QStringLiteral("CBench.Routine");
    for (auto _ : state) {
        QVJumpH_Enter(name);
        QVJumpH_Leave(name);
    }
}
BENCHMARK(BM_TracerEnterLeave)->Threads(1)->Threads(8)->UseRealTime();

// A worker hands procedures to the main thread one after another while the main
// thread serves them: one iteration is one complete round trip.
static void BM_SyncToMainRoundTrip(benchmark::State &state)
{
    std::atomic<long> pending{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load()) {
            if (pending.load() > 0) {
                QVTask_SyncToMain(QStringLiteral("Bench"), [] {});
                pending.fetch_sub(1);
            }
        }
    });
    for (auto _ : state) {
        pending.fetch_add(1);
        while (pending.load() > 0)
            QVTask_ServeMain();
    }
    stop.store(true);
    worker.join();
}
BENCHMARK(BM_SyncToMainRoundTrip)->UseRealTime();

// Posting from a worker; the queued procedures are served after the timing.
static void BM_QueueToMain(benchmark::State &state)
{
    long ran = 0;
    std::thread worker([&] {
        for (auto _ : state)
            QVTask_QueueToMain(QStringLiteral("Bench"), [&ran] { ++ran; });
    });
    worker.join();
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_QueueToMain);

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
