#pragma once

#include "QVDemoServer.h"
#include "UQV.Controls.Content.Browser.h"
#include "UQV.Controls.h"
#include "UQV.Main.h"
#include "UQV.Tcp.morvat.Befehle.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

// The program's main form in a temporary data home whose working folder the demo
// server wrote: the client connects, verifies the demo's certificate and logs in
// as the program does. The application's end is counted instead of done.
struct QVDemoForm {
    QTemporaryDir tmp;
    QByteArray altesXdg = qgetenv("XDG_DATA_HOME");
    std::unique_ptr<QVDemoServer> demo;
    std::unique_ptr<TMain> m;
    std::atomic<int> beendet{0};

    // arbeitsordner: makes the working folder under the data home and answers it.
    explicit QVDemoForm(const std::function<QString(const QString &root)> &arbeitsordner)
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
        demo = std::make_unique<QVDemoServer>(arbeitsordner(tmp.path()));
    }
    ~QVDemoForm()
    {
        m.reset();
        demo.reset();
        if (altesXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", altesXdg);
    }
    QVDemoForm(const QVDemoForm &) = delete;
    QVDemoForm &operator=(const QVDemoForm &) = delete;

    // Creates and shows the form with the program's session, file-function and HTML bindings,
    // starts it and waits (at most 5 s) for the demo's window.
    bool starten(const std::function<void(RQVTCP_morvat_Hooks &)> &anpassen = {})
    {
        QVTCP_morvat_SessionModuleAnbinden();
        QVFunctions_RegisterFileSystem();
        QVTCP_morvat_BefehleRegistrieren();
        QVContentBrowser_Anbinden();
        RQVTCP_morvat_Hooks hooks = QVTCP_morvat_RegistrierteHooks();
        QVTCP_morvat_SessionHooks(hooks);
        if (anpassen)
            anpassen(hooks);
        QVBox_Startup();
        RQVMain_Optionen o;
        o.vollbild = false;
        o.nachlaufMs = 0;
        o.anwendungBeenden = [this] { ++beendet; };
        o.tcpKonfig.hooks = hooks;
        // The demo's answer is complete at once: no need to wait for more.
        o.tcpKonfig.transport.zeiten.clusterStilleMs = 20;
        m = std::make_unique<TMain>(o);
        m->resize(1024, 768);
        m->show();
        m->Main_Activate();
        return warte([] { return fensterAktiv(); }, 5000);
    }

    static bool fensterAktiv()
    {
        QV_Fenster *w = QVObjCtrl ? QVObjCtrl->GetActiveWindow() : nullptr;
        return w && w->objectName() == QVDemo_Fenster && w->isVisible();
    }

    static bool warte(const std::function<bool()> &bedingung, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!bedingung()) {
            if (t.elapsed() > ms)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
};
