/*
 * Carries the boxes that lie over the main form: their frame, answer, timeout and keyboard
 * handling. Boxes share one slot: WarteAufBoxAntwort_Async on a worker or WarteAufBoxAntwort_Main
 * on the main thread queues a box, naechste shows it once the slot is free, SetBoxAntwort settles
 * the answer, and DeleteBox hides the box and hands the slot on. Until then an answered box keeps
 * the slot and those behind it wait. Widgets, queue and slot belong to the main thread; workers
 * hand their calls over to it. A layout runs from QV_Resize through QV_PreResize, which sets
 * limits, to QV_DoResize, which measures and places.
 */
#include "UQV.Boxes.Basic.h"

#include "QVException.h"
#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Debug.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.Tsan.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <set>

namespace {

// The inner space of the frame and of its content area.
constexpr int BOX_RAHMEN_ABSTAND = 14;
constexpr int BOX_INHALT_ABSTAND = 6;

const char *const kKennung = "qvBoxKennung";

std::atomic<int> g_anzahl{0};
bool g_tastaturDa = false;
float g_tastaturHoehe = 0;

QWidget *hauptform()
{
    QWidget *form = QU_Hauptform();
    if (!form)
        throw EQV_Exception(QStringLiteral("MainForm not defined for CQVBox"));
    return form;
}

void tastenFilterEinrichten();

} // namespace

// Main thread only: every live box, and the boxes waiting for the slot in the
// order in which they asked for it.
struct QVBoxWarteschlange {
    static std::set<CQVBox *> &alle()
    {
        static std::set<CQVBox *> s;
        return s;
    }
    static std::deque<QPointer<CQVBox>> &warten()
    {
        static std::deque<QPointer<CQVBox>> d;
        return d;
    }
    static void entfernen(CQVBox *b)
    {
        auto &w = warten();
        w.erase(std::remove_if(w.begin(), w.end(), [b](const QPointer<CQVBox> &p) { return !p || p == b; }),
                w.end());
    }
    // Shows the next waiting box when no box holds the slot.
    static void naechste()
    {
        auto &w = warten();
        while (!w.empty()) {
            QPointer<CQVBox> b = w.front();
            // An entry that is gone, already answered or being deleted must not take the slot, so
            // it is discarded and the next one is tried.
            if (!b || b->HatAntwort() || b->FBoxDeleting) {
                w.pop_front();
                continue;
            }
            // While another box holds the slot, this one stays at the front; the holder's
            // DeleteBox calls naechste again.
            if (!_QVBox_SetActive(b, b))
                return;
            w.pop_front();
            b->MerkStatus = QVMain_GetStatus();
            if (!b->ShowStatus) {
                zeigen(b);
                return;
            }
            // The long list is built after the status had a chance to be drawn.
            QVMain_SetStatus(QVSprache_Text(QStringLiteral("LOADING"), b->BoxArt));
            QTimer::singleShot(0, b, [b] { zeigen(b); });
            return;
        }
    }
    static void zeigen(CQVBox *b)
    {
        if (b->HatAntwort() || b->FBoxDeleting)
            return; // its DeleteBox releases the slot
        QVDebug_Guarded(QStringLiteral("CQVBox.WarteAufBoxAntwort_Async|Show"), [b] { b->ShowBox(); });
        QVMain_SetStatus(QString());
    }
};

// Translates a Qt key into the code the box handlers use. A key without a code returns 0 and, if
// it types something printable, delivers the character in key_char; 0 with a null character means
// that the boxes have no use for the key.
int QVKey_Code(int qt_key, const QString &text, QChar &key_char)
{
    key_char = QChar();
    switch (qt_key) {
    case Qt::Key_Cancel:
        return QVKey_Cancel;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QVKey_Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QVKey_Return;
    case Qt::Key_Escape:
        return QVKey_Escape;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return QVKey_Left;
    case Qt::Key_Up:
        return QVKey_Up;
    case Qt::Key_Right:
        return QVKey_Right;
    case Qt::Key_Down:
        return QVKey_Down;
    case Qt::Key_Back:
        return QVKey_Back;
    default:
        break;
    }
    // F4 becomes 112 + 3 = 115; keys from F13 on go to the text test below.
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12)
        return 112 + (qt_key - Qt::Key_F1);
    if (!text.isEmpty() && text.at(0).isPrint())
        key_char = text.at(0);
    return 0;
}

