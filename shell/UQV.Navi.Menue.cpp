/*
 * Slides a menu drawer in from the right edge of a form and hands the chosen key to the menu
 * action. One animated share between 0 and 1 sets both the drawer's visible width and the darkness
 * of the shade, and the state tells the end of a slide whether to finish opening or closing.
 * Button clicks, shade presses and list choices all end in ShowMenue or HideMenue, which may turn
 * a running slide round. Content is laid out for the full drawer width taken from the form,
 * whatever part of it is visible.
 */
#include "UQV.Navi.Menue.h"

#include "QVException.h"
#include "UQV.Debug.h"
#include "UQV.Sprache.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The shade over the rest of the form while the drawer is out: it darkens the
// form and a press on it closes the drawer.
class SchattenFlaeche : public QWidget {
public:
    SchattenFlaeche(QWidget *form, std::function<void()> gedrueckt)
        : QWidget(form), m_gedrueckt(std::move(gedrueckt))
    {
        setObjectName(QStringLiteral("MainMenue_Schatten"));
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void Anteil_Set(double anteil)
    {
        m_anteil = anteil;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The opacity follows the slide: share 0.5 gives alpha 50 of 255, and the open drawer
        // gives 100, so the form stays visible beneath.
        p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(100 * m_anteil))));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // An accepted press is not passed on to the parent, so the form does not react to the
        // press that closes the drawer.
        e->accept();
        QVDebug_Guarded(QStringLiteral("CQVMainMenue.Schatten"), m_gedrueckt);
    }

private:
    std::function<void()> m_gedrueckt;
    double m_anteil = 0;
};

} // namespace

CQVMainMenue::CQVMainMenue(QWidget *form, const QString &titel) : CQVCtrl_Base(form), m_form(form)
{
    if (!form)
        throw EQV_Exception(QStringLiteral("MainForm not defined for CQVMainMenue"));
    setObjectName(QStringLiteral("MainMenue"));
    hide();
    FTitel = titel;
    QV_Frame_Get()->FuellFarbe_Set(QStringLiteral("255 255 255"));

    // The shade is a child of the form, not of the drawer, so it can cover the whole form and lie
    // beneath the drawer.
    m_schatten = new SchattenFlaeche(form, [this] { HideMenue(); });

    FLogoutTimer = new CQVText();
    QU_Ctrl_Stored_Set(FLogoutTimer, false);
    FLogoutTimer->QV_Text_Get()->Ausrichtung_Set(QStringLiteral("C"));
    FLogoutTimer->HitTest_Set(false);
    FLogoutTimer->setFocusPolicy(Qt::NoFocus);
    FLogoutTimer->hide();
    QV_AddChild(FLogoutTimer);
    FLogoutTimer->SetName(QStringLiteral("MainMenue_LogoutTimer"));

    MenueListe = new CQVAuswahl();
    QU_Ctrl_Stored_Set(MenueListe, false);
    MenueListe->hide();
    QV_AddChild(MenueListe);
    MenueListe->SetName(QStringLiteral("MainMenue_Liste"));
    MenueListe->FQV_OnValueChanged = [this](QObject *, const QString &key) { eintragGewaehlt(key); };
    MenueListe->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    MenueListe->QV_AutoReset_Set(true);
    MenueListe->SucheImmerSichtbar = true;
    // The menu is no field of a window: a choice moves the focus nowhere and
    // leaving the list reports nothing later.
    MenueListe->FQVFocus.FocusNextDisabled = true;
    MenueListe->FQVFocus.NeedExitDelay = false;

    m_slide = new QVariantAnimation(this);
    // A step of the slide moves only the outer bounds and the shade; the content is not laid out
    // anew for it.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_anteil = v.toDouble();
        anordnen();
    });
    // One animation serves both directions, so the state decides which closing step runs.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        QVDebug_Guarded(QStringLiteral("CQVMainMenue.Slide"), [this] {
            if (m_zustand == Zustand::Oeffnet)
                gezeigt();
            else if (m_zustand == Zustand::Schliesst)
                geschlossen();
        });
    });

    form->installEventFilter(this);
}

CQVMainMenue::~CQVMainMenue()
{
    m_slide->stop();
    // A drawer that is already closing has cleared the flag in HideMenue, so only an open or
    // opening one does it here.
    if (Offen())
        QVMainMenue_Sichtbar_Set(false);
    if (QVMainMenue_Active() == this)
        QVMainMenue_SetActive(nullptr);
    masterLoesen();
    if (m_form)
        m_form->removeEventFilter(this);
    // The form owns the shade, so it would outlive the drawer without this. If the form has
    // deleted it already, the pointer is null and the delete does nothing.
    delete m_schatten.data();
}

