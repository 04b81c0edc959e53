// File streaming over loopback TLS: a download (FILESEND_START/_DATEN/_ENDE into
// the temporary file, then FILE_DOWNLOAD moving it into place) and an upload
// (FILE_UPLOAD, the file sent in Base64 blocks) of 16 and 64 MiB, each set in the
// same iteration against a raw OpenSSL copy of the same number of wire bytes
// ("ratio"). Also the peak memory growth of a 256 MiB download and of one refused
// for being twice the download limit.
#include "QVBenchMain.h"
#include "QVBenchTls.h"
#include "../tests/session/QVBefehlTestOrdner.h"
#include "QVTcpTestUmgebung.h"
#include "UQV.Tcp.morvat.Befehle.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr int kRohBlock = 48 * 1024; // file bytes per FILESEND_DATEN message of the server
constexpr int kGrenzeMB = 32;        // the download limit of the refusal benchmark
constexpr int kSchreibStueck = 1 << 20; // bytes per write of either server, as the raw copy writes

QByteArray muster(qint64 n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 4096) & 0xFF);
    return b;
}

// The server's side of a download of n bytes, made block by block as it is sent (so
// that the server holds no copy of it): the stream and the call that moves it into
// place. ankuendigung: the size in FILESEND_START. Answers the bytes it sent.
template <typename Senden> qint64 downloadStrom(qint64 n, const QByteArray &ankuendigung, Senden senden)
{
    static const QByteArray block = "FILESEND_DATEN\x02" + muster(kRohBlock).toBase64() + "\x02\x01";
    qint64 gesendet = 0;
    const auto teil = [&](const QByteArray &b) {
        gesendet += b.size();
        return senden(b);
    };
    if (!teil("FILESEND_START\x02" + ankuendigung + "\x02" + QByteArray::number(kRohBlock) + "\x02\x01"))
        return -1;
    for (qint64 i = 0; i < n; i += kRohBlock)
        if (!teil(i + kRohBlock <= n ? block : "FILESEND_DATEN\x02" + muster(n - i).toBase64() + "\x02\x01"))
            return -1;
    if (!teil("FILESEND_ENDE\x02\x01"
              "FUNK\x02"
              "FILE_DOWNLOAD\x02*Daten*ziel.bin\x03"
              "FILESTREAM\x03\x02\x01"))
        return -1;
    return gesendet;
}

qint64 downloadDraht(qint64 n, const QByteArray &ankuendigung)
{
    return downloadStrom(n, ankuendigung, [](const QByteArray &) { return true; });
}

// Reads until the bytes seen end with ende; keeps only a short tail, so long runs stay flat.
qint64 lesenBis(SSL *ssl, const QByteArray &ende)
{
    QByteArray fenster;
    std::vector<char> puffer(1 << 16);
    qint64 gesamt = 0;
    for (;;) {
        const int r = SSL_read(ssl, puffer.data(), int(puffer.size()));
        if (r <= 0)
            return -1;
        gesamt += r;
        fenster.append(puffer.data(), r);
        if (fenster.endsWith(ende))
            return gesamt;
        if (fenster.size() > ende.size())
            fenster.remove(0, fenster.size() - ende.size());
    }
}

// A plain OpenSSL server. A connection that begins with the cluster request speaks
// the protocol: each element change is answered with the prepared stream (download)
// or the upload call, then acknowledged. Any other connection is the raw copy: "R" + n
// sends n bytes, "W" + n takes n bytes and answers "k".
class StromServer {
public:
    QByteArray antwort; // sent for each element change, unless a download is set
    qint64 downloadBytes = -1;
    QByteArray ankuendigung;
    QByteArray antwortEnde; // what the client's last answer ends with

    int Port() const { return m_server.Port(); }

private:
    void bedienen(SSL *ssl)
    {
        char cmd = 0;
        if (SSL_read(ssl, &cmd, 1) != 1)
            return;
        if (cmd == 'C')
            protokoll(ssl);
        else
            roh(ssl, cmd);
    }

