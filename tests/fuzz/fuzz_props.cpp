// Property words of element descriptions through the carriers that read them:
// the frame and base words, and the quick text format letters.
#include "UQV.Controls.Interfaces.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool alle = data[0] & 1;
    const QString props = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    CQVCtrl_Frame_Props frame(nullptr);
    frame.AssignPropString(props, alle);
    if (frame.RandAbstand_Get() < -1 || !std::isfinite(frame.RandDicke_Zahl()))
        std::abort();
    RQVCtrl_Base base;
    base.AssignPropString(props, alle);
    CQVCtrl_Text_Props text(nullptr);
    text.SchnellFormat(props);
    return 0;
}
