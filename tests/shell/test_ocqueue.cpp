#include "QVShellTest.h"

#include "UQV.Controls.Vars.h"
#include "UQV.Sprache.h"

#include "QVTestLog.h"
#include "QVTestWait.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

QByteArray oc(const QString &daten)
{
    return qvTest_Msg(qvTest_F(QStringLiteral("OC")) + daten + QVTCP_Feld);
}

QByteArray ack()
{
    return qvTest_Msg(qvTest_F(QStringLiteral("Ign")));
}

// Element data as a control reports it: its name and a value, each field ended by #2.
QString daten(int n)
{
    return qvTest_F(QStringLiteral("W_bt")) + qvTest_F(QString::number(n));
}

// A session, the form with window W shown and a control in it that reports changes.
struct OcQueue : ::testing::Test {
    QVShellSitzung s;
    QVShellForm f;
    CQVFrame *bt = nullptr;
    std::atomic<bool> tor{false};

    void SetUp() override
    {
        QVMain_SetStatusZusatz(QStringLiteral("*"));
        ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"W", "W", ""}), "OK");
        ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"V", "V", ""}), "OK");
        bt = new CQVFrame();
        bt->SetName(QStringLiteral("W_bt"));
        f.oc->Window(0)->QV_AddChild(bt);
        ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"W"}), "OK");
    }
    // The server holds its answer until the test opens the gate.
    std::function<void(QVFakeConn &)> warteAufTor()
    {
        return [this](QVFakeConn &) {
            for (int i = 0; i < 1000 && !tor.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
    }
    void klick(int n) { f.oc->Ctrl_SendOnChangeEvent(bt, daten(n)); }
    bool leer()
    {
        return QVTest_WaitFor([&] { return f.oc->OC_Anzahl() == 0; }, 8000);
    }
    std::string fehler() { return s.srv.Errors().join(';').toStdString(); }
    // The log of the queue, read once every task has ended (they log until their last step).
    QString logText(QVTestLogMitschnitt &log)
    {
        EXPECT_TRUE(QVTest_WaitFor([] { return QVTask_Pool()->activeThreadCount() == 0; }));
        return log.Text();
    }
};

// The cases that read the queue's log. The log is read once the tasks are idle;
// the thread sanitizer cannot see that order through the pool, so its run leaves them out.
struct OcQueueLog : OcQueue {};

} // namespace

// Six clicks while the first is answered: five are sent, in order, one after
// the other; the sixth is dropped. From the fourth on the user sees that the
// client is busy, until the queue has drained.
TEST_F(OcQueueLog, BurstOfSixSendsFiveInOrder)
{
    QVTestLogMitschnitt log(QStringLiteral("OC"));
    s.srv.Expect(oc(daten(1))).Do(warteAufTor()).Send(ack());
    for (int n = 2; n <= 5; ++n)
        s.srv.Expect(oc(daten(n))).Send(ack());
    ASSERT_TRUE(s.verbinden());
    QVMain_SetStatusZusatz(QStringLiteral("*"));
    for (int n = 1; n <= 6; ++n) {
        klick(n);
        if (n == 3) {
            EXPECT_EQ(QVMain_GetStatus().zusatz, QStringLiteral("*"));
        } else if (n == 4) {
            EXPECT_EQ(QVMain_GetStatus().zusatz, QStringLiteral("Verarbeite Daten..."));
        }
    }
    EXPECT_EQ(f.oc->OC_Anzahl(), 5);
    tor = true;
    ASSERT_TRUE(leer()) << fehler();
    EXPECT_TRUE(s.srv.WaitDone(2000)) << fehler();
    EXPECT_EQ(s.srv.Errors(), QStringList());
    EXPECT_TRUE(QVTest_WaitFor([] { return QVMain_GetStatus().zusatz == QLatin1String("*"); }));
    const QString t = logText(log);
    EXPECT_TRUE(t.contains(QStringLiteral("OCQ(1) - IGNORE (zu viele OCs): W_bt (CQVFrame)")))
        << t.toStdString();
    qsizetype pos = 0;
    for (int n = 1; n <= 5; ++n) {
        const qsizetype p = t.indexOf(QStringLiteral("OCQ(1)SEND 1_%1").arg(n), pos);
        EXPECT_GT(p, pos - 1) << n;
        pos = p;
    }
}

