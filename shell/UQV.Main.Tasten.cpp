// The main form's keys, focus, resizing, virtual keyboard, status display,
// bottom information line and debug panel.
#include "UQV.Main.h"

#include "UQV.Boxes.Basic.h"
#include "UQV.Boxes.Status.h"
#include "UQV.Boxes.Welcome.h"
#include "UQV.Controls.Def.h"
#include "UQV.Controls.Text.h"
#include "UQV.Controls.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.DeviceInfo.Screen.h"
#include "UQV.DeviceInfo.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Navi.Top.h"
#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.FMX.h"
#include "UQV.Utils.GUI.h"
#include "UQV.Utils.Tsan.h"
#include "UQV.Utils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kWebAdresse = QStringLiteral("https://quelvix.example");

// The function keys are numbered consecutively, so Main_KeyUp gets the key's number by subtracting
// 111: 116 (kF5) gives 5, 123 (kF12) gives 12.
constexpr int kF1 = 112, kF3 = 114, kF4 = 115, kF5 = 116, kF12 = 123;
// kNull and kNumNull are the digit zero of the main row and of the keypad, not a null value.
// Main_KeyDown treats both alike.
constexpr int kPlus = 107, kMinus = 109, kNull = 48, kNumNull = 96;

QString bool01(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// ---------------------------------------------------------------------------
// Keys

bool TMain::eventFilter(QObject *watched, QEvent *e)
{
    // Every posted event passes here, the hand-overs of workers included.
    QV_HB_ACQUIRE(e);
    const QEvent::Type typ = e->type();
    if (typ != QEvent::KeyPress && typ != QEvent::KeyRelease)
        return false;
    // Only the keys of this form, once: a key that its widget leaves travels on
    // to the parents, through this filter each time (Escape on a button would
    // open and close the menu again and again). It counts where it arrives first.
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != this || w != (focusWidget() ? focusWidget() : this))
        return false;
    // The cast relies on the type check above: nothing but KeyPress and KeyRelease gets this far,
    // and both are QKeyEvents.
    auto *ke = static_cast<QKeyEvent *>(e);
    QChar zeichen;
    int key = QVKey_Code(ke->key(), ke->text(), zeichen);
    if (zeichen.isNull()) {
        // With Ctrl held the platform gives no text for these.
        if (ke->key() == Qt::Key_Plus)
            zeichen = QLatin1Char('+');
        else if (ke->key() == Qt::Key_Minus)
            zeichen = QLatin1Char('-');
        else if (ke->key() == Qt::Key_0)
            zeichen = QLatin1Char('0');
    }
    // The comma makes both assignments depend on the condition. The keypad zero changes from a
    // character to a key code, so the handlers can tell it from the main row's zero.
    if (ke->modifiers() & Qt::KeypadModifier && zeichen == QLatin1Char('0'))
        key = kNumNull, zeichen = QChar();
    if (key == 0 && zeichen.isNull())
        return false;
    // The active box has the key first: its own application-wide filter hands it
    // over, press and release together; the form does nothing more with it.
    if (_QVBox_GetActive())
        return false;
    // The handlers take key and zeichen by reference and claim the keystroke by emptying both. If
    // a handler does not return normally, this stays false.
    bool verbraucht = false;
    QVDebug_Guarded(QStringLiteral("TMain.Main_Key"), [&] {
        if (typ == QEvent::KeyPress)
            Main_KeyDown(key, zeichen, ke->modifiers());
        else
            Main_KeyUp(key, zeichen, ke->modifiers());
        // Clearing the key code alone is enough only where no character came with it. A handler
        // that returns without clearing anything lets the event travel on to the widget.
        verbraucht = key == 0 && zeichen.isNull();
    });
    return verbraucht;
}

