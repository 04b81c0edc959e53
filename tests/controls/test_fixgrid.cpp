/*
 * Checks how one logical grid with fixed rows and columns is spread over four panes, corner, top,
 * left and body, each a scroll box with a content grid of its own. The tests address cells by
 * logical row and column, counted from 1, and then look into the pane that should hold them.
 * Heights and positions are read after QV_Resize has laid the grid out, and they depend on the
 * shared window height set before it. The tests go from the split into panes over widths and
 * heights to coupled scrolling, zoom, column dragging and the box around a grid.
 */
#include "test_basectrl_support.h"

#include "UQV.Controls.Grid.h"
#include "UQV.Controls.Scrollbox.h"
#include "UQV.Controls.Vars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// A child with a given height, so that the expected row heights can be worked out by hand.
class TFixKind : public TProbeCtrl {
public:
    explicit TFixKind(float h) { fixedHeight = h; }
};

// The window height is a shared value; each test sets its own and puts the old one back.
class FixGrid : public ::testing::Test {
protected:
    void SetUp() override { m_hoehe = QVFenster_Hoehe(); }
    // Runs after a failed ASSERT as well, so a broken test does not pass its window height on to
    // the next one.
    void TearDown() override { QVFenster_Hoehe_Set(m_hoehe); }

private:
    float m_hoehe = 0;
};

struct RSize {
    int rows;
    int columns;
};

// Counts the cells of the pane's own grid, not those of the outer grid that arranges the panes.
RSize sizeOf(CQVGridScroll *p)
{
    return {p->GridContent()->AnzRows(), p->GridContent()->AnzColumns()};
}

void expectWidths(const std::vector<double> &got, const std::vector<double> &want, const char *name)
{
    // Ends the comparison before the loop indexes both lists. Widths are then compared with a
    // tolerance because many are thirds of 100.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 0.001) << name << " column " << i + 1;
}

// A fixed grid filled in reading order with children of the given heights.
std::vector<TFixKind *> fill(CQVGrid &g, const std::function<float(int row, int column)> &height)
{
    // The child at logical row r and column c has the index (r - 1) * columns + c - 1; later tests
    // pick children by this sum. The grid's cells become their parents, so the pointers are good
    // only while the grid lives.
    std::vector<TFixKind *> kids;
    for (int r = 1; r <= g.AnzRows(); ++r)
        for (int c = 1; c <= g.AnzColumns(); ++c) {
            kids.push_back(new TFixKind(height(r, c)));
            g.QV_AddChild(kids.back());
        }
    return kids;
}

// A shown 30 x 8 grid with one fixed row and column, every cell 32 high, in a
// window of 500 x 500 laid out at 400 wide; its cells' controls in fill order.
CQVGrid *shownGrid30x8(QWidget &win, float gridBreite, std::vector<TFixKind *> &kids)
{
    QVFenster_Hoehe_Set(400);
    win.resize(500, 500);
    // Belongs to the window, which deletes it; callers must not use the result once their window
    // is gone.
    auto *g = new CQVGrid(&win);
    g->QV_SetDimension(30, 8, 1, 1);
    g->QV_SetColumnsWidth(QString());
    // Wider than the 400 it is laid out in, which gives the scrolling panes something to scroll
    // sideways.
    g->GridBreite_Set(gridBreite);
    kids = fill(*g, [](int, int) { return 32.0f; });
    win.show();
    // The height of -1 leaves it to the grid to work out its own height from its rows and the
    // window height.
    g->QV_Resize(400, -1);
    return g;
}

} // namespace

