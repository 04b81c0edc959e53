/*
 * Checks a scroll box control by building a real one, laying it out at a known size and reading
 * back positions, extents, bars and factors. Box holds the host widget, the scroll box and its
 * stacked probe children, and its constructor already runs a layout; options that this first
 * layout must see are therefore set on a scroll box made beforehand and handed in. ZoomBox adds
 * zooming, and Nested puts one scroll box inside another to follow drags, wheel steps and pans
 * from the inner to the outer. The on-screen keyboard's state is set through free functions and
 * shared between tests, so the tests that change it put it back.
 */
#include "test_basectrl_support.h"

#include "QVTestLog.h"
#include "UQV.Controls.Content.Flow.h"
#include "UQV.Controls.Content.Grid.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Grid.h"
#include "UQV.Controls.Scrollbox.h"
#include "UQV.Controls.Vars.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A scroll box of a fixed size (as a window or a text field gives it) with
// stacked children of the given heights.
struct Box {
    // Owns the scroll box as its Qt parent, so the raw pointer sb is valid as long as this Box
    // lives and must not be deleted by a test.
    QWidget host;
    CQVScrollbox *sb = nullptr;
    std::vector<TProbeCtrl *> kids;

    explicit Box(std::vector<float> heights, QSizeF size = {400, 300}, CQVScrollbox *box = nullptr)
    {
        host.resize(int(size.width()) + 50, int(size.height()) + 50);
        sb = box ? box : new CQVScrollbox(&host);
        // A scroll box handed in moves under this host, whatever parent it had. The tests declare
        // their own host before the Box, so the Box goes first and deletes the scroll box, and the
        // outer host has no child left to delete.
        if (box)
            box->setParent(&host);
        sb->SetName(QStringLiteral("SB"));
        sb->SetAlign(TQVAlign::Client); // the height is the holder's, not the content's
        sb->QV_SetBounds(QRectF(QPointF(0, 0), size));
        for (float h : heights)
            add(h);
        host.show();
        layout();
    }
    // The order comes from the y position: 100000, 100001 and so on for children added before a
    // layout. The layout then replaces these with the real places, so a child that a test adds
    // later with a y of 100000 lands below the ones already placed.
    TProbeCtrl *add(float h)
    {
        auto *c = new TProbeCtrl();
        c->fixedHeight = h;
        c->SetAlign(TQVAlign::Top);
        // Stacked in the order added.
        c->QV_SetPosition(QPointF(0, 100000 + kids.size()));
        sb->QV_AddChild(c);
        kids.push_back(c);
        return c;
    }
    // Lays out again at the size the box already has. Where a test changes a child's height, it
    // marks the child with QV_NeedResize before calling this.
    void layout() { sb->QV_Resize(float(sb->QV_Bounds().width()), float(sb->QV_Bounds().height())); }
    QPointF pos() const { return sb->ViewportPosition(); }
};

} // namespace