void QVBox_Tastatur_Set(bool shown, float hoehe)
{
    g_tastaturDa = shown;
    g_tastaturHoehe = hoehe;
}

// ---------------------------------------------------------------------------

CQVBox::CQVBox(const QString &b_titel) : CQVCtrl_Base(hauptform())
{
    ++g_anzahl;
    tastenFilterEinrichten();
    QVBoxWarteschlange::alle().insert(this);
    FForm = parentWidget();
    hide();
    setFocusPolicy(Qt::NoFocus);
    FQVFrame->Hide();

    FBoxRahmen = new CQVCtrl_Base();
    QU_Ctrl_Stored_Set(FBoxRahmen, false);
    FBoxRahmen->setFocusPolicy(Qt::NoFocus);
    // Title, content and buttons keep off the frame's edge.
    FBoxRahmen->QV_Frame_Get()->RandAbstand_Set(BOX_RAHMEN_ABSTAND);
    QV_AddChild(FBoxRahmen);

    FTitelLayout = new CQVCtrl_Base();
    QU_Ctrl_Stored_Set(FTitelLayout, false);
    FTitelLayout->setFocusPolicy(Qt::NoFocus);
    FTitelLayout->QV_Frame_Get()->Hide();
    FTitelLayout->SetAlign(TQVAlign::Top);
    FBoxRahmen->QV_AddChild(FTitelLayout);

    FTitelIcon = new CQVIcon();
    QU_Ctrl_Stored_Set(FTitelIcon, false);
    FTitelIcon->SetAlign(TQVAlign::Left);
    FTitelIcon->setFocusPolicy(Qt::NoFocus);
    FTitelLayout->QV_AddChild(FTitelIcon);

    FTitelLabel = new CQVText();
    QU_Ctrl_Stored_Set(FTitelLabel, false);
    FTitelLabel->SetAlign(TQVAlign::Client);
    FTitelLabel->setFocusPolicy(Qt::NoFocus);
    FTitelLayout->QV_AddChild(FTitelLabel);

    FFooterLayout = new CQVCtrl_Base();
    QU_Ctrl_Stored_Set(FFooterLayout, false);
    FFooterLayout->setFocusPolicy(Qt::NoFocus);
    FFooterLayout->QV_Frame_Get()->Hide();
    FFooterLayout->SetAlign(TQVAlign::Bottom);
    FBoxRahmen->QV_AddChild(FFooterLayout);

    FTimeoutLabel = new QLabel(FBoxRahmen);
    FTimeoutLabel->setTextFormat(Qt::PlainText);
    FTimeoutLabel->setAlignment(Qt::AlignCenter);
    FTimeoutLabel->setFocusPolicy(Qt::NoFocus);
    QVAlign_Set(FTimeoutLabel, TQVAlign::MostBottom);
    QVMargins_Set(FTimeoutLabel, QMarginsF(0, 5, 0, 0));
    FTimeoutLabel->hide();

    FBoxInhalt = new CQVCtrl_Base();
    QU_Ctrl_Stored_Set(FBoxInhalt, false);
    FBoxInhalt->QV_Frame_Get()->FuellFarbe_Set(QStringLiteral("255 255 255"));
    FBoxInhalt->QV_Frame_Get()->RandFarbe_Set(QStringLiteral("000 000 000"));
    FBoxInhalt->QV_SetBounds(QRectF(0, 0, 30, 30));
    // What the content holds (a text, a field with its own border) keeps off its border.
    FBoxInhalt->QV_Frame_Get()->RandAbstand_Set(BOX_INHALT_ABSTAND);
    FBoxInhalt->setFocusPolicy(Qt::NoFocus);
    FBoxInhalt->SetAlign(TQVAlign::Client);
    FBoxRahmen->QV_AddChild(FBoxInhalt);

    FCountdown = new QTimer(this);
    FCountdown->setInterval(1000);
    connect(FCountdown, &QTimer::timeout, this,
            [this] { QVDebug_Guarded(QStringLiteral("CQVBox.Timeout_Check"), [this] { Timeout_Check(); }); });
    // The form's resizes lay the box out again, the frame's moves and resizes renew the mouse
    // mask.
    FForm->installEventFilter(this);
    FBoxRahmen->installEventFilter(this);
    mausNurImRahmen();

    SetName(QStringLiteral("Box"));
    SetTitel(b_titel, QString());
    QV_SetStyleName(QStringLiteral("Box"));
}

