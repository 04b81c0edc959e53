// Runs without the shared test main, built like the program and beside the
// device library, which it loads as the program does:
// - nothing of the Bluetooth, position or network modules is mapped before the
//   first device function;
// - without the library, Bluetooth answers as switched off and a location
//   request as on a machine without a source (the log says why);
// - with it, the Bluetooth LE controller on the real Qt platform of a machine
//   without an adapter (or without bluetoothd) answers BT_INIT and BT_DISCOVER
//   with the switched-off text at once, from a worker as in the program, and
//   the program ends cleanly with its Bluetooth thread. Skipped where an
//   adapter is present.
#include "QVStandalonePruefung.h"
#include "UQV.Bluetooth.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Device.Location.h"
#include "UQV.Device.Modul.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

bool gemappt(const char *bibliothek)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(bibliothek);
}

// Runs the calls on a worker, as the program's dispatcher does, while this thread
// serves the hand-overs to the main thread.
bool aufWorker(const std::function<void()> &arbeit)
{
    std::atomic<bool> fertig{false};
    IQVTaskPtr t = QVTask_NeuerTask(
        QStringLiteral("bluetooth_no_adapter"),
        [&] {
            arbeit();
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
    return fertig;
}

} // namespace

int main(int argc, char **argv)
{
    QVJumpH_Startup();
    QU_Startup();
    QCoreApplication app(argc, argv);
    QVTask_Startup();
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);

    for (const char *modul : {"libQt6Bluetooth.so", "libQt6Positioning.so", "libQt6Network.so"})
        pruefen(!gemappt(modul), "a device module was mapped before the first device function");

    const QString aus = QStringLiteral("<BLUETOOTH_DEAKTIVIERT>Schalten sie Bluetooth in den Einstellungen an.");
    {
        QTemporaryDir leer;
        QVGeraete_ModulOrdner_Set(leer.path());
        auto ohne = std::make_unique<CBT_Ctrl>(QVBle_ModulBackend);
        QString init, discover, ort;
        pruefen(aufWorker([&] {
                    init = ohne->TCPFunctions(QStringLiteral("BT_INIT"), {QString()});
                    discover = ohne->TCPFunctions(QStringLiteral("BT_DISCOVER"), {QString()});
                    ort = QVLoc_GetCurrentLocation();
                }),
                "the calls without the library did not end");
        pruefen(init == aus && discover == aus, "Bluetooth without the library is not switched off");
        pruefen(ort == QStringLiteral("!*F*!NO_SENSOR"), "a location request without the library has a source");
        if (init != aus || discover != aus || ort != QStringLiteral("!*F*!NO_SENSOR"))
            std::printf("  answers '%s', '%s' and '%s'\n", qPrintable(init), qPrintable(discover), qPrintable(ort));
        // As the program binds it.
        QVGeraete_ModulOrdner_Set(QCoreApplication::applicationDirPath());
    }

    auto ctrl = std::make_unique<CBT_Ctrl>(QVBle_ModulBackend);
    if (!QDir(QStringLiteral("/sys/class/bluetooth")).isEmpty()) {
        std::puts("SKIP: this machine has a Bluetooth adapter");
    } else {
        QString init, discover;
        qint64 init_ms = -1, discover_ms = -1;
        const bool fertig = aufWorker([&] {
            QElapsedTimer uhr;
            uhr.start();
            init = ctrl->TCPFunctions(QStringLiteral("BT_INIT"), {QString()});
            init_ms = uhr.restart();
            discover = ctrl->TCPFunctions(QStringLiteral("BT_DISCOVER"), {QString()});
            discover_ms = uhr.elapsed();
        });
        if (!fertig) {
            pruefen(false, "the calls did not end");
        } else if (init != aus || discover != aus) {
            std::printf("FAIL: answers '%s' and '%s'\n", qPrintable(init), qPrintable(discover));
            ++g_qvStandaloneFehler;
        } else if (init_ms >= 1000 || discover_ms >= 1000) {
            std::printf("FAIL: answers took %lld and %lld ms\n", init_ms, discover_ms);
            ++g_qvStandaloneFehler;
        }
        pruefen(gemappt("libQt6Bluetooth.so"), "BT_INIT did not load the Bluetooth platform");
    }
    QVTask_Shutdown();
    QVMain_ClearHooks();
    // The controller ends its Bluetooth thread after the tasks, as in the program.
    ctrl.reset();
    QVJumpH_Shutdown();
    if (g_qvStandaloneFehler == 0)
        std::puts("OK");
    return g_qvStandaloneFehler == 0 ? 0 : 1;
}
