/*
 * Sends mouse, wheel, key, focus and gesture input into small widget trees and checks which
 * control receives it and what follows. Input on a plain Qt child goes to the control that added
 * it, with the child as sender, and from there up to the outer controls unless something on the
 * way uses it up. Probe controls record what arrives, while hooks stand in for sending, clipboard,
 * messages and tooltips. The hooks are global and capture local variables, so a test that sets one
 * has to reset it to nullptr before those variables go.
 */
#include "test_basectrl_support.h"

// Mouse moves go through the window system, so Qt dispatches enter and leave
// as it does for a real pointer.
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>

#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPanGesture>
#include <QPinchGesture>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

namespace {

void click(QWidget *w, Qt::MouseButton b, QEvent::Type type)
{
    const QPointF local(3, 3);
    // The second button argument is the state after the event: the button is still down after a
    // press, and none is down after a release.
    QMouseEvent e(type, local, w->mapToGlobal(local), b,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : b, Qt::NoModifier);
    // sendEvent delivers at once and still goes through Qt's own propagation to the parents, so a
    // delivery that arrives twice would show up. It needs neither a visible window nor a running
    // event loop.
    QApplication::sendEvent(w, &e);
}

void press(QWidget *w, Qt::MouseButton b = Qt::LeftButton)
{
    click(w, b, QEvent::MouseButtonPress);
}

void release(QWidget *w, Qt::MouseButton b = Qt::LeftButton)
{
    click(w, b, QEvent::MouseButtonRelease);
}

void wheel(QWidget *w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF local(3, 3);
    // The step is vertical even with Shift held, so reading it as a sideways scroll is left to the
    // control. 120 is one notch up, -120 one notch down.
    QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// A scrollable control with bounds the test sets.
class TScrollProbe : public TProbeCtrl, public IQVCtrl_ScrollBounds, public IQVCtrl_Zoom {
public:
    using TProbeCtrl::TProbeCtrl;
    SQVScrollBounds bounds;
    SQVZoomBounds zoomBounds;
    SQVScrollBounds GetScrollBounds() override { return bounds; }
    // Does nothing, so zooming never moves the bounds the test has set.
    void SetZoomFaktor(float) override {}
    SQVZoomBounds GetZoomBounds() override { return zoomBounds; }
};

// Carries the text a right click can export. The unnamed namespace keeps this class apart from the
// one of the same name in the apply tests.
class TTextProbe : public TProbeCtrl, public IQVCtrl_Text {
public:
    using TProbeCtrl::TProbeCtrl;
    CQVCtrl_Text_Props text{this};
    CQVCtrl_Text_Props *QV_Text_Get() override { return &text; }
    void QV_Text_Set(const CQVCtrl_Text_Props *v) override { text.Assign(v); }
    void QV_Text_ApplyChanges() override {}
};

// Records the side effects of a right click for one test.
struct RightClickRecorder {
    std::vector<std::pair<QWidget *, QString>> sent;
    std::vector<QString> clipboard;
    std::vector<QString> messages;
    // What the clipboard hook answers. "OK" lets the copy message follow; with another status the
    // message stays away.
    QString clipboardStatus = QStringLiteral("OK");

    // The hooks hold a pointer to this object, so it must stay where it was created for as long as
    // they are set. Without the send hook there is no way to the server, and a right click falls
    // back to the export.
    explicit RightClickRecorder(bool with_send_hook)
    {
        if (with_send_hook)
            QVCtrl_SendOnChange_Set([this](QWidget *c, const QString &d) { sent.emplace_back(c, d); });
        QVCtrl_ClipboardWrite_Set([this](const QString &t) {
            clipboard.push_back(t);
            return clipboardStatus;
        });
        QVCtrl_InfoMessage_Set([this](const QString &m) { messages.push_back(m); });
    }
    ~RightClickRecorder()
    {
        // With nullptr the built-in behaviour is back, such as the platform clipboard and the
        // message box that later tests rely on.
        QVCtrl_SendOnChange_Set(nullptr);
        QVCtrl_ClipboardWrite_Set(nullptr);
        QVCtrl_InfoMessage_Set(nullptr);
    }
};

// Only y varies, since the pans tested here are vertical. The distance matters for zooming alone.
RQVGestureInfo gesture(int id, double y, bool begin = false, bool end = false, int distance = 0)
{
    RQVGestureInfo g;
    g.GestureID = id;
    g.Location = QPointF(10, y);
    g.Begin = begin;
    g.End = end;
    g.Distance = distance;
    return g;
}

} // namespace

TEST(BaseCtrlInput, MouseReachesTheToolkitAncestorsAndAPlainChildKeepsWorking)
{
    QWidget window;
    auto *outer = new TProbeCtrl(&window);
    outer->QV_SetBounds(QRectF(0, 0, 200, 100));
    // A plain widget between the two controls, so the way from the inner to the outer one has to
    // skip it.
    auto *middle = new QWidget(outer);
    auto *inner = new TProbeCtrl(middle);
    inner->QV_SetBounds(QRectF(0, 0, 150, 80));
    auto *edit = new QLineEdit;
    inner->QV_AddChild(edit);
    auto *label = new QLabel(QStringLiteral("x"));
    inner->QV_AddChild(label);
    ASSERT_EQ(edit->parentWidget(), inner);
    ASSERT_TRUE(basectrlActivate(window));
    ASSERT_TRUE(edit->isVisible());

    struct Case {
        const char *name;
        // The target is the widget that gets the event, the sender is the one the controls must be
        // told about.
        QWidget *target;
        QObject *sender;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"own press", inner, inner},
        {"plain edit", edit, edit},
        {"plain label (no second delivery by propagation)", label, label},
    };
    // clang-format on
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        inner->resetCounts();
        outer->resetCounts();
        press(k.target);
        release(k.target);
        // A label ignores mouse presses, so Qt passes them on to its parent by itself. The control
        // already got the press through its child and must not count it a second time.
        ASSERT_EQ(inner->mouseDownSenders.size(), 1u);
        EXPECT_EQ(inner->mouseDownSenders[0], k.sender);
        ASSERT_EQ(outer->mouseDownSenders.size(), 1u);
        EXPECT_EQ(outer->mouseDownSenders[0], k.sender); // handed on unchanged
        ASSERT_EQ(outer->mouseUpSenders.size(), 1u);
    }

    // The line edit still edits, and its keys reach the container first.
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    inner->resetCounts();
    // Only the inner control gets to see this key; unlike mouse and wheel input it does not go on
    // to the outer one.
    QKeyEvent kp(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(edit, &kp);
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    ASSERT_EQ(inner->keySenders.size(), 1u);
    EXPECT_EQ(inner->keySenders[0], edit);
    EXPECT_TRUE(outer->keySenders.empty());

    // A wheel on the edit travels up to the outer control.
    wheel(edit, 120);
    EXPECT_EQ(inner->wheelDeltas, std::vector<int>{120});
    EXPECT_EQ(outer->wheelDeltas, std::vector<int>{120});
}

