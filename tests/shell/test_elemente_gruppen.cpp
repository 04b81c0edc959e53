/*
 * Checks how the container elements (group boxes, vertical groups, element groups, grids,
 * coordinate layouts) size themselves, report toggles and take in the elements created after them.
 * A string list describes each element and goes with the window w to its constructor; no parent is
 * passed, so the order of the constructor calls decides the nesting. Size checks set the shared
 * layout values first and then call QV_PreResize, which works from them. Elements are looked up
 * under the window name, an underscore and their own name, as in "W_g1".
 */
#include "QVElementTest.h"

#include "UQV.Controls.Vars.h"
#include "UQV.Utils.h"

#include "QVTestWait.h"

#include <gtest/gtest.h>

namespace {

// Ends each field of the expected toggle message, the last one included: the name, FELD, the
// state, FELD.
const QChar FELD(2);

// Window, kind and name take positions [0] to [2], so rest starts at [3]. For a GRUPPEBOX with
// {"", "Kopf", "1"} the options are [3], the header [4] and the open state [5].
QStringList beschr(const QString &art, const QString &name, QStringList rest)
{
    QStringList d{QStringLiteral("W"), art, name};
    return d + rest;
}

// Gives nine entries, [0] to [8], with the name used again as the text at [3]. A TEXT description
// with only eight is rejected for reading index 8.
QStringList text(const QString &name)
{
    return beschr(QStringLiteral("TEXT"), name, {name, "", "", "", "", ""});
}

// Is inner placed somewhere inside outer.
bool liegtIn(const QWidget *inner, const QWidget *outer)
{
    // True at any depth, so a match does not prove a direct child. A widget does not count as
    // lying in itself, and outer must not be null.
    return outer->isAncestorOf(inner);
}

struct ElementGruppen : QVElementFenster {
    // The layout values the rules read: n standard elements of width 300 per row.
    void proZeile(int n)
    {
        // These values are set through free functions, not on the window, so they must be in place
        // before the QV_PreResize call that is to use them.
        QVCtrl_ProZeile_Set(n);
        QVCtrl_StdBreite_Set(300);
    }
};

} // namespace

// The width rules for every relation of ObjBreite a to N, with Std 300, gap
// 10, 700 available and 77 given: w(1) = 300, w(2) = 610, w(3) = 920, w(4) = 1230.
TEST(ElementBreite, WidthRulesTable)
{
    // N is the number of standard elements per row and a is ObjBreite; the floats are the widths
    // expected from the three rules.
    struct Fall {
        int N, a;
        float gruppeBox, kleiner, gridBox;
    };
    // With a = 0, GruppeBox takes the available 700 and the others keep the given 77. From a = N
    // on, GruppeBox takes 700; below that it takes w(a). Kleiner counts at most N elements and
    // stops at 700, so N=1, a=2 gives w(1) = 300. GridBox takes 700 at a = N and otherwise the
    // smaller of w(a) and 700, so the same row gives 610.
    const Fall faelle[] = {
        {1, 0, 700, 77, 77},   {1, 1, 700, 300, 700}, {1, 2, 700, 300, 610}, {2, 0, 700, 77, 77},
        {2, 1, 300, 300, 300}, {2, 2, 700, 610, 700}, {2, 3, 700, 610, 700}, {3, 0, 700, 77, 77},
        {3, 1, 300, 300, 300}, {3, 2, 610, 610, 610}, {3, 3, 700, 700, 700}, {3, 4, 700, 700, 700},
    };
    for (const Fall &c : faelle) {
        SCOPED_TRACE(testing::Message() << "N=" << c.N << " a=" << c.a);
        EXPECT_FLOAT_EQ(QVDef_RegelBreite(TQVDefBreitenRegel::GruppeBox, c.a, c.N, 300, 10, 700, 77),
                        c.gruppeBox);
        EXPECT_FLOAT_EQ(QVDef_RegelBreite(TQVDefBreitenRegel::Kleiner, c.a, c.N, 300, 10, 700, 77),
                        c.kleiner);
        EXPECT_FLOAT_EQ(QVDef_RegelBreite(TQVDefBreitenRegel::GridBox, c.a, c.N, 300, 10, 700, 77),
                        c.gridBox);
    }
    // Gaps lie only between elements: 3 * 300 + 2 * 10 = 920.
    EXPECT_FLOAT_EQ(QVDef_Breite(3, 300, 10), 920);
}

