/*
 * Checks how a control turns its style name, frame properties and state marks into a painted look.
 * Setters write values and set marks in FQVBase.State; an apply pass, called directly or run from
 * the event loop or a layout, takes up the marks and computes the look, which the tests read back
 * as padding, opacity, colours or rendered pixels. Probe controls count the steps that reach them,
 * so a pass too many fails as surely as one too few. The loaded styles are shared state, so a test
 * that unloads them has to load them again.
 */
#include "test_basectrl_support.h"

#include "QVAuswahlDaten.h"
#include "UQV.Controls.Auswahl.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Styles.h"
#include "UQV.Controls.Vars.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Renders without the DrawWindowBackground flag, so a pixel the control does not paint keeps the
// white set here. That is why the pixel tables can use white for "nothing painted".
QImage renderCtrl(CQVCtrl_Base &c)
{
    QImage img(c.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    c.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// A control with a text carrier whose text apply can change the frame.
class TTextProbe : public TProbeCtrl, public IQVCtrl_Text, public IQVCtrl_Value {
public:
    using TProbeCtrl::TProbeCtrl;
    CQVCtrl_Text_Props text{this};
    int textApplies = 0;
    bool changeFrameInTextApply = false;
    bool askAgainInValueApply = false;

    CQVCtrl_Text_Props *QV_Text_Get() override { return &text; }
    void QV_Text_Set(const CQVCtrl_Text_Props *v) override { text.Assign(v); }
    void QV_Text_ApplyChanges() override
    {
        // The count goes into the border width, so each call writes a new value, first "1", then
        // "2". A text step that ran again in the repetition would therefore mark the control again
        // and not go unnoticed.
        ++textApplies;
        if (changeFrameInTextApply)
            QV_Frame_Get()->RandDicke_Set(QString::number(textApplies));
    }
    // This value keeps asking for another pass.
    void QV_ValueApplyChanges() override
    {
        if (askAgainInValueApply)
            QV_NeedApplyChanges();
    }
    void QV_Value_Set(const QString &) override {}
    QString QV_Value_Get() override { return {}; }
};

// An input or a list that counts the passes that reach it.
template <class C> class TCounted : public C {
public:
    using C::C;
    int applies = 0;
    void QV_ApplyChanges() override
    {
        // Counts first and then runs the real pass of the base class, because the test also reads
        // the shown text and that still has to be brought up to date.
        ++applies;
        C::QV_ApplyChanges();
    }
};

} // namespace

TEST(BaseCtrlApply, NewControlIsMarkedNamedAndStyledBasis)
{
    QWidget owner;
    owner.setObjectName(QStringLiteral("win"));
    CQVCtrl_Base c(&owner);
    EXPECT_EQ(c.objectName(), QStringLiteral("win_child"));
    // Compares the whole set, so a further mark on a new control fails as well as a missing one.
    EXPECT_TRUE(c.FQVBase.State == (SQVBaseStates{tqvbs_NeedApplyChanges, tqvbs_needResize}));
    EXPECT_EQ(c.FQVBase.StyleName, QStringLiteral("Basis"));
    EXPECT_EQ(c.focusPolicy(), Qt::NoFocus);
    CQVFrame unnamed;
    EXPECT_TRUE(unnamed.objectName().isEmpty());
}

TEST(BaseCtrlApply, AddedChildShowsUnlessHiddenOnPurpose)
{
    QWidget window;
    auto *box = new CQVCtrl_Base(&window);
    window.show();
    ASSERT_TRUE(box->isVisible());
    // Qt does not show a child by itself when it is created under a parent that is already
    // visible, so QV_AddChild has to do it.
    auto *owned = new CQVCtrl_Base(box); // created under its shown owner
    box->QV_AddChild(owned);
    EXPECT_TRUE(owned->isVisible());
    auto *loose = new CQVCtrl_Base;
    box->QV_AddChild(loose);
    EXPECT_TRUE(loose->isVisible());
    auto *hidden = new CQVCtrl_Base(box);
    // An explicit hide() is what sets this child apart from the first one, which is invisible too
    // but was never hidden. QV_AddChild must respect the one and show the other.
    hidden->hide();
    box->QV_AddChild(hidden);
    EXPECT_FALSE(hidden->isVisible());
}

// Each row sets up a fresh 40 x 30 control, runs one pass and compares padding, opacity and single
// pixels. The last valid pixel is therefore (39, 29).
TEST(BaseCtrlApply, FramePaintTable)
{
    const QColor white(255, 255, 255), red(255, 0, 0), blue(0, 0, 255);
    struct Px {
        QPoint at;
        QColor color;
    };
    struct Case {
        const char *name;
        QString style;
        bool focussed, hovered;
        // The letters in sichtbar pick the sides that get a border: with "OU" the top and bottom
        // rows are blue while the left and right columns keep the red fill, and with "LR" it is
        // the other way round.
        QString fuell, rand, dicke, sichtbar;
        // With abstand -1 the padding comes from the frame: 2 in the rows with a frame, also for a
        // border 3 wide, and 0 in the first row. An abstand of 0 is a real value and keeps the
        // padding at 0 despite the border.
        int abstand, transparenz;
        float radius;
        // Left empty in the two veil rows, which check only padding and opacity.
        std::vector<Px> pixels;
        double padding;
        // A transparenz of 70 gives 1 - 70 / 100 = 0.3, but only on a control with a fill. Without
        // one the opacity stays 1.
        float opacity;
    };
    const QString none = QStringLiteral("NONE");
    const QString rgbRed = QStringLiteral("255 0 0"), rgbBlue = QStringLiteral("0 0 255");
    // clang-format off
    const std::vector<Case> cases = {
        {"nothing set, style without frame", "Basis", false, false, "", "", "", "", -1, 0, 0,
         {{{20, 15}, white}, {{0, 15}, white}}, 0, 1},
        {"fill and border 3", "Basis", false, false, rgbRed, rgbBlue, "3", "", -1, 0, 0,
         {{{20, 15}, red}, {{1, 15}, blue}, {{4, 15}, red}, {{20, 1}, blue}}, 2, 1},
        {"sides OU only", "Basis", false, false, rgbRed, rgbBlue, "1", "OU", -1, 0, 0,
         {{{20, 0}, blue}, {{20, 29}, blue}, {{1, 15}, red}, {{38, 15}, red}}, 2, 1},
        {"spacing 0 with border", "Basis", false, false, rgbRed, rgbBlue, "", "", 0, 0, 0, {{{20, 15}, red}}, 0, 1},
        {"own NONE stays unfilled when focused", "Button", true, false, none, "", "", "", -1, 0, 0,
         {{{20, 15}, white}, {{0, 15}, QColor(34, 187, 170)}}, 2, 1},
        {"focused: the f. fill wins over the own", "Button", true, false, rgbRed, "", "", "", -1, 0, 0,
         {{{20, 15}, QColor(201, 245, 241)}}, 2, 1},
        {"plain variant: the own fill wins", "Eingabe", false, true, rgbRed, "", "", "", -1, 0, 0,
         {{{20, 15}, red}}, 2, 1},
        {"hovered colour from .h", "GruppeBox_Button", false, true, "", "", "", "", -1, 0, 0,
         {{{20, 15}, QColor(0, 110, 98)}}, 2, 1},
        {"not hovered colour from ..", "GruppeBox_Button", false, false, "", "", "", "", -1, 0, 0,
         {{{20, 15}, QColor(100, 100, 100)}}, 2, 1},
        {"round corners", "Basis", false, false, rgbRed, none, "", "", -1, 0, 10,
         {{{0, 0}, white}, {{39, 29}, white}, {{20, 15}, red}, {{20, 0}, red}}, 2, 1},
        {"sides LR follow the round corners", "Basis", false, false, rgbRed, rgbBlue, "2", "LR", -1, 0, 10,
         {{{0, 0}, white}, {{1, 1}, white}, {{0, 29}, white}, {{39, 0}, white}, {{39, 29}, white},
          {{1, 15}, blue}, {{38, 15}, blue}, {{20, 1}, red}, {{20, 28}, red}}, 2, 1},
        {"sides OU follow the round corners", "Basis", false, false, rgbRed, rgbBlue, "2", "OU", -1, 0, 10,
         {{{0, 0}, white}, {{1, 1}, white}, {{0, 29}, white}, {{39, 0}, white}, {{39, 29}, white},
          {{20, 0}, blue}, {{20, 29}, blue}, {{1, 15}, red}, {{38, 15}, red}}, 2, 1},
        {"veil on a filled control", "Basis", false, false, rgbRed, "", "", "", -1, 70, 0, {}, 2, 0.3f},
        {"veil without fill", "Basis", false, false, none, rgbBlue, "", "", -1, 70, 0, {}, 2, 1},
    };
    // clang-format on
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        CQVCtrl_Base c;
        c.QV_SetBounds(QRectF(0, 0, 40, 30));
        c.QV_SetStyleName(k.style);
        CQVCtrl_Frame_Props *f = c.QV_Frame_Get();
        f->FuellFarbe_Set(k.fuell);
        f->RandFarbe_Set(k.rand);
        f->RandDicke_Set(k.dicke);
        f->RandSichtbar_Set(k.sichtbar);
        f->RandAbstand_Set(k.abstand);
        f->Transparenz_Set(k.transparenz);
        c.XRadius_Set(k.radius);
        c.YRadius_Set(k.radius);
        // The state bits are set by hand in place of real focus and hover events. This has to come
        // before the pass, since the pass picks the style variant from them.
        if (k.focussed)
            c.FQVBase.State += tqvbs_focussed;
        if (k.hovered)
            c.FQVBase.State += tqvbs_hovered;
        c.QV_ApplyChanges();
        // This mark stands for a pass in progress and must be gone once the call returns.
        EXPECT_FALSE(c.FQVBase.State.Has(tqvbs_ApplyChanges));
        EXPECT_EQ(c.QV_Padding(), QMarginsF(k.padding, k.padding, k.padding, k.padding));
        EXPECT_NEAR(c.Opacity(), k.opacity, 1e-6);
        // The carrier itself is never completed from the style.
        EXPECT_EQ(f->FuellFarbe_Get(), k.fuell);
        const QImage img = renderCtrl(c);
        for (const Px &p : k.pixels) {
            SCOPED_TRACE(QStringLiteral("%1,%2").arg(p.at.x()).arg(p.at.y()).toStdString());
            // rgb() leaves the alpha out of the comparison, so only the visible colour counts.
            EXPECT_EQ(img.pixelColor(p.at).rgb(), p.color.rgb());
        }
    }
}