TEST(BaseCtrlInput, ScrollAreaChildInputOnItsViewportReachesTheContainer)
{
    // Declared before the window and so destroyed after it, which keeps the hooks valid while the
    // widgets are taken down.
    RightClickRecorder rec(true);
    QWidget window;
    auto *outer = new TProbeCtrl(&window);
    outer->QV_SetBounds(QRectF(0, 0, 200, 100));
    auto *inner = new TProbeCtrl(outer);
    inner->QV_SetBounds(QRectF(0, 0, 150, 80));
    inner->setObjectName(QStringLiteral("memo_box"));
    inner->FQVBase.SendRKlickToServer = true;
    auto *memo = new QPlainTextEdit;
    inner->QV_AddChild(memo);
    memo->setGeometry(0, 0, 120, 60);
    ASSERT_TRUE(basectrlActivate(window));
    // A scroll area receives its mouse input on the viewport, a child widget of its own. The
    // container has to recognise it as part of the memo and name the memo as sender, not the
    // viewport.
    QWidget *vp = memo->viewport();
    ASSERT_NE(vp, memo);

    press(vp, Qt::RightButton);
    release(vp, Qt::RightButton);
    ASSERT_EQ(inner->mouseDownSenders.size(), 1u);
    EXPECT_EQ(inner->mouseDownSenders[0], memo);
    ASSERT_EQ(inner->mouseUpSenders.size(), 1u);
    EXPECT_EQ(inner->mouseUpSenders[0], memo);
    ASSERT_EQ(rec.sent.size(), 1u);
    // The message is the word *RKLICK* and the object name, each closed by the character 2.
    EXPECT_EQ(rec.sent[0].second, QStringLiteral("*RKLICK*") + QChar(2) + "memo_box" + QChar(2));
    EXPECT_TRUE(outer->mouseUpSenders.empty()); // handled by the right click

    // A wheel the container does not use travels up to the outer control, once.
    wheel(vp, -120);
    EXPECT_EQ(inner->wheelDeltas, std::vector<int>{-120});
    EXPECT_EQ(outer->wheelDeltas, std::vector<int>{-120});
}

