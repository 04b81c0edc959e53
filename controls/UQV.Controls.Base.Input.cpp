#include "UQV.Controls.Base.h"

#include "UQV.Utils.Clipboard.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Debug.h"
#include "UQV.Utils.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGestureEvent>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPanGesture>
#include <QPinchGesture>
#include <QTapAndHoldGesture>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace QVCtrl_Base_Intern;

namespace {

const char *const ROUTER_PROPERTY = "qvInputRouter";

constexpr int EXIT_DELAY_MS = 50;

TQVCtrl_ClipboardWrite g_clipboardWrite;
TQVCtrl_InfoMessage g_infoMessage;
TQVCtrl_TooltipSet g_tooltipSet;

void platformInfoMessage(const QString &text)
{
    // The copied text is the server's: shown as it is, never read as markup.
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// ---------------------------------------------------------------------------

void QVCtrl_ClipboardWrite_Set(TQVCtrl_ClipboardWrite hook)
{
    g_clipboardWrite = std::move(hook);
}

void QVCtrl_InfoMessage_Set(TQVCtrl_InfoMessage hook)
{
    g_infoMessage = std::move(hook);
}

void QVCtrl_TooltipSet_Set(TQVCtrl_TooltipSet hook)
{
    g_tooltipSet = std::move(hook);
}

void QVCtrl_TooltipSet(QWidget *ctrl, const QString &text, const QString &hinweis)
{
    if (g_tooltipSet)
        g_tooltipSet(ctrl, text, hinweis);
}

// ---------------------------------------------------------------------------
// Children.

void CQVCtrl_Base::QV_AddChild(QObject *child)
{
    SetName(objectName());
    QWidget *c = QVFMXHelper.GetTControlOfObject(child);
    if (!c)
        return;
    FChildWillBeAdded = true;
    const bool keptHidden = c->isHidden() && c->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (!c->parentWidget())
        c->setParent(this);
    // A new child shows with its parent unless it was hidden on purpose; this
    // holds also for one created under its (already shown) owner, which Qt
    // would otherwise keep hidden for good.
    if (!keptHidden && c->isHidden() && !c->isWindow() && c->parentWidget()->isVisible())
        c->show();
    FChildWillBeAdded = false;
    if (!asBase(c))
        routeChildEvents(c);
    QV_NeedResize();
    if (c->parentWidget() == this && !c->isWindow() && QVAlign_Get(c) != TQVAlign::None)
        queueRealign();
}

void CQVCtrl_Base::routeChildEvents(QWidget *child)
{
    if (m_routed.contains(child))
        return;
    // Like an event handler, the routing belongs to one control: the last one
    // that added the child. Two routes would hand every event on twice.
    const QVariant router = child->property(ROUTER_PROPERTY);
    if (CQVCtrl_Base *prev = asBase(router.value<QPointer<QObject>>().data()); prev && !prev->m_destroying)
        prev->unrouteChild(child);
    child->setProperty(ROUTER_PROPERTY, QVariant::fromValue(QPointer<QObject>(this)));
    m_routed.insert(child);
    connect(child, &QObject::destroyed, this, [this](QObject *o) { m_routed.remove(o); });
    child->installEventFilter(this);
    child->setMouseTracking(true);
    // Its unused mouse input reaches this control through the filter already.
    child->setAttribute(Qt::WA_NoMousePropagation);
    // A scroll area (memo, list) gets its mouse and wheel input on its viewport,
    // which hands it to the area without passing the area's event filters.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(child)) {
        area->viewport()->installEventFilter(this);
        area->viewport()->setMouseTracking(true);
        area->viewport()->setAttribute(Qt::WA_NoMousePropagation);
    }
}

void CQVCtrl_Base::unrouteChild(QWidget *child)
{
    if (!m_routed.remove(child))
        return;
    disconnect(child, &QObject::destroyed, this, nullptr);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(child))
        area->viewport()->removeEventFilter(this);
    // A direct child keeps the filter that realigns on show and hide.
    if (child->parent() != this)
        child->removeEventFilter(this);
}

