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
