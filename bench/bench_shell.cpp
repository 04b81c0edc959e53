// The shell's hot paths: a burst of element changes through the change queue
// to an answering server, beside single request/reply exchanges of the same
// run, the search of an element by name in windows of growing size, and the
// element commands: a whole window built and shown, one change and many.
#include "QVBenchMain.h"
#include "QVBenchServer.h"
#include "QVBenchShell.h"
#include "QVElementBeschreibung.h"
#include "QVPingTestUhr.h"
#include "QVMainTestOptionen.h"
#include "QVMorvatTestUmgebung.h"
#include "QVTcpTestUmgebung.h"

#include "UQV.Boxes.Basic.h"
#include "UQV.Boxes.h"
#include "UQV.Controls.h"
#include "UQV.Main.h"
#include "UQV.Navi.Top.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.h"

#include <benchmark/benchmark.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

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

// Runs the main loop, which serves the hand-overs, until cond holds (bounded).
bool warte(const std::function<bool()> &cond)
{
    const auto ende = Uhr::now() + std::chrono::seconds(10);
    // Hand-overs wake the loop; the timer wakes it to look at what a worker set.
    QTimer t;
    t.start(1);
    while (!cond()) {
        if (Uhr::now() > ende)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
    auto c = qvBench_Sitzung(s.env);
    if (!c) {
        state.SkipWithError("no connection");
        return;
    }
    {
        ShellForm sf;
        CQVObjCtrl &oc = *sf.oc;
        CQVFrame *bt = qvBench_WMitBt(sf);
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

QString vomWorker(CQVObjCtrl &oc, const QString &name, const QStringList &p)
{
    return qvBench_VomWorker(oc, name, p);
}

// Time and processor time of one piece of work, and the widgets it left.
struct Messung {
    double ms = 0, cpu = 0;
    qsizetype widgets = 0;
};

template <class F> Messung messen(F &&f)
{
    const double c0 = qvTest_CpuMs();
    const auto t0 = Uhr::now();
    f();
    return {ms(t0, Uhr::now()), qvTest_CpuMs() - c0};
}

// The plain toolkit's window of n widgets: labels, line edits and buttons in a
// grid layout in a scroll area, built, shown and painted in a shown form.
Messung referenzFenster(int n)
{
    QWidget form;
    form.resize(1024, 768);
    form.show();
    QCoreApplication::processEvents();
    Messung m = messen([&] {
        auto *sa = new QScrollArea(&form);
        sa->setGeometry(form.rect());
        sa->setWidgetResizable(true);
        auto *inhalt = new QWidget;
        auto *g = new QGridLayout(inhalt);
        for (int i = 0; i < n; ++i) {
            QWidget *w;
            switch (i % 3) {
            case 0:
                w = new QLabel(QStringLiteral("Text %1").arg(i));
                break;
            case 1:
                w = new QLineEdit(QStringLiteral("Wert %1").arg(i));
                break;
            default:
                w = new QPushButton(QStringLiteral("Knopf %1").arg(i));
                break;
            }
            g->addWidget(w, i / 2, i % 2);
        }
        sa->setWidget(inhalt);
        sa->show();
        qvBench_Malen(form);
    });
    m.widgets = form.findChildren<QWidget *>().size();
    return m;
}

// Our window of n mixed elements: FENSTER_OBJEKTE_ERSTELLEN and FENSTER_ANZEIGEN
// from a worker, until the window is shown and painted.
Messung unserFenster(int n, bool *ok)
{
    const QStringList p = qvTest_MischFenster(n);
    ShellForm sf;
    sf.form.show();
    QCoreApplication::processEvents();
    Messung m = messen([&] {
        *ok = vomWorker(*sf.oc, QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"), p) == QLatin1String("OK") &&
              vomWorker(*sf.oc, QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")}) == QLatin1String("OK");
        qvBench_Malen(sf.form);
    });
    m.widgets = sf.form.findChildren<QWidget *>().size();
    return m;
}

double g_proElement200 = 0;

// A window of n mixed elements against the plain toolkit's window of n widgets,
// each size on its own, the reference in the same iteration. Goals: "ratio"
// (reference / ours) >= 0.4 at 200 and 2 000; per element 2 000 / 200
// ("growth_vs_200") <= 1.3; 10 000 in <= 2 s.
void BM_Fenster(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<double> unsere, ref, cpu, refCpu;
    // One untimed round of each: the first window of a size pays for the fonts and styles.
    bool ok = true;
    unserFenster(n, &ok);
    referenzFenster(n);
    for (auto _ : state) {
        const Messung r = referenzFenster(n);
        const Messung u = unserFenster(n, &ok);
        if (!ok) {
            state.SkipWithError("a command failed");
            return;
        }
        state.SetIterationTime(u.ms / 1000.0);
        unsere.push_back(u.ms);
        cpu.push_back(u.cpu);
        ref.push_back(r.ms);
        refCpu.push_back(r.cpu);
    }
    const double u = qvBench_Median(unsere), r = qvBench_Median(ref);
    state.counters["ms"] = u;
    state.counters["cpu_ms"] = qvBench_Median(cpu);
    state.counters["ref_ms"] = r;
    state.counters["ref_cpu_ms"] = qvBench_Median(refCpu);
    state.counters["ratio"] = r / u;
    state.counters["widgets"] = double(unserFenster(n, &ok).widgets);
    state.counters["ref_widgets"] = double(referenzFenster(n).widgets);
    const double proElement = u / n;
    state.counters["us_per_element"] = proElement * 1000;
    if (n == 200)
        g_proElement200 = proElement;
    else if (g_proElement200 > 0)
        state.counters["growth_vs_200"] = proElement / g_proElement200;
}
BENCHMARK(BM_Fenster)->Arg(200)->Arg(2000)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A value of n characters: words, with a server line break after every 20th
// when lines are asked for.
QString grosserWert(qsizetype n, bool zeilen)
{
    QString s;
    s.reserve(n + 16);
    for (int i = 0; s.size() < n; ++i) {
        s += QStringLiteral("Wort") + QString::number(i);
        s += zeilen && i % 20 == 19 ? QV_LF_SERVER : QLatin1Char(' ');
    }
    s.truncate(n);
    return s;
}

constexpr qsizetype ZEHN_MB = 10 * 1024 * 1024;

// The plain toolkit showing a value of the same size: a read-only plain text
// edit in a shown form, painted (in lines: one line of 10 MB is beyond the
// toolkit's own controls, the plain text edit included).
Messung referenzWert(const QString &wert, double *mb)
{
    QWidget form;
    form.resize(1024, 768);
    form.show();
    QCoreApplication::processEvents();
    QVSpeicherSpitze sp;
    const Messung m = messen([&] {
        auto *e = new QPlainTextEdit(&form);
        e->setReadOnly(true);
        e->setGeometry(10, 10, 600, 400);
        e->setPlainText(QString(wert).replace(QV_LF_SERVER, QLatin1Char('\n')));
        e->show();
        qvBench_Malen(form);
    });
    *mb = sp.ZugelegtMB();
    return m;
}

const char *const WERT_FAELLE[] = {"input_change", "text_change", "text_created", "text_change_one_word"};

// A 10 MB value in a shown window: 0 OBJEKT_AENDERN INHALT into an input, 1 into
// a shown text, 2 a text created with it (FENSTER_OBJEKTE_ERSTELLEN) and shown,
// 3 into a shown text as one word (one letter repeated: no space, no line break);
// each until painted. Then a small change of another text in that window until
// painted. Goals: <= 2 s and <= 300 MB added ("mb_added"); the small change
// <= 50 ms ("small_change_ms"). Reference: the value in a plain text edit. Each
// round's value differs in its first letter, so that no round finds the text
// measured by the one before ("max_ms": the slowest round).
void BM_GrosserWert(benchmark::State &state)
{
    const int fall = int(state.range(0));
    state.SetLabel(WERT_FAELLE[fall]);
    const QString basisWert =
        fall == 3 ? QString(ZEHN_MB, QLatin1Char('x')) : grosserWert(ZEHN_MB, fall != 0);
    const QString refWert = grosserWert(ZEHN_MB, true);
    std::vector<double> unsere, cpu, mb, klein, ref, refMb;
    int runde = 0;
    for (auto _ : state) {
        QString wert = basisWert;
        wert[0] = QChar(u'A' + runde++);
        double rmb = 0;
        ref.push_back(referenzWert(refWert, &rmb).ms);
        refMb.push_back(rmb);
        ShellForm sf;
        sf.form.show();
        QStringList p = {QStringLiteral("W|TEXT|t0|klein||||||"), QStringLiteral("W|EINGABE|e1|Wert||30|"),
                         QStringLiteral("W|TEXT|t1|Text||||||")};
        CQVObjCtrl &oc = *sf.oc;
        if (fall != 2) {
            vomWorker(oc, QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"), p);
            vomWorker(oc, QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")});
        }
        qvBench_Malen(sf.form);
        bool ok = true;
        QVSpeicherSpitze sp;
        const Messung m = messen([&] {
            if (fall == 2) {
                p << QStringLiteral("W|TEXT|t2|") + wert + QStringLiteral("||||||");
                ok = vomWorker(oc, QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"), p) == QLatin1String("OK") &&
                     vomWorker(oc, QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")}) ==
                         QLatin1String("OK");
            } else {
                ok = vomWorker(oc, QStringLiteral("OBJEKT_AENDERN"),
                               {QStringLiteral("W"), fall == 0 ? QStringLiteral("e1") : QStringLiteral("t1"),
                                QStringLiteral("INHALT\u0005") + wert + QLatin1Char('|')}) == QLatin1String("OK");
            }
            qvBench_Malen(sf.form);
        });
        mb.push_back(sp.ZugelegtMB());
        const Messung k = messen([&] {
            ok = ok && vomWorker(oc, QStringLiteral("OBJEKT_AENDERN"),
                                 {QStringLiteral("W"), QStringLiteral("t0"), QStringLiteral("INHALT\u0005neu|")}) ==
                           QLatin1String("OK");
            qvBench_Malen(sf.form);
        });
        if (!ok) {
            state.SkipWithError("a command failed");
            return;
        }
        state.SetIterationTime(m.ms / 1000.0);
        unsere.push_back(m.ms);
        cpu.push_back(m.cpu);
        klein.push_back(k.ms);
    }
    state.counters["ms"] = qvBench_Median(unsere);
    state.counters["max_ms"] = *std::max_element(unsere.begin(), unsere.end());
    state.counters["cpu_ms"] = qvBench_Median(cpu);
    state.counters["mb_added"] = qvBench_Median(mb);
    state.counters["small_change_ms"] = qvBench_Median(klein);
    state.counters["ref_ms"] = qvBench_Median(ref);
    state.counters["ref_mb_added"] = qvBench_Median(refMb);
}
BENCHMARK(BM_GrosserWert)->DenseRange(0, 3)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A message box with 1 MB of text, raised by a worker, until shown and painted.
// Goal: <= 200 ms. Reference: the text in a plain text edit in a shown form.
void BM_Meldung1MB(benchmark::State &state)
{
    const QString text = grosserWert(1024 * 1024, true);
    ShellForm sf;
    sf.form.show();
    QCoreApplication::processEvents();
    std::vector<double> unsere, ref;
    for (auto _ : state) {
        double rmb = 0;
        ref.push_back(referenzWert(text, &rmb).ms);
        std::atomic<bool> fertig{false};
        const auto t0 = Uhr::now();
        QVTask_NeuerTask(
            QStringLiteral("bench|Meldung"),
            [&] {
                QVBox_Meldung(QStringLiteral("T"), text, QStringLiteral("YESNO"), 0, {});
                fertig = true;
            },
            nullptr, true, 0);
        CQVBox *box = nullptr;
        QEventLoop loop;
        QTimer pruefen;
        QObject::connect(&pruefen, &QTimer::timeout, [&] {
            if ((box = dynamic_cast<CQVBox *>(_QVBox_GetActive())) != nullptr && box->isVisible())
                loop.quit();
        });
        pruefen.start(1);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        pruefen.stop();
        if (!box) {
            state.SkipWithError("no box");
            return;
        }
        qvBench_Malen(sf.form);
        const double m = ms(t0, Uhr::now());
        state.SetIterationTime(m / 1000.0);
        unsere.push_back(m);
        box->findChild<CQVButton *>(QStringLiteral("MessageBox_bt_YES"))->BTOnClick(true);
        QEventLoop ende;
        QTimer warten;
        QObject::connect(&warten, &QTimer::timeout, [&] {
            if (fertig && QVBox_Anzahl() == 0)
                ende.quit();
        });
        warten.start(1);
        QTimer::singleShot(10000, &ende, &QEventLoop::quit);
        ende.exec();
    }
    state.counters["ms"] = qvBench_Median(unsere);
    state.counters["ref_ms"] = qvBench_Median(ref);
}
BENCHMARK(BM_Meldung1MB)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// ---------------------------------------------------------------------------
// The main form: its start-up up to the first window of the server, and a
// logout while the server stays silent.

namespace {

QByteArray felder(std::initializer_list<QString> f)
{
    QString t;
    for (const QString &x : f)
        t += x + QVTCP_Feld;
    return t.toLatin1() + '\x01';
}

QByteArray funk(const QString &name, const QStringList &p)
{
    QString t;
    for (const QString &x : p)
        t += x + QVTCP_SubFeld;
    return felder({QStringLiteral("FUNK"), name, t});
}

// The program's form in a temporary working folder, its client on a fake
// server scripted per connection by the caller.
struct MainBench {
    QTemporaryDir tmp;
    QVMorvatTestUmgebung u;
    std::unique_ptr<QVFakeServer> srv;
    std::unique_ptr<TMain> m;
    MainBench()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
        QVFakeServer::Optionen o;
        o.jedeVerbindung = true;
        o.mitschreiben = false;
        o.laufLimitMs = 600000;
        srv = std::make_unique<QVFakeServer>(o);
        u.serverAnmelden(*srv);
    }
    void starten()
    {
        srv->Start();
        m = std::make_unique<TMain>(qvTest_MainOptionen(u, [] {}));
        m->resize(1024, 768);
        m->show();
        m->Main_Activate();
    }
    ~MainBench()
    {
        m.reset();
        srv->Stop();
        QVFunctions_Reset();
        qunsetenv("XDG_DATA_HOME");
    }
};

bool warteMitEreignissen(const std::function<bool()> &cond, int ms = 10000)
{
    const auto ende = Uhr::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (Uhr::now() > ende)
            return false;
        QVTask_ServeMain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

} // namespace

// From the first activation of the form to the server's first window shown:
// services created, connection, INIT, FENSTER_ERSTELLEN and FENSTER_ANZEIGEN.
// Goal: < 250 ms.
void BM_MainStartBisErstesFenster(benchmark::State &state)
{
    for (auto _ : state) {
        MainBench b;
        b.srv->Expect(felder({QStringLiteral("INIT"), QStringLiteral("quelvix")}))
            .Send(funk(QStringLiteral("FENSTER_ERSTELLEN"), {"W1", "Kunden", ""}))
            .ExpectUntil("\x01")
            .Send(funk(QStringLiteral("FENSTER_ANZEIGEN"), {"W1"}))
            .ExpectUntil("\x01")
            .Send(felder({QStringLiteral("Ign")}));
        const auto t0 = Uhr::now();
        b.starten();
        if (!warteMitEreignissen([] {
                return QVObjCtrl && QVObjCtrl->GetActiveWindow() && QVObjCtrl->GetActiveWindow()->isVisible();
            })) {
            state.SkipWithError("no window");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Uhr::now() - t0).count());
    }
}
BENCHMARK(BM_MainStartBisErstesFenster)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A logout while the server says nothing more (RELEASE goes out and is never
// answered): the time until the start panel is painted, and the longest stall
// of the main thread until the login starts again. Goals: 100 ms and 50 ms.
void BM_MainLogoutStillerServer(benchmark::State &state)
{
    std::vector<double> panel, stall;
    for (auto _ : state) {
        MainBench b;
        b.srv->Expect(felder({QStringLiteral("INIT"), QStringLiteral("quelvix")}))
            .Send(felder({QStringLiteral("Ign")}))
            .Silence(3000);
        b.starten();
        if (!warteMitEreignissen([] {
                CTCP_morvat_Client *c = QVTCP_Ctrl();
                return c && c->GetTcpConnected(CTCP_morvat_Send_Typ::tstRelease) && !c->KommuniziertGerade();
            })) {
            state.SkipWithError("no session");
            return;
        }
        QVTCP_Ctrl()->SetReconnect(QStringLiteral("SEC-1"));
        QVMain_SetLogin(QStringLiteral("anna"));
        QVMain_SetStatus(QString());
        bool zurueck = false;
        b.m->beiReset = [&](const QString &) {};
        const auto t0 = Uhr::now();
        QVMain_BeendeSession(QString(), QString(), true);
        double gemalt = -1, groesste = 0;
        auto letzte = Uhr::now();
        while (!zurueck && Uhr::now() - t0 < std::chrono::seconds(5)) {
            QVTask_ServeMain();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const auto jetzt = Uhr::now();
            groesste = std::max(groesste, ms(letzte, jetzt));
            letzte = jetzt;
            if (gemalt < 0 && b.m->StartPanel()->isVisible())
                gemalt = ms(t0, jetzt);
            zurueck = !b.m->Beenden();
        }
        if (!zurueck || gemalt < 0) {
            state.SkipWithError("the session did not come back");
            return;
        }
        panel.push_back(gemalt);
        stall.push_back(groesste);
        state.SetIterationTime(gemalt / 1000.0);
    }
    std::sort(panel.begin(), panel.end());
    std::sort(stall.begin(), stall.end());
    state.counters["panel_ms_p50"] = panel[panel.size() / 2];
    state.counters["stall_ms_max"] = stall.back();
}
BENCHMARK(BM_MainLogoutStillerServer)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
