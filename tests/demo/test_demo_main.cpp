#include "QVDemoForm.h"
#include "QVMainTest.h"

#include "UQV.Boxes.Message.h"
#include "UQV.Controls.Auswahl.h"
#include "UQV.Boxes.Status.h"
#include "UQV.Controls.Def.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.h"
#include "UQV.Utils.Task.h"

#include <QImage>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QChar F2(2);

// The demo's form in a test's working folder, with a poll timer that never polls.
struct DemoMain : QVDemoForm {
    QVMorvatTestUmgebung u;

    DemoMain() : QVDemoForm([](const QString &root) { return QVTest_Home(root); }) {}
    ~DemoMain()
    {
        m.reset();
        QVFunctions_Reset();
        QVMain_LoggerFreigeben();
        QVFile_Shutdown();
        QVTest_Home();
    }
    bool starten()
    {
        return QVDemoForm::starten([this](RQVTCP_morvat_Hooks &h) {
            h.pingTimer = u.konfig.hooks->pingTimer;
            h.tryReconnect = nullptr;
        });
    }

    QV_Fenster *fenster() { return QVObjCtrl->GetActiveWindow(); }
    template <typename T> T *element(const QString &name) { return fenster()->findChild<T *>(name); }
    QString echo() { return element<QV_Text>(QStringLiteral("DEMO_Echo"))->QV_Text_Get()->Text_Get(); }
    bool erhalten(const QString &nachricht) { return demo->Nachrichten().contains(nachricht); }
    // The web view of the window's HTML text: shown unless something lies above it.
    bool htmlSichtbar()
    {
        auto *v = fenster()->findChild<QWebEngineView *>();
        return v && v->isVisible();
    }
};

// The part of w that shows: its rectangle in oben's coordinates, clipped by every
// widget between them and by oben.
QRect sichtbarerTeil(QWidget *w, QWidget *oben)
{
    QRect r(w->mapTo(oben, QPoint(0, 0)), w->size());
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        r &= QRect(p->mapTo(oben, QPoint(0, 0)), p->size());
        if (p == oben)
            break;
    }
    return w->isVisible() ? r : QRect();
}

} // namespace

