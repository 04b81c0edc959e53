#include "QVException.h"
#include "QVTestLog.h"
#include "QVTestWait.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The hand-over error path treats "no main form" as terminating; these tests
// install a main form that is running so that errors are reported as in use.
class Task : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVM_Hooks h;
        h.Beenden = [] { return false; };
        QVMain_SetHooks(h);
    }
    void TearDown() override { QVMain_ClearHooks(); }
};

TEST_F(Task, DelayZeroRunsOnce)
{
    std::atomic<int> runs{0};
    IQVTaskPtr t = QVTask_NeuerTask("T.Zero", [&] { runs++; }, nullptr, false, 0);
    ASSERT_TRUE(t->Wait(2000));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(QVTask_IsRunning(t));
    EXPECT_FALSE(QVTask_WarteErneut(t)); // a finished task cannot be re-armed
}

struct DebounceCase {
    const char *what;
    int delay;
    int rearms;       // re-arms while waiting, every 20 ms
    bool rearmInRun;  // one re-arm while the procedure runs
    int expectedRuns;
};

TEST_F(Task, Debounce)
{
    const DebounceCase cases[] = {
        {"no re-arm", 50, 0, false, 1},
        {"re-armed while waiting keeps waiting, runs once", 300, 5, false, 1},
        {"re-armed during the run runs again", 50, 0, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> runs{0};
        std::atomic<bool> inRun{false}, release{false};
        IQVTaskPtr t = QVTask_NeuerTask("T.Debounce", [&] {
            runs++;
            if (c.rearmInRun && runs == 1) {
                inRun = true;
                while (!release)
                    QThread::msleep(1);
            }
        }, nullptr, false, c.delay);
        for (int i = 0; i < c.rearms; ++i) {
            QThread::msleep(20);
            EXPECT_TRUE(QVTask_WarteErneut(t));
            EXPECT_EQ(runs.load(), 0);
        }
        if (c.rearmInRun) {
            ASSERT_TRUE(QVTest_WaitFor([&] { return inRun.load(); }));
            EXPECT_TRUE(QVTask_WarteErneut(t));
            release = true;
        }
        ASSERT_TRUE(t->Wait(3000));
        EXPECT_EQ(runs.load(), c.expectedRuns);
    }
}

// Every True answer of a re-arm must be followed by one more run: hammer the
// moment a task decides to finish.
TEST_F(Task, RearmNeverLost)
{
    int accepted = 0;
    for (int round = 0; round < 300; ++round) {
        std::atomic<int> runs{0};
        IQVTaskPtr t = QVTask_NeuerTask("T.Race", [&] { runs++; }, nullptr, true, 0);
        // Aim the re-arm at a different moment around the finish decision each round.
        const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(800 + (round % 60) * 10);
        while (std::chrono::steady_clock::now() < spinUntil) {
        }
        const int before = runs.load();
        const bool ok = QVTask_WarteErneut(t);
        ASSERT_TRUE(t->Wait(2000));
        if (ok) {
            ++accepted;
            EXPECT_GT(runs.load(), before) << "round " << round;
        }
    }
    EXPECT_GT(accepted, 0);
}

TEST_F(Task, EndFlagDuringDelaySkipsProcedure)
{
    std::atomic<int> runs{0};
    IQVTaskPtr t = QVTask_NeuerTask("T.End", [&] { runs++; }, nullptr, false, 300);
    QThread::msleep(30);
    QVTask_Warten(t, 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(runs.load(), 0);
}

// What a task's procedure holds goes when the task ends, however it ends, while the task
// itself is still held: a flag that the holding clears is never left set.
TEST_F(Task, WhatTheProcedureHoldsGoesWithTheTasksEnd)
{
    const struct {
        const char *wie;
        int delay;
        bool wirft;
        bool beenden; // ended before its body runs
    } faelle[] = {
        {"done", 0, false, false},
        {"failed", 0, true, false},
        {"ended before its body", 60000, false, true},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.wie);
        auto gehalten = std::make_shared<int>(0);
        const std::weak_ptr<int> beobachtet = gehalten;
        const bool wirft = f.wirft;
        IQVTaskPtr t = QVTask_NeuerTask(
            "T.Halten",
            [gehalten = std::move(gehalten), wirft] {
                if (wirft)
                    throw std::runtime_error("boom");
            },
            nullptr, true, f.delay);
        if (f.beenden)
            t->SetEndFlag(true);
        ASSERT_TRUE(t->Wait(5000));
        EXPECT_TRUE(beobachtet.expired());
    }
}

TEST_F(Task, WartenSignalOnlyAndTimeout)
{
    std::atomic<bool> stop{false}, started{false};
    IQVTaskPtr keep;
    IQVTaskPtr t = QVTask_NeuerTask("T.Long", [&] {
        started = true;
        while (!stop)
            QThread::msleep(5);
    }, nullptr, false, 0);
    keep = t;
    ASSERT_TRUE(QVTest_WaitFor([&] { return started.load(); }));
    QVTask_Warten(t, -1);
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(keep->GetEndFlag());
    t = keep;
    QVTask_Warten(t, 100);
    EXPECT_NE(t, nullptr); // timed out: the reference stays with the caller
    stop = true;
    QVTask_Warten(t, 0);
    EXPECT_EQ(t, nullptr);
}

// A wait for the end of the work sleeps through without waking and ends at once
// when its task's end flag or an end signal in effect on its thread is set.
TEST_F(Task, WaitForTheEndWakesOnlyAtTheEnd)
{
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(QVTask_WarteAufEnde(150));
    EXPECT_GE(t.elapsed(), 140);

    std::atomic<bool> started{false};
    std::atomic<qint64> ms{-1};
    std::atomic<bool> ended{false};
    IQVTaskPtr task = QVTask_NeuerTask("T.WaitEnd", [&] {
        QElapsedTimer w;
        w.start();
        started = true;
        ended = QVTask_WarteAufEnde(60000);
        ms = w.elapsed();
    }, nullptr, false, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return started.load(); }));
    QThread::msleep(50);
    task->SetEndFlag(true);
    ASSERT_TRUE(QVTest_WaitFor([&] { return ms.load() >= 0; }));
    EXPECT_TRUE(ended.load());
    EXPECT_LT(ms.load(), 10000);
    QVTask_Warten(task, 0);

    auto signal = std::make_shared<TQVEndeSignal>();
    std::atomic<qint64> msSignal{-1};
    std::thread th([&] {
        TQVEndeScope scope(signal);
        QElapsedTimer w;
        w.start();
        ended = QVTask_WarteAufEnde(60000);
        msSignal = w.elapsed();
    });
    QThread::msleep(50);
    signal->Setzen();
    th.join();
    EXPECT_TRUE(ended.load());
    EXPECT_LT(msSignal.load(), 10000);
}

