/*
 * Drives the settings and notification calls a server makes on a client and checks each answer
 * together with the state it leaves behind. The fixture puts the process-wide services (settings
 * database, file controller, device info, notification platform, clocks) into a temporary folder
 * and takes them out again afterwards. Its sessions run a table of rows: the fake server sends a
 * call, the client's dispatcher executes it, and the reply must match the row before the next call
 * goes out. The plain tests below the fixture skip the network and hand a call straight to the
 * command or the dispatcher. As the services are global pointers and values, each test has to undo
 * what it sets.
 */
#include "QVFakeNotification.h"
#include "QVFakeVorgang.h"
#include "QVMorvatTestUmgebung.h"
#include "QVPingTestUhr.h"
#include "QVTestLog.h"

#include "UQV.Database.h"
#include "UQV.Debug.h"
#include "UQV.DeviceInfo.Linux.h"
#include "UQV.FileCtrl.h"
#include "UQV.Firebase.Default.h"
#include "UQV.Notification.Default.h"
#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.Settings.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// Ends a field on the wire; f() appends it.
const QChar F2(2);
// Separates parts inside one field, such as the error mark from its text.
const QChar F3(3);
// The line separator inside answer values, for instance between the user and the password of
// AutoLogin.
const QChar LF(0x8A);

// The terminator also follows the last field: f("INIT") + f("quelvix") gives INIT, 2, quelvix, 2.
QString f(const QString &t)
{
    return t + F2;
}

// An error answer that carries a text. Rows for calls with missing parameters expect the bare
// "!FEHLER!" without separator instead.
QString fehler(const QString &text)
{
    return QStringLiteral("!FEHLER!") + F3 + text;
}

// One row of a session: the function the server calls, its parameters, and the exact answer the
// client must return.
struct Aufruf {
    QString name;
    QStringList params;
    QString antwort;
};