// The demo as a user sees it: the window under the top bar, the test line at the
// bottom, the elements of every kind; an input and a choice go to the server and
// come back as the echo; the button's message box; the menu and the logout.
TEST(DemoMainForm, WindowInputsMessageMenuLogout)
{
    DemoMain e;
    ASSERT_TRUE(e.starten());
    TMain &m = *e.m;
    EXPECT_EQ(m.NaviTop()->Titel(), QStringLiteral("quelvix-Demo"));
    EXPECT_TRUE(m.NaviTop()->isVisible());
    EXPECT_EQ(m.BottomInfo()
                  ->QV_Text_Get()
                  ->Text_Get()
                  .split(QChar(0x8A))
                  .value(0)
                  .split(QLatin1Char('\n'))
                  .value(0),
              QStringLiteral("Testumgebung: Demo"));
    EXPECT_EQ(m.BottomInfo()->QV_Frame_Get()->FuellFarbe_Get(), QStringLiteral("RGB:220 020 020"));

    // The drawer's pictures lie in the resources folder, delivered by the demo.
    for (const char *n : {"IW_QV_BEENDEN_64.PNG", "IP_32_HOUSE_GO.PNG", "IW_QV_EINSTELLUNGEN_64.PNG"})
        EXPECT_FALSE(
            QImage(QVFile_ResourcesPfad() + QStringLiteral("IMAGES/ICONS/") + QLatin1String(n)).isNull())
            << n;

    // Every element by its component name, of its element class.
    EXPECT_NE(e.element<QV_Text>(QStringLiteral("DEMO_Titel")), nullptr);
    EXPECT_NE(e.element<QV_Text>(QStringLiteral("DEMO_Info")), nullptr);
    EXPECT_NE(e.element<QV_GruppeBox>(QStringLiteral("DEMO_Eingaben")), nullptr);
    for (const char *n : {"DEMO_Name", "DEMO_Betrag", "DEMO_Datum", "DEMO_Passwort", "DEMO_Notiz"})
        EXPECT_NE(e.element<QV_Eingabe>(QString::fromLatin1(n)), nullptr) << n;
    EXPECT_NE(e.element<QV_Auswahl>(QStringLiteral("DEMO_Farbe")), nullptr);
    EXPECT_NE(e.element<QV_Auswahl>(QStringLiteral("DEMO_Stadt")), nullptr);
    EXPECT_NE(e.element<QV_Switch>(QStringLiteral("DEMO_Hinweise")), nullptr);
    EXPECT_NE(e.element<QV_Grid>(QStringLiteral("DEMO_Tabelle")), nullptr);
    for (int i = 1; i <= 12; ++i)
        EXPECT_NE(e.element<QV_Text>(QStringLiteral("DEMO_Zelle%1").arg(i)), nullptr) << i;
    EXPECT_NE(e.element<QV_Button>(QStringLiteral("DEMO_Meldung")), nullptr);
    EXPECT_NE(e.element<QV_Bild>(QStringLiteral("DEMO_Bild")), nullptr);
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.htmlSichtbar(); }, 5000));

    // The status box lies above the HTML text while it shows, and only then (a
    // cleared status first takes the start panel away, as the first acknowledgement does).
    QVMain_SetStatus(QString());
    QVMain_SetStatus(QStringLiteral("Lade Daten"));
    ASSERT_TRUE(QVBox_StatusSichtbar());
    EXPECT_FALSE(e.htmlSichtbar());
    QVMain_SetStatus(QString());
    EXPECT_TRUE(e.htmlSichtbar());

    // "Anna" and Return in the name input.
    auto *name = e.element<QV_Eingabe>(QStringLiteral("DEMO_Name"));
    ASSERT_NE(name, nullptr);
    name->FEdit->setFocus();
    QTest::keyClicks(name->FEdit, QStringLiteral("Anna"));
    QTest::keyClick(name->FEdit, Qt::Key_Return);
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.echo() == QLatin1String("DEMO_Name = Anna"); }, 5000))
        << e.echo().toStdString();
    EXPECT_TRUE(e.erhalten(QStringLiteral("OC") + F2 + "DEMO_Name" + F2 + "Anna" + F2 + F2));

    // A choice in the colour list.
    auto *farbe = e.element<QV_Auswahl>(QStringLiteral("DEMO_Farbe"));
    ASSERT_NE(farbe, nullptr);
    farbe->Liste_OnItemSelected(farbe, QStringLiteral("GRUEN"));
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.echo() == QLatin1String("DEMO_Farbe = GRUEN"); }, 5000));
    EXPECT_TRUE(e.erhalten(QStringLiteral("OC") + F2 + "DEMO_Farbe" + F2 + "GRUEN" + F2 + F2));

    // The button: a message box with one "Ok", its answer echoed.
    auto *knopf = e.element<QV_Button>(QStringLiteral("DEMO_Meldung"));
    ASSERT_NE(knopf, nullptr);
    QTest::mouseClick(knopf, Qt::LeftButton);
    auto *box = dynamic_cast<CQVMessageBox *>(QVBoxDriver::warteAufBox());
    ASSERT_NE(box, nullptr);
    QList<CQVButton *> knoepfe;
    for (CQVButton *b : box->findChildren<CQVButton *>())
        if (b->objectName().startsWith(QLatin1String("MessageBox_bt_")) && b->isVisible())
            knoepfe << b;
    ASSERT_EQ(knoepfe.size(), 1);
    EXPECT_EQ(knoepfe[0]->objectName(), QStringLiteral("MessageBox_bt_OK"));
    EXPECT_FALSE(e.htmlSichtbar());
    // A poll while the box is open is acknowledged and leaves the echo as it was.
    const QString poll = QStringLiteral("*") + F2 + "1" + F2;
    std::atomic<int> quittiert{-1};
    IQVTaskPtr t = QVTask_NeuerTask(
        QStringLiteral("test|Poll"),
        [&] {
            quittiert =
                CTCP_morvat_SendeVorgang::Direkt(*QVTCP_Ctrl(), poll, CTCP_morvat_Send_Typ::tstPing) ? 1 : 0;
        },
        nullptr, true, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return quittiert.load() >= 0; }, 5000));
    EXPECT_EQ(quittiert.load(), 1);
    EXPECT_TRUE(e.erhalten(poll));
    QTest::qWait(100);
    EXPECT_EQ(e.echo(), QStringLiteral("DEMO_Farbe = GRUEN"));
    ASSERT_TRUE(QVBoxDriver::klicke(QStringLiteral("MessageBox_bt_OK")));
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.echo() == QLatin1String("Meldung: OK"); }, 5000));
    EXPECT_TRUE(e.htmlSichtbar());
    EXPECT_TRUE(e.erhalten(QStringLiteral("FUNK") + F2 + "MELDUNG" + F2 + "OK" + F2));

    // Escape opens the drawer; LOGOUT asks; "YES" releases the session and ends the application.
    int key = QVKey_Escape;
    QChar c;
    m.Main_KeyUp(key, c, {});
    ASSERT_TRUE(QVTest_WaitFor([] { return QVMainMenue_Sichtbar(); }, 2000));
    EXPECT_FALSE(e.htmlSichtbar());
    EXPECT_TRUE(QVMainMenue_Aktion(QStringLiteral("LOGOUT")));
    ASSERT_NE(QVBoxDriver::warteAufBox(), nullptr);
    ASSERT_TRUE(QVBoxDriver::klicke(QStringLiteral("MessageBox_bt_YES")));
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.erhalten(QStringLiteral("RELEASE")); }, 5000));
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.beendet.load() == 1; }, 5000));
}

