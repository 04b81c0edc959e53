#pragma once

#include "UQV.Boxes.Basic.h"
#include "UQV.Controls.Auswahl.h"

// A selection list with its search and a cancel button; answers the chosen
// entry's value, "*AC_NO_VALUE*" for an empty one, or "CANCEL". Serves the
// server's AUSWAHL and is the query popup of selection controls.
class CQVAuswahlBox : public CQVBoxOverlayed {
    Q_OBJECT

public:
    // spezial: option words "CANCEL_TEXT" (cancel caption) and "SNAP_CTRL"
    // (a control of the active window the box attaches to).
    CQVAuswahlBox(const QString &c_titel, const QString &c_ausw, const QString &c_ausw_eintrag,
                  const QString &c_ausw_suche, const QString &c_ausw_spezial);

    // A selection control that searches on the server keeps the box centred
    // and receives the searches typed into it; any other control carries the box.
    void SetSnapToCtrl(QWidget *ctrl) override;
    void BoxOnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void BoxOnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;

    CQVAuswahl *AuswahlListe() const { return FAuswahlListe; }
    CQVButton *AbbruchButton() const { return FAbbruchButton; }
    QString AbbruchText() const { return ausw_cancel_txt; }
    QWidget *SnapCtrl() const { return FSnapToCtrl; }
    CQVAuswahl *AuswSnap() const { return FAuswSnap; }

private:
    void listeErstellen();
    void sucheWeitergeben(const QString &value);

    QString ausw_titel;
    QString ausw_inh;
    QString ausw_eintrag;
    QString ausw_such_vorg;
    QString ausw_cancel_txt;
    bool ausw_SucheImmerSichtbar = true;
    QPointer<CQVAuswahl> FAuswSnap;
    float ausw_last_h = 0;
    QPointer<CQVAuswahl> FAuswahlListe;
    CQVButton *FAbbruchButton = nullptr;
};

// The query popup of selection controls is a selection box (main thread).
void QVBox_AuswahlPopupAnbinden();

// Is the key one of the cancel keys (Cancel, Escape, F4, back).
bool QVBox_IstAbbruchTaste(int key);
