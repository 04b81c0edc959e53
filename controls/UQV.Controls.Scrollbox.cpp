/*
 * Scrolls and zooms a content control inside a platform scroll area, with a button back to the top
 * and a zoom strip floating above it. A layout enters at QV_DoResize: SizeContent measures the
 * content and decides which bars are needed, the resulting extent goes to the platform area, and
 * then the zoom factor is settled. Wheel, drag, pan and page keys end in the platform's scroll
 * bars, whose changes come back through ViewportPositionChanged. Positions and sizes are kept in
 * logical units, and the platform area converts them to pixels. The order of construction counts,
 * because QV_AddChild sorts children by whether the zoom strip exists yet.
 */
#include "UQV.Controls.Scrollbox.h"

#include "UQV.Controls.Vars.h"
#include "UQV.Debug.h"
#include "UQV.Sprache.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The drag state of the whole application: one pointer drags at a time, and
// nested scroll boxes share the start point so each scrolls by its own part.
bool g_ziehen = false;
// Global pointer position at the last handled move, already divided by the zoom, so a difference
// to it can be added to a scroll position directly.
QPointF g_ziehStart;

const QString ZOOM_CAT = QStringLiteral("ZOOM");
const QString ZOOM_ORIGIN = QStringLiteral("QV_Fenster.SetZoomFaktor");

// Bars as thin as the toolkit's scroll bar thickness, beside the view.
const QString BAR_STYLE = QStringLiteral(
    "QScrollBar:vertical { width: %1px; background: transparent; margin: 0; }"
    "QScrollBar:horizontal { height: %1px; background: transparent; margin: 0; }"
    "QScrollBar::handle { background: #9a9a9a; border-radius: 3px; min-width: 20px; min-height: 20px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");

// Moves a widget under a new parent; one that was shown stays shown.
void reparent(QWidget *c, QWidget *parent)
{
    if (c->parentWidget() == parent)
        return;
    // Must be read before setParent, which hides the widget. A widget hidden by a call stays
    // hidden; one that was merely never shown yet is shown, so that it appears together with its
    // new parent.
    const bool keptHidden = c->isHidden() && c->testAttribute(Qt::WA_WState_ExplicitShowHide);
    c->setParent(parent);
    if (!keptHidden)
        c->show();
}

QString num(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

// Reads the flag that a left press in QV_OnMouseDown sets and QV_OnMouseUp clears; it is shared by
// all scroll boxes, so it does not tell which one is dragged.
bool QVScrollbox_Ziehen()
{
    return g_ziehen;
}

// ---------------------------------------------------------------------------
// Zoom strip.

CQVZoomStrg::CQVZoomStrg(QWidget *AOwner) : CQVCtrl_Base(AOwner)
{
    FZoomText = new CQVText(this);
    QU_Ctrl_Stored_Set(FZoomText, false);
    QV_AddChild(FZoomText);
    FZoomText->SetAlign(TQVAlign::Top);
    FZoomText->QV_SetStyleName(QStringLiteral("NaviTop_Titel"));
    FZoomText->QV_Text_Get()->Groesse_Set(QStringLiteral("0.95"));
    FZoomText->QV_Frame_Get()->Hide();
    setVisible(false);
    QV_SetStyleName(QStringLiteral("NaviTop"));

    FZoomTracker = new QSlider(Qt::Horizontal, this);
    FZoomTracker->setFocusPolicy(Qt::NoFocus);
    // The slider counts in hundredths of the factor.
    FZoomTracker->setTickInterval(5);
    FZoomTracker->setSingleStep(5);
    FZoomTracker->setPageStep(5);
    FZoomTracker->resize(FZoomTracker->width(), FZoomTracker->sizeHint().height());
    QVAlign_Set(FZoomTracker, TQVAlign::Bottom);
    FZoomTracker->show();
    // Values set by ZoomUpdate are dropped here through m_trackerUpdating; only a move by the user
    // reaches the callback. A slider value of 125 is passed on as factor 1.25.
    connect(FZoomTracker, &QSlider::valueChanged, this, [this](int value) {
        if (m_trackerUpdating || !FZoomLevelChangeProc)
            return;
        QVDebug_Guarded(QStringLiteral("CQVZoomStrg.OnTrackerChange"),
                        [&] { FZoomLevelChangeProc(float(value) / 100.0f); });
    });
    QV_Resize(200, -1);
}

// The text takes the inner width and reports its height; the strip is as high as that text plus a
// gap of 10 plus the slider.
float CQVZoomStrg::QV_DoResize()
{
    float h = FZoomText->QV_Resize(QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite), -1);
    if (FZoomTracker)
        h += 10 + float(QU_Ctrl_Bounds(FZoomTracker).height());
    return h;
}

// Brings slider and label in line with the factor. With reveal false a hidden strip stays hidden,
// while a visible one still follows; a disabled zoom hides it in either case.
void CQVZoomStrg::ZoomUpdate(const RQVCtrl_Zoom &zoom, bool reveal)
{
    if (!(zoom.Enabled && (zoom.Scale != 1 || FZoomTracker))) {
        setVisible(false);
        return;
    }
    // Shown again, the strip takes the factor in force then.
    if (!reveal && isHidden())
        return;
    setVisible(true);
    raise();
    if (FZoomTracker) {
        // Showing the factor must not zoom again.
        m_trackerUpdating = true;
        // The range goes first, since setValue is limited to it. A new range can itself change the
        // value and fire valueChanged, so the guard spans both calls. Factors 0.5 to 2 give a
        // range of 50 to 200.
        FZoomTracker->setRange(int(std::lround(zoom.MinScale * 100)), int(std::lround(zoom.MaxScale * 100)));
        FZoomTracker->setValue(int(std::lround(std::fabs(zoom.Scale) * 100)));
        m_trackerUpdating = false;
    }
    FZoomText->QV_Text_Get()->Text_Set(QStringLiteral("Zoom: ") +
                                       QString::number(std::lround(double(zoom.Scale) * 100)) +
                                       QStringLiteral("%"));
    FZoomText->QV_ApplyChanges();
    // The label's new text gets its height here: the strip lays itself out
    // and asks nothing of the scroll box.
    FQVBase.State += tqvbs_needResize;
    QV_Resize(float(QV_Bounds().width()), -1);
}

