// The Bluetooth LE platform through Qt Bluetooth on BlueZ. Every Qt object lives
// on one thread of its own with its event loop; a caller queues its call there
// and waits for the result on a condition variable with a bound, so neither the
// main thread nor a blocking queued connection is ever involved.

#include "UQV.Bluetooth.h"

#include "QVException.h"
#include "UQV.Debug.h"
#include "UQV.Utils.Tsan.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QThread>

#include <condition_variable>

namespace {

const QString kOrigin = QStringLiteral("CBT_Ctrl.QtBackend");

// A call queued to the Bluetooth thread.
class Aufruf final : public QEvent {
public:
    // The static registers one event number on first use and keeps it, so Kontext::event can tell
    // queued calls from Qt's own events by comparing types.
    static QEvent::Type typ()
    {
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    explicit Aufruf(std::function<void()> fn) : QEvent(typ()), m_fn(std::move(fn)) {}
    // Nothing may be thrown out of a Qt event handler, so exceptions end here in the log. A call
    // made through aufruf then leaves its result unset, and its caller waits out the bound and
    // gets the fallback.
    void ausfuehren()
    {
        try {
            m_fn();
        } catch (const std::exception &e) {
            QVLogException(QString(), kOrigin, e, false);
        } catch (...) {
            QVDebug_Log(QStringLiteral("BLUETOOTH"), kOrigin, QStringLiteral("Unbekannte Ausnahme"));
        }
    }

private:
    std::function<void()> m_fn;
};

// Queues fn for the thread that ziel lives on. The event has to be on the heap because postEvent
// takes ownership and Qt deletes it after delivery.
void schicke(QObject *ziel, std::function<void()> fn)
{
    auto *ev = new Aufruf(std::move(fn));
    // Has to come before postEvent: once posted, the other thread may already be running or
    // deleting the event.
    QV_HB_RELEASE(ev);
    QCoreApplication::postEvent(ziel, ev);
}

// The parent of every Qt object of the platform; runs the queued calls.
class Kontext final : public QObject {
public:
    bool event(QEvent *e) override
    {
        QV_HB_ACQUIRE(e); // pairs with the release of a queued call; harmless for any other event
        if (e->type() != Aufruf::typ())
            return QObject::event(e);
        // The type check above is what makes this cast valid.
        static_cast<Aufruf *>(e)->ausfuehren();
        return true;
    }
};
constexpr int kAufrufGrenzeMs = 3000;
constexpr int kEndeGrenzeMs = 3000;

// Bridges blocking callers and Qt's signals. Commands reach the Bluetooth thread through post, or
// through aufruf when an answer is needed; results of scans, connections, reads and writes come
// back later through melde, on the Bluetooth thread. Starten has to run before the other calls
// that use Qt Bluetooth objects, and Beenden ends them. One controller is kept, so one device is
// served at a time.
class QtBackend final : public IQVBleBackend {
public:
    // Beenden may have been called already; it then finds no thread and returns.
    ~QtBackend() override { Beenden(); }

