/*
 * Checks how the base control measures and places its children, from the pure alignment arithmetic
 * up to delayed layouts in real windows. A height change is marked with QV_NeedResize, which
 * climbs through the ancestors; QV_Resize or QV_ResizeNow then measures the marked controls and
 * stacks them by alignment. Probe controls answer a chosen height and count their layout and apply
 * passes, so the tests can tell a fresh layout from a cached one. Tests that reuse a tree lay it
 * out once and clear or snapshot the counts before the step they examine. Those that rely on
 * focus, move events or timers need a shown window or a running event loop.
 */
#include "test_basectrl_support.h"

#include "UQV.Controls.Styles.h"
#include "UQV.Controls.Vars.h"

#include <QLineEdit>
#include <QMoveEvent>

#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace {

// A child whose height is what the test asks for.
TProbeCtrl *fixedChild(QWidget *parent, TQVAlign align, float height, const QMarginsF &margins = {})
{
    // The parent owns the child through the usual Qt parent link, so tests create children with
    // new and do not delete them. A height below -1 leaves the measuring to the base class unless
    // widthFactor is set.
    auto *c = new TProbeCtrl(parent);
    c->fixedHeight = height;
    c->SetAlign(align);
    c->QV_SetMargins(margins);
    return c;
}

// Breaks the upward chain: the empty override neither marks this control nor passes the request on
// to its ancestors.
class TNoPropagation : public TProbeCtrl {
public:
    using TProbeCtrl::TProbeCtrl;
    void QV_NeedResize() override {}
};

} // namespace

