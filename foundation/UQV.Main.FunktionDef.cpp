/*
 * Holds the state that worker threads and the main form share: callback slots, a status record,
 * session and environment texts, and a few flags. A status or environment change is stored under
 * its lock first, and only then is the form told through QVTask_SyncToMain. Those handed-over
 * calls fetch the hook again when they run, and the status call rereads the record too, so it
 * shows the newest state rather than the one that triggered it. Hooks, status and values have
 * separate mutexes; none is held while another is taken or while a hook runs.
 */
#include "UQV.Main.FunktionDef.h"

#include "UQV.Debug.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_hookLock;
QVM_Hooks g_hooks;

// Exclusive and re-entrant on one thread, as the status line needs.
std::recursive_mutex g_statusLock;
RQVM_StatusData g_status;

// Guards g_values, g_startLaeuft and g_appState. It is not recursive, so code holding it must not
// call the getters below.
std::mutex g_valueLock;
QVMain_Snapshot g_values;
bool g_startLaeuft = false;
RQVM_AppState g_appState = RQVM_AppState::as_starting;
std::atomic<bool> g_rkExportDefault{false};

// One slot at a time: callers on hot paths (the end check of every protocol step)
// must not copy every hook to read one.
template <typename T> T hookSlot(T QVM_Hooks::*slot)
{
    // The slot is copied out and called after the lock is gone, so a hook may itself set or clear
    // hooks. A copy already taken can still run after QVMain_ClearHooks.
    std::lock_guard g(g_hookLock);
    return g_hooks.*slot;
}

QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

void sendStatusToGUI()
{
    // Without a receiver the hand-over is skipped, and so is the refresh below.
    const PQVM_StatusGUI statusGui = hookSlot(&QVM_Hooks::StatusGUI);
    if (!statusGui)
        return;
    QVTask_SyncToMain(QStringLiteral("_QVMain_SendStatusToGUI"), [] {
        // Fetched again because the hooks may have been cleared between the check above and this
        // call.
        const PQVM_StatusGUI hook = hookSlot(&QVM_Hooks::StatusGUI);
        if (!hook)
            return;
        RQVM_StatusData st = QVMain_GetStatus();
        QString shown = st.text;
        // A zusatz of "*" counts as nothing to show. Text "A" with zusatz "B" gives A,
        // QV_LF_SERVER, B; with "*" it gives just A.
        if (!st.zusatz.isEmpty() && st.zusatz != QLatin1String("*")) {
            if (!shown.isEmpty())
                shown += QV_LF_SERVER;
            shown += st.zusatz;
        }
        hook(shown, st.action_text);
    });
    if (QVTask_IsMainThread())
        QVMain_RefreshGUI();
}

// The value itself is pure data: the lock serialises it, so a worker never has to
// wait for the main thread to store it. Only the form's update is handed over.
void setEnvText(const char *origin, QString QVMain_Snapshot::*field, const QString &txt, bool notify)
{
    {
        std::lock_guard g(g_valueLock);
        g_values.*field = txt;
    }
    if (!notify)
        return;
    // Runs after the value lock is released: the hook receives no text, and one that reads it
    // through the getters takes that same lock.
    QVTask_SyncToMain(QLatin1String(origin), [] {
        if (auto hook = hookSlot(&QVM_Hooks::UpdateUmgebungstext))
            hook();
    });
}

QString readValue(QString QVMain_Snapshot::*field)
{
    std::lock_guard g(g_valueLock);
    return g_values.*field;
}

void writeValue(QString QVMain_Snapshot::*field, const QString &v)
{
    std::lock_guard g(g_valueLock);
    g_values.*field = v;
}

} // namespace

void QVMain_SetHooks(const QVM_Hooks &h)
{
    std::lock_guard g(g_hookLock);
    g_hooks = h;
}

void QVMain_ClearHooks()
{
    std::lock_guard g(g_hookLock);
    g_hooks = QVM_Hooks();
}

void QVMain_SetTitel(const QString &text)
{
    if (auto hook = hookSlot(&QVM_Hooks::SetTitel))
        hook(text);
}

// A text of "*" clears the status, while an empty text is stored like any other. Each stored
// status also drops the zusatz of the one before.
void QVMain_SetStatus(const QString &text, const QString &action_text, PQVM_StatusActionCallback action)
{
    if (QVDebug_Enabled(QStringLiteral("STATUS"))) {
        const RQVM_StatusData old = QVMain_GetStatus();
        QVDebug_Log(QStringLiteral("STATUS"), QStringLiteral("QVMain_SetStatus"),
                    QLatin1String(" << (Action: ") + old.action_text + QLatin1Char('|') +
                        boolText(bool(old.action_cb)) + QLatin1Char(')') + old.text);
        QVDebug_Log(QStringLiteral("STATUS"), QStringLiteral("QVMain_SetStatus"),
                    QLatin1String(" >> (Action: ") + action_text + QLatin1Char('|') + boolText(bool(action)) +
                        QLatin1Char(')') + text);
    }
    bool changed = false;
    {
        std::lock_guard g(g_statusLock);
        const bool clear = text == QLatin1String("*");
        // Clearing a record whose text and zusatz are both empty changes nothing and sends
        // nothing, so repeated clears cost no hand-over.
        if (!(clear && g_status.text.isEmpty() && g_status.zusatz.isEmpty())) {
            g_status.text = clear ? QString() : text;
            g_status.action_text = action_text;
            g_status.action_cb = std::move(action);
            g_status.zusatz.clear();
            changed = true;
        }
    }
    // Sent outside the lock, since the main thread needs that lock to read the record and would
    // block if the caller still held it.
    if (changed)
        sendStatusToGUI();
}