namespace {
// How often the thread blocked and was woken since it began.
qint64 aufgewacht(pid_t tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &zeile : f.readAll().split('\n'))
        if (zeile.startsWith("voluntary_ctxt_switches:"))
            return zeile.mid(zeile.indexOf(':') + 1).trimmed().toLongLong();
    return -1;
}
} // namespace

// Ending other work leaves a wait for the end of one's own asleep: other tasks'
// end flags (set again and again while someone waits for them) and other end
// signals wake nobody but their own waiters.
TEST_F(Task, AnEndWakesOnlyTheWaitsItEnds)
{
    auto eigenes = std::make_shared<TQVEndeSignal>();
    std::atomic<pid_t> tid{0};
    std::atomic<bool> ended{false};
    std::thread th([&] {
        TQVEndeScope scope(eigenes);
        tid = pid_t(gettid());
        ended = QVTask_WarteAufEnde(60000);
    });
    ASSERT_TRUE(QVTest_WaitFor([&] { return tid.load() != 0; }));
    QThread::msleep(50);
    const qint64 vorher = aufgewacht(tid.load());
    std::vector<IQVTaskPtr> andere;
    for (int i = 0; i < 20; ++i) {
        IQVTaskPtr task = QVTask_NeuerTask("T.Andere", [] { QVTask_WarteAufEnde(60000); }, nullptr, true, 0);
        QThread::msleep(2);
        QVTask_Warten(task, 5000);
        auto signal = std::make_shared<TQVEndeSignal>();
        signal->Setzen();
        signal->Setzen();
    }
    const qint64 nachher = aufgewacht(tid.load());
    EXPECT_FALSE(ended.load());
    // Well below the forty ends and the flags set again while waiting.
    EXPECT_LE(nachher - vorher, 3);
    eigenes->Setzen();
    th.join();
    EXPECT_TRUE(ended.load());
}

