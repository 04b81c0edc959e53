#include "QVFakeVorgang.h"
#include "QVZlibTest.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.Compression.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>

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

static QString payloadVon(qsizetype bytes)
{
    return QVCOMP_Marker + QString::fromLatin1(qvTest_Zlib(listenText(bytes)).toBase64());
}

static double peakRssMB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

static void BM_DecodePayload(benchmark::State &state)
{
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    const QString payload = payloadVon(bytes);
    for (auto _ : state) {
        QString text = QU_DecodePayload(payload);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["compressed_KB"] = double(payload.size()) / 1024.0;
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_DecodePayload)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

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