TEST(BaseCtrlInput, APlainChildRoutesToTheLastControlThatAddedIt)
{
    QWidget window;
    auto *outer = new TProbeCtrl(&window);
    outer->QV_SetBounds(QRectF(0, 0, 200, 100));
    auto *inner = new TProbeCtrl(outer);
    inner->QV_SetBounds(QRectF(0, 0, 150, 80));
    auto *edit = new QLineEdit;
    inner->QV_AddChild(edit);
    // The second call changes only where the input goes, not the parent. That is why the inner
    // control sees none of the presses below although the edit still lies inside it.
    outer->QV_AddChild(edit); // already placed: it stays inside the inner control
    ASSERT_EQ(edit->parentWidget(), inner);
    ASSERT_TRUE(basectrlActivate(window));

    press(edit);
    release(edit);
    EXPECT_TRUE(inner->mouseDownSenders.empty());
    ASSERT_EQ(outer->mouseDownSenders.size(), 1u);
    EXPECT_EQ(outer->mouseDownSenders[0], edit);
    EXPECT_EQ(outer->mouseUpSenders.size(), 1u);
    wheel(edit, 120);
    EXPECT_EQ(outer->wheelDeltas, std::vector<int>{120});

    // The inner control still realigns its child when it is shown or hidden.
    QVAlign_Set(edit, TQVAlign::Top);
    auto *below = new TProbeCtrl(inner);
    below->SetAlign(TQVAlign::Top);
    below->QV_SetBounds(QRectF(0, 50, 10, 10));
    below->show();
    // Taken while the edit still occupies its place at the top. Hiding the edit must move this
    // control up at once, as no events run before the check.
    const double top = below->QV_Bounds().top();
    edit->hide();
    EXPECT_LT(below->QV_Bounds().top(), top);
}

TEST(BaseCtrlInput, WheelPassesOnAtTheBoundTable)
{
    // The bounds name the ends the list has reached, and passes tells whether the ancestor gets
    // the wheel. With Shift only left and right count, so an upward step at the top is handed on
    // without Shift and kept with it.
    struct Case {
        const char *name;
        bool scrollable;
        SQVScrollBounds bounds;
        int delta;
        bool shift;
        bool passes;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"not scrollable", false, {}, 120, false, true},
        {"up at the top", true, {tqvsb_top}, 120, false, true},
        {"up not at the top", true, {tqvsb_bottom}, 120, false, false},
        {"down at the bottom", true, {tqvsb_bottom}, -120, false, true},
        {"down at the top scrolls the list", true, {tqvsb_top}, -120, false, false},
        {"shift up at the left", true, {tqvsb_left}, 120, true, true},
        {"shift up at the top only", true, {tqvsb_top}, 120, true, false},
        {"shift down at the right", true, {tqvsb_right}, -120, true, true},
    };
    // clang-format on
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TProbeCtrl window;
        TProbeCtrl *inner = k.scrollable ? new TScrollProbe(&window) : new TProbeCtrl(&window);
        // The cast holds only because the line above creates a TScrollProbe under the same
        // condition.
        if (k.scrollable)
            static_cast<TScrollProbe *>(inner)->bounds = k.bounds;
        wheel(inner, k.delta, k.shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(window.wheelDeltas.size(), k.passes ? 1u : 0u);
    }
}

