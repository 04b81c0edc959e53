/*
 * Checks the property carriers that hold a control's frame, text, picture and tooltip values,
 * along with the shared variables and data lists around them. A setter that changes a value marks
 * its carrier and, if it was not marked before, asks the owning control for an apply pass. Fake
 * controls count those requests, so the tests can tell a mark from a request. Property words and
 * format letters are parsed into the same carriers. The send hook, the export default and the
 * window values are process-wide, and some tests use them from a second thread.
 */
#include "UQV.Controls.Interfaces.h"
#include "UQV.Controls.Vars.h"

#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A control that counts the apply requests of its carriers.
class FakeCtrl : public IQVCtrl_Base {
public:
    // Only this counter matters; the other overrides are empty because the interface demands them.
    int needApply = 0;
    void QV_AddChild(QObject *) override {}
    float QV_Resize(float, float) override { return 0; }
    void QV_NeedApplyChanges() override { ++needApply; }
    void QV_NeedResize() override {}
    void QV_ResizeNow(bool) override {}
    void QV_ApplyChanges() override {}
    void QV_SetStyleName(const QString &) override {}
};

class FakeWidgetCtrl : public QWidget, public FakeCtrl, public IQVCtrl_ScrollBounds {
public:
    SQVScrollBounds GetScrollBounds() override { return {tqvsb_top}; }
};

// It implements the scrolling interface without naming IQVCtrl_ScrollBounds itself, so a lookup of
// the bounds interface has to succeed through IQVCtrl_Scroll.
class FakeScrollCtrl : public QWidget, public FakeCtrl, public IQVCtrl_Scroll {
public:
    SQVScrollBounds GetScrollBounds() override { return {tqvsb_bottom, tqvsb_right}; }
    void ScrollToStart() override {}
    void ScrollToTop() override {}
    float GetContentWidth() override { return 0; }
};

// The text carrier turns this character into a line feed and drops it at the end of a text, as the
// cleaning test below shows.
const QString LF_SERVER = QString(QChar(0x008A));

} // namespace

TEST(CtrlInterfaces, SetsAreOneByteWithTheMemberBits)
{
    static_assert(sizeof(SQVBaseStates) == 1);
    RQVCtrl_Base base;
    // A new control starts with both requests pending, so its first pass applies and lays out
    // without being asked.
    EXPECT_EQ(base.State.Bits(), (1u << tqvbs_NeedApplyChanges) | (1u << tqvbs_needResize));
    base.State += tqvbs_hovered;
    base.State -= tqvbs_NeedApplyChanges;
    // Taking out the apply bit and adding hovered leaves hovered and needResize, bits 6 and 3,
    // together 64 + 8 = 72.
    EXPECT_EQ(base.State.Bits(), (1u << 6) | (1u << 3));
    EXPECT_TRUE(base.State.Has(tqvbs_hovered));
    EXPECT_FALSE(base.State.Has(tqvbs_focussed));
    EXPECT_EQ(base.StyleName, "Basis");
    EXPECT_TRUE(base.StyleZusatz.isEmpty());
}

TEST(CtrlInterfaces, SupportsAnswersByInterface)
{
    FakeWidgetCtrl plain;
    FakeScrollCtrl scroll;
    EXPECT_NE(QVCtrl_Supports<IQVCtrl_Base>(&plain), nullptr);
    EXPECT_EQ(QVCtrl_Supports<IQVCtrl_Text>(&plain), nullptr);
    EXPECT_EQ(QVCtrl_Supports<IQVCtrl_Scroll>(&plain), nullptr);
    EXPECT_EQ(QVCtrl_Supports<IQVCtrl_ScrollBounds>(&plain)->GetScrollBounds(), SQVScrollBounds{tqvsb_top});
    // A scrolling control answers for the bounds through either identity.
    auto *bounds = QVCtrl_Supports<IQVCtrl_ScrollBounds>(&scroll);
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->GetScrollBounds(), QVCtrl_Supports<IQVCtrl_Scroll>(&scroll)->GetScrollBounds());
}