    void protokoll(SSL *ssl)
    {
        const QByteArray bleiben = qvTest_ClusterBleiben();
        if (lesenBis(ssl, "\x01") < 0 || !qvBench_Schreiben(ssl, bleiben.constData(), bleiben.size()))
            return;
        const QByteArray ack = "Ign\x02\x01";
        while (lesenBis(ssl, "OC\x02"
                             "Feld1\x02\x01") > 0) {
            // The stream goes out in large writes, as the raw copy's does: both
            // hand the connection the same bytes in the same records.
            QByteArray gesammelt;
            const auto senden = [&](const QByteArray &b) {
                gesammelt.append(b);
                if (gesammelt.size() < kSchreibStueck)
                    return true;
                const bool r = qvBench_Schreiben(ssl, gesammelt.constData(), gesammelt.size());
                gesammelt.resize(0);
                return r;
            };
            const bool ok =
                downloadBytes >= 0
                    ? downloadStrom(downloadBytes, ankuendigung, senden) >= 0 &&
                          qvBench_Schreiben(ssl, gesammelt.constData(), gesammelt.size())
                    : qvBench_Schreiben(ssl, antwort.constData(), antwort.size());
            if (!ok || lesenBis(ssl, antwortEnde) < 0 || !qvBench_Schreiben(ssl, ack.constData(), ack.size()))
                return;
        }
    }

    void roh(SSL *ssl, char cmd)
    {
        std::vector<char> puffer(1 << 20);
        for (;;) {
            qint64 n = 0;
            if (!qvBench_Lesen(ssl, reinterpret_cast<char *>(&n), sizeof(n)))
                return;
            if (cmd == 'R') {
                for (qint64 rest = n; rest > 0; rest -= qint64(puffer.size()))
                    if (!qvBench_Schreiben(ssl, puffer.data(), qMin<qint64>(rest, qint64(puffer.size()))))
                        return;
            } else {
                for (qint64 rest = n; rest > 0; rest -= qint64(puffer.size()))
                    if (!qvBench_Lesen(ssl, puffer.data(), qMin<qint64>(rest, qint64(puffer.size()))))
                        return;
                if (!qvBench_Schreiben(ssl, "k", 1))
                    return;
            }
            if (SSL_read(ssl, &cmd, 1) != 1)
                return;
        }
    }

    QVBenchTlsServer m_server{[this](SSL *ssl) { bedienen(ssl); }};
};

// The raw copy of the same number of bytes.
class RohClient {
public:
    explicit RohClient(int port) : m_verbindung(port), m_puffer(1 << 20) {}
    void Lesen(qint64 n)
    {
        SSL *ssl = m_verbindung.ssl();
        if (!qvBench_Schreiben(ssl, "R", 1) ||
            !qvBench_Schreiben(ssl, reinterpret_cast<const char *>(&n), sizeof(n)))
            throw std::runtime_error("raw client: request failed");
        for (qint64 rest = n; rest > 0; rest -= qint64(m_puffer.size()))
            if (!qvBench_Lesen(ssl, m_puffer.data(), qMin<qint64>(rest, qint64(m_puffer.size()))))
                throw std::runtime_error("raw client: read failed");
    }
    void Schreiben(qint64 n)
    {
        SSL *ssl = m_verbindung.ssl();
        char ack = 0;
        if (!qvBench_Schreiben(ssl, "W", 1) ||
            !qvBench_Schreiben(ssl, reinterpret_cast<const char *>(&n), sizeof(n)))
            throw std::runtime_error("raw client: request failed");
        for (qint64 rest = n; rest > 0; rest -= qint64(m_puffer.size()))
            if (!qvBench_Schreiben(ssl, m_puffer.data(), qMin<qint64>(rest, qint64(m_puffer.size()))))
                throw std::runtime_error("raw client: write failed");
        if (!qvBench_Lesen(ssl, &ack, 1))
            throw std::runtime_error("raw client: no acknowledgement");
    }

private:
    QVBenchTlsClient m_verbindung;
    std::vector<char> m_puffer;
};

// The process's peak resident size (VmHWM), and its reset to the current size.
qint64 peakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &zeile : f.readAll().split('\n'))
        if (zeile.startsWith("VmHWM:"))
            return zeile.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
void peakRssZuruecksetzen()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The protocol client connected to the server, with the real dispatcher and file functions.
struct Aufbau {
    QVBefehlTestOrdner ordner;
    StromServer server;
    QVTcpTestUmgebung env;
    std::unique_ptr<CTCP_morvat_Client> client;

    explicit Aufbau(int grenzeMB = 1024)
    {
        for (int &p : env.ports)
            p = server.Port();
        env.konfig.deployment->maxDownloadMB = grenzeMB;
        QVFunctions_Reset();
        // The pause after each acknowledgement runs through a clock step that
        // does not wait: the figures are the work of the exchange alone.
        QVFunctions_QuittungsPause_Set([](int) {});
        QVFunctions_RegisterFileSystem();
        QVTCP_morvat_BefehleRegistrieren();
        RQVTCP_morvat_Konfig k;
        k.ports = env.ports;
        k.transport = env.konfig;
        RQVTCP_morvat_Hooks h;
        QVTCP_morvat_SessionHooks(h);
        h.pingTimer = nullptr;
        h.tryReconnect = nullptr;
        k.hooks = h;
        client = std::make_unique<CTCP_morvat_Client>(k);
        const QString r = client->TCPClientConnect();
        if (r != QLatin1String("OK"))
            throw std::runtime_error("client: " + r.toStdString());
    }
    ~Aufbau() { QVFunctions_Reset(); }
    bool aenderung()
    {
        return CTCP_morvat_SendeVorgang::Direkt(*client,
                                                QStringLiteral("OC\x02"
                                                               "Feld1\x02"),
                                                CTCP_morvat_Send_Typ::tstOCDaten);
    }
};

