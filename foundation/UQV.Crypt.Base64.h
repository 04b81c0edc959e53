#pragma once

#include <QByteArray>
#include <QString>

// Base64 (standard alphabet, padding, no line breaks) of texts that carry one
// byte per character.
QString QVBase64_Encode(const QString &text);
QString QVBase64_EncodeBytes(const QByteArray &bytes);
// Raises when a non-empty input decodes to nothing.
QString QVBase64_Decode(const QString &text);
// Content that must arrive whole (files, the clipboard): any character outside
// the alphabet, a misplaced padding or a truncated group raises.
QByteArray QVBase64_DecodeStrict(QStringView text);
// The same for Base64 that is still the bytes it came as.
QByteArray QVBase64_DecodeStrict(QByteArrayView text);
// Appends the bytes of Base64 to ziel, refused as by QVBase64_DecodeStrict (ziel then
// stays as it was).
void QVBase64_DecodeStrictAnhaengen(QByteArray &ziel, QByteArrayView text);
// Appends the Base64 of bytes to ziel (padding, no line breaks), without a copy of its own.
void QVBase64_EncodeAnhaengen(QByteArray &ziel, QByteArrayView bytes);
// Where the processor has them, long inputs go through vector steps; off, only the
// plain loops run (both must give the same bytes and refuse the same input). Answers
// whether the vector steps are in use.
bool QVBase64_VektorSetzen(bool an);
