#include "QVTcpTestUmgebung.h"
#include "QVPingTestUhr.h"
#include "QVTestWait.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Utils.Task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

const QChar F2(2);

QString poll(const QString &text)
{
    return QStringLiteral("*") + F2 + text + F2;
}

using FakeUhr = QVPingTestUhr;

class PingTimer : public ::testing::Test {
protected:
    std::shared_ptr<FakeUhr> uhr = std::make_shared<FakeUhr>();
    std::mutex lock;
    QStringList polls; // "second:body"
    std::atomic<bool> verbunden{true}, tippt{false}, funkLaeuft{false}, boxOffen{false};
    std::atomic<int> navi{0}, typingFragen{0};
    QStringList amMain; // what the main thread was asked, in order
    QString resizeText = QStringLiteral("ClientSize=800x600");
    std::unique_ptr<CTCP_morvat_PingTimer> timer;
    // Runs between the poll's decision and its taking the send slot.
    std::function<void()> zwischenQuittung;

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        QVMain_SetHooks(hooks);
        RQVPing_Dienste d;
        d.SendePing = [this](const QString &body, const std::function<bool()> &aktuell) {
            if (zwischenQuittung)
                zwischenQuittung();
            std::lock_guard g(lock);
            polls << QString::number(uhr->schritte.load() / 10) + ':' + body + (aktuell() ? "" : " (veraltet)");
        };
        d.IstVerbunden = [this] { return verbunden.load(); };
        d.IstTCPFunkProcessing = [this] { return funkLaeuft.load(); };
        d.BoxAktiv = [this] { return boxOffen.load(); };
        d.IsUserTyping = [this] {
            EXPECT_FALSE(QVTask_IsMainThread());
            ++typingFragen;
            return tippt.load();
        };
        d.NaviLogoutUpdate = [this] {
            EXPECT_TRUE(QVTask_IsMainThread());
            amMain << QStringLiteral("navi");
            ++navi;
        };
        d.ResizeInfos = [this] { return resizeText; };
        timer = std::make_unique<CTCP_morvat_PingTimer>(d, uhr);
    }
    void TearDown() override
    {
        timer.reset();
        // The navigation updates the timer queued still count this fixture's seconds.
        QCoreApplication::sendPostedEvents();
        QVMain_ClearHooks();
    }
    // Lets the task run to the given step and finish the check of that step.
    void laufeBis(int schritt)
    {
        uhr->grenze = schritt + 1;
        ASSERT_TRUE(QVTest_WaitFor([&] { return uhr->schritte.load() >= schritt + 1; }));
    }
    QStringList gesendet()
    {
        std::lock_guard g(lock);
        return polls;
    }
};

} // namespace

TEST_F(PingTimer, DecisionOfOneSecond)
{
    struct Fall {
        const char *name;
        bool idleNull = false; // the idle count restarts right at the second
        bool jetzt = false, timeoutVorbei = false, resize = false;
        bool box = false, funk = false, typing = false, getrennt = false;
        QString erwartet; // empty: no poll
    };
    const Fall faelle[] = {
        {.name = "one idle second", .erwartet = poll("1")},
        {.name = "idle 0", .idleNull = true, .erwartet = {}},
        {.name = "idle 0, poll asked for", .idleNull = true, .jetzt = true, .erwartet = poll("0")},
        {.name = "idle 0, resize pending", .idleNull = true, .resize = true, .erwartet = poll("RESIZE_1")},
        {.name = "resize while a box is open", .resize = true, .box = true, .erwartet = poll("1")},
        {.name = "resize while a function runs", .resize = true, .funk = true, .erwartet = poll("1")},
        {.name = "time-out passed hides the resize",
         .timeoutVorbei = true,
         .resize = true,
         .erwartet = poll("1")},
        {.name = "the user types", .jetzt = true, .typing = true, .erwartet = {}},
        {.name = "not connected", .jetzt = true, .getrennt = true, .erwartet = {}},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        TearDown();
        uhr = std::make_shared<FakeUhr>();
        polls.clear();
        SetUp();
        boxOffen = f.box;
        funkLaeuft = f.funk;
        tippt = f.typing;
        verbunden = !f.getrennt;
        if (f.jetzt)
            timer->SendPingNow();
        if (f.timeoutVorbei)
            timer->SetTimeout(0);
        if (f.resize)
            timer->SendResize(true);
        if (f.idleNull)
            uhr->aktionen[10] = [this] { timer->ResetTimer(); };
        timer->Start();
        laufeBis(10);
        EXPECT_EQ(gesendet(), f.erwartet.isEmpty() ? QStringList() : QStringList{"1:" + f.erwartet});
    }
}

