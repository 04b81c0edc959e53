#pragma once

#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Tcp.morvat.h"

#include <QString>

#include <optional>

// The reconnect request that asks the server to resume the session.
QString QVTCP_morvat_ReconnectAnfrage(const QString &sessionId);

// Classifies an answer to the reconnect request: the transaction's result for
// the server's RECONNECT answers, empty for anything else.
std::optional<bool> QVTCP_morvat_ReconnectAntwort(CTCP_morvat_SendeVorgang &v, const QString &msg);

// Starts the one reconnect task unless it runs, reconnecting is off or the
// application is ending.
void QVTCP_morvat_TryReconnect(CTCP_morvat_Kern &c);

// The poll timer of a client created after QVTCP_morvat_SessionModuleAnbinden
// (SendPingNow, SendResize of the main form); null otherwise. The caller holds it while it
// uses it: the client may let go of it meanwhile.
std::shared_ptr<CTCP_morvat_PingTimer> QVTCP_morvat_PingTimer(CTCP_morvat_Kern &c);
std::shared_ptr<CTCP_morvat_PingTimer> QVTCP_morvat_PingTimer(CTCP_morvat_Client &c);
// The clock of poll timers created from now on; null: the real clock (tests step it).
void QVTCP_morvat_SetPingUhr(std::shared_ptr<IQVPingUhr> uhr);

// Plugs the dispatcher, the poll timer and the recovery into the protocol
// client: every client created afterwards uses them.
void QVTCP_morvat_SessionModuleAnbinden();
// The same hooks filled into h (tests build clients with them directly).
void QVTCP_morvat_SessionHooks(RQVTCP_morvat_Hooks &h);
