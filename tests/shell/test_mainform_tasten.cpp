#include "QVMainTest.h"

#include "UQV.Boxes.Message.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Sprache.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <thread>

namespace {

QByteArray oc(const QString &daten)
{
    return qvTest_Msg(qvTest_F(QStringLiteral("OC")) + daten + QVTCP_Feld);
}

QString vomWorker(const QString &name, const QStringList &p)
{
    QString antwort;
    std::atomic<bool> fertig{false};
    std::thread t([&] {
        antwort = QVObjCtrl->TCPFunctions(name, p);
        fertig = true;
    });
    QVTest_WaitFor([&] { return fertig.load(); });
    t.join();
    return antwort;
}

void tasteHoch(TMain &m, int key, QChar c = {}, Qt::KeyboardModifiers mod = {})
{
    m.Main_KeyUp(key, c, mod);
}

} // namespace

// Escape and the back key by state: not logged in, Escape ends the application
// and the back key the session (welcome box); logged in, both ask the question.
TEST(MainKeys, EscapeAndBackByState)
{
    struct Fall {
        int key;
        bool eingeloggt;
        bool frage, ende, willkommen;
    };
    const Fall faelle[] = {
        {QVKey_Escape, false, false, true, false},
        {QVKey_Back, false, false, false, true},
        {QVKey_Escape, true, true, false, false},
        {QVKey_Back, true, true, false, false},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(testing::Message() << f.key << " " << f.eingeloggt);
        QVMainUmgebung e;
        ASSERT_TRUE(e.starten());
        if (f.eingeloggt)
            QVMain_SetLogin(QStringLiteral("anna"));
        tasteHoch(*e.m, f.key);
        if (f.frage) {
            auto *b = dynamic_cast<CQVMessageBox *>(QVBoxDriver::warteAufBox());
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->TitelText()->QV_Text_Get()->Text_Get(), QVSprache_Text(QStringLiteral("LOGOUT")) + "?");
            ASSERT_TRUE(QVBoxDriver::klicke(QStringLiteral("MessageBox_bt_NO")));
            QVTest_Pump(100);
            EXPECT_TRUE(e.resets.isEmpty());
        }
        if (f.ende)
            EXPECT_TRUE(QVTest_WaitFor([&] { return e.beendet.load() == 1; }));
        if (f.willkommen)
            EXPECT_TRUE(
                QVTest_WaitFor([&] { return e.m->WillkommenBox() && e.m->WillkommenBox()->BoxIsVisible(); }));
        if (!f.ende)
            EXPECT_EQ(e.beendet.load(), 0);
    }
}

// F4 with the back button shown sends "BACK" and no function key; F5 and F12
// send the function key for the active window with the focused control's name,
// or nothing after "@".
TEST(MainKeys, FunctionKeysReachTheServer)
{
    QVMainUmgebung e;
    e.server()
        .Expect(oc(QStringLiteral("FENSTER:W1:*NAVI:BACK")))
        .Send(qvTest_Felder({QStringLiteral("Ign")}))
        .Expect(oc(QStringLiteral("FENSTER:W1:*FTASTE:F5@")))
        .Send(qvTest_Felder({QStringLiteral("Ign")}))
        .Expect(oc(QStringLiteral("FENSTER:W1:*FTASTE:F12@")))
        .Send(qvTest_Felder({QStringLiteral("Ign")}));
    ASSERT_TRUE(e.starten());
    ASSERT_EQ(vomWorker(QStringLiteral("FENSTER_ERSTELLEN"), {"W1", "Kunden", ""}), QStringLiteral("OK"));
    ASSERT_EQ(vomWorker(QStringLiteral("FENSTER_ANZEIGEN"), {"W1"}), QStringLiteral("OK"));
    ASSERT_TRUE(e.m->NaviTop()->Back());
    tasteHoch(*e.m, 115);
    tasteHoch(*e.m, 116);
    // A slow exchange shows its progress in the status box, which takes any key: F12 comes after it.
    ASSERT_TRUE(QVTest_WaitFor([&] {
        return e.srv->Received().contains("F5@") && QVObjCtrl->OC_Anzahl() == 0 && !QVBox_StatusSichtbar();
    }));
    tasteHoch(*e.m, 123);
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.srv->Received().contains("F12@"); }))
        << QString::fromLatin1(e.srv->Received().right(200)).toStdString() << " OC:" << QVObjCtrl->OC_Anzahl();
    QVTest_Pump(50);
    EXPECT_EQ(e.srv->Errors(), QStringList());
}

