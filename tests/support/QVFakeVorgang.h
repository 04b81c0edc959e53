#pragma once

#include "UQV.Tcp.morvat.Functions.h"

#include <QStringList>

// A transaction and its session as the dispatcher sees them, recording what the
// dispatcher does to them (tests, benchmarks and fuzz targets).
struct QVFakeVorgang : IQVTCP_ProcessKontext {
    bool poll = false;
    bool slotBelegt = false;
    bool funkLaeuft = false;
    QString state, funktion, antwort;
    QStringList log;
    QString reconnect = QStringLiteral("<unverändert>");
    int resetTimer = 0, resizeAgain = 0, streamReset = 0;
    bool funkWaehrendHandler = false;
    CTCP_morvat_PingTimer *pingTimer = nullptr;
    bool lebt = true;

    bool IstPoll() const override { return poll; }
    void SetSendState(const QString &s) override { state = s; }
    void SetFunktion(const QString &n) override { funktion = n; }
    void SetFunktionAntwort(const QString &a) override { antwort = a; }
    void StreamReset() override { ++streamReset; }
    bool GenerationLebt() override { return lebt; }
    bool KommuniziertGerade() override { return slotBelegt; }
    bool GetIsTCPFunkProcessing() override { return funkLaeuft; }
    void SetIsTCPFunkProcessing(bool v) override { funkLaeuft = v; }
    void SetReconnect(const QString &id) override { reconnect = id; }
    void ResetTimer() override { ++resetTimer; }
    void SendResizeAgain() override { ++resizeAgain; }
    CTCP_morvat_PingTimer *PingTimer() override { return pingTimer; }
};
