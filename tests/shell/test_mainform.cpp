#include "QVMainTest.h"

#include "UQV.Boxes.Message.h"
#include "UQV.Controls.Styles.h"
#include "UQV.Database.h"
#include "UQV.FileCtrl.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.FileExt.Ini.h"
#include "UQV.Utils.FileSystem.h"

#include <QCloseEvent>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>

#include <csignal>
#include <thread>

namespace {

QString crashDateien(const QString &home)
{
    QString alles;
    QDirIterator it(home + QStringLiteral("errorlog"), QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        // Crash files are UTF-16 (little endian) text.
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray b = f.readAll();
            alles += QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
        }
    }
    return alles;
}

CQVMessageBox *offeneMeldung(int ms = 5000)
{
    CQVMessageBox *b = nullptr;
    QVTest_WaitFor([&] { return (b = dynamic_cast<CQVMessageBox *>(_QVBox_GetActive())) != nullptr; }, ms);
    return b;
}

} // namespace

// The start-up creates the services in their order, reads the device id trimmed
// and the style from the user's ini file, and logs in: the server sees INIT.
// A second activation does not start it again.
TEST(MainStart, ServicesInOrderThenLogin)
{
    QVMainUmgebung e;
    {
        QVFile_SetDatenPfad(e.home + QStringLiteral("Daten/"));
        CDatenbank db(QStringLiteral("system"), QStringLiteral("settings"));
        ASSERT_TRUE(db.Schreiben(QStringLiteral("DEVICE_ID"), QStringLiteral("  ABC  ")).ok);
    }
    ASSERT_TRUE(IniFileWrite(QStringLiteral("morvat"), QStringLiteral("Design"), QStringLiteral("Style"),
                             QStringLiteral("modern"), TQVFile_Ini_Type::tqvf_ini_OnlyUser));
    ASSERT_TRUE(e.starten());
    EXPECT_EQ(e.m->StartSchritte(), (QStringList{"FILECTRL", "QVDebug", "DeviceInfo", "DBSystemSettings",
                                                 "QVObjCtrl", "TCPCtrl", "BTCtrl"}));
    EXPECT_EQ(QVMain_DeviceID(), QStringLiteral("ABC"));
    EXPECT_EQ(QVStyle_AktName(), QStringLiteral("modern"));
    EXPECT_NE(QVDatenbank_SystemSettings(), nullptr);
    EXPECT_NE(QVFileCtrl_Instance(), nullptr);
    EXPECT_EQ(QU_Hauptform(), e.m.get());
    EXPECT_EQ(e.m->windowTitle(), QStringLiteral("quelvix | ") + QVSprache_Text(QStringLiteral("WELCOME")));
    EXPECT_TRUE(e.srv->Received().contains(qvTest_Felder({QStringLiteral("INIT"), QStringLiteral("quelvix")})));
    EXPECT_EQ(e.srv->Connections(), 1);

    e.m->Main_Activate();
    QVTest_Pump(100);
    EXPECT_EQ(e.m->StartSchritte().size(), 7);
    EXPECT_EQ(e.srv->Connections(), 1);
    EXPECT_EQ(e.beendet.load(), 0);
    EXPECT_FALSE(e.m->Beenden());
}

// Created but not started: the start panel shows the start text, the caption
// follows the title hook, and keys are ignored while the start-up runs.
TEST(MainStart, CreationStartPanelCaptionKeys)
{
    QVMainUmgebung e;
    TMain &m = e.form(false);
    EXPECT_FALSE(m.StartPanel()->isHidden());
    EXPECT_EQ(m.StartStatus()->text(), QVSprache_Text(QStringLiteral("STARTING"), QStringLiteral("App")));
    EXPECT_TRUE(QVMain_StartLaeuft());
    EXPECT_TRUE(m.DebugPanel()->isHidden());
    QVMain_SetTitel(QStringLiteral("Kunden"));
    EXPECT_EQ(m.windowTitle(), QStringLiteral("quelvix | Kunden"));
    int key = QVKey_Escape;
    QChar c;
    m.Main_KeyUp(key, c, {});
    EXPECT_EQ(key, 0);
    QVTest_Pump(50);
    EXPECT_FALSE(m.Beenden());
    EXPECT_TRUE(e.resets.isEmpty());
}

