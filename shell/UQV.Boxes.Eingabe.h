#pragma once

#include "UQV.Boxes.Basic.h"
#include "UQV.Controls.Eingabe.h"

#include <array>

// One input value under an optional explanatory text, with OK and cancel;
// answers the value, "<leer>" for an empty one, or "CANCEL". In the format
// "HTMLVIEWER" it shows the text as an HTML page whose first button prints.
class CQVEingabeBox : public CQVBoxOverlayed {
    Q_OBJECT

public:
    CQVEingabeBox(const QString &c_titel, const QString &c_text, const QString &c_format,
                  const QString &c_eingabe, const QString &c_prompt);

    void BoxOnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void BoxOnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    // The input grows while the user types: every resize lays the box out anew.
    float QV_DoResize() override;

    CQVText *EingabeText() const { return FEingabeText; }
    CQVEingabe *EingabeInput() const { return FEingabeInput; }
    CQVButton *Button(int i) const { return eing_bt[size_t(i)]; }
    // Why the last OK could not answer; empty when it could.
    QString Fehler() const { return FFehler ? FFehler->text() : QString(); }
    float MaxBreite() const { return FMaxDesktopBreite; }

    // The OK button's action (the Enter of a single-line input runs it too).
    void OkAktion();

private:
    CQVText *FEingabeText = nullptr;
    CQVEingabe *FEingabeInput = nullptr;
    QLabel *FFehler = nullptr;
    std::array<CQVButton *, 3> eing_bt{};
    bool FHtmlViewer = false;
};
