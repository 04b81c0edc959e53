#include "UQV.Utils.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {
QElapsedTimer g_start;
}

void QU_Startup()
{
    if (!g_start.isValid())
        g_start.start();
}

QString QU_Zeitstempel(bool with_date, bool with_hhnn, bool with_sszzz, const QDateTime &when)
{
    const QDateTime t = when.isValid() ? when : QDateTime::currentDateTime();
    QStringList parts;
    if (with_date)
        parts << t.toString(QStringLiteral("yyyyMMdd"));
    if (with_hhnn)
        parts << t.toString(QStringLiteral("HHmm"));
    if (with_sszzz)
        parts << t.toString(QStringLiteral("sszzz"));
    return parts.join(QLatin1Char('_'));
}

double QU_Zeitmessung(int)
{
    QU_Startup();
    return double(g_start.elapsed()) / 1000.0;
}
