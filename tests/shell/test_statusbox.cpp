/*
 * Drives the status, message and welcome boxes over a bare shell form and checks which buttons
 * they show, where the keyboard focus goes and which keys get through. Each test begins with a
 * visible form whose line edit holds the focus, so a box taking the focus and giving it back shows
 * on that edit. Status texts set globally come back through a hook into a list, which lets a test
 * see that a click cleared the status.
 */
#include "QVBoxDriver.h"
#include "QVShellTest.h"

#include "UQV.Boxes.Message.h"
#include "UQV.Boxes.Status.h"
#include "UQV.Boxes.Welcome.h"
#include "UQV.Sprache.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace {

struct StatusBoxForm : ::testing::Test {
    std::unique_ptr<QVShellForm> f;
    QLineEdit *edit = nullptr;
    // Texts from the StatusGUI hook in order of arrival; an empty entry is a cleared status.
    QStringList status;

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        // The hook captures this fixture, so it must be cleared before the fixture dies; TearDown
        // does that.
        hooks.StatusGUI = [this](const QString &t, const QString &) { status << t; };
        QVMain_SetHooks(hooks);
        f = std::make_unique<QVShellForm>(false);
        // The form owns the edit as its Qt parent: once TearDown resets f, this pointer is dead.
        edit = new QLineEdit(f->form.get());
        edit->setGeometry(20, 100, 200, 30);
        f->form->show();
        f->form->activateWindow();
        edit->setFocus();
        // Focus arrives through the event loop, and the tests rely on the edit holding it before a
        // box opens.
        QVTest_WaitFor([&] { return edit->hasFocus(); }, 1000);
    }
    void TearDown() override
    {
        f.reset();
        QVMain_ClearHooks();
        // The boxes are locals of the test bodies and already destroyed here, so the count must be
        // back at zero.
        EXPECT_EQ(QVBox_Anzahl(), 0);
    }
};

// Records the keys that reach a widget.
struct TastenZeuge : QObject {
    QList<int> tasten;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            tasten << static_cast<QKeyEvent *>(e)->key();
        // False passes the event on, so watching a widget does not change what it does.
        return false;
    }
};

} // namespace

// With an action the button shows its text and runs it once, clearing the status;
// without one there is no button and no footer.
TEST_F(StatusBoxForm, ActionButton)
{
    CQVStatusBox box;
    int laeufe = 0;
    // The action goes only into the global status, where the button's click finds it. The hook
    // merely records, so the box has to be given the same texts separately.
    QVMain_SetStatus(QStringLiteral("Lade Daten"), QStringLiteral("Abbrechen"), [&] { ++laeufe; });
    box.SetStatus(QStringLiteral("Lade Daten"), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(QVBox_StatusSichtbar());
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.Indicator()->isAnimating());
    EXPECT_EQ(box.TitelText()->QV_Text_Get()->Text_Get(), QStringLiteral("Lade Daten"));
    EXPECT_EQ(box.TitelText()->QV_Text_Get()->Groesse_Get(), QStringLiteral("0.95"));
    ASSERT_FALSE(box.AbbruchButton()->isHidden());
    EXPECT_EQ(box.AbbruchButton()->QV_Text_Get()->Text_Get(), QStringLiteral("Abbrechen"));
    EXPECT_FALSE(box.Footer()->isHidden());
    EXPECT_FALSE(edit->hasFocus());
    QTest::mouseClick(box.AbbruchButton(), Qt::LeftButton, {}, box.AbbruchButton()->rect().center());
    EXPECT_EQ(laeufe, 1);
    EXPECT_TRUE(QVMain_GetStatus().text.isEmpty());
    EXPECT_EQ(status.last(), QString());

    // An empty button text removes button and footer while the box stays; only an empty status
    // text hides the box.
    box.SetStatus(QStringLiteral("Bitte warten"), QString());
    EXPECT_TRUE(box.AbbruchButton()->isHidden());
    EXPECT_TRUE(box.Footer()->isHidden());
    box.SetStatus(QString(), QString());
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(QVBox_StatusSichtbar());
    EXPECT_FALSE(box.Indicator()->isAnimating());
    EXPECT_TRUE(QVTest_WaitFor([&] { return edit->hasFocus(); }));
}

// A status cleared while a message box is active leaves the focus with the box;
// the input gets it back when the box is gone.
TEST_F(StatusBoxForm, FocusStaysWithTheActiveBox)
{
    CQVMessageBox meldung("T", "x", "OK", 0, QString());
    meldung.ShowBox();
    ASSERT_TRUE(_QVBox_SetActive(&meldung, &meldung));
    EXPECT_EQ(QVBox_MerkFokus(), edit);
    CQVStatusBox box;
    box.SetStatus(QStringLiteral("Lade"), QString());
    box.SetStatus(QString(), QString());
    // Gives a wrongly queued focus return time to happen; without the pause the next check could
    // pass too early.
    QVTest_Pump(50);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(QVBox_MerkFokus(), edit);
    meldung.DeleteBox();
    EXPECT_TRUE(QVTest_WaitFor([&] { return edit->hasFocus(); }));
    // The remembered widget is used up by the return, so a later box starts with none.
    EXPECT_EQ(QVBox_MerkFokus(), nullptr);
}

// The welcome box greets with the program name, runs the bound click without
// answering and lets keys pass; a message box swallows them.
TEST_F(StatusBoxForm, WelcomeBox)
{
    CQVBox_Welcome box(QStringLiteral("quelvix"), QStringLiteral("Bitte anmelden"),
                       QStringLiteral("Zur Anmeldung"));
    EXPECT_EQ(box.TitelText()->QV_Text_Get()->Text_Get(),
              QVSprache_Text(QStringLiteral("WELCOME_TO"), QStringLiteral("quelvix")));
    int klicks = 0;
    box.OnButtonClick_Set([&](CQVButton *) { ++klicks; });
    box.ShowBox();
    EXPECT_EQ(box.Button()->QV_Text_Get()->Text_Get(), QStringLiteral("Zur Anmeldung"));
    QTest::mouseClick(box.Button(), Qt::LeftButton, {}, box.Button()->rect().center());
    EXPECT_EQ(klicks, 1);
    EXPECT_FALSE(box.HatAntwort());

    TastenZeuge zeuge;
    box.Button()->installEventFilter(&zeuge);
    QTest::keyClick(box.Button(), Qt::Key_Escape);
    EXPECT_EQ(zeuge.tasten, QList<int>{Qt::Key_Escape});
    box.DeleteBox();

    CQVMessageBox meldung("T", "x", "YESNO", 0, QString());
    meldung.ShowBox();
    auto *ja = meldung.findChild<CQVButton *>(QStringLiteral("MessageBox_bt_YES"));
    ASSERT_NE(ja, nullptr);
    TastenZeuge zeuge2;
    ja->installEventFilter(&zeuge2);
    QTest::keyClick(ja, Qt::Key_Escape);
    // Qt runs the newest filter on an object first, so an empty list means the key was stopped
    // before it reached the button.
    EXPECT_TRUE(zeuge2.tasten.isEmpty());
    meldung.DeleteBox();
}
