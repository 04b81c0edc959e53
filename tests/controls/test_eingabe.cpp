/*
 * Drives the input control CQVEingabe as a user would, with focus changes, keys, clicks, pastes
 * and composed text, and checks what it shows, stores and reports. A value goes in through setzen
 * in the server's form, is displayed by the rules of its format, and comes back in server form
 * with an EXIT, ENTER or QUERY event that the fixture collects in one list. Focus steps partly run
 * later from the event loop, so the helpers wait for them before a test goes on. Further tests
 * cover the exchangeable HTML editor, the Caps Lock probe, X11 bindings and the cache for measured
 * text.
 */
#include "QVTestWait.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Utils.FMX.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// An HTML editor that holds its content as text; a read can be made to fail.
class TFakeEditor : public CQVCtrl_Base, public IQVCtrl_HtmlAnzeige, public IQVCtrl_HtmlEditor {
public:
    using CQVCtrl_Base::CQVCtrl_Base;
    void QV_HTML_Set(const QString &html) override { inhalt = html; }
    QString QV_HTML_Get() override
    {
        // Throwing stands for a page that cannot be read, so that the input's handling of a failed
        // read can be tested.
        if (kaputt)
            throw std::runtime_error("editor page failed");
        return inhalt;
    }
    float QV_DoResize() override { return 80; }
    QString inhalt;
    bool kaputt = false;
};

// A shown window with one input and a second field after it in the tab order.
class EingabeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts depend on this locale: a decimal comma, as in 1,50, and dates as
        // day.month.year.
        QU_InitLocale(QLocale(QLocale::German, QLocale::Germany));
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        e = new CQVEingabe(host.get());
        e->SetName(QStringLiteral("W_E"));
        // The value is read inside the callback, so an entry such as EXIT:abc also proves that the
        // new value was stored before the event was sent.
        e->FOnValueChanged = [this](QObject *, const QString &ev) { events << ev + QLatin1Char(':') + e->QV_Value_Get(); };
        e->FOnQueryClicked = [this](QObject *) { events << QStringLiteral("QUERY"); };
        danach = new QLineEdit(host.get());
        danach->move(0, 200);
        QU_Hauptform_Set(host.get());
        host->show();
        host->activateWindow();
        QApplication::setActiveWindow(host.get());
    }
    void TearDown() override
    {
        // The order matters: the global pointer to the window, the factory, the probe and a
        // pending focus step are dropped while the window still exists. Factory and probe may hold
        // references to local variables of the test body, which are gone by now. Deleting host
        // also deletes e and danach, its Qt children.
        QU_Hauptform_Set(nullptr);
        QVEingabe_HtmlEditorFactory_Set(nullptr);
        QVEingabe_CapsLockProbe_Set(nullptr);
        QU_Ctrl_Focus_TaskBeenden();
        host.reset();
        QU_InitLocale(QLocale());
        QApplication::processEvents();
    }

    void setzen(const QString &format, const QString &value)
    {
        // The format comes first, since it decides how the value is displayed and which widget
        // FInputObj is. The resize then lays the input out at a width of 300.
        e->QV_Format_Set(format);
        e->QV_Value_Set(value);
        e->QV_ApplyChanges();
        e->QV_Resize(300, -1);
    }
    // Focuses the input and waits until its own focus step has run.
    void fokus()
    {
        e->FInputObj->setFocus(Qt::TabFocusReason);
        // Having the focus is not enough: the control's own focus task also selects the text, and
        // would otherwise disturb a caret that the test sets next. A failed ASSERT leaves this
        // helper only, not the calling test.
        ASSERT_TRUE(QVTest_WaitFor([&] { return e->FInputObj->hasFocus() && !QU_Ctrl_Focus_TaskLaeuft(); }, 3000));
        QVTest_Pump(20);
    }
    void taste(QWidget *w, int k, const QString &text = {}, Qt::KeyboardModifiers mod = Qt::NoModifier)
    {
        // sendEvent delivers synchronously and leaves ownership with the caller, so the events can
        // live on the stack and their effect is visible on return.
        QKeyEvent down(QEvent::KeyPress, k, mod, text);
        QApplication::sendEvent(w, &down);
        QKeyEvent up(QEvent::KeyRelease, k, mod, text);
        QApplication::sendEvent(w, &up);
    }
    void tippen(const QString &text)
    {
        // Sends one key press and release per character with key code 0, so the text alone decides
        // what is entered.
        for (QChar ch : text)
            taste(e->FEdit, 0, QString(ch));
    }
    void klick(QWidget *w)
    {
        const QPointF mitte(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, mitte, w->mapToGlobal(mitte), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        // The last button argument is the state after the event, so the release names no button as
        // still held.
        QMouseEvent up(QEvent::MouseButtonRelease, mitte, w->mapToGlobal(mitte), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }
    void verlassen()
    {
        // Moving the focus to the second field is what makes the input report EXIT, if its value
        // has changed.
        danach->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QVTest_WaitFor([&] { return danach->hasFocus(); }, 3000));
    }

    std::unique_ptr<QWidget> host;
    CQVEingabe *e = nullptr;
    QLineEdit *danach = nullptr;
    QStringList events;
};

} // namespace

