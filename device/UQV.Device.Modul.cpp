/*
 * Loads the device library on first use and hands its Bluetooth and position platforms to the
 * program. One pointer under a lock remembers a successful load; a failure is not remembered, so
 * the next call tries again and brings the current reason. Without a library callers still get an
 * object they can use: a Bluetooth backend that is off, or a position platform without a source,
 * which log the reason when started or asked.
 */
#include "UQV.Device.Modul.h"

#include "UQV.Debug.h"
#include "UQV.Utils.Modul.h"

#include <QCoreApplication>

#include <mutex>

namespace {

const QString MODUL_NAME = QStringLiteral("Geräte-Modul");

// Guards both the remembered offer and the folder.
std::mutex g_lock;
const RQVGeraeteModul *g_modul = nullptr;
QString g_ordner;

void fehlerLoggen(const QString &origin, const QString &grund)
{
    QVDebug_Log(QStringLiteral("EXCEPTION"), origin, grund);
}

// Stands for the platform where the library cannot be loaded: says why in the
// log and is a platform whose Bluetooth is off, as on a machine without an adapter.
class _CQVBleFehlt final : public IQVBleBackend {
public:
    explicit _CQVBleFehlt(QString grund) : m_grund(std::move(grund)) {}
    // Logs at start, not at construction, and ignores the event receiver, so no event comes from
    // this backend.
    void Starten(IQVBle_Ereignisse *) override { fehlerLoggen(QStringLiteral("CBT_Ctrl.BT_Init"), m_grund); }
    bool IstAn() override { return false; }
    QString AdapterName() override { return {}; }
    void StartDiscovery(int) override {}
    void StopDiscovery() override {}
    bool IstVerbunden(const QString &) override { return false; }
    bool Connect(const QString &) override { return false; }
    void Disconnect(const QString &) override {}
    bool DiscoverServices(const QString &) override { return false; }
    bool ReadCharacteristic(const QString &, const QUuid &, const QUuid &) override { return false; }
    bool WriteCharacteristic(const QString &, const QUuid &, const QUuid &, const QByteArray &) override
    {
        return false;
    }
    bool SetNotify(const QString &, const QUuid &, const QUuid &, bool) override { return false; }
    RQVBle_TxPower TxPower(const QString &) override { return {}; }
    void Beenden() override {}

private:
    QString m_grund;
};

} // namespace

RQVGeraeteModulLaden QVGeraete_ModulLaden(const QString &ordner)
{
    const auto m = QVModul_Angebot<const RQVGeraeteModul *>(ordner, QV_GERAETE_MODUL_DATEI,
                                                             QV_GERAETE_MODUL_EINSTIEG, MODUL_NAME);
    return {m.angebot, m.fehler};
}

RQVGeraeteModulLaden QVGeraete_Modul()
{
    // Held while loading: a second caller waits for the first one's library.
    std::lock_guard g(g_lock);
    if (g_modul)
        return {g_modul, QString()};
    // QVGeraete_ModulLaden does not take g_lock itself, so it can be called while the lock is
    // held.
    const RQVGeraeteModulLaden r =
        QVGeraete_ModulLaden(g_ordner.isEmpty() ? QCoreApplication::applicationDirPath() : g_ordner);
    // Stays null after a failure, which lets the next call try again.
    g_modul = r.modul;
    return r;
}

void QVGeraete_ModulOrdner_Set(const QString &ordner)
{
    std::lock_guard g(g_lock);
    // Counts for the next load only; an offer already remembered stays in use.
    g_ordner = ordner;
}

void QVGeraete_ModulSetzen(const RQVGeraeteModul *modul)
{
    std::lock_guard g(g_lock);
    g_modul = modul;
}

std::unique_ptr<IQVBleBackend> QVBle_ModulBackend()
{
    const RQVGeraeteModulLaden m = QVGeraete_Modul();
    if (!m.modul)
        return std::make_unique<_CQVBleFehlt>(m.fehler);
    return m.modul->BleBackend();
}

RQVLoc_Plattform QVLoc_ModulPlattform()
{
    const RQVGeraeteModulLaden m = QVGeraete_Modul();
    if (m.modul)
        return m.modul->LocPlattform();
    RQVLoc_Plattform p;
    // The reason is copied into the lambda, because m ends with this function and the check runs
    // later.
    p.Verfuegbar = [grund = m.fehler] {
        fehlerLoggen(QStringLiteral("QVLoc_GetCurrentLocation"), grund);
        return false;
    };
    // Set although Verfuegbar answers false: plattform() takes an empty Erzeugen as no platform,
    // and calling an empty function would throw.
    p.Erzeugen = [] { return std::unique_ptr<ILocationSensor>(); };
    return p;
}