// Feeds the alignment arithmetic plain rectangles, without widgets. In "padding and margins" the
// first top starts at 5 + 1 = 6 and 5 + 2 = 7 and is 200 - 10 - 1 - 3 = 186 wide. The next one
// starts at 7 + 20 + 4 = 31, below the first one's bottom margin.
TEST(BaseCtrlLayout, AlignmentTable)
{
    using A = TQVAlign;
    struct Item {
        A align;
        QMarginsF margins;
        // The current rectangle is input in two ways: its position orders items of the same
        // alignment, and its size supplies the dimension that the alignment does not stretch. A
        // top keeps its height and loses its width; a left does the opposite.
        QRectF before;
        // Bands are not squeezed when space runs out. In a container 30 high with 2 of padding,
        // the first bottom lands at 30 - 2 - 20 = 8 and the second at -12. A client gets a size of
        // 0 rather than a negative one.
        QRectF after;
    };
    struct Case {
        const char *name;
        QSizeF parent;
        QMarginsF padding;
        std::vector<Item> items;
    };
    const QMarginsF no;
    // clang-format off
    const std::vector<Case> cases = {
        {"tops stack in order",
         {200, 100},
         no,
         {{A::Top, no, {0, 0, 10, 20}, {0, 0, 200, 20}}, {A::Top, no, {0, 30, 10, 30}, {0, 20, 200, 30}}}},
        {"tops follow their current position, not the child order",
         {200, 100},
         no,
         {{A::Top, no, {0, 50, 10, 10}, {0, 20, 200, 10}}, {A::Top, no, {0, 0, 10, 20}, {0, 0, 200, 20}}}},
        {"padding and margins",
         {200, 100},
         {5, 5, 5, 5},
         {{A::Top, {1, 2, 3, 4}, {0, 0, 10, 20}, {6, 7, 186, 20}},
          {A::Top, no, {0, 40, 10, 10}, {5, 31, 190, 10}}}},
        {"most-top goes before top",
         {200, 100},
         no,
         {{A::Top, no, {0, 0, 10, 20}, {0, 10, 200, 20}}, {A::MostTop, no, {0, 50, 10, 10}, {0, 0, 200, 10}}}},
        {"bottom with margin",
         {200, 100},
         no,
         {{A::Bottom, {0, 0, 0, 4}, {0, 0, 10, 20}, {0, 76, 200, 20}}}},
        {"left, right and client share the rest",
         {200, 100},
         no,
         {{A::Client, no, {0, 0, 1, 1}, {30, 0, 130, 100}},
          {A::Left, no, {0, 0, 30, 5}, {0, 0, 30, 100}},
          {A::Right, no, {0, 0, 40, 5}, {160, 0, 40, 100}}}},
        {"most-left before top",
         {200, 100},
         no,
         {{A::Top, no, {0, 0, 10, 20}, {30, 0, 170, 20}}, {A::MostLeft, no, {0, 0, 30, 5}, {0, 0, 30, 100}}}},
        {"contents ignores siblings but keeps the padding",
         {200, 100},
         {5, 5, 5, 5},
         {{A::Top, no, {0, 0, 10, 20}, {5, 5, 190, 20}}, {A::Contents, no, {0, 0, 1, 1}, {5, 5, 190, 90}}}},
        {"centre keeps the size",
         {200, 100},
         no,
         {{A::Center, no, {3, 3, 40, 20}, {80, 40, 40, 20}}}},
        {"horizontal and vertical centre",
         {200, 100},
         no,
         {{A::HorzCenter, no, {3, 3, 40, 20}, {80, 0, 40, 100}}, {A::VertCenter, no, {3, 3, 40, 20}, {0, 40, 200, 20}}}},
        {"none stays where it is",
         {200, 100},
         {5, 5, 5, 5},
         {{A::None, no, {7, 9, 11, 13}, {7, 9, 11, 13}}}},
        {"tops stack on past the bottom edge; the client area is left empty",
         {50, 30},
         no,
         {{A::Top, no, {0, 0, 10, 20}, {0, 0, 50, 20}},
          {A::Top, no, {0, 40, 10, 20}, {0, 20, 50, 20}},
          {A::Top, {0, 0, 0, 3}, {0, 41, 10, 20}, {0, 40, 50, 20}},
          {A::Top, no, {0, 42, 10, 20}, {0, 63, 50, 20}},
          {A::Client, no, {0, 0, 1, 1}, {0, 83, 50, 0}}}},
        {"a 10 px container holds five 20 px tops at 0, 20, 40, 60, 80",
         {300, 10},
         no,
         {{A::Top, no, {0, 0, 1, 20}, {0, 0, 300, 20}},
          {A::Top, no, {0, 1, 1, 20}, {0, 20, 300, 20}},
          {A::Top, no, {0, 2, 1, 20}, {0, 40, 300, 20}},
          {A::Top, no, {0, 3, 1, 20}, {0, 60, 300, 20}},
          {A::Top, no, {0, 4, 1, 20}, {0, 80, 300, 20}}}},
        {"bottoms stack on past the top edge",
         {100, 30},
         {0, 2, 0, 2},
         {{A::Bottom, no, {0, 0, 1, 20}, {0, 8, 100, 20}}, {A::Bottom, no, {0, 0, 1, 20}, {0, -12, 100, 20}}}},
        {"lefts stack on past the right edge; a right band keeps to its edge",
         {50, 40},
         no,
         {{A::Left, no, {0, 0, 30, 1}, {0, 0, 30, 40}},
          {A::Left, no, {5, 0, 30, 1}, {30, 0, 30, 40}},
          {A::Right, no, {0, 0, 25, 1}, {25, 0, 25, 40}},
          {A::Client, no, {0, 0, 1, 1}, {60, 0, 0, 40}}}},
    };
    // clang-format on
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<RQVAlignItem> items;
        for (const Item &i : k.items)
            items.push_back({i.align, i.margins, i.before});
        // The results are written back into the same items, which stay in input order even when
        // they are stacked in another order. That is why they can be compared by index below.
        QVAlign_Compute(k.parent, k.padding, items);
        for (size_t n = 0; n < items.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(items[n].Rect, k.items[n].after);
        }
    }
}

