/*
 * Builds a grid whose leading rows and columns stay in place while the rest scrolls, and a
 * fold-out box that hosts it. CQVGrid divides its cells over four CQVGridScroll panes, each with a
 * grid content of its own, and translates logical positions into a pane and a position inside it.
 * Layout runs in a fixed order: widths first, then shared row heights, then pane sizes, and last
 * the scroll extents taken over from the body. Scrolling runs through ScrollToPoint, whose event
 * lets the grid move the partner panes. Column widths are held once, as percentages in
 * FColumnBreiten, and converted for each pane.
 */
#include "UQV.Controls.Grid.h"

#include "UQV.Controls.Scrollbox.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Debug.h"
#include "UQV.Utils.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by CQVGrid::TPane, so the letters must stay in the order corner, left, top, body.
// SetName builds the object names of the panes and their contents from them.
const char PANE_BUCHSTABE[4] = {'C', 'L', 'T', 'I'};
// Upper limit, in percent, for the fixed columns together, applied by QV_WidthSplit so that the
// scrolling columns keep at least 60.
constexpr double FIX_MAX_PROZ = 40;
constexpr double SCROLLBAR_RESERVE = 8 + 4; // the body's bar and the panes' borders

// Writes the widths in [from, to) as percentages of part, each followed by a semicolon. With
// widths 20, 20, 60 and one fixed column, the range from 1 with part 80 gives "25;75;". An empty
// range gives an empty string.
QString prozText(const std::vector<double> &widths, size_t from, size_t to, double part)
{
    QString out;
    const size_t n = to - from;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += widths[i];
    for (size_t i = from; i < to; ++i) {
        // A part whose widths add up to 0 shares its room equally.
        const double v = sum > 0 && part > 0 ? widths[i] / part * 100.0 : 100.0 / double(n);
        out += QString::number(v, 'g', 15) + QLatin1Char(';');
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Pane.

CQVGridScroll::CQVGridScroll(QWidget *AOwner)
    : CQVScrollBase(AOwner, [](IQVCtrl_Base *c) { return std::make_unique<_CQVScrollbox_Frame_Props>(c); })
{
    // The view is the clipping parent of the content and the bars. Scrolling moves the content
    // inside it and leaves the view itself where it is.
    FScrollbox = new QWidget(this);
    QVAlign_Set(FScrollbox, TQVAlign::Client);
    CQVContent::QV_AddChild(FScrollbox);
    // The cast holds because the factory handed to the base constructor creates exactly this frame
    // type.
    static_cast<_CQVScrollbox_Frame_Props *>(FQVFrame.get())->AbstandSB = this;
    FQVFrame->RandAbstand_Set(0);

    FGridContent = new CQVContentGrid(FScrollbox);
    FScrollContent = FGridContent;
    CQVContent::QV_AddChild(FGridContent);
    FGridContent->QV_SetPosition(QPointF(0, 0));

    m_barH = new QScrollBar(Qt::Horizontal, FScrollbox);
    m_barV = new QScrollBar(Qt::Vertical, FScrollbox);
    for (QScrollBar *b : {m_barH, m_barV}) {
        // Thin bars in the toolkit's thickness, without arrow buttons.
        b->setStyleSheet(QStringLiteral("QScrollBar { background: rgb(236, 236, 236); border: none; }"
                                        "QScrollBar::handle { background: rgb(150, 150, 150); min-width: 16px;"
                                        " min-height: 16px; }"
                                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                                        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
        b->hide();
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QScrollBar::valueChanged, this, [this] {
            // Changes made by updateBars itself must not come back as scroll requests, since the
            // bars hold whole numbers and would round the exact position.
            if (m_barsUpdating)
                return;
            QVDebug_Guarded(QStringLiteral("CQVGridScroll.ScrollBar"),
                            [this] { ScrollToPoint(float(m_barH->value()), float(m_barV->value())); });
        });
    }
    FScrollbox->installEventFilter(this);
    QV_SetStyleName(QStringLiteral("Scrollbox"));
}

void CQVGridScroll::SetName(const QString &name)
{
    CQVContent::SetName(name);
    if (name.isEmpty())
        return;
    if (FScrollbox)
        FScrollbox->setObjectName(name + QStringLiteral("_scBox"));
}

void CQVGridScroll::QV_AddChild(QObject *child)
{
    QWidget *c = QVFMXHelper.GetTControlOfObject(child);
    if (!c)
        return;
    // Only the view and the grid content belong to the pane itself. Every other child is handed on
    // to the grid content, so callers can treat the pane as if it were the grid.
    if (c == FScrollbox || c == FGridContent) {
        CQVContent::QV_AddChild(child);
        return;
    }
    FGridContent->QV_AddChild(child);
}

void CQVGridScroll::ViewPadding_Set(const QMarginsF &p)
{
    if (p == m_boxPadding)
        return;
    m_boxPadding = p;
    // The content moves to its new offset at once, while the sizes that depend on the padding
    // follow with the requested resize.
    placeContent();
    QV_NeedResize();
}

void CQVGridScroll::RefreshContentSize()
{
    // This replaces an extent set through ScrollExtent_Set by the content's own size. The grid
    // therefore has to set its widened extents again after the panes have been resized.
    m_extent = SizeContent();
    placeContent();
    updateBars();
}

void CQVGridScroll::ScrollExtent_Set(const QSizeF &extent)
{
    if (extent == m_extent)
        return;
    m_extent = extent;
    updateBars();
    // A smaller extent may leave the view beyond its end.
    ScrollToPoint(float(m_pos.x()), float(m_pos.y()));
}

QSizeF CQVGridScroll::ViewSize() const
{
    // Logical, as the extent and the position are, whatever the zoom around the pane.
    return QSizeF(FScrollbox->size()) / QV_Zoom();
}

QSizeF CQVGridScroll::ScrollEnd() const
{
    // The view scrolls from the content's start to its end and the padding after it.
    return QSizeF(m_extent.width() + m_boxPadding.right(), m_extent.height() + m_boxPadding.bottom());
}

QPointF CQVGridScroll::maxPosition() const
{
    const QSizeF view = ViewSize();
    const QSizeF end = ScrollEnd();
    // Never negative, which also gives std::clamp in ScrollToPoint a valid range. An extent of 500
    // without padding in a view of 300 allows positions up to 200, and a view larger than the
    // content allows only 0.
    return QPointF(std::max(0.0, end.width() - view.width()), std::max(0.0, end.height() - view.height()));
}

void CQVGridScroll::placeContent()
{
    // The offset is the negative scroll position plus the padding: with a left padding of 4 and a
    // position of 60 the content starts at -56.
    if (FGridContent)
        FGridContent->QV_SetPosition(
            QPointF(m_boxPadding.left() - m_pos.x(), m_boxPadding.top() - m_pos.y()));
}

void CQVGridScroll::updateBars()
{
    // There is nothing to update until the constructor has created the bars.
    if (!m_barH)
        return;
    // setRange and setValue can both emit valueChanged. While this flag is set the handler ignores
    // it, so it must be cleared on the way out or the bars would stop scrolling the view.
    m_barsUpdating = true;
    // The bars are placed in the view's pixels and count in logical units.
    const QSize view = FScrollbox->size();
    const QSizeF logical = ViewSize();
    const QPointF max = maxPosition();
    const int t = int(std::lround(QVScrollbox_SBBreite * QV_Zoom()));
    m_barH->setVisible(FNeedScrollbarHorz);
    m_barV->setVisible(FNeedScrollbarVert);
    // Each bar gives up its last stretch when the other one is needed, so the two do not overlap
    // in the corner.
    m_barH->setGeometry(0, view.height() - t, std::max(0, view.width() - (FNeedScrollbarVert ? t : 0)), t);
    m_barV->setGeometry(view.width() - t, 0, t, std::max(0, view.height() - (FNeedScrollbarHorz ? t : 0)));
    // Rounded up so that a fractional end stays reachable: for a maximum of 200.4 the bar runs to
    // 201, and ScrollToPoint clamps that back to 200.4.
    m_barH->setRange(0, int(std::ceil(QU_PixelBegrenzt(max.x()))));
    m_barV->setRange(0, int(std::ceil(QU_PixelBegrenzt(max.y()))));
    m_barH->setPageStep(std::max(1, int(logical.width())));
    m_barV->setPageStep(std::max(1, int(logical.height())));
    m_barH->setValue(int(std::lround(QU_PixelBegrenzt(m_pos.x()))));
    m_barV->setValue(int(std::lround(QU_PixelBegrenzt(m_pos.y()))));
    m_barH->raise();
    m_barV->raise();
    m_barsUpdating = false;
}

// Every change of the position ends here: bars, wheel, partner panes and resizes. The request is
// clamped to the valid range, and a position that stays the same returns early, without an event.
void CQVGridScroll::ScrollToPoint(float x, float y)
{
    const QPointF max = maxPosition();
    const QPointF pos(std::clamp<double>(x, 0, max.x()), std::clamp<double>(y, 0, max.y()));
    if (pos == m_pos)
        return;
    const QPointF old = m_pos;
    m_pos = pos;
    placeContent();
    updateBars();
    // Called last, so a listener finds the position, the content and the bars already in
    // agreement. The third argument is the distance really moved after clamping, not the one asked
    // for.
    if (FOnAfterScroll)
        FOnAfterScroll(this, m_pos, m_pos - old);
}

float CQVGridScroll::QV_DoResize()
{
    RefreshContentSize();
    // The full height of the content with its padding, not the height of the view. The caller
    // decides how much of it is shown.
    return float(m_extent.height() + m_boxPadding.top() + m_boxPadding.bottom());
}

void CQVGridScroll::QV_OnMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool &Handled)
{
    CQVContent::QV_OnMouseWheel(Sender, Shift, WheelDelta, Handled);
    // One notch (120) moves the view by 60 units.
    const float step = -float(WheelDelta) / 2;
    // A positive delta gives a negative step and so moves towards the start. With Shift the same
    // step goes sideways.
    if (Shift.testFlag(Qt::ShiftModifier))
        ScrollToX(float(m_pos.x()) + step);
    else
        ScrollToY(float(m_pos.y()) + step);
    // Set even when the view is already at its end and did not move.
    Handled = true;
}

void CQVGridScroll::QV_CheckIfChildIsInView(QWidget *child_ctrl)
{
    if (!QU_Ctrl_Gueltig(this) || !QU_Ctrl_Gueltig(child_ctrl))
        return;
    // The child's place in the view's pixels, in logical units.
    const double z = QV_Zoom();
    // Must come before the mapping, which reads the real widget geometry and would otherwise work
    // with outdated places.
    QVCtrl_PlaceWidgets(child_ctrl);
    ScrollRectIntoView(QRectF(FScrollbox->mapFromGlobal(child_ctrl->mapToGlobal(QPointF(0, 0))) / z,
                              QSizeF(child_ctrl->size()) / z));
    CQVContent::QV_CheckIfChildIsInView(child_ctrl);
}

bool CQVGridScroll::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == FScrollbox && e->type() == QEvent::Resize) {
        QVDebug_Guarded(QStringLiteral("CQVGridScroll.Resize"), [this] {
            // A larger view lowers the highest valid position, so the position is clamped again.
            // With an extent of 500, a view growing from 300 to 400 lowers the limit from 200 to
            // 100, and a view standing at 150 moves to 100.
            updateBars();
            ScrollToPoint(float(m_pos.x()), float(m_pos.y()));
        });
    }
    return CQVContent::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Grid with fixed rows and columns.

CQVGrid::CQVGrid(QWidget *AOwner) : CQVContentGrid(AOwner)
{
    for (int i = 0; i < 4; ++i) {
        auto *pane = new CQVGridScroll(this);
        pane->FNeverScrollbars = true;
        pane->FOnAfterScroll = [this](CQVGridScroll *sb, const QPointF &pos, const QPointF &) {
            onAfterScroll(sb, pos);
        };
        // Stored before QV_AddChild, which looks the child up in m_panes to tell a pane from an
        // ordinary child. FGridCorner, FGridLeft, FGridTop and FGridInhalt are references to these
        // elements and become usable with this assignment.
        m_panes[size_t(i)] = pane;
        QV_AddChild(pane);
        pane->hide();
    }
    // Columns are resized in the header panes, and onColumnResized carries the new widths to the
    // pane below.
    for (CQVGridScroll *p : {FGridCorner, FGridTop})
        p->GridContent()->FOnColumnResized = [this](CQVContentGrid *g) { onColumnResized(g); };
    // The body alone may show bars; the other panes follow it through onAfterScroll.
    FGridInhalt->FNeverScrollbars = false;
    // A name given while the base class was being constructed could not reach the panes, so it is
    // applied again now that they exist.
    SetName(objectName());
    ZellenRand_Set(QStringLiteral("000 000 000"));
}

void CQVGrid::SetName(const QString &name)
{
    CQVContentGrid::SetName(name);
    if (name.isEmpty())
        return;
    for (int i = 0; i < 4; ++i) {
        if (CQVGridScroll *p = m_panes[size_t(i)]) {
            const QString letter = QString(QLatin1Char(PANE_BUCHSTABE[i]));
            // For a grid named "a" the corner pane becomes "a_sC" and its content "a_gC".
            p->SetName(name + QStringLiteral("_s") + letter);
            p->GridContent()->SetName(name + QStringLiteral("_g") + letter);
        }
    }
}

void CQVGrid::QV_AddChild(QObject *child)
{
    QWidget *c = QVFMXHelper.GetTControlOfObject(child);
    // Panes bypass the grid's own handling of children, because QV_SetDimension puts them into
    // layout cells itself.
    if (c && std::find(m_panes.begin(), m_panes.end(), c) != m_panes.end()) {
        CQVContent::QV_AddChild(child);
        return;
    }
    CQVContentGrid::QV_AddChild(child);
}

// Positions count from 1, both in the grid and inside a pane. With 2 fixed rows and 1 fixed
// column, (2, 4) is (2, 3) in the top pane and (3, 4) is (1, 3) in the body.
CQVGrid::RPanePos CQVGrid::QV_PanePos(int row, int column) const
{
    const bool fixRow = row <= FAnzFixZeilen;
    const bool fixCol = column <= FAnzFixSpalten;
    if (fixRow && fixCol)
        return {FGridCorner, row, column};
    if (fixRow)
        return {FGridTop, row, column - FAnzFixSpalten};
    if (fixCol)
        return {FGridLeft, row - FAnzFixZeilen, column};
    return {FGridInhalt, row - FAnzFixZeilen, column - FAnzFixSpalten};
}

// Reads the member counts, so QV_SetDimension has to store them before it asks. The layout passes
// use the same test to skip unused panes.
bool CQVGrid::paneUsed(TPane p) const
{
    const bool scrollRows = FAnzRows > FAnzFixZeilen;
    const bool scrollCols = FAnzColumns > FAnzFixSpalten;
    switch (p) {
    case PaneCorner:
        return FAnzFixZeilen > 0 && FAnzFixSpalten > 0;
    case PaneTop:
        return FAnzFixZeilen > 0;
    case PaneLeft:
        return FAnzFixSpalten > 0;
    case PaneInhalt:
        return scrollRows || scrollCols;
    }
    return false;
}

void CQVGrid::QV_SetDimension(int rows, int columns)
{
    // A negative count keeps the current one. The fixed counts are kept too, but the call below
    // drops one to 0 if it no longer fits, and a later enlargement does not bring it back.
    QV_SetDimension(rows < 0 ? FAnzRows : rows, columns < 0 ? FAnzColumns : columns, FAnzFixZeilen,
                    FAnzFixSpalten);
}

void CQVGrid::QV_SetDimension(int rows, int columns, int fixrows, int fixcolumns)
{
    rows = std::max(0, rows);
    columns = std::max(0, columns);
    fixrows = std::max(0, fixrows);
    fixcolumns = std::max(0, fixcolumns);
    // At least one row must be left to scroll: 3 rows with 3 fixed ones become 3 scrolling rows.
    // The same holds for the columns below.
    if (fixrows >= rows)
        fixrows = 0;
    if (fixcolumns >= columns)
        fixcolumns = 0;
    checkZellenAnzahl(rows, columns, QStringLiteral("CQVGrid.QV_SetDimension"));

    // The panes leave their layout cells first: a layout cell that goes is freed with its control.
    for (CQVGridScroll *p : m_panes) {
        if (auto *cell = dynamic_cast<CQVContentGridZelle *>(p->parentWidget()))
            cell->ZellenCtrl_Loesen(this);
    }
    // The layout grid has a second row only when there are fixed rows above the scrolling ones,
    // and none at all for an empty grid. The scrolling part thus sits in layout row r and column
    // c, whichever they are.
    const int r = rows == 0 ? 0 : (fixrows > 0 ? 2 : 1);
    const int c = columns == 0 ? 0 : (fixcolumns > 0 ? 2 : 1);
    setPanelDimension(r, c);
    refreshZellen();
    // From here on the new counts are valid. They must be set before the loop over the plan, since
    // paneUsed and QV_ApplyColumnsWidth read them.
    FAnzRows = rows;
    FAnzColumns = columns;
    // Existing columns keep their width, and new ones start at 0.
    FColumnBreiten.resize(size_t(columns), 0.0);
    FAnzFixZeilen = fixrows;
    FAnzFixSpalten = fixcolumns;

    struct RPlan {
        TPane pane;
        int rows;
        int columns;
        int cellRow;
        int cellColumn;
    };
    // Sizes and layout places of the panes. 10 rows by 5 columns with 2 fixed rows and 1 fixed
    // column give a corner of 2 x 1, a left pane of 8 x 1, a top pane of 2 x 4 and a body of 8 x
    // 4.
    const RPlan plan[4] = {
        {PaneCorner, fixrows, fixcolumns, 1, 1},
        {PaneLeft, rows - fixrows, fixcolumns, r, 1},
        {PaneTop, fixrows, columns - fixcolumns, 1, c},
        {PaneInhalt, rows - fixrows, columns - fixcolumns, r, c},
    };
    for (const RPlan &p : plan) {
        CQVGridScroll *pane = m_panes[p.pane];
        CQVContentGrid *content = pane->GridContent();
        content->TabDown_Set(FTabDown);
        if (!paneUsed(p.pane)) {
            // An unused pane is emptied and hidden but kept, ready for a later dimension that
            // needs it.
            content->QV_SetDimension(0, 0);
            pane->QV_SetBounds(QRectF());
            pane->hide();
            continue;
        }
        content->QV_SetDimension(p.rows, p.columns);
        // The qualified call reaches the layout cell. The override of this class would translate
        // the position and return a cell inside a pane.
        CQVContentGridZelle *cell = CQVContentGrid::QV_GetZelle(p.cellRow, p.cellColumn);
        if (!cell)
            continue;
        cell->FNoApplyOfChild = true;
        cell->QV_Frame_Get()->RandAbstand_Set(1);
        cell->ZellenCtrl_Set(pane);
    }
    // Only now do the contents have their columns, so the widths can be handed out.
    QV_ApplyColumnsWidth();
    QV_NeedResize();
}

// Returns the cell inside the pane's content, not the layout cell that holds the pane.
CQVContentGridZelle *CQVGrid::QV_GetZelle(int row, int column)
{
    const RPanePos p = QV_PanePos(row, column);
    return p.Pane->GridContent()->QV_GetZelle(p.Row, p.Column);
}

CQVGridPanel::RControlItem *CQVGrid::QV_GetZellenItem(int row, int column)
{
    const RPanePos p = QV_PanePos(row, column);
    return p.Pane->GridContent()->QV_GetZellenItem(p.Row, p.Column);
}

void CQVGrid::QV_SetZellenCtrl(int row, int column, QWidget *ctrl)
{
    const RPanePos p = QV_PanePos(row, column);
    p.Pane->GridContent()->QV_SetZellenCtrl(p.Row, p.Column, ctrl);
}

void CQVGrid::splitSpan(int row, int column, int span, bool columns)
{
    auto setIn = [columns](const RPanePos &p, int n) {
        if (columns)
            p.Pane->GridContent()->QV_SetZellenColumnSpan(p.Row, p.Column, n);
        else
            p.Pane->GridContent()->QV_SetZellenRowSpan(p.Row, p.Column, n);
    };
    const int fix = columns ? FAnzFixSpalten : FAnzFixZeilen;
    const int start = columns ? column : row;
    // A span cannot cross from one pane into another, so it is cut at the edge. With 2 fixed
    // columns, a span of 4 from column 2 becomes 1 in the fixed pane and 3 from column 3. A span
    // ending exactly at the last fixed column stays whole.
    if (start <= fix && start + span - 1 > fix) {
        // The part within the fixed rows or columns, then the rest from the first scrolling one.
        const int fixedPart = fix - start + 1;
        setIn(QV_PanePos(row, column), fixedPart);
        setIn(columns ? QV_PanePos(row, fix + 1) : QV_PanePos(fix + 1, column), span - fixedPart);
        return;
    }
    setIn(QV_PanePos(row, column), span);
}

void CQVGrid::QV_SetZellenColumnSpan(int row, int column, int span)
{
    splitSpan(row, column, span, true);
}

void CQVGrid::QV_SetZellenRowSpan(int row, int column, int span)
{
    splitSpan(row, column, span, false);
}

std::pair<double, double> CQVGrid::QV_WidthSplit() const
{
    double fix = 0;
    double var = 0;
    // A column's zero-based index decides its side: with 2 fixed columns, 0 and 1 count as fixed.
    for (size_t i = 0; i < FColumnBreiten.size(); ++i)
        (int(i) < FAnzFixSpalten ? fix : var) += FColumnBreiten[i];
    if (fix == 0 && var == 0 && FAnzColumns > 0) {
        // Columns without widths share the room equally.
        fix = 100.0 * FAnzFixSpalten / FAnzColumns;
        // With 4 columns, 1 of them fixed, this gives 25 and 75.
        var = 100.0 - fix;
    }
    // Applies to the equal split as well: 3 fixed columns of 5 would take 60 and are held to 40,
    // which leaves 60 for the rest.
    if (fix > FIX_MAX_PROZ) {
        fix = FIX_MAX_PROZ;
        var = 100 - FIX_MAX_PROZ;
    }
    return {fix, var};
}

void CQVGrid::QV_ApplyColumnsWidth()
{
    const auto [fix, var] = QV_WidthSplit();
    // The list of widths may be shorter than the number of fixed columns, and prozText must not
    // read past its end.
    const size_t nfix = size_t(std::min<int>(FAnzFixSpalten, int(FColumnBreiten.size())));
    // Panes one above the other get the same text, which keeps their columns aligned: corner and
    // left share fixText, top and body share varText.
    const QString fixText = prozText(FColumnBreiten, 0, nfix, fix);
    const QString varText = prozText(FColumnBreiten, nfix, FColumnBreiten.size(), var);
    const bool scrollRows = FAnzRows > FAnzFixZeilen;
    if (FAnzFixZeilen > 0 && FAnzFixSpalten > 0)
        FGridCorner->GridContent()->QV_SetColumnsWidth(fixText);
    if (FAnzFixSpalten > 0)
        FGridLeft->GridContent()->QV_SetColumnsWidth(fixText);
    if (FAnzFixZeilen > 0)
        FGridTop->GridContent()->QV_SetColumnsWidth(varText);
    if (scrollRows)
        FGridInhalt->GridContent()->QV_SetColumnsWidth(varText);
}

void CQVGrid::onColumnResized(CQVContentGrid *content)
{
    // Taken before FColumnBreiten is written below, because the split is computed from those very
    // values.
    const auto [fix, var] = QV_WidthSplit();
    const std::vector<double> &w = content->ColumnBreiten();
    const bool scrollRows = FAnzRows > FAnzFixZeilen;
    if (content == FGridCorner->GridContent()) {
        if (FAnzFixSpalten > 0 && scrollRows)
            FGridLeft->GridContent()->QV_SetColumnsWidth(w);
        // The pane's widths are percentages of its own part and are scaled back to the whole grid
        // here. In the top pane, 50 and 50 with a var of 80 are stored as 40 and 40.
        for (size_t i = 0; i < w.size() && int(i) < FAnzFixSpalten; ++i)
            FColumnBreiten[i] = w[i] * fix / 100.0;
    } else if (content == FGridTop->GridContent()) {
        if (scrollRows)
            FGridInhalt->GridContent()->QV_SetColumnsWidth(w);
        for (size_t i = 0; i < w.size() && size_t(FAnzFixSpalten) + i < FColumnBreiten.size(); ++i)
            FColumnBreiten[size_t(FAnzFixSpalten) + i] = w[i] * var / 100.0;
    }
    QV_NeedResize();
}

void CQVGrid::onAfterScroll(CQVGridScroll *sb, const QPointF &pos)
{
    // Scrolling a partner raises its own event, which would lead back here. The flag ends that
    // chain after one step.
    if (m_syncing)
        return;
    m_syncing = true;
    if (sb == FGridTop) {
        FGridInhalt->ScrollToX(float(pos.x()));
    } else if (sb == FGridLeft) {
        FGridInhalt->ScrollToY(float(pos.y()));
    } else if (sb == FGridInhalt) {
        // The top pane follows the body sideways only and the left pane up and down only. The
        // corner follows neither.
        FGridTop->ScrollToX(float(pos.x()));
        FGridLeft->ScrollToY(float(pos.y()));
    }
    m_syncing = false;
}

void CQVGrid::Resizeable_Set(bool value)
{
    // The layout cells of the panes never get splitters: only the header panes' contents do.
    FGridCorner->GridContent()->Resizeable_Set(value);
    // The constructor connects FOnColumnResized for just these two contents, so a resize in
    // another pane would not reach its partner.
    FGridTop->GridContent()->Resizeable_Set(value);
}

void CQVGrid::ResizeLiveUpdate_Set(bool value)
{
    FResizeLiveUpdate = value;
    for (CQVGridScroll *p : m_panes)
        p->GridContent()->ResizeLiveUpdate_Set(value);
}

void CQVGrid::ZellenRand_Set(const QString &value)
{
    // The base call comes first because the loop hands on the stored FZellenRand, not the
    // argument.
    CQVContentGrid::ZellenRand_Set(value);
    for (CQVGridScroll *p : m_panes)
        p->QV_Frame_Get()->RandFarbe_Set(FZellenRand);
}

void CQVGrid::ZellenBackColor_Set(const QString &value)
{
    CQVContentGrid::ZellenBackColor_Set(value);
    for (CQVGridScroll *p : m_panes)
        p->QV_Frame_Get()->FuellFarbe_Set(FZellenBackColor);
}

// ---------------------------------------------------------------------------
// Layout.

double CQVGrid::bandRows(CQVContentGrid *a, CQVContentGrid *b)
{
    // Measures both contents and gives each row the larger height: {20, 35} beside {30, 25}
    // becomes {30, 35}, with a total of 65. The first content is required, while the second is
    // null when no columns are fixed.
    std::vector<double> h = a->QV_DoResizeRows({});
    if (b) {
        const std::vector<double> hb = b->QV_DoResizeRows({});
        for (size_t i = 0; i < h.size() && i < hb.size(); ++i)
            h[i] = std::max(h[i], hb[i]);
    }
    double total = 0;
    for (double v : h)
        total += v;
    for (CQVContentGrid *g : {a, b}) {
        if (!g)
            continue;
        CQVGridPanel *panel = g->GridCtrl();
        panel->BeginUpdate();
        // Both panels get the same absolute heights, so rows that belong together stay level
        // across the panes.
        for (int r = 0; r < panel->RowCount() && size_t(r) < h.size(); ++r)
            panel->Row_Set(r, CQVGridPanel::TSizeStyle::Absolute, h[size_t(r)]);
        panel->EndUpdate();
        if (g->QV_Bounds().height() != total) {
            g->QV_SetHeight(float(total));
            g->FQVBase.ResizeLastCalcHoehe = float(total);
        }
    }
    return total;
}

std::vector<double> CQVGrid::QV_DoResizeRows(const std::vector<double> &)
{
    const bool fixCols = FAnzFixSpalten > 0;
    double fix = 0;
    double var = 0;
    // Without fixed columns a band consists of a single pane, and there is nothing to compare it
    // with. The contents must already have their final widths, since the row heights are measured
    // here.
    if (FAnzFixZeilen > 0)
        fix = bandRows((fixCols ? FGridCorner : FGridTop)->GridContent(),
                       fixCols ? FGridTop->GridContent() : nullptr);
    if (FAnzRows > FAnzFixZeilen)
        var = bandRows((fixCols ? FGridLeft : FGridInhalt)->GridContent(),
                       fixCols ? FGridInhalt->GridContent() : nullptr);
    return {fix, var};
}

void CQVGrid::QV_PreResize()
{
    RQVCtrl_Base &b = FQVBase;
    // A height set on the grid wins. Otherwise a pass without a height gets 90 percent of the
    // window's. QV_DoResize treats the result as an upper limit, so a short grid stays short.
    if (FGridHoehe != 0)
        b.ResizeHoehe = FGridHoehe;
    else if (b.ResizeHoehe == 0)
        b.ResizeHoehe = 0.9f * QVFenster_Hoehe();
}

float CQVGrid::QV_DoResize()
{
    FGridCtrl->EndAllUpdates();
    const RQVCtrl_Base &b = FQVBase;
    const double passW = b.ResizeBreite;
    const double passH = b.ResizeHoehe;
    // W is the width of the whole grid and passW the visible room. A set FGridBreite may exceed
    // passW, and the body then scrolls sideways.
    const double W = FGridBreite != 0 ? FGridBreite : (passW != 0 ? passW : QV_Bounds().width());
    auto [fix, var] = QV_WidthSplit();

    double fixW = 0;
    if (FAnzFixSpalten > 0) {
        if (FGridBreite != 0 && passW > 0) {
            // The layout columns are percentages of the visible width, so the fixed part is
            // converted, with half the room as its limit. For W 1000, passW 500 and fix 20 it is
            // 200 wide, which is 40 percent of passW.
            const double fixPart = std::min(std::trunc(fix / 100.0 * W), passW / 2);
            fix = fixPart / passW * 100.0;
            var = 100.0 - fix;
        }
        FGridCtrl->BeginUpdate();
        FGridCtrl->Column_Set(0, CQVGridPanel::TSizeStyle::Percent, fix);
        FGridCtrl->Column_Set(1, CQVGridPanel::TSizeStyle::Percent, var);
        FGridCtrl->EndUpdate();
        fixW = std::trunc(fix / 100.0 * passW);
    } else if (FGridCtrl->ColumnCount() > 0) {
        FGridCtrl->Column_Set(0, CQVGridPanel::TSizeStyle::Percent, var);
    }
    const double varW = passW - fixW;
    // The width of the body's content, as opposed to varW, the room it is shown in. Continuing the
    // example, 1000 - 200 - 12 gives 788 in a room of 300.
    const double scrollW = W - fixW - SCROLLBAR_RESERVE;

    QWidget *cell11 = CQVContentGrid::QV_GetZelle(1, 1);
    // The first layout cell stands for all of them, since QV_SetDimension gives each the same
    // frame spacing. An empty grid has no such cell, and the margin is then 0.
    auto *c11 = dynamic_cast<CQVCtrl_Base *>(cell11);
    // The frame margin of the layout cells, their spacing applied first.
    const double rand = c11 ? c11->QV_Frame_Rand() : 0;
    auto innen = [cell11](double w) { return QU_Ctrl_InnenBreite(cell11, float(w)); };
    // The panes' own border padding: it comes on top of the rows, and the fixed
    // columns' content (which never scrolls) keeps clear of it. The scrolling
    // width already leaves room for it.
    double paneRandV = 0;
    double paneRandH = 0;
    for (int i = 0; i < 4; ++i) {
        if (!paneUsed(TPane(i)))
            continue;
        paneRandV = std::max<double>(paneRandV, m_panes[size_t(i)]->QV_Frame_Rand());
        const QMarginsF pad = m_panes[size_t(i)]->QV_Padding();
        paneRandH = std::max(paneRandH, pad.left() + pad.right());
    }
    // First pass: the contents get their final widths, because the row heights measured afterwards
    // depend on them.
    for (int i = 0; i < 4; ++i) {
        const auto p = TPane(i);
        if (!paneUsed(p))
            continue;
        const bool fixed = p == PaneCorner || p == PaneLeft;
        const float cw = fixed ? std::max(1.0f, innen(fixW) - float(paneRandH)) : innen(scrollW);
        CQVGridScroll *pane = m_panes[size_t(i)];
        pane->FScrollContentBreite = cw;
        pane->GridContent()->GridBreite_Set(cw);
        pane->GridContent()->QV_Resize(cw, -1);
    }

    const std::vector<double> bands = QV_DoResizeRows({});
    FZeilenHoeheFix = float(bands[0]);
    FZeilenHoeheVari = float(bands[1]);
    // A band without rows adds no margins and stays at 0. Rows of 40 with a cell margin of 2 and a
    // pane border of 1 make a band of 43.
    const double fixBand = FZeilenHoeheFix + (FZeilenHoeheFix != 0 ? rand + paneRandV : 0);
    double varBand = FZeilenHoeheVari + (FZeilenHoeheVari != 0 ? rand + paneRandV : 0) +
                     (scrollW > varW ? CQVGridScroll::QVScrollbox_SBBreite : 0);
    double total = fixBand + varBand;
    // A pass without any height (no window yet) leaves the grid its natural height.
    if (passH > 0)
        total = std::min(total, passH);
    // A fixed band taller than the room leaves the scrolling band nothing, never less.
    varBand = std::max(0.0, total - fixBand);
    FGridCtrl->BeginUpdate();
    if (FGridCtrl->RowCount() == 2) {
        FGridCtrl->Row_Set(0, CQVGridPanel::TSizeStyle::Absolute, fixBand);
        FGridCtrl->Row_Set(1, CQVGridPanel::TSizeStyle::Absolute, varBand);
    } else if (FGridCtrl->RowCount() == 1) {
        FGridCtrl->Row_Set(0, CQVGridPanel::TSizeStyle::Absolute, varBand);
    }
    FGridCtrl->EndUpdate();

    const double varInnen = std::max(0.0, varBand - rand);
    for (int i = 0; i < 4; ++i) {
        const auto p = TPane(i);
        if (!paneUsed(p))
            continue;
        const bool fixedCols = p == PaneCorner || p == PaneLeft;
        const bool fixedRows = p == PaneCorner || p == PaneTop;
        // Second pass: each pane now gets its visible size. The scrolling panes take varW, while
        // their contents keep the width given in the first pass.
        m_panes[size_t(i)]->QV_Resize(innen(fixedCols ? fixW : varW),
                                      float(fixedRows ? FZeilenHoeheFix + paneRandV : varInnen));
    }
    // Must follow the second pass, as refreshing a pane resets its extent to its own content. With
    // the body's extent and padding, the top and left panes accept the same positions instead of
    // stopping earlier.
    if (paneUsed(PaneInhalt)) {
        const QSizeF body = FGridInhalt->ScrollExtent();
        const QMarginsF pad = FGridInhalt->BoxPadding();
        FGridTop->ScrollExtent_Set(QSizeF(body.width() + pad.right(), FGridTop->ScrollExtent().height()));
        FGridLeft->ScrollExtent_Set(QSizeF(FGridLeft->ScrollExtent().width(), body.height() + pad.bottom()));
    }
    // The layout cells were sized by this pass itself, so their pending resize requests are
    // cleared.
    for (int r = 0; r < FGridCtrl->RowCount(); ++r)
        for (QWidget *w : FGridCtrl->ControlsInRow(r))
            if (auto *cell = dynamic_cast<CQVCtrl_Base *>(w))
                cell->FQVBase.State -= tqvbs_needResize;
    return float(total);
}

// ---------------------------------------------------------------------------
// Grid box.

QString _CQVGridBox_Frame_Props::styleFarbe(const QString &value, const QString &property) const
{
    // An empty colour takes the box's style value.
    CQVGridBox *box = ParentGridBox;
    // Without a box yet, an empty colour is passed through unchanged.
    return value.isEmpty() && box ? box->QV_StyleWert(property, QString(), false) : value;
}

void _CQVGridBox_Frame_Props::RandFarbe_Set(const QString &value)
{
    // Resolved once, so the grid's frame and the box's own frame receive the same colour.
    const QString v = styleFarbe(value, QStringLiteral("Frame_RandFarbe"));
    if (ParentGridBox && ParentGridBox->Grid())
        ParentGridBox->Grid()->QV_Frame_Get()->RandFarbe_Set(v);
    _CQVKlappbox_Frame_Props::RandFarbe_Set(v);
}

void _CQVGridBox_Frame_Props::FuellFarbe_Set(const QString &value)
{
    const QString v = styleFarbe(value, QStringLiteral("Frame_FuellFarbe"));
    if (ParentGridBox && ParentGridBox->Grid())
        ParentGridBox->Grid()->QV_Frame_Get()->FuellFarbe_Set(v);
    _CQVKlappbox_Frame_Props::FuellFarbe_Set(v);
}

CQVGridBox::CQVGridBox(QWidget *AOwner)
    : CQVKlappbox(AOwner, [](IQVCtrl_Base *c) { return std::make_unique<_CQVGridBox_Frame_Props>(c); })
{
    // The content is created here because a virtual call from the base constructor would not reach
    // this class's CreateKlappContent.
    KlappContentErstellen();
    // This unchecked cast relies on CreateKlappContent returning a CQVGrid. The calls below need
    // FGrid, so it is set before them.
    FGrid = static_cast<CQVGrid *>(Content());
    QV_SetStyleName(QStringLiteral("GridBox"));
    FQVFrame->RandAbstand_Set(1);
    // Set only now: the colours that follow take the box's style and reach the grid.
    static_cast<_CQVGridBox_Frame_Props *>(FQVFrame.get())->ParentGridBox = this;
    FQVFrame->RandFarbe_Set(QString());
    FGrid->QV_Frame_Get()->FuellFarbe_Set(QString());
}

CQVContent *CQVGridBox::CreateKlappContent()
{
    return new CQVGrid(this);
}

void CQVGridBox::QV_SetStyleName(const QString &style)
{
    CQVKlappbox::QV_SetStyleName(style);
    // FGrid is null until the constructor has fetched the content. Later styles go to the box
    // first and then to the grid.
    if (FGrid)
        FGrid->QV_SetStyleName(style);
}
