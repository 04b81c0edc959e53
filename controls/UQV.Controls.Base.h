#pragma once

#include "UQV.Controls.Interfaces.h"
#include "UQV.Utils.FMX.h"

#include <QColor>
#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

class QGesture;
class QGestureEvent;
class QTimer;
class QGraphicsOpacityEffect;

// ---------------------------------------------------------------------------
// Alignment of a control inside its parent's content area. The toolkit sets
// widths and heights; this engine places the children, as the server's
// descriptions expect (top-aligned stacks, a most-top header, a client area).

enum class TQVAlign : quint8 {
    None,
    Top,
    Left,
    Right,
    Bottom,
    MostTop,
    MostBottom,
    MostLeft,
    MostRight,
    Client,
    Contents,
    Center,
    VertCenter,
    HorzCenter,
    Horizontal,
    Vertical
};

// The alignments under which the parent decides the height of a control.
bool QVAlign_DictatesHeight(TQVAlign align);

// One child as the engine sees it: its alignment, margins and current rectangle
// (position in the parent, size); Rect is replaced by the placed rectangle.
struct RQVAlignItem {
    TQVAlign Align = TQVAlign::None;
    QMarginsF Margins;
    QRectF Rect;
};

// Places the items inside a parent of the given size with the given padding.
// Items keep their order; an item with TQVAlign::None is left where it is.
void QVAlign_Compute(const QSizeF &parent_size, const QMarginsF &padding, std::vector<RQVAlignItem> &items);

// Alignment and margins of plain widgets (toolkit controls keep their own).
void QVAlign_Set(QWidget *ctrl, TQVAlign align);
TQVAlign QVAlign_Get(const QWidget *ctrl);
void QVMargins_Set(QWidget *ctrl, const QMarginsF &margins);

// ---------------------------------------------------------------------------
// Gestures, in the toolkit's own neutral form.

inline constexpr int QVGesture_LongTap = 264;
inline constexpr int QVGesture_Pan = 260;
inline constexpr int QVGesture_Zoom = 259;

struct RQVGestureInfo {
    int GestureID = 0;
    QPointF Location; // in the coordinates of the control that received it
    bool Begin = false;
    bool Inertia = false;
    bool End = false;
    // Zoom: the distance between the fingers, as a measure proportional to it
    // (the pinch's total scale x 1000), so two events' ratio is the scale step.
    int Distance = 0;
};

// ---------------------------------------------------------------------------
// Replaceable side effects of a right click: the clipboard and the information
// message after a copy. Tests record them; the defaults use the platform.

using TQVCtrl_ClipboardWrite = std::function<QString(const QString &text)>;
using TQVCtrl_InfoMessage = std::function<void(const QString &text)>;
void QVCtrl_ClipboardWrite_Set(TQVCtrl_ClipboardWrite hook);
void QVCtrl_InfoMessage_Set(TQVCtrl_InfoMessage hook);

// The shared tooltip: shows the texts for a control, or hides it (ctrl none).
// The tooltip control fills it; until then hovering shows nothing.
using TQVCtrl_TooltipSet = std::function<void(QWidget *ctrl, const QString &text, const QString &hinweis)>;
void QVCtrl_TooltipSet_Set(TQVCtrl_TooltipSet hook);
void QVCtrl_TooltipSet(QWidget *ctrl, const QString &text, const QString &hinweis);

// ---------------------------------------------------------------------------

enum class TQVFillKind : quint8 { None, Solid, Gradient };
enum class TQVCornerType : quint8 { Round, Bevel };

enum TQVSide : quint8 { tqvside_Top, tqvside_Left, tqvside_Bottom, tqvside_Right };
using SQVSides = TQVByteSet<TQVSide>;
enum TQVCorner : quint8 {
    tqvcorner_TopLeft,
    tqvcorner_TopRight,
    tqvcorner_BottomLeft,
    tqvcorner_BottomRight
};
using SQVCorners = TQVByteSet<TQVCorner>;

