#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "QVException.h"

QV_DECLARE_EXCEPTION(EQV_DecompressError, EQV_Exception)

// The prefix that marks a server text as compressed (exact, case-sensitive).
inline const QString QVCOMP_Marker = QStringLiteral("*QVCOMP*");

// Largest decompressed payload in bytes. A few kilobytes of deflate data can
// expand to gigabytes, so inflating stops at this cap with an error. A
// deployment setting ("MaxPayloadMB" in the section "Deployment" of
// "morvat.ini", applied when the protocol client is created); the default is 64 MB.
constexpr qint64 QU_DecompressLimitStandard = 64LL * 1024 * 1024;
qint64 QU_DecompressLimit();
// A cap of 0 or below restores the default.
void QU_SetDecompressLimit(qint64 bytes);

// A zlib stream whose bytes are the low bytes of the text's characters,
// decompressed; each resulting byte becomes one character. Raises with zlib's
// own message ("buffer error" for an empty stream) for a stream that is
// corrupt, truncated or followed by further bytes, and when the result would
// exceed the cap.
QString QU_DecompressString(const QString &text);
QString QU_DecompressBytes(const QByteArray &bytes);

// The most parameters one server call may carry, and the memory one parameter is
// counted with against the cap (its string beside its characters): a tiny stream
// of separators must not become millions of strings.
constexpr qsizetype QU_MaxParameter = 100000;
constexpr qint64 QU_BytesProParameter = 32;

// The parameter field of a server call split into its parameters (the split rule of
// the field lists: the last character separates). Raises EQV_DecompressError for
// more than QU_MaxParameter parameters and, for a decompressed field (komprimiert),
// when its characters and its parameters together would pass the cap.
void QU_ParameterListe(QStringList &params, const QString &feld, bool komprimiert);

// A possibly compressed server text: with the marker, the rest is Base64 of a
// zlib stream and is decoded; otherwise the text is returned unchanged.
bool QU_IstKomprimiert(const QString &text);
QString QU_DecodePayload(const QString &text);
