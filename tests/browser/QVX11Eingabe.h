#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// Input as the X server delivers it from a real device (XTest): the pointer
// moves to a place on the screen, a wheel notch goes by with press and release
// apart. Only on the X11 platform; answers false elsewhere.
bool QVX11_ZeigerNach(const QPoint &global);
// notches > 0: away from the user (up), < 0: towards the user (down).
bool QVX11_Rad(int notches);
// The window system gives the top-level window of w the size (as a person's
// drag of its frame ends); answers false off the X11 platform.
bool QVX11_FensterGroesse(QWidget *w, const QSize &groesse);
