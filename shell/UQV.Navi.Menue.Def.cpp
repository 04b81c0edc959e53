/*
 * Holds the main menu's shared state: which entries are on, two extra entry texts, the registered
 * menu, its button, its visibility and the action callback. The setters go through aendern, which
 * changes the settings and then lets settingsChanged bring menu and button into line, in one
 * main-thread step. Settings and action are guarded by g_lock, while the menu pointer, button and
 * visibility flag have no lock and belong to the main thread. Startup resets the settings and
 * hooks in QVMainMenue_Funktion, through which function calls fill the two texts; Shutdown undoes
 * both.
 */
#include "UQV.Navi.Menue.Def.h"

#include "UQV.Controls.Content.Browser.Modul.h"

#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QPointer>

#include <mutex>

namespace {

// The settings are written on the main thread, inside the step that applies
// them; the lock lets any thread read a consistent copy.
std::mutex g_lock;
RQVMainMenue_Settings g_settings;
PQVMainMenueAction g_aktion;

// Main thread only.
IQVMainMenue *g_menu = nullptr;
QPointer<QWidget> g_button;
bool g_sichtbar = false;

const QString kZeile = QString(QV_LIST_LB);
const QString kKey = QString(QV_LIST_NV);

// Builds one entry: key, kKey, icon, translated text, kZeile. For LOGOUT the icon part reads
// {*Resources*IMAGES/ICONS/IW_QV_BEENDEN_64.PNG}.
QString zeile(const QString &key, const QString &bild, const QString &sprachId)
{
    return key + kKey + QStringLiteral("{*Resources*IMAGES/ICONS/") + bild + QStringLiteral(".PNG}") +
           QVSprache_Text(sprachId) + kZeile;
}

// Main thread: the menu follows the settings.
void settingsChanged()
{
    bool on = false;
    {
        // Released before the menu is called: a menu that reads QVMainMenue_Settings while
        // refreshing would otherwise lock the same mutex twice.
        std::lock_guard g(g_lock);
        // The two extra texts do not count here: with only FavVertPkt filled, the menu stays off.
        on = g_settings.Logout || g_settings.Verteiler || g_settings.Settings;
    }
    if (!g_menu) {
        if (g_button)
            g_button->hide();
        return;
    }
    if (on) {
        if (g_button)
            g_button->show();
        g_menu->SetMasterButton(g_button);
        g_menu->RefreshMenueListe(false);
    } else {
        g_menu->SetMasterButton(nullptr);
        if (g_button)
            g_button->hide();
        g_menu->HideMenue();
    }
}

// Stores a change (when it is one) and applies the settings, in one main-thread step.
void aendern(const QString &origin, const std::function<bool(RQVMainMenue_Settings &)> &aenderung)
{
    QVTask_SyncToMain(origin, [&] {
        {
            std::lock_guard g(g_lock);
            // The change runs under g_lock, so it must not call anything that takes the lock
            // again. Stand rises only on a real difference, but settingsChanged runs either way.
            if (aenderung(g_settings))
                ++g_settings.Stand;
        }
        settingsChanged();
    });
}

template <typename T> bool setze(T &feld, const T &wert)
{
    if (feld == wert)
        return false;
    feld = wert;
    return true;
}

} // namespace

RQVMainMenue_Settings QVMainMenue_Settings()
{
    std::lock_guard g(g_lock);
    return g_settings;
}

// Works on the settings passed in, so it needs no lock. NotVertPkt and FavVertPkt are appended
// unchanged and must already carry their own separators.
QString QVMainMenue_ListeText(const QString &titel, const RQVMainMenue_Settings &s)
{
    QString t = QStringLiteral("*AC_HEADER*") + kKey + titel + QStringLiteral(" - ") +
                QVSprache_Text(QStringLiteral("MENUE")) + kZeile;
    if (s.Logout)
        t += zeile(QStringLiteral("LOGOUT"), QStringLiteral("IW_QV_BEENDEN_64"), QStringLiteral("LOGOUT"));
    if (s.Verteiler)
        t +=
            zeile(QStringLiteral("VERTEILER"), QStringLiteral("IP_32_HOUSE_GO"), QStringLiteral("VERTEILER"));
    if (s.Settings)
        t += zeile(QStringLiteral("CONFIG"), QStringLiteral("IW_QV_EINSTELLUNGEN_64"),
                   QStringLiteral("SETTINGS"));
    t += s.NotVertPkt;
    t += s.FavVertPkt;
    return t;
}

// The menu is not owned. The previous one loses its button before the new one takes over; null
// unregisters, and settingsChanged then hides the button.
void QVMainMenue_SetActive(IQVMainMenue *menu)
{
    QVTask_SyncToMain(QStringLiteral("QVMainMenue_SetActive"), [menu] {
        if (g_menu)
            g_menu->SetMasterButton(nullptr);
        g_menu = menu;
        settingsChanged();
    });
}

IQVMainMenue *QVMainMenue_Active()
{
    IQVMainMenue *m = nullptr;
    QVTask_SyncToMain(QStringLiteral("QVMainMenue_Active"), [&] { m = g_menu; });
    return m;
}

