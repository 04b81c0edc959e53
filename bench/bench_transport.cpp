// Transport figures on loopback: connect plus TLS handshake against the fake
// server, and 4 MiB through CTCP_Client set against a raw OpenSSL client that
// copies the same bytes from and to the same server.
#include "QVBenchMain.h"
#include "QVBenchTls.h"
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

// The raw server keeps the client after the cluster request, then serves "R" (sends
// the 4 MiB block) and "W" (takes 4 MiB, answers "k"). Nothing is recorded, so long
// runs stay flat.
void rohBedienen(SSL *ssl)
{
    QByteArray ziel(kBlock, Qt::Uninitialized);
    char cmd = 0;
    while (SSL_read(ssl, &cmd, 1) == 1) {
        if (cmd == 'R') {
            if (!qvBench_Schreiben(ssl, block().constData(), kBlock))
                break;
        } else if (cmd == 'W') {
            if (!qvBench_Lesen(ssl, ziel.data(), kBlock) || !qvBench_Schreiben(ssl, "k", 1))
                break;
        } else if (cmd == 'C') {
            // The cluster request up to its end mark; the answer keeps the client here.
            while (cmd != '\x01' && SSL_read(ssl, &cmd, 1) == 1) {
            }
            const QByteArray bleiben = qvTest_ClusterBleiben();
            if (!qvBench_Schreiben(ssl, bleiben.constData(), int(bleiben.size())))
                break;
        }
    }
}

struct RohServer : QVBenchTlsServer {
    RohServer() : QVBenchTlsServer(rohBedienen) {}
};

// The same copy with nothing but OpenSSL on a blocking socket.
class RohClient {
public:
    explicit RohClient(int port) : m_verbindung(port), m_puffer(kBlock, Qt::Uninitialized) {}
    const QByteArray &Lesen()
    {
        SSL *ssl = m_verbindung.ssl();
        if (!qvBench_Schreiben(ssl, "R", 1) || !qvBench_Lesen(ssl, m_puffer.data(), kBlock))
            throw std::runtime_error("raw client: read failed");
        return m_puffer;
    }
    void Schreiben()
    {
        SSL *ssl = m_verbindung.ssl();
        char ack = 0;
        if (!qvBench_Schreiben(ssl, "W", 1) || !qvBench_Schreiben(ssl, block().constData(), kBlock) ||
            !qvBench_Lesen(ssl, &ack, 1))
            throw std::runtime_error("raw client: write failed");
    }

private:
    QVBenchTlsClient m_verbindung;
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