// The order of the checks is the order of priority: start-up, virtual keyboard, boxes, status box,
// and then the form's own keys. Each stage returns once it applies, so one release triggers one
// reaction. Moving a check changes who wins the key.
void TMain::Main_KeyUp(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    if (Key == 0 && KeyChar.isNull())
        return;
    // While the start steps run, the controllers that the code below works with may not exist yet,
    // so each release is swallowed here.
    if (QVMain_StartLaeuft()) {
        Key = 0;
        KeyChar = QChar();
        return;
    }
    // Back first closes the virtual keyboard. The return keeps the same release from also
    // navigating back or asking to quit.
    if (Key == QVKey_Back && QU_VKB_Hide())
        return;
    if (QVBox_KeyUp(this, Key, KeyChar, Shift))
        return;
    // A visible status box blocks the form's keys. Releasing a key runs the box's action if its
    // cancel button is on offer; otherwise the key is swallowed without effect.
    if (FStatusBox && QVBox_StatusSichtbar()) {
        Key = 0;
        KeyChar = QChar();
        if (!FStatusBox->AbbruchButton()->isHidden())
            QVMain_StatusAktionAusfuehren();
        return;
    }
    const bool eingeloggt = !QVMain_Login().isEmpty();
    // True only when the navigation bar is on show and itself offers a way back. Both Back and F4
    // depend on it.
    const bool zurueck = FNaviTop && !FNaviTop->isHidden() && FNaviTop->Back();
    // Back has three outcomes: one step back if the navigation offers it, the quit question if
    // somebody is logged in, and otherwise the end of the session. While the client is
    // communicating, the step back is dropped, but the key still counts as used.
    if (Key == QVKey_Back) {
        if (zurueck) {
            Key = 0;
            if (!TCPCtrl || !TCPCtrl->KommuniziertGerade())
                NaviAktion(QStringLiteral("BACK"));
        } else if (eingeloggt) {
            Key = 0;
            Main_BeendenFrage();
        } else {
            Beende_Session(QString(), QString(), true);
        }
        return;
    }
    if (Key == kF4) {
        if (zurueck)
            NaviAktion(QStringLiteral("BACK"));
        return;
    }
    // F4 is left out because it means "back" and was dealt with above. The other function keys are
    // reported to the active window together with the name of the focused control.
    if ((Key >= kF1 && Key <= kF3) || (Key >= kF5 && Key <= kF12)) {
        QString name;
        QWidget *ctrl = Main_GetFokusCtrl();
        if (ctrl && QVGUI_CtrlVerwendbar(ctrl, true))
            name = ctrl->objectName();
        // Key 116 gives n = 5, and the event text becomes "*FTASTE:F5@" plus the control's name.
        // Nothing follows the "@" if no usable control has the focus.
        const int n = Key - 111;
        QVDebug_Log(QStringLiteral("OC"), QStringLiteral("TMain.Main_KeyUp"),
                    QStringLiteral("*FTaste* ") + QString::number(n));
        if (QVObjCtrl_)
            QVObjCtrl_->Ctrl_SendOnChangeEvent(QVObjCtrl_->GetActiveWindow(), QStringLiteral("*FTASTE:F") +
                                                                                   QString::number(n) +
                                                                                   QLatin1Char('@') + name);
        return;
    }
    // For a logged-in user Escape toggles the main menu as long as its button is visible; without
    // the button it leads to the quit question. With no login it ends the session.
    if (Key == QVKey_Escape) {
        if (eingeloggt) {
            QWidget *menue = QVMainMenue_Button();
            if (menue && menue->isVisible())
                QVMainMenue_ShowHide_Switch();
            else
                Main_BeendenFrage();
        } else {
            Beende_Session(QString(), QString(), false);
        }
    }
}

// Key presses serve the zoom alone; the form's other keys react on release in Main_KeyUp. Boxes
// are asked first here as well.
void TMain::Main_KeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    if (Key == 0 && KeyChar.isNull())
        return;
    if (QVBox_KeyDown(this, Key, KeyChar, Shift))
        return;
    QVJUMP("TMain.Main_KeyDown");
    QVJumpH_Info(QStringLiteral("Taste(") + QString::number(Key) + QStringLiteral("): '") + QString(KeyChar) +
                 QLatin1Char('\''));
    // Zooming needs Shift or Ctrl. Without either, plus, minus, zero and the arrows must stay
    // ordinary input for the focused widget.
    if (!(Shift & (Qt::ShiftModifier | Qt::ControlModifier)))
        return;
    // Character keys arrive with code 0. They are mapped to codes here and the character is
    // emptied, so that clearing Key at the end is enough for eventFilter to see the keystroke as
    // used.
    if (Key == 0) {
        if (KeyChar == QLatin1Char('0'))
            Key = kNull, KeyChar = QChar();
        else if (KeyChar == QLatin1Char('+'))
            Key = kPlus, KeyChar = QChar();
        else if (KeyChar == QLatin1Char('-'))
            Key = kMinus, KeyChar = QChar();
    }
    float zoom = 0;
    if (Key == QVKey_Up || Key == kPlus)
        zoom = -98;
    else if (Key == QVKey_Down || Key == kMinus)
        zoom = -99;
    else if (Key == kNull || Key == kNumNull)
        zoom = 1;
    // Zero stands for "not a zoom key". The variable holds nothing but the constants assigned
    // above, so the exact comparison of a float is reliable.
    if (zoom == 0)
        return;
    if (QVObjCtrl_)
        QVObjCtrl_->Window_ChangeZoom(zoom);
    // The keystroke counts as used even while QVObjCtrl_ does not exist yet.
    Key = 0;
}

