/*
 * Drives the HTML control through a live web engine page, as a viewer that must not run the page's
 * scripts and as an editor whose content is read back. Small helpers open a control in a shown
 * window, evaluate script, wait for a load, listen on loopback and divert printing to a PDF file.
 * The engine answers through the event loop, so a check on the page comes after a bounded wait.
 * Window height, keyboard, overlays, printer choice, editor page and factories are set
 * process-wide; a test that changes one resets it at its end.
 */
#include "QVException.h"
#include "QVTestWait.h"
#include "UQV.Controls.Content.Browser.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Text.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Crypt.Base64.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Page loads start a renderer process: generous bounds for a loaded machine.
constexpr int LOAD_MS = 30000;

// The callback shares ownership of the answer, since it may still arrive after the wait has run
// out and this function has returned. The optional tells "no answer yet" from an answer that is
// itself an invalid QVariant, such as undefined. After a timeout the caller gets an invalid
// QVariant, which reads as 0 or an empty string, but the expectation has failed the test by then.
QVariant appWorldEval(CQVContentBrowser *ctrl, const QString &script)
{
    // The application's own script world runs even where the page's scripts are off.
    auto answer = std::make_shared<std::optional<QVariant>>();
    ctrl->Browser()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                           [answer](const QVariant &v) { *answer = v; });
    EXPECT_TRUE(QVTest_WaitFor([&] { return answer->has_value(); }, LOAD_MS)) << script.toStdString();
    return answer->value_or(QVariant());
}

// Waits for the content to be shown; refused navigations end as failed loads meanwhile.
bool waitLoaded(CQVContentBrowser *ctrl)
{
    // Latches the first success: a failed load followed by a good one gives true, and a later
    // failure does not take it back. Call this straight after setting the content, because a load
    // that ended before the connection is made goes unnoticed and costs the whole LOAD_MS.
    bool ok = false;
    const QMetaObject::Connection c = QObject::connect(
        ctrl->Browser()->page(), &QWebEnginePage::loadFinished, ctrl, [&](bool success) { ok = ok || success; });
    QVTest_WaitFor([&] { return ok; }, LOAD_MS);
    // The slot writes to a local variable by reference, so it must be gone before the function
    // returns; otherwise a later load of the same page would write to a dead stack frame.
    QObject::disconnect(c);
    return ok;
}

// The window is owned here, while ctrl is a plain pointer to the control made inside it; it must
// not be used once the Fenster is gone.
struct Fenster {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    CQVContentBrowser *ctrl = nullptr;

    explicit Fenster(const QString &art)
    {
        window->resize(800, 600);
        ctrl = new CQVContentBrowser(window.get(), art);
        // The bounds end at y 560 in a window 600 high. The focus test puts its second widget into
        // the strip below, at y 580.
        ctrl->QV_SetBounds(QRectF(0, 0, 780, 560));
        window->show();
    }
};

// A listener on loopback that counts whoever connects.
struct Horcher {
    QTcpServer server;
    int connections = 0;

    Horcher()
    {
        // No port is given, so the system picks a free one and url() reads it back. Test runs side
        // by side therefore do not collide.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied until
            // it gives null. Each socket is closed without an answer, as only the number matters.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                ++connections;
                s->close();
            }
        });
    }
    // The path must begin with a slash, because it is put directly behind the port number.
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::number(server.serverPort()) + path;
    }
};

// Prints into a PDF file instead of asking the user for a printer.
struct PdfDrucker {
    QTemporaryDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    QString pdf = dir.filePath(QStringLiteral("seite.pdf"));

    PdfDrucker()
    {
        // The chooser keeps a pointer to this object, so the object has to outlive every print
        // that uses it. The tests declare it before their window, which is thus destroyed first.
        QVContentBrowser_DruckerWahl_Set([this](QWidget *) {
            auto printer = std::make_unique<QPrinter>();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            return printer;
        });
    }
    // Takes the chooser off again; left in place, it would reach into a destroyed object at the
    // next print.
    ~PdfDrucker() { QVContentBrowser_DruckerWahl_Set(nullptr); }