TEST(BaseCtrlInput, PanAndZoomAreHandedOverAsCompleteSequences)
{
    TProbeCtrl window;
    auto *list = new TScrollProbe(&window);
    list->bounds = {tqvsb_top};
    // The first record gives no direction yet, so it is not handed on. Moving from 10 to 20 pulls
    // down on a list already at its top, and the hand-over begins there; 30 continues it. Going
    // back to 25 scrolls the list itself again, which closes the sequence for the ancestor, and
    // the real end adds nothing. Five records become three.
    const std::vector<RQVGestureInfo> pan = {gesture(QVGesture_Pan, 10, true), gesture(QVGesture_Pan, 20),
                                             gesture(QVGesture_Pan, 30), gesture(QVGesture_Pan, 25),
                                             gesture(QVGesture_Pan, 25, false, true)};
    for (const RQVGestureInfo &g : pan) {
        bool handled = true;
        list->QV_OnGesture(list, g, handled);
    }
    ASSERT_EQ(window.gestures.size(), 3u);
    EXPECT_TRUE(window.gestures[0].Begin);
    // The begin carries the position of the step that started the hand-over, 20, not that of the
    // original begin at 10.
    EXPECT_EQ(window.gestures[0].Location.y(), 20);
    EXPECT_FALSE(window.gestures[1].Begin || window.gestures[1].End);
    EXPECT_TRUE(window.gestures[2].End);

    // Zoom: pinching in at the minimum goes to the ancestor; pinching out stays.
    window.resetCounts();
    list->zoomBounds = {tqvzb_min};
    // None of these records has Begin or End set, so the list has to add both itself: -50 opens
    // the sequence, -80 continues it with its own distance, and the rise to 40 ends it.
    for (int distance : {-50, -80, 40}) {
        bool handled = true;
        list->QV_OnGesture(list, gesture(QVGesture_Zoom, 0, false, false, distance), handled);
    }
    ASSERT_EQ(window.gestures.size(), 3u);
    EXPECT_TRUE(window.gestures[0].Begin);
    EXPECT_EQ(window.gestures[1].Distance, -80);
    EXPECT_TRUE(window.gestures[2].End);

    // A control that cannot pan passes everything on as it comes.
    window.resetCounts();
    auto *plain = new TProbeCtrl(&window);
    // This control has no scroll bounds, so there is nothing to wait for and even the first record
    // is handed on.
    bool handled = false;
    plain->QV_OnGesture(plain, gesture(QVGesture_Pan, 5, true), handled);
    plain->QV_OnGesture(plain, gesture(QVGesture_Pan, 9), handled);
    EXPECT_EQ(window.gestures.size(), 2u);
}

TEST(BaseCtrlInput, PinchDistanceIsAFingerDistanceWhoseRatioIsTheScaleStep)
{
    TProbeCtrl ctrl;
    ctrl.grabGesture(Qt::PinchGesture); // as a zooming control does
    for (double scale : {1.0, 1.5, 0.5}) {
        SCOPED_TRACE(scale);
        QPinchGesture pinch;
        pinch.setTotalScaleFactor(scale);
        // The event only points to the gesture, which is enough because sendEvent returns before
        // the gesture goes out of scope.
        QGestureEvent ev(QList<QGesture *>{&pinch});
        ctrl.gestures.clear();
        QApplication::sendEvent(&ctrl, &ev);
        ASSERT_EQ(ctrl.gestures.size(), 1u);
        EXPECT_EQ(ctrl.gestures[0].GestureID, QVGesture_Zoom);
        // The total scale is multiplied by 1000: 1.0 gives 1000 and 1.5 gives 1500. A receiver
        // that divides two successive distances, 1500 / 1000, gets the scale step of 1.5 back.
        EXPECT_EQ(ctrl.gestures[0].Distance, int(scale * 1000));
    }
}

