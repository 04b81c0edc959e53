#pragma once

#include "UQV.Controls.Text.h"

class QTimer;

// The one shared tooltip: the title and the hint of the control under the
// pointer or with the focus, right below the control (above it when there is
// no room below), following it while shown. It is its own layout root.
class CQVTooltip : public CQVCtrl_Base {
    Q_OBJECT

public:
    // Needs the main form, which owns it and becomes its parent.
    CQVTooltip();
    ~CQVTooltip() override;

    void SetName(const QString &name) override;
    void QV_SetStyleName(const QString &style) override;
    void QV_PreResize() override;
    float QV_DoResize() override;
    void QV_AfterResize() override;

    // Shows the texts for ctrl, or hides the tooltip (no control, or no text).
    void QV_SetTooltip(QWidget *ctrl, const QString &text, const QString &Hinweis);

    QWidget *LinkedCtrl() const { return FLinkedCtrl.data(); }
    CQVText *ObjText() const { return FObjText; }
    CQVText *ObjHinweis() const { return FObjHinweis; }
    QTimer *Timer() const { return FTimer; }

private:
    void linkTo(QWidget *ctrl);
    void hideTooltip();

    QPointer<QWidget> FLinkedCtrl;
    CQVText *FObjText = nullptr;
    CQVText *FObjHinweis = nullptr;
    QTimer *FTimer = nullptr;
    QMetaObject::Connection m_destroyedLink;
};

// The shared tooltip, made on first use; none before that or after its main form went.
CQVTooltip *QVTooltip_Instanz();

// Creates the shared tooltip when needed and shows the texts for ctrl; no
// control and empty texts hide it.
void QVTooltip_Set(QWidget *ctrl, const QString &text, const QString &hinweis);

// Lets hovering and focus show and hide the shared tooltip.
void QVTooltip_Anbinden();
