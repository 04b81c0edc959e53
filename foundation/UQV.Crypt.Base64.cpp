#include "UQV.Crypt.Base64.h"

#include "QVException.h"
#include "UQV.Utils.h"

QString QVBase64_Encode(const QString &text) { return QVBase64_EncodeBytes(QU_StrToBytes(text)); }

QString QVBase64_EncodeBytes(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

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
    const QByteArray in = text.toLatin1();
    if (in.size() % 4 != 0)
        throw EQV_Exception(QStringLiteral("Übergabe ist kein Base64-Code"));
    auto r = QByteArray::fromBase64Encoding(in, QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        throw EQV_Exception(QStringLiteral("Übergabe ist kein Base64-Code"));
    return std::move(*r);
}