// Checks the order of choice for a right click: the report to the server comes first if it is
// wanted and a send hook exists, then the export of the text, and only if neither applies does the
// release reach the ancestor.
TEST(BaseCtrlInput, RightClickTable)
{
    struct Case {
        const char *name;
        bool rklick, hook, rkExport, longTap;
        QString clipboardStatus;
        QString sent;
        QString clipboard;
        QString message;
        // Stays false for the export that fails as well: the click counts as used once the export
        // was tried.
        bool reachesAncestor;
    };
    const QString sep(QChar(2));
    // clang-format off
    const std::vector<Case> cases = {
        {"report to the server", true, true, true, false, "OK", "*RKLICK*" + sep + "txt" + sep, "", "", false},
        {"no send hook: export instead", true, false, true, false, "OK", "", "a\nb", "Text wurde in Zwischenspeicher kopiert:\na\nb", false},
        {"export", false, true, true, false, "OK", "", "a\nb", "Text wurde in Zwischenspeicher kopiert:\na\nb", false},
        {"export with clipboard failing", false, true, true, false, "ClipBoard wird nicht unterstützt", "", "a\nb", "", false},
        {"neither", false, true, false, false, "OK", "", "", "", true},
        {"long tap reports", true, true, false, true, "OK", "*RKLICK*" + sep + "txt" + sep, "", "", false},
    };
    // clang-format on
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Made anew for each row and declared before the window, so the hooks match the row and
        // outlive its controls.
        RightClickRecorder rec(k.hook);
        rec.clipboardStatus = k.clipboardStatus;
        TProbeCtrl window;
        auto *t = new TTextProbe(&window);
        t->setObjectName(QStringLiteral("txt"));
        t->FQVBase.SendRKlickToServer = k.rklick;
        t->text.RK_Export = k.rkExport;
        // The character 0x008A stands for a line break in the text, so the export must read
        // "a\nb".
        t->text.Text_Set(QStringLiteral("a") + QChar(0x008A) + QStringLiteral("b"));
        if (k.longTap) {
            bool handled = false;
            // A long tap counts when it ends, so the record has End set. It has to lead to the
            // same report as the right mouse button.
            t->QV_OnGesture(t, gesture(QVGesture_LongTap, 3, false, true), handled);
            EXPECT_TRUE(handled);
        } else {
            press(t, Qt::RightButton);
            release(t, Qt::RightButton);
        }
        if (k.sent.isEmpty()) {
            EXPECT_TRUE(rec.sent.empty());
        } else {
            ASSERT_EQ(rec.sent.size(), 1u);
            EXPECT_EQ(rec.sent[0].first, t);
            EXPECT_EQ(rec.sent[0].second, k.sent);
        }
        EXPECT_EQ(rec.clipboard.empty() ? QString() : rec.clipboard[0], k.clipboard);
        EXPECT_EQ(rec.messages.empty() ? QString() : rec.messages[0], k.message);
        EXPECT_EQ(window.mouseUpSenders.size(), k.reachesAncestor ? 1u : 0u);
    }
}

TEST(BaseCtrlInput, ExportGoesToThePlatformClipboardByDefault)
{
    std::vector<QString> messages;
    // Replaces the message box, which would otherwise open and wait for a user. The clipboard hook
    // is left unset on purpose, so that the real clipboard is written.
    QVCtrl_InfoMessage_Set([&](const QString &m) { messages.push_back(m); });
    TTextProbe t;
    t.text.RK_Export = true;
    t.text.Text_Set(QStringLiteral("x") + QChar(0x008A) + QChar(0x0080));
    bool handled = false;
    t.QV_OnRechtsKlick(&t, handled);
    EXPECT_TRUE(handled);
    // Both special characters are translated on the way: 0x008A becomes a line break and 0x0080
    // the euro sign, U+20AC.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("x\n") + QChar(0x20AC));
    EXPECT_EQ(messages.size(), 1u);
    // Has to happen before the function ends, since the hook refers to the local list of messages.
    QVCtrl_InfoMessage_Set(nullptr);
}

TEST(BaseCtrlInput, TheCopyMessageShowsTheServerTextAsPlainText)
{
    // Reports success without touching the real clipboard, because the message appears only after
    // a copy that worked.
    QVCtrl_ClipboardWrite_Set([](const QString &) { return QStringLiteral("OK"); });
    QVCtrl_InfoMessage_Set(nullptr);
    TTextProbe t;
    t.text.RK_Export = true;
    t.text.Text_Set(QStringLiteral("<b>fett</b>"));
    // Stays empty if no message box was found, which the ASSERT below turns into a clear failure
    // before the value is read.
    std::optional<Qt::TextFormat> format;
    QString shown;
    // Has to be started before the click, as the click does not return while the box is open. The
    // timer fires inside the event loop of the box, reads its contents and closes it.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            format = box->textFormat();
            shown = box->text();
            box->accept();
        }
    });
    bool handled = false;
    t.QV_OnRechtsKlick(&t, handled);
    QVCtrl_ClipboardWrite_Set(nullptr);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(format.has_value());
    // By default a message box guesses the format and would show this text in bold. With the plain
    // format the user sees the tags exactly as they are in the text.
    EXPECT_EQ(*format, Qt::PlainText);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("<b>fett</b>")));
}

