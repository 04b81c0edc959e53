/*
 * Checks the selection box in four roles: as a blocking call made by a worker, as an object built
 * directly on the test thread, as the popup of a CQVAuswahl control, and as the reply to a
 * server's AUSWAHL message. For worker and server calls the caller waits while the test thread
 * plays the user: it waits for the box, picks an entry or cancels, then compares the answer. The
 * fixture sets up a form and global hooks before a test and takes them down in a fixed order
 * afterwards.
 */
#include "QVBoxDriver.h"
#include "QVShellTest.h"

#include "QVAuswahlDaten.h"
#include "QVException.h"
#include "UQV.Boxes.Auswahl.h"
#include "UQV.Sprache.h"

#include <gtest/gtest.h>

namespace {

struct AuswahlBoxForm : ::testing::Test {
    std::unique_ptr<QVShellForm> f;

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        // The hook holds the fixture's this pointer, so it must not outlive the fixture;
        // QVMain_ClearHooks() in TearDown() ends it. Only the first of the two texts is kept.
        hooks.StatusGUI = [this](const QString &t, const QString &) { status << t; };
        QVMain_SetHooks(hooks);
        f = std::make_unique<QVShellForm>(false);
        f->form->show();
        f->form->activateWindow();
    }
    // The order matters: the popup factory is unset first, then the form goes while the hooks are
    // still in place, then the hooks are cleared. A box count of 0 after that shows that the test
    // left no box behind.
    void TearDown() override
    {
        QVAuswahl_PopupFactory_Set(nullptr);
        f.reset();
        QVMain_ClearHooks();
        EXPECT_EQ(QVBox_Anzahl(), 0);
    }
    QStringList status;
};

// Builds n entries with numbered keys and labels: n = 3 gives K0 to K2 with "Eintrag 0" to
// "Eintrag 2".
QString daten(int n)
{
    QStringList zeilen;
    for (int i = 0; i < n; ++i)
        zeilen << qvAuswahl_KV(QStringLiteral("K%1").arg(i), QStringLiteral("Eintrag %1").arg(i));
    return qvAuswahl_Daten(zeilen);
}

} // namespace

// What the user does in the box and what the worker gets.
TEST_F(AuswahlBoxForm, AnswersTable)
{
    // The entry with the empty key is picked as QVAuswahl_NoValue and reaches the caller as
    // "*AC_NO_VALUE*", so choosing it stays distinguishable from an empty answer.
    const QString liste = qvAuswahl_Daten(
        {qvAuswahl_KV("A", "Alpha"), qvAuswahl_KV("", "Ohne Wert"), qvAuswahl_KV("B", "Beta")});
    const struct {
        const char *was;
        // Acts on the shown box from the test thread, while antwort is what the blocked call must
        // then return. Button, F4 and Escape are three ways to the same "CANCEL".
        std::function<void(CQVAuswahlBox *)> tun;
        const char *antwort;
    } zeilen[] = {
        {"choose B", [](CQVAuswahlBox *b) { b->AuswahlListe()->Liste_OnItemSelected(nullptr, "B"); }, "B"},
        {"choose the entry without value",
         [](CQVAuswahlBox *b) { b->AuswahlListe()->Liste_OnItemSelected(nullptr, QVAuswahl_NoValue); },
         "*AC_NO_VALUE*"},
        {"cancel button", [](CQVAuswahlBox *) { QVBoxDriver::klicke("AuswahlBox_bt_CANCEL"); }, "CANCEL"},
        {"F4", [](CQVAuswahlBox *) { QVBoxDriver::taste(Qt::Key_F4); }, "CANCEL"},
        {"Escape", [](CQVAuswahlBox *) { QVBoxDriver::taste(Qt::Key_Escape, "\x1b"); }, "CANCEL"},
    };
    for (const auto &z : zeilen) {
        SCOPED_TRACE(z.was);
        // The call returns only once the box is answered, so QVBoxAufruf makes it elsewhere and
        // this thread stays free to operate the box.
        QVBoxAufruf a([&] { return QVBox_Auswahl("Wählen", liste, "", "", ""); });
        auto *b = dynamic_cast<CQVAuswahlBox *>(QVBoxDriver::warteAufBox());
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->AuswahlListe(), nullptr);
        z.tun(b);
        ASSERT_TRUE(a.warten());
        EXPECT_EQ(a.antwort, QString::fromUtf8(z.antwort));
        // The answer can arrive before the box is deleted. Without this wait the next round could
        // pick up the old box.
        ASSERT_TRUE(QVTest_WaitFor([] { return QVBox_Anzahl() == 0; }));
    }
}

