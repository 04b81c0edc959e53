/*
 * Checks where the shared tooltip appears, what it shows and when it goes. The fixture installs
 * its own main form and binds the tooltip to hovering; the tests then set the texts through
 * QVTooltip_Set or a hover and read the bounds of the instance that QVTooltip_Instanz returns. The
 * tooltip lies 2 below its control, as wide as it but at least 300, and moves above it or inwards
 * where the form ends. Creating one without a main form throws, so the form has to be set first.
 */
#include "test_basectrl_support.h"

#include "UQV.Controls.Content.Tooltip.h"
#include "QVException.h"
#include "UQV.Controls.Scrollbox.h"
#include "UQV.Controls.Vars.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A main form of 800 x 600 with the shared tooltip bound to hovering.
class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The earlier main form is kept so that TearDown can put it back; the new one is set
        // before the tooltip is bound.
        m_prevForm = QU_Hauptform();
        form = std::make_unique<QWidget>();
        form->resize(800, 600);
        QU_Hauptform_Set(form.get());
        QVTooltip_Anbinden();
        form->show();
    }
    void TearDown() override
    {
        // The hook is cleared first, so that no hover asks for a tooltip while the form is being
        // deleted. Resetting the form also deletes a tooltip that is its child.
        QVCtrl_TooltipSet_Set(nullptr);
        form.reset();
        QU_Hauptform_Set(m_prevForm);
    }

    // The form owns the control. A test may delete it earlier, as Qt then takes it off the form's
    // list of children.
    CQVFrame *control(const QRectF &r)
    {
        auto *c = new CQVFrame(form.get());
        c->QV_SetBounds(r);
        c->show();
        return c;
    }

    std::unique_ptr<QWidget> form;

private:
    QWidget *m_prevForm = nullptr;
};

} // namespace

