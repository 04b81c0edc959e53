#pragma once

#include "UQV.Controls.Auswahl.h"
#include "UQV.Controls.Bild.h"
#include "UQV.Controls.Button.h"
#include "UQV.Controls.Content.Flow.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Grid.h"
#include "UQV.Controls.Klappbox.h"
#include "UQV.Controls.Scrollbox.h"
#include "UQV.Controls.Text.h"
#include "UQV.Controls.TextFeld.h"

#include <QHash>
#include <QPointer>

#include <functional>

class QGraphicsDropShadowEffect;

// A server window: a zoomable scroll box whose content is a flow of
// standard-width elements, with the navigation settings of its options, and
// the scroll position and focused element kept while another window is shown.
class QV_Fenster : public CQVScrollbox {
    Q_OBJECT

public:
    // Options: ";"-separated words NOCLOSE, NOLOGOUT, NOMENU, NOTOP, NOSETTINGS,
    // ZOOM=J|N, ZOOM_STARTORIG=J|N, FIXKOORD, FIXBREITE=n. The window is made
    // hidden, as a child of the main form.
    QV_Fenster(const QString &Fenstername, const QString &Fenstertitel, const QString &Options);
    ~QV_Fenster() override;

    // FIXKOORD is kept, but the content is the flow: the options are read once
    // the scroll box has made its content, so no window gets the plain one.
    CQVCtrl_Base *CreateScrollContent() override;
    void QV_PreResize() override;

    void Fenster_Save();
    void Fenster_Restore();
    float FensterBreite();
    // The open group's flow when the element factory has one open, else the content.
    QWidget *GetActiveContent();

    CQVContentFlow *ContentFlow() const { return static_cast<CQVContentFlow *>(ScrollContent()); }
    // While the element factory builds the window, its flow does not place anything.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const;

    bool F_NaviBack = true;
    bool F_NaviLogout = true;
    bool F_NaviMenu = true;
    bool F_NaviSettings = true;
    bool FFix_Koord = false;
    float FLastViewPos = 0;
    bool FDeleting = false;
    QString Titel;
    QPointer<QWidget> LastCtrlFocus;
    int TabOrder = 5;
    // The elements the factory built, by component name (the first of a name
    // wins while it lives), so a change does not search every control.
    QHash<QString, QPointer<QWidget>> NamenIndex;
};

// Entry n of an element description; a description too short for its kind
// raises, so the element factory reports it instead of reading past the end.
const QString &QVDef_Eintrag(const QStringList &data, int n);

// The component name of an element: window name + "_" + [2].
QString QVDef_Komponente(const QV_Fenster *Fenster, const QStringList &data);
// Reports a change of ctrl to the server through the change queue.
void QVDef_Senden(QWidget *ctrl, const QString &daten);

// w(n): the width of n standard elements with the flow's gaps between them.
float QVDef_Breite(int n, float std_breite, float gap);

// How a group or grid ties its layout width to its width in standard elements
// (ObjBreite a, N elements per row, available width v, the width b it was given):
// GruppeBox: w(a) for 0 < a < N, else v. Kleiner (vertical group box, element
// group, grid): min(v, w(min(a, N))) for a > 0, else b. GridBox: min(v, v when
// a = N else w(a)) for a > 0, else b.
enum class TQVDefBreitenRegel : quint8 { GruppeBox, Kleiner, GridBox };
float QVDef_RegelBreite(TQVDefBreitenRegel regel, int ObjBreite, int N, float std_breite, float gap,
                        float verfuegbar, float breite);

// A text, a title, or the text part of a switch ([1] "TEXT", "TITEL", "SWITCH"):
// [3] text, [4] quick format, [5] colour, [6] fill colour, [7] size, [8] option
// and property words, [9] tooltip when present.
class QV_Text : public CQVText {
    Q_OBJECT

public:
    QV_Text(QV_Fenster *Fenster, const QStringList &data);
    ~QV_Text() override;
    void QV_PreResize() override;

    bool IsTitel = false;
    bool IstTextBreit = false;
    bool InSwitchFeld = false;
    QPointer<QV_Fenster> Fenster;
};

