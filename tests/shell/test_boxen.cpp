/*
 * Checks the message box and the layer beneath it: the option grammar, key codes, frame layout,
 * countdown, and the queue that lets one box show at a time. Some tests build a box on the test
 * thread and drive it directly. Others let workers block in QVBox_Meldung() while the test thread
 * clicks or types, then compare the answer each worker received. The last ones take the same path
 * from a server message or with real X11 key events. The active box, keyboard state, test clock
 * and hooks are global, so TearDown() resets what a test has set and expects no box to remain.
 */
#include "QVBoxDriver.h"
#include "QVShellTest.h"

#include "QVException.h"
#include "UQV.Boxes.Message.h"
#include "UQV.Debug.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace {

// The main form on screen, with an input that has the focus before a box comes.
struct BoxForm : ::testing::Test {
    std::unique_ptr<QVShellForm> f;
    // Owned by the form as its child, so it is gone after f.reset() and must not be deleted
    // separately.
    QLineEdit *edit = nullptr;

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        QVMain_SetHooks(hooks);
        f = std::make_unique<QVShellForm>(false);
        edit = new QLineEdit(f->form.get());
        edit->setGeometry(20, 100, 200, 30);
        f->form->show();
        f->form->activateWindow();
        edit->setFocus();
        // Focus arrives through the event loop. It has to be there before a box opens, because the
        // tests check that the box takes it away and gives it back.
        QVTest_WaitFor([&] { return edit->hasFocus(); }, 1000);
    }
    void TearDown() override
    {
        // The test clock refers to a local variable of the test that set it, so it is removed
        // before anything else is torn down.
        QU_Zeitmessung_SetTestUhr(nullptr);
        // The keyboard state is global; left on, it would change the layout of boxes in later
        // tests.
        QVBox_Tastatur_Set(false, 0);
        f.reset();
        QVMain_ClearHooks();
        EXPECT_EQ(QVBox_Anzahl(), 0);
    }
};

// A box whose content needs a given height, for the layout.
class LayoutBox : public CQVBoxOverlayed {
public:
    LayoutBox(const QString &titel, float inhalt, float footer) : CQVBoxOverlayed(titel)
    {
        // The content takes what it needs but never more than it is offered: with inhalt = 100, an
        // offer of 500 becomes 100 and an offer of 60 stays 60.
        FResizeInhalt = [inhalt](float, float &h) { h = std::min(h, inhalt); };
        // The footer has a fixed height whatever is offered. A height of 0 makes the box hide its
        // footer, which LayoutTable relies on.
        FResizeFooter = [footer](float, float &h) { h = footer; };
    }
    // Opens the inherited setting to the tests; call it before ShowBox() so that the first layout
    // already uses it.
    void keepCenter(bool v) { FBoxAlignKeepCenter = v; }
};

// The places in Bt are counted from 1 to 3, and an empty Kennung means that the place has no
// button.
QStringList ids(const RQVBoxOptionen &o)
{
    return {o.Bt[1].Kennung, o.Bt[2].Kennung, o.Bt[3].Kennung};
}

} // namespace

