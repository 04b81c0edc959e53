// The elements that show or take values: how each reads its description and
// what it reports to the server.
#include "UQV.Controls.Def.h"

#include "UQV.Controls.h"
#include "UQV.Debug.h"
#include "UQV.Utils.GUI.h"
#include "UQV.Utils.h"

#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace {

// Ends a field in what is sent to the server; SUBFELD divides name and value inside one field.
const QChar FELD(2);
const QChar SUBFELD(3);

void letzteEingabe(QWidget *ctrl)
{
    // Without a manager there is nobody to note the last input, and the call does nothing.
    if (QVObjCtrl)
        QVObjCtrl->SetLastInputControl(ctrl);
}

// [3] to [9] of a text description into the text carrier, the frame and the
// tooltip; the base and frame property words read from [8], which it returns.
QString textLesen(CQVCtrl_Base *c, CQVCtrl_Text_Props *t, const QStringList &data)
{
    // The entries up to [8] are required: QVDef_Eintrag throws when one is missing. The tooltip in
    // [9] is optional and therefore asked for by size.
    t->Text_Set(QVDef_Eintrag(data, 3));
    t->SchnellFormat(QVDef_Eintrag(data, 4));
    t->Farbe_Set(QVDef_Eintrag(data, 5));
    c->QV_Frame_Get()->FuellFarbe_Set(QVDef_Eintrag(data, 6));
    t->Groesse_Set(QVDef_Eintrag(data, 7));
    QString opt = QVDef_Eintrag(data, 8);
    if (data.size() >= 10)
        c->QV_Tooltip_Get()->Text_Set(data[9]);
    // Base and frame each look for their own words in the same option string; the constructors
    // then ask the returned string for the words that concern the element itself.
    c->FQVBase.AssignPropString(opt, false);
    c->QV_Frame_Get()->AssignPropString(opt, false);
    return opt;
}

} // namespace

// Checked access to a description. A missing entry throws, so a description that is too short
// stops the building of the element: n = 3 on a list of three entries throws, as the last valid
// index is 2. The reference points into data and lives no longer than it.
const QString &QVDef_Eintrag(const QStringList &data, int n)
{
    if (n < 0 || n >= data.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(n) + ")");
    return data[n];
}

// Window "F1" and entry [2] "ORT" give "F1_ORT". CQVObjCtrl looks elements up under this name and
// the messages to the server begin with it or contain it, so the form must stay the same
// everywhere.
QString QVDef_Komponente(const QV_Fenster *Fenster, const QStringList &data)
{
    return Fenster->objectName() + QLatin1Char('_') + QVDef_Eintrag(data, 2);
}

// Every change leaves through the manager's queue.
void QVDef_Senden(QWidget *ctrl, const QString &daten)
{
    // Without a registered handler the change is dropped.
    if (TQVCtrl_SendOnChangeEvent send = QVCtrl_SendOnChange())
        send(ctrl, daten);
}

// Width of n columns with the gaps between them: three columns of 100 with a gap of 10 take 300 +
// 20 = 320, a single one takes 100. n counts from 1.
float QVDef_Breite(int n, float std_breite, float gap)
{
    return float(n) * std_breite + float(n - 1) * gap;
}

// ---------------------------------------------------------------------------

QV_Text::QV_Text(QV_Fenster *Fenster_, const QStringList &data) : CQVText(Fenster_), Fenster(Fenster_)
{
    SetName(QVDef_Komponente(Fenster_, data));
    // Marks the caption of a QV_Switch, which passes SWITCH in [1] and adds the text to itself.
    // Such a text must not enter the window's children as well, hence the test at the end.
    InSwitchFeld = QVDef_Eintrag(data, 1) == QLatin1String("SWITCH");
    CQVCtrl_Text_Props *t = QV_Text_Get();
    QString opt = textLesen(this, t, data);
    if (QU_HatOption(opt, QStringLiteral("SINGLE_LINE")))
        t->ZeilenBegrenzung_Set(1);
    if (QU_HatOption(opt, QStringLiteral("TEXT_BREIT"))) {
        IstTextBreit = true;
        t->Ausrichtung_Set(QStringLiteral("C"));
    }
    // A title gets the full width like TEXT_BREIT, but is not centred by it. Reading [1] directly
    // is covered by the checked access above.
    if (data[1] == QLatin1String("TITEL")) {
        IstTextBreit = true;
        IsTitel = true;
        QV_SetStyleName(QStringLiteral("Titel"));
    }
    HtmlAnzeige_Set(QU_HatOption(opt, QStringLiteral("HTML")));
    if (!InSwitchFeld)
        Fenster_->QV_AddChild(this);
}