// ---------------------------------------------------------------------------
// Focus

bool TMain::istDebugTeil(const QObject *o) const
{
    // MDebug stays null until the memo is first needed. The leading test of o keeps a null object
    // from matching that null pointer and passing for a part of the panel.
    return o && (o == MDebug || o == BDebug_Less || o == BDebug_More || o == BDebug_Options || o == BDebug_Reset);
}

// Sender is the widget that has just received the focus, or the form itself when the focus went
// nowhere. The control found is remembered in m_fokusCtrl, from which Main_GetFokusCtrl answers
// later.
void TMain::Main_FocusChange(QObject *Sender)
{
    QVJUMP("TMain.Main_FocusChange");
    if (Beenden()) {
        QVJumpH_Info(QStringLiteral("!!! MainWillEnd"));
        return;
    }
    QWidget *ctrl = nullptr;
    // With the form as sender no new control is known, so the remembered one is looked up and
    // checked again.
    if (Sender == this) {
        ctrl = Main_GetFokusCtrl();
        QVDebug_Log(QStringLiteral("FOC_CHANGE"), QStringLiteral("TMain.Main_FocusChange"),
                    QStringLiteral("Mainpanel"));
    } else {
        ctrl = QVFMXHelper.FindCtrlOfType<QWidget>(Sender);
    }
    // Controls of other windows and ones no longer valid are not remembered. They are merely
    // logged, and the previous control stays in place.
    if (ctrl && ctrl->window() == this && QU_Ctrl_Gueltig(ctrl)) {
        if (QVDebug_Enabled(QStringLiteral("FOC_CHANGE")))
            QVDebug_Log(QStringLiteral("FOC_CHANGE"), QStringLiteral("TMain.Main_FocusChange"),
                        QStringLiteral("Ctrl (TabOrder=") + QString::number(ctrl->focusPolicy()) +
                            QStringLiteral(") ") + QVDebug_HandleText(QStringLiteral("Ctrl"), ctrl));
        // Parts of the debug panel do not replace the remembered control. Otherwise using the
        // panel would change which control a function key reports.
        if (!istDebugTeil(ctrl))
            m_fokusCtrl = ctrl;
    } else if (QVDebug_Enabled(QStringLiteral("FOC_CHANGE"))) {
        QVDebug_Log(QStringLiteral("FOC_CHANGE"), QStringLiteral("TMain.Main_FocusChange"),
                    QStringLiteral("??? Unbekanntes Control ") + QVDebug_HandleText(QStringLiteral("Ctrl"), ctrl) +
                        QStringLiteral(" - Sender") + QVDebug_HandleText(QStringLiteral("Sender"), Sender));
    }
    QVBox_CheckFokus();
}

// Tab and Shift+Tab, of a person or of QU_Ctrl_FocusNext, walk the tab stops of
// the form: one per control, however many parts take the focus inside it.
bool TMain::focusNextPrevChild(bool next)
{
    // The neighbour may be null when the form has no tab stop to offer; the focus then stays where
    // it is.
    if (QWidget *ziel = QU_Ctrl_TabNachbar(this, next))
        ziel->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // True even without a target: it tells Qt that the move is dealt with, so Qt does not run its
    // own search through the focus chain.
    return true;
}

// Prefers the remembered control and asks Qt for the focus widget only if none is remembered. A
// remembered control that is no longer valid yields null without that second attempt, so callers
// must expect null.
QWidget *TMain::Main_GetFokusCtrl()
{
    QWidget *c = m_fokusCtrl.data();
    if (!c) {
        c = QApplication::focusWidget();
        if (c && (c->window() != this || istDebugTeil(c)))
            c = nullptr;
    }
    return c && QU_Ctrl_Gueltig(c) ? c : nullptr;
}