CQVBox::~CQVBox()
{
    // Set first, so that neither the queue nor a late timer call shows this box again.
    FBoxDeleting = true;
    if (FForm)
        FForm->removeEventFilter(this);
    // The destructor runs on the main thread: release what the box holds now.
    if (QVTask_IsMainThread()) {
        if (_QVBox_GetActive() == this || FBoxIsShown)
            DeleteBox();
        // Leaving the queue and the set comes before naechste, so that neither the next show nor
        // the key filter meets a half-destroyed box.
        QVBoxWarteschlange::entfernen(this);
        QVBoxWarteschlange::alle().erase(this);
        QVBoxWarteschlange::naechste();
    }
    // A worker blocked in Warten holds its own reference to the answer object, so its wait can end
    // although the box is gone.
    FAntwort->Abbrechen();
    --g_anzahl;
}

void CQVBox::SetName(const QString &name)
{
    CQVCtrl_Base::SetName(name);
    if (!FBoxRahmen)
        return;
    // The name AuswahlBox gives the frame the name AuswahlBox_rahmen; an empty name gives it
    // FBoxRahmen.
    const auto teil = [&](QWidget *w, const char *suffix, const char *ohne) {
        if (auto *c = qobject_cast<CQVCtrl_Base *>(w))
            c->SetName(name.isEmpty() ? QString::fromLatin1(ohne) : name + QString::fromLatin1(suffix));
    };
    teil(FBoxRahmen, "_rahmen", "FBoxRahmen");
    teil(FTitelLabel, "_titel", "FBoxTitel");
    teil(FTitelIcon, "_TitelIcon", "FTitelIcon");
    teil(FBoxInhalt, "_inh", "FBoxInhalt");
    teil(FFooterLayout, "_footer", "FBoxFooter");
}

void CQVBox::QV_SetStyleName(const QString &style)
{
    const QString s = style.isEmpty() ? QStringLiteral("Box") : style;
    CQVCtrl_Base::QV_SetStyleName(s);
    if (!FBoxRahmen)
        return;
    FBoxRahmen->QV_SetStyleName(s);
    FTitelLabel->QV_SetStyleName(s + QStringLiteral("_Titel"));
}

void CQVBox::SetTitel(const QString &titel, const QString &bild)
{
    FTitelLabel->QV_Text_Get()->Text_Set(titel);
    FTitelIcon->QV_Bild_Get()->Bild_Set(bild);
    FTitelIcon->setVisible(!bild.isEmpty());
    FForceResize = true;
}

CQVButton *CQVBox::NeuerFooterButton(const QString &kennung, const QString &text)
{
    // A text of the single character U+00FF stands for the translation of kennung; other texts, an
    // empty one included, are shown as given.
    const QString caption = text == QString(QChar(0x00FF)) ? QVSprache_Text(kennung) : text;
    auto *b = new CQVButton();
    QU_Ctrl_Stored_Set(b, false);
    FFooterLayout->QV_AddChild(b);
    if (!objectName().isEmpty())
        b->SetName(objectName() + QStringLiteral("_bt_") + kennung);
    b->FOnButtonClick = [this](CQVButton *bt) { BoxOnAntwortButtonClick(bt); };
    b->setProperty(kKennung, kennung);
    b->QV_Value_Set(caption);
    b->setFocusPolicy(Qt::StrongFocus);
    FForceResize = true;
    return b;
}

void CQVBox::BoxOnAntwortButtonClick(CQVButton *qvbt)
{
    SetBoxAntwort(qvbt->property(kKennung).toString());
}