// A session with the real dispatcher and poll timer against the fake server,
// in a working folder of its own with the file controller, the real device-info
// list and the system settings database (a SQLCipher file). The server sends
// its calls in the answer to INIT, as it configures a new session.
class Settings : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the folder is removed after the database and the file
    // controller are gone.
    QTemporaryDir tmp;
    QString home;
    QString alterOrdner;
    // Held by pointer, like the services below, because they may be built only after SetUp has
    // pointed XDG_DATA_HOME at the temporary folder.
    std::unique_ptr<QVMorvatTestUmgebung> u;
    std::unique_ptr<CFileCtrl> fc;
    std::unique_ptr<CDatenbank> db;
    std::unique_ptr<CDeviceInfo_Linux> plattform;
    std::unique_ptr<CDeviceInfo> info;
    std::shared_ptr<QVPingTestUhr> uhr = std::make_shared<QVPingTestUhr>(100.0);
    std::shared_ptr<QVFakeNotification> badgePlattform = std::make_shared<QVFakeNotification>();
    // Guards the two lists below, which the hooks fill while a test may be reading them.
    std::mutex m;
    QStringList fehlerMeldungen, badges;

    // The order matters: first the environment variable, then the objects that work in the data
    // folder, then the global pointers to them, and last the binding of the session functions. A
    // failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        alterOrdner = QDir::currentPath();
        // The canonical path resolves symbolic links in the temporary folder's path, so paths
        // compared later have a single spelling.
        qputenv("XDG_DATA_HOME", QFile::encodeName(QFileInfo(tmp.path()).canonicalFilePath()));
        u = std::make_unique<QVMorvatTestUmgebung>();
        QVM_Hooks hooks;
        hooks.Beenden = [this] { return u->beenden.load(); };
        hooks.SetNotifBadge = [this](const QString &b) {
            EXPECT_TRUE(QVTask_IsMainThread());
            std::lock_guard g(m);
            badges << b;
        };
        QVMain_SetHooks(hooks);
        QVDebug_SetFehlerToMain([this](const QString &, const QString &, bool) {
            std::lock_guard g(m);
            // The content of the message is dropped; the tests count how often the handler was
            // reached.
            fehlerMeldungen << QStringLiteral("Fehler");
        });
        fc = std::make_unique<CFileCtrl>();
        QVFileCtrl_SetInstance(fc.get());
        home = QVFile_HomePfad();
        db = std::make_unique<CDatenbank>(QStringLiteral("system"), QStringLiteral("settings"));
        ASSERT_TRUE(db->Connect()) << db->LastFehler().toStdString();
        // The global pointer does not own the database. TearDown must clear it before db is reset,
        // and the same goes for the file controller and the device info.
        QVDatenbank_SetSystemSettings(db.get());
        plattform = std::make_unique<CDeviceInfo_Linux>();
        info = std::make_unique<CDeviceInfo>(*plattform, QVDeviceInfo_AppAktuell());
        QVDeviceInfo_SetInstance(info.get());
        QVNotification_SetPlattform(badgePlattform);
        QVFunctions_Reset();
        QVTCP_morvat_SessionModuleAnbinden();
        QVTCP_morvat_SessionHooks(*u->konfig.hooks);
        QVTCP_morvat_SetPingUhr(uhr);
    }

    // Clears the global pointers first and destroys the objects afterwards, so no global is left
    // pointing at a dead object. Resetting a member that SetUp never reached does nothing.
    void TearDown() override
    {
        QVTCP_morvat_SetPingUhr(nullptr);
        QVTCP_morvat_SetSettingsUhr(nullptr);
        QVPing_SetOberflaeche(nullptr, nullptr, nullptr);
        QVFunctions_Reset();
        QVNotification_SetPlattform(nullptr);
        QVDeviceInfo_SetInstance(nullptr);
        QVDatenbank_SetSystemSettings(nullptr);
        QVFileCtrl_SetInstance(nullptr);
        db.reset();
        fc.reset();
        // Built on *plattform, so it goes first; plattform itself goes with the fixture.
        info.reset();
        QVDebug_SetFehlerToMain(nullptr);
        // From here on the process-wide values that SET_SETTINGS rows change are put back, or they
        // would leak into later tests.
        QVCtrl_RKExportDefault_Set(false);
        QVMain_SetSessionID(QString());
        QVMain_SetLogin(QString());
        QVMain_SetDeviceID(QString());
        for (auto setze :
             {QVMain_SetTestumgebung, QVMain_SetTestMandant, QVMain_SetUmgebungsInfo, QVMain_SetVertProg})
            setze(QString());
        QVSprache_Laden(QStringLiteral("de"));
        u.reset();
        QVFile_Shutdown();
        // Leaves for the saved working directory before tmp deletes its folder on destruction.
        QDir::setCurrent(alterOrdner);
        qunsetenv("XDG_DATA_HOME");
    }

    // Runs the calls in the answer to INIT, each answer compared to its row;
    // answers the client, which holds the started session.
    std::unique_ptr<CTCP_morvat_Client> sitzung(const std::vector<Aufruf> &aufrufe)
    {
        // ende() of an earlier session in the same test has set this flag; a second session must
        // not start with it.
        u->beenden = false;
        QVFakeServer srv;
        u->serverAnmelden(srv);
        srv.Expect(qvTest_Msg(f("INIT") + f("quelvix")));
        // Each row queues a send and then the expected reply, so a call leaves only after the
        // previous answer has arrived. Two rows give: INIT, call 1, answer 1, call 2, answer 2,
        // Ign. Without rows, Ign answers INIT directly.
        for (const Aufruf &a : aufrufe)
            srv.Send(qvTest_Msg(qvTest_Funk(a.name, a.params)))
                .Expect(qvTest_Msg(qvTest_FunkAntwort(a.name, a.antwort)));
        srv.Send(qvTest_Msg(f("Ign")));
        srv.Start();
        auto c = u->client();
        c->Start();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(QVTest_WaitFor([&] { return srv.WaitDone(1); }, 15000));
        // On a mismatch the last 2000 received characters are printed with the control characters
        // made visible. Latin-1 maps each byte to one character, so the separators survive the
        // conversion and can be replaced.
        EXPECT_EQ(srv.Errors(), QStringList()) << QString::fromLatin1(srv.Received())
                                                      .replace(F2, "#2")
                                                      .replace(F3, "#3")
                                                      .replace(QChar(1), "#1")
                                                      .replace(LF, "<LF>")
                                                      .right(2000)
                                                      .toStdString();
        // The session counts as started once the poll timer runs; the tests read the remaining
        // time from that timer.
        EXPECT_TRUE(QVTest_WaitFor([&] { return QVTCP_morvat_PingTimer(*c)->IstAktiv(); }));
        // The fake server ends with this scope. Callers can inspect the client's state but can
        // expect no further answers from it.
        return c;
    }

    int Fehlermeldungen()
    {
        std::lock_guard g(m);
        return int(fehlerMeldungen.size());
    }
    QStringList Badges()
    {
        std::lock_guard g(m);
        return badges;
    }
    // The flag is set before Reset, so the Beenden hook already answers true while the client goes
    // down. The caller's pointer is null afterwards.
    void ende(std::unique_ptr<CTCP_morvat_Client> &c)
    {
        u->beenden = true;
        c->Reset();
        c.reset();
    }
};

} // namespace

