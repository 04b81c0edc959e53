// A language file in the resources folder through the language table's reader:
// whatever the file holds, loading ends, lookups answer, and a missing identifier
// is added and the file saved again without fault.
#include "QVFuzzArbeitsordner.h"
#include "UQV.Sprache.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString home = qvFuzz_Home();
    qvFuzz_Schreiben(home + "Resources/qvsprache_zz.lang",
                     QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    QVSprache_ResetForTest();
    QVSprache_SetDevice(QStringLiteral("--"));
    try {
        QVSprache_Laden(QStringLiteral("zz"));
        (void)QVSprache_Text(QStringLiteral("OK"));
        (void)QVSprache_Text(QStringLiteral("E_WERT"), QStringLiteral("DATEI"), QStringLiteral("x"));
        (void)QVSprache_Text(QStringLiteral("NEU_ID"), QStringLiteral("p"));
    } catch (const std::exception &) {
        // a fallback that fails is reported to the caller
    }
    return 0;
}