// ---------------------------------------------------------------------------
// Platform scroll box.

_CQVScrollBox_Presented::_CQVScrollBox_Presented(QWidget *AOwner) : QScrollArea(AOwner)
{
    setFrameShape(QFrame::NoFrame);
    // The area must leave the canvas size alone; UpdateCanvas is what sets it.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // On the bars alone: a style sheet on the area would restyle every element
    // placed into the content, one by one, as it is added.
    const QString barStyle = BAR_STYLE.arg(CQVScrollbox::QVScrollbox_SBBreite);
    verticalScrollBar()->setStyleSheet(barStyle);
    horizontalScrollBar()->setStyleSheet(barStyle);
    setFocusPolicy(Qt::NoFocus);
    // The canvas: as large as the extent with its padding, never smaller than the view.
    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    // The scroll area owns the canvas from here on and deletes it.
    setWidget(canvas);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

float _CQVScrollBox_Presented::Zoom() const
{
    return QU_Ctrl_ParentZoom(this);
}

void _CQVScrollBox_Presented::ContentSize_Set(const QSizeF &size)
{
    m_contentSize = size;
    UpdateCanvas();
}

// Sizes the canvas in pixels from the padded extent and the zoom, rounded up so that no part of a
// pixel is cut off. Content 300 wide with 10 of padding on each side at zoom 1.5 needs 480 pixels;
// in a view 600 wide the canvas becomes 600.
void _CQVScrollBox_Presented::UpdateCanvas()
{
    QWidget *canvas = widget();
    if (!canvas)
        return;
    const float z = Zoom();
    const QSizeF logical(m_padding.left() + m_contentSize.width() + m_padding.right(),
                         m_padding.top() + m_contentSize.height() + m_padding.bottom());
    const QSize view = viewport()->size();
    const QSize px(std::max(view.width(), int(std::ceil(QU_PixelBegrenzt(logical.width() * z)))),
                   std::max(view.height(), int(std::ceil(QU_PixelBegrenzt(logical.height() * z)))));
    if (canvas->size() != px)
        canvas->resize(px);
}

// The scroll bars count pixels, so their values are divided by the zoom: a bar at 150 with zoom
// 1.5 is position 100.
QPointF _CQVScrollBox_Presented::ViewportPosition() const
{
    const float z = Zoom();
    return QPointF(horizontalScrollBar()->value() / z, verticalScrollBar()->value() / z);
}

// The bars limit the value to their range, so a position beyond the end stops at the end. Each bar
// that moves reports on its own: a diagonal move calls scrollContentsBy twice, first for the
// horizontal part.
void _CQVScrollBox_Presented::ViewportPosition_Set(const QPointF &pos)
{
    const float z = Zoom();
    horizontalScrollBar()->setValue(int(std::lround(QU_PixelBegrenzt(pos.x() * z))));
    verticalScrollBar()->setValue(int(std::lround(QU_PixelBegrenzt(pos.y() * z))));
}

QSizeF _CQVScrollBox_Presented::ViewportSize() const
{
    return QSizeF(viewport()->size()) / Zoom();
}

void _CQVScrollBox_Presented::ShowScrollBars(bool horz, bool vert)
{
    // Each bar takes room beside the view, so only a needed one is shown.
    const Qt::ScrollBarPolicy h = horz ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy v = vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // A policy is set only when it changes, because setting it makes a visible area lay out its
    // view and bars again.
    if (verticalScrollBarPolicy() != v)
        setVerticalScrollBarPolicy(v);
    if (horizontalScrollBarPolicy() != h)
        setHorizontalScrollBarPolicy(h);
}

void _CQVScrollBox_Presented::StopScrollAnimation()
{
    // Scrolling here has no inertia: a position, once set, is where the view stays.
    ViewportPosition_Set(ViewportPosition());
}

void _CQVScrollBox_Presented::resizeEvent(QResizeEvent *e)
{
    // The canvas is never smaller than the view, so a larger view needs a new canvas size even
    // when the content stays as it is.
    QScrollArea::resizeEvent(e);
    UpdateCanvas();
}

void _CQVScrollBox_Presented::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    const QPointF pos = ViewportPosition();
    const QPointF old = m_lastPos;
    // Stored before the callback runs: if the callback scrolls again, the nested call already
    // finds the right old position.
    m_lastPos = pos;
    if (OnViewportPositionChange)
        OnViewportPositionChange(old, pos);
}

// ---------------------------------------------------------------------------

void _CQVScrollbox_Frame_Props::RandAbstand_Set(int value)
{
    // The base gets -1 whatever was asked for; the spacing becomes the padding of the scrolled
    // view on all four sides instead, with a negative value counting as 0.
    CQVCtrl_Frame_Props::RandAbstand_Set(-1);
    // AbstandSB is set in CQVScrollbox::construct; a spacing set before that goes no further than
    // the base.
    if (!AbstandSB)
        return;
    const double v = value < 0 ? 0 : value;
    AbstandSB->ViewPadding_Set(QMarginsF(v, v, v, v));
}

// ---------------------------------------------------------------------------
// What every scrolling control shares.