TEST_F(Settings, SetKeysAnswerAndTakeEffect)
{
    // A folder beside the working folder that a path-like FID would reach.
    const QString daneben = QFileInfo(home + QStringLiteral("../x")).absoluteFilePath();
    QDir().mkpath(daneben);
    // Must still exist at the end of the session. It would reveal a FID of "../x" that was refused
    // in the answer but had already cleared the folder.
    QFile kanarie(daneben + QStringLiteral("/kanarie.txt"));
    ASSERT_TRUE(kanarie.open(QIODevice::WriteOnly));
    kanarie.close();
    // Kept for the last line of the test. The fixed value below keeps the language checks
    // independent of the machine's own language.
    const QString geraet = QVSprache_Device();
    QVSprache_SetDevice(QStringLiteral("--"));
    const QString S = QStringLiteral("SET_SETTINGS");
    const QString windows = fehler("Funktion 'SET_DEINSTALL_BEREINIGEN' nur unter Windows möglich!");
    // All rows share one session, so later rows see what earlier ones left: TCP_RECONNECT with
    // ANDERS must leave the ID-9 of the row before it in place. Keys are case-sensitive, which is
    // why "qv_sprache" is unknown while "QV_SPRACHE" is accepted.
    auto c = sitzung({
        {S, {"BEREINIGEN"}, windows},
        {S, {"AUTOUPDATE"}, windows},
        {S, {"QV_SESSION_TIMEOUT", "x"}, "OK"},
        {S, {"SERVER_WAIT_TIMEOUT", "abc"}, "OK"},
        {S, {"QV_SESSION_ID", "SESS-9"}, "OK"},
        {S, {"QVCTRL_TextRKAutoExport", "J"}, "OK"},
        {S, {"QV_SPRACHE", "en"}, "OK"},
        {S, {"QV_TESTUMGEBUNG", "Test 1"}, "OK"},
        {S, {"QV_TESTMANDANT", "M7"}, "OK"},
        {S, {"QV_UMGEBUNGSINFO", "Info"}, "OK"},
        {S, {"SERVER_VERTPRG", "VP"}, "OK"},
        {S, {"FID", "abc"}, "OK"},
        {S, {"FID", "../x"}, fehler("<Error:angabe_ungueltig#fid><Info:fid#../x>")},
        {S, {"LOGIN", "anna"}, "OK"},
        {S, {"TCP_RECONNECT", "AKTIV", "egal", "ID-9"}, "OK"},
        {S, {"TCP_RECONNECT", "ANDERS", "", "ID-0"}, "OK"},
        {S, {"TCP_RECONNECT", "AKTIV", "egal"}, "!FEHLER!"},
        {S, {"LOGIN"}, "!FEHLER!"},
        {S, {"qv_sprache", "de"}, fehler("Einstellung 'qv_sprache' unbekannt.")},
    });
    // Six rows answer with an error but a single message arrives; the others are reported to the
    // server alone.
    EXPECT_EQ(Fehlermeldungen(), 1); // the unknown key went to the error handler
    EXPECT_EQ(QVMain_SessionID(), "SESS-9");
    EXPECT_TRUE(QVCtrl_RKExportDefault());
    EXPECT_EQ(QVSprache_Aktuell(), "en");
    EXPECT_EQ(QVMain_Testumgebung(), "Test 1");
    EXPECT_EQ(QVMain_TestMandant(), "M7");
    EXPECT_EQ(QVMain_UmgebungsInfo(), "Info");
    EXPECT_EQ(QVMain_VertProg(), "VP");
    EXPECT_EQ(QVMain_Login(), "anna");
    EXPECT_EQ(c->GetReconnectSecID(), "ID-9"); // the fourth parameter; a third value changes nothing
    // FID: the folders of the plain name stand; the path-like one touched nothing.
    EXPECT_EQ(QVFile_FIDPfad(), "abc/");
    EXPECT_TRUE(QFileInfo(home + "tmp/abc").isDir());
    EXPECT_TRUE(QFileInfo(home + "Downloads/abc").isDir());
    EXPECT_TRUE(QFile::exists(daneben + "/kanarie.txt"));

    // The session time-out that was not a number is 0: a second later it has passed.
    int rest = 0;
    ASSERT_TRUE(QVTCP_morvat_PingTimer(*c)->GetTimeLeft(rest));
    EXPECT_EQ(rest, 0);
    uhr->ms += 1000;
    ASSERT_TRUE(QVTCP_morvat_PingTimer(*c)->GetTimeLeft(rest));
    EXPECT_LT(rest, 0);
    ende(c);

    // The other values of the choices: reconnect off, no export, an unknown language falls back.
    auto c2 = sitzung({
        {S, {"TCP_RECONNECT", "AKTIV", "", "ID-1"}, "OK"},
        {S, {"TCP_RECONNECT", "INAKTIV"}, "OK"},
        {S, {"QVCTRL_TextRKAutoExport", "j"}, "OK"},
        {S, {"QV_SPRACHE", "../../etc/passwd"}, "OK"},
        {S, {"QV_SESSION_TIMEOUT", "45"}, "OK"},
    });
    EXPECT_EQ(c2->GetReconnectSecID(), QString());
    EXPECT_FALSE(c2->GetTryReconnect());
    // The first session switched this on, so false shows that a lower-case "j" switches it off and
    // is not merely ignored.
    EXPECT_FALSE(QVCtrl_RKExportDefault());
    EXPECT_EQ(QVSprache_Aktuell(), QVSprache_Standard());
    int rest2 = 0;
    ASSERT_TRUE(QVTCP_morvat_PingTimer(*c2)->GetTimeLeft(rest2));
    // The full 45, although the shared clock was moved on during the first session: the new
    // session counts from its own start.
    EXPECT_EQ(rest2, 45);
    ende(c2);
    QVSprache_SetDevice(geraet);
}

