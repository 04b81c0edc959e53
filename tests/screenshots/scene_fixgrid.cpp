// A grid of 30 rows and 8 columns with one fixed row and one fixed column in a
// window: the first header column widened by a drag, the body scrolled part of
// the way, the header row and the row titles following it. And such a grid in
// a window that the user zoomed to 50 %, 125 % and 200 %, below long titles,
// its body scrolled to the end of its last row and column.
#include "QVScreenshotScene.h"

#include "UQV.Controls.Grid.h"
#include "UQV.Controls.Scrollbox.h"
#include "UQV.Controls.Text.h"
#include "UQV.Controls.Vars.h"

#include <QPointer>
#include <QTimer>

namespace {

// Makes one cell without a parent; each caller passes it straight on to a QV_AddChild. kopf turns
// on bold type for header cells.
CQVText *text(const QString &t, bool kopf)
{
    auto *c = new CQVText();
    c->QV_SetStyleName(QStringLiteral("Text"));
    c->QV_Text_Get()->Text_Set(t);
    c->QV_Text_Get()->Ausrichtung_Set(QStringLiteral("C"));
    c->QV_Text_Get()->Fett_Set(kopf);
    return c;
}

// Returns the form still hidden. palette() gives a read-only reference, so a copy is changed and
// set back.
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
    // The height is set by a free function and outlives the scene, so each scene here sets its own
    // value before it builds its controls.
    QVFenster_Hoehe_Set(440);
    auto form = formular(720, 420);

    auto *g = new CQVGrid(form.get());
    g->SetName(QStringLiteral("Demo"));
    g->QV_SetDimension(30, 8, 1, 1);
    // One entry for each of the eight columns, adding up to 100. A change to the column count in
    // QV_SetDimension needs a matching list.
    g->QV_SetColumnsWidth(QStringLiteral("10;12;14;12;14;12;14;12;"));
    // Twice the 700 that QV_Resize gets below, which leaves the body room to scroll sideways.
    g->GridBreite_Set(1400);
    g->Resizeable_Set(true);
    g->ZellenBackColor_Set(QStringLiteral("252 252 252"));
    // The four panes have a content of their own each, so the cell border is set on every one.
    for (CQVGrid::TPane p : {CQVGrid::PaneCorner, CQVGrid::PaneTop, CQVGrid::PaneLeft, CQVGrid::PaneInhalt})
        g->Pane(p)->GridContent()->ZellenRand_Set(QStringLiteral("200 200 200"));
    // QV_AddChild gets no row or column, so the order of the calls places the cells: row by row,
    // 240 in all. Captions leave out the fixed row and column: r = 3, c = 4 gives "2.3".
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
    // Stands in for the user's drag, hence on the header pane. The layout is redone before
    // scrolling, so that the body is scrolled with the new column width.
    g->Pane(CQVGrid::PaneTop)->GridContent()->ResizeColumnByAbsolut(1, 60);
    g->QV_ResizeNow(false);
    // Only the body is scrolled by call; the header row and the row titles have to follow by
    // themselves.
    g->Pane(CQVGrid::PaneInhalt)->ScrollToPoint(150, 200);
    return form;
}

// A grid box, open, with a 6 x 4 grid whose first row is fixed, above a closed one.
std::unique_ptr<QWidget> gridbox()
{
    QVFenster_Hoehe_Set(400);
    auto form = formular(520, 330);
    float y = 10;
    // The value "1" makes the open box and "0" the closed one.
    for (const char *zustand : {"1", "0"}) {
        auto *box = new CQVGridBox(form.get());
        box->QV_Text_Get()->Text_Set(QStringLiteral("Aufträge"));
        box->QV_Value_Set(QString::fromLatin1(zustand));
        CQVGrid *g = box->Grid();
        g->QV_SetDimension(6, 4, 1, 0);
        g->QV_SetColumnsWidth(QStringLiteral("40;20;20;20;"));
        // The cells go to the box, though dimension and widths are set on its inner grid. Six rows
        // of four make 24 cells, the first four of them bold headers.
        for (int r = 1; r <= 6; ++r)
            for (int c = 1; c <= 4; ++c)
                box->QV_AddChild(text(r == 1 ? QStringLiteral("Kopf %1").arg(c)
                                             : QStringLiteral("%1/%2").arg(r - 1).arg(c),
                                      r == 1));
        box->QV_SetPosition(QPointF(10, y));
        // Qt does not show a child that is created under an already visible parent. That is the
        // case for the second box, since the first pass has shown the form.
        box->show();
        form->show();
        // QV_Resize returns the height the box took, so the second box starts 10 below the first,
        // whatever that height is.
        y += box->QV_Resize(500, -1) + 10;
    }
    return form;
}

// The y position is a rank rather than a place: order 0, 1 and 3 give 100000, 100001 and 100003,
// which keeps the top-aligned children in sequence.
CQVText *titel(const QString &t, const QString &style, int order)
{
    auto *c = new CQVText();
    c->QV_SetStyleName(style);
    c->QV_Text_Get()->Text_Set(t);
    c->SetAlign(TQVAlign::Top);
    c->QV_SetMargins(QMarginsF(0, 0, 0, 6));
    c->QV_SetPosition(QPointF(0, 100000 + order));
    return c;
}