void CQVScrollBase::CalcContentAvDim()
{
    // Works out the room for the content once without and once with bars. Outside a layout, when
    // no resize size is given, the present bounds stand in for it.
    RQVCtrl_Base &b = FQVBase;
    if (b.ResizeBreite == 0)
        b.ResizeBreite = float(QV_Bounds().width());
    if (b.ResizeHoehe == 0)
        b.ResizeHoehe = float(QV_Bounds().height());
    const QMarginsF own = QV_Padding();
    const QMarginsF view = ViewPadding();
    // Left and top are counted twice instead of adding right and bottom, because measure may have
    // widened those two by the room for a bar. A width of 400 with own padding 5 and view padding
    // 10 leaves 400 - 10 - 20 = 370.
    FContentAvDim_ohne_SB = QPointF(b.ResizeBreite - 2 * own.left() - 2 * view.left(),
                                    b.ResizeHoehe - 2 * own.top() - 2 * view.top());
    FContentAvDim_mit_SB = FContentAvDim_ohne_SB - QPointF(QVScrollbox_SBBreite, QVScrollbox_SBBreite);
}

// A fixed FScrollContentBreite wins when it is not 0; otherwise the content gets the available
// width, less one bar thickness while the vertical bar is needed.
float CQVScrollBase::GetContentWidth()
{
    CalcContentAvDim();
    if (FScrollContentBreite != 0)
        return FScrollContentBreite;
    return float(FNeedScrollbarVert ? FContentAvDim_mit_SB.x() : FContentAvDim_ohne_SB.x());
}

// The difference between the two sizes from CalcContentAvDim, so it holds only after that has run.
// CQVScrollbox answers with 0 instead.
QSizeF CQVScrollBase::BarRoom() const
{
    return QSizeF(FContentAvDim_ohne_SB.x() - FContentAvDim_mit_SB.x(),
                  FContentAvDim_ohne_SB.y() - FContentAvDim_mit_SB.y());
}

// Lays the content out at the width that fits the present bar flags and returns its scaled size.
// SizeContent calls it again after each change of a flag.
QSizeF CQVScrollBase::measure()
{
    // Room for a bar that is shown is kept free on the right and at the bottom.
    const QSizeF room = BarRoom();
    QMarginsF p = ViewPadding();
    p.setRight(p.left() + (FNeedScrollbarVert ? room.width() : 0));
    p.setBottom(p.top() + (FNeedScrollbarHorz ? room.height() : 0));
    // Stored without asking for a new layout, since this already runs inside the measuring of one.
    ViewPadding_Store(p);
    FScrollContent->QV_Resize(std::trunc(GetContentWidth()), -1);
    const QRectF r = FScrollContent->QV_Bounds();
    const float s = FScrollContent->QV_Scale();
    // The bounds do not include the scale: a content 400 wide at factor 1.25 takes 500 of the
    // extent.
    return QSizeF(std::trunc(r.width() * s), r.height() * s);
}

// Starts from the bar flags of the last run and changes them only where the content no longer
// agrees with them, so an unchanged content is measured just once.
QSizeF CQVScrollBase::SizeContent()
{
    CalcContentAvDim();
    if (FNeverScrollbars) {
        FNeedScrollbarHorz = false;
        FNeedScrollbarVert = false;
    }
    QSizeF size = measure();
    if (FNeverScrollbars)
        return size;
    // A bar comes when the content does not fit the available size and goes
    // when it fits again; each change measures again (the content is laid out
    // narrower or wider).
    auto decide = [&](bool &need, auto extent, double avail) {
        // extent is a function because measure replaces size between the two tests. With 500
        // available, a content 520 high gets a bar; laid out narrower it may be 540 high, and the
        // bar stays. Should it shrink to 480 instead, the second test takes the bar away again and
        // measures once more. Each test runs once, so the two states cannot alternate without end.
        if (extent() > avail && !need) {
            need = true;
            size = measure();
        }
        if (avail >= extent() && need) {
            need = false;
            size = measure();
        }
    };
    decide(
        FNeedScrollbarVert, [&] { return size.height(); }, FContentAvDim_ohne_SB.y());
    // Decided second, on a size that already reflects the vertical bar. A content laid out 370
    // wide and scaled by 1.25 takes 462 and needs this bar.
    decide(
        FNeedScrollbarHorz, [&] { return size.width(); }, FContentAvDim_ohne_SB.x());
    return size;
}

void CQVScrollBase::ScrollToX(float x)
{
    ScrollToPoint(x, float(ViewportPosition().y()));
}

void CQVScrollBase::ScrollToY(float y)
{
    ScrollToPoint(float(ViewportPosition().x()), y);
}

void CQVScrollBase::ScrollToStart()
{
    // Stopping first keeps a running animation from moving the view away from the start again.
    StopScrollAnimation();
    ScrollToPoint(0, 0);
}

void CQVScrollBase::ScrollToTop()
{
    StopScrollAnimation();
    // Keeps the horizontal position, which ScrollToStart sets back to 0 as well.
    ScrollToY(0);
}

SQVScrollBounds CQVScrollBase::GetScrollBounds()
{
    return QVScrollBounds_Von(ViewportPosition(), ViewSize(), ScrollEnd());
}