TEST_F(Settings, SystemDatabaseRoundTripWithoutValuesInTheLog)
{
    // Created before the session, so the connection and all calls fall into the recording.
    QVTestLogMitschnitt log(tmp.path(), QStringLiteral("TCP"));
    const QString S = QStringLiteral("SET_SETTINGS");
    const QString G = QStringLiteral("GET_SETTINGS");
    // Longer than a key can be: the row that reads the value back uses the first 255 characters
    // and must find the same record.
    const QString langerKey = QString(300, QLatin1Char('k'));
    const QString langerWert = QString(4000, QLatin1Char('w'));
    const QString fehlend = QStringLiteral("NIX");
    // Blanks, the tab and the control character around "geheim-1" are gone when it is read back.
    // The quotes in "O'Hara" and "it's" must survive as data. A missing key normally answers with
    // an error that shows the key padded to 255 characters, but the missing DEVICE_ID_X answers
    // "!NEUE_ID!".
    auto c = sitzung({
        {S, {"DB_SYSTEM", "K1", QStringLiteral(" \t geheim-1 ") + QChar(7)}, "OK"},
        {G, {"DB_SYSTEM", "K1"}, "geheim-1"},
        // an existing key is written again (the write reads it first)
        {S, {"DB_SYSTEM", "K1", "geheim-2"}, "OK"},
        {G, {"DB_SYSTEM", "K1"}, "geheim-2"},
        {S, {"DB_SYSTEM", "DEVICE_ID", "DEV-GEHEIM"}, "OK"},
        {S, {"DB_SYSTEM", "O'Hara", "it's"}, "OK"},
        {G, {"DB_SYSTEM", "O'Hara"}, "it's"},
        {S, {"DB_SYSTEM", langerKey, langerWert}, "OK"},
        {G, {"DB_SYSTEM", langerKey.left(255)}, langerWert},
        {G, {"DB_SYSTEM", "DEVICE_ID_X"}, "!NEUE_ID!"},
        {G,
         {"DB_SYSTEM", fehlend},
         fehler("Keine Daten zur Systemeinstellung 'NIX' vorhanden! DB-Fehler:Schlüssel '" +
                fehlend.leftJustified(255, ' ') + "' nicht vorhanden.")},
        {S, {"DB_SYSTEM", "K2"}, "!FEHLER!"},
        {S, {"QV_SESSION_ID", "SESS-GEHEIM"}, "OK"},
        {S, {"TCP_RECONNECT", "AKTIV", "", "REC-GEHEIM"}, "OK"},
    });
    EXPECT_EQ(QVMain_DeviceID(), "!NEUE_ID!"); // the last DEVICE_ID read
    // Read past the dispatcher: the stored identifier is still there although the one in memory
    // was replaced.
    EXPECT_EQ(db->Lesen(QStringLiteral("DEVICE_ID")).datensatz.trimmed(), "DEV-GEHEIM");
    ende(c);
    const QString text = log.Text();
    // This check and the next prove that traffic was recorded at all; an empty log would pass the
    // loop below.
    EXPECT_TRUE(text.contains("C<--S")) << text.toStdString();
    EXPECT_TRUE(text.contains("K1 -> gespeichert")) << text.toStdString();
    // Covers values sent by the server as well as those the client returned. Eight times "w" also
    // finds a shortened piece of the long value.
    for (const char *geheim : {"geheim-1", "geheim-2", "DEV-GEHEIM", "SESS-GEHEIM", "REC-GEHEIM", "wwwwwwww"})
        EXPECT_FALSE(text.contains(QLatin1String(geheim))) << geheim;
}

