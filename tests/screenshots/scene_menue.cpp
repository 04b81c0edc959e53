// The main menu's drawer open over a server window on a 640 x 460 main form:
// header, the three fixed entries, two favourite points and the remaining
// session time at its bottom. The fixed entries' images come from the Resources
// folder that the server fills; here the default picture stands in for them.
#include "QVScreenshotScene.h"
#include "QVScreenshotShell.h"

#include "UQV.Navi.Menue.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.h"

#include <QPointer>
#include <QTimer>

namespace {

using namespace qvshot;

const QVScreenshotScene menue(QStringLiteral("menue"), [] {
    // The menu's texts in the language the program starts with; the scenes
    // after this one keep seeing the bare identifiers.
    QVSprache_Laden(QStringLiteral("de"));
    Szene s = form(QStringLiteral("A"), QStringLiteral("Auftrag 4711 - Übersicht"), QString());
    QV_Fenster *w = s.oc->Window(0);
    for (const char *t : {"Kunde: Muster GmbH", "Lieferung bis Freitag, 3 Positionen offen."}) {
        auto *c = new CQVText();
        c->QV_SetStyleName(QStringLiteral("Text"));
        c->QV_Text_Get()->Text_Set(QString::fromUtf8(t));
        w->QV_AddChild(c);
    }
    auto *drawer = new CQVMainMenue(s.form.get(), QStringLiteral("quelvix"));
    QVMainMenue_SetActive(drawer);
    const QString nv = QString(QV_LIST_NV);
    const QString lb = QString(QV_LIST_LB);
    QVMainMenue_SetFavVertPkt(QStringLiteral("LAGER") + nv + QStringLiteral("{IW_QV_RETURN_64}Lager Nord") +
                              lb + QStringLiteral("TOUR") + nv + QStringLiteral("Tourenplanung") + lb);
    zeigen(s, QStringLiteral("A"));
    QObject::connect(s.form.get(), &QObject::destroyed, [] { QVSprache_ResetForTest(); });
    // Opened once the form is on screen, as a click on the menu button opens it.
    QPointer<CQVMainMenue> m = drawer;
    QTimer::singleShot(100, s.form.get(), [m] {
        if (!m)
            return;
        m->ShowMenue();
        QVMainMenue_UpdateLogoutTimer(QStringLiteral("4:59"));
    });
    return std::move(s.form);
});

} // namespace