// A box whose header is hidden is open whatever [5] says, so its content can
// be reached; "**CONTAINER**" also has no frame. The following elements go
// into the box.
TEST_F(ElementGruppen, HeaderlessBoxesAreOpen)
{
    struct Fall {
        QString kopf, offen, zustand;
        bool knopf, rahmen;
    };
    const Fall faelle[] = {
        {"**CONTAINER**", "0", "1", false, false},
        {"**NO_BUTTON**", "0", "1", false, true},
        {"Kopf", "0", "0", true, true},
        {"Kopf", "", "1", true, true},
    };
    int lfd = 0;
    for (const Fall &c : faelle) {
        // The names run from g1 to g4 in table order; the lookups after the loop rely on g1 being
        // the container and g3 the closed box.
        const QString name = QStringLiteral("g%1").arg(++lfd);
        auto *g = new QV_GruppeBox(w, beschr("GRUPPEBOX", name, {"", c.kopf, c.offen}));
        auto *t = new QV_Text(w, text(name + QStringLiteral("t")));
        SCOPED_TRACE(c.kopf.toStdString() + " " + c.offen.toStdString());
        EXPECT_EQ(g->QV_Value_Get(), c.zustand);
        EXPECT_EQ(g->KlappButton()->isHidden(), !c.knopf);
        // With rahmen false the border colour must be NONE; with rahmen true the comparison
        // accepts any colour.
        EXPECT_EQ(g->QV_Frame_Get()->RandFarbe_Get() != QLatin1String("NONE") || c.rahmen, c.rahmen);
        EXPECT_TRUE(liegtIn(t, g->Content()));
    }
    zeigen();
    auto *container = qobject_cast<QV_GruppeBox *>(f.oc->GetObjektByName(QStringLiteral("W_g1"), w));
    ASSERT_NE(container, nullptr);
    EXPECT_FALSE(container->Content()->isHidden());
    EXPECT_TRUE(qobject_cast<QV_GruppeBox *>(f.oc->GetObjektByName(QStringLiteral("W_g3"), w))
                    ->Content()
                    ->isHidden());
}

// OBJBREITE=2;NO_SPACE; with three elements per row: two standard widths and
// one gap, no gaps inside; with two per row: the whole width, two per row.
// Without its semicolon NO_SPACE does nothing.
TEST_F(ElementGruppen, GroupBoxWidthAndSpacing)
{
    auto *g = new QV_GruppeBox(w, beschr("GRUPPEBOX", "g", {"OBJBREITE=2;NO_SPACE;", "Kopf", "1"}));
    auto *h = new QV_GruppeBox(w, beschr("GRUPPEBOX", "h", {"OBJBREITE=1;NO_SPACE", "Kopf", "1"}));
    zeigen();
    // The window's own flow supplies the default gaps, which h has to keep.
    const RQVFlowRegeln vorgabe = w->ContentFlow()->FlowLayout()->Regeln;
    EXPECT_EQ(g->ContentFlow()->FlowLayout()->Regeln.HorizontalGap, 0);
    EXPECT_EQ(g->ContentFlow()->FlowLayout()->Regeln.VerticalGap, 0);
    EXPECT_EQ(h->ContentFlow()->FlowLayout()->Regeln.HorizontalGap, vorgabe.HorizontalGap);
    EXPECT_EQ(g->ObjBreite, 2);
    proZeile(3);
    g->QV_PreResize();
    // Two of three per row stay below a full row, so the width is w(2); with a gap of 10 that is
    // 610.
    EXPECT_FLOAT_EQ(g->FQVBase.ResizeBreite, 2 * 300 + QVFlow_HGap());
    EXPECT_EQ(g->ContentFlow()->AnzCtrlsProZeile, 2);
    proZeile(2);
    g->QV_PreResize();
    // Now ObjBreite equals the number per row, so the box takes the available width instead of
    // w(2).
    EXPECT_FLOAT_EQ(g->FQVBase.ResizeBreite, QU_Ctrl_VerfuegbareBreite(g, 0));
    EXPECT_EQ(g->ContentFlow()->AnzCtrlsProZeile, 2);
}

