/*
 * Keeps one client connection to a group of servers: it reads the address and port table from the
 * configuration, picks a server by index, connects with or without TLS and moves to the server
 * that the cluster reply names. The constructor fills the lists and starts OpenSSL,
 * ClientVerbinden walks them through ServerSetzen, and TCPClientClusterSelect with
 * ClusterAntwortAuswerten decides whether the connection stays. Read and write calls then run on
 * that socket and drop it when the peer closes. The lists of addresses, names and ports share one
 * index and must change together; m_lock guards status, connect log and TLS details.
 */
#include "UQV.Tcp.Client.h"

#include "UQV.DeviceInfo.Vars.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.FileExt.Ini.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.OpenSSL.h"
#include "UQV.Tcp.DNSQuery.h"
#include "UQV.Tcp.Socket.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSysInfo>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {
const QChar LF(0x8A);
const QString kTCP = QStringLiteral("TCP");
const QString kOrigVerbinden = QStringLiteral("CTCP_Client.ClientVerbinden");
const QString kIniDatei = QStringLiteral("morvat");
const QString kDeployment = QStringLiteral("Deployment");
// The largest cluster reply: a few fields and some padding.
constexpr qsizetype kMaxClusterAntwort = 4096;

QString hexPaare(const unsigned char *p, int n, const QString &sep)
{
    QStringList teile;
    for (int i = 0; i < n; ++i)
        teile << QStringLiteral("%1").arg(p[i], 2, 16, QLatin1Char('0'));
    return teile.join(sep);
}

// Null or unreadable times give an empty text. struct tm counts years from 1900 and months from 0,
// so tm_year 130 with tm_mon 0 prints as 2030/01, in UTC.
QString asn1Zeit(const ASN1_TIME *t)
{
    tm z{};
    if (!t || ASN1_TIME_to_tm(t, &z) != 1)
        return {};
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(z.tm_year + 1900, 4, 10, QLatin1Char('0'))
        .arg(z.tm_mon + 1, 2, 10, QLatin1Char('0'))
        .arg(z.tm_mday, 2, 10, QLatin1Char('0'))
        .arg(z.tm_hour, 2, 10, QLatin1Char('0'))
        .arg(z.tm_min, 2, 10, QLatin1Char('0'))
        .arg(z.tm_sec, 2, 10, QLatin1Char('0'));
}

QString nameOneline(X509_NAME *n)
{
    // With a null buffer the library allocates the text itself, so it has to be released with
    // OPENSSL_free after the copy.
    char *s = X509_NAME_oneline(n, nullptr, 0);
    const QString out = QString::fromUtf8(s);
    OPENSSL_free(s);
    return out;
}

