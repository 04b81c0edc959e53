// Element changes of the object manager: the server's property lists applied
// to an element through its control interfaces, the focus moved to an element,
// and the value of an input read back.
#include "UQV.Controls.h"

#include "QVException.h"
#include "UQV.Boxes.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.FMX.h"
#include "UQV.Utils.GUI.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

namespace {

// Splits one change into key and value: "BADGE", character 5 and "3" give the key BADGE and the
// value 3.
const QChar EIGENSCHAFT(5);
const QChar SUBFELD(3);
// Prefix on an element's name that means its popup: "AUSWBOX_ORT" is the element ORT, with
// AC_WERTE then filling the popup's list and not the element's own.
const QString kPopup = QStringLiteral("AUSWBOX_");

QString klasse(const QObject *o)
{
    return QString::fromLatin1(o->metaObject()->className());
}

QString objektFehlt(const QString &element, const QString &fenster)
{
    return QStringLiteral("FEHLER:Objekt '") + element + QStringLiteral("' im Fenster ") + fenster +
           QStringLiteral(" nicht vorhanden!");
}

// Objekt_Get_Inhalt answers values and errors through the same string, so an error carries this
// mark and character 3 in front of its text.
QString getFehler(const QString &text)
{
    return QStringLiteral("!FEHLER!") + SUBFELD + text;
}

// Reports that a setter has no way into the control; the session ends with it.
void nichtDefiniert(const char *setter, const QString &was, const QWidget *ctrl)
{
    QVFehlerbehandlung(QStringLiteral("CQVObjCtrl.") + QLatin1String(setter), QString(),
                       was + QStringLiteral("-Setzen für Obj nicht definiert: ") + klasse(ctrl) +
                           QStringLiteral(" (") + ctrl->objectName() + QLatin1Char(')'));
}

// The carrier's control takes a changed property at once.
void sofortAnwenden(CQVCtrl_Base_Props *carrier)
{
    // A carrier without a control keeps the new property; there is nothing to apply it to yet.
    if (IQVCtrl_Base *b = carrier->BaseCtrl_Get())
        b->QV_ApplyChanges();
}

// A colour into the carrier that the control's interface offers, applied at once.
template <class I, class Props>
void traegerSetzen(QWidget *ctrl, const char *setter, const QString &was, Props *(I::*traeger)(),
                   void (Props::*setzen)(const QString &), const QString &val)
{
    // The two member pointers name the way in: for a text colour, QV_Text_Get fetches the carrier
    // from the interface and Farbe_Set writes into it. Interface and carrier types are deduced
    // from them, so a wrong pair does not compile.
    I *i = QVCtrl_Supports<I>(ctrl);
    if (!i) {
        nichtDefiniert(setter, was, ctrl);
        return;
    }
    Props *p = (i->*traeger)();
    (p->*setzen)(val);
    // Comes after the setter, because it makes the control take over what the carrier holds at
    // this moment.
    sofortAnwenden(p);
}

bool istPasswort(const QWidget *ctrl)
{
    // The cast gives null for other classes, and those count as no password.
    auto *e = qobject_cast<const QV_Eingabe *>(ctrl);
    return e && e->Regeln().Format().FormatType == teef_password;
}

// The change list as it goes into a report: a password's new value never
// reaches a crash file or the screen.
QStringList ohnePasswort(QStringList obj_data, bool passwort)
{
    // The changes stand in [2]; a shorter list or an empty [2] has nothing to mask. The list came
    // in by value, so the caller's own stays as it was.
    if (!passwort || obj_data.size() < 3 || obj_data[2].isEmpty())
        return obj_data;
    const QString &liste = obj_data[2];
    // The list's own last character serves as the separator when the items are joined again, so
    // the report shows the list in the form it arrived in.
    const QChar sep = liste.back();
    QStringList items = QU_TextToList(liste);
    for (QString &item : items) {
        const qsizetype k = item.indexOf(EIGENSCHAFT);
        // The key and its separator stay and the value goes: INHALT, character 5, "geheim" becomes
        // INHALT, character 5, "***". The fixed three stars do not give away the length either.
        if (k >= 0 && item.left(k) == QLatin1String("INHALT"))
            item = item.left(k + 1) + QStringLiteral("***");
    }
    obj_data[2] = items.isEmpty() ? liste : items.join(sep) + sep;
    return obj_data;
}

// Throws on another class instead of giving null, so the callers use the result without a check of
// their own.
QV_Auswahl *auswahl(QWidget *ctrl)
{
    auto *a = qobject_cast<QV_Auswahl *>(ctrl);
    if (!a)
        throw EQV_Exception(QStringLiteral("Invalid class typecast: ") + klasse(ctrl) +
                                QStringLiteral(" is not QV_Auswahl"),
                            QStringLiteral("EInvalidCast"));
    return a;
}

// The search starts at the control itself, so a window passed in is its own answer. Null means
// that no QV_Fenster lies above it.
QV_Fenster *fensterVon(QWidget *ctrl)
{
    for (QWidget *w = ctrl; w; w = w->parentWidget())
        if (auto *f = qobject_cast<QV_Fenster *>(w))
            return f;
    return nullptr;
}

} // namespace