    // Starts a print and answers how it ended; none when it did not end.
    std::optional<bool> drucken(CQVContentBrowser *ctrl, const std::function<void()> &start)
    {
        // Three outcomes are kept apart: true and false are what the control reported, empty means
        // that no report came within LOAD_MS.
        std::optional<bool> ende;
        // Connected before the start, so that an end reported from within start() itself is not
        // missed.
        const QMetaObject::Connection c =
            QObject::connect(ctrl, &CQVContentBrowser::druckEnde, ctrl, [&](bool ok) { ende = ok; });
        start();
        QVTest_WaitFor([&] { return ende.has_value(); }, LOAD_MS);
        QObject::disconnect(c);
        return ende;
    }
};

} // namespace

TEST(HtmlHoehe, WindowShareKeyboardAndFloor)
{
    struct Row {
        float verfuegbar, tastatur, hoehe;
    };
    // The share of 70 % has a minimum of 500: 600 gives 420 and is raised to 500. The room beside
    // the keyboard then bounds it and may go below that minimum, down to 100: 1000 - 900 - 50 is
    // 50, which becomes 100. With no window height but a keyboard of 300 the rest is negative, so
    // the last row expects 100 and not 500.
    const Row rows[] = {
        {0, 0, 500},      // no window height known
        {600, 0, 500},    // 70 % would be less than 500
        {1000, 0, 700},   // 70 % of the window
        {2000, 0, 1400},  //
        {1000, 300, 650}, // the keyboard leaves 1000 - 300 - 50
        {1000, 100, 700}, // a small keyboard leaves more than 70 %
        {1000, 900, 100}, // nothing left: the floor
        {0, 300, 100},
    };
    for (const Row &r : rows)
        EXPECT_FLOAT_EQ(QVContentBrowser_Hoehe(r.verfuegbar, r.tastatur), r.hoehe)
            << r.verfuegbar << " / " << r.tastatur;
}

TEST(HtmlHoehe, ControlUsesWindowAndShownKeyboard)
{
    Fenster f(QStringLiteral("VIEWER"));
    QVFenster_Hoehe_Set(1000);
    QVVKB_Hoehe_Set(300);
    QVVKB_Sichtbar_Set(false);
    // The control's height is that of its content plus its frame. The keyboard's 300 counts only
    // while it is shown: hidden, the content gets 70 % of 1000, shown it gets 1000 - 300 - 50 =
    // 650.
    const float rand = f.ctrl->QV_Frame_Rand();
    EXPECT_FLOAT_EQ(f.ctrl->QV_DoResize(), 700 + rand);
    QVVKB_Sichtbar_Set(true);
    EXPECT_FLOAT_EQ(f.ctrl->QV_DoResize(), 650 + rand);
    QVVKB_Sichtbar_Set(false);
    // Back to zero, as for no keyboard and no known window height, so that later tests do not
    // compute with these numbers.
    QVVKB_Hoehe_Set(0);
    QVFenster_Hoehe_Set(0);
}

