/*
 * Runs the client against a scripted fake server on a local socket and checks connection state,
 * session start, failure endings, reset, destruction and payload caps. A test scripts the server,
 * starts it, creates the client from the test environment and then drives it. The client's effects
 * are read back from the environment: session endings, poll starts and stops, device information.
 * Start works in the background, so its results are waited for, while a direct connect returns its
 * result at once. Endings are counted as well as compared, because a duplicate ending would also
 * be a fault.
 */
#include "QVMorvatTestUmgebung.h"
#include "QVZlibTest.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.Compression.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using T = CTCP_morvat_Send_Typ;

// Fields end in \x02 and the message in \x01. The byte after the first \x02 must not be a hex
// digit, or the compiler would take it into the escape; 'q' is not one.
const QByteArray kInit = "INIT\x02quelvix\x02\x01";

// One comparison of the joined text checks number, order and wording: a single ending gives its
// title without '|', and none gives an empty string.
QString titel(const QList<QVSessionEnde> &enden)
{
    QStringList t;
    for (const auto &e : enden)
        t << e.titel;
    return t.join(QLatin1Char('|'));
}

// The rows run in order on one client, and each starts from the state the row before left behind.
// Moving or removing a row changes what the later ones test.
TEST(TcpMorvatClient, GetTcpConnectedTruthTable)
{
    // Declared before server and client, so it is destroyed after them; the other tests keep the
    // same order.
    QVMorvatTestUmgebung u;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    // Two connections are needed: the client closes the first in the "connection lost" row, and
    // the second serves the row after it.
    srv.ExpectClosed().Accept();
    srv.Start();
    auto c = u.client();
    const T arten[] = {T::tstConnect, T::tstReconnect, T::tstRelease, T::tstOCDaten, T::tstPing};
    struct Zeile {
        const char *name;
        std::function<void()> schritt;
        QList<bool> erwartet; // in the order of arten
    };
    const Zeile zeilen[] = {
        {"not connected", [] {}, {false, false, false, false, false}},
        {"connected",
         [&] { ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK")); },
         {true, true, true, true, true}},
        {"reconnect identifier given",
         [&] { c->SetReconnect(QStringLiteral("id1")); },
         {true, true, true, true, true}},
        {"connection lost", [&] { c->Disconnect(); }, {false, false, false, false, false}},
        {"socket back, session not yet restored",
         [&] { ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK")); },
         {true, true, true, false, false}},
        {"session restored", [&] { c->SetReconnect(QStringLiteral("id2")); }, {true, true, true, true, true}},
        {"application terminating", [&] { u.beenden = true; }, {false, false, true, false, false}},
    };
    for (const Zeile &z : zeilen) {
        SCOPED_TRACE(z.name);
        // A failed ASSERT inside a step leaves just that lambda. The loop goes on, so the table
        // comparison below still reports the row's state.
        z.schritt();
        QList<bool> ist;
        for (T a : arten)
            ist << c->GetTcpConnected(a);
        EXPECT_EQ(ist, z.erwartet);
    }
    // With reconnecting enabled the lost connection does not end the session.
    EXPECT_TRUE(u.Enden().isEmpty());
    // Starts at a value other than the expected 42, so the result must have come from the call.
    int rest = 0;
    EXPECT_TRUE(c->GetTimeout(rest));
    EXPECT_EQ(rest, 42);
}

TEST(TcpMorvatClient, StartSendsInitAndStartsThePoll)
{
    QVMorvatTestUmgebung u;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Expect(kInit).Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    c->Start();
    // The poll starts once INIT has been acknowledged, so waiting for it means the checks below
    // see a finished start.
    EXPECT_TRUE(QVTest_WaitFor([&] { return u.ping->starts.load() == 1; }));
    ASSERT_TRUE(srv.WaitDone());
    EXPECT_EQ(srv.Errors(), QStringList());
    EXPECT_EQ(QVMain_VertProg(), QStringLiteral("TCP_Start"));
    EXPECT_EQ(QVMain_GetStatus().text, QStringLiteral("Sitzung wird initialisiert"));
    EXPECT_TRUE(c->GetTcpConnected(T::tstOCDaten));
    EXPECT_TRUE(u.Enden().isEmpty());
    // The device information carries the connection's facts.
    EXPECT_EQ(u.devInfo->Wert(QStringLiteral("SSL_X509_Serial")), QStringLiteral("0a:1b:2c:3d:4e:5f:60:71"));
    EXPECT_EQ(u.devInfo->Wert(QStringLiteral("SSL_Active")), QStringLiteral("True"));
    EXPECT_TRUE(u.devInfo->Wert(QStringLiteral("TCP_CONNECT_Protocol"))
                    .contains(QStringLiteral("Connect > no error")));
    EXPECT_GE(u.devInfo->logs.load(), 1);
    // The cluster request carried the device information.
    EXPECT_TRUE(srv.Received(0).contains("OSName=LINUX\x8aOS_Name=LINUX\x02\x01"));
}

// No server is registered here, so the connect attempt itself fails and INIT is never reached.
TEST(TcpMorvatClient, ConnectRefusedEndsTheSessionWithHints)
{
    QVMorvatTestUmgebung u;
    auto c = u.client();
    c->Start();
    ASSERT_TRUE(QVTest_WaitFor([&] { return !u.Enden().isEmpty(); }, 10000));
    // Leaves time for a surplus second ending to arrive before the count is checked.
    QVTest_Pump(50);
    const auto enden = u.Enden();
    ASSERT_EQ(enden.size(), 1);
    EXPECT_EQ(enden[0].titel, QStringLiteral("Kommunikationsfehler(Connect-1)"));
    EXPECT_TRUE(enden[0].restart);
    const QString text = enden[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Es konnte keine Verbindung hergestellt werden!")));
    EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1 oder 127.0.0.1")));
    EXPECT_TRUE(text.contains(QStringLiteral("20110-20130")));
    EXPECT_TRUE(text.contains(QStringLiteral("EQVTCP_Exception_Socket")));
    EXPECT_TRUE(
        text.endsWith(QVTCP_Zeilenumbruch + QString(QVTCP_Zeilenumbruch) +
                      QStringLiteral(">> Keine Internetverbindung o. DNS-Server falsch konfiguriert.") +
                      QVTCP_Zeilenumbruch + QStringLiteral(">> Ziel-Port nicht erreichbar!")));
    EXPECT_EQ(u.ping->starts.load(), 0);
    EXPECT_FALSE(c->GetTcpConnected(T::tstConnect));
}

// The connection succeeds but INIT gets no answer. Two endings follow in fixed order: first the
// failed send with its cause and the connection protocol, then the failed initialisation.
TEST(TcpMorvatClient, InitAnsweredByACloseEndsTheSession)
{
    QVMorvatTestUmgebung u;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Expect(kInit).Close();
    srv.Start();
    auto c = u.client();
    c->Start();
    ASSERT_TRUE(QVTest_WaitFor([&] { return u.Enden().size() == 2; }));
    QVTest_Pump(50);
    const auto enden = u.Enden();
    ASSERT_EQ(enden.size(), 2) << titel(enden).toStdString();
    EXPECT_EQ(enden[0].titel, QStringLiteral("Verbindung zum Server getrennt(OnSend)"));
    const QString lf = QVTCP_Zeilenumbruch;
    EXPECT_TRUE(enden[0].text.contains(lf + QStringLiteral("Unerwarteter Fehler bei Verbindungsanfrage.") +
                                       lf +
                                       QStringLiteral("Fehler: Connection Closed Gracefully.(C:"
                                                      "EQVTCP_Exception_ConnClosedGracefully)") +
                                       lf + lf + QStringLiteral("Verbindungsaufbau-Protokoll:") + lf))
        << enden[0].text.toStdString();
    EXPECT_EQ(enden[1].titel, QStringLiteral("Kommunikationsfehler(Connect-2)"));
    EXPECT_EQ(enden[1].text, QStringLiteral("Sitzung konnte nicht initialisiert werden!"));
    EXPECT_EQ(u.ping->starts.load(), 0);
}

// RELEASE is sent only if the session has a reconnect identifier. Without one, Reset just closes
// the connection.
TEST(TcpMorvatClient, ResetWithAndWithoutRelease)
{
    for (const bool mitId : {true, false}) {
        SCOPED_TRACE(mitId ? "with a reconnect identifier" : "without");
        QVMorvatTestUmgebung u;
        QVFakeServer srv;
        u.serverAnmelden(srv);
        if (mitId)
            srv.Expect("RELEASE\x01").Send(qvTest_Msg(qvTest_Ack()));
        srv.ExpectClosed();
        srv.Start();
        auto c = u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        if (mitId)
            c->SetReconnect(QStringLiteral("geheim"));
        // Connecting has used up the cluster request; the same query turns true again after Reset.
        EXPECT_FALSE(c->Transport().ConnClusterSelect());
        c->Reset();
        EXPECT_TRUE(srv.WaitDone()) << srv.Errors().join(';').toStdString() << srv.Received(0).toStdString();
        EXPECT_EQ(srv.Errors(), QStringList());
        // The cluster request is the first piece, and RELEASE, where sent, the second.
        EXPECT_EQ(srv.ReceivedPieces(0).size(), mitId ? 2 : 1);
        EXPECT_FALSE(c->GetTryReconnect());
        EXPECT_EQ(c->GetReconnectSecID(), QString());
        EXPECT_FALSE(c->GetTcpConnected(T::tstRelease));
        EXPECT_EQ(u.ping->stops.load(), 1);
        // The next session asks for its cluster again.
        EXPECT_TRUE(c->Transport().ConnClusterSelect());
        EXPECT_EQ(titel(u.Enden()), QStringLiteral("Verbindung zum Server getrennt (OnDisc)"));
    }
}

TEST(TcpMorvatClient, DestructionWhileATransactionIsBlockedReading)
{
    QVMorvatTestUmgebung u;
    // Must be set before the client is created. Reply time-out (30 s) and server silence (20 s)
    // both exceed the 10 s allowed below, so neither can end the read in time: destruction has to.
    u.konfig.zeiten.antwortTimeoutMs = 30000;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Expect(kInit).Silence(20000);
    srv.Start();
    auto c = u.client();
    c->Start();
    // The cluster request precedes INIT in the received bytes, hence the check of the end. The
    // short pause after it lets the client enter its blocking read.
    ASSERT_TRUE(QVTest_WaitFor([&] { return srv.Received(0).endsWith(kInit); }));
    QVTest_Pump(100);
    QElapsedTimer t;
    t.start();
    c.reset();
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(u.ping->starts.load(), 0);
    srv.Stop();
}

} // namespace

// The deployment's cap on decompressed payloads holds for the session's calls.
TEST(TcpMorvatClient, DeploymentCapsCompressedParameters)
{
    QVTcpTestUmgebung ini;
    ini.iniSchreiben("morvat", "Deployment", "MaxPayloadMB", "1");
    EXPECT_EQ(QVTCP_DeploymentLaden(ini.konfig.dienste).maxPayloadMB, 1);
    // Text that is no number gives 0 for the payload cap, whereas the message cap falls back to
    // 256.
    ini.iniSchreiben("morvat", "Deployment", "MaxPayloadMB", "viel");
    EXPECT_EQ(QVTCP_DeploymentLaden(ini.konfig.dienste).maxPayloadMB, 0);
    // The message cap: 256 MB unless the deployment names a positive number.
    EXPECT_EQ(QVTCP_DeploymentLaden(ini.konfig.dienste).maxMessageMB, 256);
    for (const auto &[text, mb] : {std::pair{"8", 8}, {"0", 256}, {"-3", 256}, {"viel", 256}}) {
        ini.iniSchreiben("morvat", "Deployment", "MaxMessageMB", text);
        EXPECT_EQ(QVTCP_DeploymentLaden(ini.konfig.dienste).maxMessageMB, mb) << text;
    }

    // The closing \x03 counts towards the unpacked size. 1000 * 1000 characters give 1000001
    // bytes, below the cap of 1048576; 1024 * 1024 give 1048577, just above it.
    const auto packe = [](qsizetype n) -> QString {
        // one parameter of n characters
        return QVCOMP_Marker + QString::fromLatin1(qvTest_Zlib(QByteArray(n, 'x') + '\x03').toBase64());
    };
    const QString f2 = QVTCP_Feld;
    const auto aufruf = [&](qsizetype n) -> QByteArray {
        return qvTest_Msg("FUNK" + f2 + "HAUPTMENUE" + f2 + packe(n) + f2);
    };
    const auto antwort = [&](const QString &a) -> QByteArray {
        return qvTest_Msg("FUNK" + f2 + "HAUPTMENUE" + f2 + a + f2);
    };
    // Returns the length of the first parameter, so the answer "1000000" proves that it arrived
    // unpacked and complete.
    QVFunc_SetHauptmenue(
        [](const QString &, const QStringList &p) { return QString::number(p.value(0).size()); });

    QVMorvatTestUmgebung u;
    QVTCP_morvat_SessionHooks(*u.konfig.hooks);
    u.env.dep().maxPayloadMB = 1;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    const QString oc = "OC" + f2 + "x" + f2;
    // The server answers the request with three function calls before acknowledging it. A refused
    // call is answered with "!FEHLER!" and the exchange goes on. In the third, 1048576 / 40000 is
    // about 26, so the cap is passed once an empty string counts for more than 26 bytes.
    srv.Expect(qvTest_Msg(oc))
        .Send(aufruf(1000 * 1000))
        .Expect(antwort("1000000"))
        .Send(aufruf(1024 * 1024)) // one byte more than the cap
        .Expect(antwort("!FEHLER!"))
        // 40 000 empty parameters: 40 KB of separators, but as strings more than the cap
        .Send(qvTest_Msg("FUNK" + f2 + "HAUPTMENUE" + f2 + QVCOMP_Marker +
                         QString::fromLatin1(qvTest_Zlib(QByteArray(40000, '\x03')).toBase64()) + f2))
        .Expect(antwort("!FEHLER!"))
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    // Succeeds although two of the three calls were refused: a refusal does not fail the
    // surrounding request.
    EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, oc, T::tstOCDaten));
    EXPECT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString();
    EXPECT_EQ(srv.Errors(), QStringList());
    // The client goes first, so that it no longer exists when the function table and decompression
    // limit are reset. Both outlive this test and would otherwise affect later ones in the same
    // process.
    c.reset();
    QVFunctions_Reset();
    QU_SetDecompressLimit(QU_DecompressLimitStandard);
}