// The option grammar: system flag, time-out, the three places and the default.
TEST(BoxGrammar, Table)
{
    // Marks a place without a caption of its own. It differs from an empty caption, which
    // "CUSTOM:BTN2=;" asks for explicitly.
    const QString y(QChar(0x00FF));
    const struct {
        const char *options;
        // The caller's default counts buttons, while defNachher is a place. YESNO with 2 means the
        // second button, NO, which sits at place 3, so 3 comes out. With CUSTOM it is the BTN
        // number: BTN2 and BTN3 with 2 give place 1, where BTN2 has moved. Values outside the
        // range, such as 7 or -1, become 0.
        int def;
        QStringList ids;
        int defNachher;
        // The flag needs its comma: "SYSTEM," counts at the front and even at the end of the
        // string, but a bare "SYSTEM" is just an unknown option and gives the plain OK box.
        bool system;
        // Read only after a comma, so "TIM=5" alone gives 0. Text that is not a number gives 0,
        // and so does 99999999999, which exceeds a 32-bit int.
        int timeout;
        // Unknown words, lower-case names and CUSTOM without a usable BTN1 to BTN3 all fall back
        // to a single OK at place 2, so a box is never without a button.
        QStringList texte;
    } zeilen[] = {
        {"", 0, {"", "OK", ""}, 2, false, 0, {y, y, y}},
        {"OK", 0, {"", "OK", ""}, 2, false, 0, {y, y, y}},
        {"nonsense", 1, {"", "OK", ""}, 2, false, 0, {y, y, y}},
        {"yesno", 0, {"", "OK", ""}, 2, false, 0, {y, y, y}},
        {"YESNO", 2, {"YES", "", "NO"}, 3, false, 0, {y, y, y}},
        {"YESNO", 1, {"YES", "", "NO"}, 1, false, 0, {y, y, y}},
        {"YESNOCANCEL", 0, {"YES", "NO", "CANCEL"}, 0, false, 0, {y, y, y}},
        {"CANCEL", 0, {"OK", "", "CANCEL"}, 0, false, 0, {y, y, y}},
        {"RETRYCANCEL", 0, {"RETRY", "", "CANCEL"}, 0, false, 0, {y, y, y}},
        {"ABORT",
         0,
         {"ABORT", "RETRY", "IGNORE"},
         0,
         false,
         0,
         {QVSprache_Text(QStringLiteral("CANCEL")), y, y}},
        {"SYSTEM,RETRYCANCEL", 1, {"RETRY", "", "CANCEL"}, 1, true, 0, {y, y, y}},
        {"RETRYCANCELSYSTEM,", 0, {"RETRY", "", "CANCEL"}, 0, true, 0, {y, y, y}},
        {"SYSTEM", 0, {"", "OK", ""}, 2, false, 0, {y, y, y}},
        {"YESNO,TIM=30", 0, {"YES", "", "NO"}, 0, false, 30, {y, y, y}},
        {"SYSTEM,OK,TIM=5", 0, {"", "OK", ""}, 2, true, 5, {y, y, y}},
        {"YESNO,TIM=x", 0, {"YES", "", "NO"}, 0, false, 0, {y, y, y}},
        {"YESNO,TIM=99999999999", 0, {"YES", "", "NO"}, 0, false, 0, {y, y, y}},
        {"TIM=5", 0, {"", "OK", ""}, 2, false, 0, {y, y, y}},
        {"CUSTOM:BTN1=A;BTN3=B;", 0, {"BTN1", "", "BTN3"}, 0, false, 0, {"A", y, "B"}},
        {"CUSTOM:BTN2=A;BTN3=B;", 2, {"BTN2", "", "BTN3"}, 1, false, 0, {"A", y, "B"}},
        {"CUSTOM:BTN2=;", 0, {"", "BTN2", ""}, 0, false, 0, {y, "", y}},
        {"CUSTOM:BTN3=Los|", 0, {"", "BTN3", ""}, 2, false, 0, {y, "Los", y}},
        {"CUSTOM:BTN9=X;foo;", 0, {"", "OK", ""}, 2, false, 0, {y, y, y}},
        {"CUSTOM:", 0, {"", "OK", ""}, 2, false, 0, {y, y, y}},
        {"YESNOCANCEL", 7, {"YES", "NO", "CANCEL"}, 0, false, 0, {y, y, y}},
        {"YESNOCANCEL", -1, {"YES", "NO", "CANCEL"}, 0, false, 0, {y, y, y}},
    };
    for (const auto &z : zeilen) {
        SCOPED_TRACE(std::string(z.options) + " / " + std::to_string(z.def));
        const RQVBoxOptionen o = QVBox_OptionenLesen(QString::fromUtf8(z.options), z.def);
        EXPECT_EQ(ids(o), z.ids);
        EXPECT_EQ(o.Default, z.defNachher);
        EXPECT_EQ(o.System, z.system);
        EXPECT_EQ(o.Timeout, z.timeout);
        EXPECT_EQ((QStringList{o.Bt[1].CustomText, o.Bt[2].CustomText, o.Bt[3].CustomText}), z.texte);
    }
}

