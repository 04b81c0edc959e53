#include "UQV.Tcp.Socket.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.OpenSSL.h"
#include "UQV.Tcp.DNSQuery.h"
#include "UQV.Tcp.Exceptions.h"
#include "UQV.Tcp.Proxy.h"
#include "UQV.Utils.Task.h"

#include <QFile>
#include <QScopeGuard>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <utility>

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kLesePortion = 16384;
constexpr qsizetype kVorratMax = 16 << 20;

int restMs(Clock::time_point bis)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(bis - Clock::now()).count();
    return ms < 0 ? 0 : int(ms);
}

EQVTCP_Exception_Socket systemFehler(int err)
{
    return EQVTCP_Exception_Socket(QStringLiteral("Socket Error # %1").arg(err) + QChar(0x8A) +
                                   QString::fromLocal8Bit(std::strerror(err)));
}

QString openSslFehler()
{
    const QString text = QVOpenSSL_FehlerText(QStringLiteral("; "));
    return text.isEmpty() ? QStringLiteral("unbekannter Fehler") : text;
}
} // namespace

// The plain socket as a proxy sees it: the handshake's bytes are never buffered
// past what it asks for.
class CTCP_Socket::Kanal : public ITCP_ProxyKanal {
public:
    Kanal(CTCP_Socket &s, int stilleMs) : m_s(s), m_stilleMs(stilleMs) {}
    void Send(const QByteArray &bytes) override
    {
        qsizetype off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::send(m_s.m_fd, bytes.constData() + off, size_t(bytes.size() - off),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                off += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                if (!m_s.warten(POLLOUT, m_stilleMs))
                    throw EQVTCP_Exception_Proxy(
                        QStringLiteral("Zeitüberschreitung beim Senden an den Proxy"));
            } else {
                m_s.socketFehler(errno);
            }
        }
    }
    QByteArray Recv(int n) override
    {
        QByteArray out;
        while (out.size() < n) {
            char buf[512];
            const ssize_t r =
                ::recv(m_s.m_fd, buf, size_t(std::min<int>(n - int(out.size()), sizeof(buf))), MSG_DONTWAIT);
            if (r > 0) {
                out.append(buf, r);
            } else if (r == 0) {
                m_s.pruefeOffen();
                throw EQVTCP_Exception_Proxy(QStringLiteral("Der Proxy hat die Verbindung getrennt"));
            } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                if (!m_s.warten(POLLIN, m_stilleMs))
                    throw EQVTCP_Exception_Proxy(
                        QStringLiteral("Zeitüberschreitung beim Warten auf den Proxy"));
            } else {
                m_s.socketFehler(errno);
            }
        }
        return out;
    }

private:
    CTCP_Socket &m_s;
    int m_stilleMs;
};

CTCP_Socket::CTCP_Socket() : m_abbruchId(QVTask_AbbruchAnmelden([this] { Abbrechen(); })) {}

CTCP_Socket::~CTCP_Socket()
{
    QVTask_AbbruchAbmelden(m_abbruchId);
    Trennen();
}

void CTCP_Socket::pruefeOffen()
{
    if (m_abgebrochen.load() || m_fd < 0)
        throw EQVTCP_Exception_NotConnected(QStringLiteral("Not Connected"));
}

void CTCP_Socket::socketFehler(int err)
{
    pruefeOffen();
    throw systemFehler(err);
}

bool CTCP_Socket::warten(short events, int timeoutMs)
{
    const Clock::time_point bis = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pruefeOffen();
        pollfd p{m_fd, events, 0};
        const int r = ::poll(&p, 1, timeoutMs < 0 ? -1 : restMs(bis));
        if (r > 0) {
            pruefeOffen();
            return true;
        }
        if (r == 0)
            return false;
        if (errno != EINTR)
            socketFehler(errno);
    }
}

