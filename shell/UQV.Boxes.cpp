/*
 * Keeps the one slot for the active dialog box and runs boxes for worker threads. A front end such
 * as QVBox_Meldung has boxFrontEnd create the box on the main thread, waits for the answer on the
 * calling thread and then has the box removed on the main thread again. Keys, focus checks,
 * resizes and the session time reach the box through the slot, which belongs to the main thread;
 * QVTask_SyncToMain brings callers from other threads there.
 */
#include "UQV.Boxes.h"

#include "QVException.h"
#include "UQV.Boxes.Auswahl.h"
#include "UQV.Boxes.Eingabe.h"
#include "UQV.Boxes.Message.h"
#include "UQV.Controls.Interfaces.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.h"
#include "UQV.Debug.h"
#include "UQV.Utils.Task.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace {

// Main thread only. The widget pointer tells whether the box still exists: a
// box freed without releasing the slot must not be reached through it.
struct Slot {
    IQVBox *box = nullptr;
    QPointer<QWidget> obj;
};
Slot g_slot;
// Mirrors whether the slot is held, so that QVBox_Aktiv can answer on any thread without waiting;
// it has to change together with g_slot.
std::atomic<bool> g_aktiv{false};
QPointer<QWidget> g_merkFokus;
QPointer<QTimer> g_fokusTimer;

IQVBox *aktiv()
{
    // The box was freed without releasing the slot; clearing it here lets the next box claim it.
    if (g_slot.box && !g_slot.obj) {
        g_slot.box = nullptr;
        g_aktiv = false;
    }
    return g_slot.box;
}

IQVBox *sichtbar()
{
    // A held slot is not enough, as the box in it may not be showing.
    IQVBox *b = aktiv();
    return b && b->BoxIsVisible() ? b : nullptr;
}

} // namespace

bool _QVBox_SetActive(IQVBox *box, IQVBox *set_box)
{
    bool ok = false;
    QVTask_SyncToMain(QStringLiteral("_QVBox_SetActive"), [&] {
        IQVBox *p = aktiv();
        // A held slot obeys only its holder, and a free one accepts only a claim. While A holds
        // it, (B, B) answers False and changes nothing; (A, none) frees it, and then (B, B)
        // succeeds.
        ok = p ? p == box : set_box != nullptr;
        if (!ok)
            return;
        g_slot.box = set_box;
        g_slot.obj = set_box ? set_box->GetObject() : nullptr;
        g_aktiv = set_box != nullptr;
    });
    return ok;
}

IQVBox *_QVBox_GetActive()
{
    IQVBox *b = nullptr;
    QVTask_SyncToMain(QStringLiteral("_QVBox_GetActive|Sync"), [&] { b = sichtbar(); });
    return b;
}

bool QVBox_KeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    IQVBox *b = sichtbar();
    if (!b)
        return false;
    b->BoxOnKeyDown(Sender, Key, KeyChar, Shift);
    // True says that a visible box was given the key, not that it consumed it.
    return true;
}

bool QVBox_KeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    IQVBox *b = sichtbar();
    if (!b)
        return false;
    b->BoxOnKeyUp(Sender, Key, KeyChar, Shift);
    return true;
}

void QVBox_CheckFokus()
{
    QVTask_SyncToMain(QStringLiteral("QVBox_CheckFocus|Sync"), [] {
        if (!sichtbar())
            return;
        // A timer on the main thread debounces: every request re-arms it.
        if (!g_fokusTimer) {
            g_fokusTimer = new QTimer(qApp);
            g_fokusTimer->setSingleShot(true);
            g_fokusTimer->setInterval(100);
            QObject::connect(g_fokusTimer, &QTimer::timeout, [] {
                QVDebug_Guarded(QStringLiteral("QVBox_CheckFokus"), [] {
                    // Asked anew, since the box may have gone during the 100 ms.
                    if (IQVBox *b = sichtbar())
                        b->CheckFokus();
                });
            });
        }
        g_fokusTimer->start();
    });
}

bool QVBox_BringToFront()
{
    bool da = false;
    QVTask_SyncToMain(QStringLiteral("QVBox_BringToFront|Sync"), [&] {
        if (IQVBox *b = aktiv()) {
            b->BringToFront();
            da = true;
        }
    });
    return da;
}

void QVBox_CheckResize()
{
    QVTask_SyncToMain(QStringLiteral("QVBox_CheckResize"), [] {
        if (IQVBox *b = aktiv())
            if (auto *c = QVCtrl_Supports<IQVCtrl_Base>(b->GetObject()))
                c->QV_Resize(-1, -1);
    });
}

void QVBox_LogoutUpdate(const QString &timeleft)
{
    QVTask_SyncToMain(QStringLiteral("QVBox_LogoutUpdate"), [&] {
        if (IQVBox *b = aktiv())
            b->LogoutUpdate(timeleft);
    });
}

