/*
 * Plays a proxy on an ephemeral loopback port that speaks HTTP CONNECT, SOCKS4/4a or SOCKS5 as the
 * options choose. An accept thread gives each connection its own thread, which runs the handshake,
 * connects to the asked target and then copies bytes both ways until one side ends. What clients
 * asked for, log notes and the tunnel count are shared under one mutex, so they can be read while
 * connections run. The destructor raises the stop flag, which the polling loops check about every
 * 20 ms, and then joins the threads.
 */
#include "QVFakeServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// Ends a handshake from any depth of reading; bedienen() turns it into a log note.
struct ProxyFehler : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Blocking helpers with a bound: a proxy step never waits longer than 5 s.
class Roh {
public:
    Roh(int fd, const std::atomic<bool> &stop) : m_fd(fd), m_stop(stop) {}
    // Returns exactly n bytes or throws. It never takes more than it was asked for, since there is
    // no buffer to keep a surplus and relay() later reads the same socket directly.
    QByteArray recv(int n)
    {
        QByteArray out;
        const auto bis = Clock::now() + std::chrono::seconds(5);
        while (out.size() < n) {
            if (m_stop.load() || Clock::now() > bis)
                throw ProxyFehler("timeout");
            pollfd p{m_fd, POLLIN, 0};
            // A timeout and an interrupted poll are treated alike: go round again and check the
            // stop flag and the deadline.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char b[256];
            const ssize_t r = ::recv(m_fd, b, size_t(std::min<int>(n - int(out.size()), sizeof(b))), 0);
            if (r <= 0)
                throw ProxyFehler("closed");
            out.append(b, r);
        }
        return out;
    }
    // The result still ends with the end mark, so callers chop off the last byte.
    QByteArray recvBis(char ende)
    {
        QByteArray out;
        while (!out.endsWith(ende))
            out += recv(1);
        return out;
    }
    void send(const QByteArray &b) { ::send(m_fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL); }

private:
    int m_fd;
    const std::atomic<bool> &m_stop;
};

