/*
 * Shows a table whose cells each hold at most one control, with column widths in percent and row
 * heights taken from the content. CQVGridPanel keeps sizes, items and lookup maps and counts from
 * 0; CQVContentGrid and its cells count from 1. A layout pass measures the cells in
 * QV_DoResizeRows, writes the heights to the panel and lets Arrange place the cells. A splitter
 * drag goes from the cell to the grid, which shares the width out in FColumnBreiten and copies it
 * to the panel. Changes of dimension or span must end in refreshZellen, which fills uncovered
 * slots.
 */
#include "UQV.Controls.Content.Grid.h"

#include "QVException.h"
#include "UQV.Debug.h"
#include "UQV.Utils.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

const QString NONE = QStringLiteral("NONE");
constexpr double ZEILE_START = 32;   // row height until the first layout
constexpr double SPLITTER_BREITE = 8;
constexpr double SPALTE_MIN_REST = 32; // what a column keeps beside its two splitters
// Pointer travel a drag step needs before it moves the column; shorter moves add up, because the
// start point stays where it was.
constexpr float SPLITTER_MIN_ZUG = 10;

double round3(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

CQVCtrl_Base *asBase(QObject *obj)
{
    return dynamic_cast<CQVCtrl_Base *>(obj);
}

QString zahlText(double v)
{
    return QU_FloatToStr(true, v);
}

// A splitter at the left or right edge of a first-row cell: a plain control
// whose pointer events drag the column edge.
class CQVContentGridSplitterCtrl : public QWidget {
public:
    CQVContentGridSplitterCtrl(CQVContentGridZelle *cell, bool right) : QWidget(cell), m_cell(cell), m_right(right)
    {
        setCursor(Qt::SplitHCursor);
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        e->accept();
        if (e->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        const float x = absX(e);
        QVDebug_Guarded(QStringLiteral("CQVContentGridZelle.SplitterDown"), [&] { m_cell->SplitterDown(x); });
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        e->accept();
        if (!m_pressed)
            return;
        const float x = absX(e);
        QVDebug_Guarded(QStringLiteral("CQVContentGridZelle.SplitterMove"),
                        [&] { m_cell->SplitterMove(m_right, x); });
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        if (!m_pressed || e->button() != Qt::LeftButton)
            return;
        m_pressed = false;
        QVDebug_Guarded(QStringLiteral("CQVContentGridZelle.SplitterUp"), [&] { m_cell->SplitterUp(); });
    }

private:
    // The splitter itself can move with the column edge during a drag, so a local x would shift
    // under the pointer; the absolute one stays comparable from event to event.
    float absX(QMouseEvent *e) const { return float(QU_LocalToAbsolute(this, 0, 0).x() + e->position().x()); }

    CQVContentGridZelle *m_cell;
    bool m_right;
    bool m_pressed = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Grid panel.

CQVGridPanel::CQVGridPanel(QWidget *parent) : QWidget(parent) {}

// The index must name an existing row; it is not checked. Setting the same size again leaves the
// dirty mark alone.
void CQVGridPanel::Row_Set(int i, TSizeStyle style, double value)
{
    RSizeItem &r = m_rows[size_t(i)];
    if (r.SizeStyle == style && r.Value == value)
        return;
    r = {style, value};
    m_arrangeDirty = true;
    if (m_updating == 0)
        Arrange();
}

void CQVGridPanel::Column_Set(int i, TSizeStyle style, double value)
{
    RSizeItem &c = m_columns[size_t(i)];
    if (c.SizeStyle == style && c.Value == value)
        return;
    c = {style, value};
    m_arrangeDirty = true;
    if (m_updating == 0)
        Arrange();
}

void CQVGridPanel::AddRow(TSizeStyle style, double value)
{
    m_rows.push_back({style, value});
    m_arrangeDirty = true;
}

void CQVGridPanel::AddColumn(TSizeStyle style, double value)
{
    m_columns.push_back({style, value});
    m_arrangeDirty = true;
}

void CQVGridPanel::DeleteLastRow()
{
    if (!m_rows.empty())
        m_rows.pop_back();
    m_arrangeDirty = true;
}

void CQVGridPanel::DeleteLastColumn()
{
    if (!m_columns.empty())
        m_columns.pop_back();
    m_arrangeDirty = true;
}

// Finds an item by the slot it starts in. For an item at column 1 with a span of 2, column 2 gives
// null here, while ItemCovering answers the item for both.
CQVGridPanel::RControlItem *CQVGridPanel::ItemAt(int column, int row)
{
    return m_byTopLeft.value(key(column, row), nullptr);
}

// Slots beyond the panel's edge are entered too, so a row or column added later finds them covered
// and gets no second cell there. When a slot is released it must still name this item, since
// another one may have taken it over.
void CQVGridPanel::cover(RControlItem *item, bool on)
{
    for (int r = item->Row; r < item->Row + std::max(1, item->RowSpan); ++r) {
        for (int c = item->Column; c < item->Column + std::max(1, item->ColumnSpan); ++c) {
            if (on)
                m_cover.insert(key(c, r), item);
            else if (const auto it = m_cover.constFind(key(c, r)); it != m_cover.cend() && it.value() == item)
                m_cover.erase(it);
        }
    }
    m_arrangeDirty = true;
}

CQVGridPanel::RControlItem *CQVGridPanel::ItemCovering(int column, int row)
{
    if (column < 0 || row < 0 || column >= ColumnCount() || row >= RowCount())
        return nullptr;
    return m_cover.value(key(column, row), nullptr);
}

CQVGridPanel::RControlItem *CQVGridPanel::ItemOf(const QWidget *ctrl)
{
    return m_byControl.value(ctrl, nullptr);
}

// Item pointers are kept in three maps. They stay valid while m_items grows or swaps places,
// because the vector holds owners and not the items themselves.
CQVGridPanel::RControlItem *CQVGridPanel::AddItem(QWidget *ctrl, int column, int row)
{
    auto item = std::make_unique<RControlItem>();
    item->Control = ctrl;
    item->Column = column;
    item->Row = row;
    RControlItem *p = item.get();
    m_items.push_back(std::move(item));
    m_byTopLeft.insert(key(column, row), p);
    m_byControl.insert(ctrl, p);
    cover(p, true);
    return p;
}

// The maps lose the item before it is destroyed, or they would keep dangling pointers. The control
// itself is not released here; that is the caller's part. An unknown control is ignored.
void CQVGridPanel::RemoveItem(const QWidget *ctrl)
{
    RControlItem *p = m_byControl.take(ctrl);
    if (!p)
        return;
    m_byTopLeft.remove(key(p->Column, p->Row));
    cover(p, false);
    const auto it = std::find_if(m_items.begin(), m_items.end(), [p](const auto &u) { return u.get() == p; });
    if (it != m_items.end()) {
        // The order of the items carries no meaning: the last one takes the freed place.
        std::swap(*it, m_items.back());
        m_items.pop_back();
    }
}

// The old area is released while the item still has its old span; after the change, the slots it
// no longer reaches could not be found again. A span below 1 becomes 1.
void CQVGridPanel::ColumnSpan_Set(RControlItem *item, int span)
{
    cover(item, false);
    item->ColumnSpan = std::max(1, span);
    cover(item, true);
}

void CQVGridPanel::RowSpan_Set(RControlItem *item, int span)
{
    cover(item, false);
    item->RowSpan = std::max(1, span);
    cover(item, true);
}

// Lists what starts in the row, not what reaches into it from above. The result is a copy, so
// callers may remove items while they walk through it.
std::vector<QWidget *> CQVGridPanel::ControlsInRow(int row) const
{
    std::vector<QWidget *> out;
    for (const auto &it : m_items)
        if (it->Row == row && it->Control)
            out.push_back(it->Control);
    return out;
}

std::vector<std::vector<QWidget *>> CQVGridPanel::ControlsByRow() const
{
    std::vector<std::vector<QWidget *>> out(m_rows.size());
    for (const auto &it : m_items)
        if (it->Control && it->Row >= 0 && it->Row < RowCount())
            out[size_t(it->Row)].push_back(it->Control);
    return out;
}

std::vector<QWidget *> CQVGridPanel::ControlsInColumn(int column) const
{
    std::vector<QWidget *> out;
    for (const auto &it : m_items)
        if (it->Column == column && it->Control)
            out.push_back(it->Control);
    return out;
}

void CQVGridPanel::EndUpdate()
{
    if (m_updating == 0)
        return;
    if (--m_updating == 0)
        Arrange();
}

// Drops all open levels at once for callers that need real geometry now. The ends still due from
// those levels then find a count of 0 and do nothing.
void CQVGridPanel::EndAllUpdates()
{
    if (m_updating == 0)
        return;
    m_updating = 0;
    Arrange();
}

// The percent values need not add up to 100. With a width of 500 and columns of 100 absolute, 1
// percent and 3 percent, the rest of 400 splits into 100 and 300, so the edges are 0, 100, 200 and
// 500. There is one edge more than columns, which lets a span read its right side directly; values
// below 0 count as 0.
std::vector<double> CQVGridPanel::ColumnEdges(double width) const
{
    // Absolute columns take their size; percent columns share the rest in the
    // proportion of their values.
    double absolute = 0;
    double percent = 0;
    for (const RSizeItem &c : m_columns) {
        if (c.SizeStyle == TSizeStyle::Absolute)
            absolute += std::max(0.0, c.Value);
        else
            percent += std::max(0.0, c.Value);
    }
    const double rest = std::max(0.0, width - absolute);
    std::vector<double> edges(m_columns.size() + 1, 0.0);
    double x = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        edges[i] = x;
        const RSizeItem &c = m_columns[i];
        const double v = std::max(0.0, c.Value);
        x += c.SizeStyle == TSizeStyle::Absolute ? v : (percent > 0 ? rest * v / percent : 0.0);
    }
    edges[m_columns.size()] = x;
    return edges;
}

void CQVGridPanel::ArrangeIfNeeded()
{
    if (m_arrangeDirty || m_arrangedSize != size())
        Arrange();
}

void CQVGridPanel::Arrange()
{
    if (m_updating > 0)
        return;
    m_arrangeDirty = false;
    m_arrangedSize = size();
    // The cells are placed in logical units (the panel's pixels are zoomed).
    const QSizeF logical = QU_Ctrl_Bounds(this).size();
    const std::vector<double> xs = ColumnEdges(logical.width());
    std::vector<double> ys(m_rows.size() + 1, 0.0);
    double absolute = 0;
    double percent = 0;
    for (const RSizeItem &r : m_rows) {
        if (r.SizeStyle == TSizeStyle::Absolute)
            absolute += std::max(0.0, r.Value);
        else
            percent += std::max(0.0, r.Value);
    }
    const double rest = std::max(0.0, logical.height() - absolute);
    double y = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        ys[i] = y;
        const double v = std::max(0.0, m_rows[i].Value);
        y += m_rows[i].SizeStyle == TSizeStyle::Absolute ? v : (percent > 0 ? rest * v / percent : 0.0);
    }
    ys[m_rows.size()] = y;

    for (const auto &it : m_items) {
        QWidget *c = it->Control;
        if (!c || it->Column >= ColumnCount() || it->Row >= RowCount())
            continue;
        // A span may reach past the panel, for example after columns were removed, and is cut at
        // the edge: index 2 with span 3 in four columns ends at edge 4, not 5.
        const int cEnd = std::min(it->Column + std::max(1, it->ColumnSpan), ColumnCount());
        const int rEnd = std::min(it->Row + std::max(1, it->RowSpan), RowCount());
        const QRectF r(QPointF(xs[size_t(it->Column)], ys[size_t(it->Row)]),
                       QPointF(xs[size_t(cEnd)], ys[size_t(rEnd)]));
        if (CQVCtrl_Base *b = asBase(c))
            b->QV_SetBounds(r);
        else
            c->setGeometry(r.toRect());
    }
}

void CQVGridPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    QVDebug_Guarded(QStringLiteral("CQVGridPanel.Arrange"), [this] { ArrangeIfNeeded(); });
}

