#include "QVShellTest.h"

#include "UQV.Utils.Task.h"

#include "QVTestWait.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct BoxSlot : ::testing::Test {
    void TearDown() override { QVBox_Shutdown(); }
};

} // namespace

// Claiming and releasing the slot, row by row.
TEST_F(BoxSlot, ClaimAndReleaseTable)
{
    QVTestBox a, b;
    struct Zeile {
        const char *was;
        IQVBox *box, *set;
        bool ok;
        IQVBox *danach;
    };
    const Zeile zeilen[] = {
        {"empty slot, nothing to set", nullptr, nullptr, false, nullptr},
        {"empty slot, release by a", &a, nullptr, false, nullptr},
        {"empty slot, a claims", &a, &a, true, &a},
        {"held by a, b claims", &b, &b, false, &a},
        {"held by a, b releases", &b, nullptr, false, &a},
        {"held by a, a releases", &a, nullptr, true, nullptr},
        {"empty again, b claims", &b, &b, true, &b},
        {"held by b, b releases", &b, nullptr, true, nullptr},
    };
    a.gezeigt = b.gezeigt = true;
    for (const Zeile &z : zeilen) {
        SCOPED_TRACE(z.was);
        EXPECT_EQ(_QVBox_SetActive(z.box, z.set), z.ok);
        EXPECT_EQ(_QVBox_GetActive(), z.danach);
    }
}

// A box that holds the slot counts as active only while it is shown; a freed
// box is never reached through the slot.
TEST_F(BoxSlot, ActiveOnlyWhileShownAndAlive)
{
    auto a = std::make_unique<QVTestBox>();
    ASSERT_TRUE(_QVBox_SetActive(a.get(), a.get()));
    EXPECT_EQ(_QVBox_GetActive(), nullptr);
    a->ShowBox();
    EXPECT_EQ(_QVBox_GetActive(), a.get());
    a->w.reset();
    EXPECT_EQ(_QVBox_GetActive(), nullptr);
    EXPECT_FALSE(QVBox_BringToFront());
    QVTestBox b;
    EXPECT_TRUE(_QVBox_SetActive(&b, &b));
}

// From a worker thread the calls run on the main thread and reach the box.
TEST_F(BoxSlot, WorkerCallsReachTheActiveBox)
{
    QVTestBox a;
    a.ShowBox();
    std::atomic<bool> fertig{false};
    bool ok1 = false, ok2 = false, front = false;
    IQVBox *gelesen = nullptr;
    std::thread t([&] {
        ok1 = _QVBox_SetActive(&a, &a);
        gelesen = _QVBox_GetActive();
        front = QVBox_BringToFront();
        QVBox_LogoutUpdate(QStringLiteral("4 Min."));
        ok2 = _QVBox_SetActive(&a, nullptr);
        fertig = true;
    });
    ASSERT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }));
    t.join();
    EXPECT_TRUE(ok1);
    EXPECT_EQ(gelesen, &a);
    EXPECT_TRUE(front);
    EXPECT_EQ(a.nachVorn, 1);
    EXPECT_EQ(a.logout, QStringList{QStringLiteral("4 Min.")});
    EXPECT_TRUE(ok2);
}

// Keys reach only an active box; without one the key stays untouched.
TEST_F(BoxSlot, KeysGoToTheActiveBox)
{
    int key = Qt::Key_Escape;
    QChar ch(27);
    EXPECT_FALSE(QVBox_KeyUp(nullptr, key, ch, Qt::NoModifier));
    EXPECT_EQ(key, int(Qt::Key_Escape));
    QVTestBox a;
    a.ShowBox();
    ASSERT_TRUE(_QVBox_SetActive(&a, &a));
    EXPECT_TRUE(QVBox_KeyDown(nullptr, key, ch, Qt::NoModifier));
    EXPECT_EQ(key, 0);
    key = Qt::Key_F5;
    EXPECT_TRUE(QVBox_KeyUp(nullptr, key, ch, Qt::NoModifier));
    EXPECT_EQ(a.tasten, (QList<int>{Qt::Key_Escape, -Qt::Key_F5}));
}

// Several requests in a row bring one focus check, after the pause.
TEST_F(BoxSlot, FocusCheckIsDebounced)
{
    QVTestBox a;
    a.ShowBox();
    ASSERT_TRUE(_QVBox_SetActive(&a, &a));
    for (int i = 0; i < 5; ++i)
        QVBox_CheckFokus();
    EXPECT_EQ(a.fokusChecks, 0);
    EXPECT_TRUE(QVTest_WaitFor([&] { return a.fokusChecks == 1; }));
    QVTest_Pump(150);
    EXPECT_EQ(a.fokusChecks, 1);
}
