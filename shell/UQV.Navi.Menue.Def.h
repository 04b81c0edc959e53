#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The main menu's settings: the three fixed entries (LOGOUT, VERTEILER, CONFIG)
// and the list lines of the server's emergency and favourite points. Stand
// counts the changes, so a menu sees every change, also two within one clock tick.
struct RQVMainMenue_Settings {
    bool Logout = false;
    bool Verteiler = false;
    bool Settings = false;
    QString NotVertPkt;
    QString FavVertPkt;
    quint64 Stand = 0;
};

// The drawer as the facade drives it.
class IQVMainMenue {
public:
    virtual ~IQVMainMenue() = default;
    virtual void SetMasterButton(QWidget *button) = 0;
    virtual QWidget *GetMasterButton() = 0;
    virtual void ShowMenue() = 0;
    virtual void HideMenue() = 0;
    virtual void ShowHideSwitch() = 0;
    // Rebuilds the list unless force is off and the list was built for the settings' Stand.
    virtual void RefreshMenueListe(bool force) = 0;
    virtual void SetLogoutTimer(const QString &time_left) = 0;
};

using PQVMainMenueAction = std::function<void(const QString &key)>;

// A copy of the settings (any thread).
RQVMainMenue_Settings QVMainMenue_Settings();
// The list text of the menu for these settings: the header with the program
// name, the enabled entries, then the emergency and the favourite points.
QString QVMainMenue_ListeText(const QString &titel, const RQVMainMenue_Settings &s);

// Every routine below may be called on any thread; the work runs on the main thread.
void QVMainMenue_SetActive(IQVMainMenue *menu);
IQVMainMenue *QVMainMenue_Active();
bool QVMainMenue_UpdateLogoutTimer(const QString &text);
void QVMainMenue_Hide();
void QVMainMenue_ShowHide_Switch();
void QVMainMenue_SetSettings(bool logout, bool verteiler, bool settings);
void QVMainMenue_SetFavVertPkt(const QString &text);
void QVMainMenue_SetNotVertPkt(const QString &text);
// Session end: all entries off, no favourite points; the emergency points stay.
void QVMainMenue_SettingsReset();

// Where chosen keys go (the main form); none: nowhere.
void QVMainMenue_Aktion_Set(PQVMainMenueAction aktion);
// Passes key to the action when one is set; answers whether one was.
bool QVMainMenue_Aktion(const QString &key);
// The navigation bar's menu button.
void QVMainMenue_Button_Set(QWidget *button);
QWidget *QVMainMenue_Button();
// True from the start of showing to the start of hiding the drawer (main thread).
bool QVMainMenue_Sichtbar();
void QVMainMenue_Sichtbar_Set(bool value);

// The server function HAUPTMENUE: ("FAV_VERT_PUNKTE" | "NOT_VERT_PUNKTE", lines) -> "OK";
// a missing second parameter -> "!FEHLER!"; any other first parameter -> empty.
QString QVMainMenue_Funktion(const QString &name, const QStringList &params);
// Module start: registers HAUPTMENUE with the function registry and clears the settings.
void QVMainMenue_Startup();
// Module end: the menu is released and the settings are cleared.
void QVMainMenue_Shutdown();
