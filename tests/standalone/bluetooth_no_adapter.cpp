// Runs without the shared test main: the Bluetooth LE controller on the real Qt
// platform of a machine without an adapter (or without bluetoothd) answers
// BT_INIT and BT_DISCOVER with the switched-off text at once, from a worker as
// in the program, and the program ends cleanly with its Bluetooth thread.
// Skipped where an adapter is present.
#include "UQV.Bluetooth.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QBluetoothLocalDevice>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

int main(int argc, char **argv)
{
    QVJumpH_Startup();
    QU_Startup();
    QCoreApplication app(argc, argv);
    QVTask_Startup();
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);

    if (QBluetoothLocalDevice().isValid()) {
        std::puts("SKIP: this machine has a Bluetooth adapter");
        QVTask_Shutdown();
        QVJumpH_Shutdown();
        return 0;
    }

    const QString aus =
        QStringLiteral("<BLUETOOTH_DEAKTIVIERT>Schalten sie Bluetooth in den Einstellungen an.");
    auto ctrl = std::make_unique<CBT_Ctrl>(QVBle_QtBackend);
    QString init, discover;
    qint64 init_ms = -1, discover_ms = -1;
    std::atomic<bool> fertig{false};
    IQVTaskPtr t = QVTask_NeuerTask(
        QStringLiteral("bluetooth_no_adapter"),
        [&] {
            QElapsedTimer uhr;
            uhr.start();
            init = ctrl->TCPFunctions(QStringLiteral("BT_INIT"), {QString()});
            init_ms = uhr.restart();
            discover = ctrl->TCPFunctions(QStringLiteral("BT_DISCOVER"), {QString()});
            discover_ms = uhr.elapsed();
            fertig = true;
        },
        nullptr, true, 0);
    QElapsedTimer warte;
    warte.start();
    while (!fertig && warte.elapsed() < 10000) {
        QVTask_ServeMain();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int rc = 0;
    if (!fertig) {
        std::puts("FAIL: the calls did not end");
        rc = 1;
    } else if (init != aus || discover != aus) {
        std::printf("FAIL: answers '%s' and '%s'\n", qPrintable(init), qPrintable(discover));
        rc = 1;
    } else if (init_ms >= 1000 || discover_ms >= 1000) {
        std::printf("FAIL: answers took %lld and %lld ms\n", init_ms, discover_ms);
        rc = 1;
    }
    QVTask_Shutdown();
    QVMain_ClearHooks();
    // The controller ends its Bluetooth thread after the tasks, as in the program.
    ctrl.reset();
    QVJumpH_Shutdown();
    if (rc == 0)
        std::puts("OK");
    return rc;
}