// ---------------------------------------------------------------------------
// Resizing and the virtual keyboard

void TMain::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    QVDebug_Guarded(QStringLiteral("TMain.Main_Resize"), [this] { Main_Resize(); });
}

// The cheap geometry is done at once so that the form does not tear while it is dragged. The
// expensive remainder waits for the timer, except during start-up, when it runs directly.
void TMain::Main_Resize()
{
    ausrichten();
    if (Main_Init || QVMain_StartLaeuft()) {
        GoForResize();
        return;
    }
    // Only the last of a burst does the work, 250 ms after it.
    FResizeTimer->start();
}

// This is the full pass, run by FResizeTimer or directly during start-up. It also runs before many
// controllers exist, hence the null checks. Geometry comes first, because the later steps work
// with the new sizes.
void TMain::GoForResize()
{
    QVJUMP("TMain.GoForResize");
    // A form of 150 x 600 becomes 200 x 600. The resize event this causes leads back through
    // Main_Resize, but finds the size sufficient, so the recursion ends there.
    if (width() < 200 || height() < 200)
        resize(std::max(200, width()), std::max(200, height()));
    ausrichten();
    if (DeviceInfo)
        DeviceInfo->UpdateScreenInfos();
    DebugResize();
    QVDebug_Log(QStringLiteral("RESIZE"), QStringLiteral("TMain.GoForResize"),
                QString::number(width()) + QLatin1Char('x') + QString::number(height()));
    if (FBoxWillkommen)
        FBoxWillkommen->QV_Resize(-1, -1);
    if (FStatusBox)
        FStatusBox->QV_Resize(-1, -1);
    // The keyboard area and the navigation are recalculated before the windows, which have to fit
    // into what is left.
    if (QVObjCtrl_) {
        QVObjCtrl_->VKB_RecalcBounds();
        QVObjCtrl_->Navi_Update();
        QVObjCtrl_->Window_Resize();
    }
    QVBox_CheckResize();
    if (TCPCtrl)
        if (const auto t = QVTCP_morvat_PingTimer(*TCPCtrl))
            t->SendResize(true);
    // An optional callback. It runs last, when all parts handled here have their new size.
    if (nachResize)
        nachResize();
}

// Works from the outside in: navigation bar at the top, information line at the bottom, debug
// panel below the navigation. It moves widgets but starts no further work, so it may be called
// often. The panels made in formAufbauen must exist, as they are used without a check.
void TMain::ausrichten()
{
    const int b = width();
    int oben = 0, unten = height();
    if (FNaviTop && !FNaviTop->isHidden()) {
        // QV_Resize returns the height the bar needs at this width; the bounds can be set only
        // once that is known.
        const float h = FNaviTop->QV_Resize(float(b), -1);
        FNaviTop->QV_SetBounds(QRectF(0, 0, b, h));
        oben = int(h);
    }
    if (FBottomInfo && !FBottomInfo->isHidden()) {
        const float h = FBottomInfo->QV_Resize(float(b), -1);
        FBottomInfo->QV_SetBounds(QRectF(0, height() - h, b, h));
        unten = height() - int(h);
    }
    if (LDebug && !LDebug->isHidden()) {
        LDebug->setGeometry(0, oben, b, LDebug->height());
        oben += LDebug->height();
    }
    // The start panel begins at the top edge and so covers navigation and debug panel, but leaves
    // the information line free. The max calls keep the sizes from turning negative in a very low
    // form.
    RStart->setGeometry(0, 0, b, std::max(0, unten));
    IStart->setGeometry(0, 0, b, 133);
    IStart_quelvix->setGeometry(0, 0, b, 133);
    // In a form 1024 wide with unten = 748 the status text gets 1004 x 598, starting at (10, 140)
    // just below the 133 high banner.
    TStart_Status->setGeometry(10, 140, std::max(0, b - 20), std::max(0, unten - 150));
    LBlend_Temp->setGeometry(rect());
    // The inner widget's coordinates are relative to LBlend_Temp, so it takes that widget's rect
    // and not its geometry.
    RBlend_Temp->setGeometry(LBlend_Temp->rect());
}

