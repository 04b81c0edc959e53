#include "UQV.Controls.TextFeld.h"

#include <cmath>

CQVTextFeld::CQVTextFeld(QWidget *AOwner) : CQVContent(AOwner)
{
    FQVText = std::make_unique<CQVCtrl_Text_Props>(this);

    FObjText = new CQVText(this);
    QU_Ctrl_Stored_Set(FObjText, false);
    QV_AddChild(FObjText);
    FObjText->SetAlign(TQVAlign::Top);
    FObjText->HitTest_Set(true);

    FObjScroll = new _CQVTextScroll(this);
    FObjScroll->QV_SetStyleName(QStringLiteral("TextFeld"));
    CQVCtrl_Frame_Props *f = FObjScroll->QV_Frame_Get();
    f->RandAbstand_Set(0);
    f->RandFarbe_Set(QString());
    f->FuellFarbe_Set(QString());
    QV_AddChild(FObjScroll);
    FObjScroll->setVisible(false);
    FObjScroll->SetAlign(TQVAlign::Client);

    QV_SetStyleName(QStringLiteral("Text"));
}

CQVTextFeld::~CQVTextFeld() = default;

void CQVTextFeld::QV_Text_Set(const CQVCtrl_Text_Props *value)
{
    FQVText->Assign(value);
}

void CQVTextFeld::QV_SetStyleName(const QString &style)
{
    CQVContent::QV_SetStyleName(style);
    if (FObjText)
        FObjText->QV_SetStyleName(style);
}

void CQVTextFeld::QV_Text_ApplyChanges()
{
    if (FQVText->ZeilenBegrenzung_Get() < 1)
        FQVText->ZeilenBegrenzung_Set(5);
    CQVCtrl_Text_Props *inner = FObjText->QV_Text_Get();
    inner->Assign(FQVText.get());
    // The inner text shows every line: wrapped, never cut, no height cap.
    inner->ZeilenBegrenzung_Set(-1);
    inner->Changed_Set(FQVText->Changed_Get());
    FObjText->QV_ApplyChanges();
}

void CQVTextFeld::QV_ApplyChanges()
{
    const QString fuell = FQVFrame->FuellFarbe_Get();
    FObjScroll->QV_Frame_Get()->FuellFarbe_Set(fuell);
    FObjText->QV_Frame_Get()->FuellFarbe_Set(fuell);
    FObjText->FQVBase.SendRKlickToServer = FQVBase.SendRKlickToServer;
    CQVContent::QV_ApplyChanges();
}

void CQVTextFeld::QV_PreResize()
{
    if (FQVBase.ResizeHoehe != 0)
        return;
    // The sample lines are all one line high: one is measured and multiplied.
    const float h = QU_Ctrl_ZeilenHoehe(FObjText, QStringLiteral("Beispielzeile 1: Ajgh"),
                                        1000, FQVText->ZeilenBegrenzung_Get());
    // The text's margin above its first line (the same as below it), in the
    // whole pixels it takes zoomed.
    const float z = QU_Ctrl_ParentZoom(FObjText);
    float oben = float(FObjText->QV_Frame_Rand()) / 2;
    if (z != 1 && z > 0)
        oben = (std::round(oben * z) + 0.01f) / z;
    // With it and the margins of the field and of the frame that the scrolling
    // text is seen through, exactly n lines show whole and nothing of the next.
    FQVBase.ResizeHoehe = h + oben + float(QV_Frame_Rand() + FObjScroll->QV_Frame_Rand());
}

float CQVTextFeld::QV_DoResize()
{
    const QMarginsF pad = QV_Padding();
    const float w = float(FQVBase.ResizeBreite - pad.left() - pad.right());
    const float rand = float(QV_Frame_Rand());
    const float t = FObjText->QV_Resize(w, -1) + rand;
    const float pass = FQVBase.ResizeHoehe;
    if (pass >= t) {
        if (FObjText->parentWidget() != this) {
            FObjText->setParent(this);
            FObjText->show();
            QV_AddChild(FObjText);
        }
        FObjScroll->setVisible(false);
        return t;
    }
    if (FObjText->parentWidget() == this)
        FObjScroll->QV_AddChild(FObjText);
    FObjScroll->setVisible(true);
    FObjScroll->QV_NeedResize();
    FObjScroll->QV_Resize(w, pass - rand);
    return pass;
}
