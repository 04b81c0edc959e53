/*
 * Checks the Bluetooth controller from outside: tests send text commands through TCPFunctions and
 * compare the answer strings, while a fake platform plays the adapter and the devices. The fixture
 * shares one test clock between controller and fake, so waits of seconds or minutes are measured
 * as differences of uhr->ms; the thread test sets the clock's echt flag instead. A test usually
 * fills fake->geraete, then goes through BT_INIT, BT_DISCOVER and BT_SET_DEVICE in that order,
 * because a device can be selected after a scan has found it. Changes to fake->geraete afterwards
 * alter how the same device behaves for the next command. Besides the answers, the fake's counters
 * and the recorded status texts show whether connections, notifications and the status line were
 * put back.
 */
#include "QVTestPrintTo.h"
#include "QVFakeBle.h"
#include "QVTestWait.h"

#include "QVException.h"
#include "UQV.Bluetooth.h"
#include "UQV.Device.Modul.h"
#include "UQV.DeviceInfo.Vars.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Control characters that structure the texts: E ends a record, F parts the identifier from its
// label, and Z parts the two halves of a status text. A list of two devices therefore reads id F
// label E id F label E, with an E after the last record too.
const QString E = QString(QChar(0x009B));
const QString F = QString(QChar(0x009C));
const QString Z = QString(QChar(0x008A));

// mitDiensten and eigenesGeraet build their device under kA, so gewaehlt(kA) fits both; kB is for
// a second device beside it.
const char *kA = "AA:00:00:00:00:01";
const char *kB = "AA:00:00:00:00:02";

// The controller on the fake platform in virtual time, with the status line recorded.
struct Bluetooth : ::testing::Test {
    // The clock is declared before the fake because the fake's initialiser takes it, and members
    // are initialised in the order of their declaration.
    std::shared_ptr<QVBleTestUhr> uhr = std::make_shared<QVBleTestUhr>();
    std::shared_ptr<QVFakeBle> fake = std::make_shared<QVFakeBle>(uhr);
    std::unique_ptr<CBT_Ctrl> ctrl;
    // Guards status: the hook appends to it from whichever thread sets the status line, and the
    // thread test runs commands in tasks. Read the list through Status(), which copies it under
    // the lock.
    std::mutex m;
    QStringList status;

    // The hooks, the locale and the device library are in place before the controller is built.
    // The C locale gives decimal points in the answers; tests that want a comma switch the locale
    // themselves.
    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        hooks.StatusGUI = [this](const QString &txt, const QString &aktion) {
            std::lock_guard g(m);
            // An action offered with the status is recorded in brackets behind the text, for
            // example "Ermittle Entfernung ... [Abbruch]", so one string comparison covers both.
            status << (aktion.isEmpty() ? txt : txt + QStringLiteral(" [") + aktion + QLatin1Char(']'));
        };
        QVMain_SetHooks(hooks);
        QU_InitLocale(QLocale::c());
        // The names of standard services come from the device library, as in the program.
        QVGeraete_Anbinden();
        // The factory is made from the fixture's own fake, so what a test sets on fake is what the
        // controller meets.
        ctrl = std::make_unique<CBT_Ctrl>(QVFakeBle::Fabrik(fake), uhr);
    }
    // The controller goes first, while the hooks it may report to still exist. The status hook
    // captures this fixture, so it must not outlive it. The locale is global to the process and is
    // set back for the tests that follow.
    void TearDown() override
    {
        ctrl.reset();
        QVMain_SetStatus(QStringLiteral("*"));
        QVMain_ClearHooks();
        QU_InitLocale(QLocale());
    }

    // The default is a list holding one empty string, not an empty list. Passing {} gives no
    // parameter at all, which is how the tests provoke <WRONG_FUNCTION_PAR>.
    QString bt(const QString &cmd, const QStringList &p = {QString()}) { return ctrl->TCPFunctions(cmd, p); }
    QStringList Status()
    {
        std::lock_guard g(m);
        return status;
    }
    // ASSERT_EQ returns from this helper only, not from the test that calls it. After a failed
    // init the test goes on, and later failures may be mere consequences.
    void init() { ASSERT_EQ(bt("BT_INIT"), "hci-test"); }
    // BT_INIT, a scan, and the device with this identifier selected.
    void gewaehlt(const QString &id)
    {
        // The order matters: without BT_INIT the commands answer <NO_INIT>, and BT_SET_DEVICE
        // finds no identifier before a scan. A later scan drops the selection again, so this has
        // to be repeated after one.
        init();
        bt("BT_DISCOVER");
        ASSERT_EQ(bt("BT_SET_DEVICE", {id}), "OK");
    }
};

// The single reading of -60 makes the device count as found in a scan; a device without a valid
// reading is not listed and could not be selected.
QVFakeBleGeraet mitDiensten(QList<RQVBle_Dienst> dienste)
{
    QVFakeBleGeraet g = QVFakeBle_Geraet(kA, "Waage", {-60});
    g.dienste = std::move(dienste);
    return g;
}

