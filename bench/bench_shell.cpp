// The shell's hot paths: a burst of element changes through the change queue
// to an answering server, beside single request/reply exchanges of the same
// run, the search of an element by name in windows of growing size, and the
// element commands: a whole window built and shown, one change and many.
#include "QVBenchMain.h"
#include "QVBenchServer.h"
#include "QVBenchShell.h"
#include "QVElementBeschreibung.h"
#include "QVPingTestUhr.h"
#include "QVTcpTestUmgebung.h"

#include "UQV.Controls.h"
#include "UQV.Navi.Top.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using Uhr = std::chrono::steady_clock;

// A server that acknowledges every message at once.
struct AntwortServer : QVBenchServer {
    AntwortServer()
        : QVBenchServer([](QVFakeConn &c) {
              for (;;) {
                  const QByteArray p = c.Pending(60000);
                  if (p.isEmpty())
                      return;
                  for (qsizetype i = p.count('\x01'); i > 0; --i)
                      c.Send("Ign\x02\x01");
              }
          })
    {
    }
};

// Serves the main thread's hand-overs until cond holds (bounded).
bool warte(const std::function<bool()> &cond)
{
    const auto ende = Uhr::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (Uhr::now() > ende)
            return false;
        if (!QVTask_ServeMain())
            std::this_thread::yield();
    }
    return true;
}