QV_Text::~QV_Text() = default;

// A wide text leaves its place in the row: it moves to the left edge, keeps its y and takes the
// whole available width. The base runs first, so the width set here is the one that stands.
void QV_Text::QV_PreResize()
{
    CQVText::QV_PreResize();
    if (!IstTextBreit)
        return;
    QV_SetPosition(QPointF(0, QV_Bounds().y()));
    FQVBase.ResizeBreite = QU_Ctrl_VerfuegbareBreite(this, 0);
}

// ---------------------------------------------------------------------------

QV_Eingabe::QV_Eingabe(QV_Fenster *Fenster_, const QStringList &data)
    : CQVEingabe(Fenster_), Fenster(Fenster_)
{
    SetName(QVDef_Komponente(Fenster_, data));
    const QString &art = QVDef_Eintrag(data, 1);
    const QString &wert = QVDef_Eintrag(data, 3);
    QString format = QVDef_Eintrag(data, 4);
    // Character 0x8A in the value makes the input multi-line, whatever format the description
    // names.
    if (art == QLatin1String("EINGABE_FELD") || wert.contains(QChar(0x8A)))
        format = QStringLiteral("MEHRZEILIG");
    // Tested last so that it wins: a password containing character 0x8A would otherwise become a
    // multi-line field and be shown in the clear.
    if (art == QLatin1String("EINGABE_PW"))
        format = QStringLiteral("PASSWORD");
    // The format goes in before the value, so the value meets the format that belongs to it.
    QV_Format_Set(format);
    QV_Value_Set(wert);
    bool ok = false;
    const int maxZeichen = QVDef_Eintrag(data, 5).toInt(&ok);
    // Text that is no number and negative numbers both become 0: "20" gives 20, "-5" and "abc"
    // give 0.
    FAnzahlMaxZeichen = ok ? std::max(0, maxZeichen) : 0;

    QString opt;
    // The short form of the description ends with [5]. Once there is a [6], the entries up to [11]
    // are required, since QVDef_Eintrag throws on a missing one; the tooltip in [12] stays
    // optional.
    if (data.size() >= 7) {
        FPrompt = QVDef_Eintrag(data, 6);
        FTextFarbe = QVDef_Eintrag(data, 8);
        FQVFrame->FuellFarbe_Set(QVDef_Eintrag(data, 9));
        opt = QVDef_Eintrag(data, 11);
        if (data.size() >= 13)
            QV_Tooltip_Get()->Text_Set(data[12]);
    }
    QV_Query_Set(QU_OptionWert(opt, QStringLiteral("QUERY")));
    // The input leaves the tab order but can still be reached with the mouse.
    if (QU_HatOption(opt, QStringLiteral("NOTAB")))
        setFocusPolicy(Qt::ClickFocus);
    if (QU_HatOption(opt, QStringLiteral("NoEnterTabOut")))
        FNoEnterTabOut = true;
    // 0 stands for a missing word and leaves the default number of lines.
    if (const int zeilen = QU_OptionInt(opt, QStringLiteral("MAXZEILEN")); zeilen != 0)
        FMaxZeilen = zeilen;
    if (QU_HatOption(opt, QStringLiteral("MaxHoeheImmer")))
        FMehrzeiligAlwaysMax = true;
    FQVBase.AssignPropString(opt, false);
    FQVFrame->AssignPropString(opt, false);

    Fenster_->QV_AddChild(this);
    // Connected after the first value is set, so building the window does not send that value back
    // to the server as a change.
    FOnValueChanged = [this](QObject *Sender, const QString &event) { SendeAenderung(Sender, event); };
    FOnQueryClicked = [this](QObject *Sender) { SendeQuery(Sender); };
}

