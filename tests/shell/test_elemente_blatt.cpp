#include "QVElementTest.h"

#include "UQV.Controls.Vars.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.GUI.h"

#include "QVAuswahlDaten.h"
#include "QVTestWait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QChar FELD(2);
const QChar SUBFELD(3);

// A description of n entries: window W, the kind, the name, then the given
// entries and empty ones up to n.
QStringList beschr(const QString &art, const QString &name, QStringList rest, int n)
{
    QStringList d{QStringLiteral("W"), art, name};
    d += rest;
    while (d.size() < n)
        d << QString();
    while (d.size() > n)
        d.removeLast();
    return d;
}

using ElementBlatt = QVElementFenster;

// The same with a connected session, so changes reach the fake server.
struct ElementSenden : ElementBlatt {
    QVShellSitzung s;

    bool leer()
    {
        return QVTest_WaitFor([&] { return f.oc->OC_Anzahl() == 0; }, 8000);
    }
    void pruefen()
    {
        ASSERT_TRUE(leer());
        EXPECT_TRUE(s.srv.WaitDone(2000)) << s.srv.Errors().join(';').toStdString();
        EXPECT_EQ(s.srv.Errors(), QStringList());
    }
};

} // namespace

// Which descriptions are long enough for their kind, and where the tooltip
// starts: a short one raises, never reads past its end.
TEST_F(ElementBlatt, ShortDescriptionsTable)
{
    struct Fall {
        QString art;
        int n;
        bool wirft;
        bool tooltip;
    };
    const Fall faelle[] = {
        {"TEXT", 8, true, false},      {"TEXT", 9, false, false},    {"TEXT", 10, false, true},
        {"EINGABE", 5, true, false},   {"EINGABE", 6, false, false}, {"EINGABE", 7, true, false},
        {"EINGABE", 12, false, false}, {"EINGABE", 13, false, true}, {"BUTTON", 9, true, false},
        {"BUTTON", 10, false, false},  {"BUTTON", 11, false, true},
    };
    int lfd = 0;
    for (const Fall &fall : faelle) {
        const QString name = QStringLiteral("e%1").arg(++lfd);
        QStringList d = beschr(fall.art, name, {}, fall.n);
        if (fall.n > 9 && fall.art == QLatin1String("TEXT"))
            d[9] = QStringLiteral("tip");
        if (fall.n > 12 && fall.art == QLatin1String("EINGABE"))
            d[12] = QStringLiteral("tip");
        if (fall.n > 10 && fall.art == QLatin1String("BUTTON"))
            d[10] = QStringLiteral("tip");
        const std::function<CQVCtrl_Base *()> bauen = [&]() -> CQVCtrl_Base * {
            if (fall.art == QLatin1String("TEXT"))
                return new QV_Text(w, d);
            if (fall.art == QLatin1String("EINGABE"))
                return new QV_Eingabe(w, d);
            return new QV_Button(w, d);
        };
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(fall.art).arg(fall.n).toStdString());
        if (fall.wirft) {
            EXPECT_THROW(bauen(), std::out_of_range);
            EXPECT_EQ(f.oc->GetObjektByName(QStringLiteral("W_") + name, w), nullptr);
            continue;
        }
        CQVCtrl_Base *c = bauen();
        EXPECT_EQ(c->objectName(), QStringLiteral("W_") + name);
        EXPECT_EQ(f.oc->GetObjektByName(QStringLiteral("W_") + name, w), c);
        EXPECT_EQ(c->QV_Tooltip_Get()->Text_Get(), fall.tooltip ? QStringLiteral("tip") : QString());
    }
}

