// Transport figures on loopback: connect plus TLS handshake against the fake
// server, and 4 MiB through CTCP_Client set against a raw OpenSSL client that
// copies the same bytes from and to the same server.
#include "QVBenchMain.h"
#include "QVTcpTestUmgebung.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Sprache.h"
#include "UQV.Tcp.Socket.h"
#include "UQV.Utils.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 4 << 20;

QByteArray musterBytes()
{
    QByteArray b(kBlock, Qt::Uninitialized);
    for (int i = 0; i < kBlock; ++i)
        b[i] = char((i * 7 + i / 4096) & 0xFF);
    return b;
}

const QByteArray &block()
{
    static const QByteArray b = musterBytes();
    return b;
}

bool allesSchreiben(SSL *ssl, const char *p, int n)
{
    while (n > 0) {
        const int r = SSL_write(ssl, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= r;
    }
    return true;
}

bool allesLesen(SSL *ssl, char *p, int n)
{
    while (n > 0) {
        const int r = SSL_read(ssl, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= r;
    }
    return true;
}

void nodelay(int fd)
{
    const int eins = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &eins, sizeof(eins));
}

// A plain OpenSSL server with blocking sockets, a thread per connection. It keeps
// the client after the cluster request, then serves "R" (sends the 4 MiB block)
// and "W" (takes 4 MiB, answers "k"). Nothing is recorded, so long runs stay flat.
class RohServer {
public:
    RohServer()
    {
        const QVTestCert &cert = QVTestPKI::LocalhostCert();
        m_ctx = QVTestPKI_ServerKontext(cert);

        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || ::listen(m_listen, 8) != 0)
            throw std::runtime_error("raw server: cannot listen on loopback");
        socklen_t len = sizeof(a);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_annahme = std::thread([this] { annehmen(); });
    }
    ~RohServer()
    {
        m_stop = true;
        m_annahme.join();
        for (std::thread &t : m_verbindungen)
            t.join();
        ::close(m_listen);
        SSL_CTX_free(m_ctx);
    }
    int Port() const { return m_port; }

private:
    void annehmen()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                m_verbindungen.emplace_back([this, fd] { bedienen(fd); });
        }
    }

    void bedienen(int fd)
    {
        nodelay(fd);
        SSL *ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        QByteArray ziel(kBlock, Qt::Uninitialized);
        if (SSL_accept(ssl) == 1) {
            char cmd = 0;
            while (SSL_read(ssl, &cmd, 1) == 1) {
                if (cmd == 'R') {
                    if (!allesSchreiben(ssl, block().constData(), kBlock))
                        break;
                } else if (cmd == 'W') {
                    if (!allesLesen(ssl, ziel.data(), kBlock) || !allesSchreiben(ssl, "k", 1))
                        break;
                } else if (cmd == 'C') {
                    // The cluster request up to its end mark; the answer keeps the client here.
                    while (cmd != '\x01' && SSL_read(ssl, &cmd, 1) == 1) {
                    }
                    const QByteArray bleiben = qvTest_ClusterBleiben();
                    if (!allesSchreiben(ssl, bleiben.constData(), int(bleiben.size())))
                        break;
                }
            }
        }
        SSL_free(ssl);
        ::close(fd);
    }

    SSL_CTX *m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_annahme;
    std::vector<std::thread> m_verbindungen;
};

// The same copy with nothing but OpenSSL on a blocking socket, verifying the
// server as the transport does.
class RohClient {
public:
    explicit RohClient(int port)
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
        nodelay(m_fd);
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), "127.0.0.1");
        if (SSL_connect(m_ssl) != 1)
            throw std::runtime_error("raw client: handshake failed");
        m_puffer = QByteArray(kBlock, Qt::Uninitialized);
    }
    ~RohClient()
    {
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        ::close(m_fd);
        SSL_CTX_free(m_ctx);
    }
    const QByteArray &Lesen()
    {
        if (!allesSchreiben(m_ssl, "R", 1) || !allesLesen(m_ssl, m_puffer.data(), kBlock))
            throw std::runtime_error("raw client: read failed");
        return m_puffer;
    }
    void Schreiben()
    {
        char ack = 0;
        if (!allesSchreiben(m_ssl, "W", 1) || !allesSchreiben(m_ssl, block().constData(), kBlock) ||
            !allesLesen(m_ssl, &ack, 1))
            throw std::runtime_error("raw client: write failed");
    }

private:
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    int m_fd = -1;
    QByteArray m_puffer;
};

