// The change queue of the object manager: every user change becomes an event
// with its place in the queue; the events are sent one after another, each in
// a task of its own, in the order they happened.
#include "UQV.Controls.h"

#include "UQV.Boxes.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.h"
#include "UQV.Utils.GUI.h"
#include "UQV.Utils.Task.h"

#include <QApplication>
#include <QGuiApplication>

#include <chrono>
#include <thread>

namespace {

const QString kOC = QStringLiteral("OC");
const QString kOrigin = QStringLiteral("CQVObjCtrl.Ctrl_SendOnChangeEvent");
// Limits the numbers given out in one queue, not the events still waiting. After five accepted
// events a sixth is refused even when four have finished; numbering starts again only when the
// count is back at 0.
constexpr int kMaxProQueue = 5;
constexpr int kMaxIdx = 100000;
constexpr int kZugPruefenMs = 100;
constexpr int kDruckPruefenMs = 10;

void log(const QString &text)
{
    QVDebug_Log(kOC, kOrigin, text);
}

QString ctrlText(const QWidget *c)
{
    if (!c)
        return QStringLiteral("- (-)");
    return c->objectName() + QStringLiteral(" (") + QString::fromLatin1(c->metaObject()->className()) +
           QLatin1Char(')');
}

QString verarbeitung()
{
    return QVSprache_Text(QStringLiteral("VERARBEITUNG"));
}

void fokusWeg()
{
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
}

} // namespace

// A callback that is set replaces the real mouse state. Otherwise a grabbed mouse counts as held,
// even with no button down.
bool CQVObjCtrl::druckGehalten() const
{
    if (DruckGehalten)
        return DruckGehalten();
    return QWidget::mouseGrabber() != nullptr || QGuiApplication::mouseButtons() != Qt::NoButton;
}

// Copies the queue's position into the shared waiting state, because the waiting tasks test it
// outside the main thread and must not read the queue fields there. To be called after those
// fields have changed, or the tasks wake to the old position.
void CQVObjCtrl::weckeWartende(bool reset)
{
    {
        std::lock_guard g(m_wecker->lock);
        ++m_wecker->stand;
        if (reset)
            ++m_wecker->resets;
        m_wecker->fertigIdx = OCE_Idx;
        m_wecker->fertigLfd = OCE_Last_OC.Lfd;
    }
    m_wecker->cv.notify_all();
}

// The event is checked and numbered in one main-thread step, which fixes its place in the queue;
// its task starts only when it was accepted. Without a shown window the change is dropped.
void CQVObjCtrl::Ctrl_SendOnChangeEvent(QWidget *oc_ctrl, const QString &oc_data)
{
    CObj_OC_Event event;
    bool ok = false;
    const std::weak_ptr<Wecker> w = m_wecker;
    QVTask_SyncToMain(
        QStringLiteral("Ctrl_SendOnChangeEvent|CQVObjCtrl.OC_GetNewOC"),
        [&] {
            const auto l = w.lock();
            if (!l || !l->lebt || !Window_Aktiv)
                return;
            event.Ctrl = oc_ctrl;
            event.Daten = oc_data;
            if (oc_ctrl == Window_Aktiv)
                event.Daten =
                    QStringLiteral("FENSTER:") + Window_Aktiv->objectName() + QLatin1Char(':') + oc_data;
            ok = OC_GetNewOC(event);
        },
        nullptr, true);
    if (ok)
        OC_DoTask(event);
}

