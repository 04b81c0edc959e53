// A grid of 30 rows and 8 columns with one fixed row and one fixed column in a
// window: the first header column widened by a drag, the body scrolled part of
// the way, the header row and the row titles following it.
#include "QVScreenshotScene.h"

#include "UQV.Controls.Grid.h"
#include "UQV.Controls.Text.h"
#include "UQV.Controls.Vars.h"

namespace {

CQVText *text(const QString &t, bool kopf)
{
    auto *c = new CQVText();
    c->QV_SetStyleName(QStringLiteral("Text"));
    c->QV_Text_Get()->Text_Set(t);
    c->QV_Text_Get()->Ausrichtung_Set(QStringLiteral("C"));
    c->QV_Text_Get()->Fett_Set(kopf);
    return c;
}

std::unique_ptr<QWidget> formular(int w, int h)
{
    auto form = std::make_unique<QWidget>();
    form->resize(w, h);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, Qt::white);
    form->setPalette(pal);
    form->setAutoFillBackground(true);
    return form;
}

std::unique_ptr<QWidget> fixgrid()
{
    QVFenster_Hoehe_Set(440);
    auto form = formular(720, 420);

    auto *g = new CQVGrid(form.get());
    g->SetName(QStringLiteral("Demo"));
    g->QV_SetDimension(30, 8, 1, 1);
    g->QV_SetColumnsWidth(QStringLiteral("10;12;14;12;14;12;14;12;"));
    g->GridBreite_Set(1400);
    g->Resizeable_Set(true);
    g->ZellenBackColor_Set(QStringLiteral("252 252 252"));
    for (CQVGrid::TPane p : {CQVGrid::PaneCorner, CQVGrid::PaneTop, CQVGrid::PaneLeft, CQVGrid::PaneInhalt})
        g->Pane(p)->GridContent()->ZellenRand_Set(QStringLiteral("200 200 200"));
    for (int r = 1; r <= 30; ++r) {
        for (int c = 1; c <= 8; ++c) {
            QString t;
            if (r == 1 && c == 1)
                t = QStringLiteral("Nr.");
            else if (r == 1)
                t = QStringLiteral("Spalte %1").arg(c - 1);
            else if (c == 1)
                t = QStringLiteral("Zeile %1").arg(r - 1);
            else
                t = QStringLiteral("%1.%2").arg(r - 1).arg(c - 1);
            g->QV_AddChild(text(t, r == 1 || c == 1));
        }
    }
    g->QV_SetPosition(QPointF(10, 10));
    form->show();
    g->QV_Resize(700, -1);
    QVScreenshot_Pump(200);
    g->Pane(CQVGrid::PaneTop)->GridContent()->ResizeColumnByAbsolut(1, 60);
    g->QV_ResizeNow(false);
    g->Pane(CQVGrid::PaneInhalt)->ScrollToPoint(150, 200);
    return form;
}

// A grid box, open, with a 6 x 4 grid whose first row is fixed, above a closed one.
std::unique_ptr<QWidget> gridbox()
{
    QVFenster_Hoehe_Set(400);
    auto form = formular(520, 330);
    float y = 10;
    for (const char *zustand : {"1", "0"}) {
        auto *box = new CQVGridBox(form.get());
        box->QV_Text_Get()->Text_Set(QStringLiteral("Aufträge"));
        box->QV_Value_Set(QString::fromLatin1(zustand));
        CQVGrid *g = box->Grid();
        g->QV_SetDimension(6, 4, 1, 0);
        g->QV_SetColumnsWidth(QStringLiteral("40;20;20;20;"));
        for (int r = 1; r <= 6; ++r)
            for (int c = 1; c <= 4; ++c)
                box->QV_AddChild(text(r == 1 ? QStringLiteral("Kopf %1").arg(c)
                                             : QStringLiteral("%1/%2").arg(r - 1).arg(c),
                                      r == 1));
        box->QV_SetPosition(QPointF(10, y));
        box->show();
        form->show();
        y += box->QV_Resize(500, -1) + 10;
    }
    return form;
}

const QVScreenshotScene scene(QStringLiteral("fixgrid"), fixgrid);
const QVScreenshotScene sceneBox(QStringLiteral("gridbox"), gridbox);

} // namespace