TEST(HtmlViewer, RunsNoScriptReadsNoFileReachesNoAddress)
{
    QTemporaryDir dir;
    // The width of 8 is the measure used below: naturalWidth is 8 for a picture that was decoded
    // and 0 for one that was not loaded.
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("bild.png"));
    ASSERT_TRUE(img.save(png));
    // The same picture inline proves that the page does show pictures it may show.
    QByteArray pngBytes;
    {
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        pngBytes = file.readAll();
    }
    Horcher horcher;
    Fenster f(QStringLiteral("VIEWER"));
    // One page tries several ways out at once: a refresh, a script with a fetch, a picture from a
    // file, a picture and a frame from the listener, and a link. Everything remote points at the
    // same listener, so a single counter covers it.
    const QString html =
        QStringLiteral("<html><head><meta http-equiv=\"refresh\" content=\"0;url=") + horcher.url("/weiter") +
        QStringLiteral("\"></head><body><p id=\"marke\">unberührt</p>"
                       "<script>document.getElementById('marke').textContent='Skript lief';"
                       "document.title='Skript lief';fetch('") +
        horcher.url("/fetch") + QStringLiteral("');</script>") + QStringLiteral("<img id=\"datei\" src=\"file://") +
        png + QStringLiteral("\"><img id=\"fern\" src=\"") + horcher.url("/bild.png") +
        QStringLiteral("\"><img id=\"inline\" src=\"data:image/png;base64,") + QString::fromLatin1(pngBytes.toBase64()) +
        QStringLiteral("\"><iframe src=\"") + horcher.url("/rahmen") + QStringLiteral("\"></iframe><a id=\"link\" href=\"") +
        horcher.url("/link") + QStringLiteral("\">Link</a></body></html>");
    f.ctrl->QV_HTML_Set(html);
    ASSERT_TRUE(waitLoaded(f.ctrl));
    // Kept to compare with at the end: neither the refresh nor the click may have moved the page
    // away from this address.
    const QUrl shown = f.ctrl->Browser()->page()->url();
    EXPECT_EQ(shown.scheme(), QStringLiteral("qvhtml"));

    // The inline picture is the counterpart to the refused ones. Without it, a page that showed no
    // pictures for another reason would pass the checks for width 0.
    EXPECT_TRUE(QVTest_WaitFor(
        [&] {
            return appWorldEval(f.ctrl, QStringLiteral("document.getElementById('inline').naturalWidth")).toInt() == 8;
        },
        LOAD_MS));
    // A link followed by a click goes nowhere either.
    appWorldEval(f.ctrl, QStringLiteral("document.getElementById('link').click()"));
    // A request that must not happen sends no signal to wait for, so a fixed time is given in
    // which a wrong one could still reach the listener.
    QVTest_Pump(1500);

    // The page's script would have replaced this text. Reading it works all the same, since the
    // question is asked in the application's world.
    EXPECT_EQ(appWorldEval(f.ctrl, QStringLiteral("document.getElementById('marke').textContent")).toString(),
              QStringLiteral("unberührt"));
    EXPECT_NE(appWorldEval(f.ctrl, QStringLiteral("document.title")).toString(), QStringLiteral("Skript lief"));
    EXPECT_EQ(appWorldEval(f.ctrl, QStringLiteral("document.getElementById('datei').naturalWidth")).toInt(), 0);
    EXPECT_EQ(appWorldEval(f.ctrl, QStringLiteral("document.getElementById('fern').naturalWidth")).toInt(), 0);
    EXPECT_EQ(f.ctrl->Browser()->page()->url(), shown);
    EXPECT_EQ(horcher.connections, 0);
}

TEST(HtmlViewer, ShowsAThreeMegabytePageWithItsCharacters)
{
    Fenster f(QStringLiteral("VIEWER"));
    // QWebEnginePage::setHtml does not show content above 2 MB, so a page of 3 MB proves that the
    // control has a way without that limit.
    QString html = QStringLiteral("<html><body>");
    const QString absatz = QStringLiteral("<p>Zeile mit etwas Text, damit die Seite gross wird.</p>\n");
    while (html.size() < 3 * 1024 * 1024)
        html += absatz;
    // The marked paragraph comes last, so finding it shows that the page arrived to its end. Its
    // characters take two, three and four bytes in UTF-8, which would reveal a wrong encoding.
    html += QStringLiteral("<p id=\"ende\">Grüße, 10 € ✓ 😀</p></body></html>");
    f.ctrl->QV_HTML_Set(html);
    ASSERT_TRUE(waitLoaded(f.ctrl));
    EXPECT_EQ(appWorldEval(f.ctrl, QStringLiteral("document.getElementById('ende').textContent")).toString(),
              QStringLiteral("Grüße, 10 € ✓ 😀"));
}

TEST(HtmlViewer, AnswersErrorMarkupForReadsAndRefusesScripts)
{
    Fenster f(QStringLiteral("VIEWER"));
    // Reading from a viewer does not throw: the error markup is itself the value returned, and the
    // Base64 form carries the same text encoded. Only running a script raises.
    const QString markup = QStringLiteral("<Error:no_success#HTML_Get>Function only for HTML-Editor..");
    EXPECT_FALSE(f.ctrl->IstEditor());
    EXPECT_EQ(f.ctrl->QV_HTML_Get(), markup);
    EXPECT_EQ(QVBase64_Decode(f.ctrl->QV_HTML_GetBase64()), markup);
    try {
        f.ctrl->QV_JSExecute(QStringLiteral("1+1"));
        FAIL() << "a viewer ran a script";
    } catch (const EQV_Exception &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Javascript-Runtime-Error (Javascript enabled?\?):") +
                                           QV_LF_SERVER));
    }
}

