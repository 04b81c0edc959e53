#include "UQV.Controls.Base.h"

#include "UQV.Utils.Clipboard.h"

#include "UQV.Controls.Styles.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGestureEvent>
#include <QInputDevice>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPanGesture>
#include <QPinchGesture>
#include <QTapAndHoldGesture>
#include <QTimer>
#include <QtMath>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QString NONE = QStringLiteral("NONE");
const char *const ALIGN_PROPERTY = "qvAlign";
const char *const MARGINS_PROPERTY = "qvMargins";
const char *const ROUTER_PROPERTY = "qvInputRouter";
constexpr int RESIZE_DELAY_MS = 20;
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

QRect projected(const QRectF &r)
{
    const int x = qRound(r.left());
    const int y = qRound(r.top());
    return QRect(x, y, std::max(0, qRound(r.right()) - x), std::max(0, qRound(r.bottom()) - y));
}

CQVCtrl_Base *asBase(QObject *obj)
{
    return qobject_cast<CQVCtrl_Base *>(obj);
}

CQVCtrl_Base *nearestBaseOf(QObject *obj)
{
    return QVFMXHelper.FindCtrlOfType<CQVCtrl_Base>(obj);
}

// The toolkit controls under a plain widget, depth first. A pass may delete
// a sibling further down the list; it is skipped, never reached.
void applyPlainSubtree(QObject *obj)
{
    const QObjectList kids = obj->children();
    std::vector<QPointer<QObject>> guarded(kids.begin(), kids.end());
    for (const QPointer<QObject> &k : guarded) {
        QObject *child = k.data();
        if (!child || !child->isWidgetType() || static_cast<QWidget *>(child)->isWindow())
            continue;
        if (CQVCtrl_Base *c = asBase(child)) {
            if (!c->QV_IsDestroying())
                c->QV_ApplyChanges();
        } else {
            applyPlainSubtree(child);
        }
    }
}

// Set while the zoom itself gives a widget its enlarged font, so that only the
// fonts a control's code sets are taken as the widget's logical font.
bool g_zoomFontGuard = false;

QRectF scaledRect(const QRectF &r, double pos_zoom, double size_zoom)
{
    return QRectF(r.topLeft() * pos_zoom, r.size() * size_zoom);
}

// The widget's font enlarged by the zoom; the font its code set is kept aside.
void applyZoomFont(QWidget *w, float zoom)
{
    QVariant v = w->property(QVZoom_LogicalFontProperty);
    if (!v.isValid()) {
        if (zoom == 1)
            return;
        v = QVariant::fromValue(w->font());
        w->setProperty(QVZoom_LogicalFontProperty, v);
    }
    QFont f = v.value<QFont>();
    if (zoom != 1) {
        if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * zoom))));
        else
            f.setPointSizeF(std::max(0.5, f.pointSizeF() * zoom));
    }
    if (w->font() == f)
        return;
    g_zoomFontGuard = true;
    w->setFont(f);
    g_zoomFontGuard = false;
}

float zoomOfParent(const QWidget *self)
{
    if (self->isWindow())
        return 1;
    for (const QWidget *w = self->parentWidget(); w; w = w->parentWidget()) {
        if (auto *b = qobject_cast<const CQVCtrl_Base *>(w))
            return b->QV_Zoom();
        if (w->isWindow())
            break;
    }
    return 1;
}

int depthOf(const QWidget *w)
{
    int d = 0;
    for (; w; w = w->parentWidget())
        ++d;
    return d;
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
// Alignment engine.

bool QVAlign_DictatesHeight(TQVAlign align)
{
    switch (align) {
    case TQVAlign::Left:
    case TQVAlign::Right:
    case TQVAlign::MostLeft:
    case TQVAlign::MostRight:
    case TQVAlign::Client:
    case TQVAlign::Contents:
        return true;
    default:
        return false;
    }
}

void QVAlign_Compute(const QSizeF &parent_size, const QMarginsF &padding, std::vector<RQVAlignItem> &items)
{
    // The free area that the edge alignments eat into from outside in. Edge
    // bands stack on past the far edge (a container is as tall as its lowest
    // child, and it is laid out before it has that height); only the areas
    // that fill what is left (client, centred) shrink to nothing.
    double l = padding.left();
    double t = padding.top();
    double r = std::max(l, parent_size.width() - padding.right());
    double b = std::max(t, parent_size.height() - padding.bottom());
    const QRectF full(QPointF(l, t), QPointF(r, b));

    static const TQVAlign order[] = {TQVAlign::MostTop,    TQVAlign::MostBottom, TQVAlign::MostLeft,
                                     TQVAlign::MostRight,  TQVAlign::Top,        TQVAlign::Bottom,
                                     TQVAlign::Left,       TQVAlign::Right,      TQVAlign::Client,
                                     TQVAlign::Horizontal, TQVAlign::Vertical,   TQVAlign::HorzCenter,
                                     TQVAlign::VertCenter, TQVAlign::Center,     TQVAlign::Contents};
    constexpr size_t kinds = size_t(TQVAlign::Vertical) + 1;

    // The items of each alignment, in item order (one pass over the items).
    std::array<std::vector<size_t>, kinds> byKind;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Align != TQVAlign::None)
            byKind[size_t(items[i].Align)].push_back(i);

    for (TQVAlign kind : order) {
        std::vector<size_t> &idx = byKind[size_t(kind)];
        if (idx.empty())
            continue;
        // Edge alignments stack in the order of the current positions, outermost first.
        auto outer = [&](size_t a, size_t c) {
            const QRectF &ra = items[a].Rect;
            const QRectF &rc = items[c].Rect;
            switch (kind) {
            case TQVAlign::Top:
            case TQVAlign::MostTop:
                return ra.top() < rc.top();
            case TQVAlign::Bottom:
            case TQVAlign::MostBottom:
                return ra.bottom() > rc.bottom();
            case TQVAlign::Left:
            case TQVAlign::MostLeft:
                return ra.left() < rc.left();
            case TQVAlign::Right:
            case TQVAlign::MostRight:
                return ra.right() > rc.right();
            default:
                return false;
            }
        };
        // A stack that was placed before is mostly in order already.
        if (!std::is_sorted(idx.begin(), idx.end(), outer))
            std::stable_sort(idx.begin(), idx.end(), outer);
        for (size_t i : idx) {
            RQVAlignItem &it = items[i];
            const QMarginsF &m = it.Margins;
            const double w = it.Rect.width();
            const double h = it.Rect.height();
            const double freeW = std::max(0.0, r - l - m.left() - m.right());
            const double freeH = std::max(0.0, b - t - m.top() - m.bottom());
            switch (kind) {
            case TQVAlign::Top:
            case TQVAlign::MostTop:
                it.Rect = QRectF(l + m.left(), t + m.top(), freeW, h);
                t += h + m.top() + m.bottom();
                break;
            case TQVAlign::Bottom:
            case TQVAlign::MostBottom:
                it.Rect = QRectF(l + m.left(), b - m.bottom() - h, freeW, h);
                b -= h + m.top() + m.bottom();
                break;
            case TQVAlign::Left:
            case TQVAlign::MostLeft:
                it.Rect = QRectF(l + m.left(), t + m.top(), w, freeH);
                l += w + m.left() + m.right();
                break;
            case TQVAlign::Right:
            case TQVAlign::MostRight:
                it.Rect = QRectF(r - m.right() - w, t + m.top(), w, freeH);
                r -= w + m.left() + m.right();
                break;
            case TQVAlign::Client:
                it.Rect = QRectF(l + m.left(), t + m.top(), freeW, freeH);
                break;
            case TQVAlign::Horizontal:
                it.Rect = QRectF(l + m.left(), it.Rect.top(), freeW, h);
                break;
            case TQVAlign::Vertical:
                it.Rect = QRectF(it.Rect.left(), t + m.top(), w, freeH);
                break;
            case TQVAlign::HorzCenter:
                it.Rect = QRectF(l + m.left() + (freeW - w) / 2, t + m.top(), w, freeH);
                break;
            case TQVAlign::VertCenter:
                it.Rect = QRectF(l + m.left(), t + m.top() + (freeH - h) / 2, freeW, h);
                break;
            case TQVAlign::Center:
                it.Rect = QRectF(l + m.left() + (freeW - w) / 2, t + m.top() + (freeH - h) / 2, w, h);
                break;
            case TQVAlign::Contents:
                it.Rect = full.marginsRemoved(m);
                it.Rect.setWidth(std::max(0.0, it.Rect.width()));
                it.Rect.setHeight(std::max(0.0, it.Rect.height()));
                break;
            default:
                break;
            }
        }
    }
}

