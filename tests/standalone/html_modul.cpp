// Runs without the shared test main, in a process of its own, built like the
// program and beside the HTML library: the web engine is not mapped until the
// first HTML control is made through the program's binding, and is then; the
// control is the library's viewer, with its hardening; and the library carries
// no second copy of what the program holds.
#include "QVStandalonePruefung.h"
#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Controls.Text.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

bool engineGeladen()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore.so");
}

// The dynamic symbols a file defines for itself (code, data, constants), not the
// ones that any object using a template or inline function may define.
QSet<QByteArray> eigeneSymbole(const QString &datei)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), datei});
    QSet<QByteArray> r;
    if (!nm.waitForFinished(60000) || nm.exitCode() != 0)
        return r;
    for (const QByteArray &zeile : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = zeile.simplified().split(' ');
        if (f.size() == 3 && QByteArray("TDBR").contains(f[1]))
            r.insert(f[2]);
    }
    return r;
}

QWidget *webAnsicht(QWidget *ctrl)
{
    for (QWidget *w : ctrl->findChildren<QWidget *>())
        if (qstrcmp(w->metaObject()->className(), "QWebEngineView") == 0)
            return w;
    return nullptr;
}

void warten(const std::function<bool()> &bis, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!bis() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void pruefeAnsicht()
{
    QVContentBrowser_ModulAnbinden();
    pruefen(!engineGeladen(), "the binding maps the web engine");

    auto fenster = std::make_unique<QWidget>();
    fenster->resize(600, 400);
    auto *text = new CQVText(fenster.get());
    text->QV_SetBounds(QRectF(0, 0, 580, 380));
    // A script that would rename the page, were the viewer to run it.
    text->QV_Text_Get()->Text_Set(
        QStringLiteral("<html><head><title>Bericht</title></head><body><p>Bericht</p>"
                       "<script>document.title = 'Skript'</script></body></html>"));
    text->HtmlAnzeige_Set(true);
    text->QV_ApplyChanges();
    fenster->show();

    CQVCtrl_Base *viewer = text->HtmlViewerBrowser();
    pruefen(viewer && qstrcmp(viewer->metaObject()->className(), "CQVContentBrowser") == 0,
            "the text's viewer is the library's");
    pruefen(engineGeladen(), "the web engine is not mapped after the first HTML control");
    pruefen(dynamic_cast<IQVCtrl_HtmlDruck *>(viewer) != nullptr, "the viewer prints through the print interface");
    QWidget *ansicht = viewer ? webAnsicht(viewer) : nullptr;
    pruefen(ansicht != nullptr, "the viewer has a web view");
    if (!ansicht)
        return;
    const auto titel = [ansicht] { return ansicht->property("title").toString(); };
    warten([&] { return titel() == QLatin1String("Bericht") || titel() == QLatin1String("Skript"); }, 30000);
    // Had the script run, the title would change within this time.
    warten([] { return false; }, 300);
    pruefen(titel() == QLatin1String("Bericht"), "the page is shown and its script is not run");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QVJumpH_Startup();
    QVTask_Startup();
    QU_Startup();
    pruefen(!engineGeladen(), "the web engine is mapped before any HTML control");

    pruefeAnsicht();

    const QSet<QByteArray> modul =
        eigeneSymbole(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QV_BROWSER_MODUL_DATEI);
    const QSet<QByteArray> programm = eigeneSymbole(QCoreApplication::applicationFilePath());
    pruefen(!modul.isEmpty() && !programm.isEmpty(), "the symbols could not be read (nm)");
    for (const QByteArray &s : modul) {
        if (programm.contains(s) && s != "__bss_start" && s != "_edata" && s != "_end") {
            std::printf("FAIL: the library defines a symbol of the program: %s\n", s.constData());
            ++g_qvStandaloneFehler;
        }
    }

    QVTask_Shutdown();
    QVJumpH_Shutdown();
    return g_qvStandaloneFehler == 0 ? 0 : 1;
}