double ms(Uhr::time_point a, Uhr::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Five changes in a burst, from the first report to the fifth acknowledgement
// read, beside five single request/reply exchanges of the same connection
// (each from its send to its acknowledgement read). Goal: burst <= 5 x the
// median exchange + 10 ms; "ok" counts the iterations that met it.
void BM_OcBurst(benchmark::State &state)
{
    AntwortServer s;
    QVPing_SetOberflaeche(nullptr, nullptr, nullptr);
    QVTCP_morvat_SetPingUhr(std::make_shared<QVPingTestUhr>());
    RQVTCP_morvat_Konfig k;
    k.ports = s.env.ports;
    k.transport = s.env.konfig;
    RQVTCP_morvat_Hooks h;
    QVTCP_morvat_SessionHooks(h);
    h.tryReconnect = nullptr;
    k.hooks = h;
    auto c = std::make_unique<CTCP_morvat_Client>(k);
    if (c->TCPClientConnect() != QLatin1String("OK")) {
        state.SkipWithError("no connection");
        return;
    }
    QVTCP_SetCtrl(c.get());
    {
        ShellForm sf;
        CQVObjCtrl &oc = *sf.oc;
        oc.TCPFunctions(QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")});
        auto *bt = new CQVFrame();
        bt->SetName(QStringLiteral("W_bt"));
        sf.w->QV_AddChild(bt);
        const QString daten = QStringLiteral("W_bt") + QVTCP_Feld;

        std::vector<double> burst, einzel;
        int ok = 0;
        for (auto _ : state) {
            std::vector<double> ref;
            for (int i = 0; i < 5; ++i) {
                std::atomic<bool> gelesen{false};
                Uhr::time_point t1;
                const auto t0 = Uhr::now();
                QVTask_NeuerTask(
                    QStringLiteral("bench|Ref"),
                    [&] {
                        CTCP_morvat_SendeVorgang v(*c, QStringLiteral("OC") + QVTCP_Feld + daten,
                                                   CTCP_morvat_Send_Typ::tstOCDaten);
                        v.quittung_gelesen = [&] {
                            t1 = Uhr::now();
                            gelesen = true;
                        };
                        v.Sende();
                    },
                    nullptr, true, 0);
                if (!warte([&] { return gelesen.load(); })) {
                    state.SkipWithError("reference exchange failed");
                    return;
                }
                ref.push_back(ms(t0, t1));
                // The exchange winds down (its pause after the acknowledgement) before the next.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            std::sort(ref.begin(), ref.end());
            const auto t0 = Uhr::now();
            for (int i = 0; i < 5; ++i)
                oc.Ctrl_SendOnChangeEvent(bt, daten);
            if (!warte([&] { return oc.OC_Anzahl() == 0; })) {
                state.SkipWithError("burst did not drain");
                return;
            }
            const double b = ms(t0, Uhr::now());
            burst.push_back(b);
            einzel.push_back(ref[2]);
            if (b <= 5 * ref[2] + 10)
                ++ok;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        std::sort(burst.begin(), burst.end());
        std::sort(einzel.begin(), einzel.end());
        state.counters["burst_ms_p50"] = burst[burst.size() / 2];
        state.counters["burst_ms_max"] = burst.back();
        state.counters["exchange_ms_p50"] = einzel[einzel.size() / 2];
        state.counters["goal_ms"] = 5 * einzel[einzel.size() / 2] + 10;
        state.counters["ok"] = double(ok) / double(burst.size());
    }
    QVTCP_SetCtrl(nullptr);
    c->Reset();
    c.reset();
    QVTCP_morvat_SetPingUhr(nullptr);
    QVFunctions_Reset();
}
BENCHMARK(BM_OcBurst)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// The search for the last element of a window with n elements.
void BM_GetObjektByName(benchmark::State &state)
{
    {
        ShellForm sf;
        CQVObjCtrl &oc = *sf.oc;
        QV_Fenster *w = sf.w;
        const int n = int(state.range(0));
        for (int i = 0; i < n; ++i) {
            auto *e = new CQVFrame();
            e->SetName(QStringLiteral("W_e%1").arg(i));
            w->QV_AddChild(e);
        }
        const QString gesucht = QStringLiteral("W_e%1").arg(n - 1);
        for (auto _ : state)
            benchmark::DoNotOptimize(oc.GetObjektByName(gesucht, w));
    }
}
BENCHMARK(BM_GetObjektByName)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

QStringList texte(int n)
{
    QStringList p;
    for (int i = 0; i < n; ++i)
        p << QStringLiteral("W|TEXT|t%1|Text %1||||||").arg(i);
    return p;
}

// A command from a worker, as the protocol task gives it; the main thread
// serves its hand-overs meanwhile.
QString vomWorker(CQVObjCtrl &oc, const QString &name, const QStringList &p)
{
    QString antwort;
    std::atomic<bool> fertig{false};
    std::thread t([&] {
        antwort = oc.TCPFunctions(name, p);
        fertig = true;
    });
    warte([&] { return fertig.load(); });
    t.join();
    return antwort;
}

// n mixed elements built and shown from a worker: FENSTER_OBJEKTE_ERSTELLEN,
// then FENSTER_ANZEIGEN, until its first layout is done. Each iteration times
// 200 and 2 000 elements on forms of their own. Goals: 200 < 50 ms; per element
// 2 000 <= 1.5 x 200 ("ratio_per_element").
double erstellenMs(int n, double *bau = nullptr, double *cpu = nullptr)
{
    const QStringList p = qvTest_MischFenster(n);
    ShellForm sf;
    sf.form.show();
    const std::clock_t c0 = std::clock();
    const auto t0 = Uhr::now();
    if (vomWorker(*sf.oc, QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"), p) != QLatin1String("OK"))
        return -1;
    const auto t1 = Uhr::now();
    if (vomWorker(*sf.oc, QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")}) != QLatin1String("OK"))
        return -1;
    const auto t2 = Uhr::now();
    if (bau)
        *bau = ms(t0, t1);
    // The process's processor time beside it: on a loaded machine the wall clock waits for a core.
    if (cpu)
        *cpu = 1000.0 * double(std::clock() - c0) / CLOCKS_PER_SEC;
    return ms(t0, t2);
}

void BM_Erstellen(benchmark::State &state)
{
    std::vector<double> klein, gross, bauKlein, cpuKlein;
    for (auto _ : state) {
        double bau = 0, cpu = 0;
        const double a = erstellenMs(200, &bau, &cpu);
        bauKlein.push_back(bau);
        cpuKlein.push_back(cpu);
        const double b = erstellenMs(2000);
        if (a < 0 || b < 0) {
            state.SkipWithError("a command failed");
            return;
        }
        klein.push_back(a);
        gross.push_back(b);
    }
    std::sort(klein.begin(), klein.end());
    std::sort(gross.begin(), gross.end());
    const double k = klein[klein.size() / 2], g = gross[gross.size() / 2];
    state.counters["ms_200"] = k;
    std::sort(bauKlein.begin(), bauKlein.end());
    state.counters["build_ms_200"] = bauKlein[bauKlein.size() / 2];
    std::sort(cpuKlein.begin(), cpuKlein.end());
    state.counters["cpu_ms_200"] = cpuKlein[cpuKlein.size() / 2];
    state.counters["ms_2000"] = g;
    state.counters["ratio_per_element"] = (g / 2000) / (k / 200);
}
BENCHMARK(BM_Erstellen)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// OBJEKT_AENDERN INHALT of one text in a shown window of n texts (the command
// as the main thread runs it). Goals: 1 000 < 1 ms, and <= 2 x its time at 100.
void BM_AendernEinzeln(benchmark::State &state)
{
    const int n = int(state.range(0));
    ShellForm sf;
    sf.form.show();
    CQVObjCtrl &oc = *sf.oc;
    oc.TCPFunctions(QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"), texte(n));
    oc.TCPFunctions(QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")});
    const QString name = QStringLiteral("t%1").arg(n / 2);
    const QString a = QStringLiteral("INHALT\u0005Wert A|"), b = QStringLiteral("INHALT\u0005Wert B|");
    bool wechsel = false;
    for (auto _ : state) {
        wechsel = !wechsel;
        if (oc.TCPFunctions(QStringLiteral("OBJEKT_AENDERN"), {QStringLiteral("W"), name, wechsel ? a : b}) !=
            QLatin1String("OK")) {
            state.SkipWithError("change failed");
            return;
        }
    }
}
BENCHMARK(BM_AendernEinzeln)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// FENSTER_OBJEKTE_AENDERN with k changes of different texts in a shown window
// of 1 000, from a worker. Goals: 500 < 50 ms, linear against 50.
void BM_AendernBulk(benchmark::State &state)
{
    const int k = int(state.range(0));
    ShellForm sf;
    sf.form.show();
    CQVObjCtrl &oc = *sf.oc;
    oc.TCPFunctions(QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"), texte(1000));
    oc.TCPFunctions(QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")});
    QStringList p[2];
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < k; ++i)
            p[v] << QStringLiteral("W#t%1#INHALT\u0005Neu %2|#").arg(i * (1000 / k)).arg(v);
    int runde = 0;
    for (auto _ : state) {
        if (vomWorker(oc, QStringLiteral("FENSTER_OBJEKTE_AENDERN"), p[runde++ % 2]) != QLatin1String("OK")) {
            state.SkipWithError("bulk change failed");
            return;
        }
    }
}
BENCHMARK(BM_AendernBulk)->Arg(50)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
