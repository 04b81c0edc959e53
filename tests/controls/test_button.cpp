/*
 * Exercises a button from its value text to its pixels: splitting the markup, passing picture and
 * text on to the child controls, layout, badge, and clicks by mouse and keyboard. The plain tests
 * set a value, run QV_ApplyChanges or QV_Resize and inspect the icon, text and badge children. The
 * click tests need an active window with real focus, because a click is reported only after the
 * edited field has reported its exit. Both reports go into one shared log, so their order can be
 * compared directly.
 */
#include "test_basectrl_support.h"

#include "UQV.Controls.Button.h"
#include "UQV.Controls.Styles.h"
#include "UQV.Controls.Vars.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void mouse(QWidget *w, QEvent::Type type, QPoint at)
{
    // On a release the left button is the cause but no longer held, so the set of held buttons is
    // empty, as in real mouse input.
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the handlers have run when the helper returns; anything they
    // postpone still needs the event loop.
    QApplication::sendEvent(w, &e);
}

void click(QWidget *w, QPoint at)
{
    mouse(w, QEvent::MouseButtonPress, at);
    mouse(w, QEvent::MouseButtonRelease, at);
}

// repeat marks the event as auto-repeat, which is how a held key is told from a new press.
void key(QWidget *w, QEvent::Type type, int k, const QString &text = {}, bool repeat = false)
{
    QKeyEvent e(type, k, Qt::NoModifier, text, repeat);
    QApplication::sendEvent(w, &e);
}

void keyClick(QWidget *w, int k, const QString &text = {})
{
    key(w, QEvent::KeyPress, k, text);
    key(w, QEvent::KeyRelease, k, text);
}

struct Markup {
    bool hatBild;
    const char *bild;
    bool hatBadge;
    int badge;
    const char *text;
};

} // namespace

