/*
 * Tells whether a control can still be operated and finds controls by name, both measured against
 * the window active at the time of the call.
 */
#include "UQV.Utils.GUI.h"

#include "UQV.Controls.Def.h"
#include "UQV.Controls.h"
#include "UQV.Navi.Top.h"

bool QVGUI_CtrlVerwendbar(const QObject *ctrl, bool check_window)
{
    if (!QU_Ctrl_Gueltig(ctrl) || !check_window || !QVObjCtrl)
        return QU_Ctrl_Gueltig(ctrl);
    QV_Fenster *aw = QVObjCtrl->GetActiveWindow();
    // Without a valid active window nothing is usable, the bar's buttons included.
    if (!QU_Ctrl_Gueltig(aw))
        return false;
    if (qobject_cast<const QV_Fenster *>(ctrl))
        return ctrl == aw;
    // The bar's own buttons, compared by identity: an element named like them is no exception.
    if (CQVNaviTop::IstNaviKnopf(ctrl))
        return true;
    const QWidget *w = qobject_cast<const QWidget *>(ctrl);
    return w && aw->isAncestorOf(w);
}

QWidget *QVGUI_FindeCtrl(const QString &name)
{
    if (name.isEmpty() || !QVObjCtrl)
        return nullptr;
    QV_Fenster *aw = QVObjCtrl->GetActiveWindow();
    if (!aw)
        return nullptr;
    const QString fenster = aw->objectName();
    // An unnamed window is turned away explicitly, since any name starts with an empty prefix.
    if (fenster.isEmpty() || !name.startsWith(fenster))
        return nullptr;
    return QVObjCtrl->GetObjektByName(name, aw);
}
