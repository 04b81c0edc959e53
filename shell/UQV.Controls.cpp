/*
 * Runs the server's window commands: it creates, shows, hides and deletes windows and finds
 * elements in them by name. A command enters through TCPFunctions, which passes builds and bulk
 * changes straight on and runs the others on the main thread, then returns an answer text. The
 * window methods share Window_Liste and Window_Aktiv; showing a window first hides the active one,
 * so at most one is active. The constructor installs hooks that point at the object, and the
 * destructor takes them out again.
 */
#include "UQV.Controls.h"

#include "QVException.h"
#include "UQV.Boxes.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.DeviceInfo.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Navi.Top.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.h"
#include "UQV.Utils.GUI.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>

CQVObjCtrl *QVObjCtrl = nullptr;

namespace {

const QString kGetObj = QStringLiteral("GETOBJ");
const QString kOrigin = QStringLiteral("CQVObjCtrl.GetObjektByName");

QString klasse(const QObject *o)
{
    return QString::fromLatin1(o->metaObject()->className());
}

// Depth first: a child is tested before its own descendants, and its whole subtree before the next
// sibling, so with duplicate names the first in that order wins. The parent itself is not tested,
// and it must not be null.
QWidget *sucheUnter(const QString &name, QWidget *parent, bool log)
{
    for (QObject *o : parent->children()) {
        auto *c = qobject_cast<QWidget *>(o);
        // Children that are not widgets, such as layouts or timers, are skipped together with
        // whatever hangs below them.
        if (!c)
            continue;
        if (log)
            QVDebug_Log(kGetObj, kOrigin, QVDebug_HandleText(QStringLiteral("..."), c));
        if (c->objectName() == name)
            return c;
        if (QWidget *r = sucheUnter(name, c, log))
            return r;
    }
    return nullptr;
}

// Looked up afresh on each call, so no pointer to the bar can go stale. The result is null without
// a main form or without a bar directly below it, and callers test for that.
CQVNaviTop *naviTop()
{
    QWidget *f = QU_Hauptform();
    return f ? f->findChild<CQVNaviTop *>(QStringLiteral("NaviTop"), Qt::FindDirectChildrenOnly) : nullptr;
}

void fokusWeg()
{
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
}

} // namespace

// The window fills the main form between the bar and the bottom line. A form of
// the toolkit places it by its alignment; any other form is measured here.
void CQVObjCtrl::fensterPlatzieren(QV_Fenster *w)
{
    QWidget *form = w->parentWidget();
    if (!form)
        return;
    if (auto *base = qobject_cast<CQVCtrl_Base *>(form)) {
        base->QV_Realign();
        return;
    }
    float oben = 0, unten = 0;
    // isHidden() asks about the bar itself, not about its ancestors, so a bar can count although
    // its form is not on screen yet. A hidden bar takes no height.
    if (CQVNaviTop *n = naviTop(); n && !n->isHidden())
        oben = float(n->QV_Bounds().height());
    if (auto *b = form->findChild<QWidget *>(QStringLiteral("BottomInfo"), Qt::FindDirectChildrenOnly);
        b && !b->isHidden())
        unten = float(QU_Ctrl_Bounds(b).height());
    const QMarginsF m = w->QV_Margins();
    // With a form of 400 x 800, a bar of 50, a bottom line of 30 and margins of 10, the window
    // gets left 10, top 60, width 380 and height 700. The height stops at 0 when the bars and
    // margins need more than the form has.
    w->QV_SetBounds(QRectF(m.left(), oben + m.top(), form->width() - m.left() - m.right(),
                           std::max(0.0, form->height() - oben - unten - m.top() - m.bottom())));
}

