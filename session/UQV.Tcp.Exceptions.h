#pragma once

#include "QVException.h"

// The transport's own exception classes. Their class names appear in connect
// results and logs; callers that react to a kind of failure test the class
// (or TQVTCP_FehlerArt below), never the message.
QV_DECLARE_EXCEPTION(EQVTCP_Exception, EQV_Exception)
QV_DECLARE_EXCEPTION(EQVTCP_Exception_ResolveDNS, EQVTCP_Exception)
// Refused, reset, unreachable and every other error the socket reports.
QV_DECLARE_EXCEPTION(EQVTCP_Exception_Socket, EQVTCP_Exception)
QV_DECLARE_EXCEPTION(EQVTCP_Exception_ConnectTimeout, EQVTCP_Exception)
QV_DECLARE_EXCEPTION(EQVTCP_Exception_ReadTimeout, EQVTCP_Exception)
// A write made no progress for its time limit: the peer stopped reading.
QV_DECLARE_EXCEPTION(EQVTCP_Exception_WriteTimeout, EQVTCP_Exception)
// The peer ended the connection in order (TLS close or end of stream).
QV_DECLARE_EXCEPTION(EQVTCP_Exception_ConnClosedGracefully, EQVTCP_Exception)
// The connection was taken down on our side (disconnect from another thread) or never opened.
QV_DECLARE_EXCEPTION(EQVTCP_Exception_NotConnected, EQVTCP_Exception)
QV_DECLARE_EXCEPTION(EQVTCP_Exception_TLS, EQVTCP_Exception)
// The certificate is valid but is not one of the configured pinned certificates.
QV_DECLARE_EXCEPTION(EQVTCP_Exception_CertPin, EQVTCP_Exception_TLS)
QV_DECLARE_EXCEPTION(EQVTCP_Exception_Proxy, EQVTCP_Exception)
// The SOCKS proxy accepted none of the offered authentication methods.
QV_DECLARE_EXCEPTION(EQVTCP_Exception_SocksAuthMethod, EQVTCP_Exception_Proxy)

enum class TQVTCP_FehlerArt { tfa_keiner, tfa_netz, tfa_dns, tfa_tls, tfa_proxy, tfa_sonstiger };

// The kind of a transport failure: "netz" and "dns" are the ones that point at the
// network or the name server rather than at the server itself.
TQVTCP_FehlerArt QVTCP_FehlerArtVon(const std::exception &e);
