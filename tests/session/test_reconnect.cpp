#include "QVMorvatTestUmgebung.h"

#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.Task.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using T = CTCP_morvat_Send_Typ;

// Answers the reconnect loop's questions from a script and records them.
class FakeBoxen : public ITCP_morvat_Boxen {
public:
    QString Meldung(const QString &titel, const QString &text, const QString &optionen, int def) override
    {
        std::lock_guard g(m);
        fragen << titel + '|' + optionen + '|' + QString::number(def);
        texte << text;
        return antworten.isEmpty() ? QStringLiteral("CANCEL") : antworten.takeFirst();
    }
    QStringList Fragen()
    {
        std::lock_guard g(m);
        return fragen;
    }
    std::mutex m;
    QStringList antworten, fragen, texte;
};

// The protocol client with the real dispatcher and recovery, a fake poll timer
// and scripted boxes; the status line is recorded.
struct Umgebung {
    QVMorvatTestUmgebung u;
    std::shared_ptr<FakeBoxen> boxen = std::make_shared<FakeBoxen>();
    std::mutex m;
    QStringList status;

    Umgebung()
    {
        u.mitRecovery(boxen, true);
        QVM_Hooks hooks;
        hooks.Beenden = [this] { return u.beenden.load(); };
        hooks.SitzungBeenden = [this](const QString &t, const QString &x, bool r) {
            {
                std::lock_guard lk(u.m);
                u.enden << QVSessionEnde{t, x, r};
            }
            u.beenden = true; // the session end runs from here on
        };
        hooks.StatusGUI = [this](const QString &txt, const QString &) {
            std::lock_guard g(m);
            status << txt;
        };
        QVMain_SetHooks(hooks);
        QVMain_SetSessionID(QStringLiteral("S-1"));
    }
    ~Umgebung() { QVMain_SetSessionID(QString()); }
    QStringList Status()
    {
        std::lock_guard g(m);
        return status;
    }
};

// Waits for the script while serving the main thread (the reconnect shows its status there).
bool skriptFertig(QVFakeServer &srv)
{
    return QVTest_WaitFor([&] { return srv.WaitDone(1); }, 10000);
}

} // namespace

TEST(Reconnect, FullRecoveryResendsWithRepeat)
{
    Umgebung e;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(qvTest_Oc("daten")))
        .Close()
        .Accept()
        .Expect(qvTest_ReconnectAnfrage("S-1"))
        .Send(qvTest_Reconnect(QStringLiteral("STATUS") + QVTCP_Feld + QStringLiteral("Datenbank")))
        .Silence(100)
        .Send(qvTest_Reconnect(QStringLiteral("GET_SECURE_ID") + QVTCP_Feld))
        .Expect(qvTest_Msg(QStringLiteral("ALT-ID")))
        .Send(qvTest_Reconnect(QStringLiteral("OK") + QVTCP_Feld + QStringLiteral("NEU-ID")))
        .Expect(qvTest_Msg(QStringLiteral("REPEAT") + QVTCP_Feld + qvTest_Oc("daten")))
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ALT-ID"));
    bool warteTextGesehen = false;
    QVMain_SetStatusZusatz(QStringLiteral("*"));

    QVTestSender s(*c, qvTest_Oc("daten"), T::tstOCDaten);
    ASSERT_TRUE(QVTest_WaitFor(
        [&] {
            warteTextGesehen |= QVMain_GetStatus().zusatz == QStringLiteral("Warte auf Datenbank ...");
            return s.fertig();
        },
        10000));
    EXPECT_EQ(s.ergebnis.load(), 1);
    ASSERT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString()
                                << " got: " << QString::fromLatin1(srv.Received()).toStdString();
    EXPECT_EQ(srv.Errors(), QStringList());
    EXPECT_TRUE(warteTextGesehen);
    EXPECT_TRUE(e.Status().contains(QStringLiteral("Sitzung wird wiederhergestellt...")));
    EXPECT_TRUE(e.Status().contains(QStringLiteral("Sitzung wurde erfolgreich wiederhergestellt.")));
    EXPECT_EQ(c->GetReconnectSecID(), QStringLiteral("NEU-ID"));
    EXPECT_TRUE(e.u.Enden().isEmpty());
    EXPECT_TRUE(e.boxen->Fragen().isEmpty());
    EXPECT_TRUE(QVTest_WaitFor([&] { return !c->GetIsReconnecting(); }));
}

