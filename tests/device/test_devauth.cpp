/*
 * Drives device authentication with injected platform callbacks and a message callback that
 * records each box. QVDevAuth_Authentifiziere asks whether a check is available, runs it with the
 * given reason and answers OK or USE_PASSWORD; failures other than a cancel are shown in a box
 * first. It refuses to run on the main thread, so the tests send it through aufWorker. Platform,
 * status, hooks and the salts in the ini file are global, and the fixture resets them around each
 * test.
 */
#include "QVTestPrintTo.h"
#include "QVTestArbeitsordner.h"
#include "QVTestWait.h"
#include "UQV.Device.Auth.h"
#include "UQV.DeviceInfo.Linux.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileExt.Ini.h"
#include "UQV.Utils.Task.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Expected proof for "4711" with 37 times A as prefix and 37 times B as suffix. Changing one of
// these inputs in ProofNeedsBothSalts requires a new value.
const QString kReferenz = QStringLiteral("5C2AAABCCF7BD07DC42EBDEE866778C424F03772110869E51057B12466D11B65");

// An empty string stands for a salt that is not set; QVDevAuth_Beweis then returns an empty proof.
void salze(const QString &prefix, const QString &suffix)
{
    const auto M = TQVFile_Ini_Type::tqvf_ini_Auto;
    ASSERT_TRUE(IniFileWrite("morvat", "Deployment", "DevAuthSaltPrefix", prefix, M));
    ASSERT_TRUE(IniFileWrite("morvat", "Deployment", "DevAuthSaltSuffix", suffix, M));
}

// Runs f on a worker, as the server function does.
QString aufWorker(const std::function<QString()> &f)
{
    // The worker stores r before it sets fertig, and the atomic's default ordering makes r visible
    // to a thread that sees the flag set.
    std::atomic<bool> fertig{false};
    QString r;
    QVTask_NeuerTask(
        QStringLiteral("test|DevAuth"),
        [&] {
            // The exception is turned into text, so the caller's comparison fails and prints the
            // cause.
            try {
                r = f();
            } catch (const std::exception &e) {
                r = QStringLiteral("raised: ") + QString::fromUtf8(e.what());
            }
            fertig = true;
        },
        nullptr, false, 0);
    EXPECT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }));
    return r;
}

class DevAuth : public ::testing::Test {
protected:
    QStringList boxen; // "title|text|options|default|image" and the add-on shown meanwhile
    QString boxAntwort = QStringLiteral("OK");
    // Reasons handed to the device check. An empty list shows that the check did not run.
    QStringList gruende;
    // The status add-on is read while the box is open, which proves that the hint is still
    // displayed at that moment.
    FQVDevAuth_Meldung meldung = [this](const QString &t, const QString &x, const QString &o, int b,
                                        const QString &bild) {
        boxen << QStringList{t, x, o, QString::number(b), bild, QVMain_GetStatus().zusatz}.join('|');
        return boxAntwort;
    };

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        QVMain_SetHooks(hooks);
        QVMain_SetStatus(QStringLiteral("Angemeldet"));
        QVTest_Home();
        salze("", "");
    }
    void TearDown() override
    {
        // The injected callbacks hold a pointer to this fixture, so they have to be removed before
        // it is destroyed.
        QVDevAuth_SetPlattform({});
        salze("", "");
        QVMain_SetStatus(QStringLiteral("*"));
        QVMain_ClearHooks();
    }
    void plattform(const QString &pruefen, const QString &check)
    {
        // The strings are captured by value because the callbacks are called long after the
        // arguments of plattform have gone.
        QVDevAuth_SetPlattform({[pruefen] { return pruefen; },
                                [this, check](const QString &grund) {
                                    gruende << grund;
                                    return check;
                                }});
    }
};

} // namespace

TEST_F(DevAuth, ThisPlatformHasNoDeviceCheck)
{
    EXPECT_EQ(QVDevAuth_Pruefen(), "<Error:nv_fuer_os>");
    // The device-info list asks the same check.
    EXPECT_EQ(CDeviceInfo_Linux().DevAuthPruefen(), "<Error:nv_fuer_os>");
    // The device-info class has to follow the injected platform, so its answer changes along with
    // it.
    plattform("OK", "OK");
    EXPECT_EQ(CDeviceInfo_Linux().DevAuthPruefen(), "OK");

    QVDevAuth_SetPlattform({});
    // Having both salts does not help: without a device check the answer remains USE_PASSWORD.
    salze(QString(37, 'A'), QString(37, 'B'));
    EXPECT_EQ(aufWorker([&] { return QVDevAuth_Authentifiziere("Anmelden", meldung); }), "USE_PASSWORD");
    // The default button is 0 and the image is empty, hence the two bars in a row before the
    // add-on.
    EXPECT_EQ(boxen, QStringList{"<Error:no_success#devauth>|<Error:nv_fuer_os>|OK|0||"
                                 "Starte Authentifizierung mittels Geräte-API..."});
    EXPECT_EQ(QVMain_GetStatus().zusatz, "*");
}