// Qt keys become the codes the boxes compare.
TEST(BoxKeyMap, Table)
{
    // A key yields either a code or a character, not both. Escape and Return bring a text along,
    // but it must not show up in ch. Function keys count up from 112 for F1, so F4 is 112 + 3 =
    // 115. Shift yields neither.
    const struct {
        int qt;
        const char *text;
        int code;
        QChar ch;
    } zeilen[] = {
        {Qt::Key_Escape, "\x1b", 27, {}}, {Qt::Key_Cancel, "", 3, {}},     {Qt::Key_F4, "", 115, {}},
        {Qt::Key_Back, "", 137, {}},      {Qt::Key_Left, "", 37, {}},      {Qt::Key_Right, "", 39, {}},
        {Qt::Key_Return, "\r", 13, {}},   {Qt::Key_F1, "", 112, {}},       {Qt::Key_F12, "", 123, {}},
        {Qt::Key_J, "j", 0, QChar('j')},  {Qt::Key_3, "3", 0, QChar('3')}, {Qt::Key_Plus, "+", 0, QChar('+')},
        {Qt::Key_Shift, "", 0, {}},
    };
    for (const auto &z : zeilen) {
        // Fresh for every key, so a character from the row before cannot pass for a result of this
        // one.
        QChar ch;
        EXPECT_EQ(QVKey_Code(z.qt, QString::fromLatin1(z.text), ch), z.code) << z.qt;
        EXPECT_EQ(ch, z.ch) << z.qt;
    }
}

// Keys typed into a shown message box: which answer they give, if any.
TEST_F(BoxForm, MessageBoxKeys)
{
    // Escape and Back take the cancelling button, or the only button there is; YESNO and the
    // custom pair offer neither, so the box stays open. Letters belong to buttons, with several
    // for some: J and Y for YES, C and A for CANCEL. Digits pick custom buttons by their BTN
    // number, so 2 does nothing when only BTN1 and BTN3 exist.
    const struct {
        const char *options;
        Qt::Key key;
        const char *text;
        const char *antwort; // "" = none
    } zeilen[] = {
        {"", Qt::Key_Escape, "\x1b", "OK"},
        {"", Qt::Key_Back, "", "OK"},
        {"CANCEL", Qt::Key_Escape, "\x1b", "CANCEL"},
        {"CANCEL", Qt::Key_C, "c", "CANCEL"},
        {"CANCEL", Qt::Key_A, "a", "CANCEL"},
        {"YESNO", Qt::Key_Escape, "\x1b", ""},
        {"YESNO", Qt::Key_J, "j", "YES"},
        {"YESNO", Qt::Key_Y, "y", "YES"},
        {"YESNO", Qt::Key_N, "n", "NO"},
        {"RETRYCANCEL", Qt::Key_W, "w", "RETRY"},
        {"RETRYCANCEL", Qt::Key_F4, "", "CANCEL"},
        {"CUSTOM:BTN1=A;BTN3=B;", Qt::Key_3, "3", "BTN3"},
        {"CUSTOM:BTN1=A;BTN3=B;", Qt::Key_1, "1", "BTN1"},
        {"CUSTOM:BTN1=A;BTN3=B;", Qt::Key_2, "2", ""},
        {"CUSTOM:BTN1=A;BTN3=B;", Qt::Key_Escape, "\x1b", ""},
    };
    for (const auto &z : zeilen) {
        SCOPED_TRACE(std::string(z.options) + " " + z.text);
        auto box = std::make_unique<CQVMessageBox>("T", "Text", QString::fromLatin1(z.options), 0, QString());
        box->ShowBox();
        // No front end is involved here, so the test makes the box the active one itself before it
        // types.
        ASSERT_TRUE(_QVBox_SetActive(box.get(), box.get()));
        // Must be true for the rows without an answer too, so it does not tell whether the key
        // answered; Antwort() does.
        ASSERT_TRUE(QVBoxDriver::taste(z.key, QString::fromLatin1(z.text)));
        EXPECT_EQ(box->Antwort(), QString::fromLatin1(z.antwort));
        box->DeleteBox();
    }
}

