#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QMainWindow>

#include <csignal>

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QVJumpH_Startup();
    QU_Startup();
    QApplication app(argc, argv);
    QVTask_Startup();
    QApplication::setApplicationName(QStringLiteral("quelvix"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("quelvix"));
    window.resize(1024, 768);
    window.show();
    const int rc = app.exec();
    QVJumpH_Shutdown();
    return rc;
}
