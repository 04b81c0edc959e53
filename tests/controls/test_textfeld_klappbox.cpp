/*
 * Checks two controls. The text field tests lay a CQVTextFeld out at width 300 and compare its
 * height with heights measured on the label inside its text control, with the text either directly
 * in the field or in the scroll box. The CQVKlappbox tests build a box with a header button and a
 * child of height 120 under a parent that records requests, then switch the box through its value,
 * its header or a request to show the child. The state is the string 0 or 1, and the tests follow
 * it in the content's visibility, the header image and the box height.
 */
#include "test_basectrl_support.h"

#include "UQV.Controls.Klappbox.h"
#include "UQV.Controls.TextFeld.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

QString linesOf(int n, const QString &stem = QStringLiteral("Zeile"))
{
    // Joined without a trailing newline, so n is also the number of lines the label lays out as
    // long as none wraps at 300.
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << stem + QString::number(i);
    return l.join(QLatin1Char('\n'));
}

struct Feld {
    QWidget host;
    CQVTextFeld *f = nullptr;

    explicit Feld(int limit, const QString &fill = QString())
    {
        host.resize(500, 800);
        f = new CQVTextFeld(&host);
        f->QV_Text_Get()->ZeilenBegrenzung_Set(limit);
        if (!fill.isEmpty())
            f->QV_Frame_Get()->FuellFarbe_Set(fill);
        host.show();
    }
    float show(const QString &text)
    {
        // The text goes in first, then the request for a new layout, so the height returned is for
        // the text just set, also when show() runs a second time on the same field.
        f->QV_Text_Get()->Text_Set(text);
        f->QV_NeedResize();
        return f->QV_Resize(300, -1);
    }
    // The height that n sample lines take, with the margins of field and text.
    float sampleHeight(int n)
    {
        QStringList l;
        for (int i = 1; i <= n; ++i)
            l << QStringLiteral("Beispielzeile %1: Ajgh").arg(i);
        // The label is what gets measured, while the margins come from the text control around it
        // and from the field. Three lines of 16.3 give 48.9, rounded up to 49 before the margins
        // are added.
        return std::ceil(QU_Ctrl_TextHoehe(f->ObjText()->GetLabelCtrl(), l.join(QLatin1Char('\n')), 1000)) +
               float(f->ObjText()->QV_Frame_Rand() + f->QV_Frame_Rand());
    }
    float textHeight(const QString &text)
    {
        // Not rounded, unlike sampleHeight(), and measured at the width show() uses; a text lower
        // than 10 counts as 10.
        return std::max(10.0f, QU_Ctrl_TextHoehe(f->ObjText()->GetLabelCtrl(), text, 300)) +
               float(f->ObjText()->QV_Frame_Rand() + f->QV_Frame_Rand());
    }
    // Checking the parent chain as well as the hidden flag tells a text left behind in a hidden
    // box from one that really scrolls.
    bool scrolls() const { return !f->ObjScroll()->isHidden() && f->ObjScroll()->isAncestorOf(f->ObjText()); }
};

} // namespace

TEST(TextFeld, UnsetLimitBecomesFive)
{
    Feld t(0);
    const float h = t.show(linesOf(10));
    EXPECT_EQ(t.f->QV_Text_Get()->ZeilenBegrenzung_Get(), 5);
    EXPECT_FLOAT_EQ(h, t.sampleHeight(5));
    EXPECT_TRUE(t.scrolls());
}

TEST(TextFeld, LineCountTable)
{
    struct Case {
        int lines;
        bool scrolls;
    };
    // Three visible lines; with a fill colour the text has a frame margin of its own.
    const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {10, true}};
    for (const QString fill : {QString(), QStringLiteral("#FFFFE0")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 lines, fill '%2'").arg(c.lines).arg(fill).toStdString());
            // A new field for each case keeps the scroll box state of one case out of the next;
            // the way back from scrolling has its own test below.
            Feld t(3, fill);
            const QString text = linesOf(c.lines);
            const float h = t.show(text);
            EXPECT_EQ(t.scrolls(), c.scrolls);
            EXPECT_EQ(t.f->ObjScroll()->isHidden(), !c.scrolls);
            EXPECT_FLOAT_EQ(h, c.scrolls ? t.sampleHeight(3) : t.textHeight(text));
            if (c.scrolls) {
                // Every line is there to scroll to, none cut.
                EXPECT_GT(t.f->ObjScroll()->ScrollExtent().height(), h);
                EXPECT_TRUE(t.f->ObjScroll()->NeedScrollbarVert());
            }
        }
    }
}