TEST(CtrlInterfaces, SendHookAndRkDefaultAreSharedAcrossThreads)
{
    QString seen;
    // The hook writes into a local variable by reference, so it must be removed before this test
    // ends.
    QVCtrl_SendOnChange_Set([&](QWidget *, const QString &data) { seen = data; });
    EXPECT_TRUE(QVCtrl_SendOnChange_Assigned());
    std::unique_ptr<QThread> t(QThread::create([] {
        QVCtrl_RKExportDefault_Set(true);
        // The hook is taken into a local copy first, so the check and the call use the same
        // function even if another thread replaces the shared one in between.
        if (auto hook = QVCtrl_SendOnChange())
            hook(nullptr, QStringLiteral("x"));
    }));
    t->start();
    // Waiting for the thread's end orders its write before the read of seen below.
    t->wait();
    EXPECT_EQ(seen, "x");
    // A text carrier takes the shared default when it is built, which is why the check needs a new
    // carrier after each switch.
    CQVCtrl_Text_Props text(nullptr);
    EXPECT_TRUE(text.RK_Export);
    QVCtrl_RKExportDefault_Set(false);
    QVCtrl_SendOnChange_Set(nullptr);
    EXPECT_FALSE(QVCtrl_SendOnChange_Assigned());
    EXPECT_FALSE(CQVCtrl_Text_Props(nullptr).RK_Export);
}

TEST(CtrlVars, WindowNamesAreReadAsOnePair)
{
    QVFenster_Namen_Set(QStringLiteral("W1"), QStringLiteral("W2"));
    EXPECT_EQ(QVFenster_Vorher(), "W1");
    EXPECT_EQ(QVFenster_Aktuell(), "W2");
    // Both names are made equal before the writer starts; the pair W1 and W2 from above would
    // otherwise count as a torn read.
    QVFenster_Namen_Set(QStringLiteral("-"), QStringLiteral("-"));
    std::unique_ptr<QThread> t(QThread::create([] {
        // Each write sets two equal names, so a reader that ever sees them differ has caught half
        // of one write and half of another.
        for (int i = 0; i < 200; ++i)
            QVFenster_Namen_Set(QString::number(i), QString::number(i));
    }));
    t->start();
    bool consistent = true;
    while (!t->isFinished()) {
        // Both names come from a single call; two separate getters could straddle a write and
        // differ without any error.
        const RQVFenster_Namen n = QVFenster_Namen();
        if (n.Vorher != n.Aktuell)
            consistent = false;
    }
    t->wait();
    EXPECT_TRUE(consistent);
    QVFenster_Hoehe_Set(612.5f);
    EXPECT_FLOAT_EQ(QVFenster_Hoehe(), 612.5f);
    // Shutdown empties the names, so later readers get empty strings and not the last window.
    QVCtrlVars_Shutdown();
    EXPECT_TRUE(QVFenster_Vorher().isEmpty());
    EXPECT_TRUE(QVFenster_Aktuell().isEmpty());
}

TEST(CtrlCarriers, NewCarrierIsMarkedWithDefaults)
{
    FakeCtrl ctrl;
    CQVCtrl_Frame_Props frame(&ctrl);
    EXPECT_TRUE(frame.Changed_Get());
    // Construction marks the carrier but sends no request; the control does not have to be ready
    // for calls yet.
    EXPECT_EQ(ctrl.needApply, 0);
    // -1 stands for automatic spacing, which differs from an explicit 0.
    EXPECT_EQ(frame.RandAbstand_Get(), -1);
    EXPECT_EQ(frame.Transparenz_Get(), 0);
    EXPECT_TRUE(frame.RandDicke().isEmpty() && frame.RandFarbe_Get().isEmpty() &&
                frame.FuellFarbe_Get().isEmpty());
    CQVCtrl_Text_Props text(&ctrl);
    EXPECT_TRUE(text.Changed_Get());
    EXPECT_EQ(text.ZeilenBegrenzung_Get(), 0);
    EXPECT_FALSE(text.Fett_Get() || text.Kursiv_Get() || text.Unterstrichen_Get());
    CQVCtrl_BildAligned_Props bild(&ctrl);
    EXPECT_TRUE(bild.Changed_Get());
    EXPECT_FALSE(bild.Transparent_Get());
}