// Layout is computed in fractions and rounded only for the widget geometry. A plain QLineEdit
// takes part through QVAlign_Set, a toolkit control through its own SetAlign.
TEST(BaseCtrlLayout, RealignPlacesToolkitAndPlainChildrenRounded)
{
    CQVCtrl_Base parent;
    parent.QV_SetPadding(QMarginsF(2.4, 2.4, 2.4, 2.4));
    auto *edit = new QLineEdit(&parent);
    edit->resize(50, 21);
    QVAlign_Set(edit, TQVAlign::Top);
    auto *client = new CQVCtrl_Base(&parent);
    client->SetAlign(TQVAlign::Client);
    parent.QV_SetBounds(QRectF(0, 0, 100.6, 80));

    EXPECT_EQ(edit->geometry(), QRect(2, 2, 96, 21));
    // The width is 100.6 - 2 * 2.4 = 95.8 and the height is 80 - 2.4 - 23.4 = 54.2. QRectF
    // compares approximately, so small floating-point errors do not matter here.
    EXPECT_EQ(client->QV_Bounds(), QRectF(2.4, 23.4, 95.8, 54.2));
    // The edges are rounded, not the size: 23.4 becomes 23 and the bottom edge 77.6 becomes 78,
    // which gives a height of 55 although 54.2 alone would round to 54. Neighbours therefore share
    // an edge with no gap or overlap.
    EXPECT_EQ(client->geometry(), QRect(2, 23, 96, 55));

    // A hidden child leaves its place to the others.
    edit->hide();
    EXPECT_EQ(client->QV_Bounds().top(), 2.4);
}

// A height of -1 asks the control for the height it needs at the given width. The doResizes count
// tells whether the answer was measured again or came from the cache.
TEST(BaseCtrlLayout, ResizeAnswersHeightForWidthAndCaches)
{
    QVFenster_Hoehe_Set(500);
    TProbeCtrl c;
    EXPECT_EQ(c.QV_Resize(300, -1), 10.0f); // no children: 10 plus no padding
    EXPECT_EQ(c.QV_Bounds().width(), 300.0);
    EXPECT_EQ(c.doResizes, 1);
    // The requested size is held only while the resize runs, and both fields are back at 0
    // afterwards. An override of QV_DoResize can read them, code outside a resize cannot.
    EXPECT_EQ(c.FQVBase.ResizeBreite, 0.0f);
    EXPECT_EQ(c.FQVBase.ResizeHoehe, 0.0f);
    EXPECT_FALSE(c.FQVBase.State.Has(tqvbs_needResize));
    EXPECT_FALSE(c.FQVBase.State.Has(tqvbs_Resizing));

    EXPECT_EQ(c.QV_Resize(300, -1), 10.0f); // cached
    EXPECT_EQ(c.doResizes, 1);
    EXPECT_EQ(c.QV_Resize(-1, -1), 10.0f); // current width, still cached
    EXPECT_EQ(c.doResizes, 1);

    // A new alignment is recomputed even at the same width.
    c.SetAlign(TQVAlign::Top);
    c.QV_Resize(300, -1);
    EXPECT_EQ(c.doResizes, 2);

    // Padding from the frame counts.
    TProbeCtrl framed;
    framed.QV_Frame_Get()->RandFarbe_Set(QStringLiteral("0 0 0"));
    // The frame colour brings padding with it: the bare control answers 10, and the 4 extra units
    // are the padding above and below.
    EXPECT_EQ(framed.QV_Resize(300, -1), 14.0f);
    // This value is set without reference to a control, so it is put back to 0 to keep the 500
    // from reaching later tests.
    QVFenster_Hoehe_Set(0);
}