TEST(TextFeld, ShortenedTextLeavesTheScrollBox)
{
    Feld t(3);
    t.show(linesOf(10));
    ASSERT_TRUE(t.scrolls());
    const float h = t.show(linesOf(1));
    EXPECT_FALSE(t.scrolls());
    EXPECT_EQ(t.f->ObjText()->parentWidget(), t.f);
    // Taking the text out of the box changes its parent, which hides a widget in Qt until it is
    // shown again.
    EXPECT_TRUE(t.f->ObjText()->isVisible());
    EXPECT_TRUE(t.f->ObjScroll()->isHidden());
    EXPECT_FLOAT_EQ(h, t.textHeight(linesOf(1)));
    EXPECT_EQ(t.f->QV_Bounds().height(), h);
}

TEST(TextFeld, InnerTextNeverCutsLines)
{
    for (int limit : {1, 3}) {
        Feld t(limit);
        // Six lines exceed both limits, so in each round the text must arrive whole, with wrapping
        // on and no height limit.
        t.show(linesOf(6));
        CQVCtrl_Text_Props *inner = t.f->ObjText()->QV_Text_Get();
        EXPECT_EQ(inner->ZeilenBegrenzung_Get(), -1);
        EXPECT_EQ(inner->Text_Get(), linesOf(6));
        EXPECT_EQ(t.f->ObjText()->MaxTextHoehe(), 0);
        EXPECT_TRUE(t.f->ObjText()->GetLabelCtrl()->wordWrap());
    }
}

TEST(TextFeld, CarrierIsCopied)
{
    CQVCtrl_Text_Props given(nullptr);
    given.Text_Set(QStringLiteral("copied"));
    given.ZeilenBegrenzung_Set(4);
    {
        CQVTextFeld f;
        f.QV_Text_Set(&given);
        // A different address shows that the field works on its own carrier; given is a local that
        // it must not keep or delete.
        EXPECT_NE(f.QV_Text_Get(), &given);
        EXPECT_EQ(f.QV_Text_Get()->Text_Get(), QStringLiteral("copied"));
        EXPECT_EQ(f.QV_Text_Get()->ZeilenBegrenzung_Get(), 4);
    }
    // The caller's carrier outlives the field.
    EXPECT_EQ(given.Text_Get(), QStringLiteral("copied"));
}

TEST(TextFeld, FillColourAndRightClickReachTheInnerParts)
{
    Feld t(3, QStringLiteral("#FFFFE0"));
    t.f->FQVBase.SendRKlickToServer = true;
    t.show(linesOf(1));
    EXPECT_EQ(t.f->ObjText()->QV_Frame_Get()->FuellFarbe_Get(), QStringLiteral("#FFFFE0"));
    EXPECT_EQ(t.f->ObjScroll()->QV_Frame_Get()->FuellFarbe_Get(), QStringLiteral("#FFFFE0"));
    EXPECT_TRUE(t.f->ObjText()->FQVBase.SendRKlickToServer);
}

// ---------------------------------------------------------------------------

namespace {

// A parent that records the box's state whenever it is asked to show a child.
class TViewSpy : public TProbeCtrl {
public:
    using TProbeCtrl::TProbeCtrl;
    CQVKlappbox *box = nullptr;
    std::vector<QString> statesSeen;
    void QV_CheckIfChildIsInView(QWidget *c) override
    {
        // box stays null until Klapp sets it, so requests before that are passed on without being
        // recorded. The state is read before the base class acts, which fixes it at the moment the
        // request arrives.
        if (box)
            statesSeen.push_back(box->QV_Value_Get());
        TProbeCtrl::QV_CheckIfChildIsInView(c);
    }
};

// The callback captures this, so a Klapp must stay where it was built; the QWidget member already
// rules out copying. The widgets hang below host and are deleted with it.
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
        // The inner parts take their names from this one: KB_klappbt for the header and KB_klappc
        // for the content.
        box->SetName(QStringLiteral("KB"));
        parent->QV_AddChild(box);
        box->SetAlign(TQVAlign::Top);
        box->QV_Text_Get()->Text_Set(QStringLiteral("Gruppe"));
        inner = new TProbeCtrl();
        inner->fixedHeight = 120;
        inner->SetAlign(TQVAlign::Top);
        box->QV_AddChild(inner);
        // The handler is in place before the first state is set. Starting with 1 must still leave
        // changes at 0, or the press test would count 2 after one press.
        box->FOnKlappChanged = [this](CQVKlappbox *) { ++changes; };
        box->QV_Value_Set(state);
        host.show();
        parent->QV_Resize(400, -1);
    }
    float header() const { return float(box->KlappButton()->QV_Bounds().height()); }
};

} // namespace

TEST(Klappbox, EmptyStateOpens)
{
    Klapp k(QStringLiteral("0"));
    // The box starts closed, so the empty value has to open it; on an open box the check would
    // prove nothing.
    k.box->QV_Value_Set(QString());
    EXPECT_EQ(k.box->QV_Value_Get(), QStringLiteral("1"));
}

TEST(Klappbox, BoxWithoutHeaderStaysOpen)
{
    Klapp k(QStringLiteral("1"));
    k.box->KlappButton()->hide();
    // With the header hidden there is no button left to open the box again, so a request to close
    // leaves the value at 1.
    k.box->QV_Value_Set(QStringLiteral("0"));
    EXPECT_EQ(k.box->QV_Value_Get(), QStringLiteral("1"));
}