CQVObjCtrl::CQVObjCtrl()
{
    QVJUMP("CQVObjCtrl.Create");
    Obj_Std_Width = 350;
    VKB_Bounds = QRectF();
    OCE_Akt_OC = OCE_Empty_OC;
    OCE_Last_OC = OCE_Empty_OC;
    Ctrl_CalcDimensions();
    QVDeviceInfo_SetWert(QStringLiteral("Obj_Pro_Zeile"), QString::number(ctrls_pro_zeile));
    VKB_Reset();
    QVObjCtrl = this;
    // This hook and the two below capture the bare object pointer, so they must not outlive the
    // object; the destructor clears them before anything else.
    QVCtrl_SendOnChange_Set(
        [this](QWidget *oc_ctrl, const QString &oc_data) { Ctrl_SendOnChangeEvent(oc_ctrl, oc_data); });
    RQVFunc_ObjCtrl f;
    f.TCPFunctions = [this](const QString &name, const QStringList &p) { return TCPFunctions(name, p); };
    f.OC_ResetQueue = [this] { OC_ResetQueue(); };
    QVFunc_SetObjCtrl(f);
}

CQVObjCtrl::~CQVObjCtrl()
{
    QVFunc_SetObjCtrl({});
    QVCtrl_SendOnChange_Set(nullptr);
    // The global is cleared only while it still names this object, so another manager that has
    // taken its place stays registered.
    if (QVObjCtrl == this)
        QVObjCtrl = nullptr;
    SetLastInputControl(nullptr);
    {
        std::lock_guard g(m_wecker->lock);
        // Changed under the lock the sleepers use, so that none can test the old state and then
        // miss the wake-up. The notification follows once the lock is free.
        m_wecker->lebt = false;
        ++m_wecker->stand;
    }
    m_wecker->cv.notify_all();
}

void CQVObjCtrl::Reset()
{
    QVJUMP("CQVObjCtrl.Reset");
    OC_ResetQueue();
    fokusWeg();
    QU_VKB_Hide();
    // Each call removes exactly one entry, even for a window already gone or one whose release
    // throws a standard exception, so the loop ends. Going from the back shifts no other entry.
    while (!Window_Liste.empty())
        Fenster_Loeschen(int(Window_Liste.size()) - 1);
    if (QWidget *f = QU_Hauptform())
        f->setWindowTitle(QStringLiteral("quelvix"));
}

QString CQVObjCtrl::TCPFunctions(const QString &befehl, const QStringList &befehl_daten)
{
    QVJUMP("CQVObjCtrl.TCPFunctions");
    // The answer starts as the error for an unknown command; a name that matches no branch below
    // leaves it unchanged.
    QString antwort =
        QStringLiteral("FEHLER:Objekt-Steuerungsbefehl '") + befehl + QStringLiteral("' nicht definiert!");
    // The element builds and the bulk changes hand their work over themselves.
    if (befehl == QLatin1String("FENSTER_OBJEKTE_ERSTELLEN"))
        return Fenster_Objekte_Erstellen(befehl_daten);
    if (befehl == QLatin1String("FENSTER_OBJEKTE_AENDERN"))
        return Fenster_Objekte_Aendern(befehl_daten);
    if (befehl == QLatin1String("OBJEKT_ERSTELLEN"))
        return Objekt_Erstellen(befehl_daten);
    const std::weak_ptr<Wecker> w = m_wecker;
    // The lambdas use this call's locals by reference, so the hand-over has to be finished before
    // the return below.
    QVTask_SyncToMain(
        QStringLiteral("CQVObjCtrl.TCPFunctions|") + befehl,
        [&] {
            // The manager may have gone while the command waited for the main thread.
            const auto lebt = w.lock();
            // Checked before any member is touched. On this early return the answer keeps its
            // preset text.
            if (!lebt || !lebt->lebt)
                return;
            if (befehl == QLatin1String("FENSTER_ERSTELLEN")) {
                antwort = Fenster_Erstellen(befehl_daten);
            } else if (befehl == QLatin1String("FENSTER_ANZEIGEN")) {
                if (CTCP_morvat_Client *c = QVTCP_Ctrl())
                    if (const auto t = c->PingTimer())
                        t->ResetTimer();
                antwort = Fenster_Anzeigen(befehl_daten);
            } else if (befehl == QLatin1String("FENSTER_LOESCHEN")) {
                antwort = Fenster_Loeschen(befehl_daten);
            } else if (befehl == QLatin1String("OBJEKT_AENDERN")) {
                antwort = Objekt_Aendern(befehl_daten);
            } else if (befehl == QLatin1String("OBJEKT_SET_FOKUS")) {
                antwort = Objekt_Fokus(befehl_daten);
            } else if (befehl == QLatin1String("OBJEKT_GET_INHALT")) {
                antwort = Objekt_Get_Inhalt(befehl_daten);
            } else if (befehl == QLatin1String("OBJEKTCTRL_RESETOCQUEUE")) {
                OC_ResetQueue();
                antwort = QVFunc_OK;
            }
        },
        [&](const QString &fehler) { antwort = QStringLiteral("FEHLER:") + fehler; }, false);
    return antwort;
}