// Works on the main thread and on workers. The first non-empty answer goes to the callback of
// WarteAufBoxAntwort_Main, later ones do not reach it; an empty one merely withdraws the wish for
// the focus. The box stays visible and keeps its slot until DeleteBox.
void CQVBox::SetBoxAntwort(const QString &antwort)
{
    if (QVTask_IsMainThread())
        FFirstFocusCtrl = nullptr;
    else
        QMetaObject::invokeMethod(
            this, [this] { FFirstFocusCtrl = nullptr; }, Qt::QueuedConnection);
    if (antwort.isEmpty())
        return;
    const std::shared_ptr<TQVAntwort> a = FAntwort;
    const bool erste = !a->Beantwortet();
    a->Geben(antwort);
    if (!erste)
        return;
    // A waiting main-thread caller learns the answer in a call of its own, so
    // that it may free the box there.
    QMetaObject::invokeMethod(
        this,
        [this, antwort] {
            if (auto fertig = std::move(FAntwortFertig)) {
                // A moved-from std::function has no defined content; clearing it makes sure the
                // callback runs once.
                FAntwortFertig = nullptr;
                // qApp is the context object, so the call takes place even if the box is destroyed
                // before it.
                QTimer::singleShot(0, qApp, [fertig, antwort] {
                    QVDebug_Guarded(QStringLiteral("CQVBox.WarteAufBoxAntwort_Main"),
                                    [&] { fertig(antwort); });
                });
            }
        },
        QVTask_IsMainThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

// Returns at once; fertig runs later with the answer. A box can be used again: a used-up answer
// object is replaced, so an answer given before this call is dropped, and the box stands in the
// queue once, at its end, however often it asks.
void CQVBox::WarteAufBoxAntwort_Main(std::function<void(const QString &)> fertig)
{
    if (FAntwort->Beantwortet())
        FAntwort = std::make_shared<TQVAntwort>();
    FAntwortFertig = std::move(fertig);
    FBoxDeleting = false;
    QVBoxWarteschlange::entfernen(this);
    QVBoxWarteschlange::warten().push_back(this);
    QVBoxWarteschlange::naechste();
}

// Warten would block, so it is called only when the answer is there; before that the result is a
// null string.
QString CQVBox::Antwort() const
{
    if (!FAntwort->Beantwortet())
        return {};
    return FAntwort->Warten();
}

void CQVBox::SetSnapToCtrl(QWidget *ctrl)
{
    FSnapToCtrl = ctrl;
    if (ctrl)
        SetTitel(QString(), QString());
    FForceResize = true;
}

void CQVBox::LogoutUpdate(const QString &timeleft)
{
    if (FLogoutUpdate)
        FLogoutUpdate(timeleft);
}

void CQVBox::focusMerken()
{
    // The first box's note of the focus owner stays until a DeleteBox clears it; a box opened
    // meanwhile must not overwrite it with a control of its predecessor.
    if (!FBoxRestoreLastFocus || QVBox_MerkFokus())
        return;
    QU_Ctrl_Focus_TaskBeenden();
    QWidget *f = QApplication::focusWidget();
    if (f && f->window() != FForm->window())
        f = nullptr;
    QVBox_MerkFokus_Set(f);
    if (f)
        f->clearFocus();
}

// The order matters: the old focus is noted before the box can take it, the content is built
// before the first layout, and FAfterShow runs before CheckFokus because it may name the control
// to focus. FFirstShow runs at the first showing, FAfterShow at each one.
void CQVBox::ShowBox()
{
    FBoxDeleting = false;
    focusMerken();
    FTimeout_Start = QU_Zeitmessung(3);
    FTimeout_LastCheck = 0;
    Timeout_Check();
    if (FDoFirstShow && FFirstShow)
        FFirstShow();
    show();
    raise();
    FForceResize = true;
    QV_Resize(-1, -1);
    if (FAfterShow)
        FAfterShow();
    FDoFirstShow = false;
    FBoxIsShown = true;
    if (FTimeout > 0)
        FCountdown->start();
    QVBox_BringToFront();
    // HTML views outside the box hide now that it lies above them.
    QVContentBrowser_UeberlagerungGeaendert();
    CheckFokus();
}

void CQVBox::CheckFokus()
{
    QWidget *f = QApplication::focusWidget();
    // A focus already inside the box stays where it is. SetBoxAntwort clears FFirstFocusCtrl, so
    // an answered box does not draw the focus back.
    if (f && isAncestorOf(f))
        return;
    if (FFirstFocusCtrl && QU_Ctrl_Gueltig(FFirstFocusCtrl))
        QU_Ctrl_Focus(QStringLiteral("CQVBox.CheckFokus"), FFirstFocusCtrl);
}

// FTimeout 0 means no limit. Otherwise the rest is FTimeout less the rounded elapsed time: 30 less
// 12.4 shows 18, while 29.6 rounds to 30, so the box is answered with TIMEOUT slightly before the
// full time.
void CQVBox::Timeout_Check()
{
    if (FTimeout == 0)
        return;
    const int time_left = FTimeout - int(std::nearbyint(QU_Zeitmessung(3) - FTimeout_Start));
    if (time_left != FTimeout_LastCheck) {
        const auto anzeigen = [this, time_left] {
            FTimeout_LastCheck = time_left;
            QString text = QU_DauerText(time_left, QVMain_Testumgebung().isEmpty());
            if (text.isEmpty())
                text = QStringLiteral("!TIMEOUT!");
            // Only the line's first appearance changes the height the box needs; later ticks just
            // replace the text. Before FBoxIsShown is set, ShowBox does the layout itself.
            const bool neu = FTimeoutLabel->isHidden();
            FTimeoutLabel->setText(QStringLiteral("Timeout in ") + text);
            FTimeoutLabel->show();
            if (neu && FBoxIsShown) {
                FForceResize = true;
                QV_Resize(-1, -1);
            }
        };
        if (QVTask_IsMainThread())
            anzeigen();
        else
            QVTask_SyncToMain(QStringLiteral("CQVBox.Timeout_Check"), anzeigen);
    }
    if (time_left <= 0)
        SetBoxAntwort(QStringLiteral("TIMEOUT"));
}

// Blocks the calling worker until the box is answered. On the main thread it would wait for an
// event loop it is itself holding up, hence the exception.
QString CQVBox::WarteAufBoxAntwort_Async()
{
    if (QVTask_IsMainThread())
        throw EQV_Exception(
            QStringLiteral("CQVBox.WarteAufBoxAntwort_Async darf nicht im Hauptthread ausgeführt werden!"));
    const IQVTaskPtr self = TQVTask::CurrentTask();
    // An ending task or program opens no more boxes; a system box still appears while
    // QVMain_IsTerminating holds, other boxes do not.
    const bool beendet =
        (self && self->GetEndFlag()) || QVTask_ProgrammEnde() || (!FIsSystemBox && QVMain_IsTerminating());
    // This reference outlives the box: if the box is destroyed during the wait, the worker still
    // has a valid object to wait on.
    const std::shared_ptr<TQVAntwort> antwort = FAntwort;
    if (beendet) {
        antwort->Abbrechen();
        return TQVAntwort::Release;
    }
    QPointer<CQVBox> me(this);
    QVTask_SyncToMain(QStringLiteral("CQVBox.WarteAufBoxAntwort_Async"), [me] {
        if (!me)
            return;
        QVBoxWarteschlange::warten().push_back(me);
        QVBoxWarteschlange::naechste();
    });
    return antwort->Warten();
}

// Hides the box, hands on the slot and returns the focus; the object itself stays alive, and
// WarteAufBoxAntwort_Main can show it again.
void CQVBox::DeleteBox()
{
    QPointer<CQVBox> me(this);
    const auto arbeit = [me] {
        if (!me)
            return;
        CQVBox *b = me;
        b->FBoxIsShown = false;
        _QVBox_SetActive(b, nullptr);
        b->FBoxDeleting = true;
        b->FFirstFocusCtrl = nullptr;
        b->FCountdown->stop();
        QVBoxWarteschlange::entfernen(b);
        QWidget *merk = QVBox_MerkFokus();
        // The focus moves before hide(), as Qt passes it on by itself when a widget with the focus
        // is hidden. The note is cleared first, so that the next box takes a fresh one.
        if (b->FBoxRestoreLastFocus && merk) {
            QVBox_MerkFokus_Set(nullptr);
            if (QU_Ctrl_Gueltig(merk) && merk->isVisible())
                merk->setFocus(Qt::OtherFocusReason);
        } else if (QWidget *f = QApplication::focusWidget(); f && b->isAncestorOf(f)) {
            f->clearFocus();
        }
        b->hide();
        QVBoxWarteschlange::naechste();
        // The views it covered come back, unless the next box covers them too.
        QVContentBrowser_UeberlagerungGeaendert();
    };
    if (QVTask_IsMainThread()) {
        arbeit();
        return;
    }
    bool lief = false;
    QVTask_SyncToMain(QStringLiteral("CQVBox.DeleteBox|Sync"), [&] {
        arbeit();
        lief = true;
    });
    // A hand-over given up at task end must not leave the slot held.
    if (!lief)
        QMetaObject::invokeMethod(this, arbeit, Qt::QueuedConnection);
}

bool CQVBox::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == FForm) {
        if (e->type() == QEvent::Resize && isVisible())
            QVDebug_Guarded(QStringLiteral("CQVBox.Resize"), [this] { QV_Resize(-1, -1); });
        return false;
    }
    if (watched == FBoxRahmen && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
        mausNurImRahmen();
    return CQVCtrl_Base::eventFilter(watched, e);
}

void CQVBox::mausNurImRahmen()
{
    // Made transparent for the mouse as a whole, the box would pass on the
    // clicks meant for its own buttons as well. An empty region would clear
    // the mask: a frame not yet laid out takes nothing.
    if (FMausNurImRahmen)
        setMask(FBoxRahmen->geometry().isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(FBoxRahmen->geometry()));
    else
        clearMask();
}

// Keys reach a box before the part of it that has the focus: parts the box's
// controls make later (a list's rows, an editor) are covered as well.
class QVBoxTastenFilter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Every posted event passes here, hand-overs from workers included.
        QV_HB_ACQUIRE(e);
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        auto *ke = static_cast<QKeyEvent *>(e);
        // The loop ends with the first hit, so a key handler that changes the set of boxes does
        // not disturb the iteration.
        for (CQVBox *b : QVBoxWarteschlange::alle())
            if (b->isVisible() && b->isAncestorOf(w))
                return b->tasteFiltern(watched, ke);
        // The focus outside the active box (on the control that raised it, on
        // nothing): the key is the box's all the same.
        if (auto *aktiv = _QVBox_GetActive())
            if (auto *b = qobject_cast<CQVBox *>(aktiv->GetObject()); b && b->window() == w->window())
                return b->tasteVonAussen(watched, ke);
        return false;
    }
};

