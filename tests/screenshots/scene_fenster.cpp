// Server windows on a 640 x 460 main form: the navigation bar with its back
// button and a badge on the menu button; a window with a fixed content width of
// 800 that scrolls sideways; a zoomed window with its zoom strip.
#include "QVScreenshotScene.h"
#include "QVScreenshotShell.h"

#include <QPointer>
#include <QTimer>

namespace {

using namespace qvshot;

CQVText *text(const QString &t, const QString &style = QStringLiteral("Text"))
{
    auto *c = new CQVText();
    c->QV_SetStyleName(style);
    c->QV_Text_Get()->Text_Set(t);
    return c;
}

CQVButton *knopf(const QString &wert)
{
    auto *b = new CQVButton();
    b->QV_Value_Set(wert);
    return b;
}

const QVScreenshotScene navi(QStringLiteral("fenster_navi"), [] {
    Szene s = form(QStringLiteral("A"), QStringLiteral("Auftrag 4711 - Übersicht"), QString());
    QV_Fenster *w = s.oc->Window(0);
    w->QV_AddChild(text(QStringLiteral("Kunde: Muster GmbH"), QStringLiteral("Titel")));
    w->QV_AddChild(text(QStringLiteral("Lieferung bis Freitag, 3 Positionen offen.")));
    w->QV_AddChild(knopf(QStringLiteral("{IW_QV_RETURN_64}Bestätigen")));
    w->QV_AddChild(knopf(QStringLiteral("Positionen")));
    s.navi->SetBadge(QStringLiteral("3"));
    zeigen(s, QStringLiteral("A"));
    return std::move(s.form);
});

const QVScreenshotScene fixbreite(QStringLiteral("fenster_fixbreite"), [] {
    Szene s = form(QStringLiteral("F"), QStringLiteral("Feste Breite 800"),
                   QStringLiteral("FIXBREITE=800;NOCLOSE"));
    QV_Fenster *w = s.oc->Window(0);
    for (int i = 1; i <= 6; ++i)
        w->QV_AddChild(text(QStringLiteral("Spalte %1: der Inhalt ist 800 breit").arg(i)));
    w->QV_AddChild(knopf(QStringLiteral("Weiter")));
    zeigen(s, QStringLiteral("F"));
    return std::move(s.form);
});

const QVScreenshotScene zoom(QStringLiteral("fenster_zoom"), [] {
    Szene s = form(QStringLiteral("Z"), QStringLiteral("Zoom 125 %"), QStringLiteral("ZOOM=J"));
    QV_Fenster *w = s.oc->Window(0);
    w->QV_AddChild(text(QStringLiteral("Vergrößert"), QStringLiteral("Titel")));
    for (int i = 1; i <= 4; ++i)
        w->QV_AddChild(text(QStringLiteral("Zeile %1 im vergrößerten Fenster").arg(i)));
    w->QV_AddChild(knopf(QStringLiteral("{IW_QV_RETURN_64}OK")));
    zeigen(s, QStringLiteral("Z"));
    // Zoomed once the layout has settled (a window shown anew starts at 100 %).
    QPointer<QV_Fenster> fenster = w;
    CQVObjCtrl *oc = s.oc;
    QTimer::singleShot(200, s.form.get(), [fenster, oc] {
        if (fenster)
            oc->Window_ChangeZoom(1.25f);
    });
    return std::move(s.form);
});

} // namespace
