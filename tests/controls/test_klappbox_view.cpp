/*
 * Checks the order of events when a field inside a closed box has to be brought into view: the box
 * opens itself first and only then passes the request to its parent. A spy parent notes the box's
 * state at the moment it is asked, which a look at the end result could not show.
 */
#include "test_basectrl_support.h"

#include "UQV.Controls.Klappbox.h"

#include <gtest/gtest.h>

namespace {

// A parent that records the box's state whenever it is asked to show a child.
class TViewSpy : public TProbeCtrl {
public:
    using TProbeCtrl::TProbeCtrl;
    CQVKlappbox *box = nullptr;
    std::vector<QString> statesSeen;
    // The state is noted before the base method runs, so nothing the base does can alter what is
    // recorded.
    void QV_CheckIfChildIsInView(QWidget *c) override
    {
        if (box)
            statesSeen.push_back(box->QV_Value_Get());
        TProbeCtrl::QV_CheckIfChildIsInView(c);
    }
};

struct Klapp {
    QWidget host;
    TViewSpy *parent = nullptr;
    CQVKlappbox *box = nullptr;
    TProbeCtrl *inner = nullptr;
    int changes = 0;

    explicit Klapp(const QString &state)
    {
        host.resize(500, 800);
        parent = new TViewSpy(&host);
        box = new CQVKlappbox(parent);
        parent->box = box;
        box->SetName(QStringLiteral("KB"));
        parent->QV_AddChild(box);
        box->SetAlign(TQVAlign::Top);
        box->QV_Text_Get()->Text_Set(QStringLiteral("Gruppe"));
        inner = new TProbeCtrl();
        inner->fixedHeight = 120;
        inner->SetAlign(TQVAlign::Top);
        box->QV_AddChild(inner);
        box->FOnKlappChanged = [this](CQVKlappbox *) { ++changes; };
        box->QV_Value_Set(state);
        host.show();
        parent->QV_Resize(400, -1);
    }
    float header() const { return float(box->KlappButton()->QV_Bounds().height()); }
};

} // namespace

TEST(Klappbox, FocusedFieldInAClosedBoxOpensItFirst)
{
    Klapp k(QStringLiteral("0"));
    // Drops anything recorded while the fixture was built, so the single entry expected below
    // belongs to this request.
    k.parent->statesSeen.clear();
    k.box->QV_CheckIfChildIsInView(k.inner);
    ASSERT_EQ(k.parent->statesSeen.size(), 1u);
    EXPECT_EQ(k.parent->statesSeen[0], QStringLiteral("1"));
    EXPECT_FALSE(k.box->Content()->isHidden());
    // The field is 120 high, so a margin of 100 above the header proves that the content was laid
    // out, not merely unhidden.
    EXPECT_GT(k.box->QV_Bounds().height(), k.header() + 100);
    // The header itself does not open the box.
    Klapp h(QStringLiteral("0"));
    h.box->QV_CheckIfChildIsInView(h.box->KlappButton());
    EXPECT_EQ(h.box->QV_Value_Get(), QStringLiteral("0"));
}
