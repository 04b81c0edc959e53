/*
 * Sends pointer moves, wheel notches and window resizes to the X server, so tests get them back as
 * events from outside the program. Each function answers false when there is no X11 display.
 */
#include "QVX11Eingabe.h"

#include "QVTestWait.h"

#include <QGuiApplication>
#include <QWidget>

// The X headers come last: their macros (None, Bool, Status) clash with others.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

Display *display()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

} // namespace

bool QVX11_ZeigerNach(const QPoint &global)
{
    Display *d = display();
    if (!d)
        return false;
    // Screen -1 means the one the pointer is on; the last argument is a delay, and CurrentTime is
    // 0.
    XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
    // Xlib buffers requests, so they are flushed before the wait for their effect.
    XFlush(d);
    QVTest_Pump(80);
    return true;
}

bool QVX11_Rad(int notches)
{
    Display *d = display();
    if (!d)
        return false;
    // Buttons 4 and 5 are the wheel's notches up and down.
    const unsigned int knopf = notches > 0 ? 4 : 5;
    // 3 gives three press and release pairs of button 4, -2 two of button 5; 0 sends nothing and
    // still answers true.
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        XTestFakeButtonEvent(d, knopf, True, CurrentTime);
        XFlush(d);
        QVTest_Pump(40);
        XTestFakeButtonEvent(d, knopf, False, CurrentTime);
        XFlush(d);
        QVTest_Pump(60);
    }
    return true;
}

bool QVX11_FensterGroesse(QWidget *w, const QSize &groesse)
{
    Display *d = display();
    if (!d || !w)
        return false;
    XResizeWindow(d, static_cast<Window>(w->window()->winId()), unsigned(groesse.width()),
                  unsigned(groesse.height()));
    // Only sends the request; the caller has to wait for the new size.
    XFlush(d);
    return true;
}
