#pragma once

// Copies of one of the program's libraries as an interrupted copy or update
// leaves them (cut inside its headers, inside its loadable segments, after
// them), and as damaged headers make them, each with the reason the loader
// gives for it (after "Das <name> "; empty: it loads).
#include "QVProzess.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <vector>

struct QVElfKopie {
    const char *name;
    QByteArray inhalt;
    QString grund;
};

// imSegment: a length that cuts inside the loadable segments (the size an
// interrupted copy was seen cut at), checked against the library's headers.
inline std::vector<QVElfKopie> QVElf_Kopien(const QByteArray &bild, qint64 imSegment)
{
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    if (bild.size() < qsizetype(sizeof(Ehdr)))
        return {};
    Ehdr e;
    std::memcpy(&e, bild.constData(), sizeof e);
    const qint64 kopfEnde = qint64(e.e_phoff + e.e_phnum * sizeof(Phdr));
    qint64 segmentEnde = 0;
    for (int i = 0; i < e.e_phnum; ++i) {
        Phdr p;
        std::memcpy(&p, bild.constData() + e.e_phoff + i * sizeof(Phdr), sizeof p);
        if (p.p_type == PT_LOAD)
            segmentEnde = std::max(segmentEnde, qint64(p.p_offset + p.p_filesz));
    }
    // Only cuts that lie where their names say.
    if (!(kopfEnde < imSegment && imSegment < segmentEnde && segmentEnde < qint64(e.e_shoff)))
        return {};
    const auto gekuerzt = [&](qint64 n) { return bild.left(qsizetype(n)); };
    const auto unvollstaendig = [](qint64 n, const char *teil) {
        return QStringLiteral(
                   "lässt sich nicht laden (unvollständig, %1 Bytes: %2 reicht über das Dateiende)")
            .arg(n)
            .arg(QLatin1String(teil));
    };
    const auto geaendert = [&](auto aendern) {
        Ehdr k = e;
        aendern(k);
        QByteArray b = bild;
        std::memcpy(b.data(), &k, sizeof k);
        return b;
    };
    // Cut after its segments, its section headers gone from the header too: the
    // loader needs none of what is left out.
    QByteArray ohneAbschnitte = gekuerzt(segmentEnde);
    Ehdr ohne = e;
    ohne.e_shoff = 0;
    ohne.e_shnum = 0;
    ohne.e_shstrndx = 0;
    std::memcpy(ohneAbschnitte.data(), &ohne, sizeof ohne);

    const qint64 phMitte = qint64(e.e_phoff) + e.e_phnum * qint64(sizeof(Phdr)) / 2;
    const qint64 nachSegmenten = (segmentEnde + bild.size()) / 2;
    return {
        {"inside the ELF header", gekuerzt(32), unvollstaendig(32, "der ELF-Kopf")},
        {"inside the program headers", gekuerzt(phMitte), unvollstaendig(phMitte, "die Programmkopftabelle")},
        {"inside the loadable segments", gekuerzt(imSegment),
         unvollstaendig(imSegment, "ein ladbares Segment")},
        {"one byte short of the loadable segments", gekuerzt(segmentEnde - 1),
         unvollstaendig(segmentEnde - 1, "ein ladbares Segment")},
        {"after the loadable segments, inside what follows them", gekuerzt(nachSegmenten),
         unvollstaendig(nachSegmenten, "die Abschnittskopftabelle")},
        {"after the loadable segments, without section headers", ohneAbschnitte, QString()},
        {"no ELF magic", geaendert([](Ehdr &k) { k.e_ident[EI_MAG1] = 'X'; }),
         QStringLiteral("lässt sich nicht laden (keine ELF-Datei)")},
        {"another class", geaendert([](Ehdr &k) { k.e_ident[EI_CLASS] ^= ELFCLASS32 ^ ELFCLASS64; }),
         QStringLiteral("lässt sich nicht laden (für eine andere Maschine gebaut)")},
        {"another machine",
         geaendert([](Ehdr &k) { k.e_machine = k.e_machine == EM_S390 ? EM_SPARC : EM_S390; }),
         QStringLiteral("lässt sich nicht laden (für eine andere Maschine gebaut)")},
        {"whole", bild, QString()},
    };
}

// Writes a copy as the loader accepts its file (this user's, writable by nobody else).
inline bool QVElf_Schreiben(const QString &pfad, const QByteArray &inhalt)
{
    QFile f(pfad);
    return f.open(QIODevice::WriteOnly) && f.write(inhalt) == inhalt.size() &&
           f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// What a child that tried the copy k reports alike for every library: it ended
// normally, and it loaded the copy where k loads (nothing of the library "Das
// <name>" in its log), and did not where k is refused. Its log, for the refused
// copy's own checks.
inline QString QVElf_KindPruefen(const QVElfKopie &k, const QVTestKind &kind, const QString &name)
{
    EXPECT_EQ(QVProzess_StatusText(kind.status).toStdString(), "exit 0")
        << k.name << "\n" << kind.ausgabe.toStdString() << kind.fehler.toStdString();
    const QString log = QVProzess_KindWert(kind.ausgabe, "LOG");
    EXPECT_EQ(QVProzess_KindWert(kind.ausgabe, "GELADEN"),
              k.grund.isEmpty() ? QStringLiteral("ja") : QStringLiteral("nein"))
        << k.name;
    if (k.grund.isEmpty())
        EXPECT_FALSE(log.contains(QStringLiteral("Das ") + name)) << k.name << ": " << log.toStdString();
    return log;
}
