#include "QVBenchMain.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// A working folder under a temporary data home with the Daten folder set, as at run time.
static QTemporaryDir *g_root = nullptr;

static void setUpWorkingFolder()
{
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    qputenv("XDG_DATA_HOME", QFile::encodeName(g_root->path() + "/data"));
    QVFile_Startup();
    QVFile_InitPaths();
    const QString home = QVFile_HomePfad();
    QDir().mkpath(home + "Daten/sub/deeper");
    QVFile_SetDatenPfad(home + "Daten/");
}

static void BM_ResolveServerPath(benchmark::State &state)
{
    const QString path = QStringLiteral("*Daten*sub/deeper/file.txt");
    for (auto _ : state)
        benchmark::DoNotOptimize(QVFile_ResolveServerPath(path));
}
BENCHMARK(BM_ResolveServerPath);

static void BM_FileHash_16MB(benchmark::State &state)
{
    const QString file = QVFile_DatenPfad() + QStringLiteral("hash16.bin");
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 16; ++i)
            f.write(block);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(QVFile_DateiHash(file));
    state.SetBytesProcessed(state.iterations() * (qint64(16) << 20));
}
BENCHMARK(BM_FileHash_16MB)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QTemporaryDir root;
    g_root = &root;
    return qvBenchMain(argc, argv, setUpWorkingFolder, QVFile_Shutdown);
}
