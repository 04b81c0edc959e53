// Start-up of the program to its first idle moment, and its resident memory
// then, against a plain Qt Widgets window built the same way, both started as
// processes in the same iteration.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

struct Start {
    double ms = -1;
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
        const long long cpu = f[11].toLongLong() + f[12].toLongLong();
        const bool ruhig = f[0] == "S" && (sc == "7" || sc == "271") && cpu == cpuVorher;
        cpuVorher = cpu;
        if (!ruhig) {
            ruhigSeit = {};
        } else if (ruhigSeit == std::chrono::steady_clock::time_point{}) {
            ruhigSeit = jetzt;
            statusRuhig = lesen(QStringLiteral("/proc/%1/status").arg(pid));
        } else if (jetzt - ruhigSeit > std::chrono::milliseconds(50)) {
            r.ms = std::chrono::duration<double, std::milli>(ruhigSeit - t0).count();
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

// "ratio": the plain window's start-up time divided by the program's (1.0: as
// fast); "rss_ratio": the program's resident memory divided by the plain
// window's (1.0: as small).
void BM_StartUpToFirstIdle(benchmark::State &state)
{
    double ref = 0, ours = 0, refRss = 0, oursRss = 0;
    for (auto _ : state) {
        const Start r = messen(QV_REFERENZ);
        const Start o = messen(QV_PROGRAMM);
        if (r.ms < 0 || o.ms < 0) {
            state.SkipWithError("a program did not become idle");
            return;
        }
        ref += r.ms;
        ours += o.ms;
        refRss += r.rssMiB;
        oursRss += o.rssMiB;
        state.SetIterationTime(o.ms / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = ref / ours;
    state.counters["reference_ms"] = ref / n;
    state.counters["rss_MiB"] = oursRss / n;
    state.counters["reference_rss_MiB"] = refRss / n;
    state.counters["rss_ratio"] = oursRss / refRss;
}
BENCHMARK(BM_StartUpToFirstIdle)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