// Finds an element by its full name, window prefix included, through the window's name index. An
// entry counts only while its control exists, still has that name and still lies inside the
// window; otherwise the slow search by name runs and the index is corrected with its result.
QWidget *CQVObjCtrl::elementSuchen(QV_Fenster *w, const QString &name)
{
    if (!w || name.isEmpty())
        return nullptr;
    const auto it = w->NamenIndex.constFind(name);
    if (it != w->NamenIndex.constEnd()) {
        QWidget *c = it->data();
        if (c && c->objectName() == name && w->isAncestorOf(c))
            return c;
    }
    QWidget *c = GetObjektByName(name, w);
    if (c)
        w->NamenIndex.insert(name, c);
    else
        w->NamenIndex.remove(name);
    return c;
}

// Does the least layout a changed value needs: a hidden window is only marked, an element that
// keeps its height is resized alone, and a new height leads to the layout of the window's other
// elements, at once or noted for later.
void CQVObjCtrl::wertLayout(QWidget *ctrl)
{
    auto *ib = QVCtrl_Supports<IQVCtrl_Base>(ctrl);
    if (!ib)
        return;
    QV_Fenster *w = fensterVon(ctrl);
    // A window not on screen is laid out when it is shown; its build stays in update mode.
    if (w && w->isHidden()) {
        ib->QV_NeedResize();
        return;
    }
    auto *b = qobject_cast<CQVCtrl_Base *>(ctrl);
    // Never laid out yet, or not the toolkit's own: the whole layout, as asked.
    if (!b || !w || b->QV_Bounds().width() <= 0) {
        // While a command runs, the element is marked and its window noted in m_layoutNachher, so
        // several changes do not each pay for a whole layout. Outside a command there is nothing
        // to wait for.
        if (w && m_befehlTiefe > 0) {
            ib->QV_NeedResize();
            m_layoutNachher.emplace_back(w);
        } else {
            ib->QV_ResizeNow(false);
        }
        return;
    }
    // The element alone at its width; only a new height moves the others.
    const double hoehe = b->QV_Bounds().height();
    b->FQVBase.State += tqvbs_needResize;
    b->QV_Resize(-1, -1);
    // The resize may have cost the control its validity, so it is checked again before its bounds
    // are read.
    if (!QU_Ctrl_Gueltig(b))
        return;
    // The height from before the resize decides: 40 before and 40 after leaves the neighbours in
    // place, 40 before and 60 after has to move them.
    if (b->QV_Bounds().height() == hoehe) {
        // Even at the same height the content may have shifted, so an element holding the focus is
        // checked to be in view.
        if (b->QV_Focussed_Child())
            b->QV_CheckIfChildIsInView(b);
        return;
    }
    b->QV_NeedResize();
    if (m_befehlTiefe > 0)
        m_layoutNachher.emplace_back(w);
    else
        b->QV_ResizeNow(false);
}

// The first interface that fits wins: a control offering both a value and a text gets the value
// set. The switch is asked for by its class, after the interfaces.
void CQVObjCtrl::Ctrl_SetValue(QWidget *ctrl, const QString &val)
{
    QVJUMP("CQVObjCtrl.Ctrl_SetValue");
    QPointer<QWidget> c = ctrl;
    if (auto *v = QVCtrl_Supports<IQVCtrl_Value>(ctrl))
        v->QV_Value_Set(val);
    else if (auto *t = QVCtrl_Supports<IQVCtrl_Text>(ctrl))
        t->QV_Text_Get()->Text_Set(val);
    else if (auto *s = qobject_cast<QV_Switch *>(ctrl))
        s->SetValue(val);
    else
        nichtDefiniert("Ctrl_SetValue", QStringLiteral("Wert"), ctrl);
    // A report may have ended the session and freed the control.
    if (c && QU_Ctrl_Gueltig(c))
        wertLayout(c);
}

