#include "UQV.Controls.Base.h"

#include "UQV.Controls.Vars.h"
#include "UQV.Debug.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace QVCtrl_Base_Intern;

namespace {

const char *const ALIGN_PROPERTY = "qvAlign";
const char *const MARGINS_PROPERTY = "qvMargins";

constexpr int RESIZE_DELAY_MS = 20;

QRect projected(const QRectF &r)
{
    // Clamped first: a server's width or position far beyond the screen ends at
    // the largest widget size instead of leaving the int range.
    const int x = qRound(QU_PixelBegrenzt(r.left()));
    const int y = qRound(QU_PixelBegrenzt(r.top()));
    const int right = qRound(QU_PixelBegrenzt(r.right()));
    const int bottom = qRound(QU_PixelBegrenzt(r.bottom()));
    return QRect(x, y, std::clamp(right - x, 0, QWIDGETSIZE_MAX), std::clamp(bottom - y, 0, QWIDGETSIZE_MAX));
}

// Set while the zoom itself gives a widget its enlarged font, so that only the
// fonts a control's code sets are taken as the widget's logical font.
bool g_zoomFontGuard = false;

// A control's code measures its text in the control's font, so that font stays
// the unzoomed one. A toolkit widget that holds controls gets the enlarged font,
// which the toolkit hands on to the controls inside it; each widget of theirs
// would enlarge that again and keep it as its own. Such a control takes the
// size of the nearest font the zoom did not enlarge (a size its code set is not
// the holder's and stays).
void keepUnzoomedFont(QWidget *ctrl)
{
    QWidget *p = ctrl->isWindow() ? nullptr : ctrl->parentWidget();
    if (!p || asBase(p))
        return;
    const QFont now = ctrl->font();
    const QFont around = p->font();
    if (now.pixelSize() != around.pixelSize() || now.pointSizeF() != around.pointSizeF())
        return;
    QVariant v = p->property(QVZoom_LogicalFontProperty);
    while (!v.isValid() && !asBase(p) && !p->isWindow()) {
        p = p->parentWidget();
        v = p->property(QVZoom_LogicalFontProperty);
    }
    const QFont unzoomed = v.isValid() ? v.value<QFont>() : p->font();
    if (unzoomed.pixelSize() == now.pixelSize() && unzoomed.pointSizeF() == now.pointSizeF())
        return;
    QFont f = now;
    if (unzoomed.pixelSize() > 0)
        f.setPixelSize(unzoomed.pixelSize());
    else
        f.setPointSizeF(unzoomed.pointSizeF());
    g_zoomFontGuard = true;
    ctrl->setFont(f);
    g_zoomFontGuard = false;
}

} // namespace

// ---------------------------------------------------------------------------
// Zoom.

QRectF QVCtrl_Base_Intern::scaledRect(const QRectF &r, double pos_zoom, double size_zoom)
{
    return QRectF(r.topLeft() * pos_zoom, r.size() * size_zoom);
}

QFont QVZoom_Font(const QFont &logical, float zoom)
{
    QFont f = logical;
    if (zoom != 1) {
        if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * zoom))));
        else
            f.setPointSizeF(std::max(0.5, f.pointSizeF() * zoom));
    }
    return f;
}

// The widget's font enlarged by the zoom; the font its code set is kept aside.
void QVCtrl_Base_Intern::applyZoomFont(QWidget *w, float zoom)
{
    QVariant v = QU_DynEigenschaft(w, QVZoom_LogicalFontProperty);
    if (!v.isValid()) {
        if (zoom == 1)
            return;
        v = QVariant::fromValue(w->font());
        w->setProperty(QVZoom_LogicalFontProperty, v);
    }
    const QFont f = QVZoom_Font(v.value<QFont>(), zoom);
    if (w->font() == f)
        return;
    // Each font change asks the parent, by a posted event, for a new layout, more
    // than once; the toolkit merges a repeated request by walking every posted
    // event, so a whole window zoomed at once would cost the square of its
    // controls. Our controls place their children themselves and never read that
    // request: while the font changes, the control is not asked (the toolkit
    // asks only a parent that shows).
    QWidget *p = w->isWindow() ? nullptr : w->parentWidget();
    const bool unasked = p && asBase(p) && p->testAttribute(Qt::WA_WState_Visible);
    if (unasked)
        p->setAttribute(Qt::WA_WState_Visible, false);
    g_zoomFontGuard = true;
    w->setFont(f);
    g_zoomFontGuard = false;
    if (unasked)
        p->setAttribute(Qt::WA_WState_Visible, true);
}