TEST_F(EingabeTest, ServerFormsAreShownInDisplayFormAndReportedBack)
{
    setzen(QString(), QStringLiteral("5 \u0080"));
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("5 \u20ac"));
    fokus();
    // Focusing selects the whole text, so without End the typed character would replace the value
    // instead of following it.
    taste(e->FEdit, Qt::Key_End);
    tippen(QStringLiteral("!"));
    verlassen();
    EXPECT_EQ(events, QStringList{QStringLiteral("EXIT:5 \u0080!")});

    // The same server character U+008A is a line break: one line shows it as a bar, several lines
    // show it as a real break.
    setzen(QString(), QStringLiteral("a\u008ab"));
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("a|b"));
    setzen(QStringLiteral("MEHRZEILIG"), QStringLiteral("a\u008ab"));
    EXPECT_EQ(e->FInputObj, e->FMemo);
    EXPECT_EQ(e->FMemo->toPlainText(), QStringLiteral("a\nb"));
}

TEST_F(EingabeTest, NumberNotationAloneIsNoChange)
{
    setzen(QStringLiteral("0.00"), QStringLiteral("1.5"));
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("1,50"));
    // In this format 1.5 and 1.50 are the same number, so the value must not count as changed; 1.6
    // must.
    e->QV_Value_Set(QStringLiteral("1.50"));
    EXPECT_FALSE(e->FQVValue.Changed);
    e->QV_Value_Set(QStringLiteral("1.6"));
    EXPECT_TRUE(e->FQVValue.Changed);
}

