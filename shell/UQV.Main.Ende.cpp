// The main form's session end, logout, window close and destruction.
#include "UQV.Main.h"

#include "UQV.Boxes.Basic.h"
#include "UQV.Boxes.Status.h"
#include "UQV.Boxes.Welcome.h"
#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Controls.Styles.h"
#include "UQV.Controls.Text.h"
#include "UQV.Controls.h"
#include "UQV.Database.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.DeviceInfo.Linux.h"
#include "UQV.DeviceInfo.Screen.h"
#include "UQV.DeviceInfo.h"
#include "UQV.FileCtrl.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Navi.Top.h"
#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Utils.FMX.h"
#include "UQV.Utils.h"

#include <QCloseEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

// How long the main thread waits for one of the form's tasks after setting its end flag:
// a box the task shows answers "!RELEASE!" at once, so only a task that ignores its end
// flag runs into it, and the main thread never waits on it for a user.
constexpr int kTaskEndeMs = 10000;

// The loggers outlive their forms: tasks that end only at program end still log.
std::vector<std::unique_ptr<CQVDebug>> g_loggerNachEnde;

// The signal handler only writes the signal's number into the pipe; the main loop
// reads it and ends the program from there.
int g_signalRohr[2] = {-1, -1};
volatile std::sig_atomic_t g_signalGekommen = 0;

void signalGekommen(int sig)
{
    if (g_signalGekommen) {
        // Asked twice: the end is not waited for. The signal is blocked while this
        // runs; once it returns, the default action ends the process.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_signalGekommen = 1;
    const int fehler = errno;
    const char nummer = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_signalRohr[1], &nummer, 1);
    errno = fehler;
}

} // namespace