bool CQVCtrl_Base::eventFilter(QObject *watched, QEvent *e)
{
    if (m_destroying)
        return false;
    // A font that a child's code sets is its logical font; the zoom enlarges it.
    if (e->type() == QEvent::FontChange) {
        if (!zoomFontGuarded() && watched->parent() == this && watched->isWidgetType() && !asBase(watched)) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->testAttribute(Qt::WA_SetFont) &&
                (m_zoom != 1 || QU_DynEigenschaft(w, QVZoom_LogicalFontProperty).isValid())) {
                w->setProperty(QVZoom_LogicalFontProperty, QVariant());
                applyZoomFont(w, m_zoom);
            }
        }
        return false;
    }
    // (A toolkit child reports these itself, without a filter.)
    if ((e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) &&
        watched->parent() == this) {
        childShownOrHidden(static_cast<QWidget *>(watched));
        return false;
    }
    if (e->type() == QEvent::UpdateLater && watched->isWidgetType() && !asBase(watched))
        return exposedRect(static_cast<QWidget *>(watched)).isEmpty();
    if (e->type() == QEvent::ZOrderChange && watched->parent() == this) {
        m_childEntriesDirty = true; // the child order changed
        return false;
    }
    QObject *sender = watched;
    QPointF offset;
    if (!m_routed.contains(watched)) {
        auto *area = qobject_cast<QAbstractScrollArea *>(watched->parent());
        if (!area || area->viewport() != watched || !m_routed.contains(area))
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            break;
        default:
            return false;
        }
        sender = area;
        offset = area->viewport()->mapTo(area, QPointF(0, 0));
    }
    bool consumed = false;
    QVDebug_Guarded([this] { return originName() + QStringLiteral(".CQVCtrl_Base.eventFilter"); },
                    [&] { consumed = dispatchInput(sender, e, offset); });
    return consumed;
}

namespace {

RQVGestureInfo gestureInfo(QGesture *g, QWidget *receiver)
{
    RQVGestureInfo info;
    info.Begin = g->state() == Qt::GestureStarted;
    info.End = g->state() == Qt::GestureFinished || g->state() == Qt::GestureCanceled;
    if (g->hasHotSpot())
        info.Location = QPointF(receiver->mapFromGlobal(g->hotSpot().toPoint()));
    switch (g->gestureType()) {
    case Qt::TapAndHoldGesture:
        info.GestureID = QVGesture_LongTap;
        info.Location =
            QPointF(receiver->mapFromGlobal(static_cast<QTapAndHoldGesture *>(g)->position().toPoint()));
        break;
    case Qt::PanGesture:
        info.GestureID = QVGesture_Pan;
        info.Location += static_cast<QPanGesture *>(g)->offset();
        break;
    case Qt::PinchGesture: {
        info.GestureID = QVGesture_Zoom;
        auto *pinch = static_cast<QPinchGesture *>(g);
        info.Location = QPointF(receiver->mapFromGlobal(pinch->centerPoint().toPoint()));
        info.Distance = int(std::lround(pinch->totalScaleFactor() * 1000.0));
        break;
    }
    default:
        break;
    }
    return info;
}

} // namespace

