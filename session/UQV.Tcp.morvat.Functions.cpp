/*
 * Turns one message of the server into an action and an answer. QVFunctions_TcpProcess gives
 * acknowledgements a short pause and a clean-up, and routes a FUNK call by its name through two
 * sets of rows and, last, the registry. Handlers sit in one registry behind a mutex and are copied
 * out before they are called, so none runs under the lock. The answer starts as the error mark,
 * which a row replaces; an exception leaves it standing and is logged.
 */
#include "UQV.Tcp.morvat.Functions.h"

#include "UQV.Tcp.morvat.h"

#include "UQV.Bluetooth.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Compression.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// Stands between the fields of a message; protokolliereFehler cuts at its second occurrence to
// keep parameters out of the log.
const QChar kFeld = QChar(2);
const QString kOrigin = QStringLiteral("CTCP_morvat_Client.tcp_process");

// Slots are filled at start-up and read on the transaction threads.
struct Registry {
    // Guards the slots below and is held just to copy or set them: a handler may ask for another
    // slot itself, as the finger authentication does, and this mutex is not recursive.
    std::mutex lock;
    FQVTCP_morvat_func hauptmenue, fingerAuth, qvFile;
    RQVFunc_Boxen boxen;
    RQVFunc_ObjCtrl objCtrl;
    std::map<TQVFunc_Befehl, FQVFunc_Befehl> befehle;
    // When set, it is called with the pause's length in place of the real wait, and the end then
    // runs on the calling thread.
    std::function<void(int)> quittungsPause;
};

Registry &reg()
{
    static Registry r;
    return r;
}

// Returns a copy, so the caller can run the handler after the lock is released, even if setze
// replaces the slot meanwhile.
template <typename T> T lese(const T &slot)
{
    std::lock_guard g(reg().lock);
    return slot;
}

template <typename T> void setze(T &slot, T wert)
{
    std::lock_guard g(reg().lock);
    slot = std::move(wert);
}

// Uses find and not operator[], so that asking for an unregistered command adds no entry. A
// missing row and one set to nullptr both come back as an empty function.
FQVFunc_Befehl befehl(TQVFunc_Befehl b)
{
    std::lock_guard g(reg().lock);
    const auto it = reg().befehle.find(b);
    return it == reg().befehle.end() ? FQVFunc_Befehl() : it->second;
}

// Within a server call this leaves the error mark as the answer and puts the text in the log.
[[noreturn]] void nichtVerfuegbar(const QString &name)
{
    throw EQVFunc_NichtVerfuegbar(QStringLiteral("Funktion im Client nicht verfügbar: ") + name);
}

QString rufe(TQVFunc_Befehl b, IQVTCP_ProcessKontext &v, const QString &name, const QStringList &params)
{
    const FQVFunc_Befehl f = befehl(b);
    if (!f)
        nichtVerfuegbar(name);
    return f(v, name, params);
}

// The strict form for the box rows: without an object control the call fails, while
// QVFunc_OCResetQueue lets it pass.
void ocResetQueue(const QString &name)
{
    const auto f = lese(reg().objCtrl.OC_ResetQueue);
    if (!f)
        nichtVerfuegbar(name);
    f();
}

RQVFunc_Boxen boxen()
{
    return lese(reg().boxen);
}

// Hands back the reference it was given. With a temporary from lese it stays valid to the end of
// the full expression, which includes the call.
template <typename F> const F &verfuegbar(const F &f, const QString &name)
{
    if (!f)
        nichtVerfuegbar(name);
    return f;
}

// Asked at two places that must agree: exklusiveZeilen stops the search on these names,
// QVFunctions_TcpProcess ends the session on them.
bool istRelease(const QString &name)
{
    return name == QLatin1String("RELEASE") || name == QLatin1String("MELDUNG_RELEASE") ||
           name == QLatin1String("RELEASE_KILL");
}

