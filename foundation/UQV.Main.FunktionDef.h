#pragma once

#include <QString>

#include <functional>

using PQVM_StatusActionCallback = std::function<void()>;

struct RQVM_StatusData {
    QString text;
    QString action_text;
    PQVM_StatusActionCallback action_cb;
    QString zusatz;
};

enum class RQVM_AppState { as_starting, as_active, as_inactive, as_go_active, as_go_inactive, as_updating };

using PQVM_SitzungBeenden_Proc = std::function<void(const QString &titel, const QString &txt, bool KeepApp)>;
using PQVM_StatusGUI = std::function<void(const QString &txt, const QString &action_txt)>;
using FQVM_BoolFunc = std::function<bool()>;
using PQVM_GUIRefresh_Proc = std::function<void()>;
using PQVM_UpdateUmgebungstext_Proc = std::function<void()>;
using PQVM_SetNotifBadge_Proc = std::function<void(const QString &badge)>;
using PQVM_SetTitel_Proc = std::function<void(const QString &titel)>;

// The hook slots that the main form fills when it is created. Setting and
// reading them is guarded, since workers call the routines below at any time.
struct QVM_Hooks {
    PQVM_SitzungBeenden_Proc SitzungBeenden;
    PQVM_StatusGUI StatusGUI;
    FQVM_BoolFunc Beenden;
    PQVM_GUIRefresh_Proc GUIRefresh;
    PQVM_UpdateUmgebungstext_Proc UpdateUmgebungstext;
    PQVM_SetNotifBadge_Proc SetNotifBadge;
    PQVM_SetTitel_Proc SetTitel;
};
void QVMain_SetHooks(const QVM_Hooks &hooks);
void QVMain_ClearHooks();

void QVMain_SetTitel(const QString &text);
void QVMain_SetStatus(const QString &text, const QString &action_text = {},
                      PQVM_StatusActionCallback action = nullptr);
RQVM_StatusData QVMain_GetStatus();
void QVMain_SetStatusZusatz(const QString &text);
void QVMain_StatusAktionAusfuehren();
bool QVMain_HatStatusAktion();
bool QVMain_IsTerminating();
void QVMain_RefreshGUI();
void QVMain_SetTestumgebung(const QString &txt);
void QVMain_SetTestMandant(const QString &txt);
void QVMain_SetUmgebungsInfo(const QString &txt);
void QVMain_SetVertProg(const QString &prog);
void QVMain_SetNotificationBadge(const QString &badge);
void QVMain_BeendeSession(const QString &titel, const QString &text, bool restart);

// Environment texts (written on the main thread by the setters above).
QString QVMain_Testumgebung();
QString QVMain_TestMandant();
QString QVMain_UmgebungsInfo();
QString QVMain_VertProg();

// Session values: written by their users on any thread, read by the crash file.
QString QVMain_DeviceID();
void QVMain_SetDeviceID(const QString &v);
QString QVMain_SessionID();
void QVMain_SetSessionID(const QString &v);
QString QVMain_Login();
void QVMain_SetLogin(const QString &v);

// One consistent copy of the session values and environment texts.
struct QVMain_Snapshot {
    QString deviceId, sessionId, login, testumgebung, testMandant, umgebungsInfo, vertProg;
};
QVMain_Snapshot QVMain_GetSnapshot();

// Initial RK_Export of every new text carrier of the toolkit. The server's
// settings function writes it on the transaction's thread while carriers are
// built on the main thread; it lives here, as pure data, because the session
// sets it and may not link the toolkit.
bool QVCtrl_RKExportDefault();
void QVCtrl_RKExportDefault_Set(bool value);

bool QVMain_StartLaeuft();
void QVMain_SetStartLaeuft(bool v);
RQVM_AppState QVMain_AppState();
void QVMain_SetAppState(RQVM_AppState s);

// Module shutdown: clears the status record, the environment texts and the session values.
void QVMain_Shutdown();
