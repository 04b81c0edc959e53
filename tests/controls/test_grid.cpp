/*
 * Checks a content grid control whose cells are widgets that hold the children: making, joining
 * and freeing cells, placing children, sharing out column widths in percent, dragging column
 * edges, computing row heights and merging frames between grid, cell and child. Rows and columns
 * count from 1 on the grid itself but from 0 on the panel behind GridCtrl(). Children go to a
 * moving add position, which a row definition can set anew. Row heights are worked out in a
 * QV_Resize pass and frame settings reach the cells in QV_ApplyChanges, so the tests call these
 * before they look at the results.
 */
#include "test_basectrl_support.h"

#include "QVException.h"
#include "QVTestLog.h"
#include "UQV.Controls.Content.Grid.h"

#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// A child whose height the test decides; it records the width it was laid out for.
class TZellKind : public TProbeCtrl {
public:
    explicit TZellKind(float h) { fixedHeight = h; }
    float laidOutFor = 0;
    QObject *rkSender = nullptr;
    float QV_DoResize() override
    {
        // Read before the base method runs, so the value is the width the parent set for this very
        // pass, whatever the base does with it afterwards.
        laidOutFor = FQVBase.ResizeBreite;
        return TProbeCtrl::QV_DoResize();
    }
    void QV_OnRechtsKlick(QObject *Sender, bool &handled) override
    {
        rkSender = Sender;
        handled = true;
    }
};

// Gives a braced list a definite type. QV_SetColumnsWidth takes either a text or an array, and
// whole numbers such as {60, 40} become doubles here.
std::vector<double> widths(std::initializer_list<double> l)
{
    return std::vector<double>(l);
}

void expectWidths(const std::vector<double> &got, const std::vector<double> &want, const char *name)
{
    // A fatal assertion leaves only this helper, not the calling test. It keeps the loop from
    // indexing past the end of want when the sizes differ.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 0.0005) << name << " column " << i + 1;
}

// Turns a thrown EQV_Exception into its message so that tables can compare it with an expected
// text. An empty result stands for "nothing thrown"; exceptions outside that type pass through and
// fail the test.
QString errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const EQV_Exception &e) {
        return e.message();
    }
    return {};
}

void sendMouse(QWidget *w, QEvent::Type type, double x, Qt::MouseButtons buttons)
{
    // x is local to the widget w and may be negative, which is how a drag to the left beyond the
    // widget's edge is played. The window and global positions are derived from the same point, so
    // the three agree.
    const QPointF local(x, 2);
    QMouseEvent e(type, local, w->mapTo(w->window(), local), w->mapToGlobal(local), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : buttons, Qt::NoModifier);
    // sendEvent delivers synchronously: when the call returns, the handlers have run and the
    // caller can check widths without spinning the event loop.
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(Grid, DimensionMakesNamedCellsWithRowsOf32)
{
    CQVContentGrid g;
    g.SetName(QStringLiteral("G"));
    g.QV_SetDimension(3, 2);
    EXPECT_EQ(g.AnzRows(), 3);
    EXPECT_EQ(g.AnzColumns(), 2);
    EXPECT_EQ(g.GridCtrl()->objectName(), QStringLiteral("G_gpl"));
    for (int r = 1; r <= 3; ++r) {
        // The panel counts from 0 and the grid from 1, hence r - 1 here but plain r for
        // QV_GetZelle. 32 is the height a row has before any layout pass has measured it.
        EXPECT_EQ(g.GridCtrl()->Row(r - 1).Value, 32);
        for (int c = 1; c <= 2; ++c) {
            CQVContentGridZelle *cell = g.QV_GetZelle(r, c);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->objectName(), QStringLiteral("G_cell_r%1c%2").arg(r).arg(c));
            EXPECT_EQ(g.QV_GetZellenItem(r, c)->Control, cell);
        }
    }
    EXPECT_EQ(g.findChildren<CQVContentGridZelle *>().size(), 6);
    EXPECT_EQ(g.ColumnBreiten().size(), 2u);

    // -1 keeps an axis; shrinking frees the cells of the removed row.
    g.QV_SetDimension(2, -1);
    EXPECT_EQ(g.AnzColumns(), 2);
    EXPECT_EQ(g.findChildren<CQVContentGridZelle *>().size(), 4);
    EXPECT_EQ(g.QV_GetZelle(3, 1), nullptr);
}

