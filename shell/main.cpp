#include "UQV.Bluetooth.h"
#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Main.h"
#include "UQV.Tcp.morvat.Befehle.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QMessageBox>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QVJumpH_Startup();
    QU_Startup();
    // The HTML views and the windows that show them share one OpenGL context
    // group; it exists only when asked for before the application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TQVApplication app(argc, argv);
    QVTask_Startup();
    QApplication::setApplicationName(QStringLiteral("quelvix"));
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION_TEXT));
    // No tooltips of the toolkit: the controls show their own.
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);

    // The start-up empties Downloads and tmp: a second instance on the same
    // working folder would clean the folders of the one that runs.
    QVFile_InitPaths();
    if (!QVMain_InstanzSperren(QVFile_HomePfad())) {
        const QString text = QStringLiteral("quelvix läuft bereits mit dem Arbeitsordner ") + QVFile_HomePfad() +
                             QStringLiteral(". Ein zweiter Start ist nicht möglich.");
        std::fprintf(stderr, "%s\n", qPrintable(text));
        QMessageBox box(QMessageBox::Warning, QStringLiteral("quelvix"), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }

    // The session modules fill the protocol client's slots (dispatcher, poll,
    // reconnect) and the file functions join the function registry.
    QVTCP_morvat_SessionModuleAnbinden();
    QVFunctions_RegisterFileSystem();
    // File streaming, folders, files, clipboard, debug log and tests.
    QVTCP_morvat_BefehleRegistrieren();
    // HTML controls come from the HTML library beside the program, loaded when the first is made.
    QVContentBrowser_ModulAnbinden();

    RQVMain_Optionen opt;
    // "--window" keeps a window instead of full screen (tests, screenshots).
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--window") == 0)
            opt.vollbild = false;
    // The Bluetooth LE controller is created by the start-up with this backend.
    opt.bleBackend = QVBle_QtBackend;
    auto Main = std::make_unique<TMain>(opt);
    QVContentBrowser_FensterVorbereiten(Main.get());
    Main->show();
    // The start-up runs on the first activation; without a window manager (a bare
    // X server) nobody activates a new window, so it asks for the focus itself.
    Main->activateWindow();
    const int rc = app.exec();
    Main.reset();
    // Tasks end before the data they use goes with the static objects.
    QVTask_Shutdown();
    QVMain_LoggerFreigeben();
    QVMain_InstanzFreigeben();
    QVJumpH_Shutdown();
    return rc;
}