TEST(BaseCtrlInput, HoverFollowsTheStyleAndShowsTheTooltip)
{
    std::vector<std::pair<QWidget *, QString>> tips;
    QVCtrl_TooltipSet_Set(
        [&](QWidget *c, const QString &t, const QString &h) { tips.emplace_back(c, t + "|" + h); });
    TProbeCtrl parent;
    auto *c = new TProbeCtrl(&parent);
    c->QV_SetStyleName(QStringLiteral("GruppeBox_Button"));
    c->QV_Tooltip_Get()->Text_Set(QStringLiteral("T"));
    c->QV_Tooltip_Get()->Hinweis_Set(QStringLiteral("H"));
    c->QV_ApplyChanges();
    EXPECT_EQ(c->FrameLook().FillColor, QColor(100, 100, 100));

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(c, &enter);
    EXPECT_TRUE(c->FQVBase.State.Has(tqvbs_hovered));
    // The new colour is there right after the event, without a call of QV_ApplyChanges by the
    // test.
    EXPECT_EQ(c->FrameLook().FillColor, QColor(0, 110, 98));
    EXPECT_FALSE(parent.FQVBase.State.Has(tqvbs_hovered)); // ancestors do not hover
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], std::make_pair(static_cast<QWidget *>(c), QStringLiteral("T|H")));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c, &leave);
    EXPECT_FALSE(c->FQVBase.State.Has(tqvbs_hovered));
    EXPECT_EQ(c->FrameLook().FillColor, QColor(100, 100, 100));
    // Leaving calls the tooltip hook with no control, which stands for hiding the tooltip.
    EXPECT_EQ(tips.back().first, nullptr);

    // Without a hover variant nothing restyles.
    auto *plain = new TProbeCtrl(&parent);
    plain->QV_ApplyChanges();
    // Drops the count of the pass above, so that the 0 below speaks for the hover alone.
    plain->resetCounts();
    QApplication::sendEvent(plain, &enter);
    EXPECT_FALSE(plain->FQVBase.State.Has(tqvbs_hovered));
    EXPECT_EQ(plain->applies, 0);
    QVCtrl_TooltipSet_Set(nullptr);
}

TEST(BaseCtrlInput, FocusEnterAndDelayedExit)
{
    QWidget window;
    auto *box = new TProbeCtrl(&window);
    box->QV_SetBounds(QRectF(0, 0, 200, 100));
    box->FQVFocus.NeedExitDelay = true;
    box->FQVFocus.NoInternFocusOnEnter = true;
    auto *e1 = new QLineEdit;
    auto *e2 = new QLineEdit;
    box->QV_AddChild(e1);
    box->QV_AddChild(e2);
    // A child of the window and not of the box, so moving the focus here really leaves the box.
    auto *outside = new QLineEdit(&window);
    outside->move(0, 150);
    // Qt gives a widget the keyboard focus only in an active window, so without this the setFocus
    // calls below would have no immediate effect.
    ASSERT_TRUE(basectrlActivate(window));

    e1->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(box->FQVBase.State.Has(tqvbs_focussed));
    e2->setFocus(Qt::TabFocusReason); // moving between its own parts is no exit
    // Twice the delay of 50 ms, so an exit wrongly started by the move from one edit to the other
    // would have come by now.
    QVTest_Pump(100);
    EXPECT_EQ(box->exits, 0);
    EXPECT_TRUE(box->FQVBase.State.Has(tqvbs_focussed));

    outside->setFocus(Qt::TabFocusReason);
    // Only the exit is delayed; the focus mark and with it the look change at once.
    EXPECT_FALSE(box->FQVBase.State.Has(tqvbs_focussed));
    EXPECT_EQ(box->exits, 0); // not yet: 50 ms later
    ASSERT_TRUE(QVTest_WaitFor([&] { return box->exits == 1; }));
    // Waits past the delay once more to catch a second exit for the same loss of focus.
    QVTest_Pump(80);
    EXPECT_EQ(box->exits, 1);

    // Without the delay the exit is at once.
    box->FQVFocus.NeedExitDelay = false;
    e1->setFocus(Qt::TabFocusReason);
    outside->setFocus(Qt::TabFocusReason);
    // One delayed exit from before plus this immediate one. No events have to run for it.
    EXPECT_EQ(box->exits, 2);

    // A pending exit on a control that goes away never reaches it.
    box->FQVFocus.NeedExitDelay = true;
    e1->setFocus(Qt::TabFocusReason);
    outside->setFocus(Qt::TabFocusReason);
    // Deletes the control while its exit is still pending. The wait that follows lets the delay
    // run out, and the pending call must notice by then that its target is gone.
    delete box;
    QVTest_Pump(80);
}