TEST(BaseCtrlApply, GradientRunsTopToBottom)
{
    CQVCtrl_Base c;
    c.QV_SetBounds(QRectF(0, 0, 40, 40));
    c.QV_SetStyleName(QStringLiteral("Button")); // 255 255 255 down to 200 200 200
    c.QV_ApplyChanges();
    EXPECT_EQ(c.FrameLook().FillKind, TQVFillKind::Gradient);
    const QImage img = renderCtrl(c);
    // Rows 3 and 36 keep clear of the border at the edges. If the gradient spans all 40 rows, they
    // come to about 250 and 205, which is also why 210 is the upper limit for the lower one.
    EXPECT_GT(qGray(img.pixel(20, 3)), qGray(img.pixel(20, 36)));
    EXPECT_LE(qGray(img.pixel(20, 36)), 210);
}

TEST(BaseCtrlApply, BurstOfWritesCostsOneApplyAndOneLayout)
{
    QWidget window;
    window.resize(300, 200);
    auto *c = new TProbeCtrl(&window);
    c->QV_SetBounds(QRectF(0, 0, 200, 50));
    window.show();
    // Lets the first layout finish and settle before the counts are reset, otherwise the work of
    // showing the window would be counted with the burst.
    ASSERT_TRUE(QVTest_WaitFor([&] { return c->doResizes >= 1; }));
    basectrlSettle();
    c->resetCounts();

    CQVCtrl_Frame_Props *f = c->QV_Frame_Get();
    // Neighbouring steps differ in all three values, so no write repeats the one before it. The
    // last step, i = 19, leaves the fill at "19 0 0" and the spacing at 19 % 5 = 4, and these are
    // the values checked at the end.
    for (int i = 0; i < 20; ++i) {
        f->FuellFarbe_Set(QStringLiteral("%1 0 0").arg(i));
        f->RandFarbe_Set(QStringLiteral("0 0 %1").arg(i));
        f->RandAbstand_Set(i % 5); // a padding change asks for a layout
    }
    // No events have run since the loop, so a count above 0 would mean that a setter applies at
    // once.
    EXPECT_EQ(c->frameApplies, 0); // writes only mark
    ASSERT_TRUE(QVTest_WaitFor([&] { return c->doResizes >= 1; }));
    // Waits on after the first layout so that a second pass or layout would still arrive in time
    // to be counted.
    basectrlSettle(80);
    EXPECT_EQ(c->frameApplies, 1);
    EXPECT_EQ(c->doResizes, 1);
    EXPECT_EQ(c->QV_Padding().left(), 4.0);
    EXPECT_EQ(c->FrameLook().FillColor, QColor(19, 0, 0));
}

