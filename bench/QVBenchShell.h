#pragma once

// The main form of the shell benchmarks: the object manager and its window W.
#include "UQV.Controls.h"
#include "UQV.Navi.Menue.Def.h"

#include <QWidget>

#include <memory>

// A main form with the object manager and its window W (the manager goes first).
struct ShellForm {
    QWidget form;
    std::unique_ptr<CQVObjCtrl> oc;
    QV_Fenster *w = nullptr;
    ShellForm()
    {
        form.resize(1024, 768);
        QU_Hauptform_Set(&form);
        QVMainMenue_Startup();
        oc = std::make_unique<CQVObjCtrl>();
        oc->TCPFunctions(QStringLiteral("FENSTER_ERSTELLEN"),
                         {QStringLiteral("W"), QStringLiteral("W"), QString()});
        w = oc->Window(0);
    }
    ~ShellForm()
    {
        oc.reset();
        QVMainMenue_Shutdown();
        QU_Hauptform_Set(nullptr);
    }
};
