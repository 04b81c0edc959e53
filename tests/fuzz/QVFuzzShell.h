#pragma once

// The shell as a fuzz target sees it: an offscreen application with the task
// layer, an 800 x 600 main form with the navigation bar, and the object manager;
// the server's commands come from a protocol thread, as the session's do.
#include "QVFuzzArbeitsordner.h"
#include "UQV.Controls.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Navi.Top.h"
#include "UQV.Utils.FMX.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimerEvent>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

// The core library's hooks on every object made and destroyed, which it exports
// for debugging tools: [3] is called when an object is made, [4] when it goes.
extern quintptr qtHookData[];

// The delayed work an input starts (the toolkit's single-shot timers: a
// window's repaint after it is shown, a late step of a key, a style saved a
// moment later) runs before the input ends, in the order it is due, as if its
// time had passed. What it does then belongs to the input that caused it, and
// no timer is left holding memory until some later input fires it, which the
// fuzzer would take for a leak of each input that leaves one. The objects made
// while an input runs are known from the hooks, in a table that allocates
// nothing.
class QVFuzzUhr {
public:
    static void Einrichten()
    {
        // [0] the hooks' version, [1] how many there are.
        if (qtHookData[0] < 1 || qtHookData[1] < 5 || qtHookData[3] || qtHookData[4])
            return;
        qtHookData[3] = reinterpret_cast<quintptr>(&gemacht);
        qtHookData[4] = reinterpret_cast<quintptr>(&weg);
    }

    // A new input: the objects of those before are no longer its own.
    static void Beginnen()
    {
        sperren();
        for (int i = 0; i < s_anzLog; ++i)
            s_tab[s_log[i]] = nullptr;
        s_anzLog = 0;
        entsperren();
    }

    // Fires the input's single-shot timers one by one, the first due first,
    // each followed by what it posted; a timer that arms itself again stops
    // after a bound.
    static void Vorspulen()
    {
        QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance();
        if (!d)
            return;
        for (int n = 0; n < 64; ++n) {
            std::vector<QObject *> lebend;
            sperren();
            for (int i = 0; i < s_anzLog; ++i)
                if (QObject *o = s_tab[s_log[i]]; o && o != grab())
                    lebend.push_back(o);
            entsperren();
            QObject *erster = nullptr;
            int id = 0;
            int rest = 0;
            for (QObject *o : lebend) {
                // An earlier timer's work may have removed it.
                if (!enthalten(o) || o->thread() != QThread::currentThread() ||
                    qstrcmp(o->metaObject()->className(), "QSingleShotTimer") != 0)
                    continue;
                for (const QAbstractEventDispatcher::TimerInfo &t : d->registeredTimers(o)) {
                    const int r = d->remainingTime(t.timerId);
                    if (!erster || r < rest) {
                        erster = o;
                        id = t.timerId;
                        rest = r;
                    }
                }
            }
            if (!erster)
                return;
            // What the event loop sends when the time has come.
            QTimerEvent e(id);
            QCoreApplication::sendEvent(erster, &e);
            QApplication::processEvents();
        }
    }

private:
    static constexpr int kGroesse = 1 << 16;
    static constexpr int kLog = kGroesse / 2;

    static QObject *grab() { return reinterpret_cast<QObject *>(quintptr(1)); }
    static int stelle(const QObject *o) { return int((quintptr(o) >> 4) * 0x9E3779B97F4A7C15ull >> 48); }
    static void sperren()
    {
        while (s_sperre.test_and_set(std::memory_order_acquire)) {
        }
    }
    static void entsperren() { s_sperre.clear(std::memory_order_release); }

    static void gemacht(QObject *o)
    {
        sperren();
        if (s_anzLog < kLog) {
            int i = stelle(o);
            while (s_tab[i] && s_tab[i] != grab())
                i = (i + 1) & (kGroesse - 1);
            if (!s_tab[i])
                s_log[s_anzLog++] = i;
            s_tab[i] = o;
        }
        entsperren();
    }
    static void weg(QObject *o)
    {
        sperren();
        for (int i = stelle(o); s_tab[i]; i = (i + 1) & (kGroesse - 1))
            if (s_tab[i] == o) {
                s_tab[i] = grab();
                break;
            }
        entsperren();
    }
    static bool enthalten(const QObject *o)
    {
        sperren();
        bool ja = false;
        for (int i = stelle(o); s_tab[i]; i = (i + 1) & (kGroesse - 1))
            if (s_tab[i] == o) {
                ja = true;
                break;
            }
        entsperren();
        return ja;
    }

