#include "UQV.Controls.Content.Tooltip.h"

#include "QVException.h"
#include "UQV.Debug.h"

#include <QTimer>

namespace {

constexpr int FOLLOW_MS = 300;
constexpr float MIN_WIDTH = 300;

QPointer<CQVTooltip> g_instanz;

QWidget *requireMainForm()
{
    QWidget *form = QU_Hauptform();
    if (!form)
        throw EQV_Exception(QStringLiteral("MainForm not defined for CQVBox"));
    return form;
}

// The control's size as it shows (in pixels, zoomed with its window), which the
// tooltip is placed beside and as wide as; the form around them is not zoomed.
QSizeF shownSize(const QWidget *c)
{
    return QSizeF(c->size());
}

} // namespace

CQVTooltip *QVTooltip_Instanz()
{
    return g_instanz.data();
}

void QVTooltip_Set(QWidget *ctrl, const QString &text, const QString &hinweis)
{
    if (!g_instanz) {
        // Hiding needs no tooltip; one is made only to be shown.
        if (!ctrl || (text.isEmpty() && hinweis.isEmpty()))
            return;
        g_instanz = new CQVTooltip();
    }
    g_instanz->QV_SetTooltip(ctrl, text, hinweis);
}

void QVTooltip_Anbinden()
{
    QVCtrl_TooltipSet_Set(&QVTooltip_Set);
}

// ---------------------------------------------------------------------------

CQVTooltip::CQVTooltip() : CQVCtrl_Base(requireMainForm())
{
    FTimer = new QTimer(this);
    FTimer->setInterval(FOLLOW_MS);
    connect(FTimer, &QTimer::timeout, this, [this] {
        QVDebug_Guarded(QStringLiteral("CQVTooltip.QV_AfterResize"), [this] { QV_AfterResize(); });
    });

    FObjText = new CQVText(this);
    QV_AddChild(FObjText);
    FObjText->SetAlign(TQVAlign::MostTop);
    FObjText->QV_Frame_Get()->Hide();
    FObjHinweis = new CQVText(this);
    QV_AddChild(FObjHinweis);
    FObjHinweis->SetAlign(TQVAlign::Top);
    FObjHinweis->QV_Frame_Get()->Hide();
    SetName(QStringLiteral("QV_Tooltip"));
    QV_SetStyleName(QStringLiteral("Tooltip"));
    hide();
}

CQVTooltip::~CQVTooltip()
{
    disconnect(m_destroyedLink);
}

void CQVTooltip::SetName(const QString &name)
{
    CQVCtrl_Base::SetName(name);
    if (FObjText)
        FObjText->SetName(name + QStringLiteral("_Text"));
    if (FObjHinweis)
        FObjHinweis->SetName(name + QStringLiteral("_Hinweis"));
}

void CQVTooltip::QV_SetStyleName(const QString &style)
{
    CQVCtrl_Base::QV_SetStyleName(style);
    if (FObjText)
        FObjText->QV_SetStyleName(style + QStringLiteral("_Text"));
    if (FObjHinweis)
        FObjHinweis->QV_SetStyleName(style + QStringLiteral("_Hinweis"));
}

void CQVTooltip::linkTo(QWidget *ctrl)
{
    if (ctrl == FLinkedCtrl.data())
        return;
    disconnect(m_destroyedLink);
    m_destroyedLink = {};
    FLinkedCtrl = ctrl;
    if (ctrl)
        // A control that goes while its tooltip shows takes the tooltip with it.
        m_destroyedLink = connect(ctrl, &QObject::destroyed, this, [this] {
            FLinkedCtrl = nullptr;
            hideTooltip();
        });
}

void CQVTooltip::hideTooltip()
{
    hide();
    FTimer->stop();
}

void CQVTooltip::QV_SetTooltip(QWidget *ctrl, const QString &text, const QString &Hinweis)
{
    if (ctrl == this || ctrl == FObjText || ctrl == FObjHinweis || (text.isEmpty() && Hinweis.isEmpty()))
        ctrl = nullptr;
    linkTo(ctrl);
    if (!FLinkedCtrl)
        hideTooltip();
    FObjText->QV_Text_Get()->Text_Set(text);
    FObjText->QV_Sichtbar_Set(!FObjText->QV_Text_Get()->Text_Get().isEmpty());
    FObjHinweis->QV_Text_Get()->Text_Set(Hinweis);
    FObjHinweis->QV_Sichtbar_Set(!FObjHinweis->QV_Text_Get()->Text_Get().isEmpty());
    QV_Resize(-1, -1);
}

void CQVTooltip::QV_PreResize()
{
    FQVBase.ResizeBreite = MIN_WIDTH;
    FQVBase.ResizeHoehe = MIN_WIDTH;
    if (FLinkedCtrl)
        FQVBase.ResizeBreite = std::max(MIN_WIDTH, float(shownSize(FLinkedCtrl).width()));
}

float CQVTooltip::QV_DoResize()
{
    const float w = QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite);
    float h = float(QV_Frame_Rand());
    if (!FObjText->isHidden())
        h += FObjText->QV_Resize(w, -1);
    if (!FObjHinweis->isHidden())
        h += FObjHinweis->QV_Resize(w, -1);
    return h;
}

void CQVTooltip::QV_AfterResize()
{
    QWidget *c = FLinkedCtrl.data();
    if (!c || !c->isVisible())
        return;
    // The tooltip shows in its control's window: the main form, or a window of
    // the control's own (a popup, a box), so that it lies beside the control
    // and above that window. Positions go through the screen: a control in
    // another window has no way up to the form.
    QWidget *main = QU_Hauptform();
    QWidget *form = main && main->window() == c->window() ? main : c->window();
    if (form != parentWidget())
        setParent(form);
    QVCtrl_PlaceWidgets(c);
    const QPointF abs = form->mapFromGlobal(c->mapToGlobal(QPointF(0, 0)));
    const QSizeF size = shownSize(c);
    const double w = QU_Ctrl_Bounds(this).width();
    const double h = QU_Ctrl_Bounds(this).height();
    double left = abs.x();
    double top = abs.y() + size.height() + 2;
    if (left + w > form->width())
        left = form->width() - 2 - w;
    if (top + h > form->height()) {
        top = abs.y() - 2 - h;
        // Taller than the room above: it starts at the top of the form.
        top = std::max(0.0, top);
    }
    QV_SetPosition(QPointF(left, top));
    show();
    FTimer->start();
    raise();
}