TEST(Reconnect, AnswersToTheRequest)
{
    const QString felder2 = QString(QVTCP_Feld);
    const struct {
        const char *name;
        QString id;               // reconnect identifier before the request
        QList<QByteArray> skript; // server answers, alternating with expected client messages ("<" prefix)
        int ergebnis;             // -1: either
        QString idDanach;
        bool sitzungsEnde;
    } faelle[] = {
        {"identifier asked without one",
         "",
         {qvTest_Reconnect("GET_SECURE_ID" + felder2), "<" + qvTest_Msg("<NO_SEC_ID>"),
          qvTest_Reconnect("OK" + felder2 + "X-2")},
         1,
         "X-2",
         false},
        {"identifier asked with one",
         "X-1",
         {qvTest_Reconnect("GET_SECURE_ID" + felder2), "<" + qvTest_Msg("X-1"),
          qvTest_Reconnect("OK" + felder2 + "X-3")},
         1,
         "X-3",
         false},
        {"OK at once", "X-1", {qvTest_Reconnect("OK" + felder2 + "X-4")}, 1, "X-4", false},
        {"anything else fails", "X-1", {qvTest_Msg(qvTest_Ack())}, 0, "X-1", false},
        {"the server releases the session",
         "X-1",
         {qvTest_Msg("FUNK" + felder2 + "RELEASE" + felder2 + "Ende" + QChar(3) + "Server beendet" +
                     QChar(3) + felder2)},
         -1,
         "",
         true},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        Umgebung e;
        QVFakeServer srv;
        e.u.serverAnmelden(srv);
        srv.Expect(qvTest_ReconnectAnfrage("S-1"));
        for (const QByteArray &s : f.skript) {
            if (s.startsWith('<'))
                srv.ExpectUntil("\x01");
            else
                srv.Send(s);
        }
        srv.Start();
        auto c = e.u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        c->SetReconnect(f.id);
        QVTestSender s(*c, QVTCP_morvat_ReconnectAnfrage(QVMain_SessionID()), T::tstReconnect);
        ASSERT_TRUE(QVTest_WaitFor([&] { return s.fertig(); }, 8000));
        if (f.ergebnis >= 0) {
            EXPECT_EQ(s.ergebnis.load(), f.ergebnis);
        }
        EXPECT_EQ(c->GetReconnectSecID(), f.idDanach);
        srv.Stop();
        const QByteArray got = srv.Received();
        for (const QByteArray &x : f.skript) {
            if (x.startsWith('<')) {
                EXPECT_TRUE(got.contains(x.mid(1))) << got.toStdString();
            }
        }
        const auto enden = e.u.Enden();
        EXPECT_EQ(!enden.isEmpty(), f.sitzungsEnde);
        if (f.sitzungsEnde) {
            EXPECT_EQ(enden[0].titel, QStringLiteral("Ende"));
            EXPECT_EQ(enden[0].text, QStringLiteral("Server beendet"));
            EXPECT_TRUE(enden[0].restart);
        }
    }
}

TEST(Reconnect, SeveralFailuresStartOneReconnect)
{
    Umgebung e;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Close()
        .Accept()
        .Expect(qvTest_ReconnectAnfrage("S-1"))
        .Silence(300)
        .Send(qvTest_Reconnect(QStringLiteral("OK") + QVTCP_Feld + QStringLiteral("ID-2")))
        .Silence(300);
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));
    std::vector<IQVTaskPtr> tasks;
    for (int i = 0; i < 4; ++i)
        tasks.push_back(QVTask_NeuerTask(
            QStringLiteral("test|Fehlschlag"), [&] { QVTCP_morvat_TryReconnect(c->Kern()); }, nullptr, true, 0));
    ASSERT_TRUE(skriptFertig(srv)) << srv.Errors().join(" ; ").toStdString();
    for (auto &t : tasks)
        QVTask_Warten(t, 0);
    EXPECT_TRUE(QVTest_WaitFor([&] { return !c->GetIsReconnecting(); }));
    EXPECT_EQ(srv.Received().count("TORLIKAPP_RECONNECT"), 1);
    EXPECT_EQ(srv.Connections(), 2);
    EXPECT_EQ(c->GetReconnectSecID(), QStringLiteral("ID-2"));
}

