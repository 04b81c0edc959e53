#pragma once

#include "UQV.Controls.Base.h"
#include "UQV.Controls.Button.h"
#include "UQV.Controls.Text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <functional>

// ---------------------------------------------------------------------------
// Formats of an input field and their keystroke engines. Everything here is
// pure text work on (text, selection, caret): the input control feeds it the
// keys of its edit and shows what comes back, and the tests drive it alone.
// Qt's own input masks mean other things (other mask letters, no overwrite
// with literal skipping, no till entry), so the engines are our own.

enum TQVEingabeFormatType : quint8 {
    teef_none,
    teef_mehrzeilig,
    teef_custom,
    teef_password,
    teef_number,
    teef_date,
    teef_time,
    teef_time_min,
    teef_html
};

enum TQVEingabeFormatCheck : quint8 { teefc_KeyInputs, teefc_ChangeAndKeyInput, teefc_ChangeOnly, teefc_Prompt };

struct RQVEingabeFormat {
    TQVEingabeFormatType FormatType = teef_none;
    QString Format;
    QString FormatInput;
    TQVEingabeFormatCheck FormatCheckType = teefc_ChangeOnly;
};

enum TQVEingabe_Nummer_InputType : quint8 { teent_dz, teent_vorne, teent_hinten };

struct RQVEingabe_Nummer {
    bool negativ = false;
    bool hat_tausend_trenner = false;
    bool fix = true;
    int anz_dec = 0;
    int anz_vorkomma = 1;
    double min = 0;
    QString min_txt = QStringLiteral("0");
    double max = 9;
    QString max_txt = QStringLiteral("9");
    TQVEingabe_Nummer_InputType InputType = teent_vorne;
};

// What an edit shows: its text, its caret (0-based, as the edit counts) and
// its selection (0-based start, length; length 0 is none).
struct RQVEingabeStand {
    QString Text;
    int Caret = 0;
    int SelStart = 0;
    int SelLength = 0;
};

// The answer of a keystroke: the new text and caret; Geaendert is false when
// the key moved the caret only (the text is not written again) or did nothing.
struct RQVEingabeTaste {
    RQVEingabeStand Stand;
    bool Geaendert = false;
};

inline constexpr int QVEingabe_KeyBackspace = 8;
inline constexpr int QVEingabe_KeyDelete = 46;

bool IstZahlenFormat(const QString &format);

// The format of one input field with its keystroke rules.
class TQVEingabeRegeln {
public:
    // Reads the format text (only when it differs from the current one);
    // answers whether it changed.
    bool FormatAuswerten(const QString &format);

    const RQVEingabeFormat &Format() const { return FQVFormat; }
    const RQVEingabe_Nummer &Nummer() const { return FNummer; }
    int InputMaxLength() const { return FInputMaxLength; }
    void InputMaxLength_Set(int value) { FInputMaxLength = value; }
    bool AnzZeichenActive() const { return FAnzZeichenActive; }
    bool IstMaske() const;
    bool KeyInputs() const { return FQVFormat.FormatCheckType == teefc_KeyInputs; }

    // Server form to display form (to_display) or back.
    QString WertFormatieren(const QString &text, bool to_display) const;
    // Fits a text to the mask or number format; caret (1-based, 0 = none) is
    // moved along where the fitting says so.
    QString MaskeAnwenden(const QString &text, int *caret = nullptr) const;
    QString NummerNormieren(const QString &text, int *caret = nullptr) const;
    bool WerteGleich(const QString &a, const QString &b, bool server_form) const;

    // One mask position: the character as it stands there, or none.
    static bool MaskeZeichenPruefen(QChar ch, QChar mask, QChar *result);
    static bool IstLiteral(QChar mask);
    static QChar LeerZeichen(QChar mask);

    // The keystroke engines. ch none (QChar()) types "no character".
    RQVEingabeTaste ZeichenEingeben(const RQVEingabeStand &stand, QChar ch) const;
    RQVEingabeTaste ZeichenLoeschen(const RQVEingabeStand &stand, int key) const;
    RQVEingabeTaste NummerZeichenEingeben(const RQVEingabeStand &stand, QChar ch) const;
    RQVEingabeTaste NummerZeichenLoeschen(const RQVEingabeStand &stand, int key) const;
    // A printable character or Backspace/Delete, by the kind of the format.
    RQVEingabeTaste Zeichen(const RQVEingabeStand &stand, QChar ch) const;
    RQVEingabeTaste Loeschen(const RQVEingabeStand &stand, int key) const;

private:
    void NummerFormatAuswerten();
    QString maskeFit(const QString &text, const QVector<bool> &voll) const;
    RQVEingabeTaste zeichenEingeben(const RQVEingabeStand &stand, QChar ch, bool leer) const;
    RQVEingabeTaste fertig(const RQVEingabeStand &alt, QString s, int c, bool text_geaendert) const;

    RQVEingabeFormat FQVFormat{teef_none, QStringLiteral("!INIT!"), {}, teefc_ChangeOnly};
    RQVEingabe_Nummer FNummer;
    int FInputMaxLength = 0;
    bool FAnzZeichenActive = true;
};

// Compares two numbers as texts; decimals -1 compares without rounding. A text
// that is no number equals no number.
bool ZahlenGleich(const QString &a, const QString &b, bool point_format, int decimals);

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
    void QV_OnMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool &Handled) override;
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
    // Checks the typed text; true when it is taken (or needs no check).
    bool EingabePruefen();

    // The format with its number rules and input length.
    const TQVEingabeRegeln &Regeln() const { return FRegeln; }

    QWidget *FInputObj = nullptr;
    _CQVEdit *FEdit = nullptr;
    _CQVMemo *FMemo = nullptr;
    CQVButton *FQueryButton = nullptr;
    bool FQueryActive = false;
    QPointer<CQVCtrl_Base> FBrowser;
    _CQVEdit_AnzeigeTxt *FAnzZeichenTxt = nullptr;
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
    void Eingabe_TextSetzen(QString text, bool to_display, int caret);
    QString EingabeText_Get() const;
    void ZeichenAnzahlAktualisieren();
    void Eingabe_OnChangeTracking();
    void Eingabe_QueryButtonClick();
    void CapsLockPruefen();
    void TextFarbeSetzen(QWidget *w);
    void InputObjSetzen(QWidget *w);
    void editLimitSetzen(int text_laenge);
    RQVEingabeStand editStand() const;
    void editStandSetzen(const RQVEingabeTaste &t);
    bool istMehrzeilig() const { return FRegeln.Format().FormatType == teef_mehrzeilig; }
    bool istHtml() const { return FRegeln.Format().FormatType == teef_html; }

    TQVEingabeRegeln FRegeln;
    QString FQueryBild;
    bool FTextSetzen = false; // the input's text is being set, not typed
};