// At 1024 x 768 a person sees, without scrolling and with nothing cut, an input of every
// kind, the list, the query button, the switch, the grid with every row, the button and
// the echo line; the HTML text (as tall as it is) comes after all of them.
TEST(DemoMainForm, FirstViewShowsEveryKindOfElementWhole)
{
    DemoMain e;
    ASSERT_TRUE(e.starten());
    ASSERT_TRUE(QVTest_WaitFor([&] { return e.htmlSichtbar(); }, 5000));
    QTest::qWait(200);
    QV_Fenster *w = e.fenster();
    ASSERT_EQ(e.m->size(), QSize(1024, 768));
    QWidget *view = w->Scrollbox()->viewport();
    ASSERT_EQ(w->ViewportPosition(), QPointF(0, 0));

    QStringList namen{"DEMO_Titel",    "DEMO_Name",    "DEMO_Betrag",  "DEMO_Datum",
                      "DEMO_Passwort", "DEMO_Notiz",   "DEMO_Farbe",   "DEMO_Stadt",
                      "DEMO_Hinweise", "DEMO_Tabelle", "DEMO_Meldung", "DEMO_Echo"};
    for (int i = 1; i <= 12; ++i)
        namen << QStringLiteral("DEMO_Zelle%1").arg(i);
    int unten = 0;
    for (const QString &n : namen) {
        SCOPED_TRACE(n.toStdString());
        auto *el = w->findChild<QWidget *>(n);
        ASSERT_NE(el, nullptr);
        const QRect ganz(el->mapTo(view, QPoint(0, 0)), el->size());
        EXPECT_FALSE(ganz.isEmpty());
        EXPECT_EQ(sichtbarerTeil(el, view), ganz);
        unten = std::max(unten, ganz.bottom());
    }
    auto *html = w->findChild<QV_Text *>(QStringLiteral("DEMO_Info"));
    ASSERT_NE(html, nullptr);
    EXPECT_GT(html->mapTo(view, QPoint(0, 0)).y(), unten);
    EXPECT_GE(html->height(), 500);
}

// The user zooms the demo's window in and back: at 100 % the switch's text, the
// inputs and their prompts and the grid's cells are drawn in the fonts they had
// before, and the grid is as high as before.
TEST(DemoMainForm, ZoomedInAndBackTheWindowLooksAsBefore)
{
    DemoMain e;
    ASSERT_TRUE(e.starten());
    QV_Fenster *w = e.fenster();
    ASSERT_TRUE(w->FZoom.Enabled);
    // Each text with the font it is drawn in.
    std::vector<std::pair<QString, std::function<QFont()>>> texte;
    auto *schalter = e.element<QV_Switch>(QStringLiteral("DEMO_Hinweise"));
    ASSERT_NE(schalter, nullptr);
    texte.emplace_back(QStringLiteral("switch text"), [t = schalter->qvtxt] { return t->QV_ZeichenFont(); });
    for (const char *n : {"DEMO_Name", "DEMO_Betrag", "DEMO_Datum", "DEMO_Passwort"})
        texte.emplace_back(QString::fromLatin1(n),
                           [ed = e.element<QV_Eingabe>(QString::fromLatin1(n))->FEdit] { return ed->font(); });
    for (int i = 1; i <= 12; ++i)
        texte.emplace_back(QStringLiteral("cell %1").arg(i),
                           [t = e.element<QV_Text>(QStringLiteral("DEMO_Zelle%1").arg(i))] { return t->QV_ZeichenFont(); });
    auto *grid = e.element<QV_Grid>(QStringLiteral("DEMO_Tabelle"));
    ASSERT_NE(grid, nullptr);
    auto ruhe = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    ruhe();
    std::vector<QString> vorher;
    for (const auto &t : texte)
        vorher.push_back(t.second().toString());
    const int hoehe = grid->height();

    for (float f : {1.3f, 1.0f, 1.3f, 1.7f, 1.0f}) {
        w->SetZoomFaktor(f);
        ASSERT_FLOAT_EQ(w->FZoom.Scale, f);
        ruhe();
    }
    EXPECT_EQ(w->ZoomStrg()->ZoomText()->QV_Text_Get()->Text_Get(), QStringLiteral("Zoom: 100%"));
    for (size_t i = 0; i < texte.size(); ++i)
        EXPECT_EQ(texte[i].second().toString(), vorher[i]) << texte[i].first.toStdString();
    EXPECT_EQ(grid->height(), hoehe);
}

