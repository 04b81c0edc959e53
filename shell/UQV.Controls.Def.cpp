/*
 * Turns the option words of a server window into its settings, supplies a size where layout has
 * none, and carries scroll position and focus over a change of window. The constructor leaves the
 * window hidden, and QV_PreResize does its part at each layout. Fenster_Restore depends on an
 * earlier Fenster_Save, which stores the position and the focused element it uses. The update
 * calls go straight to the layout of the content flow, which holds that state instead of the
 * window.
 */
#include "UQV.Controls.Def.h"

#include "UQV.Controls.Vars.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.GUI.h"
#include "UQV.Utils.h"
#include "UQV.Controls.h"

#include <QApplication>

#include <algorithm>

namespace {

// The widest content a widget can be.
constexpr int kMaxBreite = QWIDGETSIZE_MAX;

} // namespace

QV_Fenster::QV_Fenster(const QString &Fenstername, const QString &Fenstertitel, const QString &Options)
    : CQVScrollbox(nullptr, new CQVContentFlow())
{
    QVJUMP("QV_Fenster.Create");
    SetName(Fenstername);
    Titel = Fenstertitel;
    setParent(QU_Hauptform());
    TabOrder = 5;

    QString opt = Options;
    // These words switch something off, so a window without options has all of its navigation.
    F_NaviBack = !QU_HatOption(opt, QStringLiteral("NOCLOSE"));
    F_NaviLogout = !QU_HatOption(opt, QStringLiteral("NOLOGOUT"));
    F_NaviMenu = !QU_HatOption(opt, QStringLiteral("NOMENU"));
    FShowTopBT = !QU_HatOption(opt, QStringLiteral("NOTOP"));
    F_NaviSettings = !QU_HatOption(opt, QStringLiteral("NOSETTINGS"));
    const QString zoom = QU_OptionWert(opt, QStringLiteral("ZOOM"));
    // Any value other than J or N leaves the scroll box's own setting.
    if (zoom == QLatin1String("J"))
        FZoom.Enabled = true;
    else if (zoom == QLatin1String("N"))
        FZoom.Enabled = false;
    const QString orig = QU_OptionWert(opt, QStringLiteral("ZOOM_STARTORIG"));
    // The sense is reversed: J, start at original size, means no reset to the smallest scale.
    if (orig == QLatin1String("J"))
        FZoom.ResetToMinScale = false;
    else if (orig == QLatin1String("N"))
        FZoom.ResetToMinScale = true;
    FFix_Koord = QU_HatOption(opt, QStringLiteral("FIXKOORD"));
    // Not a number gives 0 (the available width); a width past what a widget can be is capped.
    FScrollContentBreite = float(std::clamp(QU_OptionInt(opt, QStringLiteral("FIXBREITE")), 0, kMaxBreite));

    LastCtrlFocus = nullptr;
    SetAlign(TQVAlign::Client);
    hide();
    QV_SetMargins(QMarginsF(0, 3, 0, 3));
    FVKBContentAdd = true;

    QV_SetStyleName(QStringLiteral("Fenster"));
    FQVFrame->FuellFarbe_Set(QString());
}

QV_Fenster::~QV_Fenster()
{
    QU_Ctrl_FreigabeBeginnt(this);
    LastCtrlFocus = nullptr;
}

CQVCtrl_Base *QV_Fenster::CreateScrollContent()
{
    if (FFix_Koord)
        return CQVScrollbox::CreateScrollContent();
    return new CQVContentFlow(this);
}

void QV_Fenster::QV_PreResize()
{
    CQVScrollbox::QV_PreResize();
    // Only a size of exactly 0 is replaced. The floor of 100 keeps the window usable for layout
    // while the form still reports 0.
    if (FQVBase.ResizeBreite == 0)
        FQVBase.ResizeBreite = std::max(100.0f, QVForm_Breite());
    if (FQVBase.ResizeHoehe == 0)
        FQVBase.ResizeHoehe = std::max(100.0f, QVFenster_Hoehe());
}

void QV_Fenster::Fenster_Save()
{
    FLastViewPos = float(ViewportPosition().y());
    QWidget *f = QApplication::focusWidget();
    // Focus outside this window is not remembered, so restoring cannot pull it away from another
    // one.
    LastCtrlFocus = f && isAncestorOf(f) ? f : nullptr;
}

void QV_Fenster::Fenster_Restore()
{
    try {
        // The layout comes first, because the scroll position refers to content that has its size.
        QV_Resize(-1, -1);
        Scrollbox()->ViewportPosition_Set(QPointF(0, FLastViewPos));
        // The QPointer is null if the element was deleted in the meantime.
        QWidget *f = LastCtrlFocus.data();
        if (f && QVGUI_CtrlVerwendbar(f, false)) {
            f->setFocus(Qt::OtherFocusReason);
            CQVObjCtrl::Ctrl_Check_View_Pos(f);
        }
    } catch (const std::exception &) {
        // A window shows also when its old place cannot be restored.
    }
}

float QV_Fenster::FensterBreite()
{
    return GetContentWidth();
}

QWidget *QV_Fenster::GetActiveContent()
{
    CQVContentFlow *flow = ContentFlow();
    if (CQVContentFlow *offen = flow->ContentFlow())
        return offen;
    return flow;
}

void QV_Fenster::BeginUpdate()
{
    ContentFlow()->FlowLayout()->BeginUpdate();
}

void QV_Fenster::EndUpdate()
{
    ContentFlow()->FlowLayout()->EndUpdate();
}

bool QV_Fenster::IsUpdating() const
{
    return ContentFlow()->FlowLayout()->IsUpdating();
}