// The rows from AUSWAHL to PRUEF_RESOURCES: they exclude each other and every
// later row. Answers whether name was one of them.
bool exklusiveZeilen(IQVTCP_ProcessKontext &v, const QString &name, const QStringList &p, QString &antwort)
{
    if (name == QLatin1String("AUSWAHL") || name == QLatin1String("EINGABE")) {
        // Throws without an object control, so in that case the timer stays as it is and no box
        // opens.
        ocResetQueue(name);
        v.ResetTimer();
        const RQVFunc_Boxen b = boxen();
        if (name == QLatin1String("AUSWAHL")) {
            // A missing parameter throws, so fewer than five end the call as a failure before a
            // box is shown.
            antwort = verfuegbar(b.Auswahl, name)(QVFunc_Param(p, 0), QVFunc_Param(p, 1), QVFunc_Param(p, 2),
                                                  QVFunc_Param(p, 3), QVFunc_Param(p, 4));
        } else {
            antwort = verfuegbar(b.Eingabe, name)(QVFunc_Param(p, 0), QVFunc_Param(p, 1), QVFunc_Param(p, 2),
                                                  QVFunc_Param(p, 3), QVFunc_Param(p, 4));
            // An empty input is a valid result; left empty, it would become QVFunc_FehlerNoResult
            // in QVFunctions_TcpProcess.
            if (antwort.isEmpty())
                antwort = QVFunc_Leer;
        }
        return true;
    }
    if (name == QLatin1String("MELDUNG")) {
        ocResetQueue(name);
        v.ResetTimer();
        // With fewer than four parameters no box opens and the answer stays the error mark.
        if (p.size() >= 4) {
            const RQVFunc_Boxen b = boxen();
            // A default button that is no number names no button.
            bool ok = false;
            // " 2 " gives button 2, "x" and "" give 0.
            const int def_btn = p[3].trimmed().toInt(&ok);
            antwort = verfuegbar(b.Meldung, name)(p[0], p[1], p[2], ok ? def_btn : 0,
                                                  p.size() >= 5 ? p[4] : QString());
        }
        return true;
    }
    if (istRelease(name))
        return true; // the session ends after the call
    if (name == QLatin1String("STATUS")) {
        v.ResetTimer();
        // Index 0 exists here, because QVFunctions_TcpProcess fills an empty list with one empty
        // string.
        QVMain_SetStatus(QVFunc_Param(p, 0));
        antwort = QVFunc_ReadTcpAgain;
        return true;
    }
    // The handler gets the whole name, so a new name of these families needs no row. OBJEKTCTRL_
    // is tested separately because OBJEKT_ does not match it: its seventh character is C, not an
    // underscore.
    if (name.startsWith(QLatin1String("FENSTER_")) || name.startsWith(QLatin1String("OBJEKT_")) ||
        name.startsWith(QLatin1String("OBJEKTCTRL_"))) {
        antwort = verfuegbar(lese(reg().objCtrl.TCPFunctions), name)(name, p);
        return true;
    }
    static const std::pair<const char *, TQVFunc_Befehl> einfach[] = {
        {"GET_SETTINGS", TQVFunc_Befehl::GetSettings},
        {"SET_SETTINGS", TQVFunc_Befehl::SetSettings},
        {"CLIPBOARD", TQVFunc_Befehl::ClipBoard},
        {"PRUEF_RESOURCES", TQVFunc_Befehl::PruefResources},
    };
    for (const auto &[n, b] : einfach) {
        if (name == QLatin1String(n)) {
            antwort = rufe(b, v, name, p);
            return true;
        }
    }
    return false;
}

// The rows from ORDNER_PRUEFEN to NOTIFICATION, then the registry.
void weitereZeilen(IQVTCP_ProcessKontext &v, QString name, const QStringList &p, QString &antwort)
{
    static const std::pair<const char *, TQVFunc_Befehl> kette[] = {
        {"ORDNER_PRUEFEN", TQVFunc_Befehl::OrdnerPruefen},
        {"ORDNER_LOESCHEN", TQVFunc_Befehl::OrdnerLoeschen},
        {"ORDNER_INHALT", TQVFunc_Befehl::OrdnerInhalt},
        {"FILE_UPLOAD", TQVFunc_Befehl::FileUpload},
        {"FILE_DOWNLOAD", TQVFunc_Befehl::FileDownload},
        {"FILE_CHOOSE", TQVFunc_Befehl::FileAuswahl},
        {"FILE_OPEN", TQVFunc_Befehl::FileOpen},
        {"DEBUG", TQVFunc_Befehl::Debug},
        {"TESTFUNC", TQVFunc_Befehl::Testfunktionen},
    };
    // Leads three names to the qvFile slot, which QVFunctions_Dispatch picks by the prefix
    // QVFILE_. The name is this function's own copy, so the caller still logs the one the server
    // sent.
    static const std::pair<const char *, const char *> umbenannt[] = {
        {"FILE_CHECK", "QVFILE_DATEI_PRUEFEN"},
        {"FILE_COPY", "QVFILE_DATEI_KOPIEREN"},
        {"FILE_DELETE", "QVFILE_DATEI_LOESCHEN"},
    };
    // A hit here does not return: the later tests still run, and an answer other than
    // QVFunc_Fehler keeps the registry from being asked.
    bool gefunden = false;
    for (const auto &[n, b] : kette) {
        if (name == QLatin1String(n)) {
            antwort = rufe(b, v, name, p);
            gefunden = true;
            break;
        }
    }
    if (!gefunden && name.startsWith(QLatin1String("BT_")))
        antwort = rufe(TQVFunc_Befehl::Bluetooth, v, name, p);
    for (const auto &[alt, neu] : umbenannt) {
        if (name == QLatin1String(alt))
            name = QLatin1String(neu);
    }
    // The registry comes last, when nothing has replaced the error mark. An unknown name such as
    // "FOO" finds no slot there, returns empty and is answered with QVFunc_FehlerNoResult.
    if (name == QLatin1String("LOCATION"))
        antwort = rufe(TQVFunc_Befehl::Location, v, name, p);
    else if (name == QLatin1String("NOTIFICATION"))
        antwort = rufe(TQVFunc_Befehl::Notification, v, name, p);
    else if (antwort == QVFunc_Fehler)
        antwort = QVFunctions_Dispatch(name, p);
}

