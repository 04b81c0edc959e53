#include "QVBenchMain.h"
#include "QVBenchServer.h"
#include "QVTestWait.h"
#include "UQV.Controls.Content.Browser.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QTimer>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace {

// Anonymous memory of every process below this one (the engine's helpers and
// renderers), in MiB.
double kinderAnonMiB(qint64 pid)
{
    double summe = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid) + QStringLiteral("/children"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &kind : f.readAll().split(' ')) {
            bool ok = false;
            const qint64 k = kind.trimmed().toLongLong(&ok);
            if (!ok)
                continue;
            QFile status(QStringLiteral("/proc/%1/status").arg(k));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &zeile : status.readAll().split('\n'))
                    if (zeile.startsWith("RssAnon:"))
                        summe += zeile.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
            summe += kinderAnonMiB(k);
        }
    }
    return summe;
}

// n viewers in one window, each given its own page; timed from the first
// content set to the last page loaded, with the memory the engine's processes
// added for them.
void BM_ViewersLoad(benchmark::State &state)
{
    const int n = int(state.range(0));
    // The engine's own processes (zygote, GPU) stay for the program's life: one
    // viewer loaded before counts them out of the figures.
    {
        QWidget w;
        auto *v = new CQVContentBrowser(&w, QStringLiteral("VIEWER"));
        v->QV_SetBounds(QRectF(0, 0, 200, 100));
        w.show();
        bool ok = false;
        QObject::connect(v->Browser()->page(), &QWebEnginePage::loadFinished, v, [&](bool b) { ok = ok || b; });
        v->QV_HTML_Set(QStringLiteral("<p>warm</p>"));
        QVTest_WaitFor([&] { return ok; }, 30000);
    }
    QVTest_Pump(500);
    for (auto _ : state) {
        const double vorher = kinderAnonMiB(getpid());
        auto fenster = std::make_unique<QWidget>();
        fenster->resize(1000, 800);
        std::vector<CQVContentBrowser *> viewer;
        int geladen = 0;
        for (int i = 0; i < n; ++i) {
            auto *v = new CQVContentBrowser(fenster.get(), QStringLiteral("VIEWER"));
            v->QV_SetBounds(QRectF(0, i * 70, 900, 60));
            QObject::connect(v->Browser()->page(), &QWebEnginePage::loadFinished, v,
                             [&](bool ok) { geladen += ok ? 1 : 0; });
            viewer.push_back(v);
        }
        fenster->show();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i)
            viewer[size_t(i)]->QV_HTML_Set(QStringLiteral("<h3>Anzeige %1</h3><p>Text der Anzeige.</p>").arg(i));
        if (!QVTest_WaitFor([&] { return geladen >= n; }, 60000))
            state.SkipWithError("pages did not load");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        QVTest_Pump(300);
        state.counters["added_MiB"] = kinderAnonMiB(getpid()) - vorher;
        fenster.reset();
        QVTest_Pump(1000);
    }
}
BENCHMARK(BM_ViewersLoad)->Arg(1)->Arg(10)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Context switches of every thread of this process, by thread: the voluntary
// ones (the thread blocked and was woken: a wake-up) and the others (the thread
// was preempted, which depends on the machine's load), with the thread's name.
struct RWechsel {
    QString name;
    qint64 freiwillig = 0, verdraengt = 0;
};

std::map<qint64, RWechsel> kontextwechsel()
{
    std::map<qint64, RWechsel> r;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid) + QStringLiteral("/status"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        RWechsel w;
        for (const QByteArray &zeile : f.readAll().split('\n')) {
            const QByteArray wert = zeile.mid(zeile.indexOf(':') + 1).trimmed();
            if (zeile.startsWith("Name:"))
                w.name = QString::fromUtf8(wert);
            else if (zeile.startsWith("voluntary_ctxt_switches:"))
                w.freiwillig = wert.toLongLong();
            else if (zeile.startsWith("nonvoluntary_ctxt_switches:"))
                w.verdraengt = wert.toLongLong();
        }
        r[tid.toLongLong()] = w;
    }
    return r;
}

// The context switches between two snapshots, leaving out the given threads. A
// thread that ended meanwhile is not counted; one that began counts whole.
// Threads of one name are summed: the pool's threads, the engine's workers.
struct RWechselSumme {
    qint64 freiwillig = 0, verdraengt = 0;
    std::map<QString, qint64> proName;
};

RWechselSumme wechselZwischen(const std::map<qint64, RWechsel> &vorher,
                              const std::map<qint64, RWechsel> &nachher, const QSet<qint64> &ohne)
{
    RWechselSumme r;
    for (const auto &[tid, w] : nachher)
        if (!ohne.contains(tid)) {
            const auto it = vorher.find(tid);
            const qint64 n = w.freiwillig - (it == vorher.end() ? 0 : it->second.freiwillig);
            r.freiwillig += n;
            r.verdraengt += w.verdraengt - (it == vorher.end() ? 0 : it->second.verdraengt);
            r.proName[tid == getpid() ? QStringLiteral("main") : w.name] += n;
        }
    return r;
}

QSet<qint64> threads()
{
    QSet<qint64> r;
    for (const auto &[tid, w] : kontextwechsel())
        r.insert(tid);
    return r;
}