float QVCtrl_Base_Intern::zoomOfParent(const QWidget *self)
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

bool QVCtrl_Base_Intern::zoomFontGuarded()
{
    return g_zoomFontGuard;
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
    if (CQVCtrl_Base *p = asBase(ctrl->parentWidget()); p && !ctrl->isWindow()) {
        p->m_childEntriesDirty = true;
        p->queueRealign();
    }
}

TQVAlign QVAlign_Get(const QWidget *ctrl)
{
    if (!ctrl)
        return TQVAlign::None;
    if (auto *c = dynamic_cast<const CQVCtrl_Base *>(ctrl))
        return c->Align();
    const QVariant v = QU_DynEigenschaft(ctrl, ALIGN_PROPERTY);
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
    if (CQVCtrl_Base *p = asBase(ctrl->parentWidget()); p && !ctrl->isWindow()) {
        p->m_childEntriesDirty = true;
        p->queueRealign();
    }
}

static QMarginsF marginsOf(const QWidget *ctrl)
{
    if (auto *c = dynamic_cast<const CQVCtrl_Base *>(ctrl))
        return c->QV_Margins();
    const QVariant v = QU_DynEigenschaft(ctrl, MARGINS_PROPERTY);
    return v.isValid() ? v.value<QMarginsF>() : QMarginsF();
}

// ---------------------------------------------------------------------------
// Geometry.

QRect QVCtrl_Base_Intern::exposedRect(const QWidget *w)
{
    QRect r = w->rect();
    QPoint offset;
    for (const QWidget *a = w; !a->isWindow();) {
        offset += a->pos();
        a = a->parentWidget();
        if (!a)
            break;
        r &= a->rect().translated(-offset);
        if (r.isEmpty())
            return QRect();
    }
    return r;
}

