// Server messages through the function-call parsing: field and parameter
// splitting, compressed parameter fields and the routing table, with the
// settings and notification functions on real services (a working folder of
// their own and a SQLCipher file).
#include "QVFakeVorgang.h"
#include "QVFuzzArbeitsordner.h"
#include "UQV.Database.h"
#include "UQV.FileCtrl.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Tcp.morvat.Settings.h"
#include "UQV.Utils.Compression.h"

#include <cstddef>
#include <cstdint>

namespace {

CTCP_morvat_PingTimer *g_pingTimer = nullptr;

bool einrichten()
{
    const QString home = qvFuzz_Home();
    QU_SetDecompressLimit(1 << 20);
    // Held for the whole run: nothing of them is torn down behind the last input.
    QVFileCtrl_SetInstance(new CFileCtrl);
    auto *db = new CDatenbank(QStringLiteral("system"), QStringLiteral("settings"));
    db->Connect();
    QVDatenbank_SetSystemSettings(db);
    g_pingTimer = new CTCP_morvat_PingTimer;
    QVTCP_morvat_SettingsAnbinden();
    // Unknown keys go to the error handler: its crash files are not kept.
    QVFile_SetErrorPfad(home + QStringLiteral("errorlog/nicht-da/"));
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
    v.pingTimer = g_pingTimer;
    QVFunctions_TcpProcess(v, msg);
    return 0;
}
