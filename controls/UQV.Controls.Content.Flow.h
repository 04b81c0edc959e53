#pragma once

#include "UQV.Controls.Content.Vertical.h"

// Gaps between the cells of a flow; the element classes and the window layout
// calculation read them for their width arithmetic.
float QVFlow_HGap();
void QVFlow_HGap_Set(float value);
float QVFlow_VGap();
void QVFlow_VGap_Set(float value);

enum class TQVFlowJustify : quint8 { Left, Center, Right };

// How a flow places its rows: the justification of the rows and of the last
// row, and the gaps between cells and between rows.
struct RQVFlowRegeln {
    TQVFlowJustify Justify = TQVFlowJustify::Center;
    TQVFlowJustify JustifyLastLine = TQVFlowJustify::Center;
    float HorizontalGap = 0;
    float VerticalGap = 0;
};

// The line break of a flow: the cells after it start a new row. It takes no
// room and is never shown.
class CQVContentFlow_Zeile : public QWidget {
    Q_OBJECT

public:
    explicit CQVContentFlow_Zeile(QWidget *AOwner = nullptr);

    // Copied from the flow when the break is made; the break does not change them.
    RQVFlowRegeln Regeln;
};

// Places its children in rows, left to right, with fixed gaps; a row that
// would get wider than the layout, and a line break, start the next row. The
// rows are justified; nothing moves while the layout is in update mode.
class CQVFlowLayout : public QWidget {
    Q_OBJECT

public:
    explicit CQVFlowLayout(QWidget *AOwner = nullptr);

    RQVFlowRegeln Regeln;

    void BeginUpdate() { m_updating = true; }
    void EndUpdate();
    bool IsUpdating() const { return m_updating; }

    // Places the children for the given width (the layout's own when 0).
    void Arrange(float width = 0);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    bool m_updating = false;
    bool m_arranging = false;
};

// The normal content of a server window: equal-width element cells in rows
// with explicit line breaks. While a window is built, new children can be
// redirected into a nested grid, vertical group or flow.
class CQVContentFlow : public CQVContent {
    Q_OBJECT

public:
    explicit CQVContentFlow(QWidget *AOwner = nullptr);

    void SetName(const QString &name) override;
    void QV_AddChild(QObject *child) override;
    void QV_PreResize() override;
    float QV_DoResize() override;

    // Starts a new row (in the innermost nested flow, when one is the target).
    void FlowNeueZeile();

    CQVFlowLayout *FlowLayout() const { return FFlowLayout; }
    CQVContentFlow *ContentFlow() const { return FContentFlow.data(); }
    // Setting the nested flow also clears the vertical and grid targets.
    void ContentFlow_Set(CQVContentFlow *value);
    CQVContentVertical *ContentVert() const { return FContentVert.data(); }
    // Setting the vertical group also clears the grid target.
    void ContentVert_Set(CQVContentVertical *value);
    // The grid target: any content container (the grid derives from it).
    CQVContent *ContentGrid() const { return FContentGrid.data(); }
    void ContentGrid_Set(CQVContent *value);
    // The grid target when set, else the vertical target, else the nested flow.
    CQVContent *ActiveContent() const;

    float ObjBreite() const { return FObjBreite; }
    int ObjAnzahl() const { return FObjAnzahl; }
    int GrpLfd() const { return FGrpLfd; }
    // A flow whose row breaks are all gone numbers the next one from 1 again,
    // as a new flow does; while a numbered break is left it keeps counting
    // (false), so that no two breaks share a name.
    bool GrpLfd_Zuruecksetzen();

    // The children a saved window keeps: those of the flow layout marked stored.
    QList<QWidget *> StoredChildren() const;

    // Cells per row that the element wants; 0 = the window default.
    int AnzCtrlsProZeile = 0;

private:
    CQVFlowLayout *FFlowLayout = nullptr;
    QPointer<CQVContentFlow> FContentFlow;
    QPointer<CQVContentVertical> FContentVert;
    QPointer<CQVContent> FContentGrid;
    float FObjBreite = 0;
    int FObjAnzahl = 0;
    int FGrpLfd = 0;
};
