#pragma once

#include <QPointF>

class QWindow;

// The window whose screen and size the screen functions describe: the main
// form's window, set by the start-up sequence. Read and set on the main thread.
void QVScreen_SetScreenInfoForm(QWindow *form);
QWindow *QVScreen_ScreenInfoForm();

// Each answers zero values while no form is set.
QPointF QVScreen_GetScreenSize();   // inches
float QVScreen_GetScreenDPI();      // pixels per inch
QPointF QVScreen_GetScreenPixels(); // physical pixels, whole numbers
QPointF QVScreen_GetClientSize();   // logical units
QPointF QVScreen_GetFormPixels();   // client size in physical pixels, not rounded
