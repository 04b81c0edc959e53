#pragma once

#include "UQV.Controls.Button.h"
#include "UQV.Controls.Content.h"

class CQVKlappbox;

using PQVKlappChanged = std::function<void(CQVKlappbox *qvkb)>;

// The frame spacing of a fold-out box is the spacing between its parts, not
// padding around them.
class _CQVKlappbox_Frame_Props : public CQVCtrl_Frame_Props {
public:
    explicit _CQVKlappbox_Frame_Props(IQVCtrl_Base *base_ctrl) : CQVCtrl_Frame_Props(base_ctrl) {}

    void RandAbstand_Set(int value) override;

    CQVKlappbox *ParentKlappBox = nullptr;
};

// A collapsible group: a header button across the top that opens and closes
// the content area below it. Its value is the open state ("1" open, "0"
// closed), its text the header's.
class CQVKlappbox : public CQVCtrl_Base, public IQVCtrl_Text, public IQVCtrl_Value {
    Q_OBJECT

public:
    explicit CQVKlappbox(QWidget *AOwner = nullptr);
    // A box whose content is given instead of made by CreateKlappContent.
    CQVKlappbox(QWidget *AOwner, CQVContent *content);

    virtual CQVContent *CreateKlappContent();

    float QV_DoResize() override;
    void QV_ApplyChanges() override;
    void QV_SetStyleName(const QString &style) override;
    void QV_AddChild(QObject *child) override;
    void QV_DoFocus() override;
    void QV_CheckIfChildIsInView(QWidget *ctrl) override;
    void SetName(const QString &name) override;

    // --- IQVCtrl_Text / IQVCtrl_Value ---------------------------------------
    CQVCtrl_Text_Props *QV_Text_Get() override;
    // Copies the given carrier into the header's; the caller keeps it.
    void QV_Text_Set(const CQVCtrl_Text_Props *value) override;
    void QV_Text_ApplyChanges() override;
    void QV_ValueApplyChanges() override;
    void QV_Value_Set(const QString &value) override;
    QString QV_Value_Get() override { return FKlappZustand; }

    CQVButton *KlappButton() const { return FObjKlappButton; }
    CQVContent *Content() const { return FObjContent; }

    PQVKlappChanged FOnKlappChanged;

private:
    friend class _CQVKlappbox_Frame_Props;

    void construct(CQVContent *content);
    void HeaderClick();

    QString FKlappZustand;
    CQVButton *FObjKlappButton = nullptr;
    CQVContent *FObjContent = nullptr;
};