// enthalten names included services by UUID, so they can refer to other entries of the device's
// list, to each other or to the service itself.
RQVBle_Dienst dienst(const char *uuid, QList<QUuid> merkmale = {},
                     QList<QUuid> enthalten = {})
{
    RQVBle_Dienst d;
    d.uuid = QVFakeBle_Uuid(uuid);
    d.merkmale = std::move(merkmale);
    d.enthalten = std::move(enthalten);
    return d;
}

// Written in lower case, while the lists of services and characteristics answer in upper case.
// Expected list answers therefore spell these UUIDs out anew.
const char *kS1 = "{0000180f-0000-1000-8000-00805f9b34fb}"; // battery service
const char *kC1 = "{00002a19-0000-1000-8000-00805f9b34fb}"; // battery level
const char *kX1 = "{12345678-9abc-def0-1234-56789abcdef0}";
const char *kX2 = "{abcdef01-2345-6789-abcd-ef0123456789}";

// The own device profile with a notify characteristic that answers after `nach` ms (-1: never).
QVFakeBleGeraet eigenesGeraet(int nach)
{
    // The second characteristic, B5B5B505, is the one the notification tests wait on.
    QVFakeBleGeraet g = mitDiensten({dienst("{B5B50001-0815-4711-B5B5-B52018B52018}",
                                            {QVFakeBle_Uuid("{B5B5B502-0815-4711-B5B5-B52018B52018}"),
                                             QVFakeBle_Uuid("{B5B5B505-0815-4711-B5B5-B52018B52018}")})});
    g.notifyNach_ms = nach;
    // Five characters but seven bytes in UTF-8, so a wrong decoding of the notified value would
    // show in the answer.
    g.notifyWert = QStringLiteral("Grüße").toUtf8();
    return g;
}

} // namespace

// Follows the controller through its states: not initialised, a failed start, initialised, and
// deleted. A failed start must leave it as if BT_INIT had never been called, and a later BT_INIT
// must still succeed.
TEST_F(Bluetooth, GatingBeforeAndAfterInit)
{
    const QString noInit = "<NO_INIT>Rufen Sie erst die Funktion BT_INIT auf.";
    EXPECT_EQ(bt("BT_GET_DEVICE_NAME"), noInit);
    EXPECT_EQ(bt("BT_SERVICES_GET"), noInit);
    EXPECT_EQ(fake->starts.load(), 0); // nothing is prepared before BT_INIT

    // a platform that fails at the start: the message, then still no init
    fake->startWirft = true;
    EXPECT_EQ(bt("BT_INIT"), noInit);
    EXPECT_EQ(bt("BT_GET_DEVICE_NAME"), noInit);

    fake->startWirft = false;
    EXPECT_EQ(bt("BT_INIT"), "hci-test");
    EXPECT_EQ(bt("BT_GET_DEVICE_NAME"), "hci-test");
    EXPECT_EQ(bt("BT_SET_UUID", {}), "<WRONG_FUNCTION_PAR>Falsche Parameter für BT_SET_UUID");
    EXPECT_EQ(bt("BT_SET_DEVICE", {}), "<WRONG_FUNCTION_PAR>Falsche Parameter für BT_SET_DEVICE");
    EXPECT_EQ(bt("BT_SET_UUID", {"{B5B50001-0815-4711-B5B5-B52018B52018}"}), "OK");
    // Braces are required and the UUID must be complete: the same value without braces and a
    // shortened one with braces are both refused. The answer is a text here, whereas BT_CHAR_READ
    // raises an exception for such input.
    EXPECT_EQ(bt("BT_SET_UUID", {"B5B50001-0815-4711-B5B5-B52018B52018"}), "<INVALID_UUID>");
    EXPECT_EQ(bt("BT_SET_UUID", {"{B5B50001-0815-4711-B5B5}"}), "<INVALID_UUID>");
    // Disconnecting without a selected device is no error, while the commands below that need a
    // device fail with a message.
    EXPECT_EQ(bt("BT_DISCONNECT"), "OK");
    EXPECT_EQ(bt("BT_RSSI"), "<ERROR>Kein Gerät gewählt");
    EXPECT_EQ(bt("BT_SERVICES_GET"), "<ERROR>Connect failed");
    EXPECT_EQ(bt("BT_SET_DEVICE", {"XX"}), "<ERROR>Kein Gerät mit passendem Identifier gefunden ...");

    // BT_DELETE ends the platform exactly once and returns the controller to the state before
    // BT_INIT.
    EXPECT_EQ(bt("BT_DELETE"), "OK");
    EXPECT_EQ(fake->beendet.load(), 1);
    EXPECT_EQ(bt("BT_GET_DEVICE_NAME"), noInit);
}

TEST_F(Bluetooth, SwitchedOffAndNamelessAdapter)
{
    const QString aus = "<BLUETOOTH_DEAKTIVIERT>Schalten sie Bluetooth in den Einstellungen an.";
    fake->an = false;
    EXPECT_EQ(bt("BT_INIT"), aus);
    EXPECT_EQ(bt("BT_DISCOVER"), aus);
    // The switched-off adapter is noticed before the platform is asked to scan.
    EXPECT_EQ(fake->scans.load(), 0);

    // an adapter without a name answers the host name
    TQVDevInfo_Vars vars = QVDevInfo_Get();
    // The device information is shared by the whole process, so the old values are kept here and
    // set back at the end of the test.
    const TQVDevInfo_Vars alt = vars;
    vars.NID = QStringLiteral("rechner-7");
    QVDevInfo_Set(vars);
    fake->an = true;
    fake->adapterName.clear();
    EXPECT_EQ(bt("BT_INIT"), "rechner-7");
    EXPECT_EQ(bt("BT_GET_DEVICE_NAME"), "rechner-7");
    QVDevInfo_Set(alt);
}

