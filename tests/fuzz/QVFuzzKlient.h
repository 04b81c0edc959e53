#pragma once

// The protocol client's configuration for the fuzz targets that read server bytes:
// a loopback table that is never dialled (the bytes come over a socket pair the
// transport takes over), ini access that reads nothing, and short waits.
#include "UQV.Tcp.morvat.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

inline RQVTCP_morvat_Konfig qvFuzz_KlientKonfig()
{
    RQVTCP_morvat_Konfig k;
    k.ports = {1, 2, 3, 4, 5, 6, 7};
    RQVTCP_Deployment dep;
    const QString lo = QStringLiteral("127.0.0.1");
    dep.defaultHost = lo;
    dep.primaer = {lo, lo};
    dep.cluster = {lo, lo, lo, lo};
    dep.fixedAddress = lo;
    k.transport.deployment = dep;
    k.transport.dienste.iniLesen = [](const QString &, const QString &, const QString &, const QString &def,
                                      int) { return def; };
    k.transport.dienste.iniSchreiben = [](const QString &, const QString &, const QString &, const QString &,
                                          int) { return false; };
    // The peer has closed once the reader starts, so no wait ever runs to its end;
    // short values only bound a reader that would wait where it must not.
    auto &z = k.zeiten;
    z.slotPollMs = 1;
    z.fortschrittStatusMs = z.fortschrittMs = z.fortschrittFolgeMs = 50;
    z.antwortTimeoutMs = z.antwortTimeoutStreamMs = z.antwortTimeoutReconnectMs = 200;
    z.downloadBlockTimeoutMs = 50;
    z.warteTextNachMs = z.timeoutTextNachMs = 100;
    z.vorWiederholungMs = z.nachFehlerMs = z.nachReleaseMs = 0;
    z.taskEndeMs = 10;
    return k;
}

// Hands the client a connection over which the server sent bytes and then closed.
inline void qvFuzz_ServerBytes(CTCP_morvat_Client &c, const char *bytes, size_t n)
{
    int paar[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paar) != 0)
        std::abort();
    for (size_t off = 0; off < n;) {
        const ssize_t r = ::write(paar[1], bytes + off, n - off);
        if (r <= 0)
            std::abort();
        off += size_t(r);
    }
    ::close(paar[1]);
    c.Transport().VerbindungUebernehmen(paar[0]);
}