// ---------------------------------------------------------------------------
// A person with the keyboard on the X11 platform (keys to the focused widget,
// press and release apart).

namespace {

// The demo's tab stops in the order they were made: the inputs, the list, the query
// button, the switch and the button that asks for the keyboard; the grid, the
// picture and the HTML text are none.
const QStringList STOPPS{"DEMO_Name",  "DEMO_Betrag", "DEMO_Datum",    "DEMO_Passwort", "DEMO_Notiz",
                         "DEMO_Farbe", "DEMO_Stadt",  "DEMO_Hinweise", "DEMO_Meldung"};

// The element that holds the keyboard focus ("" for none); the HTML text, the grid
// and the picture count too, so that a focus there shows.
QString fokusElement()
{
    return qvTest_FokusElement(STOPPS + QStringList{"DEMO_Info", "DEMO_Tabelle", "DEMO_Bild"});
}

// The focus once it has settled (a control passes it on to its inner part a little later).
QString fokusNachRuhe()
{
    QVTest_Pump(200);
    return fokusElement();
}

QString stoppNach(const QString &von, int schritte)
{
    return qvTest_StoppNach(STOPPS, von, schritte);
}

struct DemoTastatur : DemoMain {
    // The web engine's first start on a virtual display, under a sanitizer and a loaded
    // machine, takes far longer than on a person's desktop: the waits are generous.
    bool bereit()
    {
        if (!starten() || !QVTest_WaitFor([&] { return htmlSichtbar(); }, 30000))
            return false;
        m->activateWindow();
        // Until the first exchange ends, the start panel lies above the window.
        QWidget *name = eingabeFeld(QStringLiteral("DEMO_Name"));
        return name && QVTest_WaitFor(
                           [&] {
                               const QPoint mitte = name->mapTo(m.get(), name->rect().center());
                               return m->isActiveWindow() && m->childAt(mitte) == name;
                           },
                           30000);
    }
    QStringList ocSeit(qint64 ab)
    {
        QStringList oc;
        for (const QString &n : demo->Nachrichten(ab))
            if (n.startsWith(QLatin1String("OC")))
                oc << n;
        return oc;
    }
    QWidget *eingabeFeld(const QString &name)
    {
        auto *ein = element<QV_Eingabe>(name);
        return ein ? ein->FInputObj : nullptr;
    }
};

// The demo's form shown and active, on the X11 platform only.
struct DemoMainFormX11 : ::testing::Test {
    std::unique_ptr<DemoTastatur> d;
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "X11 only";
        d = std::make_unique<DemoTastatur>();
        ASSERT_TRUE(d->bereit());
    }
};

} // namespace

// From the start, Tab visits every stop once per round in the order they were made,
// Shift+Tab the other way; the HTML text never has the focus, the window (which
// shows them all) does not scroll, and moving the focus tells the server nothing.
TEST_F(DemoMainFormX11, TabAndShiftTabVisitEveryStopOncePerRound)
{
    const qint64 ab = d->demo->AnzahlNachrichten();
    QString jetzt = fokusNachRuhe();
    EXPECT_TRUE(jetzt.isEmpty() || jetzt == STOPPS.first()) << jetzt.toStdString();
    const QPointF oben = d->fenster()->ViewportPosition();
    for (const int schritt : {1, -1}) {
        SCOPED_TRACE(schritt > 0 ? "Tab" : "Shift+Tab");
        for (int i = 0; i < STOPPS.size() + 2; ++i) {
            const QString erwartet = stoppNach(jetzt, schritt);
            qvTest_TabTippen(schritt > 0);
            jetzt = fokusNachRuhe();
            ASSERT_EQ(jetzt, erwartet) << "step " << i;
            EXPECT_EQ(d->fenster()->ViewportPosition(), oben) << jetzt.toStdString();
        }
    }
    EXPECT_EQ(d->element<QV_Eingabe>(QStringLiteral("DEMO_Notiz"))->QV_Value_Get(), QString());
    EXPECT_EQ(d->ocSeit(ab), QStringList());
}

