/*
 * Arranges equal-width cells in rows that wrap at the right edge or at an explicit line break.
 * CQVContentFlow decides where a new child goes (a nested target or its own CQVFlowLayout), works
 * out the cell width in QV_PreResize and gives it to the cells in QV_DoResize; the layout then
 * places them in the order of its child list, where the breaks sit as hidden widgets. The layout
 * starts in update mode, and nothing is placed until QV_PreResize ends that mode. The gaps are
 * program-wide values, which a flow copies when it is constructed.
 */
#include "UQV.Controls.Content.Flow.h"

#include "UQV.Controls.Vars.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

float g_hGap = 5.0f;
float g_vGap = 5.0f;

bool isBreak(const QObject *o)
{
    return qobject_cast<const CQVContentFlow_Zeile *>(o) != nullptr;
}

void placeChild(QWidget *c, const QRectF &r)
{
    if (auto *b = dynamic_cast<CQVCtrl_Base *>(c))
        b->QV_SetPosition(r.topLeft());
    else
        c->move(qRound(r.left()), qRound(r.top()));
}

// Room below zero counts as none, so a row wider than the layout starts at the left edge and runs
// out on the right.
double justifiedOffset(TQVFlowJustify j, double free_room)
{
    free_room = std::max(0.0, free_room);
    switch (j) {
    case TQVFlowJustify::Center:
        return free_room / 2;
    case TQVFlowJustify::Right:
        return free_room;
    default:
        return 0;
    }
}

// A widget created under its container (its owner) has not been placed by
// the container yet.
bool unplaced(const QWidget *c, const QWidget *container)
{
    return !c->parentWidget() || c->parentWidget() == container;
}

} // namespace

float QVFlow_HGap()
{
    return g_hGap;
}

void QVFlow_HGap_Set(float value)
{
    g_hGap = value;
}

float QVFlow_VGap()
{
    return g_vGap;
}

void QVFlow_VGap_Set(float value)
{
    g_vGap = value;
}

// ---------------------------------------------------------------------------

CQVContentFlow_Zeile::CQVContentFlow_Zeile(QWidget *AOwner) : QWidget(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    resize(0, 0);
}

// ---------------------------------------------------------------------------

CQVFlowLayout::CQVFlowLayout(QWidget *AOwner) : QWidget(AOwner) {}

void CQVFlowLayout::EndUpdate()
{
    if (!m_updating)
        return;
    m_updating = false;
    Arrange();
}

// A new height moves nothing, since the places of the cells depend on the layout's width and not
// on its height.
void CQVFlowLayout::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (e->size().width() != e->oldSize().width())
        Arrange();
}

void CQVFlowLayout::Arrange(float width)
{
    // The second flag drops a call that comes back here while children are being placed.
    if (m_updating || m_arranging)
        return;
    m_arranging = true;
    const double avail = width > 0 ? width : double(QU_Ctrl_Bounds(this).width());

    struct Cell {
        QWidget *w;
        QRectF r; // r.left() relative to the row start, with margins
        QMarginsF m;
    };
    std::vector<Cell> row;
    double x = 0;
    double y = 0;
    double rowHeight = 0;

    auto flush = [&](bool last) {
        // An empty row adds no height, so two breaks in succession, or one at the very start,
        // leave no blank line.
        if (row.empty())
            return;
        const double off = justifiedOffset(last ? Regeln.JustifyLastLine : Regeln.Justify, avail - x);
        for (const Cell &c : row)
            placeChild(c.w, QRectF(QPointF(off + c.r.left() + c.m.left(), y + c.m.top()), c.r.size()));
        y += rowHeight + Regeln.VerticalGap;
        row.clear();
        x = 0;
        rowHeight = 0;
    };

    for (QObject *o : children()) {
        if (!o->isWidgetType())
            continue;
        auto *w = static_cast<QWidget *>(o);
        if (isBreak(w)) {
            flush(false);
            continue;
        }
        if (w->isHidden() || w->isWindow())
            continue;
        const QMarginsF m = QU_Ctrl_Margins(w);
        const QSizeF size = QU_Ctrl_Bounds(w).size();
        const double extent = m.left() + size.width() + m.right();
        // With 210 to fill, a gap of 5 and cells of 100, two cells reach 205; the third would need
        // 310 and starts a new row. A cell wider than the whole layout still gets a row of its
        // own.
        if (!row.empty() && x + Regeln.HorizontalGap + extent > avail)
            flush(false);
        const double left = row.empty() ? 0 : x + Regeln.HorizontalGap;
        row.push_back({w, QRectF(QPointF(left, 0), size), m});
        x = left + extent;
        rowHeight = std::max(rowHeight, m.top() + size.height() + m.bottom());
    }
    flush(true);
    m_arranging = false;
}

// ---------------------------------------------------------------------------

CQVContentFlow::CQVContentFlow(QWidget *AOwner) : CQVContent(AOwner)
{
    FGrpLfd = 0;
    FFlowLayout = new CQVFlowLayout(this);
    QV_AddChild(FFlowLayout);
    QVAlign_Set(FFlowLayout, TQVAlign::Contents);
    FFlowLayout->Regeln = {TQVFlowJustify::Center, TQVFlowJustify::Center, QVFlow_HGap(), QVFlow_VGap()};
    // No realignment while the window is being filled.
    FFlowLayout->BeginUpdate();
}

void CQVContentFlow::SetName(const QString &name)
{
    CQVContent::SetName(name);
    if (FFlowLayout)
        FFlowLayout->setObjectName(name.isEmpty() ? QString() : name + QStringLiteral("_flow"));
}

void CQVContentFlow::ContentFlow_Set(CQVContentFlow *value)
{
    FContentFlow = value;
    FContentVert = nullptr;
    FContentGrid = nullptr;
}

