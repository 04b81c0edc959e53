#pragma once

#include "UQV.Controls.Base.h"
#include "UQV.Controls.Button.h"
#include "UQV.Controls.Eingabe.Regeln.h"
#include "UQV.Controls.Text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <functional>

// ---------------------------------------------------------------------------
// The input control.

class CQVEingabe;

// The HTML editor an input of the kind "HTML" shows: a toolkit control that
// takes HTML (IQVCtrl_HtmlAnzeige) and gives it back. A read that fails
// raises, so the input keeps the value it has.
class IQVCtrl_HtmlEditor {
public:
    virtual ~IQVCtrl_HtmlEditor() = default;
    virtual QString QV_HTML_Get() = 0;
};

// Makes an editor (kind "EDITOR") owned by owner; none when HTML cannot be edited.
using TQVEingabe_HtmlEditorFactory = std::function<CQVCtrl_Base *(QWidget *owner, const QString &art)>;
void QVEingabe_HtmlEditorFactory_Set(TQVEingabe_HtmlEditorFactory factory);

// Whether Caps Lock is on; the platform part may answer it, by default it is off.
using TQVEingabe_CapsLockProbe = std::function<bool()>;
void QVEingabe_CapsLockProbe_Set(TQVEingabe_CapsLockProbe probe);

using PQVEingabe_ValueChanged = std::function<void(QObject *Sender, const QString &event)>;
using PQVEingabe_QueryClick = std::function<void(QObject *Sender)>;

// The single-line edit: no frame and no background of its own (the control's
// frame draws them). Text that an input method commits goes through the
// input's keystroke rules like typed text.
class _CQVEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit _CQVEdit(CQVEingabe *owner);
    // The height of one line of text.
    int ZeilenHoehe() const;

protected:
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    CQVEingabe *m_owner;
};

// The multi-line edit, without padding. It keeps its own maximum length
// (counted with every line break as two characters).
class _CQVMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit _CQVMemo(QWidget *AOwner);
    int MaxLength() const { return m_maxLength; }
    void MaxLength_Set(int value);
    int ZeilenHoehe() const;
    // The space between the text and the control's frame, on every side.
    static constexpr int Innenabstand = 3;
    // Characters as the counter counts them: a line break as two.
    static int Laenge(const QString &text);

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    int m_maxLength = 0;
};

// The counter of characters still allowed; a changing count never resizes the window.
class _CQVEdit_AnzeigeTxt : public CQVText {
    Q_OBJECT

public:
    using CQVText::CQVText;
    void QV_NeedResize() override {}
};

class CQVEingabe : public CQVCtrl_Base, public IQVCtrl_ScrollBounds, public IQVCtrl_Value {
    Q_OBJECT

public:
    explicit CQVEingabe(QWidget *AOwner = nullptr);
    ~CQVEingabe() override;

    // --- IQVCtrl_Value / IQVCtrl_ScrollBounds --------------------------------
    void QV_ValueApplyChanges() override;
    void QV_Value_Set(const QString &value) override;
    QString QV_Value_Get() override { return FQVValue.Value; }
    SQVScrollBounds GetScrollBounds() override;

    virtual void QV_SendValueChanged(QObject *Sender, const QString &event);

    QString QV_Format_Get() const { return FRegeln.Format().Format; }
    void QV_Format_Set(const QString &format);
    void QV_Query_Set(const QString &bild);

    // --- overridden operations of the base, in slot order ----------------------
    void QV_OnMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                        float Y) override;
    void QV_OnMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, float X, float Y) override;
    void QV_OnMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                      float Y) override;
    void QV_OnMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                         bool &Handled) override;
    void QV_OnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void QV_OnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void QV_DoExit(QObject *Sender) override;
    float QV_DoResize() override;
    void QV_DoFocus() override;
    void QV_AddChild(QObject *child) override;
    void QV_ApplyChanges() override;
    void SetName(const QString &name) override;

    // Typed text that an input method committed, through the keystroke rules.
    void EingabeMethodeText(const QString &text);
    // Pasted text in place of the selection (or at the caret), the whole text
    // fitted again.
    void EinfuegenText(const QString &text);
    // Checks the typed text; true when it is taken (or needs no check).
    bool EingabePruefen();

Q_SIGNALS:
    // The value changed, whoever set it.
    void QV_WertGeaendert(const QString &wert);

public:

    // The format with its number rules and input length.
    const TQVEingabeRegeln &Regeln() const { return FRegeln; }

    QWidget *FInputObj = nullptr;
    _CQVEdit *FEdit = nullptr;
    _CQVMemo *FMemo = nullptr; // made when the format first asks for several lines
    CQVButton *FQueryButton = nullptr; // made when a query is first offered
    bool FQueryActive = false;
    QPointer<CQVCtrl_Base> FBrowser;
    _CQVEdit_AnzeigeTxt *FAnzZeichenTxt = nullptr; // made on the first focus that shows it
    // The counter, made hidden with the count still allowed on the first ask.
    _CQVEdit_AnzeigeTxt *AnzZeichenTxt();
    bool FEventToPresentation = false;
    bool FSendForce = false;
    bool FSendOk = true;
    QString FMerkOrigTooltip_Text;
    QString FMerkOrigTooltip_Hinweis;
    PQVEingabe_ValueChanged FOnValueChanged;
    PQVEingabe_QueryClick FOnQueryClicked;
    float FMaxTextHoehe = 0;
    float FLastTextHoehe = 0;
    int FMaxZeilen = 5;
    int FAnzahlMaxZeichen = 0;
    bool FMehrzeiligAlwaysMax = false;
    QString FPrompt;
    QString FTextFarbe;
    bool FNoEnterTabOut = false;
    RQVCtrl_Value FQVValue;

private:
    void FormatAuswerten(const QString &format);
    void memoAnlegen();
    void queryButtonAnlegen();
    void Eingabe_TextSetzen(QString text, bool to_display, int caret);
    QString EingabeText_Get() const;
    // The single-line value as typed or set, whole even while the edit shows
    // only its beginning.
    QString editText() const { return FEditGekuerzt ? FEditWert : FEdit->text(); }
    void ZeichenAnzahlAktualisieren();
    void Eingabe_OnChangeTracking();
    void Eingabe_QueryButtonClick();
    void CapsLockPruefen();
    void TextFarbeSetzen(QWidget *w);
    void InputObjSetzen(QWidget *w);
    void editLimitSetzen(int text_laenge);
    // The control's inner height for the memo's text laid out at this width.
    float memoHoehe(float text_breite) const;
    RQVEingabeStand editStand() const;
    void editStandSetzen(const RQVEingabeTaste &t);
    bool istMehrzeilig() const { return FRegeln.Format().FormatType == teef_mehrzeilig; }
    bool istHtml() const { return FRegeln.Format().FormatType == teef_html; }

    TQVEingabeRegeln FRegeln;
    QString FQueryBild;
    bool FTextSetzen = false; // the input's text is being set, not typed
    // A value too long to edit in one line: the edit shows its beginning,
    // read-only, and the whole value is kept here.
    bool FEditGekuerzt = false;
    QString FEditWert;
    // What the counter shows and where, kept while it is not made.
    QString FAnzZeichenRest;
    QMarginsF FZaehlerRand{0, 2, 0, 0};
};
