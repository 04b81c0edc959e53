#include "UQV.Controls.Vars.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_namenMutex;
RQVFenster_Namen g_namen;

std::atomic<bool> g_vkbSichtbar{false};
std::atomic<float> g_vkbHoehe{0};
std::atomic<float> g_formBreite{0};
std::atomic<float> g_fensterHoehe{0};
std::atomic<float> g_fensterOben{0};
std::atomic<int> g_proZeile{0};
std::atomic<float> g_stdBreite{0};

} // namespace

QString QVFenster_Vorher()
{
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

bool QVVKB_Sichtbar()
{
    return g_vkbSichtbar.load();
}
void QVVKB_Sichtbar_Set(bool value)
{
    g_vkbSichtbar.store(value);
}
float QVVKB_Hoehe()
{
    return g_vkbHoehe.load();
}
void QVVKB_Hoehe_Set(float value)
{
    g_vkbHoehe.store(value);
}
float QVForm_Breite()
{
    return g_formBreite.load();
}
void QVForm_Breite_Set(float value)
{
    g_formBreite.store(value);
}
float QVFenster_Hoehe()
{
    return g_fensterHoehe.load();
}
void QVFenster_Hoehe_Set(float value)
{
    g_fensterHoehe.store(value);
}
float QVFenster_Oben()
{
    return g_fensterOben.load();
}
void QVFenster_Oben_Set(float value)
{
    g_fensterOben.store(value);
}
int QVCtrl_ProZeile()
{
    return g_proZeile.load();
}
void QVCtrl_ProZeile_Set(int value)
{
    g_proZeile.store(value);
}
float QVCtrl_StdBreite()
{
    return g_stdBreite.load();
}
void QVCtrl_StdBreite_Set(float value)
{
    g_stdBreite.store(value);
}

void QVCtrlVars_Shutdown()
{
    QVFenster_Namen_Set(QString(), QString());
}