namespace {

void tastenFilterEinrichten()
{
    static QPointer<QVBoxTastenFilter> filter;
    if (filter)
        return;
    filter = new QVBoxTastenFilter();
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

} // namespace

// Returns true when the key is used up. A handler signals that by setting the key to 0 and the
// character to null; if it leaves either in place, the event goes on to the focused widget.
bool CQVBox::tasteFiltern(QObject *watched, QKeyEvent *ke)
{
    {
        // Return and Space click the focused button; Tab moves inside the box.
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        default:
            break;
        }
        QChar ch;
        int key = QVKey_Code(ke->key(), ke->text(), ch);
        if (key == 0 && ch.isNull())
            return false;
        if (ke->type() == QEvent::KeyPress)
            BoxOnKeyDown(watched, key, ch, ke->modifiers());
        else
            BoxOnKeyUp(watched, key, ch, ke->modifiers());
        if (key == 0 && ch.isNull())
            return true;
    }
    return false;
}

// Return, Space and Tab go to the handlers here too, since no button of the box has the focus to
// react to them.
bool CQVBox::tasteVonAussen(QObject *watched, QKeyEvent *ke)
{
    QChar ch;
    int key = QVKey_Code(ke->key(), ke->text(), ch);
    if (key != 0 || !ch.isNull()) {
        if (ke->type() == QEvent::KeyPress)
            BoxOnKeyDown(watched, key, ch, ke->modifiers());
        else
            BoxOnKeyUp(watched, key, ch, ke->modifiers());
    }
    // What the box leaves would reach the form under it.
    return true;
}

