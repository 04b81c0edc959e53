#pragma once

#include "UQV.Controls.Button.h"
#include "UQV.Controls.Text.h"

// The bar across the top of the main form while a window is shown: the back
// button, the window title and the main menu's button.
class CQVNaviTop : public CQVCtrl_Base {
    Q_OBJECT

public:
    // Owner and parent are the main form; without one it raises.
    CQVNaviTop();

    void SetName(const QString &name) override;
    void QV_SetStyleName(const QString &style) override;
    float QV_DoResize() override;

    bool Back() const { return FBack; }
    void Back_Set(bool value);
    QString Titel() const;
    void Titel_Set(const QString &value);
    void SetBadge(const QString &badge);

    CQVText *ObjTitel() const { return FObjTitel; }
    CQVButton *ObjBackBT() const { return FObjBackBT; }
    CQVButton *ObjMenueBT() const { return FObjMenueBT; }

    // Is ctrl (or the button it lies in) the back or menu button of a bar.
    static bool IstNaviKnopf(const QObject *ctrl);

private:
    void naviClick(CQVButton *sender);

    CQVText *FObjTitel = nullptr;
    CQVButton *FObjBackBT = nullptr;
    CQVButton *FObjMenueBT = nullptr;
    float FBTHoehe = 0;
    float FBTBreite = 0;
    float FBTAbstand = 10;
    bool FBack = false;
};