// Serves the main thread's events without waking on its own for ms.
void ruhen(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A connected session left alone, once without and once with one HTML viewer
// shown, over 20 s each once settled: the wake-ups (context switches) per second
// of every thread of the program, not counting the fake server's own thread. The
// session's polls go on meanwhile, one a second, each answered with an
// acknowledgement.
void BM_IdleWakeups(benchmark::State &state)
{
    const bool mitAnzeige = state.range(0) != 0;
    const QSet<qint64> vorServer = threads();
    std::atomic<int> polls{0};
    QVBenchServer server([&polls](QVFakeConn &c) {
        QByteArray offen;
        for (;;) {
            const QByteArray p = c.Pending(60000);
            if (p.isEmpty())
                return;
            offen += p;
            for (qsizetype ende; (ende = offen.indexOf('\x01')) >= 0;) {
                if (offen.startsWith("*\x02"))
                    ++polls;
                offen.remove(0, ende + 1);
                c.Send("Ign\x02\x01");
            }
        }
    });
    const QSet<qint64> serverThreads = threads() - vorServer;

    RQVTCP_morvat_Konfig k;
    k.ports = server.env.ports;
    k.transport = server.env.konfig;
    // The main form's slots as the program fills them before it makes the client:
    // the typing check and the remaining session time shown each second, both on
    // the main thread (no input has been made, so nobody types).
    struct RAnzeige {
        CTCP_morvat_Client *client = nullptr;
        QString restzeit;
    };
    const auto anzeige = std::make_shared<RAnzeige>();
    QVPing_SetOberflaeche([] { return false; },
                          [anzeige] {
                              int sekunden = 0;
                              anzeige->restzeit = anzeige->client && anzeige->client->GetTimeout(sekunden)
                                                      ? QString::number(sekunden)
                                                      : QString();
                          },
                          [] { return QStringLiteral("ClientSize=800x600"); });
    auto client = std::make_unique<CTCP_morvat_Client>(k);
    anzeige->client = client.get();
    // A navigation update still queued when the client goes finds none.
    struct Loesen {
        RAnzeige &a;
        ~Loesen()
        {
            a.client = nullptr;
            QVPing_SetOberflaeche(nullptr, nullptr, nullptr);
        }
    } loesen{*anzeige};
    client->Start();
    if (!QVTest_WaitFor(
            [&] {
                const auto t = QVTCP_morvat_PingTimer(*client);
                return t && t->IstAktiv() && polls.load() > 0;
            },
            30000)) {
        state.SkipWithError("no session");
        return;
    }
    // Whatever starts from here on is the web engine's (none without a viewer).
    const QSet<qint64> vorAnzeige = threads();
    QWidget fenster;
    if (mitAnzeige) {
        fenster.resize(800, 600);
        auto *v = new CQVContentBrowser(&fenster, QStringLiteral("VIEWER"));
        v->QV_SetBounds(QRectF(0, 0, 780, 400));
        fenster.show();
        bool geladen = false;
        QObject::connect(v->Browser()->page(), &QWebEnginePage::loadFinished, v, [&](bool ok) { geladen = ok; });
        v->QV_HTML_Set(QStringLiteral("<h3>Anzeige</h3><p>Text der Anzeige.</p>"));
        if (!QVTest_WaitFor([&] { return geladen; }, 30000)) {
            state.SkipWithError("page did not load");
            return;
        }
    }
    // A page just loaded is not settled: the engine finishes its work for the load
    // in the seconds after it (here a burst of frames and messages about five
    // seconds later, once per load). The count starts ten seconds after the page
    // loaded (without a viewer, after the session began); what settling cost is
    // reported apart, as a number of wake-ups.
    const auto anfang = kontextwechsel();
    ruhen(10000);
    const RWechselSumme einschwingen = wechselZwischen(anfang, kontextwechsel(), serverThreads);
    const int dauerMs = 20000;
    for (auto _ : state) {
        const int pollsVorher = polls.load();
        const auto vorher = kontextwechsel();
        QElapsedTimer t;
        t.start();
        ruhen(dauerMs);
        const auto nachher = kontextwechsel();
        const double s = double(t.nsecsElapsed()) / 1e9;
        const RWechselSumme w = wechselZwischen(vorher, nachher, serverThreads);
        for (const auto &[name, n] : w.proName)
            if (n > 0)
                state.counters["t:" + name.toStdString()] = double(n) / s;
        state.SetIterationTime(s);
        state.counters["wakeups_per_s"] = double(w.freiwillig) / s;
        state.counters["preempted_per_s"] = double(w.verdraengt) / s;
        // The engine's threads: those begun with the viewer, but for the
        // program's own pool, which may start a thread at any time.
        qint64 engine = 0;
        for (const auto &[name, n] : wechselZwischen(vorher, nachher, vorAnzeige).proName)
            if (name != QLatin1String("Thread (pooled)"))
                engine += n;
        state.counters["engine_per_s"] = double(engine) / s;
        state.counters["settling_wakeups"] = double(einschwingen.freiwillig);
        state.counters["polls_per_s"] = double(polls.load() - pollsVorher) / s;
        state.counters["threads"] = double(nachher.size() - size_t(serverThreads.size()));
    }
    client->Reset();
    client.reset();
}
BENCHMARK(BM_IdleWakeups)->ArgName("viewer")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (getuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return qvBenchMain(argc, argv, [] {
        QVContentBrowser_Anbinden();
        QVTCP_morvat_SessionModuleAnbinden();
    });
}
