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

std::unique_ptr<QWidget> fixgrid()
{
    QVFenster_Hoehe_Set(440);
    auto form = std::make_unique<QWidget>();
    form->resize(720, 420);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, Qt::white);
    form->setPalette(pal);
    form->setAutoFillBackground(true);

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

const QVScreenshotScene scene(QStringLiteral("fixgrid"), fixgrid);

} // namespace
