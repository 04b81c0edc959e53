#include "QVElementTest.h"
#include "QVElementBeschreibung.h"

#include "QVAuswahlDaten.h"
#include "UQV.Boxes.h"
#include "UQV.Controls.Badge.h"
#include "UQV.Utils.h"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

const QChar LF(0x8A);
const QChar E(5);
const QChar SUB(3);
const QChar FELD(2);

QStringList text(const QString &name, const QString &t = QStringLiteral("Text"))
{
    return {"W", "TEXT", name, t, "", "", "", "", ""};
}

// The elements of every class that a change can reach.
const QList<QStringList> kElemente = {
    text("t"),
    {"W", "EINGABE", "e", "alt", "", "20"},
    {"W", "EINGABE", "leer", "", "", "20"},
    {"W", "EINGABE_PW", "pw", "", "", "20"},
    {"W", "BUTTON", "b", "", "Knopf", "", "", "", "", ""},
    {"W", "AUSWAHL", "a", "", qvAuswahl_Daten({qvAuswahl_KV("A", "Alpha")}), "ART=LISTE;"},
    {"W", "SWITCH", "s", "Schalter", "", "", "", "", "0"},
    {"W", "GRUPPEBOX", "g", "", "Gruppe", "1"},
    {"W", "GRUPPEBOX_ENDE", "x"},
    {"W", "BILD", "i", "IW_QV_RETURN_64", ""},
    text("unten"),
};

struct Aendern : QVBefehlFenster {
    void SetUp() override
    {
        QVBefehlFenster::SetUp();
        QStringList p;
        for (const QStringList &d : kElemente)
            p << qvTest_Liste(d);
        ASSERT_EQ(befehl("FENSTER_OBJEKTE_ERSTELLEN", p), "OK");
        ASSERT_EQ(fehler, QStringList());
    }
    QString aendern(const QString &element, const QStringList &props)
    {
        return qvTest_VomWorker([&] {
            return f.oc->TCPFunctions("OBJEKT_AENDERN", {"W", element, qvTest_Liste(props)});
        });
    }
    QString worker(const QString &name, const QStringList &p)
    {
        return qvTest_VomWorker([&] { return f.oc->TCPFunctions(name, p); });
    }
    template <class T> T *el(const QString &name)
    {
        return qobject_cast<T *>(f.oc->GetObjektByName("W_" + name, w));
    }
};

} // namespace