TEST(BaseCtrlApply, InvisibleControlKeepsItsMarksUntilShown)
{
    QWidget window;
    auto *c = new TProbeCtrl(&window);
    // Hidden before the window is shown, as Qt would otherwise show the child together with it.
    c->hide();
    window.show();
    c->QV_Frame_Get()->FuellFarbe_Set(QStringLiteral("1 2 3"));
    // Gives a wrongly scheduled pass time to run. The marks must survive this wait, because they
    // are what brings the change in when the control is shown.
    basectrlSettle(60);
    EXPECT_EQ(c->frameApplies, 0);
    EXPECT_TRUE(c->FQVBase.State.Has(tqvbs_NeedApplyChanges));
    EXPECT_TRUE(c->FQVBase.State.Has(tqvbs_needResize));

    c->show();
    ASSERT_TRUE(QVTest_WaitFor([&] { return c->doResizes >= 1; }));
    EXPECT_EQ(c->frameApplies, 1);
    EXPECT_FALSE(c->FQVBase.State.Has(tqvbs_NeedApplyChanges));
}

TEST(BaseCtrlApply, ChangeInsideTextApplyRepeatsThePassOnce)
{
    TTextProbe c;
    // The first pass applies the frame and then the text, whose step writes the border width and
    // so marks the control again. The repetition applies the frame a second time but leaves the
    // text out, which gives 2 passes, 2 frame steps and 1 text step.
    c.changeFrameInTextApply = true;
    c.QV_ApplyChanges();
    EXPECT_EQ(c.applies, 2);      // the pass and one repetition
    EXPECT_EQ(c.frameApplies, 2); // the frame again in the repetition
    EXPECT_EQ(c.textApplies, 1);
    EXPECT_FALSE(c.FQVBase.State.Has(tqvbs_NeedApplyChanges));
    EXPECT_FALSE(c.FQVBase.State.Has(tqvbs_ApplyChangesAgain));

    // A mark left after the repetition waits for the next pass.
    TTextProbe d;
    // The value step asks again in every pass, so repeating until no mark is left would never end.
    // The pass stops after one repetition, and the last request stays as a mark.
    d.askAgainInValueApply = true;
    d.QV_ApplyChanges();
    EXPECT_EQ(d.applies, 2);
    EXPECT_TRUE(d.FQVBase.State.Has(tqvbs_NeedApplyChanges));
    EXPECT_FALSE(d.FQVBase.State.Has(tqvbs_ApplyChanges));
}

