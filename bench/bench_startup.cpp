// Start-up of the program to its first idle moment, the processor time it used
// to get there and its resident memory then, against a plain Qt Widgets window
// that opens, keys and test-writes the same settings store, both started as
// processes in the same iteration (interleaved rounds).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

extern char **environ;

namespace {

struct Start {
    double ms = -1;
    double cpuMs = 0; // every thread of the process, up to the first idle moment
    double rssMiB = 0;
};

QByteArray lesen(const QString &pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The main thread is idle when it sleeps in poll() (the event loop) and has used
// no CPU time for 50 ms; the start-up ends where that quiet began.
Start messen(const char *programm)
{
    QTemporaryDir arbeit;
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("QT_QPA_PLATFORM="))
            env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    // The program starts its services and logs in: its working folder is the temporary
    // one, and its server table holds only this machine's loopback address.
    env.emplace_back("XDG_DATA_HOME=" + arbeit.path().toLocal8Bit());
    QDir(arbeit.path()).mkpath(QStringLiteral("quelvix"));
    QFile ini(arbeit.path() + QStringLiteral("/quelvix/morvat.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Deployment]\nDefaultHost=127.0.0.1\nPrimary1=127.0.0.1\nPrimary2=127.0.0.1\n"
                  "Cluster1=127.0.0.1\nCluster2=127.0.0.1\nCluster3=127.0.0.1\nCluster4=127.0.0.1\n"
                  "FixedAddress=127.0.0.1\n");
    ini.close();
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(programm), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray cwd = arbeit.path().toLocal8Bit();
    posix_spawn_file_actions_addchdir_np(&fa, cwd.constData());
    Start r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, programm, &fa, nullptr, argv, envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&fa);
        return r;
    }
    posix_spawn_file_actions_destroy(&fa);
    const QString task = QStringLiteral("/proc/%1/task/%1/").arg(pid);
    std::chrono::steady_clock::time_point ruhigSeit{};
    QByteArray statusRuhig;
    long long cpuVorher = -1;
    // Processor time per thread in nanoseconds, as last seen: a thread that ended
    // keeps what it had used.
    std::map<QString, long long> threadCpu;
    double cpuRuhig = 0;
    const auto cpuJetzt = [&] {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const long long ns = lesen(tasks.filePath(tid) + QStringLiteral("/schedstat")).split(' ').value(0).toLongLong();
            long long &alt = threadCpu[tid];
            alt = std::max(alt, ns);
        }
        long long summe = 0;
        for (const auto &[tid, ns] : threadCpu)
            summe += ns;
        return double(summe) / 1e6;
    };
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30)) {
        const QByteArray stat = lesen(task + QStringLiteral("stat"));
        const QByteArray sc = lesen(task + QStringLiteral("syscall")).split(' ').value(0).trimmed();
        const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 13) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return r; // ended before it was idle
            continue;
        }
        const auto jetzt = std::chrono::steady_clock::now();
        const double cpuGesamt = cpuJetzt();
        const long long cpu = f[11].toLongLong() + f[12].toLongLong();
        const bool ruhig = f[0] == "S" && (sc == "7" || sc == "271") && cpu == cpuVorher;
        cpuVorher = cpu;
        if (!ruhig) {
            ruhigSeit = {};
        } else if (ruhigSeit == std::chrono::steady_clock::time_point{}) {
            ruhigSeit = jetzt;
            cpuRuhig = cpuGesamt;
            statusRuhig = lesen(QStringLiteral("/proc/%1/status").arg(pid));
        } else if (jetzt - ruhigSeit > std::chrono::milliseconds(50)) {
            r.ms = std::chrono::duration<double, std::milli>(ruhigSeit - t0).count();
            r.cpuMs = cpuRuhig;
            for (const QByteArray &z : statusRuhig.split('\n'))
                if (z.startsWith("VmRSS:"))
                    r.rssMiB = z.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Seven rounds, each starting the plain window and then the program. "cpu_ratio":
// the plain window's processor time to its first idle moment divided by the
// program's, medians of the rounds (1.0: as little); "ratio": the same for the
// wall time; "rss_ratio": the program's resident memory divided by the plain
// window's (1.0: as small).
//
// QV_BENCH_PROGRAMM names another build of the program to start instead (one
// from before a change, measured in the same minutes as this one).
void BM_StartUpToFirstIdle(benchmark::State &state)
{
    const QByteArray programm = qEnvironmentVariableIsEmpty("QV_BENCH_PROGRAMM")
                                    ? QByteArray(QV_PROGRAMM)
                                    : qgetenv("QV_BENCH_PROGRAMM");
    std::vector<double> ref, ours, refCpu, oursCpu, refRss, oursRss;
    for (auto _ : state) {
        const Start r = messen(QV_REFERENZ);
        const Start o = messen(programm.constData());
        if (r.ms < 0 || o.ms < 0) {
            state.SkipWithError("a program did not become idle");
            return;
        }
        ref.push_back(r.ms);
        ours.push_back(o.ms);
        refCpu.push_back(r.cpuMs);
        oursCpu.push_back(o.cpuMs);
        refRss.push_back(r.rssMiB);
        oursRss.push_back(o.rssMiB);
        state.SetIterationTime(o.ms / 1000.0);
    }
    state.counters["cpu_ratio"] = median(refCpu) / median(oursCpu);
    state.counters["cpu_ms"] = median(oursCpu);
    state.counters["reference_cpu_ms"] = median(refCpu);
    state.counters["ratio"] = median(ref) / median(ours);
    state.counters["reference_ms"] = median(ref);
    state.counters["rss_MiB"] = median(oursRss);
    state.counters["reference_rss_MiB"] = median(refRss);
    state.counters["rss_ratio"] = median(oursRss) / median(refRss);
}
BENCHMARK(BM_StartUpToFirstIdle)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
