/*
 * Carries out the server's calls that change or read settings of the running client or drive its
 * notifications. QVTCP_morvat_SettingsAnbinden puts one handler per function into the dispatcher's
 * table; from then on a call arrives as a parameter list whose entry 0 picks the branch, and the
 * handler's return value is the answer text. A refused call is answered through fehler(), while a
 * service that does not exist yet ends the call with an exception from vorhanden(). Time-outs and
 * reconnect identifiers go through the transaction's context, the rest to process-wide services.
 * The only state kept here is the replaceable clock.
 */
#include "UQV.Tcp.morvat.Settings.h"

#include "UQV.Database.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.DeviceInfo.h"
#include "UQV.FileCtrl.h"
#include "UQV.Firebase.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Notification.h"
#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.PingTimer.h"

#include <mutex>

namespace {

const QString kOrigSet = QStringLiteral("CTCP_morvat_Client.tcp_Set_Settings");
const QString kOrigGet = QStringLiteral("CTCP_morvat_Client.tcp_Get_Settings");

// Guards g_uhr, which may be replaced on one thread while a handler reads it on another.
std::mutex g_uhrLock;
std::function<QDateTime()> g_uhr;

QDateTime jetzt()
{
    // The clock is copied under the lock and called after it is released: a clock that itself set
    // a new one would otherwise block on the mutex, which is not recursive.
    std::function<QDateTime()> uhr;
    {
        std::lock_guard g(g_uhrLock);
        uhr = g_uhr;
    }
    return uhr ? uhr() : QDateTime::currentDateTime();
}

QString fehler(const QString &text)
{
    // The character with code 3 separates the error mark from the text.
    return QVFunc_Fehler + QChar(3) + text;
}

QString inQuotes(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// A service the start-up sequence has not created (yet): the call fails, the
// answer stays "!FEHLER!".
template <typename T> T &vorhanden(T *dienst, const char *was)
{
    if (!dienst)
        throw EQVFunc_NichtVerfuegbar(QStringLiteral("Funktion im Client nicht verfügbar: ") +
                                      QLatin1String(was));
    return *dienst;
}

// Returns shared ownership, so that the timer outlives the call made on it even if the client
// gives it up meanwhile. The check is there only for its exception; callers need not test for
// null.
std::shared_ptr<CTCP_morvat_PingTimer> pingTimer(IQVTCP_ProcessKontext &v)
{
    auto t = v.PingTimer();
    vorhanden(t.get(), "Poll-Timer");
    return t;
}

CDatenbank &systemDb()
{
    return vorhanden(QVDatenbank_SystemSettings(), "DBSystemSettings");
}

CFileCtrl &fileCtrl()
{
    return vorhanden(QVFileCtrl_Instance(), "FileCtrl");
}

// Integer values that are not numbers count as 0.
int zahlOderNull(const QString &text)
{
    // " 30 " gives 30; "30s", an empty text and a number beyond the range of int give 0.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Leading and trailing blanks and control characters go, as the records are
// padded with blanks.
QString beschnitten(const QString &text)
{
    // For two blanks, "AB" and two blanks, a stops at 2 and e at 4, so mid(2, 2) returns "AB". In
    // a text of blanks only, a runs up to e, the second loop does nothing and the result is empty.
    qsizetype a = 0;
    qsizetype e = text.size();
    while (a < e && text[a] <= QLatin1Char(' '))
        ++a;
    while (e > a && text[e - 1] <= QLatin1Char(' '))
        --e;
    return text.mid(a, e - a);
}

// The unknown key is reported on the client as well as answered to the server, both with the same
// text.
QString unbekannt(const char *origin, const QString &key)
{
    const QString text = QStringLiteral("Einstellung ") + inQuotes(key) + QStringLiteral(" unbekannt.");
    QVFehlerbehandlung(QLatin1String(origin), QString(), text);
    return fehler(text);
}

bool istBereinigung(const QString &key)
{
    return key == QLatin1String("BEREINIGEN") || key == QLatin1String("DEINSTALL") ||
           key == QLatin1String("UPDATE") || key == QLatin1String("AUTOUPDATE");
}

// The environment texts shown by the main form, with their log lines.
struct Umgebungstext {
    const char *key;
    void (*setzen)(const QString &);
    const char *log;
};
// A new text needs only a row here, as Set_Settings searches the table by exact key. The value is
// logged in full, so a key with a secret value does not belong in it.
const Umgebungstext kUmgebung[] = {
    {"QV_TESTUMGEBUNG", QVMain_SetTestumgebung, "-- Test-Umgebung: "},
    {"QV_TESTMANDANT", QVMain_SetTestMandant, "-- Test-Mandant: "},
    {"QV_UMGEBUNGSINFO", QVMain_SetUmgebungsInfo, "-- Umgebunginfo: "},
    {"SERVER_VERTPRG", QVMain_SetVertProg, "-- Server-Verteilerprog: "},
};

QString dbSystemSetzen(const QStringList &p)
{
    const QString &key = QVFunc_Param(p, 1);
    const QString &wert = QVFunc_Param(p, 2);
    // Fetched before the device ID is set: without a database the call throws and leaves the ID as
    // it was.
    CDatenbank &db = systemDb();
    // A prefix match: keys that continue after DEVICE_ID set the ID too.
    if (key.startsWith(QLatin1String("DEVICE_ID")))
        QVMain_SetDeviceID(wert);
    const CDatenbank_Ergebnis r = db.Schreiben(key, wert);
    // The value is a device identifier or a server secret: the log names the key only.
    QVDebug_Log(QString(), kOrigSet,
                key + QStringLiteral(" -> ") + (r.ok ? QStringLiteral("gespeichert") : r.fehler));
    if (r.ok)
        return QVFunc_OK;
    return fehler(QStringLiteral("Wert zur Systemeinstellung ") + inQuotes(key) +
                  QStringLiteral(" konnte nicht gespeichert werden!"));
}

QString dbSystemLesen(const QStringList &p)
{
    const QString &key = QVFunc_Param(p, 1);
    const CDatenbank_Ergebnis r = systemDb().Lesen(key);
    // A failed read and a record of nothing but padding both count as no value.
    QString wert = r.ok ? beschnitten(r.datensatz) : QString();
    if (key.startsWith(QLatin1String("DEVICE_ID"))) {
        // A missing device ID is no error: the marker becomes the client's ID and the answer
        // alike, so the error branch below is reached only for other keys.
        if (wert.isEmpty())
            wert = QStringLiteral("!NEUE_ID!");
        QVMain_SetDeviceID(wert);
    }
    QString antwort = wert;
    if (wert.isEmpty()) {
        antwort = fehler(QStringLiteral("Keine Daten zur Systemeinstellung ") + inQuotes(key) +
                         QStringLiteral(" vorhanden!"));
        if (!r.fehler.isEmpty())
            antwort += QStringLiteral(" DB-Fehler:") + r.fehler;
    }
    // Error answers are logged in full, a value that was found never is.
    QVDebug_Log(QString(), kOrigGet,
                key + QStringLiteral(" = ") +
                    (wert.isEmpty() ? antwort : QStringLiteral("(Wert nicht protokolliert)")));
    return antwort;
}

QString lokaleZeit()
{
    // The clock is read once, so that time stamp and offset belong together even at a
    // daylight-saving change. The division cuts towards zero: 7200 seconds give 2, 19800 (5:30
    // hours) give 5 and -12600 give -3.
    const QDateTime t = jetzt();
    // Whole hours, negative west of Greenwich: the server's format has no minutes.
    return QU_Zeitstempel(true, true, true, t) + QLatin1Char('_') + QString::number(t.offsetFromUtc() / 3600);
}

} // namespace

QString QVTCP_morvat_Befehl_Set_Settings(IQVTCP_ProcessKontext &v, const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_Set_Settings");
    const QString &key = QVFunc_Param(p, 0);
    if (istBereinigung(key)) {
        const QString r = fileCtrl().SET_DEINSTALL_BEREINIGEN(key);
        // Whatever is not the plain OK is taken as the error text and gets the error mark.
        return r == QVFunc_OK ? r : fehler(r);
    }
    if (key == QLatin1String("QV_SESSION_TIMEOUT")) {
        pingTimer(v)->SetTimeout(zahlOderNull(QVFunc_Param(p, 1)));
        return QVFunc_OK;
    }
    if (key == QLatin1String("SERVER_WAIT_TIMEOUT")) {
        pingTimer(v)->SetServerTimeout(zahlOderNull(QVFunc_Param(p, 1)));
        return QVFunc_OK;
    }
    if (key == QLatin1String("QV_SESSION_ID")) {
        QVMain_SetSessionID(QVFunc_Param(p, 1));
        // Only the label is logged; the identifier itself stays out of the log.
        QVDebug_Log(QString(), kOrigSet, QStringLiteral("Session_ID: "));
        return QVFunc_OK;
    }
    if (key == QLatin1String("QVCTRL_TextRKAutoExport")) {
        QVCtrl_RKExportDefault_Set(QVFunc_Param(p, 1) == QLatin1String("J"));
        return QVFunc_OK;
    }
    if (key == QLatin1String("QV_SPRACHE")) {
        QVSprache_Laden(QVFunc_Param(p, 1));
        // Logs the language in force after loading, which shows whether the requested one was
        // taken.
        QVDebug_Log(QString(), kOrigSet, QStringLiteral("Sprache: ") + QVSprache_Aktuell());
        return QVFunc_OK;
    }
    for (const Umgebungstext &u : kUmgebung) {
        if (key == QLatin1String(u.key)) {
            const QString &wert = QVFunc_Param(p, 1);
            u.setzen(wert);
            QVDebug_Log(QString(), kOrigSet, QLatin1String(u.log) + wert + QStringLiteral(" --"));
            return QVFunc_OK;
        }
    }
    if (key == QLatin1String("FID")) {
        const QString &fid = QVFunc_Param(p, 1);
        // Fetched outside the try block, so that a missing service reaches the dispatcher as an
        // exception and is not answered as a bad FID.
        CFileCtrl &fc = fileCtrl();
        // Anything but one plain name is refused before a folder is touched.
        try {
            fc.SetFID(fid);
        } catch (const EQV_Exception &e) {
            return fehler(QVDebug_ExceptionMessage(e));
        }
        return QVFunc_OK;
    }
    if (key == QLatin1String("LOGIN")) {
        QVMain_SetLogin(QVFunc_Param(p, 1));
        return QVFunc_OK;
    }
    if (key == QLatin1String("TCP_RECONNECT")) {
        const QString &art = QVFunc_Param(p, 1);
        // The empty identifier is what switches reconnecting off, so AKTIV with an empty parameter
        // 3 does the same. The context passes on the transaction's session generation, and a call
        // that outlasts its session changes nothing in the next.
        if (art == QLatin1String("INAKTIV"))
            v.SetReconnect(QString());
        else if (art == QLatin1String("AKTIV"))
            v.SetReconnect(QVFunc_Param(p, 3));
        return QVFunc_OK;
    }
    if (key == QLatin1String("DB_SYSTEM"))
        return dbSystemSetzen(p);
    return unbekannt("CTCP_morvat_Client.Befehl_Set_Settings", key);
}

QString QVTCP_morvat_Befehl_Get_Settings(IQVTCP_ProcessKontext &v, const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_Get_Settings");
    const QString &key = QVFunc_Param(p, 0);
    QVJumpH_Info(QStringLiteral("Setting:") + key);
    if (key == QLatin1String("AutoLogin"))
        return QVFirebase_AutoLogin();
    if (key == QLatin1String("FirebaseToken")) {
        // The marker lets the server tell a missing token from an empty answer.
        const QString token = QVFirebaseToken();
        return token.isEmpty() ? QStringLiteral("<NO_TOKEN>") : token;
    }
    if (key == QLatin1String("LOCAL_TIME"))
        return lokaleZeit();
    if (key == QLatin1String("DEVICE_INFOS"))
        return vorhanden(QVDeviceInfo_Instance(), "DeviceInfo").Text();
    if (key == QLatin1String("DB_SYSTEM"))
        return dbSystemLesen(p);
    if (key == QLatin1String("RESIZE_INFOS")) {
        // Held in a variable so that both calls reach the same timer, even if the client lets go
        // of it between them.
        const auto t = pingTimer(v);
        t->SendResize(false);
        return t->GetResizeInfos();
    }
    return unbekannt("CTCP_morvat_Client.Befehl_Get_Settings", key);
}

QString QVTCP_morvat_Befehl_Notification(IQVTCP_ProcessKontext &, const QStringList &p)
{
    QVJUMP("CTCP_morvat_Client.Befehl_Notification");
    const QString &art = QVFunc_Param(p, 0);
    if (art == QLatin1String("PUSH")) {
        QVNotification_Push(QVFunc_Param(p, 1));
        return QVFunc_OK;
    }
    if (art == QLatin1String("SET_SERVICE")) {
        QVNotification_SetService(QVFunc_Param(p, 1), QVFunc_Param(p, 2));
        return QVFunc_OK;
    }
    return QStringLiteral("Funktion ") + inQuotes(art) + QStringLiteral(" unbekannt.");
}

void QVTCP_morvat_SettingsAnbinden()
{
    // Adapts a handler with two parameters to the dispatcher's three by dropping the middle
    // string. The handler is captured by value, as the route is used long after this function has
    // returned.
    const auto route = [](auto befehl) {
        return [befehl](IQVTCP_ProcessKontext &v, const QString &, const QStringList &p) {
            return befehl(v, p);
        };
    };
    QVFunc_SetBefehl(TQVFunc_Befehl::SetSettings, route(QVTCP_morvat_Befehl_Set_Settings));
    QVFunc_SetBefehl(TQVFunc_Befehl::GetSettings, route(QVTCP_morvat_Befehl_Get_Settings));
    QVFunc_SetBefehl(TQVFunc_Befehl::Notification, route(QVTCP_morvat_Befehl_Notification));
}

void QVTCP_morvat_SetSettingsUhr(std::function<QDateTime()> uhr)
{
    // A LOCAL_TIME call that has already copied the old clock finishes with it; the next one uses
    // the new clock.
    std::lock_guard g(g_uhrLock);
    g_uhr = std::move(uhr);
}