// The arrows move between the buttons and stop at the edges.
TEST_F(BoxForm, ArrowsMoveWithoutWrap)
{
    CQVMessageBox box("T", "Text", "YESNOCANCEL", 1, QString());
    box.ShowBox();
    ASSERT_TRUE(_QVBox_SetActive(&box, &box));
    // Lets events run for a moment before reading, since a focus change may still be on its way.
    // An empty name means that no widget has the focus.
    const auto fokus = [&] {
        QVTest_Pump(30);
        QWidget *w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    };
    EXPECT_TRUE(QVTest_WaitFor([&] { return fokus() == "MessageBox_bt_YES"; }, 2000))
        << fokus().toStdString();
    // Starting on YES, Left has nowhere to go. Right leads to NO and CANCEL, a third Right stays
    // on CANCEL, and Left returns to NO.
    const struct {
        Qt::Key key;
        const char *danach;
    } schritte[] = {{Qt::Key_Left, "MessageBox_bt_YES"},
                    {Qt::Key_Right, "MessageBox_bt_NO"},
                    {Qt::Key_Right, "MessageBox_bt_CANCEL"},
                    {Qt::Key_Right, "MessageBox_bt_CANCEL"},
                    {Qt::Key_Left, "MessageBox_bt_NO"}};
    for (const auto &s : schritte) {
        QVBoxDriver::taste(s.key);
        EXPECT_EQ(fokus(), QString::fromLatin1(s.danach));
    }
    // Moving the focus alone must not answer. Return then gives the focused NO, not the default
    // YES the box was opened with.
    EXPECT_FALSE(box.HatAntwort());
    QVBoxDriver::taste(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(box.Antwort(), QStringLiteral("NO"));
    box.DeleteBox();
}

// Title and text are readable sentences, never markup.
TEST_F(BoxForm, MessageTextsArePlain)
{
    CQVMessageBox box("<b>Titel</b>", "<Error:no_success#copy>", "OK", 0, "!");
    EXPECT_EQ(box.TitelText()->QV_Text_Get()->Text_Get(), QStringLiteral("<b>Titel</b>"));
    QString erwartet = QStringLiteral("<Error:no_success#copy>");
    QVDebug_MarkupToText(erwartet);
    // Guards the test itself: if the conversion left the text unchanged, the comparison below
    // would also accept raw markup.
    EXPECT_NE(erwartet, QStringLiteral("<Error:no_success#copy>"));
    const QString gezeigt = box.MessageObj()->QV_Text_Get()->Text_Get();
    EXPECT_FALSE(gezeigt.isEmpty());
    // The box may show a shortened text, so only the beginning has to agree; the check for a
    // non-empty text keeps an empty prefix from passing.
    EXPECT_TRUE(erwartet.startsWith(gezeigt)) << gezeigt.toStdString();
    EXPECT_EQ(box.TitelIcon()->QV_Bild_Get()->Bild_Get(), QStringLiteral("IP_32_EXCLAMATION"));
}

// Frame size and place on a 1024 x 800 form.
TEST_F(BoxForm, LayoutTable)
{
    // Its upper edge is at 600 on an 800 high form, so the box has to open upwards and end there.
    auto *unten = new QWidget(f->form.get());
    unten->setGeometry(100, 600, 400, 30);
    // Ends at 100 + 30 = 130, where the box begins. Its width of 200 is below the minimum, so the
    // frame becomes 350 wide.
    auto *schmal = new QWidget(f->form.get());
    schmal->setGeometry(300, 100, 200, 30);
    const struct {
        const char *was;
        const char *titel;
        float inhalt, footer;
        QWidget *snap;
        bool tastatur;
        // For the centred rows, x is (1024 - 650) / 2 = 187. With the keyboard up the frame moves
        // to the corner and takes the full width of 1024.
        QRectF rahmen; // -1: not checked
        bool titelZeile, footer_da;
    } zeilen[] = {
        {"centred", "Titel", 100, 32, nullptr, false, {187, -1, 650, -1}, true, true},
        {"no title, no footer", "", 100, 0, nullptr, false, {187, -1, 650, -1}, false, false},
        {"under a control in the lower part: above it",
         "",
         100,
         32,
         unten,
         false,
         {100, -1, 400, -1},
         false,
         true},
        {"narrow control in the upper part: below it, 350 wide",
         "",
         100,
         32,
         schmal,
         false,
         {300, 130, 350, -1},
         false,
         true},
        {"keyboard up", "Titel", 100, 32, nullptr, true, {0, 0, 1024, -1}, true, true},
    };
    for (const auto &z : zeilen) {
        SCOPED_TRACE(z.was);
        // Set before the box is built, and for each row, so that no row inherits the state of
        // another.
        QVBox_Tastatur_Set(z.tastatur, 300);
        LayoutBox box(z.titel, z.inhalt, z.footer);
        box.keepCenter(false);
        if (z.snap)
            box.SetSnapToCtrl(z.snap);
        box.ShowBox();
        const QRectF r = box.Rahmen()->QV_Bounds();
        if (z.rahmen.x() >= 0)
            EXPECT_NEAR(r.x(), z.rahmen.x(), 1);
        if (z.rahmen.y() >= 0)
            EXPECT_NEAR(r.y(), z.rahmen.y(), 1);
        EXPECT_NEAR(r.width(), z.rahmen.width(), 1);
        EXPECT_EQ(!box.TitelZeile()->isHidden(), z.titelZeile);
        EXPECT_EQ(!box.Footer()->isHidden(), z.footer_da);
        // The content keeps a gap of 10 only towards a row that is visible; without title or
        // footer it reaches the edge.
        EXPECT_EQ(box.Inhalt()->QV_Margins().top(), z.titelZeile ? 10 : 0);
        EXPECT_EQ(box.Inhalt()->QV_Margins().bottom(), z.footer_da ? 10 : 0);
        if (z.snap == unten)
            EXPECT_NEAR(r.bottom(), 600, 1);
        if (z.snap)
            EXPECT_TRUE(box.TitelZeile()->isHidden());
        // Half of the form's height of 800. Snapped boxes and boxes above the keyboard are not
        // centred vertically.
        if (!z.snap && !z.tastatur)
            EXPECT_NEAR(r.center().y(), 400, 1);
        // The keyboard takes 300 of the 800, so at most 500 remain for the frame, plus 1 for
        // rounding.
        if (z.tastatur)
            EXPECT_LE(r.height(), 800 - 300 + 1);
        box.DeleteBox();
    }
}

// A control freed while its box is open is skipped: the box centres itself.
TEST_F(BoxForm, SnapTargetFreedWhileOpen)
{
    auto *ctrl = new QWidget(f->form.get());
    ctrl->setGeometry(100, 600, 400, 30);
    LayoutBox box("", 100, 32);
    box.SetSnapToCtrl(ctrl);
    box.ShowBox();
    // The box still holds its reference to the control; the resize that follows forces a new
    // layout, which has to cope with the missing target.
    delete ctrl;
    f->form->resize(1000, 800);
    QVTest_Pump(20);
    // Half of the new width of 1000. The freed control had its centre at 100 + 200 = 300, so a box
    // still using the old place would fail here.
    EXPECT_NEAR(box.Rahmen()->QV_Bounds().center().x(), 500, 1);
    box.DeleteBox();
}

// The countdown counts from the show, changes its line once a second and answers "TIMEOUT".
TEST_F(BoxForm, TimeoutCountsFromShow)
{
    double t = 100;
    QU_Zeitmessung_SetTestUhr([&] { return t; });
    CQVMessageBox box("T", "Text", "OK,TIM=5", 0, QString());
    // 50 seconds pass between construction and show. Counted from construction, the 5 seconds
    // would be over at the first check.
    t = 150; // created long before it is shown
    box.ShowBox();
    QStringList zeilen{box.TimeoutLabel()->text()};
    // Steps of half a second: the tenth reaches 155, exactly 5 seconds after the show. The bound
    // of 10 keeps the loop finite if no answer comes.
    for (int i = 1; i <= 10 && !box.HatAntwort(); ++i) {
        t += 0.5;
        box.Timeout_Check();
        if (zeilen.last() != box.TimeoutLabel()->text())
            zeilen << box.TimeoutLabel()->text();
    }
    EXPECT_EQ(box.Antwort(), QStringLiteral("TIMEOUT"));
    // An earlier answer would have ended the loop at a smaller t. The exact comparison is sound
    // because steps of 0.5 are represented exactly in a double.
    EXPECT_EQ(t, 155);
    // Only changed lines were collected, so two checks within the same second add one entry at
    // most.
    ASSERT_GE(zeilen.size(), 5);
    EXPECT_EQ(zeilen.first(), QStringLiteral("Timeout in ") + QU_DauerText(5, true));
    for (const QString &z : zeilen)
        EXPECT_TRUE(z.startsWith(QStringLiteral("Timeout in "))) << z.toStdString();
    EXPECT_FALSE(box.TimeoutLabel()->isHidden());
    box.DeleteBox();
}

// A front end on the main thread raises and shows nothing.
TEST_F(BoxForm, FrontEndOnMainThreadRaises)
{
    try {
        QVBox_Meldung("T", "x", "OK", 0, QString());
        // Reached only if the call returned instead of raising.
        FAIL() << "no exception";
    } catch (const EQV_Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("QVBox_Meldung darf nicht im Hauptthread ausgeführt werden!"));
    }
    EXPECT_EQ(QVBox_Anzahl(), 0);
    EXPECT_EQ(_QVBox_GetActive(), nullptr);
}

