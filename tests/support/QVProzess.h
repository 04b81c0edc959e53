#pragma once

// A program started as a process of its own: its standard output through a pipe
// (or to nowhere), its standard error into a file, its environment that of the
// caller with some variables set. Header only, for the test programs that have their own main too.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

struct QVProzess {
    pid_t pid = -1;
    int aus = -1; // read end of its standard output
};

// zusatzEnv: "NAME=value" entries that replace the caller's of the same name;
// ordner: its working folder (empty: the caller's).
inline QVProzess QVProzess_Starten(const std::vector<QByteArray> &argv, const std::vector<QByteArray> &zusatzEnv,
                                   const QString &fehlerDatei, bool ausgabeLesen = true,
                                   const QByteArray &ordner = {})
{
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        const QByteArray z(*e);
        bool ersetzt = false;
        for (const QByteArray &n : zusatzEnv)
            ersetzt = ersetzt || z.startsWith(n.left(n.indexOf('=') + 1));
        if (!ersetzt)
            env.push_back(z);
    }
    env.insert(env.end(), zusatzEnv.begin(), zusatzEnv.end());
    std::vector<char *> envp, args;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<QByteArray> a = argv;
    for (QByteArray &x : a)
        args.push_back(x.data());
    args.push_back(nullptr);
    int rohr[2] = {-1, -1};
    if (ausgabeLesen && ::pipe2(rohr, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (ausgabeLesen)
        posix_spawn_file_actions_adddup2(&fa, rohr[1], 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray fehlerPfad = QFile::encodeName(fehlerDatei);
    posix_spawn_file_actions_addopen(&fa, 2, fehlerPfad.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!ordner.isEmpty())
        posix_spawn_file_actions_addchdir_np(&fa, ordner.constData());
    QVProzess p;
    if (posix_spawn(&p.pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0)
        p.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (ausgabeLesen)
        ::close(rohr[1]);
    p.aus = rohr[0];
    return p;
}

// The next line of its output within ms, without the line end; empty when none came.
inline QByteArray QVProzess_Zeile(int fd, int ms)
{
    QByteArray z;
    QElapsedTimer t;
    t.start();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    while (t.elapsed() < ms) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n')
                return z;
            z += c;
        } else if (n == 0) {
            return {};
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return {};
}

// The wait status of the ended process; -1 when it did not end within ms (it is killed then).
inline int QVProzess_Warten(pid_t pid, int ms)
{
    QElapsedTimer t;
    t.start();
    int status = 0;
    while (t.elapsed() < ms) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// Runs the test program at programm once more for the one test named test (a
// DISABLED_ one, which the ordinary run leaves out), with the environment entries
// added, in the folder of fehlerDatei (the caller's may be gone: a test's working
// folder), for what could kill the process that runs it: the test that starts it
// fails then instead of the whole suite dying. status as QVProzess_Warten gives
// it (the child is killed after ms); ausgabe its whole standard output, fehler
// its standard error (written to fehlerDatei).
struct QVTestKind {
    int status = -1;
    QByteArray ausgabe;
    QByteArray fehler;
};
inline QVTestKind QVProzess_TestKind(const QByteArray &programm, const QByteArray &test,
                                     const std::vector<QByteArray> &zusatzEnv, const QString &fehlerDatei,
                                     int ms)
{
    QVTestKind k;
    const QVProzess p = QVProzess_Starten(
        {programm, "--gtest_also_run_disabled_tests", "--gtest_color=no", "--gtest_filter=" + test},
        zusatzEnv, fehlerDatei, true, QFile::encodeName(QFileInfo(fehlerDatei).path()));
    if (p.pid <= 0)
        return k;
    ::fcntl(p.aus, F_SETFL, ::fcntl(p.aus, F_GETFL) | O_NONBLOCK);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        char puffer[4096];
        const ssize_t n = ::read(p.aus, puffer, sizeof puffer);
        if (n == 0)
            break;
        if (n > 0)
            k.ausgabe.append(puffer, n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(p.aus);
    k.status = QVProzess_Warten(p.pid, std::max<int>(0, ms - int(t.elapsed())));
    QFile f(fehlerDatei);
    if (f.open(QIODevice::ReadOnly))
        k.fehler = f.readAll();
    return k;
}

// In the child: writes value as a line for QVProzess_KindWert (its line breaks as spaces).
inline void QVProzess_KindWertSchreiben(const QByteArray &name, QString wert)
{
    wert.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("#%s=%s\n", name.constData(), wert.toUtf8().constData());
    std::fflush(stdout);
}

// The value a child wrote as a line "#name=value" (UTF-8), empty when none.
inline QString QVProzess_KindWert(const QByteArray &ausgabe, const QByteArray &name)
{
    for (const QByteArray &zeile : ausgabe.split('\n'))
        if (zeile.startsWith(QByteArray("#" + name + "=")))
            return QString::fromUtf8(zeile.mid(name.size() + 2));
    return {};
}

// "exit N", "signal N" or "hung", for messages.
inline QByteArray QVProzess_StatusText(int status)
{
    if (status == -1)
        return "hung";
    if (WIFEXITED(status))
        return "exit " + QByteArray::number(WEXITSTATUS(status));
    return "signal " + QByteArray::number(WTERMSIG(status));
}

// A virtual X server of its own (Xvfb), which names its display on its standard output;
// display stays empty when none could be started. QVProzess_Warten(pid, 0) ends it.
struct QVXServer {
    pid_t pid = -1;
    QByteArray display; // ":N"
};

inline QVXServer QVProzess_XServer(const QString &fehlerDatei)
{
    QVXServer x;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return x;
    const QVProzess p = QVProzess_Starten(
        {QFile::encodeName(xvfb), "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
        fehlerDatei);
    x.pid = p.pid;
    const QByteArray nummer = p.aus >= 0 ? QVProzess_Zeile(p.aus, 10000).trimmed() : QByteArray();
    if (p.aus >= 0)
        ::close(p.aus);
    if (nummer.isEmpty()) {
        if (x.pid > 0)
            QVProzess_Warten(x.pid, 0);
        x.pid = -1;
        return x;
    }
    x.display = ":" + nummer;
    return x;
}