// Two different interfaces can lead to the picture, but both hand out the same kind of carrier, so
// setting and applying are shared below.
void CQVObjCtrl::Ctrl_SetBild(QWidget *ctrl, const QString &val)
{
    QVJUMP("CQVObjCtrl.Ctrl_SetBild");
    CQVCtrl_Bild_Props *carrier = nullptr;
    if (auto *b = QVCtrl_Supports<IQVCtrl_Bild>(ctrl))
        carrier = b->QV_Bild_Get();
    else if (auto *ba = QVCtrl_Supports<IQVCtrl_BildAligned>(ctrl))
        carrier = ba->QV_Bild_Get();
    // Null when neither interface is offered, and also when the one found has no carrier to give.
    if (!carrier) {
        nichtDefiniert("Ctrl_SetBild", QStringLiteral("Bild"), ctrl);
        return;
    }
    carrier->Bild_Set(val);
    sofortAnwenden(carrier);
}

void CQVObjCtrl::Ctrl_SetTextColor(QWidget *ctrl, const QString &val)
{
    QVJUMP("CQVObjCtrl.Ctrl_SetTextColor");
    traegerSetzen(ctrl, "Ctrl_SetTextColor", QStringLiteral("Textfarbe"), &IQVCtrl_Text::QV_Text_Get,
                  &CQVCtrl_Text_Props::Farbe_Set, val);
}

// The background is the fill colour of the frame, so a control needs the frame interface here,
// where the text colour needs the text interface.
void CQVObjCtrl::Ctrl_SetBackColor(QWidget *ctrl, const QString &val)
{
    QVJUMP("CQVObjCtrl.Ctrl_SetBackColor");
    traegerSetzen(ctrl, "Ctrl_SetBackColor", QStringLiteral("Hintergrundfarbe"), &IQVCtrl_Frame::QV_Frame_Get,
                  &CQVCtrl_Frame_Props::FuellFarbe_Set, val);
}

void CQVObjCtrl::Ctrl_SetBadge(QWidget *ctrl, const QString &val)
{
    QVJUMP("CQVObjCtrl.Ctrl_SetBadge");
    if (auto *b = qobject_cast<QV_Button *>(ctrl))
        b->SetBadge(val);
    else
        nichtDefiniert("Ctrl_SetBadge", QStringLiteral("Badge"), ctrl);
}

void CQVObjCtrl::Ctrl_CheckResize(QWidget *ctrl)
{
    QVJUMP("CQVObjCtrl.Ctrl_CheckResize");
    if (QVMain_IsTerminating())
        return;
    // A control that can no longer be used is only logged. A usable one of an unknown kind goes to
    // the error handling at the end.
    if (!QVGUI_CtrlVerwendbar(ctrl, false)) {
        QVDebug_Log(QStringLiteral("RESIZE"), QStringLiteral("CQVObjCtrl.Ctrl_CheckResize"),
                    QStringLiteral("Ctrl nicht gültig???"));
        return;
    }
    if (auto *b = QVCtrl_Supports<IQVCtrl_Base>(ctrl))
        b->QV_Resize(-1, -1);
    else if (auto *s = qobject_cast<QV_Switch *>(ctrl))
        s->CheckResize();
    else if (auto *k = qobject_cast<QV_KoordLayout *>(ctrl))
        k->CheckResize();
    else
        QVFehlerbehandlung(QStringLiteral("CQVObjCtrl.Ctrl_CheckResize"), QString(),
                           QStringLiteral("Resize für Obj nicht definiert: ") +
                               QVDebug_HandleText(QStringLiteral("Ctrl"), ctrl));
}