// A vertical box sits inside an open group box and takes the next elements;
// a new group box closes both.
TEST_F(ElementGruppen, NestingOfBoxesAndGroups)
{
    auto *g = new QV_GruppeBox(w, beschr("GRUPPEBOX", "g", {"", "Aussen", "1"}));
    auto *v = new QV_VertGruppeBox(w, beschr("VERTGRUPPEBOX", "v", {"NO_SPACE;", "Innen", "1"}));
    auto *t1 = new QV_Text(w, text("t1"));
    // Starting an element group closes the open vertical box but not the group box around it, so e
    // lands beside v in g. Its [3] is the column count, and it starts with one row.
    auto *e = new QV_ElGruppe(w, beschr("ELEMENTGRUPPE", "e", {"3", "", "BORDER;MAXBREITE;OBJBREITE=2"}));
    auto *t2 = new QV_Text(w, text("t2"));
    auto *g2 = new QV_GruppeBox(w, beschr("GRUPPEBOX", "g2", {"", "Zweite", "1"}));
    auto *vg = new QV_VertGruppe(w, beschr("VERTGRUPPE", "vg", {"NO_SPACE;"}));
    auto *t3 = new QV_Text(w, text("t3"));
    EXPECT_TRUE(liegtIn(v, g->Content()));
    EXPECT_TRUE(liegtIn(t1, v->Content()));
    EXPECT_EQ(v->ContentVert()->VerticalCap, 0);
    EXPECT_TRUE(liegtIn(e, g->Content()));
    EXPECT_TRUE(liegtIn(t2, e));
    EXPECT_EQ(e->AnzRows(), 1);
    EXPECT_EQ(e->AnzColumns(), 3);
    EXPECT_TRUE(e->MaxBreite);
    EXPECT_EQ(e->ObjBreite, 2);
    EXPECT_EQ(e->QV_Frame_Get()->RandFarbe_Get(), QStringLiteral("000 000 000"));
    EXPECT_FALSE(liegtIn(g2, g));
    EXPECT_TRUE(liegtIn(vg, g2->Content()));
    EXPECT_TRUE(liegtIn(t3, vg));
    EXPECT_EQ(vg->VerticalCap, 0);
    EXPECT_FLOAT_EQ(float(vg->QV_Bounds().width()), 100);
    zeigen();
}

// Opening and closing a group box reports its name and the new state.
TEST_F(ElementGruppen, ToggleReachesTheServer)
{
    QVShellSitzung s;
    auto *g = new QV_GruppeBox(w, beschr("GRUPPEBOX", "g", {"", "Kopf", "1"}));
    // The box starts open, so the first click must report 0 and the second 1. Both expectations
    // are queued before the connection is made.
    s.srv.Expect(qvTest_OC(QStringLiteral("W_g") + FELD + QStringLiteral("0") + FELD)).Send(qvTest_OCAck());
    s.srv.Expect(qvTest_OC(QStringLiteral("W_g") + FELD + QStringLiteral("1") + FELD)).Send(qvTest_OCAck());
    ASSERT_TRUE(s.verbinden());
    zeigen();
    g->KlappButton()->BTOnClick(true);
    // The content hides at once, without waiting for the server's acknowledgement.
    EXPECT_TRUE(g->Content()->isHidden());
    // Waits until the outgoing commands have drained, so the first toggle is finished before the
    // second click sends its own.
    ASSERT_TRUE(QVTest_WaitFor([&] { return f.oc->OC_Anzahl() == 0; }, 8000));
    g->KlappButton()->BTOnClick(true);
    ASSERT_TRUE(QVTest_WaitFor([&] { return f.oc->OC_Anzahl() == 0; }, 8000));
    EXPECT_TRUE(s.srv.WaitDone(2000));
    EXPECT_EQ(s.srv.Errors(), QStringList());
}