// A window shown by the server while two changes wait: neither is sent, and
// the next change starts a new queue with running number 1.
TEST_F(OcQueueLog, WindowChangeDropsPendingEvents)
{
    QVTestLogMitschnitt log(QStringLiteral("OC"));
    s.srv.Expect(oc(daten(1)))
        .Do(warteAufTor())
        .Send(qvTest_FunkMsg(QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("V")}))
        .Expect(qvTest_FunkAntwortMsg(QStringLiteral("FENSTER_ANZEIGEN"), QStringLiteral("OK")))
        .Send(ack())
        .Expect(oc(qvTest_F(QStringLiteral("V_neu"))))
        .Send(ack());
    ASSERT_TRUE(s.verbinden());
    for (int n = 1; n <= 3; ++n)
        klick(n);
    EXPECT_EQ(f.oc->OC_Anzahl(), 3);
    tor = true;
    ASSERT_TRUE(leer()) << fehler();
    EXPECT_EQ(QVFenster_Aktuell(), QStringLiteral("V"));
    auto *neu = new CQVFrame();
    neu->SetName(QStringLiteral("V_neu"));
    f.oc->Window(1)->QV_AddChild(neu);
    f.oc->Ctrl_SendOnChangeEvent(neu, qvTest_F(QStringLiteral("V_neu")));
    ASSERT_TRUE(leer());
    EXPECT_TRUE(s.srv.WaitDone(2000)) << fehler();
    EXPECT_EQ(s.srv.Errors(), QStringList());
    const QString t = logText(log);
    EXPECT_TRUE(t.contains(QStringLiteral("--- QUEUERESET 1_2 ***")));
    EXPECT_TRUE(t.contains(QStringLiteral("--- QUEUERESET 1_3 ***")));
    EXPECT_FALSE(t.contains(QStringLiteral("SEND 1_2")));
    EXPECT_TRUE(t.contains(QStringLiteral("OCQ(2) - Eingang  (L:1 C:1): V_neu (CQVFrame)")))
        << t.toStdString();
}

// The navigation action of a window goes out with the window's name in front.
TEST_F(OcQueue, WindowEventsCarryTheWindowName)
{
    s.srv.Expect(oc(QStringLiteral("FENSTER:W:*NAVI:BACK"))).Send(ack());
    ASSERT_TRUE(s.verbinden());
    f.oc->Ctrl_SendOnChangeEvent(f.oc->Window(0), QStringLiteral("*NAVI:BACK"));
    ASSERT_TRUE(leer());
    EXPECT_TRUE(s.srv.WaitDone(2000)) << fehler();
    EXPECT_EQ(s.srv.Errors(), QStringList());
}

// An event reported while the pointer is held down goes out once it is released.
TEST_F(OcQueue, HeldPressDelaysTheSend)
{
    std::atomic<bool> gedrueckt{true};
    f.oc->DruckGehalten = [&] { return gedrueckt.load(); };
    s.srv.Expect(oc(daten(1))).Send(ack());
    ASSERT_TRUE(s.verbinden());
    klick(1);
    QVTest_Pump(300);
    EXPECT_FALSE(s.srv.Received().contains("OC"));
    EXPECT_EQ(f.oc->OC_Anzahl(), 1);
    gedrueckt = false;
    ASSERT_TRUE(leer());
    EXPECT_TRUE(s.srv.WaitDone(2000)) << fehler();
    EXPECT_EQ(s.srv.Errors(), QStringList());
}

