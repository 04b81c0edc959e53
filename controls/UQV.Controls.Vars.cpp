/*
 * Holds values shared by the whole process, readable and writable from any thread. The two window
 * names sit together under one mutex, since a string cannot be atomic and the pair has to change
 * in one step. The flag and the numbers are separate atomics, each with a getter and a setter made
 * by one macro.
 */
#include "UQV.Controls.Vars.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_namenMutex;
RQVFenster_Namen g_namen;

// Each value is atomic by itself only: a reader taking two of them may see one from before and one
// from after an update.
std::atomic<bool> g_vkbSichtbar{false};
std::atomic<float> g_vkbHoehe{0};
std::atomic<float> g_formBreite{0};
std::atomic<float> g_fensterHoehe{0};
std::atomic<float> g_fensterOben{0};
std::atomic<int> g_proZeile{0};
std::atomic<float> g_stdBreite{0};

} // namespace

#define QV_ATOMIC_ACCESSORS(Type, Name, Var)                                                                 \
    Type Name()                                                                                              \
    {                                                                                                        \
        return Var.load();                                                                                   \
    }                                                                                                        \
    void Name##_Set(Type value)                                                                              \
    {                                                                                                        \
        Var.store(value);                                                                                    \
    }

QString QVFenster_Vorher()
{
    // The copy is made before the lock is released. Reading both names by separate calls can
    // straddle a change; QVFenster_Namen returns them as a matching pair.
    std::lock_guard<std::mutex> lock(g_namenMutex);
    return g_namen.Vorher;
}

QString QVFenster_Aktuell()
{
    std::lock_guard<std::mutex> lock(g_namenMutex);
    return g_namen.Aktuell;
}

void QVFenster_Namen_Set(const QString &vorher, const QString &aktuell)
{
    std::lock_guard<std::mutex> lock(g_namenMutex);
    g_namen.Vorher = vorher;
    g_namen.Aktuell = aktuell;
}

RQVFenster_Namen QVFenster_Namen()
{
    std::lock_guard<std::mutex> lock(g_namenMutex);
    return g_namen;
}

QV_ATOMIC_ACCESSORS(bool, QVVKB_Sichtbar, g_vkbSichtbar)
QV_ATOMIC_ACCESSORS(float, QVVKB_Hoehe, g_vkbHoehe)
QV_ATOMIC_ACCESSORS(float, QVForm_Breite, g_formBreite)
QV_ATOMIC_ACCESSORS(float, QVFenster_Hoehe, g_fensterHoehe)
QV_ATOMIC_ACCESSORS(float, QVFenster_Oben, g_fensterOben)
QV_ATOMIC_ACCESSORS(int, QVCtrl_ProZeile, g_proZeile)
QV_ATOMIC_ACCESSORS(float, QVCtrl_StdBreite, g_stdBreite)

void QVCtrlVars_Shutdown()
{
    // Leaves the atomics as they are. Afterwards the active name is empty, not "-".
    QVFenster_Namen_Set(QString(), QString());
}
