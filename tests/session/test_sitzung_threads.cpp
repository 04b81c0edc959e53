// The session under faults of the thread model: boxes that wait for the user while
// the client goes away, a pool full of waiting changes, a server that stops reading,
// a change that outlives its session, and the order of the idle restart and the slot.
#include "QVMorvatTestUmgebung.h"

#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.Task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using T = CTCP_morvat_Send_Typ;

// A box as the main form shows it: opened on the main thread, answered there by the
// user (here a timer, 8 s later, which no main-thread wait lets run); the worker waits
// for the answer as a posted result.
class PostedBoxen : public ITCP_morvat_Boxen {
public:
    QString Meldung(const QString &titel, const QString &, const QString &optionen, int) override
    {
        auto antwort = std::make_shared<TQVAntwort>();
        {
            std::lock_guard g(m);
            fragen << titel + '|' + optionen;
        }
        QVTask_QueueToMain(QStringLiteral("test|Box"), [antwort, d = dialoge] {
            ++d->offen;
            // The box closes with its wait when that ends without the user.
            antwort->SetSchliessen([d] {
                --d->offen;
                ++d->geschlossen;
            });
            QTimer::singleShot(8000, QCoreApplication::instance(), [antwort] { antwort->Geben("RETRY"); });
        });
        ++offen;
        // Bounded: a wait nobody ends fails the test after 8 s instead of hanging it.
        const QString a = skript.isEmpty() ? antwort->Warten(8000) : skript;
        {
            std::lock_guard g(m);
            antworten << a;
        }
        --offen;
        return a;
    }
    QStringList Antworten()
    {
        std::lock_guard g(m);
        return antworten;
    }
    std::atomic<int> offen{0};
    // The dialogs on the main thread: shown, and closed because their wait ended.
    struct Dialoge {
        std::atomic<int> offen{0}, geschlossen{0};
    };
    std::shared_ptr<Dialoge> dialoge = std::make_shared<Dialoge>();
    QString skript; // answered at once with this, when set
    std::mutex m;
    QStringList fragen, antworten;
};

// The protocol client with the real recovery and scripted boxes; session ends recorded.
struct Umgebung {
    QVMorvatTestUmgebung u;
    std::shared_ptr<PostedBoxen> boxen = std::make_shared<PostedBoxen>();

    Umgebung()
    {
        u.mitRecovery(boxen);
        QVMain_SetSessionID(QStringLiteral("S-1"));
    }
    ~Umgebung() { QVMain_SetSessionID(QString()); }
};

QString f(const QString &t)
{
    return t + QVTCP_Feld;
}

// A server box that only the user answers.
QByteArray meldung()
{
    const QChar p(3);
    return qvTest_Msg(f("FUNK") + f("MELDUNG") +
                      f(QStringLiteral("Titel") + p + "Text" + p + "OK" + p + "1" + p));
}

// The real dispatcher, whose MELDUNG waits in the scripted boxes; undone at the end of the scope.
auto mitDispatcher(Umgebung &e)
{
    RQVTCP_morvat_Hooks h;
    QVTCP_morvat_SessionHooks(h);
    e.u.konfig.hooks->process = h.process;
    RQVFunc_Boxen b;
    b.Meldung = [boxen = e.boxen](const QString &titel, const QString &text, const QString &optionen, int def,
                                  const QString &) { return boxen->Meldung(titel, text, optionen, def); };
    QVFunc_SetBoxen(b);
    RQVFunc_ObjCtrl oc;
    oc.OC_ResetQueue = [] {};
    QVFunc_SetObjCtrl(oc);
    return qScopeGuard([] { QVFunctions_Reset(); });
}

} // namespace

