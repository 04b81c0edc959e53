// A grid of 30 rows and 8 columns with one fixed row and one fixed column in a
// window: the body scrolled part of the way, the header row and the row titles
// following it; the first header column widened by a drag.
#include "QVScreenshots.h"
#include "UQV.Controls.Grid.h"
#include "UQV.Controls.Vars.h"

#include <QLabel>

namespace {

QLabel *label(const QString &text, bool kopf)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setBold(kopf);
    l->setFont(f);
    l->resize(l->sizeHint().width() + 8, 24);
    return l;
}

} // namespace

QV_SCREENSHOT_SCENE(fixgrid)
{
    QVFenster_Hoehe_Set(440);
    QWidget window;
    window.resize(720, 420);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, Qt::white);
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    auto *g = new CQVGrid(&window);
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
            QString text;
            if (r == 1 && c == 1)
                text = QStringLiteral("Nr.");
            else if (r == 1)
                text = QStringLiteral("Spalte %1").arg(c - 1);
            else if (c == 1)
                text = QStringLiteral("Zeile %1").arg(r - 1);
            else
                text = QStringLiteral("%1.%2").arg(r - 1).arg(c - 1);
            g->QV_AddChild(label(text, r == 1 || c == 1));
        }
    }
    g->QV_SetPosition(QPointF(10, 10));
    window.show();
    g->QV_Resize(700, -1);
    QVScreenshot_Settle();
    g->Pane(CQVGrid::PaneTop)->GridContent()->ResizeColumnByAbsolut(1, 60);
    g->QV_ResizeNow(false);
    g->Pane(CQVGrid::PaneInhalt)->ScrollToPoint(150, 200);
    QVScreenshot_Settle();
    return QVScreenshot_Save(window.grab(), QStringLiteral("fixgrid"));
}