TEST_F(Bluetooth, UnknownCommandConnectsAndDisconnectsOnce)
{
    fake->geraete = {mitDiensten({})};
    gewaehlt(kA);
    // The connection is made before the command's name is judged, so even an unknown command costs
    // one connect and one disconnect.
    EXPECT_EQ(bt("BT_FOO"), "<UNKNOWN_CMD>BT_FOO");
    EXPECT_EQ(fake->connects.load(), 1);
    EXPECT_EQ(fake->disconnects.load(), 1);
    EXPECT_EQ(QVMain_GetStatus().text, QString());
    EXPECT_TRUE(Status().contains("Connect ...")) << Status().join('|').toStdString();

    // a device that refuses the connection
    fake->geraete[0].verbindbar = false;
    EXPECT_EQ(bt("BT_SERVICES_GET"), "<ERROR>Connect failed");
    EXPECT_EQ(QVMain_GetStatus().text, QString());
    // The count stays at 1: a refused connection never existed, so there is nothing to disconnect.
    EXPECT_EQ(fake->disconnects.load(), 1);

    // one that never comes up: 100 x 20 ms, then the attempt is called off
    fake->geraete[0].verbindbar = true;
    fake->geraete[0].verbindet = false;
    const qint64 start = uhr->ms;
    EXPECT_EQ(bt("BT_SERVICES_GET"), "<ERROR>Connect failed");
    EXPECT_EQ(uhr->ms - start, 2000);
    // Here the platform accepted the attempt, so calling it off counts as a disconnect and the
    // number rises to 2.
    EXPECT_EQ(fake->disconnects.load(), 2);
}

TEST_F(Bluetooth, DiscoveryAveragesReadingsInTheLinearDomain)
{
    const QByteArray hersteller("xxABCyy");
    const QByteArray anderer("zzzz");
    // The first device mixes two usable readings with 127 and 0, which are not signal strengths
    // and must not enter the average. The second has no name and is shown as "Unknown device: "
    // with its identifier.
    fake->geraete = {
        QVFakeBle_Geraet(kA, "Waage", {-60, 127, 0, -70}, &hersteller),
        QVFakeBle_Geraet(kB, "", {-50}, &anderer),
        QVFakeBle_Geraet("AA:00:00:00:00:03", "Ohne", {-40}), // no manufacturer data
    };
    init();
    struct Fall {
        QLocale locale;
        QString filter, answer;
    } faelle[] = {
        {QLocale::c(), "",
         QString(kA) + F + "Waage  RSSI: -63.75" + E + kB + F + "Unknown device: " + kB + "  RSSI: -50" + E +
             "AA:00:00:00:00:03" + F + "Ohne  RSSI: -40" + E},
        {QLocale(QLocale::German, QLocale::Germany), "abc",
         QString(kA) + F + "Waage xxABCyy RSSI: -63,75" + E},
        {QLocale::c(), "nirgends", "<NO_DEVICES>Keine Geräte gefunden"},
    };
    // An empty filter lists all three devices without manufacturer text, which leaves two spaces
    // before RSSI. The filter "abc" finds "xxABCyy" regardless of case and shows that text. The
    // German locale turns -63.75 into -63,75.
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.filter.toStdString());
        QU_InitLocale(f.locale);
        const qint64 start = uhr->ms;
        EXPECT_EQ(bt("BT_DISCOVER", {f.filter}), f.answer);
        // the scan lasts its 5 s
        EXPECT_GE(uhr->ms - start, 5000);
        EXPECT_LT(uhr->ms - start, 5200);
    }
    QU_InitLocale(QLocale::c());

    // 22 * log10((10^(-60/22) + 10^(-70/22)) / 2), not the arithmetic mean -65
    bt("BT_DISCOVER");
    EXPECT_EQ(bt("BT_SET_DEVICE", {kA}), "OK");
    const RBLEDevice d = ctrl->SelectedDevice();
    // Four readings were sent but two count, -60 and -70. Their powers 10^(-60/22) = 0.001874 and
    // 10^(-70/22) = 0.000658 average to 0.001266, which gives about -63.75; the stronger reading
    // weighs more.
    EXPECT_EQ(d.rssi.rssiCount, 2);
    EXPECT_NEAR(d.rssi.rssiDB, 22 * std::log10((std::pow(10, -60 / 22.0) + std::pow(10, -70 / 22.0)) / 2),
                1e-12);
    EXPECT_NEAR(d.rssi.rssiDB, -63.75, 0.01);

    // the status line counted the devices and offered the stop
    const QStringList s = Status();
    EXPECT_TRUE(s.contains("Suche läuft ..." + Z + "0 Geräte gefunden [Suche stoppen]"));
    EXPECT_TRUE(s.contains("Suche läuft ..." + Z + "1 Gerät gefunden [Suche stoppen]"));
    EXPECT_TRUE(s.contains("Suche läuft ..." + Z + "3 Geräte gefunden [Suche stoppen]"));
    EXPECT_EQ(QVMain_GetStatus().text, QString());

    // a new scan lets go of the selection
    bt("BT_DISCOVER");
    EXPECT_EQ(bt("BT_RSSI"), "<ERROR>Kein Gerät gewählt");
}