bool CQVObjCtrl::OC_GetNewOC(CObj_OC_Event &event)
{
    // The numbers are cleared first, so a refused event carries no Kennung.
    event.Idx = 0;
    event.Lfd = 0;
    event.Kennung.clear();
    if (QVMain_IsTerminating() || !QVGUI_CtrlVerwendbar(event.Ctrl, true))
        return false;
    if (event.Daten.isEmpty()) {
        log(QStringLiteral("!!! Keine OC-Daten übergeben - ") + ctrlText(event.Ctrl));
        return false;
    }
    // A new queue starts only when all accepted events have left the old one. The index wraps from
    // 100000 to 1, and clearing the last event also lifts the mark a reset has left.
    if (OCE_Count == 0) {
        ++OCE_Idx;
        if (OCE_Idx > kMaxIdx)
            OCE_Idx = 1;
        OCE_Lfd = 0;
        OCE_Last_OC = OCE_Empty_OC;
        log(QStringLiteral("*** NEW_OC_QUEUE: ") + QString::number(OCE_Idx) + QStringLiteral(" ***"));
    }
    // After a reset the old events still have to leave the count. New ones are refused until then,
    // since their numbers would continue the abandoned queue.
    if (OCE_Last_OC.Lfd == -1) {
        log(QStringLiteral("*** NO! OC_Queue have to reset first! C:") + QString::number(OCE_Count) +
            QStringLiteral(" A:") + OCE_Akt_OC.Kennung + QStringLiteral(" ***"));
        return false;
    }
    if (OCE_Lfd + 1 > kMaxProQueue) {
        log(QStringLiteral("OCQ(") + QString::number(OCE_Idx) +
            QStringLiteral(") - IGNORE (zu viele OCs): ") + ctrlText(event.Ctrl));
        return false;
    }
    ++OCE_Lfd;
    ++OCE_Count;
    event.Idx = OCE_Idx;
    event.Lfd = OCE_Lfd;
    // The second event of queue 7 becomes "7_2". A filled Kennung marks an accepted event; an
    // empty one stands for finishing in OC_SetProcOC.
    event.Kennung = QString::number(event.Idx) + QLatin1Char('_') + QString::number(event.Lfd);
    // The event belongs to the session it happened in and is never sent into a later one.
    if (CTCP_morvat_Client *c = QVTCP_Ctrl()) {
        // Held weakly, so a waiting event does not keep the session's core alive.
        event.Kern = c->Kern().weak_from_this();
        event.Generation = c->Generation();
    }
    log(QStringLiteral("OCQ(") + QString::number(event.Idx) + QStringLiteral(") - Eingang  (L:") +
        QString::number(event.Lfd) + QStringLiteral(" C:") + QString::number(OCE_Count) +
        QStringLiteral("): ") + ctrlText(event.Ctrl));
    if (event.Lfd > 3) {
        QVMain_SetStatusZusatz(verarbeitung());
        fokusWeg();
    }
    return true;
}

