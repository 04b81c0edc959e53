// Result markup of any form through its reader with the German table: the reader
// ends, and a text without markup comes back unchanged.
#include "UQV.Debug.h"
#include "UQV.Sprache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool bereit = [] {
        QVSprache_Laden(QStringLiteral("de"));
        return true;
    }();
    (void)bereit;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString t = text;
    QVDebug_MarkupToText(t);
    if (!text.contains(QLatin1String("<Error:")) && !text.contains(QLatin1String("<Wert:")) && t != text)
        std::abort();
    return 0;
}