// How the frame is drawn, completed from the carrier and the style.
struct RQVFrameLook {
    TQVFillKind FillKind = TQVFillKind::None;
    QColor FillColor;
    QColor GradientEnd;
    bool Stroke = false;
    QColor StrokeColor;
    float StrokeThickness = 1;
    SQVSides Sides;
    float Opacity = 1;
};

// The base of every control that the server describes: a widget that draws
// its own frame and fill, applies property changes in one step before it
// paints, lays out its children from the server's widths (height for width),
// and makes the tree of controls behave as one surface for mouse, wheel,
// gestures and focus.
class CQVCtrl_Base : public QWidget,
                     public IQVCtrl_Tooltip,
                     public IQVCtrl_Focus,
                     public IQVCtrl_Frame,
                     public IQVCtrl_Base,
                     public IQVCtrl_Geometrie {
    Q_OBJECT

private:
    // What every layout pass reads of every child, side by side and first in
    // the object: a long list of children is walked a few times a pass, and
    // each walk then touches as few memory lines per child as it can.
    QRectF m_bounds;
    QMarginsF m_margins;
    float m_scale = 1;
    float m_zoom = 1;
    TQVAlign m_align = TQVAlign::None;
    bool m_destroying = false;
    bool m_settingGeometry = false;
    bool m_realigning = false;
    bool m_realignPending = false;
    // The widget's geometry lags behind the bounds: out of view, it is placed
    // when the view reaches it; m_waitingAt is where the widget stays meanwhile.
    bool m_geometryDeferred = false;
    bool m_hookQueued = false;
    // The last apply pass covered this control and every toolkit control below,
    // and nothing was marked since (at the style generation m_appliedGeneration).
    bool m_subtreeApplied = false;
    int m_resizeDepth = 0; // own layout passes running (QV_Resize may nest)
    quint64 m_appliedGeneration = 0;
    QRect m_waitingAt;

public:
    using FrameFactory = std::function<std::unique_ptr<CQVCtrl_Frame_Props>(IQVCtrl_Base *ctrl)>;

    explicit CQVCtrl_Base(QWidget *AOwner = nullptr);
    ~CQVCtrl_Base() override;

    // --- virtual operations, in their slot order --------------------------
    // The paint hook: runs in the step that precedes the next paint.
    virtual void QV_OnPaint();
    virtual void QV_OnMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                                float Y);
    virtual void QV_OnMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, float X, float Y);
    virtual void QV_OnMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                              float Y);
    virtual void QV_OnMouseEnter(QObject *Sender);
    virtual void QV_OnMouseLeave(QObject *Sender);
    virtual void QV_OnMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool &Handled);
    virtual void QV_OnGesture(QObject *Sender, const RQVGestureInfo &EventInfo, bool &Handled);
    virtual void QV_OnPanGesture(QObject *Sender, const RQVGestureInfo &EventInfo, bool &Handled);
    virtual void QV_OnZoomGesture(QObject *Sender, const RQVGestureInfo &EventInfo, bool &Handled);
    // Key handlers: a handler that clears both Key and KeyChar consumes the key.
    virtual void QV_OnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    virtual void QV_OnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    virtual void QV_DoExit(QObject *Sender);
    virtual void QV_PreResize();
    virtual float QV_DoResize();
    virtual void QV_AfterResize();
    void QV_DoFocus() override;
    void QV_NeedResize() override;
    void QV_AddChild(QObject *child) override;
    void QV_ApplyChanges() override;
    void QV_SetStyleName(const QString &style) override;
    virtual void QV_CheckIfChildIsInView(QWidget *child_ctrl);
    virtual void QV_OnRechtsKlick(QObject *Sender, bool &handled);
    QObject *QV_Focussed_Child() override;

    // --- IQVCtrl_Base ------------------------------------------------------
    float QV_Resize(float breite, float hoehe) override;
    void QV_NeedApplyChanges() override;
    void QV_ResizeNow(bool delayed) override;

    // --- IQVCtrl_Frame / IQVCtrl_Tooltip / IQVCtrl_Focus --------------------
    void QV_Frame_ApplyChanges() override;
    int QV_Frame_Rand() override;
    CQVCtrl_Frame_Props *QV_Frame_Get() override { return FQVFrame.get(); }
    void QV_Frame_Set(const CQVCtrl_Frame_Props *value) override;
    void QV_Tooltip_Anzeigen() override;
    CQVCtrl_Tooltip_Props *QV_Tooltip_Get() override { return FQVTooltip.get(); }
    void QV_Tooltip_Set(const CQVCtrl_Tooltip_Props *value) override;
    void QV_Focus_Set() override;
    void QV_Focus_Next(bool next) override;

    // --- focus and hover -----------------------------------------------------
    void QV_OnEnter(QObject *Sender);
    void QV_OnExit(QObject *Sender);
    void QV_DoHover();
    void QV_LeaveHover();
    bool QV_CtrlGotMoved();
    // Reports a pending delayed exit now (when the focus is not back inside),
    // so that what the exit reports goes before what follows it.
    void QV_ExitDelayedNow();

    // --- style ------------------------------------------------------------------
    void QV_StyleZusatzWaehlen();
    QString QV_StyleWert(const QString &property, const QString &def, bool no_add);
    int QV_StyleWertInt(const QString &property, int def, bool no_add);
    bool QV_StyleWertBool(const QString &property, bool no_add);

    // --- published properties -------------------------------------------------
    bool QV_Sichtbar() const { return !isHidden(); }
    void QV_Sichtbar_Set(bool value);
    virtual void SetName(const QString &name);
    int Tag() const { return m_tag; }
    void Tag_Set(int value) { m_tag = value; }
    bool HitTest() const { return m_hitTest; }
    void HitTest_Set(bool value);
    float XRadius() const { return m_xRadius; }
    void XRadius_Set(float value);
    float YRadius() const { return m_yRadius; }
    void YRadius_Set(float value);
    SQVCorners Corners() const { return m_corners; }
    void Corners_Set(SQVCorners value);
    TQVCornerType CornerType() const { return m_cornerType; }
    void CornerType_Set(TQVCornerType value);
    float Opacity() const { return m_look.Opacity; }
    const RQVFrameLook &FrameLook() const { return m_look; }

    // --- geometry in logical units ----------------------------------------------
    QRectF QV_Bounds() const override { return m_bounds; }
    QMarginsF QV_Padding() const override { return m_padding; }
    QMarginsF QV_Margins() const override { return m_margins; }
    void QV_SetBounds(const QRectF &r);
    void QV_SetPosition(const QPointF &p);
    void QV_SetWidth(float w);
    void QV_SetHeight(float h);
    void QV_SetPadding(const QMarginsF &p);
    void QV_SetMargins(const QMarginsF &m);
    TQVAlign Align() const { return m_align; }
    virtual void SetAlign(TQVAlign value);
    // Places the children by their alignment (the engine above), now.
    // The container places its children once for a batch of changes: a child
    // added, re-aligned, given new margins, moved or resized waits for the
    // container's next realign, which comes at the end of its layout pass, at
    // the end of a child's own layout outside that pass, when the container's
    // own size changes, when a child is shown or hidden, or before the next
    // paint. Inside a layout pass every request waits for the end of the pass,
    // so the children are placed once, after all of them have their sizes. A
    // QV_DoResize that reads aligned positions of the children it has just
    // resized calls this first (the default layout does).
    void QV_Realign();

    // --- zoom ---------------------------------------------------------------------
    // A control's own scale draws it and everything inside it that much larger
    // around its top-left corner; the layout stays in logical units. Zoom is a
    // new projection of the logical geometry and fonts onto pixels, made here
    // for every control in one walk of the subtree, so no control zooms itself.
    float QV_Scale() const { return m_scale; }
    void QV_SetScale(float scale);
    // Pixels per logical unit inside this control (its own and its ancestors' scales).
    float QV_Zoom() const override { return m_zoom; }

    bool QV_IsDestroying() const { return m_destroying; }

    RQVCtrl_Base FQVBase;
    RQVCtrl_Focus FQVFocus;

    // Nothing to apply in this control and below since its last apply pass.
    bool applyCurrent() const;

