#pragma once

#include <QByteArray>
#include <QString>

// SHA-256 digests. The kind must be "SHA256"; any other kind raises.
QString QVHash_Text(const QString &kind, const QString &text);
QByteArray QVHash_Datei(const QString &kind, const QString &file);
