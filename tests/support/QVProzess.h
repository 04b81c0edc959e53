#pragma once

// A program started as a process of its own: its standard output through a pipe
// (or to nowhere), its standard error into a file, its environment that of the
// caller with some variables set. Header only, for the test programs that have their own main too.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <chrono>
#include <csignal>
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

// zusatzEnv: "NAME=value" entries that replace the caller's of the same name.
inline QVProzess QVProzess_Starten(const std::vector<QByteArray> &argv, const std::vector<QByteArray> &zusatzEnv,
                                   const QString &fehlerDatei, bool ausgabeLesen = true)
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