void QVAlign_Set(QWidget *ctrl, TQVAlign align)
{
    if (!ctrl)
        return;
    if (CQVCtrl_Base *c = asBase(ctrl)) {
        c->SetAlign(align);
        return;
    }
    ctrl->setProperty(ALIGN_PROPERTY, int(align));
    if (CQVCtrl_Base *p = asBase(ctrl->parentWidget()); p && !ctrl->isWindow())
        p->queueRealign();
}

TQVAlign QVAlign_Get(const QWidget *ctrl)
{
    if (!ctrl)
        return TQVAlign::None;
    if (auto *c = dynamic_cast<const CQVCtrl_Base *>(ctrl))
        return c->Align();
    const QVariant v = ctrl->property(ALIGN_PROPERTY);
    return v.isValid() ? TQVAlign(v.toInt()) : TQVAlign::None;
}

void QVMargins_Set(QWidget *ctrl, const QMarginsF &margins)
{
    if (!ctrl)
        return;
    if (CQVCtrl_Base *c = asBase(ctrl)) {
        c->QV_SetMargins(margins);
        return;
    }
    ctrl->setProperty(MARGINS_PROPERTY, QVariant::fromValue(margins));
    if (CQVCtrl_Base *p = asBase(ctrl->parentWidget()); p && !ctrl->isWindow())
        p->queueRealign();
}

static QMarginsF marginsOf(const QWidget *ctrl)
{
    if (auto *c = dynamic_cast<const CQVCtrl_Base *>(ctrl))
        return c->QV_Margins();
    const QVariant v = ctrl->property(MARGINS_PROPERTY);
    return v.isValid() ? v.value<QMarginsF>() : QMarginsF();
}

// ---------------------------------------------------------------------------
// The step before the next paint: property writes only mark their control and
// queue it here; one queued call per turn of the event loop applies the marks
// of every visible control, parents first (a parent's pass restyles its
// children, so they find nothing left to do). Update requests are posted with
// low priority, so this step always runs before the paint it precedes.

class CQVCtrl_PaintHookQueue {
public:
    static void add(CQVCtrl_Base *ctrl)
    {
        s_pending.emplace_back(ctrl);
        if (s_posted)
            return;
        s_posted = true;
        QMetaObject::invokeMethod(qApp, &CQVCtrl_PaintHookQueue::run, Qt::QueuedConnection);
    }

    static void run()
    {
        s_posted = false;
        std::vector<QPointer<CQVCtrl_Base>> batch;
        batch.swap(s_pending);
        std::vector<std::pair<int, CQVCtrl_Base *>> order;
        order.reserve(batch.size());
        for (const auto &p : batch)
            if (p)
                order.emplace_back(depthOf(p.data()), p.data());
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // A pass may delete controls further down the batch; hold them weakly.
        std::vector<QPointer<CQVCtrl_Base>> sorted;
        sorted.reserve(order.size());
        for (const auto &o : order)
            sorted.emplace_back(o.second);
        for (const auto &c : sorted) {
            if (!c || c->m_destroying)
                continue;
            c->m_hookQueued = false;
            // An invisible control keeps its marks; showing it queues it again.
            if (!c->isVisible())
                continue;
            c->runPaintHook();
        }
    }

private:
    static inline std::vector<QPointer<CQVCtrl_Base>> s_pending;
    static inline bool s_posted = false;
};

// ---------------------------------------------------------------------------

CQVCtrl_Base::CQVCtrl_Base(QWidget *AOwner) : QWidget(AOwner)
{
    construct(nullptr);
}

CQVCtrl_Base::CQVCtrl_Base(QWidget *AOwner, const FrameFactory &frame_factory) : QWidget(AOwner)
{
    construct(frame_factory);
}

