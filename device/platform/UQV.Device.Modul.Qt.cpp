// The device library's offer: the Qt Bluetooth and Qt Positioning platforms
// behind the program's controllers.
#include "UQV.Device.Modul.h"

#include <QBluetoothUuid>

#include <cstring>

namespace {

QString bleName(const QUuid &uuid, bool dienst)
{
    bool kurz = false;
    const quint16 wert = QBluetoothUuid(uuid).toUInt16(&kurz);
    if (!kurz)
        return {};
    return dienst ? QBluetoothUuid::serviceClassToString(QBluetoothUuid::ServiceClassUuid(wert))
                  : QBluetoothUuid::characteristicToString(QBluetoothUuid::CharacteristicType(wert));
}

const RQVGeraeteModul g_angebot{&QVBle_QtBackend, &QVLoc_QtPlattform, &bleName};

} // namespace

void QVGeraete_Anbinden() { QVGeraete_ModulSetzen(&g_angebot); }

const RQVGeraeteModul *QVGeraete_Einstieg(const char *version)
{
    return std::strcmp(version, QV_VERSION_TEXT) == 0 ? &g_angebot : nullptr;
}
