#include "UQV.Crypt.Base64.h"

#include "QVException.h"
#include "UQV.Utils.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t kDecodeFehler = 1u << 24;

// For each of the four places in a group, every byte's six bits shifted to where they
// belong in the group's 24 bits, or the error bit.
struct DecodeTabelle {
    std::uint32_t t[4][256];
};
constexpr DecodeTabelle decodeTabelle()
{
    DecodeTabelle d{};
    for (int stelle = 0; stelle < 4; ++stelle) {
        for (int c = 0; c < 256; ++c)
            d.t[stelle][c] = kDecodeFehler;
        for (int wert = 0; wert < 64; ++wert)
            d.t[stelle][uchar(kAlphabet[wert])] = std::uint32_t(wert) << (18 - 6 * stelle);
    }
    return d;
}
constexpr DecodeTabelle kDecode = decodeTabelle();

// The two characters of every 12 bits.
struct EncodePaare {
    char p[4096][2];
    constexpr const char *operator[](std::uint32_t i) const { return p[i]; }
};
constexpr EncodePaare encodePaare()
{
    EncodePaare e{};
    for (int i = 0; i < 4096; ++i) {
        e.p[i][0] = kAlphabet[i >> 6];
        e.p[i][1] = kAlphabet[i & 0x3F];
    }
    return e;
}
constexpr EncodePaare kEncodePaare = encodePaare();

} // namespace

QString QVBase64_Encode(const QString &text) { return QVBase64_EncodeBytes(QU_StrToBytes(text)); }

QString QVBase64_EncodeBytes(const QByteArray &bytes)
{
    QByteArray b64;
    QVBase64_EncodeAnhaengen(b64, bytes);
    return QString::fromLatin1(b64);
}

QString QVBase64_Decode(const QString &text)
{
    // The lenient decoder skips characters outside the alphabet (line breaks of
    // wrapped input); only input without any usable character is refused.
    const QByteArray bytes = QByteArray::fromBase64(QU_StrToBytes(text));
    if (!text.isEmpty() && bytes.isEmpty())
        throw EQV_Exception(QStringLiteral("Übergabe ist kein Base64-Code"));
    return QU_BytesToStr(bytes);
}

QByteArray QVBase64_DecodeStrict(QStringView text)
{
    // Characters above 255 become '?' on the way to bytes, which the decoder refuses.
    return QVBase64_DecodeStrict(QByteArrayView(text.toLatin1()));
}

QByteArray QVBase64_DecodeStrict(QByteArrayView in)
{
    const auto fehler = [] { return EQV_Exception(QStringLiteral("Übergabe ist kein Base64-Code")); };
    if (in.size() % 4 != 0)
        throw fehler();
    if (in.isEmpty())
        return {};
    // Padding may only close the last group: one "=" (two bytes) or two (one byte).
    const auto *p = reinterpret_cast<const uchar *>(in.data());
    const qsizetype gruppen = in.size() / 4;
    const uchar *letzte = p + (gruppen - 1) * 4;
    const int rest = letzte[3] != '=' ? 3 : letzte[2] != '=' ? 2 : 1;
    QByteArray out((gruppen - 1) * 3 + rest, Qt::Uninitialized);
    auto *o = reinterpret_cast<uchar *>(out.data());
    // Each character looks up its six bits already in place; a character outside the
    // alphabet (a misplaced "=" among them) sets a bit that no valid group has.
    std::uint32_t fehl = 0;
    for (; p < letzte; p += 4, o += 3) {
        const std::uint32_t x =
            kDecode.t[0][p[0]] | kDecode.t[1][p[1]] | kDecode.t[2][p[2]] | kDecode.t[3][p[3]];
        fehl |= x;
        o[0] = uchar(x >> 16);
        o[1] = uchar(x >> 8);
        o[2] = uchar(x);
    }
    std::uint32_t x = kDecode.t[0][p[0]] | kDecode.t[1][p[1]];
    if (rest >= 2)
        x |= kDecode.t[2][p[2]];
    if (rest == 3)
        x |= kDecode.t[3][p[3]];
    if ((fehl | x) & kDecodeFehler)
        throw fehler();
    o[0] = uchar(x >> 16);
    if (rest >= 2)
        o[1] = uchar(x >> 8);
    if (rest == 3)
        o[2] = uchar(x);
    return out;
}

void QVBase64_EncodeAnhaengen(QByteArray &ziel, QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    const qsizetype alt = ziel.size();
    ziel.resize(alt + (n + 2) / 3 * 4);
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    char *o = ziel.data() + alt;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const std::uint32_t x = std::uint32_t(p[i]) << 16 | std::uint32_t(p[i + 1]) << 8 | p[i + 2];
        std::memcpy(o, kEncodePaare[x >> 12], 2);
        std::memcpy(o + 2, kEncodePaare[x & 0xFFF], 2);
    }
    if (i < n) {
        const std::uint32_t x = std::uint32_t(p[i]) << 16 | (i + 1 < n ? std::uint32_t(p[i + 1]) << 8 : 0);
        std::memcpy(o, kEncodePaare[x >> 12], 2);
        o[2] = i + 1 < n ? kAlphabet[(x >> 6) & 0x3F] : '=';
        o[3] = '=';
    }
}
