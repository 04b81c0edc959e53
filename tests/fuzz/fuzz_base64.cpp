// Any bytes as Base64 through the strict decoder with and without its vector steps:
// both accept the same input and give the same bytes; the bytes taken as content
// encode the same both ways and decode back to themselves.
#include "QVException.h"
#include "UQV.Crypt.Base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

std::optional<QByteArray> dekodieren(QByteArrayView ein, bool vektor)
{
    QVBase64_VektorSetzen(vektor);
    QByteArray aus("vor");
    try {
        QVBase64_DecodeStrictAnhaengen(aus, ein);
    } catch (const EQV_Exception &) {
        if (aus != "vor") {
            std::fprintf(stderr, "refused input changed what was there\n");
            std::abort();
        }
        return std::nullopt;
    }
    return aus.mid(3);
}

QByteArray kodieren(QByteArrayView ein, bool vektor)
{
    QVBase64_VektorSetzen(vektor);
    QByteArray aus;
    QVBase64_EncodeAnhaengen(aus, ein);
    return aus;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView ein(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QByteArray> vektor = dekodieren(ein, true);
    const std::optional<QByteArray> schlicht = dekodieren(ein, false);
    if (vektor != schlicht) {
        std::fprintf(stderr, "the vector and the plain decoder disagree\n");
        std::abort();
    }
    if (vektor && *vektor != QByteArray::fromBase64(ein.toByteArray())) {
        std::fprintf(stderr, "accepted Base64 decodes to other bytes than the toolkit's\n");
        std::abort();
    }
    const QByteArray kodiert = kodieren(ein, true);
    if (kodiert != kodieren(ein, false) || kodiert != ein.toByteArray().toBase64() ||
        dekodieren(kodiert, true) != ein.toByteArray()) {
        std::fprintf(stderr, "encoding differs between the paths or does not decode back\n");
        std::abort();
    }
    return 0;
}