TEST(CtrlCarriers, SettersMarkOnlyRealChangesAndAskOnce)
{
    FakeCtrl ctrl;
    CQVCtrl_Frame_Props frame(&ctrl);
    // A new carrier is already marked, and a marked one asks no more, so without this reset the
    // requests below would never be counted.
    frame.Changed_Set(false);

    frame.RandFarbe_Set(QString()); // same value
    EXPECT_FALSE(frame.Changed_Get());
    EXPECT_EQ(ctrl.needApply, 0);

    frame.RandFarbe_Set(QStringLiteral("255 0 0"));
    EXPECT_TRUE(frame.Changed_Get());
    EXPECT_EQ(ctrl.needApply, 1);
    frame.FuellFarbe_Set(QStringLiteral("0 0 0"));
    EXPECT_EQ(ctrl.needApply, 1); // already marked: no second request

    frame.Changed_Set(false);
    // Negative spacing is reduced to -1 before it is compared, so setting -5 over -1 is no change.
    frame.RandAbstand_Set(-5);
    EXPECT_EQ(frame.RandAbstand_Get(), -1);
    EXPECT_FALSE(frame.Changed_Get()); // -5 is stored as the current -1
    // TRANSP is stored as NONE. That differs from the current 0 0 0, so it marks the carrier and
    // makes the second request.
    frame.FuellFarbe_Set(QStringLiteral("TRANSP"));
    EXPECT_EQ(frame.FuellFarbe_Get(), "NONE");
    EXPECT_EQ(ctrl.needApply, 2);

    frame.Changed_Set(false);
    frame.CurrentStyle_Set(QStringLiteral("f."));
    EXPECT_TRUE(frame.Changed_Get());
    EXPECT_EQ(ctrl.needApply, 2); // a style switch inside an apply pass does not ask again
}

TEST(CtrlCarriers, TextIsComparedAfterCleaning)
{
    FakeCtrl ctrl;
    CQVCtrl_Text_Props text(&ctrl);
    // Cleaning comes before the comparison: the inner separator becomes a line feed and the last
    // one is dropped, so setting the cleaned text again is no change.
    text.Text_Set(QStringLiteral("a") + LF_SERVER + QStringLiteral("b") + LF_SERVER);
    EXPECT_EQ(text.Text_Get(), "a\nb");
    text.Changed_Set(false);
    text.Text_Set(QStringLiteral("a\nb"));
    EXPECT_FALSE(text.Changed_Get());

    CQVCtrl_Tooltip_Props tip;
    tip.Text_Set(QStringLiteral("T") + LF_SERVER);
    tip.Hinweis_Set(LF_SERVER + QStringLiteral("H"));
    CQVCtrl_Tooltip_Props copy;
    copy.Assign(&tip);
    EXPECT_EQ(copy.Text_Get(), "T");
    EXPECT_EQ(copy.Hinweis_Get(), "H");
}

TEST(CtrlCarriers, BaseCtrlSetReattachesAndAsksTheNewControl)
{
    FakeCtrl a, b;
    CQVCtrl_Bild_Props bild(&a);
    bild.Changed_Set(false);
    // Attaching the same control again does nothing; only a different one marks the carrier, as
    // the new control has applied none of its values.
    bild.BaseCtrl_Set(&a);
    EXPECT_FALSE(bild.Changed_Get());
    bild.BaseCtrl_Set(&b);
    EXPECT_TRUE(bild.Changed_Get());
    EXPECT_EQ(b.needApply, 1);
    EXPECT_EQ(a.needApply, 0);
}

TEST(CtrlCarriers, CarrierOutlivingItsWidgetDoesNotCallIt)
{
    auto w = std::make_unique<FakeWidgetCtrl>();
    // The carrier keeps no ownership of the control, but it has to notice when the widget is
    // deleted.
    CQVCtrl_Frame_Props frame(w.get());
    frame.Changed_Set(false);
    w.reset();
    EXPECT_EQ(frame.BaseCtrl_Get(), nullptr);
    frame.RandFarbe_Set(QStringLiteral("1 2 3")); // must not touch freed memory (ASan run)
    // The change is still recorded without a control, so it is not lost.
    EXPECT_TRUE(frame.Changed_Get());
}

