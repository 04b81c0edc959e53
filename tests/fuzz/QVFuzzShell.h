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

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QSet>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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
// (gone, replaced, a part of its own changed by a command, a row break counted
// in its flow) is made again.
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
        // What the showing posted runs now, not in the next input.
        QApplication::processEvents();
        QDir fehler(QVFile_ErrorPfad());
        for (const QString &n : fehler.entryList(QDir::Files))
            fehler.remove(n);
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
            m_oc->Window(m_oc->Fenster_Index(QStringLiteral("W"))) != m_w ||
            m_w->ContentFlow()->GrpLfd() != 0)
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
    QString erst = lauf();
    QApplication::processEvents();
    if (vergleichen) {
        erst += QLatin1Char('\n') + f.Abbild();
        f.Bereit(true);
        QString dann = lauf();
        QApplication::processEvents();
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