// Title, cancel caption and the loading status of long lists.
TEST_F(AuswahlBoxForm, TitleCaptionAndLoadingStatus)
{
    const QString abbruch = QVSprache_Text(QStringLiteral("CANCEL"));
    const struct {
        QString titel, spezial;
        int eintraege;
        QString titelErwartet, captionErwartet;
        // The rows pin the limit: 499 entries load without a status text, 500 and 600 with one.
        // They also show that an empty title falls back to CHOOSE_OPT plus a colon, that character
        // 0x008A becomes a line break, and that CANCEL_TEXT replaces the caption but keeps "
        // (F4)".
        bool laden;
    } zeilen[] = {
        {"", "", 10, QVSprache_Text(QStringLiteral("CHOOSE_OPT")) + ":", abbruch + " (F4)", false},
        {QString("Zeile 1") + QChar(0x008A) + "Zeile 2", "CANCEL_TEXT=Zurück;", 499, "Zeile 1\nZeile 2",
         "Zurück (F4)", false},
        {"T", "", 500, "T", abbruch + " (F4)", true},
        {"T", "", 600, "T", abbruch + " (F4)", true},
    };
    for (const auto &z : zeilen) {
        SCOPED_TRACE(z.eintraege);
        // Without clearing, the text left by the 500 row would satisfy the check of the 600 row
        // even if no new status came.
        status.clear();
        QVBoxAufruf a([&] { return QVBox_Auswahl(z.titel, daten(z.eintraege), "", "", z.spezial); });
        auto *b = dynamic_cast<CQVAuswahlBox *>(QVBoxDriver::warteAufBox());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->TitelText()->QV_Text_Get()->Text_Get(), z.titelErwartet);
        EXPECT_EQ(b->AbbruchButton()->QV_Text_Get()->Text_Get(), z.captionErwartet);
        EXPECT_EQ(b->ShowStatus, z.laden);
        const QString laden =
            QVSprache_Text(QStringLiteral("LOADING"), QVSprache_Text(QStringLiteral("AUSWAHLLISTE")));
        EXPECT_EQ(status.contains(laden), z.laden) << status.join('|').toStdString();
        QVBoxDriver::taste(Qt::Key_F4);
        ASSERT_TRUE(a.warten());
    }
}

// Filtering the list never makes the box smaller.
TEST_F(AuswahlBoxForm, FilteringNeverShrinks)
{
    // No worker waits for this box, so the test shows and deletes it itself.
    CQVAuswahlBox box("T", daten(8), "", "", "");
    box.ShowBox();
    const float vorher = box.Rahmen()->QV_Bounds().height();
    // Of the labels "Eintrag 0" to "Eintrag 7" only the last contains this text, so a height taken
    // from the matching entries alone would now be smaller than before.
    box.AuswahlListe()->QV_SuchText_Set(QStringLiteral("Eintrag 7"));
    box.AuswahlListe()->QV_ApplyChanges();
    box.ForceResize_Set(true);
    box.QV_Resize(-1, -1);
    EXPECT_GE(box.Rahmen()->QV_Bounds().height(), vorher);
    box.DeleteBox();
}

// A server-searched control receives the box's searches under "AUSWBOX_" + its
// name and keeps its own name afterwards, also when the report raises.
TEST_F(AuswahlBoxForm, SearchForwardedUnderPrefix)
{
    auto *ctrl = new CQVAuswahl(f->form.get());
    ctrl->SetName(QStringLiteral("Kunde"));
    QStringList gemeldet;
    bool werfen = false;
    // Records the name the control bears at the moment of the call, and does so before throwing.
    // Both searches therefore appear in gemeldet, and the later objectName() check shows that the
    // prefix is also removed when an exception passes through.
    ctrl->QV_OnSearchChanged_Set([&](QObject *s, const QString &v) {
        gemeldet << s->objectName() + "=" + v;
        if (werfen)
            throw EQV_Exception("kaputt");
    });
    CQVAuswahlBox box("T", daten(3), "", "", "");
    // FSnap_AuswahlPopUp is not set on this control, so the box knows it for searches through
    // AuswSnap() but is not placed at it: SnapCtrl() stays null and the title row is visible.
    box.SetSnapToCtrl(ctrl);
    EXPECT_EQ(box.AuswSnap(), ctrl);
    EXPECT_EQ(box.SnapCtrl(), nullptr);
    box.ShowBox();
    EXPECT_FALSE(box.TitelZeile()->isHidden());
    box.AuswahlListe()->QV_SearchChanged_Melden(QStringLiteral("ab"));
    werfen = true;
    EXPECT_ANY_THROW(box.AuswahlListe()->QV_SearchChanged_Melden(QStringLiteral("abc")));
    EXPECT_EQ(gemeldet, (QStringList{"AUSWBOX_Kunde=ab", "AUSWBOX_Kunde=abc"}));
    EXPECT_EQ(ctrl->objectName(), QStringLiteral("Kunde"));
    box.DeleteBox();
}

