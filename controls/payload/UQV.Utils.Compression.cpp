#include "UQV.Utils.Compression.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace {

std::atomic<qint64> g_limit{QU_DecompressLimitStandard};

QString zlibText(int code)
{
    return QString::fromLatin1(zError(code));
}

// Base64 value of each Latin-1 character; the rest are markers.
constexpr quint8 kUngueltig = 0xFF, kUeberspringen = 0xFE, kFuellung = 0xFD;

constexpr std::array<quint8, 256> base64Tabelle()
{
    std::array<quint8, 256> t{};
    for (auto &v : t)
        v = kUngueltig;
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (quint8 i = 0; i < 64; ++i)
        t[quint8(alphabet[i])] = i;
    t[quint8('\r')] = kUeberspringen;
    t[quint8('\n')] = kUeberspringen;
    t[quint8('=')] = kFuellung;
    return t;
}
constexpr std::array<quint8, 256> kBase64 = base64Tabelle();

// The packed and the inflated bytes of the last payloads stay in buffers of the
// calling thread, so that a steady stream of large payloads touches no fresh
// memory: a result built in steps (or a reservation guessed from the packed size)
// lies beyond the allocator's mmap threshold and faults in every page anew on each
// call. Only the finished text is allocated, once and at its exact size. A buffer
// grown past kBehalten by one exceptional payload is given back afterwards.
constexpr qsizetype kBehalten = 24 * 1024 * 1024;

struct Puffer {
    std::vector<char> v;
    Puffer() = default;
    Puffer(const Puffer &) = delete;
    void Abgeben()
    {
        if (qsizetype(v.capacity()) > kBehalten)
            std::vector<char>().swap(v);
    }
};

thread_local Puffer t_gepackt, t_entpackt;

[[noreturn]] void keinBase64()
{
    throw EQV_DecompressError(QStringLiteral("Übergabe ist kein Base64-Code"));
}

// Strict decoding straight from the text: any character outside the alphabet
// is an error (a lenient decoder would skip it and hand a silently shortened
// stream to zlib), except the line breaks of wrapped encoders; "=" pads only the
// last group, and a last group without padding is accepted.
void base64Strikt(QStringView text, std::vector<char> &out)
{
    out.resize(size_t(text.size() / 4 * 3 + 3));
    uchar *o = reinterpret_cast<uchar *>(out.data());
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    auto wert = [](char16_t c) { return c < 256 ? kBase64[c] : kUngueltig; };
    quint32 gruppe = 0;
    int zeichen = 0;
    for (;;) {
        // Whole groups of four alphabet characters, the bulk of every payload.
        while (zeichen == 0 && end - p >= 4) {
            const quint8 a = wert(p[0]), b = wert(p[1]), c = wert(p[2]), d = wert(p[3]);
            if ((a | b | c | d) >= 64)
                break;
            const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | d;
            o[0] = uchar(v >> 16);
            o[1] = uchar(v >> 8);
            o[2] = uchar(v);
            o += 3;
            p += 4;
        }
        if (p == end)
            break;
        const quint8 v = wert(*p++);
        if (v < 64) {
            gruppe = gruppe << 6 | v;
            if (++zeichen == 4) {
                o[0] = uchar(gruppe >> 16);
                o[1] = uchar(gruppe >> 8);
                o[2] = uchar(gruppe);
                o += 3;
                zeichen = 0;
                gruppe = 0;
            }
        } else if (v == kUeberspringen) {
            continue;
        } else if (v == kFuellung) {
            // Padding completes the last group to four characters; only line
            // breaks may follow it.
            int fuellung = 1;
            for (; p != end; ++p) {
                const quint8 w = wert(*p);
                if (w == kFuellung)
                    ++fuellung;
                else if (w != kUeberspringen)
                    keinBase64();
            }
            if (zeichen < 2 || zeichen + fuellung != 4)
                keinBase64();
            break;
        } else {
            keinBase64();
        }
    }
    if (zeichen == 1)
        keinBase64();
    if (zeichen >= 2) {
        gruppe <<= 6 * (4 - zeichen);
        *o++ = uchar(gruppe >> 16);
        if (zeichen == 3)
            *o++ = uchar(gruppe >> 8);
    }
    out.resize(size_t(o - reinterpret_cast<uchar *>(out.data())));
}

