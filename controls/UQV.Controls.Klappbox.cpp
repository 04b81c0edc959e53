/*
 * Implements a box that opens and closes: a header button on top and a content area below that is
 * shown only while the state is AUF. A click on the header, a set value or a child that must come
 * into view changes the state through QV_Value_Set, which requests an apply pass; that pass
 * adjusts the icon and the content's visibility and asks for a new layout. Children added from
 * outside land in the content, while text and focus go to the header. construct() has to run
 * before KlappContentErstellen(), because the latter sets spacing and style on the header.
 */
#include "UQV.Controls.Klappbox.h"

#include <algorithm>

namespace {

const QString AUF = QStringLiteral("1");
const QString ZU = QStringLiteral("0");

std::unique_ptr<CQVCtrl_Frame_Props> klappFrame(IQVCtrl_Base *ctrl)
{
    // The frame is created without a link to its box; construct() fills in ParentKlappBox once the
    // box can be reached.
    return std::make_unique<_CQVKlappbox_Frame_Props>(ctrl);
}

} // namespace

// Spreads the spacing over the children instead of keeping it in the frame. A value of 5 gives the
// header a bottom margin of 5 and the content 5 on the left and right, while the stored frame
// spacing stays 0.
void _CQVKlappbox_Frame_Props::RandAbstand_Set(int value)
{
    CQVCtrl_Frame_Props::RandAbstand_Set(0);
    CQVKlappbox *box = ParentKlappBox;
    if (!box || !box->KlappButton())
        return;
    const double v = value;
    box->KlappButton()->QV_SetMargins(QMarginsF(0, 0, 0, v));
    if (CQVContent *c = box->Content())
        c->QV_SetMargins(QMarginsF(v, 0, v, 0));
}

CQVKlappbox::CQVKlappbox(QWidget *AOwner) : CQVCtrl_Base(AOwner, klappFrame)
{
    construct();
    KlappContentErstellen();
}

// Builds the header only, so KlappContentErstellen has to follow before the box has a content
// area. An empty factory falls back to klappFrame.
CQVKlappbox::CQVKlappbox(QWidget *AOwner, const FrameFactory &frame_factory)
    : CQVCtrl_Base(AOwner, frame_factory ? frame_factory : FrameFactory(klappFrame))
{
    construct();
}

void CQVKlappbox::construct()
{
    // A factory from outside may deliver another kind of frame; spacing is then not passed on to
    // header and content.
    if (auto *f = dynamic_cast<_CQVKlappbox_Frame_Props *>(FQVFrame.get()))
        f->ParentKlappBox = this;
    FObjKlappButton = new CQVButton(this);
    QV_AddChild(FObjKlappButton);
    FObjKlappButton->SetAlign(TQVAlign::MostTop);
    FObjKlappButton->setFocusPolicy(Qt::NoFocus);
    QU_Ctrl_TagObject_Set(FObjKlappButton, this);
    FObjKlappButton->FIgnoreMinHoehe = true;
    FObjKlappButton->FOnButtonClick = [this](CQVButton *) { onHeaderClick(); };
    FObjKlappButton->QV_Text_Get()->RK_Export = false;
}

void CQVKlappbox::KlappContentErstellen()
{
    FObjContent = CreateKlappContent();
    // FObjContent is already set here, so QV_AddChild recognises it and adds it to the box rather
    // than to itself.
    QV_AddChild(FObjContent);
    FObjContent->SetAlign(TQVAlign::Client);
    // Repeated because the content now exists and can receive its derived name.
    SetName(objectName());
    // Must come after both children exist, since the frame hands the 5 on to their margins.
    FQVFrame->RandAbstand_Set(5);
    QV_SetStyleName(QStringLiteral("Klappbox"));
}

CQVContent *CQVKlappbox::CreateKlappContent()
{
    return new CQVContent(this);
}

void CQVKlappbox::SetName(const QString &name)
{
    CQVCtrl_Base::SetName(name);
    if (name.isEmpty())
        return;
    if (FObjKlappButton)
        FObjKlappButton->SetName(name + QStringLiteral("_klappbt"));
    if (FObjContent)
        FObjContent->SetName(name + QStringLiteral("_klappc"));
}

CQVCtrl_Text_Props *CQVKlappbox::QV_Text_Get()
{
    return FObjKlappButton->QV_Text_Get();
}

void CQVKlappbox::QV_Text_Set(const CQVCtrl_Text_Props *value)
{
    FObjKlappButton->QV_Text_Set(value);
    // The header notes a text change in its own state only; passing it on lets the box run its
    // pass too.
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
    // A box without its header cannot be closed again.
    if (state.isEmpty() || FObjKlappButton->isHidden())
        state = AUF;
    // An unchanged state requests no pass, so repeated server values cost nothing.
    if (state == FKlappZustand)
        return;
    FKlappZustand = state;
    QV_NeedApplyChanges();
}