// ---------------------------------------------------------------------------
// Frame carrier of the grid.

void _CQVContentGrid_Frame_Props::RandFarbe_Set(const QString &value)
{
    // With the back pointer set, a colour written to the grid's frame becomes the default of its
    // cells; without it the frame's own value is meant. The other three accessors work alike.
    if (ParentGridContent)
        ParentGridContent->ZellenRand_Set(value);
    else
        CQVCtrl_Frame_Props::RandFarbe_Set(value);
}

QString _CQVContentGrid_Frame_Props::RandFarbe_Get() const
{
    return ParentGridContent ? ParentGridContent->ZellenRand_Get() : CQVCtrl_Frame_Props::RandFarbe_Get();
}

void _CQVContentGrid_Frame_Props::FuellFarbe_Set(const QString &value)
{
    if (ParentGridContent)
        ParentGridContent->ZellenBackColor_Set(value);
    else
        CQVCtrl_Frame_Props::FuellFarbe_Set(value);
}

QString _CQVContentGrid_Frame_Props::FuellFarbe_Get() const
{
    return ParentGridContent ? ParentGridContent->ZellenBackColor_Get()
                             : CQVCtrl_Frame_Props::FuellFarbe_Get();
}

// ---------------------------------------------------------------------------
// Cell.

CQVContentGridZelle::CQVContentGridZelle(QWidget *AOwner, CQVContentGrid *grid, int row, int column)
    : CQVCtrl_Base(AOwner), FOwnerGrid(grid), FRow(row), FColumn(column)
{
    if (grid && !grid->objectName().isEmpty())
        setObjectName(grid->objectName() + QStringLiteral("_cell_r") + QString::number(row) + QLatin1Char('c') +
                      QString::number(column));
    setFocusPolicy(Qt::NoFocus);
    // The panel places the cell; its height is the row's, not its own.
    SetAlign(TQVAlign::Client);
}