// Every property on every class: the effect through the control's interface,
// or the setter's report with the class and the component name; the answer
// is "OK" either way.
TEST_F(Aendern, PropertyByClassMatrix)
{
    struct Fall {
        QString element, key, wert, bericht;
        std::function<bool()> wirkung;
    };
    const QString daten = qvAuswahl_Daten({qvAuswahl_KV("A", "Alpha"), qvAuswahl_KV("B", "Beta")});
    const QList<Fall> faelle = {
        {"t", "INHALT", "Neu", "", [&] { return el<QV_Text>("t")->QV_Text_Get()->Text_Get() == "Neu"; }},
        {"e", "INHALT", "abc", "", [&] { return el<QV_Eingabe>("e")->QV_Value_Get() == "abc"; }},
        {"b", "INHALT", "{IW_QV_RETURN_64}Los", "",
         [&] { return el<QV_Button>("b")->QV_Text_Get()->Text_Get() == "Los"; }},
        {"s", "INHALT", "J", "", [&] { return el<QV_Switch>("s")->switch_->IsChecked(); }},
        {"g", "INHALT", "0", "", [&] { return el<QV_GruppeBox>("g")->QV_Value_Get() == "0"; }},
        {"i", "INHALT", "x", "Wert-Setzen für Obj nicht definiert: QV_Bild (W_i)", nullptr},
        {"i", "BILD", "IW_QV_BACK_64", "",
         [&] { return el<QV_Bild>("i")->QV_Bild_Get()->Bild_Get() == "IW_QV_BACK_64"; }},
        {"b", "BILD", "IW_QV_BACK_64", "",
         [&] { return el<QV_Button>("b")->QV_Bild_Get()->Bild_Get() == "IW_QV_BACK_64"; }},
        {"t", "BILD", "IW_QV_BACK_64", "Bild-Setzen für Obj nicht definiert: QV_Text (W_t)", nullptr},
        {"t", "TEXTFARBE", "255 000 000", "",
         [&] {
             auto *t = el<QV_Text>("t")->QV_Text_Get();
             return t->Farbe_Get() == "255 000 000" && !t->Changed_Get();
         }},
        {"i", "TEXTFARBE", "255 000 000", "Textfarbe-Setzen für Obj nicht definiert: QV_Bild (W_i)", nullptr},
        {"e", "BACKFARBE", "000 000 255", "",
         [&] {
             auto *fr = el<QV_Eingabe>("e")->QV_Frame_Get();
             return fr->FuellFarbe_Get() == "000 000 255" && !fr->Changed_Get();
         }},
        {"b", "BADGE", "7", "",
         [&] { return el<QV_Button>("b")->ObjBadge()->isVisibleTo(el<QV_Button>("b")); }},
        {"t", "BADGE", "7", "Badge-Setzen für Obj nicht definiert: QV_Text (W_t)", nullptr},
        {"a", "AC_WERTE", daten, "", [&] { return el<QV_Auswahl>("a")->QV_Data_Get() == daten; }},
        {"a", "AC_EINTRAG", qvAuswahl_Daten({qvAuswahl_KV("B", "Beta neu")}), "",
         [&] { return el<QV_Auswahl>("a")->QV_Data_Get().contains("Beta neu"); }},
    };
    zeigen();
    // The switch was sent as off, without a tooltip; the first change switches it on.
    EXPECT_FALSE(el<QV_Switch>("s")->switch_->IsChecked());
    EXPECT_EQ(el<QV_Switch>("s")->qvtxt->QV_Tooltip_Get()->Text_Get(), QString());
    for (const Fall &c : faelle) {
        SCOPED_TRACE(QString(c.element + " " + c.key).toStdString());
        fehler.clear();
        EXPECT_EQ(aendern(c.element, {qvTest_Prop(c.key, c.wert)}), "OK");
        if (c.bericht.isEmpty()) {
            EXPECT_EQ(fehler, QStringList());
            EXPECT_TRUE(c.wirkung());
        } else {
            EXPECT_EQ(fehler, QStringList{c.bericht});
        }
    }
    // A list property on an element that has no list fails the command.
    for (const QString &key : {QStringLiteral("AC_WERTE"), QStringLiteral("AC_EINTRAG")}) {
        fehler.clear();
        const QString a = aendern("t", {qvTest_Prop(key, daten)});
        EXPECT_TRUE(a.startsWith("FEHLER:")) << a.toStdString();
        EXPECT_TRUE(a.contains("QV_Text")) << a.toStdString();
        EXPECT_EQ(fehler.size(), 1);
    }
}

// Unknown keys are reported once each (a key inside another is a key of its
// own), an item without U+0005 as an empty key, and the known ones of the same
// list are applied.
TEST_F(Aendern, UnknownKeysReportedOnce)
{
    EXPECT_EQ(aendern("t", {qvTest_Prop("XFOO", "a"), qvTest_Prop("INHALT", "Gesetzt"),
                            qvTest_Prop("FOO", "b"), qvTest_Prop("XFOO", "c"), qvTest_Prop("BAR", ""),
                            "ohneTrenner", qvTest_Prop("TEXTFARBE", "000 128 000"), "auchOhne"}),
              "OK");
    EXPECT_EQ(el<QV_Text>("t")->QV_Text_Get()->Text_Get(), "Gesetzt");
    EXPECT_EQ(el<QV_Text>("t")->QV_Text_Get()->Farbe_Get(), "000 128 000");
    ASSERT_EQ(fehler.size(), 1);
    EXPECT_TRUE(
        fehler[0].startsWith("Änderung folgender Eigenschaften unbekannt:\n- XFOO\n- FOO\n- BAR\n- \n\n\n"))
        << fehler[0].toStdString();
    EXPECT_TRUE(fehler[0].contains("obj_data"));
}

// A text element is read out as static text by what the server last gave it.
TEST_F(Aendern, ATextIsReadOutByItsNewContent)
{
    zeigen();
    EXPECT_EQ(aendern("t", {qvTest_Prop("INHALT", "Lieferschein 4711")}), "OK");
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(el<QV_Text>("t"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), "Lieferschein 4711");
}

