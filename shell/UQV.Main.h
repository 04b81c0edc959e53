#pragma once

#include "UQV.Bluetooth.h"
#include "UQV.Boxes.Status.h"
#include "UQV.Boxes.Welcome.h"
#include "UQV.Controls.Text.h"
#include "UQV.Navi.Top.h"
#include "UQV.Debug.h"
#include "UQV.Tcp.morvat.h"
#include "UQV.Utils.Task.h"

#include <QApplication>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CDatenbank;
class CDeviceInfo;
class CDeviceInfo_Linux;
class CFileCtrl;
class CQVButton;
class CQVObjCtrl;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// What the program decides and the tests change: the window mode, where the
// protocol client connects, the Bluetooth backend and how the application ends.
struct RQVMain_Optionen {
    // Full screen as the product runs; tests and the screenshots keep a window.
    bool vollbild = true;
    // The protocol client's ports, transport and waits; empty fields: the deployment's.
    RQVTCP_morvat_Konfig tcpKonfig;
    // The Bluetooth LE backend; empty: no controller (nothing to scan with).
    FQVBle_BackendFabrik bleBackend;
    // Ends the application; empty: the event loop is left (exit code 99 when it is not running).
    std::function<void()> anwendungBeenden;
    // The first activation starts the services and the login; the pictures of
    // the form show it without (nothing is created, nothing connects).
    bool startBeiAktivierung = true;
    // The pause at the end of the destruction, so that what the form started can finish.
    int nachlaufMs = 500;
};

// The program's one form. It owns the process: at creation it fills every hook
// through which the lower layers reach it, on its first activation it creates
// the services in their order and starts the login, and every session end
// returns through it to the start panel.
class TMain : public QWidget {
    Q_OBJECT

public:
    explicit TMain(RQVMain_Optionen optionen = {});
    ~TMain() override;
    TMain(const TMain &) = delete;
    TMain &operator=(const TMain &) = delete;

    // --- creation and start-up ---------------------------------------------------
    void Main_Activate();
    void Main_Deactivate();
    void Main_Start_Queue();
    void GoToLogin();
    // The last-chance handler of an exception that reached the event loop.
    void AppException(const std::exception &e);
    void HandleAppState(Qt::ApplicationState state);
    void SetTitel(const QString &text);

    // --- session end, logout and shutdown ----------------------------------------
    void Beende_Session(const QString &titel, const QString &text, bool restart);
    bool Beenden() const { return FMain_beenden.load(); }
    void ResetSession();
    void WillkommenShow(bool direkt_zu_login);
    void Main_BeendenFrage();
    // Answers whether the window may close.
    bool Main_CloseQuery();
    void ForceKillApp();
    void NaviAktion(const QString &key);
    void FehlerAnzeige(const QString &titel, const QString &text, bool kritischer_fehler);
    // A signal of the desktop or the terminal (SIGTERM, SIGINT, SIGHUP): the session
    // ends as after the logout question answered yes, without asking, and so does the
    // application; a closing message or the welcome box waits for nobody then.
    void SignalEnde(int sig);