// The cell becomes the parent of the new control and releases the old one, so passing null empties
// it. The member is cleared before the release, so that nothing running during it meets the old
// control.
void CQVContentGridZelle::ZellenCtrl_Set(QWidget *ctrl)
{
    if (ctrl == FZellenCtrl)
        return;
    if (QWidget *prev = FZellenCtrl) {
        FZellenCtrl = nullptr;
        QU_Ctrl_Freigeben(prev);
    }
    FZellenCtrl = ctrl;
    if (!ctrl)
        return;
    if (ctrl->parentWidget() != this)
        ctrl->setParent(this);
    UpdateZellenCtrl();
    QV_NeedResize();
}

// Unlike ZellenCtrl_Set this does not release the control: it goes to the given parent, or to the
// caller when that is null.
QWidget *CQVContentGridZelle::ZellenCtrl_Loesen(QWidget *parent)
{
    QWidget *c = FZellenCtrl;
    FZellenCtrl = nullptr;
    if (c) {
        c->setParent(parent);
        QV_NeedResize();
    }
    return c;
}

void CQVContentGridZelle::UpdateZellenCtrl()
{
    QWidget *c = FZellenCtrl;
    if (!c)
        return;
    if (c->isHidden() && !c->isWindow())
        c->show();
    QVAlign_Set(c, dynamic_cast<CQVContent *>(c) ? TQVAlign::Client : TQVAlign::HorzCenter);
}

QWidget *CQVContentGridZelle::makeSplitter(bool right)
{
    auto *s = new CQVContentGridSplitterCtrl(this, right);
    s->setObjectName(objectName() + (right ? QStringLiteral("_spR") : QStringLiteral("_spL")));
    s->setGeometry(0, 0, int(SPLITTER_BREITE), std::max(1, height()));
    QVAlign_Set(s, right ? TQVAlign::MostRight : TQVAlign::MostLeft);
    s->show();
    s->raise();
    QV_Realign();
    return s;
}

void CQVContentGridZelle::QV_SetSplitter(TQVContentGridSplitter spl)
{
    if (spl == FSplitter)
        return;
    FSplitter = spl;
    // A single column has no neighbour that could give or take width, so it goes without splitters
    // just like a grid that cannot be resized.
    if (spl == tqvcgs_none || spl == tqvcgs_one_column) {
        if (QWidget *l = FSplitterL)
            QU_Ctrl_Freigeben(l);
        if (QWidget *r = FSplitterR)
            QU_Ctrl_Freigeben(r);
        FSplitterL = nullptr;
        FSplitterR = nullptr;
        return;
    }
    if ((spl == tqvcgs_left || spl == tqvcgs_both) && !FSplitterL)
        FSplitterL = makeSplitter(false);
    if ((spl == tqvcgs_right || spl == tqvcgs_both) && !FSplitterR)
        FSplitterR = makeSplitter(true);
    QV_NeedApplyChanges();
}

void CQVContentGridZelle::SplitterDown(float abs_x)
{
    // Keeps the pointer's x at the start of the current drag step, not a size.
    FOldSize = abs_x;
}

void CQVContentGridZelle::SplitterMove(bool right_splitter, float abs_x)
{
    CQVContentGrid *grid = FOwnerGrid;
    if (!grid)
        return;
    // The left splitter moves the edge of the column before: in column 3 the right one changes
    // column 3, the left one column 2. Starting at x 300, a move to 306 is too short; at 312 the
    // distance is 12, and 312 becomes the new start if the grid took the change.
    const int spalte = right_splitter ? FColumn : FColumn - 1;
    const float d = abs_x - FOldSize;
    if (d == 0 || std::fabs(d) < SPLITTER_MIN_ZUG)
        return;
    if (grid->ResizeColumnByAbsolut(spalte, d))
        FOldSize = abs_x;
}

// A resize that the drag left pending is done here, when the button is released, so that the row
// heights fit the new widths.
void CQVContentGridZelle::SplitterUp()
{
    CQVContentGrid *grid = FOwnerGrid;
    if (grid && grid->FQVBase.State.Has(tqvbs_needResize))
        grid->QV_ResizeNow(false);
}

// For an inner width of 200 and side margins of 5 each the control gets 190. If it answers 40, a
// frame of 2 and margins of 3 above and below make a cell height of 48. An empty cell asks for no
// height; the grid sets the lower limit for the row.
float CQVContentGridZelle::QV_DoResize()
{
    QWidget *c = FZellenCtrl;
    if (!c)
        return 0;
    const QMarginsF m = QU_Ctrl_Margins(c);
    // The control's own side margins (the cell's padding while it has splitters) narrow it too.
    const float inner = std::max(1.0f, QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite) - float(m.left() + m.right()));
    float h;
    if (auto *b = asBase(c))
        h = b->QV_Resize(inner, -1);
    else
        h = float(QU_Ctrl_Bounds(c).height());
    return h + float(QV_Frame_Rand()) + float(m.top() + m.bottom());
}

