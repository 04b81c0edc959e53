/*
 * Drives the selection control CQVAuswahl inside a shown host window and checks what it displays,
 * stores and reports. Data go in as lines built with kv and daten, a layout pass turns them into a
 * query button or a list, and the tests then read the control's child widgets and fields directly.
 * Choices arrive by key, by mouse event, by a direct call of Liste_OnItemSelected or as the answer
 * of the popup box, and are collected in Events. Timers and posted events delay part of this, so
 * the usual order is: set data, lay out, act, run the event loop, compare.
 */
#include "QVAuswahlDaten.h"
#include "QVTestWait.h"
#include "QVZlibTest.h"
#include "UQV.Controls.Auswahl.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Utils.Compression.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// NV stands between the key and the text of a line, COL between the columns of the text. A line
// that begins with NV has an empty key, which the tests use for the no-value entry.
const QChar NV = QVData_KeyTrenner;
const QChar COL = QVData_SpaltenTrenner;

const auto daten = qvAuswahl_Daten;
const auto kv = qvAuswahl_KV;

// What the control reported, in order of arrival: values by the fixture's handler, searches by the
// handlers that single tests install. Comparing a whole list makes a second report fail just as a
// missing one does.
struct Events {
    QStringList values;
    QStringList searches;
};

// A shown window holding one selection control, laid out like a window does.
class AuswahlTest : public ::testing::Test {
protected:
    // The height of 600 set here is the base of the 80 % rule checked in the list height test. The
    // host must be shown, because Qt reports children of a hidden window as not visible, and focus
    // and painting need the window as well.
    void SetUp() override
    {
        QVFenster_Hoehe_Set(600);
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("host"));
        host->resize(400, 700);
        // The host owns the control as its Qt parent, so the fixture keeps a plain pointer and
        // does not delete it.
        a = new CQVAuswahl(host.get());
        a->FQV_OnValueChanged = [this](QObject *, const QString &v) { ev.values << v; };
        host->show();
    }
    void TearDown() override
    {
        // Destroying the host takes the control with it. Then the popup factory is cleared and the
        // posted events run, so that neither is carried over into the next test.
        host.reset();
        QVAuswahl_PopupFactory_Set(nullptr);
        QApplication::processEvents();
    }

    // Runs a layout pass at once and returns the height the control asks for. Tests call it after
    // changing data, value or display kind, instead of waiting for the control to lay itself out
    // before painting.
    float layout(float w = 300, float h = 400) { return a->QV_Resize(w, h); }

    // Rows count from 0 among those the filter leaves, so the number is not a position in the
    // data.
    QString rowText(int visible) const { return a->FListView->Model()->Zeile(visible).Eintrag.Text; }
    QString rowKey(int visible) const { return a->FListView->Model()->Zeile(visible).Eintrag.Key; }

    // sendEvent delivers straight to the widget and returns when its handler is done, so no
    // keyboard focus is needed for the delivery itself.
    void key(QWidget *w, QEvent::Type type, int k, const QString &text = {})
    {
        QKeyEvent e(type, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &e);
    }
    // A full keystroke. Tests of the search box send a lone release through key() instead, because
    // the release is what they examine there.
    void tap(QWidget *w, int k, const QString &text = {})
    {
        key(w, QEvent::KeyPress, k, text);
        key(w, QEvent::KeyRelease, k, text);
    }

    std::unique_ptr<QWidget> host;
    CQVAuswahl *a = nullptr;
    Events ev;
};

} // namespace

// --- entry lines -------------------------------------------------------------

TEST(AuswahlEintrag, LinesReadIntoKeyHeaderBadgeImageAndText)
{
    // One line and the fields expected from it. A badge of 0 means that no count was read.
    struct Case {
        QString line;
        QString key;
        bool header;
        int badge;
        QString bild;
        QString text;
    };
    const QString H = QStringLiteral("*AC_HEADER*");
    // Brace groups in front of the text are taken off one by one. A count of 12 is stored as 10
    // while 3 stays 3, a count that is no number makes the group a picture name, and of two
    // pictures the last one wins. A group without its closing brace remains text. Columns become
    // lines and empty ones at the end vanish. The header mark counts at the start of the line or
    // of the text, where it replaces the key "G"; after "vor " it is plain text.
    const Case cases[] = {
        {kv("A", "Alpha"), "A", false, 0, "", "Alpha"},
        {"Beta", "Beta", false, 0, "", "Beta"},
        {kv("K", "{BADGE:12}{IMG}Text") + COL + "Second", "K", false, 10, "IMG", "Text\nSecond"},
        {kv("K", "{BADGE:3}{a}{b}X"), "K", false, 3, "b", "X"},
        {kv("K", "{BADGE:x}T"), "K", false, 0, "BADGE:x", "T"},
        {kv("K", "{unfinished"), "K", false, 0, "", "{unfinished"},
        {kv("K", "Text") + COL + "Zwei" + COL + "Drei", "K", false, 0, "", "Text\nZwei\nDrei"},
        {kv("K", "Text") + COL + COL, "K", false, 0, "", "Text"},
        {H + "Gruppe", H, true, 0, "", "Gruppe"},
        {kv("G", H + "Gruppe"), H, true, 0, "", "Gruppe"},
        {kv("K", "vor " + H), "K", false, 0, "", "vor " + H},
    };
    for (const Case &c : cases) {
        const RQVAuswahl_Eintrag e = QVAuswahl_EintragLesen(c.line);
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(e.Key, c.key);
        EXPECT_EQ(e.Header, c.header);
        EXPECT_EQ(e.Badge, c.badge);
        EXPECT_EQ(e.Bild, c.bild);
        EXPECT_EQ(e.Text, c.text);
    }
}

// --- data and value ------------------------------------------------------------

TEST_F(AuswahlTest, KeyedValueShowsItsTextOnTheButtonAndMarksItsRowInTheList)
{
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta")}));
    a->QV_Value_Set(QStringLiteral("B"));
    layout();
    // An ASSERT, since the text read next makes sense only if the button is the control on
    // display.
    ASSERT_EQ(a->FAnzeigeCtrl, a->FQueryButton);
    EXPECT_EQ(a->FQueryButton->QV_Text_Get()->Text_Get(), QStringLiteral("Beta"));

    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    // No new value is set after the change of display, so the flag is raised by hand for the pass
    // that has to mark the row.
    a->FQVValue.Changed = true;
    layout();
    ASSERT_EQ(a->FAnzeigeCtrl, a->FListView);
    // B is the second line, hence row 1. The view's current row and the control's own record of
    // the marked row have to agree.
    EXPECT_EQ(a->FListView->ItemIndex(), 1);
    EXPECT_EQ(a->FListView->FEintragMarkiert, 1);
    EXPECT_TRUE(a->FListView->isVisible());
    EXPECT_FALSE(a->FQueryButton->isVisible());
}