TEST(HtmlViewer, PrintsToThePrinterChosen)
{
    PdfDrucker drucker;
    Fenster f(QStringLiteral("VIEWER"));
    f.ctrl->QV_HTML_Set(QStringLiteral("<h1>Druckseite</h1>"));
    ASSERT_TRUE(waitLoaded(f.ctrl));
    // Comparing with a filled optional makes both a failed print and one that never ended fail
    // here.
    EXPECT_EQ(drucker.drucken(f.ctrl, [&] { f.ctrl->QV_Print(QString()); }), std::optional<bool>(true));
    QFile file(drucker.pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
}

// The view follows at once, without waiting for a check: the overlays' change,
// its control hidden and shown, scrolled half and wholly out of its scroll box.
TEST(HtmlViewer, FollowsOverlaysVisibilityAndScrollingAsTheyHappen)
{
    QWidget window;
    window.resize(800, 600);
    auto *scroll = new QScrollArea(&window);
    scroll->setGeometry(0, 0, 800, 300);
    auto *inhalt = new QWidget;
    inhalt->resize(780, 2000);
    auto *ctrl = new CQVContentBrowser(inhalt, QStringLiteral("VIEWER"));
    ctrl->QV_SetBounds(QRectF(0, 0, 780, 200));
    scroll->setWidget(inhalt);
    window.show();
    QWidget *view = ctrl->Browser();
    ASSERT_TRUE(view->isVisible());

    // Neither shown nor related to the view: the second row needs just a widget that does not
    // contain the view, in contrast to the window in the third.
    QWidget box;
    QWidget *aktiv = nullptr;
    bool status = false, menue = false;
    // The three callbacks read local variables by reference, so they must be taken off again
    // before this test returns, as its last line does.
    QVContentBrowser_Ueberlagerung_Set({[&] { return aktiv; }, [&] { return status; }, [&] { return menue; }});
    struct Row {
        QWidget *box;
        bool status, menue, sichtbar;
    };
    const Row rows[] = {
        {nullptr, false, false, true},
        {&box, false, false, false},   // a box over the window
        {&window, false, false, true}, // the view inside the box itself
        {nullptr, true, false, false},
        {nullptr, false, true, false},
        {nullptr, false, false, true},
    };
    for (const Row &r : rows) {
        aktiv = r.box;
        status = r.status;
        menue = r.menue;
        QVContentBrowser_UeberlagerungGeaendert();
        // Checked without running the event loop in between: the visibility has to be right when
        // the announcement returns.
        EXPECT_EQ(view->isVisible(), r.sichtbar);
    }
    EXPECT_EQ(view->geometry(), ctrl->rect());

    inhalt->hide();
    // isHidden() is true only for a widget hidden itself, not for one whose parent is hidden. The
    // view must therefore have been hidden on its own account.
    EXPECT_TRUE(view->isHidden());
    inhalt->show();
    EXPECT_TRUE(view->isVisible());

    // The control covers 0 to 200 of the content. At 150 its last 50 pixels are still in view, at
    // 400 it lies wholly above the upper edge.
    scroll->verticalScrollBar()->setValue(150); // half out
    EXPECT_TRUE(view->isVisible());
    scroll->verticalScrollBar()->setValue(400); // wholly out
    EXPECT_TRUE(view->isHidden());
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(view->isVisible());

    // At 1990 the control still overlaps the content, which is 2000 high, but the scroll box shows
    // only about the first 300. What counts is thus the visible part and not the content widget's
    // own area.
    ctrl->move(0, 1990); // out of the scroll box's part in view, inside its content
    EXPECT_TRUE(view->isHidden());
    ctrl->move(0, 0);
    EXPECT_TRUE(view->isVisible());

    // Covered while hidden: shown again, the cover still counts.
    inhalt->hide();
    menue = true;
    QVContentBrowser_UeberlagerungGeaendert();
    inhalt->show();
    EXPECT_TRUE(view->isHidden());
    menue = false;
    QVContentBrowser_UeberlagerungGeaendert();
    EXPECT_TRUE(view->isVisible());
    QVContentBrowser_Ueberlagerung_Set({});
}

TEST(HtmlEditor, MissingPageFailsCreation)
{
    const QString seite = QVContentBrowser_EditorSeite();
    QVContentBrowser_EditorSeite_Set(QStringLiteral(":/TINYMCE/fehlt.html"));
    QWidget owner;
    try {
        // A constructor that throws leaves nothing to delete: the language frees the memory, and
        // no pointer to the control is ever handed out.
        new CQVContentBrowser(&owner, QStringLiteral("EDITOR"));
        // ADD_FAILURE goes on, where FAIL would return from the test and skip the line that puts
        // the editor's page back.
        ADD_FAILURE() << "created without its page";
    } catch (const EQV_Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("qvHtmlEditor-Resource nicht vorhanden!") + QV_LF_SERVER +
                                   QStringLiteral("<Error:nicht_vorhanden#datei>"));
    }
    QVContentBrowser_EditorSeite_Set(seite);
}