void CQVCtrl_Base::construct(const FrameFactory &frame_factory)
{
    if (frame_factory)
        FQVFrame = frame_factory(this);
    if (!FQVFrame)
        FQVFrame = std::make_unique<CQVCtrl_Frame_Props>(this);
    FQVTooltip = std::make_unique<CQVCtrl_Tooltip_Props>();
    if (objectName().isEmpty() && parent() && !parent()->objectName().isEmpty())
        setObjectName(parent()->objectName() + QStringLiteral("_child"));

    m_zoom = zoomOfParent(this);
    m_bounds = scaledRect(QRectF(geometry()), 1 / m_zoom, 1 / m_zoom);
    if (QObject *p = parent())
        removeEventFilter(p);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);

    FQVBase.StyleName = QStringLiteral("Basis");
    FQVBase.ResizeNotSetUpdating = false;
    FQVBase.SendRKlickToServer = false;
    FQVFocus.DoingInternFocus = false;
    FQVFocus.NeedExitDelay = false;
    FQVFocus.FocusNextDisabled = false;
    FQVBase.State += tqvbs_NeedApplyChanges;
    FQVBase.State += tqvbs_needResize;
}

CQVCtrl_Base::~CQVCtrl_Base()
{
    // From here on nothing new is deferred and nothing deferred reaches this control.
    m_destroying = true;
    // The container's list must not hand this control out as one any more.
    if (CQVCtrl_Base *p = asBase(parentWidget()))
        p->m_childEntriesDirty = true;
    QU_Ctrl_FreigabeBeginnt(this);
    delete m_resizeTimer;
    m_resizeTimer = nullptr;
    delete m_exitTimer;
    m_exitTimer = nullptr;
    // The children outlive this part of the object; their signals must not reach it.
    for (QObject *c : std::as_const(m_routed)) {
        c->removeEventFilter(this);
        if (auto *area = qobject_cast<QAbstractScrollArea *>(c))
            area->viewport()->removeEventFilter(this);
        disconnect(c, &QObject::destroyed, this, nullptr);
    }
    m_routed.clear();
}

QString CQVCtrl_Base::originName() const
{
    return QString::fromLatin1(metaObject()->className());
}

CQVCtrl_Base *CQVCtrl_Base::QV_ParentCtrl() const
{
    // A window (tooltip, popup list, dialog box) is its own surface: what it
    // does not use goes nowhere, least of all into the window that owns it.
    return isWindow() ? nullptr : nearestBaseOf(parentWidget());
}

// ---------------------------------------------------------------------------
// Properties.

void CQVCtrl_Base::QV_Sichtbar_Set(bool value)
{
    if (value != QV_Sichtbar())
        setVisible(value);
}

void CQVCtrl_Base::SetName(const QString &name)
{
    setObjectName(name);
}

void CQVCtrl_Base::HitTest_Set(bool value)
{
    m_hitTest = value;
    setAttribute(Qt::WA_TransparentForMouseEvents, !value);
}

void CQVCtrl_Base::XRadius_Set(float value)
{
    m_xRadius = value;
    update();
}

void CQVCtrl_Base::YRadius_Set(float value)
{
    m_yRadius = value;
    update();
}

void CQVCtrl_Base::Corners_Set(SQVCorners value)
{
    m_corners = value;
    update();
}

void CQVCtrl_Base::CornerType_Set(TQVCornerType value)
{
    m_cornerType = value;
    update();
}

void CQVCtrl_Base::QV_Frame_Set(const CQVCtrl_Frame_Props *value)
{
    FQVFrame->Assign(value);
}

void CQVCtrl_Base::QV_Tooltip_Set(const CQVCtrl_Tooltip_Props *value)
{
    FQVTooltip->Assign(value);
}

void CQVCtrl_Base::QV_SetStyleName(const QString &style)
{
    FQVBase.StyleName = style;
    FQVFrame->Changed_Set(true);
}

void CQVCtrl_Base::SetAlign(TQVAlign value)
{
    const TQVAlign old = m_align;
    if (value != m_align) {
        FQVBase.ResizeLastCalcBreite = 0;
        QV_NeedResize();
    }
    m_align = value;
    // A child that stops being aligned leaves its place to the others.
    if (old != TQVAlign::None || value != TQVAlign::None)
        if (CQVCtrl_Base *p = asBase(parentWidget()); p && !isWindow())
            p->queueRealign();
}

// ---------------------------------------------------------------------------
// Geometry.

void CQVCtrl_Base::projectGeometry()
{
    const QRect g = projected(scaledRect(m_bounds, m_zoom / m_scale, m_zoom));
    if (g == geometry())
        return;
    m_settingGeometry = true;
    setGeometry(g);
    m_settingGeometry = false;
}

void CQVCtrl_Base::QV_SetScale(float scale)
{
    if (!(scale > 0) || scale == m_scale)
        return;
    m_scale = scale;
    zoomChanged();
}

void CQVCtrl_Base::zoomChanged()
{
    const float z = zoomOfParent(this) * m_scale;
    const float old = m_zoom;
    // Nothing below changes when the zoom stays (the subtree is projected for it).
    if (z == old)
        return;
    m_zoom = z;
    projectGeometry();
    zoomChildren(this, old, true);
    update();
}

void CQVCtrl_Base::zoomChildren(QWidget *parent, float old_zoom, bool direct)
{
    const QObjectList kids = parent->children();
    for (QObject *o : kids) {
        if (!o->isWidgetType() || static_cast<QWidget *>(o)->isWindow())
            continue;
        if (CQVCtrl_Base *b = asBase(o))
            b->zoomChanged();
        else
            zoomPlainSubtree(static_cast<QWidget *>(o), old_zoom, direct);
    }
}

void CQVCtrl_Base::zoomPlainSubtree(QWidget *w, float old_zoom, bool direct)
{
    // The widgets that this control places itself keep their logical place;
    // deeper ones are placed by the widget that holds them.
    if (direct) {
        const QRectF logical = scaledRect(QRectF(w->geometry()), 1 / old_zoom, 1 / old_zoom);
        w->setGeometry(projected(scaledRect(logical, m_zoom, m_zoom)));
    }
    // A font that a widget inherits grows with its parent's.
    if (direct || w->testAttribute(Qt::WA_SetFont) || w->property(QVZoom_LogicalFontProperty).isValid())
        applyZoomFont(w, m_zoom);
    zoomChildren(w, old_zoom, false);
}