// Takes a rectangle relative to the top left corner of the visible view, not of the content, and
// scrolls only along an axis on which it sticks out.
void CQVScrollBase::ScrollRectIntoView(const QRectF &r)
{
    const QSizeF view = ViewSize();
    // A visible on-screen keyboard covers the lower part of the view, so its height does not count
    // as visible.
    double visH = view.height();
    if (QVVKB_Sichtbar())
        visH -= QVVKB_Hoehe();
    const double L = r.left(), T = r.top(), R = L + r.width(), B = T + r.height();
    const QPointF pos = ViewportPosition();
    // A child outside the view is first brought to the near edge: at position 100 a child 30 above
    // the view gives target 70. A child larger than the view keeps this target, so its start is
    // what shows.
    double tx = (L >= 0 && R < view.width()) ? pos.x() : L + pos.x();
    double ty = (T >= 0 && B < visH) ? pos.y() : T + pos.y();
    // A child below (or right of) the view ends 25 inside its far edge; an
    // axis on which the child is in view stays where it is.
    if (ty != pos.y() && T >= 0 && visH > r.height())
        ty = ty - (visH - r.height()) + 25;
    if (tx != pos.x() && L >= 0 && view.width() > r.width())
        tx = tx - (view.width() - r.width()) + 25;
    // With a view 400 high at position 100, a child 50 high starting at 380 first gives 480, then
    // 480 - 350 + 25 = 155. There the child reaches from 325 to 375 in the view.
    if (tx != pos.x() || ty != pos.y())
        ScrollToPoint(float(tx), float(ty));
}

// ---------------------------------------------------------------------------
// Scroll box.

CQVScrollbox::CQVScrollbox(QWidget *AOwner)
    : CQVScrollBase(AOwner, [](IQVCtrl_Base *c) { return std::make_unique<_CQVScrollbox_Frame_Props>(c); })
{
    construct(nullptr);
}

// Takes a ready content control in place of the one CreateScrollContent makes; construct moves it
// onto the canvas. Null has the same effect as the other constructor.
CQVScrollbox::CQVScrollbox(QWidget *AOwner, CQVCtrl_Base *sc_content)
    : CQVScrollBase(AOwner, [](IQVCtrl_Base *c) { return std::make_unique<_CQVScrollbox_Frame_Props>(c); })
{
    construct(sc_content);
}

CQVScrollbox::~CQVScrollbox()
{
    // The platform area is a child widget and is destroyed after this class's own part. Without
    // its callback a late scroll cannot call into members that are already gone.
    if (FScrollbox)
        FScrollbox->OnViewportPositionChange = nullptr;
}

void CQVScrollbox::construct(CQVCtrl_Base *sc_content)
{
    FVKBContentAdd = false;
    FVKBToContentAdded = false;
    FShowTopBT = false;

    FScrollbox = new _CQVScrollBox_Presented(this);
    QU_Ctrl_Stored_Set(FScrollbox, false);
    QV_AddChild(FScrollbox);
    QVAlign_Set(FScrollbox, TQVAlign::Client);
    FScrollbox->OnViewportPositionChange = [this](const QPointF &o, const QPointF &n) {
        QVDebug_Guarded(QStringLiteral("CQVScrollbox.ViewportPositionChanged"),
                        [&] { ViewportPositionChanged(o, n); });
    };
    // The cast holds because both constructors pass a factory that makes this type. From here on a
    // frame spacing reaches ViewPadding_Set.
    static_cast<_CQVScrollbox_Frame_Props *>(FQVFrame.get())->AbstandSB = this;

    // This runs during construction, when a subclass's overrides are not yet in force; a subclass
    // hands another content in through sc_content.
    FScrollContent = sc_content ? sc_content : CreateScrollContent();
    reparent(FScrollContent, FScrollbox->widget());
    QU_Ctrl_Stored_Set(FScrollContent, false);
    QV_AddChild(FScrollContent);
    FScrollContent->QV_SetPosition(QPointF(0, 0));

    // These limits hold until the first layout: QV_DoResize works out MinScale anew each time,
    // from the width of the content.
    FZoom.Enabled = false;
    FZoom.Scale = 1;
    FZoom.LastDistance = 0;
    FZoom.MinScale = 0.5f;
    FZoom.MaxScale = 2;
    FZoom.ResetToMinScale = false;
    QV_SetStyleName(QStringLiteral("Scrollbox"));

    FBTScrollUp = new CQVButton(this);
    QU_Ctrl_Stored_Set(FBTScrollUp, false);
    FBTScrollUp->setFocusPolicy(Qt::NoFocus);
    QV_AddChild(FBTScrollUp);
    FBTScrollUp->QV_Bild_Get()->Bild_Set(QStringLiteral("IW_QV_NAVI_TOP_64"));
    FBTScrollUp->QV_Text_Get()->Text_Set(QVSprache_Text(QStringLiteral("SCROLLUP")));
    FBTScrollUp->FOnButtonClick = [this](CQVButton *) { ScrollToTop(); };
    FBTScrollUp->FIgnoreMinHoehe = true;
    FBTScrollUp->QV_SetStyleName(QStringLiteral("NaviTop_Button"));

    // Made last on purpose. While FZoomStrg is null, QV_AddChild keeps every child as a part of
    // the box; afterwards it sends unknown children into the scrolled content. A part added after
    // this point must also be listed there.
    FZoomStrg = new CQVZoomStrg(this);
    QU_Ctrl_Stored_Set(FZoomStrg, false);
    QV_AddChild(FZoomStrg);
    FZoomStrg->FZoomLevelChangeProc = [this](float lvl) { SetZoomFaktor(lvl); };

    FNeedScrollbarHorz = false;
    FNeedScrollbarVert = false;
    // Repeated now that the parts exist, so that they get names derived from that of the box.
    SetName(objectName());
}

CQVCtrl_Base *CQVScrollbox::CreateScrollContent()
{
    return new CQVCtrl_Base(this);
}

// The parts are named after the box: "Liste" gives "Liste_scBox", "Liste_scContent" and
// "Liste_BtTop". An empty name clears theirs too, so no bare suffix remains.
void CQVScrollbox::SetName(const QString &name)
{
    CQVContent::SetName(name);
    const bool named = !name.isEmpty();
    if (FScrollbox)
        FScrollbox->setObjectName(named ? name + QStringLiteral("_scBox") : QString());
    if (FScrollContent)
        FScrollContent->SetName(named ? name + QStringLiteral("_scContent") : QString());
    if (FBTScrollUp)
        FBTScrollUp->SetName(named ? name + QStringLiteral("_BtTop") : QString());
}

