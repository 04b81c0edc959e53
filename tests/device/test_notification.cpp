#include "QVTestPrintTo.h"
#include "QVFakeNotification.h"
#include "QVTestWait.h"
#include "UQV.Firebase.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Notification.Default.h"
#include "UQV.Notification.h"
#include "UQV.Utils.Task.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class Notification : public ::testing::Test {
protected:
    std::shared_ptr<QVFakeNotification> plattform = std::make_shared<QVFakeNotification>();
    QStringList badges;
    std::atomic<bool> badgeAufMain{true};

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        hooks.SetNotifBadge = [this](const QString &b) {
            badgeAufMain = badgeAufMain && QVTask_IsMainThread();
            badges << b;
        };
        QVMain_SetHooks(hooks);
        QVNotification_SetPlattform(plattform);
    }
    void TearDown() override
    {
        QVNotification_SetPlattform(nullptr);
        QVMain_ClearHooks();
    }
};

} // namespace

// PUSH from a worker: the count text is the badge (shown on the main thread);
// a non-zero whole number switches the platform's badge on, anything else off.
TEST_F(Notification, PushShowsTheCountAndSwitchesTheBadge)
{
    const struct {
        const char *count, *hook;
    } faelle[] = {
        {"3", "An"}, {"0", "Aus"}, {"abc", "Aus"}, {"", "Aus"}, {"-2", "An"}, {"99999999999", "Aus"},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.count);
        badges.clear();
        plattform->Leeren();
        std::atomic<bool> fertig{false};
        IQVTaskPtr task = QVTask_NeuerTask(
            QStringLiteral("test|Push"),
            [&] {
                QVNotification_Push(QString::fromLatin1(f.count));
                fertig = true;
            },
            nullptr, true, 0);
        ASSERT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }));
        EXPECT_EQ(badges, QStringList{QString::fromLatin1(f.count)});
        EXPECT_EQ(plattform->Rufe(), QStringList{QString::fromLatin1(f.hook)});
    }
    EXPECT_TRUE(badgeAufMain);
}

TEST_F(Notification, SetServiceReachesThePlatform)
{
    QVNotification_SetService(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(plattform->Rufe(), QStringList{"Service:a|b"});
    EXPECT_TRUE(badges.isEmpty());
}

// This platform has no push service: the token is empty and the auto-login
// data are the separator alone.
TEST(NotificationPlattform, NoPushServiceHere)
{
    EXPECT_EQ(QVFirebaseToken(), QString());
    EXPECT_EQ(QVFirebase_AutoLogin(), QString(QChar(0x8A)));
}
