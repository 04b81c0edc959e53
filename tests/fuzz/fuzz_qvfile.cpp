// The server's file functions and the path resolver in a sandbox: a working folder
// with its application folders, links from inside to outside, a FIFO, the client's
// own database file and, outside, a file the user picked to read. Whatever the
// server names, nothing outside the working folder changes, and the own file and
// the picked file stay as they are.
//
// Input: calls separated by #1; in each call the first character picks the
// function, the rest are its parameters separated by #3.
#include "QVFuzzArbeitsordner.h"

#include <QCryptographicHash>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString g_root, g_home;

// Everything under the sandbox root except the working folder: names, kinds,
// link targets and contents.
void bestand(const QString &dir, QByteArray &out)
{
    QDir d(dir);
    const QFileInfoList e = d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
    for (const QFileInfo &fi : e) {
        const QString p = fi.absoluteFilePath();
        if (p + QLatin1Char('/') == g_home)
            continue;
        out += QFile::encodeName(p) + '|';
        if (fi.isSymLink()) {
            out += "L" + QFile::encodeName(fi.symLinkTarget()) + '\n';
        } else if (fi.isDir()) {
            out += "D\n";
            bestand(p, out);
        } else {
            QFile f(p);
            out += "F" + QByteArray::number(fi.size()) + '|';
            if (fi.isFile() && f.open(QIODevice::ReadOnly))
                out += QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
            out += '\n';
        }
    }
}

QByteArray bestand()
{
    QByteArray out;
    bestand(g_root, out);
    return out;
}

void link(const QString &ziel, const QString &name)
{
    ::symlink(QFile::encodeName(ziel).constData(), QFile::encodeName(name).constData());
}

// The working folder as every run starts with it.
void sandbox()
{
    QDir(g_home).removeRecursively();
    for (const char *f : {"Daten/sub", "BIN", "Resources", "tmp", "Downloads", "Debug", "errorlog"})
        QDir(g_home).mkpath(QString::fromLatin1(f));
    qvFuzz_Schreiben(g_home + "Daten/a.txt", "abc");
    qvFuzz_Schreiben(g_home + "Daten/sub/b.txt", "b");
    qvFuzz_Schreiben(g_home + "Daten/eigen.db", "eigen");
    qvFuzz_Schreiben(g_home + "Resources/qvsprache_de.lang", "*STAND=DE\r\n");
    link(g_root + "/outside", g_home + "Daten/aus");
    link(g_root + "/outside/f.txt", g_home + "Daten/f.txt");
    link(g_root + "/outside", g_home + "tmp/fid");
    ::mkfifo(QFile::encodeName(g_home + "Daten/pipe").constData(), 0600);
    QVFile_SetFIDPfad(QString());
}

bool einrichten()
{
    g_home = qvFuzz_Home();
    g_root = QFileInfo(g_home + "../..").canonicalFilePath();
    QDir(g_root).mkpath("outside/dir");
    qvFuzz_Schreiben(g_root + "/outside/f.txt", "draussen");
    qvFuzz_Schreiben(g_root + "/outside/picked.txt", "gewaehlt");
    qvFuzz_Schreiben(g_root + "/outside/dir/g.txt", "g");
    sandbox();
    QVFile_RememberPicked(g_root + "/outside/picked.txt", false);
    QVFile_EigeneDateiMerken(g_home + "Daten/eigen.db");
    return true;
}

const QString &p(const QStringList &l, int i)
{
    static const QString leer;
    return i < l.size() ? l[i] : leer;
}

void aufruf(const QString &text)
{
    if (text.isEmpty())
        return;
    const int art = text[0].unicode() % 13;
    const QStringList params = text.mid(1).split(QChar(3));
    constexpr auto server = TQVFile_Pfadart::Server;
    QStringList liste;
    double status = 0;
    switch (art) {
    case 0:
        QVFILE_Dispatch("QVFILE_DATEI_PRUEFEN", {p(params, 0), p(params, 1)});
        break;
    case 1:
        QVFILE_Dispatch("QVFILE_DATEI_HASH", {p(params, 0)});
        break;
    case 2:
        QVFILE_Dispatch("QVFILE_DATEI_PRUEFEINVERWENDUNG", {p(params, 0)});
        break;
    case 3: // no time budget: a failing copy is not retried
        QVFILE_Dispatch("QVFILE_DATEI_KOPIEREN", {p(params, 0), p(params, 1), "0"});
        break;
    case 4:
        QVFILE_Dispatch("QVFILE_DATEI_SCHLIESSEN", {p(params, 0)});
        break;
    case 5:
        QVFILE_Dispatch("QVFILE_DATEI_LOESCHEN", {p(params, 0), p(params, 1)});
        break;
    case 6:
        Datei_Speichern(p(params, 0), p(params, 1), p(params, 2) == QLatin1String("B"), server);
        break;
    case 7:
        QVFile_DateiVerschieben(p(params, 0), p(params, 1), 0, server);
        break;
    case 8:
        QVFile_OrdnerInhalt(liste, p(params, 0), true, true, status, server);
        break;
    case 9:
        QVFile_OrdnerLoeschen(p(params, 0), p(params, 1) == QLatin1String("J"), true, 0, server);
        break;
    case 10: {
        QString ordner = p(params, 0);
        QVFile_OrdnerPruefen(ordner, true, true, server);
        break;
    }
    case 11:
        try {
            QVFile_ResolveServerPath(p(params, 0), p(params, 1) == QLatin1String("W"));
        } catch (const std::exception &) {
        }
        break;
    default:
        try {
            QVFile_SetFIDPfad(p(params, 0));
        } catch (const std::exception &) {
        }
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool bereit = einrichten();
    static const QByteArray vorher = bestand();
    (void)bereit;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList aufrufe = text.split(QChar(1));
    for (qsizetype i = 0; i < aufrufe.size() && i < 8; ++i)
        aufruf(aufrufe[i]);
    if (bestand() != vorher) {
        std::fprintf(stderr, "a file outside the working folder changed\n");
        std::abort();
    }
    QFile eigen(g_home + "Daten/eigen.db");
    if (!eigen.open(QIODevice::ReadOnly) || eigen.readAll() != "eigen") {
        std::fprintf(stderr, "the client's own file changed\n");
        std::abort();
    }
    eigen.close();
    sandbox();
    return 0;
}
