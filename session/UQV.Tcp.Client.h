#pragma once

#include "UQV.Tcp.Exceptions.h"
#include "UQV.Tcp.Proxy.h"
#include "UQV.Version.h"

#include <QList>
#include <mutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CTCP_Socket;
typedef struct ssl_st SSL;

inline const QString QVTCP_AppName = QStringLiteral("quelvix");
inline const QString QVTCP_ClientVersion = QV_ClientVersion;
constexpr int QVTCP_AnzahlServer = 3;
constexpr int QVTCP_AnzahlCluster = 4;

// The deployment's server and trust settings. Built-in defaults; a deployment
// overrides them in the section "Deployment" of "morvat.ini" in the working folder.
struct RQVTCP_Deployment {
    QString defaultHost = QStringLiteral("localhost");
    QStringList primaer{QStringLiteral("10.20.0.11"), QStringLiteral("10.20.0.12")};
    QStringList cluster{QStringLiteral("10.20.0.21"), QStringLiteral("10.20.0.22"),
                        QStringLiteral("10.20.0.23"), QStringLiteral("10.20.0.24")};
    QString fixedAddress =
        QStringLiteral("127.0.0.1"); // the default host's address when names are not resolved
    QString internalPrefix = QStringLiteral("10.20."); // addresses of the internal network begin with it
    QString caDatei;                                   // empty: the system's trust store
    // Pinned certificates: "serial/fingerprint" in lower-case hex without ":".
    // When any is given, a connection's certificate must be one of them.
    QStringList pinned;
    CTCP_ProxyProtokoll proxyProtokoll = CTCP_ProxyProtokoll::tpp_none;
    QString proxyAddress;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPasswort;
    int maxPayloadMB = 0; // largest decompressed server payload; 0: the decoder's default
    int maxMessageMB = 256; // largest server message; a longer one ends the connection
    int maxDownloadMB = 1024; // largest file the server may stream; a larger one fails its exchange
    // The seven ports of the server table; empty: the built-in table of the client kind.
    QList<int> ports;
};

// The transport's waits, with the defaults of the product; tests shorten them.
struct RQVTCP_Zeiten {
    int pauseNachVersuchMs = 1000; // after a failed connect attempt
    int leseTimeoutMs = 3000;      // the socket's read time-out set at connect (proxy and TLS handshakes)
    int clusterErsteAntwortMs = 10000;
    int clusterStilleMs = 1000; // silence that ends the cluster reply
};

// What the transport needs from the rest of the program, as narrow slots.
struct RQVTCP_Dienste {
    // mode: 0 = automatic folder, 1 = user folder only.
    std::function<QString(const QString &datei, const QString &sektion, const QString &key,
                          const QString &def, int mode)>
        iniLesen;
    std::function<bool(const QString &datei, const QString &sektion, const QString &key, const QString &wert,
                       int mode)>
        iniSchreiben;
    std::function<QString()> nid; // the device's host name
    std::function<QString()> who; // the login user name
    std::function<QString(const QString &id, const QStringList &params)> sprache;
};
RQVTCP_Dienste QVTCP_StandardDienste();
RQVTCP_Deployment QVTCP_DeploymentLaden(const RQVTCP_Dienste &dienste);
// Text on the wire is one byte per character: a character up to 255 is the byte of
// its code, any other UTF-16 unit (each half of a surrogate pair too) is "?". Appends
// the wire bytes of text to ziel.
void QVTCP_DrahtAnhaengen(QByteArray &ziel, QStringView text);
// The text of wire bytes, each byte the character of the same code.
QString QVTCP_DrahtText(QByteArrayView draht);

// The form in which certificate serials, fingerprints and pinned pairs are compared:
// no ":", lower case.
QString QVTCP_ZertifikatNormiert(const QString &wert);

struct RQVTCP_Konfig {
    std::optional<RQVTCP_Deployment> deployment; // empty: read from the ini file
    RQVTCP_Zeiten zeiten;
    RQVTCP_Dienste dienste = QVTCP_StandardDienste();
};

struct CTCP_StatusVar {
    bool connected = false;
    bool reconnect = false;
    bool IsReconnecting = false;
    QString reconnect_secure;
    int reconnect_timeout = 0;
    bool reconnected = false;
};

struct CTCP_SSL_Info {
    QString active, protocol, cipher, session_id, x509_serial, x509_subject, x509_issuer, x509_gueltig_ab,
        x509_gueltig_bis, x509_keytype, x509_fingerprint, x509_publickeyhash;
    QString GetAllInfos() const;
};

// The one connection of the client to a server: server table, connect loop with
// cluster selection, TLS, and byte-exact reading and writing.
class CTCP_Client {
public:
    CTCP_Client(const QString &kenn, const QList<int> &ports, RQVTCP_Konfig konfig = {});
    ~CTCP_Client();
    CTCP_Client(const CTCP_Client &) = delete;
    CTCP_Client &operator=(const CTCP_Client &) = delete;

