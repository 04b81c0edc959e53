/*
 * Sets up the application around its single main form: process-wide access to it, the instance
 * lock, error messages at start-up, and the catching of exceptions that escape an event handler.
 * The constructor builds the widgets and then installs the hooks through which lower layers reach
 * the form. An activation of the window posts the start steps, which create the controllers one
 * after another and end with the welcome box. GoToLogin checks these controllers before it starts
 * the protocol client. Main_Init, the start flag and FMain_Systemfehler tell the methods which
 * phase the app is in.
 */
#include "UQV.Main.h"

#include "QVException.h"
#include "UQV.Boxes.Basic.h"
#include "UQV.Boxes.Status.h"
#include "UQV.Boxes.Welcome.h"
#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Controls.Content.Tooltip.h"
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
#include "UQV.Navi.Menue.h"
#include "UQV.Navi.Top.h"
#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.FMX.h"
#include "UQV.Utils.FileExt.Ini.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"
#include "widgets/UQV.FileCtrl.Dialoge.h"

#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

// Set in Main_Create and cleared by QVMain_FormVergessen. Being atomic, it can be read from other
// threads without a lock.
std::atomic<TMain *> g_main{nullptr};

// The lock is held for as long as this object lives.
std::unique_ptr<QLockFile> g_instanzSperre;

const QString kStartQueue = QStringLiteral("TMain.Main_Start_Queue");

// The file controller's message box is a system box of the dialog-box module:
// it runs from the worker that reports, never on the main thread.
class CFileCtrl_BoxDialoge : public IFileCtrl_Dialoge {
public:
    // The two file dialogs pass straight through to the wrapped object; Meldung alone is replaced.
    // The object must not be null, because the calls use it without a check.
    explicit CFileCtrl_BoxDialoge(std::shared_ptr<IFileCtrl_Dialoge> dialoge) : m_dialoge(std::move(dialoge)) {}
    std::optional<QStringList> Oeffnen(const CFileCtrl_OeffnenDialog &d) override { return m_dialoge->Oeffnen(d); }
    std::optional<CFileCtrl_SpeichernErgebnis> Speichern(const CFileCtrl_SpeichernDialog &d) override
    {
        return m_dialoge->Speichern(d);
    }
    void Meldung(const QString &titel, const QString &text) override
    {
        QVBox_Meldung(titel, text, QStringLiteral("OK"), 0, QString());
    }

private:
    std::shared_ptr<IFileCtrl_Dialoge> m_dialoge;
};

} // namespace

TMain *QVMain_Form()
{
    // Null before the form is created and after it has been forgotten, so callers have to test the
    // result.
    return g_main.load();
}

void QVMain_FormVergessen(TMain *form)
{
    // Clears the pointer only if it still refers to this form; a different form registered
    // meanwhile stays. On a mismatch the call merely overwrites the local parameter.
    g_main.compare_exchange_strong(form, nullptr);
}

bool Main_Beenden()
{
    TMain *m = g_main.load();
    // No form counts as ending, so callers that poll this stop instead of waiting for a form that
    // is not there.
    return !m || m->Beenden();
}

QString QVMain_DatenbankPasswort()
{
    return IniFileRead(QStringLiteral("morvat"), QStringLiteral("Deployment"), QStringLiteral("DatabasePassword"),
                       QString::fromLatin1(QVDB_PASSWORT_DEFAULT), TQVFile_Ini_Type::tqvf_ini_Auto);
}

bool QVMain_InstanzSperren(const QString &arbeitsordner)
{
    QString ordner = arbeitsordner;
    // "/a" and "/a/" must lead to the same lock file, or two instances could each hold a lock of
    // their own.
    if (!ordner.endsWith(QLatin1Char('/')))
        ordner += QLatin1Char('/');
    auto sperre = std::make_unique<QLockFile>(ordner + QStringLiteral("quelvix.lock"));
    // A lock left by a crashed instance is taken over (its process is gone).
    sperre->setStaleLockTime(0);
    // Does not wait, so a second instance is turned away at once. The lock moves to the global
    // pointer only on success; otherwise the local object is discarded.
    if (!sperre->tryLock(0))
        return false;
    g_instanzSperre = std::move(sperre);
    return true;
}

