#include "QVShellTest.h"

#include "UQV.Navi.Menue.h"
#include "UQV.Utils.h"

#include "QVTestWait.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QChar kNV = QV_LIST_NV;
const QChar kLB = QV_LIST_LB;

QString zeile(const QString &key, const QString &text)
{
    return key + kNV + text + kLB;
}

// One call of the menu action: the key and how the drawer stood at that moment.
struct Aufruf {
    QString key;
    bool sichtbar = true;
    bool offen = true;
    bool logoutZeile = true;
};

// The main form with its navigation bar and the drawer registered as the start-up does.
struct MenueDrawer : ::testing::Test {
    std::unique_ptr<QVShellForm> f;
    CQVMainMenue *menue = nullptr;
    QList<Aufruf> aufrufe;

    void SetUp() override
    {
        f = std::make_unique<QVShellForm>(false);
        f->navi->show();
        f->navi->QV_Resize(1024, -1);
        menue = new CQVMainMenue(f->form.get(), QStringLiteral("quelvix"));
        QVMainMenue_SetActive(menue);
        QVMainMenue_Aktion_Set([this](const QString &key) {
            aufrufe << Aufruf{key, QVMainMenue_Sichtbar(), menue->Offen(), !menue->LogoutTimer()->isHidden()};
        });
        f->form->show();
        f->form->activateWindow();
        QVTest_WaitFor([&] { return f->form->isActiveWindow(); }, 1000);
    }
    void TearDown() override
    {
        delete menue;
        f.reset();
    }

    CQVButton *knopf() const { return f->navi->ObjMenueBT(); }
    // A click on the menu button, as the pointer gives it.
    void druecken() { QTest::mouseClick(knopf(), Qt::LeftButton, {}, knopf()->rect().center()); }
    bool oeffnen()
    {
        druecken();
        return QVTest_WaitFor([&] { return menue->Gezeigt(); });
    }
    bool schliessen()
    {
        druecken();
        return QVTest_WaitFor([&] { return menue->Zu(); });
    }
    QStringList keys() const
    {
        QStringList k;
        CQVAuswahl_Model *m = menue->Liste()->FListView->Model();
        for (int i = 0; i < m->rowCount(); ++i)
            k << m->Zeile(i).Eintrag.Key;
        return k;
    }
};

} // namespace

// The list: the header with the program name, the entries the window offers in
// their fixed order with their images, then the emergency and the favourite
// points exactly as the server sent them.
TEST_F(MenueDrawer, ListTextTable)
{
    const QString kopf = zeile("*AC_HEADER*", "quelvix - Menü");
    const QString logout =
        zeile("LOGOUT", "{*Resources*IMAGES/ICONS/IW_QV_BEENDEN_64.PNG}App/Sitzung beenden");
    const QString vert = zeile("VERTEILER", "{*Resources*IMAGES/ICONS/IP_32_HOUSE_GO.PNG}Hauptmenü");
    const QString conf = zeile("CONFIG", "{*Resources*IMAGES/ICONS/IW_QV_EINSTELLUNGEN_64.PNG}Einstellungen");
    const QString notp = zeile("N1", "Notruf") + zeile("N2", "Wache");
    const QString favp = zeile("F1", "Lager");
    struct Fall {
        bool l, v, s;
        QString n, fav, text;
        QStringList keys;
    };
    const Fall faelle[] = {
        {true,
         true,
         true,
         {},
         {},
         kopf + logout + vert + conf,
         {"*AC_HEADER*", "LOGOUT", "VERTEILER", "CONFIG"}},
        {false, false, true, {}, {}, kopf + conf, {"*AC_HEADER*", "CONFIG"}},
        {true,
         false,
         false,
         notp,
         favp,
         kopf + logout + notp + favp,
         {"*AC_HEADER*", "LOGOUT", "N1", "N2", "F1"}},
        {false, true, false, {}, favp, kopf + vert + favp, {"*AC_HEADER*", "VERTEILER", "F1"}},
    };
    for (const Fall &fall : faelle) {
        SCOPED_TRACE(fall.text.toStdString());
        QVMainMenue_SetSettings(fall.l, fall.v, fall.s);
        QVMainMenue_SetNotVertPkt(fall.n);
        QVMainMenue_SetFavVertPkt(fall.fav);
        EXPECT_EQ(menue->Liste()->QV_Data_Get(), fall.text);
        ASSERT_TRUE(oeffnen());
        EXPECT_EQ(keys(), fall.keys);
        CQVAuswahl_Model *m = menue->Liste()->FListView->Model();
        EXPECT_EQ(m->Zeile(0).Eintrag.Text, QStringLiteral("quelvix - Menü"));
        if (fall.l) {
            EXPECT_EQ(m->Zeile(1).Eintrag.Bild,
                      QStringLiteral("*Resources*IMAGES/ICONS/IW_QV_BEENDEN_64.PNG"));
            EXPECT_EQ(m->Zeile(1).Eintrag.Text, QStringLiteral("App/Sitzung beenden"));
        }
        ASSERT_TRUE(schliessen());
    }
}