// The whole trimmed text must be a number that fits an int; an empty text, a trailing letter or an
// overflow gives 0.
int zahlOder0(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// A failed connect attempt as its result and log texts show it.
QString fehlerText(const std::exception &e)
{
    return QVDebug_ExceptionClass(e) + LF + QVDebug_ExceptionMessage(e);
}

QString logText(const std::exception &e)
{
    return QStringLiteral("Exception: ") + QVDebug_ExceptionClass(e) + QStringLiteral(" - ") +
           QVDebug_ExceptionMessage(e);
}

QString loginName()
{
    if (const passwd *pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}
} // namespace

RQVTCP_Dienste QVTCP_StandardDienste()
{
    RQVTCP_Dienste d;
    // Mode 1 maps to the user-only ini type, which the client uses for LastCluster; other numbers
    // map to the automatic type.
    const auto art = [](int mode) {
        return mode == 1 ? TQVFile_Ini_Type::tqvf_ini_OnlyUser : TQVFile_Ini_Type::tqvf_ini_Auto;
    };
    d.iniLesen = [art](const QString &datei, const QString &sektion, const QString &key, const QString &def,
                       int mode) { return IniFileRead(datei, sektion, key, def, art(mode)); };
    d.iniSchreiben = [art](const QString &datei, const QString &sektion, const QString &key,
                           const QString &wert,
                           int mode) { return IniFileWrite(datei, sektion, key, wert, art(mode)); };
    d.nid = [] {
        const QString nid = QVDevInfo_NID();
        return nid.isEmpty() ? QSysInfo::machineHostName() : nid;
    };
    d.who = [] {
        const QString who = QVDevInfo_Who();
        return who.isEmpty() ? loginName() : who;
    };
    d.sprache = [](const QString &id, const QStringList &params) { return QVSprache_Text(id, params); };
    return d;
}

// Brings serials and fingerprints into one form, so that 0A:1B equals 0a1b. Configured pins and
// the live certificate both pass through here; changing one side alone would make the comparison
// miss.
QString QVTCP_ZertifikatNormiert(const QString &wert)
{
    return QString(wert).remove(QLatin1Char(':')).toLower();
}

// Reads the deployment section over the defaults that RQVTCP_Deployment starts with: for most keys
// the current field value is handed in as the ini default, so a missing key leaves the field as it
// was.
RQVTCP_Deployment QVTCP_DeploymentLaden(const RQVTCP_Dienste &dienste)
{
    QVJUMP("QVTCP_DeploymentLaden");
    RQVTCP_Deployment dep;
    const auto lies = [&](const QString &key, const QString &def) {
        return dienste.iniLesen(kIniDatei, kDeployment, key, def, 0);
    };
    dep.defaultHost = lies(QStringLiteral("DefaultHost"), dep.defaultHost);
    for (int i = 0; i < dep.primaer.size(); ++i)
        dep.primaer[i] = lies(QStringLiteral("Primary%1").arg(i + 1), dep.primaer[i]);
    for (int i = 0; i < dep.cluster.size(); ++i)
        dep.cluster[i] = lies(QStringLiteral("Cluster%1").arg(i + 1), dep.cluster[i]);
    dep.fixedAddress = lies(QStringLiteral("FixedAddress"), dep.fixedAddress);
    dep.internalPrefix = lies(QStringLiteral("InternalPrefix"), dep.internalPrefix);
    dep.caDatei = lies(QStringLiteral("CAFile"), dep.caDatei);
    // One pin is serial/fingerprint and several are separated by semicolons: 0A:1B/FF:EE becomes
    // 0a1b/ffee, the form that zertifikatGepinnt builds.
    for (const QString &paar :
         lies(QStringLiteral("PinnedCerts"), {}).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        dep.pinned << QVTCP_ZertifikatNormiert(paar.trimmed());
    dep.proxyProtokoll = QVTCP_ProxyProtokollAusText(lies(QStringLiteral("ProxyProtocol"), {}));
    dep.proxyAddress = lies(QStringLiteral("ProxyAddress"), {});
    dep.proxyPort = zahlOder0(lies(QStringLiteral("ProxyPort"), QStringLiteral("0")));
    dep.proxyUser = lies(QStringLiteral("ProxyUser"), {});
    dep.proxyPasswort = lies(QStringLiteral("ProxyPassword"), {});
    // Missing, unreadable and negative values all become 0 here, whereas the two limits below keep
    // their default unless a positive number is given.
    dep.maxPayloadMB = qMax(0, zahlOder0(lies(QStringLiteral("MaxPayloadMB"), {})));
    if (const int mb = zahlOder0(lies(QStringLiteral("MaxMessageMB"), {})); mb > 0)
        dep.maxMessageMB = mb;
    if (const int mb = zahlOder0(lies(QStringLiteral("MaxDownloadMB"), {})); mb > 0)
        dep.maxDownloadMB = mb;
    // An entry that is no port stays in the list as 0, so that the client refuses the
    // table instead of quietly dialling the built-in one.
    for (const QString &port : lies(QStringLiteral("Ports"), {}).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int n = zahlOder0(port.trimmed());
        dep.ports << (n > 0 && n <= 65535 ? n : 0);
    }
    return dep;
}

QString CTCP_SSL_Info::GetAllInfos() const
{
    return QStringLiteral("-Protocol(") + protocol + QStringLiteral(")-Cipher(") + cipher +
           QStringLiteral(")-SessionID(") + session_id + QStringLiteral(")-x509_serial(") + x509_serial +
           QStringLiteral(")-x509_subject(") + x509_subject + QStringLiteral(")-x509_issuer(") + x509_issuer +
           QStringLiteral(")-x509_gueltig_ab(") + x509_gueltig_ab + QStringLiteral(")-x509_gueltig_bis(") +
           x509_gueltig_bis + QStringLiteral(")-x509_keytype(") + x509_keytype +
           QStringLiteral(")-x509_fingerprint(") + x509_fingerprint +
           QStringLiteral(")-x509_publickeyhash(") + x509_publickeyhash + QStringLiteral(")-Protocol(") +
           protocol + QStringLiteral(")");
}

// The order of steps matters: the lists must stand before the remembered extra server is added,
// FConnQVIntern before the IPv6 default is taken from it, and FUseIPv6 before AdressenAufloesen
// reads it. Throws when a table has the wrong size or OpenSSL cannot start.
CTCP_Client::CTCP_Client(const QString &kenn, const QList<int> &ports, RQVTCP_Konfig konfig)
    : m_zeiten(konfig.zeiten), m_dienste(std::move(konfig.dienste))
{
    QVJUMP("CTCP_Client.Create");
    m_dep = konfig.deployment ? *konfig.deployment : QVTCP_DeploymentLaden(m_dienste);
    FKennung = kenn;
    FTCPClient = std::make_unique<CTCP_Socket>();
    FTCPProxy = std::make_unique<CTCP_Proxy>();
    FTCPProxy->Konfigurieren(m_dep.proxyProtokoll, m_dep.proxyAddress, m_dep.proxyPort, m_dep.proxyUser,
                             m_dep.proxyPasswort);
    FTCPStatus = {};

    // This order fixes the meaning of the index everywhere: the default host is 0, the primaries
    // follow and the cluster entries come last.
    FConnIPs = QStringList{m_dep.defaultHost} + m_dep.primaer + m_dep.cluster;
    // Ports passed by the caller win over the deployment's, and those over the built-in table for
    // the name. A name without a table leaves the list empty and ends in the exception below.
    if (!ports.isEmpty())
        FConnPorts = ports;
    else if (!m_dep.ports.isEmpty())
        FConnPorts = m_dep.ports;
    else if (kenn == QLatin1String("morvat"))
        FConnPorts = {20120, 20128, 20129, 20121, 20122, 20123, 20124};
    else if (kenn == QLatin1String("qvtcp"))
        FConnPorts = {20110, 20118, 20119, 20111, 20112, 20113, 20114};
    if (FConnIPs.size() != QVTCP_AnzahlServer + QVTCP_AnzahlCluster)
        throw EQV_Exception(QStringLiteral("Hinterlegte Adressen entsprechen nicht der Anzahl der Server!"));
    if (FConnPorts.size() != QVTCP_AnzahlServer + QVTCP_AnzahlCluster || FConnPorts.contains(0))
        throw EQV_Exception(QStringLiteral("Hinterlegte Ports entsprechen nicht der Anzahl der Ports!"));
    FConnNamen = FConnIPs;

    FConnClusterSelect = (QVTCP_AnzahlCluster != 0);
    FAnzahlZusatz = 0;
    FConnCluster = -1;
    ConnectClusterInfos = nullptr;

    FDontUseDNS = m_dienste.iniLesen(kIniDatei, QStringLiteral("Verbindung"), QStringLiteral("DNS"),
                                     QStringLiteral("J"), 0) != QLatin1String("J");
    // LastCluster holds either an index such as 5 or an extra server as name;port. The second form
    // is no number, so the start index first falls back to 3 and is then set to 7, the place
    // behind the seven table entries.
    const QString last =
        m_dienste.iniLesen(QStringLiteral("TCPClient"), FKennung, QStringLiteral("LastCluster"), {}, 1);
    FConnIndexInit = zahlOder0(last);
    if (FConnIndexInit < 3 || FConnIndexInit > 6)
        FConnIndexInit = 3;
    const int semi = last.indexOf(QLatin1Char(';'));
    if (semi >= 1) {
        zusatzSetzen(last.left(semi), zahlOder0(last.mid(semi + 1)));
        FConnIndexInit = 7;
        // Remembers what the ini file already holds, so that reconnecting to the same extra server
        // does not write it again.
        m_zusatzGemerkt = FConnNamen[7] + QLatin1Char(';') + QString::number(FConnPorts[7]);
    }

    LocalIPErmitteln();
    // The empty prefix has to be excluded first, since any text starts with an empty one. With a
    // prefix set, the client counts as internal when the default host resolves to an IPv4 address
    // beginning with it.
    FConnQVIntern = !m_dep.internalPrefix.isEmpty() &&
                    QVDNS_HostToIPv4(m_dep.defaultHost).startsWith(m_dep.internalPrefix);
    FUseIPv6 = m_dienste.iniLesen(kIniDatei, QStringLiteral("Verbindung"), QStringLiteral("IPv6"),
                                  FConnQVIntern ? QStringLiteral("N") : QStringLiteral("J"),
                                  0) == QLatin1String("J");

    _QVOpenSSL_Init();
    TCPClientUpdateSSL_Infos();
    AdressenAufloesen();
}

CTCP_Client::~CTCP_Client()
{
    QVJUMP("CTCP_Client.Destroy");
    ClientTrennen();
}

// Keeps at most one extra server: an older one is cut off before the new one is appended, so it
// lands at index 7 and the three lists stay equally long.
void CTCP_Client::zusatzSetzen(const QString &host, int port)
{
    while (FConnIPs.size() > QVTCP_AnzahlServer + QVTCP_AnzahlCluster) {
        FConnIPs.removeLast();
        FConnNamen.removeLast();
        FConnPorts.removeLast();
    }
    FConnIPs << host;
    FConnNamen << host;
    FConnPorts << port;
    FAnzahlZusatz = 1;
}

// Takes the first IPv4 address in the interface list that is not loopback. A 127 address is kept
// only until a better one turns up, and the text stays empty if the query fails or finds none.
void CTCP_Client::LocalIPErmitteln()
{
    ifaddrs *liste = nullptr;
    FLocalIP.clear();
    if (getifaddrs(&liste) != 0)
        return;
    for (ifaddrs *a = liste; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const auto *sa = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
        char buf[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sa->sin_addr, buf, sizeof(buf));
        const QString ip = QString::fromLatin1(buf);
        if (FLocalIP.isEmpty() || FLocalIP.startsWith(QLatin1String("127.")))
            FLocalIP = ip;
    }
    freeifaddrs(liste);
}

// Rewrites FConnIPs in place and runs again for each server tried, because a cluster reply may
// have added an entry. Entries that contain a colon count as IPv6 already and are not resolved a
// second time.
void CTCP_Client::AdressenAufloesen()
{
    QVJUMP("CTCP_Client.AdressenAufloesen");
    for (int i = 0; i < FConnIPs.size(); ++i) {
        QString &eintrag = FConnIPs[i];
        if (FUseIPv6 && !eintrag.contains(QLatin1Char(':'))) {
            try {
                const QString v6 = QVDNS_HostToIPv6(eintrag);
                if (v6.isEmpty())
                    throw EQVTCP_Exception_ResolveDNS(
                        QStringLiteral("Keine IPv6-Adresse nach Auflösung (1)"));
                if (v6 == QLatin1String("0:0:0:0:0:0:0:0"))
                    throw EQVTCP_Exception_ResolveDNS(
                        QStringLiteral("Keine IPv6-Adresse nach Auflösung (2)"));
                if (v6 == QLatin1String("::"))
                    throw EQVTCP_Exception_ResolveDNS(
                        QStringLiteral("Keine IPv6-Adresse nach Auflösung (3)"));
                eintrag = v6;
            } catch (const EQVTCP_Exception_ResolveDNS &e) {
                QVDebug_Log(kTCP, QStringLiteral("CTCP_Client.AdressenAufloesen"),
                            eintrag + QStringLiteral(": ") + e.message());
                // If the default host has no IPv6 address, IPv6 is switched off and the remaining
                // entries keep their form. For another entry, a text with three dots is treated as
                // IPv4 and mapped by the prefix; other names stay as they are and are tried again
                // next time.
                if (i == 0)
                    FUseIPv6 = false;
                else if (eintrag.count(QLatin1Char('.')) == 3)
                    eintrag = QStringLiteral("::ffff:") + eintrag;
            }
        }
        if (FDontUseDNS) {
            if (eintrag == m_dep.defaultHost)
                eintrag = m_dep.fixedAddress;
            else if (eintrag == QLatin1String("localhost"))
                eintrag = QStringLiteral("127.0.0.1");
        }
    }
}

// Turns the current index into host, port and certificate name. The extra entry uses its own host
// and port. Otherwise an outside client dials the first host and varies the port, while an
// internal one varies the host and uses the first port: index 4 means FConnIPs[0] with
// FConnPorts[4] outside, but FConnIPs[4] with FConnPorts[0] inside.
void CTCP_Client::ServerSetzen()
{
    QVJUMP("CTCP_Client.ServerSetzen");
    // ClientVerbinden counts past the end of the list and relies on this wrap to reach the first
    // servers.
    if (FConnIndexCurrent >= FConnIPs.size())
        FConnIndexCurrent = 0;
    AdressenAufloesen();
    int hostIdx;
    int portIdx;
    if (FConnIndexCurrent == QVTCP_AnzahlServer + QVTCP_AnzahlCluster) {
        hostIdx = portIdx = FConnIndexCurrent;
    } else if (!FConnQVIntern) {
        hostIdx = 0;
        portIdx = FConnIndexCurrent;
    } else {
        hostIdx = FConnIndexCurrent;
        portIdx = 0;
    }
    m_host = FConnIPs[hostIdx];
    // The certificate carries the configured name, not the address it was rewritten to.
    m_pruefName = FConnNamen[hostIdx];
    m_port = FConnPorts[portIdx];
}

// True when the program is ending or, off the main thread, when the current task has been told to
// end. The result text is touched only then, so a caller's earlier error survives a negative
// check.
bool CTCP_Client::AbbruchPruefen(QString &result) const
{
    bool abbruch = QVMain_IsTerminating();
    if (!abbruch && !QVTask_IsMainThread()) {
        const IQVTaskPtr task = TQVTask::CurrentTask();
        abbruch = task && task->GetEndFlag();
    }
    if (abbruch)
        result = QStringLiteral("!RELEASE!");
    return abbruch;
}

// Puts the newest entry in front, so the log reads backwards in time.
void CTCP_Client::prot(const QString &eintrag)
{
    std::lock_guard lk(m_lock);
    FConnProt = eintrag + FConnProt;
}

// Only a real change refreshes the TLS details. The lock is released first, because
// TCPClientUpdateSSL_Infos takes m_lock itself.
void CTCP_Client::setConnected(bool v)
{
    {
        std::lock_guard lk(m_lock);
        if (FTCPStatus.connected == v)
            return;
        FTCPStatus.connected = v;
    }
    TCPClientUpdateSSL_Infos();
}

// Without pins or without TLS there is nothing to compare and the answer is true. Otherwise serial
// and fingerprint of the stored TLS details must form one of the configured pairs.
bool CTCP_Client::zertifikatGepinnt(QString &fehler) const
{
    if (m_dep.pinned.isEmpty() || !ConnectSSL)
        return true;
    const CTCP_SSL_Info info = SSLInfo();
    const QString paar = QVTCP_ZertifikatNormiert(info.x509_serial) + QLatin1Char('/') +
                         QVTCP_ZertifikatNormiert(info.x509_fingerprint);
    if (m_dep.pinned.contains(paar))
        return true;
    fehler = QStringLiteral("Serverzertifikat ungültig! serial='") + info.x509_serial +
             QStringLiteral("' fingerprint='") + info.x509_fingerprint + QLatin1Char('\'');
    return false;
}

// Tries up to three times per server until one accepts, then settles the cluster question. Returns
// OK, !RELEASE! on an abort, or the text of a failure; exceptions from inside end up in that text
// too. It calls itself when the cluster reply names another server.
QString CTCP_Client::ClientVerbinden(bool StatusAusgabe, float timeout)
{
    QVJUMP("CTCP_Client.ClientVerbinden");
    QString result = QStringLiteral("NO_SERVER");
    try {
        int servers = QVTCP_AnzahlServer + QVTCP_AnzahlCluster + FAnzahlZusatz;
        const int versuche = 3;
        FConnIndexCurrent = FConnIndexInit;
        // A known cluster server is the single candidate: its index is dialled directly and the
        // rest of the list is not tried. The log is continued here, while a first connect starts
        // it afresh.
        if (FConnCluster != -1) {
            {
                std::lock_guard lk(m_lock);
                FConnProt = QStringLiteral("-- Cluster-Direct-Connect: ") + QString::number(FConnCluster) +
                            QStringLiteral(" -- ") + LF + LF + FConnProt;
            }
            FConnIndexCurrent = FConnCluster;
            servers = 1;
        } else {
            std::lock_guard lk(m_lock);
            FConnProt = QStringLiteral("-- First-Connect (S-Idx:") + QString::number(FConnIndexCurrent) +
                        QStringLiteral(") --");
        }

        bool abbruch = false;
        for (int n = 1; n <= servers; ++n) {
            if (AbbruchPruefen(result)) {
                abbruch = true;
                break;
            }
            // Visits the start index first, then the cluster entries, then the first servers. With
            // seven entries and start 5 the indexes run 5, 3, 4, 6, 0, 1, 2: stepping back to 2
            // and up gives 3, the start index is jumped over, and 7 is wrapped to 0 by
            // ServerSetzen.
            if (n >= 2) {
                if (n == 2 && FConnIndexCurrent == FConnIndexInit)
                    FConnIndexCurrent = 2;
                ++FConnIndexCurrent;
                if (FConnIndexCurrent == FConnIndexInit)
                    ++FConnIndexCurrent;
            }
            ServerSetzen();

            bool verbunden = false;
            for (int versuch = 1; versuch <= versuche && !verbunden; ++versuch) {
                ClientTrennen();
                if (AbbruchPruefen(result)) {
                    abbruch = true;
                    break;
                }
                RTCP_SocketZiel ziel;
                ziel.host = m_host;
                ziel.port = m_port;
                ziel.ipv6 = FUseIPv6;
                ziel.tls = ConnectSSL;
                ziel.pruefName = m_pruefName;
                ziel.caDatei = m_dep.caDatei;
                ziel.connectTimeoutMs = int(timeout * 1000);
                ziel.readTimeoutMs = m_zeiten.leseTimeoutMs;
                // 3 % 2 is 1, so with a proxy configured the first and third attempts go through
                // it and the second dials directly.
                if (FTCPProxy->IstKonfiguriert() && (versuch % 2) == (3 % 2)) {
                    ziel.proxy = FTCPProxy->ProxyCtrl.get();
                    ziel.proxyHost = FTCPProxy->FAddress;
                    ziel.proxyPort = FTCPProxy->FPort;
                }
                const QString s = m_dienste.sprache(
                    QStringLiteral("CONNECTING"),
                    {QStringLiteral("(") + QString::number(n) + QStringLiteral(" / ") +
                     QString::number(servers) + QStringLiteral(" /Host:") + m_host +
                     QStringLiteral(" /Port:") + QString::number(m_port) + QStringLiteral(")")});
                if (StatusAusgabe)
                    QVMain_SetStatusZusatz(s);
                QVDebug_Log(kTCP, kOrigVerbinden, s);

                QString versuchText;
                try {
                    FTCPClient->Verbinden(ziel);
                    // Comes before the pin check, as this call reads the certificate details that
                    // zertifikatGepinnt compares.
                    setConnected(true);
                    QString pinFehler;
                    if (!zertifikatGepinnt(pinFehler)) {
                        QVDebug_Log(QString(), kOrigVerbinden, pinFehler);
                        throw EQVTCP_Exception_CertPin(QStringLiteral("Serverzertifikat ungültig!"));
                    }
                    verbunden = true;
                    m_fehlerArt = TQVTCP_FehlerArt::tfa_keiner;
                    versuchText = QStringLiteral("Connect > no error");
                } catch (const std::exception &e) {
                    // A refused certificate arrives here with the socket open and the status
                    // already set, so the connection is dropped before the next attempt.
                    if (verbunden || Connected())
                        ClientTrennen();
                    verbunden = false;
                    if (dynamic_cast<const EQVTCP_Exception_SocksAuthMethod *>(&e))
                        FTCPProxy->SwitchSocksAuthentication();
                    QVLogException(kTCP, kOrigVerbinden, e, false);
                    versuchText = fehlerText(e);
                    result = versuchText;
                    m_fehlerArt = QVTCP_FehlerArtVon(e);
                }
                prot(s + LF + QStringLiteral(">> ") + versuchText + LF + LF);
                if (!verbunden) {
                    // The pause is slept in slices of 10 ms so that an abort ends it early. The
                    // abort text goes to dummy, which keeps the connect error in result; if
                    // another attempt follows, its own check reports the abort.
                    const auto bis = std::chrono::steady_clock::now() +
                                     std::chrono::milliseconds(m_zeiten.pauseNachVersuchMs);
                    while (std::chrono::steady_clock::now() < bis) {
                        QString dummy;
                        if (AbbruchPruefen(dummy))
                            break;
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                }
            }
            if (abbruch)
                break;
            if (!verbunden)
                continue;

            result = QStringLiteral("OK");
            QVDebug_Log(kTCP, kOrigVerbinden, QStringLiteral(" >> erfolgreich verbunden"));
            if (FConnIndexCurrent >= QVTCP_AnzahlServer) {
                // The extra entry is remembered as it was named, before the address rewrite:
                // the next run checks the certificate against that name.
                const bool zusatz = FConnIndexCurrent == QVTCP_AnzahlServer + QVTCP_AnzahlCluster;
                const QString wert = zusatz ? FConnNamen[FConnIndexCurrent] + QLatin1Char(';') +
                                                  QString::number(FConnPorts[FConnIndexCurrent])
                                            : QString::number(FConnIndexCurrent);
                // The extra entry can name another server under the same index.
                if (FConnIndexCurrent != FConnIndexInit || (zusatz && wert != m_zusatzGemerkt)) {
                    m_dienste.iniSchreiben(QStringLiteral("TCPClient"), FKennung,
                                           QStringLiteral("LastCluster"), wert, 1);
                    if (zusatz)
                        m_zusatzGemerkt = wert;
                }
            }
            // After OK or TRYCLUSTER the flag is cleared, so the nested call and later reconnects
            // skip the question until ClientReset or a failed move sets it again.
            if (FConnClusterSelect) {
                QVDebug_Log(kTCP, kOrigVerbinden, QStringLiteral("** Cluster-Anfrage"));
                const QString antwort = TCPClientClusterSelect();
                prot(QStringLiteral(" -- CLUSTER-ANFRAGE -- ") + LF + QStringLiteral(" >> ") + antwort + LF +
                     LF);
                // Anything but OK means this connection is not kept: a move needs a new one, and
                // an error goes on to the next server.
                if (antwort != QLatin1String("OK"))
                    ClientTrennen();
                if (antwort != QLatin1String("OK") && antwort != QLatin1String("TRYCLUSTER")) {
                    result = QStringLiteral("ERROR_Cluster_Request:") + antwort;
                    QVDebug_Log(kTCP, kOrigVerbinden, QStringLiteral("FEHLER>> ") + result);
                    continue;
                }
                FConnClusterSelect = false;
                if (antwort == QLatin1String("OK")) {
                    QVDebug_Log(kTCP, kOrigVerbinden,
                                QStringLiteral(">> Aktuelle Verbindung als Cluster verwenden"));
                } else {
                    QVDebug_Log(kTCP, kOrigVerbinden, QStringLiteral(">> Cluster-Verbindung erhalten"));
                    // FConnCluster now names the target and the question is switched off, so the
                    // nested call dials that one server and cannot nest further. If it fails, both
                    // are put back and the next ClientVerbinden starts from the full list.
                    result = ClientVerbinden(StatusAusgabe, timeout);
                    if (result != QLatin1String("OK")) {
                        FConnCluster = -1;
                        FConnClusterSelect = true;
                    }
                }
            } else if (FConnCluster == -1) {
                FConnCluster = FConnIndexCurrent;
            }
            break;
        }
        // The next walk starts at the server that worked. After a nested call FConnIndexCurrent is
        // already the one that call reached.
        if (result == QLatin1String("OK"))
            FConnIndexInit = FConnIndexCurrent;
    } catch (const std::exception &e) {
        result = fehlerText(e);
        QVLogException(kTCP, QStringLiteral("CTCP_Ctrl.TCPClientVerbinden(SSL_Init)"), e, false);
    }
    return result;
}

// Takes over an already open descriptor instead of dialling. The old connection is closed first,
// so the status changes from false to true and setConnected renews the details.
void CTCP_Client::VerbindungUebernehmen(int fd)
{
    QVJUMP("CTCP_Client.VerbindungUebernehmen");
    ClientTrennen();
    ConnectSSL = false;
    FTCPClient->Uebernehmen(fd);
    setConnected(true);
}

// Runs a socket call and closes this side when the peer has closed, then passes the exception on.
// Other exceptions go through with the connection left as it is. It has to stand above its
// callers, since its return type is deduced from the body.
template <typename F> auto CTCP_Client::mitTrennen(F &&f)
{
    try {
        return f();
    } catch (const EQVTCP_Exception_ConnClosedGracefully &) {
        ClientTrennen();
        throw;
    }
}

namespace {
// Protocol messages run to megabytes and go through these conversions once per
// message; the library's own conversions run at a third of the speed of the vector
// units that every x86-64 processor of the last decade has. Loops over fixed-size
// pieces are vectorised by the compiler without an epilogue of their own; the rest of
// a text is done character by character.
constexpr qsizetype kStueck = 64;

// One byte per UTF-16 unit: U+00E4 becomes E4, and anything above FF becomes a question mark. With
// 150 units the first loop handles 128 in two pieces and the second the remaining 22. __restrict
// promises that source and target do not overlap.
inline void schmal(const char16_t *__restrict von, char *__restrict nach, qsizetype n)
{
    qsizetype i = 0;
    for (; i + kStueck <= n; i += kStueck)
        for (qsizetype k = 0; k < kStueck; ++k)
            nach[i + k] = von[i + k] > 0xFF ? '?' : char(von[i + k]);
    for (; i < n; ++i)
        nach[i] = von[i] > 0xFF ? '?' : char(von[i]);
}

inline void breit(const unsigned char *__restrict von, char16_t *__restrict nach, qsizetype n)
{
    qsizetype i = 0;
    for (; i + kStueck <= n; i += kStueck)
        for (qsizetype k = 0; k < kStueck; ++k)
            nach[i + k] = von[i + k];
    for (; i < n; ++i)
        nach[i] = von[i];
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QV_DRAHT_AVX2 1
// The attribute allows AVX2 instructions within this function alone. A processor without them
// would stop here, so calls must be guarded by QU_CpuHatAvx2.
__attribute__((target("avx2"))) void schmalAvx2(const char16_t *von, char *nach, qsizetype n)
{
    schmal(von, nach, n);
}

__attribute__((target("avx2"))) void breitAvx2(const unsigned char *von, char16_t *nach, qsizetype n)
{
    breit(von, nach, n);
}
#endif
} // namespace

// Appends behind what ziel already holds. One UTF-16 unit gives one byte, so the buffer grows by
// exactly text.size() before it is filled.
void QVTCP_DrahtAnhaengen(QByteArray &ziel, QStringView text)
{
#ifdef QV_DRAHT_AVX2
    if (QU_CpuHatAvx2()) {
        const qsizetype alt = ziel.size();
        ziel.resize(alt + text.size());
        schmalAvx2(text.utf16(), ziel.data() + alt, text.size());
        return;
    }
#endif
    ziel.append(text.toLatin1());
}

QString QVTCP_DrahtText(QByteArrayView draht)
{
#ifdef QV_DRAHT_AVX2
    if (QU_CpuHatAvx2()) {
        // The buffer can start uninitialised because breitAvx2 writes all of it.
        QString text(draht.size(), Qt::Uninitialized);
        breitAvx2(reinterpret_cast<const unsigned char *>(draht.data()),
                  reinterpret_cast<char16_t *>(text.data()), draht.size());
        return text;
    }
#endif
    return QString::fromLatin1(draht);
}

// Timeouts come in seconds and go to the socket in milliseconds, so 0.5 becomes 500. Each byte
// becomes one character.
QString CTCP_Client::Read(float timeout, int read_len)
{
    return mitTrennen([&] { return QVTCP_DrahtText(FTCPClient->Lesen(read_len, int(timeout * 1000))); });
}

bool CTCP_Client::ReadBisAnhaengen(float timeout, QByteArray &ziel, char ende, qsizetype max)
{
    return mitTrennen([&] { return FTCPClient->LesenBisAnhaengen(ziel, ende, max, int(timeout * 1000)); });
}

void CTCP_Client::Write(const QString &data, int stilleMs)
{
    QByteArray draht;
    QVTCP_DrahtAnhaengen(draht, data);
    WriteBytes(draht, stilleMs);
}

// A close by the peer is handled in mitTrennen, a write timeout here; both reach the caller as
// exceptions with the connection already closed.
void CTCP_Client::WriteBytes(QByteArrayView bytes, int stilleMs)
{
    try {
        mitTrennen([&] { FTCPClient->Schreiben(bytes, stilleMs); });
    } catch (const EQVTCP_Exception_WriteTimeout &) {
        // Part of a message may be out: the connection cannot carry another one.
        ClientTrennen();
        throw;
    }
}

// Also runs before each attempt and in the destructor, often with nothing connected; setConnected
// then finds no change and returns early.
void CTCP_Client::ClientTrennen()
{
    QVJUMP("CTCP_Client.ClientTrennen");
    QVDebug_Log(kTCP, QStringLiteral("CTCP_Client.ClientTrennen"),
                QStringLiteral("bestehende Verbindung trennen??"));
    if (FTCPClient) {
        if (FTCPClient->IstVerbunden())
            QVDebug_Log(kTCP, QStringLiteral("CTCP_Client.ClientTrennen"),
                        QStringLiteral(" >> Ja und IOHandler freigeben"));
        FTCPClient->Trennen();
    }
    setConnected(false);
}

// Forgets the chosen cluster server, so the next ClientVerbinden walks the list and asks again. An
// open connection and the start index are left alone.
void CTCP_Client::ClientReset()
{
    FConnCluster = -1;
    FConnClusterSelect = (QVTCP_AnzahlCluster != 0);
}

void CTCP_Client::ConnProtokollReset()
{
    std::lock_guard lk(m_lock);
    FConnProt.clear();
}

// The callback is also run without a socket and then gets null, so it must test the pointer before
// use.
void CTCP_Client::MitSSL(const std::function<void(SSL *)> &f)
{
    if (FTCPClient)
        FTCPClient->MitSSL(f);
    else
        f(nullptr);
}

// Builds the details in a local record and stores it under the lock at the end, so SSLInfo never
// hands out a half-filled set. Without TLS or a connection the fields other than active stay
// empty, which also clears the details of an earlier connection.
void CTCP_Client::TCPClientUpdateSSL_Infos()
{
    QVJUMP("CTCP_Client.TCPClientUpdateSSL_Infos");
    const QString origin = QStringLiteral("CTCP_Client.TCPClientUpdateSSL_Infos");
    CTCP_SSL_Info info;
    info.active = ConnectSSL ? QStringLiteral("True") : QStringLiteral("False");
    QVDebug_Log(kTCP, origin, QStringLiteral("RESET >> ") + info.GetAllInfos());
    if (ConnectSSL && FTCPClient && FTCPClient->IstVerbunden()) {
        const QString fehler = QStringLiteral(" !! FEHLER BEI DER AUSWERTUNG: ");
        FTCPClient->MitSSL([&](SSL *ssl) {
            if (!ssl) {
                info.active += fehler + QStringLiteral("Client.IOHandler.SSLSocket ist nicht definiert!");
                return;
            }
            // The get1 call hands over a reference of its own, which X509_free gives back below;
            // the serial, names and times read from the certificate belong to it and must not be
            // freed.
            X509 *cert = SSL_get1_peer_certificate(ssl);
            if (!cert) {
                info.active +=
                    fehler + QStringLiteral("Client.IOHandler.SSLSocket.PeerCert ist nicht definiert!");
                return;
            }
            const SSL_CIPHER *c = SSL_get_current_cipher(ssl);
            info.protocol = QString::fromLatin1(c ? SSL_CIPHER_get_version(c) : SSL_get_version(ssl));
            info.cipher = c ? QString::fromLatin1(SSL_CIPHER_get_name(c)) : QString();
            if (const SSL_SESSION *sess = SSL_get_session(ssl)) {
                unsigned int len = 0;
                const unsigned char *id = SSL_SESSION_get_id(sess, &len);
                info.session_id = hexPaare(id, int(len), QString());
            }
            const ASN1_INTEGER *sn = X509_get0_serialNumber(cert);
            info.x509_serial =
                hexPaare(ASN1_STRING_get0_data(sn), ASN1_STRING_length(sn), QStringLiteral(":"));
            info.x509_subject = nameOneline(X509_get_subject_name(cert));
            info.x509_issuer = nameOneline(X509_get_issuer_name(cert));
            info.x509_gueltig_ab = asn1Zeit(X509_get0_notBefore(cert));
            info.x509_gueltig_bis = asn1Zeit(X509_get0_notAfter(cert));
            info.x509_keytype = QStringLiteral("-");
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned int mdLen = 0;
            // zertifikatGepinnt compares this text, so another digest here would make the
            // configured pins miss.
            if (X509_digest(cert, EVP_md5(), md, &mdLen) == 1)
                info.x509_fingerprint = hexPaare(md, int(mdLen), QStringLiteral(":"));
            info.x509_publickeyhash = QStringLiteral("-");
            X509_free(cert);
        });
        QVDebug_Log(kTCP, origin, QStringLiteral(" >> ") + info.GetAllInfos());
    }
    std::lock_guard lk(m_lock);
    FSSLInfo = info;
}

// Asks the connected server where to go and returns OK, TRYCLUSTER or an error text. Fields are
// separated by character 2 and the request ends with character 1; host and port are those just
// dialled.
QString CTCP_Client::TCPClientClusterSelect()
{
    QVJUMP("CTCP_Client.TCPClientClusterSelect");
    const QChar F2(2);
    QString result;
    // The device's names and its information list come from the system: a framing
    // character in them would split the request differently on the server.
    const QString anfrage =
        QStringLiteral("CL_SEL") + F2 + QStringLiteral("v1") + F2 + m_host + F2 + QString::number(m_port) +
        F2 + QVTCP_AppName + F2 + QVTCP_ClientVersion + F2 + QU_OhneRahmenzeichen(m_dienste.nid()) + F2 +
        QU_OhneRahmenzeichen(m_dienste.who()) + F2 + QStringLiteral("OSName=") + QStringLiteral("LINUX") +
        LF + QU_OhneRahmenzeichen(ConnectClusterInfos ? ConnectClusterInfos() : QString()) + F2 + QChar(1);
    try {
        Write(anfrage);
    } catch (const std::exception &e) {
        QVDebug_Log(kTCP, QStringLiteral("CTCP_Client.TCPClientClusterSelect|Write"), logText(e));
        return QStringLiteral("Fehler beim Senden der ClusterSelect-Anfrage: ") + QVDebug_ExceptionMessage(e);
    }

    // Silence ends the reply; its size and its whole time are bounded as well, so a
    // server that trickles cannot hold the connect or grow the buffer. Past either
    // bound there is no usable reply.
    QElapsedTimer seit;
    seit.start();
    QString puffer;
    bool erste = true;
    for (;;) {
        if (QVMain_IsTerminating()) {
            result = QStringLiteral("Session-Ende");
            break;
        }
        if (!erste && seit.elapsed() > m_zeiten.clusterErsteAntwortMs) {
            puffer.clear();
            break;
        }
        try {
            // The first read asks for 18 characters with the long timeout, later ones for a single
            // character with the short one. A complete reply is thus followed by a read timeout,
            // which is the expected end and sets no error text.
            puffer += erste ? Read(m_zeiten.clusterErsteAntwortMs / 1000.0f, 18)
                            : Read(m_zeiten.clusterStilleMs / 1000.0f, 1);
            erste = false;
            if (puffer.size() > kMaxClusterAntwort) {
                puffer.clear();
                break;
            }
        } catch (const std::exception &e) {
            QVDebug_Log(kTCP, QStringLiteral("CTCP_Client.TCPClientClusterSelect|Read"), logText(e));
            // An error text set here is used only when nothing was received; otherwise the buffer
            // is parsed all the same.
            if (dynamic_cast<const EQVTCP_Exception_ConnClosedGracefully *>(&e))
                result = QStringLiteral("Verbindung wurde serverseitig getrennt!");
            else if (!dynamic_cast<const EQVTCP_Exception_ReadTimeout *>(&e) && result.isEmpty())
                result = QStringLiteral("Fehler beim Lesen der ClusterSelect-Antwort(") +
                         QVDebug_ExceptionClass(e) + QStringLiteral("): ") + QVDebug_ExceptionMessage(e);
            break;
        }
    }

    if (puffer.isEmpty())
        return result.isEmpty() ? QStringLiteral("Keine Antwort auf ClusterSelect-Anfrage erhalten!")
                                : result;
    return ClusterAntwortAuswerten(puffer);
}

// Turns the address and port of the reply into an index of the lists. CL_CONN plus separator is 8
// characters, so with host and 20121 behind it the next separators lie at 12 and 18, and mid(8, 4)
// and mid(13, 5) cut out the two values. The last separator is required too, so a reply cut off
// within the port is refused.
QString CTCP_Client::ClusterAntwortAuswerten(const QString &puffer)
{
    const QChar F2(2);
    const QString unerwartet = QStringLiteral("Unerwartete Antwort auf ClusterSelect-Anfrage erhalten!");
    if (!puffer.startsWith(QStringLiteral("CL_CONN") + F2))
        return unerwartet;
    const int nachAdresse = puffer.indexOf(F2, 8);
    if (nachAdresse < 0)
        return unerwartet;
    const int nachPort = puffer.indexOf(F2, nachAdresse + 1);
    if (nachPort < 0)
        return unerwartet;
    const QString adresse = puffer.mid(8, nachAdresse - 8);
    const int port = zahlOder0(puffer.mid(nachAdresse + 1, nachPort - nachAdresse - 1));

    const QString daten = QStringLiteral("** ClusterDaten erhalten (IP=") + adresse +
                          QStringLiteral(" Port=") + QString::number(port) + QStringLiteral(")");
    QVDebug_Log(kTCP, kOrigVerbinden, daten);
    prot(daten + LF + LF);

    int index = -1;
    bool zusatzErsetzt = false;
    // An empty address with port 0, or the very pair just dialled, means that this connection
    // stays.
    if ((adresse.isEmpty() && port == 0) || (adresse == m_host && port == m_port)) {
        index = FConnIndexCurrent;
    } else {
        // Compares the way ServerSetzen dials: inside, the host tells the servers apart, outside
        // the port does. With the built-in qvtcp ports, the first host and port 20111 give index 3
        // outside. The search runs downwards, so of equal entries the highest index wins.
        for (int i = QVTCP_AnzahlServer + QVTCP_AnzahlCluster - 1; i >= 0 && index < 0; --i) {
            const bool passt = FConnQVIntern ? (adresse == FConnIPs[i] && port == FConnPorts[0])
                                             : (adresse == FConnIPs[0] && port == FConnPorts[i]);
            if (passt)
                index = i;
        }
        if (index < 0) {
            index = QVTCP_AnzahlServer + QVTCP_AnzahlCluster;
            // Has to be worked out before zusatzSetzen overwrites the old entry. The size test
            // comes first, since index 7 does not exist until an extra server has been added.
            zusatzErsetzt =
                !(FConnNamen.size() > index && FConnNamen[index] == adresse && FConnPorts[index] == port);
            zusatzSetzen(adresse, port);
        }
    }
    // Set even when the answer is OK, so that a later reconnect goes straight to this server.
    FConnCluster = index;
    // A connection made through the extra entry must still move when the entry now
    // names another server: the index alone no longer tells where this connection is.
    return index == FConnIndexCurrent && !zusatzErsetzt ? QStringLiteral("OK") : QStringLiteral("TRYCLUSTER");
}

// The log is returned as a copy made under the lock, so another thread can ask for it while a
// connect is adding entries.
QString CTCP_Client::ConnProt() const
{
    std::lock_guard lk(m_lock);
    return FConnProt;
}

CTCP_SSL_Info CTCP_Client::SSLInfo() const
{
    std::lock_guard lk(m_lock);
    return FSSLInfo;
}

bool CTCP_Client::Connected() const
{
    std::lock_guard lk(m_lock);
    return FTCPStatus.connected;
}

CTCP_StatusVar CTCP_Client::TCPStatus() const
{
    std::lock_guard lk(m_lock);
    return FTCPStatus;
}

// Gives the kind of the latest failed connect attempt, or tfa_keiner after a success. A refused
// cluster request does not change it, so it can be tfa_keiner although ClientVerbinden returned an
// error text.
TQVTCP_FehlerArt CTCP_Client::LetzteFehlerArt() const
{
    return m_fehlerArt;
}

// Gives the addresses as AdressenAufloesen left them, so they can differ from the configured
// names; the index matches ConnPorts.
QStringList CTCP_Client::ConnIPs() const
{
    return FConnIPs;
}

QList<int> CTCP_Client::ConnPorts() const
{
    return FConnPorts;
}
