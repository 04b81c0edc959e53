#pragma once

#include "UQV.Controls.Button.h"
#include "UQV.Controls.Content.h"

#include <QScrollArea>

class QSlider;
class CQVScrollbox;

// ---------------------------------------------------------------------------
// The zoom strip: the zoom factor as a percentage with a slider, shown in the
// top right corner of a scroll box while its zoom is in use.

using PQVZoomStrg_OnZoomChange = std::function<void(float lvl)>;

class CQVZoomStrg : public CQVCtrl_Base {
    Q_OBJECT

public:
    explicit CQVZoomStrg(QWidget *AOwner = nullptr);

    float QV_DoResize() override;
    // A change inside the strip never asks the scroll box for a new layout.
    void QV_NeedResize() override {}

    // reveal: the factor was changed by a person or the server; a layout's return
    // to the start factor leaves a hidden strip hidden, so that it covers nothing
    // before anybody zoomed.
    void ZoomUpdate(const RQVCtrl_Zoom &zoom, bool reveal = true);

    CQVText *ZoomText() const { return FZoomText; }
    QSlider *ZoomTracker() const { return FZoomTracker; }

    PQVZoomStrg_OnZoomChange FZoomLevelChangeProc;

private:
    CQVText *FZoomText = nullptr;
    QSlider *FZoomTracker = nullptr;
    bool m_trackerUpdating = false;
};

// ---------------------------------------------------------------------------
// The platform scroll box: a scroll area over a canvas that the toolkit sizes
// itself (the scroll extent plus the padding), with bars that the toolkit
// switches on and off.

class _CQVScrollBox_Presented : public QScrollArea {
    Q_OBJECT

public:
    explicit _CQVScrollBox_Presented(QWidget *AOwner = nullptr);

    // The padding around the content, in the scroll box's logical units.
    QMarginsF Padding() const { return m_padding; }
    void Padding_Set(const QMarginsF &p) { m_padding = p; }
    // The scroll extent (content size) in logical units.
    QSizeF ContentSize() const { return m_contentSize; }
    void ContentSize_Set(const QSizeF &size);
    // The scroll position in logical units.
    QPointF ViewportPosition() const;
    void ViewportPosition_Set(const QPointF &pos);
    // The size of the visible area in logical units.
    QSizeF ViewportSize() const;
    void ShowScrollBars(bool horz, bool vert);
    void StopScrollAnimation();
    // Places the canvas for the extent and the view; called when either changes.
    void UpdateCanvas();

    // Pixels per logical unit (the zoom of the scroll box around it).
    float Zoom() const;

    std::function<void(const QPointF &old_pos, const QPointF &new_pos)> OnViewportPositionChange;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QMarginsF m_padding;
    QSizeF m_contentSize;
    QPointF m_lastPos;
};

class CQVScrollBase;

// A scrolling control keeps no frame spacing of its own: the spacing is the
// padding of its view around the content.
class _CQVScrollbox_Frame_Props : public CQVCtrl_Frame_Props {
public:
    explicit _CQVScrollbox_Frame_Props(IQVCtrl_Base *base_ctrl) : CQVCtrl_Frame_Props(base_ctrl) {}

    void RandAbstand_Set(int value) override;

    CQVScrollBase *AbstandSB = nullptr;
};

// What every scrolling control of the toolkit shares, whatever view it scrolls
// with: the size left to its content with and without scroll bars, the width
// the content is laid out to, measuring the content until the bars it needs
// are settled, the edges the view touches, and the scroll that brings a child
// into view.
class CQVScrollBase : public CQVContent, public IQVCtrl_Scroll {
    Q_OBJECT

public:
    static constexpr int QVScrollbox_SBBreite = 8;

    using CQVContent::CQVContent;

    virtual void CalcContentAvDim();
    float GetContentWidth() override;
    SQVScrollBounds GetScrollBounds() override;
    virtual void ScrollToPoint(float x, float y) = 0;
    void ScrollToX(float x);
    void ScrollToY(float y);
    void ScrollToStart() override;
    void ScrollToTop() override;
    // The scroll position in logical units.
    virtual QPointF ViewportPosition() const = 0;

    // The padding of the view on all sides (the frame spacing); a change asks for a layout.
    virtual void ViewPadding_Set(const QMarginsF &p) = 0;

    CQVCtrl_Base *ScrollContent() const { return FScrollContent; }
    bool NeedScrollbarHorz() const { return FNeedScrollbarHorz; }
    bool NeedScrollbarVert() const { return FNeedScrollbarVert; }
    const QPointF &ContentAvDim_ohne_SB() const { return FContentAvDim_ohne_SB; }
    const QPointF &ContentAvDim_mit_SB() const { return FContentAvDim_mit_SB; }