// Changes that come within one clock millisecond, one after the other and from
// a worker, all reach the list; the same flags again rebuild nothing.
TEST_F(MenueDrawer, ChangesWithinOneMillisecondAreAllShown)
{
    QVMainMenue_SetSettings(true, false, false);
    const QString fav = zeile("F1", "Lager");
    const QString nots = zeile("N1", "Notruf");
    bool inEinerMs = false;
    for (int versuch = 0; versuch < 2000 && !inEinerMs; ++versuch) {
        QVMainMenue_SettingsReset();
        QVMainMenue_SetSettings(true, false, false);
        const qint64 vorher = QDateTime::currentMSecsSinceEpoch();
        QVMainMenue_SetSettings(true, true, false);
        QVMainMenue_SetFavVertPkt(fav);
        inEinerMs = QDateTime::currentMSecsSinceEpoch() == vorher;
    }
    ASSERT_TRUE(inEinerMs) << "no two changes within one millisecond";
    EXPECT_TRUE(menue->Liste()->QV_Data_Get().contains(QStringLiteral("VERTEILER") + kNV));
    EXPECT_TRUE(menue->Liste()->QV_Data_Get().endsWith(fav));

    std::atomic<bool> fertig{false};
    std::thread t([&] {
        QVMainMenue_SetNotVertPkt(nots);
        QVMainMenue_SetSettings(true, true, true);
        fertig = true;
    });
    ASSERT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }));
    t.join();
    const QString daten = menue->Liste()->QV_Data_Get();
    EXPECT_TRUE(daten.contains(QStringLiteral("CONFIG") + kNV));
    EXPECT_TRUE(daten.endsWith(nots + fav));

    // Nothing changed: the list is not built again (a marker set into it stays).
    menue->Liste()->QV_Data_Set(QStringLiteral("X") + kNV + QStringLiteral("x") + kLB);
    QVMainMenue_SetSettings(true, true, true);
    QVMainMenue_SetFavVertPkt(fav);
    EXPECT_EQ(menue->Liste()->QV_Data_Get(), QStringLiteral("X") + kNV + QStringLiteral("x") + kLB);
    menue->RefreshMenueListe(true);
    EXPECT_EQ(menue->Liste()->QV_Data_Get(), daten);
}

// A chosen entry closes the drawer (menu no longer visible, logout line
// hidden) before the action runs with the entry's key; the same entry chosen
// again runs the action again.
TEST_F(MenueDrawer, ChosenEntryHidesBeforeTheAction)
{
    QVMainMenue_SetSettings(true, true, true);
    QVMainMenue_SetFavVertPkt(zeile("F7", "Lager"));
    const QString keys[] = {"LOGOUT", "CONFIG", "F7", "F7"};
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(oeffnen());
        ASSERT_TRUE(QVMainMenue_UpdateLogoutTimer(QStringLiteral("5 Min.")));
        ASSERT_TRUE(QVMainMenue_Sichtbar());
        aufrufe.clear();
        menue->Liste()->Liste_OnItemSelected(menue->Liste(), key);
        ASSERT_EQ(aufrufe.size(), 1);
        EXPECT_EQ(aufrufe[0].key, key);
        EXPECT_FALSE(aufrufe[0].sichtbar);
        EXPECT_FALSE(aufrufe[0].offen);
        EXPECT_FALSE(aufrufe[0].logoutZeile);
        EXPECT_TRUE(QVTest_WaitFor([&] { return menue->Zu() && menue->isHidden(); }));
    }
    // The header and an empty choice are no entries.
    ASSERT_TRUE(oeffnen());
    aufrufe.clear();
    menue->Liste()->Liste_OnItemSelected(menue->Liste(), QStringLiteral("*AC_HEADER*"));
    EXPECT_TRUE(aufrufe.isEmpty());
    EXPECT_TRUE(menue->Gezeigt());
}