// By default a box swallows its keys: clearing both values reports them as used. An override that
// wants a key to reach the focused widget leaves them untouched.
void CQVBox::BoxOnKeyDown(QObject *, int &Key, QChar &KeyChar, Qt::KeyboardModifiers)
{
    Key = 0;
    KeyChar = QChar();
}

void CQVBox::BoxOnKeyUp(QObject *, int &Key, QChar &KeyChar, Qt::KeyboardModifiers)
{
    Key = 0;
    KeyChar = QChar();
}

// The arguments do not matter: the box fills the form, and the frame's size comes from the two
// steps called below.
float CQVBox::QV_Resize(float breite, float hoehe)
{
    Q_UNUSED(breite);
    Q_UNUSED(hoehe);
    if (FBoxDeleting && !isVisible())
        return 0;
    QV_ApplyChanges();
    QV_SetBounds(QRectF(0, 0, FForm->width(), FForm->height()));
    QV_PreResize();
    const float h = QV_DoResize();
    return h;
}

// Sets the upper limits for the frame. In a form of 1000 by 800, with no margins and
// FMaxDesktopBreite at 600, a centred box gets at most 600 by 700.
void CQVBox::QV_PreResize()
{
    const float W = float(FForm->width());
    const float H = float(FForm->height());
    const QMarginsF rm = FBoxRahmen->QV_Margins();
    float rb = std::min(W - float(rm.left() + rm.right()) - 10, FMaxDesktopBreite);
    float rh = H - 100;
    FBoxAlign = TQVAlign::Center;
    if (QWidget *snap = FSnapToCtrl.data(); snap && QU_Ctrl_Gueltig(snap)) {
        // An attached box takes its control's width within the limit, but at least 350. With H =
        // 800 the boundary is 480: a control from 450 to 490 leaves 400 above it, one ending at
        // 300 leaves 500 below it.
        rb = std::max(std::min(rb, float(snap->width())), 350.0f);
        FBoxAlign = TQVAlign::None;
        const QRect r(snap->mapTo(FForm, QPoint(0, 0)), snap->size());
        if (float(r.y() + r.height()) > 0.6f * H)
            rh = float(r.y()) - 50;
        else
            rh = H - float(r.y() + r.height());
    }
    if (FLastInhaltHoehe > rh)
        FForceResize = true;
    // The on-screen keyboard overrides the attachment: the frame goes to the top edge in full
    // width.
    if (g_tastaturDa && !FBoxAlignKeepCenter) {
        FBoxAlign = TQVAlign::Top;
        rh = H - g_tastaturHoehe - float(rm.top()) + float(rm.bottom());
    }
    if (FBoxAlign == TQVAlign::Top || FBoxAlign == TQVAlign::Bottom || FBoxAlign == TQVAlign::MostTop ||
        FBoxAlign == TQVAlign::MostBottom)
        rb = W;
    FResizeBreite = std::max(0.0f, rb);
    FResizeHoehe = std::max(0.0f, rh);
}

