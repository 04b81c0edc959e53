#include "UQV.Boxes.h"

#include "UQV.Controls.Interfaces.h"
#include "UQV.Debug.h"
#include "UQV.Utils.Task.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

// Main thread only. The widget pointer tells whether the box still exists: a
// box freed without releasing the slot must not be reached through it.
struct Slot {
    IQVBox *box = nullptr;
    QPointer<QWidget> obj;
};
Slot g_slot;
QPointer<QWidget> g_merkFokus;
QPointer<QTimer> g_fokusTimer;

IQVBox *aktiv()
{
    if (g_slot.box && !g_slot.obj) {
        g_slot.box = nullptr;
    }
    return g_slot.box;
}

IQVBox *sichtbar()
{
    IQVBox *b = aktiv();
    return b && b->BoxIsVisible() ? b : nullptr;
}

} // namespace

bool _QVBox_SetActive(IQVBox *box, IQVBox *set_box)
{
    bool ok = false;
    QVTask_SyncToMain(QStringLiteral("_QVBox_SetActive"), [&] {
        IQVBox *p = aktiv();
        ok = p ? p == box : set_box != nullptr;
        if (!ok)
            return;
        g_slot.box = set_box;
        g_slot.obj = set_box ? set_box->GetObject() : nullptr;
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
        delete g_fokusTimer.data();
        g_slot = {};
        g_merkFokus = nullptr;
    });
}