// An entry whose window has been destroyed is null and is skipped, so its name counts as free. The
// index holds only until the list next loses an entry.
int CQVObjCtrl::Fenster_Index(const QString &F_Name) const
{
    for (size_t i = 0; i < Window_Liste.size(); ++i)
        if (Window_Liste[i] && Window_Liste[i]->objectName() == F_Name)
            return int(i);
    return -1;
}

QString CQVObjCtrl::Fenster_Erstellen(const QStringList &F_Data)
{
    if (F_Data.size() < 2)
        return QStringLiteral("FEHLER:Ungültige Übergabe");
    const QString &name = F_Data[0];
    // Two parameters are a window without option words.
    const QString optionen = F_Data.value(2);
    if (Fenster_Index(name) != -1)
        return QStringLiteral("FEHLER:Fenster'") + name + QStringLiteral("' existiert bereits!");
    // The new window is only listed here; it becomes the active one through Fenster_Anzeigen.
    Window_Liste.push_back(new QV_Fenster(name, F_Data[1], optionen));
    return QVFunc_OK;
}

QString CQVObjCtrl::Fenster_Anzeigen(const QStringList &F_Data)
{
    return Fenster_Anzeigen(QVFunc_Param(F_Data, 0));
}

QString CQVObjCtrl::Fenster_Anzeigen(const QString &F_Name)
{
    QVJUMP("CQVObjCtrl.Fenster_Anzeigen");
    OC_ResetQueue();
    // The old window goes before the name is looked up. An unknown name therefore leaves no window
    // active, and the title shows the error.
    Window_Hide();
    Navi_Update();
    const int idx = Fenster_Index(F_Name);
    if (idx >= 0) {
        QV_Fenster *w = Window_Liste[size_t(idx)];
        SetActiveWindow(w);
        if (w->IsUpdating())
            w->EndUpdate();
    }
    // Window_Hide has set Window_Aktiv to null, so it is set here only if the lookup succeeded.
    if (Window_Aktiv) {
        Window_Show();
        // The repaint runs later, when the window may already be deleted; the QPointer then reads
        // as null and nothing happens.
        QPointer<QV_Fenster> w = Window_Aktiv;
        QVTask_RunDelayed(
            QStringLiteral("CQVObjCtrl.Fenster_Anzeigen|Repaint"),
            [w] {
                if (w)
                    w->update();
            },
            100);
        return QVFunc_OK;
    }
    if (CQVNaviTop *n = naviTop())
        n->Titel_Set(QStringLiteral("!FEHLER!"));
    return QStringLiteral("FEHLER:Fenster '") + F_Name + QStringLiteral("' existiert nicht!");
}

void CQVObjCtrl::Window_Show()
{
    QV_Fenster *w = Window_Aktiv;
    if (!w)
        return;
    QVJUMP("CQVObjCtrl.Window_Show");
    QVDebug_StopUhr_Start(QStringLiteral("Window_Show"));
    Navi_Update();
    // Properties given to the controls of a hidden window mark nothing for
    // painting; given once shown, each control marked would cost the toolkit a
    // walk over all its siblings when it paints. The window is laid out while
    // hidden as well (the layout pass applies the properties first): a hidden
    // widget only notes its new place, where a shown one takes its move and
    // resize at once and marks itself and its siblings for painting. The steps
    // after the show find everything in place.
    const auto einpassen = [w] {
        w->SetAlign(TQVAlign::None);
        w->SetAlign(TQVAlign::Client);
        fensterPlatzieren(w);
    };
    einpassen();
    Ctrl_CalcDimensions();
    w->QV_Resize(-1, -1);
    w->show();
    einpassen();
    if (Main_ShowPriority)
        Main_ShowPriority();
    else
        QVBox_BringToFront();
    QVDebug_StopUhr_Zwischenzeit(QStringLiteral("Window_Show"), false);
    Ctrl_CalcDimensions();
    VKB_NeedOffsetChange = true;
    // What the show changed is applied by the restore's layout pass, which
    // applies the window's changes before it measures.
    w->Fenster_Restore();
    QVDebug_StopUhr_Zwischenzeit(QStringLiteral("Restore"), false);
    // The restore's layout pass has applied changes once already; this second call takes up what
    // has been set since.
    w->QV_ApplyChanges();
    QVDebug_StopUhr_Zwischenzeit(QStringLiteral("ApplyAgain"), false);
    QVDebug_Log(QString(), QStringLiteral("CQVObjCtrl.Window_Show"),
                QVDebug_StopUhr(QStringLiteral("Window_Show")));
}

