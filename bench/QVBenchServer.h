#pragma once

#include "QVFakeServer.h"
#include "QVTcpTestUmgebung.h"

#include <functional>
#include <memory>

// The fake server of the protocol benchmarks, registered in its own loopback
// environment: it runs one script step for the whole run, waits long for the
// client, and keeps nothing of what it receives (a long run would hold every
// byte twice).
struct QVBenchServer {
    QVTcpTestUmgebung env;
    std::unique_ptr<QVFakeServer> srv;

    explicit QVBenchServer(std::function<void(QVFakeConn &)> schritt)
    {
        QVFakeServer::Optionen opt;
        opt.laufLimitMs = 3600 * 1000;
        opt.schrittTimeoutMs = 60000;
        opt.mitschreiben = false;
        srv = std::make_unique<QVFakeServer>(opt);
        qvTest_ServerAnmelden(env, *srv);
        srv->Do(std::move(schritt));
        srv->Start();
    }
};
