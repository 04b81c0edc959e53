#include "UQV.Controls.Eingabe.h"

#include "UQV.Debug.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------
// The input control

namespace {

TQVEingabe_HtmlEditorFactory g_htmlEditorFactory;
TQVEingabe_CapsLockProbe g_capsLockProbe;

const QString QueryBildMehrzeilig = QStringLiteral("IW_QV_RETURN_64");
constexpr float QueryBreite = 32;
constexpr float ScrollBarBreite = 18;
// A line edit lays out its whole line when the text is set and on every
// paint: a longer value than this (and than the input's limit) is shown by its
// beginning, far more than any screen holds.
constexpr int EditZeichenGrenze = 4096;

// The characters of a multi-line input's text that a keystroke measures first.
constexpr int MemoMessAnfang = 256;

// The first n characters of a memo's text as its plain text gives them (n
// less than its length), without building the whole text.
QString memoAnfang(const QPlainTextEdit *memo, int n)
{
    QTextDocument *doc = memo->document();
    if (doc->characterAt(n - 1).isHighSurrogate())
        --n;
    QTextCursor c(doc);
    c.setPosition(n, QTextCursor::KeepAnchor);
    QString t = c.selectedText();
    for (QChar &ch : t) {
        switch (ch.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0: // the beginning and end of a frame
        case 0xFDD1:
            ch = QLatin1Char('\n');
            break;
        case QChar::Nbsp:
            ch = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return t;
}

bool istReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Whether the key with these modifiers is one of the platform's bindings of k.
bool istBefehl(QKeySequence::StandardKey k, int key, Qt::KeyboardModifiers mod)
{
    if (key == 0 || key == Qt::Key_unknown)
        return false;
    const QKeySequence taste(QKeyCombination(mod & ~Qt::KeypadModifier, Qt::Key(key)));
    return QKeySequence::keyBindings(k).contains(taste);
}

} // namespace

void QVEingabe_HtmlEditorFactory_Set(TQVEingabe_HtmlEditorFactory factory)
{
    g_htmlEditorFactory = std::move(factory);
}

void QVEingabe_CapsLockProbe_Set(TQVEingabe_CapsLockProbe probe)
{
    g_capsLockProbe = std::move(probe);
}

_CQVEdit::_CQVEdit(CQVEingabe *owner) : QLineEdit(owner), m_owner(owner)
{
    // The control's frame draws the frame and the background.
    setFrame(false);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

int _CQVEdit::ZeilenHoehe() const
{
    return std::max(fontMetrics().height() + 4, sizeHint().height());
}

void _CQVEdit::inputMethodEvent(QInputMethodEvent *e)
{
    // Composed characters must not slip past the mask or number rules. The
    // edit never sees the composition either: starting one would remove the
    // selected text, and a replacement reaches the text around the caret.
    if (m_owner && m_owner->Regeln().KeyInputs()) {
        if (!e->commitString().isEmpty())
            m_owner->EingabeMethodeText(e->commitString());
        e->accept();
        return;
    }
    QLineEdit::inputMethodEvent(e);
}

void _CQVEdit::mouseReleaseEvent(QMouseEvent *e)
{
    // The X11 selection pasted with the middle button goes through the rules
    // as any paste does.
    if (e->button() == Qt::MiddleButton && m_owner && m_owner->Regeln().KeyInputs()) {
        if (!isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
            deselect();
            m_owner->EinfuegenText(QGuiApplication::clipboard()->text(QClipboard::Selection));
        }
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

_CQVMemo::_CQVMemo(QWidget *AOwner) : QPlainTextEdit(AOwner)
{
    setFrameShape(QFrame::NoFrame);
    // The text keeps off the control's frame; the layout counts the space in.
    setViewportMargins(Innenabstand, Innenabstand, Innenabstand, Innenabstand);
    document()->setDocumentMargin(0);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int _CQVMemo::Laenge(const QString &text)
{
    return int(text.size() + text.count(QLatin1Char('\n')));
}

void _CQVMemo::MaxLength_Set(int value)
{
    m_maxLength = value;
}

int _CQVMemo::ZeilenHoehe() const
{
    return fontMetrics().lineSpacing();
}

void _CQVMemo::keyPressEvent(QKeyEvent *e)
{
    // Typing stops at the limit; a text set from outside is shown whole.
    if (m_maxLength > 0 && !textCursor().hasSelection()) {
        const QString t = e->text();
        const bool bruch = istReturn(e->key()) && !(e->modifiers() & Qt::ControlModifier);
        const bool zeichen = !t.isEmpty() && t.at(0).isPrint();
        if ((bruch || zeichen) && Laenge(toPlainText()) + (bruch ? 2 : int(t.size())) > m_maxLength) {
            e->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}

void _CQVMemo::insertFromMimeData(const QMimeData *source)
{
    if (m_maxLength <= 0 || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const int frei = m_maxLength - Laenge(toPlainText()) + Laenge(textCursor().selectedText());
    QString t = source->text();
    QString passt;
    int n = 0;
    for (QChar ch : std::as_const(t)) {
        n += ch == QLatin1Char('\n') ? 2 : 1;
        if (n > frei)
            break;
        passt.append(ch);
    }
    textCursor().insertText(passt);
}

CQVEingabe::CQVEingabe(QWidget *AOwner) : CQVCtrl_Base(AOwner)
{
    setFocusPolicy(Qt::StrongFocus);
    FMaxZeilen = 5;
    FNoEnterTabOut = false;
    FQueryActive = false;

    FEdit = new _CQVEdit(this);
    QV_AddChild(FEdit);
    QVAlign_Set(FEdit, TQVAlign::Top);
    FEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(FEdit, &QLineEdit::textChanged, this, [this] {
        QVDebug_Guarded(QStringLiteral("CQVEingabe.Eingabe_OnChangeTracking"), [this] { Eingabe_OnChangeTracking(); });
    });

    QV_Format_Set(QString());

    QV_SetStyleName(QStringLiteral("Eingabe"));

}

CQVEingabe::~CQVEingabe()
{
    FInputObj = nullptr;
}

_CQVEdit_AnzeigeTxt *CQVEingabe::AnzZeichenTxt()
{
    // The counter shows only while the input has the focus: it is made then.
    if (FAnzZeichenTxt)
        return FAnzZeichenTxt;
    FAnzZeichenTxt = new _CQVEdit_AnzeigeTxt(this);
    QV_AddChild(FAnzZeichenTxt);
    FAnzZeichenTxt->SetAlign(TQVAlign::Contents);
    CQVCtrl_Text_Props *tp = FAnzZeichenTxt->QV_Text_Get();
    tp->Groesse_Set(QStringLiteral("0.8"));
    tp->Farbe_Set(QStringLiteral("120 120 120"));
    tp->Ausrichtung_Set(QStringLiteral("R"));
    tp->VertAusrichtung_Set(QStringLiteral("T"));
    FAnzZeichenTxt->HitTest_Set(false);
    FAnzZeichenTxt->setAttribute(Qt::WA_TransparentForMouseEvents);
    FAnzZeichenTxt->setFocusPolicy(Qt::NoFocus);
    FAnzZeichenTxt->QV_Sichtbar_Set(false);
    tp->Text_Set(FAnzZeichenRest);
    FAnzZeichenTxt->QV_SetMargins(FZaehlerRand);
    FAnzZeichenTxt->QV_ApplyChanges();
    return FAnzZeichenTxt;
}

void CQVEingabe::queryButtonAnlegen()
{
    // Most inputs never offer a query: their button is made when one asks for it.
    if (FQueryButton)
        return;
    FQueryButton = new CQVButton(this);
    QV_AddChild(FQueryButton);
    FQueryButton->SetAlign(TQVAlign::MostRight);
    FQueryButton->setFocusPolicy(Qt::NoFocus);
    FQueryButton->QV_Text_Get()->ZeilenBegrenzung_Set(1);
    FQueryButton->QV_Frame_Get()->RandSichtbar_Set(QStringLiteral("N"));
    FQueryButton->FOnButtonClick = [this](CQVButton *) {
        QVDebug_Guarded(QStringLiteral("CQVEingabe.Eingabe_QueryButtonClick"), [this] { Eingabe_QueryButtonClick(); });
    };
    FQueryButton->CQVCtrl_Base::QV_Sichtbar_Set(false);
    // Under the counter, where it lies when made first.
    if (FAnzZeichenTxt)
        FQueryButton->stackUnder(FAnzZeichenTxt);
}

void CQVEingabe::memoAnlegen()
{
    // A text field with its viewport and scroll bars costs more than the rest
    // of the input: only an input that ever shows several lines gets one.
    if (FMemo)
        return;
    FMemo = new _CQVMemo(this);
    // A person's Tab leaves the field as it leaves every other; the field has no use for a tab character.
    FMemo->setTabChangesFocus(true);
    QV_AddChild(FMemo);
    QVAlign_Set(FMemo, TQVAlign::Client);
    // Under the query button and the counter, where it lies when made first.
    if (QWidget *darueber = FQueryButton ? static_cast<QWidget *>(FQueryButton) : FAnzZeichenTxt)
        FMemo->stackUnder(darueber);
    if (!objectName().isEmpty())
        FMemo->setObjectName(objectName() + QStringLiteral("_Memo"));
    // Made in a zoomed input, it takes the zoom its siblings took.
    if (QV_Zoom() != 1)
        QVCtrl_Base_Intern::applyZoomFont(FMemo, QV_Zoom());
    connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
        QVDebug_Guarded(QStringLiteral("CQVEingabe.Eingabe_OnChangeTracking"), [this] { Eingabe_OnChangeTracking(); });
    });
}

void CQVEingabe::SetName(const QString &name)
{
    CQVCtrl_Base::SetName(name);
    if (FMemo)
        FMemo->setObjectName(name + QStringLiteral("_Memo"));
    if (FEdit)
        FEdit->setObjectName(name + QStringLiteral("_Edit"));
    if (FBrowser)
        FBrowser->SetName(name + QStringLiteral("_Browser"));
}

void CQVEingabe::QV_AddChild(QObject *child)
{
    CQVCtrl_Base::QV_AddChild(child);
    auto *w = qobject_cast<QWidget *>(child);
    if (!w || w->isWindow())
        return;
    // Which element is shown is the apply step's choice; none is a tab stop of its own.
    w->setFocusPolicy(w == FEdit || w == FMemo ? Qt::ClickFocus : Qt::NoFocus);
    w->hide();
}

// --- format -------------------------------------------------------------------

void CQVEingabe::QV_Format_Set(const QString &format)
{
    FormatAuswerten(format);
}

void CQVEingabe::FormatAuswerten(const QString &format)
{
    if (!FRegeln.FormatAuswerten(format))
        return;
    const RQVEingabeFormat &f = FRegeln.Format();
    if (f.FormatType == teef_html || f.FormatType == teef_mehrzeilig) {
        memoAnlegen();
        QV_Query_Set(QString());
    } else if (f.FormatType != teef_none) {
        FEdit->setEchoMode(f.FormatType == teef_password ? QLineEdit::Password : QLineEdit::Normal);
        FEdit->setAlignment((f.FormatType == teef_number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        FEdit->setReadOnly(FEditGekuerzt);
    } else {
        FEdit->setEchoMode(QLineEdit::Normal);
        FEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The keyboard the platform offers, where it has one.
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (f.FormatType) {
    case teef_custom: {
        const bool ziffern = std::all_of(f.FormatInput.begin(), f.FormatInput.end(), [](QChar m) {
            return m == QLatin1Char('0') || m == QLatin1Char('#') || TQVEingabeRegeln::IstLiteral(m);
        });
        hints = ziffern ? Qt::ImhDigitsOnly : Qt::ImhLatinOnly;
        break;
    }
    case teef_password:
        hints = Qt::ImhHiddenText | Qt::ImhLatinOnly | Qt::ImhNoPredictiveText;
        break;
    case teef_number:
        hints = Qt::ImhFormattedNumbersOnly;
        break;
    case teef_date:
    case teef_time:
    case teef_time_min:
        hints = Qt::ImhDigitsOnly;
        break;
    default:
        break;
    }
    FEdit->setInputMethodHints(hints);
    // Paste and drops of formatted inputs go through the rules, never past them.
    const bool regeln = FRegeln.KeyInputs();
    FEdit->setContextMenuPolicy(regeln ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    FEdit->setAcceptDrops(!regeln);
    FQVValue.Changed = true;
    QV_NeedApplyChanges();
}

void CQVEingabe::QV_Query_Set(const QString &bild)
{
    const QString b = istMehrzeilig() ? QueryBildMehrzeilig : bild;
    const QString wert = QLatin1Char('{') + b + QLatin1Char('}');
    if (b.isEmpty() && !FQueryButton)
        return;
    queryButtonAnlegen();
    if (FQueryButton->QV_Value_Get() == wert)
        return;
    FQueryActive = !b.isEmpty();
    FQueryButton->QV_Value_Set(wert);
    FQueryButton->QV_NeedApplyChanges();
    QV_NeedResize();
}

// --- value --------------------------------------------------------------------

void CQVEingabe::QV_Value_Set(const QString &value)
{
    if (!FQVValue.Changed)
        FQVValue.Changed = !FRegeln.WerteGleich(FQVValue.Value, value, true);
    const bool anders = value != FQVValue.Value;
    FQVValue.Value = value;
    if (FQVValue.Changed)
        QV_NeedApplyChanges();
    if (anders)
        Q_EMIT QV_WertGeaendert(value);
}

void CQVEingabe::QV_ValueApplyChanges()
{
    if (!FQVValue.Changed)
        return;
    Eingabe_TextSetzen(FQVValue.Value, true, 0);
    FQVValue.Changed = false;
}

QString CQVEingabe::EingabeText_Get() const
{
    return istMehrzeilig() || (istHtml() && !FBrowser) ? FMemo->toPlainText() : editText();
}

void CQVEingabe::Eingabe_TextSetzen(QString text, bool to_display, int caret)
{
    if (istHtml() && FBrowser) {
        if (auto *html = dynamic_cast<IQVCtrl_HtmlAnzeige *>(FBrowser.data()))
            html->QV_HTML_Set(FQVValue.Value);
        return;
    }
    const bool memo = istMehrzeilig() || istHtml();
    if (!memo)
        text.replace(QV_LF_SERVER, QLatin1Char('|'));
    if (to_display)
        text = FRegeln.WertFormatieren(text, true);
    const bool vorher = FTextSetzen;
    FTextSetzen = true;
    if (!memo) {
        int c = caret;
        text = FRegeln.MaskeAnwenden(text, caret > 0 ? &c : nullptr);
        // Nothing can be typed into a value shown cut, so nothing typed is lost;
        // it is read back, checked and reported whole.
        const bool gekuerzt = text.size() > std::max(FRegeln.InputMaxLength(), EditZeichenGrenze);
        FEditWert = gekuerzt ? text : QString();
        const QString zeigen = gekuerzt ? text.left(EditZeichenGrenze) : text;
        if (gekuerzt != FEditGekuerzt) {
            FEditGekuerzt = gekuerzt;
            FEdit->setReadOnly(gekuerzt);
        }
        editLimitSetzen(int(zeigen.size()));
        if (FEdit->text() != zeigen)
            FEdit->setText(zeigen);
        FEdit->deselect();
        if (caret > 0 && c - 1 != FEdit->cursorPosition())
            FEdit->setCursorPosition(std::min(c - 1, int(zeigen.size())));
    } else if (FMemo->toPlainText() != text) {
        FMemo->setPlainText(text);
    }
    FTextSetzen = vorher;
    ZeichenAnzahlAktualisieren();
}

bool CQVEingabe::EingabePruefen()
{
    if (istHtml()) {
        auto *editor = dynamic_cast<IQVCtrl_HtmlEditor *>(FBrowser.data());
        if (!editor)
            return true; // nothing was edited: without an editor the content is only shown
        try {
            QV_Value_Set(QU_OhneRahmenzeichen(editor->QV_HTML_Get()));
            return true;
        } catch (const std::exception &e) {
            // The server's content stays; an unreadable editor never overwrites it.
            QVLogException(QStringLiteral("EINGABE"), QStringLiteral("CQVEingabe.EingabePruefen|HTML"), e, false);
            return false;
        }
    }
    const QString raw = EingabeText_Get();
    const QString t = FRegeln.MaskeAnwenden(raw);
    const QString server = FRegeln.WertFormatieren(t, false);
    const QString display = FRegeln.WertFormatieren(server, true);
    bool ok = true;
    if (raw != display) {
        Eingabe_TextSetzen(display, false, 1);
        ok = FRegeln.WerteGleich(raw, display, false);
    }
    if (ok)
        QV_Value_Set(QU_OhneRahmenzeichen(server));
    return ok;
}

void CQVEingabe::QV_SendValueChanged(QObject *, const QString &event)
{
    const bool force = FSendForce;
    FSendForce = false;
    FSendOk = true;
    const bool ok = EingabePruefen();
    FSendOk = ok;
    if (ok) {
        if (FQVValue.Changed || force) {
            FQVValue.Changed = false;
            if (FOnValueChanged)
                FOnValueChanged(this, event);
        }
        return;
    }
    QU_Ctrl_Focus_Task(QStringLiteral("CQVEingabe..QV_SendValueChanged|Refocus"), this);
}

// --- counter and growing memo ---------------------------------------------------

void CQVEingabe::ZeichenAnzahlAktualisieren()
{
    int rest;
    if (istMehrzeilig()) {
        FMemo->MaxLength_Set(FRegeln.InputMaxLength());
        rest = FRegeln.InputMaxLength() - _CQVMemo::Laenge(FMemo->toPlainText());
    } else {
        rest = FRegeln.InputMaxLength() - int(editText().size());
    }
    rest = std::max(rest, 0);
    FAnzZeichenRest = QString::number(rest);
    if (!FAnzZeichenTxt)
        return;
    CQVCtrl_Text_Props *tp = FAnzZeichenTxt->QV_Text_Get();
    if (tp->Text_Get() == FAnzZeichenRest)
        return;
    tp->Text_Set(FAnzZeichenRest);
    FAnzZeichenTxt->QV_ApplyChanges();
}

float CQVEingabe::memoHoehe(float text_breite) const
{
    // Higher than the memo grows, the text scrolls: how much higher changes
    // nothing, and the beginning of a text is never higher than all of it. So
    // a keystroke measures at most what fills the memo, never the whole text.
    const float grenze = FMaxTextHoehe - 2 * _CQVMemo::Innenabstand;
    const int laenge = FMemo->document()->characterCount() - 1;
    for (int n = MemoMessAnfang;; n *= 2) {
        const bool ganz = FMaxTextHoehe <= 0 || n >= laenge;
        const QString text = ganz ? FMemo->toPlainText() : memoAnfang(FMemo, n);
        const float h =
            std::ceil(QU_Ctrl_TextHoehe(FMemo, QLatin1Char(' ') + text + QLatin1Char(' '), text_breite));
        if (ganz || h > grenze)
            return h + 2 * _CQVMemo::Innenabstand;
    }
}

void CQVEingabe::Eingabe_OnChangeTracking()
{
    // A long value from the server lifted the edit's limit so that it shows
    // whole; as the user shortens it, the limit for typing comes back down.
    if (!istMehrzeilig() && !FTextSetzen)
        editLimitSetzen(int(FEdit->text().size()));
    ZeichenAnzahlAktualisieren();
    if (!istMehrzeilig())
        return;
    // A value put in from outside is measured by the next layout pass.
    if (FTextSetzen || FQVBase.State.Has(tqvbs_ApplyChanges) || FMemo->width() <= 0) {
        QV_NeedResize();
        return;
    }
    const float h = memoHoehe(float(FMemo->viewport()->width()));
    if (h != FLastTextHoehe && !(h > FMaxTextHoehe && FLastTextHoehe > FMaxTextHoehe)) {
        FLastTextHoehe = h;
        QV_ResizeNow(false);
    }
}

// --- apply and layout -------------------------------------------------------------

void CQVEingabe::InputObjSetzen(QWidget *w)
{
    if (FInputObj == w)
        return;
    if (FInputObj) {
        FInputObj->hide();
        FInputObj->setFocusPolicy(Qt::ClickFocus);
    }
    FInputObj = w;
    w->show();
    // The shown part stands for the control: the platform asks it whether the
    // control is a tab stop, and it follows the control's own setting from now on.
    w->setFocusPolicy(focusPolicy());
    setFocusProxy(w);
    FQVValue.Changed = true;
    QV_NeedResize();
}

void CQVEingabe::TextFarbeSetzen(QWidget *w)
{
    QString farbe = QV_StyleWert(QStringLiteral("Text_Farbe"), QString(), true);
    if (!FTextFarbe.isEmpty() && FQVBase.StyleZusatz == QLatin1String(".."))
        farbe = FTextFarbe;
    QPalette pal = w->palette();
    const QColor c = farbe.isEmpty() ? QApplication::palette(w).color(QPalette::Text) : QU_TextToColor(farbe, false);
    if (pal.color(QPalette::Text) == c)
        return;
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

void CQVEingabe::QV_ApplyChanges()
{
    FQVBase.State += tqvbs_ApplyChanges;
    QV_StyleZusatzWaehlen();
    if (!objectName().isEmpty()) {
        if (FMemo)
            FMemo->setObjectName(objectName() + QStringLiteral("_Memo"));
        FEdit->setObjectName(objectName() + QStringLiteral("_Edit"));
    }
    if (istHtml()) {
        if (!FBrowser && g_htmlEditorFactory) {
            FBrowser = g_htmlEditorFactory(this, QStringLiteral("EDITOR"));
            if (FBrowser) {
                FBrowser->SetName(objectName() + QStringLiteral("_Browser"));
                QV_AddChild(FBrowser);
                FBrowser->SetAlign(TQVAlign::Client);
                // The editor is a control of its own: its focus entering and
                // leaving is this control's enter and exit.
                connect(qApp, &QApplication::focusChanged, FBrowser.data(), [this](QWidget *alt, QWidget *neu) {
                    CQVCtrl_Base *b = FBrowser.data();
                    if (!b || QV_IsDestroying())
                        return;
                    const auto drin = [b](QWidget *w) { return w && (w == b || b->isAncestorOf(w)); };
                    if (drin(neu) && !drin(alt))
                        QV_OnEnter(b);
                    else if (drin(alt) && !drin(neu))
                        QV_OnExit(b);
                });
            }
        }
        if (FBrowser) {
            InputObjSetzen(FBrowser);
        } else {
            // Without an editor the HTML is shown as text, and nothing is taken from it.
            FMemo->setReadOnly(true);
            InputObjSetzen(FMemo);
        }
        CQVCtrl_Base::QV_ApplyChanges();
        return;
    }
    if (FMemo)
        FMemo->setReadOnly(false);
    if (!FPrompt.isEmpty())
        FEdit->setPlaceholderText(FPrompt);
    TextFarbeSetzen(FEdit);
    if (FMemo)
        TextFarbeSetzen(FMemo);
    InputObjSetzen(istMehrzeilig() ? static_cast<QWidget *>(FMemo) : FEdit);
    if (FRegeln.InputMaxLength() == 0)
        FRegeln.InputMaxLength_Set(FAnzahlMaxZeichen);
    if (FRegeln.InputMaxLength() == 0)
        FRegeln.InputMaxLength_Set(istMehrzeilig() ? 10000 : 1000);
    if (istMehrzeilig())
        FMemo->MaxLength_Set(FRegeln.InputMaxLength());
    else
        editLimitSetzen(int(FEdit->text().size()));
    CQVCtrl_Base::QV_ApplyChanges();
    ZeichenAnzahlAktualisieren();
}

float CQVEingabe::QV_DoResize()
{
    float w = QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite);
    QMarginsF zaehler(0, 2, 0, 0);
    if (FAnzZeichenTxt)
        FAnzZeichenTxt->FQVBase.State -= tqvbs_needResize;
    if (FQueryActive) {
        FQueryButton->QV_Resize(QueryBreite, -1);
        w -= QueryBreite;
        zaehler.setRight(zaehler.right() + QueryBreite);
    }
    float h = 0;
    if (istHtml() && FBrowser) {
        h = FBrowser->QV_Resize(w, -1);
    } else if (istMehrzeilig() || istHtml()) {
        if (FMaxTextHoehe == 0)
            FMaxTextHoehe = float(FMaxZeilen * (FMemo->ZeilenHoehe() + 1) + 2 * _CQVMemo::Innenabstand);
        h = memoHoehe(w - 2 * _CQVMemo::Innenabstand);
        // What was measured, not what is shown: a text higher than the memo
        // that grows further changes nothing.
        FLastTextHoehe = h;
        if (FMehrzeiligAlwaysMax)
            h = std::max(h, FMaxTextHoehe);
        if (h > FMaxTextHoehe) {
            FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            h = FMaxTextHoehe;
            zaehler.setRight(zaehler.right() + ScrollBarBreite);
        } else {
            FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    } else {
        if (FMaxTextHoehe == 0)
            FMaxTextHoehe = float(FEdit->ZeilenHoehe());
        FEdit->resize(FEdit->width(), int(std::ceil(FMaxTextHoehe)));
        h = FMaxTextHoehe;
    }
    FZaehlerRand = zaehler;
    if (FAnzZeichenTxt) {
        FAnzZeichenTxt->QV_SetMargins(zaehler);
        FAnzZeichenTxt->QV_ApplyChanges();
    }
    return h + float(QV_Frame_Rand());
}

// --- keys -------------------------------------------------------------------------

void CQVEingabe::editLimitSetzen(int text_laenge)
{
    // A value longer than the limit is shown whole; only typing is limited.
    // Setting the limit writes the text again (and drops the selection), so
    // it is set only when it changes.
    const int limit = FRegeln.InputMaxLength() > 0 ? FRegeln.InputMaxLength() : 32767;
    const int soll = std::max(limit, text_laenge);
    if (FEdit->maxLength() == soll)
        return;
    const int caret = FEdit->cursorPosition();
    const int selStart = FEdit->selectionStart();
    const int selLaenge = int(FEdit->selectedText().size());
    FEdit->setMaxLength(soll);
    if (selLaenge > 0)
        FEdit->setSelection(caret == selStart ? selStart + selLaenge : selStart,
                            caret == selStart ? -selLaenge : selLaenge);
    else
        FEdit->setCursorPosition(caret);
}

RQVEingabeStand CQVEingabe::editStand() const
{
    RQVEingabeStand st;
    st.Text = editText();
    st.Caret = FEdit->cursorPosition();
    if (FEdit->hasSelectedText()) {
        st.SelStart = FEdit->selectionStart();
        st.SelLength = int(FEdit->selectedText().size());
    }
    return st;
}

void CQVEingabe::editStandSetzen(const RQVEingabeTaste &t)
{
    if (t.Geaendert) {
        Eingabe_TextSetzen(t.Stand.Text, false, t.Stand.Caret + 1);
        return;
    }
    FEdit->deselect();
    FEdit->setCursorPosition(t.Stand.Caret);
}

void CQVEingabe::EinfuegenText(const QString &text)
{
    const RQVEingabeStand st = editStand();
    const int von = st.SelLength > 0 ? st.SelStart : st.Caret;
    Eingabe_TextSetzen(st.Text.left(von) + text + st.Text.mid(von + st.SelLength), false, 0);
}

void CQVEingabe::EingabeMethodeText(const QString &text)
{
    if (FEdit->isReadOnly())
        return;
    for (QChar ch : text)
        if (ch.isPrint())
            editStandSetzen(FRegeln.Zeichen(editStand(), ch));
}

void CQVEingabe::QV_OnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    const auto verbrauchen = [&] {
        Key = 0;
        KeyChar = QChar();
    };
    if (istMehrzeilig()) {
        // Return makes a line break; with Ctrl it confirms (at key up) and makes none.
        if (istReturn(Key) && (Shift & Qt::ControlModifier))
            verbrauchen();
    } else if (Sender == FEdit && !FEdit->isReadOnly() &&
               (FRegeln.KeyInputs() || (FRegeln.Format().FormatCheckType == teefc_ChangeAndKeyInput &&
                                        KeyChar >= QLatin1Char('0') && KeyChar <= QLatin1Char('9')))) {
        const bool ctrl = Shift & Qt::ControlModifier;
        const bool shift = Shift & Qt::ShiftModifier;
        const auto befehl = [&](QKeySequence::StandardKey k) { return istBefehl(k, Key, Shift); };
        if ((ctrl && Key == Qt::Key_X) || (shift && Key == Qt::Key_Delete) || befehl(QKeySequence::Cut)) {
            // Nothing can be cut out of a formatted input: cutting copies.
            FEdit->copy();
            verbrauchen();
        } else if ((ctrl && Key == Qt::Key_V) || (shift && Key == Qt::Key_Insert) ||
                   befehl(QKeySequence::Paste)) {
            EinfuegenText(QGuiApplication::clipboard()->text());
            verbrauchen();
        } else if (befehl(QKeySequence::Undo) || befehl(QKeySequence::Redo)) {
            // The edit's own history would bring back texts the rules never saw.
            verbrauchen();
        } else if (befehl(QKeySequence::DeleteEndOfLine) || befehl(QKeySequence::DeleteStartOfWord) ||
                   befehl(QKeySequence::DeleteEndOfWord) || befehl(QKeySequence::DeleteCompleteLine)) {
            // The platform's deleting bindings (Ctrl+K, Ctrl+U, Ctrl+Backspace ...)
            // mark what they would remove; the rules remove it.
            if (!FEdit->hasSelectedText()) {
                if (befehl(QKeySequence::DeleteEndOfLine))
                    FEdit->setSelection(FEdit->cursorPosition(),
                                        int(FEdit->text().size()) - FEdit->cursorPosition());
                else if (befehl(QKeySequence::DeleteStartOfWord))
                    FEdit->cursorWordBackward(true);
                else if (befehl(QKeySequence::DeleteEndOfWord))
                    FEdit->cursorWordForward(true);
                else
                    FEdit->selectAll();
            }
            if (FEdit->hasSelectedText())
                editStandSetzen(FRegeln.Loeschen(editStand(), QVEingabe_KeyDelete));
            verbrauchen();
        } else if (befehl(QKeySequence::Delete) && Key != Qt::Key_Delete) {
            // Ctrl+D and the like delete as the Delete key does.
            editStandSetzen(FRegeln.Loeschen(editStand(), QVEingabe_KeyDelete));
            verbrauchen();
        } else if (Key == Qt::Key_Backspace || Key == Qt::Key_Delete) {
            editStandSetzen(FRegeln.Loeschen(
                editStand(), Key == Qt::Key_Backspace ? QVEingabe_KeyBackspace : QVEingabe_KeyDelete));
            verbrauchen();
        } else {
            if (Key == Qt::Key_Space && KeyChar.isNull())
                KeyChar = QLatin1Char('0');
            const bool befehl = ctrl && !(Shift & Qt::AltModifier);
            if (!KeyChar.isNull() && KeyChar.isPrint() && !befehl) {
                editStandSetzen(FRegeln.Zeichen(editStand(), KeyChar));
                verbrauchen();
            }
        }
    }
    CQVCtrl_Base::QV_OnKeyDown(Sender, Key, KeyChar, Shift);
}

void CQVEingabe::QV_OnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_CapsLock)
        CapsLockPruefen();
    if (istMehrzeilig() && istReturn(Key) && !(Shift & Qt::ControlModifier)) {
        Key = 0;
        KeyChar = QChar();
    }
    if (istReturn(Key)) {
        FSendForce = true;
        QV_SendValueChanged(this, QStringLiteral("ENTER"));
        if (FSendOk && (focusPolicy() & Qt::TabFocus) && !FNoEnterTabOut)
            QU_Ctrl_FocusNext(true);
    }
    CQVCtrl_Base::QV_OnKeyUp(Sender, Key, KeyChar, Shift);
}

// --- button, focus, caps lock --------------------------------------------------

void CQVEingabe::Eingabe_QueryButtonClick()
{
    if (istMehrzeilig()) {
        FSendForce = true;
        QV_SendValueChanged(this, QStringLiteral("ENTER"));
        if (focusPolicy() & Qt::TabFocus)
            QU_Ctrl_FocusNext(true);
        return;
    }
    QV_SendValueChanged(this, QStringLiteral("EXIT"));
    if (FSendOk && FOnQueryClicked)
        FOnQueryClicked(this);
}

void CQVEingabe::QV_DoFocus()
{
    try {
        if (FQueryActive)
            FQueryButton->CQVCtrl_Base::QV_Sichtbar_Set(true);
        if (FRegeln.AnzZeichenActive())
            AnzZeichenTxt()->QV_Sichtbar_Set(true);
        if (FInputObj == FEdit && !FEdit->isReadOnly() && FEdit->selectedText().size() != FEdit->text().size()) {
            FEdit->setCursorPosition(0);
            FEdit->selectAll();
        } else if (FMemo && FInputObj == FMemo && !FMemo->isReadOnly()) {
            FMemo->moveCursor(QTextCursor::End);
        }
        QU_Ctrl_Focus(QStringLiteral("CQVEingabe.QV_DoFocus > ToInput"), FInputObj);
        CapsLockPruefen();

    } catch (const std::exception &e) {
        QVLogException(QStringLiteral("FOC_SET"), QStringLiteral("CQVEingabe.QV_DoFocus"), e, false);
    }
}

void CQVEingabe::QV_DoExit(QObject *Sender)
{
    if (FQueryButton && FQueryButton->QV_Sichtbar())
        FQueryButton->CQVCtrl_Base::QV_Sichtbar_Set(false);
    if (FAnzZeichenTxt && FAnzZeichenTxt->QV_Sichtbar())
        FAnzZeichenTxt->QV_Sichtbar_Set(false);
    if (istHtml() && FBrowser)
        FBrowser->QV_DoExit(Sender);
    QV_SendValueChanged(this, QStringLiteral("EXIT"));
}

void CQVEingabe::CapsLockPruefen()
{
    CQVCtrl_Tooltip_Props *tt = QV_Tooltip_Get();
    if (!tt)
        return;
    if (!FMerkOrigTooltip_Text.isEmpty()) {
        tt->Text_Set(FMerkOrigTooltip_Text.mid(1));
        tt->Hinweis_Set(FMerkOrigTooltip_Hinweis);
        FMerkOrigTooltip_Text.clear();
        FMerkOrigTooltip_Hinweis.clear();
    }
    const TQVEingabeFormatType typ = FRegeln.Format().FormatType;
    if ((typ == teef_password || typ == teef_number) && (g_capsLockProbe ? g_capsLockProbe() : QU_IsCapsLockOn())) {
        FMerkOrigTooltip_Text = QLatin1Char('.') + tt->Text_Get();
        FMerkOrigTooltip_Hinweis = tt->Hinweis_Get();
        tt->Text_Set(QStringLiteral("Feststelltaste (Capslock) ist aktiviert"));
        if (typ == teef_password)
            tt->Hinweis_Set(QStringLiteral("Das Kennwort wird eventuell falsch eingegeben, wenn die Feststelltaste "
                                           "aktiviert ist.") +
                            QV_LF_SERVER + QV_LF_SERVER +
                            QStringLiteral("Sie sollten die Feststelltaste deaktivieren, bevor Sie ein Kennwort "
                                           "eingeben."));
        else
            tt->Hinweis_Set(QStringLiteral("Deaktivieren Sie die Feststelltaste, falls Sie Probleme bei der "
                                           "Zifferneingabe haben und/oder die Ziffern nicht über den Ziffernblock "
                                           "eingeben."));
    }
    QV_Tooltip_Anzeigen();
}

// --- mouse and scrolling -----------------------------------------------------------

void CQVEingabe::QV_OnMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, float, float)
{
    FAbsPosMouseDown = QU_Ctrl_AbsPos(this);
}

void CQVEingabe::QV_OnMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, float X, float Y)
{
    // A drag inside a focused memo selects text; otherwise it pans the parent.
    if (!FMemo || !FMemo->hasFocus())
        CQVCtrl_Base::QV_OnMouseMove(Sender, Shift, X, Y);
}

void CQVEingabe::QV_OnMouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, float, float) {}

void CQVEingabe::QV_OnMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool &Handled)
{
    if (FEventToPresentation)
        return;
    CQVCtrl_Base::QV_OnMouseWheel(Sender, Shift, WheelDelta, Handled);
    if (!FMemo || FInputObj != FMemo)
        return;
    FEventToPresentation = true;
    QScrollBar *sb = FMemo->verticalScrollBar();
    sb->setValue(sb->value() - WheelDelta * QApplication::wheelScrollLines() * sb->singleStep() / 120);
    FEventToPresentation = false;
    Handled = true;
}

SQVScrollBounds CQVEingabe::GetScrollBounds()
{
    QWidget *f = QApplication::focusWidget();
    if (FInputObj && f && (f == FInputObj || FInputObj->isAncestorOf(f)))
        return {};
    if (!FMemo || FInputObj != FMemo)
        return SQVScrollBounds{tqvsb_top, tqvsb_left, tqvsb_bottom, tqvsb_right};
    SQVScrollBounds b{tqvsb_left, tqvsb_right};
    const QScrollBar *sb = FMemo->verticalScrollBar();
    if (sb->value() <= sb->minimum())
        b += tqvsb_top;
    if (sb->value() >= sb->maximum())
        b += tqvsb_bottom;
    return b;
}
