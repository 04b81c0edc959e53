#include "UQV.Controls.Content.Vertical.h"

namespace {

float g_verticalAbstand = 3.0f;

// The part of the next position that lies beyond the previous child's bottom margin.
constexpr float NEXT_GAP = 5.0f;

} // namespace

float QVVertical_Abstand()
{
    return g_verticalAbstand;
}

void QVVertical_Abstand_Set(float value)
{
    g_verticalAbstand = value;
}

CQVContentVertical::CQVContentVertical(QWidget *AOwner) : CQVContent(AOwner)
{
    last_added_h = 0;
    VerticalCap = QVVertical_Abstand();
}

void CQVContentVertical::QV_AddChild(QObject *child)
{
    CQVContent::QV_AddChild(child);
    QWidget *c = QVFMXHelper.GetTControlOfObject(child);
    if (!c)
        return;
    // The children are top-aligned and stack in the order of their positions.
    // Every child after the first keeps the extra gap of the next position as
    // its top margin, so a child that grows later pushes the others down with
    // the same spacing instead of closing it.
    const float top_gap = last_added_h > 0 ? NEXT_GAP : 0.0f;
    const QRectF r = QU_Ctrl_Bounds(c);
    if (auto *b = dynamic_cast<CQVCtrl_Base *>(c))
        b->QV_SetPosition(QPointF(r.left(), last_added_h));
    else
        c->move(c->x(), qRound(last_added_h));
    QVMargins_Set(c, QMarginsF(0, top_gap, 0, VerticalCap));
    QVAlign_Set(c, TQVAlign::Top);
    last_added_h += float(r.height()) + VerticalCap + NEXT_GAP;
}