void CQVKlappbox::QV_ValueApplyChanges()
{
    FObjKlappButton->QV_Bild_Get()->Bild_Set(FKlappZustand != ZU ? QStringLiteral("IW_QV_BOX_ZU_64")
                                                                 : QStringLiteral("IW_QV_BOX_AUF_64"));
    if (!FObjContent)
        return;
    const bool sichtbar = FKlappZustand == AUF;
    // Equal means mismatch: hidden but wanted, or shown but unwanted. isHidden is used because
    // isVisible is also false when merely a parent is hidden.
    if (FObjContent->isHidden() == sichtbar) {
        FObjContent->setVisible(sichtbar);
        QV_NeedResize();
    }
}

void CQVKlappbox::QV_ApplyChanges()
{
    QV_StyleZusatzWaehlen();
    QString rand = FQVFrame->RandFarbe_Get();
    // Without a colour of its own the box takes the one from the style, and the header's border
    // gets it before the base class applies the changes.
    if (rand.isEmpty())
        rand = QV_StyleWert(QStringLiteral("Frame_RandFarbe"), QString(), false);
    FObjKlappButton->QV_Frame_Get()->RandFarbe_Set(rand);
    CQVCtrl_Base::QV_ApplyChanges();
}

void CQVKlappbox::QV_SetStyleName(const QString &style)
{
    CQVCtrl_Base::QV_SetStyleName(style);
    FObjKlappButton->QV_SetStyleName(style + QStringLiteral("_Button"));
    if (FObjContent)
        FObjContent->QV_SetStyleName(style);
}

void CQVKlappbox::QV_AddChild(QObject *child)
{
    QObject *c = QVFMXHelper.GetTControlOfObject(child);
    // The box's own two parts, and anything added before the content exists, stay directly in the
    // box; the rest goes to the content.
    if (!FObjContent || c == FObjKlappButton || c == FObjContent) {
        CQVCtrl_Base::QV_AddChild(child);
        return;
    }
    FObjContent->QV_AddChild(child);
}

void CQVKlappbox::QV_DoFocus()
{
    FQVFocus.NextChildFocus = FObjKlappButton;
    CQVCtrl_Base::QV_DoFocus();
    QV_CheckIfChildIsInView(this);
}

void CQVKlappbox::QV_CheckIfChildIsInView(QWidget *child_ctrl)
{
    QWidget *child = child_ctrl ? child_ctrl : this;
    // A field inside a closed box opens the box before it is brought into view.
    if (child != this && child != FObjKlappButton && FKlappZustand != AUF) {
        QV_Value_Set(AUF);
        // The layout has to be renewed before the base class looks for the child's position.
        QV_ResizeNow(false);
    }
    CQVCtrl_Base::QV_CheckIfChildIsInView(child);
}

void CQVKlappbox::onHeaderClick()
{
    // Each state other than AUF counts as closed here, so a click opens the box.
    const QString neu = FKlappZustand != AUF ? AUF : ZU;
    QV_Value_Set(neu);
    QV_ResizeNow(false);
    if (neu == AUF)
        QV_CheckIfChildIsInView(this);
    // Called last, so the handler already finds the new state.
    if (FOnKlappChanged)
        FOnKlappChanged(this);
}

// Adds header and content heights. Open, with a header of 30, a bottom margin of 5 and 200 on
// offer, hb is 30 + 2 * 5 = 40 and the content is offered 160. Closed, only the 30 counts.
float CQVKlappbox::QV_DoResize()
{
    const bool offen = FKlappZustand == AUF;
    float hb = 0;
    if (!FObjKlappButton->isHidden()) {
        hb = FObjKlappButton->QV_Resize(FQVBase.ResizeBreite, -1);
        if (offen)
            hb += 2 * float(FObjKlappButton->QV_Margins().bottom());
    }
    float hc = 0;
    if (offen && FObjContent) {
        float hint = FQVBase.ResizeHoehe;
        // 0 is passed on unchanged as no height given. Otherwise the content is offered at least
        // 10: with 35 on offer and hb = 40, the -5 becomes 10.
        if (hint != 0)
            hint = std::max(10.0f, hint - hb);
        hc = FObjContent->QV_Resize(QU_Ctrl_VerfuegbareBreite(FObjContent, FQVBase.ResizeBreite), hint);
    }
    const float h = hb + hc;
    // A hidden header with no content height would give 0; the box then reports 10.
    return h == 0 ? 10 : h;
}
