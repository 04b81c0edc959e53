#include "QVBenchMain.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// No debug log started: the call must stop at one atomic load.
void BM_QVDebug_Log_Inactive(benchmark::State &state)
{
    CQVDebug logger;
    QVDebug_SetInstance(&logger);
    const QString cat = QStringLiteral("TCP"), origin = QStringLiteral("CBench.Run"), text = QStringLiteral("text");
    for (auto _ : state)
        QVDebug_Log(cat, origin, text);
    QVDebug_SetInstance(nullptr);
}
BENCHMARK(BM_QVDebug_Log_Inactive)->Threads(1)->Threads(4);

// A debug log is open but the category is off: a lock-free scan of the table.
void BM_QVDebug_Log_CategoryOff(benchmark::State &state)
{
    static CQVDebug *logger = nullptr;
    if (state.thread_index() == 0) {
        logger = new CQVDebug();
        logger->Debug_Start(QStringLiteral("bench_off.qvlog"));
        QVDebug_SetInstance(logger);
    }
    const QString cat = QStringLiteral("TASK"), origin = QStringLiteral("CBench.Run"), text = QStringLiteral("text");
    for (auto _ : state)
        QVDebug_Log(cat, origin, text);
    if (state.thread_index() == 0) {
        QVDebug_SetInstance(nullptr);
        delete logger;
    }
}
BENCHMARK(BM_QVDebug_Log_CategoryOff)->Threads(1);

void BM_QVDebug_Log_File(benchmark::State &state)
{
    CQVDebug logger;
    logger.Option_Set(QStringLiteral("TCP"), true);
    logger.Debug_Start(QStringLiteral("bench_on.qvlog"));
    QVDebug_SetInstance(&logger);
    const QString cat = QStringLiteral("TCP"), origin = QStringLiteral("CBench.Run");
    const QString text = QString(120, QLatin1Char('x'));
    for (auto _ : state)
        QVDebug_Log(cat, origin, text);
    state.SetItemsProcessed(state.iterations());
    QVDebug_SetInstance(nullptr);
}
BENCHMARK(BM_QVDebug_Log_File);

void BM_QVSprache_Text_Hit_2Args(benchmark::State &state)
{
    QVSprache_Laden(QStringLiteral("de"));
    const QString id = QStringLiteral("E_WERT"), a = QStringLiteral("DATEI"), b = QStringLiteral("/tmp/x");
    for (auto _ : state)
        benchmark::DoNotOptimize(QVSprache_Text(id, a, b));
}
BENCHMARK(BM_QVSprache_Text_Hit_2Args)->Threads(1)->Threads(4);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    return qvBenchMain(argc, argv, [&] { QVFile_SetDebugPfad(dir.path() + QLatin1Char('/')); });
}
