#pragma once

#include "UQV.Utils.Task.h"

#include <QUuid>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// ---- What the Bluetooth LE platform offers the controller. The Qt/BlueZ
// implementation (in the device library, UQV.Device.Modul.h) runs its objects
// on a thread of its own; a scripted fake
// serves the tests. Calls return at once (or within a short bound); what the
// radio answers later arrives as an event.

// A device as a scan saw it.
struct RQVBle_Geraet {
    QString identifier;
    QString name;
    bool hatHerstellerdaten = false; // the scan response carries manufacturer-specific data
    QByteArray herstellerdaten;      // its bytes from the third on (the company code split off)
};

// The transmit power of a device a scan saw: the first byte of its advertised
// power level (advertising type 0x0A), and apart from that byte the power that
// the platform itself reports for the scanned advertising data.
struct RQVBle_TxPower {
    int byte = -1; // 0..255; -1: not advertised
    bool hatScanWert = false;
    int scanWert = 0;
};

// A GATT service with the UUIDs of its included services and characteristics,
// both in the platform's order.
struct RQVBle_Dienst {
    QUuid uuid;
    QList<QUuid> enthalten;
    QList<QUuid> merkmale;
};

// Events of the platform; called on any thread, never while the platform holds a lock of the caller.
class IQVBle_Ereignisse {
public:
    virtual ~IQVBle_Ereignisse() = default;
    virtual void OnDiscoverDevice(const RQVBle_Geraet &geraet, int rssi) = 0;
    // The scan ended: its time ran out, it was stopped, or it failed.
    virtual void OnDiscoveryEnd() = 0;
    virtual void OnDeviceConnect(const QString &identifier) = 0;
    virtual void OnDeviceDisconnect(const QString &identifier) = 0;
    // The service discovery of a connected device ended; primary services first
    // in the platform's order, then the services only included by others.
    virtual void OnServicesDiscovered(const QString &identifier, bool ok,
                                      const QList<RQVBle_Dienst> &dienste) = 0;
    // A value arrived: a read's answer or a notification.
    virtual void OnCharacteristicRead(const QUuid &merkmal, const QByteArray &wert) = 0;
    virtual void OnCharacteristicWritten(const QUuid &merkmal, bool ok) = 0;
};

class IQVBleBackend {
public:
    virtual ~IQVBleBackend() = default;
    // Starts the platform part; throws with the platform's message when it cannot.
    virtual void Starten(IQVBle_Ereignisse *ereignisse) = 0;
    // Bluetooth is available and switched on.
    virtual bool IstAn() = 0;
    virtual QString AdapterName() = 0;
    virtual void StartDiscovery(int limit_ms) = 0;
    // Safe from any thread and never waits for a call in flight.
    virtual void StopDiscovery() = 0;
    virtual bool IstVerbunden(const QString &identifier) = 0;
    // false: the platform refused to start the connection.
    virtual bool Connect(const QString &identifier) = 0;
    virtual void Disconnect(const QString &identifier) = 0;
    virtual bool DiscoverServices(const QString &identifier) = 0;
    virtual bool ReadCharacteristic(const QString &identifier, const QUuid &dienst,
                                    const QUuid &merkmal) = 0;
    virtual bool WriteCharacteristic(const QString &identifier, const QUuid &dienst,
                                     const QUuid &merkmal, const QByteArray &wert) = 0;
    virtual bool SetNotify(const QString &identifier, const QUuid &dienst,
                           const QUuid &merkmal, bool an) = 0;
    virtual RQVBle_TxPower TxPower(const QString &identifier) = 0;
    // Ends the platform part with a bound; no event arrives afterwards.
    virtual void Beenden() = 0;
};
using FQVBle_BackendFabrik = std::function<std::unique_ptr<IQVBleBackend>()>;

// The Qt Bluetooth / BlueZ implementation; only in the device library.
std::unique_ptr<IQVBleBackend> QVBle_QtBackend();

// ---- The controller.

struct RRssi {
    double rssiSum = 0;
    int rssiCount = 0;
    double rssiMean = 0;
    double rssiDB = 0;
};

struct RBLEDevice {
    RQVBle_Geraet device;
    RRssi rssi;
    QString manufacturer;
};

// The own device profile.
inline const QString QVBle_OwnService = QStringLiteral("{B5B50001-0815-4711-B5B5-B52018B52018}");
inline const QString QVBle_OwnWrite = QStringLiteral("{B5B5B502-0815-4711-B5B5-B52018B52018}");
inline const QString QVBle_OwnNotify = QStringLiteral("{B5B5B505-0815-4711-B5B5-B52018B52018}");