// The missing window or element, the bulk answer, and lists too short to read.
TEST_F(Aendern, AnswersAndShortLists)
{
    EXPECT_EQ(aendern("nix", {qvTest_Prop("INHALT", "x")}),
              "FEHLER:Objekt 'nix' im Fenster W nicht vorhanden!");
    EXPECT_EQ(worker("OBJEKT_AENDERN", {"V", "t", qvTest_Liste({qvTest_Prop("INHALT", "x")})}),
              "FEHLER:Fenster 'V' nicht vorhanden!");
    const QString bulk =
        worker("FENSTER_OBJEKTE_AENDERN",
               {qvTest_Liste({"W", "t", qvTest_Liste({qvTest_Prop("INHALT", "eins")}, '#')}),
                qvTest_Liste({"W", "fehlt", qvTest_Liste({qvTest_Prop("INHALT", "x")}, '#')}, '!'),
                qvTest_Liste({"W", "e", qvTest_Liste({qvTest_Prop("INHALT", "zwei")}, '#')})});
    EXPECT_EQ(bulk, "Beim Ändern folgender Objekte traten Fehler auf:" + QString(LF) +
                        "FEHLER:Objekt 'fehlt' im Fenster W nicht vorhanden!" + LF);
    EXPECT_EQ(el<QV_Text>("t")->QV_Text_Get()->Text_Get(), "eins");
    EXPECT_EQ(el<QV_Eingabe>("e")->QV_Value_Get(), "zwei");
    EXPECT_EQ(worker("FENSTER_OBJEKTE_AENDERN",
                     {qvTest_Liste({"W", "t", qvTest_Liste({qvTest_Prop("INHALT", "x")})}, '#')}),
              "OK");
    EXPECT_TRUE(w->IsUpdating()) << "a window not yet shown is not laid out for a change";
    EXPECT_EQ(fehler, QStringList());

    // Without the property list, alone or in the bulk: an error answer, and the session ends.
    const QString ohne = worker("OBJEKT_AENDERN", {"W", "t"});
    EXPECT_TRUE(ohne.startsWith("FEHLER:Exception(Class:EQVFunc_Parameter)")) << ohne.toStdString();
    const QString ohneBulk = worker(
        "FENSTER_OBJEKTE_AENDERN",
        {qvTest_Liste({"W", "t"}), qvTest_Liste({"W", "e", qvTest_Liste({qvTest_Prop("INHALT", "nie")})})});
    EXPECT_TRUE(ohneBulk.startsWith("FEHLER:")) << ohneBulk.toStdString();
    EXPECT_NE(el<QV_Eingabe>("e")->QV_Value_Get(), "nie");
    EXPECT_EQ(fehler.size(), 2);
}

// "AUSWBOX_" sends the list to the open popup of the selection; the element's
// own name sets its list and lays it out at once.
TEST_F(Aendern, SelectionPopupOrOwnList)
{
    zeigen();
    auto *a = el<QV_Auswahl>("a");
    const QString alt = a->QV_Data_Get();
    a->QueryButtonClick();
    ASSERT_NE(a->QueryAuswahl(), nullptr);
    const QString popupDaten = qvAuswahl_Daten({qvAuswahl_KV("P", "Popup")});
    EXPECT_EQ(aendern("AUSWBOX_a", {qvTest_Prop("AC_WERTE", popupDaten)}), "OK");
    EXPECT_EQ(a->QueryAuswahl()->AuswahlListe()->QV_Data_Get(), popupDaten);
    EXPECT_EQ(a->QV_Data_Get(), alt);
    a->QueryAuswahl()->SetBoxAntwort(QStringLiteral("CANCEL"));
    QVTest_Pump(20);

    const double hoehe = a->QV_Bounds().height();
    const double untenVorher = el<QV_Text>("unten")->mapTo(w, QPoint(0, 0)).y();
    QStringList viele;
    for (int i = 0; i < 8; ++i)
        viele << qvAuswahl_KV(QString::number(i), "Eintrag " + QString::number(i));
    EXPECT_EQ(aendern("a", {qvTest_Prop("AC_WERTE", qvAuswahl_Daten(viele))}), "OK");
    EXPECT_GT(a->QV_Bounds().height(), hoehe) << "laid out at once";
    EXPECT_GT(el<QV_Text>("unten")->mapTo(w, QPoint(0, 0)).y(), untenVorher) << "the window follows";
    EXPECT_EQ(fehler, QStringList());
}

