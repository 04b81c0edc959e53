// An ini file of any content and encoding through the ini reader and writer:
// reading ends, and a value written reads back as written.
#include "QVFuzzArbeitsordner.h"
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