// A title takes the style "Titel" and the whole width; TEXT_BREIT centres a
// text over the whole width; a plain text keeps one standard width.
TEST_F(ElementBlatt, TitleAndWideText)
{
    auto *titel = new QV_Text(w, beschr("TITEL", "t", {"Kopf"}, 9));
    auto *breit = new QV_Text(w, beschr("TEXT", "b", {"Mitte", "", "", "", "", "TEXT_BREIT;SINGLE_LINE"}, 9));
    auto *normal = new QV_Text(w, beschr("TEXT", "n", {"Links", "", "", "", "", "HTML"}, 9));
    zeigen();
    EXPECT_TRUE(titel->IsTitel);
    EXPECT_TRUE(titel->IstTextBreit);
    EXPECT_EQ(titel->FQVBase.StyleName, QStringLiteral("Titel"));
    EXPECT_FALSE(breit->IsTitel);
    EXPECT_EQ(breit->QV_Text_Get()->Ausrichtung_Get(), QStringLiteral("C"));
    EXPECT_EQ(breit->QV_Text_Get()->ZeilenBegrenzung_Get(), 1);
    EXPECT_FALSE(breit->HtmlAnzeige());
    EXPECT_TRUE(normal->HtmlAnzeige());
    const float voll = QU_Ctrl_VerfuegbareBreite(titel, 0);
    EXPECT_GT(voll, 2 * QVCtrl_StdBreite());
    EXPECT_FLOAT_EQ(float(titel->QV_Bounds().width()), voll);
    EXPECT_FLOAT_EQ(float(breit->QV_Bounds().width()), voll);
    EXPECT_FLOAT_EQ(float(titel->QV_Bounds().x()), 0);
    EXPECT_LE(float(normal->QV_Bounds().width()), QVCtrl_StdBreite());
}