TEST_F(EingabeTest, LeavingUnchangedReportsNothingAndReturnAlwaysReportsEnter)
{
    setzen(QString(), QStringLiteral("abc"));
    fokus();
    verlassen();
    EXPECT_TRUE(events.isEmpty());

    fokus();
    taste(e->FEdit, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(events, QStringList{QStringLiteral("ENTER:abc")});
    // Return moved the focus on; the unchanged value is not reported again.
    ASSERT_TRUE(QVTest_WaitFor([&] { return danach->hasFocus(); }, 3000));
    EXPECT_EQ(events.size(), 1);
}

TEST_F(EingabeTest, WithNoEnterTabOutReturnReportsAndTheFocusStays)
{
    e->FNoEnterTabOut = true;
    setzen(QString(), QStringLiteral("abc"));
    fokus();
    taste(e->FEdit, Qt::Key_Return, QStringLiteral("\r"));
    // Gives a focus step that was queued by mistake the time to run, so that the focus check below
    // means something.
    QVTest_Pump(50);
    EXPECT_EQ(events, QStringList{QStringLiteral("ENTER:abc")});
    EXPECT_TRUE(e->FEdit->hasFocus());
}

TEST_F(EingabeTest, MultiLineReturnBreaksTheLineAndCtrlReturnConfirms)
{
    setzen(QStringLiteral("MEHRZEILIG"), QStringLiteral("a"));
    fokus();
    taste(e->FMemo, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(e->FMemo->toPlainText(), QStringLiteral("a\n"));
    EXPECT_TRUE(events.isEmpty());
    taste(e->FMemo, Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier);
    // Ctrl+Return adds no second break; the one typed before is reported as U+008A.
    EXPECT_EQ(e->FMemo->toPlainText(), QStringLiteral("a\n"));
    EXPECT_EQ(events, QStringList{QStringLiteral("ENTER:a\u008a")});
    // The confirm button of a multi-line input reports "ENTER" too.
    EXPECT_TRUE(e->FQueryActive);
    events.clear();
    klick(e->FQueryButton);
    EXPECT_EQ(events, QStringList{QStringLiteral("ENTER:a\u008a")});
}

TEST_F(EingabeTest, DefaultLimitsAndTheCounter)
{
    setzen(QString(), QString());
    EXPECT_EQ(e->FEdit->maxLength(), 1000);
    EXPECT_EQ(e->AnzZeichenTxt()->QV_Text_Get()->Text_Get(), QStringLiteral("1000"));

    setzen(QStringLiteral("MEHRZEILIG"), QStringLiteral("ab\u008acd"));
    EXPECT_EQ(e->Regeln().InputMaxLength(), 10000);
    // The text is four characters and one break, which counts two: 10000 - 6 = 9994. With the
    // limit of 7 set below, 7 - 6 = 1 is left, so x still fits and y is refused.
    EXPECT_EQ(e->AnzZeichenTxt()->QV_Text_Get()->Text_Get(), QStringLiteral("9994"));
    // Typing stops at the server's limit, a line break counting two.
    e->QV_Format_Set(QString());
    e->FAnzahlMaxZeichen = 7;
    setzen(QStringLiteral("MEHRZEILIG"), QStringLiteral("ab\u008acd"));
    EXPECT_EQ(e->AnzZeichenTxt()->QV_Text_Get()->Text_Get(), QStringLiteral("1"));
    fokus();
    taste(e->FMemo, 0, QStringLiteral("x"));
    taste(e->FMemo, 0, QStringLiteral("y"));
    EXPECT_EQ(e->FMemo->toPlainText(), QStringLiteral("ab\ncdx"));
    EXPECT_EQ(e->AnzZeichenTxt()->QV_Text_Get()->Text_Get(), QStringLiteral("0"));
}

TEST_F(EingabeTest, AValueLongerThanTheLimitIsShownWholeAndNotChangedByFocus)
{
    // The limit binds typing, not the server's value. A display cut to five characters would
    // differ from the stored value when the field is left.
    e->FAnzahlMaxZeichen = 5;
    setzen(QString(), QStringLiteral("0123456789"));
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("0123456789"));
    fokus();
    verlassen();
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("0123456789"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(e->QV_Value_Get(), QStringLiteral("0123456789"));
}

// A value far longer than a line shows is shown by its beginning and takes no
// typing, paste or deleting (none of it could be shown); Return reports the
// whole value, and a short value afterwards is typed into again.
TEST_F(EingabeTest, AValueTooLongForOneLineIsShownCutAndReportedWhole)
{
    QString lang;
    // The numbered words make each stretch of the text different, so startsWith below really
    // proves that the beginning is shown.
    for (int i = 0; lang.size() < 200000; ++i)
        lang += QStringLiteral("Wort%1 ").arg(i);
    for (const QString format : {QString(), QStringLiteral("PASSWORD")}) {
        SCOPED_TRACE(format.toStdString());
        events.clear();
        setzen(format, lang);
        EXPECT_TRUE(lang.startsWith(e->FEdit->text()));
        EXPECT_LT(e->FEdit->text().size(), lang.size());
        EXPECT_GT(e->FEdit->text().size(), 100);
        QGuiApplication::clipboard()->setText(QStringLiteral("dazu"));
        // The four attempts that follow, typing, Backspace, Delete and paste, must each leave the
        // value alone; the ENTER event then has to carry all of it.
        fokus();
        tippen(QStringLiteral("x"));
        taste(e->FEdit, Qt::Key_Backspace);
        taste(e->FEdit, Qt::Key_Delete);
        taste(e->FEdit, Qt::Key_V, {}, Qt::ControlModifier);
        taste(e->FEdit, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(events, QStringList{QStringLiteral("ENTER:") + lang});
        EXPECT_EQ(e->QV_Value_Get(), lang);
        verlassen();

        setzen(format, QStringLiteral("ab"));
        events.clear();
        fokus();
        taste(e->FEdit, Qt::Key_End);
        tippen(QStringLiteral("c"));
        taste(e->FEdit, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(events, QStringList{QStringLiteral("ENTER:abc")});
        verlassen();
    }
}

TEST_F(EingabeTest, TypedDateIsFittedCheckedAndStoredInServerForm)
{
    setzen(QStringLiteral("DATUM"), QString());
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("00.00.0000"));
    fokus();
    // The digits fill the places around the fixed dots and the surplus x is dropped, which leaves
    // the caret at the end, position 10. The report turns 31.12.2024 into 20241231.
    tippen(QStringLiteral("31122024x"));
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("31.12.2024"));
    EXPECT_EQ(e->FEdit->cursorPosition(), 10);
    verlassen();
    EXPECT_EQ(events, QStringList{QStringLiteral("EXIT:20241231")});

    // A day that does not exist is refused: shown as no date, the focus comes back.
    events.clear();
    fokus();
    tippen(QStringLiteral("31022024"));
    verlassen();
    // The refused date sends no event and leaves the last good value stored, although the display
    // is back at zeros. The focus returns later, hence the wait.
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("00.00.0000"));
    EXPECT_EQ(e->QV_Value_Get(), QStringLiteral("20241231"));
    EXPECT_TRUE(QVTest_WaitFor([&] { return e->FEdit->hasFocus(); }, 3000));
}

TEST_F(EingabeTest, LeapDayIsTakenInServerForm)
{
    setzen(QStringLiteral("DATUM"), QString());
    fokus();
    // 2024 is divisible by four, so 29 February exists, unlike the 31st in the test before.
    tippen(QStringLiteral("29022024"));
    taste(e->FEdit, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(events, QStringList{QStringLiteral("ENTER:20240229")});
}

TEST_F(EingabeTest, NumberKeysFollowTheNumberRules)
{
    setzen(QStringLiteral("#,##0.00"), QString());
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("0,00"));
    fokus();
    tippen(QStringLiteral("1234"));
    // The fourth digit lands in the first decimal place. Backspace then puts a zero there instead
    // of shortening the text, since the format asks for two decimals.
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("123,40"));
    taste(e->FEdit, Qt::Key_Backspace);
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("123,00"));
    taste(e->FEdit, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(events, QStringList{QStringLiteral("ENTER:123.00")});
}