void QVMain_InstanzFreigeben()
{
    // Destroying the QLockFile releases the lock, after which another instance can start.
    g_instanzSperre.reset();
}

void QVMain_StartMeldung(const QString &titel, const QString &text)
{
    // Standard error is written and flushed before the box opens, so the message is out even if
    // the box cannot appear or nobody closes it.
    std::fprintf(stderr, "quelvix: %s\n%s\n", qPrintable(titel), qPrintable(text));
    std::fflush(stderr);
    // Without a display nobody could answer the box: standard error is all there is.
    const QString plattform = QGuiApplication::platformName();
    if (plattform == QLatin1String("offscreen") || plattform == QLatin1String("minimal"))
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("quelvix"), titel, QMessageBox::Ok);
    box.setInformativeText(text);
    // Error texts may contain angle brackets; as plain text they are shown literally instead of
    // being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Returns 1 for use as the exit code. The crash file is written before the message, because the
// message box blocks until somebody answers it.
int QVMain_StartAbbruch(const QString &origin, const std::exception &e)
{
    const auto *qv = dynamic_cast<const EQV_Exception *>(&e);
    // The app's own exceptions carry a QString, others only bytes, which are read as UTF-8.
    QString text = qv ? qv->message() : QString::fromUtf8(e.what());
    // The app's texts separate lines with QV_LF_SERVER, as in datenbankStarten; a console and a
    // message box need a real line break.
    text.replace(QV_LF_SERVER, QLatin1Char('\n'));
    const QString titel = QStringLiteral("Fehler bei der App-Initialisierung");
    QVDebug_CrashFile(QStringLiteral("appcrash"), origin, titel, text);
    QVMain_StartMeldung(titel, text);
    return 1;
}

// QApplication keeps a reference to argc, so the caller's variable must live as long as the
// application object.
TQVApplication::TQVApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TQVApplication::notify(QObject *receiver, QEvent *e)
{
    // Qt does not support exceptions passing through its event loop, so they are caught here,
    // around the delivery of a single event. The event then counts as not handled.
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::exception &ex) {
        // Without a form there is nobody to decide about ending the app, so the exception is just
        // logged.
        if (TMain *m = QVMain_Form())
            m->AppException(ex);
        else
            QVLogException(QString(), QStringLiteral("TMain.AppException"), ex, true);
    } catch (...) {
        const EQV_Exception ex(QStringLiteral("Unbekannter Fehler"));
        if (TMain *m = QVMain_Form())
            m->AppException(ex);
    }
    return false;
}

// ---------------------------------------------------------------------------

TMain::TMain(RQVMain_Optionen optionen) : QWidget(nullptr), m_opt(std::move(optionen))
{
    // The order matters: Main_Create shows the start panel and sets its first status, which needs
    // the widgets built here.
    formAufbauen();
    Main_Create();
}

TMain::~TMain()
{
    Main_Destroy();
}