void CQVScrollbox::QV_AddChild(QObject *child)
{
    QWidget *c = QVFMXHelper.GetTControlOfObject(child);
    // An object for which no widget is found is not taken in.
    if (!c)
        return;
    const bool own =
        !FZoomStrg || c == FScrollbox || c == FScrollContent || c == FBTScrollUp || c == FZoomStrg;
    if (own) {
        CQVContent::QV_AddChild(child);
        return;
    }
    // The child has to sit under the content widget before the content registers it, or it would
    // not scroll along.
    reparent(c, FScrollContent);
    FScrollContent->QV_AddChild(child);
}

QPointF CQVScrollbox::ViewportPosition() const
{
    return FScrollbox->ViewportPosition();
}

// The extent without the padding; ScrollEnd adds that.
QSizeF CQVScrollbox::ScrollExtent() const
{
    return FScrollbox->ContentSize();
}

// ---------------------------------------------------------------------------
// Sizes.

QMarginsF CQVScrollbox::ViewPadding() const
{
    return FScrollbox->Padding();
}

// For changes from outside: a new padding asks for a layout, an equal one does nothing.
// ViewPadding_Store is the counterpart for use during the measuring and asks for none.
void CQVScrollbox::ViewPadding_Set(const QMarginsF &p)
{
    if (!FScrollbox || FScrollbox->Padding() == p)
        return;
    FScrollbox->Padding_Set(p);
    QV_NeedResize();
}

void CQVScrollbox::ViewPadding_Store(const QMarginsF &p)
{
    FScrollbox->Padding_Set(p);
}

QSizeF CQVScrollbox::BarRoom() const
{
    // The bars sit beside the view, not over it: the padding needs no room for them.
    return QSizeF(0, 0);
}

QSizeF CQVScrollbox::ViewSize() const
{
    return FScrollbox->ViewportSize();
}

QSizeF CQVScrollbox::ScrollEnd() const
{
    // The canvas holds the padding on both sides of the extent.
    const QSizeF extent = ScrollExtent();
    const QMarginsF p = FScrollbox->Padding();
    // Content 500 high with 10 of padding above and below ends at 520.
    return QSizeF(p.left() + extent.width() + p.right(), p.top() + extent.height() + p.bottom());
}

void CQVScrollbox::StopScrollAnimation()
{
    FScrollbox->StopScrollAnimation();
}

void CQVScrollbox::RefreshContentSize()
{
    // Measuring comes first, because it sets the two bar flags and the padding that the steps
    // below read.
    const QSizeF size = SizeContent();
    try {
        FScrollbox->ShowScrollBars(FNeedScrollbarHorz, FNeedScrollbarVert);
    } catch (...) {
        // The bars are the platform's look; the extent below is what matters.
    }
    if (FScrollbox->ContentSize() != size)
        FScrollbox->ContentSize_Set(size);
    const QMarginsF p = FScrollbox->Padding();
    FScrollContent->QV_SetPosition(QPointF(p.left(), p.top()));
    // The extent just set has no room for the keyboard in it, so VKB_AdjustContent may add that
    // room again.
    FVKBToContentAdded = false;
    // A new extent is a new view (as a scroll would be): the top button follows it.
    const QPointF now = FScrollbox->ViewportPosition();
    // Old and new position are the same here, so the top button is checked but FOnAfterScroll is
    // not called.
    ViewportPositionChanged(now, now);
}

float CQVScrollbox::QV_DoResize()
{
    // The factor starts again when the box is given another size or is shown
    // anew; a layout for a change inside the content keeps the user's factor.
    const QSizeF av(FQVBase.ResizeBreite, FQVBase.ResizeHoehe);
    // A reset is due after a showing that came before the first layout, or when the size given
    // differs from that of the last layout.
    const bool reset = m_zoomResetPending || av != m_zoomAvSize;
    m_zoomResetPending = false;
    m_zoomAvSize = av;
    m_laidOut = true;
    // The content goes back to factor 1 before it is measured, so that the bars are decided for
    // the unscaled size.
    if (reset && FScrollContent->QV_Scale() != 1)
        FScrollContent->QV_SetScale(1);
    RefreshContentSize();
    AlignTopButton(FQVBase.ResizeBreite);
    const double s = FScrollContent->QV_Scale();
    // Dividing by the scale gives the unscaled width, from which the smallest factor follows: a
    // box 400 wide with content 800 wide allows 0.5, with content 300 wide it stays at 1.
    const double extentW = ScrollExtent().width() / s;
    // A content without width fits at every factor: the smallest factor is 1.
    FZoom.MinScale = extentW > 0 ? float(std::min(1.0, FQVBase.ResizeBreite / extentW)) : 1.0f;
    const QMarginsF p = FScrollbox->Padding();
    // The height reported is that at factor 1, so zooming in does not make the box ask for more
    // height.
    const float result = float(ScrollExtent().height() / s + p.top() + p.bottom());
    // The strip is made 200 wide, which leaves 5 to the right edge and 5 to the top.
    FZoomStrg->QV_SetPosition(QPointF(FQVBase.ResizeBreite - 205, 5));
    // Marks the factor changes below as the layout's own, so they do not bring up the zoom strip;
    // the old value returns when the function is left.
    const QScopedValueRollback<bool> byLayout(m_zoomByLayout, true);
    // The value -1 asks for the start factor. Without a reset, the factor is only raised when the
    // new minimum has passed it; failing that, a scaled content is centred again, since
    // RefreshContentSize moved it to the left padding.
    if (reset)
        SetZoomFaktor(-1);
    else if (FZoom.Scale < FZoom.MinScale)
        SetZoomFaktor(FZoom.MinScale);
    else if (FScrollContent->QV_Scale() != 1)
        placeZoomedContent();
    // Comes last, because each RefreshContentSize on the way here has dropped the room for the
    // keyboard.
    VKB_AdjustContent();
    return result;
}