// Returns a connected socket that the caller must close, or -1. No resolver is involved: only the
// word "localhost" and dotted IPv4 addresses are understood.
int verbindeLoopback(const QByteArray &host, int port)
{
    in_addr a{};
    if (host == "localhost")
        a.s_addr = htonl(INADDR_LOOPBACK);
    else if (inet_pton(AF_INET, host.constData(), &a) != 1)
        return -1;
    // Only loopback targets: the proxy must never reach beyond this machine.
    if ((ntohl(a.s_addr) >> 24) != 127)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr = a;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

// opt, listenFd and port are set before the accept thread starts and stay unchanged while it runs,
// so they are read without the lock. The mutex guards the two lists of strings, the tunnel count
// and the adding of connection threads.
struct QVFakeProxy::Impl {
    Optionen opt;
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread acceptThread;
    std::list<std::thread> verbindungen;
    mutable std::mutex mutex;
    QStringList anfragen;
    QStringList protokoll;
    int tunnel = 0;

    void notiz(const QString &t)
    {
        std::lock_guard lk(mutex);
        protokoll << t;
    }

    // Copies until either side closes or fails, which ends both directions at once. The caller
    // keeps ownership of both sockets.
    void relay(int a, int b)
    {
        char buf[16384];
        while (!stop.load()) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                // A hang-up or error also sets revents, though only POLLIN was asked for; the recv
                // below then returns 0 or less and ends the tunnel.
                if (!p[i].revents)
                    continue;
                const int von = i == 0 ? a : b;
                const int nach = i == 0 ? b : a;
                const ssize_t r = ::recv(von, buf, sizeof(buf), 0);
                if (r <= 0)
                    return;
                ::send(nach, buf, size_t(r), MSG_NOSIGNAL);
            }
        }
    }

    // Answers the handshake; the target socket, or -1 when refused.
    int handshake(Roh &c)
    {
        QByteArray host;
        int zielPort = 0;
        if (opt.art == Art::Http) {
            QByteArray kopf;
            // Read bytewise so that reading stops right behind the blank line; bytes the client
            // sends after it belong to the tunnel.
            while (!kopf.endsWith("\r\n\r\n"))
                kopf += c.recv(1);
            const QByteArray zeile = kopf.left(kopf.indexOf("\r\n"));
            const QList<QByteArray> teile = zeile.split(' ');
            if (!opt.user.isEmpty()) {
                // The header must appear with exactly this spelling and case, up to its line end.
                const QByteArray erwartet = "Proxy-Authorization: Basic " +
                                            QByteArray(opt.user + ':' + opt.passwort).toBase64() + "\r\n";
                if (!kopf.contains(erwartet)) {
                    notiz(QStringLiteral("http: login refused"));
                    c.send("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
                    return -1;
                }
            }
            // "CONNECT localhost:8443 HTTP/1.1" gives the host "localhost" and port 8443. A line
            // without a second word gives an empty host, which cannot be connected and is answered
            // with 502.
            const QByteArray ziel = teile.value(1);
            host = ziel.left(ziel.lastIndexOf(':'));
            zielPort = ziel.mid(ziel.lastIndexOf(':') + 1).toInt();
            notiz(QStringLiteral("http: ") + QString::fromLatin1(zeile));
        } else if (opt.art == Art::Socks4) {
            const QByteArray kopf = c.recv(8);
            // The port comes high byte first: 0x01 0xBB is 1 * 256 + 187 = 443.
            zielPort = (uchar(kopf[2]) << 8) | uchar(kopf[3]);
            const QByteArray user = c.recvBis('\0').chopped(1);
            // An address 0.0.0.x with x not zero marks SOCKS4a: the host name follows the user
            // name, so it must be read after it.
            if (kopf[4] == 0 && kopf[5] == 0 && kopf[6] == 0 && kopf[7] != 0) {
                host = c.recvBis('\0').chopped(1);
                notiz(QStringLiteral("socks4a user=") + QString::fromLatin1(user));
            } else {
                host = QByteArray::number(uchar(kopf[4])) + '.' + QByteArray::number(uchar(kopf[5])) + '.' +
                       QByteArray::number(uchar(kopf[6])) + '.' + QByteArray::number(uchar(kopf[7]));
                notiz(QStringLiteral("socks4 user=") + QString::fromLatin1(user));
            }
            if (!opt.user.isEmpty() && user != opt.user) {
                // The length is given because the reply contains zero bytes, which would otherwise
                // end the string.
                c.send(QByteArray("\x00\x5b\0\0\0\0\0\0", 8));
                return -1;
            }
        } else {
            const QByteArray gruss = c.recv(2);
            const QByteArray methoden = c.recv(uchar(gruss[1]));
            notiz(QStringLiteral("socks5 methods=") + QString::fromLatin1(methoden.toHex()));
            // Method 0 is no login, 2 is user name and password. With a user configured, a client
            // offering only method 0 is refused.
            const char gewollt = opt.user.isEmpty() ? 0 : 2;
            if (gruss[0] != 5 || !methoden.contains(gewollt)) {
                c.send(QByteArray("\x05\xff", 2));
                return -1;
            }
            c.send(QByteArray("\x05", 1) + gewollt);
            if (gewollt == 2) {
                c.recv(1);
                // The inner recv fetches the length byte, the outer one that many bytes; the
                // password follows in the same form.
                const QByteArray user = c.recv(uchar(c.recv(1)[0]));
                const QByteArray pass = c.recv(uchar(c.recv(1)[0]));
                const bool ok = user == opt.user && pass == opt.passwort;
                notiz(QStringLiteral("socks5 login ") +
                      (ok ? QStringLiteral("ok") : QStringLiteral("refused")));
                c.send(QByteArray("\x01", 1) + char(ok ? 0 : 1));
                if (!ok)
                    return -1;
            }
            const QByteArray req = c.recv(4);
            if (req[3] == 1) {
                const QByteArray a = c.recv(4);
                host = QByteArray::number(uchar(a[0])) + '.' + QByteArray::number(uchar(a[1])) + '.' +
                       QByteArray::number(uchar(a[2])) + '.' + QByteArray::number(uchar(a[3]));
            } else if (req[3] == 3) {
                host = c.recv(uchar(c.recv(1)[0]));
            } else {
                // The remaining address type is taken as IPv6: its 16 bytes and the port are read
                // off before the refusal is sent.
                c.recv(16);
                c.recv(2);
                c.send(QByteArray("\x05\x08\x00\x01\0\0\0\0\0\0", 10));
                return -1;
            }
            const QByteArray p = c.recv(2);
            zielPort = (uchar(p[0]) << 8) | uchar(p[1]);
        }
        {
            // Noted before connecting and before the port is redirected, so the list shows what
            // the client asked for even when the target cannot be reached.
            std::lock_guard lk(mutex);
            anfragen << QString::fromLatin1(host) + QLatin1Char(':') + QString::number(zielPort);
        }
        // With a redirection from 443 to 50123, a request for localhost:443 connects to port
        // 50123; a port without an entry is used as it is.
        const int ziel = verbindeLoopback(host, opt.umleitung.value(zielPort, zielPort));
        // Sent after the connection attempt, so success means the target is really there. The
        // SOCKS5 success reply names its address as a host name, 4 + 1 + 9 + 2 = 16 bytes, while
        // the refusal uses the IPv4 form with 4 + 4 + 2 = 10; the client has to go by the address
        // type to find the end.
        if (opt.art == Art::Http)
            c.send(ziel >= 0 ? "HTTP/1.1 200 Connection established\r\nX-Test: 1\r\n\r\n"
                             : "HTTP/1.1 502 Bad Gateway\r\n\r\n");
        else if (opt.art == Art::Socks4)
            c.send(QByteArray(ziel >= 0 ? "\x00\x5a" : "\x00\x5b", 2) + QByteArray(6, '\0'));
        else
            c.send(QByteArray(ziel >= 0 ? "\x05\x00\x00\x03\x09localhost\x12\x34"
                                        : "\x05\x05\x00\x01\0\0\0\0\0\0",
                              ziel >= 0 ? 16 : 10));
        return ziel;
    }

    // Body of a connection's thread; owns fd. Exceptions must be caught here, since one leaving a
    // thread ends the program.
    void bedienen(int fd)
    {
        Roh c(fd, stop);
        try {
            const int ziel = handshake(c);
            if (ziel >= 0) {
                {
                    std::lock_guard lk(mutex);
                    ++tunnel;
                }
                relay(fd, ziel);
                ::close(ziel);
            }
        } catch (const std::exception &e) {
            notiz(QStringLiteral("error: ") + QString::fromLatin1(e.what()));
        }
        ::close(fd);
    }

    void annehmen()
    {
        while (!stop.load()) {
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // The new thread may need this mutex at once; it then simply waits until the list
            // entry is complete.
            std::lock_guard lk(mutex);
            verbindungen.emplace_back([this, fd] { bedienen(fd); });
        }
    }
};