TEST_F(EingabeTest, PasteCutAndComposedTextGoThroughTheMask)
{
    setzen(QStringLiteral("DATUM"), QString());
    fokus();
    QGuiApplication::clipboard()->setText(QStringLiteral("24122024"));
    taste(e->FEdit, Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("24.12.2024"));

    e->FEdit->selectAll();
    // Cutting the whole date copies it but leaves the display as it was. The clipboard held the
    // digits without dots before, so the dotted text proves that the cut wrote to it.
    taste(e->FEdit, Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier);
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("24.12.2024"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("24.12.2024"));

    e->FEdit->setCursorPosition(0);
    QInputMethodEvent im;
    // The letter is dropped and the two digits overwrite the day: 24 becomes 01, while month and
    // year stay.
    im.setCommitString(QStringLiteral("0a1"));
    QApplication::sendEvent(e->FEdit, &im);
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("01.12.2024"));
}

TEST_F(EingabeTest, QueryButtonReportsAChangedValueFirst)
{
    setzen(QString(), QStringLiteral("a"));
    e->QV_Query_Set(QStringLiteral("IW_QV_LUPE_64"));
    EXPECT_TRUE(e->FQueryActive);
    fokus();
    EXPECT_TRUE(e->FQueryButton->QV_Sichtbar());
    EXPECT_EQ(e->FEdit->selectedText(), QStringLiteral("a"));
    tippen(QStringLiteral("b"));
    // The changed value has to be reported before the query, so that the receiver already sees b
    // when it opens. The second click finds nothing new and sends QUERY alone.
    klick(e->FQueryButton);
    EXPECT_EQ(events, (QStringList{QStringLiteral("EXIT:b"), QStringLiteral("QUERY")}));
    events.clear();
    klick(e->FQueryButton);
    EXPECT_EQ(events, QStringList{QStringLiteral("QUERY")});
    verlassen();
    EXPECT_FALSE(e->FQueryButton->QV_Sichtbar());
}