// A settings database that cannot be opened stops the start with the "(1)"
// text: a crash file names it, the critical error is shown and the application ends.
TEST(MainStart, DatabaseThatCannotOpenEndsTheApplication)
{
    QVMainUmgebung e;
    ASSERT_TRUE(QDir().mkpath(e.home + QStringLiteral("Daten/system.sqldb")));
    e.server().Start();
    e.form().Main_Activate();
    CQVMessageBox *box = offeneMeldung();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsSystemBox());
    const QString crash = crashDateien(e.home);
    EXPECT_TRUE(crash.contains(QStringLiteral("Fehler bei der Datenbankinitialisierung!(1)"))) << crash.toStdString();
    EXPECT_FALSE(QVMain_StartLaeuft());
    EXPECT_EQ(e.beendet.load(), 0);
    ASSERT_TRUE(QVBoxDriver::klicke(QStringLiteral("MessageBox_bt_OK")));
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.beendet.load() == 1; }));
    EXPECT_EQ(e.m->StartStatus()->text(), QVSprache_Text(QStringLiteral("STOPPING"), QStringLiteral("App")));
    EXPECT_EQ(e.srv->Connections(), 0);
}

// An unexpected exception marks the system fault: the next login ends the
// session with "Systemfehler(SF)" instead of connecting; a further exception
// while ending ends the application.
TEST(MainStart, AppExceptionThenLoginEndsWithSystemFault)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    const int verbindungen = e.srv->Connections();
    e.m->AppException(EQV_Exception(QStringLiteral("kaputt")));
    EXPECT_TRUE(e.m->Systemfehler());
    EXPECT_TRUE(crashDateien(e.home).contains(QStringLiteral("kaputt")));
    // The error display ended the session as critical: after its message the application ends.
    ASSERT_NE(offeneMeldung(), nullptr);
    ASSERT_TRUE(QVBoxDriver::klicke(QStringLiteral("MessageBox_bt_OK")));
    ASSERT_TRUE(QVTest_WaitFor([&] { return e.beendet.load() == 1; }));
    e.resets.clear();
    e.m->GoToLogin();
    ASSERT_TRUE(QVTest_WaitFor([&] { return !e.resets.isEmpty(); }));
    EXPECT_EQ(e.resets.first(), QStringLiteral("Systemfehler(SF)"));
    // The application's end closed the window: the answer is given to the box.
    CQVMessageBox *box = offeneMeldung();
    ASSERT_NE(box, nullptr);
    box->SetBoxAntwort(QStringLiteral("OK"));
    // Nobody was logged in: the welcome box, no new connection.
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.m->WillkommenBox() && e.m->WillkommenBox()->BoxIsVisible(); }));
    EXPECT_EQ(e.srv->Connections(), verbindungen);

    e.m->AppException(EQV_Exception(QStringLiteral("noch einmal")));
    EXPECT_EQ(e.beendet.load(), 2);
}

// Without the protocol client the login ends the session with "Systemfehler(AST)".
TEST(MainStart, LoginWithoutServicesEndsWithStartFault)
{
    QVMainUmgebung e;
    TMain &m = e.form(false);
    QVMain_SetStartLaeuft(false);
    m.GoToLogin();
    ASSERT_TRUE(QVTest_WaitFor([&] { return !e.resets.isEmpty(); }));
    EXPECT_EQ(e.resets.first(), QStringLiteral("Systemfehler(ASF)"));
    CQVMessageBox *box = offeneMeldung();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->TitelText()->QV_Text_Get()->Text_Get(), QStringLiteral("Systemfehler(ASF)"));
    // The form was never shown (no activation, no start-up): the user's answer is given to the box.
    box->SetBoxAntwort(QStringLiteral("OK"));
    EXPECT_TRUE(QVTest_WaitFor([&] { return m.WillkommenBox() && m.WillkommenBox()->BoxIsVisible(); }));
    EXPECT_EQ(e.beendet.load(), 0);
}

