// A style file in the resources folder through the style reader: loading ends,
// and the lookups of a control's properties answer from it or from the built-in style.
#include "QVFuzzArbeitsordner.h"
#include "UQV.Controls.Styles.h"
#include "UQV.Utils.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString home = qvFuzz_Home();
    qvFuzz_Schreiben(home + "Resources/qvstyle_fuzz.style",
                     QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    QVStyle_Laden(QStringLiteral("fuzz"));
    for (const char *key : {"Button*..*Frame_RandFarbe", "Button*f.*Frame_FuellFarbe", "Button*..*.StyleAktiv",
                            "Text*..*Text_Groesse", "*STAND"}) {
        const QString v = QVStyle_Wert(QString::fromLatin1(key), true);
        (void)QU_TextToColor(v, false);
    }
    QVStyle_Laden(QStringLiteral("STANDARD"));
    return 0;
}
