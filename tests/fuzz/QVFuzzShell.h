#pragma once

// The shell as a fuzz target sees it: an offscreen application with the task
// layer, an 800 x 600 main form with the navigation bar, and the object manager;
// the server's commands come from a protocol thread, as the session's do.
#include "QVFuzzArbeitsordner.h"
#include "UQV.Controls.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Navi.Top.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

inline CQVObjCtrl *qvFuzz_ShellEinrichten(char *name)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit the widgets would outlive the toolkit's static data.
    new QApplication(argc, argv);
    // The crash files of the factory's error reports go to a folder of the run's own.
    qvFuzz_Home();
    QVTask_Startup();
    QU_Startup();
    auto *form = new QWidget;
    form->resize(800, 600);
    QU_Hauptform_Set(form);
    QVMainMenue_Startup();
    new CQVNaviTop();
    return new CQVObjCtrl();
}

// The protocol task of a fuzz target: one thread that runs the commands it is
// given while the main thread runs its event loop, which serves the commands'
// hand-overs as the program's does. It lives as long as the process.
class QVFuzzProtokoll {
public:
    static QVFuzzProtokoll &Instanz()
    {
        static QVFuzzProtokoll *p = new QVFuzzProtokoll;
        return *p;
    }

    // Runs befehl on the protocol thread; returns when it is done. A command that
    // raises ends there, as the dispatcher answers it.
    void Ausfuehren(std::function<void()> befehl)
    {
        QEventLoop schleife;
        {
            std::lock_guard g(m_lock);
            m_schleife = &schleife;
            m_auftrag = std::move(befehl);
        }
        m_cv.notify_one();
        schleife.exec();
    }

private:
    QVFuzzProtokoll()
    {
        std::thread([this] { lauf(); }).detach();
    }
    void lauf()
    {
        for (;;) {
            std::function<void()> auftrag;
            QEventLoop *schleife = nullptr;
            {
                std::unique_lock g(m_lock);
                m_cv.wait(g, [this] { return bool(m_auftrag); });
                auftrag = std::move(m_auftrag);
                m_auftrag = nullptr;
                schleife = m_schleife;
            }
            try {
                auftrag();
            } catch (const std::exception &) {
            }
            // The main thread's loop ends once this arrives, after every hand-over before it.
            QMetaObject::invokeMethod(schleife, [schleife] { schleife->quit(); }, Qt::QueuedConnection);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::function<void()> m_auftrag;
    QEventLoop *m_schleife = nullptr;
};

// Every input starts on a new, shown window W, so that an input's cost does not
// grow with the ones before it; the crash files of the last input are cleared.
inline void qvFuzz_NeuesFenster(CQVObjCtrl *oc)
{
    oc->Reset();
    oc->TCPFunctions(QStringLiteral("FENSTER_ERSTELLEN"), {QStringLiteral("W"), QStringLiteral("W"), QString()});
    oc->TCPFunctions(QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")});
    QDir fehler(QVFile_ErrorPfad());
    for (const QString &n : fehler.entryList(QDir::Files))
        fehler.remove(n);
}