    static inline QObject *s_tab[kGroesse] = {};
    static inline int s_log[kLog] = {};
    static inline int s_anzLog = 0;
    static inline std::atomic_flag s_sperre = ATOMIC_FLAG_INIT;
};

inline CQVObjCtrl *qvFuzz_ShellEinrichten(char *name)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit the widgets would outlive the toolkit's static data.
    new QApplication(argc, argv);
    QVFuzzUhr::Einrichten();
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
            QMetaObject::invokeMethod(
                schleife, [schleife] { schleife->quit(); }, Qt::QueuedConnection);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::function<void()> m_auftrag;
    QEventLoop *m_schleife = nullptr;
};

// The window W that every input starts on, shown, empty and the only window,
// so that an input's cost does not grow with the ones before it. Making a
// window costs far more than most inputs (its scroll box, bars and buttons),
// so W is made once and emptied between inputs: what an input added below W's
// own parts is freed the way the manager frees a window's parts, the other
// windows go the way a session end removes them, and W's public state is set
// back to what a new window has. A W whose state the harness cannot set back
// (gone, replaced, a part of its own changed by a command) is made again.
class QVFuzzFenster {
public:
    explicit QVFuzzFenster(CQVObjCtrl *oc) : m_oc(oc) { Bereit(); }

    // W ready for the next input; neu: made again whatever state it has. The
    // crash files of the last input are cleared.
    void Bereit(bool neu = false)
    {
        if (neu || !leeren()) {
            erstellen();
            m_oc->TCPFunctions(QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")});
            // What the first showing makes belongs to W as well.
            teileMerken();
        } else {
            // The steps of the showing command without its repaint 100 ms later,
            // whose task would outlive the input; a comparison with a new W
            // shown by the command proves them alike.
            m_oc->OC_ResetQueue();
            m_oc->Window_Hide();
            m_oc->Navi_Update();
            m_oc->SetActiveWindow(m_w);
            if (m_w->IsUpdating())
                m_w->EndUpdate();
            m_oc->Window_Show();
        }
        // What the showing posted or timed runs now, not in the next input.
        QApplication::processEvents();
        QVFuzzUhr::Vorspulen();
        crashDateienLoeschen();
    }

    // What an input left, for comparing two runs of it: the windows, the
    // active one, the focus, and every widget below each window with its kind,
    // name, place and visibility.
    QString Abbild() const
    {
        QString a;
        for (int i = 0; i < m_oc->Window_Anz(); ++i)
            if (QV_Fenster *w = m_oc->Window(i))
                baum(w, 0, a);
        a += QStringLiteral("aktiv=") + m_oc->GetActiveWindowName();
        if (QWidget *f = QApplication::focusWidget())
            a += QStringLiteral(" fokus=") + f->objectName();
        return a;
    }

private:
    static void baum(QWidget *w, int tiefe, QString &a)
    {
        const QRect g = w->geometry();
        a += QString(tiefe, QLatin1Char(' ')) + QString::fromLatin1(w->metaObject()->className()) +
             QLatin1Char(' ') + w->objectName() +
             QStringLiteral(" %1,%2 %3x%4 %5\n")
                 .arg(g.x())
                 .arg(g.y())
                 .arg(g.width())
                 .arg(g.height())
                 .arg(w->isVisible() ? 1 : 0);
        for (QObject *o : w->children())
            if (o->isWidgetType())
                baum(static_cast<QWidget *>(o), tiefe + 1, a);
    }

    // The error folder as a new session finds it: without the crash files an
    // input wrote. The folder stays open and is read again from its start,
    // which allocates nothing: a listing per input cost more than many inputs.
    static void crashDateienLoeschen()
    {
        static DIR *d = opendir(QFile::encodeName(QVFile_ErrorPfad()).constData());
        if (!d)
            return;
        rewinddir(d);
        while (const dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlinkat(dirfd(d), e->d_name, 0);
    }

    void erstellen()
    {
        m_oc->Reset();
        m_oc->TCPFunctions(QStringLiteral("FENSTER_ERSTELLEN"),
                           {QStringLiteral("W"), QStringLiteral("W"), QString()});
        m_w = m_oc->Window(0);
        m_zoom = m_w->FZoom;
        m_regeln = m_w->ContentFlow()->FlowLayout()->Regeln;
    }

    void teileMerken()
    {
        m_teile = {m_w.data()};
        m_teilListe = {m_w.data()};
        for (QObject *o : m_w->findChildren<QObject *>()) {
            m_teile.insert(o);
            m_teilListe.emplace_back(o);
        }
    }

    // W emptied as new; false when its state cannot be set back.
    bool leeren()
    {
        if (!m_w || m_oc->Fenster_Index(QStringLiteral("W")) == -1 ||
            m_oc->Window(m_oc->Fenster_Index(QStringLiteral("W"))) != m_w)
            return false;
        // Every part alive, so that no new object can have the address of one gone.
        for (const QPointer<QObject> &p : m_teilListe)
            if (!p)
                return false;
        // A command that reached one of W's own parts by its name left it as it wanted.
        for (const QPointer<QWidget> &p : std::as_const(m_w->NamenIndex))
            if (p && m_teile.contains(p.data()))
                return false;
        m_oc->OC_ResetQueue();
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        QU_VKB_Hide();
        for (int i = m_oc->Window_Anz() - 1; i >= 0; --i)
            if (m_oc->Window(i) != m_w)
                m_oc->Fenster_Loeschen(i);
        m_oc->Window_Hide();
        // What an input added below W's own parts, outermost first; anything else new is state.
        QList<QWidget *> weg;
        for (QObject *o : m_w->findChildren<QObject *>()) {
            if (m_teile.contains(o) || !m_teile.contains(o->parent()))
                continue;
            if (!o->isWidgetType())
                return false;
            weg << static_cast<QWidget *>(o);
        }
        for (QWidget *w : weg)
            QU_Ctrl_Freigeben(w);
        m_w->NamenIndex.clear();
        m_w->TabOrder = 5;
        m_w->FLastViewPos = 0;
        m_w->LastCtrlFocus = nullptr;
        m_w->FZoom = m_zoom;
        CQVContentFlow *flow = m_w->ContentFlow();
        // The input's row breaks went with its widgets.
        if (!flow->GrpLfd_Zuruecksetzen())
            return false;
        flow->ContentFlow_Set(nullptr);
        flow->AnzCtrlsProZeile = 0;
        flow->FlowLayout()->Regeln = m_regeln;
        if (!m_w->IsUpdating())
            m_w->BeginUpdate();
        // The empty flow is measured anew when W is shown, as a new one is.
        flow->QV_NeedResize();
        if (QWidget *f = QU_Hauptform())
            f->setWindowTitle(QStringLiteral("quelvix"));
        return true;
    }

    CQVObjCtrl *m_oc;
    QPointer<QV_Fenster> m_w;
    // W's own parts once shown, the window included.
    QSet<const QObject *> m_teile;
    std::vector<QPointer<QObject>> m_teilListe;
    RQVCtrl_Zoom m_zoom;
    RQVFlowRegeln m_regeln;
};

// One input on W, which f has ready: lauf runs its commands and answers what
// they answered. Every 64th input, and every input with QV_FUZZ_VERGLEICH=1 in
// the environment, runs twice, on W as the inputs before left it and on a W
// made anew, and the process aborts when the two runs leave different windows
// or answers: emptying W must keep nothing of an earlier input.
inline void qvFuzz_Eingabe(QVFuzzFenster &f, const std::function<QString()> &lauf)
{
    static const bool immer = qEnvironmentVariableIntValue("QV_FUZZ_VERGLEICH") == 1;
    static unsigned zaehler = 0;
    const bool vergleichen = immer || zaehler++ % 64 == 0;
    QVFuzzUhr::Beginnen();
    QString erst = lauf();
    QApplication::processEvents();
    QVFuzzUhr::Vorspulen();
    if (vergleichen) {
        erst += QLatin1Char('\n') + f.Abbild();
        f.Bereit(true);
        QString dann = lauf();
        QApplication::processEvents();
        QVFuzzUhr::Vorspulen();
        dann += QLatin1Char('\n') + f.Abbild();
        if (erst != dann) {
            std::fprintf(stderr, "== on the emptied window:\n%s\n== on a new window:\n%s\n", qPrintable(erst),
                         qPrintable(dann));
            std::abort();
        }
    }
    // Emptied within the input, so that what the input made is freed while it
    // runs: after an input that ends with more allocations than frees the
    // fuzzer runs it again and checks the whole heap for leaks.
    f.Bereit();
}
