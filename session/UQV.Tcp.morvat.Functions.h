#pragma once

#include "QVException.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
enum class CTCP_morvat_FileStream_Typ;

QV_DECLARE_EXCEPTION(EQVFunc_Parameter, EQV_Exception)
QV_DECLARE_EXCEPTION(EQVFunc_NichtVerfuegbar, EQV_Exception)

// A registered server function: (name, parameters) -> the answer sent to the server.
using FQVTCP_morvat_func = std::function<QString(const QString &name, const QStringList &params)>;

// Answer texts of server functions.
inline const QString QVFunc_OK = QStringLiteral("OK");
inline const QString QVFunc_Fehler = QStringLiteral("!FEHLER!");
inline const QString QVFunc_FehlerNoResult = QStringLiteral("!FEHLER_NO_RESULT!");
inline const QString QVFunc_Leer = QStringLiteral("<LEER>");
// Given by STATUS: never sent, the writer reads the next message instead.
inline const QString QVFunc_ReadTcpAgain = QChar(1) + QStringLiteral("*READ_TCP_AGAIN*") + QChar(1);

// Parameter index of a server function call. A missing parameter raises, so a
// short call takes the failure path ("!FEHLER!") instead of reading past the list.
const QString &QVFunc_Param(const QStringList &params, int index);
// An integer parameter; a parameter that is not a whole number raises.
int QVFunc_ParamInt(const QStringList &params, int index);

// ---- The registry: three slots, each set once by the start of its module.
void QVFunc_SetHauptmenue(FQVTCP_morvat_func f);
void QVFunc_SetFingerAuth(FQVTCP_morvat_func f);
void QVFunc_SetQVFile(FQVTCP_morvat_func f);
// Fills the "QVFILE_" slot with the file-system helpers (they live below the
// session and cannot register themselves).
void QVFunctions_RegisterFileSystem();
// Routes the "BT_" names to the Bluetooth LE controller; null empties the route.
class CBT_Ctrl;
void QVFunctions_RegisterBluetooth(CBT_Ctrl *ctrl);
// "HAUPTMENUE", "FINGERAUTH" and names beginning "QVFILE_" go to their slot;
// anything else, or an empty slot, answers an empty text.
QString QVFunctions_Dispatch(const QString &name, const QStringList &params);

class CTCP_morvat_PingTimer;

// ---- What the end of an acknowledgement needs of the transaction that read it
// and of its session.
class IQVTCP_Quittung {
public:
    virtual ~IQVTCP_Quittung() = default;
    virtual bool IstPoll() const = 0; // a poll or the answer inside a poll
    // False once the session the transaction belongs to has ended (reset or destroyed):
    // long-running handlers stop waiting then, and a delayed end does nothing.
    virtual bool GenerationLebt() = 0;
    virtual void StreamReset() = 0;
    virtual bool KommuniziertGerade() = 0;
    virtual bool GetIsTCPFunkProcessing() = 0;
    virtual void ResetTimer() = 0;
    virtual void SendResizeAgain() = 0;
};

// ---- The transaction that read a message, as the dispatcher sees it, with the
// session it belongs to. The protocol client implements it around its send
// transaction; tests implement it with fakes.
class IQVTCP_ProcessKontext : public IQVTCP_Quittung {
public:
    // The transaction.
    virtual void SetSendState(const QString &state) = 0;
    virtual void SetFunktion(const QString &name) = 0;
    virtual void SetFunktionAntwort(const QString &antwort) = 0;
    // The transaction's file stream (an upload source or the download's temporary
    // file). Setting it resets the previous one, deleting its temporary file.
    virtual void SetStreamData(CTCP_morvat_FileStream_Typ fstype, std::unique_ptr<QIODevice> fs,
                               const QString &fs_datei) = 0;
    virtual CTCP_morvat_FileStream_Typ file_stream_type() const = 0;
    virtual QString file_stream_datei() const = 0;
    // Its session.
    virtual void SetIsTCPFunkProcessing(bool value) = 0;
    virtual void SetReconnect(const QString &secId) = 0;
    // The end of an acknowledgement apart from the transaction, bound to its session generation:
    // given when the transaction is not to wait out the pause after the
    // acknowledgement itself (its thread is then free at once, and the end runs
    // after the pause on the wind-down's thread); empty: the transaction winds down.
    virtual std::shared_ptr<IQVTCP_Quittung> Nachlauf() { return nullptr; }
    // The session's poll timer, held by the caller while it uses it; null when the session has none.
    virtual std::shared_ptr<CTCP_morvat_PingTimer> PingTimer() { return nullptr; }
    // The connect log of the transport.
    virtual QString ConnProt() = 0;
    // Reconnecting is enabled (the server gave a reconnect identifier).
    virtual bool GetTryReconnect() = 0;
    // Takes the connection down; with reconnecting enabled the reconnect starts.
    virtual void Disconnect(const QString &letzterFehler = {}) = 0;
};