TEST(CtrlCarriers, AssignCopiesSameKindThroughSetters)
{
    FakeCtrl src, dst;
    CQVCtrl_Frame_Props f1(&src), f2(&dst);
    f1.RandDicke_Set(QStringLiteral("2"));
    f1.RandFarbe_Set(QStringLiteral("1 2 3"));
    f1.RandAbstand_Set(4);
    f1.RandSichtbar_Set(QStringLiteral("OU"));
    f1.FuellFarbe_Set(QStringLiteral("9 9 9"));
    f1.FuellFarbeVerlauf_Set(QStringLiteral("NONE"));
    f1.Transparenz_Set(70);
    // The mark from construction is removed so that the one checked next must come from Assign.
    f2.Changed_Set(false);
    f2.Assign(&f1);
    EXPECT_TRUE(f2.Changed_Get());
    EXPECT_EQ(f2.RandDicke(), "2");
    EXPECT_EQ(f2.RandFarbe_Get(), "1 2 3");
    EXPECT_EQ(f2.RandAbstand_Get(), 4);
    EXPECT_EQ(f2.RandSichtbar(), "OU");
    EXPECT_EQ(f2.FuellFarbe_Get(), "9 9 9");
    EXPECT_EQ(f2.FuellFarbeVerlauf_Get(), "NONE");
    EXPECT_EQ(f2.Transparenz_Get(), 70);
    f2.Changed_Set(false);
    // Copying runs through the comparing setters, so repeating it with equal values causes no new
    // apply pass.
    f2.Assign(&f1); // equal values: no mark
    EXPECT_FALSE(f2.Changed_Get());

    CQVCtrl_Text_Props t1(&src), t2(&dst);
    t1.Text_Set(QStringLiteral("x"));
    t1.ZeilenBegrenzung_Set(3);
    t1.Fett_Set(true);
    // These two are set on the source only to show that they are not copied: the target keeps its
    // own export flag and an empty current style.
    t1.RK_Export = true;
    t1.CurrentStyle_Set(QStringLiteral("f."));
    t2.Assign(&t1);
    EXPECT_EQ(t2.Text_Get(), "x");
    EXPECT_EQ(t2.ZeilenBegrenzung_Get(), 3);
    EXPECT_TRUE(t2.Fett_Get());
    EXPECT_FALSE(t2.RK_Export);
    EXPECT_TRUE(t2.CurrentStyle_Get().isEmpty());

    t2.Changed_Set(false);
    t2.Assign(&f1); // another kind copies nothing
    t2.Assign(nullptr);
    EXPECT_FALSE(t2.Changed_Get());
    EXPECT_EQ(t2.Text_Get(), "x");

    CQVCtrl_BildAligned_Props a1(&src), a2(&dst);
    a1.Bild_Set(QStringLiteral("IMG"));
    a1.Ausrichtung_Set(QStringLiteral("L"));
    a2.Assign(&a1);
    EXPECT_EQ(a2.Bild_Get(), "IMG");
    EXPECT_EQ(a2.Ausrichtung_Get(), "L");
    a2.Changed_Set(false);
    a1.Ausrichtung_Set(QStringLiteral("R"));
    a2.Assign(&a1); // the position is copied without a mark of its own
    EXPECT_EQ(a2.Ausrichtung_Get(), "R");
    EXPECT_FALSE(a2.Changed_Get());
    // The reverse direction of the kinds: a plain picture accepts an aligned one as its source and
    // takes over the picture name.
    CQVCtrl_Bild_Props plain(&dst);
    plain.Assign(&a1); // an aligned image is an image
    EXPECT_EQ(plain.Bild_Get(), "IMG");
}

TEST(CtrlCarriers, FrameHideSwitchesTheFrameOff)
{
    CQVCtrl_Frame_Props frame(nullptr);
    frame.FuellFarbe_Set(QStringLiteral("1 1 1"));
    // Hide sets an explicit spacing of 0, not the automatic -1, so no room is kept for a frame
    // that is not drawn.
    frame.Hide();
    EXPECT_EQ(frame.RandFarbe_Get(), "NONE");
    EXPECT_EQ(frame.RandAbstand_Get(), 0);
    EXPECT_EQ(frame.FuellFarbe_Get(), "NONE");
    EXPECT_EQ(frame.FuellFarbeVerlauf_Get(), "NONE");
}

