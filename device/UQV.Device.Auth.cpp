/*
 * Runs the device user check and turns its outcome into an answer for the server. Requests enter
 * at QVDevAuth_FingerAuth; its DoAuth branch runs the platform's check and, after an OK, hashes
 * the challenge between two configured salts. A check that does not succeed ends as USE_PASSWORD,
 * while a missing parameter or a call on the main thread raises. The platform functions sit in one
 * mutex-guarded global.
 */
#include "UQV.Device.Auth.h"

#include "QVException.h"
#include "UQV.Crypt.Hash.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Device.Auth.Default.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.FileExt.Ini.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QScopeGuard>

#include <mutex>

namespace {

const QString kOK = QStringLiteral("OK");
const QString kUsePassword = QStringLiteral("USE_PASSWORD");

std::mutex g_lock;
RQVDevAuth_Plattform g_plattform;

// Returns a copy, so the lock is already released when a check waits for the user. Empty members
// are filled separately: with only Pruefen set, Authentifiziere is still the default.
RQVDevAuth_Plattform plattform()
{
    std::lock_guard g(g_lock);
    RQVDevAuth_Plattform p = g_plattform;
    if (!p.Pruefen)
        p.Pruefen = QVDevAuth_Default_Pruefen;
    if (!p.Authentifiziere)
        p.Authentifiziere = QVDevAuth_Default_Authentifiziere;
    return p;
}

// The salts are the deployment's: built into the source, they would let anyone
// who reads it compute a proof without any device check.
QString salz(const char *key)
{
    return IniFileRead(QStringLiteral("morvat"), QStringLiteral("Deployment"), QString::fromLatin1(key),
                       QString(), TQVFile_Ini_Type::tqvf_ini_Auto);
}

// The reference points into params, so the list must outlive it.
const QString &param(const QStringList &params, int index)
{
    if (index >= params.size())
        throw EQV_Exception(QStringLiteral("Parameter %1 fehlt (Anzahl: %2)").arg(index).arg(params.size()));
    return params[index];
}

} // namespace

void QVDevAuth_SetPlattform(RQVDevAuth_Plattform p)
{
    std::lock_guard g(g_lock);
    g_plattform = std::move(p);
}

QString QVDevAuth_Pruefen()
{
    return plattform().Pruefen();
}

QString QVDevAuth_Authentifiziere(const QString &reason, const FQVDevAuth_Meldung &meldung)
{
    QVJUMP("QVDevAuth_Authentifiziere");
    if (QVTask_IsMainThread())
        throw EQV_Exception(
            QStringLiteral("QVDevAuth_Authentifiziere darf nicht im Hauptthread ausgeführt werden!"));
    QVMain_SetStatusZusatz(QVSprache_Text(QStringLiteral("STARTING"), QStringLiteral("DEVAUTH")));
    // Resets the status on every exit, exceptions included.
    const auto zusatzWeg = qScopeGuard([] { QVMain_SetStatusZusatz(QStringLiteral("*")); });
    // One snapshot serves both calls, so a concurrent QVDevAuth_SetPlattform cannot mix two
    // platforms.
    const RQVDevAuth_Plattform p = plattform();
    QString r = p.Pruefen();
    if (r == kOK)
        r = p.Authentifiziere(reason);
    if (r != kOK) {
        // A cancel goes to the password without a box; other texts, such as the default's
        // <Error:nv_fuer_os>, are shown first.
        if (r != QLatin1String("CANCELED")) {
            if (!meldung)
                throw EQV_Exception(QStringLiteral("Meldungsfenster nicht verfügbar"));
            meldung(QStringLiteral("<Error:no_success#devauth>"), r, kOK, 0, QString());
        }
        r = kUsePassword;
    }
    return r;
}

QString QVDevAuth_Beweis(const QString &challenge)
{
    const QString prefix = salz("DevAuthSaltPrefix");
    const QString suffix = salz("DevAuthSaltSuffix");
    if (prefix.isEmpty() || suffix.isEmpty())
        return {};
    return QU_StrToHex(QVHash_Text(QStringLiteral("SHA256"), prefix + challenge + suffix));
}

QString QVDevAuth_FingerAuth(const QString &, const QStringList &params, const FQVDevAuth_Meldung &meldung)
{
    QVJUMP("QVDevAuth_FingerAuth");
    // An empty list gives an empty name here and ends in the last return instead of raising.
    const QString funktion = params.value(0);
    if (funktion == QLatin1String("FunctionCheck"))
        return QVDevAuth_Pruefen();
    if (funktion == QLatin1String("DoAuth")) {
        // Both parameters are fetched first, so a missing challenge raises before the user is
        // asked.
        const QString &reason = param(params, 1);
        const QString &challenge = param(params, 2);
        if (QVDevAuth_Authentifiziere(reason, meldung) != kOK)
            return kUsePassword;
        // Without the deployment's salts no proof the server could accept exists.
        const QString beweis = QVDevAuth_Beweis(challenge);
        return beweis.isEmpty() ? kUsePassword : beweis;
    }
    return QStringLiteral("Funktion '") + funktion + QStringLiteral("' nicht definiert!");
}