bool CQVCtrl_Base::dispatchInput(QObject *sender, QEvent *e, const QPointF &offset)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->source() == Qt::MouseEventNotSynthesized)
            m_mousePressed = true;
        const QPointF at = me->position() + offset;
        QV_OnMouseDown(sender, me->button(), me->modifiers(), float(at.x()), float(at.y()));
        return false;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(e);
        const QPointF at = me->position() + offset;
        QV_OnMouseMove(sender, me->modifiers(), float(at.x()), float(at.y()));
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(e);
        m_mousePressed = false;
        const QPointF at = me->position() + offset;
        QV_OnMouseUp(sender, me->button(), me->modifiers(), float(at.x()), float(at.y()));
        return false;
    }
    case QEvent::Wheel: {
        auto *we = static_cast<QWheelEvent *>(e);
        const QPoint a = we->angleDelta();
        bool handled = false;
        QV_OnMouseWheel(sender, we->modifiers(), a.y() != 0 ? a.y() : a.x(), handled);
        return handled;
    }
    case QEvent::Enter:
        QV_OnMouseEnter(sender);
        return false;
    case QEvent::Leave:
        QV_OnMouseLeave(sender);
        return false;
    case QEvent::FocusIn:
        m_focusReason = static_cast<QFocusEvent *>(e)->reason();
        QV_OnEnter(sender);
        return false;
    case QEvent::FocusOut:
        m_focusReason = static_cast<QFocusEvent *>(e)->reason();
        QV_OnExit(sender);
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *ke = static_cast<QKeyEvent *>(e);
        int key = ke->key();
        QChar ch = ke->text().isEmpty() ? QChar() : ke->text().at(0);
        if (e->type() == QEvent::KeyPress)
            QV_OnKeyDown(sender, key, ch, ke->modifiers());
        else
            QV_OnKeyUp(sender, key, ch, ke->modifiers());
        return key == 0 && ch.isNull();
    }
    case QEvent::Gesture: {
        auto *ge = static_cast<QGestureEvent *>(e);
        bool any = false;
        for (QGesture *g : ge->gestures()) {
            any = gestureInput(sender, g) || any;
            ge->accept(g);
        }
        return any;
    }
    default:
        return false;
    }
}

void CQVCtrl_Base::childShownOrHidden(QWidget *child)
{
    // An aligned child that is shown or hidden changes the places of the others.
    // While this control is being shown, Qt shows its children one by one:
    // they are placed once, when it is shown.
    if (m_destroying || QVAlign_Get(child) == TQVAlign::None)
        return;
    QVDebug_Guarded([this] { return originName() + QStringLiteral(".CQVCtrl_Base.QV_Realign"); }, [this] {
        if (isVisible() && !m_shown)
            queueRealign();
        else
            requestRealign();
    });
}

bool CQVCtrl_Base::gestureInput(QObject *sender, QGesture *g)
{
    // A long press of a real mouse button is no long tap; the right button is there.
    if (g->gestureType() == Qt::TapAndHoldGesture && m_mousePressed)
        return false;
    if (g->gestureType() == Qt::TapAndHoldGesture && g->state() != Qt::GestureFinished)
        return false;
    auto *receiver = qobject_cast<QWidget *>(sender);
    bool handled = false;
    QV_OnGesture(sender, gestureInfo(g, receiver ? receiver : this), handled);
    return handled;
}

namespace {

// Pan, pinch and long tap come from touch input; a long press of the mouse is
// no long tap (the right button is there).
bool touchInputPresent()
{
    const QList<const QInputDevice *> devices = QInputDevice::devices();
    return std::any_of(devices.begin(), devices.end(), [](const QInputDevice *d) {
        return d->type() == QInputDevice::DeviceType::TouchScreen ||
               d->type() == QInputDevice::DeviceType::TouchPad;
    });
}

} // namespace

void CQVCtrl_Base::updateGestureGrab()
{
    // Only the topmost toolkit control of a window takes gestures from the
    // platform (they start on any of its descendants) and hands each to the
    // control under it, and only where there is touch input to make them: a
    // grab makes the platform run every event of every control below it
    // through its gesture recognisers.
    bool root = touchInputPresent();
    for (QWidget *w = this; root && !w->isWindow();) {
        w = w->parentWidget();
        if (!w)
            break;
        root = asBase(w) == nullptr;
    }
    if (root == m_gestureRoot)
        return;
    m_gestureRoot = root;
    for (Qt::GestureType type : {Qt::PanGesture, Qt::PinchGesture, Qt::TapAndHoldGesture}) {
        if (root)
            grabGesture(type);
        else
            ungrabGesture(type);
    }
}