// --- master button -------------------------------------------------------------

void CQVMainMenue::SetMasterButton(QWidget *button)
{
    if (button == FMasterButton)
        return;
    // The old button must get its click back before m_masterKlickVorher is overwritten with that
    // of the new one.
    masterLoesen();
    FMasterButton = button;
    if (!button)
        return;
    // A toolkit button has its click handler replaced until masterLoesen restores it; any other
    // widget is watched through the event filter.
    if (auto *bt = qobject_cast<CQVButton *>(button)) {
        m_masterKlickVorher = bt->FOnButtonClick;
        bt->FOnButtonClick = [this](CQVButton *) { ShowHideSwitch(); };
    } else {
        button->installEventFilter(this);
    }
}

void CQVMainMenue::masterLoesen()
{
    // A button destroyed in the meantime reads as null here, and there is nothing to undo.
    QWidget *alt = FMasterButton.data();
    FMasterButton = nullptr;
    if (!alt)
        return;
    if (auto *bt = qobject_cast<CQVButton *>(alt)) {
        bt->FOnButtonClick = std::move(m_masterKlickVorher);
        m_masterKlickVorher = nullptr;
    } else {
        alt->removeEventFilter(this);
    }
}

bool CQVMainMenue::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_form && e->type() == QEvent::Resize) {
        // The drawer's place depends on the form's width even when closed; the content needs a new
        // layout only while some of it may be seen.
        QVDebug_Guarded(QStringLiteral("CQVMainMenue.FormResize"), [this] {
            anordnen();
            if (!Zu())
                layoutInnen();
        });
    } else if (watched == FMasterButton && e->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(e);
        // Only a left release inside the button counts, so a press dragged off the button is
        // dropped.
        if (me->button() == Qt::LeftButton && FMasterButton->rect().contains(me->position().toPoint()))
            QVDebug_Guarded(QStringLiteral("CQVMainMenue.MasterButton"), [this] { ShowHideSwitch(); });
    }
    return CQVCtrl_Base::eventFilter(watched, e);
}

// --- showing and hiding ----------------------------------------------------------

void CQVMainMenue::ShowMenue()
{
    // Without a master button the menu offers nothing: it stays closed.
    if (!FMasterButton || Offen())
        return;
    // A drawer still closing is not Offen, so it gets here too and turns back from where it
    // stands.
    m_zustand = Zustand::Oeffnet;
    QVMainMenue_Sichtbar_Set(true);
    anordnen();
    m_schatten->show();
    // The order of the two raises matters: the shade goes above the form's content, then the
    // drawer above the shade.
    m_schatten->raise();
    show();
    raise();
    layoutInnen();
    gleiten(true);
}

void CQVMainMenue::HideMenue()
{
    // Done for a closed drawer as well, because SetLogoutTimer shows the text in any state.
    FLogoutTimer->hide();
    if (!Offen())
        return;
    m_zustand = Zustand::Schliesst;
    QVMainMenue_Sichtbar_Set(false);
    layoutInnen();
    gleiten(false);
}

void CQVMainMenue::ShowHideSwitch()
{
    if (Offen())
        HideMenue();
    else
        ShowMenue();
}

void CQVMainMenue::gleiten(bool rein)
{
    // Starts from the share reached so far. Hiding at 0.4 runs from 0.4 to 0 in 150 * 0.4 = 60 ms;
    // with no way left, the duration is held at 1 ms.
    m_slide->stop();
    const double von = m_anteil;
    const double ziel = rein ? 1.0 : 0.0;
    {
        // New end points report a value for the old time; the drawer stays where it is.
        const QSignalBlocker still(m_slide);
        m_slide->setStartValue(von);
        m_slide->setEndValue(ziel);
        // A drawer turned back half-way takes only the rest of the way.
        m_slide->setDuration(std::max(1, int(std::lround(SlideMs * std::abs(ziel - von)))));
    }
    // Started after the blocker's scope has ended; with signals still blocked, neither the steps
    // nor the end of the slide would arrive.
    m_slide->start();
}

void CQVMainMenue::gezeigt()
{
    m_zustand = Zustand::Offen;
    // The constructor hid the list, so the first slide runs without it. Closing hides only the
    // drawer, not the list itself.
    MenueListe->show();
    layoutInnen();
    MenueListe->ResetFilter();
    MenueListe->QV_Focus_Set();
}