void TMain::formAufbauen()
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("morvat"));
    resize(1024, 768);
    setMinimumSize(200, 200);
    setFocusPolicy(Qt::StrongFocus);

    // Created before the start panel, so it lies beneath it: later siblings are stacked on top.
    debugPanelAufbauen();

    RStart = new QWidget(this);
    RStart->setObjectName(QStringLiteral("RStart"));
    // A plain child widget paints no background of its own; without this the form would show
    // through.
    RStart->setAutoFillBackground(true);
    QPalette pal = RStart->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    RStart->setPalette(pal);
    RStart->hide();
    IStart = new QLabel(RStart);
    IStart->setObjectName(QStringLiteral("IStart"));
    IStart->setAlignment(Qt::AlignCenter);
    IStart_quelvix = new QLabel(RStart);
    IStart_quelvix->setObjectName(QStringLiteral("IStart_quelvix"));
    IStart_quelvix->setAlignment(Qt::AlignCenter);
    IStart_quelvix->setTextFormat(Qt::PlainText);
    IStart_quelvix->setText(QStringLiteral("quelvix"));
    QFont f = IStart_quelvix->font();
    f.setPointSizeF(f.pointSizeF() * 3);
    f.setBold(true);
    IStart_quelvix->setFont(f);
    TStart_Status = new QLabel(RStart);
    TStart_Status->setObjectName(QStringLiteral("TStart_Status"));
    TStart_Status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    TStart_Status->setTextFormat(Qt::PlainText);
    TStart_Status->setWordWrap(true);
    TStart_Status->setText(QStringLiteral("Loading..."));

    // LBlend_Temp covers the form and RBlend_Temp inside it darkens it: an alpha of 25 out of 255
    // is about 10 percent black.
    LBlend_Temp = new QWidget(this);
    LBlend_Temp->setObjectName(QStringLiteral("LBlend_Temp"));
    RBlend_Temp = new QWidget(LBlend_Temp);
    RBlend_Temp->setObjectName(QStringLiteral("RBlend_Temp"));
    RBlend_Temp->setStyleSheet(QStringLiteral("background: rgba(0,0,0,25);"));
    LBlend_Temp->hide();

    FResizeTimer = new QTimer(this);
    // Single shot: starting it again during a burst of resizes pushes the one call further back.
    FResizeTimer->setSingleShot(true);
    FResizeTimer->setInterval(250);
    connect(FResizeTimer, &QTimer::timeout, this, [this] {
        QVDebug_Guarded(QStringLiteral("TMain.Main_Resize"), [this] { GoForResize(); });
    });
}

void TMain::Main_Create()
{
    QVJumpH_Enter(QStringLiteral("**APP**"));
    m_selbst = this;
    // The form is registered before the hooks go in, so code they trigger already finds it through
    // QVMain_Form.
    g_main = this;
    QU_Hauptform_Set(this);

    // The hooks let lower layers call the form without knowing its class. They hold a bare this
    // pointer, so they must not be called once the form is gone.
    QVM_Hooks h;
    h.SitzungBeenden = [this](const QString &t, const QString &x, bool r) { Beende_Session(t, x, r); };
    h.StatusGUI = [this](const QString &t, const QString &a) { SetStatus(t, a); };
    h.Beenden = [this] { return Beenden(); };
    h.GUIRefresh = [this] { RefreshScreen(); };
    h.UpdateUmgebungstext = [this] { UmgebungstextUpdate(); };
    h.SetTitel = [this](const QString &t) { SetTitel(t); };
    QVMain_SetHooks(h);
    QVDebug_SetLogToMain([this](const QString &o, const QString &e) { DebugLogWrite(o, e); });
    QVDebug_SetFehlerToMain(
        [this](const QString &t, const QString &x, bool krit) { FehlerAnzeige(t, x, krit); });
    QVDebug_SetOnOptionUpdate([this](const CQVDebug_Option &o) { DebugOptionsUpdate(o); });

    // The lower layers that reach up: tooltips, the browser's covers, the boxes'
    // front ends and the main menu's function; all before a protocol client exists.
    QVTooltip_Anbinden();
    RQVBrowserUeberlagerung ueber;
    ueber.AktiveBox = [] {
        // The active box is looked up at call time; without one the answer is null.
        IQVBox *b = _QVBox_GetActive();
        return b ? b->GetObject() : nullptr;
    };
    ueber.StatusSichtbar = [] { return QVBox_StatusSichtbar(); };
    ueber.HauptmenueSichtbar = [] { return QVMainMenue_Sichtbar(); };
    QVContentBrowser_Ueberlagerung_Set(std::move(ueber));
    QVBox_Startup();
    QVMainMenue_Startup();

    // While Main_Init is set, Main_Resize does its full work directly and the next activation may
    // launch the start steps. The start flag makes key releases disappear and sends status texts
    // to the start panel.
    Main_Init = true;
    m_sessionRestart = true;
    QVMain_SetStartLaeuft(true);
    QVMain_SetAppState(RQVM_AppState::as_starting);

    // The platform's application events; there is no push service on this platform.
    m_zustandVerbindung = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                  [this](Qt::ApplicationState s) {
                                      QVDebug_Guarded(QStringLiteral("TMain.HandleAppEvents"),
                                                      [&] { HandleAppState(s); });
                                  });
    // Installed on the application, the filter sees the events of all objects in this thread,
    // which is why eventFilter first sorts out foreign windows.
    qApp->installEventFilter(this);

    if (m_opt.vollbild)
        setWindowState(windowState() | Qt::WindowFullScreen);
    // Negative means that the panel is off; DebugLogWrite then drops its lines.
    FDebugAnzeigeSize = -1;
    QVMain_SetTestumgebung(QString());
    QVMain_SetTestMandant(QString());
    QVMain_SetUmgebungsInfo(QString());

    // Both banners occupy the same rectangle, so one has to be hidden.
    IStart->hide();
    IStart_quelvix->show();
    RStart->show();
    ausrichten();

    // Comes after the hooks and the visible start panel, since the text travels through StatusGUI
    // to SetStatus.
    QVMain_SetStatus(QVSprache_Text(QStringLiteral("STARTING"), QStringLiteral("App")));

    // h still holds the six hooks from above, so setting it again keeps those and adds the badge.
    h.SetNotifBadge = [this](const QString &c) { SetNotifBadge(c); };
    QVMain_SetHooks(h);
}

