#include "CtrlTestOrdner.h"

#include "UQV.Utils.FileSystem.h"

#include <QDir>
#include <QTemporaryDir>

QString CtrlTest_Home()
{
    static QTemporaryDir dir;
    static const QString home = [] {
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
        QVFile_InitPaths();
        const QString h = QVFile_HomePfad();
        for (const char *sub : {"Resources", "Daten", "tmp"})
            QDir(h).mkpath(QString::fromLatin1(sub));
        QVFile_SetDatenPfad(h + QStringLiteral("Daten/"));
        QVFile_SetTempPfad(h + QStringLiteral("tmp/"));
        return h;
    }();
    return home;
}

QString CtrlTest_Resources(bool set_as_resources_folder)
{
    const QString r = CtrlTest_Home() + QStringLiteral("Resources/");
    QVFile_SetResourcesPfad(set_as_resources_folder ? r : QString());
    return r;
}
