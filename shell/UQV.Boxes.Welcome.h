#pragma once

#include "UQV.Boxes.Basic.h"

// Greets the user on the start panel and leads to the login with one button.
// No overlay; keys pass on to the form.
class CQVBox_Welcome : public CQVBox {
    Q_OBJECT

public:
    // c_titel: the program name in the language text of "WELCOME_TO".
    CQVBox_Welcome(const QString &c_titel, const QString &c_text, const QString &c_buttontxt);

    // Replaces the button's click (otherwise it would answer "GO").
    void OnButtonClick_Set(PQVButton_Click event);
    void BoxOnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void BoxOnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;

    CQVText *Text() const { return FText; }
    CQVButton *Button() const { return FButton; }

private:
    CQVText *FText = nullptr;
    CQVButton *FButton = nullptr;
};
