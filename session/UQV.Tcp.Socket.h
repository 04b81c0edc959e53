#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
class CTCP_ProxyCtrl;

// Where and how one connection is made.
struct RTCP_SocketZiel {
    QString host; // the address that is dialled (after the address rewrite)
    int port = 0;
    bool ipv6 = false;
    bool tls = true;
    // The name or address the certificate must be issued for; an address literal
    // is checked as an IP address, anything else as a host name (also sent as SNI).
    QString pruefName;
    QString caDatei; // empty: the system's trust store
    int connectTimeoutMs = 3000;
    int readTimeoutMs = 3000; // silence allowed during the proxy and TLS handshakes
    // Through this proxy (address and port of the proxy itself), or direct when null.
    const CTCP_ProxyCtrl *proxy = nullptr;
    QString proxyHost;
    int proxyPort = 0;
};

// One TCP connection, optionally with TLS, read through a buffer. One thread at a
// time uses it (the transport mutex); Abbrechen may come from any thread and only
// shuts the socket down, so that a blocked reader returns and frees it.
class CTCP_Socket {
public:
    CTCP_Socket();
    ~CTCP_Socket();
    CTCP_Socket(const CTCP_Socket &) = delete;
    CTCP_Socket &operator=(const CTCP_Socket &) = delete;

    // Connects, runs the proxy and TLS handshakes; throws an EQVTCP_Exception kind.
    void Verbinden(const RTCP_SocketZiel &ziel);
    // Takes over an already connected plain socket (no proxy, no TLS), e.g. one end of a
    // socket pair; the socket closes it when done. Any previous connection is closed first.
    void Uebernehmen(int fd);
    // Exactly n bytes. stilleMs bounds the time without any byte arriving; on a
    // time-out the bytes received so far stay buffered for the next read.
    QByteArray Lesen(int n, int stilleMs);
    // Appends to ziel what arrives up to and including the first ende, at most max bytes in
    // this call; answers whether ende was reached. Waits up to stilleMs only for a first byte,
    // then takes whatever the connection already holds (many TLS records in one call) without
    // waiting again. What follows ende stays buffered for the next read.
    bool LesenBisAnhaengen(QByteArray &ziel, char ende, qsizetype max, int stilleMs);
    // stilleMs bounds the time without any byte going out (-1: none); then EQVTCP_Exception_WriteTimeout.
    void Schreiben(QByteArrayView bytes, int stilleMs = -1);
    // Any thread: makes every wait on the socket return at once.
    void Abbrechen();
    // Closes and frees; waits for a reader of another thread to let go.
    void Trennen();

    bool IstVerbunden() const { return m_verbunden.load(); }
    bool IstTLS() const { return m_tlsAktiv.load(); }
    int GepufferteBytes();
    // Runs f with the TLS object of the connection (null without TLS) under the transport mutex.
    void MitSSL(const std::function<void(SSL *)> &f);

private:
    class Kanal;
    void freiLocked(bool tlsBeenden);
    bool warten(short events, int timeoutMs);
    void fuellen(int stilleMs);
    // One non-blocking read of up to n bytes into ziel: the count, or 0 when nothing is ready
    // (warteAuf then says what to wait for). A closed or broken connection throws.
    qsizetype rohLesen(char *ziel, qsizetype n, short &warteAuf);
    void verbindenTcp(const QString &host, int port, bool ipv6, int timeoutMs);
    void tlsStarten(const RTCP_SocketZiel &ziel);
    [[noreturn]] void socketFehler(int err);
    void pruefeOffen();

    std::mutex m_io;     // the transport mutex: one user of the socket at a time
    std::mutex m_fdLock; // guards m_fd between the owner and Abbrechen
    int m_fd = -1;
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    QByteArray m_puffer;
    std::atomic<bool> m_abgebrochen{false};
    std::atomic<bool> m_verbunden{false};
    std::atomic<bool> m_tlsAktiv{false};
    int m_abbruchId = 0; // program end aborts the socket, so that a blocked task returns
};