TEST(HtmlEditor, ContentSetBeforeReadyIsHeldAndApplied)
{
    Fenster f(QStringLiteral("EDITOR"));
    EXPECT_TRUE(f.ctrl->IstEditor());
    f.ctrl->QV_HTML_Set(QStringLiteral("<p>Vorher gesetzt</p>"));
    // Secures the premise: were the editor ready by now, the reads below would say nothing about
    // content that is held back.
    ASSERT_FALSE(f.ctrl->EditorBereit());
    EXPECT_EQ(f.ctrl->QV_HTML_Get(), QStringLiteral("<p>Vorher gesetzt</p>"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return f.ctrl->EditorBereit(); }, LOAD_MS));
    // Asked in the page itself, so it shows that the held content was handed over and not merely
    // kept in the control.
    EXPECT_EQ(f.ctrl->QV_JSEval(QStringLiteral("tinyMCE.activeEditor.getContent()")),
              QStringLiteral("<p>Vorher gesetzt</p>"));
    EXPECT_EQ(f.ctrl->QV_HTML_Get(), QStringLiteral("<p>Vorher gesetzt</p>"));
}

TEST(HtmlEditor, RoundTripCarriesEveryCharacterAsReference)
{
    Fenster f(QStringLiteral("EDITOR"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return f.ctrl->EditorBereit(); }, LOAD_MS));
    // Each character outside ASCII becomes one decimal reference to its code point: ä is 228, € is
    // 8364. The emoji, U+1F600, must come out as the single 128512 and not as its two UTF-16
    // halves, 55357 and 56832.
    const QString encoded = QStringLiteral("<p>&#228;&#246;&#220;&#223; &#8364; &#10003; &#128512;</p>");
    f.ctrl->QV_HTML_Set(QStringLiteral("<p>äöÜß € ✓ 😀</p>"));
    EXPECT_EQ(f.ctrl->QV_HTML_Get(), encoded);
    EXPECT_EQ(f.ctrl->QV_JSEval(QStringLiteral("tinyMCE.activeEditor.getContent()")), encoded);
    EXPECT_EQ(QVBase64_Decode(f.ctrl->QV_HTML_GetBase64()), encoded);

    // The Base64 form in: one byte per character, as the server sends it.
    f.ctrl->QV_HTML_SetBase64(QVBase64_Encode(QStringLiteral("<p>Gr\u00fc\u00dfe</p>")));
    // ü is 252 and ß is 223, so each fits into one byte. Read as UTF-8, these bytes would not be
    // valid characters.
    EXPECT_EQ(f.ctrl->QV_JSEval(QStringLiteral("tinyMCE.activeEditor.getContent()")),
              QStringLiteral("<p>Gr&#252;&#223;e</p>"));
    EXPECT_EQ(f.ctrl->QV_HTML_Get(), QStringLiteral("<p>Gr&#252;&#223;e</p>"));
}