QV_Eingabe::~QV_Eingabe() = default;

// Sends name, character 2, value, character 2. The value passes through QU_OhneRahmenzeichen
// first, because it stands between separators that the receiver splits by.
void QV_Eingabe::SendeAenderung(QObject *, const QString &)
{
    letzteEingabe(this);
    QVDef_Senden(this, objectName() + FELD + QU_OhneRahmenzeichen(QV_Value_Get()) + FELD);
}

// A query puts its mark in the first field and name and value into the second: "**QUERY**",
// character 2, "F1_ORT", character 3, "Ber", character 2. Like a change, it first notes this input
// as the last one used.
void QV_Eingabe::SendeQuery(QObject *)
{
    letzteEingabe(this);
    QVDef_Senden(this, QStringLiteral("**QUERY**") + FELD + objectName() + SUBFELD +
                           QU_OhneRahmenzeichen(QV_Value_Get()) + FELD);
}

// A focus that the window's activation gives back is no person's act: it does not count as typing.
bool QV_Eingabe::eventFilter(QObject *watched, QEvent *e)
{
    // Sees the focus of the objects this input watches, while focusInEvent below sees the focus of
    // the input itself; both follow the same rule. The event is only looked at and goes on to the
    // base class.
    if (e->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent *>(e)->reason() != Qt::ActiveWindowFocusReason)
        letzteEingabe(this);
    return CQVEingabe::eventFilter(watched, e);
}

void QV_Eingabe::focusInEvent(QFocusEvent *e)
{
    if (e->reason() != Qt::ActiveWindowFocusReason)
        letzteEingabe(this);
    CQVEingabe::focusInEvent(e);
}

// ---------------------------------------------------------------------------

QV_Button::QV_Button(QV_Fenster *Fenster_, const QStringList &data) : CQVButton(Fenster_), Fenster(Fenster_)
{
    SetName(QVDef_Komponente(Fenster_, data));
    QV_Bild_Get()->Bild_Set(QVDef_Eintrag(data, 3));
    CQVCtrl_Text_Props *t = QV_Text_Get();
    t->Text_Set(QVDef_Eintrag(data, 4));
    // The option words stand in the middle of the description, before format, colours and size,
    // and are applied after those.
    QString opt = QVDef_Eintrag(data, 5);
    t->SchnellFormat(QVDef_Eintrag(data, 6));
    t->Farbe_Set(QVDef_Eintrag(data, 7));
    FQVFrame->FuellFarbe_Set(QVDef_Eintrag(data, 8));
    t->Groesse_Set(QVDef_Eintrag(data, 9));
    if (data.size() >= 11)
        QV_Tooltip_Get()->Text_Set(data[10]);
    if (QU_HatOption(opt, QStringLiteral("SINGLE_LINE")))
        t->ZeilenBegrenzung_Set(1);
    if (QU_HatOption(opt, QStringLiteral("BILD_RECHTS")))
        QV_Bild_Get()->Ausrichtung_Set(QStringLiteral("R"));
    FQVBase.AssignPropString(opt, false);
    FQVFrame->AssignPropString(opt, false);
    // The reverse of QV_Eingabe: a button is outside the tab order unless TAB asks for it, an
    // input is inside unless NOTAB takes it out.
    setFocusPolicy(QU_HatOption(opt, QStringLiteral("TAB")) ? Qt::StrongFocus : Qt::ClickFocus);
    // The lambda captures nothing; SendClick finds the element through the button it is given.
    FOnButtonClick = [](CQVButton *bt) { SendClick(bt); };
    SetBadge(QU_OptionWert(opt, QStringLiteral("BADGE")));
    Fenster_->QV_AddChild(this);
}

QV_Button::~QV_Button() = default;