TEST(Grid, JoinedRowSpansAndChildrenFillInReadingOrder)
{
    CQVContentGrid g;
    g.QV_SetDimension(2, 3);
    // "Join" lets the cell before it run on over that column. "A;Join;B;" on three columns gives a
    // cell over columns 1 and 2 and a second one in column 3.
    g.QV_DefZeile(QStringLiteral("A;Join;B;"), QStringLiteral("1"));
    CQVGridPanel::RControlItem *first = g.QV_GetZellenItem(1, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ColumnSpan, 2);
    EXPECT_EQ(g.QV_GetZellenItem(1, 2), nullptr) << "no cell where the span covers";
    // The two lookups differ on covered positions: QV_GetZellenItem gives null there, while
    // QV_GetZelle answers with the cell that spans the position.
    EXPECT_EQ(g.QV_GetZelle(1, 2), g.QV_GetZelle(1, 1));

    std::vector<TZellKind *> kids;
    for (int i = 0; i < 4; ++i) {
        kids.push_back(new TZellKind(10));
        g.QV_AddChild(kids.back());
    }
    EXPECT_EQ(g.QV_GetZelle(1, 1)->ZellenCtrl(), kids[0]);
    // The second child skips the covered column 2 and lands in column 3. The third and fourth then
    // go on in row 2, which has no spans.
    EXPECT_EQ(g.QV_GetZelle(1, 3)->ZellenCtrl(), kids[1]);
    EXPECT_EQ(g.QV_GetZelle(2, 1)->ZellenCtrl(), kids[2]);
    EXPECT_EQ(g.QV_GetZelle(2, 2)->ZellenCtrl(), kids[3]);
    EXPECT_EQ(kids[0]->parentWidget(), g.QV_GetZelle(1, 1));

    // A smaller span gives the uncovered position a cell again.
    g.QV_SetZellenColumnSpan(1, 1, 1);
    ASSERT_NE(g.QV_GetZellenItem(1, 2), nullptr);
    EXPECT_NE(g.QV_GetZelle(1, 2), g.QV_GetZelle(1, 1));
    // A row span frees the cells below.
    g.QV_SetZellenRowSpan(1, 3, 2);
    EXPECT_EQ(g.QV_GetZellenItem(2, 3), nullptr);
    EXPECT_EQ(g.QV_GetZelle(2, 3), g.QV_GetZelle(1, 3));
}

TEST(Grid, RowDefinitionTable)
{
    struct Case {
        const char *columns;
        const char *row;
        int addRow; // the row that the next child fills; 0: unchanged
        const char *error;
    };
    // The grid has three columns, so "A;B;" does not fit and raises. The add position has moved to
    // row 2 by then all the same. Row texts that are no number or lie outside 1 to 3 are ignored
    // without an error.
    const Case cases[] = {
        {"A;B;", "2", 2,
         "CQVContentGrid.QV_AddZeile: Übergebenes Spaltenformat 'A;B;' für Zeile '2' entspricht nicht aktuelles "
         "Grid (#Spalten:3)!"},
        {"A;Join;B;", "x", 0, ""},
        {"A;Join;B;", "0", 0, ""},
        {"A;Join;B;", "4", 0, ""},
        {"A;join;B;", "3", 3, ""},
    };
    for (const Case &c : cases) {
        CQVContentGrid g;
        g.QV_SetDimension(3, 3);
        // Without this child the add position would still be (1, 1), and a row definition that
        // wrongly reset it to the start could not be told from one that left it alone.
        g.QV_AddChild(new TZellKind(10)); // moves the add position to (1, 2)
        const QString err = errorOf([&] { g.QV_DefZeile(QString::fromUtf8(c.columns), QString::fromUtf8(c.row)); });
        EXPECT_EQ(err, QString::fromUtf8(c.error)) << c.columns << " row " << c.row;
        EXPECT_EQ(g.AddCurrRow(), c.addRow ? c.addRow : 1) << c.row;
        EXPECT_EQ(g.AddCurrColumn(), c.addRow ? 1 : 2) << c.row;
        if (c.addRow == 3) {
            EXPECT_EQ(g.QV_GetZellenItem(3, 1)->ColumnSpan, 1) << "\"Join\" is compared exactly";
        }
    }
}