// Merges three sources for the frame, the strongest first: the control's own settings, the cell's,
// the grid's defaults. Border settings move from the control up to the cell and are taken off the
// control, except for a colour of NONE, which stays there; a fill colour is copied and remains
// with the control too. The merging runs on a copy, which is assigned to the frame once at the
// end.
void CQVContentGridZelle::QV_ApplyChanges()
{
    if (FNoApplyOfChild) {
        CQVCtrl_Base::QV_ApplyChanges();
        return;
    }
    CQVCtrl_Frame_Props work(nullptr);
    work.Assign(FQVFrame.get());
    // Colours taken from the grid follow the grid's later defaults.
    if (m_randVomGrid)
        work.RandFarbe_Set(QString());
    if (m_fuellVomGrid)
        work.FuellFarbe_Set(QString());

    CQVCtrl_Base *child = asBase(FZellenCtrl.data());
    if (child) {
        CQVCtrl_Frame_Props *cf = child->QV_Frame_Get();
        if (cf->Changed_Get()) {
            if (!cf->RandDicke().isEmpty()) {
                work.RandDicke_Set(cf->RandDicke());
                cf->RandDicke_Set(QString());
            }
            const QString rand = cf->RandFarbe_Get();
            if (rand == NONE) {
                work.RandFarbe_Set(QString());
            } else if (!rand.isEmpty()) {
                work.RandFarbe_Set(rand);
                cf->RandFarbe_Set(QString());
            }
            if (work.RandAbstand_Get() != 0 && cf->RandAbstand_Get() != 0) {
                work.RandAbstand_Set(cf->RandAbstand_Get());
                cf->RandAbstand_Set(-1);
            }
            if (!cf->FuellFarbe_Get().isEmpty())
                work.FuellFarbe_Set(cf->FuellFarbe_Get());
        }
        cf->BaseCtrl_Set(this);
    }
    // Empty colours are filled from the grid and remembered as such. A cell that took red from the
    // grid is emptied at the next call and takes blue if the default has changed since; one with
    // its own green keeps green.
    if (CQVContentGrid *grid = FOwnerGrid) {
        m_randVomGrid = work.RandFarbe_Get().isEmpty();
        if (m_randVomGrid)
            work.RandFarbe_Set(grid->ZellenRand_Get());
        m_fuellVomGrid = work.FuellFarbe_Get().isEmpty();
        if (m_fuellVomGrid)
            work.FuellFarbe_Set(grid->ZellenBackColor_Get());
    }
    FQVFrame->Assign(&work);
    if (child && FQVBase.State.Has(tqvbs_NeedApplyChanges))
        child->QV_NeedApplyChanges();
    CQVCtrl_Base::QV_ApplyChanges();
    QV_SetMargins(QMarginsF());

    // With splitters the padding becomes the margins of the control and is then set to zero, so
    // the distance holds for the control but not for the splitters at the cell's edges. It must be
    // read before it is zeroed. The splitters are raised again so that the control does not cover
    // them.
    if (FSplitterL || FSplitterR) {
        if (QWidget *c = FZellenCtrl) {
            QVMargins_Set(c, QV_Padding());
            QVAlign_Set(c, TQVAlign::Contents);
        }
        QV_SetPadding(QMarginsF());
        if (QWidget *l = FSplitterL)
            l->raise();
        if (QWidget *r = FSplitterR)
            r->raise();
    }
}

void CQVContentGridZelle::QV_CheckIfChildIsInView(QWidget *)
{
    CQVCtrl_Base::QV_CheckIfChildIsInView(this);
}

void CQVContentGridZelle::QV_OnRechtsKlick(QObject *Sender, bool &handled)
{
    handled = false;
    if (FRKToCellObject) {
        CQVCtrl_Base::QV_OnRechtsKlick(Sender, handled);
        return;
    }
    if (CQVCtrl_Base *c = asBase(FZellenCtrl.data()))
        c->QV_OnRechtsKlick(this, handled);
}

// ---------------------------------------------------------------------------
// Grid.

CQVContentGrid::CQVContentGrid(QWidget *AOwner)
    : CQVContent(AOwner, [](IQVCtrl_Base *c) { return std::make_unique<_CQVContentGrid_Frame_Props>(c); })
{
    // The content construction switched the frame off: the cells start without colours.
    FZellenRand = NONE;
    FZellenBackColor = NONE;
    static_cast<_CQVContentGrid_Frame_Props *>(FQVFrame.get())->ParentGridContent = this;
    FGridBreite = 0;
    FGridCtrl = new CQVGridPanel(this);
    FGridCtrl->setObjectName(objectName().isEmpty() ? QString() : objectName() + QStringLiteral("_gpl"));
    QVAlign_Set(FGridCtrl, TQVAlign::Client);
    QV_AddChild(FGridCtrl);
    QV_SetDimension(0, 0);
    FAddCurrRow = 1;
    FAddCurrColumn = 1;
    FQVFrame->RandAbstand_Set(0);
}

CQVContentGrid::~CQVContentGrid()
{
    // The carrier outlives this part of the object for a moment.
    static_cast<_CQVContentGrid_Frame_Props *>(FQVFrame.get())->ParentGridContent = nullptr;
}

void CQVContentGrid::SetName(const QString &name)
{
    CQVContent::SetName(name);
    if (!FGridCtrl || name.isEmpty())
        return;
    FGridCtrl->setObjectName(name + QStringLiteral("_gpl"));
    for (const std::vector<QWidget *> &row : FGridCtrl->ControlsByRow())
        for (QWidget *w : row)
            if (auto *cell = dynamic_cast<CQVContentGridZelle *>(w))
                cell->setObjectName(name + QStringLiteral("_cell_r") + QString::number(cell->Row()) +
                                    QLatin1Char('c') + QString::number(cell->Column()));
}