// Destroying the client or resetting the session while the reconnect box waits for the
// user ends that wait ("!RELEASE!") instead of waiting for the user.
TEST(SessionThreads, DestroyAndResetEndTheReconnectBox)
{
    for (const bool zerstoeren : {true, false}) {
        SCOPED_TRACE(zerstoeren ? "destroy" : "reset");
        Umgebung e;
        auto srv = std::make_unique<QVFakeServer>();
        e.u.serverAnmelden(*srv);
        srv->Silence(3000);
        srv->Start();
        auto c = e.u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        c->SetReconnect(QStringLiteral("ID-1"));
        srv.reset(); // every connect is refused from now on
        c->Disconnect();
        ASSERT_TRUE(QVTest_WaitFor([&] { return e.boxen->offen.load() == 1; }, 10000));

        QElapsedTimer dauer;
        dauer.start();
        if (zerstoeren)
            c.reset();
        else
            c->Reset();
        EXPECT_LT(dauer.elapsed(), 2000);
        ASSERT_TRUE(QVTest_WaitFor([&] { return e.boxen->offen.load() == 0; }, 10000));
        EXPECT_EQ(e.boxen->Antworten(), QStringList{QStringLiteral("!RELEASE!")});
        if (c) {
            EXPECT_FALSE(c->GetIsReconnecting());
        }
        // An ended wait is no answer of the user: it does not end the session itself.
        for (const QVSessionEnde &ende : e.u.Enden())
            EXPECT_FALSE(ende.titel.isEmpty());
    }
}

// The changes that wait for the reconnect fill the pool; the reconnect still runs.
TEST(SessionThreads, ReconnectRunsWhileWaitingChangesFillThePool)
{
    constexpr int kAenderungen = 8;
    QThreadPool *pool = QVTask_Pool();
    ASSERT_TRUE(QVTest_WaitFor([&] { return pool->activeThreadCount() == 0; }));
    const int vorher = pool->maxThreadCount();
    pool->setMaxThreadCount(kAenderungen);
    const auto zurueck = qScopeGuard([&] { pool->setMaxThreadCount(vorher); });

    Umgebung e;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.ExpectUntil("\x01")
        .Close()
        .Accept()
        .Expect(qvTest_Msg(QVTCP_morvat_ReconnectAnfrage(QStringLiteral("S-1"))))
        .Send(qvTest_Reconnect(QStringLiteral("OK") + QVTCP_Feld + QStringLiteral("ID-2")));
    for (int i = 0; i < kAenderungen; ++i)
        srv.ExpectUntil("\x01").Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));
    std::vector<std::unique_ptr<QVTestSender>> sender;
    for (int i = 0; i < kAenderungen; ++i)
        sender.push_back(std::make_unique<QVTestSender>(*c, qvTest_Oc(QString::number(i))));
    const auto fertige = [&] {
        return int(std::count_if(sender.begin(), sender.end(), [](const auto &s) { return s->fertig(); }));
    };
    EXPECT_TRUE(QVTest_WaitFor([&] { return fertige() == kAenderungen; }, 10000))
        << fertige() << " of " << kAenderungen << " changes done";
    for (const auto &s : sender)
        EXPECT_EQ(s->ergebnis.load(), 1);
    EXPECT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString();
    e.u.beenden = true;
    sender.clear();
}

// A server that stops reading: the write fails after the answer time-out without
// progress, and the failure takes the usual way (here: the session ends).
TEST(SessionThreads, AWriteToAServerThatStopsReadingTimesOut)
{
    QVMorvatTestUmgebung u;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Silence(15000);
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    // Far more than the socket buffers on both ends hold.
    QVTestSender s(*c, qvTest_Oc(QString(32 * 1024 * 1024, QLatin1Char('x'))));
    EXPECT_TRUE(QVTest_WaitFor([&] { return s.fertig(); }, 10000));
    EXPECT_EQ(s.ergebnis.load(), 0);
    // The connection went down (one session end) and the failed send tells why (another).
    const auto enden = u.Enden();
    const auto onSend = std::find_if(enden.begin(), enden.end(), [](const QVSessionEnde &x) {
        return x.titel == QStringLiteral("Verbindung zum Server getrennt(OnSend)");
    });
    ASSERT_NE(onSend, enden.end());
    EXPECT_TRUE(onSend->text.contains(QStringLiteral("Zeitüberschreitung beim Senden der Daten")))
        << onSend->text.toStdString();
    EXPECT_FALSE(c->Transport().Connected());
    srv.Stop();
}