TEST_F(AuswahlTest, UnknownValueShowsUnknownEntryAndMarksNoRow)
{
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta")}));
    a->QV_Value_Set(QStringLiteral("X"));
    layout();
    // A value without a matching line is shown with its key in the message, so the user sees which
    // entry is lacking.
    EXPECT_EQ(a->FQueryButton->QV_Text_Get()->Text_Get(), QStringLiteral("Unbekannter Eintrag 'X'"));
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    layout();
    // -1 means that no row is marked; the list must not fall back to the first entry.
    EXPECT_EQ(a->FListView->ItemIndex(), -1);
}

TEST_F(AuswahlTest, LeadingLineWithoutKeyIsTheNoValueEntryAndSetsThePrompt)
{
    a->QV_Data_Set(daten({QString(NV) + "{IMG}Bitte waehlen", kv("A", "Alpha")}));
    // The prompt is split: the brace group becomes the picture of the query button and the rest
    // its text.
    EXPECT_EQ(a->FQVAuswahl.QueryBild, QStringLiteral("IMG"));
    EXPECT_EQ(a->FQVAuswahl.QueryText, QStringLiteral("Bitte waehlen"));
    EXPECT_TRUE(a->FQVAuswahl.DefaultInAuswahl);
    // The empty key is stored as *AC_NO_VALUE*, so the data read back differ from the data set in
    // that key, while the picture in braces stays in the line.
    EXPECT_EQ(a->QV_Data_Get(), daten({"*AC_NO_VALUE*" + QString(NV) + "{IMG}Bitte waehlen", kv("A", "Alpha")}));
    layout();
    EXPECT_EQ(a->FQueryButton->QV_Text_Get()->Text_Get(), QStringLiteral("Bitte waehlen"));
    EXPECT_EQ(a->FQueryButton->QV_Bild_Get()->Bild_Get(), QStringLiteral("IMG"));

    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    layout();
    // No value was set, so the no-value entry counts as the current one and its row is marked;
    // without such an entry the index would have no row to name.
    EXPECT_EQ(a->FListView->ItemIndex(), 0);
    EXPECT_EQ(rowKey(0), QStringLiteral("*AC_NO_VALUE*"));
}

TEST_F(AuswahlTest, EmptyValueWithoutNoValueEntryShowsTheQueryPrompt)
{
    a->QV_Data_Set(daten({kv("A", "Alpha")}));
    layout();
    // The button's value carries the picture in braces before the prompt; its text part, checked
    // next, leaves the picture out.
    EXPECT_EQ(a->FQueryButton->QV_Value_Get(), QStringLiteral("{IP_32_LIST}Auswahlliste anzeigen"));
    EXPECT_EQ(a->FQueryButton->QV_Text_Get()->Text_Get(), QStringLiteral("Auswahlliste anzeigen"));
}

TEST_F(AuswahlTest, ColumnsOfTheChosenEntryBecomeLinesOnTheButton)
{
    a->QV_Data_Set(daten({kv("A", "Alpha") + COL + "Zweite"}));
    a->QV_Value_Set(QStringLiteral("A"));
    layout();
    EXPECT_EQ(a->FQueryButton->QV_Text_Get()->Text_Get(), QStringLiteral("Alpha\nZweite"));
}

TEST_F(AuswahlTest, CompressedDataReadsLikeItsPlainText)
{
    const QString plain = daten({kv("A", "Alpha"), kv("B", "{BADGE:2}Beta")});
    // The packed form is the prefix followed by the Base64 text of the zlib stream.
    const QString packed = QStringLiteral("*QVCOMP*") + QString::fromLatin1(qvTest_Zlib(plain.toLatin1()).toBase64());
    a->QV_Data_Set(packed);
    // Reading returns the unpacked lines, and both flags below are worked out from them. The badge
    // in B's line is enough to make this a list with pictures.
    EXPECT_EQ(a->QV_Data_Get(), plain);
    EXPECT_TRUE(a->FQVData.HasKey);
    EXPECT_TRUE(a->FListeMitBild);

    // "AAAA" is valid Base64 but decodes to three zero bytes, which are no zlib stream. The prefix
    // therefore has to lead to an exception and not to the text being taken as an entry.
    EXPECT_THROW(a->QV_Data_Set(QStringLiteral("*QVCOMP*AAAA")), EQV_DecompressError);
}

TEST_F(AuswahlTest, CompressedDataAboveTheCapIsRefused)
{
    QU_SetDecompressLimit(1024);
    // Unpacked this is 64 * 1024 = 65536 bytes, 64 times the limit of 1024. A run of one letter
    // compresses very well, so the size after unpacking is what has to be watched.
    const QByteArray bomb(64 * 1024, 'x');
    const QString packed = QStringLiteral("*QVCOMP*") + QString::fromLatin1(qvTest_Zlib(bomb).toBase64());
    EXPECT_THROW(a->QV_Data_Set(packed), EQV_DecompressError);
    // The limit is not tied to the control and would outlast this test. EXPECT_THROW does not end
    // the test when it fails, so this line is reached then too.
    QU_SetDecompressLimit(0);
}

// --- update by key ---------------------------------------------------------------