// The literals are split after \x15 because a hex escape takes in all hex digits that follow:
// "\x15Ab" would be read as one number. The length of 6 counts 0x02, 0x15, A, b, 0x01 and 0x9B.
TEST_F(Bluetooth, DeviceTextsCannotBreakTheAnswer)
{
    // iBeacon data starts 0x02 0x15; a name may carry anything
    const QByteArray beacon = QByteArray("\x02\x15"
                                         "Ab\x01\x9b",
                                         6);
    // The name ends with the very characters used as E, F and Z; left in, they would add false
    // records and fields to the answer.
    fake->geraete = {QVFakeBle_Geraet(
        kA, QStringLiteral("Na\x02me") + QChar(0x9B) + QChar(0x9C) + QChar(0x8A), {-60}, &beacon)};
    init();
    // The control characters 0x01, 0x02, 0x8A, 0x9B and 0x9C are gone, but 0x15 stays in the text.
    // The filter "ab" matches the manufacturer data's "Ab".
    EXPECT_EQ(bt("BT_DISCOVER", {"ab"}), QString(kA) + F +
                                             "Name \x15"
                                             "Ab RSSI: -60" +
                                             E);
}

TEST_F(Bluetooth, DiscoveryEndsByCancelErrorOrBound)
{
    fake->geraete = {QVFakeBle_Geraet(kA, "Waage", {-60})};
    init();
    // the user's stop from the status line at 1 s
    uhr->Nach(1000, [] { QVMain_StatusAktionAusfuehren(); });
    qint64 start = uhr->ms;
    // A stopped scan still answers what it had found: the notice is the first record and the
    // device list follows it.
    EXPECT_EQ(bt("BT_DISCOVER"), "<CANCELED>Suche angehalten." + E + kA + F + "Waage  RSSI: -60" + E);
    EXPECT_LE(uhr->ms - start, 1100);
    EXPECT_EQ(fake->stops.load(), 1);

    // StopDiscovery called directly has the same effect as the action in the status line. With no
    // device found, the notice is followed by <NO_DEVICES>.
    uhr->Nach(1000, [this] { ctrl->StopDiscovery(); });
    fake->geraete.clear();
    EXPECT_EQ(bt("BT_DISCOVER"), "<CANCELED>Suche angehalten." + E + "<NO_DEVICES>Keine Geräte gefunden");

    // a scan that fails at once
    fake->scanFehler = true;
    start = uhr->ms;
    // A failed scan is not told apart from an empty one in the answer; it just comes back at once
    // instead of after 5 s.
    EXPECT_EQ(bt("BT_DISCOVER"), "<NO_DEVICES>Keine Geräte gefunden");
    EXPECT_LE(uhr->ms - start, 100);

    // a platform that never reports the end is stopped at the bound
    fake->scanFehler = false;
    fake->scanEndet = false;
    start = uhr->ms;
    EXPECT_EQ(bt("BT_DISCOVER"), "<NO_DEVICES>Keine Geräte gefunden");
    // The bound is 10 s, twice the normal scan. The extra 100 ms leaves room for the step in which
    // the controller notices it.
    EXPECT_GE(uhr->ms - start, 10000);
    EXPECT_LE(uhr->ms - start, 10100);
    EXPECT_FALSE(ctrl->IsDiscovering());
}

TEST_F(Bluetooth, DistanceFromTheAdvertisedTransmitPower)
{
    // Both devices have the same reading but only the first advertises its transmit power, so the
    // different answers come from that alone.
    fake->geraete = {QVFakeBle_Geraet(kA, "Waage", {-63}), QVFakeBle_Geraet(kB, "Stumm", {-63})};
    fake->geraete[0].txPower = 21;
    init();
    bt("BT_DISCOVER");
    ASSERT_EQ(bt("BT_SET_DEVICE", {kA}), "OK");
    // 10^((21 - 80 + 63) / 22)
    EXPECT_EQ(bt("BT_RSSI"), "1.51991108295293");
    QU_InitLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(bt("BT_RSSI"), "1,51991108295293");
    EXPECT_TRUE(Status().contains("Ermittle Entfernung ... [Abbruch]"));
    ASSERT_EQ(bt("BT_SET_DEVICE", {kB}), "OK");
    // Without a transmit power no distance is estimated from a default; the command answers an
    // error.
    EXPECT_EQ(bt("BT_RSSI"), "<NO_TX_POWER>TxPower konnte nicht ermittelt werden.");
    EXPECT_EQ(QVMain_GetStatus().text, QString());
}