TEST(Grid, AddedRowBecomesTheRowThatChildrenFill)
{
    CQVContentGrid g;
    g.QV_SetDimension(1, 2);
    g.QV_AddZeile(QStringLiteral("A;Join;"), QString());
    EXPECT_EQ(g.AnzRows(), 2);
    EXPECT_EQ(g.QV_GetZellenItem(2, 1)->ColumnSpan, 2);
    auto *k = new TZellKind(10);
    g.QV_AddChild(k);
    EXPECT_EQ(g.QV_GetZelle(2, 1)->ZellenCtrl(), k);
    // The single joined cell used up the new row 2, so the add position now stands at row 3, one
    // past the last row. Having no cell to offer there is what makes a grid full.
    EXPECT_EQ(g.AddCurrRow(), 3);
}

TEST(Grid, ChildOfAFullGridIsHiddenNotShownAtTheOrigin)
{
    QWidget win;
    win.resize(300, 200);
    auto *g = new CQVContentGrid(&win);
    g->QV_SetDimension(1, 1);
    // The window must be shown before the check below means anything: isVisible() is false for
    // every child of a hidden window, so a misplaced extra child would go unnoticed.
    win.show();
    auto *placed = new TZellKind(10);
    g->QV_AddChild(placed);
    auto *extra = new TZellKind(10);
    g->QV_AddChild(extra);
    EXPECT_EQ(placed->parentWidget(), g->QV_GetZelle(1, 1));
    EXPECT_FALSE(extra->isVisible());
    EXPECT_EQ(extra->parentWidget(), g) << "the grid owns it";
    // A child with a place of its own elsewhere is left where it is.
    QWidget other;
    auto *elsewhere = new TZellKind(10);
    elsewhere->setParent(&other);
    g->QV_AddChild(elsewhere);
    EXPECT_EQ(elsewhere->parentWidget(), &other);
}

TEST(Grid, DimensionsBeyondTheCellCapAreRefused)
{
    CQVContentGrid g;
    g.QV_SetDimension(2, 2);
    // 101 x 100 asks for 10100 cells. The next call asks for 20000 rows and keeps the two columns,
    // so the kept axis has to count in the product too. Both are refused before anything changes:
    // the 2 x 2 grid keeps its four cells.
    EXPECT_FALSE(errorOf([&] { g.QV_SetDimension(101, 100); }).isEmpty());
    EXPECT_FALSE(errorOf([&] { g.QV_SetDimension(20000, -1); }).isEmpty());
    EXPECT_EQ(g.AnzRows(), 2);
    EXPECT_EQ(g.findChildren<CQVContentGridZelle *>().size(), 4);
}

TEST(Grid, WidthsFromTextTable)
{
    struct Case {
        int columns;
        const char *text;
        std::vector<double> want;
    };
    // Columns without an entry share what is left: "30;20;" leaves 50, so 25 each. With an entry
    // for every column, a shortfall is split equally among those above 0: "20;30;" lacks 50,
    // giving 45 and 55. An entry is cut to what remains of 100, so "50;60;" ends as 50, 50, 0.
    // Negative and unreadable entries count as 0, surplus entries are dropped, and a row of zeros
    // stays as it is.
    const Case cases[] = {
        {4, "30;20;", {30, 20, 25, 25}},
        {3, "10;10;0;", {50, 50, 0}},
        {3, "50;60;", {50, 50, 0}},
        {2, "0;0;", {0, 0}},
        {3, "-10;50;", {0, 50, 50}},
        {2, "20;30;40;", {45, 55}},
        {3, "", {100.0 / 3, 100.0 / 3, 100.0 / 3}},
        {2, "x;50;", {0, 100}},
    };
    for (const Case &c : cases) {
        CQVContentGrid g;
        g.QV_SetDimension(1, c.columns);
        g.QV_SetColumnsWidth(QString::fromUtf8(c.text));
        expectWidths(g.ColumnBreiten(), c.want, c.text);
        for (int i = 0; i < c.columns; ++i) {
            EXPECT_EQ(g.GridCtrl()->Column(i).SizeStyle, CQVGridPanel::TSizeStyle::Percent);
            EXPECT_NEAR(g.GridCtrl()->Column(i).Value, c.want[size_t(i)], 0.0005) << c.text;
        }
    }
}