RTCP_SocketZiel loopbackZiel(int port)
{
    RTCP_SocketZiel ziel;
    ziel.host = QStringLiteral("127.0.0.1");
    ziel.port = port;
    ziel.pruefName = QStringLiteral("127.0.0.1");
    ziel.caDatei = QVTestPKI::Gemeinsam().CaDatei();
    return ziel;
}

// The raw server with three clients connected to it: the transport client (its
// cluster request answered), the transport's bare socket and the raw OpenSSL client.
struct Aufbau {
    RohServer server;
    QVTcpTestUmgebung env;
    std::unique_ptr<CTCP_Client> client;
    CTCP_Socket socket;
    RohClient roh{server.Port()};

    Aufbau()
    {
        for (int &p : env.ports)
            p = server.Port();
        client = env.client();
        const QString r = client->ClientVerbinden(false, 2.0f);
        if (r != QLatin1String("OK"))
            throw std::runtime_error("transport client: " + r.toStdString());
        socket.Verbinden(loopbackZiel(server.Port()));
    }
};

double sekundenSeit(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Each iteration times the transport and, untimed for the framework, the raw
// copy of the same 4 MiB; "ratio" is the transport's throughput over the raw one.
template <typename Transport, typename Roh>
void durchsatz(benchmark::State &state, Transport transport, Roh roh)
{
    double rohSekunden = 0;
    double transportSekunden = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        transport();
        const double t = sekundenSeit(t0);
        state.SetIterationTime(t);
        transportSekunden += t;
        t0 = Clock::now();
        roh();
        rohSekunden += sekundenSeit(t0);
    }
    const double bytes = double(state.iterations()) * kBlock;
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["raw_MiB/s"] = bytes / rohSekunden / (1024.0 * 1024.0);
    state.counters["ratio"] = rohSekunden / transportSekunden;
}

void BM_ClientRead4MB(benchmark::State &state)
{
    Aufbau a;
    durchsatz(
        state,
        [&] {
            a.client->Write(QStringLiteral("R"));
            const QString s = a.client->Read(5.0f, kBlock);
            if (s.size() != kBlock)
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(s.constData());
        },
        [&] { benchmark::DoNotOptimize(a.roh.Lesen().constData()); });
}
BENCHMARK(BM_ClientRead4MB)->UseManualTime()->Unit(benchmark::kMillisecond);

// The socket alone (bytes, no text conversion): where the client's figures would
// go if the conversion between text and bytes were free.
void BM_SocketRead4MB(benchmark::State &state)
{
    Aufbau a;
    durchsatz(
        state,
        [&] {
            a.socket.Schreiben("R");
            benchmark::DoNotOptimize(a.socket.Lesen(kBlock, 5000).constData());
        },
        [&] { benchmark::DoNotOptimize(a.roh.Lesen().constData()); });
}
BENCHMARK(BM_SocketRead4MB)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ClientWrite4MB(benchmark::State &state)
{
    Aufbau a;
    const QString daten = QString::fromLatin1(block());
    durchsatz(
        state,
        [&] {
            a.client->Write(QStringLiteral("W"));
            a.client->Write(daten);
            if (a.client->Read(5.0f, 1) != QLatin1String("k"))
                state.SkipWithError("no acknowledgement");
        },
        [&] { a.roh.Schreiben(); });
}
BENCHMARK(BM_ClientWrite4MB)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SocketWrite4MB(benchmark::State &state)
{
    Aufbau a;
    durchsatz(
        state,
        [&] {
            a.socket.Schreiben("W");
            a.socket.Schreiben(block());
            if (a.socket.Lesen(1, 5000) != "k")
                state.SkipWithError("no acknowledgement");
        },
        [&] { a.roh.Schreiben(); });
}
BENCHMARK(BM_SocketWrite4MB)->UseManualTime()->Unit(benchmark::kMillisecond);

// Connect plus TLS handshake of the transport's socket against the fake server,
// which takes one connection after the other. (A plain TCP variant would only
// measure how fast the fake server accepts: the client does not wait for it.)
void BM_ConnectTLS(benchmark::State &state)
{
    QVFakeServer::Optionen opt;
    opt.jedeVerbindung = true;
    opt.laufLimitMs = 30 * 60 * 1000;
    QVFakeServer srv(opt);
    srv.Start();
    const RTCP_SocketZiel ziel = loopbackZiel(srv.Port());
    CTCP_Socket s;
    for (auto _ : state) {
        s.Verbinden(ziel);
        s.Trennen();
    }
    if (srv.HandshakeFehler() != 0)
        state.SkipWithError("the server saw failed handshakes");
}
BENCHMARK(BM_ConnectTLS)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
