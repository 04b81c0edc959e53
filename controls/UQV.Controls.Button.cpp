/*
 * Builds a clickable control from a text child plus an icon and a badge that are made only when
 * needed. Picture and text settings land in the button's own records, and the ApplyChanges methods
 * copy them to the children. QV_DoResize chooses between icon beside text and one of them alone,
 * then measures the height. A left click and a release of Return, Enter or Space both end in
 * BTOnClick, which sees to the focus for the mouse and then calls the handler.
 */
#include "UQV.Controls.Button.h"

#include "UQV.Debug.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

constexpr float ICON_WIDTH = 32;
// Up to this inner width a visible icon takes the whole button and the text is hidden.
constexpr float ALONE_WIDTH = 50;
constexpr float MAX_HEIGHT = 500;
const QString BADGE_PREFIX = QStringLiteral("BADGE:");

// Accepts ASCII digits only, so a sign, a blank or an empty string fails. After this check a
// conversion to int can fail only by overflow.
bool isDecimal(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool isClickKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// A space may come as a character with no key code. It gets the code here so that isClickKey
// recognises it.
void typedSpace(int &Key, QChar KeyChar)
{
    if (Key == 0 && KeyChar == QLatin1Char(' '))
        Key = Qt::Key_Space;
}

} // namespace

// Takes markers in braces off the front: "{BADGE:7}{save}Store" gives badge 7, picture "save" and
// text "Store". Braces further on belong to the text, and of several markers of one kind the last
// wins.
RQVWertMarkup QVButton_WertZerlegen(const QString &value)
{
    RQVWertMarkup m;
    QStringView rest(value);
    while (rest.startsWith(QLatin1Char('{'))) {
        const qsizetype end = rest.indexOf(QLatin1Char('}'));
        // Without a closing brace the rest, opening brace included, is text.
        if (end < 0)
            break;
        const QStringView marker = rest.mid(1, end - 1);
        if (marker.startsWith(BADGE_PREFIX) && isDecimal(marker.mid(BADGE_PREFIX.size()))) {
            m.HatBadge = true;
            bool ok = false;
            m.Badge = marker.mid(BADGE_PREFIX.size()).toInt(&ok);
            if (!ok) // more digits than a count can have
                m.Badge = std::numeric_limits<int>::max();
        } else {
            // Whatever is not a well-formed badge is a picture name, "BADGE:x" and the empty "{}"
            // included.
            m.HatBild = true;
            m.Bild = marker.toString();
        }
        rest = rest.mid(end + 1);
    }
    m.Text = rest.toString();
    return m;
}

// ---------------------------------------------------------------------------

CQVButton::CQVButton(QWidget *AOwner) : CQVCtrl_Base(AOwner)
{
    FQVBild = std::make_unique<CQVCtrl_BildAligned_Props>(this);
    FQVText = std::make_unique<CQVCtrl_Text_Props>(this);
    QV_SetBounds(QRectF(QU_Ctrl_Bounds(this).topLeft(), QSizeF(50, 50)));
    HitTest_Set(true);
    // Focusable, but no tab stop.
    setFocusPolicy(Qt::ClickFocus);
    FQVFocus.NoInternFocusOnEnter = true;

    FObjText = new CQVText(this);
    QV_AddChild(FObjText);
    QU_Ctrl_Stored_Set(FObjText, false);
    FObjText->HitTest_Set(false);
    FObjText->SetAlign(TQVAlign::Client);
    FObjText->QV_Frame_Get()->Hide();


    FQVBild->Bild_Set(QString());
    FQVBild->Ausrichtung_Set(QStringLiteral("L"));
    FQVBild->Transparent_Set(true);
    // Name and style are handed on to the text child, so both calls have to follow its creation.
    SetName(objectName());
    QV_SetStyleName(QStringLiteral("Button"));
}

CQVButton::~CQVButton() = default;