TEST(Grid, WidthArrayReportsChangesOnce)
{
    CQVContentGrid g;
    g.QV_SetDimension(1, 2);
    g.QV_SetColumnsWidth(QStringLiteral("50;50;"));
    int calls = 0;
    g.FOnColumnResized = [&](CQVContentGrid *) { ++calls; };
    // The differences of 0.0001 are too small to count as a change, so the call returns false and
    // the callback stays silent. This keeps rounding noise from triggering new layouts.
    EXPECT_FALSE(g.QV_SetColumnsWidth(widths({50.0001, 49.9999})));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(g.QV_SetColumnsWidth(widths({60, 40})));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g.GridCtrl()->Column(0).Value, 60);
}

TEST(Grid, ColumnResizeTable)
{
    struct Step {
        int column;
        float points;
        std::vector<double> want;
    };
    struct Case {
        const char *name;
        const char *start;
        std::vector<Step> steps;
    };
    // At a grid width of 400, 40 points are 10 %, and a resized column keeps at least 12 %. In
    // "grow twice" column 1 goes from 35 to 45; column 2 can give only 3 of its 15, so column 3
    // gives the other 7 and ends at 43. In "shrinking takes from the left" column 2 is to lose 50
    // but has only 28 above the minimum; column 1 gives the remaining 22, and column 3 gains all
    // 50.
    const std::vector<Case> cases = {
        {"grow twice", "25;25;50;", {{1, 40, {35, 15, 50}}, {1, 40, {45, 12, 43}}}},
        {"shrink below the minimum", "35;15;50;", {{1, -100, {12, 38, 50}}}},
        {"last column gives its rest back to itself", "25;25;50;", {{3, 40, {25, 25, 50}}}},
        {"shrinking takes from the left", "40;40;20;", {{2, -200, {18, 12, 70}}}},
        {"a column of 0 % grows directly", "0;50;50;", {{1, 40, {12, 38, 50}}, {1, 40, {22, 28, 50}}}},
    };
    for (const Case &c : cases) {
        CQVContentGrid g;
        g.QV_SetDimension(1, 3);
        g.QV_SetColumnsWidth(QString::fromUtf8(c.start));
        // ResizeColumnByAbsolut turns points into percent of the current grid width, so the width
        // has to be set before the first step.
        g.QV_Resize(400, -1);
        ASSERT_EQ(g.GridCtrl()->width(), 400) << c.name;
        for (const Step &s : c.steps) {
            g.ResizeColumnByAbsolut(s.column, s.points);
            expectWidths(g.ColumnBreiten(), s.want, c.name);
            const std::vector<double> &w = g.ColumnBreiten();
            EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 100.0, 0.001) << c.name;
        }
    }
    CQVContentGrid g;
    g.QV_SetDimension(1, 2);
    g.QV_Resize(400, -1);
    // Columns count from 1, so 0 names none and the call reports that nothing was changed.
    EXPECT_FALSE(g.ResizeColumnByAbsolut(0, 40));
}

TEST(Grid, ColumnResizeLogsEachStep)
{
    QTemporaryDir dir;
    // Has to exist before the resize, since it captures what is logged while it lives. The
    // directory is declared above it and therefore outlives it.
    QVTestLogMitschnitt log(dir.path(), QString());
    CQVContentGrid g;
    g.QV_SetDimension(1, 3);
    g.QV_SetColumnsWidth(QStringLiteral("25;25;50;"));
    g.QV_Resize(400, -1);
    g.ResizeColumnByAbsolut(1, 40);
    const QString text = log.Text();
    for (const char *step : {"PRE", "AFTER_L", "AFTER"})
        EXPECT_TRUE(text.contains(QStringLiteral("CQVContentGrid.ResizeColumn(%1)").arg(QLatin1String(step))))
            << step;
    // The arithmetic of the step: 40 of 400 points are 10 %, so column 1 goes from 25 to 35,
    // nothing is taken from the left and 10 from the right, leaving column 2 at 15.
    EXPECT_TRUE(text.contains(QStringLiteral("proz_min: 12 - proz_neu: 35 - proz_abg_l: 0 - proz_abg_r: -10")));
    EXPECT_TRUE(text.contains(QStringLiteral("Column: 2 - 15")));
}

