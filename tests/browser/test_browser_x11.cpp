/*
 * Checks with real pointer and wheel events from the X server how an HTML view behaves inside its
 * window. A wheel step goes to the page if the page can scroll, and to the surrounding scroll box
 * if not; making the first HTML view must leave the native window as it was. A helper builds the
 * scroll box with an HTML text and a second text below, and reads both scroll positions. Events
 * and page answers arrive asynchronously, so results are polled with time limits. Off the X11
 * platform the tests are skipped.
 */
#include "QVTestWait.h"
#include "QVX11Eingabe.h"
#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Controls.Content.Browser.h"
#include "UQV.Controls.Scrollbox.h"
#include "UQV.Controls.Text.h"
#include "UQV.Controls.Vars.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The X11 platform's own input, as a person gives it, on Xvfb.
namespace {

constexpr int LOAD_MS = 30000;

// "xcb" is the name of Qt's X11 platform plugin. The tests ask this first, before they build a
// window.
bool x11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A window (a scroll box) whose content begins with an HTML text and is taller
// than the window's view.
struct HtmlFenster {
    QWidget host;
    CQVScrollbox *sb = nullptr;
    CQVText *text = nullptr;
    CQVContentBrowser *viewer = nullptr;

    explicit HtmlFenster(const QString &html)
    {
        QVContentBrowser_Anbinden();
        // With no window height known the HTML content gets its minimum of 500. That is more than
        // the 320 of the scroll box, so the window has something to scroll even for a short text.
        QVFenster_Hoehe_Set(0);
        host.resize(540, 360);
        sb = new CQVScrollbox(&host);
        sb->SetName(QStringLiteral("SB"));
        sb->SetAlign(TQVAlign::Client);
        sb->QV_SetBounds(QRectF(0, 0, 520, 320));
        text = new CQVText();
        text->SetName(QStringLiteral("t1"));
        text->SetAlign(TQVAlign::Top);
        text->QV_Text_Get()->Text_Set(html);
        text->HtmlAnzeige_Set(true);
        sb->QV_AddChild(text);
        auto *unten = new CQVText();
        unten->SetAlign(TQVAlign::Top);
        unten->QV_Text_Get()->Text_Set(QStringLiteral("Unter dem HTML-Text"));
        // The large y puts this text behind the HTML text in the order from the top, so it ends up
        // below it.
        unten->QV_SetPosition(QPointF(0, 100000));
        sb->QV_AddChild(unten);
        host.show();
        text->QV_ApplyChanges();
        unten->QV_ApplyChanges();
        sb->QV_Resize(520, 320);
        // Taken last, after the changes are applied and the box is laid out. It stays null if the
        // text shows no browser, which geladen() answers with false.
        viewer = qobject_cast<CQVContentBrowser *>(text->HtmlViewerBrowser());
    }
    ~HtmlFenster()
    {
        QVText_HtmlViewerFactory_Set(nullptr);
        QVEingabe_HtmlEditorFactory_Set(nullptr);
    }

    bool geladen()
    {
        if (!viewer)
            return false;
        // Loaded, and painted once: the page then answers wheel steps.
        auto answer = std::make_shared<std::optional<QVariant>>();
        viewer->Browser()->page()->runJavaScript(QStringLiteral("document.readyState"),
                                                 QWebEngineScript::ApplicationWorld,
                                                 [answer](const QVariant &v) { *answer = v; });
        // The order of the two conditions matters: value() throws on an empty optional, so it is
        // reached only once an answer has come.
        return QVTest_WaitFor([&] { return answer->has_value(); }, LOAD_MS) &&
               answer->value().toString() == QLatin1String("complete");
    }

    double fensterY() const { return sb->ViewportPosition().y(); }

    // Each call asks the page anew, so it can be polled. Without an answer it gives -1, which
    // passes neither for scrolled nor for standing at the top.
    double seiteY()
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        viewer->Browser()->page()->runJavaScript(QStringLiteral("window.scrollY"), QWebEngineScript::ApplicationWorld,
                                                 [answer](const QVariant &v) { *answer = v; });
        QVTest_WaitFor([&] { return answer->has_value(); }, LOAD_MS);
        return answer->value_or(QVariant(-1)).toDouble();
    }
};

} // namespace