TEST_F(TooltipTest, PlacementTable)
{
    struct Case {
        const char *name;
        QRectF ctrl;
        QSizeF form;
        float width;
        bool above;
        float left; // < 0: the control's left
    };
    // In the third row 700 + 300 would end at 1000, past the form's 800, so the left edge is 800 -
    // 2 - 300 = 498. In the fourth the control ends at 590 and leaves 10 below it, so the tooltip
    // ends at 570 - 2 = 568 instead.
    const Case cases[] = {
        {"below a wide control, as wide as it", {50, 50, 500, 30}, {800, 600}, 500, false, -1},
        {"a narrow control gets 300", {50, 50, 100, 30}, {800, 600}, 300, false, -1},
        {"near the right edge it ends 2 short of it", {700, 50, 100, 30}, {800, 600}, 300, false, 498},
        {"near the bottom edge it goes above", {50, 570, 100, 20}, {800, 600}, 300, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form->resize(c.form.toSize());
        CQVFrame *ctrl = control(c.ctrl);
        QVTooltip_Set(ctrl, QStringLiteral("Titel"), QStringLiteral("Hinweis"));
        CQVTooltip *tt = QVTooltip_Instanz();
        ASSERT_NE(tt, nullptr);
        EXPECT_EQ(tt->parentWidget(), form.get());
        EXPECT_EQ(tt->objectName(), QStringLiteral("QV_Tooltip"));
        EXPECT_TRUE(tt->isVisible());
        EXPECT_TRUE(tt->Timer()->isActive());
        EXPECT_EQ(tt->Timer()->interval(), 300);
        const QRectF r = QU_Ctrl_Bounds(tt);
        EXPECT_EQ(r.width(), c.width);
        EXPECT_EQ(r.left(), c.left < 0 ? c.ctrl.left() : c.left);
        // QRectF::bottom() is top plus height, so the first row expects the tooltip at 50 + 30 + 2
        // = 82.
        if (c.above)
            EXPECT_EQ(r.top(), c.ctrl.top() - 2 - r.height());
        else
            EXPECT_EQ(r.top(), c.ctrl.bottom() + 2);
        delete ctrl;
    }
}

TEST_F(TooltipTest, AZoomedControlGetsItsTooltipBesideWhatShows)
{
    // A control 200 x 40 in a window zoomed to 200 %: on the form
    // it shows 400 x 80, and its tooltip lies below that and is as wide.
    auto *sb = new CQVScrollbox(form.get());
    sb->QV_SetBounds(QRectF(0, 0, 700, 500));
    sb->FZoom.Enabled = true;
    // The unzoomed content width of 200 makes the child 200 x 40, and factor 2 turns that into 400
    // x 80, wider than the minimum of 300.
    sb->FScrollContentBreite = 200;
    auto *ctrl = new TProbeCtrl();
    ctrl->fixedHeight = 40;
    ctrl->SetAlign(TQVAlign::Top);
    sb->QV_AddChild(ctrl);
    sb->show();
    sb->QV_Resize(700, 500);
    sb->SetZoomFaktor(2);
    ASSERT_EQ(ctrl->size(), QSize(400, 80));
    const QRect shown(ctrl->mapTo(form.get(), QPoint(0, 0)), ctrl->size());
    QVTooltip_Set(ctrl, QStringLiteral("Titel"), QStringLiteral("Hinweis"));
    const QRectF r = QU_Ctrl_Bounds(QVTooltip_Instanz());
    EXPECT_EQ(r.width(), 400);
    EXPECT_EQ(r.left(), shown.left());
    // shown is a QRect, whose bottom() is one less than top plus height, so the sum is written
    // out.
    EXPECT_EQ(r.top(), shown.top() + shown.height() + 2);
}

TEST_F(TooltipTest, ATooltipTallerThanTheRoomAboveStartsAtTheTop)
{
    form->resize(800, 60);
    CQVFrame *ctrl = control({50, 10, 100, 40});
    QVTooltip_Set(ctrl, QStringLiteral("Titel"), QStringLiteral("Hinweis"));
    const QRectF r = QU_Ctrl_Bounds(QVTooltip_Instanz());
    // The control leaves 10 above and 10 below it, so a taller tooltip fits on neither side. At a
    // height of 30 the place above would be 10 - 2 - 30 = -22, which is raised to 0.
    ASSERT_GT(r.height(), 10);
    EXPECT_EQ(r.top(), 0);
}

TEST_F(TooltipTest, LinesShowOnlyWithText)
{
    CQVFrame *a = control({50, 50, 100, 30});
    CQVFrame *b = control({50, 150, 100, 30});
    QVTooltip_Set(a, QString(), QStringLiteral("nur Hinweis"));
    CQVTooltip *tt = QVTooltip_Instanz();
    EXPECT_TRUE(tt->ObjText()->isHidden());
    EXPECT_FALSE(tt->ObjHinweis()->isHidden());
    const float onlyHint = float(QU_Ctrl_Bounds(tt).height());
    // The hidden title line takes no room: the height is the frame margin plus the hint alone.
    EXPECT_EQ(onlyHint, tt->QV_Frame_Rand() + QU_Ctrl_Bounds(tt->ObjHinweis()).height());
    EXPECT_EQ(tt->ObjText()->FQVBase.StyleName, QStringLiteral("Tooltip_Text"));
    EXPECT_EQ(tt->ObjHinweis()->objectName(), QStringLiteral("QV_Tooltip_Hinweis"));

    QVTooltip_Set(a, QStringLiteral("Titel"), QStringLiteral("Hinweis"));
    EXPECT_FALSE(tt->ObjText()->isHidden());
    EXPECT_GT(QU_Ctrl_Bounds(tt).height(), onlyHint);

    // A control with neither text shows nothing, and the previous tooltip goes.
    QVTooltip_Set(b, QString(), QString());
    EXPECT_TRUE(tt->isHidden());
    EXPECT_EQ(tt->LinkedCtrl(), nullptr);
    EXPECT_FALSE(tt->Timer()->isActive());
}

TEST_F(TooltipTest, HoveringShowsTheTooltipOfTheControl)
{
    CQVFrame *a = control({50, 50, 100, 30});
    a->QV_Tooltip_Get()->Text_Set(QStringLiteral("Titel"));
    // QVTooltip_Set is not called here; the hook bound in SetUp has to take the text from the
    // control itself.
    a->QV_DoHover();
    ASSERT_NE(QVTooltip_Instanz(), nullptr);
    EXPECT_EQ(QVTooltip_Instanz()->LinkedCtrl(), a);
    EXPECT_TRUE(QVTooltip_Instanz()->isVisible());
    a->QV_LeaveHover();
    EXPECT_TRUE(QVTooltip_Instanz()->isHidden());
}

TEST_F(TooltipTest, AControlThatGoesTakesItsTooltipAlong)
{
    CQVFrame *a = control({50, 50, 100, 30});
    QVTooltip_Set(a, QStringLiteral("Titel"), QString());
    CQVTooltip *tt = QVTooltip_Instanz();
    ASSERT_TRUE(tt->isVisible());
    delete a;
    EXPECT_EQ(tt->LinkedCtrl(), nullptr);
    EXPECT_TRUE(tt->isHidden());
    EXPECT_FALSE(tt->Timer()->isActive());
    // 350 ms outlasts one timer interval of 300 ms.
    basectrlSettle(350); // the timer would reach the freed control
}

TEST_F(TooltipTest, TheTooltipFollowsAMovedControl)
{
    CQVFrame *a = control({50, 50, 100, 30});
    QVTooltip_Set(a, QStringLiteral("Titel"), QString());
    CQVTooltip *tt = QVTooltip_Instanz();
    // The tooltip may follow with a delay, so its new place is polled for up to 1000 ms instead of
    // being read at once.
    a->QV_SetPosition(QPointF(80, 120));
    // Placed right below the control, wherever its own layout took its height.
    EXPECT_TRUE(QVTest_WaitFor(
        [&] { return QU_Ctrl_Bounds(tt).topLeft() == QPointF(80, QU_Ctrl_Bounds(a).bottom() + 2); }, 1000));
}

TEST(Tooltip, NeedsTheMainForm)
{
    QWidget *prev = QU_Hauptform();
    QU_Hauptform_Set(nullptr);
    // EXPECT_THROW lets the test run on after a failed check, so the earlier form is put back
    // below in that case too.
    EXPECT_THROW(CQVTooltip(), EQV_Exception);
    QU_Hauptform_Set(prev);
}

TEST_F(TooltipTest, AControlInAnotherWindowGetsItsTooltipBesideIt)
{
    // A window of its own, as the selection popup and the boxes are.
    QWidget popup;
    popup.setGeometry(300, 200, 400, 300);
    auto *c = new CQVFrame(&popup);
    c->QV_SetBounds(QRectF(20, 40, 120, 30));
    popup.show();
    ASSERT_TRUE(QVTest_WaitFor([&] { return c->isVisible(); }, 2000));
    QVTooltip_Set(c, QStringLiteral("Titel"), QStringLiteral("Hinweis"));
    CQVTooltip *tt = QVTooltip_Instanz();
    ASSERT_NE(tt, nullptr);
    EXPECT_TRUE(tt->isVisible());
    EXPECT_EQ(tt->window(), &popup);
    // Both corners are compared in screen coordinates, which hold whatever the parents are: a
    // control 30 high puts the tooltip 32 below its top.
    EXPECT_EQ(tt->mapToGlobal(QPoint(0, 0)), c->mapToGlobal(QPoint(0, c->height() + 2)));

    // Back to a control of the main form: the tooltip goes with it.
    CQVFrame *a = control({50, 50, 100, 30});
    QVTooltip_Set(a, QStringLiteral("Titel"), QString());
    // The same instance moves back to the main form. popup ends with this test and would delete a
    // tooltip that was still its child.
    ASSERT_EQ(QVTooltip_Instanz(), tt);
    EXPECT_EQ(tt->parentWidget(), form.get());
    EXPECT_EQ(QU_Ctrl_Bounds(tt).topLeft(), QPointF(50, QU_Ctrl_Bounds(a).bottom() + 2));
}