void BM_Download(benchmark::State &state)
{
    const qint64 n = state.range(0) * MiB;
    Aufbau a;
    a.server.downloadBytes = n;
    a.server.ankuendigung = QByteArray::number(n);
    a.server.antwortEnde = "FUNK\x02"
                           "FILE_DOWNLOAD\x02OK\x02\x01";
    const qint64 draht = downloadDraht(n, a.server.ankuendigung);
    RohClient roh(a.server.Port());
    // The first exchange sets up what every later one finds ready (folders, file types).
    a.aenderung();
    peakRssZuruecksetzen();
    const qint64 rssVorher = peakRssKiB();
    QVBenchVergleich v;
    double sekunden = 0;
    for (auto _ : state) {
        // Each download lands where none is yet, as the first one: replacing the file of
        // the one before would add the deletion of a large file to the figures.
        QFile::remove(a.ordner.daten("ziel.bin"));
        const double t = v.Unsere([&] {
            const bool ok = a.aenderung();
            const qint64 groesse = QFileInfo(a.ordner.daten("ziel.bin")).size();
            if (!ok || groesse != n)
                state.SkipWithError("download failed");
        });
        sekunden += t;
        state.SetIterationTime(t);
        v.Referenz([&] { roh.Lesen(draht); });
    }
    v.Melden(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
    state.counters["ms_per_MiB"] = sekunden * 1000.0 / (double(state.iterations()) * double(state.range(0)));
    state.counters["peak_rss_growth_MiB"] = double(peakRssKiB() - rssVorher) / 1024.0;
}
BENCHMARK(BM_Download)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Upload(benchmark::State &state)
{
    const qint64 n = state.range(0) * MiB;
    Aufbau a;
    QVBefehlTestOrdner::schreiben(a.ordner.daten("up.bin"), muster(n));
    a.server.antwort = "FUNK\x02"
                       "FILE_UPLOAD\x02*Daten*up.bin\x03\x02\x01";
    a.server.antwortEnde = "FILESEND_ENDE\x01"
                           "FUNK\x02"
                           "FILE_UPLOAD\x02"
                           "FILESTREAM\x02\x01";
    RohClient roh(a.server.Port());
    a.aenderung();
    // Base64 blocks with their frames: the wire bytes of the upload.
    const qint64 draht = (n + 2) / 3 * 4 + (n / 1024 + 1) * 16 + 64;
    QVBenchVergleich v;
    double sekunden = 0;
    for (auto _ : state) {
        const double t = v.Unsere([&] {
            if (!a.aenderung())
                state.SkipWithError("upload failed");
        });
        sekunden += t;
        state.SetIterationTime(t);
        v.Referenz([&] { roh.Schreiben(draht); });
    }
    v.Melden(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
    state.counters["ms_per_MiB"] = sekunden * 1000.0 / (double(state.iterations()) * double(state.range(0)));
}
BENCHMARK(BM_Upload)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);

// A stream of twice the limit that announces no size: refused once the limit is passed.
void BM_DownloadRefused(benchmark::State &state)
{
    const qint64 n = 2 * kGrenzeMB * MiB;
    qint64 wachstum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto a = std::make_unique<Aufbau>(kGrenzeMB);
        a->server.downloadBytes = n;
        a->server.ankuendigung = "?";
        a->server.antwortEnde = "\x01";
        peakRssZuruecksetzen();
        const qint64 rssVorher = peakRssKiB();
        state.ResumeTiming();
        if (a->aenderung() || QFileInfo::exists(a->ordner.daten("ziel.bin")) ||
            !a->ordner.tempDateien().isEmpty())
            state.SkipWithError("a download above the limit was not refused");
        state.PauseTiming();
        wachstum = qMax(wachstum, peakRssKiB() - rssVorher);
        a.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_MiB"] = double(wachstum) / 1024.0;
}
BENCHMARK(BM_DownloadRefused)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv, [] {
        // A refused download ends the session: the benchmark goes on.
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        hooks.SitzungBeenden = [](const QString &, const QString &, bool) {};
        QVMain_SetHooks(hooks);
    });
}