bool QVMainMenue_UpdateLogoutTimer(const QString &text)
{
    bool ok = false;
    QVTask_SyncToMain(QStringLiteral("QVMainMenue_UpdateLogoutTimer"), [&] {
        // settingsChanged passes a null button while all three entries are off; without a menu or
        // button the text is dropped and the answer is false.
        if (g_menu && g_menu->GetMasterButton()) {
            g_menu->SetLogoutTimer(text);
            ok = true;
        }
    });
    return ok;
}

void QVMainMenue_Hide()
{
    QVTask_SyncToMain(QStringLiteral("QVMainMenue_Hide"), [] {
        if (g_menu)
            g_menu->HideMenue();
    });
}

void QVMainMenue_ShowHide_Switch()
{
    QVTask_SyncToMain(QStringLiteral("QVMainMenue_ShowHide_Switch"), [] {
        if (g_menu)
            g_menu->ShowHideSwitch();
    });
}

void QVMainMenue_SetSettings(bool logout, bool verteiler, bool settings)
{
    aendern(QStringLiteral("QVMainMenue_SetSettings"), [&](RQVMainMenue_Settings &s) {
        // Three separate results, because chaining the calls with || would stop at the first
        // change and leave the later fields unset.
        const bool a = setze(s.Logout, logout);
        const bool b = setze(s.Verteiler, verteiler);
        const bool c = setze(s.Settings, settings);
        return a || b || c;
    });
}

void QVMainMenue_SetFavVertPkt(const QString &text)
{
    aendern(QStringLiteral("QVMainMenue_SetFavVertPkt"),
            [&](RQVMainMenue_Settings &s) { return setze(s.FavVertPkt, text); });
}

void QVMainMenue_SetNotVertPkt(const QString &text)
{
    aendern(QStringLiteral("QVMainMenue_SetNotVertPkt"),
            [&](RQVMainMenue_Settings &s) { return setze(s.NotVertPkt, text); });
}

void QVMainMenue_SettingsReset()
{
    // Only the session's entries go: the emergency points are kept over a session end.
    aendern(QStringLiteral("QVMainMenue_SettingsReset"), [](RQVMainMenue_Settings &s) {
        // Compared before the fields are cleared; afterwards it would always be false and Stand
        // would not rise.
        const bool anders = s.Logout || s.Verteiler || s.Settings || !s.FavVertPkt.isEmpty();
        s.Logout = false;
        s.Verteiler = false;
        s.Settings = false;
        s.FavVertPkt.clear();
        return anders;
    });
}

void QVMainMenue_Aktion_Set(PQVMainMenueAction aktion)
{
    std::lock_guard g(g_lock);
    g_aktion = std::move(aktion);
}

// The action is copied under the lock and called outside it, so it may itself use the functions
// here that lock. False means that no action is set, not that the key is unknown.
bool QVMainMenue_Aktion(const QString &key)
{
    PQVMainMenueAction a;
    {
        std::lock_guard g(g_lock);
        a = g_aktion;
    }
    if (!a)
        return false;
    a(key);
    return true;
}

// Only stores the button; it is shown, hidden or handed to the menu at the next settingsChanged.
void QVMainMenue_Button_Set(QWidget *button)
{
    g_button = button;
}

QWidget *QVMainMenue_Button()
{
    return g_button.data();
}

bool QVMainMenue_Sichtbar()
{
    return g_sichtbar;
}

void QVMainMenue_Sichtbar_Set(bool value)
{
    if (g_sichtbar == value)
        return;
    g_sichtbar = value;
    // The HTML views under the drawer hide or come back now, not at their next move.
    QVContentBrowser_UeberlagerungGeaendert();
}

// An unknown or missing first parameter gives an empty string; FAV_VERT_PUNKTE without a second
// one gives QVFunc_Fehler, and with one it replaces the stored text.
QString QVMainMenue_Funktion(const QString &, const QStringList &params)
{
    const QString art = params.value(0);
    const bool fav = art == QLatin1String("FAV_VERT_PUNKTE");
    if (!fav && art != QLatin1String("NOT_VERT_PUNKTE"))
        return QString();
    if (params.size() < 2)
        return QVFunc_Fehler;
    if (fav)
        QVMainMenue_SetFavVertPkt(params[1]);
    else
        QVMainMenue_SetNotVertPkt(params[1]);
    return QVFunc_OK;
}

void QVMainMenue_Startup()
{
    {
        std::lock_guard g(g_lock);
        g_settings = RQVMainMenue_Settings();
    }
    QVFunc_SetHauptmenue(QVMainMenue_Funktion);
}

void QVMainMenue_Shutdown()
{
    QVFunc_SetHauptmenue(nullptr);
    QVTask_SyncToMain(QStringLiteral("QVMainMenue_Shutdown"), [] {
        g_menu = nullptr;
        g_button = nullptr;
        g_sichtbar = false;
    });
    // Locked only after the main-thread step: waiting for that thread with the lock held could
    // deadlock against settingsChanged.
    std::lock_guard g(g_lock);
    g_settings = RQVMainMenue_Settings();
    g_aktion = nullptr;
}