QString inflateZuText(const char *data, qsizetype size)
{
    const qint64 limit = QU_DecompressLimit();
    z_stream zs{};
    int rc = inflateInit(&zs);
    if (rc != Z_OK)
        throw EQV_DecompressError(zlibText(rc));

    constexpr qsizetype kSchritt = 256 * 1024;
    std::vector<char> &puffer = t_entpackt.v;
    struct Freigabe {
        z_stream &zs;
        ~Freigabe()
        {
            inflateEnd(&zs);
            t_entpackt.Abgeben();
        }
    } freigabe{zs};
    if (puffer.size() < size_t(kSchritt))
        puffer.resize(size_t(kSchritt));
    qsizetype belegt = 0;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = uInt(size);
    do {
        if (qsizetype(puffer.size()) - belegt < kSchritt / 4) {
            // Grows by half, never past what the cap can still admit.
            const qsizetype neu = qsizetype(
                std::min<qint64>(qint64(puffer.size()) + qint64(puffer.size()) / 2, limit + kSchritt));
            puffer.resize(size_t(std::max(neu, belegt + kSchritt / 4)));
        }
        zs.next_out = reinterpret_cast<Bytef *>(puffer.data() + belegt);
        zs.avail_out = uInt(qsizetype(puffer.size()) - belegt);
        const uInt vorher = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_NEED_DICT)
            rc = Z_DATA_ERROR;
        if (rc != Z_OK && rc != Z_STREAM_END)
            // An empty or truncated stream stops with Z_BUF_ERROR: "buffer error".
            throw EQV_DecompressError(zlibText(rc));
        belegt += qsizetype(vorher - zs.avail_out);
        if (qint64(belegt) > limit)
            throw EQV_DecompressError(QStringLiteral("Daten zu groß (entpackt mehr als %1 Bytes)").arg(limit));
    } while (rc != Z_STREAM_END);
    if (zs.avail_in != 0)
        throw EQV_DecompressError(QStringLiteral("Daten nach dem Ende des komprimierten Datenstroms"));
    return QString::fromLatin1(puffer.data(), belegt);
}

} // namespace

qint64 QU_DecompressLimit()
{
    return g_limit.load();
}

void QU_SetDecompressLimit(qint64 bytes)
{
    g_limit.store(bytes > 0 ? bytes : QU_DecompressLimitStandard);
}

QString QU_DecompressBytes(const QByteArray &bytes)
{
    QVJUMP("QU_DecompressBytes");
    return inflateZuText(bytes.constData(), bytes.size());
}

QString QU_DecompressString(const QString &text)
{
    return QU_DecompressBytes(QU_StrToBytes(text));
}

void QU_ParameterListe(QStringList &params, const QString &feld, bool komprimiert)
{
    params.clear();
    if (feld.size() < 2)
        return;
    const qsizetype n = QStringView(feld).count(feld.back());
    if (n > QU_MaxParameter)
        throw EQV_DecompressError(QStringLiteral("Zu viele Parameter (%1, höchstens %2)").arg(n).arg(QU_MaxParameter));
    // The decompressed bytes as the cap counts them, and each parameter on top.
    const qint64 speicher = qint64(feld.size()) + qint64(n) * QU_BytesProParameter;
    if (komprimiert && speicher > QU_DecompressLimit())
        throw EQV_DecompressError(
            QStringLiteral("Daten zu groß (%1 Parameter brauchen mehr als %2 Bytes)").arg(n).arg(QU_DecompressLimit()));
    params.reserve(n);
    QU_TextToList(params, feld);
}

bool QU_IstKomprimiert(const QString &text)
{
    return text.startsWith(QVCOMP_Marker, Qt::CaseSensitive);
}

QString QU_DecodePayload(const QString &text)
{
    if (!QU_IstKomprimiert(text))
        return text;
    QVJUMP("QU_DecodePayload");
    std::vector<char> &strom = t_gepackt.v;
    struct Freigabe {
        ~Freigabe() { t_gepackt.Abgeben(); }
    } freigabe;
    base64Strikt(QStringView(text).mid(QVCOMP_Marker.size()), strom);
    return inflateZuText(strom.data(), qsizetype(strom.size()));
}