namespace {

// A control with children waiting for their widget geometry.
struct Holder {
    QPointer<CQVCtrl_Base> ctrl;
};
// The listed holders by the order of their listing.
QHash<quint64, Holder> g_holders;
quint64 g_nextHolder = 0;
// For every widget, the holders it is or holds, in the order of their listing:
// a move or a new size reaches those alone, and a move of any other widget
// (every control placed in a large window moves) is told so without a walk.
QHash<const QWidget *, std::vector<quint64>> g_below;
size_t g_prunedAt = 0; // the list's length after its last pruning
size_t g_released = 0; // revealed holders that may hold no more

// The holder entered under the widgets from it up to its window.
void chainHolder(quint64 id, const Holder &h)
{
    for (const QWidget *w = h.ctrl.data(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        g_below[w].push_back(id);
}

// The index taken again from the list, in the order of listing.
void rebuildBelow()
{
    g_below.clear();
    std::vector<quint64> ids;
    ids.reserve(size_t(g_holders.size()));
    for (auto it = g_holders.cbegin(); it != g_holders.cend(); ++it)
        ids.push_back(it.key());
    std::sort(ids.begin(), ids.end());
    for (quint64 id : ids)
        chainHolder(id, g_holders.value(id));
}

} // namespace

// Watches the plain widgets above a control with waiting children: a move or a
// new size of one of them changes what of the control is in view.
class CQVCtrl_GeometryWatch : public QObject {
public:
    static CQVCtrl_GeometryWatch &instance()
    {
        // Owned by the application object; a later one gets its own.
        static QPointer<CQVCtrl_GeometryWatch> watch;
        if (!watch)
            watch = new CQVCtrl_GeometryWatch(qApp);
        return *watch;
    }
    static void revealUnder(QWidget *moved)
    {
        const auto unten = g_below.constFind(moved);
        if (unten == g_below.constEnd())
            return;
        // A reveal places children, whose own moves may come back here.
        std::vector<QPointer<CQVCtrl_Base>> under;
        CQVCtrl_Base *selbst = asBase(moved);
        if (unten->size() == 1 && selbst && selbst->m_listed) {
            // The holder itself and none below it.
            if (selbst->m_holdsDeferred)
                under.emplace_back(selbst);
        } else {
            under.reserve(unten->size());
            for (quint64 id : *unten) {
                const auto h = g_holders.constFind(id);
                // A widget that took a gone one's address holds nothing of it.
                if (h != g_holders.constEnd() && h->ctrl && h->ctrl->m_holdsDeferred &&
                    (h->ctrl == moved || moved->isAncestorOf(h->ctrl)))
                    under.push_back(h->ctrl);
            }
        }
        if (under.empty())
            return;
        for (const QPointer<CQVCtrl_Base> &h : under) {
            if (h)
                h->revealDeferred();
            if (!h || !h->m_holdsDeferred)
                ++g_released;
        }
        // Those that hold no more leave once they are many: a walk of the whole
        // list after every reveal would cost the square of the holders.
        if (2 * g_released > size_t(g_holders.size()))
            prune();
    }
    // Holders without waiting children (or gone) leave the list.
    static void prune()
    {
        for (auto it = g_holders.begin(); it != g_holders.end();) {
            if (it->ctrl && it->ctrl->m_holdsDeferred) {
                ++it;
                continue;
            }
            if (it->ctrl)
                it->ctrl->m_listed = false;
            it = g_holders.erase(it);
        }
        rebuildBelow();
        g_prunedAt = size_t(g_holders.size());
        g_released = 0;
    }
    // A listed holder, or a control above one, moved to another parent: the
    // widgets above the holders are taken again.
    static void rechain(const QWidget *moved)
    {
        if (g_below.contains(moved))
            rebuildBelow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            if (watched->isWidgetType())
                revealUnder(static_cast<QWidget *>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;
};

void QVCtrl_Base_Intern::revealUnder(QWidget *moved)
{
    CQVCtrl_GeometryWatch::revealUnder(moved);
}

void QVCtrl_Base_Intern::holdersReparented(const QWidget *moved)
{
    CQVCtrl_GeometryWatch::rechain(moved);
}

void CQVCtrl_Base::runPaintHook()
{
    QVDebug_Guarded([this] { return originName() + QStringLiteral(".CQVCtrl_Base.QV_OnPaint"); },
                    [this] {
                        if (m_realignPending)
                            QV_Realign();
                        QV_OnPaint();
                    });
    // A control waiting out of view is painted when it is placed, one placed
    // out of view when the view reaches it: every control of a large window
    // asked to paint would cost the toolkit the square of their number.
    if (!m_geometryDeferred && !exposedRect(this).isEmpty())
        update();
}

void QVCtrl_PlaceWidgets(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (CQVCtrl_Base *b = asBase(w); b && b->m_geometryDeferred)
            b->projectGeometry(true);
        if (w->isWindow())
            break;
    }
}

void CQVCtrl_Base::projectGeometry(bool force)
{
    // Placing a widget costs the toolkit far more than the layout that computes
    // its place. A child that the view of its shown parent reaches neither at its
    // old nor at its new place waits; the view reaching it places it.
    CQVCtrl_Base *p = nullptr;
    QRect seen;
    if (!force && !isWindow() && !isHidden()) {
        p = asBase(parentWidget());
        if (p && (!p->isVisible() || p->m_destroying))
            p = nullptr;
        if (p)
            seen = exposedRect(p);
    }
    project(p, seen);
}

void CQVCtrl_Base::project(CQVCtrl_Base *viewer, const QRect &seen)
{
    const QRect g = projected(scaledRect(m_bounds, m_zoom / m_scale, m_zoom));
    // While it waits, the widget stays where it was left.
    const QRect now = m_geometryDeferred ? m_waitingAt : geometry();
    if (g == now) {
        m_geometryDeferred = false;
        return;
    }
    if (viewer && QApplication::focusWidget() != this && !g.intersects(seen) && !now.intersects(seen)) {
        m_waitingAt = now;
        m_geometryDeferred = true;
        viewer->noteDeferredChild(seen);
        return;
    }
    m_geometryDeferred = false;
    m_settingGeometry = true;
    setGeometry(g);
    m_settingGeometry = false;
}

void CQVCtrl_Base::noteDeferredChild(const QRect &seen)
{
    if (m_holdsDeferred) {
        m_clearOfDeferred &= seen;
        return;
    }
    m_holdsDeferred = true;
    m_clearOfDeferred = seen;
    if (!m_listed) {
        m_listed = true;
        // Those that stopped holding leave before the list doubles.
        if (size_t(g_holders.size()) >= 2 * g_prunedAt + 64)
            CQVCtrl_GeometryWatch::prune();
        const quint64 id = g_nextHolder++;
        g_holders.insert(id, Holder{this});
        chainHolder(id, g_holders.value(id));
    }
    // Own moves and sizes come as events; those of plain widgets above are watched.
    if (m_watched)
        return;
    m_watched = true;
    for (QWidget *w = this; !w->isWindow();) {
        w = w->parentWidget();
        if (!w)
            break;
        if (!asBase(w))
            w->installEventFilter(&CQVCtrl_GeometryWatch::instance());
    }
}

void CQVCtrl_Base::revealDeferred()
{
    if (!m_holdsDeferred || m_destroying || !isVisible())
        return;
    const QRect seen = exposedRect(this);
    if (seen.isEmpty() || m_clearOfDeferred.contains(seen))
        return;
    // The children that still wait note themselves again.
    m_holdsDeferred = false;
    const ChildEntries kids = childEntries();
    for (RQVChildEntry &e : *kids)
        if (resolve(kids, e) && e.Base && e.Base->m_geometryDeferred)
            e.Base->projectGeometry();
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
    keepUnzoomedFont(this);
    const float z = zoomOfParent(this) * m_scale;
    const float old = m_zoom;
    // Nothing below changes when the zoom stays (the subtree is projected for it).
    if (z == old)
        return;
    m_zoom = z;
    // Text is measured in the font it is drawn with, which the zoom changes:
    // the next layout measures the control again.
    FQVBase.State += tqvbs_needResize;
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
    if (direct || w->testAttribute(Qt::WA_SetFont) || QU_DynEigenschaft(w, QVZoom_LogicalFontProperty).isValid())
        applyZoomFont(w, m_zoom);
    zoomChildren(w, old_zoom, false);
}

void CQVCtrl_Base::QV_SetBounds(const QRectF &rect)
{
    if (!setBounds(rect, nullptr, QRect()))
        return;
    parentRealign(true);
}

bool CQVCtrl_Base::setBounds(const QRectF &rect, CQVCtrl_Base *placer, const QRect &seen)
{
    // A place that is not a number is the origin; a size that is not one is none.
    QRectF r(std::isnan(rect.left()) ? 0.0 : rect.left(), std::isnan(rect.top()) ? 0.0 : rect.top(),
             std::isnan(rect.width()) ? 0.0 : rect.width(), std::isnan(rect.height()) ? 0.0 : rect.height());
    r.setWidth(std::max(0.0, r.width()));
    r.setHeight(std::max(0.0, r.height()));
    if (r == m_bounds)
        return false;
    const bool sized = r.size() != m_bounds.size();
    m_bounds = r;
    if (placer)
        project(placer, seen);
    else
        projectGeometry();
    // Its own new size places its children at once (a constant number of times
    // per pass); what a child's new size does to its siblings waits.
    if (sized)
        QV_Realign();
    return true;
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

void CQVCtrl_Base::readPlain(RQVChildEntry &e, const QWidget *w)
{
    if (e.Base)
        return;
    e.PlainAlign = QVAlign_Get(w);
    e.PlainMargins = marginsOf(w);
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
        readPlain(e, e.Raw);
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
        readPlain(e, w);
    }
    return w;
}

void CQVCtrl_Base::QV_Realign()
{
    realign(nullptr);
}

bool CQVCtrl_Base::realign(QRectF *extent)
{
    m_realignPending = false;
    if (m_realigning || m_destroying)
        return false;
    // A control without children (most rows of a long list) has nothing to place.
    if (children().isEmpty()) {
        if (extent)
            *extent = QRectF();
        return true;
    }
    // The list is held for the whole realign: a child's own reaction to its
    // new place (a resized child places its children) may delete a sibling.
    const ChildEntries kids = childEntries();
    std::vector<RQVChildEntry *> placed;
    std::vector<RQVAlignItem> items;
    placed.reserve(kids->size());
    items.reserve(kids->size());
    // The lowest bottom and the rightmost right (with its margin) of the shown
    // children, taken on the same walk as their places.
    double bottom = 0;
    double right = 0;
    auto measure = [&](const QRectF &r, const QMarginsF &m) {
        bottom = std::max(bottom, r.bottom());
        right = std::max(right, r.right() + m.right());
    };
    for (RQVChildEntry &e : *kids) {
        QWidget *w = resolve(kids, e);
        if (!w || w->isWindow() || w->isHidden())
            continue;
        if (e.Base) {
            if (e.Base->m_align == TQVAlign::None) {
                if (extent)
                    measure(e.Base->m_bounds, e.Base->m_margins);
                continue;
            }
            placed.push_back(&e);
            items.push_back({e.Base->m_align, e.Base->m_margins, e.Base->m_bounds});
            continue;
        }
        const TQVAlign a = e.PlainAlign;
        if (a == TQVAlign::None) {
            if (extent)
                measure(QU_Ctrl_Bounds(w), QU_Ctrl_Margins(w));
            continue;
        }
        placed.push_back(&e);
        items.push_back({a, e.PlainMargins, QU_Ctrl_Bounds(w)});
    }
    if (!placed.empty()) {
        m_realigning = true;
        QVAlign_Compute(m_bounds.size(), m_padding, items);
        // What of this control is in view, taken once for all children (placing
        // them moves none of it).
        CQVCtrl_Base *viewer = isVisible() ? this : nullptr;
        const QRect seen = viewer ? exposedRect(this) : QRect();
        for (size_t i = 0; i < placed.size(); ++i) {
            RQVChildEntry &e = *placed[i];
            QWidget *w = resolve(kids, e);
            if (!w)
                continue;
            if (e.Base) {
                // This control realigns: the child's request to do so is not needed.
                e.Base->setBounds(items[i].Rect, viewer, seen);
                if (extent)
                    measure(e.Base->m_bounds, e.Base->m_margins);
            } else {
                w->setGeometry(projected(scaledRect(items[i].Rect, m_zoom, m_zoom)));
                if (extent)
                    measure(QU_Ctrl_Bounds(w), QU_Ctrl_Margins(w));
            }
        }
        m_realigning = false;
    }
    if (extent)
        *extent = QRectF(0, 0, right, bottom);
    return true;
}

QRect CQVCtrl_Base::QV_ClientPixelRect() const
{
    std::vector<RQVAlignItem> item{{TQVAlign::Client, QMarginsF(), QRectF()}};
    QVAlign_Compute(m_bounds.size(), m_padding, item);
    return projected(scaledRect(item[0].Rect, m_zoom, m_zoom));
}

void CQVCtrl_Base::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    CQVCtrl_GeometryWatch::revealUnder(this);
    if (m_settingGeometry)
        return;
    // Placed from outside while its place waited: the rest of the place follows.
    const bool waited = std::exchange(m_geometryDeferred, false);
    // A size set from outside the toolkit (a scroll area, a window) becomes the model's.
    const QRect px = projected(scaledRect(m_bounds, m_zoom / m_scale, m_zoom));
    if (size() != px.size()) {
        m_bounds = QRectF(QPointF(m_bounds.topLeft()), QSizeF(size()) / m_zoom);
        QVDebug_Guarded([this] { return originName() + QStringLiteral(".CQVCtrl_Base.resizeEvent"); },
                        [this] { QV_Realign(); });
    }
    if (waited)
        projectGeometry(true);
}

void CQVCtrl_Base::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    CQVCtrl_GeometryWatch::revealUnder(this);
    if (m_settingGeometry)
        return;
    const bool waited = std::exchange(m_geometryDeferred, false);
    const float pz = m_zoom / m_scale;
    if (pos() != projected(scaledRect(m_bounds, pz, m_zoom)).topLeft())
        m_bounds.moveTopLeft(QPointF(pos()) / pz);
    if (waited)
        projectGeometry(true);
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
    // Pending changes first; a pass that only moves and sizes has none.
    if (!applyCurrent())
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
        // Out of view there is nothing to repaint; placing it, or the view
        // reaching it, repaints it.
        if (!m_geometryDeferred && !exposedRect(this).isEmpty())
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
    if (!applyCurrent())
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
    // Every child has its size: the children are placed once, and measured on the way.
    QRectF extent;
    if (!realign(&extent)) {
        // A realign already running places them; they are measured as they are.
        extent = QRectF();
        for (RQVChildEntry &e : *kids) {
            QWidget *c = resolve(kids, e);
            if (!c || c->isWindow() || c->isHidden())
                continue;
            const QRectF r = e.Base ? e.Base->m_bounds : QU_Ctrl_Bounds(c);
            const QMarginsF m = e.Base ? e.Base->m_margins : QU_Ctrl_Margins(c);
            extent.setBottom(std::max(extent.bottom(), r.bottom()));
            extent.setRight(std::max(extent.right(), r.right() + m.right()));
        }
    }
    double bottom = extent.bottom();
    // The rightmost child with its margin and this control's own padding, so
    // that children filling the inner width leave the width as it is.
    double right = extent.right();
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
