#pragma once

#include "UQV.Controls.Def.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <memory>
#include <vector>

class CTCP_morvat_Kern;

// A change the user made that the server must hear of: its place in the queue
// (queue number Idx, running number Lfd, "Idx_Lfd"), the reporting control,
// the data, and the session it happened in.
struct CObj_OC_Event {
    int Idx = 0;
    int Lfd = 0;
    QString Kennung;
    QPointer<QWidget> Ctrl;
    QString Daten;
    // The session: its client's shared state (held weakly: a client destroyed
    // meanwhile leaves nothing to follow) and generation.
    std::weak_ptr<CTCP_morvat_Kern> Kern;
    quint64 Generation = 0;

    void CopyFrom(const CObj_OC_Event &oc_copy) { *this = oc_copy; }
};

// The object manager: the windows the server creates, the one shown, the
// window commands with their answers, the search of elements by name, the
// change queue that sends every user change in order, and the layout values
// the elements are sized by. Its state lives on the main thread; the command
// entry and the active-window accessors may be called on any thread.
class CQVObjCtrl {
public:
    // Main thread, once: fills the send hook and the global QVObjCtrl.
    CQVObjCtrl();
    // Clears the hooks and the global; the windows belong to the main form.
    ~CQVObjCtrl();
    CQVObjCtrl(const CQVObjCtrl &) = delete;
    CQVObjCtrl &operator=(const CQVObjCtrl &) = delete;

    // Main thread: session end. The queue blocks, every window goes, last first.
    void Reset();

    // The protocol task: one server command, its answer.
    QString TCPFunctions(const QString &befehl, const QStringList &befehl_daten);

    // --- windows (main thread) ------------------------------------------------
    QString Fenster_Erstellen(const QStringList &F_Data);
    QString Fenster_Anzeigen(const QStringList &F_Data);
    QString Fenster_Anzeigen(const QString &F_Name);
    QString Fenster_Loeschen(const QStringList &F_Data);
    void Fenster_Loeschen(int F_Idx);
    int Fenster_Index(const QString &F_Name) const;
    void Window_Show();
    void Window_Hide();
    int Window_Anz() const { return int(Window_Liste.size()); }
    QV_Fenster *Window(int idx) const { return Window_Liste.at(size_t(idx)).data(); }

    // Any thread (read and written on the main thread).
    QV_Fenster *GetActiveWindow();
    QString GetActiveWindowName();
    void SetActiveWindow(QV_Fenster *window);

    // --- elements (main thread) ----------------------------------------------
    QWidget *GetObjektByName(const QString &obj_name, QWidget *obj_parent);
    QWidget *GetObjektByName(const QString &obj_name);
    void Ctrl_SetParent(QV_Fenster *window, QWidget *ctrl);
    static void Ctrl_Check_View_Pos(QObject *Sender);
    QV_Fenster *Ctrl_GetPositionToFenster(QWidget *ctrl, QPointF &pos);
    void Ctrl_Get_QVParent(QWidget *&ctrl);

    // --- element factory: the caller's thread, building on the main thread -----
    QString Objekt_Erstellen(const QStringList &obj_data);
    QString Fenster_Objekte_Erstellen(const QStringList &obj_all);

    // --- element changes, focus and values (main thread; the bulk change hands over itself) ---
    QString Objekt_Aendern(const QStringList &obj_data);
    QString Fenster_Objekte_Aendern(const QStringList &obj_all);
    QString Objekt_Fokus(const QStringList &focus_data);
    QString Objekt_Get_Inhalt(const QStringList &obj_data);
    void Ctrl_SetValue(QWidget *ctrl, const QString &val);
    void Ctrl_SetBild(QWidget *ctrl, const QString &val);
    void Ctrl_SetTextColor(QWidget *ctrl, const QString &val);
    void Ctrl_SetBackColor(QWidget *ctrl, const QString &val);
    void Ctrl_SetBadge(QWidget *ctrl, const QString &val);
    void Ctrl_CheckResize(QWidget *ctrl);

    // --- change queue ------------------------------------------------------------
    void Ctrl_SendOnChangeEvent(QWidget *oc_ctrl, const QString &oc_data);
    bool OC_GetNewOC(CObj_OC_Event &event);
    void OC_DoTask(const CObj_OC_Event &event);
    bool OC_SetProcOC(const CObj_OC_Event &current, const CObj_OC_Event &next);
    CObj_OC_Event OC_GetLastOC();
    void OC_ResetQueue();
    // Events accepted and not finished (main thread).
    int OC_Anzahl() const { return OCE_Count; }

    // --- layout, keyboard, navigation (main thread) -----------------------------------------
    void Ctrl_CalcDimensions();
    void Window_Resize();
    // -99: the active window's zoom less 0.05; -98: more 0.05; else the new factor.
    void Window_ChangeZoom(float scale);
    void VKB_Set(const QRect &Bounds);
    void VKB_Reset();
    void VKB_RecalcBounds();
    void VKB_Check();
    void Navi_Update();
    void Navi_Logout_Update();
    void SetLastInputControl(QWidget *ctrl);
    // Any thread: answers from what the main thread keeps of the last input element.
    bool IsUserTyping();
    int CtrlsProZeile() const { return ctrls_pro_zeile; }
    float CtrlsDefWidth() const { return ctrls_def_width; }

