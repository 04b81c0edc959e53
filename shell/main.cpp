#include "UQV.Device.Modul.h"
#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Main.h"
#include "UQV.Tcp.morvat.Befehle.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <csignal>
#include <cstring>
#include <exception>
#include <memory>

// Under the sanitizers, what is not ours: the session bus library, used by the X11
// platform, keeps a buffer to the end of the process; the web engine, loaded with the
// HTML library, frees with sizes that the address sanitizer takes for a type mismatch
// and keeps its process-wide caches to the end, also the font sets fontconfig builds
// for its font fall-backs (as in the test programs).
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libQt6WebEngineCore.so\n"
           "leak:libQt6WebEngineWidgets.so\n"
           "leak:libQt6WebChannel.so\n"
           "leak:libfontconfig.so\n";
}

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

    try {
        QVFile_InitPaths();
    } catch (const std::exception &e) {
        return QVMain_StartAbbruch(QStringLiteral("QVFile_InitPaths"), e);
    }
    // The start-up empties Downloads and tmp: a second instance on the same
    // working folder would clean the folders of the one that runs.
    if (!QVMain_InstanzSperren(QVFile_HomePfad())) {
        QVMain_StartMeldung(QStringLiteral("quelvix läuft bereits mit dem Arbeitsordner ") + QVFile_HomePfad() +
                                QStringLiteral("."),
                            QStringLiteral("Ein zweiter Start ist nicht möglich."));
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
    // Bluetooth and location reach the platform through the device library beside
    // the program, loaded by their first use on a worker: its folder is read here.
    QVGeraete_ModulOrdner_Set(QCoreApplication::applicationDirPath());

    RQVMain_Optionen opt;
    // "--window" keeps a window instead of full screen (tests, screenshots).
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--window") == 0)
            opt.vollbild = false;
    // The Bluetooth LE controller is created by the start-up with this backend,
    // from the device library beside the program, loaded by the first BT_INIT.
    opt.bleBackend = QVBle_ModulBackend;
    auto Main = std::make_unique<TMain>(opt);
    // The desktop's end or Ctrl+C in a terminal: the session ends as the program's own end does.
    QVMain_SignaleAnbinden();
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
