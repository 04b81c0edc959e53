#include "QVShellTest.h"

#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.h"

#include "QVTestWait.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

const QChar kNV = QV_LIST_NV;
const QChar kLB = QV_LIST_LB;

struct MainMenueDef : ::testing::Test {
    QVTestMenue menu;
    QWidget button;
    void SetUp() override
    {
        QVMainMenue_Startup();
        QVMainMenue_Button_Set(&button);
        QVMainMenue_SetActive(&menu);
    }
    void TearDown() override { QVMainMenue_Shutdown(); }
};

QString kopf()
{
    return QStringLiteral("*AC_HEADER*") + kNV + QStringLiteral("quelvix - ") + QVSprache_Text("MENUE") + kLB;
}

} // namespace

// The list holds the header, then the enabled entries in their fixed order,
// then the emergency and the favourite points as the server gave them.
TEST_F(MainMenueDef, ListTextOrder)
{
    const QString logout = QStringLiteral("LOGOUT") + kNV +
                           QStringLiteral("{*Resources*IMAGES/ICONS/IW_QV_BEENDEN_64.PNG}") +
                           QVSprache_Text("LOGOUT") + kLB;
    const QString vert = QStringLiteral("VERTEILER") + kNV +
                         QStringLiteral("{*Resources*IMAGES/ICONS/IP_32_HOUSE_GO.PNG}") +
                         QVSprache_Text("VERTEILER") + kLB;
    const QString conf = QStringLiteral("CONFIG") + kNV +
                         QStringLiteral("{*Resources*IMAGES/ICONS/IW_QV_EINSTELLUNGEN_64.PNG}") +
                         QVSprache_Text("SETTINGS") + kLB;
    const QString notp = QStringLiteral("N1") + kNV + QStringLiteral("Not") + kLB;
    const QString favp = QStringLiteral("F1") + kNV + QStringLiteral("Fav") + kLB;
    struct Zeile {
        bool l, v, s;
        QString n, f, erwartet;
    };
    const Zeile zeilen[] = {
        {true, true, true, {}, {}, kopf() + logout + vert + conf},
        {false, true, false, {}, {}, kopf() + vert},
        {true, false, true, notp, favp, kopf() + logout + conf + notp + favp},
        {false, false, true, {}, favp, kopf() + conf + favp},
    };
    for (const Zeile &z : zeilen) {
        RQVMainMenue_Settings s;
        s.Logout = z.l;
        s.Verteiler = z.v;
        s.Settings = z.s;
        s.NotVertPkt = z.n;
        s.FavVertPkt = z.f;
        EXPECT_EQ(QVMainMenue_ListeText(QStringLiteral("quelvix"), s), z.erwartet);
    }
}

// All entries off: no menu button, no master button, the drawer closed, and
// the remaining time is not shown; an entry on brings the button back.
TEST_F(MainMenueDef, FlagsOffHideTheButton)
{
    menu.offen = true;
    QVMainMenue_SetSettings(false, false, false);
    EXPECT_TRUE(button.isHidden());
    EXPECT_EQ(menu.master, nullptr);
    EXPECT_FALSE(menu.offen);
    EXPECT_FALSE(QVMainMenue_UpdateLogoutTimer(QStringLiteral("5 Min.")));
    QVMainMenue_SetSettings(false, false, true);
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(menu.master, &button);
    EXPECT_TRUE(QVMainMenue_UpdateLogoutTimer(QStringLiteral("5 Min.")));
    EXPECT_EQ(menu.logoutZeile, QStringLiteral("5 Min."));
}

// The same flags again change nothing and build nothing; two changes right
// after each other, from a worker, are both in the list.
TEST_F(MainMenueDef, EveryChangeIsShownAndOnlyChangesRebuild)
{
    QVMainMenue_SetSettings(true, false, false);
    const int builds = menu.builds;
    const quint64 stand = QVMainMenue_Settings().Stand;
    QVMainMenue_SetSettings(true, false, false);
    EXPECT_EQ(menu.builds, builds);
    EXPECT_EQ(QVMainMenue_Settings().Stand, stand);

    const QString favp = QStringLiteral("F1") + kNV + QStringLiteral("Fav") + kLB;
    std::atomic<bool> fertig{false};
    std::thread t([&] {
        QVMainMenue_SetSettings(true, true, false);
        QVMainMenue_SetFavVertPkt(favp);
        fertig = true;
    });
    ASSERT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }));
    t.join();
    EXPECT_TRUE(menu.liste.contains(QStringLiteral("VERTEILER") + kNV));
    EXPECT_TRUE(menu.liste.endsWith(favp));
}

// HAUPTMENUE: the two point lists answer "OK"; a missing list answers
// "!FEHLER!" and changes nothing; any other first parameter answers nothing.
TEST_F(MainMenueDef, HauptmenueTable)
{
    QVMainMenue_SetSettings(true, false, false);
    const QString zeilen = QStringLiteral("A") + kNV + "Eins" + kLB + "B" + kNV + "Zwei" + kLB;
    struct Zeile {
        QStringList p;
        QString antwort;
    };
    const Zeile tabelle[] = {
        {{"FAV_VERT_PUNKTE", zeilen}, "OK"},
        {{"NOT_VERT_PUNKTE", "N" + QString(kNV) + "Not" + kLB}, "OK"},
        {{"FAV_VERT_PUNKTE"}, "!FEHLER!"},
        {{"XYZ", "x"}, ""},
        {{}, ""},
    };
    for (const Zeile &z : tabelle) {
        SCOPED_TRACE(z.p.join('|').toStdString());
        EXPECT_EQ(QVFunctions_Dispatch(QStringLiteral("HAUPTMENUE"), z.p), z.antwort);
    }
    const RQVMainMenue_Settings s = QVMainMenue_Settings();
    EXPECT_EQ(s.FavVertPkt, zeilen);
    EXPECT_EQ(menu.liste, kopf() + "LOGOUT" + kNV + "{*Resources*IMAGES/ICONS/IW_QV_BEENDEN_64.PNG}" +
                              QVSprache_Text("LOGOUT") + kLB + "N" + kNV + "Not" + kLB + zeilen);
}
