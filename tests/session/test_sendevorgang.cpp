/*
 * Runs single send operations and the client's send slot against a scripted server on a real
 * connection. A test normally registers the server, starts it, connects the client and only then
 * sends, so the cluster request is the first piece the server receives. One slot on the client
 * decides who may talk: a change waits for its turn, while a poll that finds the slot taken gives
 * way. The remaining cases cover the certificate check before a send, the end reported when a send
 * fails for good, and the repetition after a reconnect.
 */
#include "QVMorvatTestUmgebung.h"

#include "UQV.Utils.Task.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

using T = CTCP_morvat_Send_Typ;

// Gives the bare body of a change, so oc("x") is OC, separator, x, separator. Expectations on the
// server side wrap it with qvTest_Msg; the send operation is handed it unwrapped.
QString oc(const QString &daten)
{
    return QStringLiteral("OC") + QVTCP_Feld + daten + QVTCP_Feld;
}

const QString kPoll = QStringLiteral("*") + QVTCP_Feld + QStringLiteral("0") + QVTCP_Feld;

// The numbers run on one counter per client, so every count below depends on the draws before it.
TEST(TcpSendeVorgang, DebugBezAndTransactionNumbers)
{
    QVMorvatTestUmgebung u;
    auto c = u.client();
    // Uses up 1 to 11, so the operation built next draws 12, the number its label shows.
    for (int i = 0; i < 11; ++i)
        c->GetNewCommID();
    CTCP_morvat_SendeVorgang v(*c, QString(57, QLatin1Char('d')), T::tstOCDaten);
    v.send_state = QStringLiteral("SendV");
    EXPECT_EQ(v.DebugBez(), QStringLiteral("tstOCDaten-12/D:57/S:SendV**"));
    // Once a function name is set, the label shows that name and the length of its answer (abc
    // gives 3) in place of the data length 57.
    v.Funktion = QStringLiteral("ECHO");
    v.Funktion_Antwort = QStringLiteral("abc");
    EXPECT_EQ(v.DebugBez(), QStringLiteral("tstOCDaten-12F(ECHO):3/S:SendV**"));

    // Bounded, so a counter that never reaches the top fails instead of hanging.
    int id = 0;
    // Starts at 13 because 12 is taken; each draw then equals i, and the last one is the highest
    // number, 999999.
    for (int i = 13; i <= 999999; ++i)
        id = c->GetNewCommID();
    EXPECT_EQ(id, 999999);
    // The counter wraps to 1, not to 0.
    EXPECT_EQ(c->GetNewCommID(), 1);

    try {
        CTCP_morvat_SendeVorgang leer(*c, QString(), T::tstOCDaten);
        FAIL() << "empty data accepted";
    } catch (const EQV_Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Keine Daten für Übertragung angegeben!"));
    }
}

TEST(TcpSendeVorgang, SendSlotTable)
{
    QVMorvatTestUmgebung u;
    auto c = u.client();
    CTCP_morvat_SendeVorgang a(*c, QStringLiteral("a"), T::tstOCDaten);
    CTCP_morvat_SendeVorgang b(*c, QStringLiteral("b"), T::tstOCDaten);
    // One call on the slot: nehmen takes or frees it, ergebnis is the expected return value, and
    // halter is the expected holder afterwards, null for a free slot.
    struct Schritt {
        const char *name;
        CTCP_morvat_SendeVorgang *v;
        bool nehmen;
        bool ergebnis;
        CTCP_morvat_SendeVorgang *halter;
    };
    // The order matters, as each row starts from the holder the previous row left. Taking is not
    // reentrant: a second take by the holder returns false yet leaves it the holder.
    const Schritt schritte[] = {
        {"take the free slot", &a, true, true, &a},        {"the holder takes it again", &a, true, false, &a},
        {"another cannot take it", &b, true, false, &a},   {"another cannot free it", &b, false, false, &a},
        {"the holder frees it", &a, false, true, nullptr}, {"freeing a free slot", &a, false, false, nullptr},
    };
    for (const Schritt &s : schritte) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(c->SetActiveVorgang(s.v, s.nehmen), s.ergebnis);
        EXPECT_EQ(c->GetActiveVorgang(), s.halter);
        EXPECT_EQ(c->KommuniziertGerade(), s.halter != nullptr);
    }
}

