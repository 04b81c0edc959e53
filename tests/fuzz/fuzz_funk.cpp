// Server messages through the function-call parsing: field and parameter
// splitting, compressed parameter fields and the routing table.
#include "QVFakeVorgang.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.Compression.h"

#include <cstddef>
#include <cstdint>

namespace {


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
    QVFakeVorgang v;
    QVFunctions_TcpProcess(v, msg);
    return 0;
}