TEST(HtmlViewerX11, AWheelStepTheViewCannotUseScrollsItsWindow)
{
    if (!x11())
        GTEST_SKIP() << "needs the X11 platform";
    struct Fall {
        const char *name;
        QString html;
        bool seiteRollt; // the page has more to show than its view
    };
    const Fall faelle[] = {
        {"a greeting shorter than its view", QStringLiteral("<p>Willkommen</p><p>Zwei Zeilen zur Begrüßung</p>"),
         false},
        {"a page taller than its view", QStringLiteral("<div style=\"height:3000px\">Lang</div>"), true},
    };
    for (const Fall &fall : faelle) {
        SCOPED_TRACE(fall.name);
        HtmlFenster f(fall.html);
        ASSERT_TRUE(f.geladen());
        QVTest_Pump(300);
        // A precondition: only with content higher than the 320 of the box can the window move at
        // all.
        ASSERT_GT(f.sb->ScrollExtent().height(), 320);
        QWidget *view = f.viewer->Browser();
        ASSERT_TRUE(view->isVisible());
        // 40 pixels below the view's upper edge lies within the part that the scroll box shows, so
        // the wheel goes to the view and not to something beside it.
        ASSERT_TRUE(QVX11_ZeigerNach(view->mapToGlobal(QPoint(view->width() / 2, 40))));

        QVX11_Rad(-1);
        if (fall.seiteRollt) {
            // The page uses the step; the window stays where it is.
            EXPECT_TRUE(QVTest_WaitFor([&] { return f.seiteY() > 0; }, 3000));
            // Compared after the page has moved, so the step has been used by then and must not
            // have scrolled the window as well.
            EXPECT_EQ(f.fensterY(), 0);
            continue;
        }
        // Nothing to scroll in the page: the window takes the step, down and up again.
        EXPECT_TRUE(QVTest_WaitFor([&] { return f.fensterY() > 0; }, 3000)) << f.fensterY();
        QVX11_Rad(1);
        EXPECT_TRUE(QVTest_WaitFor([&] { return f.fensterY() == 0; }, 3000)) << f.fensterY();
    }
}

TEST(HtmlViewerX11, TheWindowStaysWhenItsFirstHtmlViewIsMade)
{
    if (!x11())
        GTEST_SKIP() << "needs the X11 platform";
    QVContentBrowser_Anbinden();
    QWidget window;
    window.resize(500, 400);
    // Called before show(), while the window is not on the screen yet; the checks below show that
    // its first HTML view then changes nothing about it.
    QVContentBrowser_FensterVorbereiten(&window);
    window.show();
    QVTest_Pump(200);
    // A native window that is destroyed and made again gets a new id, so an equal id at the end
    // means that it is still the same one.
    const WId vorher = window.winId();
    QWindow *handle = window.windowHandle();
    int versteckt = 0;
    // Counts only the changes to hidden. A window that vanished for a moment and came back would
    // leave a 1 here, though it looks unchanged at the end.
    QObject::connect(handle, &QWindow::visibleChanged, &window, [&](bool v) { versteckt += v ? 0 : 1; });
    auto *t = new CQVText(&window);
    t->QV_Text_Get()->Text_Set(QStringLiteral("<div style=\"background:#ff0000;height:400px\">Rot</div>"));
    t->HtmlAnzeige_Set(true);
    t->QV_ApplyChanges();
    t->QV_Resize(400, -1);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    t->show();
    auto *viewer = qobject_cast<CQVContentBrowser *>(t->HtmlViewerBrowser());
    ASSERT_NE(viewer, nullptr);
    // The view shows its page in the window as it stands.
    QWidget *view = viewer->Browser();
    // Takes one pixel from the screen and not from the widget, so it proves what a person would
    // see. The bounds leave room for small colour differences: #ff0000 may come out a little off.
    const auto rot = [&] {
        const QPoint p = view->mapToGlobal(QPoint(view->width() / 2, 40));
        const QImage bild = QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage();
        const QColor c = bild.pixelColor(0, 0);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    // Polled, because the page has to load and be painted first; the two checks after it thus
    // cover that whole time.
    EXPECT_TRUE(QVTest_WaitFor(rot, 10000));
    EXPECT_EQ(window.winId(), vorher);
    EXPECT_EQ(versteckt, 0);
    QVText_HtmlViewerFactory_Set(nullptr);
    QVEingabe_HtmlEditorFactory_Set(nullptr);
}