void CQVScrollbox::showEvent(QShowEvent *e)
{
    CQVScrollBase::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window
    // returns; the user's factor survives that.
    if (e->spontaneous())
        return;
    // Shown anew: the factor starts again, now when the box has its layout.
    if (!m_laidOut) {
        // Before the first layout MinScale is not worked out yet, so the reset is left to
        // QV_DoResize.
        m_zoomResetPending = true;
        return;
    }
    QVDebug_Guarded(QStringLiteral("CQVScrollbox.showEvent"), [this] {
        const QScopedValueRollback<bool> byLayout(m_zoomByLayout, true);
        SetZoomFaktor(-1);
    });
}

// ---------------------------------------------------------------------------
// Position.

void CQVScrollbox::ScrollToPoint(float x, float y)
{
    // Negative targets become 0 here; the far end is limited by the scroll bars.
    FScrollbox->ViewportPosition_Set(QPointF(std::max(x, 0.0f), std::max(y, 0.0f)));
}

void CQVScrollbox::ViewportPositionChanged(const QPointF &old_pos, const QPointF &new_pos)
{
    if (FBTScrollUp) {
        // The button appears only beyond its own height plus 100: at a height of 40 it shows from
        // above 140 and hides below 140.
        const double limit = FBTScrollUp->QV_Bounds().height() + 100;
        if (!FBTScrollUp->isHidden() && new_pos.y() < limit)
            FBTScrollUp->setVisible(false);
        if (FShowTopBT && FBTScrollUp->isHidden() && new_pos.y() > limit) {
            // Shown before it is aligned, since AlignTopButton leaves a hidden button alone.
            FBTScrollUp->setVisible(true);
            AlignTopButton(float(QV_Bounds().width()));
        }
        if (!FBTScrollUp->isHidden())
            FBTScrollUp->raise();
    }
    if (FOnAfterScroll && old_pos != new_pos)
        FOnAfterScroll(this, new_pos, new_pos - old_pos);
}

void CQVScrollbox::AlignTopButton(float w)
{
    if (!QU_Ctrl_Gueltig(FBTScrollUp) || FBTScrollUp->isHidden())
        return;
    const QMarginsF own = QV_Padding();
    // At most 300 wide. In a box 400 wide without padding, 382 would be free, so the button gets
    // 300 and its left edge lies at 200 - 150 - 3 = 47.
    const float bw = std::min(float(w - own.left() - own.right() - 10 - 8), 300.0f);
    FBTScrollUp->QV_Resize(bw, -1);
    FBTScrollUp->QV_SetPosition(QPointF(w / 2 - bw / 2 - 8 + 5, 5));
    FBTScrollUp->raise();
}

// Adds the keyboard's height to the extent while the keyboard is visible and takes it away
// afterwards. FVKBToContentAdded keeps it from being added twice.
void CQVScrollbox::VKB_AdjustContent()
{
    if (!FVKBContentAdd)
        return;
    if (!QVVKB_Sichtbar() && FVKBToContentAdded) {
        // Measuring again drops the extra room. During a layout this is left out, as QV_DoResize
        // does its own measuring.
        if (!FQVBase.State.Has(tqvbs_Resizing))
            RefreshContentSize();
        FVKBToContentAdded = false;
    } else if (QVVKB_Sichtbar() && !FVKBToContentAdded) {
        // Room to scroll the lowest controls above the keyboard.
        QSizeF e = ScrollExtent();
        e.setHeight(e.height() + QVVKB_Hoehe());
        FScrollbox->ContentSize_Set(e);
        FVKBToContentAdded = true;
    }
}

void CQVScrollbox::QV_CheckIfChildIsInView(QWidget *child_ctrl)
{
    // The top button and the zoom strip float over the view and do not scroll, so there is nothing
    // to bring into view for them.
    if (!QU_Ctrl_Gueltig(this) || !QU_Ctrl_Gueltig(child_ctrl) || child_ctrl == FBTScrollUp ||
        child_ctrl == FZoomStrg)
        return;
    QWidget *view = FScrollbox->viewport();
    if (view->isAncestorOf(child_ctrl)) {
        const float z = FScrollbox->Zoom();
        QVCtrl_PlaceWidgets(child_ctrl);
        // mapTo gives pixels relative to the view; divided by the zoom they match the units of
        // ViewportPosition.
        ScrollRectIntoView(QRectF(QPointF(child_ctrl->mapTo(view, QPoint(0, 0))) / z, QSizeF(child_ctrl->size()) / z));
    }
    CQVContent::QV_CheckIfChildIsInView(child_ctrl);
}

// ---------------------------------------------------------------------------
// Input.

QPointF CQVScrollbox::absolutePos(QObject *sender, float x, float y) const
{
    // Global coordinates stay comparable while the sender itself moves with the scrolled content,
    // and when another nested box handles the same drag. For a sender that is no widget, the
    // values are taken as global already.
    auto *w = qobject_cast<QWidget *>(sender);
    const QPointF global = w ? w->mapToGlobal(QPointF(x, y)) : QPointF(x, y);
    return global / FScrollbox->Zoom();
}

