#pragma once

#include "UQV.Bluetooth.h"
#include "UQV.Device.Location.h"

#include <QString>
#include <QUuid>

#include <memory>

// The program's side of the device platform. Bluetooth LE (Qt Bluetooth on BlueZ)
// and the position source (Qt Positioning) live in a library of their own beside
// the program, loaded when a Bluetooth or location function first needs it: those
// toolkit modules bring the network module and its proxy and Kerberos libraries
// with them, which a program that never uses a device function need not map.
// The controllers stay in the program and reach the platform only through this.

// What the library offers.
struct RQVGeraeteModul {
    // A new Bluetooth LE platform (QVBle_QtBackend).
    std::unique_ptr<IQVBleBackend> (*BleBackend)();
    // The system's position source (QVLoc_QtPlattform).
    RQVLoc_Plattform (*LocPlattform)();
    // The platform's name of a standard service (dienst) or characteristic, empty
    // for a UUID that is none.
    QString (*BleName)(const QUuid &uuid, bool dienst);
};

// The library's file and its one entry point: given the version of the program,
// it answers what it offers (none when it was built for another version).
inline constexpr char QV_GERAETE_MODUL_DATEI[] = "quelvix_geraete.so";
inline constexpr char QV_GERAETE_MODUL_EINSTIEG[] = "QVGeraete_Einstieg";

struct RQVGeraeteModulLaden {
    const RQVGeraeteModul *modul = nullptr;
    QString fehler; // why there is none
};
// The library in this folder, loaded as QVModul_Laden does (only a safe file).
RQVGeraeteModulLaden QVGeraete_ModulLaden(const QString &ordner);

// The library the device functions use, from the program's own folder (never the
// working folder, nor a library path), loaded on first use; while it cannot be
// loaded every use tries again and gets the reason. Any thread.
RQVGeraeteModulLaden QVGeraete_Modul();
// The folder to load it from (the program sets its own at start-up, on the main
// thread; tests another); empty: the program's own.
void QVGeraete_ModulOrdner_Set(const QString &ordner);
// For a program that links the library: its offer, used from then on
// (QVGeraete_Anbinden of the library).
void QVGeraete_ModulSetzen(const RQVGeraeteModul *modul);

// The backend maker of the program's Bluetooth LE controller: the library's
// platform. Where the library cannot be loaded, a platform whose Bluetooth is
// off (every function answers as on a machine without an adapter) that logs why.
std::unique_ptr<IQVBleBackend> QVBle_ModulBackend();
// The system's position source through the library; where it cannot be loaded,
// a platform without a source that logs why.
RQVLoc_Plattform QVLoc_ModulPlattform();

// In the library: makes this program use it directly (a program that links it).
void QVGeraete_Anbinden();
// The library's entry point (for a program that loads it).
extern "C" Q_DECL_EXPORT const RQVGeraeteModul *QVGeraete_Einstieg(const char *version);