    QString ClientVerbinden(bool StatusAusgabe, float timeout);
    // Uses an already connected plain socket (one end of a socket pair) as the connection,
    // without server table, cluster selection or TLS.
    void VerbindungUebernehmen(int fd);
    QString Read(float timeout, int read_len);
    // Appends the bytes up to and including the next ende to ziel (at most max in this call),
    // waiting up to timeout only for a first byte; answers whether ende was reached. Protocol
    // data stays bytes until a message is complete, so that it is widened to text once.
    bool ReadBisAnhaengen(float timeout, QByteArray &ziel, char ende, qsizetype max);
    // stilleMs bounds the time without progress (-1: none); after it the connection is closed.
    void Write(const QString &data, int stilleMs = -1);
    // Bytes as they go on the wire (text already narrowed, one byte per character).
    void WriteBytes(QByteArrayView bytes, int stilleMs = -1);
    void ClientTrennen();
    void ClientReset();
    void ConnProtokollReset();
    // Evaluates a cluster reply read in full: "OK", "TRYCLUSTER"
    // (FConnCluster set, the extra entry added when the server is unknown) or the error text.
    QString ClusterAntwortAuswerten(const QString &puffer);
    void TCPClientUpdateSSL_Infos();
    // Runs f with the connection's TLS object (null without one) under the
    // transport's lock: a plain OpenSSL copy on the same connection is the
    // reference the protocol's throughput is measured against.
    void MitSSL(const std::function<void(SSL *)> &f);

    bool ConnectSSL = true;
    int ConnectTimeout = 3;
    // Written before a connect, called by the connect loop (the device-info list's
    // text, which may be worked out only then); none: empty.
    std::function<QString()> ConnectClusterInfos;

    // Guarded reads for other threads.
    QString ConnProt() const;
    CTCP_SSL_Info SSLInfo() const;
    bool Connected() const;
    CTCP_StatusVar TCPStatus() const;
    TQVTCP_FehlerArt LetzteFehlerArt() const;

    const RQVTCP_Deployment &Deployment() const { return m_dep; }
    QString Kennung() const { return FKennung; }
    QString LocalIP() const { return FLocalIP; }
    const CTCP_Proxy &Proxy() const { return *FTCPProxy; }
    QStringList ConnIPs() const;
    QList<int> ConnPorts() const;
    int ConnIndexCurrent() const { return FConnIndexCurrent; }
    int ConnIndexInit() const { return FConnIndexInit; }
    int ConnCluster() const { return FConnCluster; }
    bool ConnClusterSelect() const { return FConnClusterSelect; }
    bool ConnQVIntern() const { return FConnQVIntern; }
    bool UseIPv6() const { return FUseIPv6; }
    bool DontUseDNS() const { return FDontUseDNS; }
    int AnzahlZusatz() const { return FAnzahlZusatz; }
    QString AktuellerHost() const { return m_host; }
    int AktuellerPort() const { return m_port; }

private:
    // A peer's close found by f disconnects, as every read and write of the transport does.
    template <typename F> auto mitTrennen(F &&f);
    void AdressenAufloesen();
    void ServerSetzen();
    bool AbbruchPruefen(QString &result) const;
    void LocalIPErmitteln();
    QString TCPClientClusterSelect();
    void prot(const QString &eintrag); // prepends to the connect log
    void setConnected(bool v);
    bool zertifikatGepinnt(QString &fehler) const;
    void zusatzSetzen(const QString &host, int port);

    RQVTCP_Deployment m_dep;
    RQVTCP_Zeiten m_zeiten;
    RQVTCP_Dienste m_dienste;

    QString FKennung;
    QString FLocalIP;
    std::unique_ptr<CTCP_Socket> FTCPClient;
    std::unique_ptr<CTCP_Proxy> FTCPProxy;
    CTCP_StatusVar FTCPStatus;
    CTCP_SSL_Info FSSLInfo;
    bool FDontUseDNS = false;
    bool FUseIPv6 = false;
    int FConnIndexCurrent = 0;
    int FConnIndexInit = 3;
    int FConnCluster = -1;
    bool FConnClusterSelect = true;
    bool FConnQVIntern = false;
    QString FConnProt;
    QStringList FConnIPs;
    QStringList
        FConnNamen; // the table as configured, before the address rewrite: the names certificates carry
    QList<int> FConnPorts;
    int FAnzahlZusatz = 0;
    QString m_zusatzGemerkt; // the extra entry as the ini file holds it
    QString m_host;          // set by the server selection
    QString m_pruefName;     // the name the certificate must carry for m_host
    int m_port = 0;
    TQVTCP_FehlerArt m_fehlerArt = TQVTCP_FehlerArt::tfa_keiner;
    mutable std::mutex m_lock; // guards the connect log, the status and the TLS information
};