// Makes the icon on first use. Naming and measuring test FObjIcon for null instead of calling
// this, so that they do not create an icon for a button without a picture.
CQVIcon *CQVButton::ObjIcon()
{
    if (!FObjIcon) {
        FObjIcon = new CQVIcon(this);
        QV_AddChild(FObjIcon);
        QU_Ctrl_Stored_Set(FObjIcon, false);
        FObjIcon->QV_SetWidth(ICON_WIDTH);
        FObjIcon->QV_Frame_Get()->Hide();
        // Stays hidden until QV_Bild_ApplyChanges finds a picture name.
        FObjIcon->hide();
        // Under the text, where it lies when made first.
        if (FObjText)
            FObjIcon->stackUnder(FObjText);
        if (!objectName().isEmpty())
            FObjIcon->SetName(objectName() + QStringLiteral("_bild"));
    }
    return FObjIcon;
}

void CQVButton::SetName(const QString &name)
{
    CQVCtrl_Base::SetName(name);
    // An empty name goes on as empty, so that the children are not named by a bare suffix.
    const bool named = !name.isEmpty();
    if (FObjIcon)
        FObjIcon->SetName(named ? name + QStringLiteral("_bild") : QString());
    if (FObjText)
        FObjText->SetName(named ? name + QStringLiteral("_txt") : QString());
}

void CQVButton::QV_SetStyleName(const QString &style)
{
    CQVCtrl_Base::QV_SetStyleName(style);
    if (FObjText)
        FObjText->QV_SetStyleName(style);
}

void CQVButton::QV_Bild_Set(const CQVCtrl_BildAligned_Props *value)
{
    FQVBild->Assign(value);
}

void CQVButton::QV_Text_Set(const CQVCtrl_Text_Props *value)
{
    FQVText->Assign(value);
}

void CQVButton::QV_Bild_ApplyChanges()
{
    // A button without a picture has no icon, nor needs one.
    if (!FObjIcon && FQVBild->Bild_Get().isEmpty())
        return;
    CQVCtrl_Bild_Props *icon = ObjIcon()->QV_Bild_Get();
    icon->Assign(FQVBild.get());
    // The icon loads its picture only when the copy changed something, and the flag is cleared
    // here because the icon does not do it.
    if (icon->Changed_Get()) {
        FObjIcon->QV_Bild_ApplyChanges();
        icon->Changed_Set(false);
    }
    const bool sichtbar = !icon->Bild_Get().isEmpty();
    if (FObjIcon->isHidden() == sichtbar) {
        FObjIcon->setVisible(sichtbar);
        QV_NeedResize();
    }
    const bool rechts = FQVBild->Ausrichtung_Get() == QLatin1String("R");
    if (FBildRechts != rechts) {
        FBildRechts = rechts;
        // An icon that fills the button has no side. The new side is kept in FBildRechts and read
        // at the next layout.
        if (!FBildAlleine)
            QV_NeedResize();
    }
}

void CQVButton::QV_Text_ApplyChanges()
{
    CQVCtrl_Text_Props *t = FObjText->QV_Text_Get();
    t->Assign(FQVText.get());
    // A limit below 1 means that the button sets none: the style decides, or 2 if it has no value.
    // This fills the child's record only, and FQVText keeps what was set.
    if (t->ZeilenBegrenzung_Get() < 1)
        t->ZeilenBegrenzung_Set(QV_StyleWertInt(QStringLiteral("Text_ZeilenBegrenzung"), 2, false));
    if (t->VertAusrichtung_Get().isEmpty())
        t->VertAusrichtung_Set(QV_StyleWert(QStringLiteral("Text_VertAusrichtung"), QStringLiteral("M"), false));
    // Comes after the style values, so a limit of one line that comes from the style overrides the
    // vertical alignment too.
    if (t->ZeilenBegrenzung_Get() == 1)
        t->VertAusrichtung_Set(QStringLiteral("H"));
    if (t->Changed_Get()) {
        FObjText->QV_Text_ApplyChanges();
        t->Changed_Set(false);
    }
}

void CQVButton::QV_Value_Set(const QString &value)
{
    // A badge marker is taken off and not shown: the badge is set through SetBadge alone.
    const RQVWertMarkup m = QVButton_WertZerlegen(value);
    // Both parts are always set: a value without a picture marker takes the picture away.
    FQVBild->Bild_Set(m.Bild);
    FQVText->Text_Set(m.Text);
}

