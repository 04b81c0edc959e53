/*
 * Opens the input box, acts on it as a user would and checks the answer that comes back. In the
 * table and viewer tests QVBoxAufruf runs the blocking QVBox_Eingabe call while the test fetches
 * the open box from QVBoxDriver, works on it and reads antwort once warten() succeeds. Width and
 * failure checks also build a CQVEingabeBox directly, with no caller waiting. The last test lets a
 * scripted server ask for the boxes during a send.
 */
#include "QVBoxDriver.h"
#include "QVShellTest.h"

#include "UQV.Boxes.Eingabe.h"
#include "UQV.Sprache.h"

#include <gtest/gtest.h>

namespace {

struct EingabeBoxForm : ::testing::Test {
    std::unique_ptr<QVShellForm> f;

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        // The hooks are set before the form is made and cleared after it is gone, so the form
        // never lives without them.
        QVMain_SetHooks(hooks);
        f = std::make_unique<QVShellForm>(false);
        // Leaves room for the widest box checked here, 1200.
        f->form->resize(1400, 800);
        f->form->show();
        f->form->activateWindow();
    }
    void TearDown() override
    {
        f.reset();
        QVMain_ClearHooks();
        EXPECT_EQ(QVBox_Anzahl(), 0);
    }
};

// Needs a box with an input: with the format HTMLVIEWER EingabeInput() is null.
QWidget *eingabeFeld(CQVEingabeBox *b)
{
    return b->EingabeInput()->FInputObj;
}

} // namespace

// What the user does in the box and what the worker gets.
TEST_F(EingabeBoxForm, AnswersTable)
{
    // Each row passes format and vorgabe to the call, lets tun act on the open box and compares
    // the result with antwort. An empty input answers "<leer>"; a cancel answers "CANCEL" although
    // "abc" is still in the input.
    const struct {
        const char *was;
        const char *format, *vorgabe;
        std::function<void(CQVEingabeBox *)> tun;
        const char *antwort;
    } zeilen[] = {
        {"OK on an empty input", "", "", [](CQVEingabeBox *) { QVBoxDriver::klicke("EingabeBox_bt_OK"); },
         "<leer>"},
        {"OK on the given value", "", "vor", [](CQVEingabeBox *) { QVBoxDriver::klicke("EingabeBox_bt_OK"); },
         "vor"},
        {"typed letters reach the input", "", "",
         [](CQVEingabeBox *b) {
             QTest::keyClicks(eingabeFeld(b), "xy");
             QVBoxDriver::klicke("EingabeBox_bt_OK");
         },
         "xy"},
        {"Enter in a single-line input", "", "abc",
         [](CQVEingabeBox *b) { QTest::keyClick(eingabeFeld(b), Qt::Key_Return); }, "abc"},
        {"cancel button", "", "abc", [](CQVEingabeBox *) { QVBoxDriver::klicke("EingabeBox_bt_CANCEL"); },
         "CANCEL"},
        {"Escape", "", "abc", [](CQVEingabeBox *b) { QTest::keyClick(eingabeFeld(b), Qt::Key_Escape); },
         "CANCEL"},
    };
    for (const auto &z : zeilen) {
        SCOPED_TRACE(z.was);
        QVBoxAufruf a([&] { return QVBox_Eingabe("Eingabe", "Bitte eingeben:", z.format, z.vorgabe, ""); });
        auto *b = dynamic_cast<CQVEingabeBox *>(QVBoxDriver::warteAufBox());
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->EingabeInput(), nullptr);
        z.tun(b);
        ASSERT_TRUE(a.warten());
        EXPECT_EQ(a.antwort, QString::fromUtf8(z.antwort));
        // The answer can arrive before the box is gone; without this wait the next row could pick
        // up the old box.
        ASSERT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 0; }));
    }
}