TEST_F(Settings, GetKeysAndNotification)
{
    // Supplies the answer to RESIZE_INFOS, which has to be fetched on the main thread.
    QVPing_SetOberflaeche(nullptr, nullptr, []() -> QString {
        EXPECT_TRUE(QVTask_IsMainThread());
        return QStringLiteral("ClientSize=800x600") + LF;
    });
    const QString G = QStringLiteral("GET_SETTINGS");
    const QString N = QStringLiteral("NOTIFICATION");
    // Taken before the session, so the DEVICE_INFOS row also requires that connecting leaves this
    // text unchanged.
    const QString infos = info->Text();
    // Without a push service AutoLogin is the separator alone, with an empty user and password. An
    // unknown notification function answers with plain text and no error mark, unlike an unknown
    // settings key.
    auto c = sitzung({
        {G, {"AutoLogin"}, QString(LF)},
        {G, {"FirebaseToken"}, "<NO_TOKEN>"},
        {G, {"DEVICE_INFOS"}, infos},
        {G, {"RESIZE_INFOS"}, QStringLiteral("ClientSize=800x600") + LF},
        {G, {"firebasetoken"}, fehler("Einstellung 'firebasetoken' unbekannt.")},
        {N, {"PUSH", "3"}, "OK"},
        {N, {"PUSH", "0"}, "OK"},
        {N, {"PUSH", "abc"}, "OK"},
        {N, {"PUSH", "99999999999"}, "OK"},
        {N, {"SET_SERVICE", "a", "b"}, "OK"},
        {N, {"X"}, "Funktion 'X' unbekannt."},
        {N, {"PUSH"}, "!FEHLER!"},
    });
    EXPECT_EQ(Fehlermeldungen(), 1);
    // The badge hook gets the parameter as sent, even when it is no usable number.
    EXPECT_EQ(Badges(), (QStringList{"3", "0", "abc", "99999999999"}));
    // The platform gets a decision instead: 3 switches on, while 0, "abc" and 99999999999, which
    // exceeds a 32-bit int, all switch off.
    EXPECT_EQ(badgePlattform->Rufe(), (QStringList{"An", "Aus", "Aus", "Aus", "Service:a|b"}));
    ende(c);
}

// The push service of a platform that has one answers its token.
TEST(SettingsFirebase, TokenOfAPlatformWithAPushService)
{
    struct Dienst : IQVFirebase_Plattform {
        QString Token() override { return QStringLiteral("tok-1"); }
        QString AutoLoginBenutzer() override { return QStringLiteral("anna"); }
        QString AutoLoginPasswort() override { return QStringLiteral("pw"); }
    };
    QVFirebase_SetPlattform(std::make_shared<Dienst>());
    // Stands in for a running exchange, so the command can be called without a server or client.
    QVFakeVorgang v;
    EXPECT_EQ(QVTCP_morvat_Befehl_Get_Settings(v, {"FirebaseToken"}), "tok-1");
    EXPECT_EQ(QVTCP_morvat_Befehl_Get_Settings(v, {"AutoLogin"}), QStringLiteral("anna") + LF + "pw");
    // Taking the platform away must bring back the answer for a missing service; it also cleans up
    // for later tests.
    QVFirebase_SetPlattform(nullptr);
    EXPECT_EQ(QVTCP_morvat_Befehl_Get_Settings(v, {"FirebaseToken"}), "<NO_TOKEN>");
}