TEST(BaseCtrlApply, PassRestylesToolkitDescendantsAlsoUnderPlainWidgets)
{
    TProbeCtrl root;
    auto *direct = new TProbeCtrl(&root);
    auto *plain = new QWidget(&root);
    // Its parent is a plain QWidget, so the pass has to search through widgets that are not
    // controls to reach it.
    auto *nested = new TProbeCtrl(plain);
    root.QV_ApplyChanges();
    EXPECT_EQ(direct->applies, 1);
    EXPECT_EQ(nested->applies, 1);

    // A focus change of the container: its children follow in the same pass.
    root.QV_SetStyleName(QStringLiteral("Button"));
    direct->QV_SetStyleName(QStringLiteral("Button"));
    // Setting the style names above only marked the controls, so both children still stand at one
    // pass here. The single call on the root must bring each of them to exactly two.
    root.FQVBase.State += tqvbs_focussed;
    root.QV_ApplyChanges();
    EXPECT_EQ(direct->applies, 2);
    EXPECT_EQ(nested->applies, 2);
    EXPECT_EQ(root.FQVBase.StyleZusatz, QStringLiteral("f."));
}

TEST(BaseCtrlApply, StyleNameChangeAsksForAnApplyPass)
{
    CQVCtrl_Base c;
    // Clears the mark every new control starts with. Without this pass the check after the style
    // change would hold even if the change marked nothing.
    c.QV_ApplyChanges();
    EXPECT_FALSE(c.FQVBase.State.Has(tqvbs_NeedApplyChanges));
    c.QV_SetStyleName(QStringLiteral("Box"));
    EXPECT_TRUE(c.FQVBase.State.Has(tqvbs_NeedApplyChanges));
    c.QV_ApplyChanges();
    EXPECT_EQ(c.FrameLook().FillColor, QColor(250, 250, 250));
    EXPECT_EQ(c.QV_Frame_Rand(), 4);
}

