#include "QVShellTest.h"

#include "UQV.Controls.Vars.h"
#include "UQV.Debug.h"
#include "UQV.Utils.GUI.h"

#include "QVTestWait.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A window command from a worker thread, as the protocol task gives it.
QString vomWorker(QVShellForm &f, const QString &name, const QStringList &p)
{
    QString antwort;
    std::atomic<bool> fertig{false};
    std::thread t([&] {
        antwort = f.befehl(name, p);
        fertig = true;
    });
    const bool ok = QVTest_WaitFor([&] { return fertig.load(); });
    t.join();
    EXPECT_TRUE(ok);
    return antwort;
}

QStringList fensterNamen(CQVObjCtrl &oc)
{
    QStringList n;
    for (int i = 0; i < oc.Window_Anz(); ++i)
        n << oc.Window(i)->objectName();
    return n;
}

} // namespace

// The window commands' answers, byte for byte as the server reads them, over
// the wire: the server calls each command inside the answer to a change.
TEST(ObjCtrlWindows, AnswerTableOverTheWire)
{
    QVShellSitzung s;
    QVShellForm f;
    struct Zeile {
        QString name;
        QStringList p;
        QString antwort;
    };
    const Zeile zeilen[] = {
        {"FENSTER_ERSTELLEN", {"A", "Titel A", ""}, "OK"},
        {"FENSTER_ERSTELLEN", {"A", "Noch einmal", ""}, "FEHLER:Fenster'A' existiert bereits!"},
        {"FENSTER_ERSTELLEN", {"B"}, QStringLiteral("FEHLER:Ungültige Übergabe")},
        {"FENSTER_ERSTELLEN", {"C", "Titel C"}, "OK"},
        {"FENSTER_ERSTELLEN", {"a", "klein", "NOCLOSE"}, "OK"},
        {"FENSTER_ANZEIGEN", {"X"}, "FEHLER:Fenster 'X' existiert nicht!"},
        {"FENSTER_ANZEIGEN", {"A"}, "OK"},
        {"FENSTER_LOESCHEN", {"X"}, "FEHLER:Fenster 'X' existiert nicht!"},
        {"FENSTER_LOESCHEN", {"C"}, "OK"},
        {"FENSTER_XYZ", {"A"}, "FEHLER:Objekt-Steuerungsbefehl 'FENSTER_XYZ' nicht definiert!"},
        {"OBJEKTCTRL_RESETOCQUEUE", {""}, "OK"},
    };
    s.srv.Expect(qvTest_Msg(qvTest_F("OC") + qvTest_F("X")));
    for (const Zeile &z : zeilen)
        s.srv.Send(qvTest_FunkMsg(z.name, z.p))
            .Expect(qvTest_FunkAntwortMsg(z.name, z.antwort));
    s.srv.Send(qvTest_Msg(qvTest_F("Ign")));
    ASSERT_TRUE(s.verbinden());
    EXPECT_EQ(s.aenderungX(), 1) << s.srv.Errors().join(';').toStdString();
    EXPECT_TRUE(s.srv.WaitDone(1000));
    EXPECT_EQ(s.srv.Errors(), QStringList());
    EXPECT_EQ(fensterNamen(*f.oc), (QStringList{"A", "a"}));
    EXPECT_EQ(f.oc->GetActiveWindowName(), QStringLiteral("A"));
}

// A, B, C; B shown, then deleted: no window is active, the bar is hidden, the
// menu entries are off, and A and C keep their order.
TEST(ObjCtrlWindows, DeletingTheActiveWindow)
{
    QVShellForm f;
    for (const char *n : {"A", "B", "C"})
        ASSERT_EQ(vomWorker(f, "FENSTER_ERSTELLEN", {n, QStringLiteral("Titel ") + n, ""}), "OK");
    ASSERT_EQ(vomWorker(f, "FENSTER_ANZEIGEN", {"B"}), "OK");
    EXPECT_EQ(f.oc->GetActiveWindowName(), QStringLiteral("B"));
    EXPECT_FALSE(f.navi->isHidden());
    EXPECT_EQ(f.navi->Titel(), QStringLiteral("Titel B"));
    const RQVMainMenue_Settings an = QVMainMenue_Settings();
    EXPECT_TRUE(an.Logout && an.Verteiler && an.Settings);
    EXPECT_EQ(QVFenster_Aktuell(), QStringLiteral("B"));

    ASSERT_EQ(vomWorker(f, "FENSTER_LOESCHEN", {"B"}), "OK");
    EXPECT_EQ(f.oc->GetActiveWindowName(), QStringLiteral("- kein aktives Fenster -"));
    EXPECT_TRUE(f.navi->isHidden());
    const RQVMainMenue_Settings aus = QVMainMenue_Settings();
    EXPECT_FALSE(aus.Logout || aus.Verteiler || aus.Settings);
    EXPECT_EQ(fensterNamen(*f.oc), (QStringList{"A", "C"}));
    EXPECT_EQ(QVFenster_Aktuell(), QStringLiteral("-"));
    EXPECT_EQ(QVFenster_Vorher(), QStringLiteral("B"));
}