// After a refused reconnect the user cancels; the session is reset and a new one
// starts on the same client. The change of the old session ends with an error and is
// never repeated into the new one.
TEST(SessionThreads, AChangeOfAnEndedSessionIsNeverSentIntoTheNext)
{
    Umgebung e;
    e.boxen->skript = QStringLiteral("CANCEL");
    auto alt = std::make_unique<QVFakeServer>();
    e.u.serverAnmelden(*alt);
    alt->Expect(qvTest_Msg(qvTest_Oc("alt"))).Silence(3000);
    alt->Start();
    // The next session's server, at a later entry of the table.
    QVFakeServer neu;
    e.u.env.ports[5] = neu.Port();
    neu.ExpectUntil("\x01")
        .Send(qvTest_ClusterBleiben())
        .Expect(qvTest_Msg(QStringLiteral("INIT") + QVTCP_Feld + QVTCP_AppName + QVTCP_Feld))
        .Send(qvTest_Msg(qvTest_Ack()))
        .Silence(500);
    neu.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));
    QVTestSender s(*c, qvTest_Oc("alt"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return alt->Received().contains("OC"); }));
    alt.reset(); // the connection drops and the reconnect is refused
    ASSERT_TRUE(QVTest_WaitFor([&] { return !e.boxen->Antworten().isEmpty() && !c->GetIsReconnecting(); }, 10000));
    ASSERT_EQ(e.u.Enden().size(), 1);
    EXPECT_FALSE(s.fertig());
    // The session end resets the client; a new login starts the next session.
    c->Reset();
    c->Start();
    EXPECT_TRUE(QVTest_WaitFor([&] { return s.fertig(); }, 5000));
    EXPECT_EQ(s.ergebnis.load(), 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return neu.WaitDone(1); }, 10000)) << neu.Errors().join(" ; ").toStdString();
    EXPECT_EQ(neu.Errors(), QStringList());
    EXPECT_FALSE(neu.Received().contains("OC"))
        << QString::fromLatin1(neu.Received()).replace(QChar(2), "#2").toStdString();
    e.u.beenden = true;
}

// The client is destroyed while a change or a poll waits for a stalled answer: the
// destruction takes the connection down first, so the read ends at once, and it waits
// for the transaction, which ends before the client's memory goes.
TEST(SessionThreads, DestructionEndsAndWaitsForTransactionsInFlight)
{
    for (const bool poll : {false, true}) {
        SCOPED_TRACE(poll ? "a poll" : "a change");
        Umgebung e;
        e.u.konfig.zeiten.antwortTimeoutMs = 20000;
        if (poll)
            QVTCP_morvat_SessionHooks(*e.u.konfig.hooks); // the real poll timer on the real clock
        QVFakeServer srv;
        e.u.serverAnmelden(srv);
        srv.ExpectUntil("\x01").Silence(20000);
        srv.Start();
        auto c = e.u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        std::unique_ptr<QVTestSender> s;
        if (poll)
            QVTCP_morvat_PingTimer(*c)->Start();
        else
            s = std::make_unique<QVTestSender>(*c, qvTest_Oc("daten"));
        ASSERT_TRUE(QVTest_WaitFor([&] { return srv.Received(0).count('\x01') == 2; }, 5000));
        QVTest_Pump(50);
        QElapsedTimer dauer;
        dauer.start();
        c.reset();
        EXPECT_LT(dauer.elapsed(), 3000);
        if (s) {
            EXPECT_TRUE(QVTest_WaitFor([&] { return s->fertig(); }, 1000));
            EXPECT_EQ(s->ergebnis.load(), 0);
        }
        // A destroyed client ends no session.
        EXPECT_TRUE(e.u.Enden().isEmpty());
        srv.Stop();
    }
}

// The acknowledgement restarts the idle count before the send slot lets a poll through.
TEST(SessionThreads, TheAcknowledgementRestartsTheIdleCountBeforeTheSlotIsFree)
{
    struct Uhr : ITCP_morvat_PingTimer {
        CTCP_morvat_Kern *c = nullptr;
        std::mutex m;
        QList<bool> slotBelegt; // per restart: the send slot was held
        void Start() override {}
        void Stop() override {}
        void ResetTimer() override
        {
            std::lock_guard g(m);
            slotBelegt << c->KommuniziertGerade();
        }
        bool GetTimeLeft(int &) override { return false; }
    };
    QVMorvatTestUmgebung u;
    Uhr *uhr = nullptr;
    u.konfig.hooks->pingTimer = [&uhr](CTCP_morvat_Kern &c) {
        auto t = std::make_unique<Uhr>();
        t->c = &c;
        uhr = t.get();
        return std::unique_ptr<ITCP_morvat_PingTimer>(std::move(t));
    };
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(qvTest_Oc("daten"))).Silence(200).Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, qvTest_Oc("daten"), T::tstOCDaten));
    std::lock_guard g(uhr->m);
    // As the send starts, and with the acknowledgement while the slot is still held.
    EXPECT_EQ(uhr->slotBelegt, (QList<bool>{true, true}));
}