float CQVBox::QV_DoResize()
{
    const float W = float(FForm->width());
    const float H = float(FForm->height());
    const float rb = FResizeBreite;
    const float rh = FResizeHoehe;
    // The inner width decides how texts wrap, so a new width makes the stored heights useless;
    // with the old width they are reused.
    const float inner = QU_Ctrl_InnenBreite(FBoxRahmen, rb);
    if (inner != FLastBreite)
        FForceResize = true;
    const float rand = float(FBoxRahmen->QV_Frame_Rand());
    const float inhRand = float(FBoxInhalt->QV_Frame_Rand());
    const float lh = FTimeoutLabel->isHidden() ? 0 : float(FTimeoutLabel->fontMetrics().height());
    float content = std::max(0.0f, FLastInhaltHoehe);
    if (FForceResize) {
        FForceResize = false;
        const bool mitIcon = !FTitelIcon->QV_Bild_Get()->Bild_Get().isEmpty();
        const float iconB = mitIcon ? 32 : 1;
        FTitelIcon->QV_Resize(iconB, -1);
        float th = 0;
        if (!FTitelLabel->QV_Text_Get()->Text_Get().isEmpty())
            th = FTitelLabel->QV_Resize(std::max(1.0f, inner - (mitIcon ? iconB : 0)), -1);
        FTitelLayout->QV_SetHeight(th);
        FTitelLayout->setVisible(th != 0);
        QMarginsF m = FBoxInhalt->QV_Margins();
        m.setTop(th != 0 ? 10 : 0);
        float fh = 0;
        if (FResizeFooter)
            FResizeFooter(inner, fh);
        FFooterLayout->QV_SetHeight(fh);
        FFooterLayout->setVisible(fh != 0);
        m.setBottom(fh != 0 ? 10 : 0);
        FBoxInhalt->QV_SetMargins(m);
        float budget = rh - rand - th - fh - float(m.top() + m.bottom()) - inhRand;
        if (lh != 0)
            budget -= lh + 5;
        // FResizeInhalt receives the available height in content and replaces it with the height
        // it uses; 0 hides the content area.
        content = std::max(0.0f, budget);
        if (FResizeInhalt)
            FResizeInhalt(QU_Ctrl_InnenBreite(FBoxInhalt, inner), content);
        else
            content = 0;
        FBoxInhalt->setVisible(content != 0);
        FLastBreite = inner;
    }
    // Unless the content alone reaches rh, the height is the sum of the parts: content 200 in the
    // example above, without a timeout line, makes 200 + 28 + 30 + 40 + 20 + 12 = 330.
    float total = rh;
    if (rh > content) {
        const float th = FTitelLayout->isHidden() ? 0 : float(FTitelLayout->QV_Bounds().height());
        const float fh = FFooterLayout->isHidden() ? 0 : float(FFooterLayout->QV_Bounds().height());
        const QMarginsF m = FBoxInhalt->QV_Margins();
        total = content + rand + th + fh;
        if (content != 0)
            total += float(m.top() + m.bottom()) + inhRand;
        if (lh != 0)
            total += lh + 5;
    }
    QPointF pos((W - rb) / 2, (H - total) / 2);
    if (FBoxAlign == TQVAlign::Top)
        pos = QPointF(0, 0);
    if (QWidget *snap = FSnapToCtrl.data(); FBoxAlign == TQVAlign::None && snap && QU_Ctrl_Gueltig(snap)) {
        const QRect r(snap->mapTo(FForm, QPoint(0, 0)), snap->size());
        // The attached frame stays inside the form: a control at x = 700 with a frame 350 wide in
        // a form 1000 wide gives 650. The inner max keeps the upper bound from falling below the
        // lower, which std::clamp forbids.
        const float x = std::clamp(float(r.x()), 0.0f, std::max(0.0f, W - rb));
        // Same test as in QV_PreResize; if they differed, the height limit would belong to the
        // other side of the control.
        if (float(r.y() + r.height()) > 0.6f * H)
            pos = QPointF(x, float(r.y()) - total);
        else
            pos = QPointF(x, float(r.y() + r.height()));
    }
    FBoxRahmen->QV_SetBounds(QRectF(pos, QSizeF(rb, total)));
    FBoxRahmen->raise();
    FBoxRahmen->QV_Realign();
    FTitelLayout->QV_Realign();
    FFooterLayout->QV_Realign();
    FBoxInhalt->QV_Realign();
    // QV_PreResize compares this with the next height limit to notice that the content no longer
    // fits.
    FLastInhaltHoehe = std::min(total, content);
    return total;
}

