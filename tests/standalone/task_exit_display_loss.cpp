// Runs without the shared test main: the process ends through exit() while tasks
// still hand work to the main thread and wait for their end, as when the X server
// goes away and the GUI library ends the program with exit(1) from its event loop.
// No task may touch what the static destructors free: under the sanitizers a use
// after free ends the program with their report instead of the exit code 1.
//
// Each case runs this program once more as a child ("--kind CASE"):
//   exit  the event loop calls exit(1) itself, on the offscreen platform;
//   x11   the child runs on a virtual X server of its own, which is killed.
#include "QVProzess.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The child: four tasks that poll as the session's poll task does (a hand-over that
// waits for the main thread, a queued one, a short wait on the end), then the end.
int kind(int &argc, char **argv, const char *art)
{
    QVJumpH_Startup();
    QApplication app(argc, argv);
    QVTask_Startup();
    static std::atomic<int> runden{0};
    std::vector<IQVTaskPtr> tasks;
    for (int i = 0; i < 4; ++i)
        tasks.push_back(QVTask_NeuerTask(QStringLiteral("Kind.Poll"), [] {
            while (!QVTask_EndeAngefragt()) {
                QVTask_SyncToMain(QStringLiteral("Kind.Poll|Sync"), [] { ++runden; });
                QVTask_QueueToMain(QStringLiteral("Kind.Poll|Queue"), [] { ++runden; });
                QVTask_WarteAufEnde(1);
            }
        }, nullptr, true, 0));
    auto *melden = new QTimer(&app);
    QObject::connect(melden, &QTimer::timeout, [melden, art] {
        if (runden.load() < 50)
            return;
        melden->stop();
        std::puts("bereit");
        std::fflush(stdout);
        // As the GUI library does when its display connection broke.
        if (std::strcmp(art, "exit") == 0)
            QTimer::singleShot(100, [] { std::exit(1); });
    });
    melden->start(5);
    app.exec();
    return 3; // the event loop was to be left through exit() only
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--kind") == 0)
        return kind(argc, argv, argv[2]);

    QTemporaryDir tmp;
    const QString err = tmp.filePath(QStringLiteral("kind.err"));
    const QByteArray selbst = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    // The sanitizers' reports end the child with their own codes; leaks at exit() are not asked about here.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    const QByteArray asanKind = "ASAN_OPTIONS=" + asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0";
    struct Fall {
        const char *art;
        bool x11;
    };
    const Fall faelle[] = {{"exit", false}, {"x11", true}};
    int passed = 0, failures = 0;
    for (const Fall &fall : faelle) {
        pid_t xserver = -1;
        std::vector<QByteArray> env{asanKind};
        if (fall.x11) {
            const QVXServer x = QVProzess_XServer(tmp.filePath(QStringLiteral("xvfb.err")));
            if (x.display.isEmpty()) {
                std::printf("SKIP %s: no virtual X server\n", fall.art);
                continue;
            }
            xserver = x.pid;
            env.push_back("DISPLAY=" + x.display);
            env.push_back("QT_QPA_PLATFORM=xcb");
        } else {
            env.push_back("QT_QPA_PLATFORM=offscreen");
        }
        const QVProzess k = QVProzess_Starten({selbst, "--kind", fall.art}, env, err);
        const bool bereit = QVProzess_Zeile(k.aus, 30000) == "bereit";
        if (fall.x11 && xserver > 0) {
            ::kill(xserver, SIGKILL);
            QVProzess_Warten(xserver, 5000);
        }
        const int status = k.pid > 0 ? QVProzess_Warten(k.pid, 30000) : -1;
        ::close(k.aus);
        QFile f(err);
        const QByteArray fehler = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        const bool sauber = WIFEXITED(status) && WEXITSTATUS(status) == 1 && !fehler.contains("Sanitizer");
        if (bereit && status != -1 && sauber) {
            ++passed;
            continue;
        }
        ++failures;
        std::printf("FAIL %s: ready %d, %s\n%s\n", fall.art, int(bereit), QVProzess_StatusText(status).constData(),
                    fehler.right(6000).constData());
    }
    std::printf("%d passed, %d failed\n", passed, failures);
    return failures ? 1 : 0;
}
