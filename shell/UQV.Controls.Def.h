#pragma once

#include "UQV.Controls.Button.h"
#include "UQV.Controls.Content.Flow.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Scrollbox.h"
#include "UQV.Controls.Text.h"

#include <QPointer>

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
};

// Entry n of an element description; a description too short for its kind
// raises, so the element factory reports it instead of reading past the end.
const QString &QVDef_Eintrag(const QStringList &data, int n);

// w(n): the width of n standard elements with the flow's gaps between them.
float QVDef_Breite(int n, float std_breite, float gap);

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
