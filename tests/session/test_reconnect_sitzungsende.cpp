// A session's end while its reconnect machinery moves: a reconnect answer read after the
// end, a reconnect task ended before it ran, the poll timer let go of while a caller
// still uses it, and a storm of ends with changes and reconnects in flight. The next
// session starts with none of the old one's reconnect state and still recovers.
#include "QVMorvatTestUmgebung.h"

#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.Task.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using T = CTCP_morvat_Send_Typ;

QByteArray recOk(const QString &id)
{
    return qvTest_Reconnect(QStringLiteral("OK") + QVTCP_Feld + id);
}

QByteArray init()
{
    return qvTest_Msg(QStringLiteral("INIT") + QVTCP_Feld + QVTCP_AppName + QVTCP_Feld);
}

// The protocol client with the real recovery, a fake poll timer and boxes that cancel.
struct Umgebung {
    QVMorvatTestUmgebung u;

    class Abbrechen : public ITCP_morvat_Boxen {
    public:
        QString Meldung(const QString &, const QString &, const QString &, int) override
        {
            return QStringLiteral("CANCEL");
        }
    };

    Umgebung()
    {
        u.mitRecovery(std::make_shared<Abbrechen>());
        u.konfig.zeiten.taskEndeMs = 200;
        QVMain_SetSessionID(QStringLiteral("S-1"));
    }
    ~Umgebung() { QVMain_SetSessionID(QString()); }

    // The reconnect answer "OK" waits at the gate before it is handled.
    void okHalten(QVTestSperre &tor)
    {
        const auto echt = u.konfig.hooks->reconnectAntwort;
        u.konfig.hooks->reconnectAntwort = [echt, &tor](CTCP_morvat_SendeVorgang &v, const QString &msg) {
            if (msg.startsWith(QStringLiteral("RECONNECT") + QVTCP_Feld + QStringLiteral("OK")))
                tor.warten();
            return echt(v, msg);
        };
    }
};

// Holds every thread of the pool of the tasks that others wait for, so that the next
// task started there waits in its queue until this lets go.
struct EigenerPoolBelegt {
    QThreadPool *pool = QVTask_EigenerPool();
    int vorher = pool->maxThreadCount();
    QVTestSperre tor;
    IQVTaskPtr belegt;
    bool ok = false;

    EigenerPoolBelegt()
    {
        if (!QVTest_WaitFor([&] { return pool->activeThreadCount() == 0; }, 10000))
            return;
        belegt = QVTask_NeuerTask(
            QStringLiteral("test|Belegt"), [this] { tor.warten(); }, nullptr, true, 0, true);
        if (!QVTest_WaitFor([&] { return tor.wartend.load() == 1; }))
            return;
        pool->setMaxThreadCount(1);
        ok = true;
    }
    void loslassen()
    {
        pool->setMaxThreadCount(vorher);
        tor.oeffnen();
        QVTask_Warten(belegt, 5000);
    }
    ~EigenerPoolBelegt() { loslassen(); }
};

} // namespace