void TMain::Main_Keyboard_Show(const QRect &Bounds)
{
    QVDebug_Log(QStringLiteral("VKB"), QStringLiteral("TMain.Main_Keyboard_Show"),
                QStringLiteral("----> Keyboard anzeigen: ") + QString::number(Bounds.height()));
    // Only a height of 100 or more replaces the stored bounds. If 300 was stored and a call
    // reports 40, the windows are still laid out for 300.
    if (Bounds.height() >= 100) {
        m_vkbBounds = Bounds;
        QVDebug_Log(QStringLiteral("VKB"), QStringLiteral("TMain.Main_Keyboard_Show"),
                    QStringLiteral("----> Gültige Höhe erhalten: ") + QString::number(Bounds.height()));
    }
    if (QVObjCtrl_) {
        QVObjCtrl_->VKB_Set(m_vkbBounds);
        QVObjCtrl_->Navi_Update();
    }
    QVBox_CheckResize();
}

void TMain::Main_Keyboard_Hide(const QRect &Bounds)
{
    QVDebug_Log(QStringLiteral("VKB"), QStringLiteral("TMain.Main_Keyboard_Hide"),
                QStringLiteral("----> Keyboard verstecken: ") + QString::number(Bounds.height()));
    // The work waits 50 ms. With the form as context object the timer is dropped if the form dies
    // first. QVObjCtrl_ is tested inside the step, because it may be gone by then. m_vkbBounds is
    // kept for the next time the keyboard is shown.
    QTimer::singleShot(50, this, [this] {
        QVDebug_Guarded(QStringLiteral("TMain.Main_Keyboard_Hide"), [this] {
            if (QVObjCtrl_) {
                QVObjCtrl_->VKB_Reset();
                QVObjCtrl_->Navi_Update();
            }
            QVBox_CheckResize();
        });
    });
}

QString TMain::ResizeInfos()
{
    RQVPing_Fenster f;
    f.breite = width();
    f.hoehe = height();
    // Without a native window there is no window handle, so the pixel sizes are left at their
    // defaults.
    if (windowHandle()) {
        const QPointF fp = QVScreen_GetFormPixels();
        const QPointF sp = QVScreen_GetScreenPixels();
        f.formPixels = std::make_pair(fp.x(), fp.y());
        f.screenPixels = std::make_pair(sp.x(), sp.y());
    }
    if (QVObjCtrl_)
        f.objProZeile = QVObjCtrl_->CtrlsProZeile();
    return QVPing_ResizeText(f);
}

// ---------------------------------------------------------------------------
// Status, badge, refresh and layers

void TMain::SetStatus(const QString &stxt, const QString &atxt)
{
    // An empty stxt normally takes the status away. A text goes to the start panel if that is
    // showing, and otherwise to the status box, which is created on first use. While the app
    // starts or ends, even an empty text takes the display branch.
    if (!RStart)
        return;
    QVJUMP("TMain.SetStatus");
    QU_VKB_Hide();
    const bool endet = Beenden();
    if (!stxt.isEmpty() || endet || QVMain_StartLaeuft()) {
        // When the app ends, the start panel takes over: it is shown again and the status box
        // removed, so the last messages appear on the panel.
        if (endet) {
            RStart->show();
            if (FStatusBox) {
                FStatusBox->DeleteBox();
                delete FStatusBox.data();
            }
        }
        // isHidden looks at the panel's own flag alone, so this also works while the form itself
        // is not on screen yet, as at the very first status.
        if (!RStart->isHidden()) {
            TStart_Status->setText(QU_ServerTextBereinigen(stxt, false));
            Main_ShowPriority();
            // The start panel has no button: its action runs at once.
            if (!atxt.isEmpty())
                QVMain_StatusAktionAusfuehren();
        } else {
            if (!FStatusBox)
                FStatusBox = new CQVStatusBox();
            FStatusBox->SetStatus(stxt, atxt);
            Main_ShowPriority();
            QVDebug_Log(QStringLiteral("STATUS"), QStringLiteral("TMain.SetStatus"),
                        QStringLiteral("Status-Änderung -ENDE-"));
        }
        return;
    }
    // Empty text in normal operation: whichever display was in use is emptied, so neither needs to
    // be known to the caller.
    if (!RStart->isHidden()) {
        RStart->hide();
        TStart_Status->clear();
    }
    if (FStatusBox)
        FStatusBox->SetStatus(QString(), QString());
}