TEST_F(Task, SyncToMainFromManyWorkersNeverOverlaps)
{
    std::atomic<int> inside{0}, maxInside{0}, done{0};
    std::atomic<bool> wrongThread{false};
    std::vector<IQVTaskPtr> tasks;
    for (int i = 0; i < 8; ++i) {
        tasks.push_back(QVTask_NeuerTask("T.Sync", [&] {
            for (int k = 0; k < 5; ++k) {
                QVTask_SyncToMain("T.SyncBody", [&] {
                    if (!QVTask_IsMainThread())
                        wrongThread = true;
                    const int n = ++inside;
                    maxInside = std::max(maxInside.load(), n);
                    QThread::msleep(1);
                    --inside;
                });
            }
            done++;
        }, nullptr, false, 0));
    }
    // A deadlock fails here instead of hanging.
    ASSERT_TRUE(QVTest_WaitFor([&] { return done.load() == 8; }, 10000));
    EXPECT_EQ(maxInside.load(), 1);
    EXPECT_FALSE(wrongThread.load());
}

TEST_F(Task, MainThreadWaitServesHandOvers)
{
    std::atomic<bool> started{false}, handedOver{false};
    IQVTaskPtr t = QVTask_NeuerTask("T.WaitServes", [&] {
        started = true;
        QThread::msleep(20);
        QVTask_SyncToMain("T.WaitServesBody", [&] { handedOver = true; });
    }, nullptr, false, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return started.load(); }));
    QVTask_Warten(t, 5000);
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(handedOver.load());
}

// A hand-over body that waits for a task which needs a hand-over of its own (as a
// reset waits for its release, whose acknowledgement shows the status line).
TEST_F(Task, AHandOverMayRunWhileAnotherWaits)
{
    std::atomic<bool> innerRan{false}, innerEnded{false}, outerDone{false};
    IQVTaskPtr outer = QVTask_NeuerTask("T.Outer", [&] {
        QVTask_SyncToMain("T.OuterBody", [&] {
            IQVTaskPtr inner = QVTask_NeuerTask("T.Inner", [&] {
                QVTask_SyncToMain("T.InnerBody", [&] { innerRan = true; });
            }, nullptr, false, 0);
            QElapsedTimer w;
            w.start();
            while (!inner->GetIstFertig() && w.elapsed() < 3000) // the watchdog of a deadlock
                QVTask_ServeMain();
            innerEnded = inner->GetIstFertig();
        });
        outerDone = true;
    }, nullptr, false, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return outerDone.load(); }, 10000));
    EXPECT_TRUE(innerRan.load());
    EXPECT_TRUE(innerEnded.load());
}

// A wait serves the hand-overs that workers are blocked on, never queued work: a
// queued call that frees what the waiting code still uses must not run inside it.
TEST_F(Task, AWaitServesOnlyBlockedHandOvers)
{
    std::atomic<int> queuedRan{0};
    std::atomic<bool> handedOver{false};
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++queuedRan; }, Qt::QueuedConnection);
    std::thread w([&] { QVTask_QueueToMain("T.FireAndForget", [&] { ++queuedRan; }); });
    w.join();
    std::atomic<bool> started{false};
    IQVTaskPtr t = QVTask_NeuerTask("T.Blocked", [&] {
        started = true;
        QVTask_SyncToMain("T.BlockedBody", [&] { handedOver = true; });
    }, nullptr, false, 0);
    while (!started.load()) // not a serving wait: nothing queued may run before the real one
        QThread::msleep(1);
    QVTask_Warten(t, 5000);
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(handedOver.load());
    EXPECT_EQ(queuedRan.load(), 0);
    EXPECT_TRUE(QVTest_WaitFor([&] { return queuedRan.load() == 2; }));
}

