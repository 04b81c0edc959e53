/*
 * Forwards hashing and Base64 calls unchanged; the encode flag picks the direction.
 */
#include "UQV.Crypt.h"

QString QVCrypt_Hash(const QString &kind, const QString &text) { return QVHash_Text(kind, text); }

QString QVCrypt_Base64(bool encode, const QString &text)
{
    return encode ? QVBase64_Encode(text) : QVBase64_Decode(text);
}