TEST_F(EingabeTest, FramingCharactersNeverReachTheValue)
{
    setzen(QString(), QString());
    fokus();
    // setText goes round the key handling, so the characters must be filtered when the value is
    // taken. The literal is split because b is a hex digit and would be read as part of the
    // escape.
    e->FEdit->setText(QStringLiteral("a\x01" "b\x03"));
    verlassen();
    EXPECT_EQ(events, QStringList{QStringLiteral("EXIT:ab")});
}

TEST_F(EingabeTest, CapsLockWarningReplacesTheTooltipOfPasswordsAndComesBack)
{
    bool an = true;
    QVEingabe_CapsLockProbe_Set([&] { return an; });
    e->QV_Tooltip_Get()->Text_Set(QStringLiteral("Kennwort"));
    setzen(QStringLiteral("PASSWORD"), QString());
    EXPECT_EQ(e->FEdit->echoMode(), QLineEdit::Password);
    fokus();
    EXPECT_EQ(e->QV_Tooltip_Get()->Text_Get(), QStringLiteral("Feststelltaste (Capslock) ist aktiviert"));
    EXPECT_TRUE(e->QV_Tooltip_Get()->Hinweis_Get().startsWith(QStringLiteral("Das Kennwort wird")));
    // The probe is asked again on a key event, so the change shows once the key reaches the input,
    // and the original tooltip comes back.
    an = false;
    taste(e->FEdit, Qt::Key_CapsLock);
    EXPECT_EQ(e->QV_Tooltip_Get()->Text_Get(), QStringLiteral("Kennwort"));
}

