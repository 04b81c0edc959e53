// The device functions through the real dispatcher: LOCATION over the fake
// server, FINGERAUTH through the registry.
#include "QVFakeOrt.h"
#include "QVFakeServer.h"
#include "QVFakeVorgang.h"
#include "QVMorvatTestUmgebung.h"
#include "QVTestArbeitsordner.h"
#include "QVTestWait.h"
#include "UQV.Debug.h"
#include "UQV.Device.Auth.h"
#include "UQV.Device.Location.h"
#include "UQV.Tcp.morvat.Device.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.FileExt.Ini.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using T = CTCP_morvat_Send_Typ;
const QString F2 = QVTCP_Feld;

// Runs f on a worker, as transactions run.
template <typename F> void aufWorker(F f)
{
    // fertig is set only after f has returned, so once the wait succeeds the caller can read what
    // f wrote through its references. The wait also keeps f and fertig, both captured by
    // reference, in scope while the worker uses them.
    std::atomic<bool> fertig{false};
    QVTask_NeuerTask(
        QStringLiteral("test|Funk"),
        [&] {
            f();
            fertig = true;
        },
        nullptr, false, 0);
    EXPECT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }, 20000));
}

QByteArray funk(const QString &name, const QString &param)
{
    return qvTest_Msg("FUNK" + F2 + name + F2 + param + QChar(3) + F2);
}

// An answer field carries its text as it is, without a closing QChar(3), so an error text may hold
// one between its marker and its reason.
QByteArray antwort(const QString &name, const QString &a)
{
    return qvTest_Msg("FUNK" + F2 + name + F2 + a + F2);
}

} // namespace

TEST(LocationFunk, OverTheConnection)
{
    QVMorvatTestUmgebung u;
    QVTCP_morvat_SessionHooks(*u.konfig.hooks);
    QVFunctions_RegisterDevice();
    QStringList fehler;
    std::mutex fehlerLock;
    QVDebug_SetFehlerToMain([&](const QString &titel, const QString &text, bool) {
        std::lock_guard g(fehlerLock);
        fehler << titel + '|' + text;
    });
    QVMain_SetTestumgebung(QStringLiteral("TEST"));
    auto uhr = std::make_shared<QVPingTestUhr>();
    uhr->grenze = INT_MAX;
    QVFakeOrtSkript skript;
    skript.fixNach = 2;
    auto ort = std::make_shared<QVFakeOrt>(uhr, skript);
    ort->AnUhrHaengen();
    QVLoc_SetUhr(uhr);
    QVLoc_SetPlattform(ort->Plattform());

    QVFakeServer srv;
    u.serverAnmelden(srv);
    const QString oc = "OC" + F2 + "x" + F2;
    // The client's element change goes out first; the server replies with two function calls in
    // turn and acknowledges the change only at the end. FOO is answered with the error marker,
    // QChar(3) and the reason, and the exchange still goes on to the acknowledgement.
    srv.Expect(qvTest_Msg(oc))
        .Send(funk("LOCATION", "GET_LOCATION"))
        .Expect(antwort("LOCATION", "48.1371|11.5754"))
        .Send(funk("LOCATION", "FOO"))
        .Expect(antwort("LOCATION", "!FEHLER!" + QString(QChar(3)) + "Location-Funktion 'FOO' unbekannt."))
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    aufWorker([&] { EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, oc, T::tstOCDaten)); });
    EXPECT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString();
    EXPECT_EQ(srv.Errors(), QStringList());
    // One pair of entries: only GET_LOCATION switched the source on and off, the refused FOO left
    // it alone.
    EXPECT_EQ(ort->Protokoll(), (QStringList{"an@0", "aus@3"}));
    // An unknown request is an error of the server's: the session ends.
    ASSERT_TRUE(QVTest_WaitFor([&] {
        std::lock_guard g(fehlerLock);
        return !fehler.isEmpty();
    }));
    EXPECT_EQ(fehler, QStringList{"Systemfehler (@CTCP_morvat_Client.Befehl_Location)|"
                                  "Location-Funktion 'FOO' unbekannt."});
    // The client goes first, while the handler and the platform are still installed. The error
    // handler refers to fehler and fehlerLock on this stack, so it has to be removed before the
    // test returns.
    c.reset();
    QVDebug_SetFehlerToMain(nullptr);
    QVMain_SetTestumgebung(QString());
    QVLoc_SetPlattform({});
    QVLoc_SetUhr(nullptr);
    QVFunctions_Reset();
}

