// Protocol throughput over loopback TLS against the fake server, beside a plain
// OpenSSL copy of the same bytes, and the element-change round trip.
#include "QVBenchMain.h"
#include "QVBenchServer.h"
#include "QVTcpTestUmgebung.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.h"
#include "UQV.Utils.h"

#include <openssl/ssl.h>

#include <poll.h>
#include <sys/resource.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <vector>

namespace {

// A server that answers every message (up to its #1) with an acknowledgement of
// the same length. It keeps nothing of what it receives, and the answer of a
// given length is built once, so that its own work stays small beside the client's.
struct EchoServer : QVBenchServer {
    EchoServer()
        : QVBenchServer([](QVFakeConn &c) {
              // Only the new bytes are scanned: one message is in flight, its #1 comes last.
              qsizetype laenge = 0;
              QByteArray antwort;
              for (;;) {
                  const QByteArray p = c.Pending(60000);
                  if (p.isEmpty())
                      return; // closed or stopped
                  laenge += p.size();
                  if (!p.endsWith('\x01'))
                      continue;
                  if (antwort.size() != qMax<qsizetype>(laenge, 6))
                      antwort = "Ign\x02" + QByteArray(qMax<qsizetype>(laenge - 6, 0), 'a') + "\x02\x01";
                  c.Send(antwort);
                  laenge = 0;
              }
          })
    {
    }
};

std::unique_ptr<CTCP_morvat_Client> verbundenerClient(EchoServer &s, benchmark::State &state)
{
    RQVTCP_morvat_Konfig k;
    k.ports = s.env.ports;
    k.transport = s.env.konfig;
    // Server messages go through the dispatcher the program registers; no poll
    // timer runs beside the measured exchanges.
    RQVTCP_morvat_Hooks hooks;
    hooks.process = QVTCP_morvat_RegistrierteHooks().process;
    k.hooks = hooks;
    auto c = std::make_unique<CTCP_morvat_Client>(k);
    if (c->TCPClientConnect() == QLatin1String("OK"))
        return c;
    state.SkipWithError("no connection");
    return nullptr;
}

QString nutzlast(qint64 n)
{
    return QStringLiteral("OC") + QVTCP_Feld + QString(int(n - 4), QLatin1Char('x')) + QVTCP_Feld;
}

// Writes the bytes with SSL_write and reads an answer of the same length with
// SSL_read: the plainest copy of the same bytes over the same connection (whose
// socket does not block: poll() waits where OpenSSL asks for it).
bool rohAustausch(CTCP_morvat_Client &c, const QByteArray &daten, QByteArray &puffer)
{
    bool ok = false;
    c.Transport().MitSSL([&](SSL *ssl) {
        if (!ssl)
            return;
        const auto warten = [ssl](int rc) {
            const int e = SSL_get_error(ssl, rc);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                return false;
            pollfd p{SSL_get_fd(ssl), short(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            return ::poll(&p, 1, 10000) > 0;
        };
        for (qsizetype gesendet = 0; gesendet < daten.size();) {
            const int n = SSL_write(ssl, daten.constData() + gesendet, int(daten.size() - gesendet));
            if (n > 0)
                gesendet += n;
            else if (!warten(n))
                return;
        }
        puffer.resize(daten.size());
        for (qsizetype gelesen = 0; gelesen < daten.size();) {
            const int n = SSL_read(ssl, puffer.data() + gelesen, int(daten.size() - gelesen));
            if (n > 0)
                gelesen += n;
            else if (!warten(n))
                return;
        }
        ok = true;
    });
    return ok;
}

// What one side of an exchange costs beyond its time: the CPU of the whole process
// (client and server threads), of the client thread alone, and how often a thread
// went to sleep (each one a wake-up later: on an idle machine a wake-up from a deep
// idle state is what a busy machine hides).
class QVBenchAufwand {
public:
    template <class F> void Messen(F &&f)
    {
        const Stand a = stand();
        f();
        const Stand b = stand();
        m_prozessUs += b.prozessUs - a.prozessUs;
        m_clientUs += b.clientUs - a.clientUs;
        m_schlafen += b.schlafen - a.schlafen;
        m_clientSchlafen += b.clientSchlafen - a.clientSchlafen;
        m_fehler += b.seitenfehler - a.seitenfehler;
    }
    void Melden(benchmark::State &state, const char *seite) const
    {
        const double n = double(qMax<qint64>(1, state.iterations()));
        state.counters[std::string("cpu_us_") + seite] = m_prozessUs / n;
        state.counters[std::string("client_cpu_us_") + seite] = m_clientUs / n;
        state.counters[std::string("sleeps_") + seite] = double(m_schlafen) / n;
        state.counters[std::string("client_sleeps_") + seite] = double(m_clientSchlafen) / n;
        state.counters[std::string("faults_") + seite] = double(m_fehler) / n;
    }
    double ProzessUs() const { return m_prozessUs; }

private:
    struct Stand {
        double prozessUs, clientUs;
        long schlafen, clientSchlafen, seitenfehler;
    };
    static double us(const rusage &r)
    {
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e6 + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
    }
    static Stand stand()
    {
        rusage p{}, t{};
        getrusage(RUSAGE_SELF, &p);
        getrusage(RUSAGE_THREAD, &t);
        return {us(p), us(t), p.ru_nvcsw, t.ru_nvcsw, p.ru_minflt + p.ru_majflt};
    }
    double m_prozessUs = 0, m_clientUs = 0;
    long m_schlafen = 0, m_clientSchlafen = 0, m_fehler = 0;
};

// A message to the server and its answer of the same size, through the protocol
// writer, reader and the program's dispatcher, beside a plain OpenSSL copy of the
// same bytes over the same connection in the same iteration. The dispatcher's
// pause after an acknowledgement runs through a clock step that does not wait,
// so the figure is the work alone. "ratio" is the plain copy's time over the
// protocol's.
void BM_Protocol_SendAndAnswer(benchmark::State &state)
{
    EchoServer s;
    auto client = verbundenerClient(s, state);
    if (!client)
        return;
    int pausen = 0;
    QVFunctions_QuittungsPause_Set([&](int) { ++pausen; });
    CTCP_morvat_Client &c = *client;
    const QString body = nutzlast(state.range(0));
    const QByteArray bytes = (body + QVTCP_Ende).toLatin1();
    QByteArray antwort;
    QVBenchVergleich v;
    QVBenchAufwand aufwandRef, aufwandUnsere;
    for (auto _ : state) {
        aufwandRef.Messen([&] {
            v.Referenz([&] {
                if (!rohAustausch(c, bytes, antwort))
                    state.SkipWithError("plain copy failed");
            });
        });
        aufwandUnsere.Messen([&] {
            state.SetIterationTime(v.Unsere([&] {
                if (!CTCP_morvat_SendeVorgang::Direkt(c, body, CTCP_morvat_Send_Typ::tstOCDaten))
                    state.SkipWithError("send failed");
            }));
        });
    }
    QVFunctions_QuittungsPause_Set({});
    if (pausen != int(state.iterations()))
        state.SkipWithError("the acknowledgements did not pass the dispatcher");
    state.SetBytesProcessed(state.iterations() * 2 * bytes.size());
    state.counters["message_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    v.Melden(state);
    aufwandRef.Melden(state, "ref");
    aufwandUnsere.Melden(state, "ours");
    if (aufwandUnsere.ProzessUs() > 0)
        state.counters["cpu_ratio"] = aufwandRef.ProzessUs() / aufwandUnsere.ProzessUs();
}
BENCHMARK(BM_Protocol_SendAndAnswer)->RangeMultiplier(8)->Range(1 << 10, 4 << 20)->UseManualTime();

// An element change to the server's acknowledgement, as percentiles of single round trips.
void BM_Protocol_OCRoundTrip(benchmark::State &state)
{
    EchoServer s;
    auto client = verbundenerClient(s, state);
    if (!client)
        return;
    CTCP_morvat_Client &c = *client;
    const QString body = QStringLiteral("OC") + QVTCP_Feld + QStringLiteral("F1;E3;TEXT=Hallo") + QVTCP_Feld;
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        CTCP_morvat_SendeVorgang::Direkt(c, body, CTCP_morvat_Send_Typ::tstOCDaten);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
}
BENCHMARK(BM_Protocol_OCRoundTrip)->Iterations(2000)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv, [] { QVTCP_morvat_SessionModuleAnbinden(); });
}
