/*
 * Gives a test a known set of application folders below the test's home folder and small helpers
 * to write, read and list files in them. The constructor points the global folder paths there and
 * empties the folders the tests write to; the destructor sets the same paths to empty strings.
 * Since the paths are global, only one instance should be alive at a time.
 */
#pragma once

#include "QVTestArbeitsordner.h"
#include "UQV.Utils.FileSystem.h"

#include <QDir>
#include <QFile>

// The test binary's working folder with every application folder set, as the
// file controller sets them at start-up; the destructor clears them again.
struct QVBefehlTestOrdner {
    // Names are appended without a separator, so this path has to end with a slash.
    QString home = QVTest_Home();
    QVBefehlTestOrdner()
    {
        QVFile_SetDatenPfad(home + QStringLiteral("Daten/"));
        QVFile_SetBinPfad(home + QStringLiteral("BIN/"));
        QVFile_SetResourcesPfad(home + QStringLiteral("Resources/"));
        QVFile_SetTempPfad(home + QStringLiteral("tmp/"));
        QVFile_SetDownloadPfad(home + QStringLiteral("Downloads/"));
        QVFile_SetDebugPfad(home + QStringLiteral("Debug/"));
        QVFile_SetErrorPfad(home + QStringLiteral("errorlog/"));
        // Leftovers of an earlier test would falsify checks that a file is absent, so these three
        // are deleted and made anew.
        for (const char *sub : {"Daten", "tmp", "Debug"}) {
            QDir d(home + QLatin1String(sub));
            d.removeRecursively();
            d.mkpath(QStringLiteral("."));
        }
    }
    ~QVBefehlTestOrdner()
    {
        for (auto set : {QVFile_SetDatenPfad, QVFile_SetBinPfad, QVFile_SetResourcesPfad, QVFile_SetTempPfad,
                         QVFile_SetDownloadPfad, QVFile_SetDebugPfad, QVFile_SetErrorPfad})
            set(QString());
    }
    QString daten(const QString &name = {}) const { return home + QStringLiteral("Daten/") + name; }
    QString tmp() const { return home + QStringLiteral("tmp/"); }
    // The download temporary files left in the temporary folder.
    QStringList tempDateien() const
    {
        return QDir(tmp()).entryList({QStringLiteral("TCP_TMP_*")}, QDir::Files | QDir::Hidden);
    }
    static void schreiben(const QString &pfad, const QByteArray &bytes)
    {
        QFile f(pfad);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    // The marker "<fehlt>" keeps a file that cannot be opened apart from one that is empty.
    static QByteArray lesen(const QString &pfad)
    {
        QFile f(pfad);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
    }
};