RQVM_StatusData QVMain_GetStatus()
{
    std::lock_guard g(g_statusLock);
    return g_status;
}

void QVMain_SetStatusZusatz(const QString &text)
{
    bool tell = false;
    {
        std::lock_guard g(g_statusLock);
        if (text != g_status.zusatz) {
            g_status.zusatz = text;
            // With no main text, "*" is stored but not sent; an unchanged zusatz is not sent
            // either.
            tell = !(text == QLatin1String("*") && g_status.text.isEmpty());
        }
    }
    if (tell)
        sendStatusToGUI();
}

void QVMain_StatusAktionAusfuehren()
{
    const RQVM_StatusData copy = QVMain_GetStatus();
    // Cleared before the action runs, so a status set by the action itself is not wiped
    // afterwards. The copy keeps the callback alive meanwhile.
    QVMain_SetStatus(QStringLiteral("*"), QString(), nullptr);
    if (copy.action_cb)
        copy.action_cb();
}

bool QVMain_HatStatusAktion()
{
    std::lock_guard g(g_statusLock);
    return bool(g_status.action_cb);
}

bool QVMain_IsTerminating()
{
    const FQVM_BoolFunc beenden = hookSlot(&QVM_Hooks::Beenden);
    // With no hook set the answer is true, so before QVMain_SetHooks and after QVMain_ClearHooks
    // callers are told the program is ending.
    return beenden ? beenden() : true;
}

void QVMain_RefreshGUI()
{
    if (!hookSlot(&QVM_Hooks::GUIRefresh))
        return;
    QVTask_SyncToMain(QStringLiteral("QVMain_RefreshGUI"), [] {
        if (auto hook = hookSlot(&QVM_Hooks::GUIRefresh))
            hook();
    });
}

void QVMain_SetTestumgebung(const QString &txt)
{
    setEnvText("QVMain_SetTestumgebung", &QVMain_Snapshot::testumgebung, txt, true);
}

void QVMain_SetTestMandant(const QString &txt)
{
    setEnvText("QVMain_SetTestMandant", &QVMain_Snapshot::testMandant, txt, true);
}

void QVMain_SetUmgebungsInfo(const QString &txt)
{
    setEnvText("QVMain_SetUmgebungsInfo", &QVMain_Snapshot::umgebungsInfo, txt, true);
}

void QVMain_SetVertProg(const QString &prog)
{
    // Stored without telling the form, unlike the three texts above.
    setEnvText("QVMain_SetVertProg", &QVMain_Snapshot::vertProg, prog, false);
}

void QVMain_SetNotificationBadge(const QString &badge)
{
    QVTask_SyncToMain(QStringLiteral("QVMain_SetNotificationBadge"), [badge] {
        if (auto hook = hookSlot(&QVM_Hooks::SetNotifBadge))
            hook(badge);
    });
}

void QVMain_BeendeSession(const QString &titel, const QString &text, bool restart)
{
    // Runs on the caller's thread, with restart passed in the position the hook type names
    // KeepApp.
    if (auto hook = hookSlot(&QVM_Hooks::SitzungBeenden))
        hook(titel, text, restart);
}

QString QVMain_Testumgebung() { return readValue(&QVMain_Snapshot::testumgebung); }
QString QVMain_TestMandant() { return readValue(&QVMain_Snapshot::testMandant); }
QString QVMain_UmgebungsInfo() { return readValue(&QVMain_Snapshot::umgebungsInfo); }
QString QVMain_VertProg() { return readValue(&QVMain_Snapshot::vertProg); }
QString QVMain_DeviceID() { return readValue(&QVMain_Snapshot::deviceId); }
void QVMain_SetDeviceID(const QString &v) { writeValue(&QVMain_Snapshot::deviceId, v); }
QString QVMain_SessionID() { return readValue(&QVMain_Snapshot::sessionId); }
void QVMain_SetSessionID(const QString &v) { writeValue(&QVMain_Snapshot::sessionId, v); }
QString QVMain_Login() { return readValue(&QVMain_Snapshot::login); }
void QVMain_SetLogin(const QString &v) { writeValue(&QVMain_Snapshot::login, v); }

QVMain_Snapshot QVMain_GetSnapshot()
{
    // One lock covers the whole copy, so the fields belong together; separate getter calls could
    // straddle a write.
    std::lock_guard g(g_valueLock);
    return g_values;
}

bool QVCtrl_RKExportDefault()
{
    return g_rkExportDefault.load(std::memory_order_acquire);
}

void QVCtrl_RKExportDefault_Set(bool value)
{
    g_rkExportDefault.store(value, std::memory_order_release);
}

bool QVMain_StartLaeuft()
{
    std::lock_guard g(g_valueLock);
    return g_startLaeuft;
}

void QVMain_SetStartLaeuft(bool v)
{
    std::lock_guard g(g_valueLock);
    g_startLaeuft = v;
}

RQVM_AppState QVMain_AppState()
{
    std::lock_guard g(g_valueLock);
    return g_appState;
}

void QVMain_SetAppState(RQVM_AppState s)
{
    std::lock_guard g(g_valueLock);
    g_appState = s;
}

// Resets the record and the texts without telling the form. Hooks, start flag, app state and the
// export default keep their values.
void QVMain_Shutdown()
{
    {
        std::lock_guard g(g_statusLock);
        g_status = RQVM_StatusData();
    }
    std::lock_guard g(g_valueLock);
    g_values = QVMain_Snapshot();
}