// Bounds of the waits the platform may leave open.
struct RQVBle_Grenzen {
    int discovery_ms = 10000;  // a scan that never reports its end
    int services_ms = 10000;   // service discovery
    int read_ms = 5000;        // a read's answer
    int write_ms = 5000;       // a write's confirmation
    qint64 notify_max_s = 600; // the longest notification wait a server may ask for
};

// The server's "BT_" functions. One instance lives from start-up to program end.
class CBT_Ctrl : private IQVBle_Ereignisse {
public:
    // uhr: the clock of every wait (null: the real one).
    explicit CBT_Ctrl(FQVBle_BackendFabrik fabrik, std::shared_ptr<IQVPingUhr> uhr = nullptr,
                      RQVBle_Grenzen grenzen = {});
    ~CBT_Ctrl() override;
    CBT_Ctrl(const CBT_Ctrl &) = delete;
    CBT_Ctrl &operator=(const CBT_Ctrl &) = delete;

    // Off the main thread. lebt: the calling session still lives (empty: always).
    // A UUID or time-out that is no valid text raises after the device was disconnected.
    QString TCPFunctions(const QString &cmd, const QStringList &cmd_data,
                         const std::function<bool()> &lebt = {});

    // The status line's cancel action; any thread, never waits for a running command.
    void StopDiscovery();

    // Read-only views for tests and benchmarks.
    QList<RBLEDevice> Devices() const;
    RBLEDevice SelectedDevice() const;
    bool IsDiscovering() const;

    // What the platform's events and the status line's cancel action share with the commands.
    struct Zustand;

private:
    // IQVBle_Ereignisse
    void OnDiscoverDevice(const RQVBle_Geraet &geraet, int rssi) override;
    void OnDiscoveryEnd() override;
    void OnDeviceConnect(const QString &identifier) override;
    void OnDeviceDisconnect(const QString &identifier) override;
    void OnServicesDiscovered(const QString &identifier, bool ok,
                              const QList<RQVBle_Dienst> &dienste) override;
    void OnCharacteristicRead(const QUuid &merkmal, const QByteArray &wert) override;
    void OnCharacteristicWritten(const QUuid &merkmal, bool ok) override;

    QString Befehl(const QString &cmd, const QStringList &p);
    QString BT_Init();
    void BT_Delete();
    bool BT_IstAktiv();
    QString BT_SetUUID(const QString &text);
    QString BT_Discover(const QString &filter);
    void StartDiscovery();
    QString BT_SetDevice(const QString &identifier);
    bool SelectDevice(const QString &identifier);
    void Disconnect();
    QString BT_GetRSSI();
    bool Connect();
    bool DiscoverServices();
    void CollectServices(const QList<RQVBle_Dienst> &alle);
    bool SelectCharacteristic(const QString &service, const QString &characteristic);
    // The first collected service with this UUID, -1: none.
    int ServiceIndex(const QUuid &uuid) const;
    QString GattBefehl(const QString &cmd, const QStringList &p, int n);
    QString BT_ServicesGet();
    QString BT_CharacteristicsGet(const QString &service);
    QString BT_CharRead(const QString &service, const QString &characteristic);
    QString BT_CharWrite(const QString &service, const QString &characteristic, const QString &value);
    QString BT_CharGetNotify(const QString &service, const QString &characteristic, const QString &timeout);

    // Waits in steps until bedingung holds, bound_ms passed or the program or session ends.
    bool Warte(const std::function<bool()> &bedingung, int schritt_ms, qint64 bound_ms);
    bool DarfWarten() const;
    std::shared_ptr<IQVBleBackend> backend() const;
    QString selectedId() const;

    const FQVBle_BackendFabrik m_fabrik;
    const std::shared_ptr<IQVPingUhr> m_uhr;
    const RQVBle_Grenzen m_grenzen;
    std::mutex m_aufruf; // serialises TCPFunctions
    std::function<bool()> m_lebt;
    int m_abbruchId = 0;

    // Written by TCPFunctions only.
    QString Devicename;
    bool bt_init_done = false;
    QUuid QVServiceGUID;
    int FTxPowerValue = -1;
    QList<RQVBle_Dienst> FBLEServices;
    int FBLEService = -1; // index into FBLEServices
    QUuid FBLECharacteristic;
    bool m_hatCharacteristic = false;

    // Shared with the events and the cancel action.
    std::shared_ptr<Zustand> m_zustand;
};

// Device texts as they may go into an answer: without the framing characters and
// the separators of lists and lines.
QString QVBle_Bereinigt(QString text);
// A UUID in the answers' form: braces and upper-case digits.
QString QVBle_UuidText(const QUuid &uuid);