QString CQVButton::QV_Value_Get()
{
    // The braces are written even without a picture: text "OK" alone gives "{}OK", which
    // QVButton_WertZerlegen splits into the same parts. The badge is left out.
    return QLatin1Char('{') + FQVBild->Bild_Get() + QLatin1Char('}') + FQVText->Text_Get();
}

// Made on first use. Unlike text and icon it is not passed to QV_AddChild, and SetBadge and
// QV_DoResize size it by their own calls.
QV_Badge *CQVButton::ObjBadge()
{
    if (!FObjBadge) {
        FObjBadge = new QV_Badge(this);
        QU_Ctrl_Stored_Set(FObjBadge, false);
    }
    return FObjBadge;
}

void CQVButton::SetBadge(const QString &badge)
{
    // A zero does not create a badge, but one that exists still receives it, or it would go on
    // showing the old count.
    if (!FObjBadge && QV_Badge_Zahl(badge) == 0)
        return;
    ObjBadge()->SetBadge(badge);
    if (!FObjBadge->isHidden()) {
        FObjBadge->QV_Resize(-1, -1);
        // Text and icon are siblings of the badge and could cover it.
        FObjBadge->raise();
    }
}

float CQVButton::QV_DoResize()
{
    if (FObjBadge && !FObjBadge->isHidden())
        FObjBadge->QV_Resize(-1, -1);

    TQVAlign iconAlign = FBildRechts ? TQVAlign::Right : TQVAlign::Left;
    // Every pass starts from icon beside text, so a button that has grown wider gets its text
    // back.
    FObjText->setVisible(true);
    FBildAlleine = false;
    const float w = QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite);
    const bool iconShown = FObjIcon && !FObjIcon->isHidden();
    // With a visible icon, width 50 shows the icon alone, while 51 leaves 19 for the text. Without
    // any text the width does not matter.
    if (FQVText->Text_Get().isEmpty() || (w <= ALONE_WIDTH && iconShown)) {
        iconAlign = TQVAlign::Client;
        FBildAlleine = true;
        FObjText->setVisible(false);
    }
    // An icon is kept to a single line: without one the height is the same.
    float hIcon = CQVBild::LeerHoehe;
    if (FObjIcon) {
        if (FObjIcon->Align() != iconAlign)
            FObjIcon->SetAlign(iconAlign);
        hIcon = FObjIcon->QV_Resize(ICON_WIDTH, -1);
    }

    float t = iconShown ? w - ICON_WIDTH : w;
    CQVCtrl_Text_Props *tp = FObjText->QV_Text_Get();
    const int ownLimit = FQVText->ZeilenBegrenzung_Get();
    // Where the text is hidden or has no more than 32 to itself, it is measured as one line, so
    // that a narrow column does not wrap into a very tall button.
    const int measureLimit = (FBildAlleine || t <= ICON_WIDTH) ? 1 : tp->ZeilenBegrenzung_Get();
    // A narrow button with an icon can leave nothing or less for the text, and the measurement
    // gets a small positive width instead.
    if (measureLimit == 1 && t <= 0)
        t = 5;
    tp->ZeilenBegrenzung_Set(measureLimit);
    float h = FObjText->QV_Resize(t, -1);
    // The button's own limit back, as it was: not a change to apply.
    const bool marked = tp->Changed_Get();
    tp->ZeilenBegrenzung_Set(ownLimit);
    tp->Changed_Set(marked);

    // A button limited to one line takes the height of its text alone, without the icon's height
    // or the minimum below.
    if (ownLimit == 1) {
        if (FObjIcon)
            FObjIcon->Interpolation_Set(true);
    } else {
        // With the icon alone its height counts even when FIgnoreMinHoehe turns the minimum off.
        if (FBildAlleine)
            h = std::max(h, hIcon);
        if (!FIgnoreMinHoehe) {
            if (hIcon > h && hIcon < 100)
                h = hIcon;
            // The minimum is two lines of text but at least 32, so buttons with one and two lines
            // come out equally high.
            const float minH =
                std::max(32.0f, QU_Ctrl_TextHoehe(FObjText, QStringLiteral("1\n2"),
                                                  float(QU_Ctrl_Bounds(FObjText).width())));
            h = std::max(h, minH);
        }
    }
    h = std::min(h, MAX_HEIGHT);
    // The frame is added after the cap, so the result can exceed 500 by the frame's share.
    return h + float(QV_Frame_Rand());
}

