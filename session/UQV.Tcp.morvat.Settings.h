#pragma once

#include "UQV.Tcp.morvat.Functions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// SET_SETTINGS: the server configures the running client (time-outs, session
// and reconnect identifiers, language, environment texts, FID folders, keys of
// the system settings database). p0 is the key, matched exactly.
QString QVTCP_morvat_Befehl_Set_Settings(IQVTCP_ProcessKontext &vorgang, const QStringList &set_data);
// GET_SETTINGS: values the server reads from the client.
QString QVTCP_morvat_Befehl_Get_Settings(IQVTCP_ProcessKontext &vorgang, const QStringList &get_data);
// NOTIFICATION: PUSH shows a count as the notification badge, SET_SERVICE passes
// settings to the platform's notification service.
QString QVTCP_morvat_Befehl_Notification(IQVTCP_ProcessKontext &vorgang, const QStringList &data);

// Fills the dispatcher's routes for the three functions above.
void QVTCP_morvat_SettingsAnbinden();

// The clock LOCAL_TIME reads (local time with its UTC offset); empty: the
// system's. Tests fix it.
void QVTCP_morvat_SetSettingsUhr(std::function<QDateTime()> uhr);