// Ctrl or Shift with "+", "-", "0", Up and Down zoom the active window by a
// step of 0.05 or back to 1, and take the key; without them nothing zooms.
TEST(MainKeys, ZoomKeys)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    ASSERT_EQ(vomWorker(QStringLiteral("FENSTER_ERSTELLEN"), {"W1", "Kunden", ""}), QStringLiteral("OK"));
    ASSERT_EQ(vomWorker(QStringLiteral("FENSTER_ANZEIGEN"), {"W1"}), QStringLiteral("OK"));
    QV_Fenster *w = QVObjCtrl->GetActiveWindow();
    ASSERT_NE(w, nullptr);
    w->FZoom.Enabled = true;
    struct Fall {
        int key;
        QChar c;
        Qt::KeyboardModifiers mod;
        float zoom;
        bool genommen;
    };
    const Fall faelle[] = {
        {0, QLatin1Char('+'), Qt::ControlModifier, 1.05f, true},
        {QVKey_Up, {}, Qt::ShiftModifier, 1.10f, true},
        {0, QLatin1Char('-'), Qt::ControlModifier, 1.05f, true},
        {QVKey_Down, {}, Qt::ControlModifier, 1.00f, true},
        {QVKey_Up, {}, Qt::ControlModifier, 1.05f, true},
        {0, QLatin1Char('0'), Qt::ControlModifier, 1.00f, true},
        {QVKey_Up, {}, {}, 1.00f, false},
        {0, QLatin1Char('+'), {}, 1.00f, false},
    };
    for (const Fall &f : faelle) {
        int key = f.key;
        QChar c = f.c;
        e.m->Main_KeyDown(key, c, f.mod);
        EXPECT_NEAR(w->FZoom.Scale, f.zoom, 0.001);
        EXPECT_EQ(key == 0 && c.isNull(), f.genommen);
    }
}

// Any key while the status box shows an action button runs the action; the
// key goes no further.
TEST(MainStatus, KeyRunsStatusAction)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    QVMain_SetStatus(QString());
    ASSERT_TRUE(e.m->StartPanel()->isHidden());
    int laeufe = 0;
    QVMain_SetStatus(QStringLiteral("Lade"), QStringLiteral("Abbrechen"), [&] { ++laeufe; });
    ASSERT_NE(e.m->StatusBox(), nullptr);
    ASSERT_TRUE(QVBox_StatusSichtbar());
    int key = 0;
    QChar c = QLatin1Char('x');
    e.m->Main_KeyUp(key, c, {});
    EXPECT_EQ(laeufe, 1);
    EXPECT_TRUE(c.isNull());
    EXPECT_FALSE(QVBox_StatusSichtbar());
}

// Where the status goes: the start panel's line while it is shown (an action
// runs at once there), else the status box; an empty status hides both.
TEST(MainStatus, Routing)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    TMain &m = *e.m;
    ASSERT_FALSE(m.StartPanel()->isHidden());
    int laeufe = 0;
    QVMain_SetStatus(QStringLiteral("Verbinde") + QV_LF_SERVER + QStringLiteral("Server"));
    EXPECT_EQ(m.StartStatus()->text(), QStringLiteral("Verbinde\nServer"));
    EXPECT_EQ(m.StatusBox(), nullptr);
    QVMain_SetStatus(QStringLiteral("Mit Aktion"), QStringLiteral("Los"), [&] { ++laeufe; });
    EXPECT_EQ(laeufe, 1);
    QVMain_SetStatus(QString());
    EXPECT_TRUE(m.StartPanel()->isHidden());
    QVMain_SetStatus(QStringLiteral("Lade Daten"));
    ASSERT_NE(m.StatusBox(), nullptr);
    EXPECT_TRUE(QVBox_StatusSichtbar());
    EXPECT_EQ(m.StatusBox()->TitelText()->QV_Text_Get()->Text_Get(), QStringLiteral("Lade Daten"));
    EXPECT_TRUE(m.StartPanel()->isHidden());
    QVMain_SetStatus(QString());
    EXPECT_FALSE(QVBox_StatusSichtbar());
    // While a session ends the start panel comes back and the status box goes.
    QVMain_SetStatus(QStringLiteral("Lade Daten"));
    QVMain_BeendeSession(QString(), QString(), true);
    QVMain_SetStatus(QStringLiteral("Ende"));
    EXPECT_FALSE(m.StartPanel()->isHidden());
    EXPECT_EQ(m.StatusBox(), nullptr);
    // Gone with the box: nothing is covered by it any more.
    EXPECT_FALSE(QVBox_StatusSichtbar());
    EXPECT_EQ(m.StartStatus()->text(), QStringLiteral("Ende"));
}