// ---------------------------------------------------------------------------

CQVBoxOverlayed::CQVBoxOverlayed(const QString &b_titel) : CQVBox(b_titel)
{
    BoxArt = QStringLiteral("QVBoxOverlayed");
    FMausNurImRahmen = false;
    // The base constructor has already applied the mask, so the changed flag needs a second call.
    // Without a mask the box takes the clicks beside the frame as well.
    mausNurImRahmen();
    FBoxBlend = new CQVCtrl_Base();
    QU_Ctrl_Stored_Set(FBoxBlend, false);
    FBoxBlend->setFocusPolicy(Qt::NoFocus);
    QV_AddChild(FBoxBlend);
    FBoxRahmen->raise();
    // In the base constructor the virtual calls reached CQVBox's own versions, before FBoxBlend
    // existed; repeating them gives the overlay its name and style.
    SetName(objectName());
    QV_SetStyleName(FQVBase.StyleName);
}

void CQVBoxOverlayed::SetName(const QString &name)
{
    CQVBox::SetName(name);
    if (FBoxBlend)
        FBoxBlend->SetName(name.isEmpty() ? QStringLiteral("FBoxBlend") : name + QStringLiteral("_overlay"));
}

void CQVBoxOverlayed::QV_SetStyleName(const QString &style)
{
    const QString s = style.isEmpty() || style == QLatin1String("Basis") ? QStringLiteral("Box") : style;
    CQVBox::QV_SetStyleName(s);
    if (FBoxBlend)
        FBoxBlend->QV_SetStyleName(s + QStringLiteral("_Overlayed"));
}

float CQVBoxOverlayed::QV_DoResize()
{
    FBoxBlend->QV_SetBounds(QRectF(0, 0, parentWidget()->width(), parentWidget()->height()));
    FBoxBlend->lower();
    return CQVBox::QV_DoResize();
}

// ---------------------------------------------------------------------------

void QVBox_SitzungEndet()
{
    // The set of boxes belongs to the main thread. SetBoxAntwort posts the callbacks instead of
    // running them, so none of them can free a box while the loop walks the set.
    QVTask_SyncToMain(QStringLiteral("QVBox_SitzungEndet"), [] {
        for (CQVBox *b : QVBoxWarteschlange::alle())
            if (!b->IsSystemBox())
                b->SetBoxAntwort(TQVAntwort::Release);
    });
}

int QVBox_Anzahl()
{
    return g_anzahl.load();
}
