/*
 * Builds the bar from a back button, a title and a menu button, and sends a back click to the menu
 * action as the key BACK. The menu button is only registered here, for the drawer to use as its
 * master button. Names and styles of the parts derive from those of the bar, and the button widths
 * from the back button's height. A property on both buttons lets IstNaviKnopf recognise them from
 * any object inside them.
 */
#include "UQV.Navi.Top.h"

#include "QVException.h"
#include "UQV.Navi.Menue.Def.h"

#include <algorithm>

namespace {

const char *const kNaviKnopf = "qvNaviKnopf";

CQVButton *knopf(CQVNaviTop *bar, TQVAlign align, const QString &bild)
{
    auto *b = new CQVButton();
    QU_Ctrl_Stored_Set(b, false);
    b->SetAlign(align);
    b->setFocusPolicy(Qt::NoFocus);
    b->QV_Bild_Get()->Bild_Set(bild);
    b->FIgnoreMinHoehe = true;
    // The mark IstNaviKnopf looks for; it does not depend on the object name, which SetName
    // changes.
    b->setProperty(kNaviKnopf, true);
    bar->QV_AddChild(b);
    return b;
}

} // namespace

CQVNaviTop::CQVNaviTop() : CQVCtrl_Base(QU_Hauptform())
{
    if (!QU_Hauptform())
        throw EQV_Exception(QStringLiteral("MainForm not defined for CQVNaviTop"));
    setObjectName(QStringLiteral("NaviTop"));
    SetAlign(TQVAlign::MostTop);
    setFocusPolicy(Qt::NoFocus);
    hide();
    FQVFrame->RandAbstand_Set(5);

    FObjBackBT = knopf(this, TQVAlign::MostLeft, QStringLiteral("IW_QV_NAVI_ZURUECK_64"));
    FObjBackBT->FOnButtonClick = [this](CQVButton *b) { naviClick(b); };

    FObjTitel = new CQVText();
    QU_Ctrl_Stored_Set(FObjTitel, false);
    FObjTitel->SetAlign(TQVAlign::Client);
    FObjTitel->HitTest_Set(false);
    FObjTitel->setFocusPolicy(Qt::NoFocus);
    FObjTitel->QV_Text_Get()->Text_Set(QStringLiteral("Navi wird geladen..."));
    QV_AddChild(FObjTitel);

    // The menu drawer opens and closes through its master button; the button has no click of its own.
    FObjMenueBT = knopf(this, TQVAlign::MostRight, QStringLiteral("IW_QV_NAVI_MENUE_64"));
    QVMainMenue_Button_Set(FObjMenueBT);

    // Name and style are set last, because both methods leave the parts alone until the menu
    // button exists.
    SetName(QStringLiteral("NaviTop"));
    QV_SetStyleName(QStringLiteral("NaviTop"));
}

void CQVNaviTop::SetName(const QString &name)
{
    CQVCtrl_Base::SetName(name);
    // Adding the parts names them again; the parts made so far are named then.
    if (name.isEmpty() || !FObjMenueBT)
        return;
    FObjBackBT->SetName(name + QStringLiteral("_Back"));
    FObjTitel->SetName(name + QStringLiteral("_Titel"));
    FObjMenueBT->SetName(name + QStringLiteral("_Menue"));
}

void CQVNaviTop::QV_SetStyleName(const QString &style)
{
    CQVCtrl_Base::QV_SetStyleName(style);
    // The menu button is made last, so once it is set the other two parts exist as well.
    if (style.isEmpty() || !FObjMenueBT)
        return;
    FObjBackBT->QV_SetStyleName(style + QStringLiteral("_Button"));
    FObjTitel->QV_SetStyleName(style + QStringLiteral("_Titel"));
    FObjMenueBT->QV_SetStyleName(style + QStringLiteral("_Button"));
}

float CQVNaviTop::QV_DoResize()
{
    // A first pass at a trial width of 300 only finds the button's height, from which the real
    // width follows.
    const float h = FObjBackBT->QV_Resize(300, -1);
    FBTHoehe = h;
    FBTBreite = 3 * h;
    FBTAbstand = 10;
    FObjBackBT->QV_Resize(FBTBreite, -1);
    QMarginsF m = FObjBackBT->QV_Margins();
    m.setLeft(FBTAbstand);
    FObjBackBT->QV_SetMargins(m);
    m = FObjTitel->QV_Margins();
    m.setLeft(FBTAbstand);
    m.setRight(FBTAbstand);
    FObjTitel->QV_SetMargins(m);
    FObjMenueBT->QV_Resize(FBTBreite, -1);
    m = FObjMenueBT->QV_Margins();
    m.setRight(FBTAbstand);
    FObjMenueBT->QV_SetMargins(m);
    const float innen = QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite);
    // The title gets what is left after three button widths and five gaps: with a button height of
    // 40 and an inner width of 1000, that is 1000 - 360 - 50 = 590. A narrow bar gives 0, not a
    // negative width.
    const float th = FObjTitel->QV_Resize(std::max(0.0f, innen - 3 * FBTBreite - 5 * FBTAbstand), -1);
    return std::max(th, FBTHoehe) + float(QV_Frame_Rand());
}

void CQVNaviTop::Back_Set(bool value)
{
    // Back() answers from this field, so its answer does not depend on whether the bar itself is
    // visible.
    FBack = value;
    FObjBackBT->setVisible(value);
}

QString CQVNaviTop::Titel() const
{
    return FObjTitel->QV_Text_Get()->Text_Get();
}

void CQVNaviTop::Titel_Set(const QString &value)
{
    FObjTitel->QV_Text_Get()->Text_Set(value);
}

void CQVNaviTop::SetBadge(const QString &badge)
{
    FObjMenueBT->SetBadge(badge);
}

bool CQVNaviTop::IstNaviKnopf(const QObject *ctrl)
{
    // Walks up from ctrl to the first marked object, which counts only if its direct parent is a
    // bar. Reaching the bar without passing a marked button, as from the title, answers false, and
    // so does null.
    for (const QObject *o = ctrl; o; o = o->parent()) {
        if (o->property(kNaviKnopf).toBool())
            return qobject_cast<const CQVNaviTop *>(o->parent()) != nullptr;
        if (qobject_cast<const CQVNaviTop *>(o))
            return false;
    }
    return false;
}

void CQVNaviTop::naviClick(CQVButton *sender)
{
    QString aktion;
    if (sender == FObjBackBT)
        aktion = QStringLiteral("BACK");
    // For a sender other than the back button the key stays empty and nothing is sent.
    if (!aktion.isEmpty())
        QVMainMenue_Aktion(aktion);
}
