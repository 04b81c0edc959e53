#include "UQV.Controls.Klappbox.h"

namespace {

const QString OPEN = QStringLiteral("1");
const QString CLOSED = QStringLiteral("0");

std::unique_ptr<CQVCtrl_Frame_Props> klappFrame(IQVCtrl_Base *c)
{
    return std::make_unique<_CQVKlappbox_Frame_Props>(c);
}

} // namespace

void _CQVKlappbox_Frame_Props::RandAbstand_Set(int value)
{
    CQVCtrl_Frame_Props::RandAbstand_Set(0);
    CQVKlappbox *box = ParentKlappBox;
    if (!box || !box->FObjKlappButton || !box->FObjContent)
        return;
    const double v = value;
    box->FObjKlappButton->QV_SetMargins(QMarginsF(0, 0, 0, v));
    box->FObjContent->QV_SetMargins(QMarginsF(v, 0, v, 0));
}

CQVKlappbox::CQVKlappbox(QWidget *AOwner) : CQVCtrl_Base(AOwner, klappFrame)
{
    construct(nullptr);
}

CQVKlappbox::CQVKlappbox(QWidget *AOwner, CQVContent *content) : CQVCtrl_Base(AOwner, klappFrame)
{
    construct(content);
}

void CQVKlappbox::construct(CQVContent *content)
{
    static_cast<_CQVKlappbox_Frame_Props *>(FQVFrame.get())->ParentKlappBox = this;

    FObjKlappButton = new CQVButton(this);
    QV_AddChild(FObjKlappButton);
    FObjKlappButton->SetAlign(TQVAlign::MostTop);
    FObjKlappButton->setFocusPolicy(Qt::NoFocus);
    // The button leads to its box (a search for the box from the button finds it).
    QU_Ctrl_TagObject_Set(FObjKlappButton, this);
    FObjKlappButton->FIgnoreMinHoehe = true;
    FObjKlappButton->FOnButtonClick = [this](CQVButton *) { HeaderClick(); };
    FObjKlappButton->QV_Text_Get()->RK_Export = false;

    FObjContent = content ? content : CreateKlappContent();
    if (FObjContent->parentWidget() != this) {
        FObjContent->setParent(this);
        FObjContent->show();
    }
    QV_AddChild(FObjContent);
    FObjContent->SetAlign(TQVAlign::Client);

    FQVFrame->RandAbstand_Set(5);
    QV_SetStyleName(QStringLiteral("Klappbox"));
    SetName(objectName());
}

CQVContent *CQVKlappbox::CreateKlappContent()
{
    return new CQVContent(this);
}

void CQVKlappbox::SetName(const QString &name)
{
    CQVCtrl_Base::SetName(name);
    const bool named = !name.isEmpty();
    if (FObjKlappButton)
        FObjKlappButton->SetName(named ? name + QStringLiteral("_klappbt") : QString());
    if (FObjContent)
        FObjContent->SetName(named ? name + QStringLiteral("_klappc") : QString());
}

CQVCtrl_Text_Props *CQVKlappbox::QV_Text_Get()
{
    return FObjKlappButton->QV_Text_Get();
}

void CQVKlappbox::QV_Text_Set(const CQVCtrl_Text_Props *value)
{
    FObjKlappButton->QV_Text_Set(value);
    if (FObjKlappButton->FQVBase.State.Has(tqvbs_NeedApplyChanges))
        QV_NeedApplyChanges();
}

void CQVKlappbox::QV_Text_ApplyChanges()
{
    FObjKlappButton->QV_ApplyChanges();
}

void CQVKlappbox::QV_Value_Set(const QString &value)
{
    QString state = value;
    if (state.isEmpty() || FObjKlappButton->isHidden())
        state = OPEN;
    if (state == FKlappZustand)
        return;
    FKlappZustand = state;
    QV_NeedApplyChanges();
}

void CQVKlappbox::QV_ValueApplyChanges()
{
    // The picture shows what pressing the header does.
    FObjKlappButton->QV_Bild_Get()->Bild_Set(FKlappZustand != CLOSED ? QStringLiteral("IW_QV_BOX_ZU_64")
                                                                     : QStringLiteral("IW_QV_BOX_AUF_64"));
    const bool visible = FKlappZustand == OPEN;
    if (FObjContent->isHidden() == visible) {
        FObjContent->setVisible(visible);
        QV_NeedResize();
    }
}

void CQVKlappbox::QV_ApplyChanges()
{
    QV_StyleZusatzWaehlen();
    QString rand = FQVFrame->RandFarbe_Get();
    if (rand.isEmpty())
        rand = QV_StyleWert(QStringLiteral("Frame_RandFarbe"), QString(), false);
    FObjKlappButton->QV_Frame_Get()->RandFarbe_Set(rand);
    CQVCtrl_Base::QV_ApplyChanges();
}

void CQVKlappbox::QV_SetStyleName(const QString &style)
{
    CQVCtrl_Base::QV_SetStyleName(style);
    if (FObjKlappButton)
        FObjKlappButton->QV_SetStyleName(style + QStringLiteral("_Button"));
    if (FObjContent)
        FObjContent->QV_SetStyleName(style);
}

void CQVKlappbox::QV_AddChild(QObject *child)
{
    QWidget *c = QVFMXHelper.GetTControlOfObject(child);
    if (!c)
        return;
    if (!FObjContent || c == FObjKlappButton || c == FObjContent) {
        CQVCtrl_Base::QV_AddChild(child);
        return;
    }
    if (c->parentWidget() != FObjContent) {
        const bool keptHidden = c->isHidden() && c->testAttribute(Qt::WA_WState_ExplicitShowHide);
        c->setParent(FObjContent);
        if (!keptHidden)
            c->show();
    }
    FObjContent->QV_AddChild(child);
}

void CQVKlappbox::QV_DoFocus()
{
    FQVFocus.NextChildFocus = FObjKlappButton;
    CQVCtrl_Base::QV_DoFocus();
    QV_CheckIfChildIsInView(this);
}

void CQVKlappbox::QV_CheckIfChildIsInView(QWidget *ctrl)
{
    QWidget *child = ctrl ? ctrl : this;
    // A focused field inside a closed box opens the box.
    if (child != this && child != FObjKlappButton && FKlappZustand != OPEN) {
        QV_Value_Set(OPEN);
        QV_ResizeNow(false);
    }
    CQVCtrl_Base::QV_CheckIfChildIsInView(ctrl);
}

void CQVKlappbox::HeaderClick()
{
    const QString neu = FKlappZustand != OPEN ? OPEN : CLOSED;
    QV_Value_Set(neu);
    QV_ResizeNow(false);
    if (neu == OPEN)
        QV_CheckIfChildIsInView(this);
    if (FOnKlappChanged)
        FOnKlappChanged(this);
}

float CQVKlappbox::QV_DoResize()
{
    const RQVCtrl_Base &b = FQVBase;
    const bool open = FKlappZustand == OPEN;
    float hb = 0;
    if (!FObjKlappButton->isHidden()) {
        hb = FObjKlappButton->QV_Resize(b.ResizeBreite, -1);
        if (open)
            hb += float(2 * FObjKlappButton->QV_Margins().bottom());
    }
    float hc = 0;
    if (open) {
        float hint = b.ResizeHoehe;
        if (hint != 0)
            hint = std::max(10.0f, hint - hb);
        hc = FObjContent->QV_Resize(QU_Ctrl_VerfuegbareBreite(FObjContent, b.ResizeBreite), hint);
    }
    const float h = hb + hc;
    return h == 0 ? 10 : h;
}
