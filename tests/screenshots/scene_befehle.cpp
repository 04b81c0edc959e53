// Windows the server builds and changes with its element commands, on a
// 640 x 460 main form: the window of the build benchmark (200 mixed elements),
// and a window whose colours, badge and values were changed by command.
#include "QVElementBeschreibung.h"
#include "QVScreenshotScene.h"
#include "QVScreenshotShell.h"

namespace {

using namespace qvshot;

// The object manager belongs to a child object of the form, so it outlives the local Szene and
// goes when the returned form is destroyed. The move is needed because s.form is a member, and a
// unique_ptr cannot be copied.
const QVScreenshotScene zweihundert(QStringLiteral("fenster_200"), [] {
    Szene s = form(QStringLiteral("W"), QStringLiteral("200 Elemente"), QString());
    s.oc->TCPFunctions(QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"), qvTest_MischFenster(200));
    zeigen(s, QStringLiteral("W"));
    return std::move(s.form);
});

const QVScreenshotScene geaendert(QStringLiteral("fenster_geaendert"), [] {
    Szene s = form(QStringLiteral("W"), QStringLiteral("Geändert"), QString());
    // U+009C stands between key and text, and U+009B ends an entry. The string therefore holds
    // three entries: A with Alpha, B with Beta and C with Gamma.
    const QString auswahl = QStringLiteral("A\u009CAlpha\u009BB\u009CBeta\u009BC\u009CGamma\u009B");
    s.oc->TCPFunctions(
        QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"),
        {qvTest_Liste({"W", "TITEL", "titel", "Vorher", "", "", "", "", ""}),
         qvTest_Liste({"W", "TEXT", "text", "Vorher", "", "", "", "", ""}),
         qvTest_Liste({"W", "EINGABE", "name", "", "", "30", "Name", "", "", "", "", ""}),
         qvTest_Liste({"W", "BUTTON", "knopf", "", "Nachrichten", "", "", "", "", ""}),
         qvTest_Liste({"W", "AUSWAHL", "wahl", "A", auswahl, "ART=LISTE;"}),
         qvTest_Liste({"W", "SWITCH", "schalter", "Benachrichtigen", "", "", "", "", "0"})});
    // Sends one change command to window W: el names the element, and the property strings are
    // packed into a single list argument.
    const auto aendern = [&](const QString &el, const QStringList &props) {
        s.oc->TCPFunctions(QStringLiteral("OBJEKT_AENDERN"), {QStringLiteral("W"), el, qvTest_Liste(props)});
    };
    // The window is shown and laid out once with its old values, so the commands below act on a
    // window already on display.
    zeigen(s, QStringLiteral("W"));
    aendern(QStringLiteral("titel"), {qvTest_Prop("INHALT", QStringLiteral("Nachher: per Befehl geändert"))});
    aendern(QStringLiteral("text"),
            {qvTest_Prop("INHALT", QStringLiteral("Weiße Schrift auf blauem Grund")),
             qvTest_Prop("TEXTFARBE", "255 255 255"), qvTest_Prop("BACKFARBE", "030 090 200")});
    aendern(QStringLiteral("name"),
            {qvTest_Prop("INHALT", QStringLiteral("Anna Muster")), qvTest_Prop("BACKFARBE", "255 250 205")});
    aendern(QStringLiteral("knopf"), {qvTest_Prop("BADGE", "12"),
                                      qvTest_Prop("INHALT", QStringLiteral("{IW_QV_RETURN_64}Nachrichten"))});
    // The entry reuses key B, already in the list as Beta, with a new text. The INHALT after it
    // names that same key, while the element was created with A.
    aendern(QStringLiteral("wahl"), {qvTest_Prop("AC_EINTRAG", QStringLiteral("B\u009CBeta (neu)\u009B")),
                                     qvTest_Prop("INHALT", "B")});
    aendern(QStringLiteral("schalter"), {qvTest_Prop("INHALT", "J")});
    // Shown a second time so that the form and navigation bar are sized again after the changed
    // contents.
    zeigen(s, QStringLiteral("W"));
    return std::move(s.form);
});

} // namespace