void CQVCtrl_Base::deliverGestures(QGestureEvent *ge)
{
    for (QGesture *g : ge->gestures()) {
        CQVCtrl_Base *target = this;
        QObject *sender = this;
        // The control (or the plain child routed to a control) under the gesture.
        if (g->hasHotSpot()) {
            QWidget *hit = childAt(mapFromGlobal(g->hotSpot().toPoint()));
            for (QWidget *w = hit; w && w != this; w = w->parentWidget()) {
                if (CQVCtrl_Base *c = asBase(w)) {
                    target = c;
                    sender = c;
                    break;
                }
                auto *router = asBase(w->property(ROUTER_PROPERTY).value<QPointer<QObject>>().data());
                if (router && !router->m_destroying && router->m_routed.contains(w)) {
                    target = router;
                    sender = w;
                    break;
                }
            }
        }
        target->gestureInput(sender, g);
        ge->accept(g);
    }
}

bool CQVCtrl_Base::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::UpdateLater:
        // Every control shown asks to be painted later; one out of view would
        // only lengthen the toolkit's list of what to paint (its walk over
        // the siblings of each is the square of a large window). The view
        // reaching it paints it.
        if (exposedRect(this).isEmpty())
            return true;
        break;
    case QEvent::Gesture:
        QVDebug_Guarded([this] { return originName() + QStringLiteral(".CQVCtrl_Base.QV_OnGesture"); },
                        [&] { deliverGestures(static_cast<QGestureEvent *>(e)); });
        return true;
    case QEvent::ParentChange:
        holdersReparented(this);
        if (isVisible())
            updateGestureGrab();
        zoomChanged();
        if (m_geometryDeferred)
            projectGeometry(true);
        // Its new containers have a control below them that their last apply pass did not see.
        if (!isWindow())
            if (CQVCtrl_Base *p = nearestBaseOf(parentWidget()))
                p->markApplyPending();
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (CQVCtrl_Base *p = asBase(parentWidget()); p && !isWindow())
            p->childShownOrHidden(this);
        break;
    case QEvent::ZOrderChange:
        if (CQVCtrl_Base *p = asBase(parentWidget()))
            p->m_childEntriesDirty = true;
        break;
    case QEvent::ChildAdded:
        m_childEntriesDirty = true;
        markApplyPending();
        // A plain child's visibility and order reach this control through a
        // filter; a toolkit child reports them itself (its construction takes
        // the filter off again, as it is not one yet when it is added).
        if (QObject *c = static_cast<QChildEvent *>(e)->child(); c->isWidgetType() && !asBase(c))
            c->installEventFilter(this);
        break;
    case QEvent::ChildRemoved:
        m_childEntriesDirty = true;
        if (QObject *c = static_cast<QChildEvent *>(e)->child(); !m_routed.contains(c))
            c->removeEventFilter(this);
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool CQVCtrl_Base::ownInput(const char *handler, QEvent *e)
{
    bool consumed = false;
    QVDebug_Guarded(
        [this, handler] { return originName() + QStringLiteral(".CQVCtrl_Base.") + QLatin1String(handler); },
        [&] { consumed = dispatchInput(this, e); });
    return consumed;
}

void CQVCtrl_Base::ownKey(const char *handler, QKeyEvent *e)
{
    // Keys that a focused child left unused propagate here; they are not this control's.
    if (QApplication::focusWidget() != this) {
        e->ignore();
        return;
    }
    e->setAccepted(ownInput(handler, e));
}

// Mouse input travels up explicitly (QV_OnMouse...), never by Qt's propagation.
void CQVCtrl_Base::mousePressEvent(QMouseEvent *e)
{
    ownInput("QV_OnMouseDown", e);
    e->accept();
}

void CQVCtrl_Base::mouseMoveEvent(QMouseEvent *e)
{
    ownInput("QV_OnMouseMove", e);
    e->accept();
}

void CQVCtrl_Base::mouseReleaseEvent(QMouseEvent *e)
{
    ownInput("QV_OnMouseUp", e);
    e->accept();
}

void CQVCtrl_Base::wheelEvent(QWheelEvent *e)
{
    ownInput("QV_OnMouseWheel", e);
    e->accept();
}