TEST(Grid, SplittersOfTheFirstRowDragColumns)
{
    QWidget win;
    win.resize(420, 300);
    auto *g = new CQVContentGrid(&win);
    g->SetName(QStringLiteral("G"));
    g->QV_SetDimension(2, 3);
    g->QV_SetColumnsWidth(QStringLiteral("25;25;50;"));
    g->Resizeable_Set(true);
    win.show();
    g->QV_Resize(400, -1);
    ASSERT_TRUE(basectrlActivate(win));

    struct Kind {
        int column;
        TQVContentGridSplitter spl;
        bool left;
        bool right;
    };
    // A splitter sits only on an edge between two columns, so the outer columns have one and the
    // middle column has two. Cells of the second row carry none.
    for (const Kind &k : {Kind{1, tqvcgs_right, false, true}, Kind{2, tqvcgs_both, true, true},
                          Kind{3, tqvcgs_left, true, false}}) {
        CQVContentGridZelle *cell = g->QV_GetZelle(1, k.column);
        EXPECT_EQ(cell->Splitter(), k.spl);
        EXPECT_EQ(cell->SplitterL() != nullptr, k.left);
        EXPECT_EQ(cell->SplitterR() != nullptr, k.right);
        EXPECT_EQ(g->QV_GetZelle(2, k.column)->Splitter(), tqvcgs_none);
    }
    QWidget *spR = g->QV_GetZelle(1, 1)->SplitterR();
    EXPECT_EQ(spR->objectName(), QStringLiteral("G_cell_r1c1_spR"));
    EXPECT_EQ(spR->width(), 8);

    int resized = 0;
    g->FOnColumnResized = [&](CQVContentGrid *) { ++resized; };
    sendMouse(spR, QEvent::MouseButtonPress, 4, Qt::LeftButton);
    // Distances count from the press at x = 4. A move of 9 units is still below the drag threshold
    // and leaves the widths alone; the next move, to 44, applies the full 40 units, not just the
    // part beyond the threshold.
    sendMouse(spR, QEvent::MouseMove, 13, Qt::LeftButton); // 9 units: nothing
    expectWidths(g->ColumnBreiten(), {25, 25, 50}, "9 units");
    sendMouse(spR, QEvent::MouseMove, 44, Qt::LeftButton); // 40 units
    expectWidths(g->ColumnBreiten(), {35, 15, 50}, "40 units");
    EXPECT_EQ(resized, 1);
    sendMouse(spR, QEvent::MouseButtonRelease, 44, Qt::NoButton);
    // The release lays the grid out at once.
    EXPECT_FALSE(g->FQVBase.State.Has(tqvbs_needResize));
    // Columns 1 now takes 35 % of 400, so column 2 starts at 140. Looking at row 2 shows that the
    // drag in row 1 moves the whole column.
    EXPECT_NEAR(g->QV_GetZelle(2, 2)->QV_Bounds().left(), 140, 0.5);

    // The left splitter of column 2 moves the edge of column 1.
    QWidget *spL = g->QV_GetZelle(1, 2)->SplitterL();
    sendMouse(spL, QEvent::MouseButtonPress, 4, Qt::LeftButton);
    // From 4 to -36 is -40 units, or -10 %. Column 1 falls from 35 back to 25 and column 2 gets
    // the difference, which undoes the first drag.
    sendMouse(spL, QEvent::MouseMove, -36, Qt::LeftButton);
    sendMouse(spL, QEvent::MouseButtonRelease, -36, Qt::NoButton);
    expectWidths(g->ColumnBreiten(), {25, 25, 50}, "left splitter");

    g->Resizeable_Set(false);
    EXPECT_EQ(g->QV_GetZelle(1, 2)->SplitterL(), nullptr);
    EXPECT_EQ(g->QV_GetZelle(1, 2)->SplitterR(), nullptr);
}

TEST(Grid, OneColumnGridHasNoSplitter)
{
    CQVContentGrid g;
    g.QV_SetDimension(1, 1);
    g.Resizeable_Set(true);
    // With a single column there is no neighbour to trade width with. The cell reports this as a
    // state of its own, distinct from the tqvcgs_none of cells in lower rows.
    EXPECT_EQ(g.QV_GetZelle(1, 1)->Splitter(), tqvcgs_one_column);
    EXPECT_EQ(g.QV_GetZelle(1, 1)->SplitterL(), nullptr);
}

