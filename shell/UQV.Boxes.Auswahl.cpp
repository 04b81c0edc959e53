/*
 * Builds a box in which the user picks one entry from a searchable list, and offers it as the
 * popup that selection controls open. The constructor stores the texts and hands four callbacks to
 * the base box; the list and the cancel button come into being at the first show. A chosen value,
 * the cancel button or a cancel key ends in SetBoxAntwort, which passes the answer to the waiting
 * caller. AuswahlBoxPopup wraps such a box behind IQVAuswahlPopup, and QVBox_AuswahlPopupAnbinden
 * registers the factory that creates it.
 */
#include "UQV.Boxes.Auswahl.h"

#include "UQV.Debug.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.GUI.h"
#include "UQV.Utils.h"

#include <algorithm>

namespace {

// From this many 0x9B marks in the list data on, the box shows a loading status: 499 marks give
// none, 500 do.
constexpr int kLadeStatusAb = 500;

// An empty title falls back to the translated CHOOSE_OPT text with a colon; the server's
// line-break mark becomes a newline in either case.
QString titelText(const QString &c_titel)
{
    QString t = c_titel.isEmpty() ? QVSprache_Text(QStringLiteral("CHOOSE_OPT")) + QLatin1Char(':') : c_titel;
    t.replace(QV_LF_SERVER, QLatin1Char('\n'));
    return t;
}

} // namespace

bool QVBox_IstAbbruchTaste(int key)
{
    return key == QVKey_Cancel || key == QVKey_Escape || key == QVKey_F4 || key == QVKey_Back;
}

CQVAuswahlBox::CQVAuswahlBox(const QString &c_titel, const QString &c_ausw, const QString &c_ausw_eintrag,
                             const QString &c_ausw_suche, const QString &c_ausw_spezial)
    : CQVBoxOverlayed(titelText(c_titel)), ausw_titel(titelText(c_titel))
{
    SetName(QStringLiteral("AuswahlBox"));
    BoxArt = QVSprache_Text(QStringLiteral("AUSWAHLLISTE"));
    ausw_inh = c_ausw;
    // Counting stops at the mark: only whether the list is long matters.
    int n = 0;
    for (qsizetype i = c_ausw.indexOf(QChar(0x009B)); i >= 0 && n < kLadeStatusAb;
         i = c_ausw.indexOf(QChar(0x009B), i + 1))
        ++n;
    ShowStatus = n >= kLadeStatusAb;
    ausw_eintrag = c_ausw_eintrag;
    ausw_such_vorg = c_ausw_suche;
    QString opts = c_ausw_spezial;
    const QString cancel = QU_OptionWert(opts, QStringLiteral("CANCEL_TEXT"));
    ausw_cancel_txt =
        (cancel.isEmpty() ? QVSprache_Text(QStringLiteral("CANCEL")) : cancel) + QStringLiteral(" (F4)");
    // Has to come before the snap lookup: SetSnapToCtrl switches it off, and a later assignment
    // would undo that.
    ausw_SucheImmerSichtbar = true;
    opts = c_ausw_spezial;
    const QString snap = QU_OptionWert(opts, QStringLiteral("SNAP_CTRL"));
    if (!snap.isEmpty())
        if (QWidget *ctrl = QVGUI_FindeCtrl(snap))
            SetSnapToCtrl(ctrl);

    // max_hoehe comes in as the available height and goes out as the height used. With 600
    // available, a list of 400 that filtering shrinks to 150 stays at 400; with 300 available it
    // is cut to 300. Before the list exists, 0 hides the content.
    FResizeInhalt = [this](float breite, float &max_hoehe) {
        if (!FAuswahlListe) {
            max_hoehe = 0;
            return;
        }
        const float h = FAuswahlListe->QV_Resize(breite, max_hoehe);
        // Filtering never makes the box smaller: it does not jump under the user.
        ausw_last_h = std::max(ausw_last_h, h);
        max_hoehe = std::min(ausw_last_h, max_hoehe);
    };
    FResizeFooter = [this](float breite, float &max_hoehe) {
        max_hoehe = FAbbruchButton ? FAbbruchButton->QV_Resize(std::min(breite, 150.0f), -1) : 0;
    };
    FFirstShow = [this] {
        QVDebug_Guarded(QStringLiteral("CQVAuswahlBox.AuswBox_Show"), [this] { listeErstellen(); });
    };
    FAfterShow = [this] {
        QVDebug_Guarded(QStringLiteral("CQVAuswahlBox.AuswBox_AfterShow"), [this] {
            if (!FAuswahlListe)
                return;
            // ShowBox calls CheckFokus after this callback, so the list set here gets the focus.
            // SetBoxAntwort clears the pointer, which is why it is set again at every show.
            FFirstFocusCtrl = FAuswahlListe.data();
            FAuswahlListe->QV_SuchText_Set(ausw_such_vorg);
            FAuswahlListe->QV_ApplyChanges();
        });
    };
}