TEST(HtmlEditor, EditsInThePageReachTheControlsCopy)
{
    Fenster f(QStringLiteral("EDITOR"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return f.ctrl->EditorBereit(); }, LOAD_MS));
    f.ctrl->QV_HTML_Set(QStringLiteral("<p>Start</p>"));
    // As the user edits: a command of the editor, not a content set by the program.
    f.ctrl->QV_JSExecute(QStringLiteral("tinyMCE.activeEditor.selection.select(tinyMCE.activeEditor.getBody(), true);"
                                        "tinyMCE.activeEditor.selection.collapse(false);"
                                        "tinyMCE.activeEditor.execCommand('mceInsertContent', false, ' \u2713 neu');"));
    // The edit happens in the page and reaches the control later, so the control's read is
    // repeated until it matches. The caret was set behind "Start", which is why the new text
    // follows it.
    EXPECT_TRUE(QVTest_WaitFor(
        [&] { return f.ctrl->QV_HTML_Get() == QStringLiteral("<p>Start &#10003; neu</p>"); }, LOAD_MS))
        << f.ctrl->QV_HTML_Get().toStdString();
}

TEST(HtmlEditor, ScriptErrorsRaiseFromEvalAndPagePrintsOnItsPrinter)
{
    PdfDrucker drucker;
    Fenster f(QStringLiteral("EDITOR"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return f.ctrl->EditorBereit(); }, LOAD_MS));
    // Results come back as text, also for a number.
    EXPECT_EQ(f.ctrl->QV_JSEval(QStringLiteral("6*7")), QStringLiteral("42"));
    EXPECT_THROW(f.ctrl->QV_JSEval(QStringLiteral("gibtEsNicht()")), EQV_Exception);

    // The page's own print() reaches the same printer.
    const std::optional<bool> ok = drucker.drucken(f.ctrl, [&] { f.ctrl->QV_JSExecute(QStringLiteral("print();")); });
    // Has to be an assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(ok.has_value());
    EXPECT_TRUE(*ok);
    EXPECT_GT(QFile(drucker.pdf).size(), 0);
}

TEST(HtmlEditor, ScriptDialogsAreAnsweredWithoutWaitingForTheUser)
{
    Fenster f(QStringLiteral("EDITOR"));
    ASSERT_TRUE(QVTest_WaitFor([&] { return f.ctrl->EditorBereit(); }, LOAD_MS));
    // A dialog left open would hold the evaluation's loop: close it and remember that it was there.
    bool dialogOffen = false;
    // The timer fires inside the event loop that the evaluation below waits in, so it can close a
    // dialog while that call has not returned yet.
    QTimer wache;
    QObject::connect(&wache, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            dialogOffen = true;
            w->close();
        }
    });
    wache.start(500);
    // The answers are those of a user who cancels: confirm gives false and so "n", prompt gives
    // null and not its default "d". Joined as text, that makes "nnull".
    EXPECT_EQ(f.ctrl->QV_JSEval(QStringLiteral("alert('a'); (confirm('b') ? 'j' : 'n') + prompt('c', 'd')")),
              QStringLiteral("nnull"));
    EXPECT_FALSE(dialogOffen);
}

TEST(HtmlViewer, TextShowingHtmlSwitchesToTheViewer)
{
    QVContentBrowser_Anbinden();
    QWidget window;
    window.resize(600, 400);
    QVFenster_Hoehe_Set(0);
    auto *t = new CQVText(&window);
    t->SetName(QStringLiteral("t1"));
    t->QV_Text_Get()->Text_Set(QStringLiteral("<p id=\"p\">Grüße aus der <b>Anzeige</b></p>"));
    t->HtmlAnzeige_Set(true);
    // The cast gives null if the text shows some other widget in place of the browser; the
    // assertion then stops before it is used.
    auto *viewer = qobject_cast<CQVContentBrowser *>(t->HtmlViewerBrowser());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Art(), QStringLiteral("VIEWER"));
    window.show();
    t->QV_ApplyChanges();
    ASSERT_TRUE(waitLoaded(viewer));
    EXPECT_EQ(appWorldEval(viewer, QStringLiteral("document.getElementById('p').textContent")).toString(),
              QStringLiteral("Grüße aus der Anzeige"));
    // With no window height known the content gets 500, as in the first row of the height table.
    // The frames of the text and of the viewer inside it are both added.
    EXPECT_FLOAT_EQ(t->QV_Resize(400, -1), 500 + t->QV_Frame_Rand() + viewer->QV_Frame_Rand());
    // The factories are process-wide; cleared, they no longer make browser controls for texts and
    // inputs of later tests.
    QVText_HtmlViewerFactory_Set(nullptr);
    QVEingabe_HtmlEditorFactory_Set(nullptr);
}