constexpr int kQuittungsPauseMs = 100;

// Runs after the pause, on the transaction's own thread or on the follow-up task, and therefore
// takes just the part of the transaction that can outlive the exchange.
void quittungsEnde(IQVTCP_Quittung &v, const QString &erstesFeld)
{
    if (!QVMain_IsTerminating() && !v.KommuniziertGerade() && !QVMain_HatStatusAktion()) {
        // "Ign" sets the status even while a server function runs or a box is open; "*" does so
        // when neither is the case.
        if (erstesFeld == QLatin1String("Ign") || (!v.GetIsTCPFunkProcessing() && !QVFunc_BoxAktiv()))
            QVMain_SetStatus(QStringLiteral("*"));
    }
    v.StreamReset();
    // A poll leaves the timer alone, since repeated polls would otherwise restart it each time.
    if (!v.IstPoll())
        v.ResetTimer();
    v.SendResizeAgain();
}

// The ends of acknowledgements whose transactions are gone, each run after its
// pause, in the order they are due, on one task that lives while there are any:
// the exchanges they end have freed their threads at once.
class Nachlauf {
public:
    // The multimap sorts by due time, and entries with equal times run in the order they were
    // added.
    void Einreihen(std::chrono::steady_clock::time_point faellig, std::function<void()> ende)
    {
        bool starten = false;
        {
            // The entry and m_laeuft change under one lock, and laufen clears the flag under it
            // too: an entry either meets a running task or starts one, and no two tasks work the
            // queue at once.
            std::lock_guard g(m_lock);
            m_faellig.emplace(faellig, std::move(ende));
            starten = !m_laeuft;
            m_laeuft = true;
        }
        // Done outside the lock, so that the new or woken task need not wait for it.
        if (starten)
            QVTask_NeuerTask(QStringLiteral("CTCP_morvat_Client.tcp_process|Nachlauf"), [this] { laufen(); },
                             nullptr, true, 0);
        else
            m_cv.notify_one();
    }

private:
    // Holds the lock except while an end runs. Each pass looks at the queue afresh, so an entry
    // added during a run is found without a signal.
    void laufen()
    {
        // Without anything due for this long the task ends; a burst of exchanges keeps it.
        constexpr auto kLeerlauf = std::chrono::milliseconds(500);
        std::unique_lock g(m_lock);
        for (;;) {
            // An end request drops the waiting ends without running them; with m_laeuft false
            // again, a later Einreihen starts a new task.
            if (QVTask_EndeAngefragt()) {
                auto weg = std::move(m_faellig); // what they hold goes outside the lock
                m_faellig.clear();
                m_laeuft = false;
                g.unlock();
                return;
            }
            if (m_faellig.empty()) {
                // False means the idle time passed with the queue still empty. The lock is held
                // again by then, so no entry can slip in before m_laeuft is cleared.
                if (!m_cv.wait_for(g, kLeerlauf, [this] { return !m_faellig.empty(); })) {
                    m_laeuft = false;
                    return;
                }
                continue;
            }
            const auto it = m_faellig.begin();
            // Any early wake-up goes back to begin(), which may now be an earlier entry. With
            // entries due at 100 and 130 ms, the first runs at 100 and the next wait lasts until
            // 130.
            if (std::chrono::steady_clock::now() < it->first) {
                m_cv.wait_until(g, it->first);
                continue;
            }
            // Taken out while locked, so that the end can run without the lock and may itself call
            // Einreihen.
            std::function<void()> ende = std::move(it->second);
            m_faellig.erase(it);
            g.unlock();
            QVDebug_Guarded(kOrigin, ende);
            // Releases what the closure holds before the lock is taken again; this may be the last
            // reference to the acknowledgement.
            ende = nullptr;
            g.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_faellig;
    // True from Einreihen's decision to start a task until that task gives up the queue; guarded
    // by m_lock.
    bool m_laeuft = false;
};

Nachlauf &nachlauf()
{
    // Never freed: a task may still look at it while static data goes.
    static Nachlauf *n = new Nachlauf;
    return *n;
}

// Waits in one of three ways: the set pause, the follow-up task if the transaction offers an
// IQVTCP_Quittung, or a sleep on this thread. The second returns at once with the end still to
// come; the others finish before returning.
void quittung(IQVTCP_ProcessKontext &v, const QString &erstesFeld)
{
    if (const auto pause = lese(reg().quittungsPause)) {
        pause(kQuittungsPauseMs);
    } else if (std::shared_ptr<IQVTCP_Quittung> rest = v.Nachlauf()) {
        nachlauf().Einreihen(std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuittungsPauseMs),
                             [rest, erstesFeld] {
                                 // The session may have ended during the pause: its end is
                                 // then no longer this acknowledgement's to finish.
                                 if (rest->GenerationLebt())
                                     quittungsEnde(*rest, erstesFeld);
                             });
        return;
    } else {
        QThread::msleep(kQuittungsPauseMs);
    }
    quittungsEnde(v, erstesFeld);
}

// Reached when the first field is none of "Ign", "*" and "FUNK"; no function answer is stored.
void unbekannterBefehl(const QStringList &felder, const QString &msg)
{
    QVDebug_Log(QString(), kOrigin,
                QStringLiteral("Unbekannter TCP-Befehl:") + QV_LF_SERVER + felder.value(0));
    QVFehlerbehandlung(kOrigin, QString(),
                       QStringLiteral("Client hat einen unbekannten TCP-Befehl erhalten.") + QV_LF_SERVER +
                           QStringLiteral("Meist liegt es daran, dass der TCP-Befehl nicht richtig aufgelöst "
                                          "werden kann.") +
                           QV_LF_SERVER +
                           QStringLiteral("Bitte prüfen, ob irgend eine Elementangabe mit $01$, $02$, $03$ "
                                          "gemacht wurde!") +
                           QV_LF_SERVER + QVDebug_ListeText(QStringLiteral("cmd_list"), felder) +
                           QV_LF_SERVER + QStringLiteral("TCP-Daten:") + QV_LF_SERVER +
                           QVDebug_SteuerzeichenText(QString(), msg));
}

// Looks at the raw fields, because decoding may have failed before the parameters were filled.
bool hatGeheimnis(const QStringList &felder)
{
    return felder.value(0) == QLatin1String("FUNK") && felder.value(1) == QLatin1String("SET_SETTINGS") &&
           QVTCP_morvat_IstGeheimerKey(QU_TextToList(felder.value(2)).value(0));
}

// A failed function is logged, not reported: its answer ("!FEHLER!") tells the server.
void protokolliereFehler(const QString &name, const QStringList &params, const QStringList &felder,
                         const QString &msg, const QString &meldung, const QString &klasse)
{
    // The identifiers of the session must not reach the exception log, also
    // when they came compressed: a payload that failed to unpack hides its key.
    const bool geheim =
        name == QLatin1String("SET_SETTINGS") &&
        (QVTCP_morvat_IstGeheimerKey(params.value(0)) || hatGeheimnis(felder) || QU_IstKomprimiert(felder.value(2)));
    QString daten = QVFunc_LogText(msg);
    // If masking changed nothing although a secret is suspected, the text is cut after the second
    // separator: FUNK, SET_SETTINGS and both separators remain. Without a second separator left(0)
    // leaves nothing.
    if (geheim && daten == msg)
        daten = msg.left(msg.indexOf(kFeld, msg.indexOf(kFeld) + 1) + 1);
    // The field list is raw text that the masking has not touched, so a fixed note replaces it
    // when a secret is suspected.
    const QString text = QStringLiteral("Funktion: ") + name + QV_LF_SERVER + meldung + QV_LF_SERVER +
                         QV_LF_SERVER +
                         (geheim ? QStringLiteral("(Parameter nicht protokolliert)")
                                 : QVDebug_ListeText(QStringLiteral("cmd_list"), felder)) +
                         QV_LF_SERVER + QStringLiteral("TCP-Daten:") + QV_LF_SERVER +
                         QVDebug_SteuerzeichenText(QString(), daten);
    QVLogException(QString(), kOrigin, EQV_Exception(text, klasse), false);
}

} // namespace

