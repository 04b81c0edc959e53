// Server messages through the function-call parsing: field and parameter
// splitting, compressed parameter fields and the routing table.
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.Compression.h"

#include <cstddef>
#include <cstdint>

namespace {

struct FuzzVorgang : IQVTCP_ProcessKontext {
    QString antwort;
    bool IstPoll() const override { return false; }
    void SetSendState(const QString &) override {}
    void SetFunktion(const QString &) override {}
    void SetFunktionAntwort(const QString &a) override { antwort = a; }
    void StreamReset() override {}
    bool KommuniziertGerade() override { return false; }
    bool GetIsTCPFunkProcessing() override { return false; }
    void SetIsTCPFunkProcessing(bool) override {}
    void SetReconnect(const QString &) override {}
    void ResetTimer() override {}
    void SendResizeAgain() override {}
};

bool einrichten()
{
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    QU_SetDecompressLimit(1 << 20);
    // A handler that reads every parameter it was given.
    QVFunc_SetHauptmenue([](const QString &, const QStringList &p) { return p.join(QChar(3)); });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool bereit = einrichten();
    (void)bereit;
    const QString msg = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    // Acknowledgements only wait and clear the status line.
    if (msg.startsWith(QLatin1String("Ign")) || msg.startsWith(QLatin1Char('*')))
        return 0;
    try {
        QU_DecodePayload(msg);
    } catch (const EQV_Exception &) {
    }
    FuzzVorgang v;
    QVFunctions_TcpProcess(v, msg);
    return 0;
}
