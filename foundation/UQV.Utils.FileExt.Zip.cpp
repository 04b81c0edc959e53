/*
 * Turns archive progress calls into a status text such as "a.txt (50 %)" and drops calls that come
 * less than a second after the last one shown.
 */
#include "UQV.Utils.FileExt.Zip.h"

#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.h"

#include <cmath>

void CQVFile_Zip_Dummy::OnZipProgress(void *, const QString &FileName, const zip_stat_t &Header, qint64 Position)
{
    const double now = Clock ? Clock() : QU_Zeitmessung(3);
    if (m_shown && now - m_lastShown < 1.0)
        return;
    m_shown = true;
    m_lastShown = now;
    QString percent = QStringLiteral("0 %");
    // Without a valid, non-zero size the percentage stays at "0 %".
    const zip_uint64_t size = (Header.valid & ZIP_STAT_SIZE) ? Header.size : 0;
    if (size != 0)
        percent = QString::number(qint64(std::nearbyint(double(Position) / double(size) * 100.0))) +
                  QLatin1String(" %");
    QVMain_SetStatusZusatz(FileName + QLatin1String(" (") + percent + QLatin1Char(')'));
}