// The reference points into params and lasts as long as the list is unchanged. Index 2 of two
// entries throws "Parameter 2 fehlt (Anzahl: 2)".
const QString &QVFunc_Param(const QStringList &params, int index)
{
    if (index < 0 || index >= params.size())
        throw EQVFunc_Parameter(
            QStringLiteral("Parameter %1 fehlt (Anzahl: %2)").arg(index).arg(params.size()));
    return params[index];
}

// Spaces around the number are accepted: " 12 " gives 12, while "", "1.5" and values beyond int
// throw.
int QVFunc_ParamInt(const QStringList &params, int index)
{
    bool ok = false;
    const int v = QVFunc_Param(params, index).trimmed().toInt(&ok);
    if (!ok)
        throw EQV_ConvertError(QStringLiteral("'") + params[index] +
                               QStringLiteral("' ist kein gültiger Integerwert"));
    return v;
}

void QVFunc_SetHauptmenue(FQVTCP_morvat_func f) { setze(reg().hauptmenue, std::move(f)); }

void QVFunc_SetFingerAuth(FQVTCP_morvat_func f) { setze(reg().fingerAuth, std::move(f)); }

void QVFunc_SetQVFile(FQVTCP_morvat_func f) { setze(reg().qvFile, std::move(f)); }

void QVFunctions_RegisterFileSystem()
{
    QVFunc_SetQVFile(QVFILE_Dispatch);
}