// Runs one event through its life: each round asks the main thread for the state of the turn, then
// sleeps, sends or gives up in the task. The task shares the waiting state, which therefore
// outlives the manager, and uses the manager's pointer only in main-thread steps after asking
// whether it still exists.
void CQVObjCtrl::OC_DoTask(const CObj_OC_Event &event)
{
    std::shared_ptr<Wecker> wk = m_wecker;
    CQVObjCtrl *self = this;
    QVTask_NeuerTask(
        QStringLiteral("CQVObjCtrl.OC_DoTask|QueueAdd"),
        [self, wk, ev = event]() mutable {
            const IQVTaskPtr task = TQVTask::CurrentTask();
            // Every main-thread step first asks whether the manager still exists.
            auto lebt = [&wk] {
                std::lock_guard g(wk->lock);
                return wk->lebt;
            };
            // Finishing can be asked for by the acknowledgement and again at the end of the task.
            // Only the first request counts; a second would take another event out of the count.
            std::atomic<bool> fertig{false};
            auto beenden = [&] {
                if (fertig.exchange(true))
                    return;
                QVTask_SyncToMain(
                    QStringLiteral("CQVObjCtrl.OC_DoTask|SetProcOC|Reset"),
                    [&] {
                        if (lebt())
                            self->ocBeenden(ev);
                    },
                    nullptr, true);
            };
            // Ende leaves without sending, Warten waits for the event before this one, Gedrueckt
            // for the mouse to be let go, and Zug means the turn is granted.
            enum class Schritt { Ende, Warten, Gedrueckt, Zug };
            // An event whose control became unusable still waits for its turn, so
            // that the events after it get theirs; it then finishes without sending.
            bool senden = true;
            QString daten;
            int idx = 0, lfd = 0;
            try {
                for (;;) {
                    if (QVMain_IsTerminating() || (task && task->GetEndFlag()))
                        break;
                    // Read before the main-thread step: a change between that step and the wait
                    // then differs from these values and is not missed.
                    quint64 stand = 0, resets = 0;
                    {
                        std::lock_guard g(wk->lock);
                        stand = wk->stand;
                        resets = wk->resets;
                    }
                    Schritt s = Schritt::Ende;
                    QVTask_SyncToMain(
                        QStringLiteral("CQVObjCtrl.OC_DoTask|SetProcOC"),
                        [&] {
                            // After a reset the event gives up here; leaving the loop still takes
                            // it out of the count.
                            if (!lebt() || self->OCE_Last_OC.Lfd == -1)
                                return;
                            if (senden && !QVGUI_CtrlVerwendbar(ev.Ctrl, true))
                                senden = false;
                            // Asked before the turn is taken, so an event does not become the
                            // active one while the mouse is held. An event that will not be sent
                            // skips this wait.
                            if (senden && self->druckGehalten()) {
                                s = Schritt::Gedrueckt;
                                return;
                            }
                            // The event passed as both current and next asks for the turn; an
                            // empty next would finish it.
                            if (!self->OC_SetProcOC(ev, ev)) {
                                s = Schritt::Warten;
                                return;
                            }
                            // What is sent is copied here, on the main thread, where the queue lives.
                            daten = self->OCE_Akt_OC.Daten;
                            idx = self->OCE_Akt_OC.Idx;
                            lfd = self->OCE_Akt_OC.Lfd;
                            s = Schritt::Zug;
                            if (senden && lfd >= 2) {
                                QVMain_SetStatusZusatz(verarbeitung());
                                fokusWeg();
                            }
                        },
                        nullptr, true);
                    if (s == Schritt::Ende)
                        break;
                    if (s == Schritt::Gedrueckt) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(kDruckPruefenMs));
                        continue;
                    }
                    if (s == Schritt::Warten) {
                        // The turn is looked at again every 100 ms, and at once when the
                        // event before this one has finished or the queue was reset.
                        std::unique_lock g(wk->lock);
                        // Example: 7_3 sleeps on when 7_1 finishes, as 1 is less than 2, and wakes
                        // when 7_2 does. A wait that merely times out is harmless, because the
                        // next round asks for the turn again.
                        wk->cv.wait_for(g, std::chrono::milliseconds(kZugPruefenMs), [&] {
                            return !wk->lebt || wk->resets != resets ||
                                   (wk->stand != stand &&
                                    (wk->fertigLfd == -1 ||
                                     (wk->fertigIdx == ev.Idx && wk->fertigLfd >= ev.Lfd - 1)));
                        });
                        continue;
                    }
                    // From here on the copy in daten is used; the event keeps only what sending
                    // and finishing need, not the control, while the send may take its time.
                    ev.Ctrl = nullptr;
                    ev.Daten.clear();
                    if (senden && !daten.isEmpty()) {
                        log(QStringLiteral("OCQ(") + QString::number(idx) + QStringLiteral(")SEND ") +
                            ev.Kennung);
                        // When the session's core is gone nothing is sent, but the event still
                        // finishes below and passes the turn on.
                        if (const auto kern = ev.Kern.lock()) {
                            CTCP_morvat_SendeVorgang v(*kern,
                                                       QStringLiteral("OC") + QVTCP_Feld + daten + QVTCP_Feld,
                                                       CTCP_morvat_Send_Typ::tstOCDaten, ev.Generation);
                            // Answered: the next event may go at once. The pause after the
                            // acknowledgement then holds no thread of its own: the
                            // acknowledgement's end runs after it apart from this task, so
                            // a burst of changes does not leave a sleeping thread per change.
                            v.quittung_gelesen = beenden;
                            v.nachlauf_abgeben = true;
                            v.Sende();
                        }
                    }
                    break;
                }
            } catch (...) {
                // The turn is passed on before the error travels further; otherwise the later
                // events would wait for this one.
                beenden();
                throw;
            }
            // Reached from every way out of the loop. After an acknowledged send it does nothing,
            // as the event has already finished.
            beenden();
        },
        nullptr, true, 0);
}