// Click → answer on the worker; the box is gone and the input has its focus back.
TEST_F(BoxForm, ClickAnswersAndFocusReturns)
{
    // Default 2 means the second button, so NO gets the focus. The click on YES below shows that
    // the clicked button decides, not the focused one.
    QVBoxAufruf a([] { return QVBox_Meldung("Frage", "Weiter?", "YESNO", 2, "?"); });
    CQVBox *b = QVBoxDriver::warteAufBox();
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_TRUE(QVBox_Aktiv());
    EXPECT_TRUE(QVTest_WaitFor([] {
        QWidget *w = QApplication::focusWidget();
        return w && w->objectName() == QLatin1String("MessageBox_bt_NO");
    }));
    ASSERT_TRUE(QVBoxDriver::klicke("MessageBox_bt_YES"));
    ASSERT_TRUE(a.warten());
    EXPECT_EQ(a.antwort, QStringLiteral("YES"));
    // The worker can have its answer before the box is deleted, so both the count and the focus of
    // the input are waited for.
    EXPECT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 0; }));
    EXPECT_FALSE(QVBox_Aktiv());
    EXPECT_TRUE(QVTest_WaitFor([&] { return edit->hasFocus(); }));
}

// Two workers: the second box waits invisible until the first is answered and deleted.
TEST_F(BoxForm, SecondBoxWaitsForTheFirst)
{
    QVBoxAufruf a([] { return QVBox_Meldung("A", "a", "OK", 0, QString()); });
    CQVBox *erste = QVBoxDriver::warteAufBox();
    ASSERT_NE(erste, nullptr);
    QVBoxAufruf b([] { return QVBox_Meldung("B", "b", "YESNO", 0, QString()); });
    ASSERT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 2; }));
    // Gives the second box time to appear wrongly before its absence is checked.
    QVTest_Pump(250);
    EXPECT_EQ(QVBoxDriver::warteAufBox(), erste);
    for (CQVBox *x : f->form->findChildren<CQVBox *>())
        if (x != erste)
            EXPECT_FALSE(x->isVisible());
    ASSERT_TRUE(QVBoxDriver::klicke("MessageBox_bt_OK"));
    ASSERT_TRUE(a.warten());
    // Only the second box has a NO button, so this click cannot land in the first one.
    ASSERT_TRUE(QVBoxDriver::klicke("MessageBox_bt_NO"));
    ASSERT_TRUE(b.warten());
    EXPECT_EQ(a.antwort, QStringLiteral("OK"));
    EXPECT_EQ(b.antwort, QStringLiteral("NO"));
}