void CQVContentGrid::checkZellenAnzahl(qint64 rows, qint64 columns, const QString &origin) const
{
    // The product is taken in 64 bits: 100000 by 100000 would overflow an int and could pass as a
    // small number. Negative counts are taken as 0.
    if (std::max<qint64>(rows, 0) * std::max<qint64>(columns, 0) <= MaxZellen)
        return;
    throw EQV_Exception(origin + QStringLiteral(": Grid mit ") + QString::number(rows) + QStringLiteral(" x ") +
                        QString::number(columns) + QStringLiteral(" Zellen ist zu groß (höchstens ") +
                        QString::number(MaxZellen) + QStringLiteral(")!"));
}

CQVContentGridZelle *CQVContentGrid::makeZelle(int row, int column)
{
    auto *cell = new CQVContentGridZelle(FGridCtrl, this, row, column);
    FGridCtrl->AddItem(cell, column - 1, row - 1);
    cell->show();
    return cell;
}

void CQVContentGrid::freeZelle(QWidget *cell)
{
    FGridCtrl->RemoveItem(cell);
    QU_Ctrl_Freigeben(cell);
}

// May be called repeatedly: slots that an item covers are left alone, and cells are made just for
// the others. With three resizable columns the first row gets the splitters right, both and left,
// so an inner edge can be dragged from either side.
void CQVContentGrid::refreshZellen()
{
    const int rows = FGridCtrl->RowCount();
    const int cols = FGridCtrl->ColumnCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (!FGridCtrl->ItemCovering(c, r))
                makeZelle(r + 1, c + 1);
        }
    }
    // Only the first row carries splitters; a cell never changes its row.
    if (rows == 0)
        return;
    for (QWidget *w : FGridCtrl->ControlsInRow(0)) {
        auto *cell = dynamic_cast<CQVContentGridZelle *>(w);
        if (!cell)
            continue;
        TQVContentGridSplitter spl = tqvcgs_none;
        if (FResizeable) {
            if (cols == 1)
                spl = tqvcgs_one_column;
            else if (cell->Column() == cols)
                spl = tqvcgs_left;
            else if (cell->Column() == 1)
                spl = tqvcgs_right;
            else
                spl = tqvcgs_both;
        }
        cell->QV_SetSplitter(spl);
    }
}

void CQVContentGrid::addPanelRow()
{
    FGridCtrl->BeginUpdate();
    FGridCtrl->AddRow(CQVGridPanel::TSizeStyle::Absolute, ZEILE_START);
    const int row = FGridCtrl->RowCount();
    for (int c = 0; c < FGridCtrl->ColumnCount(); ++c)
        if (!FGridCtrl->ItemCovering(c, row - 1))
            makeZelle(row, c + 1);
    FGridCtrl->EndUpdate();
}

// The value 1 is a placeholder that gives columns added together equal shares until
// QV_ApplyColumnsWidth puts in the real widths.
void CQVContentGrid::addPanelColumn()
{
    FGridCtrl->AddColumn(CQVGridPanel::TSizeStyle::Percent, 1);
    const int col = FGridCtrl->ColumnCount();
    for (int r = 0; r < FGridCtrl->RowCount(); ++r)
        if (!FGridCtrl->ItemCovering(col - 1, r))
            makeZelle(r + 1, col);
}

// Removes the cells that start in the row before the row itself, as they would otherwise point
// past the panel. A cell reaching in from above stays and is cut by Arrange.
void CQVContentGrid::removeLastPanelRow()
{
    const int row = FGridCtrl->RowCount() - 1;
    for (QWidget *w : FGridCtrl->ControlsInRow(row))
        freeZelle(w);
    FGridCtrl->DeleteLastRow();
}

void CQVContentGrid::removeLastPanelColumn()
{
    const int col = FGridCtrl->ColumnCount() - 1;
    for (QWidget *w : FGridCtrl->ControlsInColumn(col))
        freeZelle(w);
    FGridCtrl->DeleteLastColumn();
}

// A negative count leaves that axis as it is. The order decides how cells are created, which Qt
// takes as the default tab order: in an empty grid, columns first makes the later rows create
// cells from left to right, rows first makes the later columns create them from top to bottom.
void CQVContentGrid::setPanelDimension(int rows, int columns)
{
    FGridCtrl->BeginUpdate();
    auto adjustColumns = [&] {
        if (columns < 0)
            return;
        while (FGridCtrl->ColumnCount() < columns)
            addPanelColumn();
        while (FGridCtrl->ColumnCount() > columns)
            removeLastPanelColumn();
    };
    auto adjustRows = [&] {
        if (rows < 0)
            return;
        while (FGridCtrl->RowCount() < rows)
            addPanelRow();
        while (FGridCtrl->RowCount() > rows)
            removeLastPanelRow();
    };
    if (FTabDown) {
        adjustRows();
        adjustColumns();
    } else {
        adjustColumns();
        adjustRows();
    }
    FAnzRows = FGridCtrl->RowCount();
    FAnzColumns = FGridCtrl->ColumnCount();
    FGridCtrl->EndUpdate();
}

// The size check runs before anything is changed, so a refused size leaves the grid as it was.
// Columns added here have a width of 0 in FColumnBreiten until widths are set.
void CQVContentGrid::QV_SetDimension(int rows, int columns)
{
    checkZellenAnzahl(rows < 0 ? FAnzRows : rows, columns < 0 ? FAnzColumns : columns,
                      QStringLiteral("CQVContentGrid.QV_SetDimension"));
    setPanelDimension(rows, columns);
    FColumnBreiten.resize(size_t(FAnzColumns), 0.0);
    refreshZellen();
    QV_NeedResize();
}

void CQVContentGrid::QV_AddZeile(const QString &columns, const QString &)
{
    checkZellenAnzahl(qint64(FAnzRows) + 1, FAnzColumns, QStringLiteral("CQVContentGrid.QV_AddZeile"));
    QV_SetDimension(FAnzRows + 1, -1);
    QV_DefZeile(columns, QString::number(FAnzRows));
}