TEST_F(PingTimer, SecondBySecond)
{
    auto &a = uhr->aktionen;
    a[31] = [this] { tippt = true; };
    a[55] = [this] { tippt = false; };
    a[70] = [this] { timer->ResetTimer(); };
    a[85] = [this] { timer->SendResize(true); };
    a[125] = [this] { timer->SendResizeAgain(); };
    a[135] = [this] { timer->SendResize(false); };
    a[145] = [this] { timer->SendResize(true); }; // the same size again: nothing to report
    timer->Start();
    laufeBis(160);
    EXPECT_EQ(gesendet(), (QStringList{
                              "1:" + poll("1"),
                              "2:" + poll("2"),
                              "3:" + poll("3"),
                              // typing from 3.1 s to 5.5 s: the count goes on
                              "6:" + poll("6"),
                              // restart at 7 s: no poll at idle 0
                              "8:" + poll("1"),
                              "9:" + poll("RESIZE_1"),
                              "10:" + poll("3"),
                              "11:" + poll("4"),
                              "12:" + poll("RESIZE_1"),
                              // acknowledged without the server fetching the size: reported again
                              "13:" + poll("RESIZE_2"),
                              // fetched at 13.5 s
                              "14:" + poll("7"),
                              "15:" + poll("8"),
                              "16:" + poll("9"),
                          }));
    EXPECT_TRUE(QVTest_WaitFor([&] { return navi.load() == 16; }));
}

TEST_F(PingTimer, TimeLeft)
{
    int t = 0;
    timer->SetTimeout(60);
    EXPECT_FALSE(timer->GetTimeLeft(t));
    timer->Start();
    EXPECT_TRUE(timer->GetTimeLeft(t));
    EXPECT_EQ(t, 60);
    uhr->ms = 61000;
    EXPECT_EQ(timer->ZeitBisTimeout(), -1);
    EXPECT_TRUE(timer->GetTimeLeft(t));
    EXPECT_EQ(t, -1);
    uhr->ms = 59500; // half a second: to the even number
    EXPECT_EQ(timer->ZeitBisTimeout(), 0);
    uhr->ms = 58500;
    EXPECT_EQ(timer->ZeitBisTimeout(), 2);
    timer->ResetTimer();
    EXPECT_EQ(timer->ZeitBisTimeout(), 60);
    timer->Stop();
    EXPECT_FALSE(timer->GetTimeLeft(t));
}

TEST_F(PingTimer, StartTwiceRunsOneTask)
{
    timer->Start();
    timer->Start();
    laufeBis(20);
    EXPECT_EQ(gesendet(), (QStringList{"1:" + poll("1"), "2:" + poll("2")}));
    timer->Stop();
    EXPECT_FALSE(timer->IstAktiv());
}