TEST_F(DevAuth, OutcomesOfTheCheck)
{
    // Only OK from both pruefen and check gives OK. CANCELED falls back to the password silently,
    // while another text appears in a box first. With "Finger nicht erkannt" the user confirms the
    // box with OK, and the result is still USE_PASSWORD.
    const struct {
        const char *name;
        QString pruefen, check, box;
        QString antwort;
        QStringList boxen;
    } faelle[] = {
        {"success", "OK", "OK", "OK", "OK", {}},
        {"the user cancels: no box", "OK", "CANCELED", "OK", "USE_PASSWORD", {}},
        {"the check fails: its text in the box",
         "OK",
         "Finger nicht erkannt",
         "OK",
         "USE_PASSWORD",
         {"<Error:no_success#devauth>|Finger nicht erkannt|OK|0||Starte Authentifizierung mittels "
          "Geräte-API..."}},
        {"no check available: not run",
         "<Error:kein_sensor>",
         "OK",
         "OK",
         "USE_PASSWORD",
         {"<Error:no_success#devauth>|<Error:kein_sensor>|OK|0||Starte Authentifizierung mittels "
          "Geräte-API..."}},
        {"the box ends without an answer (session reset)",
         "OK",
         "Fehler",
         "!RELEASE!",
         "USE_PASSWORD",
         {"<Error:no_success#devauth>|Fehler|OK|0||Starte Authentifizierung mittels Geräte-API..."}},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        // The lists belong to the fixture and would otherwise still hold the entries of the
        // previous case.
        boxen.clear();
        gruende.clear();
        boxAntwort = f.box;
        plattform(f.pruefen, f.check);
        EXPECT_EQ(aufWorker([&] { return QVDevAuth_Authentifiziere("Bitte bestätigen", meldung); }),
                  f.antwort);
        EXPECT_EQ(boxen, f.boxen);
        // The reason must arrive unchanged and exactly once. For "<Error:kein_sensor>" the list
        // stays empty, because the check is not started.
        EXPECT_EQ(gruende, f.pruefen == "OK" ? QStringList{"Bitte bestätigen"} : QStringList{});
        EXPECT_EQ(QVMain_GetStatus().zusatz, "*");
        // Only the add-on is used for the hint; the main text from SetUp must survive each
        // outcome.
        EXPECT_EQ(QVMain_GetStatus().text, "Angemeldet");
    }
}

TEST_F(DevAuth, RefusedOnTheMainThread)
{
    plattform("OK", "OK");
    // The test body itself runs on the main thread, so a direct call is enough to provoke the
    // refusal.
    try {
        QVDevAuth_Authentifiziere("x", meldung);
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "QVDevAuth_Authentifiziere darf nicht im Hauptthread ausgeführt werden!");
    }
    EXPECT_TRUE(gruende.isEmpty());
    // A completed run leaves "*" here. The empty add-on shows that the refusal came before the
    // status was touched.
    EXPECT_EQ(QVMain_GetStatus().zusatz, QString());
}

TEST_F(DevAuth, ProofNeedsBothSalts)
{
    EXPECT_EQ(QVDevAuth_Beweis("4711"), QString());
    salze(QString(37, 'A'), QString());
    // A single salt counts as none, so the proof stays empty.
    EXPECT_EQ(QVDevAuth_Beweis("4711"), QString());
    salze(QString(37, 'A'), QString(37, 'B'));
    EXPECT_EQ(QVDevAuth_Beweis("4711"), kReferenz);
    // Repeating the call shows that no random or time-dependent part enters the proof.
    EXPECT_EQ(QVDevAuth_Beweis("4711"), kReferenz);
    const QString anders = QVDevAuth_Beweis("4712");
    EXPECT_EQ(anders.size(), 64);
    EXPECT_NE(anders, kReferenz);
}