    bool FNeverScrollbars = false;
    float FScrollContentBreite = 0;

protected:
    // The padding of the view around the content.
    virtual QMarginsF ViewPadding() const = 0;
    // Keeps the padding that measuring worked out, without asking for a layout.
    virtual void ViewPadding_Store(const QMarginsF &p) = 0;
    // What a shown bar takes from the view on each axis.
    virtual QSizeF BarRoom() const;
    // The size of the view in logical units.
    virtual QSizeF ViewSize() const = 0;
    // Where what the view scrolls over ends, from the scroll origin.
    virtual QSizeF ScrollEnd() const = 0;
    virtual void StopScrollAnimation() {}

    // Lays the content out, settles the bars it needs and answers its size.
    QSizeF SizeContent();
    // Scrolls so that a rectangle (in the view's logical coordinates) is seen.
    void ScrollRectIntoView(const QRectF &r);

    CQVCtrl_Base *FScrollContent = nullptr;
    QPointF FContentAvDim_ohne_SB;
    QPointF FContentAvDim_mit_SB;
    bool FNeedScrollbarHorz = false;
    bool FNeedScrollbarVert = false;

private:
    QSizeF measure();
};

// The scrolling container of the toolkit: one content control that it sizes
// itself (scroll bars on and off, scroll extent), a "scroll to top" button,
// mouse dragging, wheel and gestures handed on to an outer scroll box at the
// edges, scrolling a focused child into view (also above the virtual keyboard)
// and the zoom of its content.
class CQVScrollbox : public CQVScrollBase, public IQVCtrl_Zoom {
    Q_OBJECT

public:
    using PQVScrollbox_AfterScroll =
        std::function<void(CQVScrollbox *sb, const QPointF &Scrollpos, const QPointF &ScrolledBy)>;

    explicit CQVScrollbox(QWidget *AOwner = nullptr);
    // The content is given instead of made by CreateScrollContent.
    CQVScrollbox(QWidget *AOwner, CQVCtrl_Base *sc_content);
    ~CQVScrollbox() override;

    virtual CQVCtrl_Base *CreateScrollContent();
    void RefreshContentSize();
    void ScrollToPoint(float x, float y) override;
    void VKB_AdjustContent();

    // --- zoom ----------------------------------------------------------------
    void SetZoomFaktor(float factor) override;
    SQVZoomBounds GetZoomBounds() override;

    // --- base operations -------------------------------------------------------
    void QV_OnMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                        float Y) override;
    void QV_OnMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, float X, float Y) override;
    void QV_OnMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                      float Y) override;
    void QV_OnMouseEnter(QObject *) override {}
    void QV_OnMouseLeave(QObject *) override {}
    void QV_OnMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                         bool &Handled) override;
    void QV_OnGesture(QObject *Sender, const RQVGestureInfo &EventInfo, bool &Handled) override;
    float QV_DoResize() override;
    void QV_AddChild(QObject *child) override;
    void QV_CheckIfChildIsInView(QWidget *child_ctrl) override;
    void SetName(const QString &name) override;

    _CQVScrollBox_Presented *Scrollbox() const { return FScrollbox; }
    CQVButton *BTScrollUp() const { return FBTScrollUp; }
    CQVZoomStrg *ZoomStrg() const { return FZoomStrg; }
    QPointF ViewportPosition() const override;
    QSizeF ScrollExtent() const;
    void ViewPadding_Set(const QMarginsF &p) override;
    bool VKBToContentAdded() const { return FVKBToContentAdded; }

    PQVScrollbox_AfterScroll FOnAfterScroll;
    bool FShowTopBT = false;
    bool FVKBContentAdd = false;
    RQVCtrl_Zoom FZoom;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    QMarginsF ViewPadding() const override;
    void ViewPadding_Store(const QMarginsF &p) override;
    QSizeF BarRoom() const override;
    QSizeF ViewSize() const override;
    QSizeF ScrollEnd() const override;
    void StopScrollAnimation() override;

private:
    void construct(CQVCtrl_Base *sc_content);
    void AlignTopButton(float w);
    void ViewportPositionChanged(const QPointF &old_pos, const QPointF &new_pos);
    void zoomLog(const QString &prefix);
    // A content narrower than the view is centred, never left of the padding.
    void placeZoomedContent();
    QPointF absolutePos(QObject *sender, float x, float y) const;

    bool FEventToPresentation = false;
    bool FVKBToContentAdded = false;
    _CQVScrollBox_Presented *FScrollbox = nullptr;
    CQVButton *FBTScrollUp = nullptr;
    CQVZoomStrg *FZoomStrg = nullptr;
    QPointF m_panLast;
    // The zoom starts again only for a new available size or a new showing;
    // a layout for a change inside the content keeps the user's factor.
    QSizeF m_zoomAvSize;
    bool m_zoomResetPending = true;
    bool m_laidOut = false;
    // Set while the box's own layout or showing sets the factor.
    bool m_zoomByLayout = false;
};

// The drag state, one for the whole application (one pointer).
bool QVScrollbox_Ziehen();
