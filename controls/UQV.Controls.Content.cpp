/*
 * Both constructors hide the frame, which the base constructor must have created first.
 */
#include "UQV.Controls.Content.h"

CQVContent::CQVContent(QWidget *AOwner) : CQVCtrl_Base(AOwner)
{
    FQVFrame->Hide();
}

CQVContent::CQVContent(QWidget *AOwner, const FrameFactory &frame_factory) : CQVCtrl_Base(AOwner, frame_factory)
{
    FQVFrame->Hide();
}