// A burst of five, each acknowledged at once: once the last acknowledgement is
// read, no change keeps a thread asleep through the pause after it (before, all
// five slept there), and the pause's end still clears the status line.
TEST_F(OcQueue, AcknowledgedChangesHoldNoThreadThroughThePause)
{
    for (int i = 1; i <= 5; ++i)
        s.srv.Expect(oc(daten(i))).Send(ack());
    ASSERT_TRUE(s.verbinden());
    ASSERT_TRUE(QVTest_WaitFor([] { return QVTask_Pool()->activeThreadCount() == 0; }));
    QVMain_SetStatus(QStringLiteral("Arbeite"));
    for (int i = 1; i <= 5; ++i)
        klick(i);
    ASSERT_TRUE(leer());
    // Only the task that runs the ends after their pauses is left.
    EXPECT_TRUE(QVTest_WaitFor([] { return QVTask_Pool()->activeThreadCount() <= 1; }, 60));
    EXPECT_TRUE(QVTest_WaitFor([] { return QVMain_GetStatus().text.isEmpty(); }, 2000));
    EXPECT_TRUE(s.srv.WaitDone(2000)) << fehler();
}

// The first event since start-up, reset before it had its turn, still leaves
// the queue: the next change is accepted and sent (it was lost for good before).
TEST_F(OcQueueLog, ResetBeforeTheFirstTurnKeepsTheQueueAlive)
{
    QVTestLogMitschnitt log(QStringLiteral("OC"));
    std::atomic<bool> gedrueckt{true};
    f.oc->DruckGehalten = [&] { return gedrueckt.load(); };
    s.srv.Expect(oc(daten(3))).Send(ack());
    ASSERT_TRUE(s.verbinden());
    // One main-thread turn: the event's task cannot look in between.
    klick(1);
    f.oc->OC_ResetQueue();
    klick(2);
    EXPECT_EQ(f.oc->OC_Anzahl(), 1);
    gedrueckt = false;
    ASSERT_TRUE(leer());
    klick(3);
    EXPECT_EQ(f.oc->OC_Anzahl(), 1);
    ASSERT_TRUE(leer());
    EXPECT_TRUE(s.srv.WaitDone(2000)) << fehler();
    EXPECT_EQ(s.srv.Errors(), QStringList());
    const QString t = logText(log);
    EXPECT_TRUE(t.contains(QStringLiteral("*** NO! OC_Queue have to reset first! C:1 A: ***")));
    EXPECT_TRUE(t.contains(QStringLiteral("OCQ(2)SEND 2_1")));
}

// A change of a session that ended meanwhile never reaches the next connection.
TEST_F(OcQueue, OldSessionChangeIsNotSentIntoTheNext)
{
    std::atomic<bool> gedrueckt{true};
    f.oc->DruckGehalten = [&] { return gedrueckt.load(); };
    s.srv.ExpectClosed().Accept().ExpectUntil("\x01").Send(qvTest_ClusterBleiben()).Silence(600);
    ASSERT_TRUE(s.verbinden());
    klick(1);
    s.c->Reset();
    ASSERT_EQ(s.c->TCPClientConnect(), QStringLiteral("OK"));
    gedrueckt = false;
    ASSERT_TRUE(leer());
    QVTest_Pump(200);
    EXPECT_FALSE(s.srv.Received().contains("OC\x02"));
}

// Numbers, refusals: no window, no data, an unusable control; the queue number wraps.
TEST_F(OcQueue, AcceptanceTable)
{
    CObj_OC_Event e;
    e.Ctrl = bt;
    e.Daten = daten(1);
    f.oc->OC_SetIdx_Test(100000);
    ASSERT_TRUE(f.oc->OC_GetNewOC(e));
    EXPECT_EQ(e.Kennung, QStringLiteral("1_1"));
    f.oc->OC_SetProcOC(e, CObj_OC_Event());
    EXPECT_EQ(f.oc->OC_Anzahl(), 0);

    CObj_OC_Event leer = e;
    leer.Daten.clear();
    EXPECT_FALSE(f.oc->OC_GetNewOC(leer));
    EXPECT_TRUE(leer.Kennung.isEmpty());

    auto *inV = new CQVFrame();
    f.oc->Window(1)->QV_AddChild(inV);
    f.oc->Ctrl_SendOnChangeEvent(inV, daten(2));
    EXPECT_EQ(f.oc->OC_Anzahl(), 0);

    ASSERT_EQ(f.befehl("FENSTER_LOESCHEN", {"W"}), "OK");
    f.oc->Ctrl_SendOnChangeEvent(f.oc->Window(0), QStringLiteral("*NAVI:BACK"));
    EXPECT_EQ(f.oc->OC_Anzahl(), 0);
}
