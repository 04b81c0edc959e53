// Runs every registered scene (or those named on the command line) and writes
// their pictures into the folder given by --out (default "screenshots").
#include "QVScreenshots.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <map>
#include <string>

namespace {

// The map is built on the first call, so a scene that registers during static initialisation finds
// it ready whatever the order of the source files. Its keys are sorted, so main() runs the scenes
// by name and not by registration.
std::map<std::string, TQVScreenshotScene> &scenes()
{
    static std::map<std::string, TQVScreenshotScene> s;
    return s;
}

QString &outDir()
{
    static QString d = QStringLiteral("screenshots");
    return d;
}

} // namespace

// A second scene under the same name replaces the first. The constant result lets a static
// variable's initialiser make the call.
bool QVScreenshot_Register(const char *name, TQVScreenshotScene scene)
{
    scenes()[name] = std::move(scene);
    return true;
}

// Keeps the event loop turning for at least 150 ms, so that queued layouts, repaints and short
// timers are handled before a picture is taken.
void QVScreenshot_Settle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool QVScreenshot_Save(const QPixmap &picture, const QString &name)
{
    const QString path = QDir(outDir()).filePath(name + QStringLiteral(".png"));
    const bool ok = picture.save(path, "PNG");
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
    return ok;
}

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QVJumpH_Startup();
    QVTask_Startup();
    QU_Startup();
    QVSprache_Laden(QStringLiteral("de"));

    QStringList wanted;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            outDir() = args[++i];
        else
            wanted << args[i];
    }
    QDir().mkpath(outDir());
    int failed = 0;
    for (const auto &[name, scene] : scenes()) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromStdString(name)))
            continue;
        // A failed scene is counted and the rest still run; a single failure makes the exit code
        // 1.
        if (!scene()) {
            QTextStream(stderr) << "scene " << QString::fromStdString(name) << " failed" << Qt::endl;
            ++failed;
        }
    }
    QVJumpH_Shutdown();
    return failed == 0 ? 0 : 1;
}
