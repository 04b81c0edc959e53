/*
 * Checks the way of the server's Bluetooth calls to the controller, with a fake radio and a test
 * clock in place of real hardware and time. The first test runs a scripted server and a real
 * client, so calls and answers pass through the wire format; the second feeds the dispatcher
 * directly and ends the session in the middle of a scan. The controller is registered globally
 * while it is a local of the test, so both tests register nullptr before it goes out of scope.
 */
#include "QVFakeBle.h"
#include "QVFakeVorgang.h"
#include "QVMorvatTestUmgebung.h"

#include "UQV.Bluetooth.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"

#include <gtest/gtest.h>

namespace {

using T = CTCP_morvat_Send_Typ;
const QString f2 = QVTCP_Feld;

// Closes each parameter with character 3. {} thus gives no parameter at all, while {""} gives a
// single empty one, as the BT_DISCOVER call needs.
QByteArray funk(const QString &name, const QStringList &params)
{
    QString p;
    for (const QString &s : params)
        p += s + QChar(3);
    return qvTest_Msg("FUNK" + f2 + name + f2 + p + f2);
}

// Same frame as funk(), but the answer fills the field as it is, without a closing character 3.
QByteArray antwort(const QString &name, const QString &a)
{
    return qvTest_Msg("FUNK" + f2 + name + f2 + a + f2);
}

} // namespace

// The server's "BT_" calls reach the controller through the session's route and
// its answers go back over the wire; a bad UUID becomes the dispatcher's failure.
TEST(BluetoothRoute, CallsOverTheServer)
{
    auto uhr = std::make_shared<QVBleTestUhr>();
    auto fake = std::make_shared<QVFakeBle>(uhr);
    fake->geraete = {QVFakeBle_Geraet("AA:00:00:00:00:01", "Waage", {-60})};
    CBT_Ctrl ctrl(QVFakeBle::Fabrik(fake), uhr);
    QVFunctions_RegisterBluetooth(&ctrl);

    QVMorvatTestUmgebung u;
    QVTCP_morvat_SessionHooks(*u.konfig.hooks);
    QVFakeServer srv;
    u.serverAnmelden(srv);
    const QString oc = "OC" + f2 + "x" + f2;
    // Expected form of one device: address, 0x9C, name with signal strength, then 0x9B to close
    // the entry. The -60 comes from the fake device above.
    const QString liste =
        QStringLiteral("AA:00:00:00:00:01") + QChar(0x9C) + "Waage  RSSI: -60" + QChar(0x9B);
    // The whole script is laid down before Start(). The client's OC message opens the exchange,
    // and the server's calls come back while the client waits for its reply.
    srv.Expect(qvTest_Msg(oc))
        .Send(funk("BT_INIT", {}))
        .Expect(antwort("BT_INIT", "hci-test"))
        .Send(funk("BT_DISCOVER", {""}))
        .Expect(antwort("BT_DISCOVER", liste))
        .Send(funk("BT_SET_DEVICE", {"AA:00:00:00:00:01"}))
        .Expect(antwort("BT_SET_DEVICE", "OK"))
        .Send(funk("BT_CHAR_READ", {"kaputt", "{B5B5B505-0815-4711-B5B5-B52018B52018}"}))
        .Expect(antwort("BT_CHAR_READ", "!FEHLER!"))
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, oc, T::tstOCDaten));
    EXPECT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString();
    EXPECT_EQ(srv.Errors(), QStringList());
    // the failed read let go of the device
    EXPECT_EQ(fake->disconnects.load(), 1);
    // The client goes first, so that no session can still call into the controller when it is
    // taken out of the route.
    c.reset();
    QVFunctions_RegisterBluetooth(nullptr);
    QVFunctions_Reset();
}

// A wait on the radio ends when the session that asked for it ends.
TEST(BluetoothRoute, WaitEndsWithItsSession)
{
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    auto uhr = std::make_shared<QVBleTestUhr>();
    auto fake = std::make_shared<QVFakeBle>(uhr);
    // The fake scan never ends by itself, so only the end of the session can stop the wait.
    fake->scanEndet = false;
    CBT_Ctrl ctrl(QVFakeBle::Fabrik(fake), uhr);
    QVFunctions_RegisterBluetooth(&ctrl);
    QVFakeVorgang v;
    QVFunctions_TcpProcess(v, "FUNK" + f2 + "BT_INIT" + f2);
    EXPECT_EQ(v.antwort, "hci-test");
    // the session ends 1 s into the scan
    uhr->Nach(1000, [&v] { v.lebt = false; });
    const qint64 start = uhr->ms;
    QVFunctions_TcpProcess(v, "FUNK" + f2 + "BT_DISCOVER" + f2 + QChar(3) + f2);
    EXPECT_EQ(v.antwort, "<NO_DEVICES>Keine Geräte gefunden");
    // The session ends 1000 ms into the scan on the test clock; the further 100 ms leave room for
    // one more polling step.
    EXPECT_LE(uhr->ms - start, 1100);
    EXPECT_FALSE(ctrl.IsDiscovering());
    QVFunctions_RegisterBluetooth(nullptr);
    QVFunctions_Reset();
    QVMain_ClearHooks();
}
