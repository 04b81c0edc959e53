#pragma once

#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Utils.Task.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

// The poll timer's clock in virtual time, stepped by the test: the timer task
// may run up to `grenze` steps and then waits until the test allows more (or
// its task ends). `aktionen` run on the timer thread right after the step with
// their number; the time is then `basis` + step × the step's length.
class QVPingTestUhr : public IQVPingUhr {
public:
    explicit QVPingTestUhr(double basis = 100.0) : m_basis(basis) {}

    std::atomic<qint64> ms{0};
    std::atomic<int> schritte{0};
    std::atomic<int> grenze{0};
    std::map<int, std::function<void()>> aktionen;

    double Jetzt() override { return m_basis + double(ms.load()) / 1000.0; }
    void Schlafe(int d) override
    {
        const IQVTaskPtr self = TQVTask::CurrentTask();
        while (schritte.load() >= grenze.load()) {
            if (self && self->GetEndFlag())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ms += d;
        const int n = ++schritte;
        if (const auto it = aktionen.find(n); it != aktionen.end())
            it->second();
    }

private:
    const double m_basis;
};
