#pragma once

// What lies beside the fuzz targets' working folder: a file that nothing may
// change and the folder's listing, so that a target can abort when anything
// outside its working folder changed.
#include "QVFuzzArbeitsordner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

struct QVFuzzSandbox {
    QString home = qvFuzz_Home();
    QString draussen; // the folder holding the working folder
    QString waechter;
    QStringList liste;

    QVFuzzSandbox()
    {
        draussen = QFileInfo(home + QStringLiteral("../..")).canonicalFilePath() + QLatin1Char('/');
        waechter = draussen + QStringLiteral("waechter.txt");
        qvFuzz_Schreiben(waechter, "unverändert");
        liste = listing();
    }
    QStringList listing() const
    {
        return QDir(draussen).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot);
    }
    void pruefen() const
    {
        QFile f(waechter);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != QByteArray("unverändert") || listing() != liste) {
            std::fprintf(stderr, "something outside the working folder changed\n");
            std::abort();
        }
    }
};
