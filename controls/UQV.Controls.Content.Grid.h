#pragma once

#include "UQV.Controls.Content.h"

#include <QHash>
#include <QPointer>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// The panel under a grid: rows and columns of absolute or percent size and the
// controls placed on them, each in one cell or across a span. It positions its
// controls; their heights come from the grid's layout. Positions here count
// from 0 and are given as (column, row).

class CQVGridPanel : public QWidget {
    Q_OBJECT

public:
    enum class TSizeStyle : quint8 { Absolute, Percent };
    struct RSizeItem {
        TSizeStyle SizeStyle = TSizeStyle::Percent;
        double Value = 1;
    };
    struct RControlItem {
        QPointer<QWidget> Control;
        int Column = 0;
        int Row = 0;
        int ColumnSpan = 1;
        int RowSpan = 1;
    };

    explicit CQVGridPanel(QWidget *parent);

    int RowCount() const { return int(m_rows.size()); }
    int ColumnCount() const { return int(m_columns.size()); }
    const RSizeItem &Row(int i) const { return m_rows[size_t(i)]; }
    const RSizeItem &Column(int i) const { return m_columns[size_t(i)]; }
    void Row_Set(int i, TSizeStyle style, double value);
    void Column_Set(int i, TSizeStyle style, double value);
    void AddRow(TSizeStyle style, double value);
    void AddColumn(TSizeStyle style, double value);
    void DeleteLastRow();
    void DeleteLastColumn();

    // The item whose top-left cell is exactly the position, or none.
    RControlItem *ItemAt(int column, int row);
    // The item whose area contains the position, or none.
    RControlItem *ItemCovering(int column, int row);
    RControlItem *ItemOf(const QWidget *ctrl);
    RControlItem *AddItem(QWidget *ctrl, int column, int row);
    void RemoveItem(const QWidget *ctrl);
    void ColumnSpan_Set(RControlItem *item, int span);
    void RowSpan_Set(RControlItem *item, int span);
    // The controls whose item starts in the row / column.
    std::vector<QWidget *> ControlsInRow(int row) const;
    std::vector<QWidget *> ControlsInColumn(int column) const;
    // The controls of every row by the row their item starts in, in one walk.
    std::vector<std::vector<QWidget *>> ControlsByRow() const;

    // Changes inside a bracket place the controls once, when the last bracket closes.
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();
    void EndAllUpdates();
    int UpdateCount() const { return m_updating; }

    // Left edges of the columns and their right end, for the panel's width.
    std::vector<double> ColumnEdges(double width) const;
    void Arrange();
    // Arranges when something changed since the last arrangement or the size differs.
    void ArrangeIfNeeded();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    static quint64 key(int column, int row) { return (quint64(quint32(column)) << 32) | quint32(row); }
    // Which item covers each position of the item's area, kept up to date item by item.
    void cover(RControlItem *item, bool on);

    std::vector<RSizeItem> m_rows;
    std::vector<RSizeItem> m_columns;
    std::vector<std::unique_ptr<RControlItem>> m_items;
    QHash<quint64, RControlItem *> m_byTopLeft;
    QHash<const QWidget *, RControlItem *> m_byControl;
    QHash<quint64, RControlItem *> m_cover;
    bool m_arrangeDirty = true;
    QSize m_arrangedSize;
    int m_updating = 0;
};

// ---------------------------------------------------------------------------

class CQVContentGrid;

enum TQVContentGridSplitter : quint8 {
    tqvcgs_none,
    tqvcgs_left,
    tqvcgs_right,
    tqvcgs_both,
    tqvcgs_one_column
};

using PQVContentGrid_ColumnResized = std::function<void(CQVContentGrid *grid)>;

// A grid position: holds at most one child, draws the cell frame and, in the
// first row of a resizable grid, carries the splitters that drag column widths.
class CQVContentGridZelle : public CQVCtrl_Base {
    Q_OBJECT

public:
    CQVContentGridZelle(QWidget *AOwner, CQVContentGrid *grid, int row, int column);

    void UpdateZellenCtrl();
    void QV_SetSplitter(TQVContentGridSplitter spl);

    float QV_DoResize() override;
    void QV_ApplyChanges() override;
    void QV_CheckIfChildIsInView(QWidget *child_ctrl) override;
    void QV_OnRechtsKlick(QObject *Sender, bool &handled) override;

    CQVContentGrid *OwnerGrid() const { return FOwnerGrid; }
    int Row() const { return FRow; }
    int Column() const { return FColumn; }
    QWidget *ZellenCtrl() const { return FZellenCtrl; }
    void ZellenCtrl_Set(QWidget *ctrl);
    // Takes the control out of the cell without freeing it; it goes back to parent.
    QWidget *ZellenCtrl_Loesen(QWidget *parent);
    TQVContentGridSplitter Splitter() const { return FSplitter; }
    QWidget *SplitterL() const { return FSplitterL; }
    QWidget *SplitterR() const { return FSplitterR; }

    // The splitter's pointer events (absolute x in form coordinates).
    void SplitterDown(float abs_x);
    void SplitterMove(bool right_splitter, float abs_x);
    void SplitterUp();

    bool FRKToCellObject = false;
    bool FNoApplyOfChild = false;

private:
    QWidget *makeSplitter(bool right);

    QPointer<CQVContentGrid> FOwnerGrid;
    int FRow;
    int FColumn;
    QPointer<QWidget> FSplitterL;
    QPointer<QWidget> FSplitterR;
    float FOldSize = 0;
    TQVContentGridSplitter FSplitter = tqvcgs_none;
    QPointer<QWidget> FZellenCtrl;
    // The colours came from the grid's defaults, not from the cell or its child.
    bool m_randVomGrid = false;
    bool m_fuellVomGrid = false;
};

