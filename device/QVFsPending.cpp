/*
 * Replaces the placeholder *Daten* in paths with the global data path, and deletes files,
 * answering with a result text.
 */
#include "QVFsPending.h"
#include <QFile>
#include <QThread>
QString QVFile_DatenPfad;
QString QVFile_ResolvePath(const QString &path)
{
    QString p = path;
    p.replace(QStringLiteral("*Daten*"), QVFile_DatenPfad);
    return p;
}
QString QVFile_DateiLoeschen(const QString &file, bool, int)
{
    return QFile::remove(file) ? QStringLiteral("OK") : QStringLiteral("<Error:no_success#delete>");
}