// A missing window: no window active afterwards and the bar's title says so.
TEST(ObjCtrlWindows, ShowingAMissingWindow)
{
    QVShellForm f;
    ASSERT_EQ(vomWorker(f, "FENSTER_ERSTELLEN", {"A", "T", ""}), "OK");
    ASSERT_EQ(vomWorker(f, "FENSTER_ANZEIGEN", {"A"}), "OK");
    EXPECT_EQ(vomWorker(f, "FENSTER_ANZEIGEN", {"fenster_a"}), "FEHLER:Fenster 'fenster_a' existiert nicht!");
    EXPECT_EQ(f.oc->GetActiveWindow(), nullptr);
    EXPECT_EQ(f.navi->Titel(), QStringLiteral("!FEHLER!"));
    EXPECT_TRUE(f.oc->Window(0)->isHidden());
}

// Reset frees five windows, last first, and leaves the form as at start.
TEST(ObjCtrlWindows, ResetFreesAllLastFirst)
{
    QVShellForm f;
    QStringList frei;
    for (int i = 1; i <= 5; ++i) {
        const QString n = QStringLiteral("W%1").arg(i);
        ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {n, n, ""}), "OK");
        QObject::connect(f.oc->Window(i - 1), &QObject::destroyed, [&frei, n] { frei << n; });
    }
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"W3"}), "OK");
    f.form->setWindowTitle(QStringLiteral("W3"));
    f.oc->Reset();
    EXPECT_EQ(frei, (QStringList{"W5", "W4", "W3", "W2", "W1"}));
    EXPECT_EQ(f.oc->Window_Anz(), 0);
    EXPECT_EQ(f.oc->GetActiveWindow(), nullptr);
    EXPECT_EQ(f.form->windowTitle(), QStringLiteral("quelvix"));
    EXPECT_EQ(QVFenster_Aktuell(), QStringLiteral("-"));
}

// A hidden window keeps its scroll position and focused element; an element
// freed meanwhile is not focused again.
TEST(ObjCtrlWindows, SaveAndRestorePositionAndFocus)
{
    QVShellForm f;
    f.form->show();
    ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"A", "A", ""}), "OK");
    ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"B", "B", ""}), "OK");
    QV_Fenster *a = f.oc->Window(0);
    // A block, the field in a row of its own, a tall block: at 500 the field is in view.
    auto block = [a](const QString &name, int hoehe) {
        auto *b = new CQVFrame();
        b->SetName(name);
        (new QWidget(b))->setGeometry(0, 0, 300, hoehe);
        a->QV_AddChild(b);
        a->ContentFlow()->FlowNeueZeile();
        return b;
    };
    block(QStringLiteral("A_oben"), 600);
    CQVFrame *feld = block(QStringLiteral("A_feld"), 40);
    feld->setFocusPolicy(Qt::StrongFocus);
    block(QStringLiteral("A_unten"), 3000);
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"A"}), "OK");
    QVTest_Pump(50);
    a->ScrollToPoint(0, 500);
    QVTest_Pump(20);
    ASSERT_FLOAT_EQ(float(a->ViewportPosition().y()), 500);
    feld->setFocus();
    QApplication::processEvents();

    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"B"}), "OK");
    EXPECT_TRUE(a->isHidden());
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"A"}), "OK");
    QVTest_Pump(20);
    EXPECT_FLOAT_EQ(float(a->ViewportPosition().y()), 500);
    EXPECT_EQ(QApplication::focusWidget(), feld);

    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"B"}), "OK");
    delete feld;
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"A"}), "OK");
    EXPECT_EQ(a->LastCtrlFocus, nullptr);
    EXPECT_FALSE(a->isAncestorOf(QApplication::focusWidget()));
}

// Elements are found by their exact component name, depth first, only below
// the given parent; the one-argument form searches the active window.
TEST(ObjCtrlWindows, GetObjektByName)
{
    QVShellForm f;
    ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"W", "W", ""}), "OK");
    ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"V", "V", ""}), "OK");
    auto *x = new CQVFrame();
    x->SetName(QStringLiteral("W_x"));
    f.oc->Window(0)->QV_AddChild(x);
    auto *innen = new CQVFrame(x);
    innen->SetName(QStringLiteral("W_innen"));
    EXPECT_EQ(f.oc->GetObjektByName("W_innen", f.oc->Window(0)), innen);
    EXPECT_EQ(f.oc->GetObjektByName("w_innen", f.oc->Window(0)), nullptr);
    EXPECT_EQ(f.oc->GetObjektByName("W_x", f.oc->Window(1)), nullptr);
    EXPECT_EQ(f.oc->GetObjektByName("", f.oc->Window(0)), nullptr);
    EXPECT_EQ(f.oc->GetObjektByName("W_x"), nullptr);
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"W"}), "OK");
    EXPECT_EQ(f.oc->GetObjektByName("W_x"), x);
    EXPECT_EQ(QVGUI_FindeCtrl("W_innen"), innen);
    EXPECT_EQ(QVGUI_FindeCtrl("V_innen"), nullptr);
    EXPECT_EQ(QVGUI_FindeCtrl(""), nullptr);
}