// The kind and the value choose the input's format: a line break in the value
// makes it multi-line, a password input is one whatever [4] says.
TEST_F(ElementBlatt, InputFormatsTable)
{
    struct Fall {
        QString art, wert, format, erwartet;
    };
    const QString zeilen = QStringLiteral("a") + QChar(0x8A) + QStringLiteral("b");
    const Fall faelle[] = {
        {"EINGABE", "x", "", ""},
        {"EINGABE", zeilen, "", "MEHRZEILIG"},
        {"EINGABE_FELD", "x", "", "MEHRZEILIG"},
        {"EINGABE_PW", "x", "MEHRZEILIG", "PASSWORD"},
        {"EINGABE_PW", zeilen, "ZAHL", "PASSWORD"},
    };
    int lfd = 0;
    for (const Fall &fall : faelle) {
        auto *e = new QV_Eingabe(
            w, beschr(fall.art, QStringLiteral("f%1").arg(++lfd), {fall.wert, fall.format, "x"}, 6));
        EXPECT_EQ(e->QV_Format_Get(), fall.erwartet) << fall.art.toStdString();
        EXPECT_EQ(e->FAnzahlMaxZeichen, 0);
    }
    // Six entries: no prompt, colours, options or tooltip.
    auto *kurz = new QV_Eingabe(w, beschr("EINGABE", "k", {"v", "", "12"}, 6));
    EXPECT_EQ(kurz->FAnzahlMaxZeichen, 12);
    EXPECT_TRUE(kurz->FPrompt.isEmpty());
    EXPECT_TRUE(kurz->FTextFarbe.isEmpty());
    EXPECT_FALSE(kurz->FQueryActive);
    EXPECT_EQ(kurz->focusPolicy(), Qt::StrongFocus);
    auto *lang = new QV_Eingabe(
        w, beschr("EINGABE_FELD", "l",
                  {"v", "", "", "Bitte", "", "255 0 0", "", "",
                   "QUERY=IW_QV_RETURN_64;NOTAB;NoEnterTabOut;MAXZEILEN=3;MaxHoeheImmer", "tip"},
                  13));
    EXPECT_EQ(lang->FPrompt, QStringLiteral("Bitte"));
    EXPECT_EQ(lang->FTextFarbe, QStringLiteral("255 0 0"));
    EXPECT_TRUE(lang->FQueryActive);
    EXPECT_EQ(lang->focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(lang->FNoEnterTabOut);
    EXPECT_EQ(lang->FMaxZeilen, 3);
    EXPECT_TRUE(lang->FMehrzeiligAlwaysMax);
    EXPECT_EQ(lang->QV_Tooltip_Get()->Text_Get(), QStringLiteral("tip"));
}

TEST_F(ElementBlatt, ButtonOptions)
{
    auto *b = new QV_Button(
        w, beschr("BUTTON", "b", {"IW_QV_RETURN_64", "Los", "BILD_RECHTS;BADGE=4;TAB;SINGLE_LINE"}, 10));
    auto *c = new QV_Button(w, beschr("BUTTON", "c", {"", "Nein", ""}, 10));
    EXPECT_EQ(b->QV_Bild_Get()->Ausrichtung_Get(), QStringLiteral("R"));
    EXPECT_EQ(b->QV_Text_Get()->ZeilenBegrenzung_Get(), 1);
    EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(c->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(b->ObjBadge()->isHidden(), false);
    EXPECT_EQ(c->ObjBadge()->isHidden(), true);
}

// A click reports the button's name and nothing else, and the user counts as
// typing; an input reports its value without the characters that frame
// fields, and its query the value after "**QUERY**".
TEST_F(ElementSenden, ButtonInputAndQueryReachTheServer)
{
    auto *b = new QV_Button(w, beschr("BUTTON", "b", {"", "Los", ""}, 10));
    auto *e = new QV_Eingabe(w, beschr("EINGABE", "e", {"alt"}, 6));
    auto *q = new QV_Eingabe(
        w, beschr("EINGABE", "q", {"", "", "", "", "", "", "", "", "QUERY=IW_QV_RETURN_64"}, 12));
    s.srv.Expect(qvTest_OC(QStringLiteral("W_b") + FELD)).Send(qvTest_OCAck());
    s.srv.Expect(qvTest_OC(QStringLiteral("W_e") + FELD + QStringLiteral("ab") + FELD)).Send(qvTest_OCAck());
    // The query button first reports the typed value, then the query.
    s.srv.Expect(qvTest_OC(QStringLiteral("W_q") + FELD + QStringLiteral("such") + FELD))
        .Send(qvTest_OCAck());
    s.srv
        .Expect(qvTest_OC(QStringLiteral("**QUERY**") + FELD + QStringLiteral("W_q") + SUBFELD +
                          QStringLiteral("such") + FELD))
        .Send(qvTest_OCAck());
    ASSERT_TRUE(s.verbinden());
    zeigen();
    EXPECT_FALSE(f.oc->IsUserTyping());
    b->BTOnClick(true);
    EXPECT_TRUE(f.oc->IsUserTyping());
    ASSERT_TRUE(leer());
    e->FEdit->setText(QStringLiteral("a") + FELD + QStringLiteral("b"));
    e->QV_SendValueChanged(e, QStringLiteral("EXIT"));
    ASSERT_TRUE(leer());
    q->FEdit->setText(QStringLiteral("such"));
    q->FQueryButton->BTOnClick(true);
    pruefen();
}

// A button of a window that is no longer shown reports nothing.
TEST_F(ElementSenden, ButtonOfAHiddenWindowSendsNothing)
{
    ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"V", "V", ""}), "OK");
    auto *b = new QV_Button(w, beschr("BUTTON", "b", {"", "Los", ""}, 10));
    ASSERT_TRUE(s.verbinden());
    zeigen();
    ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"V"}), "OK");
    b->BTOnClick(true);
    EXPECT_EQ(f.oc->OC_Anzahl(), 0);
    QVTest_Pump(200);
    EXPECT_FALSE(s.srv.Received().contains("W_b"));
}

// "1" and "J" in any case switch on, everything else off.
TEST_F(ElementBlatt, SwitchValuesTable)
{
    struct Fall {
        QString wert;
        bool an;
    };
    const Fall faelle[] = {{"1", true}, {"J", true}, {"j", true}, {"yes", false}, {"0", false}, {"", false}};
    int lfd = 0;
    for (const Fall &fall : faelle) {
        auto *sw = new QV_Switch(
            w, beschr("SWITCH", QStringLiteral("s%1").arg(++lfd), {"Licht", "", "", "", "", fall.wert}, 9));
        EXPECT_EQ(sw->switch_->IsChecked(), fall.an) << fall.wert.toStdString();
        EXPECT_EQ(sw->last_value, fall.an ? QStringLiteral("1") : QStringLiteral("0"));
    }
    EXPECT_THROW(new QV_Switch(w, beschr("SWITCH", "kurz", {}, 8)), std::out_of_range);
}