// The local time with whole hours of the UTC offset, negative west of Greenwich.
TEST(SettingsLocalTime, FixedClockInZonesEastAndWest)
{
    // The fields are date, hour and minute, then seconds with three digits of milliseconds: 4 s
    // and 56 ms give 04056. The last field is the offset divided by 3600 as integers, so 19800
    // gives 5 and -12600 gives -3, not -4.
    const struct {
        int offsetSekunden;
        const char *erwartet;
    } faelle[] = {
        {0, "20260305_0907_04056_0"},
        {5 * 3600 + 1800, "20260305_0907_04056_5"},     // east, half an hour cut
        {-5 * 3600, "20260305_0907_04056_-5"},          // west
        {-(3 * 3600 + 1800), "20260305_0907_04056_-3"}, // west, half an hour cut toward zero
    };
    QVFakeVorgang v;
    for (const auto &fall : faelle) {
        SCOPED_TRACE(fall.erwartet);
        // The lambda refers to the current row. It is replaced in the next round and removed after
        // the loop, before the table goes out of scope.
        QVTCP_morvat_SetSettingsUhr(
            [&] { return QDateTime(QDate(2026, 3, 5), QTime(9, 7, 4, 56), QTimeZone(fall.offsetSekunden)); });
        EXPECT_EQ(QVTCP_morvat_Befehl_Get_Settings(v, {"LOCAL_TIME"}), QLatin1String(fall.erwartet));
    }
    QVTCP_morvat_SetSettingsUhr(nullptr);
    // The system clock: today's date and the offset of the local zone.
    const QDateTime jetzt = QDateTime::currentDateTime();
    const QString a = QVTCP_morvat_Befehl_Get_Settings(v, {"LOCAL_TIME"});
    EXPECT_TRUE(a.startsWith(jetzt.toString("yyyyMMdd_"))) << a.toStdString();
    // The same integer division as in the table, so the check also holds in zones with half-hour
    // offsets.
    EXPECT_TRUE(a.endsWith('_' + QString::number(jetzt.offsetFromUtc() / 3600))) << a.toStdString();
}

// Without the services the start-up sequence creates, the calls fail and change nothing.
TEST(SettingsOhneDienste, AnswerTheFailure)
{
    // Relies on no service being set, which is why the fixture's TearDown clears its global
    // pointers.
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    QVFakeVorgang v;
    QVFunctions_Reset();
    QVTCP_morvat_SettingsAnbinden();
    // One row for each thing that is absent: the database for writing and for reading, the file
    // controller, the poll timer, the window callback and the device info.
    const struct {
        QString msg, antwort;
    } faelle[] = {
        {qvTest_Funk("SET_SETTINGS", {"DB_SYSTEM", "DEVICE_ID", "D"}), "!FEHLER!"},
        {qvTest_Funk("GET_SETTINGS", {"DB_SYSTEM", "DEVICE_ID"}), "!FEHLER!"},
        {qvTest_Funk("SET_SETTINGS", {"FID", "abc"}), "!FEHLER!"},
        {qvTest_Funk("SET_SETTINGS", {"QV_SESSION_TIMEOUT", "5"}), "!FEHLER!"},
        {qvTest_Funk("GET_SETTINGS", {"RESIZE_INFOS"}), "!FEHLER!"},
        {qvTest_Funk("GET_SETTINGS", {"DEVICE_INFOS"}), "!FEHLER!"},
    };
    for (const auto &fall : faelle) {
        SCOPED_TRACE(fall.msg.toStdString());
        // Goes through the dispatcher with a whole message, so the answer is the one a server
        // would get.
        QVFunctions_TcpProcess(v, fall.msg);
        EXPECT_EQ(v.antwort, fall.antwort);
    }
    EXPECT_EQ(QVMain_DeviceID(), QString()); // a failed DB_SYSTEM sets no identifier either
    QVFunctions_Reset();
    QVMain_ClearHooks();
}