// A change whose exchange sits in a server box when the session ends: Destroy and Reset end
// the box's wait ("!RELEASE!"), the box closes, and the change ends before the call returns
// (Destroy) or at once after it, never touching a freed client.
TEST(SessionThreads, DestroyAndResetEndAChangeInAServerBox)
{
    for (const bool zerstoeren : {true, false}) {
        SCOPED_TRACE(zerstoeren ? "destroy" : "reset");
        Umgebung e;
        const auto dispatcher = mitDispatcher(e);
        QVFakeServer srv;
        e.u.serverAnmelden(srv);
        srv.Expect(qvTest_Msg(qvTest_Oc("x"))).Send(meldung()).Silence(3000);
        srv.Start();
        auto c = e.u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        auto s = std::make_unique<QVTestSender>(*c, qvTest_Oc("x"));
        ASSERT_TRUE(QVTest_WaitFor([&] { return e.boxen->dialoge->offen.load() == 1; }, 5000));

        QElapsedTimer dauer;
        dauer.start();
        if (zerstoeren)
            c.reset();
        else
            c->Reset();
        EXPECT_LT(dauer.elapsed(), 2000);
        EXPECT_TRUE(QVTest_WaitFor([&] { return s->fertig(); }, 1000));
        EXPECT_EQ(e.boxen->Antworten(), QStringList{QStringLiteral("!RELEASE!")});
        EXPECT_TRUE(QVTest_WaitFor([&] { return e.boxen->dialoge->offen.load() == 0; }, 1000));
        EXPECT_EQ(e.boxen->dialoge->geschlossen.load(), 1);
        s.reset();
        e.u.beenden = true;
        c.reset();
        srv.Stop();
    }
}

// The server answers RELEASE with a box: it is answered "!RELEASE!" at once, and the end of
// the reset is learnt by a posted result (or waited for, in the simple form).
TEST(SessionThreads, AReleaseAnsweredByABoxEndsWithoutTheUser)
{
    for (const bool gepostet : {true, false}) {
        SCOPED_TRACE(gepostet ? "posted result" : "waited for");
        Umgebung e;
        const auto dispatcher = mitDispatcher(e);
        QVFakeServer srv;
        e.u.serverAnmelden(srv);
        srv.Expect("RELEASE\x01")
            .Send(meldung())
            .Expect(qvTest_Msg(f("FUNK") + f("MELDUNG") + f("!RELEASE!")))
            .Send(qvTest_Msg(qvTest_Ack()))
            .ExpectClosed();
        srv.Start();
        auto c = e.u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        c->SetReconnect(QStringLiteral("ID-1"));
        QElapsedTimer dauer;
        dauer.start();
        if (gepostet) {
            bool fertig = false;
            c->Reset([&fertig] { fertig = true; });
            EXPECT_LT(dauer.elapsed(), 1000);
            EXPECT_FALSE(fertig);
            EXPECT_TRUE(QVTest_WaitFor([&] { return fertig; }, 3000));
        } else {
            c->Reset();
        }
        EXPECT_LT(dauer.elapsed(), 3000);
        EXPECT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString();
        EXPECT_EQ(srv.Errors(), QStringList());
        EXPECT_EQ(e.boxen->Antworten(), QStringList{QStringLiteral("!RELEASE!")});
        EXPECT_TRUE(QVTest_WaitFor([&] { return e.boxen->dialoge->offen.load() == 0; }, 1000));
        EXPECT_FALSE(c->Transport().Connected());
        e.u.beenden = true;
    }
}

