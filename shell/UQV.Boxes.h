#pragma once

#include <QString>
#include <QWidget>

// A dialog box as the active-box slot and the shell see it. The box control
// implements it; GetObject is the control itself.
class IQVBox {
public:
    virtual ~IQVBox() = default;
    virtual void ShowBox() = 0;
    // Shown and not being deleted.
    virtual bool BoxIsVisible() = 0;
    virtual void BringToFront() = 0;
    virtual void LogoutUpdate(const QString &timeleft) = 0;
    // Worker threads only: waits for the slot, shows the box and waits for its answer.
    virtual QString WarteAufBoxAntwort_Async() = 0;
    // A handler that clears both Key and KeyChar consumes the key.
    virtual void BoxOnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) = 0;
    virtual void BoxOnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) = 0;
    virtual void DeleteBox() = 0;
    virtual void CheckFokus() = 0;
    // Ends the wait with this answer (the first answer counts).
    virtual void SetBoxAntwort(const QString &antwort) = 0;
    virtual QWidget *GetObject() = 0;
};

// The one active box. A box claims the slot with (itself, itself) while no box
// holds it, and releases it with (itself, none) while it holds it; every other
// call changes nothing and answers False. Any thread; the work runs on the main thread.
bool _QVBox_SetActive(IQVBox *box, IQVBox *set_box);
// The active box while it is visible, else none. Any thread; read on the main thread.
IQVBox *_QVBox_GetActive();

// Main thread: hand a key to the active box; True when a box was active.
bool QVBox_KeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
bool QVBox_KeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
// Main thread: 100 ms after the last request the active box checks that the focus lies inside it.
void QVBox_CheckFokus();
// Any thread: bring the active box to the front; True when there was one.
bool QVBox_BringToFront();
// Any thread: the active box lays itself out anew.
void QVBox_CheckResize();
// Any thread: the remaining session time for the active box.
void QVBox_LogoutUpdate(const QString &timeleft);

// The form's focused control, kept while a box or the status box is shown (main thread).
QWidget *QVBox_MerkFokus();
void QVBox_MerkFokus_Set(QWidget *ctrl);

// Module end: the pending focus check stops, the slot and the kept focus are cleared.
void QVBox_Shutdown();

// Worker threads only (on the main thread they raise and show nothing): raise a
// box, wait for the user's answer, remove the box and answer. "!RELEASE!" when
// the wait ended without an answer.
QString QVBox_Meldung(const QString &titel, const QString &text, const QString &options, int def_btn,
                      const QString &bild);

QString QVBox_Auswahl(const QString &titel, const QString &auswahl, const QString &eintrag,
                      const QString &suche, const QString &spezial);

QString QVBox_Eingabe(const QString &titel, const QString &text, const QString &format,
                      const QString &eingabe, const QString &prompt);

// Is a box holding the slot; any thread, never waits.
bool QVBox_Aktiv();

// Registers the box front ends with the server's dialog commands and the
// session's questions (before a protocol client is created).
void QVBox_Startup();