// Call it before the first show: listeErstellen reads FAuswSnap and ausw_SucheImmerSichtbar once,
// while it builds the list.
void CQVAuswahlBox::SetSnapToCtrl(QWidget *ctrl)
{
    auto *ausw = qobject_cast<CQVAuswahl *>(ctrl);
    if (ausw && ausw->QV_SearchChanged_Assigned()) {
        FAuswSnap = ausw;
        CQVBoxOverlayed::SetSnapToCtrl(nullptr);
    } else {
        CQVBoxOverlayed::SetSnapToCtrl(ctrl);
    }
    ausw_SucheImmerSichtbar = false;
}

void CQVAuswahlBox::listeErstellen()
{
    auto *l = new CQVAuswahl();
    QU_Ctrl_Stored_Set(l, false);
    l->FAuswInBox = true;
    l->SetAlign(TQVAlign::Client);
    FBoxInhalt->QV_AddChild(l);
    l->SetName(objectName() + QStringLiteral("_ausw"));
    l->QV_Data_Set(ausw_inh);
    l->QV_Value_Set(ausw_eintrag);
    QPointer<CQVAuswahlBox> self(this);
    // The handler comes after QV_Value_Set, so preselecting the entry cannot answer the box.
    // SetBoxAntwort ignores an empty string, therefore an empty value travels as
    // QVAuswahl_NoValue.
    l->FQV_OnValueChanged = [self](QObject *, const QString &value) {
        if (self)
            self->SetBoxAntwort(value.isEmpty() ? QVAuswahl_NoValue : value);
    };
    l->QV_SetWidth(QU_Ctrl_InnenBreite(FBoxInhalt, float(FBoxInhalt->width())));
    l->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    l->SucheImmerSichtbar = ausw_SucheImmerSichtbar;
    l->FQVFocus.FocusNextDisabled = true;
    l->FQVFocus.NeedExitDelay = false;
    if (FAuswSnap)
        l->QV_OnSearchChanged_Set([self](QObject *, const QString &value) {
            if (self)
                self->sucheWeitergeben(value);
        });
    FAuswahlListe = l;

    FAbbruchButton = NeuerFooterButton(QStringLiteral("CANCEL"), ausw_cancel_txt);
    // NeuerFooterButton allows the focus; taking it away here keeps the keyboard with the list
    // when the button is clicked.
    FAbbruchButton->setFocusPolicy(Qt::NoFocus);
    FAbbruchButton->SetAlign(TQVAlign::HorzCenter);
    FAbbruchButton->QV_Text_Get()->ZeilenBegrenzung_Set(1);
}

