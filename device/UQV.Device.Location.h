#pragma once

#include "UQV.Utils.Task.h"

#include <QString>
#include <QStringList>

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QGeoPositionInfoSource;

// The states a position source reports.
enum class TQVLoc_Zustand { Added, Removed, Initializing, Ready, NoData, AccessDenied, Error };

// A position source of the platform. Created, switched and freed on the main
// thread; Zustand may be asked on any thread.
class ILocationSensor {
public:
    // A fix, latitude and longitude in degrees.
    using FPosition = std::function<void(double lat, double lon)>;
    using FZustand = std::function<void(TQVLoc_Zustand)>;

    virtual ~ILocationSensor() = default;
    // Where the events go; set once before the first Start.
    virtual void SetEreignisse(FPosition position, FZustand zustand) = 0;
    // Raises when the source cannot be switched on.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual TQVLoc_Zustand Zustand() const = 0;
    // The sources the platform offers, for the log.
    virtual QStringList Sensoren() const = 0;
};

// How the request reaches the platform's position source.
struct RQVLoc_Plattform {
    // On the request's thread, before anything is created (it may ask a system
    // service): False when the platform can offer no source at all.
    std::function<bool()> Verfuegbar;
    // On the main thread: the source, null when the platform offers none.
    // Raises when it cannot be created.
    std::function<std::unique_ptr<ILocationSensor>()> Erzeugen;
};

// The system's default position source (Qt Positioning); only in the device
// library (UQV.Device.Modul.h), through which the requests reach it.
RQVLoc_Plattform QVLoc_QtPlattform();
// Replaces the platform (tests); an empty one restores the system's.
void QVLoc_SetPlattform(RQVLoc_Plattform plattform);
// The clock of the waiting loop; null restores the standard clock.
void QVLoc_SetUhr(std::shared_ptr<IQVPingUhr> uhr);

// The waiting limit in seconds (0 is read as 30) and the seconds without a fix
// after which the source is switched off and on again (0: never).
extern std::atomic<int> QVLoc_Timeout;
extern std::atomic<int> QVLoc_RestartIntervall;

// One position fix: latitude "|" longitude, or "!*F*!" and a code. Runs on a
// worker thread; the source is created, switched and freed on the main thread.
// The wait also ends when sitzungLebt answers False (its session ended), at
// program end and while the application ends its session ("!*F*!UNKNOWN").
QString QVLoc_GetCurrentLocation(const std::function<bool()> &sitzungLebt = {});

// A coordinate pair as the server reads it: each number with up to 15
// significant digits and the locale's decimal separator.
QString QVLoc_KoordinatenText(double lat, double lon);

// The name of a source state for the log and the waiting loop.
QString QVLoc_ZustandName(TQVLoc_Zustand z);

struct RQVLoc_Anfrage;

// The location sensor of one request. Lives on the main thread; the request's
// worker calls LocationShot.
class CQVLocationSensor {
public:
    // On the main thread; sensor null: the platform has none.
    CQVLocationSensor(std::unique_ptr<ILocationSensor> sensor, std::shared_ptr<IQVPingUhr> uhr,
                      std::function<bool()> weiter);
    // On the main thread: switched off and freed.
    ~CQVLocationSensor();
    CQVLocationSensor(const CQVLocationSensor &) = delete;
    CQVLocationSensor &operator=(const CQVLocationSensor &) = delete;

    // Waits for a fix (worker thread).
    QString LocationShot();
    // Switches the source on or off on the main thread: "OK" or an error answer.
    QString SetActive(bool value);
    QString SensorZustand() const;
    // The action behind the status line's cancel button. It stays callable after
    // the request ended and then does nothing.
    std::function<void()> LocationShotCancel() const;
    QString Koordinaten() const;

private:
    void sensorChoosing(const QStringList &sensoren);

    std::unique_ptr<ILocationSensor> m_sensor;
    std::shared_ptr<IQVPingUhr> m_uhr;
    std::function<bool()> m_weiter;
    std::shared_ptr<RQVLoc_Anfrage> m_anfrage;
    bool m_aktiv = false; // main thread only
};

// The Qt source behind the sensor interface: its errors become states, its
// position updates fixes. Created and used on the main thread. In the device library.
class CQVLocationSensor_Qt final : public QObject, public ILocationSensor {
public:
    explicit CQVLocationSensor_Qt(std::unique_ptr<QGeoPositionInfoSource> source);
    ~CQVLocationSensor_Qt() override;

    void SetEreignisse(FPosition position, FZustand zustand) override;
    void Start() override;
    void Stop() override;
    TQVLoc_Zustand Zustand() const override;
    QStringList Sensoren() const override;

private:
    void setZustand(TQVLoc_Zustand z);

    std::unique_ptr<QGeoPositionInfoSource> m_source;
    FPosition m_position;
    FZustand m_zustand;
    mutable std::mutex m_lock;
    TQVLoc_Zustand m_stand = TQVLoc_Zustand::Ready;
};

// Whether the system's location service answers on the system bus (registered
// or startable). Without it the system's source would stay silent. In the device library.
bool QVLoc_GeoClueErreichbar();
