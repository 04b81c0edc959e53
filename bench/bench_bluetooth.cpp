// A Bluetooth LE scan on the fake platform in virtual time: 200 and 2000
// devices with 20 readings each, averaged as they arrive, and the answer built
// from the list. The time per reading should not grow with the number of
// devices (readings find their device by identifier; the list keeps its order).
#include "QVBenchMain.h"
#include "QVFakeBle.h"

#include "UQV.Bluetooth.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kLesungen = 20;

void BM_BtDiscover(benchmark::State &state)
{
    const int geraete = int(state.range(0));
    auto uhr = std::make_shared<QVBleTestUhr>();
    auto fake = std::make_shared<QVFakeBle>(uhr);
    for (int g = 0; g < geraete; ++g) {
        QList<int> rssi;
        for (int k = 0; k < kLesungen; ++k)
            rssi << -40 - (g + k) % 50;
        fake->geraete << QVFakeBle_Geraet(QStringLiteral("AA:BB:CC:%1").arg(g, 6, 16, QLatin1Char('0')),
                                          QStringLiteral("Gerät %1").arg(g), rssi);
    }
    CBT_Ctrl ctrl(QVFakeBle::Fabrik(fake), uhr);
    ctrl.TCPFunctions(QStringLiteral("BT_INIT"), {QString()});
    qsizetype laenge = 0;
    for (auto _ : state) {
        const QString answer = ctrl.TCPFunctions(QStringLiteral("BT_DISCOVER"), {QString()});
        laenge = answer.size();
        benchmark::DoNotOptimize(laenge);
    }
    if (ctrl.Devices().size() != geraete)
        state.SkipWithError("not every device was listed");
    state.SetItemsProcessed(state.iterations() * geraete * kLesungen);
    state.counters["answer_chars"] = double(laenge);
}
BENCHMARK(BM_BtDiscover)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