TEST(CtrlPropWords, FrameWordsIntoCarrier)
{
    struct Case {
        const char *name;
        QString props;
        // With assign_all, words that are absent are reset to empty or 0; without it they leave
        // the carrier's values alone.
        bool assign_all;
        QString randFarbe, randDicke, fuell, verlauf;
        int abstand;
    };
    // Start values of every case: border "1 1 1", thickness "3", fill "2 2 2", gradient "4 4 4", spacing 7.
    const Case cases[] = {
        {"only border colour", "RANDFARBE=255 0 0", false, "255 0 0", "3", "2 2 2", "4 4 4", 7},
        {"only border colour, assign all", "RANDFARBE=255 0 0", true, "255 0 0", "", "", "", 0},
        {"every word",
         "RANDFARBE:0 0 255;RANDDICKE=2.5;HINTERGRUNDFARBE=10 20 30;HINTERGRUNDVERLAUF=NONE;RANDABSTAND=5",
         false, "0 0 255", "2.5", "10 20 30", "NONE", 5},
        {"transparent fill", "HINTERGRUNDFARBE=TRANSP", false, "1 1 1", "3", "NONE", "4 4 4", 7},
        {"negative spacing is automatic", "RANDABSTAND=-5", false, "1 1 1", "3", "2 2 2", "4 4 4", -1},
        {"spacing with decimal point", "RANDABSTAND=2.6", false, "1 1 1", "3", "2 2 2", "4 4 4", 3},
        {"spacing half to even", "RANDABSTAND=2.5", false, "1 1 1", "3", "2 2 2", "4 4 4", 2},
        {"unreadable spacing", "RANDABSTAND=abc", false, "1 1 1", "3", "2 2 2", "4 4 4", 0},
        {"quoted value", "RANDFARBE=\"9 9 9\";X=1", false, "9 9 9", "3", "2 2 2", "4 4 4", 7},
        {"words are case-sensitive", "randfarbe=9 9 9", false, "1 1 1", "3", "2 2 2", "4 4 4", 7},
        {"empty text", "", false, "1 1 1", "3", "2 2 2", "4 4 4", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CQVCtrl_Frame_Props frame(nullptr);
        frame.RandFarbe_Set(QStringLiteral("1 1 1"));
        frame.RandDicke_Set(QStringLiteral("3"));
        frame.FuellFarbe_Set(QStringLiteral("2 2 2"));
        frame.FuellFarbeVerlauf_Set(QStringLiteral("4 4 4"));
        frame.RandAbstand_Set(7);
        // Names may be followed by = or a colon, and quotes round a value are removed. Spacing is
        // rounded half to even, so 2.6 becomes 3 and 2.5 becomes 2, while unreadable spacing
        // becomes 0 and not automatic.
        frame.AssignPropString(c.props, c.assign_all);
        EXPECT_EQ(frame.RandFarbe_Get(), c.randFarbe);
        EXPECT_EQ(frame.RandDicke(), c.randDicke);
        EXPECT_EQ(frame.FuellFarbe_Get(), c.fuell);
        EXPECT_EQ(frame.FuellFarbeVerlauf_Get(), c.verlauf);
        EXPECT_EQ(frame.RandAbstand_Get(), c.abstand);
    }
}

TEST(CtrlPropWords, BorderThicknessReadsServerNumbers)
{
    const struct {
        const char *text;
        // Empty and unreadable texts give a thickness of 1. So does 1e199, which a double can hold
        // but a float cannot.
        float expected;
    } cases[] = {{"", 1}, {"2", 2}, {"1.5", 1.5f}, {"0.5", 0.5f}, {"x", 1}, {"1e199", 1}, {"-1e199", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        CQVCtrl_Frame_Props frame(nullptr);
        frame.RandDicke_Set(QString::fromLatin1(c.text));
        EXPECT_FLOAT_EQ(frame.RandDicke_Zahl(), c.expected);
    }
}

TEST(CtrlPropWords, RightClickWordIsSetOnEveryCall)
{
    RQVCtrl_Base base;
    base.AssignPropString(QStringLiteral("A=1;RKLICK;B"), false);
    EXPECT_TRUE(base.SendRKlickToServer);
    // The flag follows the latest text, so leaving the word out switches it off even without
    // assign_all.
    base.AssignPropString(QStringLiteral("A=1;B"), false);
    EXPECT_FALSE(base.SendRKlickToServer);
    base.AssignPropString(QStringLiteral("RKLICK=J"), true); // a word with a value is not the bare word
    EXPECT_FALSE(base.SendRKlickToServer);
}

TEST(CtrlPropWords, QuickFormatLetters)
{
    struct Case {
        const char *format;
        QString ausrichtung, vert;
        bool fett, kursiv, unter;
    };
    // R wins over C and L wherever it stands, so RBC and LCR both align right, and T wins over M
    // in HTM. Lower-case letters are ignored.
    const Case cases[] = {
        {"RBC", "R", "", true, false, false},  {"b", "", "", false, false, false},
        {"LCR", "R", "", false, false, false}, {"HTM", "", "T", false, false, false},
        {"MH", "", "M", false, false, false},  {"KU", "", "", false, true, true},
        {"", "", "", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        CQVCtrl_Text_Props text(nullptr);
        text.SchnellFormat(QString::fromLatin1(c.format));
        EXPECT_EQ(text.Ausrichtung_Get(), c.ausrichtung);
        EXPECT_EQ(text.VertAusrichtung_Get(), c.vert);
        EXPECT_EQ(text.Fett_Get(), c.fett);
        EXPECT_EQ(text.Kursiv_Get(), c.kursiv);
        EXPECT_EQ(text.Unterstrichen_Get(), c.unter);
    }
    CQVCtrl_Text_Props text(nullptr);
    text.SchnellFormat(QStringLiteral("BCT"));
    // A second format adds to the first: K brings italics, and the bold, centred and top settings
    // of BCT remain.
    text.SchnellFormat(QStringLiteral("K")); // nothing is ever reset
    EXPECT_TRUE(text.Fett_Get());
    EXPECT_TRUE(text.Kursiv_Get());
    EXPECT_EQ(text.Ausrichtung_Get(), "C");
    EXPECT_EQ(text.VertAusrichtung_Get(), "T");
}

TEST(CtrlDataList, DataSetRecognisesKeysAndColumnsInTheHead)
{
    const QString K = QString(QVData_KeyTrenner);
    const QString C = QString(QVData_SpaltenTrenner);
    struct Case {
        const char *name;
        QStringList list;
        bool hasKey, mehrspaltig;
    };
    QStringList late;
    // Twelve plain rows push the only row with separators to position 13, beyond the entries that
    // are looked at, so neither flag is set. This keeps the check short for long lists, at the
    // price that a late key goes unseen.
    for (int i = 0; i < 12; ++i)
        late << QStringLiteral("row%1").arg(i);
    late << QStringLiteral("k") + K + QStringLiteral("v") + C + QStringLiteral("w");
    const Case cases[] = {
        {"plain", {"a", "b"}, false, false},
        {"keyed", {"1" + K + "Eins", "2" + K + "Zwei"}, true, false},
        {"columns", {"a" + C + "b"}, false, true},
        {"key first in entry 13", late, false, false},
        {"empty", {}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RQVCtrl_Data data;
        // Both flags start as true, so a false afterwards shows that DataSet resets them and does
        // not merely add to them.
        data.HasKey = data.Mehrspaltig = true;
        data.DataSet(&c.list);
        ASSERT_TRUE(data.DataList);
        // The cast limits the comparison to the entries, leaving out the separators the list
        // object carries besides.
        EXPECT_EQ(static_cast<const QStringList &>(*data.DataList), c.list);
        EXPECT_EQ(data.HasKey, c.hasKey);
        EXPECT_EQ(data.Mehrspaltig, c.mehrspaltig);
        EXPECT_TRUE(data.Changed);
        EXPECT_EQ(data.DataList->NameValueSeparator, QVData_KeyTrenner);
        EXPECT_EQ(data.DataList->LineBreak, QVData_Trenner);
    }
    RQVCtrl_Data data;
    // A null list still creates an empty list object; only DataFree takes the object away.
    data.DataSet(nullptr);
    EXPECT_TRUE(data.DataList && data.DataList->isEmpty());
    data.DataFree();
    EXPECT_FALSE(data.DataList);
}

TEST(CtrlDataList, GetEntry)
{
    const QString K = QString(QVData_KeyTrenner);
    RQVCtrl_Data keyed;
    const QStringList kl{"1" + K + "Eins", "AB" + K + "Zwei"};
    keyed.DataSet(&kl);
    RQVCtrl_Data plain;
    const QStringList pl{"Rot", "Gruen"};
    plain.DataSet(&pl);
    struct Case {
        const char *name;
        const RQVCtrl_Data *data;
        QString entry;
        int index;
        QString txt;
    };
    // With keys only the key part is searched, and the text after it is returned: AB gives index 1
    // and Zwei, while Eins is not found. Without keys the whole line is compared. An unknown entry
    // gives -1 and a message naming it, but an empty one gives -1 and no text.
    const Case cases[] = {
        {"key found", &keyed, "AB", 1, "Zwei"},
        {"key without regard to case", &keyed, "ab", 1, "Zwei"},
        {"key missing", &keyed, "9", -1, "Unbekannter Eintrag '9'"},
        {"text is not a key", &keyed, "Eins", -1, "Unbekannter Eintrag 'Eins'"},
        {"empty entry", &keyed, "", -1, ""},
        {"line found", &plain, "Gruen", 1, "Gruen"},
        {"line missing", &plain, "Blau", -1, "Unbekannter Eintrag 'Blau'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start with values no case expects, so a path that forgot to write them would
        // show up.
        int index = 42;
        QString txt = QStringLiteral("old");
        c.data->GetEntry(c.entry, index, txt);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(txt, c.txt);
    }
}
