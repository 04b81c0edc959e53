/*
 * Checks how the flow and the vertical container place their children: probes of known height are
 * added, then the rectangles and total heights left by QV_Resize are compared. The widths depend
 * on process-wide layout values, so each test sets them through SizeGlobals before it builds a
 * container. The flow tests also follow a child from QV_AddChild to whichever target is open, and
 * show that a line break closes that target and takes a running number. The stack tests trace the
 * spacing between children of a vertical container.
 */
#include "test_basectrl_support.h"

#include "UQV.Controls.Content.Flow.h"
#include "UQV.Controls.Vars.h"

#include <gtest/gtest.h>

namespace {

// The window layout's cell values for one test, restored afterwards.
class SizeGlobals {
public:
    // The initialisers read the old values before the body overwrites them. Tests declare this
    // object ahead of their containers, so it is destroyed after them, and an early return by a
    // failed ASSERT still restores the values.
    SizeGlobals(int pro_zeile, float std_breite)
        : m_proZeile(QVCtrl_ProZeile()), m_stdBreite(QVCtrl_StdBreite()), m_fenster(QVFenster_Hoehe())
    {
        QVCtrl_ProZeile_Set(pro_zeile);
        QVCtrl_StdBreite_Set(std_breite);
        QVFenster_Hoehe_Set(600);
    }
    ~SizeGlobals()
    {
        QVCtrl_ProZeile_Set(m_proZeile);
        QVCtrl_StdBreite_Set(m_stdBreite);
        QVFenster_Hoehe_Set(m_fenster);
    }

private:
    int m_proZeile;
    float m_stdBreite;
    float m_fenster;
};

// The probe has no parent yet; QV_AddChild puts it under the container, which then deletes it as
// its Qt parent.
TProbeCtrl *cell(float height)
{
    auto *c = new TProbeCtrl();
    c->fixedHeight = height;
    return c;
}

QRectF boundsOf(QWidget *w)
{
    return QU_Ctrl_Bounds(w);
}

} // namespace

TEST(ContentFlow, CellWidthTable)
{
    struct Case {
        const char *name;
        float width;
        int proZeile;
        float stdBreite;
        int anzProZeile;
        float expected;
    };
    // Gaps are 5 wide and the result is cut to a whole number: three cells share 500 - 2 * 5 =
    // 490, so 163.33 gives 163, and two share 495, so 247.5 gives 247. The element's own count
    // applies where it is above 0 and below the window's. A width of 8 less 10 for gaps would be
    // negative, hence the floor of 1.
    const Case cases[] = {
        {"three cells in 500 less two gaps", 500, 3, 200, 0, 163},
        {"the standard width caps the cell", 500, 3, 150, 0, 150},
        {"the element asks for more than the window has", 500, 3, 200, 5, 163},
        {"the element asks for fewer", 500, 3, 400, 2, 247},
        {"cells per row not set yet: one cell per row", 500, 0, 200, 0, 200},
        {"narrower than its gaps: the cell keeps a width", 8, 3, 200, 0, 1},
        {"no standard width yet: the cell keeps a width", 500, 3, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SizeGlobals g(c.proZeile, c.stdBreite);
        CQVContentFlow flow;
        flow.AnzCtrlsProZeile = c.anzProZeile;
        flow.QV_Resize(c.width, -1);
        EXPECT_EQ(flow.ObjBreite(), c.expected);
        EXPECT_GE(flow.ObjAnzahl(), 1);
    }
}

TEST(ContentFlow, RowsAreFilledLeftToRightCentredWithGapsAndBreaks)
{
    SizeGlobals g(3, 150);
    CQVContentFlow flow;
    std::vector<TProbeCtrl *> cells;
    auto add = [&](float h) {
        cells.push_back(cell(h));
        flow.QV_AddChild(cells.back());
    };
    add(20);
    flow.FlowNeueZeile();
    add(20);
    add(30);
    add(20);
    add(20);
    const float h = flow.QV_Resize(500, -1);

    // Row 1: one cell centred; row 2: three cells of 150 with gaps of 5
    // (460 wide, 20 left over on each side); row 3: the fourth cell centred.
    const struct {
        float x, y, w, h;
    } expected[] = {{175, 0, 150, 20}, {20, 25, 150, 20}, {175, 25, 150, 30}, {330, 25, 150, 20}, {175, 60, 150, 20}};
    ASSERT_EQ(cells.size(), std::size(expected));
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i]->parentWidget(), flow.FlowLayout());
        EXPECT_EQ(boundsOf(cells[i]), QRectF(expected[i].x, expected[i].y, expected[i].w, expected[i].h));
    }
    // A row is as high as its tallest cell and rows are 5 apart: row 2 starts at 20 + 5 = 25, row
    // 3 at 25 + 30 + 5 = 60, and the total is 60 + 20 = 80.
    EXPECT_EQ(h, 80);
}