void TMain::SetTitel(const QString &text)
{
    setWindowTitle(QStringLiteral("quelvix") + QStringLiteral(" | ") + text);
}

bool TMain::event(QEvent *e)
{
    // Our own handling comes first, and the event then goes on to QWidget in any case.
    if (e->type() == QEvent::WindowActivate)
        QVDebug_Guarded(QStringLiteral("TMain.Main_Activate"), [this] { Main_Activate(); });
    else if (e->type() == QEvent::WindowDeactivate)
        QVDebug_Guarded(QStringLiteral("TMain.Main_Deactivate"), [this] { Main_Deactivate(); });
    return QWidget::event(e);
}

void TMain::Main_Activate()
{
    QVMain_SetAppState(RQVM_AppState::as_active);
    QVDebug_Log(QString(), QStringLiteral("TMain.Main_Activate"), QStringLiteral("#### Became Active"));
    // The first activation launches the start steps; later ones just restore the stacking order
    // and send a ping. If starting on activation is switched off, this returns and Main_Init stays
    // set.
    if (Main_Init) {
        if (!m_opt.startBeiAktivierung)
            return;
        // Cleared before the step is posted, so another activation in the meantime does not queue
        // the start a second time.
        Main_Init = false;
        QVMain_SetStartLaeuft(true);
        // The form may be destroyed before the posted step runs, hence the guarded pointer and the
        // test of m_zerstoert.
        const QPointer<TMain> self(this);
        // If the start flag stayed set after a failed start, Main_KeyUp would go on swallowing
        // every key release.
        const auto startFehler = [](const QString &) { QVMain_SetStartLaeuft(false); };
        // The start-up runs on the main thread once the activation event has returned.
        QVTask_PostToMain(
            QStringLiteral("TMain.Main_Activate|DelayedStart"),
            [self] {
                if (self && !self->m_zerstoert.load())
                    self->Main_Start_Queue();
            },
            startFehler);
        return;
    }
    Main_ShowPriority();
    if (TCPCtrl)
        if (const auto t = QVTCP_morvat_PingTimer(*TCPCtrl))
            t->SendPingNow();
}

void TMain::Main_Deactivate()
{
    QVMain_SetAppState(RQVM_AppState::as_inactive);
    QVMainMenue_Hide();
    QVDebug_Log(QString(), QStringLiteral("TMain.Main_Deactivate"), QStringLiteral("#### Entered Background"));
}

