// A proxy's replies through the HTTP CONNECT and SOCKS 4, 4A and 5 handshakes:
// whatever the proxy answers, the handshake ends with a tunnel or an exception.
//
// Input: the first byte picks the protocol and whether a login is configured,
// the rest is everything the proxy sends.
#include "UQV.Tcp.Proxy.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

class FuzzKanal : public ITCP_ProxyKanal {
public:
    explicit FuzzKanal(QByteArray antwort) : m_antwort(std::move(antwort)) {}
    void Send(const QByteArray &bytes) override { m_gesendet += bytes.size(); }
    QByteArray Recv(int n) override
    {
        if (n < 0 || m_pos + n > m_antwort.size())
            throw std::runtime_error("closed");
        const QByteArray out = m_antwort.mid(m_pos, n);
        m_pos += n;
        return out;
    }

private:
    QByteArray m_antwort;
    qsizetype m_pos = 0;
    qsizetype m_gesendet = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    constexpr CTCP_ProxyProtokoll arten[] = {CTCP_ProxyProtokoll::tpp_http, CTCP_ProxyProtokoll::tpp_socksv4,
                                             CTCP_ProxyProtokoll::tpp_socksv4A, CTCP_ProxyProtokoll::tpp_socksv5};
    const bool login = data[0] & 4;
    const CTCP_ProxyCtrl ctrl(arten[data[0] & 3], login ? QStringLiteral("nutzer") : QString(),
                              login ? QStringLiteral("geheim") : QString());
    FuzzKanal kanal(QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    try {
        ctrl.Tunnel(kanal, (data[0] & 8) ? QStringLiteral("10.1.2.3") : QStringLiteral("server.example"), 20120);
    } catch (const std::exception &) {
    }
    return 0;
}