// A waiting task that is ended answers "!RELEASE!" and its box never shows.
TEST_F(BoxForm, EndedWaitReleasesWithoutShowing)
{
    QVBoxAufruf a([] { return QVBox_Meldung("A", "a", "OK", 0, QString()); });
    ASSERT_NE(QVBoxDriver::warteAufBox(), nullptr);
    QVBoxAufruf b([] { return QVBox_Meldung("B", "b", "YESNO", 0, QString()); });
    // Both boxes must exist before the flag is set; otherwise the task could end before it ever
    // waits in the queue.
    ASSERT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 2; }));
    // Ends the waiting worker only; the box on screen belongs to another one and still takes its
    // click below.
    b.task->SetEndFlag(true);
    ASSERT_TRUE(b.warten());
    EXPECT_EQ(b.antwort, TQVAntwort::Release);
    ASSERT_TRUE(QVBoxDriver::klicke("MessageBox_bt_OK"));
    ASSERT_TRUE(a.warten());
    // With the first box gone it would be the turn of the second, so this pause gives a leftover
    // box the chance to show up.
    QVTest_Pump(200);
    EXPECT_EQ(_QVBox_GetActive(), nullptr);
    EXPECT_EQ(QVBox_Anzahl(), 0);
}

// Session end: boxes that are not system boxes answer "!RELEASE!" (shown or
// waiting); a system box keeps waiting and shows next.
TEST_F(BoxForm, SessionEndReleasesAllButSystemBoxes)
{
    QVBoxAufruf a([] { return QVBox_Meldung("A", "a", "OK", 0, QString()); });
    ASSERT_NE(QVBoxDriver::warteAufBox(), nullptr);
    QVBoxAufruf s([] { return QVBox_Meldung("S", "s", "SYSTEM,RETRYCANCEL", 0, QString()); }, 50);
    // Waiting for each count before the next call starts fixes the order: A is shown, S waits
    // behind it, and B comes last.
    ASSERT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 2; }));
    QVBoxAufruf b([] { return QVBox_Meldung("B", "b", "YESNO", 0, QString()); }, 100);
    ASSERT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 3; }));
    QVBox_SitzungEndet();
    ASSERT_TRUE(a.warten());
    ASSERT_TRUE(b.warten());
    EXPECT_EQ(a.antwort, TQVAntwort::Release);
    EXPECT_EQ(b.antwort, TQVAntwort::Release);
    CQVBox *sys = QVBoxDriver::warteAufBox();
    ASSERT_NE(sys, nullptr);
    EXPECT_TRUE(sys->IsSystemBox());
    // The system box has moved up to the screen, yet its worker is still blocked: ending the
    // session gave it no answer.
    EXPECT_FALSE(s.fertig.load());
    ASSERT_TRUE(QVBoxDriver::klicke("MessageBox_bt_RETRY"));
    ASSERT_TRUE(s.warten());
    EXPECT_EQ(s.antwort, QStringLiteral("RETRY"));
}

