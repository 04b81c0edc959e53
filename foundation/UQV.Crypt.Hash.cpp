#include "UQV.Crypt.Hash.h"

#include "QVException.h"
#include "UQV.Utils.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

void checkKind(const QString &kind)
{
    if (!kind.startsWith(QLatin1String("SHA")))
        throw EQV_Exception(QLatin1String("Hash-Art '") + kind + QLatin1String("' nicht definiert!"));
    bool ok = false;
    int bits = kind.mid(3).toInt(&ok);
    if (!ok)
        bits = 0;
    if (bits != 256)
        throw EQV_Exception(QLatin1String("Hash-Art 'SHA") + QString::number(bits) +
                            QLatin1String("' nicht definiert!"));
}

} // namespace

QString QVHash_Text(const QString &kind, const QString &text)
{
    checkKind(kind);
    return QU_BytesToStr(QCryptographicHash::hash(QU_StrToBytes(text), QCryptographicHash::Sha256));
}

QByteArray QVHash_Datei(const QString &kind, const QString &file)
{
    checkKind(kind);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EQV_Exception(f.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        throw EQV_Exception(f.errorString());
    return hash.result();
}
