// Building a server window: n elements of one kind into a hidden window in
// update mode, as the element factory does. Goal: the cost per element at
// 2 000 elements is at most 1.5 x the cost at 200 (the build stays linear).
#include "QVBenchMain.h"
#include "QVBenchShell.h"

#include <QCoreApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

// One kind of element to measure: the label shown with the figures, and the call that constructs a
// single element of it in the given window under the given name.
struct Art {
    const char *name;
    std::function<void(QV_Fenster *, const QString &)> bauen;
};

// Puts the three leading fields in front of the kind's own: with six entries in rest the list has
// nine, the kind at index 1, the name at index 2 and rest from index 3 on.
QStringList d(const QString &art, const QString &name, QStringList rest)
{
    return QStringList{QStringLiteral("W"), art, name} + rest;
}

// The position in this list is the benchmark's first argument, so a kind appended here is measured
// without further change.
const std::vector<Art> &arten()
{
    // Built on the first call, which comes from argumente while the benchmarks register, before
    // main; a namespace-scope list would depend on initialization order.
    static const std::vector<Art> a = {
        {"TEXT",
         [](QV_Fenster *w, const QString &n) {
             new QV_Text(w, d("TEXT", n, {"Text", "", "", "", "", ""}));
         }},
        {"TITEL",
         [](QV_Fenster *w, const QString &n) {
             // The same class as for TEXT; only the kind word and the sample text differ.
             new QV_Text(w, d("TITEL", n, {"Titel", "", "", "", "", ""}));
         }},
        {"TEXT_FELD",
         [](QV_Fenster *w, const QString &n) {
             new QV_TextFeld(w, d("TEXT_FELD", n, {"Text", "", "", "", "", ""}));
         }},
        {"EINGABE",
         [](QV_Fenster *w, const QString &n) {
             new QV_Eingabe(w, d("EINGABE", n, {"Wert", "", "20"}));
         }},
        {"BUTTON",
         [](QV_Fenster *w, const QString &n) {
             new QV_Button(w, d("BUTTON", n, {"", "Los", "", "", "", "", ""}));
         }},
        {"AUSWAHL",
         [](QV_Fenster *w, const QString &n) {
             new QV_Auswahl(w, d("AUSWAHL", n, {"", "", ""}));
         }},
        {"BILD",
         [](QV_Fenster *w, const QString &n) {
             new QV_Bild(w, d("BILD", n, {"IW_QV_RETURN_64", "KLICKBAR"}));
         }},
        {"SWITCH",
         [](QV_Fenster *w, const QString &n) {
             new QV_Switch(w, d("SWITCH", n, {"An", "", "", "", "", "1"}));
         }},
        {"GRUPPEBOX",
         [](QV_Fenster *w, const QString &n) {
             new QV_GruppeBox(w, d("GRUPPEBOX", n, {"", "Kopf", "1"}));
         }},
        {"VERTGRUPPEBOX",
         [](QV_Fenster *w, const QString &n) {
             new QV_VertGruppeBox(w, d("VERTGRUPPEBOX", n, {"", "Kopf", "1"}));
         }},
        {"VERTGRUPPE",
         [](QV_Fenster *w, const QString &n) { new QV_VertGruppe(w, d("VERTGRUPPE", n, {""})); }},
        {"ELEMENTGRUPPE",
         [](QV_Fenster *w, const QString &n) {
             new QV_ElGruppe(w, d("ELEMENTGRUPPE", n, {"2", "", ""}));
         }},
        {"GRID",
         [](QV_Fenster *w, const QString &n) {
             new QV_Grid(w, d("GRID", n, {"", "ROWS=2;COLUMNS=2"}));
         }},
        {"GRIDBOX",
         [](QV_Fenster *w, const QString &n) {
             new QV_GridBox(w, d("GRIDBOX", n, {"1", "Kopf", "", "ROWS=2;COLUMNS=2"}));
         }},
        {"KOORD_LAYOUT",
         [](QV_Fenster *w, const QString &n) {
             new QV_KoordLayout(w, d("KOORD_LAYOUT", n, {"1", "1", "10", "10"}));
         }},
    };
    return a;
}

// Argument 0: the kind; argument 1: the number of elements.
void BM_ElementeBauen(benchmark::State &state)
{
    const Art &art = arten()[size_t(state.range(0))];
    const int n = int(state.range(1));
    state.SetLabel(art.name);
    ShellForm sf;
    int lfd = 0;
    double us = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString fenster = QStringLiteral("B%1").arg(++lfd);
        sf.oc->TCPFunctions(QStringLiteral("FENSTER_ERSTELLEN"), {fenster, fenster, QString()});
        // The new window is taken by position, as the last one, so no other window may be created
        // between these two calls.
        QV_Fenster *w = sf.oc->Window(sf.oc->Window_Anz() - 1);
        // The names are formatted beforehand, so that this work stays out of the measured time.
        std::vector<QString> namen;
        namen.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            namen.push_back(QStringLiteral("e%1").arg(i));
        w->BeginUpdate();
        state.ResumeTiming();
        // A clock of its own around the loop alone keeps the cost of pausing and resuming the
        // timer out of us_per_element.
        const auto t0 = std::chrono::steady_clock::now();
        for (const QString &name : namen)
            art.bauen(w, name);
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        sf.oc->TCPFunctions(QStringLiteral("FENSTER_LOESCHEN"), {fenster});
        // No event loop runs here, so deferred deletions are delivered by hand; otherwise deleted
        // objects could pile up across iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // The sum covers all iterations: with 3 iterations of 200 elements it is divided by 600.
    state.counters["us_per_element"] = us / (double(n) * double(state.iterations()));
}

// Registers both sizes for each kind, 200 directly before 2000, so the two us_per_element figures
// to compare stand together: 15 kinds give 30 runs.
void argumente(benchmark::internal::Benchmark *b)
{
    for (int k = 0; k < int(arten().size()); ++k) {
        b->Args({k, 200});
        b->Args({k, 2000});
    }
}
BENCHMARK(BM_ElementeBauen)->Apply(argumente)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