// A row number that is no number or out of range is ignored, but a wrong count of columns throws.
// The next child added goes to the start of this row.
void CQVContentGrid::QV_DefZeile(const QString &columns, const QString &row_nr)
{
    bool ok = false;
    const int n = row_nr.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > FAnzRows)
        return;
    FAddCurrRow = n;
    FAddCurrColumn = 1;
    const QStringList items = QU_TextToList(columns);
    if (items.size() != FAnzColumns)
        throw EQV_Exception(QStringLiteral("CQVContentGrid.QV_AddZeile: Übergebenes Spaltenformat '") + columns +
                            QStringLiteral("' für Zeile '") + row_nr +
                            QStringLiteral("' entspricht nicht aktuelles Grid (#Spalten:") +
                            QString::number(FAnzColumns) + QStringLiteral(")!"));
    // Joins runs of columns: for the items A, Join, Join, B the run from 1 ends at 3, which gives
    // column 1 a span of 3; B is a run of one and sets no span. The scan starts at the second
    // item, so the first one begins a run whatever it says.
    int runStart = 1;
    auto endRun = [&](int runEnd) {
        const int k = runEnd - runStart + 1;
        if (k >= 2)
            QV_SetZellenColumnSpan(n, runStart, k);
    };
    for (int j = 2; j <= int(items.size()); ++j) {
        if (items.at(j - 1) == QLatin1String("Join"))
            continue;
        endRun(j - 1);
        runStart = j;
    }
    endRun(int(items.size()));
    refreshZellen();
}

// Answers the cell that covers the position, while QV_GetZellenItem wants the position where it
// starts. For a cell over columns 2 and 3, column 3 finds it here but gives null there.
CQVContentGridZelle *CQVContentGrid::QV_GetZelle(int row, int column)
{
    const CQVGridPanel::RControlItem *item = FGridCtrl->ItemCovering(column - 1, row - 1);
    return item ? dynamic_cast<CQVContentGridZelle *>(item->Control.data()) : nullptr;
}

CQVGridPanel::RControlItem *CQVContentGrid::QV_GetZellenItem(int row, int column)
{
    return FGridCtrl->ItemAt(column - 1, row - 1);
}

void CQVContentGrid::QV_SetZellenCtrl(int row, int column, QWidget *ctrl)
{
    if (row < 1 || column < 1) {
        if (ctrl)
            ctrl->hide();
        return;
    }
    if (CQVContentGridZelle *cell = QV_GetZelle(row, column))
        cell->ZellenCtrl_Set(ctrl);
}

// One routine for both directions; the last argument picks the axis along which the span grows.
// Widening a one-row cell at column 2 from 1 to 3 frees the cells that start in columns 3 and 4.
// When a span shrinks the loop finds nothing, and refreshZellen fills the slots set free with new
// cells.
void CQVContentGrid::setSpan(int row, int column, int span, bool columns)
{
    CQVGridPanel::RControlItem *item = FGridCtrl->ItemAt(column - 1, row - 1);
    if (!item)
        return;
    // The cells that the longer span covers go; along the other axis the item keeps its span.
    const int oldSpan = std::max(1, columns ? item->ColumnSpan : item->RowSpan);
    const int across = std::max(1, columns ? item->RowSpan : item->ColumnSpan);
    const int start = columns ? column : row;
    const int side = columns ? row : column;
    for (int a = side; a < side + across; ++a) {
        for (int b = start + oldSpan; b < start + span; ++b) {
            const int r = columns ? a : b;
            const int c = columns ? b : a;
            if (CQVGridPanel::RControlItem *other = FGridCtrl->ItemAt(c - 1, r - 1); other && other != item)
                freeZelle(other->Control);
        }
    }
    if (columns)
        FGridCtrl->ColumnSpan_Set(item, span);
    else
        FGridCtrl->RowSpan_Set(item, span);
    refreshZellen();
    QV_NeedResize();
}

void CQVContentGrid::QV_SetZellenColumnSpan(int row, int column, int span)
{
    setSpan(row, column, span, true);
}

void CQVContentGrid::QV_SetZellenRowSpan(int row, int column, int span)
{
    setSpan(row, column, span, false);
}

void CQVContentGrid::QV_AddChild(QObject *child)
{
    QWidget *c = QVFMXHelper.GetTControlOfObject(child);
    if (!c)
        return;
    if (c == FGridCtrl) {
        CQVContent::QV_AddChild(child);
        return;
    }
    // A child created under the grid (its owner) still waits for its place.
    if (c->parentWidget() && c->parentWidget() != this) {
        CQVContent::QV_AddChild(child);
        return;
    }
    if (FAddCurrRow < 1 || FAddCurrRow > FAnzRows || FAddCurrColumn < 1 || FAddCurrColumn > FAnzColumns) {
        // No place is left: the grid keeps the child (it is its owner) out of sight
        // instead of showing it at the origin.
        if (!c->parentWidget())
            c->setParent(this);
        c->hide();
        return;
    }
    const int row = FAddCurrRow;
    const int column = FAddCurrColumn;
    QV_SetZellenCtrl(row, column, c);
    // A slot under another cell's span has no item of its own, so the place must be one where a
    // cell starts.
    const CQVGridPanel::RControlItem *item = QV_GetZellenItem(row, column);
    if (!item)
        throw EQV_Exception(QStringLiteral("Interner Gridfehler - Zellensteuerungsitem (r") + QString::number(row) +
                            QStringLiteral("c") + QString::number(column) +
                            QStringLiteral(") nicht vorhanden!"));
    // Skips the slots under the span: in three columns, a cell at column 2 with span 2 leads to 4,
    // which is past the end, so the next child goes to column 1 of the next row.
    FAddCurrColumn += item->ColumnSpan < 2 ? 1 : item->ColumnSpan;
    if (FAddCurrColumn > FAnzColumns) {
        FAddCurrColumn = 1;
        ++FAddCurrRow;
    }
    CQVContent::QV_AddChild(child);
}

// ---------------------------------------------------------------------------
// Column widths.