// The border and fill colours given to a grid are the defaults of its cells;
// the grid itself draws neither.
class _CQVContentGrid_Frame_Props : public CQVCtrl_Frame_Props {
public:
    using CQVCtrl_Frame_Props::CQVCtrl_Frame_Props;

    void RandFarbe_Set(const QString &value) override;
    QString RandFarbe_Get() const override;
    void FuellFarbe_Set(const QString &value) override;
    QString FuellFarbe_Get() const override;

    // Set once the grid is built; before that the carrier keeps its own values.
    CQVContentGrid *ParentGridContent = nullptr;
};

// Lays its children out in rows and columns: column widths are percentages of
// the grid width, row heights follow the tallest cell of each row, a row can
// join neighbouring columns, and children fill the cells in reading order.
// Positions are 1-based (row, column).
class CQVContentGrid : public CQVContent {
    Q_OBJECT

public:
    // The most cells one grid holds; every cell is a widget.
    static constexpr qint64 MaxZellen = 10000;

    explicit CQVContentGrid(QWidget *AOwner = nullptr);
    ~CQVContentGrid() override;

    // --- virtual operations, in their slot order ------------------------------
    virtual void QV_ApplyColumnsWidth();
    virtual void Resizeable_Set(bool value);
    virtual void ResizeLiveUpdate_Set(bool value);
    virtual void ZellenBackColor_Set(const QString &value);
    virtual void ZellenRand_Set(const QString &value);
    virtual QString ZellenRand_Get() const;
    virtual QString ZellenBackColor_Get() const;
    // Row heights of the grid; min_heights, where given, is a lower bound per row.
    virtual std::vector<double> QV_DoResizeRows(const std::vector<double> &min_heights);
    virtual void QV_SetDimension(int rows, int columns);
    virtual CQVContentGridZelle *QV_GetZelle(int row, int column);
    virtual CQVGridPanel::RControlItem *QV_GetZellenItem(int row, int column);
    virtual void QV_SetZellenCtrl(int row, int column, QWidget *ctrl);
    virtual void QV_SetZellenRowSpan(int row, int column, int span);
    virtual void QV_SetZellenColumnSpan(int row, int column, int span);
    virtual void QV_SetColumnsWidth(const QString &columns);
    virtual bool QV_SetColumnsWidth(const std::vector<double> &col_breiten);

    void QV_PreResize() override;
    float QV_DoResize() override;
    void QV_AfterResize() override;
    void QV_AddChild(QObject *child) override;
    void QV_Frame_ApplyChanges() override;
    void SetName(const QString &name) override;

    void QV_AddZeile(const QString &columns, const QString &row_nr);
    void QV_DefZeile(const QString &columns, const QString &row_nr);
    bool ResizeColumnByAbsolut(int spalte, float points);
    bool ResizeColumnByPercent(int spalte, float diffproz);
    void GridBreite_Set(float w) { FGridBreite = w; }
    void GridHoehe_Set(float h) { FGridHoehe = h; }
    float GridBreite() const { return FGridBreite; }
    float GridHoehe() const { return FGridHoehe; }

    bool Resizeable() const { return FResizeable; }
    bool ResizeLiveUpdate() const { return FResizeLiveUpdate; }
    bool TabDown() const { return FTabDown; }
    void TabDown_Set(bool value) { FTabDown = value; }
    int AnzRows() const { return FAnzRows; }
    int AnzColumns() const { return FAnzColumns; }
    int AddCurrRow() const { return FAddCurrRow; }
    int AddCurrColumn() const { return FAddCurrColumn; }
    const std::vector<double> &ColumnBreiten() const { return FColumnBreiten; }
    CQVGridPanel *GridCtrl() const { return FGridCtrl; }

    PQVContentGrid_ColumnResized FOnColumnResized;

protected:
    // Refreshes every cell: makes one where no span covers the position and
    // sets the splitters of the first row.
    void refreshZellen();
    // Width of a column run in the panel, for the pass width w.
    double spanWidth(int column, int span, double w) const;
    // The widths every column of the grid takes when the text asks for them.
    std::vector<double> widthsFromText(const QString &columns) const;
    void checkZellenAnzahl(qint64 rows, qint64 columns, const QString &origin) const;
    // The dimension of the grid panel itself (the fixed grid keeps its logical
    // counts apart from it).
    void setPanelDimension(int rows, int columns);

    bool FResizeable = false;
    bool FResizeLiveUpdate = false;
    bool FTabDown = false;
    CQVGridPanel *FGridCtrl = nullptr;
    float FGridBreite = 0;
    float FGridHoehe = 0;
    int FAnzRows = 0;
    int FAnzColumns = 0;
    int FAddCurrRow = 1;
    int FAddCurrColumn = 1;
    std::vector<double> FColumnBreiten;
    QString FZellenRand;
    QString FZellenBackColor;

private:
    void addPanelRow();
    void addPanelColumn();
    void removeLastPanelRow();
    void removeLastPanelColumn();
    void freeZelle(QWidget *cell);
    void setSpan(int row, int column, int span, bool columns);
    CQVContentGridZelle *makeZelle(int row, int column);
    void logResize(const QString &step, double proz_min, double proz_neu, double left, double right) const;
    bool resizeColumnTo(int spalte, double p, double neu);
};