void CQVCtrl_Base::enterEvent(QEnterEvent *e)
{
    ownInput("QV_OnMouseEnter", e);
}

void CQVCtrl_Base::leaveEvent(QEvent *e)
{
    ownInput("QV_OnMouseLeave", e);
}

void CQVCtrl_Base::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    QVCtrl_PlaceWidgets(this);
    ownInput("QV_OnEnter", e);
}

void CQVCtrl_Base::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    ownInput("QV_OnExit", e);
}

void CQVCtrl_Base::keyPressEvent(QKeyEvent *e)
{
    ownKey("QV_OnKeyDown", e);
}

void CQVCtrl_Base::keyReleaseEvent(QKeyEvent *e)
{
    ownKey("QV_OnKeyUp", e);
}

// ---------------------------------------------------------------------------
// Mouse, wheel and gestures.

void CQVCtrl_Base::QV_OnMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                  float X, float Y)
{
    FAbsPosMouseDown = QU_Ctrl_AbsPos(this);
    if (CQVCtrl_Base *p = QV_ParentCtrl())
        p->QV_OnMouseDown(Sender, Button, Shift, X, Y);
}

void CQVCtrl_Base::QV_OnMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, float X, float Y)
{
    if (CQVCtrl_Base *p = QV_ParentCtrl())
        p->QV_OnMouseMove(Sender, Shift, X, Y);
}

void CQVCtrl_Base::QV_OnMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                                float Y)
{
    if (Button == Qt::RightButton) {
        bool handled = false;
        QV_OnRechtsKlick(Sender, handled);
        if (handled)
            return;
    }
    if (CQVCtrl_Base *p = QV_ParentCtrl())
        p->QV_OnMouseUp(Sender, Button, Shift, X, Y);
}

void CQVCtrl_Base::QV_OnMouseEnter(QObject *Sender)
{
    if (nearestBaseOf(Sender) == this)
        QV_DoHover();
    if (CQVCtrl_Base *p = QV_ParentCtrl())
        p->QV_OnMouseEnter(this);
}

void CQVCtrl_Base::QV_OnMouseLeave(QObject *Sender)
{
    if (nearestBaseOf(Sender) == this) {
        // The pointer that leaves a plain child may be back on this control:
        // Qt sends no Enter for that, so the child's Leave decides by where
        // the pointer is.
        if (Sender != this && underMouse())
            QV_DoHover();
        else
            QV_LeaveHover();
    }
    if (CQVCtrl_Base *p = QV_ParentCtrl())
        p->QV_OnMouseLeave(this);
}

void CQVCtrl_Base::QV_OnMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                                   bool &Handled)
{
    bool pass = true;
    if (auto *sb = dynamic_cast<IQVCtrl_ScrollBounds *>(this)) {
        const SQVScrollBounds bounds = sb->GetScrollBounds();
        const bool shift = Shift.testFlag(Qt::ShiftModifier);
        if (WheelDelta > 0)
            pass = bounds.Has(shift ? tqvsb_left : tqvsb_top);
        else if (WheelDelta < 0)
            pass = bounds.Has(shift ? tqvsb_right : tqvsb_bottom);
        else
            pass = false;
    }
    if (!pass)
        return;
    // The nearest ancestor takes it; one that cannot use it passes it on in
    // turn, so the ancestors are asked innermost first until one handles it.
    if (CQVCtrl_Base *p = QV_ParentCtrl())
        p->QV_OnMouseWheel(p, Shift, WheelDelta, Handled);
}

bool CQVCtrl_Base::QV_CtrlGotMoved()
{
    const QPointF d = QU_Ctrl_AbsPos(this) - FAbsPosMouseDown;
    return std::hypot(d.x(), d.y()) > 10;
}

void CQVCtrl_Base::QV_OnGesture(QObject *Sender, const RQVGestureInfo &EventInfo, bool &Handled)
{
    switch (EventInfo.GestureID) {
    case QVGesture_LongTap:
        QV_OnRechtsKlick(Sender, Handled);
        break;
    case QVGesture_Pan:
        QV_OnPanGesture(Sender, EventInfo, Handled);
        break;
    case QVGesture_Zoom:
        QV_OnZoomGesture(Sender, EventInfo, Handled);
        break;
    default:
        break;
    }
}