    // The main form puts its layers in order when a window is shown; empty: a box stays above the window.
    std::function<void()> Main_ShowPriority;
    // Seconds since start-up for the slow-build status; empty: the program's clock.
    std::function<double()> ErstellUhr;
    // Is a pointer or touch press held on the main form; empty: the platform's answer.
    std::function<bool()> DruckGehalten;

    QRectF VKB_Bounds;
    bool VKB_NeedOffsetChange = false;
    QPointer<QV_Fenster> VKB_Window;
    float Obj_Std_Width = 350;

private:
    bool druckGehalten() const;
    // The window fills the main form between the navigation bar and the bottom line.
    static void fensterPlatzieren(QV_Fenster *w);
    // The element factory: one description into the window, on the main thread.
    void objektFabrik(const QStringList &obj_data, QV_Fenster *w);
    // The slow-build status of one element of the given kind (any thread).
    void erstellStatus(const QString &kind);
    double erstellJetzt() const;
    // An element of a window by its component name: the window's name index,
    // else the search below the window (whose result the index keeps).
    QWidget *elementSuchen(QV_Fenster *w, const QString &name);
    // The layout a value change needs: the element alone while its height
    // stays, else its window; inside a bulk change the windows wait for its end.
    void wertLayout(QWidget *ctrl);
    // Runs fn as one command of the factory or the changes: the shown windows
    // they touched are laid out once when the outermost command ends.
    void alsBefehl(const std::function<void()> &fn);
    void befehlEnde();
    // A bulk command's loop in one hand-over; its answer is empty, or the
    // error that ended the loop.
    QString sammelBefehl(const QString &origin, const std::function<void()> &schleife);

    int m_befehlTiefe = 0;
    std::vector<QPointer<QV_Fenster>> m_layoutNachher;
    void sendeTask(CObj_OC_Event ev);
    // Finishes an accepted event once; then a new queue may start.
    void ocBeenden(const CObj_OC_Event &ev);
    // reset: the queue was reset, every waiting event looks again.
    void weckeWartende(bool reset = false);

    // The main form owns the windows; an entry reads as none once its window is gone.
    std::vector<QPointer<QV_Fenster>> Window_Liste;
    QPointer<QV_Fenster> Window_Aktiv;

    int OCE_Idx = 0;
    int OCE_Count = 0;
    int OCE_Lfd = 0;
    CObj_OC_Event OCE_Last_OC;
    CObj_OC_Event OCE_Akt_OC;
    CObj_OC_Event OCE_Empty_OC;

    int ctrls_pro_zeile = 1;
    float ctrls_def_width = 350;
    QPointer<QWidget> last_input_ctrl;
    QMetaObject::Connection m_letzteEingabeWert, m_letzteEingabeWeg;

public:
    // What the typing check reads: the main thread keeps the last input element's
    // kind and its current value here as they change, the poll task reads them
    // without a hand-over. Shared with the poll's slot, which may outlive the manager.
    class Tippen {
    public:
        enum class Art { Keine, Knopf, Eingabe, Andere };
        void Setzen(Art art, const QString &klasse, const QString &wert, double jetzt);
        void WertSetzen(const QString &wert);
        bool Tippt(double jetzt);

    private:
        std::mutex m_lock;
        Art m_art = Art::Keine;
        QString m_klasse;
        QString m_wert;
        QString last_input_value;
        double last_input_time = 0;
    };
    std::shared_ptr<Tippen> TippStand() const { return m_tippen; }

private:
    std::shared_ptr<Tippen> m_tippen = std::make_shared<Tippen>();

    // Waiting events sleep here until their turn may have come. Shared with the
    // event tasks, which may outlive the manager; `lebt` tells them it is gone.
    // A waiting event looks again when the event before it has finished or the
    // queue was reset, not at every finish of another.
    struct Wecker {
        std::mutex lock;
        std::condition_variable cv;
        quint64 stand = 0;
        bool lebt = true;
        quint64 resets = 0;
        int fertigIdx = 0, fertigLfd = 0; // the last event of a queue that finished in turn
    };
    std::shared_ptr<Wecker> m_wecker = std::make_shared<Wecker>();

    // The slow-build status: written by the command's worker and by the bulk
    // build on the main thread.
    struct ErstellStatus {
        std::mutex lock;
        double create_last_tick = 0;
        double create_tick_check = 0.5;
        QString create_last_info;
    };
    std::shared_ptr<ErstellStatus> m_erstellStatus = std::make_shared<ErstellStatus>();

    friend struct QVObjCtrlTest;

public:
    // Tests start the queue numbers elsewhere.
    void OC_SetIdx_Test(int idx) { OCE_Idx = idx; }
};

// The one object manager; none before it is created and after it is gone.
extern CQVObjCtrl *QVObjCtrl;
