// The object manager's layout values, the virtual keyboard, the navigation
// update for the shown window and the user-typing test of the poll.
#include "UQV.Controls.h"

#include "UQV.Boxes.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Navi.Top.h"
#include "UQV.Tcp.morvat.h"
#include "UQV.Utils.h"

#include <QApplication>

#include <cmath>

namespace {

// Looked up by object name among the direct children of the main form on each call, so no pointer
// is kept that could outlive the bar. Null without a main form or without such a child; the
// callers test for it.
CQVNaviTop *naviTop()
{
    QWidget *f = QU_Hauptform();
    return f ? f->findChild<CQVNaviTop *>(QStringLiteral("NaviTop"), Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget *bottomInfo()
{
    QWidget *f = QU_Hauptform();
    return f ? f->findChild<QWidget *>(QStringLiteral("BottomInfo"), Qt::FindDirectChildrenOnly) : nullptr;
}

// One clock for both sides of the typing test: the time stored with a control and the time of the
// question must be comparable.
double sekunden()
{
    return QU_Zeitmessung(3);
}

} // namespace

// Works out the room for a window and how many standard controls fit side by side, then stores the
// results for others to read. Without a main form the width counts as 0, and the lower limits
// below still give one control per line.
void CQVObjCtrl::Ctrl_CalcDimensions()
{
    QWidget *form = QU_Hauptform();
    const float breite = form ? float(QU_Ctrl_Bounds(form).width()) : 0;
    const float h = form ? float(QU_Ctrl_Bounds(form).height()) : 0;
    QVForm_Breite_Set(breite);
    float hoehe = h;
    float oben = 0;
    if (CQVNaviTop *n = naviTop()) {
        const float nh = float(n->QV_Bounds().height());
        // Example: a form 800 high with a bar of 50 and a bottom line of 30 gives a window top of
        // 53 and a height of 800 - 50 - 30 - 4 = 716.
        hoehe = h - nh;
        oben = nh + 3;
    }
    if (QWidget *b = bottomInfo())
        hoehe -= float(QU_Ctrl_Bounds(b).height());
    QVFenster_Hoehe_Set(std::trunc(hoehe - 4));
    QVFenster_Oben_Set(oben);

    const float w = std::max(200.0f, breite - 20);
    const float gap = QVFlow_HGap();
    // Rounding may give one control too many, so the loop takes controls away until n widths and n
    // - 1 gaps fit. With a width of 300 and a gap of 10, a room of 780 starts at 3 (920 needed)
    // and ends at 2 (610).
    int n = int(std::nearbyint(double(w) / double(Obj_Std_Width)));
    while (n > 0 && float(n) * Obj_Std_Width + float(n - 1) * gap > w)
        --n;
    // The count drops to 0 when not even one standard control fits. One is then kept and narrowed
    // to the room: for 250 with a standard width of 300 the control becomes 250 wide.
    if (n == 0)
        n = 1;
    ctrls_def_width = Obj_Std_Width;
    if (n == 1 && w < Obj_Std_Width)
        ctrls_def_width = w;
    ctrls_pro_zeile = n;
    QVCtrl_ProZeile_Set(n);
    QVCtrl_StdBreite_Set(ctrls_def_width);
}

void CQVObjCtrl::Window_Resize()
{
    Ctrl_CalcDimensions();
    if (!Window_Aktiv)
        return;
    // The main form is no control of the toolkit, so no alignment gives the window
    // the form's new room: it takes it here, before its layout, which by itself
    // would follow a new width only.
    fensterPlatzieren(Window_Aktiv);
    Window_Aktiv->QV_ResizeNow(false);
    VKB_NeedOffsetChange = true;
    Ctrl_Check_View_Pos(QApplication::focusWidget());
}

// The values -99 and -98 are commands, not factors: one step of 0.05 down or up from the current
// scale, so 1.0 becomes 0.95 or 1.05. Other values are passed on as the new factor.
void CQVObjCtrl::Window_ChangeZoom(float scale)
{
    if (!Window_Aktiv)
        return;
    float s = scale;
    if (scale == -99)
        s = Window_Aktiv->FZoom.Scale - 0.05f;
    else if (scale == -98)
        s = Window_Aktiv->FZoom.Scale + 0.05f;
    Window_Aktiv->SetZoomFaktor(s);
}

void CQVObjCtrl::VKB_Set(const QRect &Bounds)
{
    VKB_Bounds = QRectF(Bounds);
    QVVKB_Sichtbar_Set(true);
    QVVKB_Hoehe_Set(float(VKB_Bounds.height()));
    // Must be set before the check, which returns at once while the flag is clear.
    VKB_NeedOffsetChange = true;
    VKB_Check();
    Ctrl_Check_View_Pos(QApplication::focusWidget());
}

void CQVObjCtrl::VKB_Reset()
{
    QVVKB_Sichtbar_Set(false);
    QVVKB_Hoehe_Set(0);
    VKB_Bounds = QRectF();
    VKB_NeedOffsetChange = true;
    VKB_Check();
    Ctrl_Check_View_Pos(QApplication::focusWidget());
}

void CQVObjCtrl::VKB_RecalcBounds()
{
    QWidget *f = QApplication::focusWidget();
    if (!QVVKB_Sichtbar() || !f)
        return;
    // Hiding and showing again for the focused control makes the keyboard report its place anew.
    QU_VKB_Hide();
    QU_VKB_Show(f);
}

void CQVObjCtrl::VKB_Check()
{
    // Without a shown window the flag stays set, so a keyboard change is made up for by the next
    // check that finds one.
    if (!VKB_NeedOffsetChange || !Window_Aktiv)
        return;
    VKB_Window = Window_Aktiv;
    Window_Aktiv->VKB_AdjustContent();
    VKB_NeedOffsetChange = false;
}

void CQVObjCtrl::Navi_Update()
{
    CQVNaviTop *n = naviTop();
    if (QV_Fenster *w = Window_Aktiv) {
        Ctrl_CalcDimensions();
        QVMain_SetTitel(w->Titel);
        QVMainMenue_SetSettings(w->F_NaviLogout, w->F_NaviMenu, w->F_NaviSettings);
        if (n) {
            n->Titel_Set(w->Titel);
            n->Back_Set(w->F_NaviBack);
            n->show();
        }
        Navi_Logout_Update();
        return;
    }
    if (n)
        n->hide();
    QVMainMenue_SetSettings(false, false, false);
}

void CQVObjCtrl::Navi_Logout_Update()
{
    CTCP_morvat_Client *c = QVTCP_Ctrl();
    if (!c)
        return;
    int sekunden = 0;
    // The text stays empty when there is no timeout to show. A timeout whose duration gives no
    // text becomes "!TIMEOUT", so that the two cases stay distinct for the box and the menu.
    QString text;
    if (c->GetTimeout(sekunden)) {
        text = QU_DauerText(sekunden, QVMain_Testumgebung().isEmpty());
        if (text.isEmpty())
            text = QStringLiteral("!TIMEOUT");
    }
    QVBox_LogoutUpdate(text);
    QVMainMenue_UpdateLogoutTimer(text);
}

void CQVObjCtrl::SetLastInputControl(QWidget *ctrl)
{
    // The former control is cut off first; otherwise its later changes or its end would overwrite
    // the state of the new one.
    QObject::disconnect(m_letzteEingabeWert);
    QObject::disconnect(m_letzteEingabeWeg);
    last_input_ctrl = ctrl;
    using Art = Tippen::Art;
    Art art = Art::Keine;
    QString wert;
    if (qobject_cast<CQVButton *>(ctrl)) {
        art = Art::Knopf;
    } else if (auto *e = qobject_cast<CQVEingabe *>(ctrl)) {
        art = Art::Eingabe;
        wert = e->QV_Value_Get();
        m_letzteEingabeWert = QObject::connect(e, &CQVEingabe::QV_WertGeaendert, e,
                                               [t = m_tippen](const QString &w) { t->WertSetzen(w); });
    } else if (ctrl) {
        art = Art::Andere;
    }
    if (ctrl)
        m_letzteEingabeWeg = QObject::connect(ctrl, &QObject::destroyed, ctrl, [t = m_tippen] {
            // The connections hold the shared typing state, not the manager, so they stay valid
            // whichever of the two goes first. With the control gone, the test answers false.
            t->Setzen(Art::Keine, QString(), QString(), 0);
        });
    m_tippen->Setzen(art, ctrl ? QString::fromLatin1(ctrl->metaObject()->className()) : QString(), wert,
                     sekunden());
}

bool CQVObjCtrl::IsUserTyping()
{
    return m_tippen->Tippt(sekunden());
}

void CQVObjCtrl::Tippen::Setzen(Art art, const QString &klasse, const QString &wert, double jetzt)
{
    std::lock_guard g(m_lock);
    m_art = art;
    m_klasse = klasse;
    m_wert = wert;
    last_input_time = jetzt;
    // The compared value starts empty, so text already in the field counts as a change at the
    // first comparison.
    last_input_value.clear();
}

void CQVObjCtrl::Tippen::WertSetzen(const QString &wert)
{
    std::lock_guard g(m_lock);
    if (m_art == Art::Eingabe)
        m_wert = wert;
}

// Example: a field with "abc" is set at 10. Up to 13 the answer is true; at 13.5 "abc" differs
// from the empty value, so the time moves to 13.5; at 16.5 it is still true, at 19 false. The time
// moves when a call notices the change, not when the key was pressed.
bool CQVObjCtrl::Tippen::Tippt(double jetzt)
{
    QString fehlerKlasse;
    {
        std::lock_guard g(m_lock);
        if (m_art == Art::Keine)
            return false;
        if (jetzt - last_input_time < 3)
            return true;
        if (m_art == Art::Andere) {
            fehlerKlasse = m_klasse;
        } else {
            // A button has no value: empty.
            const QString wert = m_art == Art::Eingabe ? m_wert : QString();
            if (wert != last_input_value) {
                last_input_value = wert;
                last_input_time = jetzt;
                return true;
            }
            return !(jetzt - last_input_time > 5);
        }
    }
    // Reported after the lock is released, so the report does not hold up a change of the input
    // control.
    QVFehlerbehandlung(QStringLiteral("CQVObjCtrl.IsUserTyping"), QString(),
                       QStringLiteral("GetValue für Klasse '") + fehlerKlasse +
                           QStringLiteral("' nicht definiert!"));
    return true;
}