void CQVMainMenue::geschlossen()
{
    m_zustand = Zustand::Zu;
    hide();
    // The shade stays until the slide has ended, so it fades out together with the drawer.
    m_schatten->hide();
}

// --- layout ------------------------------------------------------------------------

float CQVMainMenue::listenBreite() const
{
    const float fw = m_form ? float(m_form->width()) : 0;
    // A form 1000 wide gives 300, one 320 wide gives 270, and one narrower than FormRand gives 0
    // instead of a negative width.
    return std::max(0.0f, std::min(Breite, fw - FormRand));
}

void CQVMainMenue::anordnen()
{
    if (!m_form)
        return;
    const float fw = float(m_form->width());
    const float w = listenBreite();
    m_schatten->setGeometry(m_form->rect());
    static_cast<SchattenFlaeche *>(m_schatten.data())->Anteil_Set(m_anteil);
    // The part slid in so far, never past the form's edge (a form that lays out
    // its children would grow by what stuck out); the content keeps its full
    // width and is cut at the form's edge while it slides.
    const float sichtbar = std::round(float(w * m_anteil));
    // With a form 800 wide and a share of 0.5, the drawer is 150 wide and starts at 650.
    QV_SetBounds(QRectF(fw - sichtbar, 0, sichtbar, float(m_form->height())));
}

void CQVMainMenue::layoutInnen()
{
    FQVBase.State += tqvbs_needResize;
    // QV_Resize ignores both arguments and takes the sizes from the form.
    QV_Resize(-1, -1);
}

float CQVMainMenue::QV_Resize(float, float)
{
    if (!m_form)
        return 0;
    // The base works with the full width; anordnen then sets the bounds from the slide again, so
    // this width never decides how much is visible.
    const float h = CQVCtrl_Base::QV_Resize(listenBreite(), float(m_form->height()));
    anordnen();
    return h;
}

float CQVMainMenue::QV_DoResize()
{
    QV_ApplyChanges();
    // Placed here, not by alignment, at the drawer's full width: a drawer half
    // slid in shows its content cut, not squeezed.
    const QMarginsF p = QV_Padding();
    const float w = QU_Ctrl_InnenBreite(this, listenBreite());
    const float h = QU_Ctrl_InnenHoehe(this, FQVBase.ResizeHoehe);
    // Space is given out from the bottom up. With top padding 10, inner height 600 and a timer
    // text 40 high, the text starts at 570 and the list gets 560 from 10 on.
    float unten = float(p.top()) + h;
    // isHidden asks for the control's own state, so the layout also works while the drawer itself
    // is not shown.
    if (!FLogoutTimer->isHidden()) {
        const float lh = FLogoutTimer->QV_Resize(w, -1);
        unten -= lh;
        FLogoutTimer->QV_SetBounds(QRectF(p.left(), unten, w, lh));
    }
    if (!MenueListe->isHidden()) {
        const float lh = std::max(0.0f, unten - float(p.top()));
        MenueListe->QV_Resize(w, lh);
        MenueListe->QV_SetBounds(QRectF(p.left(), p.top(), w, lh));
    }
    return FQVBase.ResizeHoehe;
}

// --- list -------------------------------------------------------------------------

void CQVMainMenue::RefreshMenueListe(bool force)
{
    const RQVMainMenue_Settings s = QVMainMenue_Settings();
    // FLastChange starts at the largest quint64, so the first call builds the list even for a
    // Stand of 0.
    if (!force && FLastChange == s.Stand)
        return;
    MenueListe->QV_Data_Set(QVMainMenue_ListeText(FTitel, s));
    layoutInnen();
    // Stores the Stand of the copy that was listed, not the current one: a change made during the
    // rebuild is picked up by the next call.
    FLastChange = s.Stand;
}

void CQVMainMenue::SetLogoutTimer(const QString &time_left)
{
    FLogoutTimer->QV_Text_Get()->Text_Set(QVSprache_Text(QStringLiteral("LOGOUT_TIMEOUT"), time_left));
    FLogoutTimer->show();
    layoutInnen();
}

void CQVMainMenue::eintragGewaehlt(const QString &key)
{
    QVDebug_Guarded(QStringLiteral("CQVMainMenue.Eintrag"), [this, key] {
        // Hiding comes first, so the drawer no longer counts as visible when the action runs.
        HideMenue();
        QVMainMenue_Aktion(key);
    });
}