// A selection control's query popup is a selection box attached to the control.
TEST_F(AuswahlBoxForm, QueryPopupSnappedToItsControl)
{
    QVBox_AuswahlPopupAnbinden();
    auto *ctrl = new CQVAuswahl(f->form.get());
    ctrl->SetName(QStringLiteral("Land"));
    // The lower edge lies at 150 + 30 = 180, which is the y expected for the box; x and width are
    // taken over from the control.
    ctrl->QV_SetBounds(QRectF(100, 150, 420, 30));
    ctrl->FSnap_AuswahlPopUp = true;
    ctrl->QV_Data_Set(daten(5));
    ctrl->show();
    ctrl->QueryButtonClick();
    auto *b = dynamic_cast<CQVAuswahlBox *>(QVBoxDriver::warteAufBox());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SnapCtrl(), ctrl);
    const QRectF r = b->Rahmen()->QV_Bounds();
    EXPECT_NEAR(r.x(), 100, 1);
    EXPECT_NEAR(r.y(), 180, 1);
    EXPECT_NEAR(r.width(), 420, 1);
    b->AuswahlListe()->Liste_OnItemSelected(nullptr, "K3");
    // The chosen key reaches the control through the event loop, so it is waited for instead of
    // read at once.
    EXPECT_TRUE(QVTest_WaitFor([&] { return ctrl->QV_Value_Get() == QLatin1String("K3"); }));
    EXPECT_EQ(_QVBox_GetActive(), nullptr);
    // Opened again, the same box answers again.
    ctrl->QueryButtonClick();
    b = dynamic_cast<CQVAuswahlBox *>(QVBoxDriver::warteAufBox());
    ASSERT_NE(b, nullptr);
    QVBoxDriver::taste(Qt::Key_F4);
    EXPECT_TRUE(QVTest_WaitFor([&] { return _QVBox_GetActive() == nullptr; }));
    // Cancelling the second popup must leave the value from the first choice untouched.
    EXPECT_EQ(ctrl->QV_Value_Get(), QStringLiteral("K3"));
    delete ctrl;
}

// AUSWAHL from the server.
TEST_F(AuswahlBoxForm, AuswahlFromTheServer)
{
    QVShellSitzung s;
    f->oc = std::make_unique<CQVObjCtrl>();
    QVBox_Startup();
    const QString liste = qvAuswahl_Daten({qvAuswahl_KV("A", "Alpha"), qvAuswahl_KV("", "Leer")});
    // The script runs in this order: the client's message comes first, then each AUSWAHL must be
    // answered before the next one counts. The boxes below have to be answered in the same order.
    s.srv.Expect(qvTest_Msg(qvTest_F("OC") + qvTest_F("X")));
    s.srv.Send(qvTest_FunkMsg("AUSWAHL", {"T", liste, "", "", ""})).Expect(qvTest_FunkAntwortMsg("AUSWAHL", "A"));
    s.srv.Send(qvTest_FunkMsg("AUSWAHL", {"T", liste, "", "", ""}))
        .Expect(qvTest_FunkAntwortMsg("AUSWAHL", "*AC_NO_VALUE*"));
    s.srv.Send(qvTest_FunkMsg("AUSWAHL", {"T", liste, "", "", ""}))
        .Expect(qvTest_FunkAntwortMsg("AUSWAHL", "CANCEL"));
    // Two parameters instead of five give "!FEHLER!" without a box, which is why four requests
    // need only three choices in the loop.
    s.srv.Send(qvTest_FunkMsg("AUSWAHL", {"T", liste})).Expect(qvTest_FunkAntwortMsg("AUSWAHL", "!FEHLER!"));
    s.srv.Send(qvTest_Msg(qvTest_F("Ign")));
    ASSERT_TRUE(s.verbinden());
    // Written by the task and read here, hence atomic; -1 means that Direkt() has not returned
    // yet.
    std::atomic<int> ok{-1};
    QVTask_NeuerTask(
        QStringLiteral("test|OC"),
        [&] {
            ok = CTCP_morvat_SendeVorgang::Direkt(*s.c, qvTest_F("OC") + qvTest_F("X"),
                                                  CTCP_morvat_Send_Typ::tstOCDaten);
        },
        nullptr, true, 0);
    // The empty string stands for cancelling with F4; the other two values are passed on as the
    // selected key.
    for (const QString &wahl : {QStringLiteral("A"), QVAuswahl_NoValue, QString()}) {
        SCOPED_TRACE(wahl.toStdString());
        auto *b = dynamic_cast<CQVAuswahlBox *>(QVBoxDriver::warteAufBox(10000));
        ASSERT_NE(b, nullptr) << s.srv.Errors().join(';').toStdString();
        if (wahl.isEmpty())
            QVBoxDriver::taste(Qt::Key_F4);
        else
            b->AuswahlListe()->Liste_OnItemSelected(nullptr, wahl);
        // A freed box's address may come back for the next one: wait until it is gone.
        ASSERT_TRUE(QVTest_WaitFor([pb = QPointer<CQVBox>(b)] { return pb.isNull(); }));
    }
    ASSERT_TRUE(QVTest_WaitFor([&] { return ok.load() >= 0; }, 10000))
        << s.srv.Errors().join(';').toStdString();
    EXPECT_TRUE(s.srv.WaitDone(1000));
    EXPECT_EQ(s.srv.Errors(), QStringList());
}