// A click into an input, then Tab or Shift+Tab: the stop after it or before it. Tab
// in the multi-line input moves on like everywhere else and types no tab.
TEST_F(DemoMainFormX11, FromAClickIntoAnInputTabMovesToTheNeighbour)
{
    const qint64 ab = d->demo->AnzahlNachrichten();
    for (const char *n : {"DEMO_Name", "DEMO_Betrag", "DEMO_Datum", "DEMO_Passwort", "DEMO_Notiz"}) {
        const QString name = QString::fromLatin1(n);
        for (const bool vor : {true, false}) {
            SCOPED_TRACE(std::string(n) + (vor ? " Tab" : " Shift+Tab"));
            QWidget *feld = d->eingabeFeld(name);
            ASSERT_NE(feld, nullptr);
            qvTest_Klicken(feld);
            ASSERT_EQ(fokusNachRuhe(), name);
            qvTest_TabTippen(vor);
            EXPECT_EQ(fokusNachRuhe(), stoppNach(name, vor ? 1 : -1));
        }
    }
    EXPECT_EQ(d->element<QV_Eingabe>(QStringLiteral("DEMO_Notiz"))->QV_Value_Get(), QString());
    EXPECT_EQ(d->ocSeit(ab), QStringList());
}

// Return in a single-line input whose check passed reports the value and moves the
// focus to the next stop.
TEST_F(DemoMainFormX11, ReturnInASingleLineInputMovesToTheNextStop)
{
    struct Fall {
        const char *name;
        const char *tippen;
        const char *gesendet;
    };
    const Fall faelle[] = {
        {"DEMO_Name", "Anna", "Anna"},
        {"DEMO_Datum", "01022024", "20240201"},
        {"DEMO_Passwort", "geheim", "geheim"},
        {"DEMO_Betrag", "12", nullptr},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        const QString name = QString::fromLatin1(f.name);
        qvTest_Klicken(d->eingabeFeld(name));
        ASSERT_EQ(fokusNachRuhe(), name);
        const qint64 ab = d->demo->AnzahlNachrichten();
        for (const char *c = f.tippen; *c; ++c)
            qvTest_Tippen(*c);
        qvTest_Tippen(Qt::Key_Return);
        EXPECT_EQ(fokusNachRuhe(), stoppNach(name, 1));
        ASSERT_TRUE(QVTest_WaitFor([&] { return !d->ocSeit(ab).isEmpty(); }, 5000));
        QVTest_Pump(200);
        const QStringList oc = d->ocSeit(ab);
        ASSERT_EQ(oc.size(), 1) << oc.join(QLatin1Char('|')).toStdString();
        if (f.gesendet)
            EXPECT_EQ(oc[0], QStringLiteral("OC") + F2 + name + F2 + QLatin1String(f.gesendet) + F2 + F2);
        else
            EXPECT_TRUE(oc[0].startsWith(QStringLiteral("OC") + F2 + name + F2)) << oc[0].toStdString();
    }
}

