#include "QVTcpTestUmgebung.h"
#include "QVTestWait.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// A proxy daemon of the distribution, started for one test on a free loopback
// port with its configuration in a temporary folder. It listens on 127.0.0.1 and
// also dials out from 127.0.0.1 only. It runs in its own process group, so that
// stopping it also ends the helper processes some daemons fork.
class EchterProxy {
public:
    enum class Art { Microsocks, Tinyproxy, Dante };

    EchterProxy(Art art, QByteArray user = {}, QByteArray passwort = {})
        : m_art(art), m_user(std::move(user)), m_passwort(std::move(passwort))
    {
    }
    ~EchterProxy() { stoppen(); }

    // Starts the daemon and waits (bounded) until it accepts connections; a port
    // taken in the meantime by someone else is retried with another one.
    QString Starten()
    {
        const QString programm = programmPfad();
        if (programm.isEmpty())
            return QStringLiteral("not installed: ") + programmName() + QStringLiteral(" (scripts/deps)");
        QString fehler;
        for (int versuch = 0; versuch < 3; ++versuch) {
            m_port = qvTest_FreierPort();
            fehler = starten(programm);
            if (fehler.isEmpty())
                return {};
            stoppen();
        }
        return fehler;
    }

    int Port() const { return m_port; }
    QString Log() const
    {
        QFile f(logDatei());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Waits (bounded) until the daemon's log holds the text; daemons write their
    // lines after they have relayed, not before the client goes on.
    bool LogZeigt(const QString &text) const
    {
        return QVTest_WaitFor([&] { return Log().contains(text); }, 10000);
    }

private:
    QString programmName() const
    {
        switch (m_art) {
        case Art::Microsocks:
            return QStringLiteral("microsocks");
        case Art::Tinyproxy:
            return QStringLiteral("tinyproxy");
        case Art::Dante:
            return QStringLiteral("danted");
        }
        return {};
    }

    QString programmPfad() const
    {
        const QString imPfad = QStandardPaths::findExecutable(programmName());
        return imPfad.isEmpty() ? QStandardPaths::findExecutable(programmName(), {"/usr/sbin", "/usr/bin"})
                                : imPfad;
    }

    QString logDatei() const { return m_dir.filePath(QStringLiteral("proxy.log")); }

    QString konfigSchreiben(const QByteArray &text) const
    {
        const QString pfad = m_dir.filePath(QStringLiteral("proxy.conf"));
        QFile f(pfad);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return pfad;
    }

    QStringList argumente()
    {
        const QByteArray port = QByteArray::number(m_port);
        switch (m_art) {
        case Art::Microsocks: {
            QStringList a{"-i", "127.0.0.1", "-p", QString::number(m_port), "-b", "127.0.0.1"};
            if (!m_user.isEmpty())
                a << "-u" << QString::fromLatin1(m_user) << "-P" << QString::fromLatin1(m_passwort);
            return a;
        }
        case Art::Tinyproxy: {
            QByteArray conf = "Port " + port +
                              "\nListen 127.0.0.1\nBind 127.0.0.1\nAllow 127.0.0.1\nTimeout 10\n"
                              "MaxClients 8\nLogLevel Connect\nPidFile \"" +
                              QFile::encodeName(m_dir.filePath(QStringLiteral("proxy.pid"))) + "\"\n";
            if (!m_user.isEmpty())
                conf += "BasicAuth " + m_user + ' ' + m_passwort + '\n';
            return {"-d", "-c", konfigSchreiben(conf)};
        }
        case Art::Dante: {
            const QByteArray conf = "logoutput: stderr\n"
                                    "internal: 127.0.0.1 port = " +
                                    port +
                                    "\nexternal: 127.0.0.1\n"
                                    "clientmethod: none\nsocksmethod: none\n"
                                    "client pass { from: 127.0.0.0/8 to: 127.0.0.0/8 }\n"
                                    "socks pass {\n from: 127.0.0.0/8 to: 127.0.0.0/8\n"
                                    " command: connect\n log: connect error\n}\n";
            return {"-f", konfigSchreiben(conf), "-p", m_dir.filePath(QStringLiteral("proxy.pid")), "-N",
                    "1"};
        }
        }
        return {};
    }

    QString starten(const QString &programm)
    {
        QList<QByteArray> args{QFile::encodeName(programm)};
        for (const QString &a : argumente())
            args << a.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const QByteArray log = QFile::encodeName(logDatei());
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t standard;
        sigemptyset(&standard);
        sigaddset(&standard, SIGPIPE);
        sigaddset(&standard, SIGTERM);
        sigset_t keine;
        sigemptyset(&keine);
        posix_spawnattr_setsigdefault(&attr, &standard);
        posix_spawnattr_setsigmask(&attr, &keine);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (rc != 0)
            return programm + QStringLiteral(": cannot start: ") + QString::fromLocal8Bit(std::strerror(rc));
        m_pid = pid;

        bool beendet = false;
        const bool bereit = QVTest_WaitFor(
            [&] {
                int status = 0;
                beendet = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
                return beendet || hoert();
            },
            15000);
        if (beendet) {
            m_pid = -1;
            return programm + QStringLiteral(" ended at start: ") + Log();
        }
        if (!bereit)
            return programm + QStringLiteral(" does not listen after 15 s: ") + Log();
        return {};
    }

    bool hoert() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(m_port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0;
        ::close(fd);
        return ok;
    }

    void stoppen()
    {
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, SIGTERM);
        const auto bis = Clock::now() + std::chrono::seconds(3);
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() > bis) {
                ::kill(-m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Helpers of the group that outlived their parent came to us (we are
        // their subreaper) and are collected here, so no zombie stays behind.
        ::kill(-m_pid, SIGKILL);
        while (::waitpid(-m_pid, &status, 0) > 0) {
        }
        m_pid = -1;
    }

    Art m_art;
    QByteArray m_user;
    QByteArray m_passwort;
    QTemporaryDir m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

CTCP_ProxyProtokoll protokollVon(EchterProxy::Art art)
{
    switch (art) {
    case EchterProxy::Art::Microsocks:
        return CTCP_ProxyProtokoll::tpp_socksv5;
    case EchterProxy::Art::Tinyproxy:
        return CTCP_ProxyProtokoll::tpp_http;
    case EchterProxy::Art::Dante:
        return CTCP_ProxyProtokoll::tpp_socksv4;
    }
    return CTCP_ProxyProtokoll::tpp_none;
}

// A running daemon and a client environment whose every table entry is the
// given port, with the daemon as the deployment's proxy.
struct ProxyAufbau {
    EchterProxy proxy;
    QVTcpTestUmgebung env;
    QString startFehler;

    ProxyAufbau(EchterProxy::Art art, const QByteArray &user, const QByteArray &passwort,
                const QByteArray &clientPasswort, int zielPort)
        : proxy(art, user, passwort), startFehler(proxy.Starten())
    {
        // Without a target the table keeps its refusing ports.
        if (zielPort > 0)
            for (int &p : env.ports)
                p = zielPort;
        env.dep().proxyProtokoll = protokollVon(art);
        env.dep().proxyAddress = QStringLiteral("127.0.0.1");
        env.dep().proxyPort = proxy.Port();
        env.dep().proxyUser = QString::fromLatin1(user);
        env.dep().proxyPasswort = QString::fromLatin1(clientPasswort);
    }
};

// SOCKS 4A is not among these: the distribution's SOCKS 4 daemon takes the
// marker address 0.0.0.1 literally; the fake proxy covers 4A.
TEST(TcpProxyReal, TunnelsThroughTheDistributionsProxies)
{
    struct Fall {
        const char *name;
        EchterProxy::Art art;
        QByteArray user, passwort;
        QString host;
        QString imLog; // how the daemon logs the tunnel to our server (%1: its port)
    };
    const Fall faelle[] = {
        {"microsocks socks5 with login", EchterProxy::Art::Microsocks, "anna", "s3cret", "127.0.0.1",
         "connected to 127.0.0.1:%1"},
        // microsocks dials only the first address of a name, which may be ::1
        // where our server does not listen: it gets the address.
        {"microsocks socks5 without login", EchterProxy::Art::Microsocks, "", "", "127.0.0.1",
         "connected to 127.0.0.1:%1"},
        {"tinyproxy http connect with login", EchterProxy::Art::Tinyproxy, "anna", "s3cret", "127.0.0.1",
         "CONNECT 127.0.0.1:%1 HTTP/1.1"},
        // tinyproxy resolves the name and tries each address.
        {"tinyproxy http connect without login", EchterProxy::Art::Tinyproxy, "", "", "localhost",
         "CONNECT localhost:%1 HTTP/1.1"},
        // SOCKS 4 carries an address: the name is resolved here, the daemon sees 127.0.0.1.
        {"dante socks4", EchterProxy::Art::Dante, "anna", "", "localhost", " 127.0.0.1.%1\n"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVFakeServer srv;
        srv.ExpectUntil("\x01").Send(qvTest_ClusterBleiben()).Expect("ping").Send("pong");
        srv.Start();
        ProxyAufbau a(f.art, f.user, f.passwort, f.passwort, srv.Port());
        ASSERT_TRUE(a.startFehler.isEmpty()) << a.startFehler.toStdString();
        a.env.dep().defaultHost = f.host;

        auto c = a.env.client();
        ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c->ConnProt().toStdString();
        c->Write(QStringLiteral("ping"));
        EXPECT_EQ(c->Read(2.0f, 4), QStringLiteral("pong"));
        EXPECT_TRUE(srv.WaitDone());
        EXPECT_EQ(srv.Errors(), QStringList());
        EXPECT_EQ(srv.Connections(), 1);
        EXPECT_TRUE(srv.Received().endsWith("ping"));
        EXPECT_EQ(c->SSLInfo().x509_serial, QStringLiteral("0a:1b:2c:3d:4e:5f:60:71"));
        // The first attempt is the proxied one and it got through: a direct
        // connection would have reached the same server, so the daemon's own log
        // proves the route.
        EXPECT_EQ(qvTest_VersuchsPorts(c->ConnProt()).size(), 1);
        EXPECT_TRUE(a.proxy.LogZeigt(f.imLog.arg(srv.Port()))) << a.proxy.Log().toStdString();
        c->ClientTrennen();
    }
}

TEST(TcpProxyReal, RefusalsOfTheDistributionsProxiesAreProxyErrors)
{
    struct Fall {
        const char *name;
        EchterProxy::Art art;
        QByteArray user, passwort; // the daemon's login
        QByteArray clientPasswort; // what the client offers with the same user
        QString fehler;            // in the connect log
    };
    const Fall faelle[] = {
        {"microsocks wrong password", EchterProxy::Art::Microsocks, "anna", "richtig", "falsch",
         "SOCKS5: Anmeldung am Proxy abgelehnt"},
        {"microsocks target closed", EchterProxy::Art::Microsocks, "", "", "", "SOCKS5: Connection refused"},
        {"tinyproxy wrong password", EchterProxy::Art::Tinyproxy, "anna", "richtig", "falsch",
         "HTTP-Proxy: HTTP/1.0 401 Unauthorized"},
        {"dante socks4 target closed", EchterProxy::Art::Dante, "", "", "", "SOCKS4: Anfrage abgelehnt (91)"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        // Every table entry is a closed port, so the direct attempts fail too and
        // the last attempt, a proxied one, gives the answer.
        ProxyAufbau a(f.art, f.user, f.passwort, f.clientPasswort, 0);
        ASSERT_TRUE(a.startFehler.isEmpty()) << a.startFehler.toStdString();

        auto c = a.env.client();
        const QString r = c->ClientVerbinden(false, 2.0f);
        EXPECT_TRUE(r.startsWith(QStringLiteral("EQVTCP_Exception_Proxy") + kLF)) << r.toStdString();
        EXPECT_EQ(c->LetzteFehlerArt(), TQVTCP_FehlerArt::tfa_proxy);
        const QString prot = c->ConnProt();
        EXPECT_TRUE(prot.contains(f.fehler)) << prot.toStdString();
        if (!f.clientPasswort.isEmpty()) {
            EXPECT_FALSE(prot.contains(QString::fromLatin1(f.clientPasswort)));
        }
    }
}

} // namespace
