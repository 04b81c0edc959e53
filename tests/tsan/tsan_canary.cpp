// Proves that the thread sanitizer sees into tasks and hand-overs: "task" and
// "handover" each plant one data race there and must be reported; "clean" passes
// data along the same roads in order and must not be.
#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char **argv)
{
    const char *art = argc > 1 ? argv[1] : "";
    QVJumpH_Startup();
    QCoreApplication app(argc, argv);
    QVTask_Startup();
    int *wert = new int(0);
    if (std::strcmp(art, "task") == 0) {
        IQVTaskPtr t = QVTask_NeuerTask(QStringLiteral("Canary.Task"), [wert] { *wert = 1; }, nullptr, true, 0);
        *wert = 2; // after the start, unordered with the task's write
        t->Wait();
    } else if (std::strcmp(art, "handover") == 0) {
        std::atomic<bool> lief{false};
        std::thread w([wert, &lief] {
            QVTask_QueueToMain(QStringLiteral("Canary.HandOver"), [wert, &lief] {
                *wert = 1;
                lief = true;
            });
            *wert = 2; // after the post, unordered with the hand-over's write
        });
        while (!lief.load())
            QCoreApplication::processEvents();
        w.join();
    } else if (std::strcmp(art, "clean") == 0) {
        *wert = 1;
        IQVTaskPtr t = QVTask_NeuerTask(QStringLiteral("Canary.Clean"), [wert] { *wert += 1; }, nullptr, true, 0);
        t->Wait();
        std::atomic<bool> lief{false};
        std::thread w([wert, &lief] {
            *wert += 1;
            QVTask_SyncToMain(QStringLiteral("Canary.CleanSync"), [wert] { *wert += 1; });
            *wert += 1;
            QVTask_QueueToMain(QStringLiteral("Canary.CleanQueue"), [wert, &lief] {
                *wert += 1;
                lief = true;
            });
        });
        while (!lief.load()) {
            QVTask_ServeMain();
            QCoreApplication::processEvents();
        }
        w.join();
        if (*wert != 6) {
            std::printf("FAIL: %d\n", *wert);
            return 1;
        }
    } else {
        std::puts("usage: tsan_canary task|handover|clean");
        return 2;
    }
    delete wert;
    QVTask_Shutdown(2000);
    QVJumpH_Shutdown();
    return 0;
}
