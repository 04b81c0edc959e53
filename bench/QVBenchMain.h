#pragma once

#include "UQV.Debug.JumpH.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <functional>

// Times our work and a reference doing the same work side by side in one
// iteration. Benchmarks that use it run with UseManualTime (the framework sees our
// time) and report "ratio": the reference's time divided by ours, so 1.0 is as
// fast as the reference and 0.67 is 1.5 times its time.
class QVBenchVergleich {
public:
    template <class F> double Referenz(F &&f) { return m_ref += zeit(f), m_last; }
    template <class F> double Unsere(F &&f) { return m_ours += zeit(f), m_last; }
    void Melden(benchmark::State &state, const char *counter = "ratio") const
    {
        if (m_ours > 0)
            state.counters[counter] = m_ref / m_ours;
    }

private:
    template <class F> double zeit(F &f)
    {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        m_last = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return m_last;
    }
    double m_ref = 0, m_ours = 0, m_last = 0;
};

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