// Follows the state of the whole application, while Main_Activate and Main_Deactivate follow this
// window. Becoming active repeats the raising and the ping but does not launch the start steps.
void TMain::HandleAppState(Qt::ApplicationState state)
{
    const QString origin = QStringLiteral("TMain.HandleAppEvents");
    switch (state) {
    case Qt::ApplicationActive:
        QVMain_SetAppState(RQVM_AppState::as_active);
        QVDebug_Log(QString(), origin, QStringLiteral("#### Became Active"));
        Main_ShowPriority();
        // The client does not exist until the start steps have reached it, and this state change
        // can come earlier.
        if (TCPCtrl)
            if (const auto t = QVTCP_morvat_PingTimer(*TCPCtrl))
                t->SendPingNow();
        break;
    case Qt::ApplicationInactive:
        QVMain_SetAppState(RQVM_AppState::as_go_inactive);
        QVMainMenue_Hide();
        QVDebug_Log(QString(), origin, QStringLiteral("#### Will Become Background"));
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        QVMain_SetAppState(RQVM_AppState::as_inactive);
        QVDebug_Log(QString(), origin, QStringLiteral("#### Entered Background"));
        break;
    }
}

void TMain::AppException(const std::exception &e)
{
    // A second exception, or one while the app is ending, is treated as fatal: it is logged and
    // the app is killed. The first one takes the path below, where the app keeps running.
    if (Beenden() || FMain_Systemfehler.load()) {
        const QString msg = QVDebug_ExceptionMessage(e) + QStringLiteral("\n\nSehr kritischer Fehler!\n") +
                            QStringLiteral("Fehler-Report zum ursprünglichen Fehler war ggf. nicht möglich!");
        QVDebug_Log(QString(), QStringLiteral("TMain.AppException"), msg);
        if (!m_opt.anwendungBeenden) {
            qCritical("%s", qPrintable(msg));
            QMessageBox box(QMessageBox::Critical, QStringLiteral("quelvix"), msg, QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
        ForceKillApp();
        return;
    }
    // Set before the report, so that an exception raised while reporting takes the fatal path
    // above instead of starting another report. GoToLogin also reads the flag and refuses a new
    // session.
    FMain_Systemfehler = true;
    QVLogException(QString(), QStringLiteral("TMain.AppException"), e, true);
}

// ---------------------------------------------------------------------------
// Start-up

void TMain::Main_Start_Queue()
{
    QVJUMP("TMain.Main_Start_Queue");
    startSchritte();
}

// The order follows the dependencies: language and style for the first texts, then files,
// debugging, device, database, windows and protocol client. An exception in one step skips all the
// following ones, so the start flag is not cleared here.
void TMain::startSchritte()
{
    // Shows the step to the user and adds it to m_startSchritte; after a failure the last entry
    // names the step that was under way.
    const auto brotkrume = [this](const QString &was) {
        const QString t = QVSprache_Text(QStringLiteral("LOADING"), was);
        QVMain_SetVertProg(t);
        m_startSchritte << was;
    };
    // Loaded before anything else, so even the first status text is in the device's language.
    QVSprache_SetDevice(QVSprache_GeraeteSprache());
    QVSprache_Laden(QVSprache_Device());
    QVStyle_Laden(QStringLiteral("STANDARD"));
    QVMain_SetStatus(QVSprache_Text(QStringLiteral("STARTING"), QStringLiteral("App")));

    brotkrume(QStringLiteral("FILECTRL"));
    FileCtrl = std::make_unique<CFileCtrl>();
    FileCtrl->SetDialoge(std::make_shared<CFileCtrl_BoxDialoge>(std::make_shared<CFileCtrl_QtDialoge>(this)));
    // Registers a bare pointer; FileCtrl remains the owner.
    QVFileCtrl_SetInstance(FileCtrl.get());
    // If the end was requested in the meantime, the start stops here, before the debug object,
    // database and client are created.
    if (Beenden()) {
        m_schliessenErlaubt = true;
        close();
        return;
    }
    // The resources folder exists now; its language files take precedence.
    QVSprache_Laden(QVSprache_Device());
    QVStyle_Laden(IniFileRead(QStringLiteral("morvat"), QStringLiteral("Design"), QStringLiteral("Style"),
                              QStringLiteral("STANDARD"), TQVFile_Ini_Type::tqvf_ini_OnlyUser));
    UmgebungstextUpdate();
    QVMain_SetStatus(QVSprache_Text(QStringLiteral("STARTING"), QStringLiteral("App")));

    brotkrume(QStringLiteral("QVDebug"));
    QVDebug = std::make_unique<CQVDebug>();
    QVDebug_SetInstance(QVDebug.get());
    FDebugAnzeigeSize = -1;
    DebugResize();
    QVDebug_Log(QString(), kStartQueue,
                QStringLiteral("App wird gestartet (ThreadId: ") +
                    QVTask_ThreadIDToHex(QVTask_MainThreadID()) + QStringLiteral(")..."));

    brotkrume(QStringLiteral("DeviceInfo"));
    // Forces Qt to create the native window. Before that windowHandle() can be null, and the next
    // line needs it.
    winId();
    QVScreen_SetScreenInfoForm(windowHandle());
    m_devicePlatform = std::make_unique<CDeviceInfo_Linux>();
    DeviceInfo = std::make_unique<CDeviceInfo>(*m_devicePlatform, QVDeviceInfo_AppAktuell());
    QVDeviceInfo_SetInstance(DeviceInfo.get());

    brotkrume(QStringLiteral("DBSystemSettings"));
    datenbankStarten();

    brotkrume(QStringLiteral("QVObjCtrl"));
    QVObjCtrl_ = std::make_unique<CQVObjCtrl>();
    QVObjCtrl_->Main_ShowPriority = [this] { Main_ShowPriority(); };
    // A null widget means that the focus has left the application's widgets. The form is then
    // passed as the sender, which makes Main_FocusChange check the remembered control again.
    m_fokusVerbindung = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *jetzt) {
        QVDebug_Guarded(QStringLiteral("TMain.Main_FocusChange"), [&] { Main_FocusChange(jetzt ? jetzt : this); });
    });
    // None of the three callbacks holds a bare pointer to the form: the first owns its copy of the
    // typing state, the second looks up the global at call time, and the third returns an empty
    // text once the form is gone.
    QVPing_SetOberflaeche([t = QVObjCtrl_->TippStand()] { return t->Tippt(QU_Zeitmessung(3)); },
                          [] {
                              if (::QVObjCtrl)
                                  ::QVObjCtrl->Navi_Logout_Update();
                          },
                          [self = QPointer<TMain>(this)] { return self ? self->ResizeInfos() : QString(); });

    brotkrume(QStringLiteral("TCPCtrl"));
    // Only created here; the connection work begins with Start() in GoToLogin.
    TCPCtrl = std::make_unique<CTCP_morvat_Client>(m_opt.tcpKonfig);
    QVTCP_SetCtrl(TCPCtrl.get());

    brotkrume(QStringLiteral("BTCtrl"));
    // Bluetooth is optional: without a backend BTCtrl stays null and nothing is registered.
    if (m_opt.bleBackend) {
        BTCtrl = std::make_unique<CBT_Ctrl>(m_opt.bleBackend);
        QVFunctions_RegisterBluetooth(BTCtrl.get());
    }

    FNaviTop = new CQVNaviTop();
    // The action is queued instead of called directly, so the menu's own handler can finish first.
    // The key is copied, and the form is tested again when the step runs.
    QVMainMenue_Aktion_Set([self = QPointer<TMain>(this)](const QString &key) {
        QVTask_QueueToMain(QStringLiteral("TMain.NaviAktion"), [self, key] {
            if (self && !self->m_zerstoert.load())
                self->NaviAktion(key);
        });
    });

    QVMainMenue_SetSettings(false, false, false);
    QVMainMenue_SetFavVertPkt(QString());
    auto *menue = new CQVMainMenue(this, QStringLiteral("quelvix"));
    FMainMenue = menue;
    QVMainMenue_SetActive(menue);

    QVMain_SetStatus(QStringLiteral("*"));
    WillkommenShow(true);
    // Comes last: from here on keys take effect, resizing goes through the timer and status texts
    // can use the status box.
    QVMain_SetStartLaeuft(false);
}

