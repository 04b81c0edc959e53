/*
 * Gives GoogleTest printers for Qt types, which it finds by argument-dependent lookup.
 */
#pragma once

#include <QRect>
#include <QString>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Position, then size: "(3, 4 10x20)".
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << '(' << r.x() << ", " << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}
