#pragma once

// The main form of the shell benchmarks: the object manager and its window W,
// commands run from a worker while the main thread runs its event loop, and
// the process's time and memory around them.
#include "UQV.Controls.h"
#include "QVPingTestUhr.h"
#include "QVProzessMessung.h"
#include "QVTcpTestUmgebung.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.h"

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

// The session of the change benchmarks: logged in at the fake server of env, on
// the test clock, without reconnect; null when the login failed.
inline std::unique_ptr<CTCP_morvat_Client> qvBench_Sitzung(const QVTcpTestUmgebung &env)
{
    QVPing_SetOberflaeche(nullptr, nullptr, nullptr);
    QVTCP_morvat_SetPingUhr(std::make_shared<QVPingTestUhr>());
    RQVTCP_morvat_Konfig k;
    k.ports = env.ports;
    k.transport = env.konfig;
    RQVTCP_morvat_Hooks h;
    QVTCP_morvat_SessionHooks(h);
    h.tryReconnect = nullptr;
    k.hooks = h;
    auto c = std::make_unique<CTCP_morvat_Client>(k);
    if (c->TCPClientConnect() != QLatin1String("OK"))
        return nullptr;
    QVTCP_SetCtrl(c.get());
    return c;
}

// W shown, with the control W_bt whose changes the change benchmarks report.
inline CQVFrame *qvBench_WMitBt(ShellForm &sf)
{
    sf.oc->TCPFunctions(QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")});
    auto *bt = new CQVFrame();
    bt->SetName(QStringLiteral("W_bt"));
    sf.w->QV_AddChild(bt);
    return bt;
}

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
