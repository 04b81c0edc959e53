#include "UQV.Bluetooth.h"
#include "UQV.Controls.Content.Browser.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Tcp.morvat.Befehle.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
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
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION_TEXT));
    // The session modules fill the protocol client's slots (dispatcher, poll,
    // reconnect) and the file functions join the function registry.
    QVTCP_morvat_SessionModuleAnbinden();
    QVFunctions_RegisterFileSystem();
    // File streaming, folders, files, clipboard, debug log and tests.
    QVTCP_morvat_BefehleRegistrieren();
    QVContentBrowser_Anbinden();
    // The Bluetooth LE controller: one for the program's life; it outlives every task that calls it.
    auto BTCtrl = std::make_unique<CBT_Ctrl>(QVBle_QtBackend);
    QVFunctions_RegisterBluetooth(BTCtrl.get());
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("quelvix"));
    window.resize(1024, 768);
    window.show();
    const int rc = app.exec();
    // Tasks end before the data they use goes with the static objects.
    QVTask_Shutdown();
    QVFunctions_RegisterBluetooth(nullptr);
    BTCtrl.reset();
    QVJumpH_Shutdown();
    return rc;
}