// A loop clears its flag just before its task ends. A failure reported in that moment must
// not run a second loop beside it on the same transport: the next loop starts only once the
// earlier task has ended, and when that task outlasts the bounded wait no loop starts and the
// flag is free again. Clearing the flag by hand holds the earlier loop in that moment, waiting
// for the server's answer (about 1.2 s here).
TEST(Reconnect, ANewLoopNeverRunsBesideTheEndingOne)
{
    for (const int taskEndeMs : {5000, 200}) {
        SCOPED_TRACE(taskEndeMs);
        Umgebung e;
        e.u.konfig.zeiten.taskEndeMs = taskEndeMs;
        QVFakeServer srv;
        e.u.serverAnmelden(srv);
        srv.Close().Accept().Expect(qvTest_ReconnectAnfrage("S-1")).Silence(1500).Close();
        srv.Start();
        auto c = e.u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        c->SetReconnect(QStringLiteral("ID-1"));
        IQVTaskPtr erster = QVTask_NeuerTask(
            QStringLiteral("test|Fehlschlag"), [&] { QVTCP_morvat_TryReconnect(c->Kern()); }, nullptr, true, 0);
        ASSERT_TRUE(QVTest_WaitFor([&] { return srv.Received().contains("TORLIKAPP_RECONNECT"); }, 10000));
        IQVTaskPtr alt = c->ReconnectTask();
        ASSERT_TRUE(QVTask_IsRunning(alt));
        c->SetIsReconnecting(false);
        QVTCP_morvat_TryReconnect(c->Kern());
        const IQVTaskPtr neu = c->ReconnectTask();
        EXPECT_TRUE(neu == alt || !QVTask_IsRunning(alt)) << "two reconnect loops ran at once";
        // The ending loop's request stops reading at its end flag, so the new loop starts.
        if (taskEndeMs >= 1000)
            EXPECT_NE(neu, alt) << "the ending loop outlasted its end flag";
        QVTask_Warten(erster, 0);
        EXPECT_TRUE(QVTest_WaitFor([&] { return !c->GetIsReconnecting() && !QVTask_IsRunning(alt); }, 10000));
    }
}

// Two changes fail on the same dropped connection, the second one later than the
// reconnect needs to connect again: the late failure must leave the new connection
// alone, and both changes are repeated on it.
TEST(Reconnect, ALateFailureLeavesTheRestoredConnectionAlone)
{
    Umgebung e;
    // The product's slot step: the second change takes the slot well after the first failed.
    e.u.konfig.zeiten.slotPollMs = 100;
    e.u.konfig.zeiten.nachFehlerMs = 100;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    const QByteArray ende(1, '\x01');
    // The drop comes just after a slot step of the waiting change, which then takes
    // the slot almost a step later than the first change gave it up.
    srv.Expect(qvTest_Msg(qvTest_Oc("a")))
        .Silence(110)
        .Close()
        .Accept()
        .Expect(qvTest_ReconnectAnfrage("S-1"))
        .Send(qvTest_Reconnect(QStringLiteral("OK") + QVTCP_Feld + QStringLiteral("ID-2")))
        .ExpectUntil(ende)
        .Send(qvTest_Msg(qvTest_Ack()))
        .ExpectUntil(ende)
        .Send(qvTest_Msg(qvTest_Ack()))
        .Silence(300);
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));

    QVTestSender a(*c, qvTest_Oc("a"), T::tstOCDaten);
    ASSERT_TRUE(QVTest_WaitFor([&] { return srv.Received().contains("OC"); }));
    QVTestSender b(*c, qvTest_Oc("b"), T::tstOCDaten);
    ASSERT_TRUE(QVTest_WaitFor([&] { return a.fertig() && b.fertig(); }, 15000))
        << QString::fromLatin1(srv.Received()).replace(QChar(2), "#2").toStdString();
    EXPECT_EQ(a.ergebnis.load(), 1);
    EXPECT_EQ(b.ergebnis.load(), 1);
    ASSERT_TRUE(skriptFertig(srv)) << srv.Errors().join(" ; ").toStdString();
    EXPECT_EQ(srv.Connections(), 2);
    EXPECT_EQ(srv.Received().count("TORLIKAPP_RECONNECT"), 1);
    EXPECT_TRUE(srv.Received().contains(qvTest_Msg(QStringLiteral("REPEAT") + QVTCP_Feld + qvTest_Oc("a"))));
    EXPECT_TRUE(srv.Received().contains(qvTest_Msg(QStringLiteral("REPEAT") + QVTCP_Feld + qvTest_Oc("b"))));
    EXPECT_TRUE(e.boxen->Fragen().isEmpty());
    EXPECT_TRUE(e.u.Enden().isEmpty());
}