void CQVCtrl_Base::QV_SetBounds(const QRectF &rect)
{
    QRectF r = rect;
    r.setWidth(std::max(0.0, r.width()));
    r.setHeight(std::max(0.0, r.height()));
    if (r == m_bounds)
        return;
    const bool sized = r.size() != m_bounds.size();
    m_bounds = r;
    projectGeometry();
    // Its own new size places its children at once (a constant number of times
    // per pass); what a child's new size does to its siblings waits.
    if (sized)
        QV_Realign();
    parentRealign(true);
}

void CQVCtrl_Base::QV_SetPosition(const QPointF &p)
{
    QV_SetBounds(QRectF(p, m_bounds.size()));
}

void CQVCtrl_Base::QV_SetWidth(float w)
{
    QV_SetBounds(QRectF(m_bounds.topLeft(), QSizeF(w, m_bounds.height())));
}

void CQVCtrl_Base::QV_SetHeight(float h)
{
    QV_SetBounds(QRectF(m_bounds.topLeft(), QSizeF(m_bounds.width(), h)));
}

void CQVCtrl_Base::QV_SetPadding(const QMarginsF &p)
{
    if (p == m_padding)
        return;
    m_padding = p;
    QV_Realign();
}

void CQVCtrl_Base::QV_SetMargins(const QMarginsF &m)
{
    if (m == m_margins)
        return;
    m_margins = m;
    parentRealign(true);
}

void CQVCtrl_Base::parentRealign(bool structural)
{
    if (m_align == TQVAlign::None || isWindow())
        return;
    if (CQVCtrl_Base *p = asBase(parentWidget()))
        structural ? p->queueRealign() : p->requestRealign();
}

void CQVCtrl_Base::requestRealign()
{
    if (m_realigning || m_destroying)
        return;
    if (m_resizeDepth > 0) {
        m_realignPending = true;
        return;
    }
    QV_Realign();
}

void CQVCtrl_Base::queueRealign()
{
    if (m_realigning || m_destroying)
        return;
    m_realignPending = true;
    if (m_resizeDepth == 0)
        requestPaintHook();
}

CQVCtrl_Base::ChildEntries CQVCtrl_Base::childEntries()
{
    if (!m_childEntriesDirty && m_childEntries)
        return m_childEntries;
    auto list = std::make_shared<std::vector<RQVChildEntry>>();
    const QObjectList &kids = children();
    list->reserve(size_t(kids.size()));
    for (QObject *o : kids) {
        if (!o->isWidgetType())
            continue;
        RQVChildEntry e;
        e.W = static_cast<QWidget *>(o);
        e.Raw = e.W.data();
        e.Type = &typeid(*e.Raw);
        e.Base = asBase(e.Raw);
        e.Intf = e.Base ? static_cast<IQVCtrl_Base *>(e.Base) : dynamic_cast<IQVCtrl_Base *>(e.Raw);
        list->push_back(std::move(e));
    }
    m_childEntries = std::move(list);
    m_childEntriesDirty = false;
    return m_childEntries;
}

QWidget *CQVCtrl_Base::resolve(const ChildEntries &kids, RQVChildEntry &e) const
{
    // Every child that leaves (deleted or given another parent) marks the list;
    // until then the plain pointers are good, which spares a visit to the weak
    // reference's own block for every child in every pass.
    QWidget *w = (kids == m_childEntries && !m_childEntriesDirty) ? e.Raw : e.W.data();
    if (!w)
        return nullptr;
    if (e.Base)
        return e.Base->m_destroying ? nullptr : w;
    // A plain child seen while it was still being constructed is looked at
    // again once its type is complete (a toolkit control is one from its start).
    const std::type_info *type = &typeid(*w);
    if (type != e.Type) {
        e.Type = type;
        e.Base = asBase(w);
        e.Intf = e.Base ? static_cast<IQVCtrl_Base *>(e.Base) : dynamic_cast<IQVCtrl_Base *>(w);
    }
    return w;
}

void CQVCtrl_Base::QV_Realign()
{
    m_realignPending = false;
    if (m_realigning || m_destroying)
        return;
    // The list is held for the whole realign: a child's own reaction to its
    // new place (a resized child places its children) may delete a sibling.
    const ChildEntries kids = childEntries();
    if (kids->empty())
        return;
    std::vector<RQVChildEntry *> placed;
    std::vector<RQVAlignItem> items;
    placed.reserve(kids->size());
    items.reserve(kids->size());
    for (RQVChildEntry &e : *kids) {
        QWidget *w = resolve(kids, e);
        if (!w || w->isWindow() || w->isHidden())
            continue;
        if (e.Base) {
            if (e.Base->m_align == TQVAlign::None)
                continue;
            placed.push_back(&e);
            items.push_back({e.Base->m_align, e.Base->m_margins, e.Base->m_bounds});
            continue;
        }
        const TQVAlign a = QVAlign_Get(w);
        if (a == TQVAlign::None)
            continue;
        placed.push_back(&e);
        items.push_back({a, marginsOf(w), QU_Ctrl_Bounds(w)});
    }
    if (placed.empty())
        return;
    m_realigning = true;
    QVAlign_Compute(m_bounds.size(), m_padding, items);
    for (size_t i = 0; i < placed.size(); ++i) {
        QWidget *w = placed[i]->W.data();
        if (!w)
            continue;
        if (placed[i]->Base)
            placed[i]->Base->QV_SetBounds(items[i].Rect);
        else
            w->setGeometry(projected(scaledRect(items[i].Rect, m_zoom, m_zoom)));
    }
    m_realigning = false;
}

void CQVCtrl_Base::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // A size set from outside the toolkit (a scroll area, a window) becomes the model's.
    const QRect px = projected(scaledRect(m_bounds, m_zoom / m_scale, m_zoom));
    if (m_settingGeometry || size() == px.size())
        return;
    m_bounds = QRectF(QPointF(m_bounds.topLeft()), QSizeF(size()) / m_zoom);
    QVDebug_Guarded([this] { return originName() + QStringLiteral(".CQVCtrl_Base.resizeEvent"); },
                    [this] { QV_Realign(); });
}