// A choice in the list (Return on a marked row, a click on a row) and in the query
// button's popup reports the entry and moves the focus to the next stop.
TEST_F(DemoMainFormX11, AChoiceInAListMovesToTheNextStop)
{
    auto *farbe = d->element<QV_Auswahl>(QStringLiteral("DEMO_Farbe"));
    ASSERT_NE(farbe, nullptr);

    // Return on the row below the one the focus marked.
    qvTest_Klicken(d->eingabeFeld(QStringLiteral("DEMO_Notiz")));
    qvTest_Tippen(Qt::Key_Tab);
    ASSERT_EQ(fokusNachRuhe(), QStringLiteral("DEMO_Farbe"));
    qint64 ab = d->demo->AnzahlNachrichten();
    qvTest_Tippen(Qt::Key_Down);
    qvTest_Tippen(Qt::Key_Return);
    EXPECT_EQ(fokusNachRuhe(), QStringLiteral("DEMO_Stadt"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return !d->ocSeit(ab).isEmpty(); }, 5000));
    QVTest_Pump(200);
    EXPECT_EQ(d->ocSeit(ab), QStringList{QStringLiteral("OC") + F2 + "DEMO_Farbe" + F2 + "GRUEN" + F2 + F2});

    // A click on a row.
    auto *liste = farbe->findChild<TListView_Wrapper *>();
    ASSERT_NE(liste, nullptr);
    ab = d->demo->AnzahlNachrichten();
    qvTest_Klicken(liste->viewport(), liste->visualRect(liste->model()->index(2, 0)).center());
    EXPECT_EQ(fokusNachRuhe(), QStringLiteral("DEMO_Stadt"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return !d->ocSeit(ab).isEmpty(); }, 5000));
    QVTest_Pump(200);
    EXPECT_EQ(d->ocSeit(ab), QStringList{QStringLiteral("OC") + F2 + "DEMO_Farbe" + F2 + "BLAU" + F2 + F2});

    // The query button: Return opens the popup, a click on a row of it chooses; the
    // focus moves on to the switch.
    ASSERT_EQ(fokusElement(), QStringLiteral("DEMO_Stadt"));
    ab = d->demo->AnzahlNachrichten();
    qvTest_Tippen(Qt::Key_Return);
    CQVBox *box = QVBoxDriver::warteAufBox();
    ASSERT_NE(box, nullptr);
    auto *popupListe = box->findChild<TListView_Wrapper *>();
    ASSERT_NE(popupListe, nullptr);
    ASSERT_TRUE(QVTest_WaitFor([&] { return popupListe->isVisible(); }, 2000));
    QVTest_Pump(100);
    qvTest_Klicken(popupListe->viewport(), popupListe->visualRect(popupListe->model()->index(1, 0)).center());
    ASSERT_TRUE(QVTest_WaitFor([&] { return !d->ocSeit(ab).isEmpty(); }, 5000));
    QVTest_Pump(300);
    EXPECT_EQ(fokusElement(), QStringLiteral("DEMO_Hinweise"));
    EXPECT_EQ(d->ocSeit(ab), QStringList{QStringLiteral("OC") + F2 + "DEMO_Stadt" + F2 + "HH" + F2 + F2});
}

// The drawer opened and closed with Escape leaves the focus off the HTML text and
// the window where it was.
TEST_F(DemoMainFormX11, TheMenuDrawerClosedWithEscapeLeavesTheWindowAsItWas)
{
    qvTest_Klicken(d->eingabeFeld(QStringLiteral("DEMO_Notiz")));
    qvTest_Tippen(Qt::Key_Tab);
    ASSERT_EQ(fokusNachRuhe(), QStringLiteral("DEMO_Farbe"));
    const QPointF oben = d->fenster()->ViewportPosition();
    const qint64 ab = d->demo->AnzahlNachrichten();
    qvTest_Tippen(Qt::Key_Escape);
    ASSERT_TRUE(QVTest_WaitFor([] { return QVMainMenue_Sichtbar(); }, 2000));
    QVTest_Pump(500);
    qvTest_Tippen(Qt::Key_Escape);
    ASSERT_TRUE(QVTest_WaitFor([] { return !QVMainMenue_Sichtbar(); }, 2000));
    QVTest_Pump(500);
    EXPECT_NE(fokusElement(), QStringLiteral("DEMO_Info"));
    EXPECT_EQ(d->fenster()->ViewportPosition(), oben);
    EXPECT_EQ(d->ocSeit(ab), QStringList());
}

// The demo's picture reports a click, which comes back as the echo; a click on the
// grid reports nothing.
TEST(DemoMainForm, AClickOnThePictureReachesTheServerOneOnTheGridDoesNot)
{
    DemoMain e;
    ASSERT_TRUE(e.starten());
    const qint64 ab = e.demo->AnzahlNachrichten();
    auto *zelle = e.element<QV_Text>(QStringLiteral("DEMO_Zelle5"));
    ASSERT_NE(zelle, nullptr);
    QTest::mouseClick(zelle, Qt::LeftButton);
    auto *bild = e.element<QV_Bild>(QStringLiteral("DEMO_Bild"));
    ASSERT_NE(bild, nullptr);
    QTest::mouseClick(bild, Qt::LeftButton);
    EXPECT_TRUE(QVTest_WaitFor([&] { return e.echo() == QLatin1String("DEMO_Bild"); }, 5000))
        << e.echo().toStdString();
    QStringList oc;
    for (const QString &n : e.demo->Nachrichten(ab))
        if (n.startsWith(QLatin1String("OC")))
            oc << n;
    EXPECT_EQ(oc, QStringList{QStringLiteral("OC") + F2 + "DEMO_Bild" + F2 + F2});
}
