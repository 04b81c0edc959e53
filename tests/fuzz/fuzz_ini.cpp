// An ini file of any content and encoding through the ini reader and writer:
// reading ends, and a value written reads back as written. The deployment
// settings read from it hold only port numbers a socket can take.
#include "QVFuzzArbeitsordner.h"
#include "UQV.Tcp.Client.h"
#include "UQV.Utils.FileExt.Ini.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString home = qvFuzz_Home();
    using M = TQVFile_Ini_Type;
    qvFuzz_Schreiben(home + "morvat.ini", QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    (void)IniFileRead("morvat", "Design", "Style", "STANDARD", M::tqvf_ini_Auto);
    (void)IniFileRead("morvat", "Verbindung", "DNS", "J", M::tqvf_ini_Auto);
    static const RQVTCP_Dienste dienste = QVTCP_StandardDienste();
    for (const int port : QVTCP_DeploymentLaden(dienste).ports) {
        if (port < 0 || port > 65535) {
            std::fprintf(stderr, "a deployment port out of range: %d\n", port);
            std::abort();
        }
    }
    const QString vorher = IniFileRead("morvat", "Deployment", "DefaultHost", "-", M::tqvf_ini_Auto);
    if (IniFileWrite("morvat", "Design", "Neu", "wert 1", M::tqvf_ini_Auto)) {
        if (IniFileRead("morvat", "Design", "Neu", "-", M::tqvf_ini_Auto) != QLatin1String("wert 1")) {
            std::fprintf(stderr, "a written value did not read back\n");
            std::abort();
        }
        // A write changes its own line only.
        if (IniFileRead("morvat", "Deployment", "DefaultHost", "-", M::tqvf_ini_Auto) != vorher) {
            std::fprintf(stderr, "a write changed another key\n");
            std::abort();
        }
    }
    return 0;
}