// The drawer is at most the form's width less 50 wide and sits at the form's
// right edge, over the form's whole height; it follows a resized form.
TEST_F(MenueDrawer, WidthTable)
{
    QVMainMenue_SetSettings(true, false, false);
    ASSERT_TRUE(oeffnen());
    struct Fall {
        int form;
        float breite;
    };
    const Fall faelle[] = {{1024, 300}, {400, 300}, {340, 290}, {300, 250}, {120, 70}};
    for (const Fall &fall : faelle) {
        SCOPED_TRACE(fall.form);
        f->form->resize(fall.form, 600);
        QApplication::processEvents();
        EXPECT_EQ(menue->QV_Bounds(), QRectF(fall.form - fall.breite, 0, fall.breite, 600));
        EXPECT_LE(menue->Liste()->QV_Bounds().width(), fall.form - 50);
        EXPECT_EQ(menue->Schatten()->geometry(), QRect(0, 0, fall.form, 600));
    }
    // Closed, nothing of the drawer is left on the form.
    ASSERT_TRUE(schliessen());
    EXPECT_EQ(menue->QV_Bounds().width(), 0);
    EXPECT_TRUE(menue->Schatten()->isHidden());
}

// Each showing starts without a filter, with every entry in view, and puts the
// focus into the search box, which is always there.
TEST_F(MenueDrawer, ShowResetsTheFilterAndTakesTheFocus)
{
    QVMainMenue_SetSettings(true, true, true);
    for (int runde = 0; runde < 2; ++runde) {
        SCOPED_TRACE(runde);
        ASSERT_TRUE(oeffnen());
        CQVAuswahl *l = menue->Liste();
        EXPECT_FALSE(l->isHidden());
        EXPECT_TRUE(l->SucheSichtbar_Get());
        EXPECT_EQ(l->QV_SuchText_Get(), QString());
        EXPECT_EQ(l->FListView->Model()->rowCount(), 4);
        EXPECT_TRUE(QVTest_WaitFor([&] { return l->FSuchEingabe->hasFocus(); }));
        l->FSuchEingabe->setText(QStringLiteral("einst"));
        ASSERT_TRUE(QVTest_WaitFor([&] { return l->FListView->Model()->rowCount() == 1; }));
        ASSERT_TRUE(schliessen());
    }
}

// The menu button opens and closes the drawer; visible counts from the start of
// showing to the start of hiding. Without an entry the button is hidden, the
// drawer stays closed and no remaining time is shown.
TEST_F(MenueDrawer, MasterButtonToggles)
{
    QVMainMenue_SetSettings(true, false, false);
    EXPECT_EQ(menue->GetMasterButton(), knopf());
    EXPECT_FALSE(knopf()->isHidden());
    druecken();
    EXPECT_TRUE(QVMainMenue_Sichtbar());
    EXPECT_FALSE(menue->isHidden());
    // While it slides in, the drawer never reaches past the form's edge and
    // its content keeps one width.
    bool innen = true;
    QSet<qreal> listenBreiten;
    ASSERT_TRUE(QVTest_WaitFor([&] {
        innen = innen && menue->QV_Bounds().right() == 1024 && menue->QV_Bounds().width() <= 300;
        if (!menue->Liste()->isHidden())
            listenBreiten << menue->Liste()->QV_Bounds().width();
        return menue->Gezeigt();
    }));
    EXPECT_TRUE(innen);
    EXPECT_EQ(listenBreiten.size(), 1);
    EXPECT_EQ(menue->QV_Bounds(), QRectF(724, 0, 300, 800));
    druecken();
    EXPECT_FALSE(QVMainMenue_Sichtbar());
    // It slides out from where it stood, over the slide's time.
    EXPECT_EQ(menue->QV_Bounds().width(), 300);
    EXPECT_FALSE(menue->Zu());
    QElapsedTimer uhr;
    uhr.start();
    ASSERT_TRUE(QVTest_WaitFor([&] { return menue->Zu(); }));
    EXPECT_GE(uhr.elapsed(), CQVMainMenue::SlideMs - 20);
    EXPECT_TRUE(menue->isHidden());

    // Turned back half-way, it opens again; the list, shown since the first
    // opening, slides with it at one width.
    druecken();
    ASSERT_TRUE(QVTest_WaitFor([&] { return menue->QV_Bounds().width() > 0; }));
    listenBreiten << menue->Liste()->QV_Bounds().width();
    druecken();
    druecken();
    ASSERT_TRUE(QVTest_WaitFor([&] { return menue->Gezeigt(); }));
    listenBreiten << menue->Liste()->QV_Bounds().width();
    EXPECT_EQ(listenBreiten.size(), 1);
    EXPECT_TRUE(QVMainMenue_Sichtbar());

    QVMainMenue_SetSettings(false, false, false);
    EXPECT_TRUE(knopf()->isHidden());
    EXPECT_EQ(menue->GetMasterButton(), nullptr);
    EXPECT_FALSE(QVMainMenue_Sichtbar());
    ASSERT_TRUE(QVTest_WaitFor([&] { return menue->Zu(); }));
    druecken();
    QVMainMenue_ShowHide_Switch();
    menue->ShowMenue();
    QTest::qWait(CQVMainMenue::SlideMs + 50);
    EXPECT_TRUE(menue->Zu());
    EXPECT_FALSE(QVMainMenue_Sichtbar());
    EXPECT_FALSE(QVMainMenue_UpdateLogoutTimer(QStringLiteral("5 Min.")));
}