// Reset while a large change is on the wire: the change goes out whole, then RELEASE as a
// message of its own; one transaction on the wire holds across the end of a session.
TEST(SessionThreads, AChangeCutByResetIsWrittenWholeBeforeRelease)
{
    Umgebung e;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    // The server reads late, so that the change is still being written when the session ends.
    srv.Silence(300).ExpectUntil("\x01").Expect("RELEASE\x01").Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));
    const QString gross = qvTest_Oc(QString(8 * 1024 * 1024, QLatin1Char('x')));
    QVTestSender s(*c, gross);
    ASSERT_TRUE(QVTest_WaitFor([&] { return c->KommuniziertGerade(); }));
    QVTest_Pump(100);
    c->Reset();
    EXPECT_TRUE(QVTest_WaitFor([&] { return s.fertig(); }));
    EXPECT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString();
    const QByteArray r = srv.Received();
    const QList<QByteArray> teile = r.mid(r.indexOf("OC\x02")).split('\x01');
    ASSERT_GE(teile.size(), 2);
    EXPECT_EQ(teile[0].size(), gross.size());
    EXPECT_EQ(teile[1], QByteArray("RELEASE"));
    e.u.beenden = true;
}

// A change waiting for the reconnect ends when its task is ended (as at program end),
// without waiting for the reconnect or the user and without ending the session itself.
TEST(SessionThreads, AChangeWaitingForTheReconnectEndsWithItsTask)
{
    Umgebung e;
    auto srv = std::make_unique<QVFakeServer>();
    e.u.serverAnmelden(*srv);
    srv->Expect(qvTest_Msg(qvTest_Oc("x"))).Close();
    srv->Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));
    QVTestSender s(*c, qvTest_Oc("x"));
    ASSERT_TRUE(srv->WaitDone());
    srv.reset(); // the reconnect is refused and its box waits for the user
    ASSERT_TRUE(QVTest_WaitFor([&] { return e.boxen->offen.load() == 1; }, 5000));
    IQVTaskPtr task = s.task;
    QVTask_Warten(task, 2000);
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(s.ergebnis.load(), 0);
    for (const QVSessionEnde &ende : e.u.Enden())
        EXPECT_NE(ende.titel, QStringLiteral("Verbindung zum Server getrennt(OnSend)"));
    e.u.beenden = true;
}

// Reset turns reconnecting off as it ends the session: a reconnect loop that connects while
// the reset still stops the poll timer never sends its request into the next session.
TEST(SessionThreads, AResetEndsTheReconnectBeforeItsRequest)
{
    Umgebung e;
    e.u.ping->beimStop = [] { QThread::msleep(500); };
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Close().Accept().Silence(1500);
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));
    c->Disconnect();
    c->Reset();
    QVTest_Pump(300);
    EXPECT_FALSE(srv.Received().contains("TORLIKAPP_RECONNECT"));
    e.u.beenden = true;
    c.reset();
    srv.Stop();
}

namespace {

// The real dispatcher, whose MELDUNG waits at the gate (neither the end of its task nor the end
// of its session reaches it).
auto mitSperre(Umgebung &e, QVTestSperre &sperre)
{
    auto dispatcher = mitDispatcher(e);
    RQVFunc_Boxen b;
    b.Meldung = [&sperre](const QString &, const QString &, const QString &, int, const QString &) {
        sperre.warten();
        return QStringLiteral("OK");
    };
    QVFunc_SetBoxen(b);
    return dispatcher;
}

} // namespace

// A change whose server function blocks past both ends: the client's bounded wait gives up and
// the client goes. When the handler returns, the change finds its session ended in the state it
// co-owns: it ends with an error, sends nothing, ends no session, and the state goes with it.
TEST(SessionThreads, AChangeOutlivingTheDestroyedClientTouchesOnlyItsSharedState)
{
    Umgebung e;
    e.u.konfig.zeiten.taskEndeMs = 100;
    QVTestSperre sperre;
    const auto dispatcher = mitSperre(e, sperre);
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(qvTest_Oc("x"))).Send(meldung()).ExpectClosed();
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    const std::weak_ptr<CTCP_morvat_Kern> kern = c->Kern().weak_from_this();
    QVTestSender s(*c, qvTest_Oc("x"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return sperre.wartend.load() == 1; }, 5000));

    QElapsedTimer dauer;
    dauer.start();
    c.reset();
    EXPECT_LT(dauer.elapsed(), 2000);
    // The wait gave up: the change still runs and still holds the state.
    EXPECT_FALSE(s.fertig());
    EXPECT_FALSE(kern.expired());

    sperre.oeffnen();
    EXPECT_TRUE(QVTest_WaitFor([&] { return s.fertig(); }, 3000));
    EXPECT_EQ(s.ergebnis.load(), 0);
    EXPECT_TRUE(QVTest_WaitFor([&] { return kern.expired(); }, 3000));
    EXPECT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString();
    EXPECT_TRUE(srv.Received().endsWith(qvTest_Msg(qvTest_Oc("x"))));
    EXPECT_TRUE(e.u.Enden().isEmpty());
}