// The view is 400 x 300 and a vertical bar takes 8 of its width. Two children of 200 make 400,
// more than 300, so the bar appears and the extent is 392 x 400. Two of 150 make exactly 300,
// which must not bring a bar. With bars turned off the content keeps the full 400 although it is
// too tall.
TEST(Scrollbox, ContentSizingTable)
{
    struct Case {
        const char *name;
        std::vector<float> heights;
        bool never;
        float fixedWidth;
        bool vert, horz;
        QSizeF extent;
    };
    const Case cases[] = {
        {"fits: no bar, full width", {100, 100}, false, 0, false, false, {400, 200}},
        {"taller: vertical bar, 8 narrower", {200, 200}, false, 0, true, false, {392, 400}},
        {"exactly the height fits", {150, 150}, false, 0, false, false, {400, 300}},
        {"never bars", {200, 200}, true, 0, false, false, {400, 400}},
        {"fixed wider content: horizontal bar", {100}, false, 600, false, true, {600, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto *sb = new CQVScrollbox(&host);
        // Both options have to be set before Box is built, because its constructor runs the layout
        // that decides on bars and content width.
        sb->FNeverScrollbars = c.never;
        sb->FScrollContentBreite = c.fixedWidth;
        Box b(c.heights, {400, 300}, sb);
        EXPECT_EQ(sb->NeedScrollbarVert(), c.vert);
        EXPECT_EQ(sb->NeedScrollbarHorz(), c.horz);
        EXPECT_EQ(sb->ScrollExtent(), c.extent);
        EXPECT_EQ(sb->ScrollContent()->QV_Bounds().width(), c.extent.width());
        // Compares the decision of the scroll box with the state of the real Qt bars. isVisibleTo
        // asks whether the bar would show if its parent did, so the result does not depend on the
        // window being on the screen.
        EXPECT_EQ(sb->Scrollbox()->verticalScrollBar()->isVisibleTo(sb->Scrollbox()), c.vert);
        EXPECT_EQ(sb->Scrollbox()->horizontalScrollBar()->isVisibleTo(sb->Scrollbox()), c.horz);
        // The bars lie beside the view: a vertical bar never makes a horizontal range.
        if (!c.horz)
            EXPECT_EQ(sb->Scrollbox()->horizontalScrollBar()->maximum(), 0);
    }
}

// After the change the children need 200 + 50 = 250 of the 300, so the bar must go and the content
// must win back the 8 pixels, from 392 to 400.
TEST(Scrollbox, BarGoesWhenTheContentFitsAgain)
{
    Box b({200, 200});
    ASSERT_TRUE(b.sb->NeedScrollbarVert());
    b.kids[1]->fixedHeight = 50;
    b.kids[1]->QV_NeedResize();
    b.layout();
    EXPECT_FALSE(b.sb->NeedScrollbarVert());
    EXPECT_EQ(b.sb->ScrollContent()->QV_Bounds().width(), 400);
}

// The scroll range ends at 1000 - 300 = 700. At 699.4 the bottom is not reached yet, at 700 it is,
// and a request of 5000 stops at the end. Left and right hold together in each case, since content
// as wide as the view has no sideways range.
TEST(Scrollbox, BoundsTable)
{
    // Extent 392 x 1000 in a view of 392 x 300 (the vertical bar takes 8).
    Box b({1000});
    struct Case {
        float y;
        SQVScrollBounds expected;
    };
    const Case cases[] = {
        {0, {tqvsb_top, tqvsb_left, tqvsb_right}},
        {300, {tqvsb_left, tqvsb_right}},
        {699.4f, {tqvsb_left, tqvsb_right}},
        {700, {tqvsb_left, tqvsb_right, tqvsb_bottom}},
        {5000, {tqvsb_left, tqvsb_right, tqvsb_bottom}},
    };
    for (const Case &c : cases) {
        b.sb->ScrollToY(c.y);
        EXPECT_EQ(b.sb->GetScrollBounds().Bits(), c.expected.Bits()) << c.y;
    }
    // Negative targets stop at the origin. The box still stands at its bottom from the last case,
    // so this is a real move back.
    b.sb->ScrollToPoint(-5, -5);
    EXPECT_EQ(b.pos(), QPointF(0, 0));
}

// The spacing belongs to the inner view and the control's own padding stays zero; counted in both
// places it would shrink the content twice. The width is 400 - 5 - 5 = 390, and the height that
// the layout reports is 5 + 100 + 5 = 110.
TEST(Scrollbox, FrameSpacingIsThePaddingAroundTheContent)
{
    QWidget host;
    auto *sb = new CQVScrollbox(&host);
    sb->QV_Frame_Get()->RandAbstand_Set(5);
    Box b({100}, {400, 300}, sb);
    EXPECT_EQ(sb->QV_Padding(), QMarginsF());
    EXPECT_EQ(sb->Scrollbox()->Padding(), QMarginsF(5, 5, 5, 5));
    EXPECT_EQ(sb->ScrollContent()->QV_Bounds(), QRectF(5, 5, 390, 100));
    EXPECT_EQ(sb->QV_DoResize(), 110);
}

// Child 10 ends at 550, so the view has to start at 550 + 25 - 300 = 275. A keyboard of 100 leaves
// 200 visible and moves that to 550 + 25 - 200 = 375. A child above the view gets no extra 25:
// child 3 starts at 150, and so does the view.
TEST(Scrollbox, IntoViewTable)
{
    struct Case {
        const char *name;
        int child;
        float kbd;
        float startY;
        float expectedY;
    };
    // Twenty children of 50 in a view of 300: child n spans 50n .. 50n + 50.
    const Case cases[] = {
        {"below: bottom edge 25 above the view's bottom", 10, 0, 0, 500 - 250 + 25},
        {"below with the keyboard: above the keyboard", 10, 100, 0, 500 - 150 + 25},
        {"already visible: no scroll", 2, 0, 0, 0},
        {"above: its top at the view's top", 3, 0, 400, 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The keyboard's state is set for each case, also to hidden and zero, so that a case does
        // not inherit it from the one before.
        QVVKB_Sichtbar_Set(c.kbd > 0);
        QVVKB_Hoehe_Set(c.kbd);
        Box b(std::vector<float>(20, 50));
        b.sb->ScrollToY(c.startY);
        b.sb->QV_CheckIfChildIsInView(b.kids[size_t(c.child)]);
        EXPECT_EQ(b.pos().y(), c.expectedY);
        EXPECT_EQ(b.pos().x(), 0);
    }
    QVVKB_Sichtbar_Set(false);
    QVVKB_Hoehe_Set(0);
}

namespace {

// The rows whose widgets the view shows, each where its bounds put it: the
// rows tile the view from the scroll position on, and a point in the view hits
// the row that the bounds place under it.
void expectViewShowsRowsAtTheirBounds(Box &b, float rowH, float zoom)
{
    QWidget *view = b.sb->Scrollbox()->viewport();
    const float y0 = float(b.pos().y());
    // First and last row that show at least in part. With y0 = 1500, rows of 30 and a view of 300
    // this gives 50 and ceil(1800 / 30) - 1 = 59. The last index is also limited to the rows that
    // exist.
    const int first = int(y0 / rowH);
    const int last = std::min(int(b.kids.size()), int(std::ceil((y0 + float(view->height()) / zoom) / rowH))) - 1;
    for (int i = first; i <= last; ++i) {
        SCOPED_TRACE(i);
        TProbeCtrl *k = b.kids[size_t(i)];
        const QRectF want = k->QV_Bounds();
        // A failed ASSERT leaves only this helper, not the test that called it: the remaining rows
        // of this view are skipped, and the caller goes on with its next position.
        ASSERT_EQ(want.top(), rowH * float(i));
        const QPoint at = k->mapTo(view, QPoint(0, 0));
        EXPECT_NEAR(at.y(), (want.top() - y0) * zoom, 1.0);
        EXPECT_NEAR(k->height(), want.height() * zoom, 1.0);
        EXPECT_NEAR(k->width(), want.width() * zoom, 1.0);
        const QPoint probe(5, int(std::lround((want.center().y() - y0) * zoom)));
        // A row cut by the view's edge can have its middle outside the view, where childAt cannot
        // find it. With rows of 40 scrolled to 3000, row 82 spans 3280 to 3320, so its middle
        // falls on y 300, just past a view of 300.
        if (probe.y() >= 0 && probe.y() < view->height())
            EXPECT_EQ(view->childAt(probe), k);
    }
}

} // namespace

// The positions jump far and in both directions, so rows are reached that no earlier view has
// shown. 5700 is the end of the range, 200 * 30 - 300; after the rows grow to 40 the end is 200 *
// 40 - 300 = 7700.
TEST(Scrollbox, RowsComingIntoViewStandWhereTheirBoundsSay)
{
    // Two hundred rows of 30 in a view of 300: ten show at a time.
    Box b(std::vector<float>(200, 30));
    basectrlSettle(0);
    for (float y : {0.f, 1500.f, 5700.f, 3000.f}) {
        SCOPED_TRACE(y);
        b.sb->ScrollToY(y);
        expectViewShowsRowsAtTheirBounds(b, 30, 1);
    }
    // Every row grows while the view stands in the middle: the rows in view
    // and those the user scrolls to next stand at their new places.
    for (TProbeCtrl *k : b.kids) {
        k->fixedHeight = 40;
        k->QV_NeedResize();
    }
    b.layout();
    b.sb->ScrollToY(3000);
    expectViewShowsRowsAtTheirBounds(b, 40, 1);
    b.sb->ScrollToY(7700);
    expectViewShowsRowsAtTheirBounds(b, 40, 1);
    // A view that grows (with its window) shows more rows, each at its place.
    b.host.resize(450, 650);
    // The host was enlarged first so that the taller box fits into it. At 2000 the view of 600 now
    // shows rows 50 to 64, fifteen instead of the eight that a view of 300 would touch.
    b.sb->QV_SetBounds(QRectF(0, 0, 400, 600));
    b.layout();
    b.sb->ScrollToY(2000);
    expectViewShowsRowsAtTheirBounds(b, 40, 1);
}

// Bounds stay in unzoomed units while widgets and scroll position are in pixels. Scrolling to
// logical 2000 at factor 1.5 therefore asks for 3000, the view of 300 covers only 200 logical
// units, and a row of 30 is 45 pixels high.
TEST(Zoom, RowsComingIntoViewOfAZoomedWindowStandWhereTheirBoundsSay)
{
    Box b(std::vector<float>(200, 30));
    b.sb->FZoom.Enabled = true;
    b.sb->FZoom.MinScale = 0.5f;
    b.sb->SetZoomFaktor(1.5f);
    basectrlSettle(0);
    for (float y : {0.f, 2000.f, 5000.f}) {
        SCOPED_TRACE(y);
        b.sb->ScrollToY(y * 1.5f);
        // The scroll position is in the view's pixels: the content's top in view.
        const float top = float(b.pos().y()) / 1.5f;
        QWidget *view = b.sb->Scrollbox()->viewport();
        for (TProbeCtrl *k : b.kids) {
            const QRectF r = k->QV_Bounds();
            // Skips rows outside the view, including those that only touch its edge: with the top
            // at 2000, the row ending at 2010 is checked, while one ending exactly at 2000 would
            // not be.
            if (r.bottom() <= top || r.top() >= top + float(view->height()) / 1.5f)
                continue;
            const QPoint at = k->mapTo(view, QPoint(0, 0));
            EXPECT_NEAR(at.y(), (r.top() - top) * 1.5, 1.0);
            EXPECT_NEAR(k->height(), 45, 1.0);
        }
    }
}

TEST(Scrollbox, FocusOnARowOutOfViewScrollsToItAndPlacesIt)
{
    Box b(std::vector<float>(200, 30));
    basectrlSettle(0);
    TProbeCtrl *far = b.kids[150]; // 4500 .. 4530
    far->setFocusPolicy(Qt::StrongFocus);
    // Nothing here scrolls explicitly; taking the focus alone has to move the view. The expected
    // position is 4530 - 300 + 25 = 4255, which puts the row's top at 4500 - 4255 = 245 in the
    // view.
    far->QV_Focus_Set();
    // Its bottom edge 25 above the view's bottom (the view is 300 high).
    EXPECT_EQ(b.pos().y(), 4530 - 300 + 25);
    QWidget *view = b.sb->Scrollbox()->viewport();
    const QPoint at = far->mapTo(view, QPoint(0, 0));
    EXPECT_EQ(at.y(), 4500 - (4530 - 300 + 25));
    EXPECT_EQ(far->height(), 30);
    expectViewShowsRowsAtTheirBounds(b, 30, 1);
}

// Both controls lie over the view near its top edge and do not move with the content. If their
// places were read as places in the content, bringing them into view would pull the position from
// 200 back towards the top.
TEST(Scrollbox, TopButtonAndZoomStripAreNeverScrolledTo)
{
    Box b(std::vector<float>(20, 50));
    b.sb->ScrollToY(200);
    b.sb->QV_CheckIfChildIsInView(b.sb->BTScrollUp());
    b.sb->QV_CheckIfChildIsInView(b.sb->ZoomStrg());
    EXPECT_EQ(b.pos().y(), 200);
}

// Runs with the button allowed and forbidden. The content is 40 * 50 = 2000 high in a view of 300,
// which leaves enough range to pass the position at which the button appears.
TEST(Scrollbox, TopButtonFollowsThePosition)
{
    for (bool show : {false, true}) {
        SCOPED_TRACE(show);
        QWidget host;
        auto *sb = new CQVScrollbox(&host);
        sb->FShowTopBT = show;
        Box b(std::vector<float>(40, 50), {400, 300}, sb);
        CQVButton *bt = sb->BTScrollUp();
        EXPECT_TRUE(bt->isHidden()); // the first view is at the top
        sb->ScrollToY(400);
        EXPECT_EQ(!bt->isHidden(), show);
        // The button appears once the view has moved by more than its own height plus 100. The
        // test reads the height from the control instead of writing it down, and checks one unit
        // on either side of the limit.
        const double limit = bt->QV_Bounds().height() + 100;
        if (show) {
            EXPECT_LE(bt->QV_Bounds().width(), 300);
            EXPECT_EQ(bt->QV_Bounds().top(), 5);
        }
        sb->ScrollToY(float(limit - 1));
        EXPECT_TRUE(bt->isHidden());
        sb->ScrollToY(float(limit + 1));
        EXPECT_EQ(!bt->isHidden(), show);
        // Calls the click handler directly, so it runs for the forbidden, hidden button too. The
        // position is read straight afterwards, so the jump to the top has to be immediate.
        bt->FOnButtonClick(bt);
        EXPECT_EQ(b.pos().y(), 0);
    }
}

// The callback gets the new position and the step, new minus old, so going from 120 to 100 reports
// -20. The repeated request for 120 changes nothing and must not report, which is why two entries
// are expected for three calls.
TEST(Scrollbox, AfterScrollReportsPositionAndStep)
{
    Box b(std::vector<float>(20, 50));
    std::vector<std::pair<QPointF, QPointF>> seen;
    b.sb->FOnAfterScroll = [&](CQVScrollbox *, const QPointF &p, const QPointF &d) {
        seen.emplace_back(p, d);
    };
    b.sb->ScrollToY(120);
    b.sb->ScrollToY(120);
    b.sb->ScrollToY(100);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(QPointF(0, 120), QPointF(0, 120)));
    EXPECT_EQ(seen[1], std::make_pair(QPointF(0, 100), QPointF(0, -20)));
}

TEST(Scrollbox, KeyboardHeightJoinsTheExtentWhileShown)
{
    QWidget host;
    auto *sb = new CQVScrollbox(&host);
    sb->FVKBContentAdd = true;
    Box b(std::vector<float>(10, 50), {400, 300}, sb);
    const double h = sb->ScrollExtent().height();
    QVVKB_Hoehe_Set(300);
    QVVKB_Sichtbar_Set(true);
    sb->VKB_AdjustContent();
    EXPECT_EQ(sb->ScrollExtent().height(), h + 300);
    EXPECT_TRUE(sb->VKBToContentAdded());
    // A second call with the same keyboard must not add its height again: the extent stays at 500
    // + 300 = 800 instead of growing to 1100.
    sb->VKB_AdjustContent();
    EXPECT_EQ(sb->ScrollExtent().height(), h + 300);
    QVVKB_Sichtbar_Set(false);
    sb->VKB_AdjustContent();
    EXPECT_EQ(sb->ScrollExtent().height(), h);
    EXPECT_FALSE(sb->VKBToContentAdded());
    QVVKB_Hoehe_Set(0);
}

namespace {

// An inner scroll box of a fixed height inside an outer one's content.
class TInnerBox : public CQVScrollbox {
public:
    using CQVScrollbox::CQVScrollbox;
    // The base layout still has to run, because it places the content and sets up scrolling. Only
    // its height is dropped: reporting 150 for 500 of content is what gives this box something to
    // scroll inside the outer one.
    float QV_DoResize() override
    {
        CQVScrollbox::QV_DoResize();
        return 150;
    }
};

// The outer content is 10 * 100 + 150 = 1150 high in a view of 300, and the inner one is 800 x 500
// in a box 150 high. Both can thus scroll vertically, and the inner one sideways as well.
struct Nested {
    Box outer{std::vector<float>(10, 100)};
    TInnerBox *inner = nullptr;

    Nested()
    {
        inner = new TInnerBox();
        inner->FScrollContentBreite = 800;
        inner->SetAlign(TQVAlign::Top);
        // The outer box has already placed its rows at 0 to 900 when this runs, so 50000 puts the
        // inner box after the last of them.
        inner->QV_SetPosition(QPointF(0, 50000));
        for (int i = 0; i < 5; ++i) {
            auto *c = new TProbeCtrl();
            c->fixedHeight = 100;
            c->SetAlign(TQVAlign::Top);
            c->QV_SetPosition(QPointF(0, 1000 + i));
            inner->QV_AddChild(c);
        }
        outer.sb->QV_AddChild(inner);
        // The inner box is given no bounds of its own; this layout gives it its width and takes
        // its height of 150.
        outer.layout();
        basectrlSettle(0);
    }
};

} // namespace

TEST(Scrollbox, DragAtTheInnerTopScrollsTheOuterBoxAndTheInnerSideways)
{
    Nested n;
    ASSERT_EQ(n.inner->QV_Bounds().height(), 150);
    ASSERT_TRUE(n.inner->NeedScrollbarHorz());
    n.outer.sb->ScrollToY(100);
    const QPointF innerPos = n.inner->ViewportPosition();
    ASSERT_EQ(innerPos.y(), 0);
    // The pointer's screen position, as each event gives it in the inner box's
    // coordinates of that moment (the inner box moves when the outer scrolls).
    const QPointF g0 = n.inner->mapToGlobal(QPointF(100, 50));
    // Converts anew on each call, so a point has to be fetched right before the event that uses
    // it. One fetched before the outer box scrolled would be off by that scroll.
    auto at = [&](QPointF d) { return n.inner->mapFromGlobal(g0 + d); };
    // Down and to the left: the inner view moves up (blocked at its top) and right.
    QPointF p = at({0, 0});
    n.inner->QV_OnMouseDown(n.inner, Qt::LeftButton, {}, float(p.x()), float(p.y()));
    // The drag state is a free function and not a member of one box. It is set from the press to
    // the release, and moves outside that span must be ignored.
    EXPECT_TRUE(QVScrollbox_Ziehen());
    p = at({-10, 20});
    n.inner->QV_OnMouseMove(n.inner, {}, float(p.x()), float(p.y()));
    // The content follows the pointer, so 10 to the left adds 10 to x. The 20 downwards would take
    // y below 0, so that part goes to the outer box, from 100 to 80. The two axes are decided
    // separately within one move.
    EXPECT_EQ(n.inner->ViewportPosition(), QPointF(10, 0));
    EXPECT_EQ(n.outer.pos(), QPointF(0, 80));
    // Further down: the outer box alone moves again, by the new step only.
    p = at({-10, 25});
    // The outer box has moved the inner one 20 lower on the screen, so the local y falls from 70
    // to 55 although the pointer went 5 down. Comparing local values would read this as 15
    // upwards. The right step is 5, from 80 to 75; applying the full 25 since the press would give
    // 55.
    n.inner->QV_OnMouseMove(n.inner, {}, float(p.x()), float(p.y()));
    EXPECT_EQ(n.outer.pos(), QPointF(0, 75));
    EXPECT_EQ(n.inner->ViewportPosition(), QPointF(10, 0));
    n.inner->QV_OnMouseUp(n.inner, Qt::LeftButton, {}, float(p.x()), float(p.y()));
    EXPECT_FALSE(QVScrollbox_Ziehen());
    // Without a drag a move scrolls nothing.
    n.inner->QV_OnMouseMove(n.inner, {}, 0, 0);
    EXPECT_EQ(n.outer.pos(), QPointF(0, 75));
}

// While the inner box can still take the whole step, the outer one must stay put. The pointer goes
// up by 40, so the inner view moves down by 40. As nothing moves the inner box itself, fixed local
// coordinates are good enough here.
TEST(Scrollbox, DragInsideTheInnerRangeLeavesTheOuterBox)
{
    Nested n;
    n.outer.sb->ScrollToY(100);
    n.inner->QV_OnMouseDown(n.inner, Qt::LeftButton, {}, 100, 100);
    n.inner->QV_OnMouseMove(n.inner, {}, 100, 60);
    EXPECT_EQ(n.inner->ViewportPosition(), QPointF(0, 40));
    EXPECT_EQ(n.outer.pos(), QPointF(0, 100));
    n.inner->QV_OnMouseUp(n.inner, Qt::LeftButton, {}, 100, 60);
}

// A negative delta scrolls down. How far one wheel step goes is left open: the checks ask only for
// the direction and for which of the two boxes moved.
TEST(Scrollbox, WheelAtTheInnerBottomScrollsTheOuterBox)
{
    Nested n;
    bool handled = false;
    n.inner->QV_OnMouseWheel(n.inner, {}, -120, handled);
    EXPECT_TRUE(handled);
    EXPECT_GT(n.inner->ViewportPosition().y(), 0);
    EXPECT_EQ(n.outer.pos().y(), 0);
    // A target far past the end stops at the bottom, and the next line makes sure of it; otherwise
    // the wheel step could still move the inner box and the check of the outer one would mean
    // nothing.
    n.inner->ScrollToY(100000);
    ASSERT_TRUE(n.inner->GetScrollBounds().Has(tqvsb_bottom));
    n.inner->QV_OnMouseWheel(n.inner, {}, -120, handled);
    EXPECT_GT(n.outer.pos().y(), 0);
    // Upwards at the inner top goes to the outer box as well.
    const double outerY = n.outer.pos().y();
    n.inner->ScrollToY(0);
    n.inner->QV_OnMouseWheel(n.inner, {}, 120, handled);
    EXPECT_LT(n.outer.pos().y(), outerY);
}

TEST(Scrollbox, PanHandsOverAtTheInnerTop)
{
    Nested n;
    n.outer.sb->ScrollToY(100);
    auto pan = [&](QPointF at, bool begin, bool end) {
        RQVGestureInfo g;
        g.GestureID = QVGesture_Pan;
        g.Location = at;
        g.Begin = begin;
        g.End = end;
        bool h = false;
        n.inner->QV_OnGesture(n.inner, g, h);
        return h;
    };
    EXPECT_TRUE(pan({50, 50}, true, false));
    pan({50, 30}, false, false); // up: the inner view moves down
    EXPECT_EQ(n.inner->ViewportPosition().y(), 20);
    pan({50, 80}, false, false); // down past its top
    // From 30 to 80 is 50 downwards, but the inner view has only 20 left to its top. The other 30
    // are dropped, not passed on, so the outer box is still at 100.
    EXPECT_EQ(n.inner->ViewportPosition().y(), 0);
    EXPECT_EQ(n.outer.pos().y(), 100);
    pan({50, 100}, false, false); // at its top: handed over, the outer pan begins
    pan({50, 120}, false, false);
    // The step to 100 only starts the outer pan at that point and scrolls nothing. The next one,
    // from 100 to 120, is the first that counts: 100 - 20 = 80.
    EXPECT_EQ(n.outer.pos().y(), 80);
    pan({50, 120}, false, true);
}

// ---------------------------------------------------------------------------
// Zoom.

namespace {

struct ZoomBox : Box {
    explicit ZoomBox(float contentWidth = 0, std::vector<float> heights = {600}, QSizeF size = {400, 300})
        : Box(heights, size, make(contentWidth))
    {
        // Runs after the base constructor, so the first layout has happened with zooming still
        // off. Tests about the factor of the first layout use a plain Box and switch zooming on
        // beforehand.
        sb->FZoom.Enabled = true;
    }
    // Static because it runs while the arguments of the base constructor are being built, before
    // there is an object. The new scroll box has no parent until Box takes it over.
    static CQVScrollbox *make(float w)
    {
        auto *s = new CQVScrollbox();
        s->FScrollContentBreite = w;
        return s;
    }
};

} // namespace

TEST(Zoom, FactorTable)
{
    struct Case {
        const char *name;
        float request;
        bool resetToMin;
        float expected;
    };
    const Case cases[] = {
        {"two decimals", 1.234f, false, 1.23f},
        {"halves to even", 1.125f, false, 1.12f},
        {"above the upper bound", 5, false, 2},
        {"below the lower bound", 0.1f, false, 0.5f},
        {"reset", -1, false, 1},
        {"reset to the smallest factor", -1, true, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZoomBox b;
        // Set after the construction, because the layout works out MinScale itself and would
        // overwrite an earlier value.
        b.sb->FZoom.MinScale = 0.5f;
        b.sb->FZoom.ResetToMinScale = c.resetToMin;
        // Starts away from the expected results, so that each case, the resets included, has to
        // change the factor.
        b.sb->SetZoomFaktor(1.5f);
        b.sb->SetZoomFaktor(c.request);
        EXPECT_FLOAT_EQ(b.sb->FZoom.Scale, c.expected);
        EXPECT_FLOAT_EQ(b.sb->ScrollContent()->QV_Scale(), c.expected);
    }
}

// With zooming off, the requested number does not matter: the first request leaves the factor at
// 1, and the later 1.5 takes the content from 2 back to 1 instead of to 1.5.
TEST(Zoom, DisabledZoomOnlyUndoesAScaling)
{
    ZoomBox b;
    b.sb->FZoom.Enabled = false;
    b.sb->SetZoomFaktor(2);
    EXPECT_EQ(b.sb->FZoom.Scale, 1);
    EXPECT_EQ(b.sb->ScrollContent()->QV_Scale(), 1);
    b.sb->FZoom.Enabled = true;
    b.sb->SetZoomFaktor(2);
    ASSERT_EQ(b.sb->ScrollContent()->QV_Scale(), 2);
    b.sb->FZoom.Enabled = false;
    b.sb->SetZoomFaktor(1.5f);
    EXPECT_EQ(b.sb->FZoom.Scale, 1);
    EXPECT_EQ(b.sb->ScrollContent()->QV_Scale(), 1);
}

// The smallest factor is the one at which the content just fits the view's width: 400 / 1000 =
// 0.4. Content of 200 would give 400 / 200 = 2, but the value is held at 1, so small content does
// not force an enlargement.
TEST(Zoom, SmallestFactorTable)
{
    struct Case {
        const char *name;
        float contentWidth;
        float expected;
    };
    const Case cases[] = {
        {"1000 wide in 400", 1000, 0.4f},
        {"narrower than the view", 200, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZoomBox b(c.contentWidth, {100});
        EXPECT_FLOAT_EQ(b.sb->FZoom.MinScale, c.expected);
    }
}

namespace {

// A content that has no width after its layout.
class TNoWidth : public CQVCtrl_Base {
public:
    using CQVCtrl_Base::CQVCtrl_Base;
    float QV_DoResize() override
    {
        QV_SetWidth(0);
        return 100;
    }
};

} // namespace

// Dividing the view's width by a content width of 0 has no usable result, so the smallest factor
// has to fall back to 1.
TEST(Zoom, ContentWithoutWidthHasTheSmallestFactorOne)
{
    auto *sb = new CQVScrollbox(nullptr, new TNoWidth());
    Box b({}, {400, 300}, sb);
    ASSERT_EQ(sb->ScrollExtent().width(), 0);
    EXPECT_EQ(sb->FZoom.MinScale, 1);
}

TEST(Zoom, ALayoutForAChangeInsideKeepsTheFactorANewSizeOrShowingStartsAgain)
{
    struct Case {
        const char *name;
        bool resetToMin;
        std::function<void(ZoomBox &)> cause;
        float expected; // < 0: the factor the user chose
    };
    const Case cases[] = {
        {"a child changes its height (a hover look, a new text, a box folds out)", false,
         [](ZoomBox &b) {
             b.kids[0]->fixedHeight = 160;
             b.kids[0]->QV_NeedResize();
             // Lets the pending layout run without asking for it directly. The following ASSERT
             // proves that it did; without it the factor might be kept just because nothing
             // happened.
             basectrlSettle();
             ASSERT_EQ(b.kids[0]->QV_Bounds().height(), 160) << "laid out again";
         },
         -1},
        {"the same size laid out again", false,
         [](ZoomBox &b) {
             b.sb->QV_NeedResize();
             b.layout();
         },
         -1},
        {"a new width", false, [](ZoomBox &b) { b.sb->QV_Resize(380, 300); }, 1},
        {"a new height at the next layout", false,
         [](ZoomBox &b) {
             b.sb->QV_NeedResize();
             b.sb->QV_Resize(400, 280);
         },
         1},
        {"a new width, reset to the smallest factor", true, [](ZoomBox &b) { b.sb->QV_Resize(500, 300); },
         0.5f},
        {"the window shown anew", false,
         [](ZoomBox &b) {
             b.host.hide();
             b.host.show();
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZoomBox b(1000, {100});
        // Set after the first layout, which has therefore started at 1 in each case. The option
        // takes effect only when one of the causes starts the factor again, as with 500 / 1000 =
        // 0.5.
        b.sb->FZoom.ResetToMinScale = c.resetToMin;
        b.sb->SetZoomFaktor(1.5f);
        ASSERT_FLOAT_EQ(b.sb->FZoom.Scale, 1.5f);
        c.cause(b);
        const float expected = c.expected < 0 ? 1.5f : c.expected;
        EXPECT_FLOAT_EQ(b.sb->FZoom.Scale, expected);
        EXPECT_FLOAT_EQ(b.sb->ScrollContent()->QV_Scale(), expected);
        // The extent is the content's at that factor.
        EXPECT_NEAR(b.sb->ScrollExtent().width(), 1000 * expected, 1);
        EXPECT_EQ(b.sb->ZoomStrg()->ZoomText()->QV_Text_Get()->Text_Get(),
                  QStringLiteral("Zoom: %1%").arg(std::lround(expected * 100)));
    }
}

// Both options are set before Box runs its first layout, unlike with ZoomBox. The smallest factor
// is again 400 / 1000 = 0.4.
TEST(Zoom, TheFirstLayoutStartsAtOneOrTheSmallestFactor)
{
    for (bool toMin : {false, true}) {
        auto *sb = ZoomBox::make(1000);
        sb->FZoom.Enabled = true;
        sb->FZoom.ResetToMinScale = toMin;
        Box b({100}, {400, 300}, sb);
        EXPECT_FLOAT_EQ(sb->FZoom.Scale, toMin ? 0.4f : 1);
    }
}

// Limiting alone would not do: an infinite request would end at a bound, and comparisons with NaN
// are false, so it could slip through. Minus infinity is negative too but must not count as the
// reset that -1 stands for.
TEST(Zoom, FactorsThatAreNoNumberAreIgnored)
{
    ZoomBox b(1000, {100});
    b.sb->SetZoomFaktor(1.5f);
    for (float f : {std::nanf(""), INFINITY, -INFINITY}) {
        b.sb->SetZoomFaktor(f);
        EXPECT_FLOAT_EQ(b.sb->FZoom.Scale, 1.5f) << f;
        EXPECT_FLOAT_EQ(b.sb->ScrollContent()->QV_Scale(), 1.5f) << f;
        EXPECT_EQ(b.sb->ZoomStrg()->ZoomText()->QV_Text_Get()->Text_Get(), QStringLiteral("Zoom: 150%")) << f;
    }
}

// Starting from (0, 0), the position moves by (800 - 400) / 2 = 200 and (1200 - 600) / 2 = 300.
// The width is given as fixed, so the vertical bar does not narrow the content and the numbers
// stay even.
TEST(Zoom, ScrollPositionMovesByHalfTheExtentGrowth)
{
    // 400 x 600 grows by 400 x 600 from factor 1 to 2.
    ZoomBox b(400, {600});
    ASSERT_EQ(b.sb->ScrollExtent(), QSizeF(400, 600));
    b.sb->SetZoomFaktor(2);
    EXPECT_EQ(b.sb->ScrollExtent(), QSizeF(800, 1200));
    EXPECT_EQ(b.pos(), QPointF(200, 300));
}

// At factor 1.5 the content is 300 wide, which leaves (400 - 300) / 2 = 50 on the left. With a
// padding of 5 and factor 2 it fills 400 where only 390 are free; centring would put it at 0, so
// the padding of 5 is the limit.
TEST(Zoom, NarrowContentIsCentredNeverLeftOfThePadding)
{
    struct Case {
        const char *name;
        int padding;
        float factor;
        double expectedLeft;
    };
    // Content 200 wide, 100 high, view 400 wide (no bar).
    const Case cases[] = {
        {"centred", 0, 1.5f, (400 - 300) / 2.0},
        {"as wide as the view", 0, 2, 0},
        {"wider with padding: at the padding", 5, 2, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *sb = ZoomBox::make(200);
        sb->QV_Frame_Get()->RandAbstand_Set(c.padding);
        Box b({100}, {400, 300}, sb);
        sb->FZoom.Enabled = true;
        sb->SetZoomFaktor(c.factor);
        EXPECT_DOUBLE_EQ(sb->ScrollContent()->QV_Bounds().left(), c.expectedLeft);
    }
}

TEST(Zoom, CtrlWheelStepsTheFactorAndTheStripShowsIt)
{
    ZoomBox b(1000);
    // Precondition for the wheel step below: with a smallest factor above 0.95 the step from 1
    // would be cut short and the expected value would be wrong.
    ASSERT_LE(b.sb->FZoom.MinScale, 0.95f);
    CQVZoomStrg *strip = b.sb->ZoomStrg();
    EXPECT_TRUE(strip->isHidden());
    bool handled = false;
    b.sb->QV_OnMouseWheel(b.sb, Qt::ControlModifier, -120, handled);
    EXPECT_TRUE(handled);
    EXPECT_FLOAT_EQ(b.sb->FZoom.Scale, 0.95f);
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(strip->ZoomText()->QV_Text_Get()->Text_Get(), QStringLiteral("Zoom: 95%"));
    // The slider counts in whole percent. QSlider also emits its value signal when code sets the
    // value, so the strip has to keep its own update from coming back as a new zoom request.
    EXPECT_EQ(strip->ZoomTracker()->value(), 95);
    EXPECT_EQ(strip->QV_Bounds().topLeft(), QPointF(400 - 205, 5));
    b.sb->QV_OnMouseWheel(b.sb, Qt::ControlModifier, 120, handled);
    EXPECT_FLOAT_EQ(b.sb->FZoom.Scale, 1);
    // The slider zooms; showing the factor on it does not zoom again.
    strip->ZoomTracker()->setValue(150);
    EXPECT_FLOAT_EQ(b.sb->FZoom.Scale, 1.5f);
    EXPECT_EQ(strip->ZoomText()->QV_Text_Get()->Text_Get(), QStringLiteral("Zoom: 150%"));
}

TEST(Zoom, TheStripCoversNothingUntilTheFactorIsChanged)
{
    struct Case {
        const char *name;
        bool resetToMin;
        std::function<void(Box &)> change; // empty: only layouts and showings
        bool shown;
    };
    const Case cases[] = {
        {"laid out and shown at the start factor", false, {}, false},
        {"laid out at the smallest factor", true, {}, false},
        {"the user's Ctrl + wheel", false,
         [](Box &b) {
             bool handled = false;
             b.sb->QV_OnMouseWheel(b.sb, Qt::ControlModifier, -120, handled);
         },
         true},
        {"the server's factor", false, [](Box &b) { b.sb->SetZoomFaktor(1.5f); }, true},
        {"the server's reset", false, [](Box &b) { b.sb->SetZoomFaktor(-1); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *sb = ZoomBox::make(1000);
        sb->FZoom.Enabled = true;
        sb->FZoom.ResetToMinScale = c.resetToMin;
        Box b({600}, {400, 300}, sb);
        // Every way the layout starts the factor again: a new size, a new showing.
        b.sb->QV_Resize(380, 300);
        b.host.hide();
        b.host.show();
        QVTest_Pump(20);
        // The last new size was 380 wide, so the smallest factor is 380 / 1000 = 0.38. At that
        // factor the 600 of height shrink to 228 and need no vertical bar that would take width
        // away.
        EXPECT_FLOAT_EQ(sb->FZoom.Scale, c.resetToMin ? 0.38f : 1);
        // An empty std::function tests as false, and calling it would throw. The reset case does
        // call, but the factor is already 1, so nothing changes and the strip stays hidden.
        if (c.change)
            c.change(b);
        EXPECT_EQ(sb->ZoomStrg()->isHidden(), !c.shown);
        if (!c.shown)
            continue;
        // Once shown, the layout's return to the start factor shows that factor.
        b.sb->QV_Resize(400, 300);
        EXPECT_FALSE(sb->ZoomStrg()->isHidden());
        // The cases that get here do not reset to the smallest factor, so the start factor is 1
        // and the text is the same for them.
        EXPECT_EQ(sb->ZoomStrg()->ZoomText()->QV_Text_Get()->Text_Get(), QStringLiteral("Zoom: 100%"));
    }
}

TEST(Zoom, StripStaysHiddenWhileZoomIsOff)
{
    ZoomBox b;
    b.sb->FZoom.Enabled = false;
    // A copy, so the factor of the box itself stays as it is. It carries Enabled = false along and
    // goes straight to the strip, which must check that flag itself and not rely on SetZoomFaktor
    // having done so.
    RQVCtrl_Zoom z = b.sb->FZoom;
    z.Scale = 2;
    b.sb->ZoomStrg()->ZoomUpdate(z);
    EXPECT_TRUE(b.sb->ZoomStrg()->isHidden());
}

// The upper bound is 2 and the lower one is MinScale. A factor between them, such as 1 with a
// MinScale of 0.5, sets neither flag.
TEST(Zoom, BoundsTable)
{
    struct Case {
        float minScale, scale;
        SQVZoomBounds expected;
    };
    const Case cases[] = {
        {0.5f, 2, {tqvzb_max}},
        {1, 1, {tqvzb_min}},
        {0.5f, 1, {}},
        {0.5f, 0.5f, {tqvzb_min}},
    };
    for (const Case &c : cases) {
        ZoomBox b;
        b.sb->FZoom.MinScale = c.minScale;
        b.sb->SetZoomFaktor(c.scale);
        EXPECT_EQ(b.sb->GetZoomBounds().Bits(), c.expected.Bits()) << c.minScale << " " << c.scale;
    }
}

// Each update multiplies the factor by the new distance over the last one: 1100 / 1000 = 1.1, then
// times 1210 / 1100 = 1.21. The end event repeats the distance and so changes nothing. Without a
// begin, the first update only gives the starting distance, leaving 1210 / 1100 = 1.1.
TEST(Zoom, PinchMultipliesByTheDistanceRatio)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> events; // (kind: 0 begin, 1 update, 2 end; distance)
        float expected;
    };
    const Case cases[] = {
        {"begin, two steps, end", {{0, 1000}, {1, 1100}, {1, 1210}, {2, 1210}}, 1.21f},
        {"without its first event: no jump", {{1, 1100}, {1, 1210}}, 1.1f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZoomBox b;
        for (auto [kind, distance] : c.events) {
            RQVGestureInfo g;
            g.GestureID = QVGesture_Zoom;
            g.Begin = kind == 0;
            g.End = kind == 2;
            g.Distance = distance;
            bool h = false;
            b.sb->QV_OnGesture(b.sb, g, h);
            EXPECT_TRUE(h);
        }
        EXPECT_FLOAT_EQ(b.sb->FZoom.Scale, c.expected);
    }
}

TEST(Zoom, LogsEachChangeAndNothingForTheSameFactor)
{
    QTemporaryDir dir;
    ZoomBox b(400, {600});
    // Recording starts after the box is built, so entries from its construction are not counted.
    // The temporary directory is declared before the recorder and therefore outlives it.
    QVTestLogMitschnitt log(dir.path(), QStringLiteral("ZOOM"));
    b.sb->SetZoomFaktor(2);
    // Rounds to 2, the factor already in force, so it must leave no second entry.
    b.sb->SetZoomFaktor(2.004f);
    const QString text = log.Text();
    EXPECT_EQ(text.count(QStringLiteral("--- Zoom Level(")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("--- Zoom Level(1->2) CSize_Orig(400x600) ---")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("PRE CSize(400x600) SSize(400x600) SVP(0x0)")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("NOW CSize(800x1200) SSize(800x1200) SVP(200x300)")))
        << qPrintable(text);
}

// QV_Bounds stays in unzoomed units while geometry is in pixels, so zooming to 2 doubles only the
// latter. The view is 1000 high so that even the doubled content needs no vertical bar, whose 8
// pixels would change the widths compared here.
TEST(Zoom, ContentIsProjectedLargerWithItsFontsAndKeepsItsLayout)
{
    ZoomBox b(0, {100, 100}, {400, 1000});
    auto *text = new CQVText();
    text->SetAlign(TQVAlign::Top);
    text->QV_SetPosition(QPointF(0, 100000));
    text->QV_Text_Get()->Text_Set(QStringLiteral("Zoomed text"));
    b.sb->QV_AddChild(text);
    b.layout();
    const QRectF logical = text->QV_Bounds();
    const QRect px = text->geometry();
    const QFont font = text->QV_ZeichenFont();
    b.sb->SetZoomFaktor(2);
    // The place stays; the height is the text's in the larger font, which
    // need not be twice the height in the smaller one.
    EXPECT_EQ(text->QV_Bounds().topLeft(), logical.topLeft());
    EXPECT_EQ(text->QV_Bounds().width(), logical.width());
    EXPECT_NEAR(text->QV_Bounds().height(), logical.height(), 1.5);
    EXPECT_EQ(text->QV_Zoom(), 2);
    EXPECT_EQ(text->geometry().topLeft(), px.topLeft() * 2);
    EXPECT_EQ(text->geometry().width(), px.width() * 2);
    EXPECT_NEAR(text->QV_ZeichenFont().pointSizeF(), font.pointSizeF() * 2, 0.01);
    EXPECT_EQ(QU_Ctrl_Font(text), font);
    // The control shows on as before, and its text with it.
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->TextSichtbar());
    // The text is measured in the font it is drawn with, in logical units.
    const float zoomed = QU_Ctrl_TextHoehe(text, QStringLiteral("Ajgh"), 300);
    // The measured height comes back in logical units, so it is multiplied by the factor 2 before
    // it is compared with the pixel height of the drawing font.
    EXPECT_NEAR(zoomed * 2, QFontMetricsF(text->QV_ZeichenFont()).height(), 1.0);
    // Back at 1 the values must match exactly, without a tolerance: they have to come from the
    // unzoomed state and not from dividing the zoomed one.
    b.sb->SetZoomFaktor(1);
    EXPECT_EQ(text->QV_ZeichenFont(), font);
    EXPECT_EQ(text->geometry(), px);
    EXPECT_EQ(text->QV_Bounds(), logical);
}

TEST(Zoom, ZoomedTextIsNeverCut)
{
    // Titles of many lengths in a window that the user zooms from its smallest
    // factor to its largest: every line of every title shows whole.
    ZoomBox b(0, {}, {420, 3000});
    std::vector<CQVText *> titles;
    const QStringList words =
        QStringLiteral("Lieferung Auftrag an den Kunden mit Rechnung und Gutschrift ueber "
                       "Positionen Mengen Preise Rabatte Steuern Zahlungsziele Lager")
            .split(QLatin1Char(' '));
    for (int i = 0; i < 40; ++i) {
        auto *t = new CQVText();
        t->SetAlign(TQVAlign::Top);
        t->QV_SetPosition(QPointF(0, 100000 + i));
        t->QV_Frame_Get()->RandAbstand_Set(0);
        QStringList title;
        // Title i gets 3 + i words, from 3 up to 42, picked by a fixed pattern so that a failure
        // can be repeated. Bold and larger titles are mixed in, since their lines wrap and measure
        // differently.
        for (int k = 0; k < 3 + i; ++k)
            title << words[(i * 7 + k * 3) % words.size()];
        t->QV_Text_Get()->Text_Set(title.join(QLatin1Char(' ')));
        if (i % 3 == 0)
            t->QV_Text_Get()->Fett_Set(true);
        if (i % 4 == 1)
            t->QV_Text_Get()->Groesse_Set(QStringLiteral("1.37"));
        b.sb->QV_AddChild(t);
        titles.push_back(t);
    }
    b.layout();
    // Set after the layout, which works out its own value; the loop needs 0.5 to be allowed for
    // its first step.
    b.sb->FZoom.MinScale = 0.5f;
    int cut = 0;
    // Counts in whole percent and divides for each step, so no rounding error builds up over the
    // 31 factors.
    for (int step = 50; step <= 200; step += 5) {
        const float factor = float(step) / 100;
        b.sb->SetZoomFaktor(factor);
        basectrlSettle(0);
        ASSERT_FLOAT_EQ(b.sb->FZoom.Scale, factor);
        for (CQVText *t : titles) {
            // Scrolled to, the title takes its place (out of view it waits for it).
            QVCtrl_PlaceWidgets(t);
            const QRect area = t->TextRect();
            // What the text draws, measured the way it draws it.
            const QRect need = QFontMetrics(t->QV_ZeichenFont())
                                   .boundingRect(QRect(0, 0, area.width(), 1000000),
                                                 int(t->QV_ZeichenAusrichtung()) | Qt::TextWordWrap, t->QV_ZeichenText());
            // Two ways to be cut: the lines need more height than the text area has, or the area
            // itself reaches past the widget. QRect::bottom() is the last row inside, at most
            // height() - 1, so equality already means one pixel too many.
            if (need.height() > area.height() || area.bottom() >= t->height()) {
                ++cut;
                ADD_FAILURE() << "at " << step << "%: '" << qPrintable(t->QV_ZeichenText()) << "' needs "
                              << need.height() << " px, has " << area.height() << " in " << t->height();
            }
        }
        // Checked after a whole factor has been gone through, so a broad failure stops the run
        // instead of reporting many titles at each remaining factor.
        if (cut > 5)
            break;
    }
    EXPECT_EQ(cut, 0);
}

TEST(Zoom, GridCellsKeepTheirLogicalPlaces)
{
    ZoomBox b(0, {100}, {400, 1000});
    auto *grid = new CQVContentGrid();
    grid->SetAlign(TQVAlign::Top);
    grid->QV_SetDimension(2, 2);
    b.sb->QV_AddChild(grid);
    b.layout();
    CQVContentGridZelle *cell = grid->QV_GetZelle(2, 2);
    ASSERT_NE(cell, nullptr);
    const QRectF logical = cell->QV_Bounds();
    // Makes sure the cell is not in the first column, where a left of 0 would stay 0 when doubled
    // and show nothing about the zoom.
    ASSERT_GT(logical.left(), 0);
    b.sb->SetZoomFaktor(2);
    basectrlSettle(0);
    EXPECT_EQ(cell->QV_Bounds(), logical);
    EXPECT_EQ(cell->geometry().topLeft(), (logical.topLeft() * 2).toPoint());
}

// A window's flow as the server builds it: a text, an input with its prompt and a
// grid of text cells, each placed by a widget of the control that holds it.
// Whatever factors the user went through, at 100 % every text has the font it had
// before anybody zoomed and the grid its height; at a factor, the size times it.
TEST(Zoom, BackAtTheStartFactorEveryTextAndTheGridAreAsNeverZoomed)
{
    // Each path ends at factor 1 and gets freshly built controls, so traces of one cannot hide or
    // cause a failure in the next. The last path also passes through 1 on its way and leaves it
    // again.
    const std::vector<std::vector<float>> wege = {{1.3f, 1.0f}, {1.3f, 1.7f, 1.0f}, {1.7f, 1.0f, 1.3f, 1.0f}};
    for (const std::vector<float> &weg : wege) {
        QWidget host;
        host.resize(660, 620);
        auto *sb = new CQVScrollbox(&host, new CQVContentFlow());
        sb->SetAlign(TQVAlign::Client);
        sb->QV_SetBounds(QRectF(0, 0, 640, 600));
        sb->FZoom.Enabled = true;
        auto *schalter = new CQVText();
        schalter->QV_Text_Get()->Text_Set(QStringLiteral("Hinweise zeigen"));
        sb->QV_AddChild(schalter);
        auto *name = new CQVEingabe();
        name->FPrompt = QStringLiteral("Ihr Name");
        sb->QV_AddChild(name);
        auto *grid = new CQVGrid();
        grid->QV_SetDimension(4, 3, 1, 0);
        grid->QV_SetColumnsWidth(QString());
        std::vector<CQVText *> zellen;
        for (const char *t : {"Artikel", "Menge", "Preis", "Äpfel", "3", "2,40", "Brot", "1", "3,10", "Milch", "2", "1,98"}) {
            zellen.push_back(new CQVText());
            zellen.back()->QV_Text_Get()->Text_Set(QString::fromUtf8(t));
            grid->QV_AddChild(zellen.back());
        }
        sb->QV_AddChild(grid);
        for (CQVCtrl_Base *c : std::initializer_list<CQVCtrl_Base *>{schalter, name, grid})
            c->QV_ApplyChanges();
        for (CQVText *z : zellen)
            z->QV_ApplyChanges();
        host.show();
        sb->QV_Resize(640, 600);
        basectrlSettle(0);

        // Each text with the font it is drawn in.
        std::vector<std::pair<QString, std::function<QFont()>>> texte = {
            {QStringLiteral("switch text"), [schalter] { return schalter->QV_ZeichenFont(); }},
            {QStringLiteral("prompt"), [name] { return name->FEdit->font(); }}};
        // Each function reads the font at the moment it is called, so the same list serves before
        // and after the zooming. The cell pointer is copied into the lambda, as the loop index is
        // gone by then.
        for (size_t i = 0; i < zellen.size(); ++i)
            texte.emplace_back(QStringLiteral("cell %1").arg(i + 1), [z = zellen[i]] { return z->QV_ZeichenFont(); });
        std::vector<int> vorher;
        std::vector<QFont> fonts;
        for (const auto &t : texte) {
            vorher.push_back(QFontInfo(t.second()).pixelSize());
            fonts.push_back(t.second());
        }
        const double gridHoehe = grid->QV_Bounds().height();
        const int gridPixel = grid->height();
        // With a height of 0, the comparisons at the end would hold without the grid ever having
        // been laid out.
        ASSERT_GT(gridHoehe, 0);

        // Collects the factors gone through so far, so a failure names the whole path to it and
        // not just the last step.
        QString schritte;
        for (float f : weg) {
            schritte += QStringLiteral(" %1").arg(double(f));
            SCOPED_TRACE(schritte.toStdString());
            sb->SetZoomFaktor(f);
            ASSERT_FLOAT_EQ(sb->FZoom.Scale, f);
            basectrlSettle(0);
            // Compared with the size before any zoom, not with the previous step, so small errors
            // that add up along the path show. One pixel of tolerance covers the rounding to whole
            // pixel sizes.
            for (size_t i = 0; i < texte.size(); ++i)
                EXPECT_NEAR(QFontInfo(texte[i].second()).pixelSize(), vorher[i] * f, 1.0)
                    << texte[i].first.toStdString();
        }
        EXPECT_EQ(sb->ZoomStrg()->ZoomText()->QV_Text_Get()->Text_Get(), QStringLiteral("Zoom: 100%"));
        // Back at 1, the full font description is compared instead of the rounded pixel size, so a
        // small remainder in the point size is noticed as well.
        for (size_t i = 0; i < texte.size(); ++i)
            EXPECT_EQ(texte[i].second().toString(), fonts[i].toString()) << texte[i].first.toStdString();
        EXPECT_EQ(grid->QV_Bounds().height(), gridHoehe);
        EXPECT_EQ(grid->height(), gridPixel);
    }
}