// HTML formats may be 1200 wide; the viewer has no input and prints instead of answering.
TEST_F(EingabeBoxForm, HtmlViewerAndWidth)
{
    {
        CQVEingabeBox box("T", "Text", "", "", "");
        box.ShowBox();
        EXPECT_EQ(box.MaxBreite(), 650);
        // Even a text as short as this gets the full 650, with 1 allowed for rounding.
        EXPECT_NEAR(box.Rahmen()->QV_Bounds().width(), 650, 1);
        box.DeleteBox();
    }
    QVBoxAufruf a([] { return QVBox_Eingabe("T", "<p>Bericht</p>", "HTMLVIEWER", "", ""); });
    auto *b = dynamic_cast<CQVEingabeBox *>(QVBoxDriver::warteAufBox());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->EingabeInput(), nullptr);
    EXPECT_EQ(b->MaxBreite(), 1200);
    EXPECT_NEAR(b->Rahmen()->QV_Bounds().width(), 1200, 1);
    EXPECT_EQ(b->Button(1)->QV_Text_Get()->Text_Get(), QStringLiteral("Drucken"));
    ASSERT_TRUE(QVBoxDriver::klicke("EingabeBox_bt_OK"));
    // Gives an answer sent by mistake time to arrive before fertig is read.
    QVTest_Pump(100);
    EXPECT_FALSE(a.fertig.load());
    ASSERT_TRUE(QVBoxDriver::taste(Qt::Key_Escape, "\x1b"));
    ASSERT_TRUE(a.warten());
    EXPECT_EQ(a.antwort, QStringLiteral("CANCEL"));
}

// The HTML editor that cannot give its HTML keeps the box open with the reason.
TEST_F(EingabeBoxForm, HtmlEditorFailureKeepsTheBoxOpen)
{
    CQVEingabeBox box("T", "", "HTML", "", "");
    box.ShowBox();
    ASSERT_TRUE(_QVBox_SetActive(&box, &box));
    EXPECT_EQ(box.MaxBreite(), 1200);
    // No editor can be made here: the HTML cannot be read.
    ASSERT_FALSE(box.EingabeInput()->FBrowser);
    box.OkAktion();
    EXPECT_FALSE(box.HatAntwort());
    EXPECT_FALSE(box.Fehler().isEmpty());
    EXPECT_TRUE(box.isVisible());
    // OK left the box open, so the test ends it itself; TearDown expects no box to remain.
    box.SetBoxAntwort(QStringLiteral("CANCEL"));
    box.DeleteBox();
}

// EINGABE from the server.
TEST_F(EingabeBoxForm, EingabeFromTheServer)
{
    QVShellSitzung s;
    f->oc = std::make_unique<CQVObjCtrl>();
    QVBox_Startup();
    s.srv.Expect(qvTest_Msg(qvTest_F("OC") + qvTest_F("X")));
    s.srv.Send(qvTest_FunkMsg("EINGABE", {"T", "Bitte", "", "vor", ""}))
        .Expect(qvTest_FunkAntwortMsg("EINGABE", "vor"));
    s.srv.Send(qvTest_FunkMsg("EINGABE", {"T", "", "", "", ""})).Expect(qvTest_FunkAntwortMsg("EINGABE", "<leer>"));
    // Two entries instead of five: the answer is "!FEHLER!" and no box opens, so the loop below
    // handles two boxes for three requests.
    s.srv.Send(qvTest_FunkMsg("EINGABE", {"T", "x"})).Expect(qvTest_FunkAntwortMsg("EINGABE", "!FEHLER!"));
    s.srv.Send(qvTest_Msg(qvTest_F("Ign")));
    ASSERT_TRUE(s.verbinden());
    std::atomic<int> ok{-1};
    // The send lasts until the boxes are answered, and this thread has to answer them, so it runs
    // in a task.
    QVTask_NeuerTask(
        QStringLiteral("test|OC"),
        [&] {
            ok = CTCP_morvat_SendeVorgang::Direkt(*s.c, qvTest_F("OC") + qvTest_F("X"),
                                                  CTCP_morvat_Send_Typ::tstOCDaten);
        },
        nullptr, true, 0);
    for (int i = 0; i < 2; ++i) {
        auto *b = dynamic_cast<CQVEingabeBox *>(QVBoxDriver::warteAufBox(10000));
        ASSERT_NE(b, nullptr) << s.srv.Errors().join(';').toStdString();
        if (i == 0)
            QTest::keyClick(eingabeFeld(b), Qt::Key_Return);
        else
            QVBoxDriver::klicke("EingabeBox_bt_OK");
        // Waits for this very box, not for a count of 0, because the server's next request may
        // already have opened another.
        ASSERT_TRUE(QVTest_WaitFor([pb = QPointer<CQVBox>(b)] { return pb.isNull(); }));
    }
    // ok stays -1 while the send runs; its result replaces that.
    ASSERT_TRUE(QVTest_WaitFor([&] { return ok.load() >= 0; }, 10000))
        << s.srv.Errors().join(';').toStdString();
    EXPECT_TRUE(s.srv.WaitDone(1000));
    EXPECT_EQ(s.srv.Errors(), QStringList());
}
