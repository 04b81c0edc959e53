#pragma once

#include "UQV.Boxes.h"
#include "UQV.Controls.Bild.h"
#include "UQV.Controls.Button.h"
#include "UQV.Controls.Text.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"

#include <QLabel>
#include <QPointer>

#include <functional>

class QTimer;

// Key codes the boxes work with: the character keys arrive as code 0 with their
// character, the rest as the codes below.
enum : int {
    QVKey_Cancel = 3,
    QVKey_Tab = 9,
    QVKey_Return = 13,
    QVKey_Escape = 27,
    QVKey_Left = 37,
    QVKey_Up = 38,
    QVKey_Right = 39,
    QVKey_Down = 40,
    QVKey_F4 = 115,
    QVKey_Back = 137,
};
// A Qt key with its text as (code, character); keys without a code of their
// own and without text give (0, none).
int QVKey_Code(int qt_key, const QString &text, QChar &key_char);

// Content and footer sizing: given the width and, in max_hoehe, the height
// available, the needed height (0: the part is not shown).
using PQVBoxResize = std::function<void(float breite, float &max_hoehe)>;
using PQVBoxLogoutUpdate = std::function<void(const QString &time_left)>;
using PQVBoxShow = std::function<void()>;

// The virtual keyboard as the box layout sees it (shown, and its height).
void QVBox_Tastatur_Set(bool shown, float hoehe);

// The base of every dialog box: covers the main form and shows a frame with a
// title line, the content, an optional time-out line and a footer of answer
// buttons. The box gives exactly one answer.
class CQVBox : public CQVCtrl_Base, public IQVBox {
    Q_OBJECT

public:
    // Requires the main form (raises otherwise).
    explicit CQVBox(const QString &b_titel);
    ~CQVBox() override;

    // --- IQVBox ---------------------------------------------------------------
    void ShowBox() override;
    bool BoxIsVisible() override { return FBoxIsShown && !FBoxDeleting; }
    void BringToFront() override { raise(); }
    void LogoutUpdate(const QString &timeleft) override;
    QString WarteAufBoxAntwort_Async() override;
    void BoxOnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void BoxOnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void DeleteBox() override;
    void CheckFokus() override;
    void SetBoxAntwort(const QString &antwort) override;
    QWidget *GetObject() override { return this; }

    virtual void SetSnapToCtrl(QWidget *ctrl);
    void SetTitel(const QString &titel, const QString &bild);
    CQVButton *NeuerFooterButton(const QString &kennung, const QString &text);
    void ForceResize_Set(bool flag) { FForceResize = flag; }
    // Main thread: waits for the slot like WarteAufBoxAntwort_Async, without
    // blocking; fertig runs once, posted on the main thread, with the answer.
    // A box answered before can wait again.
    void WarteAufBoxAntwort_Main(std::function<void(const QString &antwort)> fertig);
    // The countdown step (the box runs it once a second while shown).
    void Timeout_Check();

    void SetName(const QString &name) override;
    void QV_SetStyleName(const QString &style) override;
    float QV_Resize(float breite, float hoehe) override;
    void QV_PreResize() override;
    float QV_DoResize() override;

    bool IsSystemBox() const { return FIsSystemBox; }
    int Timeout() const { return FTimeout; }
    // The answer once given; empty before.
    QString Antwort() const;
    bool HatAntwort() const { return FAntwort->Beantwortet(); }
    CQVCtrl_Base *Rahmen() const { return FBoxRahmen; }
    CQVCtrl_Base *Inhalt() const { return FBoxInhalt; }
    CQVCtrl_Base *Footer() const { return FFooterLayout; }
    CQVCtrl_Base *TitelZeile() const { return FTitelLayout; }
    CQVText *TitelText() const { return FTitelLabel; }
    CQVIcon *TitelIcon() const { return FTitelIcon; }
    QLabel *TimeoutLabel() const { return FTimeoutLabel; }
    TQVAlign BoxAlign() const { return FBoxAlign; }

    RQVM_StatusData MerkStatus;
    QString BoxArt = QStringLiteral("QVBox");
    bool ShowStatus = false;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void BoxOnAntwortButtonClick(CQVButton *qvbt);

    bool FBoxIsShown = false;
    bool FBoxDeleting = false;
    bool FDoFirstShow = true;
    CQVIcon *FTitelIcon = nullptr;
    float FMaxDesktopBreite = 650;
    QLabel *FTimeoutLabel = nullptr;
    int FTimeout = 0;
    double FTimeout_Start = 0;
    int FTimeout_LastCheck = 0;
    bool FIsSystemBox = false;
    CQVCtrl_Base *FBoxInhalt = nullptr;
    CQVCtrl_Base *FFooterLayout = nullptr;
    bool FForceResize = true;
    float FLastBreite = -1;
    float FLastInhaltHoehe = -1;
    PQVBoxResize FResizeInhalt;
    PQVBoxResize FResizeFooter;
    PQVBoxLogoutUpdate FLogoutUpdate;
    PQVBoxShow FFirstShow;
    PQVBoxShow FAfterShow;
    QPointer<QWidget> FFirstFocusCtrl;
    QPointer<QWidget> FSnapToCtrl;
    CQVCtrl_Base *FTitelLayout = nullptr;
    CQVText *FTitelLabel = nullptr;
    CQVCtrl_Base *FBoxRahmen = nullptr;
    TQVAlign FBoxAlign = TQVAlign::Center;
    bool FBoxAlignKeepCenter = false;
    bool FBoxRestoreLastFocus = true;

    // Beside the frame, clicks go to what lies under the box (unless an overlay
    // takes them): only the frame does.
    void mausNurImRahmen();
    bool FMausNurImRahmen = true;

    // Keeps the form's focused control in QVBox_MerkFokus (when none is kept) and takes the focus from it.
    void focusMerken();

private:
    friend struct QVBoxWarteschlange;
    friend class QVBoxTastenFilter;
    // A key for a part of the shown box goes to its key handlers first; true: consumed.
    bool tasteFiltern(QObject *watched, QKeyEvent *ke);
    // A key of the form outside the active box: the box's alone, never the form's.
    bool tasteVonAussen(QObject *watched, QKeyEvent *ke);
    QWidget *FForm = nullptr;
    QTimer *FCountdown = nullptr;
    std::shared_ptr<TQVAntwort> FAntwort = std::make_shared<TQVAntwort>();
    std::function<void(const QString &)> FAntwortFertig;
    float FResizeBreite = 0;
    float FResizeHoehe = 0;
};

// A box with a dimming overlay that catches every click behind the frame.
class CQVBoxOverlayed : public CQVBox {
    Q_OBJECT

public:
    explicit CQVBoxOverlayed(const QString &b_titel);

    void SetName(const QString &name) override;
    void QV_SetStyleName(const QString &style) override;
    float QV_DoResize() override;

    CQVCtrl_Base *Overlay() const { return FBoxBlend; }

protected:
    CQVCtrl_Base *FBoxBlend = nullptr;
};

// Session end: every box that is not a system box, shown or waiting for the
// slot, answers "!RELEASE!"; system boxes keep waiting. Any thread.
void QVBox_SitzungEndet();
// Boxes created and not yet freed (tests count leaks).
int QVBox_Anzahl();
