/*
 * Builds a greeting from a centred text and one button, and gives their sizes to the base box
 * through the two resize callbacks. The text accepts no focus, so the button is named as the first
 * control to get it.
 */
#include "UQV.Boxes.Welcome.h"

#include "UQV.Sprache.h"

#include <algorithm>

CQVBox_Welcome::CQVBox_Welcome(const QString &c_titel, const QString &c_text, const QString &c_buttontxt)
    : CQVBox(QVSprache_Text(QStringLiteral("WELCOME_TO"), c_titel))
{
    SetName(QStringLiteral("WelcomeBox"));
    BoxArt = QVSprache_Text(QStringLiteral("WELCOME"));

    FText = new CQVText();
    QU_Ctrl_Stored_Set(FText, false);
    FText->SetAlign(TQVAlign::Top);
    FText->setFocusPolicy(Qt::NoFocus);
    FBoxInhalt->QV_AddChild(FText);
    FText->QV_Text_Get()->Ausrichtung_Set(QStringLiteral("C"));
    FText->QV_Text_Get()->VertAusrichtung_Set(QStringLiteral("M"));
    FText->QV_Text_Get()->Text_Set(c_text);

    FButton = NeuerFooterButton(QStringLiteral("GO"), c_buttontxt);
    FButton->SetAlign(TQVAlign::HorzCenter);
    FFirstFocusCtrl = FButton;

    FResizeInhalt = [this](float breite, float &max_hoehe) {
        max_hoehe = std::min(max_hoehe, FText->QV_Resize(breite, -1));
    };
    FResizeFooter = [this](float breite, float &max_hoehe) {
        FButton->QV_Resize(std::min(breite, 150.0f), -1);
        FButton->QV_SetHeight(32);
        max_hoehe = 32;
    };
}

void CQVBox_Welcome::OnButtonClick_Set(PQVButton_Click event)
{
    FButton->FOnButtonClick = std::move(event);
}

// Does nothing, not even the base handling, and leaves Key and KeyChar as they are, so the key
// counts as not consumed.
void CQVBox_Welcome::BoxOnKeyDown(QObject *, int &, QChar &, Qt::KeyboardModifiers) {}

void CQVBox_Welcome::BoxOnKeyUp(QObject *, int &, QChar &, Qt::KeyboardModifiers) {}
