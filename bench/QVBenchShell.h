#pragma once

// The main form of the shell benchmarks: the object manager and its window W,
// commands run from a worker while the main thread runs its event loop, and
// the process's time and memory around them.
#include "UQV.Controls.h"
#include "UQV.Navi.Menue.Def.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>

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

// A command from a worker, as the protocol task gives it. The main thread runs
// its event loop meanwhile, as the program's does: it serves the hand-overs and
// every posted event, and sleeps while nothing comes.
inline QString qvBench_VomWorker(CQVObjCtrl &oc, const QString &name, const QStringList &p)
{
    QString antwort;
    QEventLoop loop;
    std::thread t([&] {
        antwort = oc.TCPFunctions(name, p);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    t.join();
    return antwort;
}

// What is posted runs (the apply steps before the next paint), then the form is
// painted whole, as a window that has just been shown.
inline void qvBench_Malen(QWidget &form)
{
    QCoreApplication::processEvents();
    form.repaint();
}

// The process's processor time in ms (all threads).
inline double qvBench_CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double qvBench_Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// One line of /proc/self/status in MB ("VmRSS", "VmHWM").
inline double qvBench_StatusMB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray k = QByteArray(key) + ':';
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(k))
            return l.mid(k.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The memory a piece of work adds at its peak: the peak is set back to the
// resident size first (the kernel's "5" to clear_refs).
struct QVBenchSpeicher {
    double vorher = 0;
    QVBenchSpeicher()
    {
        // What was freed before goes back to the system, so that the peak counts
        // what this work takes, not what it reuses.
        malloc_trim(0);
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("5");
        vorher = qvBench_StatusMB("VmRSS");
    }
    double ZugelegtMB() const { return qvBench_StatusMB("VmHWM") - vorher; }
};

inline double qvBench_Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