// The reconnect answer "OK" is read before the session's reset and handled after it has
// returned: the next session has no reconnecting and no identifier of the old one, a change
// made meanwhile does not wait for the old session's reconnect, and nothing of the old
// session reaches the next one.
TEST(ReconnectSessionEnd, AnAnswerAfterTheEndRestoresNothing)
{
    Umgebung e;
    QVTestSperre tor;
    e.okHalten(tor);
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(qvTest_Oc("alt")))
        .Close()
        .Accept()
        .Expect(qvTest_ReconnectAnfrage("S-1"))
        .Send(recOk(QStringLiteral("NEU-ID")))
        .Accept() // the next session
        .ExpectUntil("\x01")
        .Send(qvTest_ClusterBleiben())
        .Expect(init())
        .Send(qvTest_Msg(qvTest_Ack()))
        .Silence(300);
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ALT-ID"));
    QVTestSender alt(*c, qvTest_Oc("alt"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return tor.wartend.load() == 1; }, 10000));

    c->Reset();
    tor.oeffnen();
    IQVTaskPtr loop = c->ReconnectTask();
    QVTask_Warten(loop, 5000);
    ASSERT_EQ(loop, nullptr);
    EXPECT_TRUE(QVTest_WaitFor([&] { return alt.fertig(); }));
    EXPECT_EQ(alt.ergebnis.load(), 0);
    const CTCP_ControlVar z = c->Zustand();
    EXPECT_FALSE(z.reconnect);
    EXPECT_FALSE(z.reconnected);
    EXPECT_EQ(z.reconnect_secure, QString());
    EXPECT_FALSE(z.IsReconnecting);

    // A change made before the next login fails at once instead of waiting for a reconnect.
    e.u.beenden = false;
    QVTestSender dazwischen(*c, qvTest_Oc("dazwischen"));
    EXPECT_TRUE(QVTest_WaitFor([&] { return dazwischen.fertig(); }, 3000));
    EXPECT_EQ(dazwischen.ergebnis.load(), 0);

    e.u.beenden = false;
    c->Start();
    ASSERT_TRUE(QVTest_WaitFor([&] { return srv.WaitDone(1); }, 10000))
        << srv.Errors().join(" ; ").toStdString();
    const QByteArray neu = srv.Received(2);
    EXPECT_FALSE(neu.contains("OC")) << QString::fromLatin1(neu).replace(QChar(2), "#2").toStdString();
    EXPECT_FALSE(neu.contains("REPEAT"));
    EXPECT_EQ(c->GetReconnectSecID(), QString());
    EXPECT_FALSE(c->GetTryReconnect());
    e.u.beenden = true;
}

// A change's send fails and starts the reconnect task, which the session's reset ends before
// it ran: its flag goes with it, and the next session's first connection loss reconnects.
TEST(ReconnectSessionEnd, AReconnectEndedBeforeItRanLeavesNoFlag)
{
    Umgebung e;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(qvTest_Oc("alt")))
        .Close()
        .Accept() // the next session
        .ExpectUntil("\x01")
        .Send(qvTest_ClusterBleiben())
        .Expect(qvTest_Msg(qvTest_Oc("neu")))
        .Close()
        .Accept()
        .Expect(qvTest_ReconnectAnfrage("S-1"))
        .Send(recOk(QStringLiteral("ID-3")))
        .Expect(qvTest_Msg(QStringLiteral("REPEAT") + QVTCP_Feld + qvTest_Oc("neu")))
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));
    IQVTaskPtr loop;
    {
        EigenerPoolBelegt belegt;
        ASSERT_TRUE(belegt.ok);
        QVTestSender alt(*c, qvTest_Oc("alt"));
        ASSERT_TRUE(QVTest_WaitFor([&] { return (loop = c->ReconnectTask()) != nullptr; }, 5000));
        ASSERT_FALSE(loop->GetIstFertig());
        c->Reset();
        EXPECT_TRUE(loop->GetEndFlag());
        belegt.loslassen();
        EXPECT_TRUE(QVTest_WaitFor([&] { return alt.fertig(); }));
    }
    ASSERT_TRUE(loop->Wait(5000));
    EXPECT_FALSE(c->GetIsReconnecting());

    // The next session, recoverable again; its connection drops under a change.
    e.u.beenden = false;
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-2"));
    QVTestSender neu(*c, qvTest_Oc("neu"));
    EXPECT_TRUE(QVTest_WaitFor([&] { return neu.fertig(); }, 10000));
    EXPECT_EQ(neu.ergebnis.load(), 1);
    EXPECT_TRUE(srv.WaitDone(1)) << srv.Errors().join(" ; ").toStdString();
    EXPECT_EQ(c->GetReconnectSecID(), QStringLiteral("ID-3"));
    e.u.beenden = true;
}