TEST(Reconnect, CancelEndsTheSessionWithoutResend)
{
    Umgebung e;
    e.boxen->antworten = {QStringLiteral("CANCEL")};
    auto srv = std::make_unique<QVFakeServer>();
    e.u.serverAnmelden(*srv);
    srv->Expect(qvTest_Msg(qvTest_Oc("daten"))).Silence(3000);
    srv->Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));

    QVTestSender s(*c, qvTest_Oc("daten"), T::tstOCDaten);
    ASSERT_TRUE(QVTest_WaitFor([&] { return srv->Received().contains("OC"); }));
    srv.reset(); // the server goes away: the answer never comes and every connect is refused
    ASSERT_TRUE(QVTest_WaitFor([&] { return s.fertig(); }, 15000));
    EXPECT_EQ(s.ergebnis.load(), 0);
    const QStringList fragen = e.boxen->Fragen();
    ASSERT_EQ(fragen.size(), 1);
    EXPECT_EQ(fragen[0],
              QStringLiteral("Kommunikationsfehler(Verbindung zum Server getrennt)|RETRYCANCEL|1"));
    const auto enden = e.u.Enden();
    ASSERT_GE(enden.size(), 1);
    EXPECT_EQ(enden[0].titel, QString());
    EXPECT_EQ(enden[0].text, QString());
    EXPECT_TRUE(enden[0].restart);
    EXPECT_TRUE(QVTest_WaitFor([&] { return !c->GetIsReconnecting(); }));
}

TEST(Reconnect, RetryAfterARefusedRequest)
{
    Umgebung e;
    e.boxen->antworten = {QStringLiteral("RETRY")};
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Close()
        .Accept()
        .Expect(qvTest_ReconnectAnfrage("S-1"))
        .Send(qvTest_Msg(QStringLiteral("NEIN") + QVTCP_Feld))
        .Accept()
        .Expect(qvTest_ReconnectAnfrage("S-1"))
        .Send(qvTest_Reconnect(QStringLiteral("OK") + QVTCP_Feld + QStringLiteral("ID-3")))
        .Silence(200);
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));
    c->Disconnect();
    ASSERT_TRUE(skriptFertig(srv)) << srv.Errors().join(" ; ").toStdString();
    EXPECT_TRUE(QVTest_WaitFor([&] { return !c->GetIsReconnecting(); }));
    EXPECT_EQ(srv.Errors(), QStringList());
    EXPECT_EQ(e.boxen->Fragen(),
              QStringList{QStringLiteral(
                  "Kommunikationsfehler(Sitzung wird wiederhergestellt...)|SYSTEM,RETRYCANCEL|1")});
    EXPECT_EQ(c->GetReconnectSecID(), QStringLiteral("ID-3"));
    EXPECT_TRUE(e.u.Enden().isEmpty());
}

// The connection drops under a poll: the poll is repeated after the reconnect,
// and the poll timer, stopped meanwhile, polls again afterwards.
TEST(Reconnect, PollTimerPollsAgainAfterARepeatedPoll)
{
    Umgebung e;
    QVTCP_morvat_SessionHooks(*e.u.konfig.hooks); // the real poll timer, on the real clock
    e.u.konfig.hooks->boxen = e.boxen;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    const QString poll1 = QStringLiteral("*") + QVTCP_Feld + QStringLiteral("1") + QVTCP_Feld;
    srv.Expect(qvTest_Msg(poll1))
        .Close()
        .Accept()
        .Expect(qvTest_ReconnectAnfrage("S-1"))
        .Send(qvTest_Reconnect(QStringLiteral("OK") + QVTCP_Feld + QStringLiteral("ID-2")))
        .Expect(qvTest_Msg(QStringLiteral("REPEAT") + QVTCP_Feld + poll1))
        .Send(qvTest_Msg(qvTest_Ack()))
        .Expect(qvTest_Msg(poll1))
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("ID-1"));
    QVTCP_morvat_PingTimer(*c)->Start();
    ASSERT_TRUE(QVTest_WaitFor([&] { return srv.WaitDone(1); }, 15000))
        << srv.Errors().join(" ; ").toStdString()
        << " got: " << QString::fromLatin1(srv.Received()).replace(QChar(2), "#2").toStdString();
    EXPECT_EQ(srv.Errors(), QStringList());
    EXPECT_TRUE(e.u.Enden().isEmpty());
    e.u.beenden = true;
    c.reset();
}

