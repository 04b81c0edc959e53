#pragma once

// The main form of the shell benchmarks: the object manager and its window W,
// commands run from a worker while the main thread runs its event loop, and
// the process's time and memory around them.
#include "UQV.Controls.h"
#include "QVProzessMessung.h"
#include "UQV.Navi.Menue.Def.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <ctime>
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

inline double qvBench_Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline double qvBench_Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
