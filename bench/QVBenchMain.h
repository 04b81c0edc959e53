#pragma once

#include "UQV.Debug.JumpH.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <csignal>
#include <functional>

// The entry of every benchmark program: an offscreen application, the runtime
// started as in the program, a main form that is running (so error paths behave
// as in use), then the benchmarks between the program's own set-up and clean-up.
inline int qvBenchMain(int argc, char **argv, const std::function<void()> &vorbereiten = {},
                       const std::function<void()> &aufraeumen = {})
{
    std::signal(SIGPIPE, SIG_IGN);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QVJumpH_Startup();
    QVTask_Startup();
    QU_Startup();
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    if (vorbereiten)
        vorbereiten();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (aufraeumen)
        aufraeumen();
    QVMain_ClearHooks();
    QVJumpH_Shutdown();
    return 0;
}