void CTCP_Socket::verbindenTcp(const QString &host, int port, bool ipv6, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int rc =
        getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &list);
    if (rc != 0 || !list)
        throw EQVTCP_Exception_ResolveDNS(host + QStringLiteral(": ") +
                                          QString::fromLocal8Bit(gai_strerror(rc)));
    const int fd = ::socket(list->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int err = errno;
        freeaddrinfo(list);
        socketFehler(err);
    }
    {
        std::lock_guard lk(m_fdLock);
        m_fd = fd;
    }
    const int eins = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &eins, sizeof(eins));
    const int r = ::connect(fd, list->ai_addr, list->ai_addrlen);
    const int err = errno;
    freeaddrinfo(list);
    if (r != 0) {
        if (err != EINPROGRESS)
            socketFehler(err);
        if (!warten(POLLOUT, timeoutMs))
            throw EQVTCP_Exception_ConnectTimeout(QStringLiteral("Connect timed out."));
        int soErr = 0;
        socklen_t len = sizeof(soErr);
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
        if (soErr != 0)
            socketFehler(soErr);
    }
}

void CTCP_Socket::tlsStarten(const RTCP_SocketZiel &ziel)
{
    _QVOpenSSL_Init();
    ERR_clear_error();
    m_ctx = SSL_CTX_new(TLS_client_method());
    if (!m_ctx)
        throw EQVTCP_Exception_TLS(QStringLiteral("SSL_CTX: ") + openSslFehler());
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    // A peer that drops the connection without a TLS close is read as a close,
    // as a plain socket would report it.
    SSL_CTX_set_options(m_ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    const int ok =
        ziel.caDatei.isEmpty()
            ? SSL_CTX_set_default_verify_paths(m_ctx)
            : SSL_CTX_load_verify_locations(m_ctx, QFile::encodeName(ziel.caDatei).constData(), nullptr);
    if (ok != 1)
        throw EQVTCP_Exception_TLS(QStringLiteral("Vertrauensspeicher nicht lesbar (") + ziel.caDatei +
                                   QStringLiteral("): ") + openSslFehler());
    m_ssl = SSL_new(m_ctx);
    if (!m_ssl)
        throw EQVTCP_Exception_TLS(QStringLiteral("SSL_new: ") + openSslFehler());
    SSL_set_fd(m_ssl, m_fd);
    SSL_set_read_ahead(m_ssl, 1);
    SSL_set_default_read_buffer_len(m_ssl, 1 << 17);
    const QByteArray name = ziel.pruefName.toUtf8();
    if (QVDNS_IstIPv4Literal(ziel.pruefName) || QVDNS_IstIPv6Literal(ziel.pruefName)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), name.constData());
    } else {
        SSL_set_tlsext_host_name(m_ssl, name.constData());
        SSL_set1_host(m_ssl, name.constData());
    }
    for (;;) {
        const int r = SSL_connect(m_ssl);
        if (r == 1)
            break;
        const int e = SSL_get_error(m_ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!warten(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, ziel.readTimeoutMs))
                throw EQVTCP_Exception_TLS(QStringLiteral("SSL negotiation failed: Read timed out."));
            continue;
        }
        const int errnoWert = errno;
        pruefeOffen();
        const long v = SSL_get_verify_result(m_ssl);
        if (v != X509_V_OK)
            throw EQVTCP_Exception_TLS(QStringLiteral("SSL negotiation failed: certificate verify failed: ") +
                                       QString::fromLatin1(X509_verify_cert_error_string(v)));
        if (e == SSL_ERROR_SYSCALL && errnoWert != 0)
            socketFehler(errnoWert);
        throw EQVTCP_Exception_TLS(QStringLiteral("SSL negotiation failed: ") + openSslFehler());
    }
    m_tlsAktiv.store(true);
}

void CTCP_Socket::Verbinden(const RTCP_SocketZiel &ziel)
{
    QVJUMP("CTCP_Socket.Verbinden");
    std::lock_guard io(m_io);
    freiLocked(false);
    m_abgebrochen.store(false);
    try {
        if (ziel.proxy) {
            verbindenTcp(ziel.proxyHost, ziel.proxyPort, QVDNS_IstIPv6Literal(ziel.proxyHost),
                         ziel.connectTimeoutMs);
            Kanal kanal(*this, ziel.readTimeoutMs);
            ziel.proxy->Tunnel(kanal, ziel.host, ziel.port);
        } else {
            verbindenTcp(ziel.host, ziel.port, ziel.ipv6, ziel.connectTimeoutMs);
        }
        if (ziel.tls)
            tlsStarten(ziel);
    } catch (...) {
        freiLocked(false);
        throw;
    }
    m_verbunden.store(true);
}

