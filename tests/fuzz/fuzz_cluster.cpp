// Cluster-selection replies through their evaluation: whatever the server sends,
// the result is one of the selection's answers, and an assignment names an entry
// of the server table.
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.Client.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

CTCP_Client &client()
{
    // Built on the first input and kept for the whole run, since the configuration is the same for
    // each reply.
    static CTCP_Client *c = [] {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        QVMain_SetHooks(hooks);
        RQVTCP_Konfig k;
        RQVTCP_Deployment dep;
        const QString lo = QStringLiteral("127.0.0.1");
        dep.defaultHost = lo;
        dep.primaer = {lo, QStringLiteral("127.0.0.2")};
        dep.cluster = {QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4"), QStringLiteral("127.0.0.5"),
                       QStringLiteral("127.0.0.6")};
        dep.fixedAddress = lo;
        k.deployment = dep;
        // Reading gives back the caller's default and writing reports failure, so no stored
        // setting can influence a result.
        k.dienste.iniLesen = [](const QString &, const QString &, const QString &, const QString &def, int) {
            return def;
        };
        k.dienste.iniSchreiben = [](const QString &, const QString &, const QString &, const QString &, int) {
            return false;
        };
        return new CTCP_Client(QStringLiteral("morvat"), {1, 2, 3, 4, 5, 6, 7}, k);
    }();
    return *c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CTCP_Client &c = client();
    // The client is shared between inputs, so this comes before each evaluation.
    c.ConnProtokollReset();
    // Nothing is caught here: a reply that makes the evaluation throw counts as a failure.
    const QString r = c.ClusterAntwortAuswerten(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (r == QLatin1String("TRYCLUSTER") || r == QLatin1String("OK")) {
        // Both accepted answers must leave the index between -1 and 7 and at most 8 addresses in
        // the list.
        if (c.ConnCluster() < -1 || c.ConnCluster() > 7 || c.ConnIPs().size() > 8)
            std::abort();
    } else if (r != QLatin1String("Unerwartete Antwort auf ClusterSelect-Anfrage erhalten!")) {
        // The error text is compared in full, so rewording it in the client also requires a change
        // here.
        std::abort();
    }
    return 0;
}