// Sends the bare name and character 2, as a click has no value. Nothing is sent when the button
// has no owning QV_Button or the window can no longer be used.
void QV_Button::SendClick(CQVButton *bt)
{
    QV_Button *b = CQGUI_Helper::GetOwnerCtrl<QV_Button>(bt, true);
    if (!b || !QVGUI_CtrlVerwendbar(b->Fenster.data(), false))
        return;
    QVDebug_Log(QStringLiteral("OC"), QStringLiteral("QV_Button.SendClick"),
                QStringLiteral("QV_BUTTON(") + b->objectName() + QStringLiteral(") *Click*"));
    letzteEingabe(b);
    QVDef_Senden(b, b->objectName() + FELD);
}

// ---------------------------------------------------------------------------

QV_TextFeld::QV_TextFeld(QV_Fenster *Fenster_, const QStringList &data)
    : CQVTextFeld(Fenster_), Fenster(Fenster_)
{
    SetName(QVDef_Komponente(Fenster_, data));
    CQVCtrl_Text_Props *t = QV_Text_Get();
    QString opt = textLesen(this, t, data);
    // A missing or negative MAXZEILEN is passed on as 0.
    t->ZeilenBegrenzung_Set(std::max(0, QU_OptionInt(opt, QStringLiteral("MAXZEILEN"))));
    Fenster_->QV_AddChild(this);
}

QV_TextFeld::~QV_TextFeld() = default;

// ---------------------------------------------------------------------------

QV_Auswahl::QV_Auswahl(QV_Fenster *Fenster_, const QStringList &data)
    : CQVAuswahl(Fenster_), Fenster(Fenster_)
{
    SetName(QVDef_Komponente(Fenster_, data));
    const QString &wert = QVDef_Eintrag(data, 3);
    const QString &liste = QVDef_Eintrag(data, 4);
    QString opt = QVDef_Eintrag(data, 5);
    Fenster_->QV_AddChild(this);
    FQVBase.AssignPropString(opt, false);
    QV_AnzeigeArt_Set(QU_OptionWert(opt, QStringLiteral("ART")));
    QV_AutoReset_Set(QU_HatOption(opt, QStringLiteral("AUTORESET")));
    FQVAuswahl.MaxHoehe = QU_HatOption(opt, QStringLiteral("FULLSIZE"));
    FQVAuswahl.QueryBild = QU_OptionWert(opt, QStringLiteral("QUERY_BILD"));
    FQVAuswahl.QueryText = QU_OptionWert(opt, QStringLiteral("QUERY_TEXT"));
    // Of the two popup words the one written later counts.
    const qsizetype snap = opt.lastIndexOf(QStringLiteral(";SnapPopUp;"));
    const qsizetype nichtSnap = opt.lastIndexOf(QStringLiteral(";DontSnapPopUp;"));
    // The semicolons around each word keep SnapPopUp from being found inside DontSnapPopUp. In
    // ";SnapPopUp;DontSnapPopUp;" the words are found at 0 and 10, and 0 > 10 turns the snapping
    // off. A word that is missing counts as -1, so a single one decides alone; with neither, the
    // default stays.
    if (snap >= 0 || nichtSnap >= 0)
        FSnap_AuswahlPopUp = snap > nichtSnap;
    if (QU_HatOption(opt, QStringLiteral("SucheKeinFokus")))
        FSearchFirstFokus = false;
    // Without SEARCHLIST no handler is set, and the search text is not reported to the server.
    if (QU_HatOption(opt, QStringLiteral("SEARCHLIST")))
        QV_OnSearchChanged_Set(
            [this](QObject *Sender, const QString &value) { SucheGeaendert(Sender, value); });
    // The list comes before the value that is chosen from it, and the change handler comes last,
    // so this first value is not sent.
    QV_Data_Set(liste);
    QV_Value_Set(wert);
    FQV_OnValueChanged = [this](QObject *Sender, const QString &Value) { SendValue(Sender, Value); };
}

QV_Auswahl::~QV_Auswahl() = default;

