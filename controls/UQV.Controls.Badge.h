#pragma once

#include "UQV.Controls.Text.h"

#include <QImage>

// The count badge in the top-left corner of a button: a square text that
// shows the count, "9+" above 9; hidden for 0.
class QV_Badge : public CQVText {
    Q_OBJECT

public:
    explicit QV_Badge(QWidget *AOwner);

    float QV_DoResize() override;

    void SetBadge(int count);
    // The text as an integer; 0 when it is no number.
    void SetBadge(const QString &count);
};

// The count a badge's text gives; 0 when it is no number.
int QV_Badge_Zahl(const QString &count);

// The text a badge shows for a count.
QString QV_Badge_Text(int count);

// Paints a badge for count into the top-left corner of bitmap; an empty bitmap
// becomes 32 x 32 transparent first. Every size grows with the bitmap's width / 32.
// scale: the badge's size against its own (0: the bitmap's width / 32).
void QV_Badge_ZeichneBitmap(QImage *bitmap, int count, double scale = 0);