TEST(BaseCtrlLayout, ContainerStacksChildrenTable)
{
    struct Case {
        const char *name;
        float width;
        float padding;
        QMarginsF margins;
        // For example, -2 stands for a factor of 2000: the child is 10 high at width 200 and 20
        // high at width 100, so halving the width moves the row below it from 10 to 20.
        std::vector<float> heights; // a negative value: height = -value * 1000 / width
        std::vector<QRectF> rects;
        // The expected answer of the container. In the padded case the second row starts at 5 + 20
        // + 3 = 28 and ends at 58; with 5 and 5 of padding that makes 68. The bottom margin of the
        // last row adds nothing.
        float height;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"two tops", 200, 0, {}, {20, 30}, {{0, 0, 200, 20}, {0, 20, 200, 30}}, 50},
        {"padding and bottom margins", 200, 5, {0, 0, 0, 3}, {20, 30}, {{5, 5, 190, 20}, {5, 28, 190, 30}}, 68},
        {"height for width", 200, 0, {}, {-2, 20}, {{0, 0, 200, 10}, {0, 10, 200, 20}}, 30},
        {"height for a narrower width", 100, 0, {}, {-2, 20}, {{0, 0, 100, 20}, {0, 20, 100, 20}}, 40},
    };
    // clang-format on
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TProbeCtrl parent;
        parent.QV_Frame_Get()->RandAbstand_Set(int(k.padding));
        std::vector<TProbeCtrl *> kids;
        for (float h : k.heights) {
            TProbeCtrl *c = fixedChild(&parent, TQVAlign::Top, h, k.margins);
            // The negative height was already handed to fixedHeight, but it has no effect there
            // because the probe looks at widthFactor first.
            if (h < 0)
                c->widthFactor = -h * 1000;
            kids.push_back(c);
        }
        EXPECT_EQ(parent.QV_Resize(k.width, -1), k.height);
        for (size_t n = 0; n < kids.size(); ++n)
            EXPECT_EQ(kids[n]->QV_Bounds(), k.rects[n]) << n;
        EXPECT_EQ(parent.QV_Bounds().width(), k.width);
    }
}

TEST(BaseCtrlLayout, OnlyTheMarkedBranchIsRecomputed)
{
    TProbeCtrl root;
    TProbeCtrl *a = fixedChild(&root, TQVAlign::Top, 20);
    TProbeCtrl *b = fixedChild(&root, TQVAlign::Top, 30);
    // Tops are stacked by their current position, so placing b at 50 makes it the second row
    // whatever the child order.
    b->QV_SetPosition(QPointF(0, 50));
    root.QV_Resize(200, -1);
    // The first layout measures all three controls; clearing the counts leaves only the work of
    // the second one to be seen.
    root.resetCounts();
    a->resetCounts();
    b->resetCounts();

    b->fixedHeight = 40;
    b->QV_NeedResize(); // marks b and its ancestors
    EXPECT_TRUE(root.FQVBase.State.Has(tqvbs_needResize));
    root.QV_Resize(-1, -1);
    EXPECT_EQ(root.doResizes, 1);
    // The sibling a was not marked and its width is still 200, so its cached height of 20 is used
    // without measuring it. The new total is 20 + 40 = 60.
    EXPECT_EQ(a->doResizes, 0);
    EXPECT_EQ(b->doResizes, 1);
    EXPECT_EQ(root.QV_Bounds().height(), 60.0);
    EXPECT_EQ(b->QV_Bounds(), QRectF(0, 20, 200, 40));
}

// The answer and the actual size differ on purpose for a client: QV_Resize reports the 33 that the
// content needs, while the bounds keep the 120 that the parent's area gives.
TEST(BaseCtrlLayout, ClientAlignedKeepsTheHeightItIsGiven)
{
    TProbeCtrl parent;
    parent.QV_SetBounds(QRectF(0, 0, 200, 120));
    TProbeCtrl *c = fixedChild(&parent, TQVAlign::Client, 33);
    EXPECT_EQ(c->QV_Resize(200, -1), 33.0f);
    EXPECT_EQ(c->QV_Bounds().height(), 120.0);
}

TEST(BaseCtrlLayout, NeedResizeTravelsUpUntilAnOverrideStopsIt)
{
    TProbeCtrl root;
    auto *stop = new TNoPropagation(&root);
    // A plain widget between two controls does not end the climb, so the leaf's request still has
    // a toolkit ancestor to reach.
    auto *plain = new QWidget(stop);
    auto *leaf = new TProbeCtrl(plain);
    root.QV_Resize(100, -1);
    // Cleared by hand, so that the check below sees only what the leaf's request does and not a
    // mark left from building the tree.
    stop->FQVBase.State -= tqvbs_needResize;
    leaf->QV_NeedResize();
    EXPECT_TRUE(leaf->FQVBase.State.Has(tqvbs_needResize));
    EXPECT_FALSE(stop->FQVBase.State.Has(tqvbs_needResize));
    EXPECT_FALSE(root.FQVBase.State.Has(tqvbs_needResize));

    // The counterpart without the override: the same call on a direct child does mark the root,
    // which shows that the override stopped the first one.
    auto *leaf2 = new TProbeCtrl(&root);
    root.QV_Resize(100, -1);
    leaf2->QV_NeedResize();
    EXPECT_TRUE(root.FQVBase.State.Has(tqvbs_needResize));
}

