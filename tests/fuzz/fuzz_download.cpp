// Arbitrary server bytes through the reader with the download hook and the real
// dispatcher: FILESEND_START/_DATEN/_ENDE streams and the FILE_DOWNLOAD calls
// that move them into place. The bytes travel over a socket pair taken over by
// the transport. Aborts when anything outside the working folder changed, when
// a temporary download file outlives its transaction, or when a file larger than
// the download limit was written.
#include "QVFuzzKlient.h"
#include "QVFuzzSandbox.h"

#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Befehle.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.h"

#include <QDirIterator>

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kGroessteEingabe = 1 << 16;
constexpr int kGrenzeMB = 1;

RQVTCP_morvat_Konfig konfig()
{
    RQVTCP_morvat_Konfig k = qvFuzz_KlientKonfig();
    k.transport.deployment->maxDownloadMB = kGrenzeMB;
    RQVTCP_morvat_Hooks h;
    QVTCP_morvat_SessionHooks(h);
    h.pingTimer = nullptr;
    h.tryReconnect = nullptr;
    // Acknowledgements end the stream as the dispatcher does, without its pause.
    const auto dispatcher = h.process;
    h.process = [dispatcher](CTCP_morvat_SendeVorgang &v, const QString &msg) {
        if (msg.startsWith(QStringLiteral("Ign") + QVTCP_Feld) ||
            msg.startsWith(QStringLiteral("*") + QVTCP_Feld))
            v.stream_reset();
        else
            dispatcher(v, msg);
    };
    k.hooks = h;
    return k;
}

struct Umgebung {
    QVFuzzSandbox sandbox;
    CTCP_morvat_Client *c = nullptr;
    Umgebung()
    {
        QVFunctions_Reset();
        QVFunctions_RegisterFileSystem();
        QVTCP_morvat_BefehleRegistrieren();
        RQVTCP_Befehl_Zeiten zeiten;
        zeiten.downloadVerschiebenMs = 0;
        QVTCP_Befehl_SetZeiten(zeiten);
        c = new CTCP_morvat_Client(konfig());
    }
};

void pruefeOrdner(const QString &home)
{
    const qint64 grenze = qint64(kGrenzeMB) * 1024 * 1024;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(QVTCP_DownloadTempPrefix)) {
            std::fprintf(stderr, "temporary download file left: %s\n", qPrintable(it.filePath()));
            std::abort();
        }
        if (it.fileInfo().size() > grenze) {
            std::fprintf(stderr, "file above the download limit: %s\n", qPrintable(it.filePath()));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kGroessteEingabe)
        return 0;
    static Umgebung u;
    CTCP_morvat_Client &c = *u.c;

    qvFuzz_ServerBytes(c, reinterpret_cast<const char *>(data), size);
    {
        CTCP_morvat_SendeVorgang v(c, QStringLiteral("X"), CTCP_morvat_Send_Typ::tstOCDaten);
        while (v.tcp_read()) {
        }
    }
    c.Transport().ClientTrennen();
    u.sandbox.pruefen();
    pruefeOrdner(u.sandbox.home);
    return 0;
}
