#pragma once

#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.h"

#include <QFile>
#include <QIODevice>
#include <QStringList>

#include <memory>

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
    std::shared_ptr<CTCP_morvat_PingTimer> pingTimer;
    // The stream, kept as the transaction keeps it: a reset deletes the temporary file.
    CTCP_morvat_FileStream_Typ streamTyp = CTCP_morvat_FileStream_Typ::tfstNone;
    std::shared_ptr<QIODevice> stream; // shared: tests copy a fresh fake over a used one
    QString streamDatei;
    QString connProt;
    bool tryReconnect = false;
    bool lebt = true;
    QStringList disconnects; // the error text of every Disconnect

    ~QVFakeVorgang() override { resetStream(); }

    bool IstPoll() const override { return poll; }
    void SetSendState(const QString &s) override { state = s; }
    void SetFunktion(const QString &n) override { funktion = n; }
    void SetFunktionAntwort(const QString &a) override { antwort = a; }
    void StreamReset() override
    {
        ++streamReset;
        resetStream();
    }
    void SetStreamData(CTCP_morvat_FileStream_Typ t, std::unique_ptr<QIODevice> fs, const QString &d) override
    {
        resetStream();
        streamTyp = t;
        stream = std::move(fs);
        streamDatei = d;
    }
    CTCP_morvat_FileStream_Typ file_stream_type() const override { return streamTyp; }
    QString file_stream_datei() const override { return streamDatei; }
    bool GenerationLebt() override { return lebt; }
    bool KommuniziertGerade() override { return slotBelegt; }
    bool GetIsTCPFunkProcessing() override { return funkLaeuft; }
    void SetIsTCPFunkProcessing(bool v) override { funkLaeuft = v; }
    void SetReconnect(const QString &id) override { reconnect = id; }
    void ResetTimer() override { ++resetTimer; }
    void SendResizeAgain() override { ++resizeAgain; }
    std::shared_ptr<CTCP_morvat_PingTimer> PingTimer() override { return pingTimer; }
    QString ConnProt() override { return connProt; }
    bool GetTryReconnect() override { return tryReconnect; }
    void Disconnect(const QString &fehler) override { disconnects << fehler; }

private:
    void resetStream()
    {
        streamTyp = CTCP_morvat_FileStream_Typ::tfstNone;
        stream.reset();
        if (!streamDatei.isEmpty()) {
            QFile::remove(streamDatei);
            streamDatei.clear();
        }
    }
};