namespace {

// Runs FINGERAUTH through the registry with the message box replaced by a recorder: each message
// ends up in boxen and is answered with OK. The registry, the hooks and the ini values outlive a
// test object, so SetUp and TearDown both put them back.
class FingerAuth : public ::testing::Test {
protected:
    QStringList boxen;

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        QVMain_SetHooks(hooks);
        QVMain_SetStatus(QStringLiteral("*"));
        QVFunctions_Reset();
        QVFunctions_RegisterDevice();
        RQVFunc_Boxen b;
        b.Meldung = [this](const QString &t, const QString &x, const QString &o, int d, const QString &) {
            boxen << t + '|' + x + '|' + o + '|' + QString::number(d);
            return QStringLiteral("OK");
        };
        QVFunc_SetBoxen(b);
        QVTest_Home();
        salze({}, {});
    }
    void TearDown() override
    {
        salze({}, {});
        // A test's callbacks may refer to its locals, so they are dropped here before another test
        // can reach them.
        QVDevAuth_SetPlattform({});
        QVFunctions_Reset();
        QVMain_ClearHooks();
    }
    static void salze(const QString &prefix, const QString &suffix)
    {
        IniFileWrite("morvat", "Deployment", "DevAuthSaltPrefix", prefix, TQVFile_Ini_Type::tqvf_ini_Auto);
        IniFileWrite("morvat", "Deployment", "DevAuthSaltSuffix", suffix, TQVFile_Ini_Type::tqvf_ini_Auto);
    }
    // Runs on a worker because DoAuth answers an error on the main thread; aufWorker waits, so r
    // is filled when it is returned.
    QString dispatch(const QStringList &params)
    {
        QString r;
        aufWorker([&] { r = QVFunctions_Dispatch(QStringLiteral("FINGERAUTH"), params); });
        return r;
    }
};

} // namespace

TEST_F(FingerAuth, SubFunctionsOnThisPlatform)
{
    const struct {
        QStringList params;
        QString antwort;
        int boxen;
    } faelle[] = {
        {{"FunctionCheck"}, "<Error:nv_fuer_os>", 0},
        {{"Foo"}, "Funktion 'Foo' nicht definiert!", 0},
        {{""}, "Funktion '' nicht definiert!", 0},
        {{"functioncheck"}, "Funktion 'functioncheck' nicht definiert!", 0},
        {{"DoAuth", "Anmeldung bestätigen", "4711"}, "USE_PASSWORD", 1},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.params.join('|').toStdString());
        // Cleared per row, so after the loop the list holds just the box of the last row, DoAuth;
        // the check of its text depends on that row staying last.
        boxen.clear();
        EXPECT_EQ(dispatch(f.params), f.antwort);
        EXPECT_EQ(boxen.size(), f.boxen);
    }
    EXPECT_EQ(boxen, QStringList{"<Error:no_success#devauth>|<Error:nv_fuer_os>|OK|0"});
}

TEST_F(FingerAuth, ProofWithADeviceCheck)
{
    QString check = QStringLiteral("OK");
    // The second callback reads check by reference, so assigning check later changes the next
    // DoAuth without installing the platform again.
    QVDevAuth_SetPlattform({[] { return QStringLiteral("OK"); }, [&](const QString &) { return check; }});
    EXPECT_EQ(dispatch({"FunctionCheck"}), "OK");
    // Without the deployment's salts there is no proof.
    EXPECT_EQ(dispatch({"DoAuth", "Grund", "4711"}), "USE_PASSWORD");
    // The salts take effect at the next call: the same DoAuth that fell back to the password a
    // moment ago now gives the proof.
    salze(QString(37, 'A'), QString(37, 'B'));
    EXPECT_EQ(dispatch({"DoAuth", "Grund", "4711"}),
              "5C2AAABCCF7BD07DC42EBDEE866778C424F03772110869E51057B12466D11B65");
    const QString anders = dispatch({"DoAuth", "Grund", "4712"});
    EXPECT_EQ(anders.size(), 64);
    EXPECT_NE(anders, "5C2AAABCCF7BD07DC42EBDEE866778C424F03772110869E51057B12466D11B65");
    check = QStringLiteral("CANCELED");
    EXPECT_EQ(dispatch({"DoAuth", "Grund", "4711"}), "USE_PASSWORD");
    EXPECT_TRUE(boxen.isEmpty());
}

TEST_F(FingerAuth, BadCallsAnswerTheError)
{
    const struct {
        const char *name;
        QString msg;
    } faelle[] = {
        {"DoAuth without a challenge", "FUNK" + F2 + "FINGERAUTH" + F2 + "DoAuth\x03Grund\x03" + F2},
        {"DoAuth without a reason", "FUNK" + F2 + "FINGERAUTH" + F2 + "DoAuth\x03" + F2},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        QVFakeVorgang v;
        aufWorker([&] { QVFunctions_TcpProcess(v, f.msg); });
        EXPECT_EQ(v.antwort, "!FEHLER!");
    }
    // The check must not block the main thread with a box.
    QVFakeVorgang v;
    // This call has all three parameters, so the thread alone makes it fail. 4711 stands in a
    // literal of its own because its digits would otherwise be read as part of the \x03 escape.
    QVFunctions_TcpProcess(v, "FUNK" + F2 + "FINGERAUTH" + F2 + "DoAuth\x03Grund\x03" + "4711\x03" + F2);
    EXPECT_EQ(v.antwort, "!FEHLER!");
    EXPECT_TRUE(boxen.isEmpty());
}