void CQVCtrl_Base::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    const float pz = m_zoom / m_scale;
    if (m_settingGeometry || pos() == projected(scaledRect(m_bounds, pz, m_zoom)).topLeft())
        return;
    m_bounds.moveTopLeft(QPointF(pos()) / pz);
}

// ---------------------------------------------------------------------------
// Applying changes.

void CQVCtrl_Base::QV_NeedApplyChanges()
{
    FQVBase.State += tqvbs_NeedApplyChanges;
    requestPaintHook();
}

void CQVCtrl_Base::requestPaintHook()
{
    if (m_destroying || m_hookQueued)
        return;
    m_hookQueued = true;
    CQVCtrl_PaintHookQueue::add(this);
}

void CQVCtrl_Base::runPaintHook()
{
    QVDebug_Guarded([this] { return originName() + QStringLiteral(".CQVCtrl_Base.QV_OnPaint"); },
                    [this] {
                        if (m_realignPending)
                            QV_Realign();
                        QV_OnPaint();
                    });
    update();
}

void CQVCtrl_Base::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    m_shown = true;
    updateGestureGrab();
    if (FQVBase.State.Has(tqvbs_NeedApplyChanges) || FQVBase.State.Has(tqvbs_needResize) || m_realignPending)
        requestPaintHook();
}

void CQVCtrl_Base::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    m_shown = false;
}

void CQVCtrl_Base::QV_OnPaint()
{
    if (!isVisible() || FQVBase.State.Has(tqvbs_ApplyChanges))
        return;
    if (FQVBase.State.Has(tqvbs_NeedApplyChanges))
        QV_ApplyChanges();
    if (FQVBase.State.Has(tqvbs_needResize))
        QV_ResizeNow(true);
}

void CQVCtrl_Base::QV_ApplyChanges()
{
    SQVBaseStates &st = FQVBase.State;
    const bool repeated = st.Has(tqvbs_ApplyChangesAgain);
    st += tqvbs_ApplyChanges;
    st -= tqvbs_NeedApplyChanges;
    try {
        QV_StyleZusatzWaehlen();

        FQVFrame->CurrentStyle_Set(FQVBase.StyleZusatz);
        if (FQVFrame->Changed_Get()) {
            QV_Frame_ApplyChanges();
            FQVFrame->Changed_Set(false);
        }
        const RQVOwnInterfaces &own = ownInterfaces();
        if (IQVCtrl_Data *d = own.Data)
            d->QV_DataApplyChanges();
        if (IQVCtrl_Value *v = own.Value)
            v->QV_ValueApplyChanges();
        if (IQVCtrl_Text *t = own.Text) {
            if (CQVCtrl_Text_Props *tp = t->QV_Text_Get()) {
                tp->CurrentStyle_Set(FQVBase.StyleZusatz);
                if (tp->Changed_Get()) {
                    t->QV_Text_ApplyChanges();
                    tp->Changed_Set(false);
                }
            }
        }
        if (IQVCtrl_Bild *b = own.Bild) {
            if (CQVCtrl_Bild_Props *bp = b->QV_Bild_Get(); bp && bp->Changed_Get()) {
                b->QV_Bild_ApplyChanges();
                bp->Changed_Set(false);
            }
        }
        if (IQVCtrl_BildAligned *b = own.BildAligned) {
            if (CQVCtrl_BildAligned_Props *bp = b->QV_Bild_Get(); bp && bp->Changed_Get()) {
                b->QV_Bild_ApplyChanges();
                bp->Changed_Set(false);
            }
        }

        if (st.Has(tqvbs_NeedApplyChanges) && !repeated) {
            st += tqvbs_ApplyChangesAgain;
            QV_ApplyChanges();
            st -= tqvbs_ApplyChangesAgain;
        }
        if (!repeated) {
            // A window child (tooltip, popup) is restyled by its own pre-paint step.
            const ChildEntries kids = childEntries();
            for (RQVChildEntry &e : *kids) {
                QWidget *w = resolve(kids, e);
                if (!w || w->isWindow())
                    continue;
                if (e.Base) {
                    if (!e.Base->m_destroying)
                        e.Base->QV_ApplyChanges();
                } else {
                    applyPlainSubtree(w);
                }
            }
            st -= tqvbs_ApplyChanges;
        }
    } catch (...) {
        // The fault goes to the caller; the control must not stay locked in a pass.
        if (!repeated)
            st -= tqvbs_ApplyChanges;
        throw;
    }
}

const CQVCtrl_Base::RQVOwnInterfaces &CQVCtrl_Base::ownInterfaces()
{
    const std::type_info *type = &typeid(*this);
    if (m_own.Type != type) {
        m_own.Type = type;
        m_own.Data = dynamic_cast<IQVCtrl_Data *>(this);
        m_own.Value = dynamic_cast<IQVCtrl_Value *>(this);
        m_own.Text = dynamic_cast<IQVCtrl_Text *>(this);
        m_own.Bild = dynamic_cast<IQVCtrl_Bild *>(this);
        m_own.BildAligned = dynamic_cast<IQVCtrl_BildAligned *>(this);
    }
    return m_own;
}