// The client never connects, so the send fails at once, and the session end carries the
// operation's own error text as its last line.
TEST(TcpSendeVorgang, NoConnectionEndsTheSession)
{
    QVMorvatTestUmgebung u;
    auto c = u.client();
    CTCP_morvat_SendeVorgang v(*c, oc("x"), T::tstOCDaten);
    EXPECT_FALSE(v.Sende());
    EXPECT_EQ(v.fehler_meld, QStringLiteral("Keine Verbindung"));
    const auto enden = u.Enden();
    ASSERT_FALSE(enden.isEmpty());
    EXPECT_EQ(enden.last().titel, QStringLiteral("Verbindung zum Server getrennt(OnSend)"));
    EXPECT_TRUE(enden.last().text.endsWith(QVTCP_Zeilenumbruch + QStringLiteral("Keine Verbindung")));
    EXPECT_TRUE(enden.last().restart);
}

TEST(TcpSendeVorgang, APollMeetingABusySlotIsSkipped)
{
    QVMorvatTestUmgebung u;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    CTCP_morvat_SendeVorgang andere(*c, oc("x"), T::tstOCDaten);
    // Occupies the slot by hand without sending anything, so the poll is certain to find it busy.
    ASSERT_TRUE(c->SetActiveVorgang(&andere, true));
    // A skipped poll still counts as success; only the server's view shows that nothing went out.
    EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, kPoll, T::tstPing));
    ASSERT_TRUE(srv.WaitDone());
    // Leaves time for a wrongly sent poll to arrive before the pieces are counted.
    QVTest_Pump(50);
    EXPECT_EQ(srv.ReceivedPieces(0).size(), 1); // the cluster request only
    EXPECT_EQ(c->GetActiveVorgang(), &andere);
    // The skipped poll must not restart the idle count either.
    EXPECT_EQ(u.ping->resets.load(), 0);
}

TEST(TcpSendeVorgang, ConcurrentSendersTakeTurnsOnTheWire)
{
    constexpr int kSender = 6;
    QVMorvatTestUmgebung u;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    // One exchange per sender. The tasks may run in any order, so the script reads up to the end
    // mark without checking which change arrived.
    for (int i = 0; i < kSender; ++i)
        srv.Do([](QVFakeConn &conn) {
            conn.RecvUntil("\x01");
            // Nothing may start before this exchange has been answered.
            if (!conn.Pending(40).isEmpty())
                throw std::runtime_error("a message started before the previous exchange ended");
            conn.Send("Ign\x02\x01");
        });
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    std::atomic<int> erfolge{0};
    QList<IQVTaskPtr> tasks;
    // The tasks refer to the client and the counter on this stack, so they are waited for below; i
    // is copied because it changes with each round.
    for (int i = 0; i < kSender; ++i)
        tasks << QVTask_NeuerTask(
            QStringLiteral("test|sender"),
            [&c, &erfolge, i] {
                if (CTCP_morvat_SendeVorgang::Direkt(*c, oc(QString::number(i)), T::tstOCDaten))
                    ++erfolge;
            },
            nullptr, false, 0);
    EXPECT_TRUE(QVTest_WaitFor([&] { return erfolge.load() == kSender; }, 10000));
    for (IQVTaskPtr &t : tasks)
        QVTask_Warten(t, 0);
    ASSERT_TRUE(srv.WaitDone());
    EXPECT_EQ(srv.Errors(), QStringList());
    // The idle count restarts as each send starts and with each acknowledgement.
    EXPECT_EQ(u.ping->resets.load(), 2 * kSender);
}

QString md5Fingerprint()
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QVTestPKI::LocalhostCert().der, QCryptographicHash::Md5).toHex());
}

