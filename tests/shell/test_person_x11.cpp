// A person at the main form on the X11 platform, against the fake server: keys
// and clicks come as the platform delivers them (to the focused widget, or to
// the window when nothing has the focus; clicks at a place in the window), with
// pauses between press and release.
#include "QVElementBeschreibung.h"
#include "QVElementTest.h"
#include "QVMainTest.h"

#include "QVAuswahlDaten.h"
#include "UQV.Boxes.Message.h"
#include "UQV.Boxes.Welcome.h"
#include "UQV.Controls.Auswahl.h"
#include "UQV.Controls.Def.h"
#include "UQV.Navi.Menue.Def.h"

#include <QTest>

#include <memory>

namespace {

const QString FELD(QVTCP_Feld);

QByteArray meldung(const QString &optionen, int def_btn)
{
    return qvTest_FunkMsg(QStringLiteral("MELDUNG"),
                          {QStringLiteral("Titel"), QStringLiteral("Text"), optionen, QString::number(def_btn)});
}

QString vomWorker(const QString &name, const QStringList &p)
{
    return qvTest_VomWorker([&] { return QVObjCtrl->TCPFunctions(name, p); });
}

// Window W with a button b and a selection list a (two entries), shown; the
// form active, so that the platform delivers keys and clicks to it.
bool fensterZeigen(QVMainUmgebung &e)
{
    const QStringList b{"W", "BUTTON", "b", "", "Los", "", "", "", "", ""};
    const QStringList a{"W",
                        "AUSWAHL",
                        "a",
                        "",
                        qvAuswahl_Daten({qvAuswahl_KV("A", "Alpha"), qvAuswahl_KV("B", "Beta")}),
                        "ART=LISTE;"};
    if (vomWorker("FENSTER_ERSTELLEN", {"W", "Kunden", ""}) != QLatin1String("OK") ||
        vomWorker("FENSTER_OBJEKTE_ERSTELLEN", {qvTest_Liste(b), qvTest_Liste(a)}) != QLatin1String("OK") ||
        vomWorker("FENSTER_ANZEIGEN", {"W"}) != QLatin1String("OK"))
        return false;
    // The first exchange of a session clears the status, which takes the start panel away.
    QVMain_SetStatus(QString());
    e.m->activateWindow();
    return QVTest_WaitFor([&] { return e.m->isActiveWindow(); }, 2000);
}

// Logged in for the test's time: the next test starts with nobody logged in.
struct Angemeldet {
    Angemeldet() { QVMain_SetLogin(QStringLiteral("anna")); }
    ~Angemeldet() { QVMain_SetLogin(QString()); }
};

template <class T> T *element(QVMainUmgebung &e, const QString &name)
{
    return e.m->findChild<T *>(name);
}

// A character key as itself, other keys by name.
void tippen(const QString &taste)
{
    static const QMap<QString, Qt::Key> namen = {{"Escape", Qt::Key_Escape},
                                                 {"F4", Qt::Key_F4},
                                                 {"Return", Qt::Key_Return},
                                                 {"Space", Qt::Key_Space}};
    if (taste.size() == 1)
        qvTest_Tippen(taste.at(0).toLatin1());
    else
        qvTest_Tippen(namen.value(taste));
}

// The change "OC" "X" from a task, as a person's change elsewhere starts an
// exchange; true once it ended well.
bool aenderungX()
{
    std::atomic<int> ok{-1};
    QVTask_NeuerTask(
        QStringLiteral("test|OC"),
        [&] {
            ok = CTCP_morvat_SendeVorgang::Direkt(*QVTCP_Ctrl(), qvTest_F(QStringLiteral("OC")) + qvTest_F("X"),
                                                  CTCP_morvat_Send_Typ::tstOCDaten);
        },
        nullptr, true, 0);
    return QVTest_WaitFor([&] { return ok.load() >= 0; }, 15000) && ok.load() == 1;
}

bool boxWeg(QPointer<CQVBox> b)
{
    return QVTest_WaitFor([&] { return b.isNull(); }, 3000);
}

} // namespace