TEST(BaseCtrlApply, FaultInAPassLeavesNoPassRunning)
{
    class TFaulty : public CQVCtrl_Base {
    public:
        // Throws in the middle of the pass, after the running mark has been set, so the mark has
        // to be taken back on the way out of an exception too.
        void QV_Frame_ApplyChanges() override { throw EQV_Exception(QStringLiteral("boom")); }
    };
    TFaulty c;
    EXPECT_THROW(c.QV_ApplyChanges(), EQV_Exception);
    EXPECT_FALSE(c.FQVBase.State.Has(tqvbs_ApplyChanges));
}

TEST(BaseCtrlApply, TheVariantIsChosenAgainWhenTheStylesChange)
{
    CQVCtrl_Base c;
    c.QV_SetStyleName(QStringLiteral("Button"));
    c.FQVBase.State += tqvbs_focussed;
    c.QV_ApplyChanges();
    EXPECT_EQ(c.FQVBase.StyleZusatz, QStringLiteral("f."));
    EXPECT_TRUE(c.FQVBase.StyleAktiv);

    // Without styles the control has none; with them back, its variant again.
    QVStyle_Freigeben();
    c.QV_ApplyChanges();
    EXPECT_EQ(c.FQVBase.StyleZusatz, QString());
    QVStyle_Laden(QStringLiteral("STANDARD"));
    // Neither the style name nor the focus bit changed since the first pass, so a variant kept
    // from before must not count as still valid once the styles were reloaded.
    c.QV_ApplyChanges();
    EXPECT_EQ(c.FQVBase.StyleZusatz, QStringLiteral("f."));

    // The focus leaves: the plain variant, also for a second pass.
    c.FQVBase.State -= tqvbs_focussed;
    c.QV_ApplyChanges();
    // The second pass finds nothing new and must arrive at the same plain variant.
    c.QV_ApplyChanges();
    EXPECT_EQ(c.FQVBase.StyleZusatz, QStringLiteral(".."));
    EXPECT_FALSE(c.FQVBase.StyleAktiv);
}

TEST(BaseCtrlApply, InputsAndListsNothingChangedAreLeftOutAndEveryLaterChangeIsShown)
{
    QVFenster_Hoehe_Set(600);
    TProbeCtrl root;
    root.resize(400, 600);
    // Both belong to root, which deletes them when the test ends.
    auto *e = new TCounted<CQVEingabe>(&root);
    auto *a = new TCounted<CQVAuswahl>(&root);
    e->QV_Value_Set(QStringLiteral("eins"));
    a->QV_Data_Set(qvAuswahl_Daten({qvAuswahl_KV("A", "Alpha"), qvAuswahl_KV("B", "Beta")}));
    a->QV_Value_Set(QStringLiteral("A"));
    root.show();
    root.QV_Resize(400, 600);
    // Fixes the starting point: the list shows the text "Alpha" that belongs to its key "A", not
    // the key itself.
    ASSERT_EQ(e->FEdit->text(), QStringLiteral("eins"));
    ASSERT_EQ(a->FQueryButton->QV_Text_Get()->Text_Get(), QStringLiteral("Alpha"));

    // A layout pass with nothing changed does not reach them.
    e->applies = a->applies = 0;
    root.QV_Resize(400, 600);
    EXPECT_EQ(e->applies, 0);
    EXPECT_EQ(a->applies, 0);

    // Whatever changes later is shown by the next pass over the window.
    struct Case {
        const char *what;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    const Case cases[] = {
        {"input value", [&] { e->QV_Value_Set(QStringLiteral("zwei")); },
         [&] { return e->FEdit->text() == QLatin1String("zwei"); }},
        {"input format", [&] { e->QV_Format_Set(QStringLiteral("PASSWORD")); },
         [&] { return e->FEdit->echoMode() == QLineEdit::Password && e->FEdit->text() == QLatin1String("zwei"); }},
        {"list value", [&] { a->QV_Value_Set(QStringLiteral("B")); },
         [&] { return a->FQueryButton->QV_Text_Get()->Text_Get() == QLatin1String("Beta"); }},
        {"list data", [&] { a->QV_Data_Set(qvAuswahl_Daten({qvAuswahl_KV("B", "Bravo")})); },
         [&] { return a->FQueryButton->QV_Text_Get()->Text_Get() == QLatin1String("Bravo"); }},
        {"list display", [&] { a->QV_AnzeigeArt_Set(QStringLiteral("LISTE")); },
         [&] { return a->FAnzeigeCtrl == a->FListView && a->FListView->ItemIndex() == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // The size is the same as before, so the layout alone gives no reason to visit the
        // controls. Only the marks left by the change can bring them into this pass.
        root.QV_Resize(400, 600);
        EXPECT_TRUE(c.shown());
    }
}
