/*
 * Asks the user for one value in a dialog box and hands it back as the box's answer. The
 * constructor builds the parts and stores two sizing callbacks that later measure the content and
 * the footer. The OK button and the input's ENTER event both end in OkAktion, which reads the
 * value and sets the answer, or keeps the box open with an error line. With the format HTMLVIEWER
 * there is no input: the box displays HTML and its first button prints instead of answering.
 */
#include "UQV.Boxes.Eingabe.h"

#include "QVException.h"
#include "UQV.Boxes.Auswahl.h"
#include "UQV.Debug.h"
#include "UQV.Sprache.h"

#include <algorithm>

namespace {

const QString kHtmlViewer = QStringLiteral("HTMLVIEWER");

} // namespace

CQVEingabeBox::CQVEingabeBox(const QString &c_titel, const QString &c_text, const QString &c_format,
                             const QString &c_eingabe, const QString &c_prompt)
    : CQVBoxOverlayed(c_titel)
{
    SetName(QStringLiteral("EingabeBox"));
    BoxArt = QVSprache_Text(QStringLiteral("INPUTBOX"));
    FHtmlViewer = c_format == kHtmlViewer;

    // Stays hidden, and so adds no height in FResizeInhalt, until OkAktion has a failure to
    // report.
    FFehler = new QLabel(FBoxInhalt);
    FFehler->setTextFormat(Qt::PlainText);
    FFehler->setWordWrap(true);
    QVAlign_Set(FFehler, TQVAlign::MostTop);
    FFehler->hide();

    // The viewer needs this control even for an empty text, because its print button and its
    // sizing rely on it.
    if (!c_text.isEmpty() || FHtmlViewer) {
        FEingabeText = new CQVText();
        QU_Ctrl_Stored_Set(FEingabeText, false);
        FEingabeText->SetAlign(TQVAlign::Top);
        FEingabeText->setFocusPolicy(Qt::NoFocus);
        FBoxInhalt->QV_AddChild(FEingabeText);
        FEingabeText->SetName(objectName() + QStringLiteral("_Text"));
        if (FHtmlViewer)
            FEingabeText->HtmlAnzeige_Set(true);
        FEingabeText->QV_Text_Get()->Text_Set(c_text);
    }

    eing_bt[1] = NeuerFooterButton(QStringLiteral("OK"), QString(QChar(0x00FF)));
    eing_bt[1]->SetAlign(TQVAlign::Left);
    eing_bt[1]->FOnButtonClick = [this](CQVButton *) { OkAktion(); };

    if (!FHtmlViewer) {
        FEingabeInput = new CQVEingabe();
        QU_Ctrl_Stored_Set(FEingabeInput, false);
        FEingabeInput->SetAlign(TQVAlign::Bottom);
        FEingabeInput->setFocusPolicy(Qt::StrongFocus);
        FBoxInhalt->QV_AddChild(FEingabeInput);
        FEingabeInput->SetName(objectName() + QStringLiteral("_Input"));
        FEingabeInput->FMaxZeilen = 15;
        FEingabeInput->FMehrzeiligAlwaysMax = true;
        FEingabeInput->FPrompt = c_prompt;
        FEingabeInput->QV_Format_Set(c_format);
        FEingabeInput->QV_Value_Set(c_eingabe);
        // The guarded pointer turns null when the box is destroyed, so a late event from the input
        // does nothing.
        QPointer<CQVEingabeBox> self(this);
        FEingabeInput->FOnValueChanged = [self](QObject *, const QString &event) {
            if (self && event == QLatin1String("ENTER"))
                self->OkAktion();
        };
        FFirstFocusCtrl = FEingabeInput;
    } else {
        eing_bt[1]->QV_Value_Set(QStringLiteral("Drucken"));
        // Replaces the OK handler set above, so printing leaves the box unanswered and open.
        eing_bt[1]->FOnButtonClick = [this](CQVButton *) {
            if (auto *b = dynamic_cast<IQVCtrl_HtmlDruck *>(FEingabeText->HtmlViewerBrowser()))
                b->QV_Print(QString());
        };
    }

    eing_bt[2] = NeuerFooterButton(QStringLiteral("CANCEL"), QString(QChar(0x00FF)));
    eing_bt[2]->SetAlign(TQVAlign::Right);

    // The prefix test covers both HTML and HTMLVIEWER, which get more width than the default 650.
    if (c_format.startsWith(QLatin1String("HTML")))
        FMaxDesktopBreite = 1200;

    // On entry max_hoehe is the available height, on return the height used. An input of 40, a
    // text of 100 and the margin of 10 need 150; with 120 available the result is 120.
    FResizeInhalt = [this](float breite, float &max_hoehe) {
        float h = 0;
        if (FEingabeInput)
            h = FEingabeInput->QV_Resize(breite, -1);
        if (FEingabeText) {
            QMarginsF m = FEingabeText->QV_Margins();
            m.setBottom(FEingabeInput ? 10 : 0);
            FEingabeText->QV_SetMargins(m);
            const float rest = FHtmlViewer ? max_hoehe : -1;
            h += FEingabeText->QV_Resize(breite, rest) + float(m.bottom());
        }
        if (!FFehler->isHidden()) {
            FFehler->setFixedWidth(int(breite));
            h += float(FFehler->heightForWidth(int(breite)));
        }
        max_hoehe = std::min(h, max_hoehe);
    };
    FResizeFooter = [this](float breite, float &max_hoehe) {
        max_hoehe = 32;
        // Half the width less a gap, kept within 1 to 150: a width of 200 gives 90, 400 gives 150,
        // and 10 gives 1 rather than -5.
        const float w = std::clamp(breite / 2 - 10, 1.0f, 150.0f);
        for (int i = 1; i <= 2; ++i) {
            eing_bt[size_t(i)]->QV_Resize(w, -1);
            eing_bt[size_t(i)]->QV_SetHeight(32);
        }
    };
}