namespace {

// The hand-over of a gesture that the control cannot use: its ancestor sees a
// complete begin ... end sequence for the part of the movement handed over.
void handOver(CQVCtrl_Base *self, CQVCtrl_Base *parent, bool pass, bool &sentToParent,
              const RQVGestureInfo &info, bool &Handled)
{
    const bool begin = pass && !sentToParent;
    const bool end = !pass && sentToParent;
    if (!(begin || pass || end) || !parent)
        return;
    RQVGestureInfo out = info;
    if (begin) {
        sentToParent = true;
        out.Begin = true;
    } else if (pass) {
        sentToParent = true;
    } else {
        sentToParent = false;
        out.End = true;
    }
    Handled = false;
    parent->QV_OnGesture(self, out, Handled);
}

} // namespace

void CQVCtrl_Base::QV_OnPanGesture(QObject *Sender, const RQVGestureInfo &EventInfo, bool &Handled)
{
    bool pass = true;
    if (auto *sb = dynamic_cast<IQVCtrl_ScrollBounds *>(this)) {
        pass = false;
        const SQVScrollBounds bounds = sb->GetScrollBounds();
        if (EventInfo.Begin) {
            FPanLastLocation = EventInfo.Location;
        } else if (!EventInfo.End) {
            const double dy = FPanLastLocation.y() - EventInfo.Location.y();
            FPanLastLocation = EventInfo.Location;
            pass = (dy < 0 && bounds.Has(tqvsb_top)) || (dy > 0 && bounds.Has(tqvsb_bottom));
        }
    }
    handOver(this, QV_ParentCtrl(), pass, FPanBeginSentToParent, EventInfo, Handled);
}

void CQVCtrl_Base::QV_OnZoomGesture(QObject *Sender, const RQVGestureInfo &EventInfo, bool &Handled)
{
    bool pass = true;
    if (auto *z = dynamic_cast<IQVCtrl_Zoom *>(this)) {
        pass = false;
        if (!EventInfo.Begin && !EventInfo.End) {
            const SQVZoomBounds bounds = z->GetZoomBounds();
            const bool atMin = bounds.Has(tqvzb_min);
            const bool atMax = bounds.Has(tqvzb_max);
            pass = (EventInfo.Distance < 0 && atMin) || (EventInfo.Distance > 0 && atMax);
            if (QVDebug_Enabled(QStringLiteral("GESTURES")))
                QVDebug_Log(QStringLiteral("GESTURES"),
                            originName() + QStringLiteral(".CQVCtrl_Base.QV_OnZoomGesture"),
                            QU_Ctrl_Text(this) + QStringLiteral(" Distance=") +
                                QString::number(EventInfo.Distance) + QStringLiteral(" min=") +
                                QString::number(int(atMin)) + QStringLiteral(" max=") +
                                QString::number(int(atMax)));
        }
    }
    handOver(this, QV_ParentCtrl(), pass, FZoomBeginSentToParent, EventInfo, Handled);
}

void CQVCtrl_Base::QV_OnKeyDown(QObject *, int &, QChar &, Qt::KeyboardModifiers) {}

void CQVCtrl_Base::QV_OnKeyUp(QObject *, int &, QChar &, Qt::KeyboardModifiers) {}

// ---------------------------------------------------------------------------
// Right click and long tap.