// ---------------------------------------------------------------------------
// Clicks and keys.

void CQVButton::QV_OnMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                               float Y)
{
    // Any other button clears the flag, so only a left press can begin a click.
    m_pressed = Button == Qt::LeftButton;
    CQVCtrl_Base::QV_OnMouseDown(Sender, Button, Shift, X, Y);
}

void CQVButton::QV_OnMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                             float Y)
{
    const bool click = m_pressed && Button == Qt::LeftButton;
    m_pressed = false;
    // A release over the button after a press on it is a click.
    auto *w = qobject_cast<QWidget *>(Sender);
    // The event may come from a child in the child's own coordinates. They are mapped to the
    // button before they are compared with its area.
    const QPointF at = w && w != this ? w->mapTo(this, QPointF(X, Y)) : QPointF(X, Y);
    const bool inside = QRectF(rect()).contains(at);
    CQVCtrl_Base::QV_OnMouseUp(Sender, Button, Shift, X, Y);
    if (click && inside)
        BTOnClick(false);
}

void CQVButton::BTOnClick(bool key_click)
{
    if (!QU_Ctrl_Gueltig(this))
        return;
    // Only a mouse click has to bring the focus here first.
    if (!key_click) {
        QWidget *focus = QApplication::focusWidget();
        QVDebug_Log(QString(), QStringLiteral("CQVButton.BTOnClick"),
                    QStringLiteral("SendClick - ") + QVDebug_HandleText(QStringLiteral("FokusCtrl"), focus));
        if (!QV_Focussed_Child()) {
            // Held in a QPointer, which turns null if the control is destroyed while the focus
            // moves.
            QPointer<CQVCtrl_Base> left = QVFMXHelper.FindCtrlOfType<CQVCtrl_Base>(focus);
            QU_Ctrl_Focus(QStringLiteral("CQVButton.BTOnClick"), this);
            // A field that reports its exit a little later reports it now, before the click.
            if (left && left != this)
                left->QV_ExitDelayedNow();
        }
        // Moving the focus runs other code, which may have made the button invalid or moved it.
        // The click is then dropped.
        if (!QU_Ctrl_Gueltig(this) || QV_CtrlGotMoved())
            return;
    }
    if (FOnButtonClick)
        FOnButtonClick(this);
}

void CQVButton::QV_OnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    typedSpace(Key, KeyChar);
    if (isClickKey(Key)) {
        // Click keys are used up on the way down and act on release in QV_OnKeyUp.
        // FOnButtonKeyDown does not get to see them.
        Key = 0;
        KeyChar = QChar();
        return;
    }
    if (FOnButtonKeyDown)
        FOnButtonKeyDown(Sender, Key, KeyChar, Shift);
}

void CQVButton::QV_OnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    typedSpace(Key, KeyChar);
    if (isClickKey(Key)) {
        // Cleared before the click, so the key already counts as used while the handler runs.
        Key = 0;
        KeyChar = QChar();
        BTOnClick(true);
        return;
    }
    if (FOnButtonKeyUp)
        FOnButtonKeyUp(Sender, Key, KeyChar, Shift);
}

void CQVButton::keyPressEvent(QKeyEvent *e)
{
    // A held Return or Space repeats nothing: the click comes once, on release.
    if (e->isAutoRepeat() && isClickKey(e->key())) {
        // Accepting keeps Qt from passing the event on to the parent widget.
        e->accept();
        return;
    }
    CQVCtrl_Base::keyPressEvent(e);
}

void CQVButton::keyReleaseEvent(QKeyEvent *e)
{
    // The releases that auto-repeat sends in between are no key-ups.
    if (e->isAutoRepeat()) {
        e->accept();
        return;
    }
    CQVCtrl_Base::keyReleaseEvent(e);
}