void TMain::SetNotifBadge(const QString &count)
{
    if (FNaviTop)
        FNaviTop->SetBadge(count);
}

void TMain::RefreshScreen()
{
    // Only what shows progress is painted, at once: no event runs here, so no
    // click and no queued step of the session runs inside the caller.
    if (!QVTask_IsMainThread() || !isVisible())
        return;
    if (!RStart->isHidden())
        RStart->repaint();
    if (FStatusBox && FStatusBox->isVisible())
        FStatusBox->repaint();
}

// Raises the topmost thing that applies and stops there: an active box, then the status box, then
// the start panel, and last the active window. Calling it after showing one of these restores the
// order.
void TMain::Main_ShowPriority()
{
    ausrichten();
    if (QVBox_BringToFront())
        return;
    if (FStatusBox && QVBox_StatusSichtbar()) {
        FStatusBox->raise();
        return;
    }
    if (!RStart->isHidden()) {
        RStart->raise();
        // The welcome box is raised after the start panel, or the panel would cover it.
        if (FBoxWillkommen && FBoxWillkommen->BoxIsVisible())
            FBoxWillkommen->raise();
        return;
    }
    if (QVObjCtrl_)
        if (QWidget *w = QVObjCtrl_->GetActiveWindow())
            w->raise();
}

void TMain::UmgebungstextUpdate()
{
    const QChar lf = QV_LF_SERVER;
    const QVMain_Snapshot s = QVMain_GetSnapshot();
    QString farbe, text;
    // Each part begins with a line feed, and the first one is cut off at the end. With both a test
    // environment and a test client set, the colour of the second wins; with neither, the colour
    // stays empty.
    if (!s.testumgebung.isEmpty()) {
        farbe = QStringLiteral("RGB:220 020 020");
        text += lf + QStringLiteral("Testumgebung: ") + s.testumgebung;
    }
    if (!s.testMandant.isEmpty()) {
        farbe = QStringLiteral("RGB:220 020 060");
        text += lf + s.testMandant;
    }
    if (!s.umgebungsInfo.isEmpty())
        text += lf + s.umgebungsInfo;
    text += lf + QStringLiteral("quelvix") + QLatin1Char(' ') + QV_ClientVersion + QStringLiteral(" (") +
            QStringLiteral("64") + QStringLiteral("Bit)") + QStringLiteral(" (") + kWebAdresse + QLatin1Char(')');
    // The version line is added in any case, so there is a leading line feed to remove.
    text.remove(0, 1);
    // The line is created once and refilled by later calls. It takes no focus, so a click on it
    // does not pull the focus out of a control.
    if (!FBottomInfo) {
        FBottomInfo = new CQVText(this);
        FBottomInfo->SetName(QStringLiteral("BottomInfo"));
        FBottomInfo->QV_SetStyleName(QStringLiteral("Navi"));
        FBottomInfo->SetAlign(TQVAlign::MostBottom);
        FBottomInfo->QV_Text_Get()->Groesse_Set(QStringLiteral("0.8"));
        FBottomInfo->setFocusPolicy(Qt::NoFocus);
        FBottomInfo->show();
    }
    FBottomInfo->QV_Frame_Get()->FuellFarbe_Set(farbe);
    FBottomInfo->QV_Text_Get()->Text_Set(text);
    FBottomInfo->QV_Text_Get()->RK_Export = QVCtrl_RKExportDefault();
    // The number of lines may have changed and with it the height, so the form and the windows are
    // laid out again.
    ausrichten();
    if (QVObjCtrl_)
        QVObjCtrl_->Window_Resize();
}

// ---------------------------------------------------------------------------
// Debug panel

