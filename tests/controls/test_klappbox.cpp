/*
 * Checks a collapsible box made of a header button and a content area. Children added to the box
 * go into the content area and its text goes to the header. The value "1" or "0" is the open
 * state: a click on the header flips it, hides or shows the content, swaps the header's image and
 * lays the box out anew. The tests read heights from the header's laid-out bounds, so a QV_Resize
 * has to come first.
 */
#include "test_basectrl_support.h"

#include "UQV.Controls.Klappbox.h"
#include "UQV.Controls.Vars.h"

#include <gtest/gtest.h>

namespace {

// A child of fixed height, so that the height of the open box can be predicted exactly.
class TKlappKind : public TProbeCtrl {
public:
    explicit TKlappKind(float h) { fixedHeight = h; }
};

} // namespace

TEST(Klappbox, BuildsHeaderAndContentNamedAfterTheBox)
{
    QWidget owner;
    owner.setObjectName(QStringLiteral("win"));
    CQVKlappbox box(&owner);
    box.SetName(QStringLiteral("K"));
    EXPECT_EQ(box.KlappButton()->objectName(), QStringLiteral("K_klappbt"));
    EXPECT_EQ(box.Content()->objectName(), QStringLiteral("K_klappc"));
    EXPECT_EQ(box.KlappButton()->Align(), TQVAlign::MostTop);
    EXPECT_EQ(box.Content()->Align(), TQVAlign::Client);
    EXPECT_EQ(box.FQVBase.StyleName, QStringLiteral("Klappbox"));
    EXPECT_EQ(box.KlappButton()->FQVBase.StyleName, QStringLiteral("Klappbox_Button"));
    EXPECT_EQ(box.Content()->FQVBase.StyleName, QStringLiteral("Klappbox"));
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<CQVKlappbox>(box.KlappButton()), &box);
    // The spacing lies between the parts; the box keeps no padding.
    EXPECT_EQ(box.KlappButton()->QV_Margins(), QMarginsF(0, 0, 0, 5));
    EXPECT_EQ(box.Content()->QV_Margins(), QMarginsF(5, 0, 5, 0));
    EXPECT_EQ(box.QV_Frame_Get()->RandAbstand_Get(), 0);
    // A control added to the box ends up inside the content area.
    auto *k = new TKlappKind(40);
    box.QV_AddChild(k);
    EXPECT_EQ(k->parentWidget(), box.Content());
    // Its text is the header's.
    box.QV_Text_Get()->Text_Set(QStringLiteral("Kopf"));
    EXPECT_EQ(box.KlappButton()->QV_Text_Get()->Text_Get(), QStringLiteral("Kopf"));
}

TEST(Klappbox, OpenStateTable)
{
    struct Case {
        const char *value;
        bool headerHidden;
        const char *state;
    };
    // An empty value leaves the box open. The last case asks for closed while the header is
    // hidden; the box stays open, as there would be no header to click to open it again.
    const Case cases[] = {{"", false, "1"}, {"0", false, "0"}, {"1", false, "1"}, {"0", true, "1"}};
    for (const Case &c : cases) {
        CQVKlappbox box;
        box.KlappButton()->setVisible(!c.headerHidden);
        box.QV_Value_Set(QString::fromUtf8(c.value));
        EXPECT_EQ(box.QV_Value_Get(), QString::fromUtf8(c.state)) << c.value << " hidden " << c.headerHidden;
    }
}

TEST(Klappbox, HeaderClickClosesAndOpensTheBox)
{
    QVFenster_Hoehe_Set(600);
    QWidget win;
    win.resize(400, 400);
    auto *box = new CQVKlappbox(&win);
    box->QV_Text_Get()->Text_Set(QStringLiteral("Gruppe"));
    auto *k = new TKlappKind(40);
    box->QV_AddChild(k);
    box->QV_Value_Set(QStringLiteral("1"));
    win.show();
    const float offen = box->QV_Resize(300, -1);
    const float kopf = float(box->KlappButton()->QV_Bounds().height());
    ASSERT_GT(kopf, 0);
    // Open height is header, 10 of spacing and the child's 40. The header's own height is measured
    // rather than assumed, since it depends on its text and style.
    EXPECT_EQ(offen, kopf + 10 + 40);
    EXPECT_TRUE(box->Content()->isVisible());
    EXPECT_EQ(box->KlappButton()->QV_Bild_Get()->Bild_Get(), QStringLiteral("IW_QV_BOX_ZU_64"));

    int changed = 0;
    box->FOnKlappChanged = [&](CQVKlappbox *) { ++changed; };
    box->KlappButton()->BTOnClick(true);
    EXPECT_EQ(box->QV_Value_Get(), QStringLiteral("0"));
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(box->Content()->isVisible());
    EXPECT_EQ(box->KlappButton()->QV_Bild_Get()->Bild_Get(), QStringLiteral("IW_QV_BOX_AUF_64"));
    // The spacing goes away together with the content. No QV_Resize call is needed here: the click
    // itself brings the bounds up to date.
    EXPECT_EQ(box->QV_Bounds().height(), kopf) << "closed: exactly the header";

    box->KlappButton()->BTOnClick(true);
    EXPECT_EQ(box->QV_Value_Get(), QStringLiteral("1"));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(box->QV_Bounds().height(), kopf + 10 + 40);

    // A field inside the closed box that is to be shown opens the box first.
    box->QV_Value_Set(QStringLiteral("0"));
    // Lays the closed box out first, so that the open height checked at the end can only come from
    // QV_CheckIfChildIsInView.
    box->QV_ResizeNow(false);
    box->QV_CheckIfChildIsInView(k);
    EXPECT_EQ(box->QV_Value_Get(), QStringLiteral("1"));
    EXPECT_TRUE(box->Content()->isVisible());
    EXPECT_EQ(box->QV_Bounds().height(), kopf + 10 + 40);
}