// The list has the focus (its row marked by the control's own focus), a box
// takes it and gives it back: the server hears of no choice, whatever the way.
TEST(PersonX11, FocusGivenBackToAListChoosesNothing)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "X11 only";
    enum Weg { MeldungKlick, MeldungReturn, StatusBox };
    struct Fall {
        const char *name;
        Weg weg;
    };
    const Fall faelle[] = {
        {"message box answered by a click", MeldungKlick},
        {"message box answered by Return", MeldungReturn},
        {"status box of a reconnect", StatusBox},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVMainUmgebung e;
        auto nachher = std::make_shared<QByteArray>();
        QVFakeServer &srv = e.server();
        srv.Expect(qvTest_OC("X"));
        if (f.weg != StatusBox)
            srv.Send(meldung(QStringLiteral("OK"), 0)).Expect(qvTest_FunkAntwortMsg("MELDUNG", "OK"));
        srv.Send(qvTest_OCAck()).Do([nachher](QVFakeConn &c) { *nachher = c.Pending(2500); });
        ASSERT_TRUE(e.starten());
        Angemeldet anna;
        ASSERT_TRUE(fensterZeigen(e));
        auto *liste = e.m->findChild<TListView_Wrapper *>("W_a_liste");
        ASSERT_NE(liste, nullptr);
        element<QWidget>(e, "W_b")->setFocus(Qt::TabFocusReason);
        qvTest_Tippen(Qt::Key_Tab);
        ASSERT_TRUE(QVTest_WaitFor([&] { return liste->hasFocus(); }, 5000));
        QVTest_Pump(300);
        if (f.weg == StatusBox) {
            ASSERT_TRUE(aenderungX());
            QVMain_SetStatus(QStringLiteral("Verbindung wird wiederhergestellt..."));
            QVTest_Pump(400);
            ASSERT_FALSE(liste->hasFocus());
            QVMain_SetStatus(QString());
        } else {
            std::atomic<bool> fertig{false};
            std::thread t([&] { fertig = aenderungX(); });
            QPointer<CQVBox> b = QVBoxDriver::warteAufBox(10000);
            ASSERT_NE(b, nullptr);
            QTest::qWait(300);
            if (f.weg == MeldungKlick)
                qvTest_Klicken(b->findChild<CQVButton *>("MessageBox_bt_OK"));
            else
                qvTest_Tippen(Qt::Key_Return);
            QVTest_WaitFor([&] { return fertig.load(); }, 10000);
            t.join();
            ASSERT_TRUE(fertig.load());
        }
        EXPECT_TRUE(QVTest_WaitFor([&] { return liste->hasFocus(); }, 5000));
        ASSERT_TRUE(e.srv->WaitDone(6000)) << e.srv->Errors().join(';').toStdString();
        EXPECT_EQ(QString::fromLatin1(*nachher), QString());
        EXPECT_FALSE(e.srv->Received().contains("W_a"));
        EXPECT_EQ(e.srv->Errors(), QStringList());
    }
}