// The same form as an input's change: "F1_ORT", character 2, "Berlin", character 2.
void QV_Auswahl::SendValue(QObject *, const QString &Value)
{
    QVDebug_Log(QStringLiteral("OC"), QStringLiteral("QV_Auswahl.SendValue"),
                QStringLiteral("AUSWAHL(") + Value + QLatin1Char(')'));
    QVDef_Senden(this, objectName() + FELD + QU_OhneRahmenzeichen(Value) + FELD);
}

// Sent under its own mark, so the server can tell a search text from a chosen value:
// "**ACSEARCH**", character 2, name, character 3, text, character 2.
void QV_Auswahl::SucheGeaendert(QObject *, const QString &value)
{
    QVDef_Senden(this, QStringLiteral("**ACSEARCH**") + FELD + objectName() + SUBFELD +
                           QU_OhneRahmenzeichen(value) + FELD);
}

// ---------------------------------------------------------------------------

QV_Bild::QV_Bild(QV_Fenster *Fenster_, const QStringList &data) : CQVBild(Fenster_), Fenster(Fenster_)
{
    SetName(QVDef_Komponente(Fenster_, data));
    const QString &bild = QVDef_Eintrag(data, 3);
    QString opt = QVDef_Eintrag(data, 4);
    Fenster_->QV_AddChild(this);
    FQVBase.AssignPropString(opt, false);
    QV_Bild_Get()->Bild_Set(bild);
    QV_Bild_Get()->Transparent_Set(!QU_HatOption(opt, QStringLiteral("NO_TRANSP")));
    FSingleLine = QU_HatOption(opt, QStringLiteral("SINGLE_LINE"));
    FSendClick = QU_HatOption(opt, QStringLiteral("KLICKBAR"));
    // The picture takes part in hit testing only if it reacts to a button. With RKLICK alone it
    // receives the mouse, yet a left click sends nothing.
    HitTest_Set(FSendClick || QU_HatOption(opt, QStringLiteral("RKLICK")));
    if (FSendClick)
        setCursor(Qt::PointingHandCursor);
}

QV_Bild::~QV_Bild() = default;

// The base class handles the release first; after that only the left button counts, and only on a
// picture marked KLICKBAR.
void QV_Bild::QV_OnMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                           float Y)
{
    CQVBild::QV_OnMouseUp(Sender, Button, Shift, X, Y);
    if (FSendClick && Button == Qt::LeftButton)
        SendClick(Sender);
}

void QV_Bild::SendClick(QObject *)
{
    QVDebug_Log(QStringLiteral("FOC_CHANGE"), QStringLiteral("QV_Bild.SendClick"), objectName());
    QVDef_Senden(this, objectName() + FELD);
}

// ---------------------------------------------------------------------------

namespace {

// Room around the knob for its glow.
constexpr int GlowRand = 4;
// The knob's distance from the caption's side of its column.
constexpr int KnopfAbstand = 5;

// The width of the knob's column beside the caption.
float knopfSpalte(const QSize &knopf)
{
    // At least 70, and wider for a large knob: a width of 50 needs 60 and gets 70, a width of 80
    // gets 90.
    return std::max(70.0f, float(knopf.width() + 2 * KnopfAbstand));
}

// These are the keys SW_OnKeyUp acts on. A key added there belongs here too, or its press would
// still go to the base class.
bool istSchaltTaste(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Return ||
           key == Qt::Key_Enter;
}

} // namespace

_CQVSwitchKnopf::_CQVSwitchKnopf(QWidget *AOwner) : QWidget(AOwner)
{
    // The knob holds the focus for the whole switch; the element around it takes none.
    setFocusPolicy(Qt::StrongFocus);
    resize(sizeHint());
}

// Changes the picture only and does not call OnSwitch, so a value set by the program is not taken
// for a click.
void _CQVSwitchKnopf::IsChecked_Set(bool value)
{
    if (m_checked == value)
        return;
    m_checked = value;
    update();
}