// A delayed request made on a child ends in a layout of the topmost control, which is why the
// root's count is watched. Requests made before the timer fires are merged into one layout.
TEST(BaseCtrlLayout, DelayedLayoutRunsOnceAndNeverOnAFreedControl)
{
    QWidget window;
    auto *root = new TProbeCtrl(&window);
    auto *child = fixedChild(root, TQVAlign::Top, 20);
    root->QV_Resize(200, -1);
    root->resetCounts();

    child->QV_ResizeNow(true);
    child->QV_ResizeNow(true); // one pending layout per control
    ASSERT_TRUE(QVTest_WaitFor([&] { return root->doResizes >= 1; }));
    // Waiting for the first layout alone would miss a second one that comes late, so the event
    // loop runs on before the exact count is checked.
    QVTest_Pump(60);
    EXPECT_EQ(root->doResizes, 1);

    auto *doomed = new TProbeCtrl(root);
    doomed->QV_ResizeNow(true);
    root->QV_ResizeNow(true);
    // The pending work must not touch the deleted control, and the root's own request must still
    // be served exactly once, taking the count from 1 to 2.
    delete doomed; // while both layouts are pending
    // The delayed layout is a timer: a busy machine may serve it only after a fixed pause.
    ASSERT_TRUE(QVTest_WaitFor([&] { return root->doResizes >= 2; }));
    QVTest_Pump(60);
    EXPECT_EQ(root->doResizes, 2);

    // This control has no toolkit ancestor, so the pending layout is its own. There is nothing
    // left to check after the deletion: the test passes if the event loop runs on without touching
    // freed memory.
    auto *gone = new TProbeCtrl(&window);
    gone->QV_ResizeNow(true);
    delete gone;
    QVTest_Pump(50);
}

TEST(BaseCtrlLayout, LayoutKeepsTheFocusedFieldInView)
{
    QWidget window;
    auto *root = new TProbeCtrl(&window);
    root->QV_SetBounds(QRectF(0, 0, 200, 100));
    auto *box = new TProbeCtrl(root);
    auto *edit = new QLineEdit;
    box->QV_AddChild(edit);
    auto *outside = new QLineEdit(&window);
    // A widget reports keyboard focus only in the active window, so the checks on hasFocus below
    // depend on this.
    ASSERT_TRUE(basectrlActivate(window));
    outside->setFocus(Qt::OtherFocusReason);
    root->QV_Resize(200, -1);
    root->inView.clear();

    box->QV_ResizeNow(false);
    EXPECT_TRUE(root->inView.empty()); // nothing focused inside: nothing to show

    // Set before the focus moves in, because the test needs the line edit itself to hold the
    // focus, as the assertion below confirms.
    box->FQVFocus.NoInternFocusOnEnter = true;
    edit->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    // The focus change may already have asked for the field to be shown; clearing the list leaves
    // only the request made by the layout.
    root->inView.clear();
    box->QV_ResizeNow(false);
    ASSERT_EQ(root->inView.size(), 1u);
    // The box hands itself to its parent, not the focused edit inside it, so each ancestor is told
    // about its own direct child.
    EXPECT_EQ(root->inView[0], box);
}