void CQVObjCtrl::Window_Hide()
{
    // Kept in a local because the next line clears Window_Aktiv, while saving and hiding still
    // need the window.
    QPointer<QV_Fenster> w = Window_Aktiv;
    SetActiveWindow(nullptr);
    if (w) {
        // Saved before hiding, while the window is still shown; Window_Show calls the matching
        // Fenster_Restore. The bar, menu and last input element below are reset even if no window
        // was active.
        w->Fenster_Save();
        w->hide();
    }
    if (CQVNaviTop *n = naviTop())
        n->hide();
    QVMainMenue_SetSettings(false, false, false);
    SetLastInputControl(nullptr);
}

QString CQVObjCtrl::Fenster_Loeschen(const QStringList &F_Data)
{
    const QString &name = QVFunc_Param(F_Data, 0);
    const int idx = Fenster_Index(name);
    if (idx == -1)
        return QStringLiteral("FEHLER:Fenster '") + name + QStringLiteral("' existiert nicht!");
    Fenster_Loeschen(idx);
    return QVFunc_OK;
}

void CQVObjCtrl::Fenster_Loeschen(int F_Idx)
{
    QVJUMP("CQVObjCtrl.Fenster_Loeschen");
    // at() throws for an index outside the list; a negative one turns into a huge size_t and
    // throws too.
    QV_Fenster *w = Window_Liste.at(size_t(F_Idx));
    if (!w) {
        Window_Liste.erase(Window_Liste.begin() + F_Idx);
        return;
    }
    w->FDeleting = true;
    // The name is copied now because the log entry below may be written when the window is partly
    // or wholly destroyed.
    QString info = w->objectName();
    if (w == Window_Aktiv) {
        info += QStringLiteral(" .. war aktiv");
        OC_ResetQueue();
        fokusWeg();
        QU_VKB_Hide();
        Window_Hide();
        SetActiveWindow(nullptr);
    }
    // Taken out of the list before the release, so no lookup by name finds a window that is being
    // destroyed.
    Window_Liste.erase(Window_Liste.begin() + F_Idx);
    try {
        QWidget *x = w;
        QU_Ctrl_Freigeben(x);
    } catch (const std::exception &e) {
        // The exception is logged and goes no further: the delete command still answers OK, and
        // Reset carries on with the next window.
        QVLogException(
            QString(), QStringLiteral("CQVObjCtrl.Fenster_Loeschen"),
            EQV_Exception(QVDebug_ExceptionMessage(e) + QV_LF_SERVER + info, QVDebug_ExceptionClass(e)),
            true);
    }
}

// The pointer is read on the main thread but returned bare: it does not keep the window alive,
// which may be deleted there after the read.
QV_Fenster *CQVObjCtrl::GetActiveWindow()
{
    QV_Fenster *w = nullptr;
    QVTask_SyncToMain(QStringLiteral("CQVObjCtrl.GetActiveWindow"), [&] { w = Window_Aktiv.data(); });
    return w;
}

QString CQVObjCtrl::GetActiveWindowName()
{
    QString name = QStringLiteral("- kein aktives Fenster -");
    QVTask_SyncToMain(QStringLiteral("CQVObjCtrl.GetActiveWindowName"), [&] {
        if (Window_Aktiv)
            name = Window_Aktiv->objectName();
    });
    return name;
}