void TMain::datenbankStarten()
{
    // The password has to be set before the database object connects.
    QVDatenbank_SetPasswort(QVMain_DatenbankPasswort());
    DBSystemSettings = std::make_unique<CDatenbank>(QStringLiteral("system"), QStringLiteral("settings"));
    const QChar lf = QV_LF_SERVER;
    if (!DBSystemSettings->Connect()) {
        // The error text is fetched before the reset, which destroys the object that holds it.
        const QString fehler = DBSystemSettings->LastFehler();
        DBSystemSettings.reset();
        throw EQV_Exception(QStringLiteral("Fehler bei der Datenbankinitialisierung!(1)") + lf + fehler);
    }
    // A successful connection does not prove that writing works. A random number from 0 to 999 is
    // therefore stored under a test key, and a failure ends the start. The read beforehand may
    // find nothing, so its result is not checked.
    DBSystemSettings->AktKey_Set(QStringLiteral("QV_TEST"));
    DBSystemSettings->ReadKey();
    DBSystemSettings->SetAktDatensatz(QString::number(QRandomGenerator::global()->bounded(1000)));
    if (!DBSystemSettings->WriteKey()) {
        const QString fehler = DBSystemSettings->LastFehler();
        DBSystemSettings.reset();
        throw EQV_Exception(QStringLiteral("Fehler bei der Datenbankinitialisierung!(2)") + lf + fehler);
    }
    DBSystemSettings->AktKey_Set(QStringLiteral("DEVICE_ID"));
    // If no device ID is stored, the setting is left untouched.
    if (DBSystemSettings->ReadKey())
        QVMain_SetDeviceID(DBSystemSettings->AktDatensatz().trimmed());
    // Made known to other code only after connecting and writing have both succeeded.
    QVDatenbank_SetSystemSettings(DBSystemSettings.get());
}