// ---- The routes to modules above the session. Each module fills its slots
// when it starts; a call whose slot is still empty fails ("!FEHLER!").
using FQVFunc_Befehl =
    std::function<QString(IQVTCP_ProcessKontext &vorgang, const QString &name, const QStringList &params)>;

struct RQVFunc_Boxen {
    std::function<QString(const QString &titel, const QString &text, const QString &options, int def_btn,
                          const QString &bild)>
        Meldung;
    std::function<QString(const QString &titel, const QString &auswahl, const QString &eintrag,
                          const QString &suche, const QString &spezial)>
        Auswahl;
    std::function<QString(const QString &titel, const QString &text, const QString &format,
                          const QString &eingabe, const QString &prompt)>
        Eingabe;
    std::function<bool()> Aktiv; // a dialog box is open
};

struct RQVFunc_ObjCtrl {
    FQVTCP_morvat_func TCPFunctions; // FENSTER_, OBJEKT_, OBJEKTCTRL_
    std::function<void()> OC_ResetQueue;
};

enum class TQVFunc_Befehl {
    GetSettings,
    SetSettings,
    ClipBoard,
    PruefResources,
    OrdnerPruefen,
    OrdnerLoeschen,
    OrdnerInhalt,
    FileUpload,
    FileDownload,
    FileAuswahl,
    FileOpen,
    Debug,
    Bluetooth, // names beginning "BT_"
    Testfunktionen,
    Location,
    Notification,
};

void QVFunc_SetBoxen(RQVFunc_Boxen boxen);
void QVFunc_SetObjCtrl(RQVFunc_ObjCtrl objctrl);
void QVFunc_SetBefehl(TQVFunc_Befehl befehl, FQVFunc_Befehl handler);
// The box routes as the box module set them (empty slots before it started).
RQVFunc_Boxen QVFunc_Boxen();
// Is a dialog box open (False while the box module has not started).
bool QVFunc_BoxAktiv();
// Empties the object manager's change queue; nothing while no object manager is
// registered (there is no queue then).
void QVFunc_OCResetQueue();
// A message box through the box module, waiting for the user on the calling
// worker; without a box module the message is logged and the answer is empty.
QString QVFunc_Meldung(const QString &titel, const QString &text, const QString &options, int def_btn);
// Empties every slot of the registry and the routes (session tests).
void QVFunctions_Reset();

// The message text for logs: a SET_SETTINGS call that carries the session or
// reconnect identifier is cut after its key, so the identifiers never reach a log.
QString QVFunc_LogText(const QString &msg);

// Acts on one server message (the body without #1) that is neither an alive
// signal nor a packet-size announcement: acknowledgements, server function
// calls (the answer goes to SetFunktionAntwort) and unknown commands.
void QVFunctions_TcpProcess(IQVTCP_ProcessKontext &vorgang, const QString &msg);
// The pause after an acknowledgement goes through this step when one is set
// (a benchmark's clock); otherwise the transaction's thread sleeps.
void QVFunctions_QuittungsPause_Set(std::function<void(int ms)> pause);
