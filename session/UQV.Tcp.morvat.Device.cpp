/*
 * Joins two device functions to the function registry: a position request goes to the location
 * module with a check whether the session still lives, and a finger authentication gets a callback
 * that shows its message box. QVFunctions_RegisterDevice has to run before a server call can reach
 * either.
 */
#include "UQV.Tcp.morvat.Device.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Device.Auth.h"
#include "UQV.Device.Location.h"

QString QVTCP_morvat_Befehl_Location(IQVTCP_ProcessKontext &v, const QString &, const QStringList &params)
{
    QVJUMP("CTCP_morvat_Client.Befehl_Location");
    const QString p0 = params.value(0);
    QString antwort;
    if (p0 == QLatin1String("GET_LOCATION"))
        antwort = QVLoc_GetCurrentLocation([&v] { return v.GenerationLebt(); });
    // An unknown p0 leaves the answer empty: "X" is answered with the error mark, character 3 and
    // "Location-Funktion 'X' unbekannt.", and the same text goes to the error handler.
    if (antwort.isEmpty()) {
        const QString text = QStringLiteral("Location-Funktion '") + p0 + QStringLiteral("' unbekannt.");
        antwort = QVFunc_Fehler + QChar(3) + text;
        QVFehlerbehandlung(QStringLiteral("CTCP_morvat_Client.Befehl_Location"), QString(), text);
    }
    return antwort;
}

void QVFunctions_RegisterDevice()
{
    QVFunc_SetBefehl(TQVFunc_Befehl::Location, QVTCP_morvat_Befehl_Location);
    QVFunc_SetFingerAuth([](const QString &name, const QStringList &params) {
        // The box module starts after the registry is filled: its route is looked up per call.
        return QVDevAuth_FingerAuth(name, params,
                                    [](const QString &titel, const QString &text, const QString &options,
                                       int def_btn, const QString &bild) {
                                        // Without a box module the exception ends the
                                        // authentication.
                                        const auto meldung = QVFunc_Boxen().Meldung;
                                        if (!meldung)
                                            throw EQVFunc_NichtVerfuegbar(QStringLiteral(
                                                "Funktion im Client nicht verfügbar: MELDUNG"));
                                        return meldung(titel, text, options, def_btn, bild);
                                    });
    });
}