// The user's answer reaches the waiting worker as a posted result; a main thread that
// ends the worker ends its wait instead of waiting for the user.
TEST_F(Task, AnswerWaits)
{
    struct Fall {
        const char *what;
        int antwortNachMs; // a timer on the main thread answers "OK"; 0: nobody answers
        int timeoutMs;     // of the wait
        bool beenden;      // the main thread ends the waiting task
        QString erwartet;
    };
    const Fall faelle[] = {
        {"answered by a timer", 30, 0, false, QStringLiteral("OK")},
        {"ended by the main thread", 60000, 0, true, QStringLiteral("!RELEASE!")},
        {"timed out", 0, 150, false, QStringLiteral("TIMEOUT")},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.what);
        auto antwort = std::make_shared<TQVAntwort>();
        auto ergebnis = std::make_shared<QString>();
        std::atomic<bool> fertig{false}, wartet{false};
        IQVTaskPtr t = QVTask_NeuerTask("T.Box", [&, antwort, ergebnis] {
            wartet = true;
            *ergebnis = antwort->Warten(f.timeoutMs);
            fertig = true;
        }, nullptr, false, 0);
        if (f.antwortNachMs)
            QTimer::singleShot(f.antwortNachMs, QCoreApplication::instance(), [antwort] { antwort->Geben("OK"); });
        while (!wartet.load())
            QThread::msleep(1);
        QElapsedTimer dauer;
        dauer.start();
        if (f.beenden) {
            QVTask_Warten(t, 3000);
            EXPECT_EQ(t, nullptr);
            EXPECT_LT(dauer.elapsed(), 1000);
        }
        ASSERT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }));
        EXPECT_EQ(*ergebnis, f.erwartet);
        antwort->Geben("SPAETER"); // a late answer changes nothing
        EXPECT_TRUE(antwort->Beantwortet());
        EXPECT_EQ(antwort->Warten(), f.erwartet);
    }
}

// A task that others wait for starts at once even when the pool is full of them.
TEST_F(Task, AWaitedForTaskStartsOnAFullPool)
{
    QThreadPool *pool = QVTask_Pool();
    ASSERT_TRUE(QVTest_WaitFor([&] { return pool->activeThreadCount() == 0; }));
    const int vorher = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    const auto zurueck = qScopeGuard([&] { pool->setMaxThreadCount(vorher); });
    std::atomic<bool> gestartet{false};
    std::atomic<int> fertig{0};
    std::vector<IQVTaskPtr> wartende;
    for (int i = 0; i < 4; ++i)
        wartende.push_back(QVTask_NeuerTask("T.WaitsForStart", [&] {
            for (int k = 0; k < 1000 && !gestartet.load(); ++k) // bounded: a starved start fails, never hangs
                QThread::msleep(10);
            if (gestartet.load())
                ++fertig;
        }, nullptr, false, 0));
    IQVTaskPtr start = QVTask_NeuerTask("T.Start", [&] { gestartet = true; }, nullptr, false, 0, true);
    EXPECT_TRUE(QVTest_WaitFor([&] { return fertig.load() == 4; }, 5000));
    gestartet = true;
    for (auto &t : wartende)
        QVTask_Warten(t, 0);
}

TEST_F(Task, SyncToMainOnMainRunsAtOnceAndQueueRunsLater)
{
    bool ran = false;
    QVTask_SyncToMain("T.Main", [&] { ran = true; });
    EXPECT_TRUE(ran);
    std::atomic<bool> queued{false};
    std::atomic<bool> returned{false};
    std::thread w([&] {
        QVTask_QueueToMain("T.Queue", [&] { queued = returned.load(); });
        returned = true;
    });
    w.join();
    EXPECT_TRUE(QVTest_WaitFor([&] { return queued.load(); }));
}

// Posted on the main thread itself, the procedure runs there only once the caller has
// returned to the event loop, and its error reaches its callback.
TEST_F(Task, PostToMainFromMainRunsAfterTheCaller)
{
    bool ran = false, onMain = false;
    QVTask_PostToMain("T.Post", [&] {
        ran = true;
        onMain = QVTask_IsMainThread();
    });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(QVTest_WaitFor([&] { return ran; }));
    EXPECT_TRUE(onMain);

    QString fehler;
    QVTask_PostToMain(
        "T.PostErr", [] { throw EQV_Exception("kaputt", "EQV_Test"); }, [&](const QString &t) { fehler = t; },
        true);
    EXPECT_TRUE(fehler.isEmpty());
    ASSERT_TRUE(QVTest_WaitFor([&] { return !fehler.isEmpty(); }));
    EXPECT_TRUE(fehler.startsWith("Exception(Class:EQV_Test):kaputt"));
}