void CQVScrollbox::QV_OnMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                  float X, float Y)
{
    CQVContent::QV_OnMouseDown(Sender, Button, Shift, X, Y);
    if (Button != Qt::LeftButton)
        return;
    g_ziehen = true;
    g_ziehStart = absolutePos(Sender, X, Y);
    setCursor(Qt::PointingHandCursor);
}

void CQVScrollbox::QV_OnMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, float X, float Y)
{
    if (!g_ziehen) {
        CQVContent::QV_OnMouseMove(Sender, Shift, X, Y);
        return;
    }
    const QPointF cur = absolutePos(Sender, X, Y);
    // Start minus current makes the content follow the pointer: moving the pointer up by 20 gives
    // +20 and scrolls down by 20.
    const QPointF d = g_ziehStart - cur;
    if (!d.isNull()) {
        // Taken before the scroll, so an axis is blocked only if the view already stood at that
        // edge. The step that reaches the edge is not passed outwards.
        const SQVScrollBounds bounds = GetScrollBounds();
        const QPointF pos = ViewportPosition();
        ScrollToPoint(float(pos.x() + d.x()), float(pos.y() + d.y()));
        const bool blockedV = (d.y() < 0 && bounds.Has(tqvsb_top)) || (d.y() > 0 && bounds.Has(tqvsb_bottom));
        const bool blockedH = (d.x() < 0 && bounds.Has(tqvsb_left)) || (d.x() > 0 && bounds.Has(tqvsb_right));
        if (blockedV || blockedH) {
            // The outer scroll box takes the blocked part alone.
            if (!blockedH)
                g_ziehStart.setX(cur.x());
            // Moving the start to the current point leaves no movement on that axis. For a step of
            // (10, 20) blocked only vertically, the outer box sees (0, 20).
            if (!blockedV)
                g_ziehStart.setY(cur.y());
            CQVContent::QV_OnMouseMove(Sender, Shift, X, Y);
        }
    }
    // Each move counts from the one before, so after a blocked stretch the content follows at once
    // when the pointer turns back.
    g_ziehStart = cur;
}

void CQVScrollbox::QV_OnMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                                float Y)
{
    g_ziehen = false;
    unsetCursor();
    CQVContent::QV_OnMouseUp(Sender, Button, Shift, X, Y);
}

