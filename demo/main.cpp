#include "QVDemoServer.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>

#include <pthread.h>

// qv_demoserver FOLDER: serves the demo until SIGTERM or SIGINT, with its settings
// written into FOLDER, the client's working folder.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_demoserver WORKING-FOLDER\n");
        return 2;
    }
    // Blocked before any thread starts, so that only the wait below takes them.
    sigset_t ende;
    sigemptyset(&ende);
    sigaddset(&ende, SIGTERM);
    sigaddset(&ende, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ende, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    try {
        QVDemoServer demo(QString::fromLocal8Bit(argv[1]));
        std::printf("%s\n", demo.Zeile().toLocal8Bit().constData());
        std::fflush(stdout);
        int sig = 0;
        sigwait(&ende, &sig);
        demo.Stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qv_demoserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
