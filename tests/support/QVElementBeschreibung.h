#pragma once

#include <QString>
#include <QStringList>

// Description i of a window W of mixed elements, as the server puts it into
// FENSTER_OBJEKTE_ERSTELLEN: texts, inputs, buttons, selections and switches
// in turn, each entry ended by "|".
inline QString qvTest_MischBeschreibung(int i)
{
    const QString n = QString::number(i);
    QStringList d;
    switch (i % 5) {
    case 0:
        d = {"W", "TEXT", "t" + n, "Text " + n, "", "", "", "", ""};
        break;
    case 1:
        d = {"W", "EINGABE", "e" + n, "Wert " + n, "", "30"};
        break;
    case 2:
        d = {"W", "BUTTON", "b" + n, "", "Knopf " + n, "", "", "", "", ""};
        break;
    case 3:
        d = {"W", "AUSWAHL", "a" + n, "A", QStringLiteral("A\u009CAlpha\u009BB\u009CBeta\u009B"), ""};
        break;
    default:
        d = {"W", "SWITCH", "s" + n, "Schalter " + n, "", "", "", "", "1"};
        break;
    }
    return d.join(QLatin1Char('|')) + QLatin1Char('|');
}

// Entries each ended by the separator, as descriptions and property lists travel.
inline QString qvTest_Liste(const QStringList &items, QChar sep = QLatin1Char('|'))
{
    QString s;
    for (const QString &i : items)
        s += i + sep;
    return s;
}

// One item of a property list: the key, U+0005, the value.
inline QString qvTest_Prop(const QString &key, const QString &wert)
{
    return key + QChar(5) + wert;
}

inline QStringList qvTest_MischFenster(int n)
{
    QStringList p;
    for (int i = 0; i < n; ++i)
        p << qvTest_MischBeschreibung(i);
    return p;
}