void _CQVSwitchKnopf::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn one pixel inside the edge, so the smoothed outline is not cut off.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal rad = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(m_checked ? QColor(31, 187, 166) : QColor(190, 190, 190));
    p.drawRoundedRect(r, rad, rad);
    const qreal d = r.height() - 4;
    // The circle keeps 2 pixels from the end it rests at. In a knob of 50 by 28 the pill runs from
    // 1 to 49 and the circle is 22 wide: x is 49 - 2 - 22 = 25 when on and 1 + 2 = 3 when off.
    const qreal x = m_checked ? r.right() - 2 - d : r.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, r.top() + 2, d, d));
}

void _CQVSwitchKnopf::mouseReleaseEvent(QMouseEvent *e)
{
    // Letting go outside the knob cancels the click.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    // The state changes before OnSwitch is called, because CheckClickAndExit reads the new value
    // from the knob.
    IsChecked_Set(!m_checked);
    if (OnSwitch)
        QVDebug_Guarded(QStringLiteral("_CQVSwitchKnopf.Click"), [&] { OnSwitch(this); });
}

void _CQVSwitchKnopf::keyPressEvent(QKeyEvent *e)
{
    // The keys act on their release only, through the element.
    if (istSchaltTaste(e->key()))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

void _CQVSwitchKnopf::keyReleaseEvent(QKeyEvent *e)
{
    // A held key produces repeated releases; they are passed over, so the switch acts once when
    // the key is really let go.
    if (e->isAutoRepeat() || !OnKeyUp) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    // Local copies, because the handler takes key and character by reference and may change them;
    // the event itself keeps its values.
    int key = e->key();
    QChar ch = e->text().isEmpty() ? QChar() : e->text().at(0);
    QVDebug_Guarded(QStringLiteral("_CQVSwitchKnopf.KeyUp"), [&] { OnKeyUp(this, key, ch, e->modifiers()); });
    e->accept();
}

void _CQVSwitchKnopf::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    if (OnEnter)
        QVDebug_Guarded(QStringLiteral("_CQVSwitchKnopf.Enter"), [&] { OnEnter(this); });
}

void _CQVSwitchKnopf::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    if (OnExit)
        QVDebug_Guarded(QStringLiteral("_CQVSwitchKnopf.Exit"), [&] { OnExit(this); });
}

QV_Switch::QV_Switch(QV_Fenster *Fenster_, const QStringList &data)
    : CQVCtrl_Base(Fenster_), Fenster(Fenster_)
{
    // Read with the check first: once [8] is there, [1] and [2] exist too and can be written in
    // the copy below.
    const QString wert = QVDef_Eintrag(data, 8);
    QStringList txtData = data;
    // The caption is an element of its own with its own name: the switch "F1_AN" has the caption
    // "F1_AN_txt". SWITCH in [1] keeps it from adding itself to the window.
    txtData[2] = QVDef_Eintrag(data, 2) + QStringLiteral("_txt");
    txtData[1] = QStringLiteral("SWITCH");
    SetName(QVDef_Komponente(Fenster_, data));
    Fenster_->QV_AddChild(this);
    // Focus belongs to the knob; if the element took it too, the tab key would stop twice.
    setFocusPolicy(Qt::NoFocus);

    qvtxt = new QV_Text(Fenster_, txtData);
    qvtxt->setParent(this);
    // The tag on caption and knob leads from the part back to its switch.
    QU_Ctrl_TagObject_Set(qvtxt, this);
    QV_AddChild(qvtxt);
    qvtxt->SetAlign(TQVAlign::Client);
    qvtxt->QV_Text_Get()->VertAusrichtung_Set(QStringLiteral("M"));

    // The knob lies in a column right of the caption (at the left without one),
    // with room around it for its glow; the alignment places it there and its
    // fixed size keeps it from taking the column's height.
    switch_ = new _CQVSwitchKnopf(this);
    // Made under a switch that already shows (in a shown window), Qt would keep it hidden.
    if (isVisible())
        switch_->show();
    QU_Ctrl_TagObject_Set(switch_, this);
    const QSize knopf = switch_->sizeHint();
    // The margins fill the column exactly: with a knob 50 wide the column is 70, so the left
    // margin is 5, the right one 70 - 5 - 50 = 15, and 5 + 50 + 15 = 70.
    QVMargins_Set(switch_, QMarginsF(KnopfAbstand, GlowRand,
                                     knopfSpalte(knopf) - KnopfAbstand - knopf.width(), GlowRand));
    QVAlign_Set(switch_, TQVAlign::Right);
    // The window counts its tab positions upwards, so each switch gets the next free number.
    Fenster_->TabOrder += 1;
    TabOrder = Fenster_->TabOrder;
    switch_->setObjectName(objectName() + QStringLiteral("_switch"));
    switch_->OnSwitch = [this](QObject *Sender) { CheckClickAndExit(Sender); };
    switch_->OnEnter = [this](QObject *Sender) { SW_OnEnter(Sender); };
    switch_->OnExit = [this](QObject *Sender) { SW_OnExit(Sender); };
    switch_->OnKeyUp = [this](QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) {
        SW_OnKeyUp(Sender, Key, KeyChar, Shift);
    };

    GlowEffect = new QGraphicsDropShadowEffect(switch_);
    GlowEffect->setOffset(0, 0);
    GlowEffect->setColor(QColor(31, 187, 166, int(0.8 * 255)));
    // The glow shows the focus: SW_OnEnter turns it on and SW_OnExit off.
    GlowEffect->setEnabled(false);
    switch_->setGraphicsEffect(GlowEffect);
    // Needs both the knob and its effect, as it sets the size of the one and the blur of the
    // other.
    knopfZoomen();

    SetValue(wert);
}

