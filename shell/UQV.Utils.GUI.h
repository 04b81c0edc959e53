#pragma once

#include "UQV.Utils.FMX.h"

#include <QString>
#include <QWidget>

// May the user still operate ctrl: it exists and, with check_window, it belongs
// to the window the user looks at (is that window, lies inside it, or is the
// back or menu button of the navigation bar while a window is shown). Without
// an object manager the window is not checked. Main thread.
bool QVGUI_CtrlVerwendbar(const QObject *ctrl, bool check_window);

// The control of that component name inside the active window; none for a name
// that is not of the active window.
QWidget *QVGUI_FindeCtrl(const QString &name);

class CQGUI_Helper {
public:
    // From any part of an element to the element (a T, or the T a part carries
    // as its tag object); with check_window only while the element is usable.
    template <class T> static T *GetOwnerCtrl(QObject *obj, bool check_window)
    {
        T *c = QVFMXHelper.FindCtrlOfType<T>(obj);
        if (c && check_window && !QVGUI_CtrlVerwendbar(c, true))
            return nullptr;
        return c;
    }
};