TEST(BaseCtrlInput, WindowActivationRestylesOnly)
{
    QWidget window;
    auto *box = new TProbeCtrl(&window);
    auto *edit = new QLineEdit;
    box->QV_AddChild(edit);
    ASSERT_TRUE(basectrlActivate(window));
    ASSERT_FALSE(QU_Ctrl_Focus_TaskLaeuft());

    // The focus events are made by hand, as the reason is what decides: a window that becomes
    // active again must restore the look without running the enter and exit handling.
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(edit, &in);
    EXPECT_TRUE(box->FQVBase.State.Has(tqvbs_focussed));
    EXPECT_FALSE(QU_Ctrl_Focus_TaskLaeuft()); // no internal focus

    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(edit, &out);
    EXPECT_FALSE(box->FQVBase.State.Has(tqvbs_focussed));
    EXPECT_EQ(box->exits, 0); // no exit handling

    // An ordinary enter starts the internal focus, which lands in QV_DoFocus.
    QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &tab);
    EXPECT_TRUE(QU_Ctrl_Focus_TaskLaeuft());
    ASSERT_TRUE(QVTest_WaitFor([&] { return box->doFocus == 1; }));
    // The focus task is global, so the test waits for its end and does not leave it running when
    // the window is destroyed.
    ASSERT_TRUE(QVTest_WaitFor([] { return !QU_Ctrl_Focus_TaskLaeuft(); }));
}

TEST(BaseCtrlInput, FocusSetDoesNotReenter)
{
    TProbeCtrl parent;
    auto *c = new TProbeCtrl(&parent);
    c->refocusInDoFocus = true;
    c->QV_Focus_Set();
    // Stays at 1 although refocusInDoFocus is set, and the flag that guards the inner focus is
    // down again afterwards. A flag left up would make the control look busy for good.
    EXPECT_EQ(c->doFocus, 1);
    EXPECT_FALSE(c->FQVFocus.DoingInternFocus);
    ASSERT_EQ(parent.inView.size(), 1u); // made visible first
    EXPECT_EQ(parent.inView[0], c);

    // The focus goes to the inner part named for it, once.
    QWidget window;
    auto *box = new TProbeCtrl(&window);
    auto *edit = new QLineEdit;
    box->QV_AddChild(edit);
    ASSERT_TRUE(basectrlActivate(window));
    box->FQVFocus.NextChildFocus = edit;
    box->QV_Focus_Set();
    EXPECT_TRUE(edit->hasFocus());
    // The named part is used up by one focus request, so the next one does not return to it by
    // accident.
    EXPECT_EQ(box->FQVFocus.NextChildFocus, nullptr);
}

TEST(BaseCtrlInput, MovedDuringAPressIsDetected)
{
    TProbeCtrl parent;
    auto *c = new TProbeCtrl(&parent);
    c->QV_SetPosition(QPointF(0, 0));
    press(c);
    EXPECT_FALSE(c->QV_CtrlGotMoved());
    // The distance from the origin is the root of 6 * 6 + 8 * 8, which is 10 and still within the
    // limit.
    c->QV_SetPosition(QPointF(6, 8)); // exactly 10 away
    EXPECT_FALSE(c->QV_CtrlGotMoved());
    // Measured from where the press began, this is 11 and so a move. From the position just before
    // it would be less than 7, so the check also shows that the steps are not compared with each
    // other.
    c->QV_SetPosition(QPointF(0, 11));
    EXPECT_TRUE(c->QV_CtrlGotMoved());
    release(c);
}