// The parts of a switch carry its name and find their element; only the
// switch itself lies in the window's flow, and it takes the next tab number.
TEST_F(ElementBlatt, SwitchParts)
{
    const int tab = w->TabOrder;
    auto *sw = new QV_Switch(w, beschr("SWITCH", "s", {"Licht", "", "", "", "", "1"}, 9));
    EXPECT_EQ(sw->objectName(), QStringLiteral("W_s"));
    EXPECT_EQ(sw->qvtxt->objectName(), QStringLiteral("W_s_txt"));
    EXPECT_EQ(sw->switch_->objectName(), QStringLiteral("W_s_switch"));
    EXPECT_TRUE(sw->qvtxt->InSwitchFeld);
    EXPECT_EQ(sw->qvtxt->parentWidget(), sw);
    EXPECT_EQ(CQGUI_Helper::GetOwnerCtrl<QV_Switch>(sw->switch_, false), sw);
    EXPECT_EQ(CQGUI_Helper::GetOwnerCtrl<QV_Switch>(sw->qvtxt, false), sw);
    EXPECT_EQ(sw->TabOrder, tab + 1);
    EXPECT_EQ(sw->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(sw->switch_->focusPolicy(), Qt::StrongFocus);
    zeigen();
    EXPECT_GE(sw->QV_Bounds().height(), sw->switch_->height());
    EXPECT_FALSE(sw->qvtxt->isHidden());
}

// The knob (44 x 24) lies in a column of max(70, 44 + 10) = 70 right of the
// caption, 5 from the column's start and 4 from the top, and leaves the rest
// of the width to the caption; without a caption it lies 5 from the left. The
// switch is at least 24 + 2 * 4 high, so the knob's glow has 4 on every side
// inside the switch, the only widget that clips it. A zoom projects all of it
// larger onto pixels, and a zoom back leaves it where it was. A switch made
// while the window shows has its knob shown just so.
TEST_F(ElementBlatt, SwitchKnobPlaceTable)
{
    // A switch is made by the server's command, also into the shown window.
    const auto schalter = [&](const QString &name, const QString &text) {
        if (auto *da = w->findChild<QV_Switch *>(QStringLiteral("W_") + name))
            return da;
        const QStringList d = beschr("SWITCH", name, {text, "", "", "", "", "1"}, 9);
        EXPECT_EQ(qvTest_VomWorker([&] { return f.oc->TCPFunctions("OBJEKT_ERSTELLEN", d); }), "OK");
        QVTest_Pump(100);
        return w->findChild<QV_Switch *>(QStringLiteral("W_") + name);
    };
    schalter(QStringLiteral("mit"), QStringLiteral("Licht"));
    schalter(QStringLiteral("ohne"), QString());
    w->FZoom.Enabled = true;
    zeigen();
    struct Fall {
        float zoom;
        QString name;
        QString text;
    };
    const Fall faelle[] = {{1, "mit", "Licht"}, {1, "ohne", ""}, {1, "neu", "Neu"},
                           {2, "mit", "Licht"}, {2, "ohne", ""}, {2, "neu", "Neu"},
                           {1, "mit", "Licht"}, {1, "ohne", ""}, {1, "neu", "Neu"}};
    for (const Fall &fall : faelle) {
        SCOPED_TRACE(testing::Message() << "zoom " << fall.zoom << " " << fall.name.toStdString());
        w->SetZoomFaktor(fall.zoom);
        ASSERT_FLOAT_EQ(w->FZoom.Scale, fall.zoom);
        QV_Switch *sw = schalter(fall.name, fall.text);
        ASSERT_NE(sw, nullptr);
        EXPECT_TRUE(sw->switch_->isVisible());
        const bool beschriftet = !fall.text.isEmpty();
        const QRectF b = sw->QV_Bounds();
        const QMarginsF p = sw->QV_Padding();
        const double x = beschriftet ? b.width() - p.right() - 70 + 5 : p.left() + 5;
        const double y = p.top() + 4;
        const double z = fall.zoom;
        const QRect knopf = sw->switch_->geometry();
        EXPECT_EQ(sw->switch_->parentWidget(), sw);
        EXPECT_NEAR(knopf.x(), x * z, 1);
        EXPECT_NEAR(knopf.y(), y * z, 1);
        EXPECT_NEAR(knopf.width(), 44 * z, 1);
        EXPECT_NEAR(knopf.height(), 24 * z, 1);
        EXPECT_GE(b.height(), 24 + 2 * 4);
        const int rand = int(4 * z);
        EXPECT_TRUE(sw->rect().contains(knopf.adjusted(-rand, -rand, rand, rand)))
            << "switch " << sw->width() << "x" << sw->height() << ", knob at " << knopf.x() << ","
            << knopf.y();
        // With the focus the glow shows on every side of the knob.
        sw->SW_OnExit(sw->switch_);
        const QImage ohneGlow = sw->grab().toImage();
        sw->SW_OnEnter(sw->switch_);
        const QImage mitGlow = sw->grab().toImage();
        sw->SW_OnExit(sw->switch_);
        const QPoint mitte = knopf.center();
        const int d = rand / 2;
        for (const QPoint &at : {QPoint(knopf.left() - d, mitte.y()), QPoint(knopf.right() + d, mitte.y()),
                                 QPoint(mitte.x(), knopf.top() - d), QPoint(mitte.x(), knopf.bottom() + d)})
            EXPECT_NE(mitGlow.pixel(at * mitGlow.devicePixelRatio()),
                      ohneGlow.pixel(at * ohneGlow.devicePixelRatio()))
                << "no glow at " << at.x() << "," << at.y();
        EXPECT_EQ(sw->qvtxt->isHidden(), !beschriftet);
        if (beschriftet) {
            const QRectF t = sw->qvtxt->QV_Bounds();
            EXPECT_NEAR(t.left(), p.left(), 0.01);
            EXPECT_NEAR(t.width(), b.width() - p.left() - p.right() - 70, 0.01);
        }
    }
}

TEST_F(ElementBlatt, SelectionImageAndTextFieldOptions)
{
    auto *a = new QV_Auswahl(
        w, beschr("AUSWAHL", "a", {"", "", "ART=LISTE;FULLSIZE;SnapPopUp;DontSnapPopUp;SucheKeinFokus"}, 6));
    auto *b = new QV_Auswahl(
        w,
        beschr("AUSWAHL", "b", {"", "", "DontSnapPopUp;SnapPopUp;SEARCHLIST;AUTORESET;QUERY_TEXT=Mehr"}, 6));
    EXPECT_EQ(a->FQVAuswahl.AnzeigeArt, TQVAuswahl_AnzeigeArt::Liste);
    EXPECT_TRUE(a->FQVAuswahl.MaxHoehe);
    EXPECT_FALSE(a->FSnap_AuswahlPopUp);
    EXPECT_FALSE(a->FSearchFirstFokus);
    EXPECT_FALSE(a->QV_SearchChanged_Assigned());
    EXPECT_EQ(b->FQVAuswahl.AnzeigeArt, TQVAuswahl_AnzeigeArt::Query);
    EXPECT_TRUE(b->FSnap_AuswahlPopUp);
    EXPECT_TRUE(b->QV_SearchChanged_Assigned());
    EXPECT_TRUE(b->QV_AutoReset_Get());
    EXPECT_EQ(b->FQVAuswahl.QueryText, QStringLiteral("Mehr"));
    EXPECT_THROW(new QV_Auswahl(w, beschr("AUSWAHL", "c", {}, 5)), std::out_of_range);

    auto *i = new QV_Bild(w, beschr("BILD", "i", {"IW_QV_RETURN_64", "NO_TRANSP;SINGLE_LINE"}, 5));
    auto *k = new QV_Bild(w, beschr("BILD", "k", {"IW_QV_RETURN_64", "KLICKBAR"}, 5));
    auto *r = new QV_Bild(w, beschr("BILD", "r", {"IW_QV_RETURN_64", "RKLICK"}, 5));
    EXPECT_FALSE(i->QV_Bild_Get()->Transparent_Get());
    EXPECT_TRUE(i->SingleLine());
    EXPECT_FALSE(i->HitTest());
    EXPECT_FALSE(i->FSendClick);
    EXPECT_TRUE(k->QV_Bild_Get()->Transparent_Get());
    EXPECT_TRUE(k->FSendClick);
    EXPECT_TRUE(k->HitTest());
    EXPECT_EQ(k->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(r->HitTest());
    EXPECT_FALSE(r->FSendClick);
    EXPECT_TRUE(r->FQVBase.SendRKlickToServer);

    auto *t = new QV_TextFeld(w, beschr("TEXT_FELD", "t", {"Viel Text", "", "", "", "", "MAXZEILEN=3"}, 9));
    EXPECT_EQ(t->QV_Text_Get()->ZeilenBegrenzung_Get(), 3);
    EXPECT_EQ(t->QV_Text_Get()->Text_Get(), QStringLiteral("Viel Text"));
}

// Space changes the switch and reports the change; Return reports the value
// even when unchanged; leaving it unchanged reports nothing.
TEST_F(ElementSenden, SwitchKeys)
{
    auto *sw = new QV_Switch(w, beschr("SWITCH", "s", {"Licht", "", "", "", "", "0"}, 9));
    const QString an = QStringLiteral("W_s") + FELD + QStringLiteral("1") + FELD;
    s.srv.Expect(qvTest_OC(an)).Send(qvTest_OCAck());
    s.srv.Expect(qvTest_OC(an)).Send(qvTest_OCAck());
    ASSERT_TRUE(s.verbinden());
    zeigen();
    QTest::keyClick(sw->switch_, Qt::Key_Right);
    EXPECT_TRUE(sw->switch_->IsChecked());
    ASSERT_TRUE(leer());
    // Right while on changes nothing, and a focus loss reports no change.
    QTest::keyClick(sw->switch_, Qt::Key_Right);
    sw->SW_OnExit(sw->switch_);
    EXPECT_EQ(f.oc->OC_Anzahl(), 0);
    QTest::keyClick(sw->switch_, Qt::Key_Return);
    pruefen();
    EXPECT_EQ(sw->last_value, QStringLiteral("1"));
    const QByteArray alles = s.srv.Received();
    EXPECT_EQ(alles.count(QStringLiteral("W_s").toUtf8()), 2);
}

// Space turns a switch off; a click on the knob turns it on again.
TEST_F(ElementSenden, SwitchSpaceAndClick)
{
    auto *sw = new QV_Switch(w, beschr("SWITCH", "s", {"", "", "", "", "", "J"}, 9));
    s.srv.Expect(qvTest_OC(QStringLiteral("W_s") + FELD + QStringLiteral("0") + FELD)).Send(qvTest_OCAck());
    s.srv.Expect(qvTest_OC(QStringLiteral("W_s") + FELD + QStringLiteral("1") + FELD)).Send(qvTest_OCAck());
    ASSERT_TRUE(s.verbinden());
    zeigen();
    EXPECT_TRUE(sw->qvtxt->isHidden());
    QTest::keyClick(sw->switch_, Qt::Key_Space);
    ASSERT_TRUE(leer());
    QTest::mouseClick(sw->switch_, Qt::LeftButton);
    pruefen();
}

// A chosen entry, a search change of a SEARCHLIST and a click on a KLICKBAR
// image reach the server; a click on another image does not.
TEST_F(ElementSenden, SelectionSearchAndImage)
{
    const QString liste = qvAuswahl_Daten({qvAuswahl_KV("A", "Alpha"), qvAuswahl_KV("B", "Beta")});
    auto *a = new QV_Auswahl(w, beschr("AUSWAHL", "a", {"A", liste, "ART=LISTE"}, 6));
    auto *suche = new QV_Auswahl(w, beschr("AUSWAHL", "such", {"", "", "SEARCHLIST"}, 6));
    auto *still = new QV_Bild(w, beschr("BILD", "still", {"IW_QV_RETURN_64", ""}, 5));
    auto *klick = new QV_Bild(w, beschr("BILD", "klick", {"IW_QV_RETURN_64", "KLICKBAR"}, 5));
    s.srv.Expect(qvTest_OC(QStringLiteral("W_a") + FELD + QStringLiteral("B") + FELD)).Send(qvTest_OCAck());
    s.srv
        .Expect(qvTest_OC(QStringLiteral("**ACSEARCH**") + FELD + QStringLiteral("W_such") + SUBFELD +
                          QStringLiteral("abc") + FELD))
        .Send(qvTest_OCAck());
    s.srv.Expect(qvTest_OC(QStringLiteral("W_klick") + FELD)).Send(qvTest_OCAck());
    ASSERT_TRUE(s.verbinden());
    zeigen();
    EXPECT_EQ(a->QV_Value_Get(), QStringLiteral("A"));
    a->Liste_OnItemSelected(a, QStringLiteral("B"));
    ASSERT_TRUE(leer());
    suche->QV_SearchChanged_Melden(QStringLiteral("ab") + FELD + QStringLiteral("c"));
    ASSERT_TRUE(leer());
    QTest::mouseClick(still, Qt::LeftButton);
    EXPECT_EQ(f.oc->OC_Anzahl(), 0);
    QTest::mouseClick(klick, Qt::LeftButton);
    pruefen();
    EXPECT_FALSE(s.srv.Received().contains("W_still"));
}

// Entering an input makes the user count as typing; a text does not.
TEST_F(ElementBlatt, FocusOnAnInputCountsAsTyping)
{
    auto *e = new QV_Eingabe(w, beschr("EINGABE", "e", {"wert"}, 6));
    zeigen();
    f.form->activateWindow();
    if (!QTest::qWaitForWindowActive(f.form.get()))
        GTEST_SKIP() << "the platform activates no window";
    // The activation may give the window's first tab stop the focus: no person's act.
    EXPECT_FALSE(f.oc->IsUserTyping());
    e->FEdit->clearFocus();
    e->FEdit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QVTest_WaitFor([&] { return e->FEdit->hasFocus(); }, 2000));
    EXPECT_TRUE(f.oc->IsUserTyping());
}

// A person's input on the X11 platform: press and release come apart, with
// the platform's own events between them. One click on a button, one Space on
// a switch and one click on its knob are one report each.
TEST_F(ElementSenden, X11ClickAndKeyReportOnce)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 platform";
    auto *b = new QV_Button(w, beschr("BUTTON", "b", {"", "Los", ""}, 10));
    auto *sw = new QV_Switch(w, beschr("SWITCH", "s", {"Licht", "", "", "", "", "0"}, 9));
    s.srv.Expect(qvTest_OC(QStringLiteral("W_b") + FELD)).Send(qvTest_OCAck());
    s.srv.Expect(qvTest_OC(QStringLiteral("W_s") + FELD + QStringLiteral("1") + FELD)).Send(qvTest_OCAck());
    s.srv.Expect(qvTest_OC(QStringLiteral("W_s") + FELD + QStringLiteral("0") + FELD)).Send(qvTest_OCAck());
    ASSERT_TRUE(s.verbinden());
    zeigen();
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    const auto klick = [](QWidget *z) {
        const QPoint mitte = z->rect().center();
        QTest::mousePress(z, Qt::LeftButton, Qt::NoModifier, mitte);
        QTest::qWait(60);
        QTest::mouseRelease(z, Qt::LeftButton, Qt::NoModifier, mitte);
        QTest::qWait(60);
    };
    klick(b);
    ASSERT_TRUE(leer());
    sw->switch_->setFocus(Qt::OtherFocusReason);
    QTest::qWait(40);
    QTest::keyPress(sw->switch_, Qt::Key_Space);
    QTest::qWait(60);
    QTest::keyRelease(sw->switch_, Qt::Key_Space);
    QTest::qWait(60);
    ASSERT_TRUE(leer());
    klick(sw->switch_);
    pruefen();
    const QByteArray alles = s.srv.Received();
    EXPECT_EQ(alles.count(QByteArrayLiteral("W_b")), 1);
    EXPECT_EQ(alles.count(QByteArrayLiteral("W_s")), 2);
}
