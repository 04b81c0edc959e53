#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The platform part of the device user check: "OK" when a check exists; the
// check itself answers "OK", "CANCELED" or an error text.
struct RQVDevAuth_Plattform {
    std::function<QString()> Pruefen;
    std::function<QString(const QString &reason)> Authentifiziere;
};
// Replaces the platform part (tests); an empty one restores this platform's.
void QVDevAuth_SetPlattform(RQVDevAuth_Plattform plattform);

// The message box the check's failure is shown in (the box module's route):
// (title, text, buttons, default button, image) -> the pressed button.
using FQVDevAuth_Meldung = std::function<QString(const QString &titel, const QString &text,
                                                 const QString &options, int def_btn, const QString &bild)>;

// Whether a device check exists ("OK", else why not).
QString QVDevAuth_Pruefen();
// The whole check with status text and error box: "OK" or "USE_PASSWORD".
// Raises on the main thread, which must not wait for the user here.
QString QVDevAuth_Authentifiziere(const QString &reason, const FQVDevAuth_Meldung &meldung);

// The proof for a challenge: upper-case hexadecimal SHA-256 of prefix salt +
// challenge + suffix salt (the deployment settings "DevAuthSaltPrefix" and
// "DevAuthSaltSuffix"). Empty while either salt is not configured.
QString QVDevAuth_Beweis(const QString &challenge);

// The server function "FINGERAUTH": p0 the sub-function ("FunctionCheck",
// "DoAuth" with p1 the reason and p2 the challenge).
QString QVDevAuth_FingerAuth(const QString &name, const QStringList &params,
                             const FQVDevAuth_Meldung &meldung);
