#include "UQV.Utils.Modul.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
        return fehler(datei, text(name, QStringLiteral("lässt sich nicht laden (") + detail + QLatin1Char(')')));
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