// The window's options, row by row.
TEST(QvFenster, OptionsTable)
{
    QVShellForm f(false);
    struct Zeile {
        const char *opt;
        bool back, logout, menu, settings, topBT, zoom, minReset, fix;
        float fixbreite;
    };
    const Zeile zeilen[] = {
        {"", true, true, true, true, true, false, false, false, 0},
        {"NOCLOSE;ZOOM=J", false, true, true, true, true, true, false, false, 0},
        {"NOLOGOUT;NOMENU;NOSETTINGS;NOTOP", true, false, false, false, false, false, false, false, 0},
        {"ZOOM=X;ZOOM_STARTORIG=N", true, true, true, true, true, false, true, false, 0},
        {"ZOOM=N;ZOOM_STARTORIG=J", true, true, true, true, true, false, false, false, 0},
        {"FIXKOORD;FIXBREITE=800", true, true, true, true, true, false, false, true, 800},
        {"FIXBREITE=abc", true, true, true, true, true, false, false, false, 0},
        {"FIXBREITE=99999999999", true, true, true, true, true, false, false, false, 0},
        {"FIXBREITE=2000000000", true, true, true, true, true, false, false, false, float(QWIDGETSIZE_MAX)},
    };
    for (const Zeile &z : zeilen) {
        SCOPED_TRACE(z.opt);
        QV_Fenster w(QStringLiteral("F"), QStringLiteral("T"), QString::fromLatin1(z.opt));
        EXPECT_EQ(w.F_NaviBack, z.back);
        EXPECT_EQ(w.F_NaviLogout, z.logout);
        EXPECT_EQ(w.F_NaviMenu, z.menu);
        EXPECT_EQ(w.F_NaviSettings, z.settings);
        EXPECT_EQ(w.FShowTopBT, z.topBT);
        EXPECT_EQ(w.FZoom.Enabled, z.zoom);
        EXPECT_EQ(w.FZoom.ResetToMinScale, z.minReset);
        EXPECT_EQ(w.FFix_Koord, z.fix);
        EXPECT_EQ(w.FScrollContentBreite, z.fixbreite);
        // Every window lays its elements out in the flow.
        EXPECT_NE(qobject_cast<CQVContentFlow *>(w.ScrollContent()), nullptr);
        EXPECT_TRUE(w.isHidden());
        EXPECT_EQ(w.parentWidget(), f.form.get());
        EXPECT_EQ(w.TabOrder, 5);
        EXPECT_EQ(w.QV_Margins(), QMarginsF(0, 3, 0, 3));
        EXPECT_TRUE(w.FVKBContentAdd);
        EXPECT_EQ(w.QV_Frame_Get()->FuellFarbe_Get(), QString());
    }
}

// A layout without a size takes the form's width and the window height, at least 100 each.
TEST(QvFenster, PreResizeDefaults)
{
    QVShellForm f(false);
    struct Zeile {
        float formBreite, fensterHoehe, breite, hoehe;
    };
    const Zeile zeilen[] = {{1024, 732, 1024, 732}, {60, 40, 100, 100}};
    for (const Zeile &z : zeilen) {
        QVForm_Breite_Set(z.formBreite);
        QVFenster_Hoehe_Set(z.fensterHoehe);
        QV_Fenster w(QStringLiteral("F"), QStringLiteral("T"), QString());
        w.FQVBase.ResizeBreite = 0;
        w.FQVBase.ResizeHoehe = 0;
        w.QV_PreResize();
        EXPECT_EQ(w.FQVBase.ResizeBreite, z.breite);
        EXPECT_EQ(w.FQVBase.ResizeHoehe, z.hoehe);
    }
}