// Logged in or not, restart or not, with a closing message or without: the
// message shows first, then the login starts again, the welcome box shows or
// the application ends.
TEST(MainSession, OutcomeTable)
{
    enum Ergebnis { Login, Willkommen, Ende };
    struct Fall {
        bool eingeloggt, restart, meldung;
        Ergebnis ergebnis;
    };
    const Fall faelle[] = {
        {true, true, false, Login},       {true, true, true, Login},    {false, true, false, Willkommen},
        {false, true, true, Willkommen},  {true, false, false, Ende},   {true, false, true, Ende},
        {false, false, false, Ende},      {false, false, true, Ende},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(testing::Message() << f.eingeloggt << f.restart << f.meldung);
        QVMainUmgebung e;
        ASSERT_TRUE(e.starten());
        if (f.eingeloggt)
            QVMain_SetLogin(QStringLiteral("anna"));
        const QString titel = f.meldung ? QStringLiteral("Ende") : QString();
        const QString text = f.meldung ? QStringLiteral("Auf Wiedersehen") : QString();
        QVMain_BeendeSession(titel, text, f.restart);
        ASSERT_TRUE(QVTest_WaitFor([&] { return !e.resets.isEmpty(); }));
        if (f.meldung) {
            CQVMessageBox *box = offeneMeldung();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->TitelText()->QV_Text_Get()->Text_Get(), titel);
            ASSERT_TRUE(QVBoxDriver::klicke(QStringLiteral("MessageBox_bt_OK")));
        }
        switch (f.ergebnis) {
        case Login:
            EXPECT_TRUE(QVTest_WaitFor([&] { return e.srv->Connections() == 2 && e.verbunden(); }, 8000));
            EXPECT_FALSE(e.m->Beenden());
            EXPECT_EQ(QVMain_Login(), QString());
            break;
        case Willkommen:
            EXPECT_TRUE(QVTest_WaitFor([&] { return e.m->WillkommenBox() && e.m->WillkommenBox()->BoxIsVisible(); }));
            EXPECT_EQ(e.srv->Connections(), 1);
            break;
        case Ende:
            EXPECT_TRUE(QVTest_WaitFor([&] { return e.beendet.load() == 1; }));
            break;
        }
        EXPECT_EQ(e.resets.size(), 1);
        if (f.ergebnis != Ende)
            EXPECT_EQ(e.beendet.load(), 0);
    }
}

// Two session ends at the same moment, from two threads, 200 times: one reset
// each time, with the message of one of them, and the login starts again once.
TEST(MainSession, TwoConcurrentEndsResetOnce)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(QVTest_WaitFor([&] { return e.verbunden(); }, 8000));
        QVMain_SetLogin(QStringLiteral("anna"));
        e.resets.clear();
        std::atomic<bool> los{false};
        std::atomic<int> fertig{0};
        const auto ende = [&los, &fertig](const char *t) {
            while (!los.load())
                std::this_thread::yield();
            QVMain_BeendeSession(QString::fromLatin1(t), QString(), true);
            ++fertig;
        };
        std::thread a(ende, "A");
        std::thread b(ende, "B");
        los = true;
        // The ends hand work to the main thread: it serves those hand-overs (and
        // nothing else, so both ends come before any reset) while it waits.
        while (fertig.load() < 2)
            QVTask_ServeMain();
        a.join();
        b.join();
        ASSERT_TRUE(QVTest_WaitFor([&] { return !e.resets.isEmpty() && !e.m->Beenden(); }, 8000))
            << e.resets.join(',').toStdString() << " " << e.m->Beenden() << " " << QVMain_Login().toStdString();
        QVTest_Pump(5);
        ASSERT_EQ(e.resets.size(), 1);
        EXPECT_TRUE(e.resets.first() == QLatin1String("A") || e.resets.first() == QLatin1String("B"));
    }
    // The last end's new login may still be on its way.
    QVTest_WaitFor([&] { return e.srv->Connections() >= 201; }, 8000);
    QVTest_Pump(5);
    EXPECT_EQ(e.srv->Connections(), 201);
    EXPECT_EQ(e.beendet.load(), 0);
}