void TMain::GoToLogin()
{
    QVMain_SetVertProg(QStringLiteral("GoToLogin"));
    // Removes what the end of a previous session left behind; otherwise the new one would count as
    // ending from the outset.
    FMain_beenden = false;
    {
        // Title and text belong together, so both are cleared under one lock.
        std::lock_guard g(m_meldungLock);
        Beenden_Meldung_Titel.clear();
        Beenden_Meldung_Text.clear();
    }
    if (FMain_Systemfehler.load()) {
        Beende_Session(QStringLiteral("Systemfehler(SF)"),
                       QStringLiteral("Die App hatte einen schwerwiegenden Systemfehler und muss zwingend "
                                      "neugestartet werden."),
                       true);
        return;
    }
    // The checks run in order and the first failure decides the code: ASF for the file controller,
    // AST for the client, ASD for the database, which is also asked to connect again. The
    // short-circuit keeps a null database from being called.
    QString fehler;
    if (!FileCtrl)
        fehler = QStringLiteral("Systemfehler(ASF)");
    else if (!TCPCtrl)
        fehler = QStringLiteral("Systemfehler(AST)");
    else if (!DBSystemSettings || !DBSystemSettings->Connect())
        fehler = QStringLiteral("Systemfehler(ASD)");
    if (!fehler.isEmpty()) {
        Beende_Session(fehler,
                       QStringLiteral("Die App hat sich nicht ordentlich gestartet und muss zwingend neugestartet "
                                      "werden."),
                       true);
        return;
    }
    // The welcome box goes before the client starts, so it does not cover what follows.
    if (FBoxWillkommen)
        FBoxWillkommen->DeleteBox();
    TCPCtrl->Start();
}
