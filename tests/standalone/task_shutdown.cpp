// Runs without the shared test main: program end with tasks that are still at work
// (a loop that reads the main-form hooks, a hand-over nobody serves, a wait for the
// user's answer, a socket read from a silent peer) must end them all, in bounded time,
// before main returns and the static data goes.
#include "UQV.Debug.JumpH.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.Socket.h"
#include "UQV.Utils.Task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

int main(int argc, char **argv)
{
    QVJumpH_Startup();
    QCoreApplication app(argc, argv);
    QVTask_Startup();
    auto laeuft = std::make_shared<std::atomic<bool>>(true);
    QVM_Hooks hooks;
    hooks.Beenden = [laeuft] { return !laeuft->load(); };
    QVMain_SetHooks(hooks);

    int paar[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, paar) != 0) {
        std::puts("FAIL: no socket pair");
        return 1;
    }
    auto socket = std::make_shared<CTCP_Socket>();
    socket->Uebernehmen(paar[0]);

    std::atomic<int> begonnen{0}, beendet{0};
    auto zaehle = [&](TQVProc p) {
        return [&, p] {
            ++begonnen;
            p();
            ++beendet;
        };
    };
    std::vector<IQVTaskPtr> tasks;
    tasks.push_back(QVTask_NeuerTask(QStringLiteral("Ende.Schleife"), zaehle([] {
        const IQVTaskPtr self = TQVTask::CurrentTask();
        while (!self->GetEndFlag() && !QVMain_IsTerminating())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }), nullptr, true, 0));
    tasks.push_back(QVTask_NeuerTask(QStringLiteral("Ende.HandOver"), zaehle([] {
        QVTask_SyncToMain(QStringLiteral("Ende.HandOverBody"), [] {});
    }), nullptr, true, 0));
    auto antwort = std::make_shared<TQVAntwort>();
    tasks.push_back(QVTask_NeuerTask(QStringLiteral("Ende.Box"), zaehle([antwort] { antwort->Warten(); }),
                                     nullptr, true, 0, true));
    tasks.push_back(QVTask_NeuerTask(QStringLiteral("Ende.Lesen"), zaehle([socket] {
        try {
            socket->Lesen(1, 600000);
        } catch (...) {
        }
    }), nullptr, true, 0));
    QElapsedTimer start;
    start.start();
    while (begonnen.load() < 4 && start.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // every one is inside its wait

    QElapsedTimer dauer;
    dauer.start();
    const bool alleEnde = QVTask_Shutdown(3000);
    const qint64 ms = dauer.elapsed();
    int failures = 0;
    if (!alleEnde || beendet.load() != 4) {
        std::printf("FAIL: %d of 4 tasks ended at program end\n", beendet.load());
        return 1; // a task still running would use what main frees next
    }
    if (ms > 2000) {
        std::printf("FAIL: program end took %lld ms\n", ms);
        ++failures;
    }
    std::atomic<bool> nachEnde{false};
    std::thread([&] {
        QVTask_QueueToMain(QStringLiteral("Ende.Spaeter"), [&] { nachEnde = true; });
        QVTask_SyncToMain(QStringLiteral("Ende.SpaeterSync"), [&] { nachEnde = true; });
    }).join();
    QCoreApplication::sendPostedEvents();
    if (nachEnde) {
        std::puts("FAIL: work queued after program end ran");
        ++failures;
    }
    ::close(paar[1]);
    std::printf("%d passed, %d failed\n", failures ? 0 : 1, failures);
    QVMain_ClearHooks();
    QVJumpH_Shutdown();
    return failures ? 1 : 0;
}