QV_Switch::~QV_Switch()
{
    // The knob outlives this body: none of its events may reach the half-destroyed element.
    if (switch_) {
        switch_->OnExit = nullptr;
        switch_->OnEnter = nullptr;
        switch_->OnSwitch = nullptr;
        switch_->OnKeyUp = nullptr;
    }
}

// "J", "j" and "1" mean on; anything else, the empty text included, means off. Nothing is sent.
void QV_Switch::SetValue(const QString &val)
{
    QString v = val.toUpper() == QLatin1String("J") ? QStringLiteral("1") : val;
    if (v != QLatin1String("1"))
        v = QStringLiteral("0");
    switch_->IsChecked_Set(v == QLatin1String("1"));
    // Remembering the value as already known keeps a value set by the server from being sent back
    // when the knob loses the focus.
    last_value = v;
}

// Sends the state if it differs from the last known one. Click, keys and loss of focus all end
// here, so a change goes out once: a click from 0 to 1 is sent, and leaving the knob afterwards
// finds 1 equal to last_value and stays silent.
void QV_Switch::CheckClickAndExit(QObject *Sender)
{
    QV_Switch *sw = CQGUI_Helper::GetOwnerCtrl<QV_Switch>(Sender, true);
    if (!sw || !QVGUI_CtrlVerwendbar(sw->Fenster.data(), false))
        return;
    const QString v = sw->switch_->IsChecked() ? QStringLiteral("1") : QStringLiteral("0");
    QVDebug_Log(QStringLiteral("OC"), QStringLiteral("QV_Switch.CheckClickAndExit"),
                QStringLiteral("SWITCH(") + sw->objectName() + QStringLiteral(") Value(") + v +
                    QLatin1Char(')'));
    if (v == sw->last_value)
        return;
    // Stored before sending, so a call that comes in while sending finds the value already known.
    sw->last_value = v;
    QVDef_Senden(sw, sw->objectName() + FELD + v + FELD);
}

void QV_Switch::SW_OnEnter(QObject *)
{
    GlowEffect->setEnabled(true);
    CQVObjCtrl::Ctrl_Check_View_Pos(this);
}

// A change not yet sent goes out when the knob is left.
void QV_Switch::SW_OnExit(QObject *Sender)
{
    CheckClickAndExit(Sender);
    GlowEffect->setEnabled(false);
}

