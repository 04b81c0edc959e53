// Dialog boxes over a 640 x 460 main form with some text behind the overlay:
// every button set of the message box and a system box counting down; the
// selection box centred and attached to a control; the input box plain and
// multi-line and as an HTML page to print; the status box with and without its action; the welcome box.
#include "QVScreenshotScene.h"

#include "UQV.Boxes.Auswahl.h"
#include "UQV.Boxes.Eingabe.h"
#include "UQV.Boxes.Message.h"
#include "UQV.Boxes.Status.h"
#include "UQV.Boxes.Welcome.h"
#include "UQV.Controls.Content.Browser.h"

#include <QElapsedTimer>
#include <QWebEnginePage>
#include "UQV.Controls.h"
#include "UQV.Sprache.h"

namespace {

// Made a child of the form, this object is destroyed together with it. Its destructor then clears
// the global main form pointer, which would otherwise still point at the deleted form when the
// next scene starts.
class FormHalter : public QObject {
public:
    using QObject::QObject;
    ~FormHalter() override { QU_Hauptform_Set(nullptr); }
};

// Common base of the scenes here. It loads the German texts and sets the global main form, so it
// has to run before a box is created: the box constructors are given no form, and the welcome
// scene looks up its texts in the language table.
std::unique_ptr<QWidget> form()
{
    QVSprache_Laden(QStringLiteral("de"));
    auto *f = new CQVFrame();
    f->resize(640, 460);
    f->QV_SetBounds(QRectF(0, 0, 640, 460));
    f->QV_Frame_Get()->FuellFarbe_Set(QStringLiteral("255 255 255"));
    auto *hinten = new CQVText(f);
    hinten->QV_Text_Get()->Text_Set(
        QStringLiteral("Auftrag 4711 - Übersicht: Positionen, Termine und Notizen"));
    hinten->QV_SetBounds(QRectF(10, 10, 600, 30));
    // Owned by f through the parent link, so the pointer need not be kept.
    new FormHalter(f);
    QU_Hauptform_Set(f);
    return std::unique_ptr<QWidget>(f);
}

// Shared by the message box scenes, which differ only in their arguments. The form is returned
// rather than the box, so the picture shows the box together with the text behind it.
std::unique_ptr<QWidget> meldung(const QString &titel, const QString &text, const QString &optionen, int def,
                                 const QString &bild)
{
    auto f = form();
    auto *box = new CQVMessageBox(titel, text, optionen, def, bild);
    box->ShowBox();
    return f;
}

const QVScreenshotScene ok(QStringLiteral("box_meldung_ok"), [] {
    return meldung(QStringLiteral("Hinweis"), QStringLiteral("Der Auftrag wurde gespeichert."),
                   QStringLiteral("OK"), 0, QStringLiteral("I"));
});
const QVScreenshotScene yesno(QStringLiteral("box_meldung_yesno"), [] {
    return meldung(QStringLiteral("Frage"), QStringLiteral("Soll die Position gelöscht werden?"),
                   QStringLiteral("YESNO"), 2, QStringLiteral("?"));
});
const QVScreenshotScene yesnocancel(QStringLiteral("box_meldung_yesnocancel"), [] {
    return meldung(QStringLiteral("Änderungen speichern"),
                   QStringLiteral("Die Änderungen am Auftrag sind noch nicht gespeichert.\nJetzt speichern?"),
                   QStringLiteral("YESNOCANCEL"), 1, QStringLiteral("?"));
});
const QVScreenshotScene abort(QStringLiteral("box_meldung_abort"), [] {
    return meldung(QStringLiteral("Übertragung fehlgeschlagen"),
                   QStringLiteral("Die Datei konnte nicht übertragen werden."), QStringLiteral("ABORT"), 2,
                   QStringLiteral("X"));
});
// Only BTN2 is given a label, in contrast to custom3, which labels all three buttons.
const QVScreenshotScene custom1(QStringLiteral("box_meldung_custom1"), [] {
    return meldung(QStringLiteral("Druck"), QStringLiteral("Der Beleg liegt im Drucker."),
                   QStringLiteral("CUSTOM:BTN2=Weiter;"), 0, QString());
});
const QVScreenshotScene custom3(QStringLiteral("box_meldung_custom3"), [] {
    return meldung(QStringLiteral("Versand"), QStringLiteral("Wie soll der Beleg versendet werden?"),
                   QStringLiteral("CUSTOM:BTN1=E-Mail;BTN2=Fax;BTN3=Post;"), 1, QString());
});
// The option string joins three parts with commas: the kind of box, the button set and TIM=30. The
// picture is taken after main has served events for about 400 ms, so it shows the countdown near
// its start.
const QVScreenshotScene system(QStringLiteral("box_meldung_system"), [] {
    return meldung(QStringLiteral("Verbindung unterbrochen"),
                   QStringLiteral("Die Verbindung zum Server wurde unterbrochen. Erneut versuchen?"),
                   QStringLiteral("SYSTEM,RETRYCANCEL,TIM=30"), 1, QStringLiteral("!"));
});

// Builds the entries in the form the selection box is given: "AT|Österreich" becomes AT, U+009C,
// Österreich, U+009B. The bar only keeps the table readable, so a name containing one would be
// split wrongly. fromUtf8 keeps the umlaut in one character.
QString liste()
{
    QString d;
    for (const char *z :
         {"DE|Deutschland", "AT|Österreich", "CH|Schweiz", "FR|Frankreich", "IT|Italien", "NL|Niederlande"})
        d += QString::fromUtf8(z).replace(QLatin1Char('|'), QChar(0x009C)) + QChar(0x009B);
    return d;
}

// No control is attached here, unlike in the next scene. The value AT is one of the keys from
// liste().
const QVScreenshotScene auswahl(QStringLiteral("box_auswahl_zentriert"), [] {
    auto f = form();
    auto *box = new CQVAuswahlBox(QString(), liste(), QStringLiteral("AT"), QString(),
                                  QStringLiteral("CANCEL_TEXT=Zurück;"));
    box->ShowBox();
    return f;
});
const QVScreenshotScene auswahlSnap(QStringLiteral("box_auswahl_angehaengt"), [] {
    auto f = form();
    auto *feld = new CQVText(f.get());
    feld->QV_Text_Get()->Text_Set(QStringLiteral("Land: Österreich"));
    // The control gets its place first, and the box is tied to it before ShowBox, so the position
    // is known by the time the box appears.
    feld->QV_SetBounds(QRectF(60, 80, 380, 28));
    auto *box =
        new CQVAuswahlBox(QStringLiteral("Land"), liste(), QStringLiteral("AT"), QString(), QString());
    box->SetSnapToCtrl(feld);
    box->ShowBox();
    return f;
});
const QVScreenshotScene eingabe(QStringLiteral("box_eingabe"), [] {
    auto f = form();
    auto *box =
        new CQVEingabeBox(QStringLiteral("Menge"), QStringLiteral("Bitte die gelieferte Menge eingeben:"),
                          QString(), QStringLiteral("12"), QString());
    box->ShowBox();
    return f;
});
const QVScreenshotScene eingabeMehrzeilig(QStringLiteral("box_eingabe_mehrzeilig"), [] {
    auto f = form();
    auto *box = new CQVEingabeBox(
        QStringLiteral("Notiz"), QStringLiteral("Notiz zum Auftrag:"), QStringLiteral("MEHRZEILIG"),
        QStringLiteral("Lieferung an die Rampe 3.\nAnsprechpartner: Lager"), QString());
    box->ShowBox();
    return f;
});

// Unlike the other boxes, this one is not opened with ShowBox: the scene only calls SetStatus. An
// empty aktion gives the variant without an action.
std::unique_ptr<QWidget> status(const QString &aktion)
{
    auto f = form();
    auto *box = new CQVStatusBox();
    box->SetStatus(QStringLiteral("Auftragsdaten werden geladen..."), aktion);
    return f;
}

const QVScreenshotScene statusAktion(QStringLiteral("box_status_aktion"),
                                     [] { return status(QStringLiteral("Abbrechen")); });
const QVScreenshotScene statusOhne(QStringLiteral("box_status"), [] { return status(QString()); });
// Both texts are looked up after form() has loaded the language; looked up earlier, they would
// come from whatever was loaded before.
const QVScreenshotScene welcome(QStringLiteral("box_welcome"), [] {
    auto f = form();
    auto *box = new CQVBox_Welcome(QStringLiteral("quelvix"), QVSprache_Text(QStringLiteral("WELCOME_MSG")),
                                   QVSprache_Text(QStringLiteral("GOTO_LOGIN")));
    box->ShowBox();
    return f;
});

// The page loads asynchronously, so this scene shows the form itself and serves events until
// loading is done. The 400 ms that main waits afterwards are not relied on for that.
const QVScreenshotScene eingabeHtml(QStringLiteral("box_eingabe_htmlviewer"), [] {
    QVContentBrowser_Anbinden();
    auto f = form();
    auto *box = new CQVEingabeBox(
        QStringLiteral("Lieferschein"),
        QStringLiteral(
            "<h3>Lieferschein 4711</h3><table border=1 cellpadding=4><tr><th>Pos</th><th>Artikel</th>"
            "<th>Menge</th></tr><tr><td>1</td><td>Schrauben M6</td><td>200</td></tr>"
            "<tr><td>2</td><td>Muttern M6</td><td>200</td></tr></table>"),
        QStringLiteral("HTMLVIEWER"), QString(), QString());
    bool geladen = false;
    // Connected before ShowBox so that an early end of loading is not missed. If the cast yields
    // null, nothing sets geladen and the loop below runs its full 20 seconds. A failed load does
    // not count either, but a later successful one does.
    if (auto *b = qobject_cast<CQVContentBrowser *>(box->EingabeText()->HtmlViewerBrowser()))
        QObject::connect(b->Browser()->page(), &QWebEnginePage::loadFinished, b,
                         [&geladen](bool ok) { geladen = geladen || ok; });
    box->ShowBox();
    f->show();
    QElapsedTimer t;
    t.start();
    // Each round serves events for 50 ms, which lets the signal arrive. After 20000 ms the scene
    // goes on regardless, so a page that never loads cannot hang the run.
    while (!geladen && t.elapsed() < 20000)
        QVScreenshot_Pump(50);
    // The end of loading does not mean that the page is painted, hence another half second.
    QVScreenshot_Pump(500);
    return f;
});

// Same pattern as the viewer scene, but the editor is asked whether it is ready instead of a load
// signal being awaited.
const QVScreenshotScene eingabeEditor(QStringLiteral("box_eingabe_html"), [] {
    QVContentBrowser_Anbinden();
    auto f = form();
    auto *box = new CQVEingabeBox(
        QStringLiteral("Notiz"), QStringLiteral("Notiz zum Auftrag:"), QStringLiteral("HTML"),
        QStringLiteral("<h3>Rückruf</h3><p>Bei <em>Frau Weiß</em> wegen der Gutschrift.</p>"
                       "<ul><li>Termin prüfen</li><li>Angebot senden</li></ul>"),
        QString());
    box->ShowBox();
    f->show();
    // Searched for only after the box is open. If no browser is found, the null pointer ends the
    // wait at once, and only the fixed 500 ms remain.
    auto *editor = box->findChild<CQVContentBrowser *>();
    QElapsedTimer t;
    t.start();
    while (editor && !editor->EditorBereit() && t.elapsed() < 20000)
        QVScreenshot_Pump(50);
    QVScreenshot_Pump(500);
    return f;
});

} // namespace
