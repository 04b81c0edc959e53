/*
 * Measures server path resolution and file hashing, each against a bare system or library baseline
 * run in the same iteration. The setup callback, handed to qvBenchMain, points the path functions
 * into a temporary folder, and both benchmarks build their files under the Daten folder set there.
 * Only the time returned for the program's own call becomes the iteration time; the baseline goes
 * into the comparison object, which reports at the end.
 */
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
#include <openssl/evp.h>

#include <cstdlib>
#include <sys/stat.h>

// A working folder under a temporary data home with the Daten folder set, as at run time.
static QTemporaryDir *g_root = nullptr;

static void setUpWorkingFolder()
{
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    // Set before the path calls below, so that a home folder looked up through this variable lies
    // under the temporary root.
    qputenv("XDG_DATA_HOME", QFile::encodeName(g_root->path() + "/data"));
    QVFile_Startup();
    QVFile_InitPaths();
    const QString home = QVFile_HomePfad();
    QDir().mkpath(home + "Daten/sub/deeper");
    QVFile_SetDatenPfad(home + "Daten/");
    QVFile_SetTempPfad(home + "tmp/");
    QVFile_SetDownloadPfad(home + "Downloads/");
    QVFile_SetDebugPfad(home + "Debug/");
}

// A server path to an existing file, beside the least a confined resolver must do:
// lstat of the target and realpath of its folder.
static void BM_ResolveServerPath(benchmark::State &state)
{
    const QString path = QStringLiteral("*Daten*sub/deeper/file.txt");
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, so lstat finds a target.
    QFile(QVFile_ResolvePath(path)).open(QIODevice::WriteOnly);
    const QByteArray target = QFile::encodeName(QVFile_ResolvePath(path));
    const QByteArray folder = QFile::encodeName(QVFile_DatenPfad() + QStringLiteral("sub/deeper"));
    QVBenchVergleich v;
    constexpr int kRunde = 100;
    for (auto _ : state) {
        v.Referenz([&] {
            for (int i = 0; i < kRunde; ++i) {
                struct stat st;
                benchmark::DoNotOptimize(::lstat(target.constData(), &st));
                // With a null buffer realpath allocates its result, so each round must free it;
                // that cost counts towards the reference.
                char *r = ::realpath(folder.constData(), nullptr);
                benchmark::DoNotOptimize(r);
                std::free(r);
            }
        });
        state.SetIterationTime(v.Unsere([&] {
            for (int i = 0; i < kRunde; ++i)
                benchmark::DoNotOptimize(QVFile_ResolveServerPath(path));
        }));
    }
    // Each iteration resolves the path 100 times, so 50 iterations count as 5000 items.
    state.SetItemsProcessed(state.iterations() * kRunde);
    v.Melden(state);
}
BENCHMARK(BM_ResolveServerPath)->UseManualTime();

// The file hash beside OpenSSL's one-shot digest of the same bytes in memory.
static void BM_FileHash_16MB(benchmark::State &state)
{
    const QString file = QVFile_DatenPfad() + QStringLiteral("hash16.bin");
    QByteArray inhalt;
    {
        // The inner scope closes the file, which flushes its buffer before any hash is timed.
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < 16; ++i) {
            // Overwrites every uninitialized byte; block 0 starts 0, 31, 62 and block 1 starts 1,
            // 32, 63.
            for (qsizetype j = 0; j < block.size(); ++j)
                block[j] = char((j * 31 + i) & 0xFF);
            f.write(block);
            inhalt += block;
        }
    }
    QVBenchVergleich v;
    for (auto _ : state) {
        v.Referenz([&] {
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned int n = 0;
            EVP_Digest(inhalt.constData(), size_t(inhalt.size()), md, &n, EVP_sha256(), nullptr);
            benchmark::DoNotOptimize(md);
        });
        state.SetIterationTime(v.Unsere([&] { benchmark::DoNotOptimize(QVFile_DateiHash(file)); }));
    }
    state.SetBytesProcessed(state.iterations() * inhalt.size());
    v.Melden(state);
}
BENCHMARK(BM_FileHash_16MB)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Lives on main's stack, so g_root stays valid throughout qvBenchMain and the folder is
    // removed afterwards.
    QTemporaryDir root;
    g_root = &root;
    return qvBenchMain(argc, argv, setUpWorkingFolder, QVFile_Shutdown);
}
