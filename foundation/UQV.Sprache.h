#pragma once

#include <QString>
#include <QStringList>

// The text of a language-table identifier with up to nine parameters %1..%9; a
// vertical bar in a text is a line break.
QString QVSprache_Text(const QString &id, const QStringList &params = {});

template <typename... Rest>
QString QVSprache_Text(const QString &id, const QString &p1, const Rest &...rest)
{
    return QVSprache_Text(id, QStringList{p1, QString(rest)...});
}