TEST(BaseCtrlInput, HoverStaysWhenThePointerComesBackFromAPlainChild)
{
    std::vector<QWidget *> tips;
    // Keeps only the control of each call, as the last one tells whether a tooltip shows or, with
    // nullptr, is hidden.
    QVCtrl_TooltipSet_Set([&](QWidget *c, const QString &, const QString &) { tips.push_back(c); });
    QWidget window;
    window.resize(300, 200);
    auto *box = new TProbeCtrl(&window);
    box->QV_SetBounds(QRectF(0, 0, 200, 100));
    box->QV_SetStyleName(QStringLiteral("GruppeBox_Button")); // it has a hover variant
    box->QV_Tooltip_Get()->Text_Set(QStringLiteral("T"));
    auto *edit = new QLineEdit;
    box->QV_AddChild(edit);
    edit->setGeometry(50, 30, 100, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The edit reaches to x = 150 and y = 60, and so does the box after the layout. The points
    // below are chosen for this: (10, 10) is on the bare box, (100, 45) on the edit and (250, 150)
    // outside both.
    basectrlSettle(); // laid out: as wide and tall as its line edit reaches

    // Starts outside so that the next move really enters the box.
    QTest::mouseMove(&window, QPoint(250, 150)); // beside the box
    QTest::mouseMove(&window, QPoint(10, 10));   // onto the box
    EXPECT_TRUE(box->FQVBase.State.Has(tqvbs_hovered));
    QTest::mouseMove(&window, QPoint(100, 45)); // onto its line edit
    EXPECT_TRUE(box->FQVBase.State.Has(tqvbs_hovered));
    // Only the line edit is left here. That must not be taken for leaving the box, or its colour
    // and tooltip would vanish while the pointer is still on it.
    QTest::mouseMove(&window, QPoint(10, 5)); // back onto the box
    EXPECT_TRUE(box->FQVBase.State.Has(tqvbs_hovered));
    EXPECT_EQ(box->FrameLook().FillColor, QColor(0, 110, 98));
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), box); // its tooltip shows
    QTest::mouseMove(&window, QPoint(250, 150)); // off the box
    EXPECT_FALSE(box->FQVBase.State.Has(tqvbs_hovered));
    EXPECT_EQ(tips.back(), nullptr);
    QVCtrl_TooltipSet_Set(nullptr);
}

TEST(BaseCtrlInput, AGestureGoesToTheControlUnderIt)
{
    QWidget window;
    window.resize(300, 200);
    auto *root = new TProbeCtrl(&window);
    root->QV_SetBounds(QRectF(0, 0, 300, 200));
    root->grabGesture(Qt::PanGesture); // as the window's topmost control does where there is touch input
    auto *inner = new TProbeCtrl(root);
    inner->QV_SetBounds(QRectF(20, 20, 100, 50));
    auto *edit = new QLineEdit;
    inner->QV_AddChild(edit);
    edit->setGeometry(10, 10, 60, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    basectrlSettle();
    // Showing and laying out the window may have left counts behind; only the gestures sent below
    // are to be seen.
    root->resetCounts();
    inner->resetCounts();

    // Over the line edit: its control takes it (the edit as sender, so the place
    // is the edit's), then hands the pan it cannot use to its parent.
    QPanGesture pan;
    // The hot spot is given in screen coordinates. The control has to convert it back into those
    // of the edit, which must give the same (5, 5) again.
    pan.setHotSpot(QPointF(edit->mapToGlobal(QPoint(5, 5))));
    QGestureEvent overEdit(QList<QGesture *>{&pan});
    // Sent to root, which has grabbed the gesture, and not to the widget under the spot. Finding
    // the inner control is root's task.
    QApplication::sendEvent(root, &overEdit);
    ASSERT_EQ(inner->gestures.size(), 1u);
    EXPECT_EQ(inner->gestures[0].GestureID, QVGesture_Pan);
    EXPECT_EQ(inner->gestures[0].Location, QPointF(5, 5));
    ASSERT_EQ(root->gestures.size(), 1u);
    EXPECT_TRUE(root->gestures[0].Begin);

    // Without a place the receiving control keeps it.
    root->resetCounts();
    inner->resetCounts();
    // A gesture whose hot spot was never set has no position, so there is nothing to look up a
    // control by.
    QPanGesture nowhere;
    QGestureEvent plain(QList<QGesture *>{&nowhere});
    QApplication::sendEvent(root, &plain);
    EXPECT_EQ(root->gestures.size(), 1u);
    EXPECT_TRUE(inner->gestures.empty());
}
