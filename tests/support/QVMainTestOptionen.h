#pragma once

#include "QVMorvatTestUmgebung.h"

#include "UQV.Boxes.h"
#include "UQV.Main.h"
#include "UQV.Tcp.morvat.Recovery.h"

#include <functional>

// The main form's options for tests and benchmarks: a window, no pause at its
// end, the application's end given to `beenden`, and the protocol client on the
// environment's loopback table with the real dispatcher and boxes, a poll timer
// that never polls and no reconnect.
inline RQVMain_Optionen qvTest_MainOptionen(QVMorvatTestUmgebung &u, std::function<void()> beenden)
{
    QVBox_Startup();
    RQVMain_Optionen o;
    o.vollbild = false;
    o.nachlaufMs = 0;
    o.anwendungBeenden = std::move(beenden);
    RQVTCP_morvat_Hooks h = QVTCP_morvat_RegistrierteHooks();
    QVTCP_morvat_SessionHooks(h);
    h.pingTimer = u.konfig.hooks->pingTimer;
    h.tryReconnect = nullptr;
    o.tcpKonfig = u.konfig;
    o.tcpKonfig.hooks = h;
    o.tcpKonfig.ports = u.env.ports;
    o.tcpKonfig.transport = u.env.konfig;
    o.tcpKonfig.transport.zeiten.clusterStilleMs = 20;
    return o;
}