TEST(Klappbox, HeightsOpenAndClosed)
{
    Klapp k(QStringLiteral("0"));
    EXPECT_TRUE(k.box->Content()->isHidden());
    EXPECT_EQ(k.box->QV_Bounds().height(), k.header());
    EXPECT_EQ(k.box->KlappButton()->QV_Bild_Get()->Bild_Get(), QStringLiteral("IW_QV_BOX_AUF_64"));
    k.box->QV_Value_Set(QStringLiteral("1"));
    k.parent->QV_Resize(400, -1);
    EXPECT_FALSE(k.box->Content()->isHidden());
    EXPECT_EQ(k.box->KlappButton()->QV_Bild_Get()->Bild_Get(), QStringLiteral("IW_QV_BOX_ZU_64"));
    // The content gets 400 - 2 * 5 = 390. With a header of 30 and a content of 120 the open box is
    // 30 + 10 + 120 = 160 high, the 10 being 5 above and 5 below the content.
    const double content = k.box->Content()->QV_Resize(390, -1);
    EXPECT_EQ(k.box->QV_Bounds().height(), k.header() + 10 + content);
    // The spacing sits between the parts: beside the content, under the header.
    EXPECT_EQ(k.box->Content()->QV_Bounds().left(), 5);
    EXPECT_EQ(k.box->Content()->QV_Bounds().width(), 390);
    EXPECT_EQ(k.box->Content()->QV_Bounds().top(), k.header() + 5);
    EXPECT_EQ(k.box->QV_Padding(), QMarginsF());
}

TEST(Klappbox, PressingTheHeaderClosesAndReports)
{
    Klapp k(QStringLiteral("1"));
    // The child is 120 high, so more than 100 beyond the header means open, whatever the exact
    // margins are.
    ASSERT_GT(k.box->QV_Bounds().height(), k.header() + 100);
    // The handler is called directly, without a mouse event. No QV_Resize follows, so the box has
    // to bring its own height up to date.
    k.box->KlappButton()->FOnButtonClick(k.box->KlappButton());
    EXPECT_EQ(k.box->QV_Value_Get(), QStringLiteral("0"));
    EXPECT_EQ(k.changes, 1);
    EXPECT_TRUE(k.box->Content()->isHidden());
    EXPECT_EQ(k.box->KlappButton()->QV_Bild_Get()->Bild_Get(), QStringLiteral("IW_QV_BOX_AUF_64"));
    EXPECT_EQ(k.box->QV_Bounds().height(), k.header());
    k.box->KlappButton()->FOnButtonClick(k.box->KlappButton());
    EXPECT_EQ(k.box->QV_Value_Get(), QStringLiteral("1"));
    EXPECT_EQ(k.changes, 2);
    EXPECT_GT(k.box->QV_Bounds().height(), k.header() + 100);
}

TEST(Klappbox, FocusedFieldInAClosedBoxOpensItFirst)
{
    Klapp k(QStringLiteral("0"));
    // The layout in the constructor may already have recorded states; after clearing, the one
    // entry expected comes from the call below.
    k.parent->statesSeen.clear();
    k.box->QV_CheckIfChildIsInView(k.inner);
    ASSERT_EQ(k.parent->statesSeen.size(), 1u);
    // A 1 here means that the box opened before it passed the request on. The other way round the
    // parent would be asked to show a child whose content is still hidden.
    EXPECT_EQ(k.parent->statesSeen[0], QStringLiteral("1"));
    EXPECT_FALSE(k.box->Content()->isHidden());
    EXPECT_GT(k.box->QV_Bounds().height(), k.header() + 100);
    // The header itself does not open the box.
    Klapp h(QStringLiteral("0"));
    h.box->QV_CheckIfChildIsInView(h.box->KlappButton());
    EXPECT_EQ(h.box->QV_Value_Get(), QStringLiteral("0"));
}

TEST(Klappbox, ChildrenGoIntoTheContentAndTheHeaderLeadsToTheBox)
{
    Klapp k(QStringLiteral("1"));
    EXPECT_EQ(k.inner->parentWidget(), k.box->Content());
    EXPECT_EQ(k.box->KlappButton()->objectName(), QStringLiteral("KB_klappbt"));
    EXPECT_EQ(k.box->Content()->objectName(), QStringLiteral("KB_klappc"));
    // The header button is a part of the box and not of its content, and a search that starts at
    // the button must still find the box.
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<CQVKlappbox>(k.box->KlappButton()), k.box);
    EXPECT_EQ(k.box->KlappButton()->FQVBase.StyleName, QStringLiteral("Klappbox_Button"));
    EXPECT_EQ(k.box->QV_Text_Get()->Text_Get(), QStringLiteral("Gruppe"));
}
