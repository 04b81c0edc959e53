#include "QVBenchMain.h"
#include "QVFakeVorgang.h"
#include "QVZlibTest.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.Compression.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>

#include <zlib.h>

// A text like the server's list data: words from a small vocabulary with field
// separators, so that it packs about as well as real payloads.
static QByteArray listenText(qsizetype bytes)
{
    static const char *woerter[] = {"Artikel", "Menge", "12.50",    "Lager", "Nord", "20240117", "Kunde",
                                    "Auftrag", "offen", "erledigt", "\x9b",  "\x9c", "4711",     "Bemerkung"};
    std::mt19937 rng(42);
    QByteArray out;
    out.reserve(bytes);
    while (out.size() < bytes) {
        out += woerter[rng() % std::size(woerter)];
        out += char(rng() % 4 == 0 ? 3 : ' ');
    }
    out.truncate(bytes);
    return out;
}

static long seitenfehler()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_minflt + ru.ru_majflt;
}

static double peakRssMiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// A compressed server text decoded into its characters, beside zlib's one-shot
// uncompress of the same stream into a buffer of the known size (warm: both
// run on every iteration).
static void BM_DecodePayload(benchmark::State &state)
{
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    const QByteArray plain = listenText(bytes);
    const QByteArray strom = qvTest_Zlib(plain);
    const QString payload = QVCOMP_Marker + QString::fromLatin1(strom.toBase64());
    QByteArray ziel(bytes, Qt::Uninitialized);
    QVBenchVergleich v;
    long fehlerUnsere = 0, fehlerReferenz = 0;
    for (auto _ : state) {
        long f0 = seitenfehler();
        v.Referenz([&] {
            uLongf len = uLongf(ziel.size());
            const int rc =
                uncompress(reinterpret_cast<Bytef *>(ziel.data()), &len,
                           reinterpret_cast<const Bytef *>(strom.constData()), uLong(strom.size()));
            if (rc != Z_OK || qsizetype(len) != bytes)
                state.SkipWithError("uncompress failed");
        });
        fehlerReferenz += seitenfehler() - f0;
        f0 = seitenfehler();
        state.SetIterationTime(v.Unsere([&] {
            QString text = QU_DecodePayload(payload);
            if (text.size() != bytes)
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(text);
        }));
        fehlerUnsere += seitenfehler() - f0;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["compressed_KiB"] = double(strom.size()) / 1024.0;
    state.counters["base64_KiB"] = double(payload.size()) / 1024.0;
    state.counters["peak_rss_MiB"] = peakRssMiB();
    // The cost of a first-touch page fault differs widely between machines, so
    // the ratio is read beside how many each side caused.
    state.counters["faults_per_call"] = benchmark::Counter(double(fehlerUnsere), benchmark::Counter::kAvgIterations);
    state.counters["ref_faults_per_call"] =
        benchmark::Counter(double(fehlerReferenz), benchmark::Counter::kAvgIterations);
    v.Melden(state);
}
BENCHMARK(BM_DecodePayload)
    ->Arg(1)
    ->Arg(10)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// A server call with 20 parameters through the routing table to a registered handler.
static void BM_DispatchCall20Params(benchmark::State &state)
{
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    QVFunc_SetHauptmenue([](const QString &, const QStringList &p) { return p.value(19); });
    QString msg = QStringLiteral("FUNK") + QChar(2) + QStringLiteral("HAUPTMENUE") + QChar(2);
    for (int i = 0; i < 20; ++i)
        msg += QStringLiteral("Parameter_%1").arg(i) + QChar(3);
    msg += QChar(2);
    QVFakeVorgang v;
    for (auto _ : state) {
        QVFunctions_TcpProcess(v, msg);
        benchmark::DoNotOptimize(v.antwort);
    }
    QVFunctions_Reset();
    QVMain_ClearHooks();
}
BENCHMARK(BM_DispatchCall20Params);

BENCHMARK_MAIN();
