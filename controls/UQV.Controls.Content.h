#pragma once

#include "UQV.Controls.Base.h"

// A plain toolkit control without a frame: the base of every content
// container (scroll box, grid, vertical and flow containers, text field).
class CQVContent : public CQVCtrl_Base {
    Q_OBJECT

public:
    explicit CQVContent(QWidget *AOwner = nullptr);

protected:
    // For subclasses that bring their own frame carrier class.
    CQVContent(QWidget *AOwner, const FrameFactory &frame_factory);
};
