#include "QVBenchMain.h"
#include "UQV.Controls.Auswahl.h"
#include "UQV.Controls.Vars.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// n keyed entries of a few words each, some with a second column, as a server
// list of customers or articles looks.
QString listData(int n)
{
    QString out;
    out.reserve(n * 40);
    for (int i = 0; i < n; ++i) {
        out += QString::number(i) + QVData_KeyTrenner +
               QStringLiteral("Eintrag %1 Kunde Nummer %2").arg(i).arg(i * 7);
        if (i % 5 == 0)
            out += QVData_SpaltenTrenner + QStringLiteral("Ort %1").arg(i % 97);
        out += QVData_Trenner;
    }
    return out;
}

struct Scene {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    CQVAuswahl *a = new CQVAuswahl(host.get());

    Scene()
    {
        host->resize(400, 700);
        a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
        a->SucheImmerSichtbar = true;
        host->show();
    }
};

} // namespace

// New data for a shown list: rows built, every row measured for the height.
static void BM_AuswahlFuellenMessen(benchmark::State &state)
{
    QVFenster_Hoehe_Set(600);
    Scene s;
    const QString data = listData(int(state.range(0)));
    for (auto _ : state) {
        s.a->QV_Data_Set(data);
        benchmark::DoNotOptimize(s.a->QV_Resize(380, 600));
        s.a->FListView->doItemsLayout();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AuswahlFuellenMessen)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One keystroke in the search box of a filled list: the filter runs over every
// row and the view lays out what stays (goal: within one frame, 16 ms).
static void BM_AuswahlFilterTaste(benchmark::State &state)
{
    QVFenster_Hoehe_Set(600);
    Scene s;
    s.a->QV_Data_Set(listData(int(state.range(0))));
    s.a->QV_Resize(380, 600);
    s.a->FListView->doItemsLayout();
    const QString texts[] = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("1"), QString()};
    size_t k = 0;
    for (auto _ : state) {
        s.a->FSuchEingabe->setText(texts[k++ % 4]);
        s.a->FListView->doItemsLayout();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AuswahlFilterTaste)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