TEST(TcpSendeVorgang, CertificateAgainstThePinnedPairs)
{
    // A pair is the serial number in hex, a slash, and the MD5 of the DER certificate in hex, both
    // in lower case here.
    const QString richtig =
        QString::fromLatin1(QVTestPKI::LocalhostCert().serial.toHex()) + '/' + md5Fingerprint();
    const QString falsch = QStringLiteral("0102030405060708/00112233445566778899aabbccddeeff");
    struct Fall {
        const char *name;
        QString paar;
        T typ;
        QString body;
        bool gesendet;
    };
    // The same wrong pair blocks a change but lets a poll and a release through, so the message
    // type decides whether the check applies. Case and colons do not matter: a serial starting
    // 0a1b would match as 0A:1B.
    const Fall faelle[] = {
        {"pinned pair, element change", richtig, T::tstOCDaten, oc("x"), true},
        {"pinned pair in upper case with colons", richtig.toUpper().insert(2, ':'), T::tstOCDaten, oc("x"),
         true},
        {"other pair, element change", falsch, T::tstOCDaten, oc("x"), false},
        {"other pair, poll is not checked", falsch, T::tstPing, kPoll, true},
        {"other pair, release is not checked", falsch, T::tstRelease, QStringLiteral("RELEASE"), true},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVMorvatTestUmgebung u;
        QVFakeServer srv;
        u.serverAnmelden(srv);
        // Refused rows script no further message, so the server is done after the cluster request.
        if (f.gesendet)
            srv.Expect(qvTest_Msg(f.body)).Send(qvTest_Msg(qvTest_Ack()));
        srv.Start();
        auto c = u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        c->SetZertifikatPaare({f.paar});
        CTCP_morvat_SendeVorgang v(*c, f.body, f.typ);
        EXPECT_EQ(v.Sende(), f.gesendet);
        ASSERT_TRUE(srv.WaitDone());
        EXPECT_EQ(srv.Errors(), QStringList());
        if (f.gesendet) {
            EXPECT_TRUE(u.Enden().isEmpty());
            continue;
        }
        EXPECT_EQ(srv.ReceivedPieces(0).size(), 1);
        EXPECT_EQ(v.fehler_meld, QStringLiteral("Serverzertifikat ungültig!"));
        const auto enden = u.Enden();
        ASSERT_EQ(enden.size(), 1);
        EXPECT_EQ(enden[0].titel, QStringLiteral("Verbindung zum Server getrennt(OnSend)"));
        EXPECT_TRUE(
            enden[0].text.endsWith(QVTCP_Zeilenumbruch + QStringLiteral("Serverzertifikat ungültig!")));
        // A refused send must give the slot back, or later changes would find it occupied.
        EXPECT_FALSE(c->KommuniziertGerade());
    }
}

TEST(TcpSendeVorgang, FailedSendIsRepeatedAfterTheReconnect)
{
    QVMorvatTestUmgebung u;
    std::atomic<int> reconnects{0};
    // Stands in for the reconnect: connects again and restores the session.
    u.konfig.hooks->tryReconnect = [&reconnects](CTCP_morvat_Kern &c) {
        ++reconnects;
        if (c.TCPClientConnect() == QLatin1String("OK"))
            c.SetReconnect(QStringLiteral("neu"));
    };
    QVFakeServer srv;
    u.serverAnmelden(srv);
    // The first connection drops without an answer; on the second, the same body must come back
    // with REPEAT in front.
    srv.Expect(qvTest_Msg(oc("daten")))
        .Close()
        .Accept()
        .Expect(qvTest_Msg(QStringLiteral("REPEAT") + QVTCP_Feld + oc("daten")))
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    // The identifier differs from the one the hook sets, so finding "neu" at the end shows that
    // the restored session is in use.
    c->SetReconnect(QStringLiteral("alt"));
    CTCP_morvat_SendeVorgang v(*c, oc("daten"), T::tstOCDaten);
    EXPECT_TRUE(v.Sende());
    ASSERT_TRUE(srv.WaitDone());
    EXPECT_EQ(srv.Errors(), QStringList());
    EXPECT_EQ(reconnects.load(), 1);
    EXPECT_TRUE(u.Enden().isEmpty());
    EXPECT_EQ(c->GetReconnectSecID(), QStringLiteral("neu"));
    // The poll timer is stopped while the reconnect runs and started after the repeated send.
    EXPECT_TRUE(QVTest_WaitFor([&] { return u.ping->stops.load() == 1 && u.ping->starts.load() == 1; }));
}

} // namespace
