#pragma once

#include "UQV.Controls.Content.h"

// The bottom margin that a vertical container gives each child.
float QVVertical_Abstand();
void QVVertical_Abstand_Set(float value);

// Stacks its children from top to bottom with a fixed gap; its height is the
// default layout's (the lowest child's bottom).
class CQVContentVertical : public CQVContent {
    Q_OBJECT

public:
    explicit CQVContentVertical(QWidget *AOwner = nullptr);

    void QV_AddChild(QObject *child) override;

    // Top position for the next child.
    float last_added_h = 0;
    // Bottom margin given to each child.
    float VerticalCap = 3;
};
