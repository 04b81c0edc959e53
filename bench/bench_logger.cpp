#include "QVBenchMain.h"
#include "QVTestArbeitsordner.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// No debug log started: the call must stop at one atomic load.
void BM_QVDebug_Log_Inactive(benchmark::State &state)
{
    CQVDebug logger;
    QVDebug_SetInstance(&logger);
    const QString cat = QStringLiteral("TCP"), origin = QStringLiteral("CBench.Run"),
                  text = QStringLiteral("text");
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
    const QString cat = QStringLiteral("TASK"), origin = QStringLiteral("CBench.Run"),
                  text = QStringLiteral("text");
    for (auto _ : state)
        QVDebug_Log(cat, origin, text);
    if (state.thread_index() == 0) {
        QVDebug_SetInstance(nullptr);
        delete logger;
    }
}
BENCHMARK(BM_QVDebug_Log_CategoryOff)->Threads(1);

// One entry per call into an open log, beside a plain writer that puts the same
// UTF-16 line into a file of its own with one write() per line.
void BM_QVDebug_Log_File(benchmark::State &state)
{
    CQVDebug logger;
    logger.Option_Set(QStringLiteral("TCP"), true);
    logger.Debug_Start(QStringLiteral("bench_on.qvlog"));
    QVDebug_SetInstance(&logger);
    const QString cat = QStringLiteral("TCP"), origin = QStringLiteral("CBench.Run");
    const QString text = QString(120, QLatin1Char('x'));

    QString line = QStringLiteral("20261217_0630_12345 - 0630_12345>") +
                   QString(QLatin1Char('*') + cat + QLatin1Char('(') + origin + QLatin1Char(')'))
                       .leftJustified(40, '*') +
                   text + QLatin1Char('\n');
    const QByteArray plainPath =
        QFile::encodeName(QFileInfo(logger.Dbg_File()).path() + "/bench_plain.qvlog");
    const int fd = ::open(plainPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVBenchVergleich v;
    constexpr int kRunde = 100;
    for (auto _ : state) {
        state.SetIterationTime(v.Unsere([&] {
            for (int i = 0; i < kRunde; ++i)
                QVDebug_Log(cat, origin, text);
        }));
        v.Referenz([&] {
            for (int i = 0; i < kRunde; ++i) {
                // The line's digits change as a stamp's do; the bytes go out as they are.
                line[18] = QLatin1Char(char('0' + i % 10));
                benchmark::DoNotOptimize(::write(fd, line.utf16(), size_t(line.size()) * 2));
            }
        });
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * kRunde);
    v.Melden(state);
    QVDebug_SetInstance(nullptr);
}
BENCHMARK(BM_QVDebug_Log_File)->UseManualTime();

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
    // The debug log lives in the Debug folder of a working folder, as at run time.
    return qvBenchMain(argc, argv, [] { QVFile_SetDebugPfad(QVTest_Home() + QLatin1String("Debug/")); });
}
