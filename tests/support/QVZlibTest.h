#pragma once

#include <QByteArray>

#include <zlib.h>

// The zlib stream of plain, as the server compresses a payload.
inline QByteArray qvTest_Zlib(const QByteArray &plain)
{
    uLongf len = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(plain.constData()),
             uLong(plain.size()));
    out.truncate(qsizetype(len));
    return out;
}
