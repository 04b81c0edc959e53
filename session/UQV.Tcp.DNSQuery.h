#pragma once

#include <QString>

// The IPv4 address of host as "a.b.c.d" from the system resolver; empty when
// the name cannot be resolved.
QString QVDNS_HostToIPv4(const QString &host);

// The first IPv6 address of host in its textual form (IPv4 answers are not
// mapped); empty when there is none.
QString QVDNS_HostToIPv6(const QString &host);

bool QVDNS_IstIPv4Literal(const QString &text);
bool QVDNS_IstIPv6Literal(const QString &text);