// Which controls the user may operate, with and without the window check.
TEST(GuiHelper, UsabilityMatrix)
{
    QVShellForm f;
    ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"A", "A", ""}), "OK");
    ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"B", "B", ""}), "OK");
    QV_Fenster *a = f.oc->Window(0);
    QV_Fenster *b = f.oc->Window(1);
    auto *inA = new CQVFrame();
    a->QV_AddChild(inA);
    auto *inB = new CQVFrame();
    b->QV_AddChild(inB);
    // An element named like the bar's buttons is no exception.
    auto *falscherBack = new CQVFrame();
    falscherBack->setObjectName(QStringLiteral("Navi_Back"));
    b->QV_AddChild(falscherBack);
    QWidget *back = f.navi->ObjBackBT();
    QWidget *menue = f.navi->ObjMenueBT();

    struct Fall {
        const char *was;
        QObject *ctrl;
        bool ohne, mit;
    };
    // No window active yet.
    for (const Fall &c : {Fall{"element", inA, true, false}, Fall{"back", back, true, false},
                          Fall{"null", nullptr, false, false}}) {
        SCOPED_TRACE(c.was);
        EXPECT_EQ(QVGUI_CtrlVerwendbar(c.ctrl, false), c.ohne);
        EXPECT_EQ(QVGUI_CtrlVerwendbar(c.ctrl, true), c.mit);
    }
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"B"}), "OK");
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"A"}), "OK");
    for (const Fall &c :
         {Fall{"in the active window", inA, true, true}, Fall{"in the previous window", inB, true, false},
          Fall{"active window", a, true, true}, Fall{"previous window", b, true, false},
          Fall{"back button", back, true, true}, Fall{"menu button", menue, true, true},
          Fall{"element named Navi_Back", falscherBack, true, false}}) {
        SCOPED_TRACE(c.was);
        EXPECT_EQ(QVGUI_CtrlVerwendbar(c.ctrl, false), c.ohne);
        EXPECT_EQ(QVGUI_CtrlVerwendbar(c.ctrl, true), c.mit);
    }
    // The owner search from a part of an element, with the window check.
    auto *teil = new QWidget(inA);
    EXPECT_EQ(CQGUI_Helper::GetOwnerCtrl<CQVFrame>(teil, true), inA);
    auto *teilB = new QWidget(inB);
    EXPECT_EQ(CQGUI_Helper::GetOwnerCtrl<CQVFrame>(teilB, true), nullptr);
    EXPECT_EQ(CQGUI_Helper::GetOwnerCtrl<CQVFrame>(teilB, false), inB);
    // Without an object manager the window is not checked.
    f.oc.reset();
    EXPECT_TRUE(QVGUI_CtrlVerwendbar(inB, true));
}

// The bar: hidden at first, the back button's click and its absence, a long
// title wrapped within its budget.
TEST(NaviTop, EdgeCases)
{
    QVShellForm f(false);
    EXPECT_TRUE(f.navi->isHidden());
    EXPECT_EQ(f.navi->Titel(), QStringLiteral("Navi wird geladen..."));
    EXPECT_EQ(f.navi->ObjBackBT()->objectName(), QStringLiteral("NaviTop_Back"));
    EXPECT_EQ(f.navi->ObjTitel()->objectName(), QStringLiteral("NaviTop_Titel"));
    EXPECT_EQ(f.navi->ObjMenueBT()->objectName(), QStringLiteral("NaviTop_Menue"));
    EXPECT_EQ(QVMainMenue_Button(), f.navi->ObjMenueBT());

    f.navi->ObjBackBT()->BTOnClick(true); // no action set: nothing happens
    QStringList aktionen;
    QVMainMenue_Aktion_Set([&](const QString &k) { aktionen << k; });
    f.navi->ObjBackBT()->BTOnClick(true);
    EXPECT_EQ(aktionen, QStringList{"BACK"});
    QVMainMenue_Aktion_Set(nullptr);

    f.navi->show();
    const float kurz = f.navi->QV_Resize(800, -1);
    const float titelHoehe = float(f.navi->ObjTitel()->QV_Bounds().height());
    f.navi->Back_Set(false);
    EXPECT_TRUE(f.navi->ObjBackBT()->isHidden());
    EXPECT_EQ(f.navi->QV_Resize(800, -1), kurz);
    EXPECT_FLOAT_EQ(float(f.navi->ObjTitel()->QV_Bounds().height()), titelHoehe);

    // A long title wraps within the width less three button widths and five gaps; the bar grows with it.
    f.navi->Titel_Set(QString(60, QLatin1Char('W')) + QStringLiteral(" ") + QString(60, QLatin1Char('W')));
    const float lang = f.navi->QV_Resize(800, -1);
    EXPECT_GT(lang, kurz);
    const float h = f.navi->ObjBackBT()->QV_Resize(300, -1);
    auto *probe = new CQVText(f.form.get());
    probe->QV_SetStyleName(QStringLiteral("NaviTop_Titel"));
    probe->QV_Text_Get()->Text_Set(f.navi->Titel());
    const float budget = QU_Ctrl_InnenBreite(f.navi, 800) - 3 * 3 * h - 5 * 10;
    EXPECT_FLOAT_EQ(lang, std::max(probe->QV_Resize(budget, -1), h) + float(f.navi->QV_Frame_Rand()));
}