TEST_F(AuswahlTest, UpdateByKeyRedrawsThatKeysRowAndAppendsNewKeys)
{
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta"), kv("C", "Gamma")}));
    layout();
    ASSERT_EQ(a->FListView->Anzahl(), 3);

    // Lines are matched by key: a known key keeps its place and takes the new text. The rows are
    // read without another layout pass, so the update has to reach the list's model directly.
    a->QV_Data_Update(daten({kv("C", "Gamma neu")}));
    EXPECT_EQ(rowText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(rowText(1), QStringLiteral("Beta"));
    EXPECT_EQ(rowText(2), QStringLiteral("Gamma neu"));

    // Known and new keys are mixed here. A is renewed in row 0 although it comes third, and D, E
    // and F are appended in the order given, which makes rows 3, 4 and 5.
    a->QV_Data_Update(daten({kv("D", "Delta"), kv("E", "Epsilon"), kv("A", "Alpha neu"), kv("F", "Phi")}));
    ASSERT_EQ(a->FListView->Anzahl(), 6);
    EXPECT_EQ(rowText(0), QStringLiteral("Alpha neu"));
    EXPECT_EQ(rowKey(3), QStringLiteral("D"));
    EXPECT_EQ(rowText(4), QStringLiteral("Epsilon"));
    EXPECT_EQ(rowText(5), QStringLiteral("Phi"));
    EXPECT_EQ(a->QV_Data_Get(), daten({kv("A", "Alpha neu"), kv("B", "Beta"), kv("C", "Gamma neu"),
                                       kv("D", "Delta"), kv("E", "Epsilon"), kv("F", "Phi")}));

    // The chosen entry updated: the button shows its new text.
    a->QV_AnzeigeArt_Set(QString());
    a->QV_Value_Set(QStringLiteral("B"));
    layout();
    // The value stays B and only its line changes, yet the next pass has to refresh the button's
    // text.
    a->QV_Data_Update(daten({kv("B", "Beta neu")}));
    layout();
    EXPECT_EQ(a->FQueryButton->QV_Text_Get()->Text_Get(), QStringLiteral("Beta neu"));
}

// --- display kinds and layout ------------------------------------------------------

TEST_F(AuswahlTest, DisplayKindWordsAndAutomaticSwitch)
{
    // The words are compared with their case: "liste" is not recognised and gives the query
    // button, as the empty word does.
    const std::pair<QString, TQVAuswahl_AnzeigeArt> words[] = {
        {"LISTE", TQVAuswahl_AnzeigeArt::Liste},
        {"AUTO", TQVAuswahl_AnzeigeArt::Automatic},
        {"liste", TQVAuswahl_AnzeigeArt::Query},
        {"", TQVAuswahl_AnzeigeArt::Query},
    };
    for (const auto &[w, art] : words) {
        a->QV_AnzeigeArt_Set(w);
        EXPECT_EQ(a->FQVAuswahl.AnzeigeArt, art) << w.toStdString();
    }

    // Automatic decides by the value: without one the list is on display, and once A is set the
    // button takes its place.
    a->QV_AnzeigeArt_Set(QStringLiteral("AUTO"));
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta")}));
    layout();
    EXPECT_EQ(a->FAnzeigeCtrl, a->FListView);
    EXPECT_EQ(a->FListView->Anzahl(), 2);
    EXPECT_EQ(a->FListView->objectName(), a->objectName() + QStringLiteral("_liste"));
    EXPECT_EQ(a->FSuchEingabe->objectName(), a->objectName() + QStringLiteral("_suche"));

    a->QV_Value_Set(QStringLiteral("A"));
    layout();
    EXPECT_EQ(a->FAnzeigeCtrl, a->FQueryButton);
    EXPECT_TRUE(a->FQueryButton->isVisible());
    EXPECT_FALSE(a->FListView->isVisible());
    EXPECT_EQ(a->FQueryButton->QV_Text_Get()->Text_Get(), QStringLiteral("Alpha"));
    // The expected name begins with the object name that SetUp gives the host, so a change there
    // must be made here as well.
    EXPECT_EQ(a->FQueryButton->objectName(), QStringLiteral("host_ausw_querybt"));
}

TEST_F(AuswahlTest, AShownControlFillsAndMarksItselfBeforeItPaints)
{
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta")}));
    a->QV_Value_Set(QStringLiteral("B"));
    // No layout() comes before this, so the pass has to come from the control itself while the
    // event loop runs. The list may not exist yet at the first check, hence the test of the
    // pointer.
    ASSERT_TRUE(QVTest_WaitFor([&] { return a->FListView && a->FListView->ItemIndex() == 1; }, 2000));
    EXPECT_EQ(a->FListView->Anzahl(), 2);
    EXPECT_TRUE(a->FListView->isVisible());
}

TEST_F(AuswahlTest, ListHeightIsTheSumOfMeasuredRowsCappedByThePassHeight)
{
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta"), kv("C", "Gamma")}));
    const float h = layout(300, 500);
    // Each row: its text height plus 8, rounded up to a whole unit.
    const QFontMetricsF fm(a->FListView->ZeilenFont(false));
    // With a text height of 16.4, for example, a row takes 24.4, rounded up to 25, and the three
    // rows 75 plus the frame. Rounding the sum instead of the single row would give 74.
    const float row = std::ceil(float(fm.height()) + 8);
    EXPECT_FLOAT_EQ(h, 3 * row + float(a->QV_Frame_Rand()));
    EXPECT_TRUE(a->FSuchEingabe->isHidden()) << "the list fits: no search box";

    // A row wrapping to two lines is measured as such.
    a->QV_Data_Update(daten({kv("B", QString(200, QLatin1Char('w')).replace(QStringLiteral("ww"), "w "))}));
    // The replacement turns 200 letters into 100 pairs of a letter and a blank, which can wrap.
    // The 1 taken off allows for rounding: at a text height of 16.4 one line gives 25 and two give
    // 41, a growth of 16 and not 16.4.
    EXPECT_GT(layout(300, 500), h + fm.height() - 1);

    // More rows than fit: capped, and the search box appears.
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << kv(QString::number(i), QStringLiteral("Zeile %1").arg(i));
    a->QV_Data_Set(daten(many));
    // The cap covers the search box too: list and box together fill exactly the 250 offered.
    EXPECT_FLOAT_EQ(layout(300, 250), 250);
    EXPECT_FALSE(a->FSuchEingabe->isHidden());

    // Without a height, the whole-window rule: at most 80 % of the window content.
    a->FQVAuswahl.MaxHoehe = true;
    // MaxHoehe was written straight into the field, so the control has to be told to measure
    // again.
    a->QV_NeedResize();
    // A height of -1 means that none is given. The limit is then 0.8 * 600 = 480, which 100 rows
    // exceed.
    EXPECT_FLOAT_EQ(a->QV_Resize(300, -1), 0.8f * 600);
}

TEST_F(AuswahlTest, SearchBoxShownWhenAlwaysWantedOrServerSearched)
{
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->QV_Data_Set(daten({kv("A", "Alpha")}));
    const float bare = layout();
    EXPECT_TRUE(a->FSuchEingabe->isHidden());

    // Like MaxHoehe a plain field, so QV_NeedResize has to follow before the next pass measures
    // anew.
    a->SucheImmerSichtbar = true;
    a->QV_NeedResize();
    const float mitSuche = layout();
    EXPECT_FALSE(a->FSuchEingabe->isHidden());
    // The row area keeps its height, as there is room enough; the search box adds exactly its own
    // preferred height.
    EXPECT_FLOAT_EQ(mitSuche, bare + float(a->FSuchEingabe->sizeHint().height()));
    EXPECT_TRUE(a->SucheSichtbar_Get());

    a->SucheImmerSichtbar = false;
    // Installing a search handler switches the box back on although it was turned off one line
    // before, because a server search needs a place to type.
    a->QV_OnSearchChanged_Set([](QObject *, const QString &) {});
    EXPECT_TRUE(a->SucheImmerSichtbar);
    EXPECT_TRUE(a->FSnap_AuswahlPopUp);
}

// --- filtering and search --------------------------------------------------------

TEST_F(AuswahlTest, LocalFilterKeepsRowsHoldingEveryWordInAnyCase)
{
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->SucheImmerSichtbar = true;
    a->QV_Data_Set(daten({kv("1", "Alpha Beta"), kv("2", "beta gamma alphabet"), kv("3", "Alpha"),
                          kv("4", "Gamma")}));
    layout();
    a->FSuchEingabe->setText(QStringLiteral("ALPHA beta"));
    // Read straight after setText: without a search handler the filter works at once and no timer
    // is involved.
    ASSERT_EQ(a->FListView->Anzahl(), 2);
    EXPECT_EQ(rowKey(0), QStringLiteral("1"));
    EXPECT_EQ(rowKey(1), QStringLiteral("2"));
    a->QV_Data_Update(daten({kv("4", "Gamma neu")}));
    layout();
    EXPECT_EQ(a->FListView->Anzahl(), 2) << "an update keeps the filter";
    a->QV_Data_Update(daten({kv("4", "Beta Alpha neu"), kv("1", "Alpha")}));
    ASSERT_EQ(a->FListView->Anzahl(), 2) << "rows come and go with their new text";
    EXPECT_EQ(rowKey(0), QStringLiteral("2"));
    EXPECT_EQ(rowKey(1), QStringLiteral("4"));

    a->FSuchEingabe->setText(QStringLiteral("  "));
    EXPECT_EQ(a->FListView->Anzahl(), 4) << "blanks alone filter nothing";
    a->FSuchEingabe->setText(QStringLiteral("zeta"));
    EXPECT_EQ(a->FListView->Anzahl(), 0);
    // The reset also clears the typed text, so box and list agree again.
    a->ResetFilter();
    EXPECT_EQ(a->FListView->Anzahl(), 4);
    EXPECT_TRUE(a->QV_SuchText_Get().isEmpty());
}

TEST_F(AuswahlTest, ServerSearchKeepsEveryRowAndAsksOnceAfterThePause)
{
    QElapsedTimer afterLastKey;
    qint64 firedAfter = -1;
    // With a handler set, typing no longer filters the rows. The handler notes how long after the
    // last key it was called.
    a->QV_OnSearchChanged_Set([&](QObject *, const QString &t) {
        ev.searches << t;
        firedAfter = afterLastKey.elapsed();
    });
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->QV_Data_Set(daten({kv("1", "Alpha"), kv("2", "Beta")}));
    layout();
    ASSERT_FALSE(a->FSuchEingabe->isHidden());

    a->FSuchEingabe->setText(QStringLiteral("x"));
    // setText alone sends no key event, so the release that a real keystroke brings is sent by
    // hand.
    key(a->FSuchEingabe, QEvent::KeyRelease, Qt::Key_X, QStringLiteral("x"));
    a->FSuchEingabe->setText(QStringLiteral("xy"));
    key(a->FSuchEingabe, QEvent::KeyRelease, Qt::Key_Y, QStringLiteral("y"));
    // Started just after the control began its own wait, so the time measured can come out
    // slightly short. The 5 ms taken off below cover this and the tolerance of Qt's timers.
    afterLastKey.start();
    // Read from the timer rather than the clock: a stalled CI machine may fire late.
    ASSERT_TRUE(a->SucheTimer()->isActive());
    EXPECT_EQ(a->SucheTimer()->interval(), CQVAuswahl::SucheWarteKurzMs) << "a key release shortens the wait";
    EXPECT_EQ(a->FListView->Anzahl(), 2) << "the server filters, not the list";
    EXPECT_TRUE(ev.searches.isEmpty());

    ASSERT_TRUE(QVTest_WaitFor([&] { return !ev.searches.isEmpty(); }, 5000));
    EXPECT_GE(firedAfter, CQVAuswahl::SucheWarteKurzMs - 5);
    // Runs the loop beyond the longer pause, so a wait left over from the first letter would show
    // up as a second report.
    QVTest_Pump(CQVAuswahl::SucheWarteMs + 200);
    EXPECT_EQ(ev.searches, QStringList{QStringLiteral("xy")});
}

TEST_F(AuswahlTest, ServerSearchWithoutKeyReleaseWaitsTheFullPause)
{
    a->QV_OnSearchChanged_Set([this](QObject *, const QString &t) { ev.searches << t; });
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->QV_Data_Set(daten({kv("1", "Alpha")}));
    layout();
    QElapsedTimer t;
    t.start();
    // Text that changes without a key release, as when it is pasted, leaves the wait at its full
    // length.
    a->FSuchEingabe->setText(QStringLiteral("q"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return !ev.searches.isEmpty(); }, 5000));
    // The clock starts before the text is set, so apart from timer tolerance it cannot show less
    // than the real wait.
    EXPECT_GE(t.elapsed(), CQVAuswahl::SucheWarteMs - 5);
    EXPECT_EQ(ev.searches, QStringList{QStringLiteral("q")});
}