void CQVAuswahlBox::sucheWeitergeben(const QString &value)
{
    ausw_such_vorg = value;
    QPointer<CQVAuswahl> ziel = FAuswSnap;
    if (!ziel)
        return;
    // The server learns the search under the element's name with the box's
    // prefix; the name comes back on every path, also when the report raises.
    struct NameZurueck {
        QPointer<CQVAuswahl> c;
        QString name;
        ~NameZurueck()
        {
            // The report may destroy the control, so the name is restored through a QPointer that
            // is null by then.
            if (c)
                c->setObjectName(name);
        }
    } zurueck{ziel, ziel->objectName()};
    ziel->setObjectName(QStringLiteral("AUSWBOX_") + zurueck.name);
    ziel->QV_SearchChanged_Melden(value);
}

// Other keys leave here with Key and KeyChar unchanged, by which tasteFiltern knows to pass the
// event on to the list. For a cancel key the base clears both, which swallows the press.
void CQVAuswahlBox::BoxOnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    // Everything but the cancel keys belongs to the list and its search.
    if (QVBox_IstAbbruchTaste(Key))
        CQVBoxOverlayed::BoxOnKeyDown(Sender, Key, KeyChar, Shift);
}

void CQVAuswahlBox::BoxOnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    // Cancelling waits for the release: had the press closed the box, the release would go to
    // whatever has the focus afterwards.
    if (QVBox_IstAbbruchTaste(Key)) {
        SetBoxAntwort(QVAuswahl_Cancel);
        CQVBoxOverlayed::BoxOnKeyUp(Sender, Key, KeyChar, Shift);
    }
}

// ---------------------------------------------------------------------------

namespace {

// A selection box as a selection control's query popup: opened and answered on
// the main thread, reused for the next opening.
class AuswahlBoxPopup : public IQVAuswahlPopup {
public:
    AuswahlBoxPopup(const QString &titel, const QString &daten, const QString &eintrag, const QString &suche,
                    const QString &spezial)
        : m_box(new CQVAuswahlBox(titel, daten, eintrag, suche, spezial))
    {
    }
    ~AuswahlBoxPopup() override
    {
        if (!m_box)
            return;
        // A caller still waiting gets QVAuswahl_Release before the box goes. The answer is posted
        // with copies of what it needs, so it arrives even after the delete.
        if (*m_wartet)
            m_box->SetBoxAntwort(QVAuswahl_Release);
        delete m_box.data();
    }
    void SetSnapToCtrl(QWidget *ctrl) override
    {
        if (m_box)
            m_box->SetSnapToCtrl(ctrl);
    }
    void WarteAufBoxAntwort_Async(std::function<void(const QString &)> answered) override
    {
        if (!m_box)
            return;
        *m_wartet = true;
        m_box->WarteAufBoxAntwort_Main([wartet = m_wartet, answered](const QString &a) {
            *wartet = false;
            if (answered)
                answered(a);
        });
    }
    void DeleteBox() override
    {
        if (m_box)
            m_box->DeleteBox();
    }
    void SetBoxAntwort(const QString &antwort) override
    {
        if (m_box)
            m_box->SetBoxAntwort(antwort);
    }
    CQVAuswahl *AuswahlListe() override { return m_box ? m_box->AuswahlListe() : nullptr; }
    void ForceResize() override
    {
        if (!m_box || !m_box->isVisible())
            return;
        m_box->ForceResize_Set(true);
        m_box->QV_Resize(-1, -1);
    }

private:
    QPointer<CQVAuswahlBox> m_box;
    // Shared with the posted answer, which may come after the popup is gone.
    std::shared_ptr<bool> m_wartet = std::make_shared<bool>(false);
};

} // namespace

void QVBox_AuswahlPopupAnbinden()
{
    QVAuswahl_PopupFactory_Set([](CQVAuswahl *, const QString &titel, const QString &daten,
                                  const QString &eintrag, const QString &suche,
                                  const QString &spezial) -> std::unique_ptr<IQVAuswahlPopup> {
        // A CQVBox without a main form throws from its constructor, so the other popup class takes
        // over in that case.
        if (!QU_Hauptform())
            return std::make_unique<CQVAuswahlPopup>(titel, daten, eintrag, suche, spezial);
        return std::make_unique<AuswahlBoxPopup>(titel, daten, eintrag, suche, spezial);
    });
}