void CQVScrollbox::QV_OnMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                                   bool &Handled)
{
    // The event sent to the view below can come back to this handler; without this test it would
    // be sent again and again.
    if (FEventToPresentation)
        return;
    CQVContent::QV_OnMouseWheel(Sender, Shift, WheelDelta, Handled);
    if (!Shift.testFlag(Qt::ControlModifier)) {
        // Shift turns the wheel sideways. That is expressed by a delta on the x axis, so the new
        // event carries no modifier.
        const bool horz = Shift.testFlag(Qt::ShiftModifier);
        QWidget *view = FScrollbox->viewport();
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent ev(at, view->mapToGlobal(at), QPoint(),
                       horz ? QPoint(WheelDelta, 0) : QPoint(0, WheelDelta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        FEventToPresentation = true;
        // sendEvent returns only after the event has been handled, so the flag covers exactly that
        // time.
        QCoreApplication::sendEvent(view, &ev);
        FEventToPresentation = false;
    } else {
        // One wheel event is one step of 0.05, whatever the size of the delta; SetZoomFaktor keeps
        // the result within the limits.
        SetZoomFaktor(FZoom.Scale + (WheelDelta >= 0 ? 0.05f : -0.05f));
    }
    Handled = true;
}

void CQVScrollbox::QV_OnGesture(QObject *Sender, const RQVGestureInfo &EventInfo, bool &Handled)
{
    if (FEventToPresentation)
        return;
    if (EventInfo.GestureID == QVGesture_Zoom && FZoom.Enabled) {
        // A step needs the distance of an earlier event of the same gesture.
        if (!EventInfo.Begin && !EventInfo.End && FZoom.LastDistance > 0)
            SetZoomFaktor(FZoom.Scale * float(EventInfo.Distance) / FZoom.LastDistance);
        // Noted for the Begin event too, which itself does not zoom. The factor then grows with
        // the ratio of the distances: 1.2 with a distance going from 100 to 110 becomes 1.32.
        FZoom.LastDistance = float(EventInfo.Distance);
    } else {
        CQVContent::QV_OnGesture(Sender, EventInfo, Handled);
        FEventToPresentation = true;
        if (EventInfo.GestureID == QVGesture_Pan) {
            const float z = FScrollbox->Zoom();
            // The first event of a pan only notes the location; there is no earlier one to take a
            // difference from.
            if (!EventInfo.Begin) {
                const QPointF d = (m_panLast - EventInfo.Location) / z;
                const QPointF pos = ViewportPosition();
                ScrollToPoint(float(pos.x() + d.x()), float(pos.y() + d.y()));
            }
            m_panLast = EventInfo.Location;
        }
        FEventToPresentation = false;
    }
    Handled = true;
}

void CQVScrollbox::keyPressEvent(QKeyEvent *e)
{
    // Page keys that the focused control leaves unused page the view.
    if (e->key() == Qt::Key_PageDown || e->key() == Qt::Key_PageUp) {
        const QPointF pos = ViewportPosition();
        const double page = FScrollbox->ViewportSize().height();
        const double y = pos.y() + (e->key() == Qt::Key_PageDown ? page : -page);
        const QPointF before = pos;
        ScrollToPoint(float(pos.x()), float(y));
        // Accepted only if the view has really moved. At either end the key goes on to the parent
        // widget, so an outer scroll box can page.
        e->setAccepted(ViewportPosition() != before);
        return;
    }
    CQVContent::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// Zoom.

SQVZoomBounds CQVScrollbox::GetZoomBounds()
{
    // Content that fits the width has MinScale 1, so at factor 1 the lower bound is already
    // reported.
    SQVZoomBounds b;
    if (FZoom.Scale <= FZoom.MinScale)
        b += tqvzb_min;
    if (FZoom.Scale >= FZoom.MaxScale)
        b += tqvzb_max;
    return b;
}

void CQVScrollbox::zoomLog(const QString &prefix)
{
    // The prefix is expected to end with an open bracket, which is closed after the content size.
    const QRectF r = FScrollContent->QV_Bounds();
    const float s = FScrollContent->QV_Scale();
    const QSizeF e = ScrollExtent();
    const QPointF p = ViewportPosition();
    auto i = [](double v) { return QString::number(std::lround(v)); };
    QVDebug_Log(ZOOM_CAT, ZOOM_ORIGIN,
                prefix + i(r.width() * s) + QStringLiteral("x") + i(r.height() * s) +
                    QStringLiteral(") SSize(") + i(e.width()) + QStringLiteral("x") + i(e.height()) +
                    QStringLiteral(") SVP(") + i(p.x()) + QStringLiteral("x") + i(p.y()) +
                    QStringLiteral(")"));
}

// Centres a content narrower than the view and never puts it left of the padding. With a view 600
// wide, no padding and content 400 wide at factor 1.25, 100 is free and the left edge goes to 50.
// The top stays as it is.
void CQVScrollbox::placeZoomedContent()
{
    const QMarginsF p = FScrollbox->Padding();
    const double absW = FScrollContent->QV_Bounds().width() * FScrollContent->QV_Scale();
    const double free = FScrollbox->ViewportSize().width() - p.left() - p.right() - absW;
    const double left = std::max(free > 0 ? free / 2 : p.left(), p.left());
    FScrollContent->QV_SetPosition(QPointF(left, FScrollContent->QV_Bounds().top()));
}

void CQVScrollbox::SetZoomFaktor(float factor)
{
    // No factor can come of a value that is not a number or not finite.
    if (!std::isfinite(factor))
        return;
    // Two decimals, halves to even (the rounding mode of the platform).
    double f = std::nearbyint(double(factor) * 100.0) / 100.0;
    // Rounded first, then compared as float, the type of the stored factor: the double 1.05 would
    // never equal the float 1.05. An input of 1.125 becomes 1.12.
    if (float(f) == FZoom.Scale)
        return;
    // A return to the start factor is no zoom change of anybody's.
    const bool byUser = !m_zoomByLayout && f != -1;
    if (!FZoom.Enabled) {
        // A disabled zoom only undoes a scaling that is there.
        if (FScrollContent->QV_Scale() == 1)
            return;
        f = 1;
    }
    if (!FZoom.ResetToMinScale && f == -1)
        f = 1;
    // With ResetToMinScale the -1 is still there and is raised to MinScale by this. The upper
    // limit is never below the lower one, as std::clamp requires: with limits 0.5 and 2, a factor
    // of 2.4 becomes 2.
    f = std::clamp(f, double(FZoom.MinScale), double(std::max(FZoom.MinScale, FZoom.MaxScale)));

    const bool log = QVDebug_Enabled(ZOOM_CAT);
    if (log) {
        const QRectF r = FScrollContent->QV_Bounds();
        QVDebug_Log(ZOOM_CAT, ZOOM_ORIGIN,
                    QStringLiteral("--- Zoom Level(") + num(std::nearbyint(double(FZoom.Scale) * 100) / 100) +
                        QStringLiteral("->") + num(std::nearbyint(f * 100) / 100) +
                        QStringLiteral(") CSize_Orig(") + QString::number(std::lround(r.width())) +
                        QStringLiteral("x") + QString::number(std::lround(r.height())) +
                        QStringLiteral(") ---"));
    }
    // Stored before the strip is updated, since the strip takes its label and slider value from
    // FZoom.
    FZoom.Scale = float(f);
    if (FZoomStrg)
        FZoomStrg->ZoomUpdate(FZoom, byUser);
    if (log)
        zoomLog(QStringLiteral("PRE CSize("));

    // Read before the scaling, to tell below how far the extent has grown.
    const QSizeF e0 = ScrollExtent();
    if (FScrollContent->QV_Scale() != FZoom.Scale) {
        // One repaint of the view after all of it has its new place, not one per control.
        QWidget *canvas = FScrollbox->widget();
        // The earlier state is put back, not simply true, so that a canvas whose updates were
        // already off stays that way.
        const bool updates = canvas->updatesEnabled();
        canvas->setUpdatesEnabled(false);
        FScrollContent->QV_SetScale(FZoom.Scale);
        canvas->setUpdatesEnabled(updates);
        // The content measured here (a bar may come or go) is laid out now; that
        // asks for no new layout of the box, which would start again at factor 1.
        const bool needed = FQVBase.State.Has(tqvbs_needResize);
        // This puts the content at the left padding, which is why placeZoomedContent has to follow
        // it.
        RefreshContentSize();
        if (!needed)
            FQVBase.State -= tqvbs_needResize;
    }
    const QSizeF e1 = ScrollExtent();
    const double dw = e1.width() - e0.width();
    const double dh = e1.height() - e0.height();

    placeZoomedContent();

    // The point in the middle of the view stays in the middle.
    const QPointF pos = ViewportPosition();
    // Half the growth goes to each side: when the extent widens from 800 to 1000, the view moves
    // 100 to the right. When zooming out the differences are negative, and the bars stop the view
    // at 0.
    FScrollbox->ViewportPosition_Set(pos + QPointF(dw / 2, dh / 2));

    if (log) {
        zoomLog(QStringLiteral("NOW CSize("));
        QVDebug_Log(ZOOM_CAT, ZOOM_ORIGIN, QStringLiteral(" "));
    }
}
