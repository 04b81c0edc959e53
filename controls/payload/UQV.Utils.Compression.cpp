#include "UQV.Utils.Compression.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.h"

#include <zlib.h>

#include <atomic>

namespace {

std::atomic<qint64> g_limit{QU_DecompressLimitStandard};

QString zlibText(int code)
{
    return QString::fromLatin1(zError(code));
}

// Strict decoding: the lenient decoder would skip stray characters and hand a
// silently shortened stream to zlib. Line breaks of wrapped encoders are allowed.
QByteArray base64Strikt(const QString &text)
{
    QByteArray raw(text.size(), Qt::Uninitialized);
    qsizetype n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n')
            continue;
        raw[n++] = u > 0xFF ? '?' : char(u);
    }
    raw.truncate(n);
    auto result = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw EQV_DecompressError(QStringLiteral("Übergabe ist kein Base64-Code"));
    return std::move(*result);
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
    const qint64 limit = QU_DecompressLimit();
    z_stream zs{};
    int rc = inflateInit(&zs);
    if (rc != Z_OK)
        throw EQV_DecompressError(zlibText(rc));

    QByteArray out;
    char chunk[64 * 1024];
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    zs.avail_in = uInt(bytes.size());
    try {
        do {
            zs.next_out = reinterpret_cast<Bytef *>(chunk);
            zs.avail_out = sizeof(chunk);
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_NEED_DICT)
                rc = Z_DATA_ERROR;
            if (rc != Z_OK && rc != Z_STREAM_END)
                // An empty or truncated stream stops with Z_BUF_ERROR: "buffer error".
                throw EQV_DecompressError(zlibText(rc));
            const qint64 got = qint64(sizeof(chunk) - zs.avail_out);
            if (qint64(out.size()) + got > limit)
                throw EQV_DecompressError(
                    QStringLiteral("Daten zu groß (entpackt mehr als %1 Bytes)").arg(limit));
            out.append(chunk, got);
        } while (rc != Z_STREAM_END);
        if (zs.avail_in != 0)
            throw EQV_DecompressError(QStringLiteral("Daten nach dem Ende des komprimierten Datenstroms"));
    } catch (...) {
        inflateEnd(&zs);
        throw;
    }
    inflateEnd(&zs);
    return QU_BytesToStr(out);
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
    return QU_DecompressBytes(base64Strikt(text.mid(QVCOMP_Marker.size())));
}