// A change whose acknowledgement's end runs after the pause apart from its transaction,
// as the change queue sends it; answers once the transaction has returned.
struct AenderungMitNachlauf {
    std::atomic<bool> fertig{false};
    IQVTaskPtr task;
    explicit AenderungMitNachlauf(CTCP_morvat_Client &c)
    {
        CTCP_morvat_Client *client = &c;
        task = QVTask_NeuerTask(
            QStringLiteral("test|Aenderung"),
            [this, client] {
                CTCP_morvat_SendeVorgang v(*client, qvTest_Oc("daten"), T::tstOCDaten);
                v.nachlauf_abgeben = true;
                v.Sende();
                fertig = true;
            },
            nullptr, true, 0);
    }
};

// The session ends within the pause after an acknowledgement and the next one begins:
// the end of the old acknowledgement neither clears the next session's status line
// nor resets its poll timer.
TEST(Reconnect, ALateAcknowledgementEndLeavesTheNextSessionAlone)
{
    Umgebung e;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(qvTest_Oc("daten"))).Send(qvTest_Msg(qvTest_Ack())).ExpectClosed().Accept();
    srv.ExpectUntil("\x01").Send(qvTest_ClusterBleiben()).Silence(600);
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    QVMain_SetStatus(QStringLiteral("Sende"));

    AenderungMitNachlauf a(*c);
    ASSERT_TRUE(QVTest_WaitFor([&] { return a.fertig.load(); }, 5000));
    c->Reset();
    // The next session begins, as the login after a session's end does.
    e.u.beenden = false;
    QVMain_SetStatus(QStringLiteral("Neue Sitzung"));
    const int statusVorher = e.Status().size();
    const int resets = e.u.ping->resets.load();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));

    QVTest_Pump(300);
    EXPECT_FALSE(e.Status().mid(statusVorher).contains(QStringLiteral("*"))) << e.Status().join('|').toStdString();
    EXPECT_EQ(e.u.ping->resets.load(), resets);
    srv.Stop();
}

// The session state goes with its client although an acknowledgement's end is still due.
TEST(Reconnect, ALateAcknowledgementEndKeepsNoSessionAlive)
{
    Umgebung e;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(qvTest_Oc("daten"))).Send(qvTest_Msg(qvTest_Ack())).Silence(600);
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));

    AenderungMitNachlauf a(*c);
    ASSERT_TRUE(QVTest_WaitFor([&] { return a.fertig.load(); }, 5000));
    QElapsedTimer seitQuittung;
    seitQuittung.start();
    const std::weak_ptr<CTCP_morvat_Kern> kern = c->Kern().shared_from_this();
    c.reset();
    ASSERT_TRUE(a.task->Wait(2000));
    // Well inside the pause of 100 ms after the acknowledgement.
    EXPECT_TRUE(QVTest_WaitFor([&] { return kern.expired(); }, 40)) << seitQuittung.elapsed() << " ms";
    srv.Stop();
}

// A server that floods the reconnect with status texts must not exhaust the
// reader's stack: each text is read in a loop, not by a nested read.
TEST(StatusFlood, ReadInALoopNotByRecursion)
{
    Umgebung e;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Expect(qvTest_ReconnectAnfrage("S-1"))
        .Send(qvTest_Reconnect(QStringLiteral("STATUS") + QVTCP_Feld + QStringLiteral("Datenbank"))
                  .repeated(60000))
        .Send(qvTest_Reconnect(QStringLiteral("OK") + QVTCP_Feld + QStringLiteral("X-5")));
    srv.Start();
    auto c = e.u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    c->SetReconnect(QStringLiteral("X-1"));
    QVTestSender s(*c, QVTCP_morvat_ReconnectAnfrage(QVMain_SessionID()), T::tstReconnect);
    ASSERT_TRUE(QVTest_WaitFor([&] { return s.fertig(); }, 60000));
    EXPECT_EQ(s.ergebnis.load(), 1);
    EXPECT_EQ(c->GetReconnectSecID(), QStringLiteral("X-5"));
}