    // --- keys, focus, resizing and status -----------------------------------------
    // Keys in the box codes (QVKey_Code); a handler that clears Key and KeyChar consumed it.
    void Main_KeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    void Main_KeyUp(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    void Main_FocusChange(QObject *Sender);
    QWidget *Main_GetFokusCtrl();
    void Main_Resize();
    void GoForResize();
    void Main_Keyboard_Show(const QRect &Bounds);
    void Main_Keyboard_Hide(const QRect &Bounds);
    void SetStatus(const QString &stxt, const QString &atxt);
    void SetNotifBadge(const QString &count);
    void RefreshScreen();
    void Main_ShowPriority();
    void UmgebungstextUpdate();
    // The window-size description the poll reports.
    QString ResizeInfos();

    // --- debug panel ----------------------------------------------------------------
    void DebugLogWrite(const QString &log_opt, const QString &log_eintrag);
    void DebugOptionsUpdate(const CQVDebug_Option &opt);
    void DebugResize();
    void BDebug_LessClick();
    void BDebug_MoreClick();
    void BDebug_OptionsClick();
    void BDebug_ResetClick();

    // --- what the tests and the screenshots look at ----------------------------------
    QWidget *StartPanel() const { return RStart; }
    QLabel *StartStatus() const { return TStart_Status; }
    CQVText *BottomInfo() const { return FBottomInfo.data(); }
    CQVStatusBox *StatusBox() const { return FStatusBox.data(); }
    CQVBox_Welcome *WillkommenBox() const { return FBoxWillkommen.data(); }
    CQVNaviTop *NaviTop() const { return FNaviTop.data(); }
    QWidget *DebugPanel() const { return LDebug; }
    QPlainTextEdit *DebugMemo() { return debugMemo(); }
    QListWidget *DebugOptionen() const { return LBDebug_Options; }
    int DebugAnzeigeSize() const { return FDebugAnzeigeSize; }
    bool SessionRestart() const;
    bool Systemfehler() const { return FMain_Systemfehler.load(); }
    QRect VKB_LetzteBounds() const { return m_vkbBounds; }
    // The services the start-up created, named in their order.
    QStringList StartSchritte() const { return m_startSchritte; }
    // Run once per GoForResize after its work, and once per ResetSession with
    // the closing title it works with (tests count them).
    std::function<void()> nachResize;
    std::function<void(const QString &titel)> beiReset;

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void Main_Create();
    void Main_Destroy();
    void formAufbauen();
    void debugPanelAufbauen();
    void ausrichten();
    void startSchritte();
    void datenbankStarten();
    void resetWeiter(bool direkt_zu_login);
    // Queues a step of the form to the main thread; none once the form ends, and
    // none runs on a form that is gone.
    void formSchritt(const QString &origin, std::function<void()> schritt);
    void formSchrittPosten(const QString &origin, std::function<void()> schritt);
    void debugZeileAnhaengen(const QString &eintrag);
    QPlainTextEdit *debugMemo();
    bool istDebugTeil(const QObject *o) const;
    void statusAktionNachStart();

    RQVMain_Optionen m_opt;
    QPointer<TMain> m_selbst;
    QPointer<QWidget> m_fokusCtrl;

    // The form's parts.
    QPlainTextEdit *MDebug = nullptr;
    QLabel *TDebugHead = nullptr;
    QWidget *LDebug = nullptr;
    QLabel *TDebugFooter_L = nullptr;
    QLabel *TDebugFooter_R = nullptr;
    QWidget *LDebugFooter = nullptr;
    QPushButton *BDebug_More = nullptr;
    QPushButton *BDebug_Less = nullptr;
    QListWidget *LBDebug_Options = nullptr;
    QPushButton *BDebug_Options = nullptr;
    QPushButton *BDebug_Reset = nullptr;
    QLabel *IStart = nullptr;
    QLabel *TStart_Status = nullptr;
    QWidget *RStart = nullptr;
    QWidget *RBlend_Temp = nullptr;
    QWidget *LBlend_Temp = nullptr;
    QLabel *IStart_quelvix = nullptr;

    IQVTaskPtr FTask_BeendenFrage;
    IQVTaskPtr FTask_ReleaseMeld;
    IQVTaskPtr FTask_NotifRcv;
    QTimer *FResizeTimer = nullptr;
    std::atomic<bool> FMain_beenden{false};
    std::atomic<bool> FMain_Systemfehler{false};
    QPointer<CQVBox_Welcome> FBoxWillkommen;
    bool FDebugOptionsSichtbar = false;
    std::atomic<int> FDebugAnzeigeSize{-1}; // read by the loggers on any thread
    int FDebugMerkeSize = 0;
    bool Main_Init = true;
    mutable std::mutex m_meldungLock; // the closing message and the restart choice
    QString Beenden_Meldung_Titel;
    QString Beenden_Meldung_Text;
    bool m_sessionRestart = true;
    // From a session end until its reset has shown the closing message or gone on.
    std::atomic<bool> m_resetLaeuft{false};
    bool m_signalEnde = false; // main thread: a signal ends the application
    std::atomic<bool> m_zerstoert{false};
    bool m_schliessenErlaubt = false;
    QRect m_vkbBounds;
    int m_debugZeilen = 0;
    QStringList m_startSchritte;

    // Services the start-up creates, freed by the destructor in a fixed order.
    std::unique_ptr<CFileCtrl> FileCtrl;
    std::unique_ptr<CQVDebug> QVDebug;
    std::unique_ptr<CDeviceInfo_Linux> m_devicePlatform;
    std::unique_ptr<CDeviceInfo> DeviceInfo;
    std::unique_ptr<CDatenbank> DBSystemSettings;
    std::unique_ptr<CQVObjCtrl> QVObjCtrl_;
    std::unique_ptr<CTCP_morvat_Client> TCPCtrl;
    std::unique_ptr<CBT_Ctrl> BTCtrl;
    QPointer<CQVNaviTop> FNaviTop;
    QPointer<QWidget> FMainMenue;
    QPointer<CQVText> FBottomInfo;
    QPointer<CQVStatusBox> FStatusBox;
    QMetaObject::Connection m_fokusVerbindung;
    QMetaObject::Connection m_zustandVerbindung;
};

// The form; none before it is created and after it is gone.
TMain *QVMain_Form();
// The form going: it is no longer the form (a later form stays).
void QVMain_FormVergessen(TMain *form);
// Whether the application ends: True also when there is no form.
bool Main_Beenden();

// The application object of the program: an exception that reaches the event
// loop goes to the form's last-chance handler instead of ending the process.
class TQVApplication : public QApplication {
public:
    TQVApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *e) override;
};

// The default of the settings database's password, read from the deployment
// section of the ini file in the working folder.
QString QVMain_DatenbankPasswort();

// A second start on the same working folder would clean the folders of the one
// that runs: the first start holds this lock for its life. Answers False when
// another instance holds it.
bool QVMain_InstanzSperren(const QString &arbeitsordner);
void QVMain_InstanzFreigeben();

// A start that cannot go on before the form exists: the reason goes to standard
// error and, when there is a display, into a system box that waits for its "Ok".
void QVMain_StartMeldung(const QString &titel, const QString &text);
// A start-up step that failed before the form exists: the crash file (the program's
// folder takes it while there is no working folder) and the reason as above.
// Answers the program's exit code.
int QVMain_StartAbbruch(const QString &origin, const std::exception &e);

// Once the form exists: SIGTERM, SIGINT and SIGHUP end the program through the form
// (TMain::SignalEnde) on the main thread; a second signal ends the process at once. A
// signal that the program was started with ignored (nohup) stays ignored.
void QVMain_SignaleAnbinden();

// Program end, after QVTask_Shutdown: frees the loggers that the forms left behind.
void QVMain_LoggerFreigeben();
