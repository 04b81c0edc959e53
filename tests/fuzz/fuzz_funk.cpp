// Server messages through the function-call parsing: field and parameter
// splitting, compressed parameter fields and the routing table.
#include "QVFakeVorgang.h"
#include "QVFuzzArbeitsordner.h"
#include "QVPingTestUhr.h"
#include "UQV.Device.Auth.h"
#include "UQV.Device.Location.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Device.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.Compression.h"
#include "UQV.Utils.FileExt.Ini.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace {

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
    // The working folder holds the ini file with the test salts. Unknown calls
    // write crash files; a run makes hundreds of thousands of them, which would
    // slow it down and fill the disk, so they go to a folder that does not exist.
    QVFile_SetErrorPfad(qvFuzz_Home() + "errorlog-keiner/");
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    QU_SetDecompressLimit(1 << 20);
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
    // The device check refuses the main thread, as transactions never run there;
    // everything else runs here, where the location request's hand-overs run inline.
    if (msg.contains(QLatin1String("FINGERAUTH")))
        std::thread([&] { QVFunctions_TcpProcess(v, msg); }).join();
    else
        QVFunctions_TcpProcess(v, msg);
    return 0;
}