namespace {

// A shown window with an input of the kind HTML holding the server's value;
// its reports are collected as "event:value".
struct HtmlEingabe {
    QWidget window;
    CQVEingabe *e = nullptr;
    CQVContentBrowser *editor = nullptr;
    QStringList events;

    explicit HtmlEingabe(const QString &wert)
    {
        QVContentBrowser_Anbinden();
        window.resize(600, 700);
        e = new CQVEingabe(&window);
        e->SetName(QStringLiteral("W_E"));
        // Reads the value at the moment of the report, so an entry shows what a receiver of the
        // event would have read from the input.
        e->FOnValueChanged = [this](QObject *, const QString &ev) {
            events << ev + QLatin1Char(':') + e->QV_Value_Get();
        };
        e->QV_Format_Set(QStringLiteral("HTML"));
        e->QV_Value_Set(wert);
        e->QV_ApplyChanges();
        window.show();
        // Fetched only after the changes are applied, as the input's inner control depends on the
        // format set above. It is null if that control is no browser, so the tests assert on it
        // first.
        editor = qobject_cast<CQVContentBrowser *>(e->FInputObj);
    }
    ~HtmlEingabe()
    {
        QVText_HtmlViewerFactory_Set(nullptr);
        QVEingabe_HtmlEditorFactory_Set(nullptr);
    }
};

} // namespace

TEST(HtmlEditor, InputOfKindHtmlReportsWhatWasEditedInThePage)
{
    HtmlEingabe h(QStringLiteral("<p>Vom Server</p>"));
    CQVEingabe *e = h.e;
    CQVContentBrowser *editor = h.editor;
    QStringList &events = h.events;
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IstEditor());
    // Left before the page is ready: the value is the server's, unchanged.
    e->QV_SendValueChanged(e, QStringLiteral("EXIT"));
    EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char(' ')).toStdString();

    ASSERT_TRUE(QVTest_WaitFor([&] { return editor->EditorBereit(); }, LOAD_MS));
    editor->QV_JSExecute(QStringLiteral("tinyMCE.activeEditor.execCommand('mceInsertContent', false, 'Neu ✓');"));
    // Waits until the edit has reached the control's copy, so the report does not depend on timing
    // here. Leaving without such a wait is tested with the large document below.
    ASSERT_TRUE(QVTest_WaitFor([&] { return editor->QV_HTML_Get().contains(QStringLiteral("&#10003;")); }, LOAD_MS));
    e->QV_SendValueChanged(e, QStringLiteral("EXIT"));
    // Exactly one entry: neither the first leaving nor the server's value may have added a report.
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.first().startsWith(QStringLiteral("EXIT:<p>"))) << events.first().toStdString();
    EXPECT_TRUE(events.first().contains(QStringLiteral("Neu &#10003;"))) << events.first().toStdString();
}

TEST(HtmlEditor, PageThatFailsToLoadMakesReadsAnError)
{
    // A resource that exists but is no page: the load fails.
    const QString seite = QVContentBrowser_EditorSeite();
    QVContentBrowser_EditorSeite_Set(QStringLiteral(":/TINYMCE/tinymce"));
    Fenster f(QStringLiteral("EDITOR"));
    // Put back as soon as the control is made, before an assertion can end the test early.
    QVContentBrowser_EditorSeite_Set(seite);
    QString reason;
    QObject::connect(f.ctrl, &CQVContentBrowser::editorFehler, f.ctrl, [&](const QString &r) { reason = r; });
    f.ctrl->QV_HTML_Set(QStringLiteral("<p>Wert des Servers</p>"));
    // The reason is reported through a signal, which is connected after the control was created;
    // the test relies on the failure arriving only once the event loop runs.
    ASSERT_TRUE(QVTest_WaitFor([&] { return !reason.isEmpty(); }, LOAD_MS));
    EXPECT_FALSE(f.ctrl->EditorBereit());
    // Never an empty or stale value in place of the content: the read fails.
    EXPECT_THROW(f.ctrl->QV_HTML_Get(), EQV_Exception);
    EXPECT_THROW(f.ctrl->QV_HTML_GetBase64(), EQV_Exception);
    EXPECT_THROW(f.ctrl->QV_JSExecute(QStringLiteral("1")), EQV_Exception);
}

