// The program itself, started as a process: its end on a signal of the desktop or
// the terminal, with the demo peer as its server, and its start without a usable
// working folder.
#include "QVDemoServer.h"
#include "QVProzess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

const QChar F2(2);

// A data home of its own whose working folder holds the demo's deployment settings.
struct ProgrammDemo {
    QTemporaryDir tmp;
    QString home = tmp.path() + QStringLiteral("/quelvix");
    std::unique_ptr<QVDemoServer> demo;
    QVProzess p;
    QVXServer x;

    ProgrammDemo()
    {
        QVDemoServer::Optionen opt;
        opt.log = [](const QString &) {};
        demo = std::make_unique<QVDemoServer>(home, opt);
    }
    ~ProgrammDemo()
    {
        if (p.pid > 0 && ::waitpid(p.pid, nullptr, WNOHANG) == 0)
            QVProzess_Warten(p.pid, 0);
        if (p.aus >= 0)
            ::close(p.aus);
        if (x.pid > 0)
            QVProzess_Warten(x.pid, 0);
        demo->Stop();
    }

    // x11: on a virtual X server of its own, as on a desktop; otherwise without a display.
    bool starten(bool x11 = false)
    {
        std::vector<QByteArray> env{"XDG_DATA_HOME=" + QFile::encodeName(tmp.path()), "QT_QPA_PLATFORM=offscreen"};
        if (x11) {
            x = QVProzess_XServer(tmp.filePath(QStringLiteral("xvfb.err")));
            if (x.display.isEmpty())
                return false;
            // The GL stack unloads a library of its own before the leak check, which leaves
            // blocks no suppression can name: leaks are looked for without a display only.
            const QByteArray asan = qgetenv("ASAN_OPTIONS");
            env = {env[0], "QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display,
                   "ASAN_OPTIONS=" + asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0"};
        }
        p = QVProzess_Starten({QByteArray(QV_PROGRAMM), "--window"}, env, tmp.filePath(QStringLiteral("programm.err")),
                              false);
        return p.pid > 0;
    }

    bool erhalten(const QString &art) const
    {
        for (const QString &n : demo->Nachrichten())
            if (n.section(F2, 0, 0) == art)
                return true;
        return false;
    }

    // Waits until a message of this kind arrived; answers the milliseconds waited, -1 after ms.
    qint64 warteAuf(const QString &art, int ms) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (erhalten(art))
                return t.elapsed();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    QByteArray fehler() const
    {
        QFile f(tmp.filePath(QStringLiteral("programm.err")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The desktop's end (SIGTERM), Ctrl+C (SIGINT) and a closed terminal (SIGHUP) during a
// session: RELEASE reaches the server within 2 s, the program ends with code 0 and
// leaves no lock in its working folder; on a display as without one (where the X11
// platform uses the session bus, whose library keeps a buffer to the end).
TEST(ProgrammEnde, SignalSendsReleaseAndEndsWithZero)
{
    struct Fall {
        int sig;
        const char *name;
        bool x11;
    };
    const Fall faelle[] = {{SIGTERM, "SIGTERM", false},
                           {SIGINT, "SIGINT", false},
                           {SIGHUP, "SIGHUP", false},
                           {SIGTERM, "SIGTERM on X11", true}};
    for (const Fall &fall : faelle) {
        SCOPED_TRACE(fall.name);
        ProgrammDemo pd;
        ASSERT_TRUE(pd.starten(fall.x11));
        // Logged in: the once-a-second poll runs.
        ASSERT_GE(pd.warteAuf(QStringLiteral("*"), 90000), 0) << pd.fehler().right(4000).constData();
        ASSERT_FALSE(pd.erhalten(QStringLiteral("RELEASE")));
        ASSERT_TRUE(QFile::exists(pd.home + QStringLiteral("/quelvix.lock")));
        ::kill(pd.p.pid, fall.sig);
        const qint64 ms = pd.warteAuf(QStringLiteral("RELEASE"), 10000);
        EXPECT_GE(ms, 0) << "no RELEASE";
        EXPECT_LE(ms, 2000);
        const int status = QVProzess_Warten(pd.p.pid, 30000);
        pd.p.pid = -1;
        EXPECT_EQ(QVProzess_StatusText(status).toStdString(), "exit 0") << pd.fehler().right(4000).constData();
        EXPECT_FALSE(QFile::exists(pd.home + QStringLiteral("/quelvix.lock")));
    }
}

// A second signal while the program ends does not wait for the end.
TEST(ProgrammEnde, SecondSignalEndsAtOnce)
{
    ProgrammDemo pd;
    ASSERT_TRUE(pd.starten());
    ASSERT_GE(pd.warteAuf(QStringLiteral("*"), 90000), 0) << pd.fehler().right(4000).constData();
    ::kill(pd.p.pid, SIGTERM);
    ASSERT_GE(pd.warteAuf(QStringLiteral("RELEASE"), 10000), 0);
    // The form's end takes its time after RELEASE: the second signal comes within it.
    ::kill(pd.p.pid, SIGTERM);
    const int status = QVProzess_Warten(pd.p.pid, 1000);
    pd.p.pid = -1;
    EXPECT_EQ(QVProzess_StatusText(status).toStdString(), "signal " + std::to_string(SIGTERM));
}

// No working folder can be made (the data home is a file): the reason goes to standard
// error, the program ends with a code of its own (not an abort), and the crash file lies
// in the program's folder, the only one known then.
TEST(ProgrammStart, UnusableWorkingFolderIsReportedWithCrashFile)
{
    QTemporaryDir tmp;
    const QString datei = tmp.filePath(QStringLiteral("keinordner"));
    {
        QFile f(datei);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString bin = tmp.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString programm = bin + QStringLiteral("/quelvix");
    // The crash file goes beside the program: a copy of its own keeps the build folder clean.
    if (::link(QV_PROGRAMM, QFile::encodeName(programm).constData()) != 0)
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_PROGRAMM), programm));
    const QVProzess p =
        QVProzess_Starten({QFile::encodeName(programm)}, {"XDG_DATA_HOME=" + QFile::encodeName(datei),
                                                          "QT_QPA_PLATFORM=offscreen"},
                          tmp.filePath(QStringLiteral("programm.err")), false);
    ASSERT_GT(p.pid, 0);
    const int status = QVProzess_Warten(p.pid, 60000);
    QFile ef(tmp.filePath(QStringLiteral("programm.err")));
    ASSERT_TRUE(ef.open(QIODevice::ReadOnly));
    const QString err = QString::fromUtf8(ef.readAll());
    EXPECT_EQ(QVProzess_StatusText(status).toStdString(), "exit 1") << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Fehler bei der App-Initialisierung"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("No acceptable Workdirectory found!"))) << err.toStdString();
    EXPECT_TRUE(err.contains(datei + QStringLiteral("/quelvix/"))) << err.toStdString();

    const QStringList crash = QDir(bin).entryList({QStringLiteral("appcrash_*.txt")}, QDir::Files);
    ASSERT_EQ(crash.size(), 1) << QDir(bin).entryList().join(QLatin1Char(' ')).toStdString();
    QFile cf(bin + QLatin1Char('/') + crash.first());
    ASSERT_TRUE(cf.open(QIODevice::ReadOnly));
    const QByteArray roh = cf.readAll();
    ASSERT_TRUE(roh.startsWith("\xFF\xFE"));
    QStringDecoder utf16(QStringDecoder::Utf16LE);
    const QString inhalt = utf16(roh.mid(2));
    EXPECT_TRUE(inhalt.startsWith(QStringLiteral("----- Fehler bei der App-Initialisierung -----\n")));
    EXPECT_TRUE(inhalt.contains(QStringLiteral("\nAufruf/Funktion: QVFile_InitPaths\n")));
    EXPECT_TRUE(inhalt.contains(QStringLiteral("\nFehler:\nNo acceptable Workdirectory found!\n")));
}

} // namespace