// The handler keeps ctrl as a bare pointer, so ctrl must outlive the calls; passing null takes the
// handler out, and later BT_ calls then fail as not available.
void QVFunctions_RegisterBluetooth(CBT_Ctrl *ctrl)
{
    if (!ctrl) {
        QVFunc_SetBefehl(TQVFunc_Befehl::Bluetooth, nullptr);
        return;
    }
    // The check handed to the controller refers to the transaction by reference and is valid
    // during the call alone.
    QVFunc_SetBefehl(TQVFunc_Befehl::Bluetooth,
                     [ctrl](IQVTCP_ProcessKontext &v, const QString &name, const QStringList &params) {
                         // A scan or a notification wait ends with the session that asked for it.
                         return ctrl->TCPFunctions(name, params, [&v] { return v.GenerationLebt(); });
                     });
}

// An unknown name and an empty slot both give an empty string, where rufe would throw.
QString QVFunctions_Dispatch(const QString &name, const QStringList &params)
{
    QVJUMP("QVFunctions_Dispatch");
    FQVTCP_morvat_func f;
    if (name == QLatin1String("HAUPTMENUE"))
        f = lese(reg().hauptmenue);
    else if (name == QLatin1String("FINGERAUTH"))
        f = lese(reg().fingerAuth);
    else if (name.startsWith(QLatin1String("QVFILE_")))
        f = lese(reg().qvFile);
    return f ? f(name, params) : QString();
}

void QVFunc_SetBoxen(RQVFunc_Boxen boxen) { setze(reg().boxen, std::move(boxen)); }

void QVFunc_SetObjCtrl(RQVFunc_ObjCtrl objctrl) { setze(reg().objCtrl, std::move(objctrl)); }

void QVFunc_SetBefehl(TQVFunc_Befehl b, FQVFunc_Befehl handler)
{
    std::lock_guard g(reg().lock);
    reg().befehle[b] = std::move(handler);
}

RQVFunc_Boxen QVFunc_Boxen()
{
    return boxen();
}

// Without a box module the answer is false.
bool QVFunc_BoxAktiv()
{
    const auto f = lese(reg().boxen.Aktiv);
    return f && f();
}

void QVFunc_OCResetQueue()
{
    if (const auto f = lese(reg().objCtrl.OC_ResetQueue))
        f();
}