// Applies one element's change list: [0] is the window, [1] the element, [2] the changes. The
// answer is QVFunc_OK or a text beginning with FEHLER. Unknown keys do not alter the answer; they
// are collected and reported once the list is through.
QString CQVObjCtrl::Objekt_Aendern(const QStringList &obj_data)
{
    QVJUMP("CQVObjCtrl.Objekt_Aendern");
    const QString &fenster = QVFunc_Param(obj_data, 0);
    const int idx = Fenster_Index(fenster);
    if (idx == -1)
        return QStringLiteral("FEHLER:Fenster '") + fenster + QStringLiteral("' nicht vorhanden!");
    // A copy, because the popup prefix is cut off it; the shortened name is also the one in the
    // error texts.
    QString element = QVFunc_Param(obj_data, 1);
    const bool popup = element.startsWith(kPopup);
    if (popup)
        element.remove(0, kPopup.size());
    QPointer<QV_Fenster> w = Window(idx);
    // Window "F1" and element "ORT" give "F1_ORT", the form in which QVDef_Komponente names the
    // elements when they are built.
    QPointer<QWidget> ctrl = elementSuchen(w, fenster + QLatin1Char('_') + element);
    if (!ctrl || !QU_Ctrl_Gueltig(ctrl))
        return objektFehlt(element, fenster);
    // Asked before the changes, because the control may be gone by the time the report needs to
    // know whether to mask the value.
    const bool passwort = istPasswort(ctrl);

    const QStringList items = QU_TextToList(QVFunc_Param(obj_data, 2));
    QString rest;
    QString antwort = QVFunc_OK;
    // One layout for the whole list, however many of its items change a value.
    alsBefehl([&] {
        for (const QString &item : items) {
            // A report may end the session and free every window: the control and
            // its window are looked at again before each item.
            if (!ctrl || !QU_Ctrl_Gueltig(ctrl) || !w || Fenster_Index(fenster) == -1) {
                // Items before this one stay applied; the rest of the list is dropped.
                antwort = objektFehlt(element, fenster);
                break;
            }
            // An item without the separator gets an empty key and so ends up among the unknown
            // ones.
            const qsizetype k = item.indexOf(EIGENSCHAFT);
            const QString key = k < 0 ? QString() : item.left(k);
            const QString wert = k < 0 ? QString() : item.mid(k + 1);
            if (key == QLatin1String("INHALT")) {
                Ctrl_SetValue(ctrl, wert);
            } else if (key == QLatin1String("BILD")) {
                Ctrl_SetBild(ctrl, wert);
            } else if (key == QLatin1String("AC_WERTE")) {
                QV_Auswahl *a = auswahl(ctrl);
                if (popup) {
                    // The popup's list is set without a layout; the element's own list below is
                    // followed by one. The other keys treat a popup name like a plain one.
                    a->QV_QueryData_Set(wert);
                } else {
                    a->QV_Data_Set(wert);
                    wertLayout(a);
                }
            } else if (key == QLatin1String("AC_EINTRAG")) {
                auswahl(ctrl)->QV_Data_Update(wert);
            } else if (key == QLatin1String("TEXTFARBE")) {
                Ctrl_SetTextColor(ctrl, wert);
            } else if (key == QLatin1String("BACKFARBE")) {
                Ctrl_SetBackColor(ctrl, wert);
            } else if (key == QLatin1String("BADGE")) {
                Ctrl_SetBadge(ctrl, wert);
            } else {
                // Whole lines are compared: "FOO" is not taken for the end of "XFOO".
                const QString zeile = QStringLiteral("- ") + key + QV_LF_SERVER;
                // The line break put before rest lets its first line match as well, so a key that
                // comes twice is listed once.
                if (!QString(QV_LF_SERVER + rest).contains(QV_LF_SERVER + zeile))
                    rest += zeile;
            }
        }
    });
    // Reported after the loop, so the known properties are applied before a report can end the
    // session.
    if (!rest.isEmpty())
        QVFehlerbehandlung(
            QStringLiteral("CQVObjCtrl.Objekt_Aendern"), QString(),
            QStringLiteral("Änderung folgender Eigenschaften unbekannt:") + QV_LF_SERVER + rest +
                QV_LF_SERVER + QV_LF_SERVER +
                QVDebug_ListeText(QStringLiteral("obj_data"), ohnePasswort(obj_data, passwort)));
    return antwort;
}