TEST_F(EingabeTest, HtmlKindEditsThroughTheEditorAndKeepsTheValueWhenItCannotBeRead)
{
    TFakeEditor *editor = nullptr;
    // The factory runs when the HTML format is set, not before. The control then names the editor
    // after itself, W_E plus _Browser, and hands it the value.
    QVEingabe_HtmlEditorFactory_Set([&](QWidget *owner, const QString &art) -> CQVCtrl_Base * {
        EXPECT_EQ(art, QStringLiteral("EDITOR"));
        editor = new TFakeEditor(owner);
        return editor;
    });
    setzen(QStringLiteral("HTML"), QStringLiteral("<p>a</p>"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(e->FInputObj, editor);
    EXPECT_EQ(editor->objectName(), QStringLiteral("W_E_Browser"));
    EXPECT_EQ(editor->inhalt, QStringLiteral("<p>a</p>"));

    editor->inhalt = QStringLiteral("<p>b</p>");
    // Nothing told the input about the new content, so a report has to fetch it from the editor
    // first.
    e->QV_SendValueChanged(e, QStringLiteral("EXIT"));
    EXPECT_EQ(events, QStringList{QStringLiteral("EXIT:<p>b</p>")});

    // Leaving the editor is leaving the input.
    events.clear();
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QVTest_WaitFor([&] { return editor->hasFocus() && !QU_Ctrl_Focus_TaskLaeuft(); }, 3000));
    editor->inhalt = QStringLiteral("<p>c</p>");
    verlassen();
    EXPECT_EQ(events, QStringList{QStringLiteral("EXIT:<p>c</p>")});

    events.clear();
    editor->kaputt = true;
    // A failed read must not escape as an exception or be reported as an empty text: no event is
    // sent, FSendOk turns false and the last value read stays.
    e->QV_SendValueChanged(e, QStringLiteral("EXIT"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(e->FSendOk);
    EXPECT_EQ(e->QV_Value_Get(), QStringLiteral("<p>c</p>"));
}

TEST_F(EingabeTest, MultiLineGrowsToItsLineLimitThenScrolls)
{
    e->FMaxZeilen = 3;
    setzen(QStringLiteral("MEHRZEILIG"), QStringLiteral("a"));
    const float eine = e->QV_Resize(300, -1);
    e->QV_Value_Set(QStringLiteral("a\u008ab"));
    e->QV_ApplyChanges();
    const float zwei = e->QV_Resize(300, -1);
    EXPECT_GT(zwei, eine);
    e->QV_Value_Set(QStringLiteral("1\u008a2\u008a3\u008a4\u008a5\u008a6"));
    e->QV_ApplyChanges();
    const float viele = e->QV_Resize(300, -1);
    // Six lines exceed the limit of three, so the text area stops at FMaxTextHoehe and the frame
    // is added on top; the rest is reached by scrolling.
    EXPECT_FLOAT_EQ(viele - float(e->QV_Frame_Rand()), e->FMaxTextHoehe);
    EXPECT_EQ(e->FMemo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(EingabeTest, ALongServerValueLeavesTheTypingLimitAsItIs)
{
    e->QV_Format_Set(QStringLiteral("MEHRZEILIG")); // the next format is read anew, with the limit
    e->FAnzahlMaxZeichen = 5;
    setzen(QString(), QStringLiteral("0123456789"));
    fokus();
    ASSERT_EQ(e->FEdit->selectedText(), QStringLiteral("0123456789"));
    // The first key replaces the selected ten characters, after that the limit of 5 holds: f, g
    // and h are refused.
    tippen(QStringLiteral("abcdefgh"));
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("abcde"));
    EXPECT_EQ(e->AnzZeichenTxt()->QV_Text_Get()->Text_Get(), QStringLiteral("0"));

    // Shortening the long value in its middle keeps the caret where it is.
    setzen(QString(), QStringLiteral("5678901234"));
    e->FEdit->setCursorPosition(4);
    // Removes the 8 before the caret, which moves from 4 to 3. The nine characters left are still
    // above the limit and must not be cut because of an edit.
    taste(e->FEdit, Qt::Key_Backspace);
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("567901234"));
    EXPECT_EQ(e->FEdit->cursorPosition(), 3);
}

TEST_F(EingabeTest, AChangeInTheSeventeenthDigitIsReported)
{
    // The value lies above 2^53, where a double can hold only even whole numbers:
    // 12345678901234567 and 12345678901234568 become the same double. A comparison by double would
    // miss this change, so the digits have to be compared.
    setzen(QStringLiteral("###################0"), QStringLiteral("12345678901234567"));
    fokus();
    tippen(QStringLiteral("12345678901234568"));
    ASSERT_EQ(e->FEdit->text(), QStringLiteral("12345678901234568"));
    verlassen();
    EXPECT_EQ(events, QStringList{QStringLiteral("EXIT:12345678901234568")});
}

TEST_F(EingabeTest, AComposedTextOverASelectionGoesThroughTheMask)
{
    setzen(QStringLiteral("DATUM"), QStringLiteral("20241231"));
    fokus();
    ASSERT_EQ(e->FEdit->selectedText(), QStringLiteral("31.12.2024"));
    // Composing starts while everything is selected: the edit must not drop it.
    QInputMethodEvent start(QStringLiteral("x"), {});
    QApplication::sendEvent(e->FEdit, &start);
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("31.12.2024"));
    QInputMethodEvent fertig(QStringLiteral("y"), {});
    // Besides the commit text this asks to replace the three characters before the caret, a range
    // that could take a dot out of the date.
    fertig.setCommitString(QStringLiteral("0"), -3, 3);
    QApplication::sendEvent(e->FEdit, &fertig);
    const QString t = e->FEdit->text();
    EXPECT_EQ(t.size(), 10);
    // A text that the mask has formed passes through it unchanged, so this shows a well-formed
    // date without fixing which digits remain.
    EXPECT_EQ(e->Regeln().MaskeAnwenden(t), t);
    EXPECT_TRUE(t.startsWith(QLatin1Char('0'))) << t.toStdString();
}

TEST_F(EingabeTest, ThePlatformsEditingBindingsGoThroughTheRules)
{
    // Whatever the platform binds (Ctrl+K, Ctrl+D, Ctrl+U under X11 ...), a
    // formatted text stays one its rules made.
    const QKeySequence::StandardKey befehle[] = {
        QKeySequence::Delete,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::Backspace,
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Undo,
        QKeySequence::Redo,
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
    for (const QString &format : {QStringLiteral("DATUM"), QStringLiteral("0.00")}) {
        for (QKeySequence::StandardKey k : befehle) {
            // The bindings come from the running platform, and a command without one is simply
            // skipped. The value is set afresh each time, so one command cannot affect the next.
            for (const QKeySequence &seq : QKeySequence::keyBindings(k)) {
                SCOPED_TRACE(format.toStdString() + " " + seq.toString().toStdString());
                setzen(format,
                       format == QLatin1String("DATUM") ? QStringLiteral("20241231") : QStringLiteral("1.5"));
                fokus();
                e->FEdit->setCursorPosition(2);
                const QKeyCombination kc = seq[0];
                // With Ctrl held a letter key carries its control character as text: V is the 22nd
                // letter, so 0x16. Such a character must not end up in the field.
                const QString text = kc.keyboardModifiers() & Qt::ControlModifier
                                         ? QString(QChar(ushort((kc.key() - Qt::Key_A + 1) & 0x1f)))
                                         : QString();
                taste(e->FEdit, kc.key(), text, kc.keyboardModifiers());
                const QString t = e->FEdit->text();
                EXPECT_EQ(e->Regeln().MaskeAnwenden(t), t);
                EXPECT_FALSE(t.contains(QLatin1String("ab")));
                if (format == QLatin1String("DATUM")) {
                    EXPECT_EQ(t.size(), 10);
                }
            }
        }
    }
}

namespace {

// The X11 platform's own paths: its bindings and its selection clipboard,
// driven with the pauses of a real user. Run under Xvfb with the X11 platform.
bool x11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

TEST_F(EingabeTest, X11CtrlKAndCtrlDKeepADate)
{
    if (!x11())
        GTEST_SKIP() << "needs the X11 platform";
    setzen(QStringLiteral("DATUM"), QStringLiteral("20241231"));
    fokus();
    e->FEdit->setCursorPosition(2);
    QTest::keyPress(e->FEdit, Qt::Key_K, Qt::ControlModifier);
    QTest::qWait(40);
    QTest::keyRelease(e->FEdit, Qt::Key_K, Qt::ControlModifier);
    QTest::qWait(40);
    // Ctrl+K deletes from the caret to the end, here everything after the day; the mask fills
    // month and year with zeros and keeps the dots.
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("31.00.0000"));

    setzen(QStringLiteral("DATUM"), QStringLiteral("20251130"));
    e->FEdit->setCursorPosition(0);
    QTest::keyPress(e->FEdit, Qt::Key_D, Qt::ControlModifier);
    QTest::qWait(40);
    QTest::keyRelease(e->FEdit, Qt::Key_D, Qt::ControlModifier);
    QTest::qWait(40);
    EXPECT_EQ(e->FEdit->text().size(), 10);
    EXPECT_EQ(e->Regeln().MaskeAnwenden(e->FEdit->text()), e->FEdit->text());
    // Deleting at the start may alter the day only; month and year must not slide to the left.
    EXPECT_TRUE(e->FEdit->text().endsWith(QLatin1String(".11.2025"))) << e->FEdit->text().toStdString();
}

TEST_F(EingabeTest, X11MiddleClickPasteGoesThroughTheNumberRules)
{
    if (!x11())
        GTEST_SKIP() << "needs the X11 platform";
    QClipboard *cb = QGuiApplication::clipboard();
    ASSERT_TRUE(cb->supportsSelection());
    setzen(QStringLiteral("#,##0.00"), QStringLiteral("1.5"));
    fokus();
    // Middle click pastes from the selection, which X11 keeps apart from the normal clipboard. The
    // letters are no number, so 1,50 has to stand.
    cb->setText(QStringLiteral("ab"), QClipboard::Selection);
    QTest::qWait(40);
    const QPoint ende(e->FEdit->width() - 2, e->FEdit->height() / 2);
    QTest::mousePress(e->FEdit, Qt::MiddleButton, Qt::NoModifier, ende);
    QTest::qWait(60);
    QTest::mouseRelease(e->FEdit, Qt::MiddleButton, Qt::NoModifier, ende);
    QTest::qWait(60);
    EXPECT_EQ(e->FEdit->text(), QStringLiteral("1,50"));
}

TEST_F(EingabeTest, MultiLineTextKeepsOffTheFrame)
{
    setzen(QStringLiteral("MEHRZEILIG"), QStringLiteral("Zeile"));
    QVTest_Pump(20);
    const QRect vp = e->FMemo->viewport()->geometry();
    EXPECT_GE(vp.left(), 2);
    EXPECT_GE(vp.top(), 2);
    // QRect::right() is the last column inside: at a width of 300 it may be 297 at most, which
    // leaves columns 298 and 299 free, the same two pixels as on the left.
    EXPECT_LE(vp.right(), e->FMemo->width() - 3);
    EXPECT_LE(vp.bottom(), e->FMemo->height() - 3);
    // And the space is counted: one line still shows whole.
    EXPECT_GE(vp.height(), e->FMemo->fontMetrics().height());
}

// The text field of several lines is made when the format first asks for it:
// made in a zoomed input, it shows the font and the stacking of one made before.
TEST_F(EingabeTest, AMemoMadeLaterLooksAsOneMadeFirst)
{
    auto *vorher = new CQVEingabe(host.get());
    vorher->QV_Format_Set(QStringLiteral("MEHRZEILIG"));
    vorher->QV_Query_Set(QStringLiteral("IW_QV_LUPE_64"));
    vorher->QV_SetScale(2);
    const QFont ungezoomt = e->FEdit->font();

    e->QV_SetScale(2);
    // Scaling alone must not create the two widgets; otherwise the rest would not test a memo made
    // after the zoom.
    EXPECT_EQ(e->FMemo, nullptr);
    EXPECT_EQ(e->FQueryButton, nullptr);
    setzen(QStringLiteral("MEHRZEILIG"), QStringLiteral("a\u008ab"));
    ASSERT_NE(e->FMemo, nullptr);
    ASSERT_NE(vorher->FMemo, nullptr);
    EXPECT_EQ(e->FInputObj, e->FMemo);
    const QFont jetzt = e->FMemo->font();
    const QFont alt = vorher->FMemo->font();
    // A QFont has either a point or a pixel size and gives -1 for the other. The sum joins both
    // into one number, which shows that the zoom changed the font at all.
    EXPECT_NE(alt.pointSizeF() * 1000 + alt.pixelSize(), ungezoomt.pointSizeF() * 1000 + ungezoomt.pixelSize());
    EXPECT_EQ(jetzt.pointSizeF(), alt.pointSizeF());
    EXPECT_EQ(jetzt.pixelSize(), alt.pixelSize());
    // Under the query button and the counter, as the children were made first.
    fokus();
    // Qt stacks siblings in the order of children(), the last on top, so the indexes show whether
    // the late memo would cover button or counter.
    const QObjectList kinder = e->children();
    ASSERT_NE(e->FQueryButton, nullptr);
    ASSERT_NE(e->FAnzZeichenTxt, nullptr);
    EXPECT_LT(kinder.indexOf(e->FEdit), kinder.indexOf(e->FMemo));
    EXPECT_LT(kinder.indexOf(e->FMemo), kinder.indexOf(e->FQueryButton));
    EXPECT_LT(kinder.indexOf(e->FQueryButton), kinder.indexOf(e->FAnzZeichenTxt));
}

// A person typing into a multi-line input: each change is measured for the
// input's height, and what the measuring keeps stays within its bound and
// goes with the window (at most 1 MB of the typed text's states).
TEST_F(EingabeTest, TypingIntoAMultiLineInputKeepsLittleOfItsTextsMeasured)
{
    setzen(QStringLiteral("MEHRZEILIG"), QString());
    fokus();
    // The cache is shared by the process, so only the growth since this point is charged to the
    // typing.
    const qsizetype vorher = QU_TextMessCacheZeichen();
    const int anzahl = 3000;
    for (int i = 0; i < anzahl; ++i) {
        if (i % 60 == 59)
            taste(e->FMemo, Qt::Key_Return, QStringLiteral("\r"));
        else
            taste(e->FMemo, 0, i % 7 == 6 ? QStringLiteral(" ") : QString(QChar(u'a' + i % 26)));
    }
    // Each key adds one character, so none was refused; with 50 breaks counting double the text
    // reaches 3050 of the 10000 allowed.
    ASSERT_EQ(e->FMemo->toPlainText().size(), anzahl);
    EXPECT_LE(QU_TextMessCacheZeichen(), QU_TextMessCacheMax);
    host.reset();
    // Keeping each state would add up to about 4.5 million characters, or 9 MB; at two bytes each
    // the bound allows 524288 to remain once the window is gone.
    EXPECT_LE((QU_TextMessCacheZeichen() - vorher) * qsizetype(sizeof(QChar)), 1 << 20);
}
