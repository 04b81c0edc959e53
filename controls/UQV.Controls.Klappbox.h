#pragma once

#include "UQV.Controls.Button.h"
#include "UQV.Controls.Content.h"

#include <functional>

class CQVKlappbox;
using PQVKlappChanged = std::function<void(CQVKlappbox *qvkb)>;

// The frame spacing of a fold-out box is no padding of the box but the room
// between its header and its content.
class _CQVKlappbox_Frame_Props : public CQVCtrl_Frame_Props {
public:
    using CQVCtrl_Frame_Props::CQVCtrl_Frame_Props;

    void RandAbstand_Set(int value) override;

    CQVKlappbox *ParentKlappBox = nullptr;
};

// A collapsible group: a header button across the top and a content area below
// it that the user opens and closes by pressing the header. Its value is the
// open state ("1" open, "0" closed), its text the header's text.
class CQVKlappbox : public CQVCtrl_Base, public IQVCtrl_Text, public IQVCtrl_Value {
    Q_OBJECT

public:
    explicit CQVKlappbox(QWidget *AOwner = nullptr);

    // Makes the content area; a subclass returns another container.
    virtual CQVContent *CreateKlappContent();

    void QV_ApplyChanges() override;
    void QV_SetStyleName(const QString &style) override;
    void QV_AddChild(QObject *child) override;
    void QV_DoFocus() override;
    void QV_CheckIfChildIsInView(QWidget *child_ctrl) override;
    float QV_DoResize() override;
    void SetName(const QString &name) override;

    // --- IQVCtrl_Text / IQVCtrl_Value ---------------------------------------
    CQVCtrl_Text_Props *QV_Text_Get() override;
    void QV_Text_Set(const CQVCtrl_Text_Props *value) override;
    void QV_Text_ApplyChanges() override;
    void QV_Value_Set(const QString &value) override;
    QString QV_Value_Get() override { return FKlappZustand; }
    void QV_ValueApplyChanges() override;

    CQVButton *KlappButton() const { return FObjKlappButton; }
    CQVContent *Content() const { return FObjContent; }

    PQVKlappChanged FOnKlappChanged;

protected:
    // For subclasses with their own frame carrier and content: they call
    // KlappContentErstellen at the end of their own construction, when their
    // CreateKlappContent can run.
    CQVKlappbox(QWidget *AOwner, const FrameFactory &frame_factory);
    void KlappContentErstellen();

private:
    void construct();
    void onHeaderClick();

    QString FKlappZustand;
    CQVButton *FObjKlappButton = nullptr;
    CQVContent *FObjContent = nullptr;
};
