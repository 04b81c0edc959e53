// The settings store on a real encrypted file in a temporary data folder:
// writes, reads and deletes of full 1000-character records.
#include "QVBenchMain.h"
#include "UQV.Database.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kSchluessel = 1000; // distinct keys the reads and updates cycle through

QString datensatz(int i)
{
    return QString(CDatenbank::dbdslen, QChar(u'a' + i % 26));
}

QString schluessel(const char *art, int i)
{
    return QStringLiteral("QV_BENCH_%1_%2").arg(QLatin1String(art)).arg(i);
}

// A fresh database file per benchmark, so that one figure does not inherit the
// rows of another.
std::unique_ptr<CDatenbank> neueDatenbank(benchmark::State &state, const QString &name)
{
    auto db = std::make_unique<CDatenbank>(name, QStringLiteral("settings"));
    QFile::remove(db->DbFile());
    if (!db->Connect())
        state.SkipWithError(db->LastFehler().toStdString().c_str());
    return db;
}

void pruefen(benchmark::State &state, const CDatenbank_Ergebnis &e)
{
    if (!e.ok)
        state.SkipWithError(e.fehler.toStdString().c_str());
}

// Each write is the store's compound step: set key, read, set record, write.
void BM_DbWriteNewKey(benchmark::State &state)
{
    auto db = neueDatenbank(state, QStringLiteral("bench_neu"));
    int i = 0;
    for (auto _ : state) {
        pruefen(state, db->Schreiben(schluessel("neu", i), datensatz(i)));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbWriteNewKey)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DbWriteUpdate(benchmark::State &state)
{
    auto db = neueDatenbank(state, QStringLiteral("bench_update"));
    for (int i = 0; i < kSchluessel; ++i)
        pruefen(state, db->Schreiben(schluessel("upd", i), datensatz(i)));
    int i = 0;
    for (auto _ : state) {
        pruefen(state, db->Schreiben(schluessel("upd", i % kSchluessel), datensatz(i + 1)));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbWriteUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DbRead(benchmark::State &state)
{
    auto db = neueDatenbank(state, QStringLiteral("bench_lesen"));
    for (int i = 0; i < kSchluessel; ++i)
        pruefen(state, db->Schreiben(schluessel("les", i), datensatz(i)));
    int i = 0;
    for (auto _ : state) {
        const CDatenbank_Ergebnis e = db->Lesen(schluessel("les", i % kSchluessel));
        pruefen(state, e);
        benchmark::DoNotOptimize(e.datensatz.constData());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Deleting needs a row: each iteration writes one (untimed) and deletes it.
void BM_DbDelete(benchmark::State &state)
{
    auto db = neueDatenbank(state, QStringLiteral("bench_loeschen"));
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString key = schluessel("del", i++);
        pruefen(state, db->Schreiben(key, datensatz(i)));
        auto sperre = db->Sperre();
        db->AktKey_Set(key);
        state.ResumeTiming();
        if (!db->RemoveKey())
            state.SkipWithError(db->LastFehler().toStdString().c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbDelete)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir daten;
    return qvBenchMain(argc, argv, [&] { QVFile_SetDatenPfad(daten.path() + QLatin1Char('/')); });
}
