/*
 * Sorts a caught exception into a failure kind by its class. A subclass counts as its base, so
 * EQVTCP_Exception_CertPin yields tfa_tls.
 */
#include "UQV.Tcp.Exceptions.h"

TQVTCP_FehlerArt QVTCP_FehlerArtVon(const std::exception &e)
{
    if (dynamic_cast<const EQVTCP_Exception_ResolveDNS *>(&e))
        return TQVTCP_FehlerArt::tfa_dns;
    if (dynamic_cast<const EQVTCP_Exception_Socket *>(&e) ||
        dynamic_cast<const EQVTCP_Exception_ConnectTimeout *>(&e))
        return TQVTCP_FehlerArt::tfa_netz;
    if (dynamic_cast<const EQVTCP_Exception_TLS *>(&e))
        return TQVTCP_FehlerArt::tfa_tls;
    if (dynamic_cast<const EQVTCP_Exception_Proxy *>(&e))
        return TQVTCP_FehlerArt::tfa_proxy;
    // Read and write time-outs and orderly closes end here too.
    return TQVTCP_FehlerArt::tfa_sonstiger;
}