// While a box is shown, every key is the box's, wherever the focus is: with
// no default button the focus is nowhere; a program may leave it on a button
// of the window under the box. The answer each key gives reaches the server.
TEST(PersonX11, EveryKeyReachesTheShownBox)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "X11 only";
    struct Fall {
        QString optionen; // "HTMLVIEWER": an input box of that format
        int def_btn;
        QStringList tasten;
        QString antwort;
        bool fokusAufFenster;
    };
    const QList<Fall> faelle = {
        {"YESNO", 0, {"j"}, "YES", false},
        {"YESNO", 0, {"y"}, "YES", false},
        {"YESNO", 0, {"n"}, "NO", false},
        {"YESNO", 0, {"Escape", "n"}, "NO", false},
        {"YESNOCANCEL", 0, {"Escape"}, "CANCEL", false},
        {"CANCEL", 0, {"Escape"}, "CANCEL", false},
        {"CANCEL", 0, {"c"}, "CANCEL", false},
        {"CANCEL", 0, {"a"}, "CANCEL", false},
        {"RETRYCANCEL", 0, {"w"}, "RETRY", false},
        {"RETRYCANCEL", 0, {"r"}, "RETRY", false},
        {"RETRYCANCEL", 0, {"F4"}, "CANCEL", false},
        {"ABORT", 0, {"r"}, "RETRY", false},
        {"CUSTOM:BTN1=Eins;BTN2=Zwei;BTN3=Drei;", 0, {"1"}, "BTN1", false},
        {"CUSTOM:BTN1=Eins;BTN2=Zwei;BTN3=Drei;", 0, {"2"}, "BTN2", false},
        {"CUSTOM:BTN1=Eins;BTN3=Drei;", 0, {"3"}, "BTN3", false},
        {"YESNO", 0, {"j"}, "YES", true},
        {"CANCEL", 0, {"Escape"}, "CANCEL", true},
        {"HTMLVIEWER", 0, {"Escape"}, "CANCEL", false},
    };
    QVMainUmgebung e;
    QVFakeServer &srv = e.server();
    srv.Expect(qvTest_OC("X"));
    for (const Fall &f : faelle) {
        if (f.optionen == QLatin1String("HTMLVIEWER"))
            srv.Send(qvTest_FunkMsg("EINGABE", {"Titel", "<p>Bericht</p>", "HTMLVIEWER", "", ""}))
                .Expect(qvTest_FunkAntwortMsg("EINGABE", f.antwort));
        else
            srv.Send(meldung(f.optionen, f.def_btn)).Expect(qvTest_FunkAntwortMsg("MELDUNG", f.antwort));
    }
    srv.Send(qvTest_OCAck());
    ASSERT_TRUE(e.starten());
    Angemeldet anna;
    ASSERT_TRUE(fensterZeigen(e));
    std::atomic<bool> fertig{false};
    std::thread t([&] { fertig = aenderungX(); });
    for (const Fall &f : faelle) {
        SCOPED_TRACE(QString(f.optionen + " " + f.antwort).toStdString());
        QPointer<CQVBox> b = QVBoxDriver::warteAufBox(10000);
        if (!b) {
            ADD_FAILURE() << "no box";
            break;
        }
        QTest::qWait(250);
        if (f.fokusAufFenster) {
            element<QWidget>(e, "W_b")->setFocus(Qt::OtherFocusReason);
            QTest::qWait(250);
            EXPECT_EQ(QApplication::focusWidget(), element<QWidget>(e, "W_b"));
        } else {
            EXPECT_FALSE(QApplication::focusWidget() && b->isAncestorOf(QApplication::focusWidget()) &&
                         qobject_cast<CQVButton *>(QApplication::focusWidget()));
        }
        for (const QString &taste : f.tasten)
            tippen(taste);
        if (!boxWeg(b)) {
            ADD_FAILURE() << "the box is still open";
            if (b)
                b->SetBoxAntwort(f.antwort);
            boxWeg(b);
        }
    }
    QVTest_WaitFor([&] { return fertig.load(); }, 15000);
    t.join();
    EXPECT_TRUE(fertig.load());
    EXPECT_TRUE(e.srv->WaitDone(3000));
    EXPECT_EQ(e.srv->Errors(), QStringList());
}

