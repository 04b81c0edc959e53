/*
 * Asks a proxy to open a connection to a target host and port, speaking SOCKS 4, 4A, 5 or HTTP
 * CONNECT over a channel that the caller supplies. Konfigurieren stores the settings and builds
 * the CTCP_ProxyCtrl that carries out the handshake; for tpp_none there is none. Tunnel picks the
 * handshake by protocol, and a refusal by the proxy surfaces as EQVTCP_Exception_Proxy or its
 * subclass. A granted reply is read exactly to its end, because the next byte on the channel
 * already belongs to the tunnelled connection.
 */
#include "UQV.Tcp.Proxy.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Tcp.DNSQuery.h"
#include "UQV.Tcp.Exceptions.h"

#include <arpa/inet.h>

namespace {
const QChar kZeilenumbruch(0x8A);
// Bounds the reply header, so that a proxy which never sends a blank line cannot keep the read
// loop growing.
constexpr int kHttpKopfMax = 16384;

// High byte first, as SOCKS expects: port 443 (0x01BB) becomes 01 BB.
QByteArray portBytes(int port)
{
    QByteArray b(2, '\0');
    b[0] = char((port >> 8) & 0xFF);
    b[1] = char(port & 0xFF);
    return b;
}

// User names and passwords go out as UTF-8; the length fields of SOCKS 5 hold at most 255.
QByteArray laengenFeld(const QString &text, const char *was)
{
    // The limit applies to the encoded bytes, not the characters: 200 times "ü" is 400 bytes and
    // is rejected.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > 255)
        throw EQVTCP_Exception_Proxy(QStringLiteral("SOCKS: %1 zu lang").arg(QLatin1String(was)));
    // A length above 127 may turn negative as char, but its bit pattern is what goes out: 200 is
    // sent as C8.
    return char(bytes.size()) + bytes;
}

QString socks5Antwort(int rep)
{
    switch (rep) {
    case 1:
        return QStringLiteral("general SOCKS server failure");
    case 2:
        return QStringLiteral("connection not allowed by ruleset");
    case 3:
        return QStringLiteral("Network unreachable");
    case 4:
        return QStringLiteral("Host unreachable");
    case 5:
        return QStringLiteral("Connection refused");
    case 6:
        return QStringLiteral("TTL expired");
    case 7:
        return QStringLiteral("Command not supported");
    case 8:
        return QStringLiteral("Address type not supported");
    default:
        return QStringLiteral("unknown error (%1)").arg(rep);
    }
}
} // namespace

// m_auth is derived from m_user, not from the parameter, which has been moved from by then; m_user
// must therefore be declared before m_auth in the class.
CTCP_ProxyCtrl::CTCP_ProxyCtrl(CTCP_ProxyProtokoll protokoll, QString user, QString passwort)
    : m_protokoll(protokoll), m_user(std::move(user)), m_passwort(std::move(passwort)),
      m_auth(m_user.isEmpty() ? CTCP_SocksAuth::tsa_keine : CTCP_SocksAuth::tsa_userpass)
{
}

bool CTCP_ProxyCtrl::IstSocks() const
{
    return m_protokoll == CTCP_ProxyProtokoll::tpp_socksv4 ||
           m_protokoll == CTCP_ProxyProtokoll::tpp_socksv4A ||
           m_protokoll == CTCP_ProxyProtokoll::tpp_socksv5;
}

// Returns normally once the proxy has granted the connection; with tpp_none nothing is sent or
// read.
void CTCP_ProxyCtrl::Tunnel(ITCP_ProxyKanal &kanal, const QString &host, int port) const
{
    QVJUMP("CTCP_ProxyCtrl.Tunnel");
    switch (m_protokoll) {
    case CTCP_ProxyProtokoll::tpp_http:
        httpConnect(kanal, host, port);
        break;
    case CTCP_ProxyProtokoll::tpp_socksv4:
    case CTCP_ProxyProtokoll::tpp_socksv4A:
        socks4(kanal, host, port);
        break;
    case CTCP_ProxyProtokoll::tpp_socksv5:
        socks5(kanal, host, port);
        break;
    case CTCP_ProxyProtokoll::tpp_none:
        break;
    }
}