// An input ([1] "EINGABE", "EINGABE_PW", "EINGABE_FELD"): [3] value, [4]
// format, [5] maximum characters; with 7 entries or more [6] prompt, [8] text
// colour, [9] fill colour, [11] option words; with 13 or more [12] tooltip.
// Every changed value and a query click are reported to the server.
class QV_Eingabe : public CQVEingabe {
    Q_OBJECT

public:
    QV_Eingabe(QV_Fenster *Fenster, const QStringList &data);
    ~QV_Eingabe() override;

    void SendeAenderung(QObject *Sender, const QString &event);
    void SendeQuery(QObject *Sender);

    QPointer<QV_Fenster> Fenster;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
};

// A button ([1] "BUTTON"): [3] image, [4] text, [5] option and property words,
// [6] quick format, [7] text colour, [8] fill colour, [9] size, [10] tooltip
// when present. A click is reported with the button's name.
class QV_Button : public CQVButton {
    Q_OBJECT

public:
    QV_Button(QV_Fenster *Fenster, const QStringList &data);
    ~QV_Button() override;

    static void SendClick(CQVButton *bt);

    QPointer<QV_Fenster> Fenster;
};

// A multi-line text field ([1] "TEXT_FELD"): the entries of a text; the option
// MAXZEILEN=n limits it to n lines, the rest scrolls.
class QV_TextFeld : public CQVTextFeld {
    Q_OBJECT

public:
    QV_TextFeld(QV_Fenster *Fenster, const QStringList &data);
    ~QV_TextFeld() override;

    QPointer<QV_Fenster> Fenster;
};

// A selection list ([1] "AUSWAHL"): [3] value, [4] entries, [5] option and
// property words. A chosen entry is reported, and with SEARCHLIST every change
// of the search text, so the server can search.
class QV_Auswahl : public CQVAuswahl {
    Q_OBJECT

public:
    QV_Auswahl(QV_Fenster *Fenster, const QStringList &data);
    ~QV_Auswahl() override;

    void SendValue(QObject *Sender, const QString &Value);
    void SucheGeaendert(QObject *Sender, const QString &value);

    QPointer<QV_Fenster> Fenster;
};

// An image ([1] "BILD"): [3] image, [4] option and property words. With
// KLICKBAR a click is reported with the image's name.
class QV_Bild : public CQVBild {
    Q_OBJECT

public:
    QV_Bild(QV_Fenster *Fenster, const QStringList &data);
    ~QV_Bild() override;

    void QV_OnMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                      float Y) override;
    void SendClick(QObject *Sender);

    bool FSendClick = false;
    QPointer<QV_Fenster> Fenster;
};

// The on/off knob of a switch element. A click toggles it; keys are left to
// the element, which toggles it on their release.
class _CQVSwitchKnopf : public QWidget {
    Q_OBJECT

public:
    explicit _CQVSwitchKnopf(QWidget *AOwner = nullptr);

    bool IsChecked() const { return m_checked; }
    void IsChecked_Set(bool value);
    QSize sizeHint() const override { return QSize(44, 24); }

    std::function<void(QObject *Sender)> OnSwitch;
    std::function<void(QObject *Sender)> OnEnter;
    std::function<void(QObject *Sender)> OnExit;
    std::function<void(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)> OnKeyUp;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    bool m_checked = false;
};

// An on/off switch ([1] "SWITCH") with a text beside it: the entries of a
// text, [8] the value ("1" or "J" on). A change by the user is reported once;
// Return reports the value even when it did not change.
class QV_Switch : public CQVCtrl_Base {
    Q_OBJECT

public:
    QV_Switch(QV_Fenster *Fenster, const QStringList &data);
    ~QV_Switch() override;

    void SetValue(const QString &val);
    void CheckClickAndExit(QObject *Sender);
    void SW_OnEnter(QObject *Sender);
    void SW_OnExit(QObject *Sender);
    void SW_OnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    void CheckResize();
    float QV_DoResize() override;

