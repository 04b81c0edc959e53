#include "QVBenchMain.h"
#include "UQV.Controls.Interfaces.h"
#include "UQV.Controls.Styles.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// A hit in the current list: the hot path of every apply pass.
static void BM_StyleLookupCurrent(benchmark::State &state)
{
    QVStyle_Laden(QStringLiteral("STANDARD"));
    const QString key = QStringLiteral("Button*..*Frame_FuellFarbe");
    for (auto _ : state)
        benchmark::DoNotOptimize(QVStyle_Wert(key, true));
}
BENCHMARK(BM_StyleLookupCurrent);

// A key that "modern" lacks, answered by the default list.
static void BM_StyleLookupDefault(benchmark::State &state)
{
    QVStyle_Laden(QStringLiteral("modern"));
    const QString key = QStringLiteral("Badge*..*Frame_FuellFarbe");
    for (auto _ : state)
        benchmark::DoNotOptimize(QVStyle_Wert(key, true));
    QVStyle_Laden(QStringLiteral("STANDARD"));
}
BENCHMARK(BM_StyleLookupDefault);

// One property of a focused control: variant choice plus the property read.
static void BM_StyleCtrlWert(benchmark::State &state)
{
    QVStyle_Laden(QStringLiteral("STANDARD"));
    const QString prop = QStringLiteral("Text_Farbe");
    for (auto _ : state) {
        RQVCtrl_Base b;
        b.StyleName = QStringLiteral("Button");
        b.State += tqvbs_focussed;
        QVStyle_ZusatzWaehlen(b);
        benchmark::DoNotOptimize(QVStyle_CtrlWert(b, prop, QString(), true));
    }
}
BENCHMARK(BM_StyleCtrlWert);

// The property words of an element description with 30 words.
static void BM_PropWords30(benchmark::State &state)
{
    QStringList words;
    for (int i = 0; i < 25; ++i)
        words << QStringLiteral("WORT%1=%2").arg(i).arg(i * 7);
    words << QStringLiteral("RANDFARBE=255 0 0") << QStringLiteral("RANDDICKE=1.5")
          << QStringLiteral("HINTERGRUNDFARBE=TRANSP") << QStringLiteral("RANDABSTAND=4")
          << QStringLiteral("RKLICK");
    const QString props = words.join(QLatin1Char(';'));
    CQVCtrl_Frame_Props frame(nullptr);
    RQVCtrl_Base base;
    for (auto _ : state) {
        frame.AssignPropString(props, true);
        base.AssignPropString(props, true);
    }
    benchmark::DoNotOptimize(frame.RandAbstand_Get());
}
BENCHMARK(BM_PropWords30);

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