void CQVCtrl_Base::QV_OnRechtsKlick(QObject *, bool &handled)
{
    handled = false;
    if (FQVBase.SendRKlickToServer && QVCtrl_SendOnChange_Assigned()) {
        if (TQVCtrl_SendOnChangeEvent send = QVCtrl_SendOnChange()) {
            const QChar sep(2);
            send(this, QStringLiteral("*RKLICK*") + sep + objectName() + sep);
            handled = true;
            return;
        }
    }
    auto *t = dynamic_cast<IQVCtrl_Text *>(this);
    CQVCtrl_Text_Props *tp = t ? t->QV_Text_Get() : nullptr;
    if (!tp || !tp->RK_Export)
        return;
    QString text = tp->Text_Get();
    text.replace(QChar(0x008A), QLatin1Char('\n'));
    const QString status = g_clipboardWrite ? g_clipboardWrite(text) : QVClipBoard_Write(text);
    if (status == QLatin1String("OK")) {
        const QString msg =
            QStringLiteral("Text wurde in Zwischenspeicher kopiert:") + QLatin1Char('\n') + text;
        if (g_infoMessage)
            g_infoMessage(msg);
        else
            platformInfoMessage(msg);
    }
    handled = true;
}

// ---------------------------------------------------------------------------
// Hover and tooltip.

void CQVCtrl_Base::QV_Tooltip_Anzeigen()
{
    QVCtrl_TooltipSet(this, FQVTooltip->Text_Get(), FQVTooltip->Hinweis_Get());
}

void CQVCtrl_Base::QV_DoHover()
{
    QV_Tooltip_Anzeigen();
    FQVBase.State += tqvbs_hovered;
    QV_StyleZusatzWaehlen();
    if (FQVBase.StyleAktiv)
        QV_ApplyChanges();
    else
        FQVBase.State -= tqvbs_hovered;
}

void CQVCtrl_Base::QV_LeaveHover()
{
    QVCtrl_TooltipSet(nullptr, QString(), QString());
    if (FQVBase.State.Has(tqvbs_hovered)) {
        FQVBase.State -= tqvbs_hovered;
        QV_ApplyChanges();
    }
}

// ---------------------------------------------------------------------------
// Focus.

QObject *CQVCtrl_Base::QV_Focussed_Child()
{
    return QU_Ctrl_FindFocused(this);
}

void CQVCtrl_Base::QV_CheckIfChildIsInView(QWidget *child_ctrl)
{
    QWidget *c = child_ctrl ? child_ctrl : this;
    if (CQVCtrl_Base *p = QV_ParentCtrl())
        p->QV_CheckIfChildIsInView(c);
}

void CQVCtrl_Base::QV_DoExit(QObject *) {}

void CQVCtrl_Base::QV_DoFocus()
{
    QWidget *target = QVFMXHelper.GetTControlOfObject(FQVFocus.NextChildFocus.data());
    if (!target || target == this) {
        // Like a control that cannot take the focus: the base does not.
        if (focusPolicy() != Qt::NoFocus)
            setFocus(Qt::OtherFocusReason);
        return;
    }
    QU_Ctrl_Focus(QStringLiteral("QV_DoFocus"), target);
}

void CQVCtrl_Base::QV_Focus_Set()
{
    if (m_destroying || !QU_Ctrl_Gueltig(this))
        return;
    const QString origin = originName() + QStringLiteral(".CQVCtrl_Base.QV_Focus_Set");
    const QString cat = QStringLiteral("FOC_SET");
    if (QVDebug_Enabled(cat))
        QVDebug_Log(cat, origin, QStringLiteral("Fokus auf >> ") + QU_Ctrl_Text(this));
    if (FQVFocus.DoingInternFocus) {
        QVDebug_Log(cat, origin, QStringLiteral("!!!!Mehrfachaufruf!!!!"));
        return;
    }
    QV_CheckIfChildIsInView(this);
    if (m_destroying || !QU_Ctrl_Gueltig(this))
        return;
    FQVFocus.DoingInternFocus = true;
    try {
        QV_DoFocus();
    } catch (const std::exception &e) {
        QVLogException(cat, origin, e, false);
    } catch (...) {
        QVDebug_Log(cat, origin, QStringLiteral("Unbekannter Fehler"));
    }
    FQVFocus.DoingInternFocus = false;
    FQVFocus.NextChildFocus = nullptr;
}

