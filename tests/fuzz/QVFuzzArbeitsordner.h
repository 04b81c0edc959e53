#pragma once

// A working folder for the fuzz targets: a temporary data home made once per
// process, entered the way the program finds it, with every application folder
// set. Answers the home with a trailing "/".
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

inline QString qvFuzz_Home()
{
    static const QString home = [] {
        static QTemporaryDir dir;
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        QVMain_SetHooks(hooks);
        qputenv("XDG_DATA_HOME", QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath() + "/data"));
        QVFile_Startup();
        QVFile_InitPaths();
        const QString h = QVFile_HomePfad();
        for (const char *f : {"Daten", "BIN", "Resources", "tmp", "Downloads", "Debug", "errorlog"})
            QDir(h).mkpath(QString::fromLatin1(f));
        QVFile_SetDatenPfad(h + "Daten/");
        QVFile_SetBinPfad(h + "BIN/");
        QVFile_SetResourcesPfad(h + "Resources/");
        QVFile_SetTempPfad(h + "tmp/");
        QVFile_SetDownloadPfad(h + "Downloads/");
        QVFile_SetDebugPfad(h + "Debug/");
        QVFile_SetErrorPfad(h + "errorlog/");
        return h;
    }();
    return home;
}

inline void qvFuzz_Schreiben(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}
