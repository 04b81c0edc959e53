#pragma once

#include "UQV.Controls.Scrollbox.h"
#include "UQV.Controls.Text.h"

// The scroll box that takes a text field's text when it is too long.
class _CQVTextScroll : public CQVScrollbox {
    Q_OBJECT

public:
    using CQVScrollbox::CQVScrollbox;
};

// A read-only text of several lines in a box of a fixed number of visible
// lines (the carrier's line limit): as high as the text while it fits,
// otherwise that many lines high with the text scrolling inside.
class CQVTextFeld : public CQVContent, public IQVCtrl_Text {
    Q_OBJECT

public:
    explicit CQVTextFeld(QWidget *AOwner = nullptr);
    ~CQVTextFeld() override;

    void QV_PreResize() override;
    float QV_DoResize() override;
    void QV_ApplyChanges() override;
    void QV_SetStyleName(const QString &style) override;

    // --- IQVCtrl_Text ------------------------------------------------------
    CQVCtrl_Text_Props *QV_Text_Get() override { return FQVText.get(); }
    // Copies the given carrier; the caller keeps it.
    void QV_Text_Set(const CQVCtrl_Text_Props *value) override;
    void QV_Text_ApplyChanges() override;

    CQVText *ObjText() const { return FObjText; }
    _CQVTextScroll *ObjScroll() const { return FObjScroll; }

private:
    std::unique_ptr<CQVCtrl_Text_Props> FQVText;
    CQVText *FObjText = nullptr;
    _CQVTextScroll *FObjScroll = nullptr;
};
