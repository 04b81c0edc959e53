/*
 * Runs the client through a fake proxy that sits in front of a scripted fake server and checks
 * both ends of the route: what the client reports and what the proxy recorded. The shared fixture
 * starts the server, redirects one table port to it inside the proxy, and enters the proxy in the
 * client's deployment settings before a test asks for a client. The tests cover a tunnel for
 * several protocol and login combinations, the order of attempts when the first SOCKS method is
 * refused, and a rejected HTTP login.
 */
#include "QVTcpTestUmgebung.h"

#include <gtest/gtest.h>

namespace {

// The table entry 3 is a port nobody listens on; only the proxy reaches the
// server behind it, so a direct attempt fails and a proxied one succeeds.
struct ProxyAufbau {
    QVTcpTestUmgebung env;
    QVFakeServer srv;
    // Declared last, so it is destroyed first, while the server it redirects to still exists.
    std::unique_ptr<QVFakeProxy> proxy;

    ProxyAufbau(QVFakeProxy::Optionen opt, CTCP_ProxyProtokoll art, const QString &user, const QString &pw)
    {
        srv.ExpectUntil("\x01").Send(qvTest_ClusterBleiben()).Expect("ping").Send("pong");
        srv.Start();
        // The redirect needs the server's port and has to be in the options before the proxy is
        // built from them. As opt is taken by value, the caller's options stay unchanged.
        opt.umleitung[env.ports[3]] = srv.Port();
        proxy = std::make_unique<QVFakeProxy>(opt);
        env.dep().proxyProtokoll = art;
        env.dep().proxyAddress = QStringLiteral("127.0.0.1");
        env.dep().proxyPort = proxy->Port();
        env.dep().proxyUser = user;
        env.dep().proxyPasswort = pw;
    }
};

TEST(TcpProxy, TunnelsThroughEveryProxyKind)
{
    struct Fall {
        const char *name;
        QVFakeProxy::Art art;
        CTCP_ProxyProtokoll protokoll;
        QString host;
        QByteArray user, passwort;
        QString erwartetProtokoll;
        QString hostAmProxy = {}; // when not the table's host
    };
    const Fall faelle[] = {
        {"socks5 with login", QVFakeProxy::Art::Socks5, CTCP_ProxyProtokoll::tpp_socksv5, "127.0.0.1", "anna",
         "s3cret", "socks5 login ok"},
        {"socks5 without login", QVFakeProxy::Art::Socks5, CTCP_ProxyProtokoll::tpp_socksv5, "localhost", "",
         "", "socks5 methods=00"},
        // SOCKS 4 carries an address only: the name is resolved here.
        {"socks4", QVFakeProxy::Art::Socks4, CTCP_ProxyProtokoll::tpp_socksv4, "localhost", "anna", "",
         "socks4 user=anna", "127.0.0.1"},
        {"socks4a", QVFakeProxy::Art::Socks4, CTCP_ProxyProtokoll::tpp_socksv4A, "localhost", "", "",
         "socks4a user="},
        {"http connect with login", QVFakeProxy::Art::Http, CTCP_ProxyProtokoll::tpp_http, "127.0.0.1",
         "anna", "s3cret", "http: CONNECT 127.0.0.1:%1 HTTP/1.1"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVFakeProxy::Optionen opt;
        opt.art = f.art;
        opt.user = f.user;
        opt.passwort = f.passwort;
        // The client gets the same login the proxy demands, so an empty pair means no login on
        // both sides.
        ProxyAufbau a(opt, f.protokoll, QString::fromLatin1(f.user), QString::fromLatin1(f.passwort));
        a.env.dep().defaultHost = f.host;
        auto c = a.env.client();
        const QString r = c->ClientVerbinden(false, 2.0f);
        ASSERT_EQ(r, QStringLiteral("OK")) << c->ConnProt().toStdString();
        c->Write(QStringLiteral("ping"));
        EXPECT_EQ(c->Read(2.0f, 4), QStringLiteral("pong"));
        const QString hostAmProxy = f.hostAmProxy.isEmpty() ? f.host : f.hostAmProxy;
        // Comparing the whole list also proves that the proxy got exactly one request.
        EXPECT_EQ(a.proxy->Anfragen(), QStringList{hostAmProxy + ":" + QString::number(a.env.ports[3])});
        // Only the HTTP row holds %1; calling arg() on a text without a marker would make Qt print
        // a warning.
        const QString erwartet = f.erwartetProtokoll.contains(QStringLiteral("%1"))
                                     ? f.erwartetProtokoll.arg(a.env.ports[3])
                                     : f.erwartetProtokoll;
        // This is a list lookup, so an entry must match as a whole, not just in part.
        EXPECT_TRUE(a.proxy->Protokoll().contains(erwartet))
            << a.proxy->Protokoll().join(" | ").toStdString();
        EXPECT_EQ(c->SSLInfo().x509_serial, QStringLiteral("0a:1b:2c:3d:4e:5f:60:71"));
        // The password never reaches the connect log or the proxy text.
        if (!f.passwort.isEmpty()) {
            // Skipped for an empty password, because every string contains the empty one.
            EXPECT_FALSE(c->ConnProt().contains(QString::fromLatin1(f.passwort)));
            EXPECT_FALSE(c->Proxy().GetProxyInfo().contains(QString::fromLatin1(f.passwort)));
        }
    }
}

TEST(TcpProxy, AttemptsAlternateProxyDirectProxyAndSwitchTheSocksLogin)
{
    // The proxy wants no login, the client starts with its user name: the first
    // proxied attempt is refused for its method, the second goes direct to a
    // closed port, the third uses the switched method and gets through.
    QVFakeProxy::Optionen opt;
    opt.art = QVFakeProxy::Art::Socks5;
    ProxyAufbau a(opt, CTCP_ProxyProtokoll::tpp_socksv5, "anna", "s3cret");
    auto c = a.env.client();
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c->ConnProt().toStdString();
    // Two entries for three attempts: the direct one never shows up at the proxy. Method 02 is
    // user name and password, 00 is no authentication.
    EXPECT_EQ(a.proxy->Protokoll(),
              (QStringList{QStringLiteral("socks5 methods=02"), QStringLiteral("socks5 methods=00")}));
    const QString prot = c->ConnProt();
    // The connect log has the newest attempt first, so the success is expected before the direct
    // failure, and that before the refused method.
    const int ok = prot.indexOf(QStringLiteral(">> Connect > no error"));
    const int direkt = prot.indexOf(QStringLiteral(">> EQVTCP_Exception_Socket") + kLF);
    const int methode = prot.indexOf(QStringLiteral(">> EQVTCP_Exception_SocksAuthMethod") + kLF);
    // With ok at 0 or above, the two comparisons below also fail if a text is missing, since
    // indexOf then gives -1.
    ASSERT_GE(ok, 0);
    EXPECT_GT(direkt, ok);
    EXPECT_GT(methode, direkt);
    EXPECT_EQ(qvTest_VersuchsPorts(prot), (QList<int>{a.env.ports[3], a.env.ports[3], a.env.ports[3]}));
    // The exact comparison also shows that neither user name nor password is part of this text.
    EXPECT_EQ(c->Proxy().GetProxyInfo(), QStringLiteral("Protocol: SOCKS5") + kLF + "Address: 127.0.0.1" +
                                             kLF + "Port:" + QString::number(a.proxy->Port()) + kLF);
}

TEST(TcpProxy, RefusedLoginIsAProxyError)
{
    QVFakeProxy::Optionen opt;
    opt.art = QVFakeProxy::Art::Http;
    opt.user = "anna";
    opt.passwort = "richtig";
    ProxyAufbau a(opt, CTCP_ProxyProtokoll::tpp_http, "anna", "falsch");
    // Whichever table entry an attempt picks, a direct connection now meets the closed port, so no
    // attempt can get round the refusing proxy.
    a.env.ports = {a.env.ports[3], a.env.ports[3], a.env.ports[3], a.env.ports[3],
                   a.env.ports[3], a.env.ports[3], a.env.ports[3]};
    auto c = a.env.client();
    const QString r = c->ClientVerbinden(false, 2.0f);
    EXPECT_TRUE(r.startsWith(QStringLiteral("EQVTCP_Exception_Proxy") + kLF)) << r.toStdString();
    EXPECT_TRUE(c->ConnProt().contains(QStringLiteral("HTTP-Proxy: HTTP/1.1 407")));
    EXPECT_FALSE(c->ConnProt().contains(QStringLiteral("falsch")));
    EXPECT_EQ(c->LetzteFehlerArt(), TQVTCP_FehlerArt::tfa_proxy);
}

} // namespace