// Without a box module the text goes to the log and the result is empty, so callers can report a
// failure either way.
QString QVFunc_Meldung(const QString &titel, const QString &text, const QString &options, int def_btn)
{
    if (const auto f = lese(reg().boxen.Meldung))
        return f(titel, text, options, def_btn, QString());
    QVDebug_Log(QString(), kOrigin, titel + QV_LF_SERVER + text);
    return QString();
}

// Clears the slots in one hold of the lock; setze would lock the same mutex again. Ends already
// queued for acknowledgements still run.
void QVFunctions_Reset()
{
    std::lock_guard g(reg().lock);
    reg().hauptmenue = {};
    reg().fingerAuth = {};
    reg().qvFile = {};
    reg().boxen = {};
    reg().objCtrl = {};
    reg().befehle.clear();
    reg().quittungsPause = {};
}

void QVFunctions_QuittungsPause_Set(std::function<void(int ms)> pause)
{
    setze(reg().quittungsPause, std::move(pause));
}

QString QVFunc_LogText(const QString &msg)
{
    return QVTCP_morvat_Maskiert(msg);
}

void QVFunctions_TcpProcess(IQVTCP_ProcessKontext &v, const QString &msg)
{
    QVJUMP("CTCP_morvat_SendeVorgang.tcp_process");
    v.SetSendState(QStringLiteral("SendV_process"));
    // The search starts at 1, so a message without a separator after its first character is
    // ignored and gets no answer.
    if (msg.indexOf(kFeld, 1) < 0)
        return;
    // An acknowledgement may carry megabytes that nobody reads: only its first field is taken.
    const QStringView erstes = QU_TextToListItem(msg, 0);
    if (erstes == QLatin1String("Ign") || erstes == QLatin1String("*")) {
        // The field is copied because erstes is a view into msg, while the follow-up task may use
        // it later.
        quittung(v, erstes.toString());
        return;
    }
    const QStringList felder = QU_TextToList(msg);
    if (erstes != QLatin1String("FUNK")) {
        unbekannterBefehl(felder, msg);
        return;
    }

    const QString name = felder.value(1);
    QStringList params;
    // Tells weitereZeilen that no row has answered yet, and remains the answer if an exception
    // comes.
    QString antwort = QVFunc_Fehler;
    v.SetIsTCPFunkProcessing(true);
    v.SetFunktion(name);
    v.SetFunktionAntwort(antwort);
    const QString bracket = QStringLiteral("CTCP_morvat_SendeVorgang.tcp_process|Func|") + name;
    QVJumpH_Enter(bracket);
    try {
        // The three fields are FUNK, the name and the payload. With another count the payload is
        // not read and the function gets one empty parameter.
        if (felder.size() == 3) {
            const QString feld = QU_DecodePayload(felder[2]);
            // Compression is tested on the raw field, since the decoded text no longer shows it.
            QU_ParameterListe(params, feld, QU_IstKomprimiert(felder[2]));
        }
        if (params.isEmpty())
            params.append(QString());
        if (!exklusiveZeilen(v, name, params, antwort))
            weitereZeilen(v, name, params, antwort);
        // A row for which empty is a real result must replace it itself, as EINGABE does with
        // QVFunc_Leer.
        if (antwort.isEmpty())
            antwort = QVFunc_FehlerNoResult;
    } catch (const std::exception &e) {
        protokolliereFehler(name, params, felder, msg, QVDebug_ExceptionMessage(e), QVDebug_ExceptionClass(e));
    } catch (...) {
        protokolliereFehler(name, params, felder, msg, QStringLiteral("Unbekannte Ausnahme"),
                            QStringLiteral("Exception"));
    }
    // Runs after success and after a caught exception alike, storing the answer before the
    // processing flag is cleared.
    v.SetFunktionAntwort(antwort);
    v.SetIsTCPFunkProcessing(false);
    QVJumpH_Leave(bracket);

    // Comes after the answer is stored, and also when the call failed: params may then be empty,
    // hence value() and not the throwing QVFunc_Param.
    if (istRelease(name)) {
        // A third parameter "1" or the name RELEASE_KILL passes false as the last argument;
        // RELEASE with "0" or without a third parameter passes true.
        const bool kill = params.value(2) == QLatin1String("1") || name == QLatin1String("RELEASE_KILL");
        v.SetReconnect(QString());
        QVMain_BeendeSession(params.value(0), params.value(1), !kill);
    }
}