// The welcome box's button takes a person's click, as it takes Return: the
// next login starts (a new connection to the server with its INIT).
TEST(PersonX11, WelcomeButtonStartsTheLogin)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "X11 only";
    for (const bool mitMaus : {true, false}) {
        SCOPED_TRACE(mitMaus ? "click" : "Return");
        QVMainUmgebung e;
        QVMain_SetLogin(QString());
        ASSERT_TRUE(e.starten());
        e.m->activateWindow();
        ASSERT_TRUE(QVTest_WaitFor([&] { return e.m->isActiveWindow(); }, 5000));
        int back = QVKey_Back;
        QChar c;
        e.m->Main_KeyUp(back, c, {});
        ASSERT_TRUE(QVTest_WaitFor([&] { return e.m->WillkommenBox() && e.m->WillkommenBox()->BoxIsVisible(); }));
        QTest::qWait(300);
        auto *go = e.m->WillkommenBox()->findChild<CQVButton *>("WelcomeBox_bt_GO");
        ASSERT_NE(go, nullptr);
        if (mitMaus)
            qvTest_Klicken(go);
        else
            qvTest_Tippen(Qt::Key_Return);
        EXPECT_TRUE(QVTest_WaitFor([&] { return e.srv->Connections() == 2 && e.verbunden(); }, 8000));
        // What the server has read of the new connection may lag behind the client's state.
        EXPECT_TRUE(QVTest_WaitFor(
            [&] { return e.srv->Received(1).contains(qvTest_Felder({QStringLiteral("INIT"), QStringLiteral("quelvix")})); },
            5000));
        EXPECT_FALSE(e.m->WillkommenBox()->BoxIsVisible());
    }
}

// The button that raised a message box keeps the focus after the answer; Escape
// then opens the main menu, however the box was answered. The key the button
// leaves is acted on once: F5 there reaches the server once.
TEST(PersonX11, EscapeOpensTheMenuAfterABox)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "X11 only";
    struct Fall {
        QString optionen;
        int def_btn;
        QString taste; // empty: a click on the answer's button
        QString antwort;
    };
    const QList<Fall> faelle = {
        {"OK", 0, "", "OK"},
        {"OK", 0, "Return", "OK"},
        {"YESNO", 0, "n", "NO"},
        {"YESNO", 1, "Space", "YES"},
    };
    QVMainUmgebung e;
    QVFakeServer &srv = e.server();
    for (const Fall &f : faelle)
        srv.Expect(qvTest_OC("W_b" + FELD))
            .Send(meldung(f.optionen, f.def_btn))
            .Expect(qvTest_FunkAntwortMsg("MELDUNG", f.antwort))
            .Send(qvTest_OCAck());
    auto nachher = std::make_shared<QByteArray>();
    srv.Expect(qvTest_OC("FENSTER:W:*FTASTE:F5@W_b")).Send(qvTest_OCAck()).Do([nachher](QVFakeConn &c) {
        *nachher = c.Pending(1500);
    });
    ASSERT_TRUE(e.starten());
    Angemeldet anna;
    ASSERT_TRUE(fensterZeigen(e));
    ASSERT_TRUE(QVMainMenue_Button() && QVMainMenue_Button()->isVisible());
    auto *knopf = element<QWidget>(e, "W_b");
    for (const Fall &f : faelle) {
        SCOPED_TRACE(QString(f.optionen + " " + f.antwort).toStdString());
        qvTest_Klicken(knopf);
        QPointer<CQVBox> b = QVBoxDriver::warteAufBox(10000);
        ASSERT_NE(b, nullptr);
        QTest::qWait(250);
        if (f.taste.isEmpty())
            qvTest_Klicken(b->findChild<CQVButton *>("MessageBox_bt_" + f.antwort));
        else
            tippen(f.taste);
        ASSERT_TRUE(boxWeg(b));
        ASSERT_TRUE(QVTest_WaitFor([&] { return QApplication::focusWidget() == knopf; }, 5000));
        QTest::qWait(200);
        qvTest_Tippen(Qt::Key_Escape);
        EXPECT_TRUE(QVTest_WaitFor([] { return QVMainMenue_Sichtbar(); }, 5000));
        // A person looks at the drawer before closing it again.
        QTest::qWait(300);
        qvTest_Tippen(Qt::Key_Escape);
        EXPECT_TRUE(QVTest_WaitFor([] { return !QVMainMenue_Sichtbar(); }, 5000));
        QTest::qWait(300);
    }
    knopf->setFocus(Qt::OtherFocusReason);
    qvTest_Tippen(Qt::Key_F5);
    EXPECT_TRUE(e.srv->WaitDone(5000));
    EXPECT_EQ(QString::fromLatin1(*nachher), QString());
    EXPECT_EQ(e.srv->Errors(), QStringList());
}