// The bottom line: the environment texts in their order joined by line breaks,
// then the program and its version; the test environment colours it red.
TEST(MainStatus, BottomLine)
{
    const QString programm = QStringLiteral("quelvix ") + QV_ClientVersion + QStringLiteral(" (64Bit) (");
    struct Fall {
        QString testumgebung, mandant, info;
        QString anfang, farbe;
    };
    // The text carrier shows the line breaks as such.
    const QChar lf = QLatin1Char('\n');
    const Fall faelle[] = {
        {{}, {}, {}, programm, QString()},
        {"QS", {}, {}, QStringLiteral("Testumgebung: QS") + lf + programm, "RGB:220 020 020"},
        {{}, "Mandant 7", "Server B", QStringLiteral("Mandant 7") + lf + "Server B" + lf + programm,
         "RGB:220 020 060"},
        {"QS", "Mandant 7", {}, QStringLiteral("Testumgebung: QS") + lf + "Mandant 7" + lf + programm,
         "RGB:220 020 060"},
    };
    QVMainUmgebung e;
    TMain &m = e.form(false);
    m.UmgebungstextUpdate();
    ASSERT_NE(m.BottomInfo(), nullptr);
    for (const Fall &f : faelle) {
        QVMain_SetTestumgebung(f.testumgebung);
        QVMain_SetTestMandant(f.mandant);
        QVMain_SetUmgebungsInfo(f.info);
        const QString t = m.BottomInfo()->QV_Text_Get()->Text_Get();
        EXPECT_TRUE(t.startsWith(f.anfang)) << t.toStdString();
        EXPECT_TRUE(t.endsWith(QLatin1Char(')')));
        EXPECT_EQ(m.BottomInfo()->QV_Frame_Get()->FuellFarbe_Get(), f.farbe);
        EXPECT_EQ(m.BottomInfo()->QV_Text_Get()->Groesse_Get(), QStringLiteral("0.8"));
    }
    EXPECT_EQ(m.BottomInfo()->objectName(), QStringLiteral("BottomInfo"));
    EXPECT_EQ(m.BottomInfo()->geometry().bottom(), m.height() - 1);
}

// Ten resizes within 200 ms lead to one resize pass, 250 ms after the last;
// a form below 200 x 200 is raised to it.
TEST(MainResize, DebouncedAndAtLeast200)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    int laeufe = 0;
    e.m->nachResize = [&] { ++laeufe; };
    for (int i = 0; i < 10; ++i) {
        e.m->resize(800 + i * 10, 600);
        QVTest_Pump(15);
    }
    QVTest_Pump(150);
    EXPECT_EQ(laeufe, 0);
    EXPECT_TRUE(QVTest_WaitFor([&] { return laeufe == 1; }, 1000));
    QVTest_Pump(400);
    EXPECT_EQ(laeufe, 1);
    e.m->setMinimumSize(0, 0);
    e.m->resize(150, 100);
    ASSERT_TRUE(QVTest_WaitFor([&] { return laeufe == 2; }, 1000));
    EXPECT_GE(e.m->width(), 200);
    EXPECT_GE(e.m->height(), 200);
}

// The virtual keyboard keeps the last bounds of at least 100 high.
TEST(MainResize, KeyboardBounds)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    e.m->Main_Keyboard_Show(QRect(0, 500, 1024, 300));
    EXPECT_EQ(e.m->VKB_LetzteBounds(), QRect(0, 500, 1024, 300));
    e.m->Main_Keyboard_Show(QRect(0, 760, 1024, 40));
    EXPECT_EQ(e.m->VKB_LetzteBounds(), QRect(0, 500, 1024, 300));
    EXPECT_EQ(QVObjCtrl->VKB_Bounds, QRectF(0, 500, 1024, 300));
    e.m->Main_Keyboard_Hide(QRect(0, 760, 1024, 40));
    EXPECT_TRUE(QVTest_WaitFor([&] { return QVObjCtrl->VKB_Bounds.isEmpty(); }, 1000));
}

// The debug panel stays hidden, while the option list follows the categories.
TEST(MainStatus, DebugPanelHiddenOptionsKept)
{
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    EXPECT_TRUE(e.m->DebugPanel()->isHidden());
    EXPECT_EQ(e.m->DebugAnzeigeSize(), -1);
    e.m->DebugOptionsUpdate(CQVDebug_Option{QStringLiteral("OC"), QStringLiteral("Änderungen"), true});
    e.m->DebugOptionsUpdate(CQVDebug_Option{QStringLiteral("OC"), QStringLiteral("Änderungen"), false});
    QVTest_Pump(20);
    QListWidgetItem *oc = nullptr;
    int anzahl = 0;
    for (int i = 0; i < e.m->DebugOptionen()->count(); ++i)
        if (e.m->DebugOptionen()->item(i)->data(Qt::UserRole).toString() == QLatin1String("OC"))
            oc = e.m->DebugOptionen()->item(i), ++anzahl;
    ASSERT_EQ(anzahl, 1);
    EXPECT_EQ(oc->checkState(), Qt::Unchecked);
    e.m->DebugLogWrite(QStringLiteral("OC"), QStringLiteral("Zeile"));
    QVTest_Pump(20);
    EXPECT_TRUE(e.m->DebugMemo()->toPlainText().isEmpty());
}