// Many session ends while a change's handler blocks past both ends: Destroy alone, a posted
// Reset followed by Destroy, a waited Reset followed by Destroy, with the handler let go at
// different moments around them. Every change ends, and every client's state goes.
TEST(SessionThreads, StormOfEndsWhileAHandlerBlocksPastThem)
{
    constexpr int kZyklen = 50;
    Umgebung e;
    auto &z = e.u.konfig.zeiten;
    z.taskEndeMs = 60;
    z.antwortTimeoutMs = 150;
    QVFakeServer::Optionen opt;
    opt.jedeVerbindung = true;
    opt.laufLimitMs = 600000;
    QVFakeServer srv(opt);
    e.u.serverAnmelden(srv);
    srv.ExpectUntil("\x01").Send(meldung()).ExpectClosed();
    srv.Start();
    for (int i = 0; i < kZyklen; ++i) {
        SCOPED_TRACE(i);
        QVTestSperre sperre;
        const auto dispatcher = mitSperre(e, sperre);
        auto c = e.u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        c->SetReconnect(QStringLiteral("ID-1"));
        const std::weak_ptr<CTCP_morvat_Kern> kern = c->Kern().weak_from_this();
        auto s = std::make_unique<QVTestSender>(*c, qvTest_Oc(QString::number(i)));
        ASSERT_TRUE(QVTest_WaitFor([&] { return sperre.wartend.load() == 1; }, 5000));

        std::thread loslassen([&sperre, ms = (i * 37) % 150] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            sperre.oeffnen();
        });
        const auto fertig = std::make_shared<std::atomic<bool>>(false);
        switch (i % 3) {
        case 0:
            break;
        case 1:
            c->Reset([fertig] { *fertig = true; });
            break;
        case 2:
            c->Reset();
            break;
        }
        c.reset();
        loslassen.join();
        EXPECT_TRUE(QVTest_WaitFor([&] { return s->fertig(); }, 3000));
        EXPECT_EQ(s->ergebnis.load(), 0);
        s.reset();
        EXPECT_TRUE(QVTest_WaitFor([&] { return kern.expired(); }, 3000));
        // The end of a reset whose client went meanwhile is not reported.
        EXPECT_FALSE(fertig->load());
    }
    srv.Stop();
}

// A change waiting for the send slot, held by another exchange whose answer is slow, ends when
// its task is ended (as at program end), without sending and without ending the session itself.
TEST(SessionThreads, AChangeWaitingForTheSendSlotEndsWithItsTask)
{
    Umgebung e;
    e.u.konfig.zeiten.antwortTimeoutMs = 5000;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(qvTest_Oc("erster"))).Silence(3000).Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    QVTestSender erster(*c, qvTest_Oc("erster"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return srv.Received().contains("erster"); }));
    QVTestSender zweiter(*c, qvTest_Oc("zweiter"));
    QVTest_Pump(100);
    ASSERT_FALSE(zweiter.fertig());

    IQVTaskPtr task = zweiter.task;
    QElapsedTimer dauer;
    dauer.start();
    QVTask_Warten(task, 2000);
    EXPECT_EQ(task, nullptr);
    EXPECT_LT(dauer.elapsed(), 1000);
    EXPECT_EQ(zweiter.ergebnis.load(), 0);
    EXPECT_FALSE(erster.fertig());
    EXPECT_TRUE(QVTest_WaitFor([&] { return erster.fertig(); }, 5000));
    EXPECT_EQ(erster.ergebnis.load(), 1);
    EXPECT_FALSE(srv.Received().contains("zweiter"));
    EXPECT_TRUE(e.u.Enden().isEmpty());
    EXPECT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString();
}
