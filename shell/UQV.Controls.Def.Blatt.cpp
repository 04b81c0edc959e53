// The elements that show or take values: how each reads its description and
// what it reports to the server.
#include "UQV.Controls.Def.h"

#include "UQV.Controls.h"
#include "UQV.Debug.h"
#include "UQV.Utils.GUI.h"
#include "UQV.Utils.h"

#include <QFocusEvent>

#include <stdexcept>

namespace {

const QChar FELD(2);
const QChar SUBFELD(3);

// Every change leaves through the manager's queue.
void sende(QWidget *ctrl, const QString &daten)
{
    if (TQVCtrl_SendOnChangeEvent send = QVCtrl_SendOnChange())
        send(ctrl, daten);
}

void letzteEingabe(QWidget *ctrl)
{
    if (QVObjCtrl)
        QVObjCtrl->SetLastInputControl(ctrl);
}

QString komponente(QV_Fenster *Fenster, const QStringList &data)
{
    return Fenster->objectName() + QLatin1Char('_') + QVDef_Eintrag(data, 2);
}

} // namespace

const QString &QVDef_Eintrag(const QStringList &data, int n)
{
    if (n < 0 || n >= data.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(n) + ")");
    return data[n];
}

float QVDef_Breite(int n, float std_breite, float gap)
{
    return float(n) * std_breite + float(n - 1) * gap;
}

// ---------------------------------------------------------------------------

QV_Text::QV_Text(QV_Fenster *Fenster_, const QStringList &data) : CQVText(Fenster_), Fenster(Fenster_)
{
    SetName(komponente(Fenster_, data));
    InSwitchFeld = QVDef_Eintrag(data, 1) == QLatin1String("SWITCH");
    CQVCtrl_Text_Props *t = QV_Text_Get();
    t->Text_Set(QVDef_Eintrag(data, 3));
    t->SchnellFormat(QVDef_Eintrag(data, 4));
    t->Farbe_Set(QVDef_Eintrag(data, 5));
    FQVFrame->FuellFarbe_Set(QVDef_Eintrag(data, 6));
    t->Groesse_Set(QVDef_Eintrag(data, 7));
    QString opt = QVDef_Eintrag(data, 8);
    if (data.size() >= 10)
        QV_Tooltip_Get()->Text_Set(data[9]);
    FQVBase.AssignPropString(opt, false);
    FQVFrame->AssignPropString(opt, false);
    if (QU_HatOption(opt, QStringLiteral("SINGLE_LINE")))
        t->ZeilenBegrenzung_Set(1);
    if (QU_HatOption(opt, QStringLiteral("TEXT_BREIT"))) {
        IstTextBreit = true;
        t->Ausrichtung_Set(QStringLiteral("C"));
    }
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
    SetName(komponente(Fenster_, data));
    const QString &art = QVDef_Eintrag(data, 1);
    const QString &wert = QVDef_Eintrag(data, 3);
    QString format = QVDef_Eintrag(data, 4);
    if (art == QLatin1String("EINGABE_FELD") || wert.contains(QChar(0x8A)))
        format = QStringLiteral("MEHRZEILIG");
    if (art == QLatin1String("EINGABE_PW"))
        format = QStringLiteral("PASSWORD");
    QV_Format_Set(format);
    QV_Value_Set(wert);
    bool ok = false;
    const int maxZeichen = QVDef_Eintrag(data, 5).toInt(&ok);
    FAnzahlMaxZeichen = ok ? std::max(0, maxZeichen) : 0;

    QString opt;
    if (data.size() >= 7) {
        FPrompt = QVDef_Eintrag(data, 6);
        FTextFarbe = QVDef_Eintrag(data, 8);
        FQVFrame->FuellFarbe_Set(QVDef_Eintrag(data, 9));
        opt = QVDef_Eintrag(data, 11);
        if (data.size() >= 13)
            QV_Tooltip_Get()->Text_Set(data[12]);
    }
    QV_Query_Set(QU_OptionWert(opt, QStringLiteral("QUERY")));
    if (QU_HatOption(opt, QStringLiteral("NOTAB")))
        setFocusPolicy(Qt::ClickFocus);
    if (QU_HatOption(opt, QStringLiteral("NoEnterTabOut")))
        FNoEnterTabOut = true;
    if (const int zeilen = QU_OptionInt(opt, QStringLiteral("MAXZEILEN")); zeilen != 0)
        FMaxZeilen = zeilen;
    if (QU_HatOption(opt, QStringLiteral("MaxHoeheImmer")))
        FMehrzeiligAlwaysMax = true;
    FQVBase.AssignPropString(opt, false);
    FQVFrame->AssignPropString(opt, false);

    Fenster_->QV_AddChild(this);
    FOnValueChanged = [this](QObject *Sender, const QString &event) { SendeAenderung(Sender, event); };
    FOnQueryClicked = [this](QObject *Sender) { SendeQuery(Sender); };
}

QV_Eingabe::~QV_Eingabe() = default;

void QV_Eingabe::SendeAenderung(QObject *, const QString &)
{
    letzteEingabe(this);
    sende(this, objectName() + FELD + QU_OhneRahmenzeichen(QV_Value_Get()) + FELD);
}

void QV_Eingabe::SendeQuery(QObject *)
{
    letzteEingabe(this);
    sende(this, QStringLiteral("**QUERY**") + FELD + objectName() + SUBFELD +
                    QU_OhneRahmenzeichen(QV_Value_Get()) + FELD);
}

bool QV_Eingabe::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::FocusIn)
        letzteEingabe(this);
    return CQVEingabe::eventFilter(watched, e);
}

void QV_Eingabe::focusInEvent(QFocusEvent *e)
{
    letzteEingabe(this);
    CQVEingabe::focusInEvent(e);
}

// ---------------------------------------------------------------------------

QV_Button::QV_Button(QV_Fenster *Fenster_, const QStringList &data) : CQVButton(Fenster_), Fenster(Fenster_)
{
    SetName(komponente(Fenster_, data));
    QV_Bild_Get()->Bild_Set(QVDef_Eintrag(data, 3));
    CQVCtrl_Text_Props *t = QV_Text_Get();
    t->Text_Set(QVDef_Eintrag(data, 4));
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
    setFocusPolicy(QU_HatOption(opt, QStringLiteral("TAB")) ? Qt::StrongFocus : Qt::ClickFocus);
    FOnButtonClick = [](CQVButton *bt) { SendClick(bt); };
    SetBadge(QU_OptionWert(opt, QStringLiteral("BADGE")));
    Fenster_->QV_AddChild(this);
}

QV_Button::~QV_Button() = default;

void QV_Button::SendClick(CQVButton *bt)
{
    QV_Button *b = CQGUI_Helper::GetOwnerCtrl<QV_Button>(bt, true);
    if (!b || !QVGUI_CtrlVerwendbar(b->Fenster.data(), false))
        return;
    QVDebug_Log(QStringLiteral("OC"), QStringLiteral("QV_Button.SendClick"),
                QStringLiteral("QV_BUTTON(") + b->objectName() + QStringLiteral(") *Click*"));
    letzteEingabe(b);
    sende(b, b->objectName() + FELD);
}
