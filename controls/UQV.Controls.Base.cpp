#include "UQV.Controls.Base.h"

#include "UQV.Controls.Styles.h"
#include "UQV.Debug.h"
#include "UQV.Utils.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>

#include <algorithm>

using namespace QVCtrl_Base_Intern;

namespace {

const QString NONE = QStringLiteral("NONE");

// The toolkit controls under a plain widget, depth first. A pass may delete
// a sibling further down the list; it is skipped, never reached. True when
// every one of them is up to date afterwards.
bool applyPlainSubtree(QObject *obj)
{
    bool current = true;
    // A shared copy of the list: as long as nothing was added or taken away,
    // the widget's own list is still the same storage and every entry lives.
    // Once it changed, an entry counts only while it is still a child.
    const QObjectList kids = obj->children();
    for (QObject *child : kids) {
        if (obj->children().constData() != kids.constData() && !obj->children().contains(child))
            continue;
        if (!child->isWidgetType() || static_cast<QWidget *>(child)->isWindow())
            continue;
        if (CQVCtrl_Base *c = asBase(child)) {
            if (!c->QV_IsDestroying()) {
                c->QV_ApplyChanges();
                current = current && c->applyCurrent();
            }
        } else {
            current = applyPlainSubtree(child) && current;
        }
    }
    return current;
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

CQVCtrl_Base *QVCtrl_Base_Intern::asBase(QObject *obj)
{
    return qobject_cast<CQVCtrl_Base *>(obj);
}

CQVCtrl_Base *QVCtrl_Base_Intern::nearestBaseOf(QObject *obj)
{
    return QVFMXHelper.FindCtrlOfType<CQVCtrl_Base>(obj);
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
    // A control that takes the focus out of view is placed first, so that what
    // scrolls it into view measures where it really is.
    static const bool focusPlaces = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
            if (now)
                QVCtrl_PlaceWidgets(now);
        });
        return true;
    }();
    Q_UNUSED(focusPlaces);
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
// Applying changes.

void CQVCtrl_Base::QV_NeedApplyChanges()
{
    FQVBase.State += tqvbs_NeedApplyChanges;
    markApplyPending();
    requestPaintHook();
}

void CQVCtrl_Base::requestPaintHook()
{
    if (m_destroying || m_hookQueued)
        return;
    m_hookQueued = true;
    CQVCtrl_PaintHookQueue::add(this);
}

void CQVCtrl_Base::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    m_shown = true;
    updateGestureGrab();
    if (m_geometryDeferred)
        projectGeometry();
    revealUnder(this);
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

bool CQVCtrl_Base::applyCurrent() const
{
    return m_subtreeApplied && !FQVBase.State.Has(tqvbs_NeedApplyChanges) &&
           m_appliedGeneration == QVStyle_Generation();
}

void CQVCtrl_Base::markApplyPending()
{
    // Above a control that waits for its apply pass, every container waits too.
    for (QWidget *w = this; w;) {
        if (CQVCtrl_Base *b = asBase(w)) {
            if (!b->m_subtreeApplied)
                break;
            b->m_subtreeApplied = false;
        }
        if (w->isWindow())
            break;
        w = w->parentWidget();
    }
}

void CQVCtrl_Base::QV_ApplyChanges()
{
    SQVBaseStates &st = FQVBase.State;
    const bool repeated = st.Has(tqvbs_ApplyChangesAgain);
    const quint64 generation = QVStyle_Generation();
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
            bool current = true;
            // A window child (tooltip, popup) is restyled by its own pre-paint step.
            const ChildEntries kids = childEntries();
            for (RQVChildEntry &e : *kids) {
                QWidget *w = resolve(kids, e);
                if (!w || w->isWindow())
                    continue;
                if (e.Base) {
                    if (!e.Base->m_destroying) {
                        e.Base->QV_ApplyChanges();
                        current = current && e.Base->applyCurrent();
                    }
                } else {
                    current = applyPlainSubtree(w) && current;
                }
            }
            st -= tqvbs_ApplyChanges;
            m_subtreeApplied = current && !st.Has(tqvbs_NeedApplyChanges);
            m_appliedGeneration = generation;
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
        corner(tqvcorner_TopRight, {r, tp}, {r - rx, tp}, {r, tp + ry},
               QRectF(r - 2 * rx, tp, 2 * rx, 2 * ry), 90),
        corner(tqvcorner_BottomRight, {r, b}, {r, b - ry}, {r - rx, b},
               QRectF(r - 2 * rx, b - 2 * ry, 2 * rx, 2 * ry), 0),
        corner(tqvcorner_BottomLeft, {l, b}, {l + rx, b}, {l, b - ry}, QRectF(l, b - 2 * ry, 2 * rx, 2 * ry),
               270),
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