TEST_F(Bluetooth, ServicesAndCharacteristicsAreListed)
{
    // A includes C, C includes itself and A; B is a second primary service.
    const QUuid a = QVFakeBle_Uuid(kS1), c = QVFakeBle_Uuid(kX2);
    fake->geraete = {mitDiensten({dienst(kS1, {QVFakeBle_Uuid(kC1), QVFakeBle_Uuid(kX1)}, {c}),
                                  dienst(kX1, {}), dienst(kX2, {}, {c, a})})};
    fake->geraete[0].dienste[2].uuid = c;
    gewaehlt(kA);
    const QString s1 = "{0000180F-0000-1000-8000-00805F9B34FB}";
    const QString x1 = "{12345678-9ABC-DEF0-1234-56789ABCDEF0}";
    const QString x2 = "{ABCDEF01-2345-6789-ABCD-EF0123456789}";
    // An included service is listed right behind the one that includes it, hence A, C, B although
    // the device holds A, B, C. Each appears once, and the cycles between A and C must not make
    // the walk endless.
    EXPECT_EQ(bt("BT_SERVICES_GET"),
              s1 + F + "Battery Service" + E + x2 + F + "Unknown: " + x2 + E + x1 + F + "Unknown: " + x1 + E);
    EXPECT_EQ(bt("BT_CHARACTERISTICS_GET", {kS1}), "{00002A19-0000-1000-8000-00805F9B34FB}" + F +
                                                       "Battery Level" + E + x1 + F + "Unknown: " + x1 + E);
    // A service that exists but has no characteristics and a service that does not exist give
    // different answers.
    EXPECT_EQ(bt("BT_CHARACTERISTICS_GET", {kX1}), "<NO_CHARACTERISTICS>Keine Characteristics gefunden");
    EXPECT_EQ(bt("BT_CHARACTERISTICS_GET", {"{00000000-0000-0000-0000-000000000001}"}),
              "<NO_SERVICE>Keinen Service gewählt");
    EXPECT_EQ(bt("BT_CHARACTERISTICS_GET", {}),
              "<WRONG_FUNCTION_PAR>Falsche Parameter für BT_CHARACTERISTICS_GET");
    EXPECT_EQ(fake->disconnects.load(), fake->connects.load());

    fake->geraete[0].dienste.clear();
    EXPECT_EQ(bt("BT_SERVICES_GET"), "<NO_SERVICES>Keine Services gefunden");
}

TEST_F(Bluetooth, ReadWaitsForTheDevicesAnswer)
{
    fake->geraete = {mitDiensten({dienst(kS1, {QVFakeBle_Uuid(kC1)})})};
    fake->geraete[0].werte.insert(QVFakeBle_Uuid(kC1), QStringLiteral("neu\x03 ü").toUtf8());
    fake->geraete[0].leseDauer_ms = 500;
    gewaehlt(kA);
    // The control character 0x03 from the device is dropped from the answer; the space and the
    // umlaut stay.
    EXPECT_EQ(bt("BT_CHAR_READ", {kS1, kC1}), "neu ü");
    EXPECT_EQ(bt("BT_CHAR_READ", {kS1, kX1}), QStringLiteral("<ERROR>Characteristic ") + kX1 + " not found");
    EXPECT_EQ(bt("BT_CHAR_READ", {kS1}), "<WRONG_FUNCTION_PAR>Falsche Parameter für BT_CHAR_READ");

    // no answer: the bound, then the error
    fake->geraete[0].leseDauer_ms = -1;
    const qint64 start = uhr->ms;
    EXPECT_EQ(bt("BT_CHAR_READ", {kS1, kC1}), "<ERROR>Could not read Value");
    EXPECT_LT(uhr->ms - start, 5500);
    // an empty value
    fake->geraete[0].leseDauer_ms = 0;
    fake->geraete[0].werte.clear();
    // An empty value cannot be told from a missing answer: both give the same error.
    EXPECT_EQ(bt("BT_CHAR_READ", {kS1, kC1}), "<ERROR>Could not read Value");
}

TEST_F(Bluetooth, WriteCountsOnlyWhenConfirmed)
{
    fake->geraete = {mitDiensten({dienst(kS1, {QVFakeBle_Uuid(kC1)})})};
    gewaehlt(kA);
    EXPECT_EQ(bt("BT_CHAR_WRITE", {kS1, kC1, "Grüße"}), "OK");
    EXPECT_EQ(fake->geschrieben, QStringLiteral("Grüße").toUtf8());
    EXPECT_TRUE(Status().contains("Write Characteristic ..."));
    fake->geraete[0].schreibOk = false;
    // A refusal by the device and, below, a confirmation that never comes give the same answer;
    // sending alone never counts as success.
    EXPECT_EQ(bt("BT_CHAR_WRITE", {kS1, kC1, "x"}), "<ERROR>Write failed");
    fake->geraete[0].schreibDauer_ms = -1;
    EXPECT_EQ(bt("BT_CHAR_WRITE", {kS1, kC1, "x"}), "<ERROR>Write failed");
    EXPECT_EQ(bt("BT_CHAR_WRITE", {kS1, kX1, "x"}), "<ERROR>Characteristic not found");
}

