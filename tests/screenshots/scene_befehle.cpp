// Windows the server builds and changes with its element commands, on a
// 640 x 460 main form: the window of the build benchmark (200 mixed elements),
// and a window whose colours, badge and values were changed by command.
#include "QVElementBeschreibung.h"
#include "QVScreenshotScene.h"
#include "QVScreenshotShell.h"

namespace {

using namespace qvshot;

QString liste(const QStringList &items, QChar sep = QLatin1Char('|'))
{
    QString s;
    for (const QString &i : items)
        s += i + sep;
    return s;
}

QString prop(const QString &key, const QString &wert)
{
    return key + QChar(5) + wert;
}

const QVScreenshotScene zweihundert(QStringLiteral("fenster_200"), [] {
    Szene s = form(QStringLiteral("W"), QStringLiteral("200 Elemente"), QString());
    s.oc->TCPFunctions(QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"), qvTest_MischFenster(200));
    zeigen(s, QStringLiteral("W"));
    return std::move(s.form);
});

const QVScreenshotScene geaendert(QStringLiteral("fenster_geaendert"), [] {
    Szene s = form(QStringLiteral("W"), QStringLiteral("Geändert"), QString());
    const QString auswahl = QStringLiteral("A\u009CAlpha\u009BB\u009CBeta\u009BC\u009CGamma\u009B");
    s.oc->TCPFunctions(
        QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"),
        {liste({"W", "TITEL", "titel", "Vorher", "", "", "", "", ""}),
         liste({"W", "TEXT", "text", "Vorher", "", "", "", "", ""}),
         liste({"W", "EINGABE", "name", "", "", "30", "Name", "", "", "", "", ""}),
         liste({"W", "BUTTON", "knopf", "", "Nachrichten", "", "", "", "", ""}),
         liste({"W", "AUSWAHL", "wahl", "A", auswahl, "ART=LISTE;"}),
         liste({"W", "SWITCH", "schalter", "Benachrichtigen", "", "", "", "", "", "0"})});
    const auto aendern = [&](const QString &el, const QStringList &props) {
        s.oc->TCPFunctions(QStringLiteral("OBJEKT_AENDERN"), {QStringLiteral("W"), el, liste(props)});
    };
    zeigen(s, QStringLiteral("W"));
    aendern(QStringLiteral("titel"), {prop("INHALT", QStringLiteral("Nachher: per Befehl geändert"))});
    aendern(QStringLiteral("text"),
            {prop("INHALT", QStringLiteral("Weiße Schrift auf blauem Grund")), prop("TEXTFARBE", "255 255 255"),
             prop("BACKFARBE", "030 090 200")});
    aendern(QStringLiteral("name"), {prop("INHALT", QStringLiteral("Anna Muster")), prop("BACKFARBE", "255 250 205")});
    aendern(QStringLiteral("knopf"), {prop("BADGE", "12"), prop("INHALT", QStringLiteral("{IW_QV_RETURN_64}Nachrichten"))});
    aendern(QStringLiteral("wahl"), {prop("AC_EINTRAG", QStringLiteral("B\u009CBeta (neu)\u009B")), prop("INHALT", "B")});
    aendern(QStringLiteral("schalter"), {prop("INHALT", "J")});
    zeigen(s, QStringLiteral("W"));
    return std::move(s.form);
});

} // namespace
