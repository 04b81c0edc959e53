// Server windows built from element descriptions: every leaf kind in one
// window, and the group and grid containers in another.
#include "QVScreenshotScene.h"
#include "QVScreenshotShell.h"

#include "UQV.Controls.Base.h"
#include "UQV.Controls.Content.Browser.h"

namespace {

using namespace qvshot;

// Puts the window key, the kind and the name in front of the remaining fields. Fields are read by
// position, so the empty strings in the calls hold places and must stay. For the switch "an", the
// rest has six fields and the record nine: the caption lands at index 3 and the "1" at index 8.
QStringList d(const QString &fenster, const QString &art, const QString &name, QStringList rest)
{
    return QStringList{fenster, art, name} + rest;
}

// Every entry is closed by the separator, the last one too, so three entries give three separators
// and an empty list gives an empty string.
QString liste(const QStringList &eintraege)
{
    QString out;
    for (const QString &e : eintraege)
        out += e + QVData_Trenner;
    return out;
}

// Key first, text second. Neither part is escaped, so they must not contain a separator.
QString kv(const QString &key, const QString &text)
{
    return key + QVData_KeyTrenner + text;
}

const QVScreenshotScene blatt(QStringLiteral("elemente_blatt"), [] {
    // The same key goes to form(), into each description and to zeigen(); change it only in this
    // one place.
    const QString F = QStringLiteral("B");
    // The program shows HTML through the browser control.
    QVContentBrowser_Anbinden();
    Szene s = form(F, QStringLiteral("Alle Elemente"), QString(), 820, 900);
    QV_Fenster *w = s.oc->Window(0);
    new QV_Text(w, d(F, "TITEL", "titel", {"Auftrag 4711", "", "", "", "", ""}));
    new QV_Text(w, d(F, "TEXT", "breit",
                     {"Ein zentrierter Text über die ganze Breite", "", "", "", "", "TEXT_BREIT"}));
    new QV_Eingabe(
        w, d(F, "EINGABE", "name", {"Muster GmbH", "", "40", "Name", "", "", "", "", "", "Kundenname"}));
    new QV_Eingabe(w, d(F, "EINGABE_PW", "pw", {"geheim", "", "", "Passwort", "", "", "", "", ""}));
    new QV_Eingabe(
        w, d(F, "EINGABE", "suche", {"4711", "", "", "Auftrag", "", "", "", "", "QUERY=IW_QV_RETURN_64"}));
    // The two lines travel in one field, parted by the character 0x8A.
    new QV_Eingabe(w, d(F, "EINGABE_FELD", "notiz",
                        {QStringLiteral("Zeile eins") + QChar(0x8A) + QStringLiteral("Zeile zwei"), "", "",
                         "Notiz", "", "", "", "", "MAXZEILEN=3"}));
    new QV_Button(
        w, d(F, "BUTTON", "ok", {"IW_QV_RETURN_64", "Bestätigen", "BILD_RECHTS;BADGE=3", "", "", "", ""}));
    new QV_Button(w, d(F, "BUTTON", "abbruch", {"", "Abbrechen", "", "", "", "", ""}));
    const QString eintraege = liste({kv("A", "Alpha"), kv("B", "Beta"), kv("C", "Gamma")});
    // The first field is a key from the shared entry list, not a text: "B" belongs to Beta here,
    // "A" to Alpha in the next one.
    new QV_Auswahl(w, d(F, "AUSWAHL", "liste", {"B", eintraege, "ART=LISTE"}));
    new QV_Auswahl(w, d(F, "AUSWAHL", "query", {"A", eintraege, "QUERY_TEXT=Wählen"}));
    new QV_Bild(w, d(F, "BILD", "bild", {"IW_QV_NAVI_TOP_64", "KLICKBAR"}));
    // The state is the last field of each switch: "1", "0" and, in the third, "J".
    new QV_Switch(w, d(F, "SWITCH", "an", {"Eingeschaltet", "", "", "", "", "1"}));
    new QV_Switch(w, d(F, "SWITCH", "aus", {"Ausgeschaltet", "", "", "", "", "0"}));
    auto *fokus = new QV_Switch(w, d(F, "SWITCH", "fokus", {"Mit Fokus", "", "", "", "", "J"}));
    // Last: the HTML viewer takes the height it is given.
    new QV_Text(w, d(F, "TEXT", "html", {"<b>Fett</b> und <i>kursiv</i> als HTML", "", "", "", "", "HTML"}));
    zeigen(s, F);
    // The focus below can only take effect in a visible, active window, so showing, activating and
    // focusing keep this order.
    s.form->show();
    QVScreenshot_Pump(200);
    // The last switch has the focus: it glows.
    s.form->activateWindow();
    fokus->switch_->setFocus(Qt::TabFocusReason);
    QVScreenshot_Pump(300);
    // form is a member of the local s, which a return does not move by itself, so the move is
    // spelled out.
    return std::move(s.form);
});

const QVScreenshotScene gruppen(QStringLiteral("elemente_gruppen"), [] {
    const QString F = QStringLiteral("G");
    Szene s = form(F, QStringLiteral("Gruppen und Raster"), QString(), 820, 900);
    QV_Fenster *w = s.oc->Window(0);
    // Each text gets only the window, never its group. Where it belongs follows from the order of
    // construction, so moving a call moves the text into another container.
    const auto text = [&](const QString &name, const QString &t) {
        new QV_Text(w, d(F, "TEXT", name, {t, "", "", "", "", ""}));
    };
    new QV_GruppeBox(w, d(F, "GRUPPEBOX", "offen", {"", "Offene Gruppe", "1"}));
    text("o1", "Erster Text in der Gruppe");
    text("o2", "Zweiter Text");
    new QV_VertGruppeBox(w, d(F, "VERTGRUPPEBOX", "vert", {"OBJBREITE=1", "Senkrecht", "1"}));
    text("v1", "Oben");
    text("v2", "Unten");
    new QV_GruppeBox(w, d(F, "GRUPPEBOX", "zu", {"", "Geschlossene Gruppe", "0"}));
    text("z1", "Nicht zu sehen");
    // Here the title field holds a marker instead of a caption. This group passes the same "0" as
    // the closed one above, yet its text is meant to show.
    new QV_GruppeBox(w, d(F, "GRUPPEBOX", "container", {"", "**CONTAINER**", "0"}));
    text("c1", "Im Container ohne Kopf und Rahmen");
    new QV_GruppeBox(w, d(F, "GRUPPEBOX", "nobutton", {"", "**NO_BUTTON**", "0"}));
    text("n1", "Ohne Kopf, mit Rahmen");
    new QV_GruppeBox(w, d(F, "GRUPPEBOX", "rest", {"", "**CONTAINER**", "1"}));
    new QV_ElGruppe(w, d(F, "ELEMENTGRUPPE", "el", {"3", "", "BORDER;MAXBREITE"}));
    text("e1", "Spalte 1");
    text("e2", "Spalte 2");
    text("e3", "Spalte 3");
    // ROWS=10 and COLUMNS=4 call for 40 cells, which the loops below create row by row. Row 0
    // fills the one fixed row. Names count columns from 0 and captions from 1: r = 2, c = 0 gives
    // "g2_0" with "Zelle 2/1".
    new QV_Grid(w, d(F, "GRID", "grid", {"", "ROWS=10;COLUMNS=4;FIXROWS=1;OBJHOEHE=30"}));
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 4; ++c)
            text(QStringLiteral("g%1_%2").arg(r).arg(c),
                 r == 0 ? QStringLiteral("Kopf %1").arg(c + 1)
                        : QStringLiteral("Zelle %1/%2").arg(r).arg(c + 1));
    new QV_GridBox(w,
                   d(F, "GRIDBOX", "gbox", {"1", "Raster in der Box", "", "ROWS=2;COLUMNS=2;OBJHOEHE=12"}));
    // Four texts for the 2 x 2 grid, named b0 to b3 and captioned 1 to 4.
    for (int i = 0; i < 4; ++i)
        text(QStringLiteral("b%1").arg(i), QStringLiteral("Feld %1").arg(i + 1));
    // The grid ends (GRID_ENDE) before the rectangle.
    w->ContentFlow()->ContentGrid_Set(nullptr);
    auto *k = new QV_KoordLayout(w, d(F, "KOORD_LAYOUT", "koord", {"0", "0", "200", "40"}));
    // A bare control without a description, so it is handed to the layout explicitly instead of by
    // construction order.
    auto *kt = new CQVText();
    kt->QV_Text_Get()->Text_Set(QStringLiteral("Feste Koordinaten"));
    k->AddChild(kt);
    zeigen(s, F);
    return std::move(s.form);
});

} // namespace
