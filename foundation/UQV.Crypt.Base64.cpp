#include "UQV.Crypt.Base64.h"

#include "QVException.h"
#include "UQV.Utils.h"

#include <QScopeGuard>

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QV_BASE64_AVX2 1
#endif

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

#ifdef QV_BASE64_AVX2
// Files travel in Base64: a large download or upload spends much of its time here.
// With AVX2, 32 characters are checked and turned into 24 bytes at once (and 24 bytes
// into 32 characters); the plain loops do the rest, the last group always among it.

// A table of 16 bytes for both halves: the byte shuffles look up within each half.
__attribute__((target("avx2"))) inline __m256i tabelle(__m128i t)
{
    return _mm256_broadcastsi128_si256(t);
}

// A character is valid when the class of its high nibble is not among the classes
// its low nibble rules out. Classes: 0x01 "+/" row, 0x02 digits, 0x04 "A-O"/"a-o"
// row, 0x08 "P-Z"/"p-z" row, 0x10 rows without any valid character.
__attribute__((target("avx2"))) inline __m256i ungueltig32(__m256i c)
{
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i klasseHoch = tabelle(
        _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, //
                      0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10));
    const __m256i ausgeschlossen = tabelle(
        _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, //
                      0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A));
    const __m256i hoch = _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble);
    const __m256i tief = _mm256_and_si256(c, nibble);
    return _mm256_and_si256(_mm256_shuffle_epi8(klasseHoch, hoch), _mm256_shuffle_epi8(ausgeschlossen, tief));
}

// Decodes groups from p into o while at least 32 characters remain before ende; answers
// how many characters it took. Any invalid character sets fehl.
__attribute__((target("avx2"))) qsizetype decodeAvx2(const uchar *p, const uchar *ende, uchar *o, bool &fehl)
{
    // The value's distance from the character, chosen by the high nibble; "/" (0x2F)
    // shares its nibble with "+" and moves one place down to a slot of its own.
    const __m256i abstand = tabelle(_mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i schraegstrich = _mm256_set1_epi8(0x2F);
    // Every 32-bit group holds its 24 bits with the last byte lowest: the bytes in order, per half.
    const __m256i ordnen = tabelle(_mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    const __m256i zusammen = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    __m256i fehler = _mm256_setzero_si256();
    const uchar *const start = p;
    for (; ende - p >= 32; p += 32, o += 24) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        fehler = _mm256_or_si256(fehler, ungueltig32(c));
        const __m256i hoch = _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble);
        const __m256i index = _mm256_add_epi8(hoch, _mm256_cmpeq_epi8(c, schraegstrich));
        const __m256i werte = _mm256_add_epi8(c, _mm256_shuffle_epi8(abstand, index));
        // Pairs of six bits to twelve, pairs of twelve to 24.
        const __m256i paare = _mm256_maddubs_epi16(werte, _mm256_set1_epi32(0x01400140));
        const __m256i gruppen = _mm256_madd_epi16(paare, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(gruppen, ordnen), zusammen);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 16), _mm256_extracti128_si256(bytes, 1));
    }
    fehl = !_mm256_testz_si256(fehler, fehler);
    return p - start;
}

// Encodes from p while at least 28 bytes remain (each step reads 28, takes 24);
// answers how many bytes it took.
__attribute__((target("avx2"))) qsizetype encodeAvx2(const uchar *p, qsizetype n, char *o)
{
    // Each 32-bit group gets its three bytes as b1 b0 b2 b1: the four six-bit values
    // then sit in fixed places of its two 16-bit halves.
    const __m256i verteilen = tabelle(_mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    // From the value's range (0-25, 26-51, 52-61, 62, 63) to its distance from the character.
    const __m256i abstand =
        tabelle(_mm_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0));
    qsizetype i = 0;
    for (; n - i >= 28; i += 24, o += 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 12));
        const __m256i in =
            _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), verteilen);
        // First and third value shifted down by a multiply-high, second and fourth up by a multiply.
        const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)),
                                              _mm256_set1_epi32(0x04000040));
        const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)),
                                              _mm256_set1_epi32(0x01000010));
        const __m256i werte = _mm256_or_si256(ac, bd);
        __m256i bereich = _mm256_subs_epu8(werte, _mm256_set1_epi8(51));
        bereich = _mm256_add_epi8(
            bereich, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), werte), _mm256_set1_epi8(13)));
        const __m256i zeichen = _mm256_add_epi8(werte, _mm256_shuffle_epi8(abstand, bereich));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), zeichen);
    }
    return i;
}
#endif

std::atomic<bool> g_vektor{QU_CpuHatAvx2()};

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
    QByteArray out;
    QVBase64_DecodeStrictAnhaengen(out, in);
    return out;
}

void QVBase64_DecodeStrictAnhaengen(QByteArray &ziel, QByteArrayView in)
{
    const auto fehler = [] { return EQV_Exception(QStringLiteral("Übergabe ist kein Base64-Code")); };
    if (in.size() % 4 != 0)
        throw fehler();
    if (in.isEmpty())
        return;
    // Padding may only close the last group: one "=" (two bytes) or two (one byte).
    const auto *p = reinterpret_cast<const uchar *>(in.data());
    const qsizetype gruppen = in.size() / 4;
    const uchar *letzte = p + (gruppen - 1) * 4;
    const int rest = letzte[3] != '=' ? 3 : letzte[2] != '=' ? 2 : 1;
    const qsizetype alt = ziel.size();
    ziel.resize(alt + (gruppen - 1) * 3 + rest);
    // Refused input leaves ziel as it was.
    auto zurueck = qScopeGuard([&] { ziel.resize(alt); });
    auto *o = reinterpret_cast<uchar *>(ziel.data()) + alt;
    // Each character looks up its six bits already in place; a character outside the
    // alphabet (a misplaced "=" among them) sets a bit that no valid group has.
    std::uint32_t fehl = 0;
#ifdef QV_BASE64_AVX2
    if (g_vektor.load(std::memory_order_relaxed)) {
        bool vektorFehl = false;
        const qsizetype genommen = decodeAvx2(p, letzte, o, vektorFehl);
        if (vektorFehl)
            throw fehler();
        p += genommen;
        o += genommen / 4 * 3;
    }
#endif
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
    zurueck.dismiss();
}

void QVBase64_EncodeAnhaengen(QByteArray &ziel, QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    const qsizetype alt = ziel.size();
    ziel.resize(alt + (n + 2) / 3 * 4);
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    char *o = ziel.data() + alt;
    qsizetype i = 0;
#ifdef QV_BASE64_AVX2
    if (g_vektor.load(std::memory_order_relaxed)) {
        i = encodeAvx2(p, n, o);
        o += i / 3 * 4;
    }
#endif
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

bool QVBase64_VektorSetzen(bool an)
{
    const bool moeglich = QU_CpuHatAvx2();
    g_vektor.store(an && moeglich);
    return an && moeglich;
}
