#pragma once

#include "QVFakeServer.h"
#include "QVTestPrintTo.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.Client.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <vector>

// A loopback socket bound to a port of its own, not listening: a connect to the
// port is refused at once, and no other socket can take the port while it stays open.
inline int qvTest_BelegterPort(int &fd)
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// A loopback port that nobody listens on now, for a program the test starts on it.
inline int qvTest_FreierPort()
{
    int fd = -1;
    const int port = qvTest_BelegterPort(fd);
    ::close(fd);
    return port;
}

inline const QChar kF2(2);
inline const QChar kLF(0x8A);

// The answer of a server that keeps the client: empty address, port 0, padded
// to more than the 18 characters the client reads first.
inline QByteArray qvTest_ClusterBleiben()
{
    return QByteArray("CL_CONN\x02\x02"
                      "0\x02"
                      "--------");
}

inline QByteArray qvTest_ClusterWechsel(const QString &adresse, int port)
{
    return "CL_CONN\x02" + adresse.toLatin1() + "\x02" + QByteArray::number(port) +
           "\x02"
           "--------";
}

// A temporary working folder with its ini files, a loopback server table, a test
// CA and short waits: what every transport test builds its client from.
struct QVTcpTestUmgebung {
    QTemporaryDir dir;
    RQVTCP_Konfig konfig;
    QList<int> ports;
    std::vector<int> belegt; // the refusing ports stay taken while the test runs

    // A port whose connects are refused for the life of this environment.
    int abweisenderPort()
    {
        int fd = -1;
        const int port = qvTest_BelegterPort(fd);
        belegt.push_back(fd);
        return port;
    }

    QVTcpTestUmgebung()
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        QVMain_SetHooks(hooks);
        RQVTCP_Deployment dep;
        dep.defaultHost = QStringLiteral("127.0.0.1");
        dep.primaer = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")};
        dep.cluster = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                       QStringLiteral("127.0.0.1")};
        dep.fixedAddress = QStringLiteral("127.0.0.1");
        dep.internalPrefix = QStringLiteral("10.20.");
        dep.caDatei = QVTestPKI::Gemeinsam().CaDatei();
        konfig.deployment = dep;
        konfig.zeiten.pauseNachVersuchMs = 10;
        konfig.zeiten.leseTimeoutMs = 2000;
        konfig.zeiten.clusterErsteAntwortMs = 400;
        konfig.zeiten.clusterStilleMs = 150;
        const QString pfad = dir.path();
        konfig.dienste.iniLesen = [pfad](const QString &datei, const QString &sektion, const QString &key,
                                         const QString &def, int) {
            QSettings s(QDir(pfad).filePath(datei + ".ini"), QSettings::IniFormat);
            return s.value(sektion + '/' + key, def).toString();
        };
        konfig.dienste.iniSchreiben = [pfad](const QString &datei, const QString &sektion, const QString &key,
                                             const QString &wert, int) {
            QSettings s(QDir(pfad).filePath(datei + ".ini"), QSettings::IniFormat);
            s.setValue(sektion + '/' + key, wert);
            return true;
        };
        konfig.dienste.nid = [] { return QStringLiteral("testhost"); };
        konfig.dienste.who = [] { return QStringLiteral("tester"); };
        iniSchreiben("morvat", "Verbindung", "IPv6", "N");
        for (int i = 0; i < 7; ++i)
            ports << abweisenderPort();
    }
    ~QVTcpTestUmgebung()
    {
        for (int fd : belegt)
            ::close(fd);
    }
    QVTcpTestUmgebung(const QVTcpTestUmgebung &) = delete;
    QVTcpTestUmgebung &operator=(const QVTcpTestUmgebung &) = delete;

    void iniSchreiben(const QString &datei, const QString &sektion, const QString &key, const QString &wert)
    {
        konfig.dienste.iniSchreiben(datei, sektion, key, wert, 1);
    }
    QString iniLesen(const QString &datei, const QString &sektion, const QString &key)
    {
        return konfig.dienste.iniLesen(datei, sektion, key, {}, 1);
    }
    RQVTCP_Deployment &dep() { return *konfig.deployment; }

    std::unique_ptr<CTCP_Client> client(bool tls = true)
    {
        auto c = std::make_unique<CTCP_Client>(QStringLiteral("morvat"), ports, konfig);
        c->ConnectSSL = tls;
        return c;
    }
};

// Puts the server at table index 3 and scripts it to keep the client after the cluster exchange.
inline void qvTest_ServerAnmelden(QVTcpTestUmgebung &env, QVFakeServer &srv)
{
    env.ports[3] = srv.Port();
    srv.ExpectUntil("\x01").Send(qvTest_ClusterBleiben());
}

// A server at table index 3 that keeps the client after the cluster exchange.
struct VerbundenerServer {
    QVFakeServer srv;
    explicit VerbundenerServer(QVTcpTestUmgebung &env, const QVFakeServer::Optionen &opt = {}) : srv(opt)
    {
        qvTest_ServerAnmelden(env, srv);
    }
};

// The ports of the connect attempts in the order they were made (the connect log is newest first).
inline QList<int> qvTest_VersuchsPorts(const QString &connProt)
{
    QList<int> out;
    static const QRegularExpression re(QStringLiteral("/Port:(\\d+)\\)"));
    auto it = re.globalMatch(connProt);
    while (it.hasNext())
        out.prepend(it.next().captured(1).toInt());
    return out;
}
