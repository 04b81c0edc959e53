#include "UQV.Tcp.morvat.Befehle.h"

#include "UQV.Crypt.Base64.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.FileCtrl.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Clipboard.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QThread>

namespace {

const QString kOk = QStringLiteral("OK");

QString fehler(const QString &text)
{
    return QVFunc_Fehler + QVTCP_SubFeld + text;
}

QString inAnfuehrung(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

CFileCtrl &fileCtrl(const QString &name)
{
    CFileCtrl *c = QVFileCtrl_Instance();
    if (!c)
        throw EQVFunc_NichtVerfuegbar(QStringLiteral("Funktion im Client nicht verfügbar: ") + name);
    return *c;
}

// Waits ms unless the session or the program ends first; answers whether the whole time passed.
bool warte(IQVTCP_ProcessKontext &v, int ms)
{
    constexpr int kSchritt = 10;
    for (int gewartet = 0; gewartet < ms; gewartet += kSchritt) {
        if (QVMain_IsTerminating() || !v.GenerationLebt())
            return false;
        QThread::msleep(ulong(qMin(kSchritt, ms - gewartet)));
    }
    return !QVMain_IsTerminating() && v.GenerationLebt();
}

} // namespace

QString QVTCP_Befehl_ClipBoard(const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_ClipBoard");
    const QString &aktion = QVFunc_Param(p, 0);
    if (aktion == QLatin1String("READ")) {
        QString text;
        const QString status = QVClipBoard_Read(text);
        if (status != kOk)
            return fehler(status);
        const QString antwort = QVBase64_Encode(text);
        return antwort.isEmpty() ? QStringLiteral("<leer>") : antwort;
    }
    if (aktion == QLatin1String("WRITE")) {
        // A damaged text raises before the clipboard is touched.
        const QString text = QU_BytesToStr(QVBase64_DecodeStrict(QVFunc_Param(p, 1)));
        const QString status = QVClipBoard_Write(text);
        QThread::msleep(ulong(QVTCP_Befehl_Zeiten().clipboardNachSchreibenMs));
        return status == kOk ? status : fehler(status);
    }
    return QStringLiteral("ClipBoard-Funktion ") + inAnfuehrung(aktion) + QStringLiteral(" unbekannt.");
}

QString QVTCP_Befehl_Ordner_Pruefen(const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_Ordner_Pruefen");
    QString ordner = QVFunc_Param(p, 0);
    const QString &optionen = QVFunc_Param(p, 1);
    QVJumpH_Info(QStringLiteral("Ordner: ") + ordner);
    return QVFile_OrdnerPruefen(ordner, optionen.contains(QLatin1String("AUTOANLAGE;")),
                                optionen.contains(QLatin1String("PRUEFE_WRITE_PERM;")),
                                TQVFile_Pfadart::Server);
}

QString QVTCP_Befehl_Ordner_Inhalt(const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_Ordner_Inhalt");
    const QString &ordner = QVFunc_Param(p, 0);
    const QString &optionen = QVFunc_Param(p, 1);
    double status = 0;
    if (optionen.contains(QLatin1String("STATUS;")))
        status = QU_Zeitmessung(3);
    if (optionen.contains(QLatin1String("STATUS_IMMER;")))
        status = -1;
    try {
        QStringList liste;
        const QString r = QVFile_OrdnerInhalt(liste, ordner, optionen.contains(QLatin1String("REKURSIV;")),
                                              optionen.contains(QLatin1String("FILEINFO;")), status,
                                              TQVFile_Pfadart::Server);
        if (r != kOk)
            throw EQV_Exception(r);
        if (liste.isEmpty())
            return QStringLiteral("*EMPTY*");
        QString antwort;
        for (const QString &zeile : std::as_const(liste))
            antwort += zeile + QV_LIST_LB;
        return antwort;
    } catch (const std::exception &e) {
        QVLogException(QString(), QStringLiteral("CFileCtrl.Ordner_Inhalt"), e, false);
        return QStringLiteral("FEHLER:") + QV_LF_SERVER + QU_OhneRahmenzeichen(QVDebug_ExceptionMessage(e));
    }
}

QString QVTCP_Befehl_Ordner_Loeschen(const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_Ordner_Loeschen");
    const QString &ordner = QVFunc_Param(p, 0);
    const QString &optionen = QVFunc_Param(p, 1);
    QVJumpH_Info(QStringLiteral("Ordner: ") + ordner);
    return QVFile_OrdnerLoeschen(ordner, !optionen.contains(QLatin1String("ORDNER_BEHALTEN;")),
                                 optionen.contains(QLatin1String("REKURSIV;")), 0, TQVFile_Pfadart::Server);
}

QString QVTCP_Befehl_File_Auswahl(const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_File_Auswahl");
    const QString &art = QVFunc_Param(p, 0);
    const QString &titel = QVFunc_Param(p, 1);
    const QString &endung = QVFunc_Param(p, 2);
    CFileCtrl &ctrl = fileCtrl(QStringLiteral("FILE_CHOOSE"));
    QVFunc_OCResetQueue();
    CFileCtrl_ChooseFileType typ = fcft_Read;
    if (art == QLatin1String("WRITE"))
        typ = fcft_write;
    else if (art == QLatin1String("DIRECTORY"))
        typ = fcft_dir;
    const QString r = QU_OhneRahmenzeichen(ctrl.Datei_Auswahl(typ, titel, endung));
    return r.isEmpty() ? QStringLiteral("!ABBRUCH!") : r;
}

QString QVTCP_Befehl_File_Open(const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_File_Open");
    const QString &datei = QVFunc_Param(p, 0);
    CFileCtrl &ctrl = fileCtrl(QStringLiteral("FILE_OPEN"));
    QVFunc_OCResetQueue();
    const QString r = QU_OhneRahmenzeichen(ctrl.Datei_Oeffnen(datei));
    if (QVMain_IsTerminating())
        return fehler(QStringLiteral("Session wird beendet!"));
    if (r == kOk)
        return r;
    QVFunc_Meldung(QStringLiteral("Öffnen der Datei ") + inAnfuehrung(QVTCP_DateiNameVon(datei)) +
                       QStringLiteral(" fehlgeschlagen!"),
                   r, QStringLiteral("OK"), 0);
    return fehler(r);
}

QString QVTCP_Befehl_Debug(const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_Debug");
    const QString &aktion = QVFunc_Param(p, 0);
    CQVDebug *dbg = QVDebug_Instance();
    if (!dbg)
        throw EQVFunc_NichtVerfuegbar(QStringLiteral("Funktion im Client nicht verfügbar: DEBUG"));
    if (aktion == QLatin1String("START")) {
        const QString &datei = QVFunc_Param(p, 1);
        const QString &kategorien = QVFunc_Param(p, 2);
        dbg->OptionsReset();
        for (const QString &k : QU_TextToList(kategorien))
            dbg->Option_Set(k, true);
        dbg->Debug_Start(datei);
        return kOk;
    }
    if (aktion == QLatin1String("LOESCHEN")) {
        // The log being written is the client's own file: the deletion passes it by.
        QVFile_OrdnerLoeschen(QStringLiteral("*Debug*"), false, true, 0);
        return kOk;
    }
    if (aktion == QLatin1String("ENDE")) {
        const QString datei = QVDebug_AktiveDatei(dbg);
        if (datei.isEmpty())
            return QStringLiteral("FEHLER:Debug-Modus ist nicht aktiv.");
        dbg->Debug_Ende();
        return QU_OhneRahmenzeichen(datei);
    }
    const QString text =
        QStringLiteral("Debug-Aktion ") + inAnfuehrung(aktion) + QStringLiteral(" unbekannt.");
    QVFehlerbehandlung(QStringLiteral("CTCP_morvat_Client.Befehl_Debug"), QString(), text);
    return fehler(text);
}

QString QVTCP_Befehl_Testfunktionen(IQVTCP_ProcessKontext &v, const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_Testfunktionen");
    const QString &test = QVFunc_Param(p, 0);
    if (test == QLatin1String("GetConnProt")) {
        const QString prot = QU_OhneRahmenzeichen(v.ConnProt());
        return prot.isEmpty() ? QStringLiteral("<EMPTY>") : prot;
    }
    const QString unbekannt =
        fehler(QStringLiteral("Testfunktion ") + inAnfuehrung(test) + QStringLiteral(" unbekannt."));
    if (test == QLatin1String("ABSTURZ")) {
        QVFehlerbehandlung(QStringLiteral("CTCP_morvat_Client.Befehl_Testfunktionen"),
                           QStringLiteral("Test-Absturz"),
                           QStringLiteral("Dies ist ein gewünschter manueller Test-Absturz auf dem Client."));
        return unbekannt;
    }
    if (test == QLatin1String("RECONNECT")) {
        if (!v.GetTryReconnect())
            return QStringLiteral("Reconnect wurde nicht aktiviert!");
        QVMain_SetStatus(
            QStringLiteral("Reconnectversuch in 3 Sekunden... Reconnect sollte direkt erkannt werden"));
        // The answer goes out after the reconnect, as the resend of this exchange.
        if (warte(v, QVTCP_Befehl_Zeiten().testReconnectMs))
            v.Disconnect();
        return QStringLiteral("ERFOLG");
    }
    if (test == QLatin1String("SENDRCVPINGPONG")) {
        const int schritt = QVTCP_Befehl_Zeiten().testPingPongSchrittMs;
        for (int i = 1; i <= 300; ++i) {
            if (!warte(v, schritt))
                break;
            QVMain_SetStatus(QStringLiteral("Funktionsdaten werden gleich zurückgemeldet... ") +
                             QString::number(i) + QStringLiteral(" /300"));
        }
        return QStringLiteral("DatenFürFunktion nach 3 Sekunden:)");
    }
    return unbekannt;
}

void QVTCP_morvat_BefehleRegistrieren()
{
    using B = TQVFunc_Befehl;
    const auto nurParameter = [](QString (*f)(const QStringList &)) -> FQVFunc_Befehl {
        return [f](IQVTCP_ProcessKontext &, const QString &, const QStringList &p) { return f(p); };
    };
    QVFunc_SetBefehl(B::ClipBoard, nurParameter(QVTCP_Befehl_ClipBoard));
    QVFunc_SetBefehl(B::PruefResources,
                     [](IQVTCP_ProcessKontext &, const QString &name, const QStringList &p) {
                         return fileCtrl(name).Pruefe_Resources(p);
                     });
    QVFunc_SetBefehl(B::OrdnerPruefen, nurParameter(QVTCP_Befehl_Ordner_Pruefen));
    QVFunc_SetBefehl(B::OrdnerInhalt, nurParameter(QVTCP_Befehl_Ordner_Inhalt));
    QVFunc_SetBefehl(B::OrdnerLoeschen, nurParameter(QVTCP_Befehl_Ordner_Loeschen));
    QVFunc_SetBefehl(B::FileUpload, [](IQVTCP_ProcessKontext &v, const QString &, const QStringList &p) {
        return QVTCP_Befehl_File_Upload(v, QVFunc_Param(p, 0));
    });
    QVFunc_SetBefehl(B::FileDownload, [](IQVTCP_ProcessKontext &v, const QString &, const QStringList &p) {
        return QVTCP_Befehl_File_Download(v, p);
    });
    QVFunc_SetBefehl(B::FileAuswahl, nurParameter(QVTCP_Befehl_File_Auswahl));
    QVFunc_SetBefehl(B::FileOpen, nurParameter(QVTCP_Befehl_File_Open));
    QVFunc_SetBefehl(B::Debug, nurParameter(QVTCP_Befehl_Debug));
    QVFunc_SetBefehl(B::Testfunktionen, [](IQVTCP_ProcessKontext &v, const QString &, const QStringList &p) {
        return QVTCP_Befehl_Testfunktionen(v, p);
    });
}