TEST(BaseCtrlLayout, AContainerIsAsTallAsItsLowestChildWhateverItsCurrentHeight)
{
    // Five 20 px rows in a container that is 10 px tall before its first layout.
    TProbeCtrl box;
    box.QV_SetBounds(QRectF(0, 0, 100, 10));
    std::vector<TProbeCtrl *> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(fixedChild(&box, TQVAlign::Top, 20));
    // The answer is 5 * 20 = 100. The 10 px the box had before must not limit its rows or its
    // answer.
    EXPECT_EQ(box.QV_Resize(300, -1), 100.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rows[size_t(i)]->QV_Bounds(), QRectF(0, 20 * i, 300, 20)) << i;
    EXPECT_EQ(box.QV_Bounds().height(), 100.0);

    // A group of ten rows in a window: the group is as tall as its rows.
    TProbeCtrl window;
    window.QV_SetBounds(QRectF(0, 0, 400, 300));
    auto *group = new TProbeCtrl(&window);
    group->SetAlign(TQVAlign::Top);
    group->QV_Frame_Get()->RandAbstand_Set(2);
    std::vector<TProbeCtrl *> groupRows;
    // Each row takes 20 plus a bottom margin of 5, so the tenth starts at 2 + 9 * 25 = 227.
    for (int i = 0; i < 10; ++i)
        groupRows.push_back(fixedChild(group, TQVAlign::Top, 20, QMarginsF(0, 0, 0, 5)));
    // Rows at 2, 27, ... 227; the lowest ends at 247; plus the padding above and below.
    EXPECT_EQ(window.QV_Resize(400, -1), 251.0f);
    EXPECT_EQ(group->QV_Bounds(), QRectF(0, 0, 400, 251));
    EXPECT_EQ(groupRows.back()->QV_Bounds(), QRectF(2, 227, 396, 20));
}

TEST(BaseCtrlLayout, ARelayoutMovesEachChildOnce)
{
    // Counts how often each child is moved while shown.
    struct MoveCounter : QObject {
        std::map<QObject *, int> moves;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            // Qt reports a resize in place as a move too; only a new position counts.
            if (e->type() == QEvent::Move) {
                auto *me = static_cast<QMoveEvent *>(e);
                if (me->pos() != me->oldPos())
                    ++moves[o];
            }
            // Returning false lets the event go on to the widget; the filter only observes.
            return false;
        }
    } counter;
    QWidget window;
    auto *list = new TProbeCtrl(&window);
    constexpr int N = 40;
    std::vector<TProbeCtrl *> rows;
    for (int i = 0; i < N; ++i) {
        TProbeCtrl *r = fixedChild(list, TQVAlign::Top, 10);
        r->installEventFilter(&counter);
        rows.push_back(r);
    }
    // Qt holds back move events for a widget that is not visible, so the window is shown before
    // the moves are counted.
    window.show();
    list->QV_Resize(200, -1);
    EXPECT_EQ(list->QV_Bounds().height(), 10.0 * N);
    counter.moves.clear();

    // Every row doubles its height; one layout of the list places each row once.
    for (TProbeCtrl *r : rows) {
        r->fixedHeight = 20;
        r->QV_NeedResize();
    }
    EXPECT_EQ(list->QV_Resize(-1, -1), 20.0f * N);
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(rows[size_t(i)]->QV_Bounds(), QRectF(0, 20 * i, 200, 20)) << i;
        // At most one, not exactly one: row 0 stays at 0 and never moves, while row i goes from 10
        // * i to 20 * i. Looking up a row without an entry yields 0.
        EXPECT_LE(counter.moves[rows[size_t(i)]], 1) << i;
    }
}