TEST(HtmlEditor, FocusReachesTheEditorAndItsChangesReachTheControl)
{
    Fenster f(QStringLiteral("EDITOR"));
    // Lives on the stack as a child of the window. Declared after f, it is destroyed first and
    // leaves its parent; in the other order the window would try to delete it.
    QWidget other(f.window.get());
    other.setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(0, 580, 10, 10);
    other.show();
    f.window->activateWindow();
    ASSERT_TRUE(QVTest_WaitFor([&] { return f.ctrl->EditorBereit(); }, LOAD_MS));
    // The control's own focus moves on into the view: the view's focus is the control's.
    f.ctrl->QV_DoFocus();
    EXPECT_TRUE(QVTest_WaitFor(
        [&] { return f.ctrl->QV_JSEval(QStringLiteral("tinyMCE.activeEditor.hasFocus()")) == QStringLiteral("true"); },
        LOAD_MS));
    // isAncestorOf() is false for the view itself, so the focus must sit in a widget inside it.
    EXPECT_TRUE(f.ctrl->Browser()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(f.ctrl->FQVBase.State.Has(tqvbs_focussed));
    other.setFocus();
    EXPECT_TRUE(QVTest_WaitFor([&] { return !f.ctrl->FQVBase.State.Has(tqvbs_focussed); }, 2000));
}

TEST(HtmlEditor, LeavingReportsWhatWasTypedJustBeforeInALargeDocument)
{
    // One inline photo of about a megabyte.
    QImage foto(600, 600, QImage::Format_RGB32);
    // The start value must not be 0, since the shifts below would then yield 0 forever. Being
    // fixed, it gives the same picture in every run.
    quint32 rauschen = 12345; // noise, as a photo has: it does not compress
    for (int y = 0; y < foto.height(); ++y)
        for (int x = 0; x < foto.width(); ++x) {
            rauschen ^= rauschen << 13;
            rauschen ^= rauschen >> 17;
            rauschen ^= rauschen << 5;
            foto.setPixel(x, y, rauschen & 0xffffff);
        }
    QByteArray png;
    {
        // The buffer ends with this block, so it is closed before its bytes are read below.
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        foto.save(&buf, "PNG");
    }
    const QString gross = QStringLiteral("<p>Anfang</p><p><img src=\"data:image/png;base64,") +
                          QString::fromLatin1(png.toBase64()) + QStringLiteral("\"></p><p>Ende</p>");
    // 600 x 600 pixels of three bytes are 1,080,000 bytes, and Base64 makes about 1.44 million
    // characters of them. The check would fail if the noise had been compressed well below that.
    ASSERT_GT(gross.size(), 1000000);
    HtmlEingabe h(gross);
    CQVEingabe *e = h.e;
    CQVContentBrowser *editor = h.editor;
    QStringList &events = h.events;
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QVTest_WaitFor([&] { return editor->EditorBereit(); }, LOAD_MS));
    ASSERT_TRUE(
        QVTest_WaitFor([&] { return editor->QV_HTML_Get().contains(QStringLiteral("Ende")); }, LOAD_MS));
    QVTest_Pump(200);

    // Typed, and left at once: the report has every letter.
    editor->QV_JSExecute(
        QStringLiteral("tinyMCE.activeEditor.selection.select(tinyMCE.activeEditor.getBody(), true);"
                       "tinyMCE.activeEditor.selection.collapse(false);"
                       "tinyMCE.activeEditor.execCommand('mceInsertContent', false, 'xyz');"));
    // No wait between the edit and this call: the letters have to be in the report even if the
    // page has not passed them on by itself yet.
    e->QV_SendValueChanged(e, QStringLiteral("EXIT"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.first().contains(QStringLiteral("xyz")));
    EXPECT_TRUE(e->QV_Value_Get().contains(QStringLiteral("xyz")));
}