    // Sets the receiver first so that no early event is lost, then starts the thread and builds
    // the Qt objects on it. Raises when the thread does not confirm within the bound.
    void Starten(IQVBle_Ereignisse *ereignisse) override
    {
        {
            std::lock_guard g(m_sinkLock);
            m_sink = ereignisse;
        }
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("Bluetooth LE"));
        m_ctx = new Kontext;
        // Only an object without a parent can be moved to another thread. The later objects are
        // created inside a queued call because a child has to be made on its parent's thread.
        m_ctx->moveToThread(m_thread);
        m_thread->start();
        const bool ok = aufruf<bool>(false, [this] {
            m_local = new QBluetoothLocalDevice(m_ctx);
            m_agent = new QBluetoothDeviceDiscoveryAgent(m_ctx);
            QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, m_ctx,
                             [this](const QBluetoothDeviceInfo &info) { gefunden(info); });
            QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, m_ctx,
                             [this](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields felder) {
                                 // An update counts as a new sighting only when the signal
                                 // strength changed; a change of manufacturer data alone is not
                                 // passed on.
                                 if (felder.testFlag(QBluetoothDeviceInfo::Field::RSSI))
                                     gefunden(info);
                             });
            // Every way a scan ends ends the wait for it, an adapter error included.
            const auto ende = [this] { melde([](IQVBle_Ereignisse &e) { e.OnDiscoveryEnd(); }); };
            QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, m_ctx, ende);
            QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::canceled, m_ctx, ende);
            QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, m_ctx,
                             [this, ende](QBluetoothDeviceDiscoveryAgent::Error fehler) {
                                 QVDebug_Log(QStringLiteral("BLUETOOTH"), kOrigin,
                                             QStringLiteral("Suche: ") + m_agent->errorString());
                                 ende();
                             });
            return true;
        });
        if (!ok)
            throw EQV_Exception(QStringLiteral("Bluetooth LE antwortet nicht"));
    }

    // A call that gets no answer in time also gives false, so false does not prove that the
    // adapter is off.
    bool IstAn() override
    {
        return aufruf<bool>(false, [this] {
            return m_local->isValid() && m_local->hostMode() != QBluetoothLocalDevice::HostPoweredOff;
        });
    }

    QString AdapterName() override
    {
        return aufruf<QString>(QString(), [this] { return m_local->name(); });
    }

    // Returns at once; the finds and the end of the scan arrive as events. After Beenden the call
    // is dropped and no end event follows.
    void StartDiscovery(int limit_ms) override
    {
        post([this, limit_ms] {
            m_agent->setLowEnergyDiscoveryTimeout(limit_ms);
            m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        });
    }

    void StopDiscovery() override
    {
        post([this] {
            // Without a running scan nothing is stopped, and so this call causes no
            // OnDiscoveryEnd.
            if (m_agent->isActive())
                m_agent->stop();
        });
    }

    bool IstVerbunden(const QString &id) override
    {
        return aufruf<bool>(false, [this, id] {
            if (!m_ctrl || m_ctrlId != id)
                return false;
            // All three states have an open link; discovering and discovered only say how far the
            // service search got. Connecting and closing count as not connected.
            const auto s = m_ctrl->state();
            return s == QLowEnergyController::ConnectedState || s == QLowEnergyController::DiscoveringState ||
                   s == QLowEnergyController::DiscoveredState;
        });
    }

    // Works only for a device that a scan has put into m_infos, looked up by the exact address
    // text. True means that the attempt was started; success is reported by OnDeviceConnect.
    bool Connect(const QString &id) override
    {
        return aufruf<bool>(false, [this, id] {
            const QBluetoothDeviceInfo info = m_infos.value(id);
            if (!info.isValid())
                return false;
            // Another device takes over the single controller, so the old one goes together with
            // its service objects. The same device reuses its controller, which keeps the signals
            // below from being connected twice.
            if (m_ctrl && m_ctrlId != id)
                controllerWeg();
            if (!m_ctrl) {
                m_ctrl = QLowEnergyController::createCentral(info, m_ctx);
                m_ctrlId = id;
                QObject::connect(m_ctrl, &QLowEnergyController::connected, m_ctx, [this, id] {
                    melde([id](IQVBle_Ereignisse &e) { e.OnDeviceConnect(id); });
                });
                QObject::connect(m_ctrl, &QLowEnergyController::disconnected, m_ctx, [this, id] {
                    melde([id](IQVBle_Ereignisse &e) { e.OnDeviceDisconnect(id); });
                });
                QObject::connect(m_ctrl, &QLowEnergyController::errorOccurred, m_ctx,
                                 [this](QLowEnergyController::Error) {
                                     QVDebug_Log(QStringLiteral("BLUETOOTH"), kOrigin,
                                                 QStringLiteral("Gerät: ") + m_ctrl->errorString());
                                     // An error of the link during a service search would leave
                                     // that search without an end, so it is reported as failed
                                     // here.
                                     if (m_suchtDienste)
                                         dienstSucheEnde(false);
                                 });
            }
            m_ctrl->connectToDevice();
            return m_ctrl->error() == QLowEnergyController::NoError;
        });
    }

    void Disconnect(const QString &id) override
    {
        post([this, id] {
            // The controller is kept, so a later Connect to the same device can reuse it.
            if (m_ctrl && m_ctrlId == id)
                m_ctrl->disconnectFromDevice();
        });
    }

    // True means that the search was started; the list arrives through OnServicesDiscovered, which
    // can even come before this call returns when the services are known already.
    bool DiscoverServices(const QString &id) override
    {
        return aufruf<bool>(false, [this, id] {
            if (!m_ctrl || m_ctrlId != id)
                return false;
            // The old objects have to go first, and the flag has to be set before dienstDetails:
            // that method returns at once when m_dienste is not empty or no search is marked as
            // running.
            dienstObjekteWeg();
            m_suchtDienste = true;
            // The controller has listed the services already on this connection, so only their
            // details are fetched again.
            if (m_ctrl->state() == QLowEnergyController::DiscoveredState) {
                dienstDetails();
                return true;
            }
            // Single shot, because each request connects anew; a lasting connection would add one
            // more call of dienstDetails per request.
            QObject::connect(
                m_ctrl, &QLowEnergyController::discoveryFinished, m_ctx, [this] { dienstDetails(); },
                Qt::SingleShotConnection);
            m_ctrl->discoverServices();
            return m_ctrl->error() == QLowEnergyController::NoError;
        });
    }

    // Needs the service objects that DiscoverServices made. True means that the read was handed
    // over; the value arrives through OnCharacteristicRead, an empty one if the read fails.
    bool ReadCharacteristic(const QString &id, const QUuid &dienst, const QUuid &merkmal) override
    {
        return aufruf<bool>(false, [this, id, dienst, merkmal] {
            QLowEnergyService *s = dienstVon(id, dienst);
            const QLowEnergyCharacteristic c = s ? s->characteristic(merkmal) : QLowEnergyCharacteristic();
            if (!c.isValid())
                return false;
            // Qt's error signal does not name the characteristic, so a failed read is reported for
            // the one remembered here.
            m_letzteLesung = merkmal;
            s->readCharacteristic(c);
            return true;
        });
    }

    bool WriteCharacteristic(const QString &id, const QUuid &dienst, const QUuid &merkmal,
                             const QByteArray &wert) override
    {
        return aufruf<bool>(false, [this, id, dienst, merkmal, wert] {
            QLowEnergyService *s = dienstVon(id, dienst);
            const QLowEnergyCharacteristic c = s ? s->characteristic(merkmal) : QLowEnergyCharacteristic();
            if (!c.isValid())
                return false;
            m_letzteSchreibung = merkmal;
            // A write with response is preferred because the device confirms it. A characteristic
            // that permits neither kind gives false and nothing is sent.
            if (c.properties().testFlag(QLowEnergyCharacteristic::Write)) {
                s->writeCharacteristic(c, wert, QLowEnergyService::WriteWithResponse);
                return true;
            }
            if (c.properties().testFlag(QLowEnergyCharacteristic::WriteNoResponse)) {
                // Without a response the platform's acceptance is all there is.
                s->writeCharacteristic(c, wert, QLowEnergyService::WriteWithoutResponse);
                // Reported as written straight away, so the event comes before the caller gets its
                // true.
                melde([merkmal](IQVBle_Ereignisse &e) { e.OnCharacteristicWritten(merkmal, true); });
                return true;
            }
            return false;
        });
    }

    // Notifications are switched by writing the characteristic's client configuration descriptor;
    // without that descriptor the answer is false. Changed values then arrive through
    // OnCharacteristicRead, just like values that were read.
    bool SetNotify(const QString &id, const QUuid &dienst, const QUuid &merkmal, bool an) override
    {
        return aufruf<bool>(false, [this, id, dienst, merkmal, an] {
            QLowEnergyService *s = dienstVon(id, dienst);
            const QLowEnergyCharacteristic c = s ? s->characteristic(merkmal) : QLowEnergyCharacteristic();
            const QLowEnergyDescriptor d =
                c.isValid() ? c.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration)
                            : QLowEnergyDescriptor();
            if (!d.isValid())
                return false;
            s->writeDescriptor(d, an ? QLowEnergyCharacteristic::CCCDEnableNotification
                                     : QLowEnergyCharacteristic::CCCDDisable);
            return true;
        });
    }

    // BlueZ keeps the advertised transmit power of a device it saw; Qt does not pass it
    // on, nor any power of its own from the scan.
    RQVBle_TxPower TxPower(const QString &id) override
    {
        RQVBle_TxPower tx;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return tx;
        QString pfadTeil = id;
        // BlueZ builds the object path from the address: "aa:bb:cc:dd:ee:ff" on the first adapter
        // becomes /org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF.
        pfadTeil.replace(QLatin1Char(':'), QLatin1Char('_'));
        // The adapter that saw the device is not known here, so hci0 to hci7 are tried in turn.
        // Each question waits at most one second, eight in all at worst.
        for (int hci = 0; hci < 8; ++hci) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.bluez"),
                QStringLiteral("/org/bluez/hci%1/dev_").arg(hci) + pfadTeil.toUpper(),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            m << QStringLiteral("org.bluez.Device1") << QStringLiteral("TxPower");
            const QDBusMessage r = bus.call(m, QDBus::Block, 1000);
            if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
                continue;
            // Properties.Get wraps its answer in a D-Bus variant, which has to be unpacked before
            // the number can be read.
            const QVariant v = qvariant_cast<QDBusVariant>(r.arguments().constFirst()).variant();
            bool ok = false;
            const int wert = v.toInt(&ok);
            if (ok) {
                // Keeps the signed value as its two's complement byte: -4 dBm becomes 0xFC, which
                // is 252.
                tx.byte = wert & 0xFF;
                return tx;
            }
        }
        return tx;
    }

    // Takes the receiver away, closes the queue, then ends the thread. The two locks are taken one
    // after the other and neither is held during the wait, because events still running on the
    // Bluetooth thread may need them.
    void Beenden() override
    {
        {
            std::lock_guard g(m_sinkLock);
            // melde calls the receiver under this lock, so once it is cleared no event is running
            // and none will follow.
            m_sink = nullptr;
        }
        QObject *ctx = nullptr;
        {
            std::lock_guard g(m_postLock);
            // From here on post refuses new calls. Those queued earlier still run, because the
            // closing call is queued behind them.
            std::swap(ctx, m_ctx);
        }
        if (!m_thread)
            return;
        if (ctx) {
            // The objects go on their own thread, before it ends.
            QThread *thread = m_thread;
            schicke(ctx, [this, ctx, thread] {
                qDeleteAll(ctx->children());
                ctx->deleteLater();
                QV_HB_RELEASE(this); // everything this thread did to the backend is done
                thread->quit();
            });
        }
        // A QThread may be deleted only after it has finished, so the object is freed only when
        // the wait succeeds.
        if (m_thread->wait(kEndeGrenzeMs)) {
            QV_HB_ACQUIRE(this);
            delete m_thread;
        } else {
            // A thread stuck in the platform is left behind rather than destroyed while it runs.
            QVDebug_Log(QStringLiteral("BLUETOOTH"), kOrigin, QStringLiteral("Bluetooth-Thread endet nicht"));
        }
        m_thread = nullptr;
    }

