/*
 * Lends the folder module a temporary XDG_DATA_HOME while it initialises its paths, then creates
 * the subfolders; a home already in force skips the initialisation.
 */
#include "QVTestArbeitsordner.h"

#include "UQV.Utils.FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

QString QVTest_Home()
{
    static QTemporaryDir dir;
    return QVTest_Home(dir.path());
}

QString QVTest_Home(const QString &ordner)
{
    // The folder must exist: canonicalFilePath() answers an empty string otherwise.
    const QString root = QFileInfo(ordner).canonicalFilePath();
    const QString expected = root + QStringLiteral("/quelvix/");
    if (QVFile_HomePfad() != expected) {
        const QByteArray old = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(root));
        QVFile_InitPaths();
        // A null value means the variable was unset, which differs from set but empty.
        if (old.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", old);
    }
    for (const char *sub : {"Daten", "BIN", "Resources", "tmp", "Downloads", "Debug", "errorlog"})
        QDir(expected).mkpath(QString::fromLatin1(sub));
    return expected;
}