// The remaining time stands at the drawer's bottom; closing hides it until the
// next update.
TEST_F(MenueDrawer, LogoutLine)
{
    QVMainMenue_SetSettings(true, false, false);
    ASSERT_TRUE(oeffnen());
    CQVText *z = menue->LogoutTimer();
    EXPECT_TRUE(z->isHidden());
    ASSERT_TRUE(QVMainMenue_UpdateLogoutTimer(QStringLiteral("4:59")));
    EXPECT_FALSE(z->isHidden());
    EXPECT_EQ(z->QV_Text_Get()->Text_Get(), QStringLiteral("Sitzung wird autom. beendet in 4:59"));
    EXPECT_NEAR(z->QV_Bounds().bottom(), menue->QV_Bounds().height(), 5);
    EXPECT_LE(menue->Liste()->QV_Bounds().bottom(), z->QV_Bounds().top());
    ASSERT_TRUE(schliessen());
    EXPECT_TRUE(z->isHidden());
    ASSERT_TRUE(oeffnen());
    EXPECT_TRUE(z->isHidden());
    ASSERT_TRUE(QVMainMenue_UpdateLogoutTimer(QStringLiteral("4:58")));
    EXPECT_FALSE(z->isHidden());
    EXPECT_EQ(z->QV_Text_Get()->Text_Get(), QStringLiteral("Sitzung wird autom. beendet in 4:58"));
}

// A press on the shade beside the drawer closes it.
TEST_F(MenueDrawer, ShadeClosesTheDrawer)
{
    QVMainMenue_SetSettings(false, true, false);
    ASSERT_TRUE(oeffnen());
    QTest::mouseClick(menue->Schatten(), Qt::LeftButton, {}, QPoint(100, 300));
    EXPECT_FALSE(QVMainMenue_Sichtbar());
    EXPECT_TRUE(QVTest_WaitFor([&] { return menue->Zu(); }));
    EXPECT_TRUE(aufrufe.isEmpty());
}

// Without a main form there is no drawer; a freed drawer leaves the facade and
// gives the menu button back (a click then does nothing).
TEST_F(MenueDrawer, CreationAndRelease)
{
    EXPECT_THROW(CQVMainMenue(nullptr), EQV_Exception);
    QVMainMenue_SetSettings(true, false, false);
    druecken();
    EXPECT_TRUE(QVMainMenue_Sichtbar());
    delete menue;
    menue = nullptr;
    EXPECT_EQ(QVMainMenue_Active(), nullptr);
    EXPECT_FALSE(QVMainMenue_Sichtbar());
    EXPECT_TRUE(knopf()->isHidden());
    EXPECT_FALSE(bool(knopf()->FOnButtonClick));
    druecken();
    QTest::qWait(CQVMainMenue::SlideMs + 50);
    EXPECT_FALSE(QVMainMenue_Sichtbar());

    // A form freed with its drawer on it (open and registered) frees the drawer,
    // which leaves the facade.
    auto form2 = std::make_unique<QWidget>();
    form2->resize(500, 400);
    auto *zweiter = new CQVMainMenue(form2.get());
    QVMainMenue_SetActive(zweiter);
    EXPECT_EQ(QVMainMenue_Active(), zweiter);
    form2->show();
    druecken();
    EXPECT_TRUE(QVMainMenue_Sichtbar());
    form2.reset();
    EXPECT_EQ(QVMainMenue_Active(), nullptr);
    EXPECT_FALSE(QVMainMenue_Sichtbar());
}