private:
    // Runs fn on the Bluetooth thread and waits for its result within the bound;
    // a call that does not come back in time, or at program end, gives fallback.
    template <typename R> R aufruf(R fallback, std::function<R()> fn)
    {
        struct Ergebnis {
            std::mutex m;
            std::condition_variable cv;
            bool fertig = false;
            R wert{};
        };
        // Shared by both sides, so a call that finishes after its caller gave up still writes into
        // valid memory. For the same reason the callers capture their arguments by value.
        const auto e = std::make_shared<Ergebnis>();
        const bool gepostet = post([e, fn = std::move(fn)] {
            // Runs before the lock is taken, so a slow call does not keep the waiting side from
            // checking its bound.
            R wert = fn();
            std::lock_guard g(e->m);
            e->wert = std::move(wert);
            e->fertig = true;
            e->cv.notify_all();
        });
        if (!gepostet)
            return fallback;
        std::unique_lock lock(e->m);
        // Waits in slices of 50 ms, at most 60 of them for the 3000 ms, so that the program's end
        // is noticed soon.
        for (int ms = 0; !e->fertig && ms < kAufrufGrenzeMs && !QVTask_ProgrammEnde(); ms += 50)
            e->cv.wait_for(lock, std::chrono::milliseconds(50));
        return e->fertig ? e->wert : fallback;
    }

    bool post(std::function<void()> fn)
    {
        // The lock covers both the check and the queuing, so Beenden cannot take the context away
        // in between.
        std::lock_guard g(m_postLock);
        if (!m_ctx)
            return false;
        schicke(m_ctx, std::move(fn));
        return true;
    }

    // Calls the receiver with the lock held, on the Bluetooth thread. A receiver must therefore
    // not call Starten or Beenden from an event, as the mutex is not recursive.
    void melde(const std::function<void(IQVBle_Ereignisse &)> &fn)
    {
        std::lock_guard g(m_sinkLock);
        if (m_sink)
            fn(*m_sink);
    }

    void gefunden(const QBluetoothDeviceInfo &info)
    {
        // Devices that do not offer Bluetooth LE are dropped here.
        if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
            return;
        RQVBle_Geraet g;
        g.identifier = info.address().toString();
        g.name = info.name();
        const QList<quint16> ids = info.manufacturerIds();
        g.hatHerstellerdaten = !ids.isEmpty();
        if (g.hatHerstellerdaten)
            g.herstellerdaten = info.manufacturerData(ids.constFirst());
        // Stored before the event goes out, so Connect can find the device as soon as the receiver
        // knows it. A repeated sighting replaces the entry.
        m_infos.insert(g.identifier, info);
        const int rssi = info.rssi();
        melde([&g, rssi](IQVBle_Ereignisse &e) { e.OnDiscoverDevice(g, rssi); });
    }

    QLowEnergyService *dienstVon(const QString &id, const QBluetoothUuid &dienst) const
    {
        // Null when the id is not the controller's device or the service is not among those found;
        // the callers turn that into false.
        return m_ctrl && m_ctrlId == id ? m_dienste.value(dienst) : nullptr;
    }

    // The services are listed; each learns its characteristics and included services.
    void dienstDetails()
    {
        // A discovery end left over from an earlier, failed request finds the objects made already.
        if (!m_ctrl || !m_suchtDienste || !m_dienste.isEmpty())
            return;
        for (const QBluetoothUuid &u : m_ctrl->services()) {
            QLowEnergyService *s = m_ctrl->createServiceObject(u, m_ctx);
            if (!s)
                continue;
            m_dienste.insert(u, s);
            m_reihenfolge.append(u);
            QObject::connect(s, &QLowEnergyService::stateChanged, m_ctx,
                             [this](QLowEnergyService::ServiceState) { dienstePruefen(); });
            QObject::connect(
                s, &QLowEnergyService::characteristicRead, m_ctx,
                [this](const QLowEnergyCharacteristic &c, const QByteArray &v) { wert(c.uuid(), v); });
            QObject::connect(
                s, &QLowEnergyService::characteristicChanged, m_ctx,
                [this](const QLowEnergyCharacteristic &c, const QByteArray &v) { wert(c.uuid(), v); });
            QObject::connect(s, &QLowEnergyService::characteristicWritten, m_ctx,
                             [this](const QLowEnergyCharacteristic &c, const QByteArray &) {
                                 const QBluetoothUuid u = c.uuid();
                                 melde([u](IQVBle_Ereignisse &e) { e.OnCharacteristicWritten(u, true); });
                             });
            QObject::connect(
                s, &QLowEnergyService::errorOccurred, m_ctx, [this](QLowEnergyService::ServiceError f) {
                    if (f == QLowEnergyService::CharacteristicReadError)
                        wert(m_letzteLesung, {});
                    else if (f == QLowEnergyService::CharacteristicWriteError) {
                        const QBluetoothUuid u = m_letzteSchreibung;
                        melde([u](IQVBle_Ereignisse &e) { e.OnCharacteristicWritten(u, false); });
                    }
                    dienstePruefen();
                });
            s->discoverDetails();
        }
        // Needed for a device that lists no services: no signal would come, and the search ends
        // here with an empty list.
        dienstePruefen();
    }

    void wert(const QBluetoothUuid &u, const QByteArray &v)
    {
        melde([&u, &v](IQVBle_Ereignisse &e) { e.OnCharacteristicRead(u, v); });
    }

    // Ends the search once no service is still loading. One that failed counts as done: with two
    // discovered and one in error the search ends with true, and the third is listed with what it
    // has learned.
    void dienstePruefen()
    {
        if (!m_suchtDienste)
            return;
        for (QLowEnergyService *s : std::as_const(m_dienste)) {
            if (s->state() != QLowEnergyService::RemoteServiceDiscovered &&
                s->error() == QLowEnergyService::NoError)
                return;
        }
        dienstSucheEnde(true);
    }

    void dienstSucheEnde(bool ok)
    {
        // Cleared first, so that later state changes of the services do not report the same search
        // again.
        m_suchtDienste = false;
        QList<RQVBle_Dienst> primaer, enthalten;
        for (const QBluetoothUuid &u : std::as_const(m_reihenfolge)) {
            // Filled and cleared together with m_reihenfolge, so each listed service has its
            // object here.
            QLowEnergyService *s = m_dienste.value(u);
            RQVBle_Dienst d;
            d.uuid = u;
            for (const QBluetoothUuid &e : s->includedServices())
                d.enthalten.append(e);
            for (const QLowEnergyCharacteristic &c : s->characteristics())
                d.merkmale.append(c.uuid());
            (s->type().testFlag(QLowEnergyService::PrimaryService) ? primaer : enthalten).append(d);
        }
        const QString id = m_ctrlId;
        // Primary services come first, the others after them, each group in the order in which the
        // controller listed them.
        const QList<RQVBle_Dienst> alle = primaer + enthalten;
        melde([&](IQVBle_Ereignisse &e) { e.OnServicesDiscovered(id, ok, alle); });
    }

    void dienstObjekteWeg()
    {
        qDeleteAll(m_dienste);
        m_dienste.clear();
        m_reihenfolge.clear();
    }

    // The service objects go before the controller they came from. Clearing the flag drops a
    // running search without reporting it.
    void controllerWeg()
    {
        dienstObjekteWeg();
        m_suchtDienste = false;
        delete m_ctrl;
        m_ctrl = nullptr;
        m_ctrlId.clear();
    }

    // Used without a lock by Starten and Beenden, so these two must not overlap.
    QThread *m_thread = nullptr;
    std::mutex m_postLock; // m_ctx, as the target of queued calls
    QObject *m_ctx = nullptr;
    std::mutex m_sinkLock;
    IQVBle_Ereignisse *m_sink = nullptr;

    // Only on the Bluetooth thread.
    QBluetoothLocalDevice *m_local = nullptr;
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    QHash<QString, QBluetoothDeviceInfo> m_infos;
    QLowEnergyController *m_ctrl = nullptr;
    QString m_ctrlId;
    QHash<QBluetoothUuid, QLowEnergyService *> m_dienste;
    // Keeps the order of the services, which the hash does not.
    QList<QBluetoothUuid> m_reihenfolge;
    bool m_suchtDienste = false;
    QBluetoothUuid m_letzteLesung, m_letzteSchreibung;
};

} // namespace

// Starts nothing yet: the thread and the Qt objects come with Starten. The caller owns the result,
// and destroying it calls Beenden.
std::unique_ptr<IQVBleBackend> QVBle_QtBackend()
{
    return std::make_unique<QtBackend>();
}