TEST_F(AuswahlTest, ServerSearchSendsTheTextWithoutFramingCharacters)
{
    a->QV_OnSearchChanged_Set([this](QObject *, const QString &t) { ev.searches << t; });
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->QV_Data_Set(daten({kv("1", "Alpha")}));
    layout();
    // Pasted text may carry the characters that frame the protocol's fields.
    a->FSuchEingabe->setText(QStringLiteral("a") + QChar(1) + QStringLiteral("b") + QChar(2) + QChar(3) +
                             QStringLiteral("c"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return !ev.searches.isEmpty(); }, 5000));
    // The characters with the codes 1, 2 and 3 are dropped without a replacement, so the letters
    // close up to "abc".
    EXPECT_EQ(ev.searches, QStringList{QStringLiteral("abc")});
}

// --- keys ------------------------------------------------------------------------

TEST_F(AuswahlTest, ArrowsMarkWithoutChoosingAndReturnOrSpaceChoosesOnce)
{
    for (int confirm : {int(Qt::Key_Return), int(Qt::Key_Space)}) {
        SCOPED_TRACE(confirm);
        // Both rounds share one fixture, so the reports of the first have to go before the second.
        ev.values.clear();
        a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
        a->FQVAuswahl.AutoReset = true; // the list stays, so the keys can go on
        a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta"), kv("C", "Gamma")}));
        layout();
        a->FListView->setFocus();
        // Marking by the program gives a known start at row 0 and must not be reported as a
        // choice.
        a->FListView->LV_EintragMarkieren(0);

        tap(a->FListView, Qt::Key_Down);
        tap(a->FListView, Qt::Key_Down);
        // Posted events run before the comparison, so a report that marking had put in the queue
        // would be seen. Two steps down from row 0 lead to row 2, and one step up then leads to
        // row 1, which is B.
        QApplication::processEvents();
        EXPECT_EQ(a->FListView->ItemIndex(), 2);
        EXPECT_TRUE(ev.values.isEmpty());

        tap(a->FListView, Qt::Key_Up);
        QApplication::processEvents();
        EXPECT_EQ(a->FListView->ItemIndex(), 1);
        EXPECT_TRUE(ev.values.isEmpty());

        // The text a keyboard sends along is passed too, because an item view may treat a
        // printable key such as the blank as typed input.
        tap(a->FListView, confirm, confirm == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"));
        QApplication::processEvents();
        EXPECT_EQ(ev.values, QStringList{QStringLiteral("B")});
        EXPECT_EQ(a->FListView->ItemIndex(), 1);
    }
}

TEST_F(AuswahlTest, UpAtTheTopOrBelowAHeaderMovesIntoTheSearchBox)
{
    struct Case {
        QStringList lines;
        int start;
        int key;
    };
    // Four ways out of the list: Up from the first row, Up from row 1 where the header above
    // cannot be marked, Home from the first row, and F1 from a row that is not the first.
    const Case cases[] = {
        {{kv("A", "Alpha"), kv("B", "Beta")}, 0, Qt::Key_Up},
        {{"*AC_HEADER*Gruppe", kv("A", "Alpha")}, 1, Qt::Key_Up},
        {{kv("A", "Alpha"), kv("B", "Beta")}, 0, Qt::Key_Home},
        {{kv("A", "Alpha"), kv("B", "Beta")}, 1, Qt::Key_F1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
        // Two rows fit without trouble, so the search box would be hidden, and a hidden widget
        // cannot take the focus.
        a->SucheImmerSichtbar = true;
        a->QV_Data_Set(daten(c.lines));
        layout();
        a->FListView->setFocus();
        a->FListView->LV_EintragMarkieren(c.start);
        tap(a->FListView, c.key);
        ASSERT_TRUE(QVTest_WaitFor([&] { return a->FSuchEingabe->hasFocus(); }, 2000));
        // Leaving takes the marking away, so Return in the search box has no leftover row to refer
        // to.
        EXPECT_EQ(a->FListView->ItemIndex(), -1);
        EXPECT_TRUE(ev.values.isEmpty());
    }
}

TEST_F(AuswahlTest, DownInTheSearchBoxMovesIntoTheList)
{
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->SucheImmerSichtbar = true;
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta")}));
    layout();
    a->FSuchEingabe->setFocus();
    // A release without a press is enough, since the search box acts on the release. Entering the
    // list marks its first row without choosing it.
    key(a->FSuchEingabe, QEvent::KeyRelease, Qt::Key_Down);
    ASSERT_TRUE(QVTest_WaitFor([&] { return a->FListView->hasFocus(); }, 2000));
    EXPECT_EQ(a->FListView->ItemIndex(), 0);
    EXPECT_TRUE(ev.values.isEmpty());
}

// --- choosing --------------------------------------------------------------------

TEST_F(AuswahlTest, ChoicesStoreAndReportAsTheirKindSays)
{
    struct Case {
        QString chosen;
        bool autoReset;
        QString value;      // afterwards
        QStringList events; // reported
    };
    // The value is A before each choice. The no-value entry is stored and reported as empty text.
    // With automatic reset B is reported but A stays stored. Headers and the no-results line are
    // no choices, so nothing is stored or reported.
    const Case cases[] = {
        {"B", false, "B", {"B"}},
        {"*AC_NO_VALUE*", false, "", {""}},
        {"B", true, "A", {"B"}},
        {"*AC_HEADER*", false, "A", {}},
        {"*AC_NO_RESULTS*", false, "A", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        ev.values.clear();
        a->QV_Data_Set(daten({QString(NV) + "Keiner", kv("A", "Alpha"), kv("B", "Beta")}));
        a->QV_Value_Set(QStringLiteral("A"));
        a->QV_AutoReset_Set(c.autoReset);
        layout();
        // The key is handed in directly, since the data hold no header or no-results row that
        // could be clicked.
        a->Liste_OnItemSelected(a, c.chosen);
        EXPECT_EQ(a->QV_Value_Get(), c.value);
        EXPECT_EQ(ev.values, c.events);
    }
}

TEST_F(AuswahlTest, LeavingAServerSearchedListKeepsOnlyTheChosenEntry)
{
    for (bool inBox : {false, true}) {
        SCOPED_TRACE(inBox);
        // Set by hand to play the list inside a popup without opening one.
        a->FAuswInBox = inBox;
        a->QV_OnSearchChanged_Set([](QObject *, const QString &) {});
        a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
        const QString all = daten({kv("A", "Alpha"), kv("B", "Beta"), kv("C", "Gamma")});
        a->QV_Data_Set(all);
        layout();
        a->Liste_OnItemSelected(a, QStringLiteral("B"));
        a->QV_DoExit(a);
        // A server-searched list is cut down to the chosen line when it is left, as its other rows
        // were just search results. Inside the box the data stay whole.
        EXPECT_EQ(a->QV_Data_Get(), inBox ? all : daten({kv("B", "Beta")}));
        EXPECT_EQ(a->QV_Value_Get(), QStringLiteral("B"));
    }
}

TEST_F(AuswahlTest, ClickOnARowChoosesItAndAClickOnTheMarkedRowToo)
{
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->FQVAuswahl.AutoReset = true;
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta")}));
    layout();
    QApplication::processEvents();
    // Item views take mouse events on their viewport, and visualRect answers in the viewport's
    // coordinates, so the point fits without conversion.
    QWidget *vp = a->FListView->viewport();
    const QPoint p1 = a->FListView->visualRect(a->FListView->Model()->index(1)).center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Qt's convention: button names the one that changed, buttons those still held, so on the
        // release the second is empty.
        QMouseEvent e(t, p1, vp->mapToGlobal(p1), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    ASSERT_TRUE(QVTest_WaitFor([&] { return !ev.values.isEmpty(); }, 2000));
    // One more turn of the event loop, so that a second report of the same click would be caught.
    QApplication::processEvents();
    EXPECT_EQ(ev.values, QStringList{QStringLiteral("B")});

    // The program marks row 0; clicking it changes nothing in the list but is a choice.
    a->FListView->LV_EintragMarkieren(0);
    ev.values.clear();
    const QPoint p0 = a->FListView->visualRect(a->FListView->Model()->index(0)).center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, p0, vp->mapToGlobal(p0), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    QApplication::processEvents();
    EXPECT_EQ(ev.values, QStringList{QStringLiteral("A")});
}

// --- popup -----------------------------------------------------------------------

TEST_F(AuswahlTest, PopupIsAWindowOfItsOwnAndItsAnswerIsTheChoice)
{
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta")}));
    layout();
    a->QueryButtonClick();
    // The control hands out its box under a more general type; the window checks need the concrete
    // class.
    auto *box = dynamic_cast<CQVAuswahlPopup *>(a->QueryAuswahl());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isWindow());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    // The title is the default prompt without its picture.
    EXPECT_EQ(box->Titel(), QStringLiteral("Auswahlliste anzeigen"));
    ASSERT_NE(box->AuswahlListe(), nullptr);
    EXPECT_EQ(box->AuswahlListe()->QV_Data_Get(), a->QV_Data_Get());
    // This is the flag that keeps the box's data whole when its list is left.
    EXPECT_TRUE(box->AuswahlListe()->FAuswInBox);

    // The box's list answers its choice; the control takes it.
    box->AuswahlListe()->Liste_OnItemSelected(box->AuswahlListe(), QStringLiteral("B"));
    // The answer comes back through the event loop and not within the call, hence the wait.
    ASSERT_TRUE(QVTest_WaitFor([&] { return !ev.values.isEmpty(); }, 2000));
    EXPECT_EQ(ev.values, QStringList{QStringLiteral("B")});
    EXPECT_EQ(a->QV_Value_Get(), QStringLiteral("B"));
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(a->QueryAuswahl(), box) << "kept for the next opening";
    layout();
    EXPECT_EQ(a->FQueryButton->QV_Text_Get()->Text_Get(), QStringLiteral("Beta"));
}

TEST_F(AuswahlTest, PopupAnswersCancelAndReleaseChangeNothing)
{
    for (const QString &answer : {QStringLiteral("CANCEL"), QStringLiteral("!RELEASE!")}) {
        a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta")}));
        a->QV_Value_Set(QStringLiteral("A"));
        layout();
        a->QueryButtonClick();
        ASSERT_NE(a->QueryAuswahl(), nullptr);
        a->QueryAuswahl()->SetBoxAntwort(answer);
        // Nothing is expected to happen, so there is no condition to wait for. A fixed time gives
        // a wrong report the chance to arrive.
        QVTest_Pump(50);
        EXPECT_EQ(a->QV_Value_Get(), QStringLiteral("A"));
        EXPECT_EQ(a->QV_Data_Get(), daten({kv("A", "Alpha"), kv("B", "Beta")}));
        EXPECT_TRUE(ev.values.isEmpty());
    }
}

TEST_F(AuswahlTest, EscapeInThePopupCancels)
{
    a->QV_Data_Set(daten({kv("A", "Alpha")}));
    layout();
    a->QueryButtonClick();
    auto *box = dynamic_cast<CQVAuswahlPopup *>(a->QueryAuswahl());
    ASSERT_NE(box, nullptr);
    // The box is closed as a window and no key is sent. Closing has to count as a cancel, so no
    // value may be reported.
    box->close();
    QVTest_Pump(20);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(ev.values.isEmpty());
    a->QueryButtonClick();
    // The old pointer is used again, so this relies on the box being hidden by closing and not
    // deleted.
    EXPECT_TRUE(box->isVisible()) << "the kept box opens again";
}

TEST_F(AuswahlTest, UpdatesReachTheOpenPopupAndNewDataReleaseIt)
{
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta")}));
    layout();
    a->QueryButtonClick();
    CQVAuswahl *pl = a->QueryAuswahl()->AuswahlListe();
    // A QPointer turns null when its object is destroyed, which makes the release of the box
    // visible below. The plain pointer must not be used after that.
    QPointer<CQVAuswahl> popupList(pl);
    a->QV_Data_Update(daten({kv("B", "Beta neu")}));
    EXPECT_EQ(pl->QV_Data_Get(), daten({kv("A", "Alpha"), kv("B", "Beta neu")}));
    // The data string of the popup's list is current at once; its rows are read after the pending
    // events have run.
    QApplication::processEvents();
    EXPECT_EQ(pl->FListView->Model()->Zeile(1).Eintrag.Text, QStringLiteral("Beta neu"));

    // New data while the box waits: released first, freed once its answer arrived.
    a->QV_Data_Set(daten({kv("C", "Gamma")}));
    EXPECT_NE(a->QueryAuswahl(), nullptr);
    ASSERT_TRUE(QVTest_WaitFor([&] { return a->QueryAuswahl() == nullptr; }, 2000));
    EXPECT_TRUE(popupList.isNull());
    EXPECT_TRUE(ev.values.isEmpty());

    a->QueryButtonClick();
    ASSERT_NE(a->QueryAuswahl(), nullptr);
    // The new box has to be filled from the new data, with nothing left of A and B.
    EXPECT_EQ(a->QueryAuswahl()->AuswahlListe()->QV_Data_Get(), daten({kv("C", "Gamma")}));
}

TEST_F(AuswahlTest, DestroyingTheControlWithAnOpenPopupIsClean)
{
    a->QV_Data_Set(daten({kv("A", "Alpha")}));
    layout();
    a->QueryButtonClick();
    auto *box = dynamic_cast<QWidget *>(a->QueryAuswahl());
    // The box is a window of its own, so its end together with the control is watched separately.
    QPointer<QWidget> watch(box);
    ASSERT_TRUE(watch);
    // A deleted QWidget removes itself from its parent, so the host does not delete it a second
    // time in TearDown.
    delete a;
    a = nullptr;
    EXPECT_TRUE(watch.isNull());
    QVTest_Pump(50); // the posted "!RELEASE!" finds nothing
    EXPECT_TRUE(ev.values.isEmpty());
}

TEST_F(AuswahlTest, PopupOfAServerSearchedListKeepsItsSearchBetweenOpenings)
{
    // The name is needed because the popup's list reports its searches under a name built from it.
    a->setObjectName(QStringLiteral("Kunde"));
    QStringList names;
    a->QV_OnSearchChanged_Set([&](QObject *s, const QString &t) {
        ev.searches << t;
        names << s->objectName();
    });
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta")}));
    layout();
    a->QueryButtonClick();
    CQVAuswahl *pl = a->QueryAuswahl()->AuswahlListe();
    ASSERT_NE(pl, nullptr);
    // The search typed into the box reaches the server under the box's name for the control.
    pl->FSuchEingabe->setText(QStringLiteral("be"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return !ev.searches.isEmpty(); }, 5000));
    EXPECT_EQ(ev.searches, QStringList{QStringLiteral("be")});
    // Prefix and name together tell which control a search from a box belongs to; the control's
    // own name stays as it was.
    EXPECT_EQ(names, QStringList{QStringLiteral("AUSWBOX_Kunde")});
    EXPECT_EQ(a->objectName(), QStringLiteral("Kunde"));
    // Plays the server's reply: the data go to the list in the open box.
    a->QV_QueryData_Set(daten({kv("B", "Beta")}));
    EXPECT_EQ(pl->QV_Data_Get(), daten({kv("B", "Beta")}));
    a->QueryAuswahl()->SetBoxAntwort(QStringLiteral("B"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return !ev.values.isEmpty(); }, 2000));
    // After the answer the control keeps the search text and the result the box showed, so the
    // next opening can go on from there. Its own data now hold the found entry and no longer the
    // two first set.
    EXPECT_EQ(a->FSearchValue, QStringLiteral("be"));
    EXPECT_EQ(a->FSearchOrigData, daten({kv("B", "Beta")}));
    EXPECT_EQ(a->QV_Data_Get(), daten({kv("B", "Beta")}));
    EXPECT_EQ(a->QV_Value_Get(), QStringLiteral("B"));
}

// --- focus and scrolling -----------------------------------------------------------

TEST_F(AuswahlTest, FocusGoesToTheSearchBoxFirstOrToTheListsFirstEntry)
{
    struct Case {
        bool searchFirst;
        QStringList lines;
        bool toSearch;
        int marked;
    };
    // With the search box first no row is marked. Otherwise the first entry that can be chosen is
    // marked, which is row 1 when row 0 is a header.
    const Case cases[] = {
        {true, {kv("A", "Alpha"), kv("B", "Beta")}, true, -1},
        {false, {kv("A", "Alpha"), kv("B", "Beta")}, false, 0},
        {false, {"*AC_HEADER*Gruppe", kv("A", "Alpha")}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.marked);
        a->FSearchFirstFokus = c.searchFirst;
        a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
        a->SucheImmerSichtbar = true;
        a->QV_Data_Set(daten(c.lines));
        layout();
        // Takes the focus away from the control first, so that each round tests a real entry.
        host->setFocus();
        a->QV_Focus_Set();
        // The two widgets have different classes, so one is cast to give the conditional a common
        // type.
        QWidget *want = c.toSearch ? static_cast<QWidget *>(a->FSuchEingabe) : a->FListView;
        ASSERT_TRUE(QVTest_WaitFor([&] { return want->hasFocus(); }, 2000));
        EXPECT_EQ(a->QV_Focussed_Child(), want);
        EXPECT_EQ(a->FListView->ItemIndex(), c.marked);
        EXPECT_FALSE(a->FSuchEingabe->isReadOnly());
    }
    // Leaving makes the search box read-only and clears an unchosen marking.
    a->QV_DoExit(a);
    EXPECT_TRUE(a->FSuchEingabe->isReadOnly());
    EXPECT_EQ(a->FListView->ItemIndex(), -1);
    EXPECT_TRUE(ev.values.isEmpty());
}

TEST_F(AuswahlTest, ScrollBoundsFollowTheListAndGesturesStayWithIt)
{
    QStringList many;
    for (int i = 0; i < 60; ++i)
        many << kv(QString::number(i), QStringLiteral("Zeile %1").arg(i));
    a->QV_Data_Set(daten(many));
    layout(300, 200);
    // A side belongs to the set when nothing can be scrolled further that way. The button cannot
    // scroll at all, so all four are in it.
    const SQVScrollBounds all{tqvsb_top, tqvsb_left, tqvsb_bottom, tqvsb_right};
    EXPECT_EQ(a->GetScrollBounds(), all) << "the query button does not scroll";
    RQVGestureInfo pan;
    pan.GestureID = QVGesture_Pan;
    bool handled = false;
    a->QV_OnGesture(a, pan, handled);
    // Unhandled, so the gesture remains free for whatever surrounds the control.
    EXPECT_FALSE(handled);

    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    layout(300, 200);
    QApplication::processEvents();
    // At the top of 60 rows only the way down is open, so the bottom is missing from the set; at
    // the end of the list the top is missing instead. The extra parentheses keep the macro from
    // splitting the braces at their commas.
    EXPECT_EQ(a->GetScrollBounds(), (SQVScrollBounds{tqvsb_top, tqvsb_left, tqvsb_right}));
    QScrollBar *sb = a->FListView->verticalScrollBar();
    sb->setValue(sb->maximum());
    EXPECT_EQ(a->GetScrollBounds(), (SQVScrollBounds{tqvsb_left, tqvsb_bottom, tqvsb_right}));
    a->QV_OnGesture(a, pan, handled);
    // Still handled with the list at its end, so a pan there does not pass on to the surroundings.
    EXPECT_TRUE(handled);
}

// --- one report per choice ------------------------------------------------------

namespace {

// A press and a release with the pause of a real click between them, in which
// everything posted meanwhile runs.
void echterKlick(QWidget *vp, const QPoint &p, bool doppelt = false)
{
    // Builds one mouse event and lets the loop run for 40 ms afterwards. The left button counts as
    // held except on the release.
    const auto senden = [&](QEvent::Type t) {
        QMouseEvent e(t, p, vp->mapToGlobal(p), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
        QVTest_Pump(40);
    };
    senden(QEvent::MouseButtonPress);
    senden(QEvent::MouseButtonRelease);
    // Qt sends a double click as press, release, double click, release: the third event takes the
    // place of a second press.
    if (doppelt) {
        senden(QEvent::MouseButtonDblClick);
        senden(QEvent::MouseButtonRelease);
    }
}

} // namespace

TEST_F(AuswahlTest, ARealClickOrDoubleClickReportsItsRowOnce)
{
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta"), kv("C", "Gamma"), kv("D", "Delta")}));
    layout();
    QApplication::processEvents();
    QWidget *vp = a->FListView->viewport();
    const auto mitte = [&](int row) {
        return a->FListView->visualRect(a->FListView->Model()->index(row)).center();
    };
    echterKlick(vp, mitte(1));
    // Waits on after the click, so that a late second report of the same row would be in the list
    // too.
    QVTest_Pump(100);
    EXPECT_EQ(ev.values, QStringList{QStringLiteral("B")});

    ev.values.clear();
    // Four mouse events on row 3, and still one report of D is expected.
    echterKlick(vp, mitte(3), true);
    QVTest_Pump(100);
    EXPECT_EQ(ev.values, QStringList{QStringLiteral("D")});

    // The chosen row, clicked again, is chosen again: once.
    ev.values.clear();
    echterKlick(vp, mitte(3));
    QVTest_Pump(100);
    EXPECT_EQ(ev.values, QStringList{QStringLiteral("D")});
}

TEST_F(AuswahlTest, LettersTypedInTheListChooseNothing)
{
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    a->FQVAuswahl.AutoReset = true;
    a->QV_Data_Set(daten({kv("A", "Alpha"), kv("B", "Beta"), kv("C", "Gamma")}));
    layout();
    a->FListView->setFocus();
    a->FListView->LV_EintragMarkieren(0);
    // By default a Qt item view jumps to the entry that starts with a typed letter, here Gamma for
    // "g" and Beta for "b". The list must do no such thing, as a jump would move the marking.
    for (const char *c : {"g", "b", "G"}) {
        // Qt's letter keys are numbered in sequence: "g" becomes 'G', 6 after 'A', and so Key_A +
        // 6 = Key_G. "g" and "G" thus share a key code and differ in their text.
        tap(a->FListView, Qt::Key_A + (QChar::fromLatin1(*c).toUpper().unicode() - 'A'),
            QString::fromLatin1(c));
        QVTest_Pump(30);
    }
    EXPECT_TRUE(ev.values.isEmpty()) << ev.values.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(a->FListView->ItemIndex(), 0);
    // Return chooses the row still marked, which confirms that the letters left the marking on
    // Alpha.
    tap(a->FListView, Qt::Key_Return, QStringLiteral("\r"));
    QApplication::processEvents();
    EXPECT_EQ(ev.values, QStringList{QStringLiteral("A")});
}

TEST(AuswahlBild, ABadgeInARowKeepsItsOwnSizeAndNoTile)
{
    // The row shows its picture in a square of BildBreite.
    const int seite = TListView_Wrapper::BildBreite;
    // Brings a picture to the size at which a row shows it, so the measures below hold for what
    // the user sees. A null picture is handed back as it is, for the assertion to find.
    const auto gezeigt = [&](const QImage &img) {
        return img.isNull() ? img
                            : img.convertToFormat(QImage::Format_ARGB32)
                                  .scaled(seite, seite, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    CQVAuswahl_Model model(nullptr);
    const QImage nurBadge = gezeigt(model.Bild(QVAuswahl_EintragLesen(kv("K", "{BADGE:12}Text"))));
    ASSERT_FALSE(nurBadge.isNull());
    // The lower right corner must be fully transparent: a badge without a picture is drawn on no
    // background.
    EXPECT_EQ(qAlpha(nurBadge.pixel(seite - 1, seite - 1)), 0);

    // The badge on a picture is as high as the count's text, as on a button.
    const QImage mit = gezeigt(model.Bild(QVAuswahl_EintragLesen(kv("K", "{BADGE:12}{IW_TORLIK}Text"))));
    // The same picture without a badge, so that the pixels that differ are those the badge has
    // covered.
    const QImage ohne = gezeigt(model.Bild(QVAuswahl_EintragLesen(kv("L", "{IW_TORLIK}Text"))));
    ASSERT_EQ(mit.size(), ohne.size());
    // Lowest pixel row in which the two pictures differ. It stays -1 when they are equal, which
    // makes the height below 0 and fails the check.
    int unten = -1;
    for (int y = 0; y < mit.height(); ++y)
        for (int x = 0; x < mit.width(); ++x) {
            // The differences of the four channels are added up, and a sum of 60 or less is passed
            // over. Shades off by 20, 20, 10 and 5 make 55 and do not count, so faint traces of
            // the smoothing are left out.
            const QRgb p = mit.pixel(x, y), q = ohne.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q)) >
                60)
                unten = std::max(unten, y);
        }
    // Rows count from 0, so adding 1 gives the height from the top edge down to the badge's last
    // row, which has to be at least the height of the text.
    EXPECT_GE(unten + 1, int(QU_TextHoeheMin(QStringLiteral("9+"))));
}