QVFakeProxy::QVFakeProxy(const Optionen &opt) : d(std::make_unique<Impl>())
{
    d->opt = opt;
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one; getsockname below finds out which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(d->listenFd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
        ::listen(d->listenFd, 16) != 0)
        throw std::runtime_error("fake proxy: cannot listen");
    socklen_t len = sizeof(a);
    ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&a), &len);
    d->port = ntohs(a.sin_port);
    // Started last, because the thread uses the socket and options set above.
    d->acceptThread = std::thread([this] { d->annehmen(); });
}

QVFakeProxy::~QVFakeProxy()
{
    d->stop.store(true);
    // The accept thread goes first: after that no connection can be added and the list can be
    // walked without the lock.
    d->acceptThread.join();
    for (std::thread &t : d->verbindungen)
        t.join();
    ::close(d->listenFd);
}

int QVFakeProxy::Port() const
{
    return d->port;
}

QStringList QVFakeProxy::Anfragen() const
{
    std::lock_guard lk(d->mutex);
    return d->anfragen;
}

QStringList QVFakeProxy::Protokoll() const
{
    std::lock_guard lk(d->mutex);
    return d->protokoll;
}

int QVFakeProxy::Tunnel() const
{
    std::lock_guard lk(d->mutex);
    return d->tunnel;
}