void CTCP_Socket::Uebernehmen(int fd)
{
    QVJUMP("CTCP_Socket.Uebernehmen");
    std::lock_guard io(m_io);
    freiLocked(false);
    m_abgebrochen.store(false);
    // Every wait is a poll, so the descriptor must not block.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        const int err = errno;
        ::close(fd);
        throw systemFehler(err);
    }
    {
        std::lock_guard lk(m_fdLock);
        m_fd = fd;
    }
    m_verbunden.store(true);
}

qsizetype CTCP_Socket::rohLesen(char *ziel, qsizetype n, short &warteAuf)
{
    pruefeOffen();
    warteAuf = POLLIN;
    if (m_ssl) {
        ERR_clear_error();
        const int r = SSL_read(m_ssl, ziel, int(std::min<qsizetype>(n, INT_MAX)));
        if (r > 0)
            return r;
        const int e = SSL_get_error(m_ssl, r);
        const int errnoWert = errno;
        if (e == SSL_ERROR_ZERO_RETURN) {
            pruefeOffen();
            throw EQVTCP_Exception_ConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
        }
        if (e == SSL_ERROR_WANT_WRITE)
            warteAuf = POLLOUT;
        else if (e != SSL_ERROR_WANT_READ) {
            pruefeOffen();
            if (e == SSL_ERROR_SYSCALL && errnoWert != 0)
                socketFehler(errnoWert);
            throw EQVTCP_Exception_TLS(QStringLiteral("SSL-Lesefehler: ") + openSslFehler());
        }
        return 0;
    }
    const ssize_t r = ::recv(m_fd, ziel, size_t(n), MSG_DONTWAIT);
    if (r > 0)
        return r;
    if (r == 0) {
        pruefeOffen();
        throw EQVTCP_Exception_ConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        socketFehler(errno);
    return 0;
}

void CTCP_Socket::fuellen(int stilleMs)
{
    // Any byte that arrives on the socket, also part of a TLS record, restarts
    // the silence clock. Bytes go straight to the end of the buffer.
    const qsizetype alt = m_puffer.size();
    qsizetype neu = 0;
    m_puffer.resize(alt + kLesePortion);
    const auto kuerzen = qScopeGuard([&] { m_puffer.resize(alt + neu); });
    for (;;) {
        short warteAuf = POLLIN;
        neu = rohLesen(m_puffer.data() + alt, kLesePortion, warteAuf);
        if (neu > 0)
            return;
        if (!warten(warteAuf, stilleMs))
            throw EQVTCP_Exception_ReadTimeout(QStringLiteral("Read timed out."));
    }
}

QByteArray CTCP_Socket::Lesen(int n, int stilleMs)
{
    std::lock_guard io(m_io);
    pruefeOffen();
    if (n < 1)
        n = 1;
    // A large read gets its room at once instead of growing piece by piece; a
    // length from the peer never reserves more than kVorratMax before bytes arrive.
    const qsizetype vorrat = std::min<qsizetype>(n, kVorratMax) + kLesePortion;
    if (m_puffer.capacity() < vorrat)
        m_puffer.reserve(vorrat);
    while (m_puffer.size() < n)
        fuellen(stilleMs);
    // The whole buffer is handed over without a copy when the read takes all of it.
    if (m_puffer.size() == n)
        return std::exchange(m_puffer, QByteArray());
    QByteArray out = m_puffer.left(n);
    m_puffer.remove(0, n);
    return out;
}

bool CTCP_Socket::LesenBisAnhaengen(QByteArray &ziel, char ende, qsizetype max, int stilleMs)
{
    std::lock_guard io(m_io);
    pruefeOffen();
    max = std::max<qsizetype>(max, 1);
    qsizetype genommen = 0;
    if (!m_puffer.isEmpty()) {
        const qsizetype n = std::min(m_puffer.size(), max);
        const char *p = static_cast<const char *>(std::memchr(m_puffer.constData(), ende, size_t(n)));
        const qsizetype laenge = p ? qsizetype(p - m_puffer.constData()) + 1 : n;
        ziel.append(m_puffer.constData(), laenge);
        m_puffer.remove(0, laenge);
        if (p)
            return true;
        genommen = laenge;
    }
    // The buffer is empty here: bytes go from the connection straight to the end of ziel
    // and only what follows ende is kept back.
    while (genommen < max) {
        const qsizetype alt = ziel.size();
        const qsizetype portion = std::min<qsizetype>(max - genommen, kLesePortion);
        qsizetype neu = 0;
        ziel.resize(alt + portion);
        const auto kuerzen = qScopeGuard([&] { ziel.resize(alt + neu); });
        short warteAuf = POLLIN;
        try {
            neu = rohLesen(ziel.data() + alt, portion, warteAuf);
        } catch (...) {
            // What came first is handed over; the close or fault is found again by the next read.
            if (genommen == 0)
                throw;
            return false;
        }
        if (neu == 0) {
            // Once bytes have come, nothing more is waited for: the caller decides.
            if (genommen > 0)
                return false;
            if (!warten(warteAuf, stilleMs))
                throw EQVTCP_Exception_ReadTimeout(QStringLiteral("Read timed out."));
            continue;
        }
        genommen += neu;
        const char *anfang = ziel.constData() + alt;
        if (const char *p = static_cast<const char *>(std::memchr(anfang, ende, size_t(neu)))) {
            const qsizetype bisEnde = qsizetype(p - anfang) + 1;
            m_puffer.append(p + 1, neu - bisEnde);
            neu = bisEnde;
            return true;
        }
    }
    return false;
}

void CTCP_Socket::Schreiben(QByteArrayView bytes, int stilleMs)
{
    std::lock_guard io(m_io);
    pruefeOffen();
    qsizetype off = 0;
    while (off < bytes.size()) {
        const int portion = int(std::min<qsizetype>(bytes.size() - off, 1 << 20));
        short warteAuf = POLLOUT;
        if (m_ssl) {
            ERR_clear_error();
            const int r = SSL_write(m_ssl, bytes.constData() + off, portion);
            if (r > 0) {
                off += r;
                continue;
            }
            const int e = SSL_get_error(m_ssl, r);
            const int errnoWert = errno;
            if (e == SSL_ERROR_WANT_READ)
                warteAuf = POLLIN;
            else if (e != SSL_ERROR_WANT_WRITE) {
                pruefeOffen();
                if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && errnoWert == EPIPE))
                    throw EQVTCP_Exception_ConnClosedGracefully(
                        QStringLiteral("Connection Closed Gracefully."));
                if (e == SSL_ERROR_SYSCALL && errnoWert != 0)
                    socketFehler(errnoWert);
                throw EQVTCP_Exception_TLS(QStringLiteral("SSL-Schreibfehler: ") + openSslFehler());
            }
        } else {
            const ssize_t r =
                ::send(m_fd, bytes.constData() + off, size_t(portion), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (r > 0) {
                off += r;
                continue;
            }
            if (errno == EPIPE) {
                pruefeOffen();
                throw EQVTCP_Exception_ConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                socketFehler(errno);
        }
        // A disconnect from another thread ends the wait too.
        if (!warten(warteAuf, stilleMs))
            throw EQVTCP_Exception_WriteTimeout(QStringLiteral("Zeitüberschreitung beim Senden der Daten"));
    }
}

void CTCP_Socket::Abbrechen()
{
    std::lock_guard lk(m_fdLock);
    m_abgebrochen.store(true);
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void CTCP_Socket::Trennen()
{
    std::unique_lock io(m_io, std::try_to_lock);
    if (!io.owns_lock()) {
        Abbrechen();
        io.lock();
    }
    freiLocked(true);
}

void CTCP_Socket::freiLocked(bool tlsBeenden)
{
    m_verbunden.store(false);
    m_tlsAktiv.store(false);
    if (m_ssl) {
        // A best-effort close notice to the peer; the socket is non-blocking, so it never waits.
        if (tlsBeenden && !m_abgebrochen.load())
            SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_ctx) {
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
    }
    {
        std::lock_guard lk(m_fdLock);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    m_puffer.clear();
    ERR_clear_error();
}

int CTCP_Socket::GepufferteBytes()
{
    std::lock_guard io(m_io);
    return int(m_puffer.size());
}

void CTCP_Socket::MitSSL(const std::function<void(SSL *)> &f)
{
    std::lock_guard io(m_io);
    f(m_ssl);
}