void CQVObjCtrl::SetActiveWindow(QV_Fenster *window)
{
    QVTask_SyncToMain(QStringLiteral("CQVObjCtrl.SetActiveWindow"), [&] {
        // Without an active window the earlier previous name is kept. Going from A to B passes
        // through null: the first call stores A as previous and "-" as current, and the second
        // again takes A, not "-", as previous.
        QString vorher = QVFenster_Vorher();
        if (Window_Aktiv)
            vorher = Window_Aktiv->objectName();
        Window_Aktiv = window;
        const QString aktuell = window ? window->objectName() : QStringLiteral("-");
        QVFenster_Namen_Set(vorher, aktuell);
        // Takes the current name first, the reverse of the call above.
        QVDebug_SetFensternamen(aktuell, vorher);
    });
}

QWidget *CQVObjCtrl::GetObjektByName(const QString &obj_name, QWidget *obj_parent)
{
    if (obj_name.isEmpty() || !obj_parent)
        return nullptr;
    // The texts are built only when the category is on: the walk runs for every element command.
    const bool log = QVDebug_Enabled(kGetObj);
    QString text;
    if (log) {
        text = QStringLiteral("Suche Obj ") + obj_name + QStringLiteral(" @ ") + obj_parent->objectName() +
               QStringLiteral(" (") + klasse(obj_parent) + QLatin1Char(')');
        QVDebug_Log(kGetObj, kOrigin, text);
    }
    QWidget *r = sucheUnter(obj_name, obj_parent, log);
    if (log) {
        // Drops the closing bracket, which both result texts bring along again: "(Klasse)" becomes
        // "(Klasse" and then "(Klasse) -> Kein Erfolg".
        text.chop(1);
        QVDebug_Log(kGetObj, kOrigin,
                    text + (r ? QStringLiteral(") !!! GEFUNDEN !!!") : QStringLiteral(") -> Kein Erfolg")));
    }
    return r;
}

QWidget *CQVObjCtrl::GetObjektByName(const QString &obj_name)
{
    // With no active window the parent is null, and the search answers null.
    return GetObjektByName(obj_name, Window_Aktiv.data());
}

void CQVObjCtrl::Ctrl_SetParent(QV_Fenster *window, QWidget *ctrl)
{
    // In Qt a change of parent hides the widget, so it comes to the window detached and hidden.
    ctrl->setParent(nullptr);
    window->QV_AddChild(ctrl);
}

void CQVObjCtrl::Ctrl_Check_View_Pos(QObject *Sender)
{
    if (CQVCtrl_Base *c = QVFMXHelper.FindCtrlOfType<CQVCtrl_Base>(Sender))
        c->QV_CheckIfChildIsInView(nullptr);
}

// Adds to pos rather than setting it, so the caller supplies the start value. From (0,0), an
// element at (10,5) in a panel at (20,100) gives (30,105); the window's own position is not added.
// If an unusable widget or the top is reached first, the result is null and pos holds a partial
// sum.
QV_Fenster *CQVObjCtrl::Ctrl_GetPositionToFenster(QWidget *ctrl, QPointF &pos)
{
    for (QWidget *w = ctrl; w && QVGUI_CtrlVerwendbar(w, false); w = w->parentWidget()) {
        if (auto *f = qobject_cast<QV_Fenster *>(w))
            return f;
        pos += QU_Ctrl_Bounds(w).topLeft();
    }
    return nullptr;
}

// Climbs the owner links and moves the caller's pointer along, ending at the last usable owner. A
// control without an owner, or one that names itself, stays as it is, and so does null.
void CQVObjCtrl::Ctrl_Get_QVParent(QWidget *&ctrl)
{
    // Owner links never loop in a sound tree; the bound keeps a broken one from hanging.
    for (int i = 0; i < 1000 && ctrl; ++i) {
        auto *owner = qobject_cast<QWidget *>(QU_Ctrl_TagObject(ctrl));
        if (!owner || owner == ctrl || !QVGUI_CtrlVerwendbar(owner, false))
            return;
        ctrl = owner;
    }
}