protected:
    // For subclasses that bring their own frame carrier class.
    CQVCtrl_Base(QWidget *AOwner, const FrameFactory &frame_factory);

    // The nearest toolkit ancestor (walking the parent widgets).
    CQVCtrl_Base *QV_ParentCtrl() const;
    // The pixels of this control that a child filling it inside its padding takes.
    QRect QV_ClientPixelRect() const;

    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

    bool FPanBeginSentToParent = false;
    QPointF FPanLastLocation;
    bool FZoomBeginSentToParent = false;
    bool FChildWillBeAdded = false;
    std::unique_ptr<CQVCtrl_Frame_Props> FQVFrame;
    QPointF FAbsPosMouseDown;
    std::unique_ptr<CQVCtrl_Tooltip_Props> FQVTooltip;

private:
    friend class CQVCtrl_PaintHookQueue;

    // A child widget as the layout sees it, with its type resolved once.
    struct RQVChildEntry {
        QPointer<QWidget> W;
        QWidget *Raw = nullptr;         // W, read while no child has left since the list was made
        CQVCtrl_Base *Base = nullptr;   // a toolkit control
        IQVCtrl_Base *Intf = nullptr;   // any control that lays itself out
        const std::type_info *Type = nullptr;
        // A plain child's alignment and margins, read when its entry is made
        // (setting either marks the list): every pass reads them.
        TQVAlign PlainAlign = TQVAlign::None;
        QMarginsF PlainMargins;
    };
    using ChildEntries = std::shared_ptr<std::vector<RQVChildEntry>>;
    // The widget children in child order; a pass holds on to the list it walks,
    // so a child deleted or added meanwhile never invalidates it (a deleted
    // child reads as none).
    ChildEntries childEntries();
    // The entry's widget, its types brought up to date; none when it is gone
    // (or going). `kids` is the list the entry belongs to.
    QWidget *resolve(const ChildEntries &kids, RQVChildEntry &e) const;
    static void readPlain(RQVChildEntry &e, const QWidget *w);

    void construct(const FrameFactory &frame_factory);
    void requestPaintHook();
    void runPaintHook();
    // The widget takes the place of the bounds; out of the parent's view it
    // waits until its place can be seen (force: it takes it now).
    void projectGeometry(bool force = false);
    // viewer: the shown parent whose view `seen` (its pixels) decides whether
    // the widget waits; none: it is placed now.
    void project(CQVCtrl_Base *viewer, const QRect &seen);
    // QV_SetBounds without asking the parent to realign; placer as viewer above.
    // False when the bounds stay.
    bool setBounds(const QRectF &rect, CQVCtrl_Base *placer, const QRect &seen);
    // Children waiting for their widget geometry that the view now reaches take it.
    void revealDeferred();
    void noteDeferredChild(const QRect &seen);
    friend void QVCtrl_PlaceWidgets(QWidget *w);
    friend class CQVCtrl_GeometryWatch;
    void markApplyPending();
    // The zoom of the ancestors changed (or the control moved under another one).
    void zoomChanged();
    void zoomPlainSubtree(QWidget *w, float old_zoom, bool direct);
    // The children of parent (this control or a plain widget in it) follow the zoom.
    void zoomChildren(QWidget *parent, float old_zoom, bool direct);
    // A child's place or size changed: realign now, or at the end of a running pass.
    void requestRealign();
    // The set of aligned children changed: realign once, when it is needed.
    void queueRealign();
    // Places the aligned children; with extent, also measures every shown child
    // (its lowest bottom and rightmost right with margin, from the origin).
    // False when no realign could run (one is running, or the control goes).
    bool realign(QRectF *extent);
    void parentRealign(bool structural);
    friend void QVAlign_Set(QWidget *ctrl, TQVAlign align);
    friend void QVMargins_Set(QWidget *ctrl, const QMarginsF &margins);
    void routeChildEvents(QWidget *child);
    void unrouteChild(QWidget *child);
    // offset: from the receiving widget to sender, for input taken on a viewport.
    bool dispatchInput(QObject *sender, QEvent *e, const QPointF &offset = {});
    bool ownInput(const char *handler, QEvent *e);
    bool gestureInput(QObject *sender, QGesture *g);
    void childShownOrHidden(QWidget *child);
    void deliverGestures(QGestureEvent *ge);
    void updateGestureGrab();
    void ownKey(const char *handler, QKeyEvent *e);
    void runDelayedExit();
    QString originName() const;

    QMarginsF m_padding;
    RQVFrameLook m_look;
    float m_xRadius = 0;
    float m_yRadius = 0;
    SQVCorners m_corners{tqvcorner_TopLeft, tqvcorner_TopRight, tqvcorner_BottomLeft, tqvcorner_BottomRight};
    TQVCornerType m_cornerType = TQVCornerType::Round;
    int m_tag = 0;
    bool m_hitTest = true;

    // Some child waits for its widget geometry; none of them reaches into
    // m_clearOfDeferred (this control's pixels).
    bool m_holdsDeferred = false;
    bool m_watched = false; // the plain widgets above it are watched
    bool m_listed = false;  // in the list of controls with waiting children
    QRect m_clearOfDeferred;
    bool m_shown = false;
    bool m_gestureRoot = false; // takes the platform's gestures for its window // the show event came: showing children is no longer part of showing this control
    bool m_mousePressed = false;
    Qt::FocusReason m_focusReason = Qt::OtherFocusReason;
    QGraphicsOpacityEffect *m_opacityEffect = nullptr;
    QTimer *m_resizeTimer = nullptr;
    QTimer *m_exitTimer = nullptr;
    QPointer<QObject> m_exitSender;
    QSet<QObject *> m_routed; // plain children whose input arrives here
    ChildEntries m_childEntries;
    bool m_childEntriesDirty = true;
    // What QV_ApplyChanges asks of the control's own interfaces, resolved for its
    // dynamic type once instead of on every pass.
    struct RQVOwnInterfaces {
        const std::type_info *Type = nullptr;
        IQVCtrl_Data *Data = nullptr;
        IQVCtrl_Value *Value = nullptr;
        IQVCtrl_Text *Text = nullptr;
        IQVCtrl_Bild *Bild = nullptr;
        IQVCtrl_BildAligned *BildAligned = nullptr;
    };
    const RQVOwnInterfaces &ownInterfaces();
    RQVOwnInterfaces m_own;
    // The last variant choice and what it depended on: the style, the focus and
    // hover state and the style lists (their generation).
    struct RQVVariantMemo {
        quint64 Generation = 0;
        QString StyleName;
        bool Focussed = false;
        bool Hovered = false;
        QString StyleZusatz;
        bool StyleAktiv = false;
    } m_variant;
};

