// The HTML viewer showing server content beside the HTML editor holding a
// value with umlauts, a euro sign, a check mark and a list.
#include "QVScreenshotScene.h"

#include "UQV.Controls.Content.Browser.h"
#include "UQV.Controls.Vars.h"

#include <QElapsedTimer>
#include <QWebEnginePage>

namespace {

// Builds both browsers on one white form and returns it only once they are ready or the time is
// up.
std::unique_ptr<QWidget> browser()
{
    // The window height is a global that other scenes set too: auswahl_liste leaves it at 560 and,
    // sorted by name, runs before this one. Setting it here keeps the picture independent of that.
    QVFenster_Hoehe_Set(0);
    auto form = std::make_unique<QWidget>();
    form->resize(1100, 540);
    form->setAutoFillBackground(true);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, Qt::white);
    form->setPalette(pal);

    auto *viewer = new CQVContentBrowser(form.get(), QStringLiteral("VIEWER"));
    // The control works out its own height, and only the width of 520 is fixed here.
    viewer->QV_SetBounds(QRectF(10, 10, 520, viewer->QV_DoResize()));
    bool loaded = false;
    // Connected before the HTML is set, so the end of that load cannot be missed.
    QObject::connect(viewer->Browser()->page(), &QWebEnginePage::loadFinished, viewer,
                     [&loaded](bool ok) { loaded = loaded || ok; });
    // The script would turn the page red, so the picture itself tells whether scripts ran in the
    // viewer.
    viewer->QV_HTML_Set(QStringLiteral(
        "<html><body style=\"font-family:sans-serif\"><h2>Auftrag 4711</h2>"
        "<p>Lieferung an <b>Müller &amp; Söhne</b>, Straße 12.</p>"
        "<table border=\"1\" cellpadding=\"4\" style=\"border-collapse:collapse\">"
        "<tr><th>Artikel</th><th>Menge</th><th>Preis</th></tr>"
        "<tr><td>Schraube M4</td><td>200</td><td>12,00 €</td></tr>"
        "<tr><td>Mutter M4</td><td>200</td><td>8,50 €</td></tr></table>"
        "<p>Geprüft ✓ – ein Bild aus dem Netz bleibt leer: <img src=\"http://127.0.0.1:9/x.png\" "
        "width=\"16\" height=\"16\"></p>"
        "<script>document.body.style.background='red'</script></body></html>"));

    auto *editor = new CQVContentBrowser(form.get(), QStringLiteral("EDITOR"));
    editor->QV_SetBounds(QRectF(560, 10, 520, editor->QV_DoResize()));
    editor->QV_HTML_Set(
        QStringLiteral("<h3>Notiz</h3><p>Rückruf bei <em>Frau Weiß</em> wegen 250 € "
                       "Gutschrift ✓</p><ul><li>Termin prüfen</li><li>Angebot senden</li></ul>"));

    form->show();
    QElapsedTimer t;
    t.start();
    // Waits for the viewer's load and the editor's readiness, in whichever order they come, for at
    // most 20 seconds.
    while ((!loaded || !editor->EditorBereit()) && t.elapsed() < 20000)
        QVScreenshot_Pump(50);
    QVScreenshot_Pump(500);
    return form;
}

const QVScreenshotScene scene(QStringLiteral("browser"), browser);

} // namespace