std::vector<double> CQVContentGrid::widthsFromText(const QString &columns) const
{
    const QVector<double> zahlen = QU_TextToFloatArray(columns);
    std::vector<double> out(size_t(FAnzColumns), 0.0);
    double rest = 100;
    int nonZero = 0;
    for (int i = 1; i <= FAnzColumns; ++i) {
        // Missing widths share what is left: with 20 and 30 given for three columns the third gets
        // 50. Given widths are cut at the rest, so 80, 50 and 10 become 80, 20 and 0.
        double w = i <= zahlen.size() ? zahlen.at(i - 1) : rest / double(FAnzColumns - i + 1);
        // A negative width is no width.
        w = std::clamp(w, 0.0, std::max(0.0, rest));
        out[size_t(i - 1)] = w;
        rest -= w;
        if (w != 0)
            ++nonZero;
    }
    // Widths that fall short of 100 are topped up evenly: 20, 20 and 20 leave 40, so each gets
    // 13.333 more. Columns of 0 stay closed, and if all are 0 nothing is given out.
    if (rest > 0 && nonZero > 0) {
        const double share = rest / nonZero;
        for (double &w : out)
            if (w != 0)
                w += share;
    }
    return out;
}

void CQVContentGrid::QV_SetColumnsWidth(const QString &columns)
{
    FColumnBreiten = widthsFromText(columns);
    QV_ApplyColumnsWidth();
}

// Columns that already have their width are skipped, so an unchanged set raises no resize request.
// The update block holds back arranging until the last column is set.
void CQVContentGrid::QV_ApplyColumnsWidth()
{
    FGridCtrl->BeginUpdate();
    const int n = std::min<int>(FGridCtrl->ColumnCount(), int(FColumnBreiten.size()));
    for (int i = 0; i < n; ++i) {
        const CQVGridPanel::RSizeItem &col = FGridCtrl->Column(i);
        const double want = FColumnBreiten[size_t(i)];
        if (round3(col.Value) == round3(want) && col.SizeStyle == CQVGridPanel::TSizeStyle::Percent)
            continue;
        FGridCtrl->Column_Set(i, CQVGridPanel::TSizeStyle::Percent, want);
        QV_NeedResize();
    }
    FGridCtrl->EndUpdate();
}

bool CQVContentGrid::QV_SetColumnsWidth(const std::vector<double> &col_breiten)
{
    FColumnBreiten = col_breiten;
    FColumnBreiten.resize(size_t(FAnzColumns), 0.0);
    // The resize flag serves as the answer to whether a width has changed: it is cleared,
    // QV_ApplyColumnsWidth raises it on a change, and the earlier state is put back afterwards so
    // that a pending request is not lost.
    const bool earlier = FQVBase.State.Has(tqvbs_needResize);
    FQVBase.State -= tqvbs_needResize;
    QV_ApplyColumnsWidth();
    const bool changed = FQVBase.State.Has(tqvbs_needResize);
    if (earlier)
        FQVBase.State += tqvbs_needResize;
    else
        FQVBase.State -= tqvbs_needResize;
    if (changed) {
        if (FResizeLiveUpdate)
            FGridCtrl->EndAllUpdates();
        if (FOnColumnResized)
            FOnColumnResized(this);
        QV_NeedResize();
    }
    return changed;
}

bool CQVContentGrid::ResizeColumnByAbsolut(int spalte, float points)
{
    if (spalte < 1 || spalte > int(FColumnBreiten.size()))
        return false;
    const double W = FGridCtrl->width();
    if (W <= 0)
        return false;
    const double p = FColumnBreiten[size_t(spalte - 1)];
    const double neueBreite = p / 100.0 * W + points;
    if (p <= 0) {
        // A column of 0 % has no factor to scale by: its new percentage is taken directly.
        return resizeColumnTo(spalte, p, round3(neueBreite / W * 100.0));
    }
    return ResizeColumnByPercent(spalte, float((neueBreite / W * 100.0) / p));
}

// The second argument is a factor on the present width, not a percentage: 1.2 asks for a fifth
// more.
bool CQVContentGrid::ResizeColumnByPercent(int spalte, float diffproz)
{
    if (spalte < 1 || spalte > int(FColumnBreiten.size()))
        return false;
    const double p = FColumnBreiten[size_t(spalte - 1)];
    return resizeColumnTo(spalte, p, round3(p * double(diffproz)));
}

void CQVContentGrid::logResize(const QString &step, double proz_min, double proz_neu, double left,
                               double right) const
{
    if (!QVDebug_Enabled(QString()))
        return;
    const QString origin = QStringLiteral("CQVContentGrid.ResizeColumn(") + step + QLatin1Char(')');
    QVDebug_Log(QString(), origin,
                QStringLiteral("proz_min: ") + zahlText(proz_min) + QStringLiteral(" - proz_neu: ") +
                    zahlText(proz_neu) + QStringLiteral(" - proz_abg_l: ") + zahlText(left) +
                    QStringLiteral(" - proz_abg_r: ") + zahlText(right));
    double sum = 0;
    for (size_t i = 0; i < FColumnBreiten.size(); ++i) {
        QVDebug_Log(QString(), origin,
                    QStringLiteral("Column: ") + QString::number(i + 1) + QStringLiteral(" - ") +
                        zahlText(FColumnBreiten[i]));
        sum += FColumnBreiten[i];
    }
    if (std::lround(sum) != 100)
        QVDebug_Log(QString(), origin, QStringLiteral(" !!!! >> ") + zahlText(sum));
}