// A session end reported on the main thread (a command that fails while it
// still works on its controls) never resets inside the caller.
TEST(MainSession, EndOnMainThreadResetsLater)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    QVMain_BeendeSession(QStringLiteral("Fehler"), QString(), true);
    EXPECT_TRUE(e.m->Beenden());
    EXPECT_TRUE(e.resets.isEmpty());
    QVMain_BeendeSession(QStringLiteral("Zweiter"), QString(), true);
    ASSERT_TRUE(QVTest_WaitFor([&] { return !e.resets.isEmpty(); }));
    EXPECT_EQ(e.resets, QStringList{QStringLiteral("Fehler")});
}

// Closing the window: logged in, the question shows and the window stays ("NO"
// changes nothing, "YES" ends the application); connected, the session ends and
// then the application; without a client the window closes at once.
TEST(MainSession, CloseMatrix)
{
    for (const char *antwort : {"NO", "YES"}) {
        SCOPED_TRACE(antwort);
        QVMainUmgebung e;
        ASSERT_TRUE(e.starten());
        QVMain_SetLogin(QStringLiteral("anna"));
        EXPECT_FALSE(e.m->close());
        EXPECT_TRUE(e.m->isVisible());
        CQVMessageBox *box = offeneMeldung();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->TitelText()->QV_Text_Get()->Text_Get(), QVSprache_Text(QStringLiteral("LOGOUT")) + "?");
        ASSERT_TRUE(QVBoxDriver::klicke(QStringLiteral("MessageBox_bt_") + QLatin1String(antwort)));
        if (QLatin1String(antwort) == QLatin1String("NO")) {
            QVTest_Pump(200);
            EXPECT_FALSE(e.m->Beenden());
            EXPECT_TRUE(e.resets.isEmpty());
            EXPECT_EQ(e.beendet.load(), 0);
        } else {
            EXPECT_TRUE(QVTest_WaitFor([&] { return e.beendet.load() == 1; }));
            EXPECT_EQ(e.resets, QStringList{QString()});
        }
    }
    {
        QVMainUmgebung e;
        ASSERT_TRUE(e.starten());
        EXPECT_FALSE(e.m->close());
        EXPECT_TRUE(QVTest_WaitFor([&] { return e.beendet.load() == 1; }));
        EXPECT_EQ(e.resets.size(), 1);
    }
    {
        QVMainUmgebung e;
        TMain &m = e.form(false);
        EXPECT_TRUE(m.close());
        EXPECT_TRUE(e.resets.isEmpty());
    }
}

// The form goes while the logout question and a closing message wait: both
// boxes answer at once, the destruction is bounded and no box is left.
TEST(MainSession, ShutdownWithQuestionAndClosingMessageOpen)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    QVMain_SetLogin(QStringLiteral("anna"));
    e.m->Main_BeendenFrage();
    ASSERT_NE(offeneMeldung(), nullptr);
    QVMain_BeendeSession(QStringLiteral("Ende"), QStringLiteral("Tschüss"), true);
    ASSERT_TRUE(QVTest_WaitFor([&] {
        auto *b = dynamic_cast<CQVMessageBox *>(_QVBox_GetActive());
        return b && b->IsSystemBox();
    }));
    QElapsedTimer t;
    t.start();
    e.m.reset();
    EXPECT_LT(t.elapsed(), 5000);
    QVTest_Pump(50);
    EXPECT_EQ(QVBox_Anzahl(), 0);
    EXPECT_EQ(QVMain_Form(), nullptr);
    EXPECT_TRUE(Main_Beenden());
}