void CQVEingabeBox::OkAktion()
{
    if (!FEingabeInput)
        return;
    QString value = FEingabeInput->QV_Value_Get();
    if (FEingabeInput->QV_Format_Get() == QLatin1String("HTML")) {
        auto *editor = dynamic_cast<IQVCtrl_HtmlEditor *>(FEingabeInput->FBrowser.data());
        try {
            if (!editor)
                throw EQV_Exception(QStringLiteral("Kein HTML-Editor verfuegbar"));
            value = editor->QV_HTML_Get();
        } catch (const EQV_Exception &e) {
            // The box stays open with the reason; the user may cancel.
            FFehler->setText(e.message());
            FFehler->show();
            // Lays the box out again now that the error label is visible and counts towards the
            // height.
            QV_Resize(-1, -1);
            return;
        }
    }
    // Antwort() is empty while no answer exists, so an empty input is reported as a marker that
    // callers must recognise.
    SetBoxAntwort(value.isEmpty() ? QStringLiteral("<leer>") : value);
}

void CQVEingabeBox::BoxOnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    // Typing belongs to the input; only the cancel keys are the box's.
    if (QVBox_IstAbbruchTaste(Key))
        CQVBoxOverlayed::BoxOnKeyDown(Sender, Key, KeyChar, Shift);
}

// Cancelling takes effect on key release; other keys are ignored here.
void CQVEingabeBox::BoxOnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    if (QVBox_IstAbbruchTaste(Key)) {
        SetBoxAntwort(QStringLiteral("CANCEL"));
        CQVBoxOverlayed::BoxOnKeyUp(Sender, Key, KeyChar, Shift);
    }
}

float CQVEingabeBox::QV_DoResize()
{
    // The content can change height at an unchanged width, as when the error label appears, so the
    // flag is set again before each layout pass.
    FForceResize = true;
    return CQVBoxOverlayed::QV_DoResize();
}