namespace {

// Window T with an element of every kind that may take the focus, in this order:
// an input, an input with NOTAB, a multi-line input, a list, a query button, a
// grid with a text, a switch, a button without TAB and one with it, a picture
// that reports clicks.
const QStringList T_STOPPS{"T_e", "T_m", "T_l", "T_q", "T_s", "T_t"};
const QStringList T_ALLE = T_STOPPS + QStringList{"T_n", "T_g", "T_z", "T_b", "T_p"};

bool alleArtenZeigen(QVMainUmgebung &e)
{
    const QString daten = qvAuswahl_Daten({qvAuswahl_KV("A", "Alpha"), qvAuswahl_KV("B", "Beta")});
    const QList<QStringList> elemente{
        {"T", "EINGABE", "e", "", "", ""},
        {"T", "EINGABE", "n", "", "", "", "", "", "", "", "", "NOTAB"},
        {"T", "EINGABE_FELD", "m", "", "", ""},
        {"T", "AUSWAHL", "l", "", daten, "ART=LISTE;"},
        {"T", "AUSWAHL", "q", "", daten, "ART=QUERY;"},
        {"T", "GRID", "g", "", "ROWS=1;COLUMNS=1"},
        {"T", "TEXT", "z", "Zelle", "", "", "", "", ""},
        {"T", "GRID_ENDE", "g_ende"},
        {"T", "SWITCH", "s", "Schalter", "", "", "", "", "0"},
        {"T", "BUTTON", "b", "", "Ohne", "", "", "", "", ""},
        {"T", "BUTTON", "t", "", "Mit", "TAB", "", "", "", ""},
        {"T", "BILD", "p", "IW_QV_RETURN_64", "KLICKBAR"},
    };
    QStringList liste;
    for (const QStringList &el : elemente)
        liste << qvTest_Liste(el);
    if (vomWorker("FENSTER_ERSTELLEN", {"T", "Alle", ""}) != QLatin1String("OK") ||
        vomWorker("FENSTER_OBJEKTE_ERSTELLEN", liste) != QLatin1String("OK") ||
        vomWorker("FENSTER_ANZEIGEN", {"T"}) != QLatin1String("OK"))
        return false;
    QVMain_SetStatus(QString());
    e.m->activateWindow();
    return QVTest_WaitFor([&] { return e.m->isActiveWindow(); }, 2000);
}

QString fokusInT()
{
    QVTest_Pump(200);
    return qvTest_FokusElement(T_ALLE);
}

} // namespace

