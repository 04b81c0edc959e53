// Runs without the shared test main: it has to destroy its application object
// while a worker is waiting for a hand-over.
#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

int main(int argc, char **argv)
{
    QVJumpH_Startup();
    std::atomic<bool> ran{false};
    std::future<void> waiting;
    {
        QCoreApplication app(argc, argv);
        QVTask_Startup();
        waiting = std::async(std::launch::async, [&] {
            QVTask_SyncToMain(QStringLiteral("AfterLoop"), [&] { ran = true; });
        });
        // Give the worker time to post its hand-over; the main loop never serves it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int failures = 0;
    if (waiting.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::puts("FAIL: a hand-over pending when the application ended kept its caller blocked");
        return 1; // the blocked thread would hang the exit; report and leave
    }
    auto late = std::async(std::launch::async, [&] {
        QVTask_SyncToMain(QStringLiteral("Late"), [&] { ran = true; });
        QVTask_QueueToMain(QStringLiteral("LateQueued"), [&] { ran = true; });
    });
    if (late.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::puts("FAIL: a hand-over asked for after the application ended blocked");
        return 1;
    }
    if (ran.load()) {
        std::puts("FAIL: a hand-over ran without a main loop");
        ++failures;
    }
    std::printf("%d passed, %d failed\n", failures ? 0 : 1, failures);
    QVJumpH_Shutdown();
    return failures ? 1 : 0;
}
