#include "QVTestWait.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class MainHooks : public ::testing::Test {
protected:
    QStringList shown;
    int refreshes = 0;
    int umgebung = 0;
    void SetUp() override
    {
        QVMain_Shutdown();
        QVM_Hooks h;
        h.Beenden = [] { return false; };
        h.StatusGUI = [this](const QString &t, const QString &a) { shown << t + "/" + a; };
        h.GUIRefresh = [this] { ++refreshes; };
        h.UpdateUmgebungstext = [this] { ++umgebung; };
        QVMain_SetHooks(h);
    }
    void TearDown() override
    {
        QVMain_ClearHooks();
        QVMain_Shutdown();
    }
};

TEST(MainHooksUnset, IsTerminatingUntilTheFormSetsItsHook)
{
    QVMain_ClearHooks();
    EXPECT_TRUE(QVMain_IsTerminating());
    QVM_Hooks h;
    h.Beenden = [] { return false; };
    QVMain_SetHooks(h);
    EXPECT_FALSE(QVMain_IsTerminating());
    QVMain_ClearHooks();
}

TEST_F(MainHooks, StatusRules)
{
    QVMain_SetStatus("*");
    EXPECT_TRUE(shown.isEmpty()); // clearing an empty status changes nothing

    QVMain_SetStatus("A", "Act");
    QVMain_SetStatusZusatz("B");
    QVMain_SetStatus("C");
    EXPECT_EQ(QVMain_GetStatus().zusatz, QString()); // a new text clears the additional text

    QVMain_SetStatus("*");
    shown.clear();
    QVMain_SetStatusZusatz("*");
    EXPECT_TRUE(shown.isEmpty()); // "*" with an empty status is not even pushed
    EXPECT_EQ(QVMain_GetStatus().zusatz, "*");

    QVMain_SetStatus("A");
    QVMain_SetStatusZusatz("B");
    EXPECT_EQ(shown.last(), QString("A") + QChar(0x8A) + "B/");
    QVMain_SetStatus("*");
    QVMain_SetStatusZusatz("B");
    EXPECT_EQ(shown.last(), "B/");
    EXPECT_GT(refreshes, 0);
}

TEST_F(MainHooks, ActionClearsStatusBeforeItRuns)
{
    QVMain_SetStatus("Fehler", "Nochmal", [] { QVMain_SetStatus("Neu"); });
    EXPECT_TRUE(QVMain_HatStatusAktion());
    QVMain_StatusAktionAusfuehren();
    EXPECT_EQ(QVMain_GetStatus().text, "Neu");
    EXPECT_FALSE(QVMain_HatStatusAktion());
}

TEST_F(MainHooks, SettersRunOnMainAndVertProgCallsNoHook)
{
    std::atomic<bool> done{false};
    std::thread w([&] {
        QVMain_SetTestumgebung("TEST");
        QVMain_SetVertProg("PROG");
        done = true;
    });
    ASSERT_TRUE(QVTest_WaitFor([&] { return done.load(); }));
    w.join();
    EXPECT_EQ(QVMain_Testumgebung(), "TEST");
    EXPECT_EQ(QVMain_VertProg(), "PROG");
    EXPECT_EQ(umgebung, 1);
    const QVMain_Snapshot s = QVMain_GetSnapshot();
    EXPECT_EQ(s.testumgebung, "TEST");
}

// A value without a form update is stored under its lock: a worker that sets it
// does not wait for a main thread that is busy elsewhere.
TEST_F(MainHooks, VertProgFromAWorkerNeedsNoMainThread)
{
    std::atomic<bool> done{false};
    std::thread w([&] {
        QVMain_SetVertProg("PROG2");
        done = true;
    });
    // Deliberately not serving hand-overs here; the watchdog only ends a hang.
    for (int i = 0; i < 500 && !done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool withoutMain = done.load();
    ASSERT_TRUE(QVTest_WaitFor([&] { return done.load(); }));
    w.join();
    EXPECT_TRUE(withoutMain);
    EXPECT_EQ(QVMain_VertProg(), "PROG2");
    EXPECT_EQ(umgebung, 0);
}

} // namespace
