#include "QVShellTest.h"

#include "UQV.Controls.Vars.h"
#include "UQV.Utils.h"

#include "QVTestWait.h"

#include "UQV.Controls.Eingabe.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Elements per row and the standard width for the form's width; the window
// height between the bar and the bottom line.
TEST(ObjCtrlLayout, CalcDimensionsTable)
{
    QVShellForm f;
    f.navi->QV_SetHeight(44);
    struct Zeile {
        int breite, hoehe;
        int proZeile;
        float stdBreite, fensterHoehe, oben;
    };
    const Zeile zeilen[] = {
        {1024, 800, 2, 350, 732, 47},
        {300, 800, 1, 280, 732, 47},
        {100, 800, 1, 200, 732, 47},
        {1500, 600, 4, 350, 532, 47},
    };
    for (const Zeile &z : zeilen) {
        SCOPED_TRACE(z.breite);
        f.form->resize(z.breite, z.hoehe);
        f.oc->Ctrl_CalcDimensions();
        EXPECT_EQ(f.oc->CtrlsProZeile(), z.proZeile);
        EXPECT_EQ(QVCtrl_ProZeile(), z.proZeile);
        EXPECT_EQ(QVCtrl_StdBreite(), z.stdBreite);
        EXPECT_EQ(QVForm_Breite(), float(z.breite));
        EXPECT_EQ(QVFenster_Hoehe(), z.fensterHoehe);
        EXPECT_EQ(QVFenster_Oben(), z.oben);
    }
}

// Zoom keys step the shown window's factor by 0.05; other values set it (a wide content may shrink).
TEST(ObjCtrlLayout, ZoomSteps)
{
    QVShellForm f;
    ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"Z", "Z", "ZOOM=J;FIXBREITE=2000"}), "OK");
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"Z"}), "OK");
    QV_Fenster *w = f.oc->Window(0);
    f.oc->Window_ChangeZoom(-99);
    EXPECT_FLOAT_EQ(w->FZoom.Scale, 0.95f);
    f.oc->Window_ChangeZoom(-98);
    EXPECT_FLOAT_EQ(w->FZoom.Scale, 1.0f);
    f.oc->Window_ChangeZoom(1.5f);
    EXPECT_FLOAT_EQ(w->FZoom.Scale, 1.5f);
}

// The virtual keyboard makes the shown window's content higher by its height, and gives it back.
TEST(ObjCtrlLayout, VirtualKeyboardExtendsTheContent)
{
    QVShellForm f;
    f.form->show();
    ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"K", "K", ""}), "OK");
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"K"}), "OK");
    QV_Fenster *w = f.oc->Window(0);
    QVTest_Pump(20);
    const double vorher = w->Scrollbox()->ContentSize().height();
    f.oc->VKB_Set(QRect(0, 500, 1024, 300));
    EXPECT_TRUE(QVVKB_Sichtbar());
    EXPECT_EQ(QVVKB_Hoehe(), 300.0f);
    EXPECT_DOUBLE_EQ(w->Scrollbox()->ContentSize().height(), vorher + 300);
    f.oc->VKB_Reset();
    EXPECT_FALSE(QVVKB_Sichtbar());
    EXPECT_EQ(QVVKB_Hoehe(), 0.0f);
    EXPECT_DOUBLE_EQ(w->Scrollbox()->ContentSize().height(), vorher);
}

// A click counts as typing for a while: right after it yes, six seconds later not.
TEST(ObjCtrlLayout, IsUserTypingAfterAClick)
{
    QVShellForm f;
    double jetzt = 1000;
    QU_Zeitmessung_SetTestUhr([&jetzt] { return jetzt; });
    EXPECT_FALSE(f.oc->IsUserTyping());
    auto *knopf = new CQVButton(f.form.get());
    f.oc->SetLastInputControl(knopf);
    EXPECT_TRUE(f.oc->IsUserTyping());
    jetzt += 4;
    EXPECT_TRUE(f.oc->IsUserTyping());
    jetzt += 2;
    EXPECT_FALSE(f.oc->IsUserTyping());
    QU_Zeitmessung_SetTestUhr(nullptr);
}

// The poll asks on its own task, from what the main thread keeps: a value that
// the last input gets meanwhile (here from the server) counts as typing there as
// it would on the main thread, and an input that is gone counts as none.
TEST(ObjCtrlLayout, IsUserTypingOnThePollTaskSeesWhatTheMainThreadKeeps)
{
    QVShellForm f;
    std::atomic<double> jetzt{1000};
    QU_Zeitmessung_SetTestUhr([&jetzt] { return jetzt.load(); });
    const auto ohneUhr = qScopeGuard([] { QU_Zeitmessung_SetTestUhr(nullptr); });
    const auto tipptDort = [&f] {
        bool r = false;
        std::thread t([&] { r = f.oc->IsUserTyping(); });
        t.join();
        return r;
    };
    auto *e = new CQVEingabe(f.form.get());
    e->QV_Value_Set(QStringLiteral("alt"));
    f.oc->SetLastInputControl(e);
    struct Schritt {
        const char *was;
        double sekunden;
        const char *wert; // set on the main thread first; null: none
        bool tippt;
    };
    const Schritt schritte[] = {
        {"right after entering", 0, nullptr, true},
        // The first look after 3 s finds the value unlike the empty one kept at entering.
        {"4 s later: the value is seen", 4, nullptr, true},
        {"2 s after it was seen", 2, nullptr, true},
        {"6 s after it was seen", 4, nullptr, false},
        {"the value changes", 1, "neu", true},
        {"4 s after the change was seen", 4, nullptr, true},
        {"6 s after it", 2, nullptr, false},
    };
    for (const Schritt &s : schritte) {
        SCOPED_TRACE(s.was);
        jetzt = jetzt.load() + s.sekunden;
        if (s.wert)
            e->QV_Value_Set(QString::fromLatin1(s.wert));
        EXPECT_EQ(tipptDort(), s.tippt);
    }
    auto *knopf = new CQVButton(f.form.get());
    f.oc->SetLastInputControl(knopf);
    EXPECT_TRUE(tipptDort());
    delete knopf;
    EXPECT_FALSE(tipptDort());
}

// The remaining session time reaches the menu; the shown window sets the menu's entries.
TEST(ObjCtrlLayout, NaviUpdateFollowsTheWindow)
{
    QVShellSitzung s;
    QVShellForm f;
    s.srv.Silence(10);
    ASSERT_TRUE(s.verbinden());
    QVTestMenue menu;
    QVMainMenue_SetActive(&menu);
    ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"N", "Titel N", "NOMENU;NOCLOSE"}), "OK");
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"N"}), "OK");
    const RQVMainMenue_Settings st = QVMainMenue_Settings();
    EXPECT_TRUE(st.Logout);
    EXPECT_FALSE(st.Verteiler);
    EXPECT_TRUE(st.Settings);
    EXPECT_FALSE(f.navi->Back());
    EXPECT_EQ(f.navi->Titel(), QStringLiteral("Titel N"));
    // The fake poll timer reports 42 seconds left.
    EXPECT_EQ(menu.logoutZeile, QU_DauerText(42, true));
    QVMainMenue_SetActive(nullptr);
}