void CQVObjCtrl::ocBeenden(const CObj_OC_Event &ev)
{
    OC_SetProcOC(ev, OCE_Empty_OC);
    // Only the end of the last event in a queue of two or more clears the processing text, and
    // only while that text is still the one shown, so a message set by others stays.
    if (!QVMain_IsTerminating() && ev.Lfd >= 2 && OCE_Count == 0 &&
        QVMain_GetStatus().zusatz == verarbeitung())
        QVMain_SetStatusZusatz(QStringLiteral("*"));
}

// Has two uses: with a filled next it asks for the turn and returns true when it is granted; with
// an empty next it finishes the current event and returns false. It changes the queue fields
// without a lock, so it belongs on the main thread.
bool CQVObjCtrl::OC_SetProcOC(const CObj_OC_Event &current, const CObj_OC_Event &next)
{
    if (next.Kennung.isEmpty()) {
        // Finishing: an accepted event always leaves the count, also when it never had its turn.
        if (current.Kennung.isEmpty())
            return false;
        OCE_Count = std::max(0, OCE_Count - 1);
        // The reset mark is left in place here, so the other events of the old queue see it too.
        if (OCE_Last_OC.Lfd == -1) {
            log(QStringLiteral("--- QUEUERESET ") + current.Kennung + QStringLiteral(" ***"));
        } else if (current.Kennung == OCE_Akt_OC.Kennung) {
            // Becoming the last event is what moves the turn on: the next Lfd now fits. Only the
            // numbers are needed for that, so control and data are let go.
            OCE_Last_OC = current;
            OCE_Last_OC.Ctrl = nullptr;
            OCE_Last_OC.Daten.clear();
            log(QStringLiteral("OCQ(") + QString::number(OCE_Idx) + QStringLiteral(")---- ACTIVE ") +
                current.Kennung);
        }
        weckeWartende();
        return false;
    }
    // Keeps the order strict: Lfd 3 gets its turn only while the last finished event has Lfd 2.
    if (current.Lfd != OCE_Last_OC.Lfd + 1)
        return false;
    OCE_Akt_OC = current;
    log(QStringLiteral("OCQ(") + QString::number(OCE_Idx) + QStringLiteral(")++++ ACTIVE ") +
        current.Kennung);
    return true;
}

// Returns a copy taken on the main thread, where the queue changes. After a reset its Lfd is -1
// until a new queue starts.
CObj_OC_Event CQVObjCtrl::OC_GetLastOC()
{
    CObj_OC_Event last;
    QVTask_SyncToMain(QStringLiteral("CQVObjCtrl.OC_GetLastOC"), [&] { last = OCE_Last_OC; });
    return last;
}

// Marks the queue as abandoned instead of emptying it. Each waiting task sees the -1, ends without
// sending and lowers the count; at 0 the next change opens a new queue. An event already being
// sent is not called back.
void CQVObjCtrl::OC_ResetQueue()
{
    const std::weak_ptr<Wecker> w = m_wecker;
    QVTask_SyncToMain(QStringLiteral("CQVObjCtrl.OC_ResetQueue"), [&] {
        const auto l = w.lock();
        if (!l || !l->lebt)
            return;
        log(QStringLiteral("*** RESET_OC_QUEUE: ") + QString::number(OCE_Idx) + QStringLiteral(" ***"));
        OCE_Last_OC = OCE_Empty_OC;
        OCE_Last_OC.Lfd = -1;
        if (IQVBox *b = _QVBox_GetActive())
            b->SetBoxAntwort(TQVAntwort::Release);
        // Counting up the resets ends every wait at once, whatever number the waiting event has.
        weckeWartende(true);
    });
}