void QV_Switch::SW_OnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers)
{
    // A space can also arrive as a bare character without a key code; it is turned into the key so
    // that one test below covers both.
    if (Key == 0 && KeyChar == QLatin1Char(' ')) {
        Key = Qt::Key_Space;
        KeyChar = QChar();
    }
    const bool an = switch_->IsChecked();
    // Space toggles, while the arrows have a direction: Right only switches on and Left only off,
    // so Left on a switch that is off does nothing.
    if (Key == Qt::Key_Space || (Key == Qt::Key_Right && !an) || (Key == Qt::Key_Left && an)) {
        switch_->IsChecked_Set(!an);
        // Has to be called here, because IsChecked_Set does not report by itself.
        CheckClickAndExit(Sender);
        return;
    }
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        const QString v = an ? QStringLiteral("1") : QStringLiteral("0");
        QVDebug_Log(QStringLiteral("OC"), QStringLiteral("QV_Switch.SW_OnKeyUp"),
                    QStringLiteral("*vKReturn* SWITCH(") + objectName() + QStringLiteral(") Value(") + v +
                        QLatin1Char(')'));
        // Enter sends the present state without comparing it with last_value, so the server hears
        // of the key even if nothing changed.
        QVDef_Senden(this, objectName() + FELD + v + FELD);
    }
}

void QV_Switch::knopfZoomen()
{
    // The knob's size hint is its size in logical units.
    const QSize logisch = switch_->sizeHint();
    const float z = QV_Zoom();
    // At a zoom of 1.5 a hint of 50 by 28 becomes 75 by 42 pixels, and the blur radius below 0.4 *
    // 42 = 16.8.
    const QSize px(int(std::lround(logisch.width() * z)), int(std::lround(logisch.height() * z)));
    // Each layout passes through here; an unchanged size ends the call, as setting a fixed size
    // would ask for yet another layout.
    if (switch_->minimumSize() == px && switch_->maximumSize() == px)
        return;
    switch_->setFixedSize(px);
    // The softness scales the blur over the knob's height.
    GlowEffect->setBlurRadius(0.4 * px.height());
}

// Places caption and knob for the given width and returns the height they need, without setting
// it. At width 300 with a knob of 50 by 28 the caption gets 300 - 70 = 230. If its text is 20 high
// with margins of 2 and 2, it needs 28; the knob needs 28 + 2 * 4 = 36, so the result is 36.
float QV_Switch::anordnen(float breite)
{
    knopfZoomen();
    const QSize knopf = switch_->sizeHint();
    const float swBreite = knopfSpalte(knopf);
    QVDebug_Log(QStringLiteral("RESIZE"), QStringLiteral("QV_Switch.CheckResize"),
                QStringLiteral("SW_W: ") + QString::number(swBreite));
    float h = 10;
    const bool beschriftet = !qvtxt->QV_Text_Get()->Text_Get().isEmpty();
    const TQVAlign seite = beschriftet ? TQVAlign::Right : TQVAlign::Left;
    // The side is set only when it changes, that is, when the caption has become empty or has got
    // a text.
    if (QVAlign_Get(switch_) != seite)
        QVAlign_Set(switch_, seite);
    if (beschriftet) {
        qvtxt->setVisible(true);
        const QMarginsF m = qvtxt->QV_Margins();
        // In an element narrower than the knob's column the difference would be negative, at width
        // 60 for instance -10; the caption is then measured with 1.
        h = qvtxt->QV_Resize(std::max(1.0f, breite - swBreite), -1) + float(m.top() + m.bottom()) + 4;
    } else {
        qvtxt->setVisible(false);
    }
    return std::max(h, float(knopf.height() + 2 * GlowRand));
}

// Sets the height itself, for the width the element has now. QV_DoResize returns the height for
// the width that the running layout has put into ResizeBreite.
void QV_Switch::CheckResize()
{
    QV_SetHeight(anordnen(float(QV_Bounds().width())));
}

float QV_Switch::QV_DoResize()
{
    return anordnen(FQVBase.ResizeBreite);
}