void CQVCtrl_Base::QV_Frame_ApplyChanges()
{
    CQVCtrl_Frame_Props w(nullptr);
    w.Assign(FQVFrame.get());

    QString fuell = w.FuellFarbe_Get();
    if (fuell.isEmpty() || (FQVBase.StyleAktiv && fuell != NONE))
        fuell = QV_StyleWert(QStringLiteral("Frame_FuellFarbe"), w.FuellFarbe_Get(), false);
    if (fuell.isEmpty())
        fuell = NONE;

    QString verlauf = w.FuellFarbeVerlauf_Get();
    int transparenz = w.Transparenz_Get();
    if (fuell != NONE) {
        if (verlauf.isEmpty())
            verlauf = QV_StyleWert(QStringLiteral("Frame_FuellFarbeVerlauf"), NONE, true);
        if (transparenz == 0)
            transparenz = QV_StyleWertInt(QStringLiteral("Frame_Transparenz"), 0, true);
    } else {
        verlauf = NONE;
        transparenz = 0;
    }
    QString sichtbar = w.RandSichtbar();
    if (sichtbar.isEmpty())
        sichtbar = QV_StyleWert(QStringLiteral("Frame_RandSichtbar"), QStringLiteral("LOUR"), true);
    QString randFarbe = w.RandFarbe_Get();
    if (randFarbe.isEmpty())
        randFarbe = QV_StyleWert(QStringLiteral("Frame_RandFarbe"), NONE, false);

    RQVFrameLook look;
    if (fuell == NONE) {
        look.FillKind = TQVFillKind::None;
        transparenz = 0;
    } else {
        look.FillKind = verlauf == NONE ? TQVFillKind::Solid : TQVFillKind::Gradient;
        look.FillColor = QU_TextToColor(fuell, false);
        if (look.FillKind == TQVFillKind::Gradient)
            look.GradientEnd = QU_TextToColor(verlauf, false);
    }
    look.Opacity = std::clamp((100.0f - float(transparenz)) / 100.0f, 0.0f, 1.0f);

    if (randFarbe != NONE) {
        look.Stroke = true;
        look.StrokeColor = QU_TextToColor(randFarbe, false);
        look.StrokeThickness = w.RandDicke().isEmpty() ? 1.0f : w.RandDicke_Zahl();
        for (QChar ch : sichtbar) {
            if (ch == QLatin1Char('O'))
                look.Sides += tqvside_Top;
            else if (ch == QLatin1Char('L'))
                look.Sides += tqvside_Left;
            else if (ch == QLatin1Char('R'))
                look.Sides += tqvside_Right;
            else if (ch == QLatin1Char('U'))
                look.Sides += tqvside_Bottom;
        }
    }
    m_look = look;

    int d = w.RandAbstand_Get();
    if (d < 0)
        d = (look.FillKind != TQVFillKind::None || look.Stroke) ? 2 : 0;
    const QMarginsF pad(d, d, d, d);
    if (m_padding != pad) {
        QV_SetPadding(pad);
        QV_NeedResize();
    }

    // The veil fades the whole control with its children, so it is an effect on
    // the widget; it costs a render pass of the subtree and is used only while needed.
    if (m_look.Opacity < 1.0f) {
        if (!m_opacityEffect) {
            m_opacityEffect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(m_opacityEffect);
        }
        m_opacityEffect->setOpacity(m_look.Opacity);
    } else if (m_opacityEffect) {
        setGraphicsEffect(nullptr);
        m_opacityEffect = nullptr;
    }
    update();
}

int CQVCtrl_Base::QV_Frame_Rand()
{
    if (FQVFrame->Changed_Get())
        QV_Frame_ApplyChanges();
    return qRound(m_padding.top() + m_padding.bottom());
}

// ---------------------------------------------------------------------------
// Style of the control.

void CQVCtrl_Base::QV_StyleZusatzWaehlen()
{
    // Every apply pass chooses again; the lookups are only made when something
    // they depend on changed since the last choice.
    RQVVariantMemo &m = m_variant;
    const quint64 generation = QVStyle_Generation();
    const bool focussed = FQVBase.State.Has(tqvbs_focussed);
    const bool hovered = FQVBase.State.Has(tqvbs_hovered);
    if (m.Generation == generation && m.Focussed == focussed && m.Hovered == hovered &&
        m.StyleName == FQVBase.StyleName) {
        FQVBase.StyleZusatz = m.StyleZusatz;
        FQVBase.StyleAktiv = m.StyleAktiv;
        return;
    }
    QVStyle_ZusatzWaehlen(FQVBase);
    // A choice that added a missing key changed the generation: it is not kept,
    // the next choice finds the key.
    m.Generation = QVStyle_Generation() == generation ? generation : 0;
    m.StyleName = FQVBase.StyleName;
    m.Focussed = focussed;
    m.Hovered = hovered;
    m.StyleZusatz = FQVBase.StyleZusatz;
    m.StyleAktiv = FQVBase.StyleAktiv;
}

QString CQVCtrl_Base::QV_StyleWert(const QString &property, const QString &def, bool no_add)
{
    return QVStyle_CtrlWert(FQVBase, property, def, no_add);
}

int CQVCtrl_Base::QV_StyleWertInt(const QString &property, int def, bool no_add)
{
    return QVStyle_CtrlWertInt(FQVBase, property, def, no_add);
}

bool CQVCtrl_Base::QV_StyleWertBool(const QString &property, bool no_add)
{
    return QVStyle_CtrlWertBool(FQVBase, property, no_add);
}

// ---------------------------------------------------------------------------
// Painting: fill and frame from the applied look. Nothing here changes geometry.