TEST(Grid, RowHeightsFollowTheTallestCellStartingInTheRow)
{
    CQVContentGrid g;
    g.QV_SetDimension(4, 2);
    g.QV_SetColumnsWidth(QStringLiteral("50;50;"));
    // Filled in reading order, 20 and 40 share row 1, which becomes 40 high. 7.2 and 3 share row
    // 2, where 7.2 is rounded up to 8. Rows 3 and 4 get no child and take 5 each.
    const float heights[] = {20, 40, 7.2f, 3};
    std::vector<TZellKind *> kids;
    for (float h : heights) {
        kids.push_back(new TZellKind(h));
        g.QV_AddChild(kids.back());
    }
    // Row 3 is empty: its height is the least a row has.
    const float total = g.QV_Resize(200, -1);
    EXPECT_EQ(total, 40 + 8 + 5 + 5);
    const double want[] = {40, 8, 5, 5};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(g.GridCtrl()->Row(r).Value, want[r]) << r;
    EXPECT_EQ(g.QV_Bounds().height(), total);
    EXPECT_EQ(kids[0]->laidOutFor, 100);
    // Half of the width 200 puts column 2 at x = 100, and the 40 of row 1 sets y. The cell fills
    // the whole row height of 8 although its own child asks for only 3.
    EXPECT_EQ(g.QV_GetZelle(2, 2)->QV_Bounds(), QRectF(100, 40, 100, 8));
    EXPECT_EQ(kids[3]->parentWidget(), g.QV_GetZelle(2, 2));

    CQVContentGrid empty;
    EXPECT_EQ(empty.QV_Resize(200, -1), 10);
}

TEST(Grid, CellsOfZeroWidthAndSpansInTheRowHeights)
{
    CQVContentGrid g;
    g.QV_SetDimension(2, 2);
    g.QV_SetColumnsWidth(QStringLiteral("100;0;"));
    g.QV_DefZeile(QStringLiteral("A;Join;"), QStringLiteral("2"));
    auto *a = new TZellKind(10);
    auto *hidden = new TZellKind(90);
    auto *wide = new TZellKind(-2);
    // 6000 divided by the width gives the height: 20 at width 300, 10 at width 600. The row height
    // thereby proves which width the joined cell passed on.
    wide->widthFactor = 6000; // the height tells the width it was given
    g.QV_SetZellenCtrl(1, 1, a);
    g.QV_SetZellenCtrl(1, 2, hidden);
    g.QV_SetZellenCtrl(2, 1, wide);
    g.QV_Resize(300, -1);
    // The child in the 0 % column asks for 90 and would set the row height if it were measured.
    EXPECT_EQ(g.GridCtrl()->Row(0).Value, 10) << "a column of 0 % is skipped";
    EXPECT_EQ(wide->laidOutFor, 300);
    EXPECT_EQ(g.GridCtrl()->Row(1).Value, 20);

    // A fixed grid width takes the place of the pass width.
    g.GridBreite_Set(600);
    // The following pass repeats the arguments of the first one, so the grid is marked as needing
    // a layout before it runs.
    g.QV_NeedResize();
    g.QV_Resize(300, -1);
    EXPECT_EQ(wide->laidOutFor, 600);
    EXPECT_EQ(g.GridCtrl()->Row(1).Value, 10);
}

