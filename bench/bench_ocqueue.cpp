// Change bursts through the change queue to a server that acknowledges every
// message at once: 1 000 changes in bursts of five, each burst reported when
// the one before was acknowledged. Counted beside it: the program's pool
// threads alive at any moment and those started (in all, and in the second
// half of the run, where the queue is in its steady state), and the client's
// processor time per change. The reference of the same run is the same 1 000
// changes sent as plain exchanges, one after another from one task: the
// protocol's own cost per change, without the queue.
//
// The main thread waits in its event loop and serves the hand-overs as they
// are posted, as the program's main thread does; it neither spins nor polls.
#include "QVBenchMain.h"
#include "QVBenchServer.h"
#include "QVBenchShell.h"
#include "QVPingTestUhr.h"

#include "UQV.Controls.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The name Qt gives the threads of a thread pool.
const QByteArray kPoolThread = "Thread (pooled)";

QByteArray lesen(const QString &pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<qint64> threads()
{
    QList<qint64> r;
    for (const QString &t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        r << t.toLongLong();
    return r;
}

// Processor time of one thread of this process so far, in nanoseconds.
qint64 threadCpuNs(qint64 tid)
{
    return lesen(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid)).split(' ').value(0).toLongLong();
}

qint64 prozessCpuNs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec) *
           1000;
}

// Looks at the pool threads every millisecond: how many are alive at once and
// which ever were.
class PoolZaehler {
public:
    PoolZaehler()
        : m_thread([this] {
              m_tid = qint64(syscall(SYS_gettid));
              while (!m_ende.load()) {
                  int lebend = 0;
                  QSet<qint64> jetzt;
                  for (qint64 t : threads())
                      if (lesen(QStringLiteral("/proc/self/task/%1/comm").arg(t)).trimmed() == kPoolThread) {
                          ++lebend;
                          jetzt.insert(t);
                      }
                  {
                      std::lock_guard g(m_lock);
                      m_max = std::max(m_max, lebend);
                      m_gesehen.unite(jetzt);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
        while (m_tid.load() == 0)
            std::this_thread::yield();
    }
    ~PoolZaehler()
    {
        m_ende = true;
        m_thread.join();
    }
    // Starts a new count of the most alive at once; answers the threads seen so far.
    QSet<qint64> Neu()
    {
        std::lock_guard g(m_lock);
        m_max = 0;
        return m_gesehen;
    }
    int Max()
    {
        std::lock_guard g(m_lock);
        return m_max;
    }
    QSet<qint64> Gesehen()
    {
        std::lock_guard g(m_lock);
        return m_gesehen;
    }
    qint64 Tid() const { return m_tid.load(); }

private:
    std::mutex m_lock;
    int m_max = 0;
    QSet<qint64> m_gesehen;
    std::atomic<bool> m_ende{false};
    std::atomic<qint64> m_tid{0};
    std::thread m_thread;
};

// The main thread waits in its event loop, serving what is posted to it, until
// cond holds (bounded; a slow timer keeps a lost wake-up from hanging it).
bool warte(const std::function<bool()> &cond, int ms = 20000)
{
    const QDeadlineTimer ende(ms);
    QTimer wecker;
    wecker.start(100);
    while (!cond()) {
        if (ende.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The processor time of the client: the whole process less the fake server's
// threads and the counter's.
struct ClientCpu {
    QList<qint64> fremde;
    qint64 start = 0, fremdStart = 0;
    qint64 fremd() const
    {
        qint64 n = 0;
        for (qint64 t : fremde)
            n += threadCpuNs(t);
        return n;
    }
    void Beginn()
    {
        start = prozessCpuNs();
        fremdStart = fremd();
    }
    double Ms() const { return double((prozessCpuNs() - start) - (fremd() - fremdStart)) / 1e6; }
};

void BM_OcBursts(benchmark::State &state)
{
    constexpr int kAenderungen = 1000, kBurst = 5;
    const QList<qint64> vorServer = threads();
    QVBenchServer s([](QVFakeConn &c) {
        for (;;) {
            const QByteArray p = c.Pending(60000);
            if (p.isEmpty())
                return;
            for (qsizetype i = p.count('\x01'); i > 0; --i)
                c.Send("Ign\x02\x01");
        }
    });
    ClientCpu cpu;
    for (qint64 t : threads())
        if (!vorServer.contains(t))
            cpu.fremde << t;
    PoolZaehler pool;
    cpu.fremde << pool.Tid();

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

        for (auto _ : state) {
            // The reference: the same changes as plain exchanges from one task; the
            // pause after each acknowledgement is counted, not waited out.
            QVFunctions_QuittungsPause_Set([](int) {});
            std::atomic<bool> fertig{false};
            cpu.Beginn();
            QVTask_NeuerTask(
                QStringLiteral("bench|Referenz"),
                [&] {
                    for (int i = 0; i < kAenderungen; ++i) {
                        CTCP_morvat_SendeVorgang v(*c, QStringLiteral("OC") + QVTCP_Feld + daten + QVTCP_Feld,
                                                   CTCP_morvat_Send_Typ::tstOCDaten);
                        v.Sende();
                    }
                    fertig = true;
                },
                nullptr, true, 0);
            if (!warte([&] { return fertig.load(); })) {
                state.SkipWithError("the reference did not finish");
                return;
            }
            const double refMs = cpu.Ms();
            QVFunctions_QuittungsPause_Set(nullptr);

            // Ours: bursts of five through the queue, with the real pause after
            // each acknowledgement.
            const QSet<qint64> vorher = pool.Neu();
            QSet<qint64> halbzeit;
            cpu.Beginn();
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kAenderungen / kBurst; ++i) {
                if (i == kAenderungen / kBurst / 2)
                    halbzeit = pool.Gesehen();
                for (int j = 0; j < kBurst; ++j)
                    oc.Ctrl_SendOnChangeEvent(bt, daten);
                if (!warte([&] { return oc.OC_Anzahl() == 0; })) {
                    state.SkipWithError("a burst did not drain");
                    return;
                }
            }
            const double wandMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            const double unsereMs = cpu.Ms();
            // The last pauses end and their threads go back to the pool.
            warte([] { return false; }, 300);
            const QSet<qint64> nachher = pool.Gesehen();
            state.SetIterationTime(wandMs / 1000.0);
            state.counters["pool_threads_max_alive"] = pool.Max();
            state.counters["pool_threads_started"] = double((nachher - vorher).size());
            state.counters["pool_threads_started_2nd_half"] = double((nachher - halbzeit).size());
            state.counters["cpu_ms_per_change"] = unsereMs / kAenderungen;
            state.counters["reference_cpu_ms_per_change"] = refMs / kAenderungen;
            state.counters["wall_ms_per_burst"] = wandMs / (kAenderungen / kBurst);
        }
    }
    QVTCP_SetCtrl(nullptr);
    c->Reset();
    c.reset();
    QVTCP_morvat_SetPingUhr(nullptr);
    QVFunctions_Reset();
}
BENCHMARK(BM_OcBursts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
