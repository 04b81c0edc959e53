/*
 * Starts OpenSSL behind a mutex-guarded flag and turns its queued errors into text; a failed start
 * is reported with those errors, leaves the flag false and ends in an exception.
 */
#include "UQV.OpenSSL.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>
#include <mutex>

namespace {
std::mutex g_initMutex;
bool g_initialisiert = false;

} // namespace

void _QVOpenSSL_Init()
{
    QVJUMP("_QVOpenSSL_Init");
    std::lock_guard lock(g_initMutex);
    if (g_initialisiert)
        return;
    std::signal(SIGPIPE, SIG_IGN);
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) == 1) {
        g_initialisiert = true;
        return;
    }
    QVFehlerbehandlung(QStringLiteral("_QVOpenSSL_Init"), QStringLiteral("OpenSSL-Init-Fehler"),
                       QStringLiteral("Fehler beim Laden der notwendigen Komponenten") + QChar(0x8A) +
                           QVOpenSSL_FehlerText(QString(QChar(0x8A))));
    throw EQVOpenSSL_Abort(QStringLiteral("OpenSSL-Init-Fehler"));
}

bool QVOpenSSL_IstInitialisiert()
{
    std::lock_guard lock(g_initMutex);
    return g_initialisiert;
}

QString QVOpenSSL_FehlerText(const QString &sep)
{
    QStringList lines;
    // ERR_get_error removes the oldest entry of the thread's queue and returns 0 once it is empty,
    // so a second call finds none of these errors.
    while (const unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof(buf));
        lines << QString::fromLatin1(buf);
    }
    return lines.join(sep);
}
