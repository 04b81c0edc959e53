#include "QVBenchMain.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <barrier>
#include <thread>
#include <vector>

// One Enter and Leave on one thread: what a traced routine pays.
static void BM_TracerEnterLeave(benchmark::State &state)
{
    const QString name = QStringLiteral("CBench.Routine");
    for (auto _ : state) {
        QVJumpH_Enter(name);
        QVJumpH_Leave(name);
    }
}
BENCHMARK(BM_TracerEnterLeave);

// The same pairs from eight threads at once, beside one thread doing all of them,
// in the same iteration. "ratio" is the one thread's time over the eight threads'
// time for the same pairs: how many times the process's tracing throughput grows
// with eight threads (1.0: not at all; 8.0: perfectly). "machine_ratio" is the
// same measure for plain arithmetic without the tracer, taken in the same
// iteration: what the machine itself gives eight threads at that moment.
static void BM_TracerEightThreads(benchmark::State &state)
{
    constexpr int kThreads = 8;
    constexpr int kPaare = 100000;
    constexpr long kRechenschritte = 4000000;
    const QString name = QStringLiteral("CBench.Routine");
    const auto paare = [&name](long n) {
        for (long i = 0; i < n; ++i) {
            QVJumpH_Enter(name);
            QVJumpH_Leave(name);
        }
    };
    const auto rechnen = [](long n) {
        quint64 a = 1;
        for (long i = 0; i < n; ++i) {
            a = a * 6364136223846793005ULL + 1442695040888963407ULL;
            benchmark::DoNotOptimize(a);
        }
    };
    std::barrier start(kThreads + 1), ende(kThreads + 1);
    std::atomic<bool> fertig{false}, mitTracer{true};
    // The processor time the eight threads spent tracing: on a machine that is
    // busy with other work they get fewer processors, not more work per pair.
    std::atomic<qint64> cpuNs{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (;;) {
                start.arrive_and_wait();
                if (fertig.load())
                    return;
                if (mitTracer.load()) {
                    timespec a{}, b{};
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
                    paare(kPaare);
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
                    cpuNs.fetch_add((b.tv_sec - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec));
                } else {
                    rechnen(kRechenschritte);
                }
                ende.arrive_and_wait();
            }
        });
    const auto parallel = [&](bool tracer) {
        mitTracer.store(tracer);
        start.arrive_and_wait();
        ende.arrive_and_wait();
    };
    QVBenchVergleich v, maschine;
    for (auto _ : state) {
        v.Referenz([&] { paare(long(kThreads) * kPaare); });
        state.SetIterationTime(v.Unsere([&] { parallel(true); }));
        maschine.Referenz([&] { rechnen(kThreads * kRechenschritte); });
        maschine.Unsere([&] { parallel(false); });
    }
    fertig.store(true);
    start.arrive_and_wait();
    for (std::thread &t : threads)
        t.join();
    state.SetItemsProcessed(state.iterations() * kThreads * kPaare);
    state.counters["cpu_ns_per_pair"] =
        double(cpuNs.load()) / (double(state.iterations()) * kThreads * kPaare);
    v.Melden(state);
    maschine.Melden(state, "machine_ratio");
}
BENCHMARK(BM_TracerEightThreads)->UseManualTime()->Unit(benchmark::kMillisecond);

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