// Measuring and applying are separate passes: QV_NeedResize alone asks for a new size, while a
// changed property or style also makes the control apply its changes.
TEST(BaseCtrlLayout, ALayoutAppliesOnlyWhatWasMarked)
{
    QWidget window;
    auto *list = new TProbeCtrl(&window);
    std::vector<TProbeCtrl *> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(fixedChild(list, TQVAlign::Top, 10));
    window.show();
    list->QV_Resize(200, -1);
    auto applies = [&] {
        // Index 0 is the list and index i + 1 is rows[i], so before[3] further down belongs to
        // rows[2].
        std::vector<int> n{list->applies};
        for (TProbeCtrl *r : rows)
            n.push_back(r->applies);
        return n;
    };
    const std::vector<int> before = applies();

    // Only sizes change: nothing is applied.
    for (TProbeCtrl *r : rows) {
        r->fixedHeight = 20;
        r->QV_NeedResize();
    }
    list->QV_ResizeNow(false);
    EXPECT_EQ(list->QV_Bounds().height(), 100);
    EXPECT_EQ(applies(), before);

    // A property written on one row: that row's change is applied before it is
    // measured, and its frame shows it.
    rows[2]->QV_Frame_Get()->RandAbstand_Set(4);
    rows[2]->fixedHeight = 30;
    rows[2]->QV_NeedResize();
    list->QV_ResizeNow(false);
    EXPECT_GT(rows[2]->applies, before[3]);
    EXPECT_EQ(rows[2]->QV_Padding(), QMarginsF(4, 4, 4, 4));
    // Four rows of 20 and one of 30. The new padding of 4 does not add to the height, because the
    // probe answers its fixed height as it is.
    EXPECT_EQ(list->QV_Bounds().height(), 110);

    // A new style generation counts as a change for every control.
    const std::vector<int> settled = applies();
    QVStyle_Laden(QStringLiteral("STANDARD"));
    // The rows are marked as well, so that the layout visits them instead of using their cached
    // heights.
    for (TProbeCtrl *r : rows)
        r->QV_NeedResize();
    list->QV_ResizeNow(false);
    const std::vector<int> after = applies();
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_GT(after[i], settled[i]) << i;
}

namespace {

// A control that deletes a sibling while its apply pass runs.
class TDeletingProbe : public TProbeCtrl {
public:
    using TProbeCtrl::TProbeCtrl;
    // Becomes null as soon as the sibling is gone, so a later apply pass deletes nothing instead
    // of deleting twice.
    QPointer<QWidget> victim;
    void QV_ApplyChanges() override
    {
        // The deletion happens while the parent is still going through its children, and the
        // victim comes after this control in that order.
        delete victim.data();
        TProbeCtrl::QV_ApplyChanges();
    }
};

// The kind of control the popup's owner is; nothing in the popup is one.
class TOwnerProbe : public TProbeCtrl {
public:
    using TProbeCtrl::TProbeCtrl;
};

} // namespace

TEST(BaseCtrlLayout, TheApplyPassSkipsASiblingDeletedByAnEarlierOne)
{
    TProbeCtrl parent;
    auto *first = new TDeletingProbe(&parent);
    auto *victim = new TProbeCtrl(&parent);
    auto *last = new TProbeCtrl(&parent);
    first->victim = victim;
    parent.QV_ApplyChanges();
    EXPECT_EQ(first->applies, 1);
    // Reaching the last child shows that the pass went on past the gap left by the victim instead
    // of ending there.
    EXPECT_EQ(last->applies, 1);
    EXPECT_EQ(parent.findChildren<TProbeCtrl *>().size(), 2);
}