void CQVCtrl_Base::QV_Focus_Next(bool next)
{
    if (!FQVFocus.FocusNextDisabled && QV_Focussed_Child())
        QU_Ctrl_FocusNext(next);
}

void CQVCtrl_Base::QV_OnEnter(QObject *Sender)
{
    if (m_destroying || !QU_Ctrl_Gueltig(this))
        return;
    const QString cat = QStringLiteral("FOC_CHANGE");
    const QString origin = originName() + QStringLiteral(".CQVCtrl_Base.QV_OnEnter");
    if (QVDebug_Enabled(cat))
        QVDebug_Log(cat, origin,
                    QVDebug_HandleText(QStringLiteral("Sender"), Sender) + QStringLiteral(" - ") +
                        QVDebug_HandleText(QStringLiteral("Base"), this));
    if (!FQVBase.State.Has(tqvbs_focussed)) {
        FQVBase.State += tqvbs_focussed;
        QV_ApplyChanges();
    }
    // A window switch brings the focus back; it is no move of the focus.
    if (m_focusReason == Qt::ActiveWindowFocusReason) {
        QVDebug_Log(cat, origin, QStringLiteral(">>> NoInterFocus, da das Hauptfenster aktiviert wird !!"));
        return;
    }
    if (FQVFocus.DoingInternFocus)
        return;
    if (FQVFocus.NoInternFocusOnEnter)
        QV_CheckIfChildIsInView(this);
    else
        QU_Ctrl_Focus_Task(originName() + QStringLiteral(".CQVCtrl_Base.QV_CheckInternFocus"), this);
}

void CQVCtrl_Base::QV_OnExit(QObject *Sender)
{
    if (m_destroying || !QU_Ctrl_Gueltig(this) || FQVFocus.DoingInternFocus)
        return;
    const QString cat = QStringLiteral("FOC_CHANGE");
    const QString origin = originName() + QStringLiteral(".CQVCtrl_Base.QV_OnExit");
    if (QVDebug_Enabled(cat))
        QVDebug_Log(cat, origin,
                    QVDebug_HandleText(QStringLiteral("Sender"), Sender) + QStringLiteral(" - ") +
                        QVDebug_HandleText(QStringLiteral("Base"), this));
    if (FQVBase.State.Has(tqvbs_focussed)) {
        FQVBase.State -= tqvbs_focussed;
        QV_ApplyChanges();
    }
    if (m_focusReason == Qt::ActiveWindowFocusReason) {
        QVDebug_Log(cat, origin, QStringLiteral(">>> NoExit, da das Hauptfenster deaktiviert wird !!"));
        return;
    }
    QVCtrl_TooltipSet(nullptr, QString(), QString());
    if (FQVFocus.NeedExitDelay) {
        if (!m_exitTimer) {
            m_exitTimer = new QTimer(this);
            m_exitTimer->setSingleShot(true);
            m_exitTimer->setInterval(EXIT_DELAY_MS);
            connect(m_exitTimer, &QTimer::timeout, this, [this] {
                QVDebug_Guarded(originName() + QStringLiteral(".CQVCtrl_Base.QV_OnExit|DelaySync"),
                                [this] { runDelayedExit(); });
            });
        }
        // A new exit replaces the pending one.
        m_exitTimer->stop();
        m_exitSender = Sender;
        m_exitTimer->start();
        return;
    }
    FQVBase.State -= tqvbs_focussed;
    QV_ApplyChanges();
    QV_DoExit(Sender);
}

void CQVCtrl_Base::runDelayedExit()
{
    if (m_destroying || !QU_Ctrl_Gueltig(this) || QV_Focussed_Child())
        return;
    QVDebug_Log(QStringLiteral("FOC_CHANGE"),
                originName() + QStringLiteral(".CQVCtrl_Base.QV_OnExit|Delayed"), QString());
    QV_DoExit(m_exitSender.data());
}

void CQVCtrl_Base::QV_ExitDelayedNow()
{
    if (!m_exitTimer || !m_exitTimer->isActive())
        return;
    m_exitTimer->stop();
    runDelayedExit();
}
