// Makes a PNG of every registered scene (or of the scenes named after the
// output folder): qv_screenshots OUTPUT_FOLDER [SCENE...]
#include "QVScreenshotScene.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <map>

namespace {

// Scene objects in other source files register during static initialisation, whose order across
// files is not fixed. The map is therefore a local static, built on the first call, so a
// constructor that runs early still finds it ready.
std::map<QString, TQVScreenshotBuild> &scenes()
{
    static std::map<QString, TQVScreenshotBuild> s;
    return s;
}

// The window and, where the screen shows them, the windows it owns (popups,
// tooltips) drawn over it.
QPixmap shot(QWidget *w)
{
    QPixmap pix = w->grab();
    QPainter p(&pix);
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    // findChildren searches all levels, so a popup deep in the tree is found too. Its offset is
    // taken from global positions, and whatever lies beyond the edge of w is cut off by the
    // pixmap.
    for (QWidget *c : w->findChildren<QWidget *>()) {
        if (c->isWindow() && c->isVisible())
            p.drawPixmap(c->mapToGlobal(QPoint(0, 0)) - origin, c->grab());
    }
    return pix;
}

} // namespace

QVScreenshotScene::QVScreenshotScene(const QString &name, TQVScreenshotBuild build)
{
    // Only the build function is stored here, because no QApplication exists yet to create widgets
    // with. A second scene of the same name replaces the first.
    scenes()[name] = std::move(build);
}

void QVScreenshot_Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QVJumpH_Startup();
    QVTask_Startup();
    QU_Startup();
    if (argc < 2) {
        std::fprintf(stderr, "usage: qv_screenshots OUTPUT_FOLDER [SCENE...]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    int rc = 0;
    // The map yields scenes sorted by name, not in the order of the arguments. A wanted name that
    // matches no scene is passed over silently and leaves rc at 0.
    for (const auto &[name, build] : scenes()) {
        if (!wanted.isEmpty() && !wanted.contains(name))
            continue;
        // The widget is destroyed at the end of each pass, so whatever hangs on a scene's form is
        // cleaned up before the next scene is built.
        std::unique_ptr<QWidget> w = build();
        w->show();
        QVScreenshot_Pump(400);
        const QString file = out + QLatin1Char('/') + name + QStringLiteral(".png");
        // A failed save sets the exit code to 1, but the remaining scenes are still made.
        if (!shot(w.get()).save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            rc = 1;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    QVJumpH_Shutdown();
    return rc;
}