TEST(ButtonMarkup, Table)
{
    struct Case {
        const char *value;
        Markup expected;
    };
    // Groups in braces are taken only from the front, and the last of each kind wins: {a}{b}x
    // gives picture b and text x. A BADGE group without a number counts as a picture name, {} is a
    // picture with an empty name, and a brace that is never closed stays in the text.
    const Case cases[] = {
        {"{BADGE:3}{IW_QV_BOX_ZU_64}Weiter", {true, "IW_QV_BOX_ZU_64", true, 3, "Weiter"}},
        {"{IW_QV_BOX_ZU_64}{BADGE:12}Weiter", {true, "IW_QV_BOX_ZU_64", true, 12, "Weiter"}},
        {"Weiter", {false, "", false, 0, "Weiter"}},
        {"{}Weiter", {true, "", false, 0, "Weiter"}},
        {"{Weiter", {false, "", false, 0, "{Weiter"}},
        {"{a}{b}x", {true, "b", false, 0, "x"}},
        {"{BADGE:1}{BADGE:7}", {false, "", true, 7, ""}},
        {"{BADGE:x}Text", {true, "BADGE:x", false, 0, "Text"}},
        {"Text {a}", {false, "", false, 0, "Text {a}"}},
        {"{a}{b", {true, "a", false, 0, "{b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const RQVWertMarkup m = QVButton_WertZerlegen(QString::fromLatin1(c.value));
        EXPECT_EQ(m.HatBild, c.expected.hatBild);
        EXPECT_EQ(m.Bild, QString::fromLatin1(c.expected.bild));
        EXPECT_EQ(m.HatBadge, c.expected.hatBadge);
        EXPECT_EQ(m.Badge, c.expected.badge);
        EXPECT_EQ(m.Text, QString::fromLatin1(c.expected.text));
    }
}

TEST(Button, ValueSetsImageAndTextAndLeavesTheBadge)
{
    CQVButton bt;
    bt.SetBadge(QStringLiteral("4"));
    // The badge number in the value is dropped: the badge keeps the 4 set before, and reading the
    // value back gives no BADGE group.
    bt.QV_Value_Set(QStringLiteral("{BADGE:3}{IW_QV_BOX_ZU_64}Weiter"));
    EXPECT_EQ(bt.QV_Bild_Get()->Bild_Get(), QStringLiteral("IW_QV_BOX_ZU_64"));
    EXPECT_EQ(bt.QV_Text_Get()->Text_Get(), QStringLiteral("Weiter"));
    EXPECT_EQ(bt.QV_Value_Get(), QStringLiteral("{IW_QV_BOX_ZU_64}Weiter"));
    EXPECT_EQ(bt.ObjBadge()->QV_Text_Get()->Text_Get(), QStringLiteral("4"));

    bt.QV_Value_Set(QStringLiteral("Weiter"));
    EXPECT_EQ(bt.QV_Bild_Get()->Bild_Get(), QString());
    // The getter writes the braces even without a picture, so setting its result again clears a
    // picture instead of leaving an old one.
    EXPECT_EQ(bt.QV_Value_Get(), QStringLiteral("{}Weiter"));

    bt.QV_Value_Set(QStringLiteral("{Weiter"));
    EXPECT_EQ(bt.QV_Text_Get()->Text_Get(), QStringLiteral("{Weiter"));
}

TEST(Button, ApplyShowsIconAndTextInTheirParts)
{
    CQVButton bt;
    bt.SetName(QStringLiteral("bt"));
    EXPECT_EQ(bt.ObjIcon()->objectName(), QStringLiteral("bt_bild"));
    EXPECT_EQ(bt.ObjText()->objectName(), QStringLiteral("bt_txt"));
    EXPECT_EQ(bt.FQVBase.StyleName, QStringLiteral("Button"));
    EXPECT_EQ(bt.ObjText()->FQVBase.StyleName, QStringLiteral("Button"));
    EXPECT_EQ(bt.QV_Bild_Get()->Ausrichtung_Get(), QStringLiteral("L"));
    EXPECT_TRUE(bt.QV_Bild_Get()->Transparent_Get());
    EXPECT_EQ(bt.focusPolicy(), Qt::ClickFocus);

    bt.QV_Value_Set(QStringLiteral("{IW_QV_BOX_ZU_64}Weiter"));
    // The side is read by the next apply pass, so it has to be set before that call.
    bt.QV_Bild_Get()->Ausrichtung_Set(QStringLiteral("R"));
    bt.QV_ApplyChanges();
    EXPECT_FALSE(bt.ObjIcon()->isHidden());
    EXPECT_EQ(bt.ObjIcon()->QV_Bild_Get()->Bild_Get(), QStringLiteral("IW_QV_BOX_ZU_64"));
    EXPECT_TRUE(bt.BildRechts());
    EXPECT_EQ(bt.ObjText()->QV_ZeichenText(), QStringLiteral("Weiter"));
    // Vertically centred from the style; the limit of 1 puts it at the top.
    EXPECT_EQ(bt.ObjText()->QV_ZeichenAusrichtung() & Qt::AlignVertical_Mask, Qt::AlignVCenter);
    bt.QV_Text_Get()->ZeilenBegrenzung_Set(1);
    bt.QV_ApplyChanges();
    EXPECT_EQ(bt.ObjText()->QV_ZeichenAusrichtung() & Qt::AlignVertical_Mask, Qt::AlignTop);

    // A value without a picture group clears the earlier picture, and the apply pass then hides
    // the icon.
    bt.QV_Value_Set(QStringLiteral("Weiter"));
    bt.QV_ApplyChanges();
    EXPECT_TRUE(bt.ObjIcon()->isHidden());

    // The carrier given to the button stays the caller's.
    auto given = std::make_unique<CQVCtrl_Text_Props>(nullptr);
    given->Text_Set(QStringLiteral("Neu"));
    // The button copies the values into its own carrier; the given one is still owned here and is
    // freed at the end of the test.
    bt.QV_Text_Set(given.get());
    EXPECT_NE(bt.QV_Text_Get(), given.get());
    EXPECT_EQ(bt.QV_Text_Get()->Text_Get(), QStringLiteral("Neu"));
}

TEST(Button, LayoutTable)
{
    QVFenster_Hoehe_Set(0);
    const QString longText = QStringLiteral("Ein sehr langer Beschriftungstext, der ueber viele Zeilen "
                                            "umbrechen muss, damit die Grenze greift, und noch mehr Text "
                                            "dazu, immer weiter, bis es reicht und noch weiter");
    struct Case {
        const char *name;
        // width is the whole button including its frame, and limit is the line limit, where 0
        // means none.
        float width;
        const char *value;
        int limit;
    };
    const Case cases[] = {
        {"40 wide with icon and text: the icon alone", 40, "{IW_QV_BOX_ZU_64}Weiter", 0},
        {"no text: the icon alone", 200, "{IW_QV_BOX_ZU_64}", 0},
        {"limit 1: one line", 200, "{IW_QV_BOX_ZU_64}Weiter", 1},
        {"limit 3: at least two lines and 32", 200, "Weiter", 3},
        {"no limit, a long text: at most 500", 60, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CQVButton bt;
        bt.QV_Value_Set(QString::fromLatin1(c.value));
        // An empty value in the table marks the long-text case; the text is set straight on the
        // carrier, six copies long, to exceed the 500 limit at width 60.
        if (QString::fromLatin1(c.value).isEmpty())
            bt.QV_Text_Get()->Text_Set(longText + longText + longText + longText + longText + longText);
        bt.QV_Text_Get()->ZeilenBegrenzung_Set(c.limit);
        const float h = bt.QV_Resize(c.width, -1);
        const float frame = float(bt.QV_Frame_Rand());
        // The frame takes 2 on each side, 4 in total, which is why the icon's area below starts at
        // 2 and is 4 smaller than the button.
        ASSERT_EQ(frame, 4);
        CQVText *label = bt.ObjText();
        // The reference heights are measured with the button's own label, so they follow its style
        // and font and no fixed pixel number is needed.
        const float oneLine = QU_Ctrl_TextHoehe(label, QStringLiteral("Ajgh"), 100);
        const float twoLines = QU_Ctrl_TextHoehe(label, QStringLiteral("1\n2"), 100);
        // The branch is chosen by the position in the table, so reordering or inserting cases
        // means changing these numbers too. It also needs c to be a reference, as a copy would
        // have an address outside the array.
        switch (&c - cases) {
        case 0:
        case 1:
            EXPECT_TRUE(bt.BildAlleine());
            EXPECT_TRUE(bt.ObjText()->isHidden());
            EXPECT_EQ(bt.ObjIcon()->Align(), TQVAlign::Client);
            EXPECT_EQ(QU_Ctrl_Bounds(bt.ObjIcon()), QRectF(2, 2, c.width - 4, h - 4));
            // The taller of 32 and two text lines wins, plus the frame: with lines of 14 each, 28
            // loses to 32 and the button is 36 high.
            EXPECT_EQ(h, std::max(32.0f, twoLines) + frame);
            break;
        case 2:
            EXPECT_FALSE(bt.BildAlleine());
            EXPECT_EQ(bt.ObjIcon()->Align(), TQVAlign::Left);
            EXPECT_NEAR(h, oneLine + frame, 1.0);
            EXPECT_TRUE(bt.ObjIcon()->ObjImage()->Interpolation());
            break;
        case 3:
            EXPECT_EQ(h, std::max(32.0f, twoLines) + frame);
            break;
        case 4:
            // The 500 limits the content only; with the frame the button is 504 high.
            EXPECT_EQ(h, 500 + frame);
            break;
        }
    }
}

TEST(Button, SetBadgeTable)
{
    struct Case {
        const char *value;
        bool shown;
        const char *text;
    };
    // Above 9 the badge reads 9+, so 12 becomes 9+ and 9 stays. Zero, empty and unreadable values
    // hide it, while a negative number is shown as it is.
    const Case cases[] = {{"12", true, "9+"}, {"9", true, "9"}, {"0", false, ""},
                          {"", false, ""},    {"abc", false, ""}, {"-2", true, "-2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        CQVButton bt;
        bt.SetBadge(QString::fromLatin1(c.value));
        EXPECT_EQ(!bt.ObjBadge()->isHidden(), c.shown);
        if (c.shown) {
            EXPECT_EQ(bt.ObjBadge()->QV_Text_Get()->Text_Get(), QString::fromLatin1(c.text));
            const QRectF r = QU_Ctrl_Bounds(bt.ObjBadge());
            EXPECT_EQ(r.topLeft(), QPointF(0, 0));
            EXPECT_EQ(r.width(), r.height()); // square
            EXPECT_EQ(bt.ObjBadge()->parentWidget(), &bt);
            EXPECT_EQ(bt.ObjBadge()->FQVBase.StyleName, QStringLiteral("Badge"));
        }
    }
}

namespace {

// A window with an edited field and a button, the field reporting its exit
// through the send hook like an element does.
class TFeld : public CQVCtrl_Base {
public:
    explicit TFeld(QWidget *owner, std::vector<QString> *log) : CQVCtrl_Base(owner), m_log(log)
    {
        edit = new QLineEdit(this);
        QV_AddChild(edit);
    }
    // The text is read at the moment of the exit, so the entry proves which content the field had
    // when it reported.
    void QV_DoExit(QObject *) override { m_log->push_back(QStringLiteral("EXIT ") + edit->text()); }
    QLineEdit *edit;

private:
    std::vector<QString> *m_log;
};

class ButtonClickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win.resize(400, 300);
        feld = new TFeld(&win, &log);
        feld->QV_SetBounds(QRectF(10, 10, 200, 30));
        feld->edit->resize(200, 30);
        bt = new CQVButton(&win);
        bt->QV_SetBounds(QRectF(10, 100, 120, 40));
        bt->QV_Value_Set(QStringLiteral("Senden"));
        bt->FOnButtonClick = [this](CQVButton *) { log.push_back(QStringLiteral("CLICK")); };
        // Focus changes need an active window; if activation fails, the fatal assertion in SetUp
        // keeps the test body from running.
        ASSERT_TRUE(basectrlActivate(win));
    }

    QWidget win;
    std::vector<QString> log;
    TFeld *feld = nullptr;
    CQVButton *bt = nullptr;
};

} // namespace

TEST_F(ButtonClickTest, AClickComesAfterTheExitOfTheEditedField)
{
    for (bool delayed : {false, true}) {
        SCOPED_TRACE(delayed ? "field reports its exit later" : "field reports at once");
        log.clear();
        // With the flag set, the field reports its exit later, and the click has to wait for it
        // all the same.
        feld->FQVFocus.NeedExitDelay = delayed;
        feld->edit->setFocus();
        // Focus may arrive through the event loop, so the test waits for it and does not assume
        // it.
        ASSERT_TRUE(QVTest_WaitFor([&] { return feld->edit->hasFocus(); }));
        EXPECT_FALSE(bt->hasFocus());
        basectrlSettle();
        // Each round types a different text, so an exit entry left over from the other round could
        // not pass for this one.
        feld->edit->setText(delayed ? QStringLiteral("b") : QStringLiteral("a"));
        // The press itself moves no focus here: the click does.
        click(bt, QPoint(60, 20));
        // The pause runs the event loop long enough for a delayed exit and the click that follows
        // it.
        basectrlSettle(120);
        const std::vector<QString> expected{QStringLiteral("EXIT ") + feld->edit->text(), QStringLiteral("CLICK")};
        EXPECT_EQ(log, expected);
        EXPECT_TRUE(bt->hasFocus());
    }
}

TEST_F(ButtonClickTest, SpaceClicksOnReleaseOnlyAndOnce)
{
    bt->setFocus();
    ASSERT_TRUE(QVTest_WaitFor([&] { return bt->hasFocus(); }));
    log.clear();
    key(bt, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(log.empty());
    // Held down: the repeats come as release and press pairs.
    for (int i = 0; i < 3; ++i) {
        // Neither half of a repeat pair may click; otherwise holding the key for three repeats
        // would log three clicks.
        key(bt, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "), true);
        key(bt, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "), true);
    }
    EXPECT_TRUE(log.empty());
    // Only this release, which is no repeat, ends the press and clicks once.
    key(bt, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(log, std::vector<QString>{QStringLiteral("CLICK")});
    keyClick(bt, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(log.size(), 2u);

    // Other keys go to the key events.
    std::vector<int> downs;
    bt->FOnButtonKeyDown = [&](QObject *, int &k, QChar &, Qt::KeyboardModifiers) { downs.push_back(k); };
    // The letter reaches the key hook through its press and adds no click: the log still holds the
    // two from Space and Return.
    keyClick(bt, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(downs, std::vector<int>{Qt::Key_A});
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ButtonClickTest, APressThatScrolledIsNoClick)
{
    bt->setFocus();
    ASSERT_TRUE(QVTest_WaitFor([&] { return bt->hasFocus(); }));
    log.clear();
    mouse(bt, QEvent::MouseButtonPress, QPoint(60, 20));
    bt->QV_SetPosition(QPointF(10, 80)); // the content scrolled under the pointer
    // The point inside the button is the same as at the press, but the button moved up by 20, so
    // in the window it went from 120 to 100. Comparing local positions alone would miss the
    // scroll.
    mouse(bt, QEvent::MouseButtonRelease, QPoint(60, 20));
    EXPECT_TRUE(log.empty());
    // The dropped click must leave no state behind: the next full press and release counts again.
    click(bt, QPoint(60, 20));
    EXPECT_EQ(log, std::vector<QString>{QStringLiteral("CLICK")});
}

TEST(Badge, BitmapPixels)
{
    const QColor fuell(220, 20, 20);
    const QColor rand(255, 255, 255);
    // The badge is a square whose side follows from the text height, so the sample points are
    // given relative to it and hold for different fonts.
    const int side = int(QU_TextHoeheMin(QStringLiteral("5"))) + 1;

    QImage empty;
    // A null image is replaced by one of 32 x 32, so the caller needs no picture of its own.
    QV_Badge_ZeichneBitmap(&empty, 5);
    ASSERT_EQ(empty.size(), QSize(32, 32));
    // Without a picture the badge stands alone, on no tile.
    EXPECT_EQ(qAlpha(empty.pixel(31, 31)), 0);
    EXPECT_EQ(empty.pixelColor(side - 3, 2), fuell);
    EXPECT_EQ(empty.pixelColor(side / 2, 0), rand);
    EXPECT_EQ(qAlpha(empty.pixel(side + 2, 2)), 0);

    QImage big(64, 64, QImage::Format_ARGB32);
    // A new QImage has undefined content, so without this fill the transparency checks below would
    // mean nothing.
    big.fill(Qt::transparent);
    QV_Badge_ZeichneBitmap(&big, 12);
    // At 64 pixels the badge is drawn at twice the scale of the 32-pixel picture, so the side and
    // the distances of the sample points double as well; 12 is measured as its shown text 9+.
    const int side2 = 2 * (int(QU_TextHoeheMin(QStringLiteral("9+"))) + 1);
    EXPECT_EQ(big.pixelColor(side2 - 4, 4), fuell);
    EXPECT_EQ(qAlpha(big.pixel(side2 + 2, 4)), 0);
    EXPECT_EQ(qAlpha(big.pixel(side2 - 4, side2 + 2)), 0);
}