// A value that keeps the element's height moves nothing else; one that makes
// it taller moves what follows, at once or at the end of a bulk change.
TEST_F(Aendern, ValueLayout)
{
    zeigen();
    auto *t = el<QV_Text>("t");
    QWidget *unten = el<QV_Text>("unten");
    const int y0 = unten->mapTo(w, QPoint(0, 0)).y();
    EXPECT_EQ(aendern("t", {qvTest_Prop("INHALT", "Kurz")}), "OK");
    EXPECT_EQ(unten->mapTo(w, QPoint(0, 0)).y(), y0);
    const QString lang = QString("Eine lange Zeile ").repeated(60);
    EXPECT_EQ(aendern("t", {qvTest_Prop("INHALT", lang)}), "OK");
    const int y1 = unten->mapTo(w, QPoint(0, 0)).y();
    EXPECT_GT(y1, y0);
    EXPECT_EQ(t->QV_Text_Get()->Text_Get(), lang);
    EXPECT_EQ(worker("FENSTER_OBJEKTE_AENDERN",
                     {qvTest_Liste({"W", "t", qvTest_Liste({qvTest_Prop("INHALT", "Kurz")}, '#')}),
                      qvTest_Liste({"W", "e", qvTest_Liste({qvTest_Prop("INHALT", "x")}, '#')})}),
              "OK");
    EXPECT_EQ(unten->mapTo(w, QPoint(0, 0)).y(), y0);
}

// "NEXT" leaves the focus; an element takes it and the focus a box would give
// back is forgotten; only the active window is asked.
TEST_F(Aendern, Focus)
{
    zeigen();
    f.form->activateWindow();
    auto *e = el<QV_Eingabe>("e");
    auto *leer = el<QV_Eingabe>("leer");
    QVBox_MerkFokus_Set(leer);
    EXPECT_EQ(worker("OBJEKT_SET_FOKUS", {"W", "NEXT"}), "OK");
    EXPECT_EQ(QVBox_MerkFokus(), leer);
    EXPECT_EQ(worker("OBJEKT_SET_FOKUS", {"W", "e"}), "OK");
    EXPECT_EQ(QVBox_MerkFokus(), nullptr);
    QVTest_WaitFor([&] { return e->isAncestorOf(QApplication::focusWidget()) || e->hasFocus(); }, 1000);
    EXPECT_TRUE(e->isAncestorOf(QApplication::focusWidget()) || e->hasFocus());
    EXPECT_EQ(worker("OBJEKT_SET_FOKUS", {"W", "nix"}), "FEHLER:Objekt'nix' im Fenster W nicht vorhanden!");
    EXPECT_EQ(worker("OBJEKT_SET_FOKUS", {"V", "e"}), "FEHLER:Fenster 'V' ist nicht aktiv!");
    EXPECT_TRUE(worker("OBJEKT_SET_FOKUS", {"W"}).startsWith("FEHLER:"));
}

// What OBJEKT_GET_INHALT answers, row by row; it never raises once it has read
// its two parameters.
TEST_F(Aendern, GetInhaltTable)
{
    ASSERT_EQ(befehl("FENSTER_ERSTELLEN", {"V", "V", ""}), "OK");
    EXPECT_EQ(worker("OBJEKT_GET_INHALT", {"W", "e"}),
              "!FEHLER!" + QString(SUB) + "Fenster 'W' ist nicht aktiv!");
    zeigen();
    struct Zeile {
        QStringList p;
        QString antwort;
    };
    const Zeile zeilen[] = {
        {{"W", "e"}, "alt"},
        {{"W", "leer"}, "*" + QString(SUB) + "*"},
        {{"W", "t"},
         "!FEHLER!" + QString(SUB) +
             "'Objekt_Get_Inhalt' für die Klasse 'QV_Text' nicht definiert o. fehlgeschlagen!"},
        {{"W", "nix"}, "!FEHLER!" + QString(SUB) + "Objekt nix nicht vorhanden!"},
        {{"V", "e"}, "!FEHLER!" + QString(SUB) + "Fenster 'V' ist nicht aktiv!"},
        {{"w", "e"}, "!FEHLER!" + QString(SUB) + "Fenster 'w' ist nicht aktiv!"},
    };
    for (const Zeile &z : zeilen)
        EXPECT_EQ(worker("OBJEKT_GET_INHALT", z.p), z.antwort) << z.p.join(',').toStdString();
    w->FDeleting = true;
    EXPECT_EQ(worker("OBJEKT_GET_INHALT", {"W", "e"}),
              "!FEHLER!" + QString(SUB) + "Fenster 'W' wird gelöscht!");
    w->FDeleting = false;
    EXPECT_THROW(f.oc->Objekt_Get_Inhalt({"W"}), std::exception);
    EXPECT_EQ(fehler, QStringList());
}