// Whoever calls the poll timer holds it: the client that goes meanwhile does not free it
// under the caller (as an acknowledgement's end that asks for the size report again).
TEST(ReconnectSessionEnd, ThePollTimerLivesWhileACallerHoldsIt)
{
    struct Uhr : IQVPingUhr {
        double Jetzt() override { return 0; }
        void Schlafe(int ms) override { QThread::msleep(ulong(ms)); }
    };
    Umgebung e;
    QVTCP_morvat_SessionHooks(*e.u.konfig.hooks); // the real poll timer
    auto uhr = std::make_shared<Uhr>();
    const std::weak_ptr<IQVPingUhr> uhrBeobachtet = uhr;
    QVTCP_morvat_SetPingUhr(std::move(uhr));
    auto c = e.u.client();
    QVTCP_morvat_SetPingUhr(nullptr);
    auto t = QVTCP_morvat_PingTimer(*c);
    ASSERT_TRUE(t);
    c.reset();
    EXPECT_FALSE(uhrBeobachtet.expired());
    t->SendResize(false);
    t->SendResizeAgain();
    int rest = 0;
    EXPECT_FALSE(t->GetTimeLeft(rest));
    t = {};
    EXPECT_TRUE(uhrBeobachtet.expired());
}

namespace {

// A server for many sessions in a row. The first message of a fresh connection (the cluster
// request) is answered so that the client stays; "OC" #2 "start-i" marks the connection as
// session i's, the reconnect request "S-i" marks it so as well. A change of session j on a
// connection of another session is recorded as crossing. "drop-i" and "ende-i" are not
// answered: the connection drops under them (their repetition is answered). The reconnect
// answer of a session in `halten` waits until `freigabe` has reached that session.
struct SturmServer {
    QVFakeServer srv;
    std::mutex m;
    QStringList kreuzungen;
    std::atomic<int> gehalten{-1}, freigabe{-1};
    QSet<int> halten; // m

    static QVFakeServer::Optionen optionen()
    {
        QVFakeServer::Optionen opt;
        opt.jedeVerbindung = true;
        opt.laufLimitMs = 0;
        opt.mitschreiben = false;
        return opt;
    }

    SturmServer() : srv(optionen())
    {
        srv.Do([this](QVFakeConn &k) { verbindung(k); }).Close();
    }

    void verbindung(QVFakeConn &k)
    {
        int sitzung = -1;
        for (;;) {
            QByteArray msg = k.RecvUntil("\x01", -1);
            msg.chop(1);
            if (msg.startsWith("TORLIKAPP_RECONNECT")) {
                sitzung = msg.split(char(0x8A)).value(1).mid(2).toInt();
                bool warten = false;
                {
                    std::lock_guard g(m);
                    warten = halten.contains(sitzung);
                }
                if (warten) {
                    gehalten = sitzung;
                    // Bounded: a test that never lets go fails on its own wait, not here.
                    for (int ms = 0; freigabe.load() < sitzung && ms < 5000; ++ms)
                        QThread::msleep(1);
                }
                k.Send(recOk(QStringLiteral("ID-%1").arg(sitzung)));
                continue;
            }
            if (msg == "RELEASE") {
                k.Send(qvTest_Msg(qvTest_Ack()));
                continue;
            }
            QByteArray rest = msg;
            const bool wiederholt = rest.startsWith("REPEAT\x02");
            while (rest.startsWith("REPEAT\x02"))
                rest = rest.mid(7);
            if (!rest.startsWith("OC\x02")) {
                k.Send(qvTest_ClusterBleiben());
                continue;
            }
            const QByteArray daten = rest.mid(3).chopped(1);
            const QByteArray art = daten.left(daten.indexOf('-'));
            const int von = daten.mid(daten.indexOf('-') + 1).toInt();
            if (art == "start")
                sitzung = von;
            if (von != sitzung) {
                std::lock_guard g(m);
                kreuzungen << QStringLiteral("%1 in session %2").arg(QString::fromLatin1(daten)).arg(sitzung);
            }
            if (!wiederholt && (art == "drop" || art == "ende"))
                return; // the connection drops
            k.Send(qvTest_Msg(qvTest_Ack()));
        }
    }
    QStringList Kreuzungen()
    {
        std::lock_guard g(m);
        return kreuzungen;
    }
};

} // namespace