void TMain::debugPanelAufbauen()
{
    LDebug = new QWidget(this);
    LDebug->setObjectName(QStringLiteral("LDebug"));
    // A starting value; DebugResize replaces it whenever the panel is shown.
    LDebug->setFixedHeight(129);
    LDebug->hide();
    auto *spalte = new QVBoxLayout(LDebug);
    spalte->setContentsMargins(2, 2, 2, 2);
    TDebugHead = new QLabel(QStringLiteral("***** DEBUG ***** DEBUG ***** DEBUG *****"), LDebug);
    TDebugHead->setAlignment(Qt::AlignCenter);
    spalte->addWidget(TDebugHead);
    // The memo (after the head) is made when the panel first shows it: its font and
    // text layout would cost every start-up that never shows the panel.
    LBDebug_Options = new QListWidget(LDebug);
    LBDebug_Options->setObjectName(QStringLiteral("LBDebug_Options"));
    LBDebug_Options->hide();
    spalte->addWidget(LBDebug_Options, 1);
    // itemChanged also fires when code sets a check mark, not just on a click. DebugOptionsUpdate
    // therefore blocks the list's signals while it writes.
    connect(LBDebug_Options, &QListWidget::itemChanged, this, [](QListWidgetItem *item) {
        QVDebug_Guarded(QStringLiteral("TMain.LBDebug_OptionsChangeCheck"), [item] {
            if (CQVDebug *d = QVDebug_Instance())
                d->Option_Set(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
        });
    });
    LDebugFooter = new QWidget(LDebug);
    auto *zeile = new QHBoxLayout(LDebugFooter);
    zeile->setContentsMargins(0, 0, 0, 0);
    // The click handler outlives this helper and so holds its own copies of klick and name. The
    // button takes no focus, which leaves the focus in the control being worked on.
    const auto knopf = [this, zeile](const QString &name, const QString &text, void (TMain::*klick)()) {
        auto *b = new QPushButton(LDebugFooter);
        b->setObjectName(name);
        b->setText(text);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, klick, name] {
            QVDebug_Guarded(QStringLiteral("TMain.") + name + QStringLiteral("Click"), [&] { (this->*klick)(); });
        });
        zeile->addWidget(b);
        return b;
    };
    TDebugFooter_L = new QLabel(TDebugHead->text(), LDebugFooter);
    zeile->addWidget(TDebugFooter_L);
    BDebug_More = knopf(QStringLiteral("BDebug_More"), QStringLiteral("+++"), &TMain::BDebug_MoreClick);
    BDebug_Less = knopf(QStringLiteral("BDebug_Less"), QStringLiteral("---"), &TMain::BDebug_LessClick);
    BDebug_Options = knopf(QStringLiteral("BDebug_Options"), QStringLiteral("Optionen"), &TMain::BDebug_OptionsClick);
    BDebug_Reset = knopf(QStringLiteral("BDebug_Reset"), QStringLiteral("Reset"), &TMain::BDebug_ResetClick);
    TDebugFooter_R = new QLabel(TDebugHead->text(), LDebugFooter);
    zeile->addWidget(TDebugFooter_R);
    for (QLabel *l : {TDebugFooter_L, TDebugFooter_R}) {
        QFont f = l->font();
        f.setPointSize(8);
        l->setFont(f);
    }
    spalte->addWidget(LDebugFooter);
}

QPlainTextEdit *TMain::debugMemo()
{
    if (!MDebug) {
        MDebug = new QPlainTextEdit(LDebug);
        MDebug->setObjectName(QStringLiteral("MDebug"));
        MDebug->setReadOnly(true);
        MDebug->setFont(QFont(QStringLiteral("Courier New")));
        MDebug->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        MDebug->hide();
        // Position 1 is directly below the head and above the option list. The stretch factor 1
        // lets the memo take the free height.
        static_cast<QVBoxLayout *>(LDebug->layout())->insertWidget(1, MDebug, 1);
    }
    return MDebug;
}

void TMain::DebugLogWrite(const QString &, const QString &log_eintrag)
{
    // While nobody can see the panel, no call per line is posted: the memo is
    // filled only while it is shown.
    if (FDebugAnzeigeSize < 0)
        return;
    // The entry is captured by value, because the step may run after the caller's string is gone.
    formSchritt(QStringLiteral("DebugLogWrite"), [this, log_eintrag] { debugZeileAnhaengen(log_eintrag); });
}

void TMain::debugZeileAnhaengen(const QString &eintrag)
{
    // Counts entries, not lines. The 251st is still appended; the 252nd finds 251, empties the
    // memo and becomes entry 1.
    if (m_debugZeilen > 250)
        BDebug_ResetClick();
    debugMemo()->appendPlainText(eintrag);
    ++m_debugZeilen;
}