// A new password reaches the input and the server that asks for it, never a
// crash file or the screen.
TEST_F(Aendern, PasswordValueNotInReports)
{
    EXPECT_EQ(aendern("pw", {qvTest_Prop("INHALT", "Geheim456"), qvTest_Prop("FOO", "1")}), "OK");
    ASSERT_EQ(fehler.size(), 1);
    EXPECT_FALSE(fehler[0].contains("Geheim456"));
    EXPECT_TRUE(fehler[0].contains("INHALT<$5$>***|")) << fehler[0].toStdString();
    const QString crash = crashTexte();
    EXPECT_TRUE(crash.contains("FOO"));
    EXPECT_FALSE(crash.contains("Geheim456"));
    zeigen();
    EXPECT_EQ(worker("OBJEKT_GET_INHALT", {"W", "pw"}), "Geheim456");
}

// A setter's report that ends the session frees the window while the list is
// applied: the rest of the list, and of the bulk, touches nothing freed.
TEST_F(Aendern, SessionEndInsideAPropertyList)
{
    nachFehler = [this] { f.oc->Reset(); };
    EXPECT_EQ(aendern("t", {qvTest_Prop("BADGE", "1"), qvTest_Prop("INHALT", "danach"),
                            qvTest_Prop("TEXTFARBE", "1 2 3")}),
              "FEHLER:Objekt 't' im Fenster W nicht vorhanden!");
    EXPECT_EQ(f.oc->Window_Anz(), 0);
    EXPECT_EQ(fehler.size(), 1);
}

TEST_F(Aendern, SessionEndInsideABulkChange)
{
    nachFehler = [this] { f.oc->Reset(); };
    const QString a = worker("FENSTER_OBJEKTE_AENDERN",
                             {qvTest_Liste({"W", "i", qvTest_Liste({qvTest_Prop("INHALT", "x")}, '#')}),
                              qvTest_Liste({"W", "t", qvTest_Liste({qvTest_Prop("INHALT", "y")}, '#')})});
    EXPECT_EQ(a, "Beim Ändern folgender Objekte traten Fehler auf:" + QString(LF) +
                     "FEHLER:Fenster 'W' nicht vorhanden!" + LF);
    EXPECT_EQ(fehler.size(), 1);
}

// The server builds a window, shows it, changes and reads an input; the
// user's click on the button reaches the server as a change.
TEST(AendernEndToEnd, CreateShowChangeReadClick)
{
    QVShellSitzung s;
    QVShellForm f;
    f.form->show();
    const QString knopf = qvTest_Liste({"W", "BUTTON", "ok", "", "Weiter", "", "", "", "", ""});
    const QString feld = qvTest_Liste({"W", "EINGABE", "name", "", "", "30"});
    struct Zeile {
        QString name;
        QStringList p;
        QString antwort;
    };
    const Zeile zeilen[] = {
        {"FENSTER_ERSTELLEN", {"W", "Anmeldung", ""}, "OK"},
        {"FENSTER_OBJEKTE_ERSTELLEN", {knopf, feld}, "OK"},
        {"OBJEKT_ERSTELLEN", {"W", "TEXT", "hinweis", "Bitte anmelden", "", "", "", "", ""}, "OK"},
        {"FENSTER_ANZEIGEN", {"W"}, "OK"},
        {"OBJEKT_AENDERN", {"W", "name", qvTest_Liste({qvTest_Prop("INHALT", "Anna")})}, "OK"},
        {"OBJEKT_GET_INHALT", {"W", "name"}, "Anna"},
        {"OBJEKT_SET_FOKUS", {"W", "name"}, "OK"},
    };
    s.srv.Expect(qvTest_Msg(qvTest_F("OC") + qvTest_F("X")));
    for (const Zeile &z : zeilen)
        s.srv.Send(qvTest_FunkMsg(z.name, z.p)).Expect(qvTest_FunkAntwortMsg(z.name, z.antwort));
    s.srv.Send(qvTest_Msg(qvTest_F("Ign")));
    s.srv.Expect(qvTest_OC(QStringLiteral("W_ok") + FELD)).Send(qvTest_OCAck());
    ASSERT_TRUE(s.verbinden());
    EXPECT_EQ(s.aenderungX(), 1) << s.srv.Errors().join(';').toStdString();
    auto *b = qobject_cast<QV_Button *>(f.oc->GetObjektByName("W_ok"));
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b->width(), 0);
    QV_Button::SendClick(b);
    ASSERT_TRUE(QVTest_WaitFor([&] { return f.oc->OC_Anzahl() == 0; }, 8000));
    EXPECT_TRUE(s.srv.WaitDone(2000));
    EXPECT_EQ(s.srv.Errors(), QStringList());
}