QWidget *QVBox_MerkFokus()
{
    return g_merkFokus.data();
}

void QVBox_MerkFokus_Set(QWidget *ctrl)
{
    g_merkFokus = ctrl;
}

void QVBox_Shutdown()
{
    QVTask_SyncToMain(QStringLiteral("QVBox_Shutdown"), [] {
        // Deleting the timer also empties g_fokusTimer, so a later check would create a new one.
        // The box in the slot is not freed here, only forgotten.
        delete g_fokusTimer.data();
        g_slot = {};
        g_aktiv = false;
        g_merkFokus = nullptr;
    });
}

bool QVBox_Aktiv()
{
    return g_aktiv.load();
}

namespace {

// Creates the box on the main thread, waits for its answer on this one, then
// removes and frees it. Removing must happen even when the hand-over is given up
// at task end: the box's own queue then does it.
QString boxFrontEnd(const QString &name, const std::function<CQVBox *()> &erstellen)
{
    // The wait would block the very thread that has to show the box and take the click.
    if (QVTask_IsMainThread())
        throw EQV_Exception(name + QStringLiteral(" darf nicht im Hauptthread ausgeführt werden!"));
    QString fehler;
    QPointer<CQVBox> box;
    QVTask_SyncToMain(name + QStringLiteral("|Erstellen"), [&] {
        try {
            box = erstellen();
        } catch (const EQV_Exception &e) {
            // Carried over as text and raised again on the calling thread.
            fehler = e.message();
        }
    });
    if (!fehler.isEmpty())
        throw EQV_Exception(fehler);
    // The box is touched on the main thread only, where it may be gone (its form freed).
    const auto entfernen = [box] {
        // Works on its own QPointer copy, so it does nothing when the box is already gone, even if
        // it was queued and runs after this function has returned.
        if (!box)
            return;
        box->DeleteBox();
        delete box.data();
    };
    // Stays the answer when there is no box to wait for.
    QString result = TQVAntwort::Release;
    if (CQVBox *b = box.data()) {
        try {
            result = b->WarteAufBoxAntwort_Async();
        } catch (...) {
            // The exception goes on at once; the main thread's event queue removes the box later.
            QMetaObject::invokeMethod(qApp, entfernen, Qt::QueuedConnection);
            throw;
        }
    }
    bool lief = false;
    QVTask_SyncToMain(name + QStringLiteral("|Freigeben"), [&] {
        entfernen();
        lief = true;
    });
    // lief is still false when the hand-over did not run; the queued call then removes the box,
    // which would otherwise stay behind.
    if (!lief)
        QMetaObject::invokeMethod(qApp, entfernen, Qt::QueuedConnection);
    return result;
}

// The session's questions (reconnect) as message boxes.
class QVBox_SitzungsFragen : public ITCP_morvat_Boxen {
public:
    QString Meldung(const QString &titel, const QString &text, const QString &optionen,
                    int default_button) override
    {
        // The empty image name means no icon. This waits for the user like a direct call, so the
        // session has to ask from a worker thread.
        return QVBox_Meldung(titel, text, optionen, default_button, QString());
    }
};

} // namespace

QString QVBox_Meldung(const QString &titel, const QString &text, const QString &options, int def_btn,
                      const QString &bild)
{
    return boxFrontEnd(QStringLiteral("QVBox_Meldung"),
                       [&] { return new CQVMessageBox(titel, text, options, def_btn, bild); });
}

QString QVBox_Auswahl(const QString &titel, const QString &auswahl, const QString &eintrag,
                      const QString &suche, const QString &spezial)
{
    return boxFrontEnd(QStringLiteral("QVBox_Auswahl"),
                       [&] { return new CQVAuswahlBox(titel, auswahl, eintrag, suche, spezial); });
}

QString QVBox_Eingabe(const QString &titel, const QString &text, const QString &format,
                      const QString &eingabe, const QString &prompt)
{
    return boxFrontEnd(QStringLiteral("QVBox_Eingabe"),
                       [&] { return new CQVEingabeBox(titel, text, format, eingabe, prompt); });
}

void QVBox_Startup()
{
    RQVFunc_Boxen b;
    b.Meldung = &QVBox_Meldung;
    b.Auswahl = &QVBox_Auswahl;
    b.Eingabe = &QVBox_Eingabe;
    b.Aktiv = &QVBox_Aktiv;
    QVFunc_SetBoxen(std::move(b));
    // Each run of this hook creates a new QVBox_SitzungsFragen, which holds no state of its own.
    QVTCP_morvat_HooksRegistrieren(
        [](RQVTCP_morvat_Hooks &h) { h.boxen = std::make_shared<QVBox_SitzungsFragen>(); });
    QVTask_SyncToMain(QStringLiteral("QVBox_Startup"), [] { QVBox_AuswahlPopupAnbinden(); });
}