// Polls of 200 ms, t x 5 + 1 of them; a negative time-out waits not at all, a
// huge one is held to 600 s.
TEST_F(Bluetooth, NotificationWaitIsBounded)
{
    fake->geraete = {eigenesGeraet(-1)};
    gewaehlt(kA);
    const QString svc = "{B5B50001-0815-4711-B5B5-B52018B52018}";
    const QString chr = "{B5B5B505-0815-4711-B5B5-B52018B52018}";
    // With t x 5 + 1 polls, "0" gives 1 poll or 200 ms, "2" gives 11 or 2200 ms, and "-1" gives
    // -4, so none. The last value does not fit in 32 bits; held to 600 it gives 3001 polls or
    // 600200 ms. The display shows the held value, not the one passed.
    struct Fall {
        QString t;
        qint64 wartet_ms;
        QString anzeige;
    } faelle[] = {{"0", 200, "0"}, {"-1", 0, "-1"}, {"2", 2200, "2"}, {"99999999999", 600200, "600"}};
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.t.toStdString());
        const int vorher = fake->notifyAus;
        const qint64 start = uhr->ms;
        EXPECT_EQ(bt("BT_CHAR_GET_NOTIFY", {svc, chr, f.t}), "<TIMEOUT>Es wurde kein neuer Wert gefunden");
        // connecting (40 ms) and collecting the services (40 ms) come first
        EXPECT_EQ(uhr->ms - start - 80, f.wartet_ms);
        // The notification is switched off again after a time-out too, even when there was no poll
        // at all.
        EXPECT_EQ(fake->notifyAus.load(), vorher + 1);
        EXPECT_TRUE(
            Status().contains("Wait for Notification ..." + Z + "Timeout " + f.anzeige + " Sekunden"));
    }
    const QStringList s = Status();
    EXPECT_LT(s.indexOf("Wait for Notify ..."), s.indexOf("Wait for Notification ..."));

    fake->geraete[0].notifyMoeglich = false;
    EXPECT_EQ(bt("BT_CHAR_GET_NOTIFY", {svc, chr, "1"}), "<ERROR>Could not set notification");
    EXPECT_EQ(bt("BT_CHAR_GET_NOTIFY", {svc, "{00000000-0000-0000-0000-000000000001}", "1"}),
              "<ERROR>Characteristic {00000000-0000-0000-0000-000000000001} not found");
}

TEST_F(Bluetooth, SendCommandWritesAndWaitsForTheAnswer)
{
    fake->geraete = {eigenesGeraet(1000)};
    gewaehlt(kA);
    EXPECT_EQ(bt("BT_SEND_CMD", {"Hallo"}), "Grüße");
    EXPECT_EQ(fake->geschrieben, QByteArray("Hallo"));
    const QStringList s = Status();
    const auto w = s.indexOf("Write Characteristic ...");
    const auto n = s.indexOf("Wait for Notify ...");
    EXPECT_TRUE(w >= 0 && n > w) << s.join('|').toStdString();
    EXPECT_TRUE(s.contains("Wait for Notification ..." + Z + "Timeout 20 Sekunden"));

    // a silent device: 101 polls of 200 ms
    fake->geraete[0].notifyNach_ms = -1;
    const qint64 start = uhr->ms;
    EXPECT_EQ(bt("BT_SEND_CMD", {"Hallo"}), "<TIMEOUT>Es wurde kein neuer Wert gefunden");
    // after the connection, the services, the write and its pause of 200 ms: about 20.2 s
    const qint64 notify = uhr->ms - start - 80 - 20 - 200;
    // The command brings its own time-out of 20 s: 20 x 5 + 1 = 101 polls of 200 ms. The 80, 20
    // and 200 ms taken off before are connection with services, write and pause.
    EXPECT_EQ(notify, 20200);

    // a device without the own service answers at once
    fake->geraete = {mitDiensten({dienst(kS1, {QVFakeBle_Uuid(kC1)})})};
    const qint64 start2 = uhr->ms;
    EXPECT_EQ(bt("BT_SEND_CMD", {"Hallo"}), "<ERROR>Characteristic not found");
    EXPECT_LE(uhr->ms - start2, 100);
    // The two sends before switched notifications on once each; the device without the own service
    // adds none, because the command gives up before that step.
    EXPECT_EQ(fake->notifyAn.load(), 2);
}

TEST_F(Bluetooth, BadParameterRaisesAfterTheDisconnect)
{
    fake->geraete = {eigenesGeraet(-1)};
    gewaehlt(kA);
    const QString svc = "{B5B50001-0815-4711-B5B5-B52018B52018}";
    // The first pair has a bad service UUID, the second a bad characteristic UUID. Both raise, but
    // the connection made before the parameters were read must be closed first, or the device
    // would stay connected.
    for (const QStringList &p :
         {QStringList{"B5B50001-0815-4711-B5B5-B52018B52018", svc}, QStringList{svc, "kaputt"}}) {
        const int vorher = fake->disconnects;
        EXPECT_THROW(bt("BT_CHAR_READ", p), EQV_ConvertError);
        EXPECT_EQ(fake->disconnects.load(), vorher + 1);
        EXPECT_EQ(QVMain_GetStatus().text, QString());
    }
    EXPECT_THROW(bt("BT_CHAR_GET_NOTIFY", {svc, "{B5B5B505-0815-4711-B5B5-B52018B52018}", "zwei"}),
                 EQV_ConvertError);
    EXPECT_EQ(QVMain_GetStatus().text, QString());
    // the controller works on afterwards
    EXPECT_EQ(bt("BT_SERVICES_GET"), "{B5B50001-0815-4711-B5B5-B52018B52018}" + F +
                                         "Unknown: {B5B50001-0815-4711-B5B5-B52018B52018}" + E);
}

