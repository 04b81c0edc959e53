// The platform side of the location sensor: Qt Positioning, and the system
// bus for the question whether the system's location service is there at all.
#include "UQV.Device.Location.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>

namespace {

const QString kGeoClue = QStringLiteral("org.freedesktop.GeoClue2");
// A bus that does not answer must not hold the request.
constexpr int kBusTimeoutMs = 2000;

QDBusMessage busFrage(QDBusConnection &bus, const QString &methode, const QVariantList &args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), methode);
    m.setArguments(args);
    return bus.call(m, QDBus::Block, kBusTimeoutMs);
}

} // namespace

bool QVLoc_GeoClueErreichbar()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage besitzer = busFrage(bus, QStringLiteral("NameHasOwner"), {kGeoClue});
    if (besitzer.type() == QDBusMessage::ReplyMessage && besitzer.arguments().value(0).toBool())
        return true;
    const QDBusMessage startbar = busFrage(bus, QStringLiteral("ListActivatableNames"));
    return startbar.type() == QDBusMessage::ReplyMessage &&
           startbar.arguments().value(0).toStringList().contains(kGeoClue);
}

CQVLocationSensor_Qt::CQVLocationSensor_Qt(std::unique_ptr<QGeoPositionInfoSource> source)
    : m_source(std::move(source))
{
    connect(m_source.get(), &QGeoPositionInfoSource::positionUpdated, this,
            [this](const QGeoPositionInfo &info) {
                if (!info.isValid())
                    return;
                setZustand(TQVLoc_Zustand::Ready);
                if (m_position)
                    m_position(info.coordinate().latitude(), info.coordinate().longitude());
            });
    connect(m_source.get(), &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error e) {
                switch (e) {
                case QGeoPositionInfoSource::AccessError:
                    setZustand(TQVLoc_Zustand::AccessDenied);
                    break;
                case QGeoPositionInfoSource::ClosedError:
                case QGeoPositionInfoSource::UnknownSourceError:
                    setZustand(TQVLoc_Zustand::Error);
                    break;
                case QGeoPositionInfoSource::UpdateTimeoutError:
                    setZustand(TQVLoc_Zustand::NoData);
                    break;
                case QGeoPositionInfoSource::NoError:
                    setZustand(TQVLoc_Zustand::Ready);
                    break;
                }
            });
}

CQVLocationSensor_Qt::~CQVLocationSensor_Qt()
{
    // The source goes first, so that none of its signals reaches a half-destroyed object.
    m_source.reset();
}

void CQVLocationSensor_Qt::SetEreignisse(FPosition position, FZustand zustand)
{
    m_position = std::move(position);
    m_zustand = std::move(zustand);
}

void CQVLocationSensor_Qt::Start()
{
    // A new start asks the service again; an error it reports at once stays.
    setZustand(TQVLoc_Zustand::Ready);
    m_source->startUpdates();
}

void CQVLocationSensor_Qt::Stop()
{
    m_source->stopUpdates();
}

TQVLoc_Zustand CQVLocationSensor_Qt::Zustand() const
{
    std::lock_guard g(m_lock);
    return m_stand;
}

QStringList CQVLocationSensor_Qt::Sensoren() const
{
    return QGeoPositionInfoSource::availableSources();
}

void CQVLocationSensor_Qt::setZustand(TQVLoc_Zustand z)
{
    {
        std::lock_guard g(m_lock);
        if (m_stand == z)
            return;
        m_stand = z;
    }
    if (m_zustand)
        m_zustand(z);
}

RQVLoc_Plattform QVLoc_QtPlattform()
{
    // The bus is asked on the request's thread, the source made on the main thread.
    auto geoClue = std::make_shared<std::atomic<bool>>(false);
    RQVLoc_Plattform p;
    p.Verfuegbar = [geoClue] {
        geoClue->store(QVLoc_GeoClueErreichbar());
        return true;
    };
    p.Erzeugen = [geoClue]() -> std::unique_ptr<ILocationSensor> {
        std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
        if (!source)
            return nullptr;
        // Without the system's service this source is created all the same and
        // never answers: the request would wait its whole limit for nothing.
        if (source->sourceName() == QLatin1String("geoclue2") && !geoClue->load())
            return nullptr;
        return std::make_unique<CQVLocationSensor_Qt>(std::move(source));
    };
    return p;
}