// A popup can have a toolkit control as its Qt parent and still be a window of its own. Marks,
// layouts, forwarded events and type searches must all stop at that window and not reach the
// owner.
TEST(BaseCtrlLayout, AWindowUnderAToolkitOwnerIsItsOwnLayoutRoot)
{
    TOwnerProbe owner;
    owner.QV_SetBounds(QRectF(0, 0, 300, 200));
    auto *inner = new TOwnerProbe(&owner);
    inner->SetAlign(TQVAlign::Top);
    auto *popup = new TProbeCtrl(inner);
    // The window flags turn the child into a separate window while its parent stays inner.
    // Changing them also hides the widget, so it needs its own show call later.
    popup->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    popup->QV_SetBounds(QRectF(0, 0, 120, 10));
    TProbeCtrl *a = fixedChild(popup, TQVAlign::Top, 20);
    TProbeCtrl *b = fixedChild(popup, TQVAlign::Top, 30);
    auto *edit = new QLineEdit;
    edit->setGeometry(0, 0, 40, 10); // not aligned: it must not widen the popup
    popup->QV_AddChild(edit);
    owner.show();
    popup->show();

    // Its own delayed layout lays it out (height from its rows), not the owner's.
    ASSERT_TRUE(QVTest_WaitFor([&] { return !popup->FQVBase.State.Has(tqvbs_needResize); }));
    EXPECT_GE(popup->doResizes, 1);
    EXPECT_EQ(a->QV_Bounds(), QRectF(0, 0, 120, 20));
    EXPECT_EQ(b->QV_Bounds(), QRectF(0, 20, 120, 30));
    // The width of 120 is kept and the height grows from 10 to 20 + 30 = 50. The line edit, which
    // ends at 10, has no influence.
    EXPECT_EQ(popup->QV_Bounds().size(), QSizeF(120, 50));
    // The owner has to be free of marks of its own first, otherwise the checks below could not
    // tell whether the popup's mark leaked out.
    ASSERT_TRUE(QVTest_WaitFor([&] { return !owner.FQVBase.State.Has(tqvbs_needResize); }));
    basectrlSettle();

    // A mark inside the popup stays in the popup's window.
    b->fixedHeight = 40;
    b->QV_NeedResize();
    EXPECT_TRUE(popup->FQVBase.State.Has(tqvbs_needResize));
    EXPECT_FALSE(inner->FQVBase.State.Has(tqvbs_needResize));
    EXPECT_FALSE(owner.FQVBase.State.Has(tqvbs_needResize));
    b->QV_ResizeNow(false);
    EXPECT_EQ(popup->QV_Bounds().height(), 60.0);

    // What the popup's controls hand to their parent control ends at the popup.
    owner.resetCounts();
    inner->resetCounts();
    popup->resetCounts();
    bool handled = false;
    b->QV_OnMouseWheel(b, Qt::NoModifier, 120, handled);
    b->QV_OnMouseUp(b, Qt::LeftButton, Qt::NoModifier, 1, 1);
    // The argument does not matter to the parent: the control passes itself on, so the popup
    // records b although null was given.
    b->QV_CheckIfChildIsInView(nullptr);
    EXPECT_EQ(popup->wheelDeltas, std::vector<int>{120});
    EXPECT_EQ(popup->mouseUpSenders, std::vector<QObject *>{b});
    EXPECT_EQ(popup->inView, std::vector<QWidget *>{b});
    EXPECT_TRUE(inner->wheelDeltas.empty());
    EXPECT_TRUE(inner->mouseUpSenders.empty());
    EXPECT_TRUE(inner->inView.empty());

    // The find-by-type walk stops at the popup too.
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<TOwnerProbe>(edit), nullptr);
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<CQVCtrl_Base>(edit), popup);
    // Starting at the popup's parent finds inner, so the null result above comes from the window
    // boundary and not from the type search itself.
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<TOwnerProbe>(popup->parentWidget()), inner);
}

// Converting a double outside the int range to int is undefined in C++, so the limit has to be
// applied while the values are still floating point.
TEST(BaseCtrlLayout, GeometryBeyondWhatAWidgetCanTakeIsClampedBeforeItIsProjected)
{
    constexpr int M = QWIDGETSIZE_MAX;
    const double nan = std::nan("");
    struct Case {
        const char *name;
        QRectF bounds;
        float scale; // of the parent
        // The edges are clamped, not the size. At x = 3e9 both the left and the right edge become
        // M, which leaves a width of 0; a width of 5e9 from 10 ends at M and leaves M - 10. A
        // value that is not a number counts as 0.
        QRect expected;
    };
    const Case cases[] = {
        {"a position far right", {3e9, 50, 10, 10}, 1, {M, 50, 0, 10}},
        {"a position far left", {-3e9, 50, 10, 10}, 1, {-M, 50, 0, 10}},
        {"a width and height past the int range", {10, 10, 5e9, 1e12}, 1, {10, 10, M - 10, M - 10}},
        {"zoomed past the int range", {1.5e9, 1.2e9, 1e9, 10}, 2, {M, M, 0, 0}},
        {"not a number", {nan, nan, 10, nan}, 1, {0, 0, 10, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CQVFrame parent;
        // The parent's scale is applied to the child's bounds before the limit: 1.5e9 still fits
        // an int, but doubled to 3e9 it does not.
        parent.QV_SetScale(c.scale);
        auto *child = new CQVFrame(&parent);
        child->QV_SetBounds(c.bounds);
        EXPECT_EQ(child->geometry(), c.expected);
    }
}