// The plain framed control.
class CQVFrame : public CQVCtrl_Base {
    Q_OBJECT

public:
    using CQVCtrl_Base::CQVCtrl_Base;
};


// A font a control's code set, as drawn at a zoom factor.
QFont QVZoom_Font(const QFont &logical, float zoom);

// Gives w and the toolkit controls above it their widget geometry now, where it
// waits because they were out of view: for code that maps positions through
// the widgets (scrolling a control into view, placing a tooltip).
void QVCtrl_PlaceWidgets(QWidget *w);

// Shared by the sources of the base control (construction, layout, input);
// not for use elsewhere.
namespace QVCtrl_Base_Intern {
CQVCtrl_Base *asBase(QObject *obj);
CQVCtrl_Base *nearestBaseOf(QObject *obj);
QRectF scaledRect(const QRectF &r, double pos_zoom, double size_zoom);
// The zoom of the nearest toolkit control above, 1 for a window.
float zoomOfParent(const QWidget *self);
// The widget's font enlarged by the zoom; the font its code set is kept aside.
void applyZoomFont(QWidget *w, float zoom);
// Whether the zoom itself is setting a widget's font right now.
bool zoomFontGuarded();
// The controls at or below moved that have children waiting for their widget
// geometry place those the view now reaches.
void revealUnder(QWidget *moved);
// A control moved to another parent: the watch on the controls above waiting
// children follows it.
void holdersReparented(const QWidget *moved);
// The part of w that its ancestors up to the window leave in view, in w's pixels
// (empty when none; siblings that cover it are not taken off).
QRect exposedRect(const QWidget *w);
} // namespace QVCtrl_Base_Intern