// Grid dimensions and heights; counts that are no numbers or too many cells raise.
TEST_F(ElementGruppen, GridsAndGridBoxes)
{
    // Read before the grid exists, because creating the grid takes the next tab position.
    const int tab = w->TabOrder;
    auto *grid = new QV_Grid(
        w, beschr("GRID", "grid", {"", "ROWS=10;COLUMNS=4;FIXROWS=1;TABDOWN;OHNE_RAND;OBJHOEHE=50"}));
    auto *t = new QV_Text(w, text("zelle"));
    EXPECT_EQ(grid->AnzRows(), 10);
    EXPECT_EQ(grid->AnzColumns(), 4);
    EXPECT_EQ(grid->AnzFixZeilen(), 1);
    EXPECT_TRUE(grid->TabDown());
    EXPECT_EQ(grid->TabOrder, tab + 1);
    EXPECT_EQ(grid->QV_Frame_Get()->RandFarbe_Get(), QStringLiteral("NONE"));
    EXPECT_TRUE(liegtIn(t, grid));
    QVFenster_Hoehe_Set(732);
    grid->QV_PreResize();
    // OBJHOEHE is a percentage of the window height: 50 % of 732 is 366.
    EXPECT_FLOAT_EQ(grid->GridHoehe(), 366);

    // A grid box carries its grid options at [6], after the header at [4]; a plain grid has them
    // at [4].
    auto *box = new QV_GridBox(
        w, beschr("GRIDBOX", "box", {"1", "Tabelle", "", "ROWS=3;COLUMNS=2;OHNE_RAND;OBJBREITE=3"}));
    EXPECT_EQ(box->Grid()->AnzRows(), 3);
    EXPECT_EQ(box->Grid()->QV_Frame_Get()->RandFarbe_Get(), QStringLiteral("NONE"));
    EXPECT_EQ(box->QV_Text_Get()->Text_Get(), QStringLiteral("Tabelle"));
    auto *t2 = new QV_Text(w, text("zelle2"));
    EXPECT_TRUE(liegtIn(t2, box->Grid()));
    zeigen();
    proZeile(3);
    QVFenster_Hoehe_Set(732);
    box->QV_PreResize();
    EXPECT_FLOAT_EQ(box->FQVBase.ResizeBreite, QU_Ctrl_VerfuegbareBreite(box, 0));
    // Without OBJHOEHE the box takes the full window height. Its width is the available one
    // because OBJBREITE=3 matches three per row.
    EXPECT_FLOAT_EQ(box->FQVBase.ResizeHoehe, 732);

    EXPECT_THROW(new QV_ElGruppe(w, beschr("ELEMENTGRUPPE", "x", {"drei", "", ""})), std::invalid_argument);
    EXPECT_THROW(new QV_Grid(w, beschr("GRID", "y", {"", "ROWS=abc;COLUMNS=2"})), std::invalid_argument);
    // 200 * 200 asks for 40000 cells; the element group below asks for 20000 columns in its single
    // row.
    EXPECT_THROW(new QV_Grid(w, beschr("GRID", "z", {"", "ROWS=200;COLUMNS=200"})), std::exception);
    EXPECT_THROW(new QV_ElGruppe(w, beschr("ELEMENTGRUPPE", "u", {"20000", "", ""})), std::exception);
    // This list ends at [5], so reading the grid options at [6] is out of range.
    EXPECT_THROW(new QV_GridBox(w, beschr("GRIDBOX", "v", {"1", "Kopf", ""})), std::out_of_range);
    // A constructor that throws must not leave its name registered with the window.
    EXPECT_EQ(f.oc->GetObjektByName(QStringLiteral("W_z"), w), nullptr);
}

// Coordinates are read with a point as decimal separator, whatever the locale;
// an unreadable one is 1.
TEST_F(ElementGruppen, CoordinateLayout)
{
    for (const bool deutsch : {false, true}) {
        QU_InitLocale(deutsch ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        // The four values are x, y, width and height. "abc" and "x" cannot be read, so y and
        // height become 1, while "12.5" must stay 12.5 under the German locale, whose decimal
        // separator is a comma.
        auto *k =
            new QV_KoordLayout(w, beschr("KOORD_LAYOUT", deutsch ? "k2" : "k1", {"12.5", "abc", "100", "x"}));
        EXPECT_DOUBLE_EQ(k->Koord().x(), 12.5);
        EXPECT_DOUBLE_EQ(k->Koord().y(), 1);
        EXPECT_DOUBLE_EQ(k->Koord().width(), 100);
        EXPECT_DOUBLE_EQ(k->Koord().height(), 1);
        // Created without a parent: AddChild makes k the parent, and with it the owner, and
        // stretches the child over k's whole area.
        auto *kind = new QWidget();
        k->AddChild(kind);
        EXPECT_EQ(kind->parentWidget(), k);
        EXPECT_EQ(kind->geometry(), k->rect());
    }
    QU_InitLocale(QLocale());
}