// Eight workers at once: each gets its own answer, never two boxes show, none is left.
TEST_F(BoxForm, EightWorkersOneAtATime)
{
    std::vector<std::unique_ptr<QVBoxAufruf>> aufrufe;
    // The lambda runs later on a worker, so i is captured by value; by reference all calls would
    // share the changing counter.
    for (int i = 0; i < 8; ++i)
        aufrufe.push_back(std::make_unique<QVBoxAufruf>([i] {
            return QVBox_Meldung(QString::number(i), "x", "CUSTOM:BTN2=" + QString::number(i) + ";", 0,
                                 QString());
        }));
    // All answers are "BTN2", so the titles have to prove that each of the eight boxes came up
    // exactly once.
    QStringList titel;
    for (int n = 0; n < 8; ++n) {
        CQVBox *b = QVBoxDriver::warteAufBox();
        ASSERT_NE(b, nullptr);
        int sichtbar = 0;
        for (CQVBox *x : f->form->findChildren<CQVBox *>())
            sichtbar += x->isVisible() ? 1 : 0;
        EXPECT_EQ(sichtbar, 1);
        titel << b->TitelText()->QV_Text_Get()->Text_Get();
        ASSERT_TRUE(QVBoxDriver::klicke("MessageBox_bt_BTN2"));
        // A freed box's address may come back for the next one: wait until it is gone.
        ASSERT_TRUE(QVTest_WaitFor([pb = QPointer<CQVBox>(b)] { return pb.isNull(); }));
    }
    for (auto &a : aufrufe) {
        ASSERT_TRUE(a->warten());
        EXPECT_EQ(a->antwort, QStringLiteral("BTN2"));
    }
    // The order in which the workers get their turn is not fixed, so the titles are sorted before
    // they are compared.
    titel.sort();
    EXPECT_EQ(titel, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 0; }));
}

// The session's reconnect question is a message box.
TEST_F(BoxForm, ReconnectQuestionIsAMessageBox)
{
    QVBox_Startup();
    // Filled by QVBox_Startup(), so that call has to come first. The session asks through this
    // hook instead of calling the message box itself.
    const auto fragen = QVTCP_morvat_RegistrierteHooks().boxen;
    ASSERT_TRUE(fragen);
    // Carries the SYSTEM flag, so the question would survive QVBox_SitzungEndet(), which releases
    // ordinary boxes.
    QVBoxAufruf a([fragen] { return fragen->Meldung("Verbindung", "Erneut?", "SYSTEM,RETRYCANCEL", 1); });
    CQVBox *b = QVBoxDriver::warteAufBox();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsSystemBox());
    ASSERT_TRUE(QVBoxDriver::klicke("MessageBox_bt_RETRY"));
    ASSERT_TRUE(a.warten());
    EXPECT_EQ(a.antwort, QStringLiteral("RETRY"));
    QVFunctions_Reset();
}