void CQVContentFlow::ContentVert_Set(CQVContentVertical *value)
{
    FContentVert = value;
    FContentGrid = nullptr;
}

void CQVContentFlow::ContentGrid_Set(CQVContent *value)
{
    FContentGrid = value;
}

CQVContent *CQVContentFlow::ActiveContent() const
{
    if (FContentGrid)
        return FContentGrid.data();
    if (FContentVert)
        return FContentVert.data();
    return FContentFlow.data();
}

void CQVContentFlow::QV_AddChild(QObject *child)
{
    QWidget *c = QVFMXHelper.GetTControlOfObject(child);
    if (!c)
        return;
    // A child made under this container is not placed yet; a target takes only
    // a child without parent.
    if (c != FFlowLayout && c->parentWidget() == this && (FContentGrid || FContentVert || FContentFlow))
        c->setParent(nullptr);
    // Each step asks again for a missing parent, so the first target that adopts the child ends
    // the search: grid, then vertical group, then nested flow.
    if (!c->parentWidget() && FContentGrid)
        FContentGrid->QV_AddChild(c);
    if (!c->parentWidget() && FContentVert && c != FContentVert)
        FContentVert->QV_AddChild(c);
    if (!c->parentWidget() && FContentFlow)
        FContentFlow->QV_AddChild(c);
    if (unplaced(c, this) && c != FFlowLayout) {
        c->setParent(FFlowLayout);
        // A cell shows with the flow unless it was hidden on purpose.
        if (!c->testAttribute(Qt::WA_WState_ExplicitShowHide))
            c->setVisible(!isBreak(c));
    }
    CQVContent::QV_AddChild(child);
}

// The break belongs to the innermost nested flow, so the call is passed down until a flow has no
// nested one. There the other targets are dropped first, as QV_AddChild would otherwise offer them
// the break.
void CQVContentFlow::FlowNeueZeile()
{
    if (FContentFlow) {
        FContentVert = nullptr;
        FContentGrid = nullptr;
        FContentFlow->FlowNeueZeile();
        return;
    }
    FContentFlow = nullptr;
    FContentVert = nullptr;
    FContentGrid = nullptr;
    auto *zeile = new CQVContentFlow_Zeile(this);
    zeile->setVisible(false);
    zeile->setFocusPolicy(Qt::NoFocus);
    QV_AddChild(zeile);
    FGrpLfd += 1;
    if (!objectName().isEmpty())
        zeile->setObjectName(objectName() + QStringLiteral("_grp") + QString::number(FGrpLfd));
    zeile->Regeln = FFlowLayout->Regeln;
    FFlowLayout->Arrange();
}

// The breaks lie under the flow layout, not directly under this object; findChild searches the
// deeper levels too, so breaks of flows nested inside count as well.
bool CQVContentFlow::GrpLfd_Zuruecksetzen()
{
    if (findChild<CQVContentFlow_Zeile *>())
        return false;
    FGrpLfd = 0;
    return true;
}

void CQVContentFlow::QV_PreResize()
{
    FFlowLayout->EndUpdate();
    int n = AnzCtrlsProZeile;
    if (n == 0 || n > QVCtrl_ProZeile())
        n = QVCtrl_ProZeile();
    // Before the window layout has set the cells per row there is still one cell per row.
    n = std::max(1, n);
    if (FObjAnzahl != n) {
        FObjAnzahl = n;
        FQVBase.State += tqvbs_needResize;
    }
    const float w = QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite);
    // For a width of 620, three cells and a gap of 5 this gives (620 - 10) / 3 = 203.33, cut to
    // 203. Rounding up could make the row wider than the flow and push its last cell to the next
    // row.
    float objw = std::trunc((w - float(n - 1) * FFlowLayout->Regeln.HorizontalGap) / float(n));
    if (objw > QVCtrl_StdBreite())
        objw = QVCtrl_StdBreite();
    // A flow narrower than its gaps still gives its cells a width.
    objw = std::max(1.0f, objw);
    if (FObjBreite != objw) {
        FObjBreite = objw;
        FQVBase.State += tqvbs_needResize;
    }
}

// Widths come first, because a cell's height may follow from its width and the row heights follow
// from the cells. The width is handed to Arrange, as the layout widget may not have its new size
// yet. The lowest cell edge is the height; a flow with no visible cell reports 10.
float CQVContentFlow::QV_DoResize()
{
    double bottom = 0;
    bool any = false;
    std::vector<QWidget *> cells;
    for (QObject *o : FFlowLayout->children()) {
        if (!o->isWidgetType() || isBreak(o))
            continue;
        auto *c = static_cast<QWidget *>(o);
        if (c->isHidden() || c->isWindow())
            continue;
        cells.push_back(c);
    }
    for (QWidget *c : cells) {
        if (auto *ib = dynamic_cast<IQVCtrl_Base *>(c))
            ib->QV_Resize(FObjBreite, -1);
        else if (c->width() != qRound(FObjBreite))
            c->resize(qRound(FObjBreite), c->height());
    }
    FFlowLayout->Arrange(QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite));
    for (QWidget *c : cells) {
        const QRectF r = QU_Ctrl_Bounds(c);
        bottom = std::max(bottom, r.bottom());
        any = true;
    }
    return any ? float(bottom) : 10.0f;
}

// Breaks are widgets too, so a stored one is listed in its place among the cells.
QList<QWidget *> CQVContentFlow::StoredChildren() const
{
    QList<QWidget *> out;
    for (QObject *o : FFlowLayout->children())
        if (o->isWidgetType() && QU_Ctrl_Stored(static_cast<QWidget *>(o)))
            out.push_back(static_cast<QWidget *>(o));
    return out;
}
