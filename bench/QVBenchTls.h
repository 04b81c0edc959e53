#pragma once

// Plain OpenSSL on blocking loopback sockets, as the reference that transport
// benchmarks set their figures against: a server with a thread per connection and
// a client that verifies the server as the transport does.
#include "QVTestPKI.h"

#include <QByteArray>
#include <QFile>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

inline bool qvBench_Schreiben(SSL *ssl, const char *p, qint64 n)
{
    // SSL_write takes an int, so a qint64 length is cut into pieces of at most 1 MiB: 2.5 MiB
    // needs at least three calls. With n = 0 nothing is sent and the result is true.
    while (n > 0) {
        const int r = SSL_write(ssl, p, int(qMin<qint64>(n, 1 << 20)));
        if (r <= 0)
            return false;
        p += r;
        n -= r;
    }
    return true;
}

inline bool qvBench_Lesen(SSL *ssl, char *p, qint64 n)
{
    // One SSL_read returns at most one TLS record (16 KiB), however much is asked for, so the loop
    // runs until all n bytes are there. A peer that closes early gives false, with p partly
    // filled.
    while (n > 0) {
        const int r = SSL_read(ssl, p, int(qMin<qint64>(n, 1 << 20)));
        if (r <= 0)
            return false;
        p += r;
        n -= r;
    }
    return true;
}

inline void qvBench_NoDelay(int fd)
{
    const int eins = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &eins, sizeof(eins));
}

// Serves each accepted connection with bedienen once its handshake is done.
class QVBenchTlsServer {
public:
    explicit QVBenchTlsServer(std::function<void(SSL *)> bedienen) : m_bedienen(std::move(bedienen))
    {
        m_ctx = QVTestPKI_ServerKontext(QVTestPKI::LocalhostCert());
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is still 0 here, so the kernel assigns a free port; getsockname below reads it
        // back for Port().
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || ::listen(m_listen, 8) != 0)
            throw std::runtime_error("raw server: cannot listen on loopback");
        socklen_t len = sizeof(a);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Started last, because the thread uses m_listen and m_ctx. Clients may connect earlier:
        // the listen backlog holds them.
        m_annahme = std::thread([this] { annehmen(); });
    }
    ~QVBenchTlsServer()
    {
        m_stop = true;
        // The accept thread has to end first: it alone appends to m_verbindungen, so after this
        // join the loop can walk the vector without a lock.
        m_annahme.join();
        for (std::thread &t : m_verbindungen)
            t.join();
        ::close(m_listen);
        SSL_CTX_free(m_ctx);
    }
    QVBenchTlsServer(const QVBenchTlsServer &) = delete;
    QVBenchTlsServer &operator=(const QVBenchTlsServer &) = delete;
    int Port() const { return m_port; }

private:
    void annehmen()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The 50 ms limit lets the loop see m_stop even when no client comes.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                m_verbindungen.emplace_back([this, fd] {
                    qvBench_NoDelay(fd);
                    SSL *ssl = SSL_new(m_ctx);
                    SSL_set_fd(ssl, fd);
                    if (SSL_accept(ssl) == 1)
                        m_bedienen(ssl);
                    SSL_free(ssl);
                    ::close(fd);
                });
        }
    }

    // Called from several connection threads at once when there are several clients, so state it
    // captures needs its own synchronisation.
    std::function<void(SSL *)> m_bedienen;
    SSL_CTX *m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_annahme;
    std::vector<std::thread> m_verbindungen;
};

// One connection to the server on loopback, its certificate verified against the test CA.
class QVBenchTlsClient {
public:
    explicit QVBenchTlsClient(int port)
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_load_verify_locations(m_ctx, QFile::encodeName(QVTestPKI::Gemeinsam().CaDatei()).constData(),
                                      nullptr);
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0)
            throw std::runtime_error("raw client: cannot connect");
        qvBench_NoDelay(m_fd);
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), "127.0.0.1");
        if (SSL_connect(m_ssl) != 1)
            throw std::runtime_error("raw client: handshake failed");
    }
    ~QVBenchTlsClient()
    {
        // Sends the close notice, on which a server handler blocked in SSL_read gets 0 and can
        // return.
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        ::close(m_fd);
        SSL_CTX_free(m_ctx);
    }
    QVBenchTlsClient(const QVBenchTlsClient &) = delete;
    QVBenchTlsClient &operator=(const QVBenchTlsClient &) = delete;
    SSL *ssl() const { return m_ssl; }

private:
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    int m_fd = -1;
};