// Session after session on one client (and now and then a new one), each recovering from a
// connection loss, then ended while a change's failure starts a reconnect, while the
// reconnect runs, while its answer is held, or by destroying the client. Every session's
// connection loss reconnects, and no change reaches a connection of another session.
TEST(ReconnectSessionEnd, StormOfEndsWithReconnectsInFlight)
{
    constexpr int kZyklen = 200;
    Umgebung e;
    auto &z = e.u.konfig.zeiten;
    z.taskEndeMs = 100;
    z.antwortTimeoutMs = 300;
    z.nachFehlerMs = 1;
    z.vorWiederholungMs = 1;
    z.slotPollMs = 1;
    z.nachReleaseMs = 1;
    e.u.env.konfig.zeiten.clusterStilleMs = 10;
    SturmServer server;
    // A held reconnect answer goes out once the session has ended, as its reset stops the poll timer.
    std::atomic<int> zyklus{0};
    e.u.ping->beimStop = [&] { server.freigabe = zyklus.load(); };
    e.u.env.ports[3] = server.srv.Port(); // its script answers the cluster request itself
    server.srv.Start();
    std::unique_ptr<CTCP_morvat_Client> c;
    for (int i = 0; i < kZyklen; ++i) {
        SCOPED_TRACE(i);
        const QString nr = QString::number(i);
        zyklus = i;
        QVMain_SetSessionID(QStringLiteral("S-") + nr);
        e.u.beenden = false;
        if (!c)
            c = e.u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        c->SetReconnect(QStringLiteral("ID-") + nr);
        ASSERT_TRUE(
            CTCP_morvat_SendeVorgang::Direkt(*c, qvTest_Oc(QStringLiteral("start-") + nr), T::tstOCDaten));
        {
            QVTestSender verlust(*c, qvTest_Oc(QStringLiteral("drop-") + nr));
            ASSERT_TRUE(QVTest_WaitFor([&] { return verlust.fertig(); }, 10000)) << "no reconnect";
            ASSERT_EQ(verlust.ergebnis.load(), 1);
        }
        const int art = i % 4;
        if (art == 2) {
            std::lock_guard g(server.m);
            server.halten.insert(i);
        }
        auto ende = std::make_unique<QVTestSender>(*c, qvTest_Oc(QStringLiteral("ende-") + nr));
        if (art == 1)
            EXPECT_TRUE(QVTest_WaitFor([&] { return c->GetIsReconnecting() || ende->fertig(); }, 5000));
        if (art == 2)
            EXPECT_TRUE(QVTest_WaitFor([&] { return server.gehalten.load() == i || ende->fertig(); }, 5000));
        if (art == 3)
            c.reset();
        else
            c->Reset();
        server.freigabe = i;
        EXPECT_TRUE(QVTest_WaitFor([&] { return ende->fertig(); }, 5000));
        ende.reset();
    }
    c.reset();
    server.srv.Stop();
    EXPECT_EQ(server.Kreuzungen(), QStringList());
}

// A connection loss while the start sequence still dials: the reconnect loop's dialling and
// the start's take turns on the one transport (its server selection is not shared state of
// two loops at once), and each gets its connection.
TEST(ReconnectSessionEnd, ConnectLoopsTakeTurnsOnTheTransport)
{
    Umgebung e;
    e.u.env.konfig.zeiten.clusterStilleMs = 10;
    SturmServer server;
    e.u.env.ports[3] = server.srv.Port();
    server.srv.Start();
    auto c = e.u.client();
    std::atomic<int> ok{0};
    std::vector<IQVTaskPtr> loops;
    for (int i = 0; i < 2; ++i)
        loops.push_back(QVTask_NeuerTask(
            QStringLiteral("test|Verbinden"),
            [&] {
                if (c->TCPClientConnect() == QLatin1String("OK"))
                    ++ok;
            },
            nullptr, true, 0, true));
    ASSERT_TRUE(QVTest_WaitFor(
        [&] {
            return std::all_of(loops.begin(), loops.end(), [](const auto &t) { return t->GetIstFertig(); });
        },
        15000));
    EXPECT_EQ(ok.load(), 2);
    EXPECT_TRUE(c->Transport().Connected());
    c.reset();
    server.srv.Stop();
    EXPECT_GE(server.srv.Connections(), 2);
}