// MELDUNG from the server: the answer goes back as the function's result.
TEST_F(BoxForm, MeldungFromTheServer)
{
    QVShellSitzung s;
    f->oc = std::make_unique<CQVObjCtrl>();
    QVBox_Startup();
    const struct {
        // Title, text, options, default and an optional icon. Fewer than four parameters give
        // "!FEHLER!" and no box.
        QStringList p;
        const char *klick; // none: no box
        const char *antwort;
        const char *icon;
        // The place after the options have been read. The default "x" is no number and counts as
        // 0, which for a lone OK means place 2; "7" is out of range and leaves YESNO at 0.
        int def;
    } zeilen[] = {
        {{"T", "txt", "YESNO", "0"}, "MessageBox_bt_YES", "YES", "", 0},
        {{"a", "b", "c"}, nullptr, "!FEHLER!", "", 0},
        {{"T", "txt", "OK", "x"}, "MessageBox_bt_OK", "OK", "", 2},
        {{"T", "txt", "YESNO", "7"}, "MessageBox_bt_NO", "NO", "", 0},
        {{"T", "txt", "OK", "0", "I"}, "MessageBox_bt_OK", "OK", "IP_32_INFORMATION", 2},
    };
    s.srv.Expect(qvTest_Msg(qvTest_F("OC") + qvTest_F("X")));
    // The row without a box is part of the script as well: its error answer has to arrive in
    // sequence, while the click loop below skips it.
    for (const auto &z : zeilen)
        s.srv.Send(qvTest_FunkMsg("MELDUNG", z.p)).Expect(qvTest_FunkAntwortMsg("MELDUNG", z.antwort));
    s.srv.Send(qvTest_Msg(qvTest_F("Ign")));
    ASSERT_TRUE(s.verbinden());
    std::atomic<int> ok{-1};
    // The send blocks until the exchange is over, including the boxes it opens, so it runs as a
    // task of its own while this thread clicks.
    QVTask_NeuerTask(
        QStringLiteral("test|OC"),
        [&] {
            ok = CTCP_morvat_SendeVorgang::Direkt(*s.c, qvTest_F("OC") + qvTest_F("X"),
                                                  CTCP_morvat_Send_Typ::tstOCDaten);
        },
        nullptr, true, 0);
    for (const auto &z : zeilen) {
        if (!z.klick)
            continue;
        SCOPED_TRACE(z.p.join('|').toStdString());
        auto *b = dynamic_cast<CQVMessageBox *>(QVBoxDriver::warteAufBox(10000));
        ASSERT_NE(b, nullptr) << s.srv.Errors().join(';').toStdString() << " ok=" << ok.load();
        EXPECT_EQ(b->TitelIcon()->QV_Bild_Get()->Bild_Get(), QString::fromLatin1(z.icon));
        EXPECT_EQ(b->DefBtn(), z.def);
        ASSERT_TRUE(QVBoxDriver::klicke(QString::fromLatin1(z.klick)));
        // A freed box's address may come back for the next one: wait until it is gone.
        ASSERT_TRUE(QVTest_WaitFor([pb = QPointer<CQVBox>(b)] { return pb.isNull(); }));
    }
    // The task uses s and ok by reference, so its result is awaited before the test looks at the
    // server's record.
    ASSERT_TRUE(QVTest_WaitFor([&] { return ok.load() >= 0; }, 10000))
        << s.srv.Errors().join(';').toStdString();
    EXPECT_TRUE(s.srv.WaitDone(1000));
    EXPECT_EQ(s.srv.Errors(), QStringList());
}

// A person at the box on the X11 platform: press and release come apart, with
// the platform's own events between them. Return answers the focused button
// once, a letter its button once, and no key reaches the form's input behind
// the box.
TEST_F(BoxForm, X11KeysWithAPersonsPauses)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 platform";
    const auto nein = [] {
        QWidget *w = QApplication::focusWidget();
        return w && w->objectName() == QLatin1String("MessageBox_bt_NO");
    };
    QVBoxAufruf erste([] { return QVBox_Meldung("Frage", "Weiter?", "YESNO", 2, "?"); });
    ASSERT_NE(QVBoxDriver::warteAufBox(), nullptr);
    // Return goes to the focused button, so typing must wait until NO has the focus.
    ASSERT_TRUE(QVTest_WaitFor(nein));
    qvTest_Tippen(Qt::Key_Return);
    ASSERT_TRUE(erste.warten());
    EXPECT_EQ(erste.antwort, QStringLiteral("NO"));
    // The first box has to be gone before the next call, or the second round could type into it.
    ASSERT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 0; }));

    QVBoxAufruf zweite([] { return QVBox_Meldung("Frage", "Weiter?", "YESNO", 2, "?"); });
    ASSERT_NE(QVBoxDriver::warteAufBox(), nullptr);
    ASSERT_TRUE(QVTest_WaitFor(nein));
    // The focus is on NO again, so "YES" proves that the letter chose its own button.
    qvTest_Tippen(Qt::Key_Y);
    ASSERT_TRUE(zweite.warten());
    EXPECT_EQ(zweite.antwort, QStringLiteral("YES"));
    ASSERT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 0; }));
    EXPECT_TRUE(QVTest_WaitFor([&] { return edit->hasFocus(); }));
    // A "y" that got through to the form would now stand in the input.
    EXPECT_EQ(edit->text(), QString());
}
