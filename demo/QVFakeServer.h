#pragma once

#include "QVTestPKI.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

class QVFakeConn;

// A scripted server on an ephemeral loopback port (127.0.0.1), speaking TLS with a
// certificate of the test CA or plain TCP. The script is built before Start() and
// runs on the server's own thread: each step waits at most the step time-out, and
// the whole run ends by itself after the run limit. Everything received is
// recorded per connection, so tests assert exact bytes.
//
//   QVFakeServer srv;
//   srv.Expect(req).SendSplit(answer, {3, 10}).Silence(200).Close();
//   srv.Start();  ... client connects to srv.Port() ...
//   EXPECT_TRUE(srv.WaitDone()); EXPECT_EQ(srv.Errors(), QStringList());
class QVFakeServer {
public:
    enum class Art { TLS, Plain };
    struct Optionen {
        Art art = Art::TLS;
        const QVTestCert *cert = nullptr; // default: the shared "localhost" certificate
        int schrittTimeoutMs = 5000;
        // 0: no limit, the server runs until Stop() and waits for each further connection
        // as long (with jedeVerbindung).
        int laufLimitMs = 20000;
        // Runs the whole script again for every further connection (attempt counting, hand-overs).
        bool jedeVerbindung = false;
        // Keeps what is received for Received() and ReceivedPieces(). Benchmarks turn it
        // off: a long run would hold every byte twice.
        bool mitschreiben = true;
    };

    QVFakeServer();
    explicit QVFakeServer(const Optionen &opt);
    ~QVFakeServer();
    QVFakeServer(const QVFakeServer &) = delete;
    QVFakeServer &operator=(const QVFakeServer &) = delete;

    // Script steps. The first step waits for a connection when none is open.
    QVFakeServer &Accept();                           // closes the current connection, waits for the next
    QVFakeServer &Expect(const QByteArray &bytes);    // exactly these bytes next
    QVFakeServer &ExpectUntil(const QByteArray &end); // any bytes up to and including end
    QVFakeServer &ExpectClosed();                     // the client closes (nothing more arrives)
    QVFakeServer &Send(const QByteArray &bytes);
    // Sends bytes cut at the given offsets, pausing between the pieces.
    QVFakeServer &SendSplit(const QByteArray &bytes, const QList<int> &schnitte, int pauseMs = 30);
    QVFakeServer &Ping();          // an alive message: "*" #1
    QVFakeServer &Silence(int ms); // nothing for ms
    QVFakeServer &Close();         // orderly close (TLS close notice, then FIN)
    QVFakeServer &Reset();         // abortive close (RST)
    QVFakeServer &Do(std::function<void(QVFakeConn &)> schritt);

    void Start();
    int Port() const;
    // True once every step ran (a failing step ends the script early: false).
    bool WaitDone(int timeoutMs = 8000);
    void Stop();

    QByteArray Received(int verbindung = -1) const; // -1: all connections in order
    // The pieces as they were read from the socket: one per TLS record (up to 16 KB each).
    QList<QByteArray> ReceivedPieces(int verbindung) const;
    QStringList Errors() const;
    int Connections() const;     // accepted connections
    int HandshakeFehler() const; // TLS handshakes the client broke off

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The server side of one accepted connection, for Do steps.
class QVFakeConn {
public:
    virtual ~QVFakeConn() = default;
    virtual void Send(const QByteArray &bytes) = 0;
    // Exactly n bytes within the step time-out; throws on time-out or close.
    virtual QByteArray Recv(int n) = 0;
    virtual QByteArray RecvUntil(const QByteArray &end) = 0;
    // The same within ms instead of the step time-out; ms < 0: as long as the server runs.
    // Throws when the client closes or the server stops.
    virtual QByteArray RecvUntil(const QByteArray &end, int ms) = 0;
    // The bytes received but not yet taken, else what arrives within ms; empty when nothing does.
    virtual QByteArray Pending(int ms) = 0;
};

// A loopback proxy that relays to a loopback target after an HTTP CONNECT or
// SOCKS 4, 4A or 5 handshake, and records what the client asked for.
class QVFakeProxy {
public:
    enum class Art { Http, Socks4, Socks5 }; // Socks4 also answers 4A requests
    struct Optionen {
        Art art = Art::Socks5;
        QByteArray user; // required login when not empty
        QByteArray passwort;
        // Target port -> port actually reached: lets a table entry be reachable only through the proxy.
        QMap<int, int> umleitung;
    };
    explicit QVFakeProxy(const Optionen &opt);
    ~QVFakeProxy();
    int Port() const;

    QStringList Anfragen() const;  // "host:port" per tunnel that was asked for
    QStringList Protokoll() const; // what happened per connection (methods offered, logins, refusals)
    int Tunnel() const;            // tunnels opened

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
