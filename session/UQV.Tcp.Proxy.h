#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

enum class CTCP_ProxyProtokoll { tpp_none, tpp_http, tpp_socksv4, tpp_socksv4A, tpp_socksv5 };

enum class CTCP_SocksAuth { tsa_keine, tsa_userpass };

// The plain byte channel a proxy handshake runs on: our socket, before TLS.
// Recv answers exactly n bytes or throws (time-out, close, error).
class ITCP_ProxyKanal {
public:
    virtual ~ITCP_ProxyKanal() = default;
    virtual void Send(const QByteArray &bytes) = 0;
    virtual QByteArray Recv(int n) = 0;
};

// Opens the tunnel to the target through one proxy: HTTP CONNECT, SOCKS 4, 4A or 5.
class CTCP_ProxyCtrl {
public:
    CTCP_ProxyCtrl(CTCP_ProxyProtokoll protokoll, QString user, QString passwort);

    CTCP_ProxyProtokoll Protokoll() const { return m_protokoll; }
    bool IstSocks() const;
    CTCP_SocksAuth Authentifizierung() const { return m_auth; }
    void SetAuthentifizierung(CTCP_SocksAuth a) { m_auth = a; }

    // Asks the proxy for a connection to host:port; throws EQVTCP_Exception_Proxy
    // (EQVTCP_Exception_SocksAuthMethod when no offered login method is accepted).
    void Tunnel(ITCP_ProxyKanal &kanal, const QString &host, int port) const;

private:
    void socks4(ITCP_ProxyKanal &kanal, const QString &host, int port) const;
    void socks5(ITCP_ProxyKanal &kanal, const QString &host, int port) const;
    void httpConnect(ITCP_ProxyKanal &kanal, const QString &host, int port) const;

    CTCP_ProxyProtokoll m_protokoll;
    QString m_user;
    QString m_passwort;
    CTCP_SocksAuth m_auth;
};

// The proxy settings of the connection and the proxy object built from them.
class CTCP_Proxy {
public:
    CTCP_Proxy();

    // Takes the deployment's proxy; tpp_none removes the proxy object.
    void Konfigurieren(CTCP_ProxyProtokoll protokoll, const QString &address, int port, const QString &user,
                       const QString &passwort);

    QString GetProxyInfo() const;
    void SwitchSocksAuthentication();
    bool IstKonfiguriert() const { return FProtokoll != CTCP_ProxyProtokoll::tpp_none; }

    CTCP_ProxyProtokoll FProtokoll = CTCP_ProxyProtokoll::tpp_none;
    QString FProtokollText;
    QString FAddress;
    int FPort = 0;
    QString FUser;
    QString FPasswort; // never logged or shown
    std::unique_ptr<CTCP_ProxyCtrl> ProxyCtrl;
};

QString QVTCP_ProxyProtokollText(CTCP_ProxyProtokoll p);
// Reads a deployment word ("http", "socks4", "socks4a", "socks5"; anything else is none).
CTCP_ProxyProtokoll QVTCP_ProxyProtokollAusText(const QString &text);