// Each entry of obj_all is a whole obj_data list in text form. A failing object does not stop the
// ones after it; its error becomes one line of the answer.
QString CQVObjCtrl::Fenster_Objekte_Aendern(const QStringList &obj_all)
{
    QVJUMP("CQVObjCtrl.Fenster_Objekte_Aendern");
    QString fehler;
    const QString antwort = sammelBefehl(QStringLiteral("CObjCtrl.Fenster_Objekte_Aendern"), [&] {
        for (const QString &p : obj_all) {
            const QString r = Objekt_Aendern(QU_TextToList(p));
            if (r != QVFunc_OK)
                fehler += r + QV_LF_SERVER;
        }
    });
    // A text from sammelBefehl itself takes precedence over the errors collected from the objects.
    if (!antwort.isEmpty())
        return antwort;
    return fehler.isEmpty()
               ? QVFunc_OK
               : QStringLiteral("Beim Ändern folgender Objekte traten Fehler auf:") + QV_LF_SERVER + fehler;
}

// Moves the focus within the active window only; a request for another window is refused, not
// carried out later. NEXT is answered with OK and leaves the focus where it is.
QString CQVObjCtrl::Objekt_Fokus(const QStringList &focus_data)
{
    QVJUMP("CQVObjCtrl.Objekt_Fokus");
    const QString &fenster = QVFunc_Param(focus_data, 0);
    if (!Window_Aktiv || Window_Aktiv->objectName() != fenster)
        return QStringLiteral("FEHLER:Fenster '") + fenster + QStringLiteral("' ist nicht aktiv!");
    const QString &element = QVFunc_Param(focus_data, 1);
    if (element == QLatin1String("NEXT"))
        return QVFunc_OK;
    QWidget *ctrl = elementSuchen(Window_Aktiv, fenster + QLatin1Char('_') + element);
    QVDebug_Log(QStringLiteral("FOC_SET"), QStringLiteral("CQVObjCtrl.Objekt_Fokus"),
                QVDebug_HandleText(QStringLiteral("fcs_ctrl"), ctrl));
    if (!ctrl)
        return QStringLiteral("FEHLER:Objekt'") + element + QStringLiteral("' im Fenster ") + fenster +
               QStringLiteral(" nicht vorhanden!");
    // The remembered focus is cleared and the running focus task ended first, so that the request
    // below is the last word on the focus.
    QVBox_MerkFokus_Set(nullptr);
    QU_Ctrl_Focus_TaskBeenden();
    QU_Ctrl_Focus(QStringLiteral("CQVObjCtrl.Objekt_Fokus"), ctrl);
    return QVFunc_OK;
}

// Gives the value of an input in the active window, or an error text marked by getFehler.
// Exceptions are turned into such a text too, so the server gets an answer in that case as well.
QString CQVObjCtrl::Objekt_Get_Inhalt(const QStringList &obj_data)
{
    QVJUMP("CQVObjCtrl.Objekt_Get_Inhalt");
    const QString &fenster = QVFunc_Param(obj_data, 0);
    const QString &element = QVFunc_Param(obj_data, 1);
    // The value may be a password the server asked for: it is answered, never logged.
    try {
        if (!Window_Aktiv || Window_Aktiv->objectName() != fenster)
            return getFehler(QStringLiteral("Fenster '") + fenster + QStringLiteral("' ist nicht aktiv!"));
        if (Window_Aktiv->FDeleting)
            return getFehler(QStringLiteral("Fenster '") + fenster + QStringLiteral("' wird gelöscht!"));
        QWidget *ctrl = elementSuchen(Window_Aktiv, fenster + QLatin1Char('_') + element);
        if (!ctrl)
            return getFehler(QStringLiteral("Objekt ") + element + QStringLiteral(" nicht vorhanden!"));
        QString r;
        if (auto *e = qobject_cast<QV_Eingabe *>(ctrl))
            r = e->QV_Value_Get();
        else
            r = getFehler(QStringLiteral("'Objekt_Get_Inhalt' für die Klasse '") + klasse(ctrl) +
                          QStringLiteral("' nicht definiert o. fehlgeschlagen!"));
        // An empty value is sent as "*", character 3, "*", so the answer itself is not an empty
        // string.
        if (r.isEmpty())
            r = QStringLiteral("*") + SUBFELD + QStringLiteral("*");
        return r;
    } catch (const std::exception &e) {
        return getFehler(QStringLiteral("Unerwarteter Fehler!") + QV_LF_SERVER +
                         QStringLiteral("Systemmeldung: ") + QVDebug_ExceptionMessage(e));
    } catch (...) {
        return getFehler(QStringLiteral("Unerwarteter Fehler!") + QV_LF_SERVER +
                         QStringLiteral("Systemmeldung: Unbekannte Ausnahme"));
    }
}