void CTCP_ProxyCtrl::socks4(ITCP_ProxyKanal &kanal, const QString &host, int port) const
{
    // SOCKS 4 carries only an IPv4 address; 4A lets the proxy resolve a name,
    // signalled by the address 0.0.0.1 and the name after the user id.
    const bool viaName = m_protokoll == CTCP_ProxyProtokoll::tpp_socksv4A && !QVDNS_IstIPv4Literal(host);
    QByteArray addr(4, '\0');
    if (viaName) {
        addr[3] = 1;
    } else {
        // Plain SOCKS 4 resolves a name locally; an empty result throws before anything has been
        // sent.
        const QString ip = QVDNS_IstIPv4Literal(host) ? host : QVDNS_HostToIPv4(host);
        in_addr a{};
        if (ip.isEmpty() || inet_pton(AF_INET, ip.toLatin1().constData(), &a) != 1)
            throw EQVTCP_Exception_Proxy(QStringLiteral("SOCKS4: keine IPv4-Adresse für ") + host);
        // s_addr is already in network byte order, so its bytes are copied as they lie in memory.
        addr = QByteArray(reinterpret_cast<const char *>(&a.s_addr), 4);
    }
    QByteArray req;
    req += char(4);
    req += char(1);
    req += portBytes(port);
    req += addr;
    req += m_user.toUtf8();
    req += char(0);
    if (viaName) {
        req += host.toUtf8();
        req += char(0);
    }
    kanal.Send(req);
    // The reply is always eight bytes. Only the code in the second one matters, but the port and
    // address after it must be consumed as well.
    const QByteArray rep = kanal.Recv(8);
    const int code = uchar(rep[1]);
    if (code != 90)
        throw EQVTCP_Exception_Proxy(QStringLiteral("SOCKS4: Anfrage abgelehnt (%1)").arg(code));
}

void CTCP_ProxyCtrl::socks5(ITCP_ProxyKanal &kanal, const QString &host, int port) const
{
    // Just one method is offered, 2 for user and password or 0 for none, so the proxy's choice
    // must equal it.
    const char methode = m_auth == CTCP_SocksAuth::tsa_userpass ? 2 : 0;
    kanal.Send(QByteArray("\x05\x01", 2) + methode);
    const QByteArray wahl = kanal.Recv(2);
    if (wahl[0] != 5)
        throw EQVTCP_Exception_Proxy(QStringLiteral("SOCKS5: ungültige Antwort des Proxys"));
    // 0xFF is the proxy's own refusal. The separate exception class lets a caller tell this case
    // from other proxy errors.
    if (uchar(wahl[1]) == 0xFF || wahl[1] != methode)
        throw EQVTCP_Exception_SocksAuthMethod(
            QStringLiteral("SOCKS5: Authentifizierungsmethode nicht akzeptiert"));
    if (methode == 2) {
        // The login has its own version byte, 1. User "ab" with password "xyz" goes out as 01 02
        // 61 62 03 78 79 7A.
        kanal.Send(char(1) + laengenFeld(m_user, "Benutzername") + laengenFeld(m_passwort, "Passwort"));
        const QByteArray status = kanal.Recv(2);
        if (status[1] != 0)
            throw EQVTCP_Exception_Proxy(QStringLiteral("SOCKS5: Anmeldung am Proxy abgelehnt"));
    }
    // The explicit length is needed because the third byte is zero and would otherwise end the
    // literal early.
    QByteArray req("\x05\x01\x00", 3);
    in_addr a4{};
    in6_addr a6{};
    // Numeric addresses are sent in binary as type 1 or 4; anything else goes as a name, type 3,
    // which leaves the lookup to the proxy.
    if (inet_pton(AF_INET, host.toLatin1().constData(), &a4) == 1) {
        req += char(1);
        req += QByteArray(reinterpret_cast<const char *>(&a4.s_addr), 4);
    } else if (inet_pton(AF_INET6, host.toLatin1().constData(), &a6) == 1) {
        req += char(4);
        req += QByteArray(reinterpret_cast<const char *>(a6.s6_addr), 16);
    } else {
        req += char(3);
        req += laengenFeld(host, "Hostname");
    }
    req += portBytes(port);
    kanal.Send(req);
    // These four bytes are version, result, a reserved byte and the address type, which decides
    // how much is still to be read.
    const QByteArray kopf = kanal.Recv(4);
    if (kopf[0] != 5)
        throw EQVTCP_Exception_Proxy(QStringLiteral("SOCKS5: ungültige Antwort des Proxys"));
    if (kopf[1] != 0)
        throw EQVTCP_Exception_Proxy(QStringLiteral("SOCKS5: ") + socks5Antwort(uchar(kopf[1])));
    // The bound address that follows is read whole, so that no byte of it is
    // left for the TLS handshake.
    switch (kopf[3]) {
    case 1:
        kanal.Recv(4 + 2);
        break;
    case 4:
        kanal.Recv(16 + 2);
        break;
    case 3:
        // The inner Recv fetches the length byte, the outer one the name and the two port bytes:
        // length 9 reads 11 more.
        kanal.Recv(uchar(kanal.Recv(1)[0]) + 2);
        break;
    default:
        throw EQVTCP_Exception_Proxy(QStringLiteral("SOCKS5: unbekannter Adresstyp"));
    }
}

