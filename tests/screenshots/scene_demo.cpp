// The built-in demo as the program shows it: its window after the start, the
// message box of its button over it, the main menu's drawer open, and the form
// resized after the start to a low and to a large size.
#include "QVDemoForm.h"
#include "QVScreenshotScene.h"

#include "UQV.Boxes.Basic.h"
#include "UQV.Boxes.Status.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Controls.Def.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.FileSystem.h"

#include <QDir>

#include <cstdio>

namespace {

// The form owns the demo, its server and its data home for the life of the picture.
class DemoHalter : public QObject {
public:
    DemoHalter(QObject *form, std::unique_ptr<QVDemoForm> d) : QObject(form), demo(std::move(d)) {}
    std::unique_ptr<QVDemoForm> demo;
};

std::unique_ptr<QWidget> demoForm(const std::function<void(TMain &)> &danach = {})
{
    QVSprache_Laden(QStringLiteral("de"));
    auto d = std::make_unique<QVDemoForm>([](const QString &root) {
        const QString home = QDir(root).filePath(QStringLiteral("quelvix"));
        QDir().mkpath(home);
        return home;
    });
    QVFile_InitPaths();
    if (!d->starten())
        std::fprintf(stderr, "the demo's window did not come\n");
    TMain &m = *d->m;
    if (danach)
        danach(m);
    std::unique_ptr<TMain> form = std::move(d->m);
    new DemoHalter(form.get(), std::move(d));
    return form;
}

const QVScreenshotScene start(QStringLiteral("demo"), [] { return demoForm(); });

const QVScreenshotScene meldung(QStringLiteral("demo_meldung"), [] {
    return demoForm([](TMain &) {
        auto *b = QVObjCtrl->GetActiveWindow()->findChild<QV_Button *>(QStringLiteral("DEMO_Meldung"));
        if (b)
            b->BTOnClick(true);
        QVDemoForm::warte([] { return _QVBox_GetActive() != nullptr; }, 5000);
    });
});

const QVScreenshotScene menue(QStringLiteral("demo_menue"), [] {
    return demoForm([](TMain &m) {
        int key = QVKey_Escape;
        QChar c;
        m.Main_KeyUp(key, c, {});
        QVDemoForm::warte([] { return QVMainMenue_Sichtbar(); }, 2000);
        // The drawer slides in.
        QVDemoForm::warte([] { return false; }, 1000);
    });
});

// The status line with its action over the window, as a long server call shows it.
const QVScreenshotScene status(QStringLiteral("demo_status"), [] {
    return demoForm([](TMain &) {
        QVMain_SetStatus(QStringLiteral("Daten werden geladen..."), QStringLiteral("Abbrechen"), [] {});
        QVDemoForm::warte([] { return QVBox_StatusSichtbar(); }, 2000);
    });
});

// The server's zoom of the window, once its layout has settled; the strip shows the factor.
const QVScreenshotScene zoom(QStringLiteral("demo_zoom"), [] {
    return demoForm([](TMain &) {
        // After the HTML text has its page: its height no longer changes the layout.
        QVDemoForm::warte([] { return false; }, 2000);
        QVObjCtrl->Window_ChangeZoom(1.25f);
    });
});

// The form given another size once the demo's window shows, as the desktop
// resizes it: the window fills the room between the bar and the bottom line.
std::unique_ptr<QWidget> demoGroesse(const QSize &groesse)
{
    return demoForm([groesse](TMain &m) {
        // After the HTML text has its page: its height no longer changes the layout.
        QVDemoForm::warte([] { return false; }, 1000);
        int laeufe = 0;
        m.nachResize = [&laeufe] { ++laeufe; };
        m.resize(groesse);
        QVDemoForm::warte([&laeufe] { return laeufe > 0; }, 3000);
        m.nachResize = nullptr;
        // The HTML text's page takes its new width in its own time.
        QVDemoForm::warte([] { return false; }, 1000);
    });
}

const QVScreenshotScene niedrig(QStringLiteral("demo_1024x500"),
                                [] { return demoGroesse(QSize(1024, 500)); });

const QVScreenshotScene gross(QStringLiteral("demo_1920x1080"),
                              [] { return demoGroesse(QSize(1920, 1080)); });

} // namespace
