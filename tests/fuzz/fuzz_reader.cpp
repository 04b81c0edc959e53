// Arbitrary server bytes through the reader (tcp_read) and its classification:
// alive pings, packet sizes, reconnect answers and the messages handed on.
//
// Input: the first byte picks the kind of transaction that reads (see kArten),
// the rest is what the server sends before it closes the connection. The bytes
// travel over a plain socket pair taken over by the transport, so every read,
// leftover and end of stream goes through the real socket code.
#include "QVFuzzKlient.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using T = CTCP_morvat_Send_Typ;
constexpr T kArten[] = {T::tstOCDaten, T::tstReconnect, T::tstPing, T::tstConnect};
// Larger inputs would fill the socket pair before the reader starts.
constexpr size_t kGroessteEingabe = 1 << 16;

QStringList g_verarbeitet;

RQVTCP_morvat_Konfig konfig()
{
    RQVTCP_morvat_Konfig k = qvFuzz_KlientKonfig();
    RQVTCP_morvat_Hooks h;
    h.process = [](CTCP_morvat_SendeVorgang &, const QString &msg) {
        (void)QVTCP_morvat_LogText(msg);
        g_verarbeitet.append(msg);
    };
    h.reconnectAntwort = QVTCP_morvat_ReconnectAntwort;
    k.hooks = h;
    return k;
}

CTCP_morvat_Client &client()
{
    static CTCP_morvat_Client *c = [] {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        QVMain_SetHooks(hooks);
        return new CTCP_morvat_Client(konfig());
    }();
    return *c;
}

// What the reader must hand on, in order: every complete, non-empty message that is
// neither an alive ping nor a packet size. A message without its end is never handed on.
QStringList erwartet(const QString &bytes)
{
    QStringList out;
    const QString paket = QStringLiteral("TCP_PAKET") + QVTCP_Feld;
    QStringList teile = bytes.split(QVTCP_Ende);
    teile.removeLast();
    for (const QString &m : teile)
        if (!m.isEmpty() && m != QLatin1String("*") && !m.startsWith(paket))
            out.append(m);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kGroessteEingabe)
        return 0;
    CTCP_morvat_Client &c = client();
    const T art = kArten[data[0] % std::size(kArten)];
    const char *server = reinterpret_cast<const char *>(data + 1);
    const size_t n = size - 1;

    qvFuzz_ServerBytes(c, server, n);

    // A reconnect answer may have set an identifier: every input starts from the same state.
    c.SetReconnect(QString());
    g_verarbeitet.clear();
    {
        CTCP_morvat_SendeVorgang v(c, QStringLiteral("X"), art);
        while (v.tcp_read()) {
        }
    }
    c.Transport().ClientTrennen();

    // A reconnect transaction ends at the first answer that is not one; the others read
    // to the end of the stream and must neither lose nor invent a message.
    if (art != T::tstReconnect) {
        const QStringList soll = erwartet(QString::fromLatin1(server, qsizetype(n)));
        if (g_verarbeitet != soll) {
            std::fprintf(stderr, "reader handed on %d messages, the stream holds %d\n",
                         int(g_verarbeitet.size()), int(soll.size()));
            std::abort();
        }
    }
    return 0;
}