// Escape pressed and released by a person on the X11 platform, not logged in,
// ends the application; a key while the start-up runs does nothing.
TEST(MainKeysX11, EscapeWithPauses)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "X11 only";
    QVMainUmgebung e;
    // Nobody logged in, whatever the tests before left.
    QVMain_SetLogin(QString());
    ASSERT_TRUE(e.starten());
    e.m->activateWindow();
    ASSERT_TRUE(QVTest_WaitFor([&] { return e.m->isActiveWindow(); }, 5000));
    // A person presses the key once the window has settled, where the focus then is.
    QTest::qWait(300);
    QWidget *ziel = QApplication::focusWidget() ? QApplication::focusWidget() : e.m.get();
    QTest::keyPress(ziel, Qt::Key_Escape);
    QTest::qWait(80);
    EXPECT_EQ(e.beendet.load(), 0);
    QTest::keyRelease(ziel, Qt::Key_Escape);
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.beendet.load() == 1; }));
    EXPECT_EQ(e.resets.size(), 1);
}

// Logged in with a window shown: Escape opens and closes the main menu; the
// menu's "VERTEILER" goes to the server for the window, "LOGOUT" asks the
// question; the form going to the background closes the menu.
TEST(MainKeys, EscapeTogglesMenuAndMenuActions)
{
    QVMainUmgebung e;
    e.server()
        .Expect(oc(QStringLiteral("FENSTER:W1:*NAVI:VERTEILER")))
        .Send(qvTest_Felder({QStringLiteral("Ign")}));
    ASSERT_TRUE(e.starten());
    ASSERT_EQ(vomWorker(QStringLiteral("FENSTER_ERSTELLEN"), {"W1", "Kunden", ""}), QStringLiteral("OK"));
    ASSERT_EQ(vomWorker(QStringLiteral("FENSTER_ANZEIGEN"), {"W1"}), QStringLiteral("OK"));
    QVMain_SetLogin(QStringLiteral("anna"));
    ASSERT_TRUE(QVMainMenue_Button() && QVMainMenue_Button()->isVisible());
    tasteHoch(*e.m, QVKey_Escape);
    EXPECT_TRUE(QVTest_WaitFor([] { return QVMainMenue_Sichtbar(); }, 1000));
    tasteHoch(*e.m, QVKey_Escape);
    EXPECT_TRUE(QVTest_WaitFor([] { return !QVMainMenue_Sichtbar(); }, 1000));
    tasteHoch(*e.m, QVKey_Escape);
    ASSERT_TRUE(QVTest_WaitFor([] { return QVMainMenue_Sichtbar(); }, 1000));
    e.m->Main_Deactivate();
    EXPECT_TRUE(QVTest_WaitFor([] { return !QVMainMenue_Sichtbar(); }, 1000));

    EXPECT_TRUE(QVMainMenue_Aktion(QStringLiteral("VERTEILER")));
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.srv->Received().contains("*NAVI:VERTEILER"); }));
    EXPECT_TRUE(QVMainMenue_Aktion(QStringLiteral("LOGOUT")));
    auto *b = dynamic_cast<CQVMessageBox *>(QVBoxDriver::warteAufBox());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->TitelText()->QV_Text_Get()->Text_Get(), QVSprache_Text(QStringLiteral("LOGOUT")) + "?");
    ASSERT_TRUE(QVBoxDriver::klicke(QStringLiteral("MessageBox_bt_NO")));
    QVTest_Pump(50);
    EXPECT_TRUE(e.resets.isEmpty());
    EXPECT_EQ(e.srv->Errors(), QStringList());
}

// Logged in, Escape given by a person on the X11 platform asks the logout
// question; Return on its preset "Nein" keeps the session.
TEST(MainKeysX11, EscapeAsksReturnKeeps)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "X11 only";
    QVMainUmgebung e;
    ASSERT_TRUE(e.starten());
    QVMain_SetLogin(QStringLiteral("anna"));
    e.m->activateWindow();
    QVTest_WaitFor([&] { return e.m->isActiveWindow(); }, 2000);
    qvTest_Tippen(Qt::Key_Escape);
    ASSERT_NE(QVBoxDriver::warteAufBox(), nullptr);
    ASSERT_TRUE(QVTest_WaitFor([] {
        QWidget *w = QApplication::focusWidget();
        return w && w->objectName() == QLatin1String("MessageBox_bt_NO");
    }));
    qvTest_Tippen(Qt::Key_Return);
    ASSERT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 0; }));
    QVTest_Pump(100);
    EXPECT_TRUE(e.resets.isEmpty());
    EXPECT_EQ(e.beendet.load(), 0);
    EXPECT_FALSE(e.m->Beenden());
}