// The poll task lives for the whole session; with the pool's thread limit
// lowered, a box that waits for a change made meanwhile still gets it.
TEST_F(PingTimer, LeavesThePoolToChangeTasksAndBoxWaits)
{
    QThreadPool *pool = QVTask_Pool();
    ASSERT_TRUE(QVTest_WaitFor([&] { return pool->activeThreadCount() == 0; }));
    const int vorher = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    timer->Start();
    laufeBis(5);

    std::atomic<bool> geaendert{false}, boxFertig{false}, boxBekamAenderung{false};
    IQVTaskPtr box = QVTask_NeuerTask(
        QStringLiteral("test|BoxWait"),
        [&] {
            for (int i = 0; i < 300 && !geaendert.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            boxBekamAenderung = geaendert.load();
            boxFertig = true;
        },
        nullptr, true, 0);
    IQVTaskPtr aenderung = QVTask_NeuerTask(
        QStringLiteral("test|Change"), [&] { geaendert = true; }, nullptr, true, 0);
    EXPECT_TRUE(QVTest_WaitFor([&] { return boxFertig.load(); }));
    EXPECT_TRUE(boxBekamAenderung.load());
    timer->Stop();
    QVTask_Warten(box, 0);
    QVTask_Warten(aenderung, 0);
    pool->setMaxThreadCount(vorher);
}

namespace {
// The program's clock, counting how often the task waits and wakes.
class ZaehlendeUhr : public IQVPingUhr {
public:
    std::atomic<int> wartet{0};
    double Jetzt() override { return m_echt->Jetzt(); }
    void Schlafe(int ms) override
    {
        ++wartet;
        m_echt->Schlafe(ms);
    }
    bool WarteOderEnde(int ms) override
    {
        ++wartet;
        return m_echt->WarteOderEnde(ms);
    }

private:
    std::shared_ptr<IQVPingUhr> m_echt = QVPing_StandardUhr();
};
} // namespace

// On the program's clock the task sleeps from second to second (no steps in
// between) and a stop ends its sleep at once, not at the next second.
TEST(PingTimerProgramClock, WakesOnceASecondAndEndsAtOnce)
{
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    const auto ohneHooks = qScopeGuard([] { QVMain_ClearHooks(); });
    auto uhr = std::make_shared<ZaehlendeUhr>();
    std::atomic<int> polls{0};
    RQVPing_Dienste d;
    d.SendePing = [&](const QString &, const std::function<bool()> &) { ++polls; };
    d.IstVerbunden = [] { return true; };
    CTCP_morvat_PingTimer timer(d, uhr);
    timer.Start();
    ASSERT_TRUE(QVTest_WaitFor([&] { return polls.load() == 1; }, 10000));
    // The first second's wait, perhaps once more for a wake-up a little early.
    EXPECT_LE(uhr->wartet.load(), 3);
    QThread::msleep(100);
    QElapsedTimer t;
    t.start();
    timer.Stop();
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_FALSE(timer.IstAktiv());
    EXPECT_EQ(polls.load(), 1);
}

TEST(PingResizeText, Lines)
{
    const QChar lf(0x8A);
    RQVPing_Fenster f;
    f.breite = 1024;
    f.hoehe = 768;
    EXPECT_EQ(QVPing_ResizeText(f), "ClientSize=1024x768" + QString(lf));
    f.formPixels = {{2048, 1536}};
    f.screenPixels = {{2560.5, 1440}};
    f.objProZeile = 3;
    EXPECT_EQ(QVPing_ResizeText(f), "ClientSize=1024x768" + QString(lf) + "ClientPixels=2048x1536" + lf +
                                        "ScreenPixels=2560.5x1440" + lf + "Obj_Pro_Zeile=3" + lf);
}

// An exchange that ends between the poll's decision and its taking the send slot
// restarts the idle count: the poll then carries a stale count and is not sent.
TEST_F(PingTimer, AnIdleRestartAfterTheDecisionMakesThePollStale)
{
    timer->Start();
    laufeBis(10);
    zwischenQuittung = [this] { timer->ResetTimer(); };
    laufeBis(20);
    EXPECT_EQ(gesendet(), (QStringList{"1:" + poll("1"), "2:" + poll("2") + " (veraltet)"}));
}

// A poll second never waits for the main thread: the typing check is asked on
// the poll task, and the navigation update is queued. With the main thread
// serving nothing, the polls go out second by second; the updates run, one a
// second, when it turns to its queue.
TEST_F(PingTimer, APollSecondNeverWaitsForTheMainThread)
{
    uhr->aktionen[25] = [this] { verbunden = false; };
    timer->Start();
    uhr->grenze = 31;
    QElapsedTimer t;
    t.start();
    while (uhr->schritte.load() < 31 && t.elapsed() < 5000)
        QThread::msleep(1);
    ASSERT_GE(uhr->schritte.load(), 31);
    EXPECT_EQ(gesendet(), (QStringList{"1:" + poll("1"), "2:" + poll("2")}));
    // Asked only when a poll is due: not while the connection is down.
    EXPECT_EQ(typingFragen.load(), 2);
    EXPECT_EQ(navi.load(), 0);
    timer->Stop();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(navi.load(), 3);
    EXPECT_EQ(amMain, (QStringList{"navi", "navi", "navi"}));
}

namespace {
int threadsImProzess()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
} // namespace

// The poll task holds its place in the pool like every task: restarting the timer while
// other tasks run leaves no idle thread behind.
TEST(PingTimerPool, RestartsWhileTasksRunKeepTheThreadCountFlat)
{
    std::atomic<bool> ende{false};
    std::vector<IQVTaskPtr> arbeit;
    for (int i = 0; i < 4; ++i)
        arbeit.push_back(QVTask_NeuerTask(
            QStringLiteral("test|Arbeit"),
            [&ende] {
                while (!ende.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            },
            nullptr, true, 0));
    CTCP_morvat_PingTimer timer({}, std::make_shared<QVPingTestUhr>());
    // Each restart with a short change task beside it.
    const auto neustarten = [&timer] {
        timer.Start();
        IQVTaskPtr kurz = QVTask_NeuerTask(
            QStringLiteral("test|Kurz"), [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); },
            nullptr, true, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        timer.Stop();
        QVTask_Warten(kurz, 2000);
    };
    for (int i = 0; i < 5; ++i)
        neustarten();
    const int vorher = threadsImProzess();
    for (int i = 0; i < 200; ++i)
        neustarten();
    EXPECT_LE(threadsImProzess() - vorher, 4);
    ende = true;
    for (IQVTaskPtr &t : arbeit)
        QVTask_Warten(t, 2000);
}