void TMain::DebugOptionsUpdate(const CQVDebug_Option &opt)
{
    formSchritt(QStringLiteral("TMain.DebugOptionsUpdate"), [this, opt] {
        QListWidgetItem *item = nullptr;
        for (int i = 0; i < LBDebug_Options->count() && !item; ++i)
            if (LBDebug_Options->item(i)->data(Qt::UserRole).toString() == opt.Kennung)
                item = LBDebug_Options->item(i);
        // Setting the check mark below would otherwise report the change back through itemChanged
        // to Option_Set, although it came from there.
        const QSignalBlocker still(LBDebug_Options);
        if (!item) {
            item = new QListWidgetItem(opt.Kennung + QStringLiteral(": ") + opt.Beschreibung, LBDebug_Options);
            item->setData(Qt::UserRole, opt.Kennung);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
        // A new item counts as unchecked. The device information is therefore written when DEVINFO
        // goes from off to on, even on its first appearance, but not when an active option is
        // merely reported again.
        const bool warAn = item->checkState() == Qt::Checked;
        item->setCheckState(opt.Aktiv ? Qt::Checked : Qt::Unchecked);
        if (opt.Kennung == QLatin1String("DEVINFO") && opt.Aktiv && !warAn && DeviceInfo)
            DeviceInfo->DbgDeviceInfos(QStringLiteral("DEVINFO"));
    });
}

void TMain::DebugResize()
{
    CQVDebug *d = QVDebug_Instance();
    // A negative size means the panel is switched off. It also stays hidden without a debug object
    // or while that is inactive.
    if (FDebugAnzeigeSize < 0 || !d || !d->Aktiv()) {
        LDebug->hide();
        return;
    }
    LDebug->show();
    // The size counts tenths of the height from the panel's top edge down to the bottom of the
    // form. The option list takes 8 tenths regardless of the size chosen for the memo.
    const int s = FDebugOptionsSichtbar ? 8 : FDebugAnzeigeSize.load();
    const bool memo = !FDebugOptionsSichtbar && s > 0;
    // debugMemo creates the memo, so it is called only if the memo is to be seen or already exists
    // to be hidden.
    if (memo || MDebug)
        debugMemo()->setVisible(memo);
    LBDebug_Options->setVisible(FDebugOptionsSichtbar);
    int h = TDebugHead->sizeHint().height() + LDebugFooter->sizeHint().height() + 8;
    // With a form height of 768, the panel at y = 68 and s = 3, this gives 700 * 3 / 10 = 210.
    // Head and footer set the lower limit, so the buttons stay reachable.
    if (s > 0)
        h = std::max(h, (height() - LDebug->y()) * s / 10);
    LDebug->setFixedHeight(h);
    // ausrichten skips hidden widgets, so the panel had to be shown before this call.
    ausrichten();
    LDebug->raise();
}

void TMain::BDebug_LessClick()
{
    // Stops at 0, where head and footer remain. The buttons thus cannot reach the negative value
    // that switches the panel off.
    FDebugAnzeigeSize = std::max(0, FDebugAnzeigeSize - 1);
    DebugResize();
}

void TMain::BDebug_MoreClick()
{
    // At most 5 tenths, so the memo takes no more than half of the available height.
    FDebugAnzeigeSize = std::min(5, FDebugAnzeigeSize + 1);
    DebugResize();
}

void TMain::BDebug_OptionsClick()
{
    FDebugOptionsSichtbar = !FDebugOptionsSichtbar;
    if (FDebugOptionsSichtbar) {
        // The size is saved on opening and restored on closing, so steps made with the plus and
        // minus buttons in between are discarded.
        FDebugMerkeSize = FDebugAnzeigeSize;
        BDebug_Options->setText(QStringLiteral("Fertig"));
        BDebug_Reset->hide();
    } else {
        FDebugAnzeigeSize = FDebugMerkeSize;
        BDebug_Options->setText(QStringLiteral("Optionen"));
        BDebug_Reset->show();
    }
    QVDebug_Log(QString(), QStringLiteral("TMain.BDebug_OptionsClick"), bool01(FDebugOptionsSichtbar));
    DebugResize();
}

void TMain::BDebug_ResetClick()
{
    // Also called by debugZeileAnhaengen, possibly before the memo has been created.
    if (MDebug)
        MDebug->clear();
    m_debugZeilen = 0;
}
