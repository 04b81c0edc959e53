// Button and list values from the server through the marker reader: whatever
// comes, the reader ends, and a value written back the way a button writes
// it reads back to the same image and text.
#include "UQV.Controls.Button.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString value = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    const RQVWertMarkup m = QVButton_WertZerlegen(value);
    if (m.HatBadge && m.Badge < 0)
        __builtin_trap();
    const RQVWertMarkup back = QVButton_WertZerlegen(QLatin1Char('{') + m.Bild + QLatin1Char('}') + m.Text);
    if (!back.HatBild || back.Bild != m.Bild || back.Text != m.Text || back.HatBadge)
        __builtin_trap();
    return 0;
}
