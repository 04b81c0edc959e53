// Server messages through the function-call parsing: field and parameter
// splitting, compressed parameter fields and the routing table, with the
// settings and notification functions on real services (a working folder of
// their own and a SQLCipher file).
#include "QVFakeVorgang.h"
#include "QVFuzzArbeitsordner.h"
#include "UQV.Database.h"
#include "UQV.FileCtrl.h"
#include "QVPingTestUhr.h"
#include "UQV.Device.Auth.h"
#include "UQV.Device.Location.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Device.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Tcp.morvat.Settings.h"
#include "UQV.Utils.Compression.h"
#include "UQV.Utils.FileExt.Ini.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace {

std::shared_ptr<CTCP_morvat_PingTimer> g_pingTimer;

// A position source that has its fix the moment it is switched on.
class SofortOrt final : public ILocationSensor {
public:
    void SetEreignisse(FPosition position, FZustand) override { m_position = std::move(position); }
    void Start() override { m_position(48.1371, 11.5754); }
    void Stop() override {}
    TQVLoc_Zustand Zustand() const override { return TQVLoc_Zustand::Ready; }
    QStringList Sensoren() const override { return {}; }

private:
    FPosition m_position;
};

bool einrichten()
{
    const QString home = qvFuzz_Home();
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    QU_SetDecompressLimit(1 << 20);
    // Held for the whole run: nothing of them is torn down behind the last input.
    QVFileCtrl_SetInstance(new CFileCtrl);
    auto *db = new CDatenbank(QStringLiteral("system"), QStringLiteral("settings"));
    db->Connect();
    QVDatenbank_SetSystemSettings(db);
    g_pingTimer = std::make_shared<CTCP_morvat_PingTimer>();
    QVTCP_morvat_SettingsAnbinden();
    // Unknown keys go to the error handler: its crash files are not kept.
    QVFile_SetErrorPfad(home + QStringLiteral("errorlog/nicht-da/"));
    // A handler that reads every parameter it was given.
    QVFunc_SetHauptmenue([](const QString &, const QStringList &p) { return p.join(QChar(3)); });

    // The device functions with a device that answers at once.
    QVFunctions_RegisterDevice();
    auto uhr = std::make_shared<QVPingTestUhr>();
    uhr->grenze = INT_MAX;
    QVLoc_SetUhr(uhr);
    QVLoc_SetPlattform({[] { return true; }, [] { return std::make_unique<SofortOrt>(); }});
    QVDevAuth_SetPlattform(
        {[] { return QStringLiteral("OK"); }, [](const QString &) { return QStringLiteral("OK"); }});
    const auto M = TQVFile_Ini_Type::tqvf_ini_Auto;
    IniFileWrite("morvat", "Deployment", "DevAuthSaltPrefix", QString(37, 'A'), M);
    IniFileWrite("morvat", "Deployment", "DevAuthSaltSuffix", QString(37, 'B'), M);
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
    // The device check refuses the main thread, as transactions never run there;
    // everything else runs here, where the location request's hand-overs run inline.
    if (msg.contains(QLatin1String("FINGERAUTH")))
        std::thread([&] { QVFunctions_TcpProcess(v, msg); }).join();
    else
        QVFunctions_TcpProcess(v, msg);
    return 0;
}