TEST_F(Task, ErrorsReachCallbackAndNeverTheCaller)
{
    QString got;
    QVTask_SyncToMain("T.Err", [] { throw EQV_Exception("kaputt", "EQV_Test"); },
                      [&](const QString &txt) { got = txt; }, true);
    EXPECT_TRUE(got.startsWith("Exception(Class:EQV_Test):kaputt"));

    std::atomic<bool> callback{false};
    IQVTaskPtr t = QVTask_NeuerTask("T.ErrTask", [] { throw std::runtime_error("boom"); },
                                    [&](const QString &) { callback = true; }, true, 0);
    ASSERT_TRUE(t->Wait(2000));
    EXPECT_TRUE(callback.load());
    EXPECT_EQ(t->Status(), TQVTaskStatus::Completed);
}

// A task that runs its procedure without the wrapper of QVTask_NeuerTask: a
// fault must still end at the error handling, not on the pool thread.
TEST_F(Task, FaultOfABareTaskReachesTheErrorHandling)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QVFile_SetErrorPfad(dir.path() + QLatin1String("/"));
    QVMain_SetTestumgebung(QStringLiteral("TEST"));
    auto shown = std::make_shared<QString>();
    auto lock = std::make_shared<std::mutex>();
    QVDebug_SetFehlerToMain([shown, lock](const QString &, const QString &text, bool) {
        std::lock_guard g(*lock);
        *shown += text;
    });
    const auto cleanup = qScopeGuard([] {
        QVDebug_SetFehlerToMain(nullptr);
        QVMain_SetTestumgebung(QString());
        QVFile_SetErrorPfad(QString());
    });

    const struct {
        const char *what;
        std::function<void()> body;
        QString expected;
    } cases[] = {
        {"std::exception", [] { throw std::runtime_error("lost fault"); }, QStringLiteral("lost fault")},
        {"anything else", [] { throw 42; }, QStringLiteral("Unbekannte Ausnahme")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard g(*lock);
            shown->clear();
        }
        IQVTaskPtr t = TQVTask::Run(0, c.body);
        ASSERT_TRUE(t->Wait(2000));
        EXPECT_EQ(t->Status(), TQVTaskStatus::Exception);
        std::lock_guard g(*lock);
        EXPECT_TRUE(shown->contains(c.expected)) << shown->toStdString();
    }
}

TEST_F(Task, RunDelayed)
{
    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> onMain{false}, ran{false};
    const int poolVorher = QVTask_Pool()->activeThreadCount();
    QVTask_RunDelayed("T.Delayed", [&] {
        onMain = QVTask_IsMainThread();
        ran = true;
    }, 0);
    EXPECT_FALSE(ran.load());
    // The delay keeps no pool thread asleep.
    EXPECT_LE(QVTask_Pool()->activeThreadCount(), poolVorher);
    ASSERT_TRUE(QVTest_WaitFor([&] { return ran.load(); }));
    EXPECT_TRUE(onMain.load());
    EXPECT_GE(timer.elapsed(), 45);
}

TEST_F(Task, WaitAndRunAreLoggedUnderTask)
{
    QVTestLogMitschnitt mitschnitt(QStringLiteral("TASK"));
    IQVTaskPtr t = QVTask_NeuerTask(
        "T.Log", [] {}, nullptr, false, 10);
    ASSERT_TRUE(t->Wait(2000));
    const QString log = mitschnitt.Text();
    const QString task = QVDebug_TaskText(QStringLiteral("Task"), t.get());
    EXPECT_TRUE(log.contains(task + QStringLiteral(" >> Wartet noch - Wartezeit bislang 10 - soll: 10\n")))
        << qPrintable(log);
    EXPECT_TRUE(log.contains(task + QStringLiteral(" >> Ausführung - Wartezeit bislang 10 - soll: 10\n")))
        << qPrintable(log);
}

TEST_F(Task, OriginTextAndThreadHex)
{
    EXPECT_EQ(QVTask_OriginText(nullptr), "Pt:0-UnknownOrigin");
    EXPECT_EQ(QVTask_ThreadIDToHex(0xABC), "00000ABC");
    IQVTaskPtr t = QVTask_NeuerTask("T.Origin", [] {}, nullptr, false, 0);
    t->Wait(2000);
    EXPECT_EQ(QVTask_OriginText(t.get()), QString("Pt:%1-T.Origin").arg(quint64(quintptr(t.get()))));
}

} // namespace
