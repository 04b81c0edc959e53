#pragma once

#include "UQV.Boxes.Basic.h"
#include "UQV.Controls.TextFeld.h"

#include <array>

// One button place of a message box: 1 = left, 2 = centre, 3 = right.
struct CQVMessageBox_BT {
    QString Kennung; // the button's answer; empty: the place is not used
    CQVButton *Button = nullptr;
    QString CustomText = QString(QChar(0x00FF)); // U+00FF: the language text of Kennung

    void Reset() { *this = CQVMessageBox_BT(); }
};

// What an option text of a box asks for: a system box, a time-out in seconds,
// the three button places (index 1..3; 0 unused) and the default place (0: none).
struct RQVBoxOptionen {
    bool System = false;
    int Timeout = 0;
    std::array<CQVMessageBox_BT, 4> Bt;
    int Default = 0;
};
RQVBoxOptionen QVBox_OptionenLesen(QString options, int def_btn);

// A title with an icon, a scrolling message text and up to three answer buttons.
class CQVMessageBox : public CQVBoxOverlayed {
    Q_OBJECT

public:
    // bild: "X", "?", "I", "!" or an image name (empty: no icon).
    CQVMessageBox(const QString &c_titel, const QString &c_text, const QString &c_options, int c_def_btn,
                  const QString &c_bild);

    void SetName(const QString &name) override;
    void BoxOnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void BoxOnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;

    CQVTextFeld *MessageObj() const { return FMessageObj; }
    const CQVMessageBox_BT &Bt(int i) const { return msg_bt[size_t(i)]; }
    int DefBtn() const { return msg_def_btn; }

private:
    void ersteAnzeige();
    void nachAnzeige();
    bool druecken(const QString &kennung, int &Key, QChar &KeyChar);

    CQVTextFeld *FMessageObj = nullptr;
    int msg_def_btn = 0;
    int msg_cur_btn = 0;
    std::array<CQVMessageBox_BT, 4> msg_bt;
    int msg_bt_anz = 0;
};
