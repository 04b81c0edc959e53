// Proves that the thread sanitizer sees into tasks and hand-overs, under the widget
// application as the program runs (its event delivery passes the widget library):
// "task" and "handover" each plant one data race there and must be reported; "clean"
// passes data along the same roads in order and must not be, nor "ende", where the
// main thread uses what a task used, after program end drained the pool.
#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

int main(int argc, char **argv)
{
    const char *art = argc > 1 ? argv[1] : "";
    QVJumpH_Startup();
    QApplication app(argc, argv);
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
    } else if (std::strcmp(art, "ende") == 0) {
        // The last use comes as the task lets go of what its body held (as a socket's TLS
        // state goes), after the body returned.
        struct Letzte {
            int *w;
            ~Letzte() { *w = 1; }
        };
        auto letzte = std::shared_ptr<Letzte>(new Letzte{wert});
        IQVTaskPtr t = QVTask_NeuerTask(
            QStringLiteral("Canary.Ende"),
            [letzte] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }, nullptr, true, 0);
        letzte.reset();
        t.reset();
        if (!QVTask_Shutdown(2000)) {
            std::puts("FAIL: the pool did not drain");
            return 1;
        }
        *wert = 2; // ordered by the drain
        delete wert;
        QVJumpH_Shutdown();
        return 0;
    } else {
        std::puts("usage: tsan_canary task|handover|clean|ende");
        return 2;
    }
    delete wert;
    QVTask_Shutdown(2000);
    QVJumpH_Shutdown();
    return 0;
}
