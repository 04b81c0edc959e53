#pragma once

#include "UQV.Controls.Interfaces.h"

#include <QString>
#include <QStringList>

// Selection-list data as the server sends it: every entry line ended by U+009B.
inline QString qvAuswahl_Daten(const QStringList &lines)
{
    QString out;
    for (const QString &l : lines)
        out += l + QVData_Trenner;
    return out;
}

// An entry line with a key.
inline QString qvAuswahl_KV(const QString &key, const QString &text)
{
    return key + QVData_KeyTrenner + text;
}