void CTCP_ProxyCtrl::httpConnect(ITCP_ProxyKanal &kanal, const QString &host, int port) const
{
    // The brackets keep the colons of an IPv6 address apart from the one before the port: ::1 and
    // 443 become [::1]:443.
    const QString ziel = (QVDNS_IstIPv6Literal(host) ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
                         QLatin1Char(':') + QString::number(port);
    QByteArray req = "CONNECT " + ziel.toUtf8() + " HTTP/1.1\r\nHost: " + ziel.toUtf8() + "\r\n";
    // The credentials go with the first request, without waiting for the proxy to demand them.
    if (!m_user.isEmpty())
        req += "Proxy-Authorization: Basic " + (m_user + QLatin1Char(':') + m_passwort).toUtf8().toBase64() +
               "\r\n";
    req += "\r\n";
    kanal.Send(req);
    // Byte by byte up to the blank line: what follows it belongs to the server.
    QByteArray kopf;
    while (!kopf.endsWith("\r\n\r\n")) {
        // The loop condition is tested first, so a header that is complete at exactly kHttpKopfMax
        // bytes is still accepted.
        if (kopf.size() >= kHttpKopfMax)
            throw EQVTCP_Exception_Proxy(QStringLiteral("HTTP-Proxy: Antwortkopf zu lang"));
        kopf += kanal.Recv(1);
    }
    const QByteArray statusZeile = kopf.left(kopf.indexOf("\r\n"));
    // "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200" and "OK". Any 2xx status counts as granted;
    // a 407 throws with the status line as its message.
    const QList<QByteArray> teile = statusZeile.split(' ');
    if (teile.size() < 2 || !teile[0].startsWith("HTTP/") || !teile[1].startsWith('2'))
        throw EQVTCP_Exception_Proxy(QStringLiteral("HTTP-Proxy: ") + QString::fromLatin1(statusZeile));
}

CTCP_Proxy::CTCP_Proxy() = default;

void CTCP_Proxy::Konfigurieren(CTCP_ProxyProtokoll protokoll, const QString &address, int port,
                               const QString &user, const QString &passwort)
{
    QVJUMP("CTCP_Proxy.Konfigurieren");
    FProtokoll = protokoll;
    FProtokollText = QVTCP_ProxyProtokollText(protokoll);
    FAddress = address;
    FPort = port;
    FUser = user;
    FPasswort = passwort;
    // Dropping the old object first leaves ProxyCtrl null for tpp_none. A new one derives its
    // authentication from the user again, so an earlier SwitchSocksAuthentication does not survive
    // a reconfiguration.
    ProxyCtrl.reset();
    if (protokoll != CTCP_ProxyProtokoll::tpp_none)
        ProxyCtrl = std::make_unique<CTCP_ProxyCtrl>(protokoll, user, passwort);
}

// User and password are left out of the text; each entry, the last included, ends with
// kZeilenumbruch.
QString CTCP_Proxy::GetProxyInfo() const
{
    return QStringLiteral("Protocol: ") + FProtokollText + kZeilenumbruch + QStringLiteral("Address: ") +
           FAddress + kZeilenumbruch + QStringLiteral("Port:") + QString::number(FPort) + kZeilenumbruch;
}

// Flips between no login and user/password for later handshakes; a second call restores the first
// state. Only socks5 reads the setting, and without a proxy or with HTTP the call does nothing.
void CTCP_Proxy::SwitchSocksAuthentication()
{
    QVJUMP("CTCP_Proxy.SwitchSocksAuthentication");
    if (!ProxyCtrl || !ProxyCtrl->IstSocks())
        return;
    ProxyCtrl->SetAuthentifizierung(ProxyCtrl->Authentifizierung() == CTCP_SocksAuth::tsa_keine
                                        ? CTCP_SocksAuth::tsa_userpass
                                        : CTCP_SocksAuth::tsa_keine);
}

QString QVTCP_ProxyProtokollText(CTCP_ProxyProtokoll p)
{
    switch (p) {
    case CTCP_ProxyProtokoll::tpp_http:
        return QStringLiteral("HTTP");
    case CTCP_ProxyProtokoll::tpp_socksv4:
        return QStringLiteral("SOCKS4");
    case CTCP_ProxyProtokoll::tpp_socksv4A:
        return QStringLiteral("SOCKS4A");
    case CTCP_ProxyProtokoll::tpp_socksv5:
        return QStringLiteral("SOCKS5");
    case CTCP_ProxyProtokoll::tpp_none:
        // Leaves the switch for the empty text below, so no proxy has no name.
        break;
    }
    return {};
}

// Accepts the names that QVTCP_ProxyProtokollText produces, ignoring case and surrounding blanks:
// " Socks4A " gives tpp_socksv4A. Empty or unknown text means tpp_none, so a misspelt name selects
// no proxy and raises no error.
CTCP_ProxyProtokoll QVTCP_ProxyProtokollAusText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("http"))
        return CTCP_ProxyProtokoll::tpp_http;
    if (t == QLatin1String("socks4"))
        return CTCP_ProxyProtokoll::tpp_socksv4;
    if (t == QLatin1String("socks4a"))
        return CTCP_ProxyProtokoll::tpp_socksv4A;
    if (t == QLatin1String("socks5"))
        return CTCP_ProxyProtokoll::tpp_socksv5;
    return CTCP_ProxyProtokoll::tpp_none;
}
