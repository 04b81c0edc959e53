#pragma once

#include "UQV.Controls.Content.Grid.h"
#include "UQV.Controls.Klappbox.h"
#include "UQV.Controls.Scrollbox.h"

#include <QScrollBar>

#include <array>
#include <functional>

// A scrolling pane of the grid with fixed rows and columns: a scroll box over
// a grid content of its own, with a scroll extent that the grid may widen
// beyond the content (so that panes scroll over the same distances), optional
// scroll bars over the view and an event after every change of the position.
// Content sizing, bars, bounds and scrolling into view are the scroll box's.
class CQVGridScroll : public CQVScrollBase {
    Q_OBJECT

public:
    using PQVScrollbox_AfterScroll =
        std::function<void(CQVGridScroll *sb, const QPointF &Scrollpos, const QPointF &ScrolledBy)>;

    explicit CQVGridScroll(QWidget *AOwner = nullptr);

    void RefreshContentSize();
    void ScrollToPoint(float x, float y) override;

    float QV_DoResize() override;
    void QV_AddChild(QObject *child) override;
    void QV_OnMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool &Handled) override;
    void QV_CheckIfChildIsInView(QWidget *child_ctrl) override;
    void SetName(const QString &name) override;

    CQVContentGrid *GridContent() const { return FGridContent; }
    QWidget *ScrollboxCtrl() const { return FScrollbox; }
    QPointF ViewportPosition() const override { return m_pos; }
    QSizeF ScrollExtent() const { return m_extent; }
    void ScrollExtent_Set(const QSizeF &extent);
    // The padding of the inner view (the frame spacing of the pane).
    QMarginsF BoxPadding() const { return m_boxPadding; }
    void ViewPadding_Set(const QMarginsF &p) override;
    QScrollBar *BarHorz() const { return m_barH; }
    QScrollBar *BarVert() const { return m_barV; }

    PQVScrollbox_AfterScroll FOnAfterScroll;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    QMarginsF ViewPadding() const override { return m_boxPadding; }
    void ViewPadding_Store(const QMarginsF &p) override { m_boxPadding = p; }
    QSizeF ViewSize() const override;
    QSizeF ScrollEnd() const override;

private:
    void placeContent();
    void updateBars();
    QPointF maxPosition() const;

    QWidget *FScrollbox = nullptr;
    CQVContentGrid *FGridContent = nullptr;
    QScrollBar *m_barH = nullptr;
    QScrollBar *m_barV = nullptr;
    QPointF m_pos;
    QSizeF m_extent;
    QMarginsF m_boxPadding;
    bool m_barsUpdating = false;
};

// A grid whose first rows and columns stay in place while the rest scrolls:
// a grid of at most 2 x 2 layout cells holding the corner, top, left and body
// panes. It keeps one logical numbering of rows and columns across the panes,
// equal row heights side by side, equal column widths one above the other, and
// scrolls the top and left panes with the body.
class CQVGrid : public CQVContentGrid {
    Q_OBJECT

public:
    enum TPane { PaneCorner, PaneLeft, PaneTop, PaneInhalt };

    explicit CQVGrid(QWidget *AOwner = nullptr);

    void QV_SetDimension(int rows, int columns, int fixrows, int fixcolumns);
    void QV_SetDimension(int rows, int columns) override;
    CQVContentGridZelle *QV_GetZelle(int row, int column) override;
    CQVGridPanel::RControlItem *QV_GetZellenItem(int row, int column) override;
    void QV_SetZellenCtrl(int row, int column, QWidget *ctrl) override;
    void QV_SetZellenRowSpan(int row, int column, int span) override;
    void QV_SetZellenColumnSpan(int row, int column, int span) override;
    void QV_ApplyColumnsWidth() override;
    void Resizeable_Set(bool value) override;
    void ResizeLiveUpdate_Set(bool value) override;
    void ZellenBackColor_Set(const QString &value) override;
    void ZellenRand_Set(const QString &value) override;
    // Two values: the height of the fixed rows (0 without) and of the scrolling rows.
    std::vector<double> QV_DoResizeRows(const std::vector<double> &min_heights) override;

    void QV_PreResize() override;
    float QV_DoResize() override;
    void QV_AddChild(QObject *child) override;
    void SetName(const QString &name) override;

    // The pane of a logical position and the position inside it.
    struct RPanePos {
        CQVGridScroll *Pane = nullptr;
        int Row = 0;
        int Column = 0;
    };
    RPanePos QV_PanePos(int row, int column) const;

    CQVGridScroll *Pane(TPane p) const { return m_panes[p]; }
    int AnzFixZeilen() const { return FAnzFixZeilen; }
    int AnzFixSpalten() const { return FAnzFixSpalten; }
    float ZeilenHoeheFix() const { return FZeilenHoeheFix; }
    float ZeilenHoeheVari() const { return FZeilenHoeheVari; }
    // The split of the width between the fixed and the scrolling columns, in percent.
    std::pair<double, double> QV_WidthSplit() const;

private:
    bool paneUsed(TPane p) const;
    void splitSpan(int row, int column, int span, bool columns);
    void onColumnResized(CQVContentGrid *content);
    void onAfterScroll(CQVGridScroll *sb, const QPointF &pos);
    double bandRows(CQVContentGrid *a, CQVContentGrid *b);

    std::array<CQVGridScroll *, 4> m_panes{};
    CQVGridScroll *&FGridCorner = m_panes[PaneCorner];
    CQVGridScroll *&FGridLeft = m_panes[PaneLeft];
    CQVGridScroll *&FGridTop = m_panes[PaneTop];
    CQVGridScroll *&FGridInhalt = m_panes[PaneInhalt];
    int FAnzFixZeilen = 0;
    int FAnzFixSpalten = 0;
    float FZeilenHoeheFix = 0;
    float FZeilenHoeheVari = 0;
    bool m_syncing = false;
};

class CQVGridBox;

// The colours given to a grid box go to its grid's panes as well; an empty
// colour takes the box's style value.
class _CQVGridBox_Frame_Props : public _CQVKlappbox_Frame_Props {
public:
    using _CQVKlappbox_Frame_Props::_CQVKlappbox_Frame_Props;

    void RandFarbe_Set(const QString &value) override;
    void FuellFarbe_Set(const QString &value) override;

    CQVGridBox *ParentGridBox = nullptr;

private:
    QString styleFarbe(const QString &value, const QString &property) const;
};

// A grid with fixed rows and columns inside a fold-out box.
class CQVGridBox : public CQVKlappbox {
    Q_OBJECT

public:
    explicit CQVGridBox(QWidget *AOwner = nullptr);

    CQVContent *CreateKlappContent() override;
    void QV_SetStyleName(const QString &style) override;

    CQVGrid *Grid() const { return FGrid; }

private:
    CQVGrid *FGrid = nullptr;
};