    QString last_value;
    QPointer<QV_Fenster> Fenster;
    _CQVSwitchKnopf *switch_ = nullptr;
    QV_Text *qvtxt = nullptr;
    QGraphicsDropShadowEffect *GlowEffect = nullptr;
    // The switch's place in the window's tab counter.
    int TabOrder = 0;

private:
    float anordnen(float breite);
    // The knob takes its size at the switch's zoom.
    void knopfZoomen();
};

// A collapsible group box ([1] "GRUPPEBOX"): [3] options, [4] header text,
// [5] open state. Its flow content receives the following elements; opening or
// closing it is reported.
class QV_GruppeBox : public CQVKlappbox {
    Q_OBJECT

public:
    QV_GruppeBox(QV_Fenster *Fenster, const QStringList &data);
    ~QV_GruppeBox() override;

    void QV_PreResize() override;
    CQVContent *CreateKlappContent() override;
    static void KlappChanged(CQVKlappbox *box);
    CQVContentFlow *ContentFlow() const { return static_cast<CQVContentFlow *>(Content()); }

    QPointer<QV_Fenster> Fenster;
    int ObjBreite = 0;
};

// A collapsible box with vertical content ([1] "VERTGRUPPEBOX"), which may sit
// inside an open group box; the positions of a group box.
class QV_VertGruppeBox : public CQVKlappbox {
    Q_OBJECT

public:
    QV_VertGruppeBox(QV_Fenster *Fenster, const QStringList &data);
    ~QV_VertGruppeBox() override;

    void QV_PreResize() override;
    CQVContent *CreateKlappContent() override;
    CQVContentVertical *ContentVert() const { return static_cast<CQVContentVertical *>(Content()); }

    QPointer<QV_Fenster> Fenster;
    int ObjBreite = 0;
};

// A plain vertical group ([1] "VERTGRUPPE"): [3] options.
class QV_VertGruppe : public CQVContentVertical {
    Q_OBJECT

public:
    QV_VertGruppe(QV_Fenster *Fenster, const QStringList &data);
    ~QV_VertGruppe() override;

    QPointer<QV_Fenster> Fenster;
};

// One row that spreads the following elements over columns ([1]
// "ELEMENTGRUPPE"): [3] column count, [4] column widths, [5] options.
class QV_ElGruppe : public CQVContentGrid {
    Q_OBJECT

public:
    QV_ElGruppe(QV_Fenster *Fenster, const QStringList &data);
    ~QV_ElGruppe() override;

    void QV_PreResize() override;

    bool MaxBreite = false;
    int ObjBreite = 0;
    QPointer<QV_Fenster> Fenster;
};

// A grid with fixed rows and columns ([1] "GRID"): [3] column widths, [4]
// options with its dimensions.
class QV_Grid : public CQVGrid {
    Q_OBJECT

public:
    QV_Grid(QV_Fenster *Fenster, const QStringList &data);
    ~QV_Grid() override;

    void QV_PreResize() override;

    int ObjBreite = 0;
    int ObjHoehe = 0;
    QPointer<QV_Fenster> Fenster;
    // The grid's place in the window's tab counter.
    int TabOrder = 0;
};

// A grid inside a collapsible box ([1] "GRIDBOX"): [3] open state, [4] header
// text, [5] column widths, [6] options with the grid's dimensions.
class QV_GridBox : public CQVGridBox {
    Q_OBJECT

public:
    QV_GridBox(QV_Fenster *Fenster, const QStringList &data);
    ~QV_GridBox() override;

    void QV_PreResize() override;

    int ObjBreite = 0;
    int ObjHoehe = 0;
    QPointer<QV_Fenster> Fenster;
};

// A rectangle at fixed coordinates ([1] "KOORD_LAYOUT"): [3] x, [4] y, [5]
// width, [6] height, each with a point as decimal separator; unreadable is 1.
class QV_KoordLayout : public QWidget {
    Q_OBJECT

public:
    QV_KoordLayout(QV_Fenster *window, const QStringList &koord_data);
    ~QV_KoordLayout() override;

    void AddChild(QWidget *ctrl);
    void CheckResize();
    QRectF Koord() const { return FKoord; }

    QPointer<QV_Fenster> Fenster;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QRectF FKoord;
};