void CQVCtrl_Base::paintEvent(QPaintEvent *)
{
    const bool fill = m_look.FillKind != TQVFillKind::None;
    const bool stroke = m_look.Stroke && !m_look.Sides.IsEmpty() && m_look.StrokeThickness > 0;
    if (!fill && !stroke)
        return;
    QPainter p(this);
    // The frame grows with the zoom like everything else inside the control.
    const float t = m_look.Stroke ? m_look.StrokeThickness * m_zoom : 0.0f;
    const QRectF shape = QRectF(rect()).adjusted(t / 2, t / 2, -t / 2, -t / 2);
    const bool rounded = m_xRadius > 0 && m_yRadius > 0 && !m_corners.IsEmpty();
    p.setRenderHint(QPainter::Antialiasing, rounded);

    // The outline, walked clockwise from the top-left corner's end: each corner
    // is square, bevelled or round (its arc box inside the shape), and each half
    // of a corner belongs to the side it touches.
    struct Corner {
        enum Kind { Square, Bevel, Round } kind = Square;
        QPointF start, mid, end;
        QRectF box;
        double angle = 0; // round: where the arc starts; it runs 90 degrees clockwise
    };
    const double rx = rounded ? std::min<double>(m_xRadius * m_zoom, shape.width() / 2) : 0;
    const double ry = rounded ? std::min<double>(m_yRadius * m_zoom, shape.height() / 2) : 0;
    const double l = shape.left(), tp = shape.top(), r = shape.right(), b = shape.bottom();
    auto corner = [&](TQVCorner c, QPointF square, QPointF from, QPointF to, QRectF box, double angle) {
        Corner k;
        if (!rounded || !m_corners.Has(c)) {
            k.start = k.mid = k.end = square;
        } else if (m_cornerType == TQVCornerType::Bevel) {
            k.kind = Corner::Bevel;
            k.start = from;
            k.end = to;
            k.mid = (from + to) / 2;
        } else {
            k.kind = Corner::Round;
            k.box = box;
            k.angle = angle;
            const QPointF centre = box.center();
            auto at = [&](double deg) {
                const double a = qDegreesToRadians(deg);
                return QPointF(centre.x() + box.width() / 2 * std::cos(a),
                               centre.y() - box.height() / 2 * std::sin(a));
            };
            k.start = at(angle);
            k.mid = at(angle - 45);
            k.end = at(angle - 90);
        }
        return k;
    };
    // In walking order: top-right, bottom-right, bottom-left, top-left.
    const Corner corners[4] = {
        corner(tqvcorner_TopRight, {r, tp}, {r - rx, tp}, {r, tp + ry}, QRectF(r - 2 * rx, tp, 2 * rx, 2 * ry), 90),
        corner(tqvcorner_BottomRight, {r, b}, {r, b - ry}, {r - rx, b}, QRectF(r - 2 * rx, b - 2 * ry, 2 * rx, 2 * ry),
               0),
        corner(tqvcorner_BottomLeft, {l, b}, {l + rx, b}, {l, b - ry}, QRectF(l, b - 2 * ry, 2 * rx, 2 * ry), 270),
        corner(tqvcorner_TopLeft, {l, tp}, {l, tp + ry}, {l + rx, tp}, QRectF(l, tp, 2 * rx, 2 * ry), 180)};
    auto firstHalf = [](QPainterPath &p, const Corner &c) {
        if (c.kind == Corner::Round)
            p.arcTo(c.box, c.angle, -45);
        else
            p.lineTo(c.mid);
    };
    auto secondHalf = [](QPainterPath &p, const Corner &c) {
        if (c.kind == Corner::Round)
            p.arcTo(c.box, c.angle - 45, -45);
        else
            p.lineTo(c.end);
    };

    QPainterPath path;
    if (!rounded) {
        path.addRect(shape);
    } else {
        path.moveTo(corners[3].end);
        for (const Corner &c : corners) {
            path.lineTo(c.start);
            firstHalf(path, c);
            secondHalf(path, c);
        }
        path.closeSubpath();
    }

    if (fill) {
        if (m_look.FillKind == TQVFillKind::Gradient) {
            QLinearGradient g(shape.topLeft(), shape.bottomLeft());
            g.setColorAt(0, m_look.FillColor);
            g.setColorAt(1, m_look.GradientEnd);
            p.fillPath(path, g);
        } else {
            p.fillPath(path, m_look.FillColor);
        }
    }
    if (!stroke)
        return;
    QPen pen(m_look.StrokeColor, t);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::SquareCap);
    const SQVSides all{tqvside_Top, tqvside_Left, tqvside_Bottom, tqvside_Right};
    if (m_look.Sides == all) {
        p.strokePath(path, pen);
        return;
    }
    pen.setCapStyle(Qt::FlatCap);
    if (rounded) {
        // Each visible side runs along the outline, through the halves of its
        // corners, so it meets the rounded fill without a gap.
        const TQVSide sideBefore[4] = {tqvside_Top, tqvside_Right, tqvside_Bottom, tqvside_Left};
        pen.setJoinStyle(Qt::RoundJoin);
        for (int i = 0; i < 4; ++i) {
            if (!m_look.Sides.Has(sideBefore[i]))
                continue;
            const Corner &from = corners[(i + 3) % 4];
            const Corner &to = corners[i];
            QPainterPath side;
            side.moveTo(from.mid);
            secondHalf(side, from);
            side.lineTo(to.start);
            firstHalf(side, to);
            p.strokePath(side, pen);
        }
        return;
    }
    p.setPen(pen);
    const QRectF full(rect());
    if (m_look.Sides.Has(tqvside_Top))
        p.drawLine(QPointF(full.left(), shape.top()), QPointF(full.right(), shape.top()));
    if (m_look.Sides.Has(tqvside_Bottom))
        p.drawLine(QPointF(full.left(), shape.bottom()), QPointF(full.right(), shape.bottom()));
    if (m_look.Sides.Has(tqvside_Left))
        p.drawLine(QPointF(shape.left(), full.top()), QPointF(shape.left(), full.bottom()));
    if (m_look.Sides.Has(tqvside_Right))
        p.drawLine(QPointF(shape.right(), full.top()), QPointF(shape.right(), full.bottom()));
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
        if (!g_zoomFontGuard && watched->parent() == this && watched->isWidgetType() && !asBase(watched)) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->testAttribute(Qt::WA_SetFont) &&
                (m_zoom != 1 || w->property(QVZoom_LogicalFontProperty).isValid())) {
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
    QVDebug_Guarded(originName() + QStringLiteral(".CQVCtrl_Base.QV_Realign"), [this] {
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
    case QEvent::Gesture:
        QVDebug_Guarded([this] { return originName() + QStringLiteral(".CQVCtrl_Base.QV_OnGesture"); },
                        [&] { deliverGestures(static_cast<QGestureEvent *>(e)); });
        return true;
    case QEvent::ParentChange:
        if (isVisible())
            updateGestureGrab();
        zoomChanged();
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
// Layout.

void CQVCtrl_Base::QV_PreResize() {}

void CQVCtrl_Base::QV_AfterResize() {}

float CQVCtrl_Base::QV_Resize(float breite, float hoehe)
{
    if (m_destroying || !QU_Ctrl_Gueltig(this))
        return 0;
    RQVCtrl_Base &b = FQVBase;
    b.State += tqvbs_Resizing;
    // Realign requests wait for the end of the pass (one realign, not one per child).
    ++m_resizeDepth;
    // A fault in a step leaves no pass running (it goes on to the caller).
    struct PassEnd {
        CQVCtrl_Base *self;
        bool done = false;
        ~PassEnd()
        {
            if (done)
                return;
            --self->m_resizeDepth;
            self->FQVBase.State -= tqvbs_Resizing;
        }
    } passEnd{this};
    if (breite != -1)
        b.ResizeBreite = breite;
    if (hoehe != -1)
        b.ResizeHoehe = hoehe;
    QV_ApplyChanges();
    QV_PreResize();

    if (b.ResizeBreite == 0)
        b.ResizeBreite = float(m_bounds.width());
    if (b.ResizeHoehe == 0) {
        b.ResizeHoehe = 0.3f * QVFenster_Hoehe();
        if (b.ResizeHoehe == 0)
            b.ResizeHoehe = float(m_bounds.height());
    }
    if (b.ResizeLastCalcBreite != b.ResizeBreite) {
        if (float(m_bounds.width()) != b.ResizeBreite)
            QV_SetWidth(b.ResizeBreite);
        b.State += tqvbs_needResize;
    }
    if (m_bounds.width() == 0) {
        QV_SetWidth(b.ResizeBreite);
        b.State += tqvbs_needResize;
    }
    if (b.State.Has(tqvbs_needResize)) {
        const float h = QV_DoResize();
        b.ResizeLastCalcBreite = b.ResizeBreite;
        if (h != -1)
            b.ResizeLastCalcHoehe = h;
        if (float(m_bounds.height()) != b.ResizeLastCalcHoehe && !QVAlign_DictatesHeight(m_align))
            QV_SetHeight(b.ResizeLastCalcHoehe);
        m_realignPending = true;
        update();
    }
    --m_resizeDepth;
    passEnd.done = true;
    if (m_realignPending && m_resizeDepth == 0)
        QV_Realign();
    // Laid out on its own, not by its container's pass: the container places it now.
    if (!isWindow())
        if (CQVCtrl_Base *p = asBase(parentWidget()); p && p->m_realignPending && p->m_resizeDepth == 0)
            p->QV_Realign();
    const float result = b.ResizeLastCalcHoehe;
    b.ResizeBreite = 0;
    b.ResizeHoehe = 0;
    b.State -= tqvbs_Resizing;
    b.State -= tqvbs_needResize;
    QV_AfterResize();
    return result;
}

float CQVCtrl_Base::QV_DoResize()
{
    QV_ApplyChanges();
    const float w = QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite);
    const ChildEntries kids = childEntries();
    for (RQVChildEntry &e : *kids) {
        QWidget *c = resolve(kids, e);
        if (!c || c->isWindow() || c->isHidden())
            continue;
        if (e.Intf)
            e.Intf->QV_Resize(w, -1);
    }
    // Every child has its size: the children are placed once, then measured.
    QV_Realign();
    double bottom = 0;
    double right = 0;
    for (RQVChildEntry &e : *kids) {
        QWidget *c = resolve(kids, e);
        if (!c || c->isWindow() || c->isHidden())
            continue;
        const QRectF r = e.Base ? e.Base->m_bounds : QU_Ctrl_Bounds(c);
        bottom = std::max(bottom, r.bottom());
        // The rightmost child with its margin and this control's own padding, so
        // that children filling the inner width leave the width as it is.
        right = std::max(right, r.right() + (e.Base ? e.Base->m_margins : QU_Ctrl_Margins(c)).right());
    }
    if (bottom == 0)
        bottom = 10;
    if (right != 0)
        QV_SetWidth(float(right + m_padding.right()));
    return float(bottom + m_padding.top() + m_padding.bottom());
}

void CQVCtrl_Base::QV_NeedResize()
{
    FQVBase.State += tqvbs_needResize;
    requestPaintHook();
    // A window is laid out as its own root, never by the window that owns it.
    for (QWidget *w = this; !w->isWindow();) {
        w = w->parentWidget();
        if (!w)
            return;
        if (CQVCtrl_Base *p = asBase(w)) {
            p->QV_NeedResize();
            return;
        }
        if (auto *ib = dynamic_cast<IQVCtrl_Base *>(w)) {
            ib->QV_NeedResize();
            return;
        }
    }
}

void CQVCtrl_Base::QV_ResizeNow(bool delayed)
{
    if (m_destroying || !QU_Ctrl_Gueltig(this))
        return;
    if (!FQVBase.State.Has(tqvbs_needResize))
        QV_NeedResize();
    if (delayed) {
        if (m_resizeTimer && m_resizeTimer->isActive())
            return;
        if (!m_resizeTimer) {
            // Owned by the control: it dies with it, so a layout never reaches a freed control.
            m_resizeTimer = new QTimer(this);
            m_resizeTimer->setSingleShot(true);
            m_resizeTimer->setInterval(RESIZE_DELAY_MS);
            connect(m_resizeTimer, &QTimer::timeout, this, [this] {
                QVDebug_Guarded(QStringLiteral("QV_Resize_Delayed|DoResize"), [this] {
                    if (!m_destroying && QU_Ctrl_Gueltig(this) && FQVBase.State.Has(tqvbs_needResize))
                        QV_ResizeNow(false);
                });
            });
        }
        if (QVDebug_Enabled(QStringLiteral("RESIZE")))
            QVDebug_Log(QStringLiteral("RESIZE"),
                        QStringLiteral("QV_Resize_Delayed|") +
                            QVDebug_HandleText(QStringLiteral("obj"), this),
                        QString());
        m_resizeTimer->start();
        return;
    }
    // The topmost toolkit control of this control's window.
    IQVCtrl_Base *root = this;
    for (QWidget *w = this; !w->isWindow();) {
        w = w->parentWidget();
        if (!w)
            break;
        if (CQVCtrl_Base *p = asBase(w))
            root = p;
        else if (auto *ib = dynamic_cast<IQVCtrl_Base *>(w))
            root = ib;
    }
    root->QV_Resize(-1, -1);
    if (QV_Focussed_Child())
        QV_CheckIfChildIsInView(this);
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
    QVDebug_Log(QStringLiteral("FOC_CHANGE"), originName() + QStringLiteral(".CQVCtrl_Base.QV_OnExit|Delayed"),
                QString());
    QV_DoExit(m_exitSender.data());
}

void CQVCtrl_Base::QV_ExitDelayedNow()
{
    if (!m_exitTimer || !m_exitTimer->isActive())
        return;
    m_exitTimer->stop();
    runDelayedExit();
}
