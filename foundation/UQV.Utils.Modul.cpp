#include "UQV.Utils.Modul.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The program's own ELF header (named so by the linker): a library for another
// class, byte order or machine is refused before the dynamic loader reads more
// of it than its header.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace {

// All n bytes at offset, or false (the file ends before, or cannot be read).
bool lesen(int fd, std::uint64_t offset, void *ziel, std::size_t n)
{
    auto *p = static_cast<char *>(ziel);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, off_t(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        offset += std::uint64_t(r);
        n -= std::size_t(r);
    }
    return true;
}

// Whether anzahl entries of groesse bytes from offset lie within a file of
// dateiGroesse bytes (without overflow, whatever the header says).
bool imDatei(std::uint64_t offset, std::uint64_t anzahl, std::uint64_t groesse, std::uint64_t dateiGroesse)
{
    return offset <= dateiGroesse && anzahl <= (dateiGroesse - offset) / groesse;
}

QString nichtLadbar(const QString &warum)
{
    return QStringLiteral("lässt sich nicht laden (") + warum + QLatin1Char(')');
}

QString unvollstaendig(std::uint64_t dateiGroesse, const char *teil)
{
    return nichtLadbar(QStringLiteral("unvollständig, ") + QString::number(dateiGroesse) +
                       QStringLiteral(" Bytes: ") + QLatin1String(teil) +
                       QStringLiteral(" reicht über das Dateiende"));
}

QString text(const QString &name, const QString &rest)
{
    return QStringLiteral("Das ") + name + QLatin1Char(' ') + rest;
}

RQVModul fehler(const QString &datei, const QString &grund)
{
    RQVModul m;
    m.datei = datei;
    m.fehler = grund + QStringLiteral(": ") + datei;
    return m;
}

// Loaded through the descriptor that was checked, so that no other file can take
// its place in between. The descriptor stays open while the library is loaded
// (for good): the name the loader keeps for it must keep naming it.
RQVModul laden(int fd, const QString &datei, const char *einstieg, const QString &name)
{
    const QByteArray ueberFd = "/proc/self/fd/" + QByteArray::number(fd);
    void *h = ::dlopen(ueberFd.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!h) {
        const QString detail = QString::fromLocal8Bit(::dlerror());
        ::close(fd);
        return fehler(datei, text(name, nichtLadbar(detail)));
    }
    // Loaded before under another name: this descriptor is not the one it keeps.
    link_map *lm = nullptr;
    if (::dlinfo(h, RTLD_DI_LINKMAP, &lm) != 0 || !lm || ueberFd != lm->l_name)
        ::close(fd);
    void *e = ::dlsym(h, einstieg);
    if (!e)
        return fehler(datei, text(name, QStringLiteral("hat keinen Einstieg")));
    RQVModul m;
    m.einstieg = e;
    m.datei = datei;
    return m;
}

} // namespace

QString QVModul_ElfFehler(int fd, qint64 dateiGroesse)
{
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    using Shdr = ElfW(Shdr);
    const std::uint64_t groesse = dateiGroesse < 0 ? 0 : std::uint64_t(dateiGroesse);
    Ehdr e{};
    const std::size_t kopf = std::size_t(std::min<std::uint64_t>(groesse, sizeof e));
    if (!lesen(fd, 0, &e, kopf))
        return unvollstaendig(groesse, "der ELF-Kopf");
    if (std::memcmp(e.e_ident, ELFMAG, std::min<std::size_t>(kopf, SELFMAG)) != 0)
        return nichtLadbar(QStringLiteral("keine ELF-Datei"));
    if (kopf < sizeof e)
        return unvollstaendig(groesse, "der ELF-Kopf");
    const Ehdr &programm = __ehdr_start;
    if (e.e_ident[EI_CLASS] != programm.e_ident[EI_CLASS] || e.e_ident[EI_DATA] != programm.e_ident[EI_DATA] ||
        e.e_machine != programm.e_machine)
        return nichtLadbar(QStringLiteral("für eine andere Maschine gebaut"));
    if (e.e_type != ET_DYN)
        return nichtLadbar(QStringLiteral("keine Bibliothek"));
    if (e.e_ident[EI_VERSION] != EV_CURRENT || e.e_version != EV_CURRENT || e.e_phentsize != sizeof(Phdr) ||
        (e.e_shoff != 0 && e.e_shentsize != sizeof(Shdr)))
        return nichtLadbar(QStringLiteral("fehlerhafter ELF-Kopf"));

    if (!imDatei(e.e_phoff, e.e_phnum, sizeof(Phdr), groesse))
        return unvollstaendig(groesse, "die Programmkopftabelle");
    std::vector<Phdr> ph(e.e_phnum);
    if (!lesen(fd, e.e_phoff, ph.data(), ph.size() * sizeof(Phdr)))
        return unvollstaendig(groesse, "die Programmkopftabelle");
    // The loader maps each of these as it is said to be; a page past the file's
    // end is not refused then but kills the process where it is first touched.
    for (const Phdr &p : ph)
        if (p.p_type == PT_LOAD && !imDatei(p.p_offset, p.p_filesz, 1, groesse))
            return unvollstaendig(groesse, "ein ladbares Segment");

    // Not needed for loading, but written last: a copy without all of it was cut short.
    if (e.e_shoff != 0) {
        std::uint64_t abschnitte = e.e_shnum;
        if (abschnitte == 0) { // more than fit the header: their count is the first entry's size
            Shdr erster{};
            if (!imDatei(e.e_shoff, 1, sizeof(Shdr), groesse) ||
                !lesen(fd, e.e_shoff, &erster, sizeof erster))
                return unvollstaendig(groesse, "die Abschnittskopftabelle");
            abschnitte = std::max<std::uint64_t>(erster.sh_size, 1);
        }
        if (!imDatei(e.e_shoff, abschnitte, sizeof(Shdr), groesse))
            return unvollstaendig(groesse, "die Abschnittskopftabelle");
    }
    return {};
}

RQVModul QVModul_Laden(const QString &ordner, const char *dateiName, const char *einstieg, const QString &name)
{
    const QString datei = QDir(ordner).filePath(QString::fromLatin1(dateiName));
    // Not blocking: a pipe in its place would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(datei).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ELOOP)
            return fehler(datei, text(name, QStringLiteral("ist ein symbolischer Verweis")));
        if (e == ENOENT)
            return fehler(datei, text(name, QStringLiteral("fehlt")));
        return fehler(datei, text(name, QStringLiteral("ist nicht lesbar (") +
                                            QString::fromLocal8Bit(std::strerror(e)) + QLatin1Char(')')));
    }
    struct stat st {};
    QString grund;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        grund = QStringLiteral("ist keine Datei");
    else if (st.st_uid != 0 && st.st_uid != ::geteuid())
        grund = QStringLiteral("gehört einem anderen Benutzer");
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        grund = QStringLiteral("ist für andere beschreibbar");
    else
        grund = QVModul_ElfFehler(fd, st.st_size);
    if (!grund.isEmpty()) {
        ::close(fd);
        return fehler(datei, text(name, grund));
    }
    return laden(fd, datei, einstieg, name);
}

QString QVModul_VersionFehler(const RQVModul &m, const QString &name)
{
    return fehler(m.datei, text(name, QStringLiteral("passt nicht zu dieser Programmversion ") +
                                          QStringLiteral(QV_VERSION_TEXT)))
        .fehler;
}
