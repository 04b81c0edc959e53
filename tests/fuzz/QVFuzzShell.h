#pragma once

// The shell as a fuzz target sees it: an offscreen application with the task
// layer, an 800 x 600 main form with the navigation bar, and the object manager.
#include "UQV.Controls.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Navi.Top.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>

inline CQVObjCtrl *qvFuzz_ShellEinrichten(char *name)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit the widgets would outlive the toolkit's static data.
    new QApplication(argc, argv);
    QVTask_Startup();
    QU_Startup();
    auto *form = new QWidget;
    form->resize(800, 600);
    QU_Hauptform_Set(form);
    QVMainMenue_Startup();
    new CQVNaviTop();
    return new CQVObjCtrl();
}