// Sets one column and lets the others pay for it, so the sum stays the same. In a panel 800 wide
// the minimum is (8 + 8 + 32) / 800 = 6 percent. Setting the second of four 25 percent columns to
// 30 takes 5 from the third. Setting it to 2 stops at 6, takes the missing 4 from the first and
// gives 23 to the third: 21, 6, 48, 25.
bool CQVContentGrid::resizeColumnTo(int spalte, double p, double neu)
{
    const double W = FGridCtrl->width();
    if (W <= 0 || !std::isfinite(neu))
        return false;
    const double pmin = round3((SPLITTER_BREITE + SPLITTER_BREITE + SPALTE_MIN_REST) / W * 100.0);
    double right = p - neu;
    double left = 0;
    if (neu < pmin) {
        left = neu - pmin;
        neu = pmin;
    }
    logResize(QStringLiteral("PRE"), pmin, neu, left, right);

    // Hands an amount to the columns from..to (step ±1), nearest first; what no
    // column can take is returned.
    auto share = [&](double amount, int from, int to, int step) {
        // The loop ends as soon as the amount is used up. Handing -9 to a column of 10 with a
        // minimum of 6 takes 4 from it and leaves -5 for the next one.
        for (int i = from; amount != 0 && (step > 0 ? i <= to : i >= to); i += step) {
            double &w = FColumnBreiten[size_t(i - 1)];
            if (w + amount > pmin) {
                w += amount;
                amount = 0;
            } else {
                amount += w - pmin;
                w = pmin;
            }
        }
        return amount;
    };
    if (left != 0)
        right += share(left, spalte - 1, 1, -1);
    logResize(QStringLiteral("AFTER_L"), pmin, neu, left, right);
    // The column is set before the right side is served, because the part that no column could
    // take is added back to it. For the last column that is the whole difference, so an attempt to
    // widen it ends at the old width.
    FColumnBreiten[size_t(spalte - 1)] = neu;
    const double rest = share(right, spalte + 1, int(FColumnBreiten.size()), 1);
    FColumnBreiten[size_t(spalte - 1)] += rest;
    logResize(QStringLiteral("AFTER"), pmin, neu, left, right);
    return QV_SetColumnsWidth(std::vector<double>(FColumnBreiten));
}

// ---------------------------------------------------------------------------
// Settings that every cell follows.

void CQVContentGrid::Resizeable_Set(bool value)
{
    FResizeable = value;
    refreshZellen();
}

void CQVContentGrid::ResizeLiveUpdate_Set(bool value)
{
    FResizeLiveUpdate = value;
}

void CQVContentGrid::ZellenRand_Set(const QString &value)
{
    // Cells read this default in their QV_ApplyChanges; a cell with a colour of its own keeps it.
    FZellenRand = value;
    refreshZellen();
    QV_NeedApplyChanges();
}

void CQVContentGrid::ZellenBackColor_Set(const QString &value)
{
    FZellenBackColor = value;
    refreshZellen();
    QV_NeedApplyChanges();
}

void CQVContentGrid::QV_Frame_ApplyChanges()
{
    // The grid draws with its own (switched-off) frame values, not with the cells' defaults.
    auto *props = static_cast<_CQVContentGrid_Frame_Props *>(FQVFrame.get());
    props->ParentGridContent = nullptr;
    // The back pointer is put back on both ways out; left at null, later colour settings would
    // reach the frame and no longer the cells.
    try {
        CQVContent::QV_Frame_ApplyChanges();
    } catch (...) {
        props->ParentGridContent = this;
        throw;
    }
    props->ParentGridContent = this;
}

QString CQVContentGrid::ZellenRand_Get() const
{
    return FZellenRand;
}

QString CQVContentGrid::ZellenBackColor_Get() const
{
    return FZellenBackColor;
}

// ---------------------------------------------------------------------------
// Layout.

void CQVContentGrid::QV_PreResize()
{
    if (FGridBreite != 0)
        FQVBase.ResizeBreite = FGridBreite;
    if (FGridHoehe != 0)
        FQVBase.ResizeHoehe = FGridHoehe;
}

// Takes the column values as percent of the width, which fits once the widths add up to 100. With
// columns of 20, 30 and 50 in a width of 600, index 1 and span 2 give 480.
double CQVContentGrid::spanWidth(int column, int span, double w) const
{
    double proz = 0;
    const int end = std::min(column + std::max(1, span), FGridCtrl->ColumnCount());
    for (int c = column; c < end; ++c)
        proz += FGridCtrl->Column(c).Value;
    return w * proz / 100.0;
}

std::vector<double> CQVContentGrid::QV_DoResizeRows(const std::vector<double> &min_heights)
{
    FGridCtrl->EndAllUpdates();
    const double w = FQVBase.ResizeBreite != 0 ? FQVBase.ResizeBreite : FGridBreite;
    const int rows = FGridCtrl->RowCount();
    std::vector<double> heights(size_t(rows), 0.0);
    const std::vector<std::vector<QWidget *>> byRow = FGridCtrl->ControlsByRow();
    for (int r = 0; r < rows; ++r) {
        double h = r < int(min_heights.size()) ? min_heights[size_t(r)] : 0.0;
        for (QWidget *ctrl : byRow[size_t(r)]) {
            const CQVGridPanel::RControlItem *item = FGridCtrl->ItemOf(ctrl);
            auto *cell = asBase(ctrl);
            if (!item || !cell)
                continue;
            const double cw = spanWidth(item->Column, item->ColumnSpan, w);
            if (cw <= 0)
                continue;
            // Applied before measuring, since the frame and margins settled here are part of the
            // height.
            cell->QV_ApplyChanges();
            h = std::max(h, double(cell->QV_Resize(float(cw), -1)));
        }
        heights[size_t(r)] = std::max(5.0, std::ceil(h));
    }
    return heights;
}

void CQVContentGrid::QV_AfterResize()
{
    // The panel got its size when the pass placed it; a hidden panel gets no
    // resize event until it is shown, so it is arranged here.
    FGridCtrl->ArrangeIfNeeded();
}

// The rows are measured before the update begins, because QV_DoResizeRows ends all open updates
// and would undo it. The heights are then written in one block, so the panel places the cells
// once. A grid without rows reports 10.
float CQVContentGrid::QV_DoResize()
{
    FGridCtrl->EndAllUpdates();
    const std::vector<double> heights = QV_DoResizeRows({});
    double total = 0;
    FGridCtrl->BeginUpdate();
    for (size_t r = 0; r < heights.size(); ++r) {
        if (int(r) >= FGridCtrl->RowCount()) {
            // The update is ended before the throw, or the panel would stay locked and place
            // nothing more.
            FGridCtrl->EndAllUpdates();
            throw EQV_Exception(QStringLiteral("GridZeile ") + QString::number(r + 1) +
                                QStringLiteral(" existiert nicht?? ") + QVDebug_HandleText(objectName(), this));
        }
        FGridCtrl->Row_Set(int(r), CQVGridPanel::TSizeStyle::Absolute, heights[r]);
        total += heights[r];
    }
    FGridCtrl->EndUpdate();
    if (total == 0)
        total = 10;
    if (QV_Bounds().height() != total)
        QV_SetHeight(float(total));
    return float(total);
}