// A signal ends the application from every state of a session, without asking and
// without waiting for anybody: in a session, with the logout question open, with a
// closing message waiting for its "Ok" and with the welcome box shown.
TEST(MainSession, SignalEndsTheApplicationInEveryState)
{
    enum Zustand { Sitzung, Frage, Meldung, Willkommen };
    struct Fall {
        Zustand zustand;
        const char *name;
    };
    const Fall faelle[] = {{Sitzung, "Sitzung"}, {Frage, "Frage"}, {Meldung, "Meldung"}, {Willkommen, "Willkommen"}};
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVMainUmgebung e;
        ASSERT_TRUE(e.starten());
        if (f.zustand != Willkommen)
            QVMain_SetLogin(QStringLiteral("anna"));
        switch (f.zustand) {
        case Sitzung:
            break;
        case Frage:
            e.m->Main_BeendenFrage();
            ASSERT_NE(offeneMeldung(), nullptr);
            break;
        case Meldung:
            QVMain_BeendeSession(QStringLiteral("Ende"), QStringLiteral("Tschüss"), true);
            ASSERT_TRUE(QVTest_WaitFor([&] {
                auto *b = dynamic_cast<CQVMessageBox *>(_QVBox_GetActive());
                return b && b->IsSystemBox();
            }));
            break;
        case Willkommen:
            QVMain_BeendeSession(QString(), QString(), true);
            ASSERT_TRUE(QVTest_WaitFor([&] { return e.m->WillkommenBox() && e.m->WillkommenBox()->BoxIsVisible(); }));
            break;
        }
        const qsizetype resetsVorher = e.resets.size();
        e.m->SignalEnde(SIGTERM);
        EXPECT_TRUE(QVTest_WaitFor([&] { return e.beendet.load() == 1; }, 8000));
        EXPECT_FALSE(e.m->SessionRestart());
        // Only a session that had not ended yet is reset now.
        EXPECT_EQ(e.resets.size(), resetsVorher + (f.zustand == Sitzung || f.zustand == Frage ? 1 : 0));
        e.m.reset();
        QVTest_Pump(50);
        EXPECT_EQ(QVBox_Anzahl(), 0);
    }
}

// A session end takes the menu's entries and favourite points with it; the
// emergency points stay as they are.
TEST(MainSession, EndKeepsTheEmergencyPoints)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    QVMain_SetLogin(QStringLiteral("anna"));
    const QString nv(QChar(0x9C)), lb(QChar(0x9B));
    const QString notfall = QStringLiteral("N1") + nv + QStringLiteral("Notruf") + lb;
    QVMainMenue_SetSettings(true, true, true);
    QVMainMenue_SetNotVertPkt(notfall);
    QVMainMenue_SetFavVertPkt(QStringLiteral("F1") + nv + QStringLiteral("Lager") + lb);
    QVMain_BeendeSession(QString(), QString(), true);
    ASSERT_TRUE(QVTest_WaitFor([&] { return !e.resets.isEmpty() && !e.m->Beenden() && e.verbunden(); }, 8000));
    const RQVMainMenue_Settings s = QVMainMenue_Settings();
    EXPECT_FALSE(s.Logout);
    EXPECT_FALSE(s.Verteiler);
    EXPECT_FALSE(s.Settings);
    EXPECT_EQ(s.FavVertPkt, QString());
    EXPECT_EQ(s.NotVertPkt, notfall);
    QVMainMenue_SetNotVertPkt(QString());
}