// HAUPTMENUE on the thread of its transaction: the two point lines stand after
// the fixed entries and the call answers "OK"; another first parameter answers
// nothing and leaves the list as it is.
TEST_F(MenueDrawer, HauptmenueFromAWorker)
{
    QVMainMenue_SetSettings(true, false, true);
    const QString punkte = zeile("P1", "Lager Nord") + zeile("P2", "Tourenplanung");
    struct Fall {
        QStringList p;
        QString antwort;
    };
    const Fall faelle[] = {{{"FAV_VERT_PUNKTE", punkte}, "OK"}, {{"ANDERES", zeile("X", "x")}, ""}};
    for (const Fall &fall : faelle) {
        SCOPED_TRACE(fall.p.join('|').toStdString());
        std::atomic<bool> fertig{false};
        QString antwort;
        std::thread t([&] {
            antwort = QVFunctions_Dispatch(QStringLiteral("HAUPTMENUE"), fall.p);
            fertig = true;
        });
        ASSERT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }));
        t.join();
        EXPECT_EQ(antwort, fall.antwort);
        ASSERT_TRUE(oeffnen());
        EXPECT_EQ(keys(), QStringList({"*AC_HEADER*", "LOGOUT", "CONFIG", "P1", "P2"}));
        ASSERT_TRUE(schliessen());
    }
}

// A person with mouse and keyboard on the X11 platform: press and release
// apart. The menu button opens the drawer with the focus in the search; typing
// narrows the list, Return goes into it and Return chooses; a click on a row
// chooses it; a click beside the open drawer closes it.
TEST_F(MenueDrawer, X11MouseAndKeysWithAPersonsPauses)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 platform";
    const auto klick = [](QWidget *w, QPoint p) {
        QTest::mousePress(w, Qt::LeftButton, {}, p);
        QTest::qWait(80);
        QTest::mouseRelease(w, Qt::LeftButton, {}, p);
        QTest::qWait(60);
    };
    QVMainMenue_SetSettings(true, true, true);
    QTest::qWait(100);
    klick(knopf(), knopf()->rect().center());
    ASSERT_TRUE(QVTest_WaitFor([&] { return menue->Gezeigt(); }));
    CQVAuswahl *l = menue->Liste();
    ASSERT_TRUE(QVTest_WaitFor([&] { return l->FSuchEingabe->hasFocus(); }));
    for (const char c : {'e', 'i', 'n', 's'})
        qvTest_Tippen(c);
    ASSERT_TRUE(QVTest_WaitFor([&] { return l->FListView->Model()->rowCount() == 1; }))
        << l->QV_SuchText_Get().toStdString();
    qvTest_Tippen(Qt::Key_Return);
    ASSERT_TRUE(QVTest_WaitFor([&] { return l->FListView->hasFocus(); }));
    qvTest_Tippen(Qt::Key_Return);
    ASSERT_TRUE(QVTest_WaitFor([&] { return !aufrufe.isEmpty(); }));
    EXPECT_EQ(aufrufe[0].key, QStringLiteral("CONFIG"));
    EXPECT_FALSE(aufrufe[0].sichtbar);
    ASSERT_TRUE(QVTest_WaitFor([&] { return menue->Zu(); }));

    aufrufe.clear();
    klick(knopf(), knopf()->rect().center());
    ASSERT_TRUE(QVTest_WaitFor([&] { return menue->Gezeigt(); }));
    EXPECT_EQ(l->QV_SuchText_Get(), QString());
    ASSERT_EQ(l->FListView->Model()->rowCount(), 4);
    QWidget *vp = l->FListView->viewport();
    klick(vp, l->FListView->visualRect(l->FListView->Model()->index(1)).center());
    ASSERT_TRUE(QVTest_WaitFor([&] { return !aufrufe.isEmpty(); }));
    EXPECT_EQ(aufrufe[0].key, QStringLiteral("LOGOUT"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return menue->Zu(); }));

    aufrufe.clear();
    klick(knopf(), knopf()->rect().center());
    ASSERT_TRUE(QVTest_WaitFor([&] { return menue->Gezeigt(); }));
    // A click on the form beside the drawer lands on the shade and closes it.
    QWidget *ziel = f->form->childAt(QPoint(200, 400));
    ASSERT_EQ(ziel, menue->Schatten());
    klick(ziel, QPoint(200, 400));
    EXPECT_TRUE(QVTest_WaitFor([&] { return menue->Zu(); }));
    EXPECT_TRUE(aufrufe.isEmpty());
}