TEST(Grid, CellFrameTable)
{
    struct Case {
        const char *name;
        QString childRand, childDicke, childFuell;
        int childAbstand;
        QString gridRand;
        // expected: the cell's border, thickness, fill; the child's border and thickness
        QString cellRand, cellDicke, cellFuell, childRandAfter, childDickeAfter;
    };
    const QString red = QStringLiteral("255 000 000");
    const QString blue = QStringLiteral("000 000 255");
    const QString green = QStringLiteral("000 255 000");
    const QString none = QStringLiteral("NONE");
    // A frame colour set on the child is handed up to the cell and cleared on the child, so that
    // the border is not drawn twice. "NONE" is a deliberate choice and stays on the child, while
    // the cell falls back to the grid's green. An empty colour means "not set": the cell takes the
    // grid's border, and its fill becomes NONE.
    const Case cases[] = {
        {"child's frame moves to the cell", red, QStringLiteral("3"), blue, -1, green, red, QStringLiteral("3"), blue,
         QString(), QString()},
        {"NONE stays with the child, the cell takes the grid's", none, QString(), QString(), -1, green, green,
         QString(), none, none, QString()},
        {"grid defaults fill the gaps", QString(), QString(), QString(), -1, green, green, QString(), none,
         QString(), QString()},
    };
    for (const Case &c : cases) {
        CQVContentGrid g;
        g.QV_SetDimension(1, 1);
        g.ZellenRand_Set(c.gridRand);
        auto *k = new TZellKind(10);
        k->QV_Frame_Get()->RandFarbe_Set(c.childRand);
        k->QV_Frame_Get()->RandDicke_Set(c.childDicke);
        k->QV_Frame_Get()->FuellFarbe_Set(c.childFuell);
        g.QV_AddChild(k);
        g.QV_ApplyChanges();
        CQVContentGridZelle *cell = g.QV_GetZelle(1, 1);
        EXPECT_EQ(cell->QV_Frame_Get()->RandFarbe_Get(), c.cellRand) << c.name;
        EXPECT_EQ(cell->QV_Frame_Get()->RandDicke(), c.cellDicke) << c.name;
        EXPECT_EQ(cell->QV_Frame_Get()->FuellFarbe_Get(), c.cellFuell) << c.name;
        EXPECT_EQ(k->QV_Frame_Get()->RandFarbe_Get(), c.childRandAfter) << c.name;
        EXPECT_EQ(k->QV_Frame_Get()->RandDicke(), c.childDickeAfter) << c.name;
        EXPECT_TRUE(cell->FrameLook().Stroke) << c.name;
        EXPECT_EQ(cell->FrameLook().StrokeColor, QU_TextToColor(c.cellRand, false)) << c.name;
        // The child's later changes reach the cell.
        k->QV_Frame_Get()->RandFarbe_Set(blue);
        // The hand-over happens in each apply pass, not just when the child is added. Here blue
        // replaces whatever the cell had, including a colour that came from the grid.
        g.QV_ApplyChanges();
        EXPECT_EQ(cell->QV_Frame_Get()->RandFarbe_Get(), blue) << c.name;
    }
}

TEST(Grid, CellsFollowTheGridsColoursAndTheGridDrawsNone)
{
    CQVContentGrid g;
    g.QV_SetDimension(1, 2);
    g.QV_Frame_Get()->RandFarbe_Set(QStringLiteral("000 255 000"));
    g.QV_Frame_Get()->FuellFarbe_Set(QStringLiteral("010 020 030"));
    // Setting the border colour on the grid's own frame is the same as setting the cells' border,
    // so it reads back through ZellenRand_Get.
    EXPECT_EQ(g.ZellenRand_Get(), QStringLiteral("000 255 000"));
    EXPECT_EQ(g.QV_Frame_Get()->FuellFarbe_Get(), QStringLiteral("010 020 030"));
    g.QV_ApplyChanges();
    // The grid keeps its colours as defaults for the cells and paints neither border nor fill
    // itself; otherwise both would appear twice.
    EXPECT_FALSE(g.FrameLook().Stroke);
    EXPECT_EQ(g.FrameLook().FillKind, TQVFillKind::None);
    CQVContentGridZelle *cell = g.QV_GetZelle(1, 2);
    EXPECT_EQ(cell->FrameLook().StrokeColor, QColor(0, 255, 0));
    EXPECT_EQ(cell->FrameLook().FillColor, QColor(10, 20, 30));
    g.ZellenRand_Set(QStringLiteral("000 000 255"));
    g.QV_ApplyChanges();
    EXPECT_EQ(cell->FrameLook().StrokeColor, QColor(0, 0, 255));
}

TEST(Grid, RightClickGoesToTheCellsChild)
{
    CQVContentGrid g;
    g.QV_SetDimension(1, 1);
    auto *k = new TZellKind(10);
    g.QV_AddChild(k);
    CQVContentGridZelle *cell = g.QV_GetZelle(1, 1);
    bool handled = false;
    cell->QV_OnRechtsKlick(cell, handled);
    EXPECT_TRUE(handled);
    // The child handles the click but still sees the cell as the sender, because the cell passes
    // the argument on unchanged.
    EXPECT_EQ(k->rkSender, cell);
}