TEST(ContentFlow, EmptyFlowReportsTen)
{
    SizeGlobals g(3, 150);
    CQVContentFlow flow;
    EXPECT_EQ(flow.QV_Resize(500, -1), 10);
}

TEST(ContentFlow, LineBreaksAreNamedCountedAndHidden)
{
    SizeGlobals g(3, 150);
    CQVContentFlow flow;
    // Set before the breaks are made, because layout and breaks derive their object names from it,
    // and the findChild calls below look them up by those names.
    flow.SetName(QStringLiteral("fl"));
    EXPECT_EQ(flow.FlowLayout()->objectName(), QStringLiteral("fl_flow"));
    flow.FlowNeueZeile();
    flow.FlowNeueZeile();
    EXPECT_EQ(flow.GrpLfd(), 2);
    auto *b1 = flow.FlowLayout()->findChild<CQVContentFlow_Zeile *>(QStringLiteral("fl_grp1"));
    auto *b2 = flow.FlowLayout()->findChild<CQVContentFlow_Zeile *>(QStringLiteral("fl_grp2"));
    ASSERT_NE(b1, nullptr);
    ASSERT_NE(b2, nullptr);
    // A break is a widget of its own in the layout, so it has to stay hidden and out of the tab
    // order. It also carries the alignment and gap rules.
    EXPECT_TRUE(b1->isHidden());
    EXPECT_EQ(b1->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(b2->Regeln.Justify, TQVFlowJustify::Center);
    EXPECT_EQ(b2->Regeln.HorizontalGap, 5);
}

TEST(ContentFlow, BreakNumbersStartAgainOnlyWhenNoBreakIsLeft)
{
    SizeGlobals g(3, 150);
    CQVContentFlow flow;
    flow.SetName(QStringLiteral("fl"));
    flow.FlowNeueZeile();
    flow.FlowNeueZeile();
    auto *b1 = flow.FlowLayout()->findChild<CQVContentFlow_Zeile *>(QStringLiteral("fl_grp1"));
    auto *b2 = flow.FlowLayout()->findChild<CQVContentFlow_Zeile *>(QStringLiteral("fl_grp2"));
    ASSERT_NE(b1, nullptr);
    ASSERT_NE(b2, nullptr);

    // One break is left, so the counter stays at 2 and the next break becomes fl_grp3. Starting
    // again from 0 here would soon produce a second fl_grp2.
    delete b1;
    EXPECT_FALSE(flow.GrpLfd_Zuruecksetzen()) << "fl_grp2 is left";
    flow.FlowNeueZeile();
    EXPECT_NE(flow.FlowLayout()->findChild<CQVContentFlow_Zeile *>(QStringLiteral("fl_grp3")), nullptr);

    qDeleteAll(flow.FlowLayout()->findChildren<CQVContentFlow_Zeile *>());
    EXPECT_TRUE(flow.GrpLfd_Zuruecksetzen());
    EXPECT_EQ(flow.GrpLfd(), 0);
    flow.FlowNeueZeile();
    EXPECT_EQ(flow.GrpLfd(), 1);
    EXPECT_NE(flow.FlowLayout()->findChild<CQVContentFlow_Zeile *>(QStringLiteral("fl_grp1")), nullptr);
}

TEST(ContentFlow, NewChildrenFollowTheOpenTarget)
{
    SizeGlobals g(3, 150);
    CQVContentFlow flow;
    auto *vert = new CQVContentVertical();
    flow.QV_AddChild(vert);
    // Adding and opening are separate steps: vert went into the flow itself, and from here on new
    // children go into vert.
    flow.ContentVert_Set(vert);
    EXPECT_EQ(flow.ActiveContent(), vert);

    auto *inGroup = new TProbeCtrl(&flow); // made under the window, placed by it
    flow.QV_AddChild(inGroup);
    EXPECT_EQ(inGroup->parentWidget(), vert);

    flow.FlowNeueZeile();
    EXPECT_EQ(flow.ActiveContent(), nullptr);
    auto *inFlow = new TProbeCtrl(&flow);
    flow.QV_AddChild(inFlow);
    EXPECT_EQ(inFlow->parentWidget(), flow.FlowLayout());

    // A grid target goes before the vertical one; setting the vertical target clears it.
    auto *grid = new CQVContent();
    flow.QV_AddChild(grid);
    flow.ContentVert_Set(vert);
    flow.ContentGrid_Set(grid);
    EXPECT_EQ(flow.ActiveContent(), grid);
    auto *inGrid = new TProbeCtrl();
    flow.QV_AddChild(inGrid);
    EXPECT_EQ(inGrid->parentWidget(), grid);
    flow.ContentVert_Set(vert);
    EXPECT_EQ(flow.ContentGrid(), nullptr);
}

TEST(ContentFlow, BreakGoesIntoTheInnermostFlow)
{
    SizeGlobals g(3, 150);
    CQVContentFlow outer;
    outer.SetName(QStringLiteral("o"));
    auto *inner = new CQVContentFlow();
    inner->SetName(QStringLiteral("i"));
    outer.QV_AddChild(inner);
    // From here outer hands breaks and new children on to inner; the break counts there and is
    // named after inner.
    outer.ContentFlow_Set(inner);
    outer.FlowNeueZeile();
    EXPECT_EQ(outer.GrpLfd(), 0);
    EXPECT_EQ(inner->GrpLfd(), 1);
    EXPECT_NE(inner->FlowLayout()->findChild<CQVContentFlow_Zeile *>(QStringLiteral("i_grp1")), nullptr);
    auto *c = new TProbeCtrl();
    outer.QV_AddChild(c);
    EXPECT_EQ(c->parentWidget(), inner->FlowLayout());
}

TEST(ContentFlow, StoredChildrenLeaveOutMarkedParts)
{
    SizeGlobals g(3, 150);
    CQVContentFlow flow;
    auto *a = new TProbeCtrl();
    auto *b = new TProbeCtrl();
    QU_Ctrl_Stored_Set(b, false);
    flow.QV_AddChild(a);
    flow.QV_AddChild(b);
    EXPECT_EQ(flow.StoredChildren(), QList<QWidget *>{a});
}

TEST(ContentVertical, StackTable)
{
    SizeGlobals g(3, 150);
    struct Case {
        const char *name;
        std::vector<float> heights;
        float abstand;
        std::vector<float> tops;
        float height;
    };
    std::vector<float> ten(10, 20);
    std::vector<float> tenTops;
    for (int i = 0; i < 10; ++i)
        tenTops.push_back(28.0f * float(i));
    // The next top is the previous top plus that child's height, the bottom margin and a fixed 5:
    // 20 + 3 + 5 = 28, or 31 with a margin of 6, then 31 + 30 + 11 = 72. No gap follows the last
    // child, so ten children end at 9 * 28 + 20 = 272.
    const Case cases[] = {
        {"two children", {20, 30}, 3, {0, 28}, 58},
        {"ten children stack past the container's first size", ten, 3, tenTops, 272},
        {"another bottom margin", {20, 30, 10}, 6, {0, 31, 72}, 82},
        {"one child", {40}, 3, {0}, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const float before = QVVertical_Abstand();
        QVVertical_Abstand_Set(c.abstand);
        CQVContentVertical v;
        // The old margin is back before a child is added, yet the tops follow c.abstand: the
        // container takes the margin over when it is constructed.
        QVVertical_Abstand_Set(before);
        v.QV_SetHeight(10);
        std::vector<TProbeCtrl *> kids;
        for (float h : c.heights) {
            kids.push_back(cell(h));
            kids.back()->QV_SetHeight(h);
            v.QV_AddChild(kids.back());
        }
        EXPECT_EQ(v.QV_Resize(300, -1), c.height);
        for (size_t i = 0; i < kids.size(); ++i)
            EXPECT_EQ(boundsOf(kids[i]).top(), c.tops[i]) << i;
    }
}

TEST(ContentVertical, ChildrenStackWithTheGap)
{
    SizeGlobals g(3, 150);
    CQVContentVertical v;
    EXPECT_EQ(v.VerticalCap, 3);
    EXPECT_EQ(v.QV_Frame_Rand(), 0);
    auto *a = cell(20);
    a->QV_SetHeight(20);
    v.QV_AddChild(a);
    auto *b = cell(30);
    b->QV_SetHeight(30);
    v.QV_AddChild(b);
    // The running end counts the gap after the last child too, 28 + 38 = 66; QV_Resize reports 58,
    // without those last 8.
    EXPECT_EQ(v.last_added_h, 20 + 3 + 5 + 30 + 3 + 5);
    const float h = v.QV_Resize(300, -1);
    EXPECT_EQ(boundsOf(a), QRectF(0, 0, 300, 20));
    EXPECT_EQ(boundsOf(b), QRectF(0, 28, 300, 30));
    EXPECT_EQ(h, 58);

    // A child that grows pushes the next one down with the same spacing.
    a->fixedHeight = 50;
    a->QV_NeedResize();
    v.QV_Resize(300, -1);
    EXPECT_EQ(boundsOf(b).top(), 58);
}