void QVMain_SignaleAnbinden()
{
    if (g_signalRohr[0] >= 0 || ::pipe2(g_signalRohr, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *leser = new QSocketNotifier(qintptr(g_signalRohr[0]), QSocketNotifier::Read, qApp);
    QObject::connect(leser, &QSocketNotifier::activated, leser, [] {
        char nummer = 0;
        while (::read(g_signalRohr[0], &nummer, 1) == 1) {
            if (TMain *m = QVMain_Form())
                m->SignalEnde(int(nummer));
            else
                QCoreApplication::exit(0);
        }
    });
    struct sigaction sa = {};
    sa.sa_handler = signalGekommen;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction bisher = {};
        if (::sigaction(sig, nullptr, &bisher) == 0 && bisher.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

void QVMain_LoggerFreigeben()
{
    QVDebug_SetInstance(nullptr);
    g_loggerNachEnde.clear();
}

void TMain::formSchritt(const QString &origin, std::function<void()> schritt)
{
    if (m_zerstoert.load())
        return;
    if (!QVTask_IsMainThread()) {
        QVTask_QueueToMain(origin, [self = m_selbst, schritt = std::move(schritt)] {
            if (self && !self->m_zerstoert.load())
                schritt();
        });
        return;
    }
    formSchrittPosten(origin, std::move(schritt));
}

void TMain::formSchrittPosten(const QString &origin, std::function<void()> schritt)
{
    if (m_zerstoert.load())
        return;
    // Posted also from the main thread: the step never runs inside its caller.
    QTimer::singleShot(0, this, [self = m_selbst, origin, schritt = std::move(schritt)] {
        if (!self || self->m_zerstoert.load())
            return;
        QVJumpH_Enter(QStringLiteral("*P*") + origin);
        QVDebug_Guarded(origin, schritt);
        QVJumpH_Leave(QStringLiteral("*P*") + origin);
    });
}

bool TMain::SessionRestart() const
{
    std::lock_guard g(m_meldungLock);
    return m_sessionRestart;
}

void TMain::Beende_Session(const QString &titel, const QString &text, bool restart)
{
    // The test and the set are one step: of two ends at once only the first
    // stores its message and resets.
    bool erwartet = false;
    if (!FMain_beenden.compare_exchange_strong(erwartet, true))
        return;
    m_resetLaeuft = true;
    {
        std::lock_guard g(m_meldungLock);
        Beenden_Meldung_Titel = titel;
        Beenden_Meldung_Text = text;
        m_sessionRestart = restart;
    }
    QVBox_SitzungEndet();
    const QString origin = QStringLiteral("TMain.Beende_Session|Reset");
    if (QVTask_IsMainThread())
        formSchrittPosten(origin, [this] { ResetSession(); });
    else
        formSchritt(origin, [this] { ResetSession(); });
}

void TMain::ResetSession()
{
    QVJUMP("TMain.ResetSession");
    QString titel, text;
    {
        std::lock_guard g(m_meldungLock);
        titel = Beenden_Meldung_Titel;
        text = Beenden_Meldung_Text;
    }
    QVDebug_Log(QString(), QStringLiteral("TMain.ResetSession"),
                QStringLiteral("Sitzung wird beendet... (T: ") + titel + QStringLiteral(" - Txt: ") + text +
                    QLatin1Char(')'));
    if (beiReset)
        beiReset(titel);
    if (QVObjCtrl_)
        QVObjCtrl_->Window_Hide();
    QVSprache_Laden(QVSprache_Device());
    QVMain_SetTestumgebung(QString());
    QVMain_SetTestMandant(QString());
    QVMain_SetUmgebungsInfo(QString());
    UmgebungstextUpdate();
    QVMain_SetStatus(QStringLiteral("*"));
    RStart->show();
    Main_ShowPriority();
    const bool direkt_zu_login = !QVMain_Login().isEmpty();
    if (direkt_zu_login)
        QVMain_SetStatus(QVSprache_Text(QStringLiteral("STOPPING"), QStringLiteral("SESSION")));
    else
        QVMain_SetStatus(QStringLiteral("*"));
    RefreshScreen();
    QVMain_SetSessionID(QString());
    if (QVObjCtrl_)
        QVObjCtrl_->Reset();
    if (!TCPCtrl) {
        formSchrittPosten(QStringLiteral("TMain.ResetSession|Weiter"),
                          [this, direkt_zu_login] { resetWeiter(direkt_zu_login); });
        return;
    }
    // RELEASE runs on a task of the client; the reset goes on once it is done.
    TCPCtrl->Reset([self = m_selbst, direkt_zu_login] {
        if (self && !self->m_zerstoert.load())
            self->formSchrittPosten(QStringLiteral("TMain.ResetSession|Weiter"),
                                    [s = self.data(), direkt_zu_login] { s->resetWeiter(direkt_zu_login); });
    });
}

void TMain::resetWeiter(bool direkt_zu_login)
{
    QVJUMP("TMain.ResetSession|Weiter");
    if (FileCtrl) {
        try {
            FileCtrl->SetFID(QString());
        } catch (const std::exception &e) {
            QVLogException(QString(), QStringLiteral("TMain.ResetSession"), e, false);
        }
    }
    if (QVDebug)
        QVDebug->Debug_Ende();
    QVMainMenue_SettingsReset();
    if (direkt_zu_login)
        QVMain_SetStatus(QVSprache_Text(QStringLiteral("LOGOUT_SUCC")) + QV_LF_SERVER + QLatin1Char(' '));
    else
        QVMain_SetStatus(QStringLiteral(" "));
    QVMain_SetLogin(QString());

    QString titel, text;
    {
        std::lock_guard g(m_meldungLock);
        titel = Beenden_Meldung_Titel;
        text = Beenden_Meldung_Text;
    }
    m_resetLaeuft = false;
    // After a signal nobody waits for the closing message.
    if (!titel.isEmpty() && !text.isEmpty() && !m_signalEnde) {
        QVTask_Warten(FTask_ReleaseMeld, kTaskEndeMs);
        FTask_ReleaseMeld = QVTask_NeuerTask(
            QStringLiteral("TMain.ResetSession|ReleaseMeldung"),
            [self = m_selbst, titel, text, direkt_zu_login] {
                const QString origin = QStringLiteral("TMain.ResetSession|ReleaseMeldung");
                QVDebug_Log(QString(), origin, QStringLiteral("-> BeendenMeldung"));
                QVBox_Meldung(titel, text, QStringLiteral("SYSTEM,OK"), 0, QStringLiteral("I"));
                // A form that is being destroyed ended this task: nothing more is queued.
                if (QVTask_EndeAngefragt())
                    return;
                QVDebug_Log(QString(), origin, QStringLiteral("-> WillkommenShow"));
                QVTask_QueueToMain(QStringLiteral("TMain.ResetSession|Willkommen"), [self, direkt_zu_login] {
                    if (self && !self->m_zerstoert.load())
                        self->WillkommenShow(direkt_zu_login);
                });
            },
            nullptr, false, 0);
    } else {
        WillkommenShow(direkt_zu_login);
    }
    QVDebug_Log(QString(), QStringLiteral("TMain.ResetSession"),
                QStringLiteral("-> ResetSession vollständig eingeleitet!"));
}

void TMain::WillkommenShow(bool direkt_zu_login)
{
    QVJUMP("TMain.WillkommenShow");
    if (!SessionRestart()) {
        QVMain_SetStatus(QVSprache_Text(QStringLiteral("STOPPING"), QStringLiteral("App")));
        ForceKillApp();
        return;
    }
    QVMain_SetTitel(QVSprache_Text(QStringLiteral("WELCOME")));
    if (direkt_zu_login) {
        GoToLogin();
        return;
    }
    if (!FBoxWillkommen) {
        FBoxWillkommen = new CQVBox_Welcome(QStringLiteral("quelvix"), QVSprache_Text(QStringLiteral("WELCOME_MSG")),
                                            QVSprache_Text(QStringLiteral("GOTO_LOGIN")));
        FBoxWillkommen->OnButtonClick_Set([self = m_selbst](CQVButton *) {
            // The click runs inside the button: the login starts after it returned.
            if (self)
                self->formSchrittPosten(QStringLiteral("TMain.GoToLogin"), [s = self.data()] { s->GoToLogin(); });
        });
    }
    FBoxWillkommen->ShowBox();
    Main_ShowPriority();
}

void TMain::ForceKillApp()
{
    QVJUMP("TMain.ForceKillApp");
    m_schliessenErlaubt = true;
    close();
    if (m_opt.anwendungBeenden) {
        m_opt.anwendungBeenden();
        return;
    }
    if (!QCoreApplication::instance())
        std::_Exit(99);
    if (!QCoreApplication::closingDown())
        QCoreApplication::exit(0);
}

void TMain::Main_BeendenFrage()
{
    QVJUMP("TMain.Main_BeendenFrage");
    if (QVTask_IsRunning(FTask_BeendenFrage))
        return;
    QVTask_Warten(FTask_BeendenFrage, kTaskEndeMs);
    FTask_BeendenFrage = QVTask_NeuerTask(
        QStringLiteral("TMain.Main_BeendenFrage|MsgBox"),
        [] {
            const QString antwort = QVBox_Meldung(QVSprache_Text(QStringLiteral("LOGOUT")) + QLatin1Char('?'),
                                                  QVSprache_Text(QStringLiteral("LOGOUT_FRAGE")),
                                                  QStringLiteral("YESNO"), 2, QStringLiteral("?"));
            if (antwort == QLatin1String("YES"))
                QVMain_BeendeSession(QString(), QString(), false);
        },
        nullptr, false, 0);
}

bool TMain::Main_CloseQuery()
{
    QVJUMP("TMain.Main_CloseQuery");
    if (!TCPCtrl)
        return true;
    bool canClose = true;
    const bool eingeloggt = !QVMain_Login().isEmpty();
    if (eingeloggt || TCPCtrl->GetTcpConnected(CTCP_morvat_Send_Typ::tstRelease)) {
        canClose = false;
        if (eingeloggt) {
            Main_BeendenFrage();
            return false;
        }
    }
    Beende_Session(QString(), QString(), false);
    return canClose;
}

void TMain::closeEvent(QCloseEvent *e)
{
    if (m_schliessenErlaubt) {
        e->accept();
        return;
    }
    bool canClose = true;
    QVDebug_Guarded(QStringLiteral("TMain.Main_CloseQuery"), [&] { canClose = Main_CloseQuery(); });
    if (canClose)
        e->accept();
    else
        e->ignore();
}

void TMain::NaviAktion(const QString &key)
{
    QVJUMP("TMain.NaviAktion");
    if (key == QLatin1String("LOGOUT")) {
        Main_BeendenFrage();
        return;
    }
    if (QVObjCtrl_)
        QVObjCtrl_->Ctrl_SendOnChangeEvent(QVObjCtrl_->GetActiveWindow(), QStringLiteral("*NAVI:") + key);
}

void TMain::FehlerAnzeige(const QString &titel, const QString &text, bool kritischer_fehler)
{
    if (!Beenden())
        Beende_Session(titel, text, !kritischer_fehler);
}

void TMain::SignalEnde(int sig)
{
    QVJUMP("TMain.SignalEnde");
    QVDebug_Log(QString(), QStringLiteral("TMain.SignalEnde"),
                QStringLiteral("Signal ") + QString::number(sig) + QStringLiteral(": die App wird beendet"));
    m_signalEnde = true;
    {
        std::lock_guard g(m_meldungLock);
        m_sessionRestart = false;
    }
    if (!Beenden()) {
        Beende_Session(QString(), QString(), false);
        return;
    }
    // A reset on its way ends the application now that the restart is off.
    if (m_resetLaeuft.load())
        return;
    // The session has ended already: a closing message waits for its "Ok", or the welcome
    // box for its button. The message's task, ended, queues nothing more; the form's end
    // still waits for it.
    if (FTask_ReleaseMeld)
        FTask_ReleaseMeld->SetEndFlag(true);
    WillkommenShow(false);
}

void TMain::Main_Destroy()
{
    QVJumpH_Leave(QStringLiteral("**APP**"));
    m_zerstoert = true;
    FMain_beenden = true;
    qApp->removeEventFilter(this);
    disconnect(m_fokusVerbindung);
    disconnect(m_zustandVerbindung);
    FResizeTimer->stop();
    QVBox_SitzungEndet();

    // Every wait sets the task's end flag first, so a box it shows answers "!RELEASE!".
    // The waits are bounded: a task that does not end leaves the form going anyway.
    const auto warte = [](IQVTaskPtr &t, const char *text, int ms) {
        QVDebug_Log(QString(), QStringLiteral("TMain.Main_Destroy"), QString::fromUtf8(text));
        QVTask_Warten(t, ms);
    };
    warte(FTask_BeendenFrage, "**Warte auf BeendenFrageTask(FTask_BeendenFrage)...**", kTaskEndeMs);
    warte(FTask_ReleaseMeld, "**Warte auf Task(FTask_ReleaseMeld)...**", kTaskEndeMs);
    warte(FTask_NotifRcv, "**Warte auf Task(FTask_NotifRcv)...**", 500);
    QU_Ctrl_Focus_TaskBeenden();

    // From here the lower layers no longer reach the form.
    QVMain_ClearHooks();
    QVDebug_SetLogToMain(nullptr);
    QVDebug_SetFehlerToMain(nullptr);
    QVDebug_SetOnOptionUpdate(nullptr);
    QVPing_SetOberflaeche(nullptr, nullptr, nullptr);
    QVMainMenue_Aktion_Set(nullptr);
    QVContentBrowser_Ueberlagerung_Set({});

    QVTCP_SetCtrl(nullptr);
    TCPCtrl.reset();
    QVFunctions_RegisterBluetooth(nullptr);
    BTCtrl.reset();
    QVObjCtrl_.reset();
    QVDeviceInfo_SetInstance(nullptr);
    DeviceInfo.reset();
    m_devicePlatform.reset();
    QVDatenbank_SetSystemSettings(nullptr);
    DBSystemSettings.reset();
    QVMainMenue_SetActive(nullptr);
    delete FMainMenue.data();
    QVMainMenue_Button_Set(nullptr);
    delete FNaviTop.data();
    if (FStatusBox) {
        FStatusBox->DeleteBox();
        delete FStatusBox.data();
    }
    if (FBoxWillkommen) {
        FBoxWillkommen->DeleteBox();
        delete FBoxWillkommen.data();
    }
    QVBox_Shutdown();
    if (QVDebug) {
        QVDebug->Debug_Ende();
        g_loggerNachEnde.push_back(std::move(QVDebug));
    }
    QVFileCtrl_SetInstance(nullptr);
    FileCtrl.reset();
    QVStyle_Freigeben();
    QVScreen_SetScreenInfoForm(nullptr);
    if (QU_Hauptform() == this)
        QU_Hauptform_Set(nullptr);
    QVMain_SetStartLaeuft(false);
    TMain *ich = this;
    QVMain_FormVergessen(ich);
    QThread::msleep(m_opt.nachlaufMs);
}
