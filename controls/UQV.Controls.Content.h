#pragma once

#include "UQV.Controls.Base.h"

// A plain toolkit control without frame: the base of the content containers
// (scroll box, text field, browser, grid, vertical and flow containers).
class CQVContent : public CQVCtrl_Base {
    Q_OBJECT

public:
    explicit CQVContent(QWidget *AOwner = nullptr);

protected:
    CQVContent(QWidget *AOwner, const FrameFactory &frame_factory);
};
