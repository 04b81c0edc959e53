/*
 * Asks the system resolver for the first address of a host name in one address family and tests
 * whether a text already is a numeric address. Both lookups share resolveFirst, which reports
 * failure as an empty string, not as an exception.
 */
#include "UQV.Tcp.DNSQuery.h"

#include "UQV.Debug.JumpH.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
QString resolveFirst(const QString &host, int family)
{
    if (host.isEmpty())
        return {};
    addrinfo hints{};
    // Restricting the answers to one family is what makes the casts of ai_addr below valid.
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &list) != 0 || !list)
        return {};
    QString result;
    char buf[INET6_ADDRSTRLEN] = {};
    if (family == AF_INET) {
        const auto *sa = reinterpret_cast<const sockaddr_in *>(list->ai_addr);
        if (inet_ntop(AF_INET, &sa->sin_addr, buf, sizeof(buf)))
            result = QString::fromLatin1(buf);
    } else {
        const auto *sa = reinterpret_cast<const sockaddr_in6 *>(list->ai_addr);
        if (inet_ntop(AF_INET6, &sa->sin6_addr, buf, sizeof(buf)))
            result = QString::fromLatin1(buf);
    }
    // result already holds its own copy of the text, so the list can go.
    freeaddrinfo(list);
    return result;
}
} // namespace

QString QVDNS_HostToIPv4(const QString &host)
{
    QVJUMP("QVDNS_HostToIPv4");
    return resolveFirst(host, AF_INET);
}

QString QVDNS_HostToIPv6(const QString &host)
{
    QVJUMP("QVDNS_HostToIPv6");
    return resolveFirst(host, AF_INET6);
}

bool QVDNS_IstIPv4Literal(const QString &text)
{
    in_addr a{};
    // inet_pton answers 1 only for a complete dotted quad; "10.1" gives 0.
    return inet_pton(AF_INET, text.toLatin1().constData(), &a) == 1;
}

bool QVDNS_IstIPv6Literal(const QString &text)
{
    in6_addr a{};
    return inet_pton(AF_INET6, text.toLatin1().constData(), &a) == 1;
}