// Platform events from a thread of their own every 1 ms while two commands
// come at once and the user stops the scan (run under the thread sanitizer).
TEST_F(Bluetooth, EventsFromOtherThreadsWhileCommandsRun)
{
    uhr->echt = true;
    // The fake does not end this scan by itself, so the stop below is what should end it, ahead of
    // the controller's own bound.
    fake->scanEndet = false;
    init();
    std::atomic<bool> ende{false};
    std::thread ereignisse([&] {
        // The identifiers repeat after 50 rounds, so the controller both adds new devices and
        // updates known ones while the scan runs. The readings go from -40 to -69.
        for (int i = 0; !ende; ++i) {
            RQVBle_Geraet g;
            g.identifier = QStringLiteral("BB:%1").arg(i % 50);
            g.name = QStringLiteral("Gerät %1").arg(i % 50);
            // The receiver is loaded anew in each round and may be null while no controller is
            // listening. The read and connect events come without having been asked for.
            if (IQVBle_Ereignisse *e = fake->ereignisse.load()) {
                e->OnDiscoverDevice(g, -40 - i % 30);
                e->OnCharacteristicRead(QVFakeBle_Uuid(kC1), "x");
                e->OnDeviceConnect(g.identifier);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Each task writes its answer before it raises this counter. Seeing 2 therefore also means
    // that a1 and a2 are complete and may be read here without a lock.
    std::atomic<int> fertig{0};
    QString a1, a2;
    IQVTaskPtr t1 = QVTask_NeuerTask(
        "test|bt1",
        [&] {
            a1 = ctrl->TCPFunctions("BT_DISCOVER", {""});
            ++fertig;
        },
        nullptr, true, 0);
    IQVTaskPtr t2 = QVTask_NeuerTask(
        "test|bt2",
        [&] {
            a2 = ctrl->TCPFunctions("BT_GET_DEVICE_NAME", {""});
            ++fertig;
        },
        nullptr, true, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return fake->scans.load() == 1 && uhr->ms.load() > 500; }, 20000));
    QVTest_WaitFor([&] { return ctrl->Devices().size() > 3; }, 5000);
    ctrl->StopDiscovery();
    ASSERT_TRUE(QVTest_WaitFor([&] { return fertig.load() == 2; }, 20000));
    ende = true;
    // The thread calls into the controller, so it must have ended before TearDown destroys it.
    ereignisse.join();
    EXPECT_TRUE(a1.startsWith("<CANCELED>Suche angehalten." + E + "BB:")) << a1.toStdString();
    EXPECT_EQ(a2, "hci-test");
    // The counter rises inside the task's function, slightly before the task itself is over. The
    // functions refer to local variables of this test, so both are awaited before it returns.
    QVTask_Warten(t1, 1000);
    QVTask_Warten(t2, 1000);
}

// What the platform and the device may do besides answering as asked: service
// discovery that fails, stalls or is refused, a value of another characteristic
// or an empty one during the wait for a notification, a refused write of a
// command, readings that are no readings, the transmit power from the scan, a
// power byte above 127, and an average close to a rounding tie. Every command
// leaves the device disconnected and the status line reset.
TEST_F(Bluetooth, WhatThePlatformMayDoTable)
{
    const QString svc = QVBle_OwnService;
    const QString notify = QVBle_OwnNotify;
    const QString keinZugriff = "<ERROR>Kein Zugriff auf Services ...";
    const QString timeout = "<TIMEOUT>Es wurde kein neuer Wert gefunden";
    struct Fall {
        const char *was;
        // Changes the own device kA (readings -63, notified "Grüße" after 1 s); may add devices.
        std::function<void(QList<QVFakeBleGeraet> &)> geraete;
        QString befehl;
        QStringList p;
        QString antwort;
        // Both limits are inclusive; equal ones demand an exact time. A span leaves room for
        // polling, as a value is noticed up to one poll of 200 ms after it arrives.
        qint64 mindestens_ms, hoechstens_ms; // virtual time the command takes
        int notifyAn;                        // notifications switched on
    };
    // The times are sums of fixed steps: 40 ms to connect, 40 ms to collect services, 20 ms to
    // write and 200 ms of pause after it. A stalled discovery thus takes 40 + 10000 ms, and a
    // refused one ends after the 40 ms of connecting.
    const QList<Fall> faelle = {
        {"service discovery fails", [](auto &g) { g[0].dienstSuche = QVFakeBleDienstSuche::Fehler; },
         "BT_SERVICES_GET", {""}, keinZugriff, 80, 100, 0},
        // the platform's own bound of the wait: 10 s
        {"service discovery stalls", [](auto &g) { g[0].dienstSuche = QVFakeBleDienstSuche::Still; },
         "BT_SEND_CMD", {"Hallo"}, keinZugriff, 10040, 10100, 0},
        {"service discovery refused", [](auto &g) { g[0].dienstSuche = QVFakeBleDienstSuche::Abgelehnt; },
         "BT_CHAR_READ", {svc, notify}, keinZugriff, 40, 60, 0},
        {"another characteristic's value does not end the wait",
         [](auto &g) {
             // The foreign value comes at 100 ms, well before the awaited one at 1000 ms. A wait
             // that took any value would answer "fremd" about 900 ms too early.
             g[0].fremdNach_ms = 100;
             g[0].fremdMerkmal = QVFakeBle_Uuid(kC1);
             g[0].fremdWert = "fremd";
         },
         "BT_SEND_CMD", {"Hallo"}, "Grüße", 80 + 20 + 200 + 1000, 80 + 20 + 200 + 1200, 1},
        {"only another characteristic's value: time-out",
         [](auto &g) {
             g[0].notifyNach_ms = -1;
             g[0].fremdNach_ms = 100;
             g[0].fremdMerkmal = QVFakeBle_Uuid(kC1);
             g[0].fremdWert = "fremd";
         },
         "BT_SEND_CMD", {"Hallo"}, timeout, 80 + 20 + 200 + 20200, 80 + 20 + 200 + 20200, 1},
        {"an empty notified value", [](auto &g) { g[0].notifyWert.clear(); }, "BT_SEND_CMD", {"Hallo"},
         "<ERROR>Could not read Value", 1300, 1500, 1},
        {"an empty value while waiting for one", [](auto &g) { g[0].notifyWert.clear(); },
         "BT_CHAR_GET_NOTIFY", {svc, notify, "5"}, "<ERROR>Could not read Value", 1080, 1300, 1},
        {"the platform refuses the write", [](auto &g) { g[0].schreibAngenommen = false; }, "BT_SEND_CMD",
         {"Hallo"}, "<ERROR>Write failed", 0, 400, 0},
        {"the device refuses the write", [](auto &g) { g[0].schreibOk = false; }, "BT_SEND_CMD", {"Hallo"},
         "<ERROR>Write failed", 0, 400, 0},
        {"readings 127 and 0 only: not listed",
         [](auto &g) {
             // With all readings dropped there is no average to show, so the device is left out;
             // kB proves that the scan itself worked.
             g[0].rssi = {127, 0, 127};
             g << QVFakeBle_Geraet(kB, "Uhr", {-50});
         },
         "BT_DISCOVER", {""}, QString(kB) + F + "Uhr  RSSI: -50" + E, 5000, 5200, 0},
        {"readings 127 and 0 only: no device", [](auto &g) { g[0].rssi = {0, 127}; }, "BT_DISCOVER", {""},
         "<NO_DEVICES>Keine Geräte gefunden", 5000, 5200, 0},
        // 22 * log10((10^(-86/22) + 10^(-82/22) + 10^(-79/22)) / 3) = -81.91500123...; a tie itself
        // cannot come from whole readings
        {"an average close to a tie", [](auto &g) { g[0].rssi = {-86, -82, -79}; }, "BT_DISCOVER", {""},
         QString(kA) + F + "Waage  RSSI: -81.92" + E, 5000, 5200, 0},
        // 10^((-59 - 80 + 63) / 22)
        {"transmit power from the scan", [](auto &g) { g[0].scanTxPower = -59; }, "BT_RSSI", {""},
         "0.000351119173421513", 0, 0, 0},
        // 10^((200 - 80 + 63) / 22): the byte is unsigned
        {"a power byte above 127", [](auto &g) { g[0].txPower = 200; }, "BT_RSSI", {""}, "208056753.821717", 0,
         0, 0},
        // 10^((21 - 80 + 63) / 22)
        {"the advertised byte before the scan's power",
         [](auto &g) {
             // The two powers give results far apart: 21 leads to 1.52 and -59 to 0.00035, so the
             // answer shows which one was used.
             g[0].txPower = 21;
             g[0].scanTxPower = -59;
         },
         "BT_RSSI", {""}, "1.51991108295293", 0, 0, 0},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.was);
        // Built anew for each case, so a change made by one case cannot reach the next.
        QVFakeBleGeraet eigenes = eigenesGeraet(1000);
        eigenes.rssi = {-63};
        QList<QVFakeBleGeraet> g{eigenes};
        f.geraete(g);
        fake->geraete = g;
        init();
        // A scan is the command under test in some cases and must then run once, inside the
        // measured time. The other commands need a selected device, and that preparation is done
        // before the clock is read.
        if (f.befehl != "BT_DISCOVER") {
            bt("BT_DISCOVER");
            ASSERT_EQ(bt("BT_SET_DEVICE", {kA}), "OK");
        }
        // The fake's counters run on through all cases, so the difference is compared, not the
        // total.
        const int notifyVorher = fake->notifyAn;
        const qint64 start = uhr->ms;
        EXPECT_EQ(bt(f.befehl, f.p), f.antwort);
        EXPECT_GE(uhr->ms - start, f.mindestens_ms);
        EXPECT_LE(uhr->ms - start, f.hoechstens_ms);
        EXPECT_EQ(fake->notifyAn - notifyVorher, f.notifyAn);
        EXPECT_FALSE(fake->IstVerbunden(kA));
        EXPECT_EQ(QVMain_GetStatus().text, QString());
    }
}