// Tab visits every stop of the window once per round in the order of making, Shift+Tab
// the other way, from the start and from a click into an input (one that is no stop
// too); moving the focus alone tells the server nothing.
TEST(PersonX11, TabWalksEveryStopOfTheWindowOncePerRound)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "X11 only";
    QVMainUmgebung e;
    QVFakeServer &srv = e.server();
    // Whatever the client sends first, however long the person takes.
    auto zuerst = std::make_shared<QByteArray>();
    srv.Do([zuerst](QVFakeConn &c) { *zuerst = c.Pending(60000); }).Send(qvTest_OCAck());
    ASSERT_TRUE(e.starten());
    Angemeldet anna;
    ASSERT_TRUE(alleArtenZeigen(e));

    QString jetzt = fokusInT();
    EXPECT_TRUE(jetzt.isEmpty() || jetzt == T_STOPPS.first()) << jetzt.toStdString();
    for (const int schritt : {1, -1}) {
        SCOPED_TRACE(schritt > 0 ? "Tab" : "Shift+Tab");
        for (int i = 0; i < T_STOPPS.size() + 2; ++i) {
            const QString erwartet = qvTest_StoppNach(T_STOPPS, jetzt, schritt);
            qvTest_TabTippen(schritt > 0);
            jetzt = fokusInT();
            ASSERT_EQ(jetzt, erwartet) << "step " << i;
        }
    }

    struct Fall {
        const char *geklickt;
        const char *nachTab;
        const char *nachShiftTab;
    };
    for (const Fall &f : {Fall{"T_e", "T_m", "T_t"}, Fall{"T_n", "T_m", "T_e"}, Fall{"T_m", "T_l", "T_e"}}) {
        for (const bool vor : {true, false}) {
            SCOPED_TRACE(std::string(f.geklickt) + (vor ? " Tab" : " Shift+Tab"));
            auto *ein = element<QV_Eingabe>(e, QString::fromLatin1(f.geklickt));
            ASSERT_NE(ein, nullptr);
            qvTest_Klicken(ein->FInputObj);
            ASSERT_EQ(fokusInT(), QString::fromLatin1(f.geklickt));
            qvTest_TabTippen(vor);
            EXPECT_EQ(fokusInT(), QString::fromLatin1(vor ? f.nachTab : f.nachShiftTab));
        }
    }
    EXPECT_EQ(element<QV_Eingabe>(e, "T_m")->QV_Value_Get(), QString());

    // From nowhere (a window shown anew leaves the focus there) and from the button that is
    // no stop, given the focus by the program.
    struct Von {
        const char *name;
        QWidget *fokus;
        const char *nachTab;
        const char *nachShiftTab;
    };
    const Von vonWo[] = {{"nowhere", nullptr, "T_e", "T_t"},
                         {"T_b", element<QWidget>(e, "T_b"), "T_t", "T_s"}};
    for (const Von &v : vonWo) {
        for (const bool vor : {true, false}) {
            SCOPED_TRACE(std::string(v.name) + (vor ? " Tab" : " Shift+Tab"));
            if (QWidget *f = QApplication::focusWidget())
                f->clearFocus();
            if (v.fokus)
                v.fokus->setFocus(Qt::OtherFocusReason);
            ASSERT_EQ(fokusInT(), QString::fromLatin1(v.fokus ? v.name : ""));
            qvTest_TabTippen(vor);
            EXPECT_EQ(fokusInT(), QString::fromLatin1(vor ? v.nachTab : v.nachShiftTab));
        }
    }

    // The next change is the first thing the server hears.
    ASSERT_TRUE(aenderungX());
    ASSERT_TRUE(e.srv->WaitDone(6000)) << e.srv->Errors().join(';').toStdString();
    EXPECT_TRUE(zuerst->contains(qvTest_OC("X"))) << zuerst->toStdString();
    EXPECT_FALSE(zuerst->contains("T_")) << zuerst->toStdString();
    EXPECT_EQ(e.srv->Errors(), QStringList());
}

// A quick tap on a row of the list, its button up again before the focus the press gave
// the list has landed, chooses the row and moves on to the next stop all the same.
TEST(PersonX11, AQuickTapOnAListRowChoosesAndMovesOn)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "X11 only";
    QVMainUmgebung e;
    QVFakeServer &srv = e.server();
    srv.Expect(qvTest_OC("T_l" + FELD + "B" + FELD)).Send(qvTest_OCAck());
    ASSERT_TRUE(e.starten());
    Angemeldet anna;
    ASSERT_TRUE(alleArtenZeigen(e));
    auto *ein = element<QV_Eingabe>(e, "T_e");
    ASSERT_NE(ein, nullptr);
    qvTest_Klicken(ein->FInputObj);
    ASSERT_EQ(fokusInT(), QStringLiteral("T_e"));
    auto *liste = e.m->findChild<TListView_Wrapper *>("T_l_liste");
    ASSERT_NE(liste, nullptr);
    qvTest_Klicken(liste->viewport(), liste->visualRect(liste->model()->index(1, 0)).center(), 5);
    EXPECT_EQ(fokusInT(), qvTest_StoppNach(T_STOPPS, "T_l", 1));
    ASSERT_TRUE(e.srv->WaitDone(6000)) << e.srv->Errors().join(';').toStdString();
    EXPECT_EQ(e.srv->Errors(), QStringList());
}