TEST_F(FixGrid, DimensionTable)
{
    struct Case {
        int rows, columns, fixrows, fixcolumns;
        RSize corner, left, top, body; // 0 x 0: not shown
        int layoutRows, layoutColumns;
        int fixR, fixC;
    };
    // 10 x 5 with one fixed row and column splits into 1 x 1, 9 x 1, 1 x 4 and 9 x 4. Three fixed
    // rows out of three would leave nothing to scroll, so none is fixed and the body takes all. A
    // negative count acts as 0. The layout has a second row or column only where something is
    // fixed.
    const Case cases[] = {
        {10, 5, 1, 1, {1, 1}, {9, 1}, {1, 4}, {9, 4}, 2, 2, 1, 1},
        {3, 3, 3, 0, {0, 0}, {0, 0}, {0, 0}, {3, 3}, 1, 1, 0, 0},
        {4, 4, 0, 2, {0, 0}, {4, 2}, {0, 0}, {4, 2}, 1, 2, 0, 2},
        {5, 2, 2, -3, {0, 0}, {0, 0}, {2, 2}, {3, 2}, 2, 1, 2, 0},
        {0, 0, 0, 0, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        CQVGrid g;
        g.QV_SetDimension(c.rows, c.columns, c.fixrows, c.fixcolumns);
        const std::string name = std::to_string(c.rows) + "x" + std::to_string(c.columns) + " fix " +
                                 std::to_string(c.fixrows) + "/" + std::to_string(c.fixcolumns);
        EXPECT_EQ(g.AnzRows(), std::max(0, c.rows)) << name;
        EXPECT_EQ(g.AnzColumns(), std::max(0, c.columns)) << name;
        EXPECT_EQ(g.AnzFixZeilen(), c.fixR) << name;
        EXPECT_EQ(g.AnzFixSpalten(), c.fixC) << name;
        // GridCtrl() of the grid itself arranges the panes, so it has at most two rows and two
        // columns, however many logical ones there are.
        EXPECT_EQ(g.GridCtrl()->RowCount(), c.layoutRows) << name;
        EXPECT_EQ(g.GridCtrl()->ColumnCount(), c.layoutColumns) << name;
        const std::pair<CQVGrid::TPane, RSize> want[] = {{CQVGrid::PaneCorner, c.corner},
                                                         {CQVGrid::PaneLeft, c.left},
                                                         {CQVGrid::PaneTop, c.top},
                                                         {CQVGrid::PaneInhalt, c.body}};
        for (const auto &[pane, size] : want) {
            CQVGridScroll *p = g.Pane(pane);
            EXPECT_EQ(sizeOf(p).rows, size.rows) << name << " pane " << pane;
            EXPECT_EQ(sizeOf(p).columns, size.columns) << name << " pane " << pane;
            const bool shown = size.rows > 0 && size.columns > 0;
            // Asks isHidden because the grid is not shown in this test; isVisible would be false
            // for all four panes.
            EXPECT_EQ(!p->isHidden(), shown) << name << " pane " << pane;
            // A pane without cells still exists, but it is taken out of the layout, so its parent
            // is no layout cell.
            EXPECT_EQ(dynamic_cast<CQVContentGridZelle *>(p->parentWidget()) != nullptr, shown)
                << name << " pane " << pane;
        }
    }
}

TEST_F(FixGrid, LogicalPositionsMapToPanes)
{
    CQVGrid g;
    g.SetName(QStringLiteral("G"));
    g.QV_SetDimension(10, 5, 1, 1);
    struct Case {
        int row, column;
        CQVGrid::TPane pane;
        int paneRow, paneColumn;
    };
    // With one fixed row and column, logical 3,2 lies behind both edges and becomes 2,1 in the
    // body, while 1,5 lies behind the column edge alone and becomes 1,4 in the top pane.
    const Case cases[] = {
        {1, 1, CQVGrid::PaneCorner, 1, 1}, {1, 5, CQVGrid::PaneTop, 1, 4},  {3, 1, CQVGrid::PaneLeft, 2, 1},
        {3, 2, CQVGrid::PaneInhalt, 2, 1}, {10, 5, CQVGrid::PaneInhalt, 9, 4},
    };
    for (const Case &c : cases) {
        const CQVGrid::RPanePos p = g.QV_PanePos(c.row, c.column);
        EXPECT_EQ(p.Pane, g.Pane(c.pane)) << c.row << "," << c.column;
        EXPECT_EQ(p.Row, c.paneRow);
        EXPECT_EQ(p.Column, c.paneColumn);
        // The logical lookup returns the very cell object of the pane, not a copy or a cell of the
        // outer layout.
        EXPECT_EQ(g.QV_GetZelle(c.row, c.column), g.Pane(c.pane)->GridContent()->QV_GetZelle(c.paneRow, c.paneColumn));
    }
    // Names are put together from the grid's name, s for the scroll box or g for its content, and
    // a letter for the pane. Cell names below count within the pane: r1c1 of the left pane is
    // logical row 2, column 1.
    EXPECT_EQ(g.Pane(CQVGrid::PaneCorner)->objectName(), QStringLiteral("G_sC"));
    EXPECT_EQ(g.Pane(CQVGrid::PaneInhalt)->GridContent()->objectName(), QStringLiteral("G_gI"));
    EXPECT_EQ(g.Pane(CQVGrid::PaneLeft)->GridContent()->QV_GetZelle(1, 1)->objectName(),
              QStringLiteral("G_gL_cell_r1c1"));

    // Children fill the logical positions in reading order, across the panes.
    CQVGrid small;
    small.QV_SetDimension(3, 3, 1, 1);
    const std::vector<TFixKind *> kids = fill(small, [](int, int) { return 10.0f; });
    EXPECT_EQ(kids[0]->parentWidget(), small.Pane(CQVGrid::PaneCorner)->GridContent()->QV_GetZelle(1, 1));
    // Index 2 is logical 1,3, the second column behind the edge. Index 3 starts row 2 and is
    // therefore in the left pane again, and index 8 is the last cell, 3,3.
    EXPECT_EQ(kids[2]->parentWidget(), small.Pane(CQVGrid::PaneTop)->GridContent()->QV_GetZelle(1, 2));
    EXPECT_EQ(kids[3]->parentWidget(), small.Pane(CQVGrid::PaneLeft)->GridContent()->QV_GetZelle(1, 1));
    EXPECT_EQ(kids[8]->parentWidget(), small.Pane(CQVGrid::PaneInhalt)->GridContent()->QV_GetZelle(2, 2));
    // A tenth child for nine cells: it is hidden but stays a child of the grid, so it is still
    // deleted with it.
    auto *extra = new TFixKind(10);
    small.QV_AddChild(extra);
    EXPECT_TRUE(extra->isHidden());
    EXPECT_EQ(extra->parentWidget(), &small);
}

TEST_F(FixGrid, SpansAcrossTheFixedEdgeAreSplit)
{
    struct Case {
        const char *name;
        bool columns;
        int span;
        int fixedPart; // the span in the fixed pane
        int otherPart; // the span in the pane beyond; 1 = untouched
    };
    // Two rows and columns are fixed, so a span of 4 from the first one covers two on each side of
    // the edge. A span of 3 leaves one cell beyond it, whose span of 1 is that of an ordinary
    // cell.
    const Case cases[] = {
        {"column span within the fixed columns", true, 2, 2, 1},
        {"column span over three", true, 3, 2, 1},
        {"column span over four", true, 4, 2, 2},
        {"row span over three", false, 3, 2, 1},
        {"row span over four", false, 4, 2, 2},
    };
    for (const Case &c : cases) {
        CQVGrid g;
        g.QV_SetDimension(5, 5, 2, 2);
        if (c.columns) {
            // Row 3 is the first below the fixed rows, so the span starts in the left pane at 1,1
            // and goes on in the body at 1,1.
            g.QV_SetZellenColumnSpan(3, 1, c.span);
            EXPECT_EQ(g.Pane(CQVGrid::PaneLeft)->GridContent()->QV_GetZellenItem(1, 1)->ColumnSpan, c.fixedPart)
                << c.name;
            EXPECT_EQ(g.Pane(CQVGrid::PaneInhalt)->GridContent()->QV_GetZellenItem(1, 1)->ColumnSpan, c.otherPart)
                << c.name;
        } else {
            // The same turned round: column 3 is the first behind the fixed columns, so the span
            // runs from the top pane into the body.
            g.QV_SetZellenRowSpan(1, 3, c.span);
            EXPECT_EQ(g.Pane(CQVGrid::PaneTop)->GridContent()->QV_GetZellenItem(1, 1)->RowSpan, c.fixedPart)
                << c.name;
            EXPECT_EQ(g.Pane(CQVGrid::PaneInhalt)->GridContent()->QV_GetZellenItem(1, 1)->RowSpan, c.otherPart)
                << c.name;
        }
    }
    // A row definition joins across the edge the same way.
    CQVGrid g;
    g.QV_SetDimension(3, 4, 1, 1);
    // The text joins the first three columns. One of them is fixed, so the left cell keeps a span
    // of 1 and the body's first cell gets the other two.
    g.QV_DefZeile(QStringLiteral("A;Join;Join;B;"), QStringLiteral("2"));
    EXPECT_EQ(g.Pane(CQVGrid::PaneLeft)->GridContent()->QV_GetZellenItem(1, 1)->ColumnSpan, 1);
    EXPECT_EQ(g.Pane(CQVGrid::PaneInhalt)->GridContent()->QV_GetZellenItem(1, 1)->ColumnSpan, 2);
}

TEST_F(FixGrid, WidthSplitTable)
{
    struct Case {
        const char *name;
        int columns, fixcolumns;
        const char *widths;
        // Shares of the whole width for the fixed and the scrolling part; together they are 100.
        // The lists below are percentages within each part, so each adds up to 100 again.
        double fix, var;
        std::vector<double> fixed, scrolling;
    };
    // In "10;20;30;40;" the fixed part is 30, and its columns become 10/30 and 20/30 of it; the
    // others are 30/70 and 40/70. A fixed part of 50 is cut to 40, which leaves 60 for scrolling.
    // Without any widths the columns count alike, so one of four takes 25.
    const Case cases[] = {
        {"fixed part cut to 40", 3, 1, "50;25;25;", 40, 60, {100}, {50, 50}},
        {"fixed part below 40 kept", 3, 1, "20;40;40;", 20, 80, {100}, {50, 50}},
        {"two fixed columns", 4, 2, "10;20;30;40;", 30, 70, {100.0 / 3, 200.0 / 3}, {3000.0 / 70, 4000.0 / 70}},
        {"fixed columns of 0 % share equally", 3, 1, "0;50;50;", 0, 100, {100}, {50, 50}},
        {"no widths at all", 4, 1, "0;0;0;0;", 25, 75, {100}, {100.0 / 3, 100.0 / 3, 100.0 / 3}},
    };
    for (const Case &c : cases) {
        CQVGrid g;
        g.QV_SetDimension(4, c.columns, 1, c.fixcolumns);
        g.QV_SetColumnsWidth(QString::fromUtf8(c.widths));
        const auto [fix, var] = g.QV_WidthSplit();
        EXPECT_NEAR(fix, c.fix, 0.001) << c.name;
        EXPECT_NEAR(var, c.var, 0.001) << c.name;
        // Panes above each other must have the same widths, or headers and cells would not line
        // up; hence corner and left are checked against one list, and top and body against the
        // other.
        expectWidths(g.Pane(CQVGrid::PaneCorner)->GridContent()->ColumnBreiten(), c.fixed, c.name);
        expectWidths(g.Pane(CQVGrid::PaneLeft)->GridContent()->ColumnBreiten(), c.fixed, c.name);
        expectWidths(g.Pane(CQVGrid::PaneTop)->GridContent()->ColumnBreiten(), c.scrolling, c.name);
        expectWidths(g.Pane(CQVGrid::PaneInhalt)->GridContent()->ColumnBreiten(), c.scrolling, c.name);
    }
}

TEST_F(FixGrid, BandsKeepRowHeightsEqualSideBySide)
{
    // Tall enough that the limit on the grid's height does not come into play.
    QVFenster_Hoehe_Set(1000);
    CQVGrid g;
    g.QV_SetDimension(4, 3, 1, 1);
    g.QV_SetColumnsWidth(QStringLiteral("30;35;35;"));
    // Row 2: the left pane's cell is the tallest; row 3: the body's.
    fill(g, [](int r, int c) { return float(r == 2 && c == 1 ? 50 : r == 3 && c == 3 ? 70 : 20 + r); });
    const float total = g.QV_Resize(400, -1);
    CQVContentGrid *left = g.Pane(CQVGrid::PaneLeft)->GridContent();
    CQVContentGrid *body = g.Pane(CQVGrid::PaneInhalt)->GridContent();
    // Logical rows 2 to 4. The left cell sets 50, the body's last cell 70, and in row 4 all are 20
    // + 4. Left and body are separate grids, so each must take over the height of the taller side,
    // or the rows would drift apart.
    const double want[] = {50, 70, 24};
    for (int r = 0; r < 3; ++r) {
        // Row() counts from 0, unlike the cell lookups, which count from 1.
        EXPECT_EQ(left->GridCtrl()->Row(r).Value, want[r]) << r;
        EXPECT_EQ(body->GridCtrl()->Row(r).Value, want[r]) << r;
    }
    // The header row is 20 + 1 high, and the scrolling rows add up to 50 + 70 + 24.
    EXPECT_EQ(g.ZeilenHoeheFix(), 21);
    EXPECT_EQ(g.ZeilenHoeheVari(), 144);
    // Each band adds the layout cell's frame margin (spacing 1 above and below) and
    // the pane's border padding (2 above and below), so that its rows are not cut.
    EXPECT_EQ(total, 21 + 2 + 4 + 144 + 2 + 4);
    // 21 + 2 + 4 for the fixed band and 144 + 2 + 4 for the scrolling one.
    EXPECT_EQ(g.GridCtrl()->Row(0).Value, 27);
    EXPECT_EQ(g.GridCtrl()->Row(1).Value, 150);
    EXPECT_FALSE(g.Pane(CQVGrid::PaneInhalt)->NeedScrollbarVert()) << "rows that fit need no bar";
    // The visible area is the pure sum of the rows; margin and padding lie outside it. One unit
    // less would cut the last row.
    EXPECT_EQ(g.Pane(CQVGrid::PaneInhalt)->ScrollboxCtrl()->height(), 144);
    EXPECT_EQ(g.Pane(CQVGrid::PaneTop)->ScrollboxCtrl()->height(), 21);
    EXPECT_EQ(left->QV_Bounds().height(), 144);
    EXPECT_EQ(body->QV_Bounds().height(), 144);
    // The fixed part takes 30 % of the width, and the top and body panes the same column widths.
    EXPECT_EQ(g.Pane(CQVGrid::PaneCorner)->parentWidget()->width(), 120);
    EXPECT_EQ(g.Pane(CQVGrid::PaneTop)->GridContent()->QV_GetZelle(1, 2)->QV_Bounds().left(),
              body->QV_GetZelle(1, 2)->QV_Bounds().left());
}

TEST_F(FixGrid, HeightIsLimitedByTheRoomOfAWindow)
{
    struct Case {
        const char *name;
        float fixedRowHeight;
        float total;
        double scrollingBand;
    };
    // A band is 6 higher than its rows, so the header of 32 takes 38 of the 100 and leaves 62. A
    // header of 500 would leave less than nothing: the scrolling band then stops at 0, and the
    // total still keeps to the room.
    const Case cases[] = {
        {"rows of 32 within 100", 32, 100, 100 - 38},
        {"a fixed band taller than the room", 500, 100, 0},
    };
    for (const Case &c : cases) {
        // The grid may take nine tenths of the window height, so this value gives it a room of
        // 100.
        QVFenster_Hoehe_Set(100 / 0.9f);
        CQVGrid g;
        g.QV_SetDimension(10, 3, 1, 1);
        fill(g, [&](int r, int) { return r == 1 ? c.fixedRowHeight : 32.0f; });
        const float total = g.QV_Resize(400, -1);
        EXPECT_NEAR(total, c.total, 0.01) << c.name;
        EXPECT_NEAR(g.GridCtrl()->Row(1).Value, c.scrollingBand, 0.01) << c.name;
        // Nine rows of 32 need 288, far more than either band offers.
        EXPECT_TRUE(g.Pane(CQVGrid::PaneInhalt)->NeedScrollbarVert()) << c.name;
    }
}

TEST_F(FixGrid, PanesScrollTogether)
{
    QWidget win;
    std::vector<TFixKind *> kids;
    CQVGrid *g = shownGrid30x8(win, 1600, kids);
    CQVGridScroll *top = g->Pane(CQVGrid::PaneTop);
    CQVGridScroll *left = g->Pane(CQVGrid::PaneLeft);
    CQVGridScroll *body = g->Pane(CQVGrid::PaneInhalt);
    // Without both bars the body would have no way to scroll, and the positions below would mean
    // nothing.
    ASSERT_TRUE(body->NeedScrollbarHorz());
    ASSERT_TRUE(body->NeedScrollbarVert());
    // The header panes can scroll exactly as far as the body.
    EXPECT_EQ(top->ScrollExtent().width(), body->ScrollExtent().width() + body->BoxPadding().right());
    // The body's own extent leaves out its padding at the end, so it is added for the comparison.
    EXPECT_EQ(left->ScrollExtent().height(), body->ScrollExtent().height() + body->BoxPadding().bottom());

    int moves = 0;
    for (CQVGridScroll *p : {top, left}) {
        // The handler already set is the coupling of the panes. It is kept and called from the
        // counting one; replacing it would cut the way from the header panes back to the body.
        auto inner = p->FOnAfterScroll;
        p->FOnAfterScroll = [&moves, inner](CQVGridScroll *sb, const QPointF &pos, const QPointF &by) {
            ++moves;
            inner(sb, pos, by);
        };
    }
    body->ScrollToPoint(120, 300);
    EXPECT_EQ(body->ViewportPosition(), QPointF(120, 300));
    // Each header pane follows on its own axis and stays at 0 on the other: the top pane goes
    // sideways, the left one up and down.
    EXPECT_EQ(top->ViewportPosition(), QPointF(120, 0));
    EXPECT_EQ(left->ViewportPosition(), QPointF(0, 300));
    // One move for each header pane. A higher count would mean that their handlers had sent the
    // scroll back and forth through the body.
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(g->Pane(CQVGrid::PaneCorner)->ViewportPosition(), QPointF(0, 0));

    // The other direction: a header pane moves the body on its axis and leaves the other one, 300,
    // as it was.
    top->ScrollToX(40);
    EXPECT_EQ(body->ViewportPosition(), QPointF(40, 300));
    left->ScrollToY(10);
    EXPECT_EQ(body->ViewportPosition(), QPointF(40, 10));
    // The content moves against the view.
    EXPECT_EQ(body->GridContent()->QV_Bounds().topLeft(), QPointF(body->BoxPadding().left() - 40, body->BoxPadding().top() - 10));

    // A wheel step on the body scrolls it and, through it, the left pane.
    bool handled = false;
    // -120 is one notch of a common wheel, downwards. It moves the body by 60, from 10 to 70, and
    // the left pane is read to show that the wheel uses the same coupling.
    body->QV_OnMouseWheel(body, Qt::NoModifier, -120, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(left->ViewportPosition().y(), 70);

    // A cell's child out of view is brought into it, its bottom 25 above the view's end.
    TFixKind *far = kids[size_t(24 * 8 + 4)]; // logical row 25, column 5
    body->QV_CheckIfChildIsInView(far);
    QWidget *box = body->ScrollboxCtrl();
    // Taken through global coordinates because the child lies several widgets deep in the box, and
    // scrolling changes the places of those in between.
    const QPoint at = box->mapFromGlobal(far->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(at.y() + far->height(), box->height() - 25);
    // Sideways the child was out of view as well, and it is brought to the left edge.
    EXPECT_EQ(at.x(), 0);
    // Bringing a child into view scrolls the header panes too, so titles still belong to the rows
    // and columns shown.
    EXPECT_EQ(left->ViewportPosition().y(), body->ViewportPosition().y());
    EXPECT_EQ(top->ViewportPosition().x(), body->ViewportPosition().x());
}

TEST_F(FixGrid, IntoViewLeavesAnAxisOnWhichTheChildIsSeen)
{
    QWidget win;
    std::vector<TFixKind *> kids;
    // Half the width of the test above, so that column 3 can be in view while row 25 is not.
    CQVGrid *g = shownGrid30x8(win, 800, kids);
    CQVGridScroll *body = g->Pane(CQVGrid::PaneInhalt);
    body->ScrollToPoint(90, 0);
    QWidget *box = body->ScrollboxCtrl();
    TFixKind *below = kids[size_t(24 * 8 + 2)]; // logical row 25, column 3
    // Out of view its widget waits for its place; it is measured where it lies.
    QVCtrl_PlaceWidgets(below);
    const QPoint before = box->mapFromGlobal(below->mapToGlobal(QPoint(0, 0)));
    // These three make sure of the starting place: seen sideways, below the view. Otherwise an
    // unmoved x would prove nothing.
    ASSERT_GE(before.x(), 0);
    ASSERT_LT(before.x() + below->width(), box->width()) << "the child is seen horizontally";
    ASSERT_GT(before.y(), box->height()) << "and lies below the view";

    body->QV_CheckIfChildIsInView(below);
    // The axes are judged apart: only the one on which the child is out of view may move.
    // Scrolling both would shift the columns under the reader for no gain.
    EXPECT_EQ(body->ViewportPosition().x(), 90);
    const QPoint at = box->mapFromGlobal(below->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(at.x(), before.x());
    EXPECT_EQ(at.y() + below->height(), box->height() - 25);
}

TEST_F(FixGrid, AZoomedBodyScrollsToItsEndAndBringsAChildIntoView)
{
    // The grid in a window zoomed by the user: the body scrolls exactly to the
    // end of its last row and column and shows a child 25 above its bottom, in
    // the window's units, whatever the factor.
    for (float factor : {1.0f, 1.5f, 0.75f, 2.0f}) {
        SCOPED_TRACE(factor);
        QVFenster_Hoehe_Set(400);
        QWidget win;
        win.resize(520, 520);
        auto *sb = new CQVScrollbox(&win);
        sb->SetAlign(TQVAlign::Client);
        sb->QV_SetBounds(QRectF(0, 0, 500, 500));
        sb->FZoom.Enabled = true;
        // Made without a parent; QV_AddChild below hands it to the scroll box, which lies in the
        // window.
        auto *g = new CQVGrid();
        g->SetAlign(TQVAlign::Top);
        g->QV_SetDimension(30, 8, 1, 1);
        g->QV_SetColumnsWidth(QString());
        g->GridBreite_Set(1600);
        std::vector<TFixKind *> kids = fill(*g, [](int, int) { return 32.0f; });
        sb->QV_AddChild(g);
        win.show();
        sb->QV_Resize(500, 500);
        // Lowered before the factor is set, so that 0.75 lies within the allowed range; the check
        // after it makes sure that the factor was really taken.
        sb->FZoom.MinScale = 0.5f;
        sb->SetZoomFaktor(factor);
        ASSERT_FLOAT_EQ(sb->FZoom.Scale, factor);
        CQVGridScroll *body = g->Pane(CQVGrid::PaneInhalt);
        ASSERT_TRUE(body->NeedScrollbarHorz());
        ASSERT_TRUE(body->NeedScrollbarVert());
        QWidget *box = body->ScrollboxCtrl();
        // Place and size in the box's own pixels, zoom included. Expected distances given in
        // unzoomed units must therefore be multiplied by the factor.
        auto placeIn = [box](QWidget *w) {
            return QRect(box->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->size());
        };
        const QMarginsF pad = body->BoxPadding();

        // Far beyond any content, so the position must be held at the end; the two bounds confirm
        // that right and bottom were reached.
        body->ScrollToPoint(1e6f, 1e6f);
        EXPECT_TRUE(body->GetScrollBounds().Has(tqvsb_right));
        EXPECT_TRUE(body->GetScrollBounds().Has(tqvsb_bottom));
        const QRect last = placeIn(kids.back()); // logical row 30, column 8
        // QRect::right() is the last pixel inside, hence the + 1. Widgets sit on whole pixels, so
        // scaled values may be off by a little.
        EXPECT_NEAR(last.right() + 1, box->width() - pad.right() * factor, 2);
        EXPECT_NEAR(last.bottom() + 1, box->height() - pad.bottom() * factor, 2);
        // The header row and the row titles went the same way.
        EXPECT_NEAR(g->Pane(CQVGrid::PaneTop)->ViewportPosition().x(), body->ViewportPosition().x(), 0.01);
        EXPECT_NEAR(g->Pane(CQVGrid::PaneLeft)->ViewportPosition().y(), body->ViewportPosition().y(), 0.01);

        // Back to the start, so that the child is out of view again before it is asked for.
        body->ScrollToPoint(0, 0);
        TFixKind *far = kids[size_t(24 * 8 + 4)]; // logical row 25, column 5
        body->QV_CheckIfChildIsInView(far);
        const QRect seen = placeIn(far);
        // The gap of 25 grows with the zoom: 37.5 pixels at 1.5 and 50 at 2.
        EXPECT_NEAR(seen.bottom() + 1, box->height() - 25 * factor, 2);
        EXPECT_GE(seen.left(), 0);
        EXPECT_LE(seen.right() + 1, box->width());
    }
}

TEST_F(FixGrid, HeaderColumnDragReachesTheBodyAndTheLogicalWidths)
{
    QVFenster_Hoehe_Set(1000);
    CQVGrid g;
    g.QV_SetDimension(5, 4, 1, 1);
    g.QV_SetColumnsWidth(QStringLiteral("25;25;25;25;"));
    g.Resizeable_Set(true);
    fill(g, [](int, int) { return 20.0f; });
    g.QV_Resize(800, -1);
    // Columns are dragged in the header row, so the corner and top cells have a splitter and the
    // body cells have none.
    EXPECT_EQ(g.Pane(CQVGrid::PaneCorner)->GridContent()->QV_GetZelle(1, 1)->Splitter(), tqvcgs_one_column);
    EXPECT_EQ(g.Pane(CQVGrid::PaneTop)->GridContent()->QV_GetZelle(1, 1)->Splitter(), tqvcgs_right);
    EXPECT_EQ(g.Pane(CQVGrid::PaneInhalt)->GridContent()->QV_GetZelle(1, 1)->Splitter(), tqvcgs_none);
    // The qualified call goes round the logical lookup of CQVGrid and returns the layout cell that
    // holds a pane.
    EXPECT_EQ(g.CQVContentGrid::QV_GetZelle(1, 2)->Splitter(), tqvcgs_none) << "the panes' layout cells have none";
    // The layout cell has a margin of 1 on either side of the pane.
    EXPECT_EQ(g.Pane(CQVGrid::PaneTop)->parentWidget()->width(), g.Pane(CQVGrid::PaneTop)->width() + 2);

    CQVContentGrid *top = g.Pane(CQVGrid::PaneTop)->GridContent();
    const double w = top->GridCtrl()->width();
    ASSERT_GT(w, 0);
    // Widen the first scrolling column by a sixth of the pane: 33.333 % → 50 %.
    ASSERT_TRUE(top->ResizeColumnByAbsolut(1, float(w / 6)));
    expectWidths(top->ColumnBreiten(), {50, 16.667, 33.333}, "top");
    // The body has to follow at once, though the drag was done in the top pane, since both show
    // the same columns.
    expectWidths(g.Pane(CQVGrid::PaneInhalt)->GridContent()->ColumnBreiten(), top->ColumnBreiten(), "body");
    // The scrolling part holds 75 % of the grid, so 50 % of it is 37.5 of the whole, 16.667 % is
    // 12.5 and 33.333 % is 25. The fixed column keeps its 25.
    expectWidths(g.ColumnBreiten(), {25, 37.5, 12.5, 25}, "logical");
    // The drag changes the widths and marks the grid; cells get their new places with the next
    // QV_Resize, so positions are compared after that call.
    EXPECT_TRUE(g.FQVBase.State.Has(tqvbs_needResize));
    g.QV_Resize(800, -1);
    EXPECT_EQ(top->QV_GetZelle(1, 2)->QV_Bounds().left(),
              g.Pane(CQVGrid::PaneInhalt)->GridContent()->QV_GetZelle(1, 2)->QV_Bounds().left());
}

TEST_F(FixGrid, PanesDrawTheGridsBorder)
{
    CQVGrid g;
    g.QV_SetDimension(3, 3, 1, 1);
    // Goes through the four panes by their enum numbers, 0 to 3.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(g.Pane(CQVGrid::TPane(p))->QV_Frame_Get()->RandFarbe_Get(), QStringLiteral("000 000 000"));
    g.ZellenBackColor_Set(QStringLiteral("250 250 250"));
    g.QV_ApplyChanges();
    // The border is drawn by the panes and not by the grid itself, or it would appear twice.
    EXPECT_FALSE(g.FrameLook().Stroke);
    EXPECT_EQ(g.Pane(CQVGrid::PaneInhalt)->FrameLook().StrokeColor, QColor(0, 0, 0));
    EXPECT_EQ(g.Pane(CQVGrid::PaneInhalt)->FrameLook().FillColor, QColor(250, 250, 250));
}

TEST_F(FixGrid, GridBoxHoldsAGridWithTheBoxsColours)
{
    QVFenster_Hoehe_Set(600);
    CQVGridBox box;
    box.SetName(QStringLiteral("B"));
    // Made by the box itself, and the same object as its content; the tests below reach the panes
    // through it.
    CQVGrid *g = box.Grid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g, box.Content());
    EXPECT_EQ(box.FQVBase.StyleName, QStringLiteral("GridBox"));
    EXPECT_EQ(g->FQVBase.StyleName, QStringLiteral("GridBox"));
    EXPECT_EQ(box.KlappButton()->FQVBase.StyleName, QStringLiteral("GridBox_Button"));
    EXPECT_EQ(box.KlappButton()->QV_Margins().bottom(), 1);
    // The empty border colour took the style's, and the panes draw it.
    EXPECT_EQ(box.QV_Frame_Get()->RandFarbe_Get(), QStringLiteral("000 000 000"));
    EXPECT_EQ(g->Pane(CQVGrid::PaneInhalt)->QV_Frame_Get()->RandFarbe_Get(), QStringLiteral("000 000 000"));
    // A colour set on the box is handed on to the panes right away, without a call to apply or
    // resize.
    box.QV_Frame_Get()->RandFarbe_Set(QStringLiteral("255 000 000"));
    EXPECT_EQ(g->Pane(CQVGrid::PaneTop)->QV_Frame_Get()->RandFarbe_Get(), QStringLiteral("255 000 000"));
    box.QV_Frame_Get()->FuellFarbe_Set(QString());
    // An empty fill colour is not kept either: the style's value takes its place, and the panes
    // get that value, not the empty text.
    EXPECT_EQ(box.QV_Frame_Get()->FuellFarbe_Get(), QStringLiteral("255 255 255"));
    EXPECT_EQ(g->Pane(CQVGrid::PaneCorner)->QV_Frame_Get()->FuellFarbe_Get(), QStringLiteral("255 255 255"));
    box.QV_SetStyleName(QStringLiteral("Anders"));
    // A new style name on the box goes on to the grid, so that the two do not end up in different
    // styles.
    EXPECT_EQ(g->FQVBase.StyleName, QStringLiteral("Anders"));

    // Children added to the box fill the grid.
    g->QV_SetDimension(3, 2, 1, 1);
    auto *k = new TFixKind(20);
    box.QV_AddChild(k);
    EXPECT_EQ(k->parentWidget(), g->Pane(CQVGrid::PaneCorner)->GridContent()->QV_GetZelle(1, 1));
    // Set before the layout, whose height then has to include the grid below the header.
    box.QV_Value_Set(QStringLiteral("1"));
    const float h = box.QV_Resize(400, -1);
    // The header, the spacing below it twice, and the grid.
    EXPECT_EQ(h, box.KlappButton()->QV_Bounds().height() + 2 + g->FQVBase.ResizeLastCalcHoehe);
    EXPECT_GE(g->FQVBase.ResizeLastCalcHoehe, 20 + 2 + 10 + 2);
}