std::unique_ptr<QWidget> zoomedFixgrid(float factor)
{
    QVFenster_Hoehe_Set(400);
    auto form = formular(760, 640);
    auto *sb = new CQVScrollbox(form.get());
    sb->SetName(QStringLiteral("fenster"));
    sb->SetAlign(TQVAlign::Client);
    // Leaves a margin of 10 on each side of the 760 x 640 form; QV_Resize below repeats the same
    // 740 x 620.
    sb->QV_SetBounds(QRectF(10, 10, 740, 620));
    sb->QV_Frame_Get()->RandAbstand_Set(8);
    sb->FZoom.Enabled = true;

    int order = 0;
    sb->QV_AddChild(
        titel(QStringLiteral("Offene Lieferungen an Kunden im Quartal mit Rueckstand und Teilmengen"),
              QStringLiteral("Titel"), order++));
    sb->QV_AddChild(
        titel(QStringLiteral("Die Tabelle zeigt jede offene Position mit Menge, Preis, Rabatt und "
                             "Liefertermin; die erste Zeile und die erste Spalte bleiben stehen, "
                             "waehrend der Rest rollt. Kein Titel wird beim Zoomen abgeschnitten."),
              QStringLiteral("Text"), order++));
    auto *g = new CQVGrid();
    g->SetName(QStringLiteral("Zoom"));
    g->SetAlign(TQVAlign::Top);
    g->QV_SetMargins(QMarginsF(0, 0, 0, 6));
    // Takes rank 2, between the two titles above and the one below, so the grid shares their
    // counter.
    g->QV_SetPosition(QPointF(0, 100000 + order++));
    g->QV_SetDimension(30, 8, 1, 1);
    g->QV_SetColumnsWidth(QStringLiteral("10;12;14;12;14;12;14;12;"));
    // Wider than the scroll box, and the height of 200 is fixed as well, so the body can scroll
    // both ways.
    g->GridBreite_Set(1100);
    g->GridHoehe_Set(200);
    g->ZellenBackColor_Set(QStringLiteral("252 252 252"));
    for (CQVGrid::TPane p : {CQVGrid::PaneCorner, CQVGrid::PaneTop, CQVGrid::PaneLeft, CQVGrid::PaneInhalt})
        g->Pane(p)->GridContent()->ZellenRand_Set(QStringLiteral("200 200 200"));
    for (int r = 1; r <= 30; ++r)
        for (int c = 1; c <= 8; ++c)
            g->QV_AddChild(text(r == 1 && c == 1 ? QStringLiteral("Nr.")
                                : r == 1         ? QStringLiteral("Spalte %1").arg(c - 1)
                                : c == 1         ? QStringLiteral("Zeile %1").arg(r - 1)
                                                 : QStringLiteral("%1.%2").arg(r - 1).arg(c - 1),
                                r == 1 || c == 1));
    sb->QV_AddChild(g);
    sb->QV_AddChild(titel(QStringLiteral("Unter der Tabelle: ein weiterer langer Titel, der bei jedem Faktor "
                                         "ganz lesbar bleibt, auch in seiner letzten Zeile mit gjpqy."),
                          QStringLiteral("Titel"), order++));
    sb->QV_Resize(740, 620);

    // Zoomed once the layout has settled; the grid's body then goes to its end,
    // and the window to its right edge, where that end shows.
    QPointer<CQVScrollbox> box = sb;
    QPointer<CQVGrid> grid = g;
    // The form is returned before this runs. As the timer's context it cancels the call if it is
    // destroyed first, and the guarded pointers cover the controls. factor is copied because the
    // function has ended by then.
    QTimer::singleShot(200, form.get(), [box, grid, factor] {
        if (!box || !grid)
            return;
        // The lower limit is set before the factor, because the smallest scene asks for exactly
        // 0.5.
        box->FZoom.MinScale = 0.5f;
        box->SetZoomFaktor(factor);
        // 1e6 lies far beyond any content here and stands for the end. The grid goes to its last
        // row and column, the window only sideways, with y at 0.
        grid->Pane(CQVGrid::PaneInhalt)->ScrollToPoint(1e6f, 1e6f);
        box->ScrollToPoint(1e6f, 0);
    });
    return form;
}

const QVScreenshotScene scene(QStringLiteral("fixgrid"), fixgrid);
// The factor needs a lambda around the call, while fixgrid and gridbox take no arguments and are
// passed directly. The name carries the factor in percent, so 0.5 becomes 050.
const QVScreenshotScene zoom50(QStringLiteral("fixgrid_zoom_050"), [] { return zoomedFixgrid(0.5f); });
const QVScreenshotScene zoom125(QStringLiteral("fixgrid_zoom_125"), [] { return zoomedFixgrid(1.25f); });
const QVScreenshotScene zoom200(QStringLiteral("fixgrid_zoom_200"), [] { return zoomedFixgrid(2); });
const QVScreenshotScene sceneBox(QStringLiteral("gridbox"), gridbox);

} // namespace
