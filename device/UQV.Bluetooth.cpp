/*
 * Executes the BT_ text commands of a Bluetooth LE controller and returns each result as text.
 * TCPFunctions lets one command in at a time and Befehl dispatches it: after BT_INIT the scan,
 * selection and distance commands run directly, while GATT commands connect, discover the
 * services, do their work and disconnect again. The backend answers requests through the On...
 * events, which store results in the shared Zustand and raise atomic flags. The command's thread
 * polls those flags in Warte, so a flag is cleared before its request and raised after its data.
 */
#include "UQV.Bluetooth.h"

#include "QVException.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Device.Modul.h"
#include "UQV.DeviceInfo.Vars.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// Framing characters of the answers: kFeld separates the fields of an entry, kEintrag ends an
// entry, and kZeile breaks the line in status texts. QVBle_Bereinigt removes them from text that
// comes from devices, which could otherwise split an entry.
const QChar kZeile = QChar(0x008A);
const QChar kEintrag = QChar(0x009B);
const QChar kFeld = QChar(0x009C);
const QString kStern = QStringLiteral("*");
const QString kOK = QStringLiteral("OK");

const QString kNoInit = QStringLiteral("<NO_INIT>Rufen Sie erst die Funktion BT_INIT auf.");
const QString kAus = QStringLiteral("<BLUETOOTH_DEAKTIVIERT>Schalten sie Bluetooth in den Einstellungen an.");
const QString kFalschePar = QStringLiteral("<WRONG_FUNCTION_PAR>Falsche Parameter für ");
const QString kConnectFailed = QStringLiteral("<ERROR>Connect failed");
const QString kKeinZugriff = QStringLiteral("<ERROR>Kein Zugriff auf Services ...");
const QString kKeinGeraet = QStringLiteral("<ERROR>Kein Gerät gewählt");
const QString kCouldNotRead = QStringLiteral("<ERROR>Could not read Value");
const QString kTimeout = QStringLiteral("<TIMEOUT>Es wurde kein neuer Wert gefunden");

void status(const QString &text)
{
    QVMain_SetStatus(text);
}

QString suchStatus(int anzahl)
{
    return QStringLiteral("Suche läuft ...") + kZeile +
           (anzahl == 1 ? QStringLiteral("1 Gerät gefunden")
                        : QString::number(anzahl) + QStringLiteral(" Geräte gefunden"));
}

// A GUID in braces notation; anything else is a conversion error.
bool uuidLesen(const QString &text, QUuid &uuid)
{
    // QUuid::fromString also accepts text without braces and returns a null UUID for bad input, so
    // the pattern decides what passes.
    static const QRegularExpression muster(
        QStringLiteral("^\\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\}$"));
    if (!muster.match(text).hasMatch())
        return false;
    uuid = QUuid::fromString(text);
    return true;
}

QUuid uuidOderFehler(const QString &text)
{
    QUuid uuid;
    if (!uuidLesen(text, uuid))
        throw EQV_ConvertError(QStringLiteral("'") + text + QStringLiteral("' ist keine gültige GUID"));
    return uuid;
}

// Surrounding blanks are allowed: " 20 " gives 20. Empty text and "2.5" throw.
qint64 zeitOderFehler(const QString &text)
{
    bool ok = false;
    const qint64 t = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EQV_ConvertError(QStringLiteral("'") + text +
                               QStringLiteral("' ist kein gültiger Integerwert"));
    return t;
}

// rssiDB in the lists: two decimals, ties to even, the locale's separator.
QString dbText(double db)
{
    // Example: -70.125 becomes -7012.5, which rounds to the even -7012 and gives -70.12. This
    // relies on the default floating-point rounding mode.
    return QU_FloatToStr(false, std::nearbyint(db * 100.0) / 100.0);
}

// The general format with up to 15 significant digits and the locale's separator.
QString text15(double x)
{
    if (!std::isfinite(x))
        return QU_FloatToStr(false, x);
    char buf[64];
    // One digit before the point and 14 after it make 15 significant digits, so
    // 0.30000000000000004 comes back as 0.3. snprintf and strtod follow the same C locale, so they
    // agree on the decimal point.
    std::snprintf(buf, sizeof buf, "%.14e", x);
    return QU_FloatToStr(false, std::strtod(buf, nullptr));
}

// The platform's name of a standard service or characteristic, from the device
// library (which the backend that found it came from).
QString bekannterName(const QUuid &uuid, bool dienst)
{
    // Without a loaded module the name is empty, and listenEintrag then writes "Unknown: " and the
    // UUID.
    const RQVGeraeteModulLaden m = QVGeraete_Modul();
    return m.modul ? m.modul->BleName(uuid, dienst) : QString();
}

QString listenEintrag(const QUuid &uuid, bool dienst)
{
    const QString text = QVBle_UuidText(uuid);
    const QString name = bekannterName(uuid, dienst);
    return text + kFeld + (name.isEmpty() ? QStringLiteral("Unknown: ") + text : name) + kEintrag;
}

// Readings are averaged on this converted scale, not in dB. OnDiscoverDevice converts the mean
// back with the same 2.2, so the two values must change together.
double linear(int rssi)
{
    return QU_DaempfungZuDistanz(rssi, 2.2);
}

} // namespace

QString QVBle_Bereinigt(QString text)
{
    text = QU_OhneRahmenzeichen(std::move(text));
    text.removeIf([](QChar c) { return c == kZeile || c == kEintrag || c == kFeld; });
    return text;
}

QString QVBle_UuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithBraces).toUpper();
}

// State shared between the command's thread, the backend's events and the stop actions. Stop
// actions hold it only weakly, so it may be gone when one of them fires. The atomics are read
// without a lock, and the data behind them is guarded by lock.
struct CBT_Ctrl::Zustand {
    std::atomic<bool> isDiscovering{false};
    std::atomic<bool> DiscoveryCanceled{false};
    std::atomic<bool> FBLEConnected{false};
    std::atomic<bool> FReadComplete{false};
    std::atomic<bool> servicesFertig{false};
    std::atomic<bool> writeFertig{false};
    std::atomic<bool> writeOk{false};
    std::atomic<int> neueGeraete{0}; // devices with a valid first reading since the scan began

    mutable std::mutex lock; // every field below
    std::vector<RBLEDevice> FBLEDevices;
    QHash<QString, int> index; // identifier -> position in FBLEDevices
    QString FManufacturerFilter;
    // A copy of the list entry made on selection, so clearing the list for a new scan doesn't
    // touch it.
    RBLEDevice FBLEDevice;
    bool hatDevice = false;
    QUuid merkmal; // the selected characteristic, for the value events
    bool hatMerkmal = false;
    QByteArray wert;
    bool servicesOk = false;
    QList<RQVBle_Dienst> entdeckt;

    mutable std::mutex backendLock; // the backend pointer; never held around a call into it
    std::shared_ptr<IQVBleBackend> backend;

    // Returns an owning copy, so the backend outlives a call in progress even when BT_Delete takes
    // it out of the state meanwhile.
    std::shared_ptr<IQVBleBackend> aktuellesBackend() const
    {
        std::lock_guard g(backendLock);
        return backend;
    }

    void stop()
    {
        if (const auto b = aktuellesBackend())
            b->StopDiscovery();
        // Set before isDiscovering falls on the next line, so that a wait ended by that line
        // already finds the cancel mark for its answer.
        DiscoveryCanceled = true;
        isDiscovering = false;
    }
};

namespace {

// The status line's cancel action holds the shared state, never the controller.
PQVM_StatusActionCallback stopAktion(const std::shared_ptr<CBT_Ctrl::Zustand> &z)
{
    return [w = std::weak_ptr<CBT_Ctrl::Zustand>(z)] {
        if (const auto s = w.lock())
            s->stop();
    };
}

} // namespace

// Without a clock the standard one is used. No backend is made here: BT_Init asks the factory for
// it, so a failure shows up as a command's answer and not in the constructor.
CBT_Ctrl::CBT_Ctrl(FQVBle_BackendFabrik fabrik, std::shared_ptr<IQVPingUhr> uhr, RQVBle_Grenzen grenzen)
    : m_fabrik(std::move(fabrik)), m_uhr(uhr ? std::move(uhr) : QVPing_StandardUhr()), m_grenzen(grenzen),
      m_zustand(std::make_shared<Zustand>())
{
    QVJUMP("CTCP_Ctrl.Create");
    // Program end stops a running scan, so that the radio is quiet before the backend ends.
    m_abbruchId = QVTask_AbbruchAnmelden([w = std::weak_ptr<Zustand>(m_zustand)] {
        if (const auto s = w.lock())
            s->stop();
    });
}

CBT_Ctrl::~CBT_Ctrl()
{
    QVJUMP("CBT_Ctrl.Cleanup");
    QVTask_AbbruchAbmelden(m_abbruchId);
    try {
        // Waits for a command still running in TCPFunctions, since BT_Delete clears members that
        // such a command uses without a lock of their own.
        std::lock_guard g(m_aufruf);
        BT_Delete();
    } catch (...) {
        // A destructor never throws; the backend ended with its bound already.
    }
}

std::shared_ptr<IQVBleBackend> CBT_Ctrl::backend() const
{
    return m_zustand->aktuellesBackend();
}

// An empty result means that no device is selected, and the commands test for exactly that.
QString CBT_Ctrl::selectedId() const
{
    std::lock_guard g(m_zustand->lock);
    return m_zustand->hatDevice ? m_zustand->FBLEDevice.device.identifier : QString();
}

QList<RBLEDevice> CBT_Ctrl::Devices() const
{
    std::lock_guard g(m_zustand->lock);
    return QList<RBLEDevice>(m_zustand->FBLEDevices.begin(), m_zustand->FBLEDevices.end());
}

RBLEDevice CBT_Ctrl::SelectedDevice() const
{
    std::lock_guard g(m_zustand->lock);
    return m_zustand->hatDevice ? m_zustand->FBLEDevice : RBLEDevice();
}

bool CBT_Ctrl::IsDiscovering() const
{
    return m_zustand->isDiscovering.load();
}

// Tells a waiting command whether going on makes sense: not at program end, not when its task was
// told to end, and not when the caller is gone. Without an m_lebt function the caller counts as
// present.
bool CBT_Ctrl::DarfWarten() const
{
    if (QVMain_IsTerminating() || QVTask_ProgrammEnde())
        return false;
    if (const IQVTaskPtr t = TQVTask::CurrentTask(); t && t->GetEndFlag())
        return false;
    return !m_lebt || m_lebt();
}

// The condition is tested before the first sleep, so an event that already came costs no delay.
// When time is up or waiting is no longer allowed, it is tested once more, so an event of the last
// moment still counts.
bool CBT_Ctrl::Warte(const std::function<bool()> &bedingung, int schritt_ms, qint64 bound_ms)
{
    const double start = m_uhr->Jetzt();
    while (!bedingung()) {
        // The clock runs in seconds and the bound in milliseconds. The half millisecond absorbs
        // rounding: 1999.9999 ms counts as 2000 and adds no further step.
        if (!DarfWarten() || (m_uhr->Jetzt() - start) * 1000.0 >= double(bound_ms) - 0.5)
            return bedingung();
        m_uhr->Schlafe(schritt_ms);
    }
    return true;
}

// Doesn't take m_aufruf, which the running BT_DISCOVER holds; otherwise it could act only after
// the scan.
void CBT_Ctrl::StopDiscovery()
{
    m_zustand->stop();
}

QString CBT_Ctrl::TCPFunctions(const QString &cmd, const QStringList &cmd_data,
                               const std::function<bool()> &lebt)
{
    QVJUMP("CTCP_Ctrl.TCPFunctions");
    std::lock_guard g(m_aufruf);
    m_lebt = lebt;
    // Declared after the lock and so run before it is released: the next command can't find this
    // caller's function, even after an exception.
    const auto zurueck = qScopeGuard([this] { m_lebt = nullptr; });
    return Befehl(cmd, cmd_data);
}

// An empty answer means that the command isn't handled yet. Commands that need no connection fill
// it in the first part, and what remains goes on to connect. An unknown command is therefore
// recognised only after a connection and a service discovery.
QString CBT_Ctrl::Befehl(const QString &cmd, const QStringList &p)
{
    QString answer;
    const auto n = p.size();
    if (cmd == QLatin1String("BT_INIT"))
        answer = BT_Init();
    // Both checks apply to BT_INIT as well: with the radio off it answers kAus, not the device
    // name.
    if (!bt_init_done)
        return kNoInit;
    if (!BT_IstAktiv())
        return kAus;

    const QString falsch = kFalschePar + cmd;
    if (cmd == QLatin1String("BT_DELETE")) {
        BT_Delete();
        answer = kOK;
    } else if (cmd == QLatin1String("BT_GET_DEVICE_NAME")) {
        answer = Devicename.isEmpty() ? QStringLiteral("<LEER>") : Devicename;
    } else if (cmd == QLatin1String("BT_SET_UUID")) {
        answer = n < 1 ? falsch : BT_SetUUID(p[0]);
    } else if (cmd == QLatin1String("BT_DISCOVER")) {
        answer = n < 1 ? falsch : BT_Discover(p[0]);
    } else if (cmd == QLatin1String("BT_SET_DEVICE")) {
        answer = n < 1 ? falsch : BT_SetDevice(p[0]);
    } else if (cmd == QLatin1String("BT_DISCONNECT")) {
        Disconnect();
        answer = kOK;
    } else if (cmd == QLatin1String("BT_RSSI")) {
        answer = BT_GetRSSI();
    }
    if (!answer.isEmpty())
        return answer;

    status(QStringLiteral("Connect ..."));
    if (!Connect()) {
        status(kStern);
        return kConnectFailed;
    }
    status(QStringLiteral("Discover Services ..."));
    if (!DiscoverServices()) {
        // The connection is already up at this point and the clean-up guard below isn't in place
        // yet.
        Disconnect();
        status(kStern);
        return kKeinZugriff;
    }
    // The device is let go and the status line reset on every path, a bad
    // parameter's conversion error included; that error then reaches the dispatcher.
    {
        const auto aufraeumen = qScopeGuard([this] {
            Disconnect();
            status(kStern);
        });
        answer = GattBefehl(cmd, p, int(n));
    }
    // GattBefehl returns an empty text only for a command it doesn't know; its own failures have
    // texts.
    if (answer.isEmpty())
        answer = QStringLiteral("<UNKNOWN_CMD>") + cmd;
    return answer;
}

// Runs with the device connected and FBLEServices freshly filled. The caller disconnects
// afterwards, so the branches can return or throw at any point.
QString CBT_Ctrl::GattBefehl(const QString &cmd, const QStringList &p, int n)
{
    const QString falsch = kFalschePar + cmd;
    if (cmd == QLatin1String("BT_SERVICES_GET")) {
        status(QStringLiteral("Collect Services ..."));
        return BT_ServicesGet();
    }
    if (cmd == QLatin1String("BT_CHARACTERISTICS_GET")) {
        if (n < 1)
            return falsch;
        status(QStringLiteral("Collect Characteristics ..."));
        return BT_CharacteristicsGet(p[0]);
    }
    if (cmd == QLatin1String("BT_CHAR_READ")) {
        if (n < 2)
            return falsch;
        status(QStringLiteral("Read Characteristic ..."));
        return BT_CharRead(p[0], p[1]);
    }
    if (cmd == QLatin1String("BT_CHAR_WRITE")) {
        if (n < 3)
            return falsch;
        status(QStringLiteral("Write Characteristic ..."));
        return BT_CharWrite(p[0], p[1], p[2]);
    }
    if (cmd == QLatin1String("BT_CHAR_GET_NOTIFY")) {
        if (n < 3)
            return falsch;
        status(QStringLiteral("Wait for Notify ..."));
        return BT_CharGetNotify(p[0], p[1], p[2]);
    }
    if (cmd == QLatin1String("BT_SEND_CMD")) {
        if (n < 1)
            return falsch;
        status(QStringLiteral("Write Characteristic ..."));
        // A failed write is returned as it is, because without the command there is no answer to
        // wait for. Otherwise the device's reply is awaited as a notification, with a time-out of
        // 20 seconds.
        const QString geschrieben = BT_CharWrite(QVBle_OwnService, QVBle_OwnWrite, p[0]);
        if (geschrieben != kOK)
            return geschrieben;
        status(QStringLiteral("Wait for Notify ..."));
        return BT_CharGetNotify(QVBle_OwnService, QVBle_OwnNotify, QStringLiteral("20"));
    }
    return {};
}

// ---- initialisation

QString CBT_Ctrl::BT_Init()
{
    // A repeated BT_INIT keeps the existing backend and only resets the service GUID, the lists
    // and the name. Exceptions become an answer text and leave bt_init_done as it was.
    try {
        if (!backend()) {
            if (!m_fabrik)
                throw EQV_Exception(QStringLiteral("Bluetooth LE ist nicht verfügbar"));
            std::shared_ptr<IQVBleBackend> neu = m_fabrik();
            if (!neu)
                throw EQV_Exception(QStringLiteral("Bluetooth LE ist nicht verfügbar"));
            // Started before it is stored: if this throws, the state keeps no backend and the next
            // BT_INIT makes a new one.
            neu->Starten(this);
            std::lock_guard g(m_zustand->backendLock);
            m_zustand->backend = std::move(neu);
        }
        QVServiceGUID = QUuid::fromString(QVBle_OwnService);
        {
            std::lock_guard g(m_zustand->lock);
            m_zustand->FBLEDevices.clear();
            m_zustand->index.clear();
        }
        FBLEServices.clear();
        Devicename = BT_IstAktiv() ? backend()->AdapterName() : QStringLiteral("<FEHLER>");
        if (Devicename.isEmpty())
            Devicename = QVDevInfo_NID();
        bt_init_done = true;
        return Devicename;
    } catch (const EQV_Exception &e) {
        return QStringLiteral("<Exception>") + e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("<Exception>") + QString::fromUtf8(e.what());
    }
}

// Both callers hold m_aufruf, which protects the members without a lock. The backend is taken out
// under backendLock but ended outside it, so that events and stop actions can still take the lock
// during Beenden.
void CBT_Ctrl::BT_Delete()
{
    bt_init_done = false;
    std::shared_ptr<IQVBleBackend> alt;
    {
        std::lock_guard g(m_zustand->backendLock);
        alt.swap(m_zustand->backend);
    }
    if (alt)
        alt->Beenden();
    {
        std::lock_guard g(m_zustand->lock);
        m_zustand->FBLEDevices.clear();
        m_zustand->index.clear();
        m_zustand->hatDevice = false;
        m_zustand->FBLEDevice = {};
        m_zustand->hatMerkmal = false;
    }
    m_zustand->isDiscovering = false;
    m_zustand->FBLEConnected = false;
    FBLEServices.clear();
    FBLEService = -1;
    m_hatCharacteristic = false;
}

bool CBT_Ctrl::BT_IstAktiv()
{
    // Asked anew for each command, so a radio switched off after BT_INIT is noticed.
    const auto b = backend();
    return b && b->IstAn();
}

QString CBT_Ctrl::BT_SetUUID(const QString &text)
{
    QUuid uuid;
    if (!uuidLesen(text, uuid))
        return QStringLiteral("<INVALID_UUID>");
    QVServiceGUID = uuid;
    return kOK;
}

// ---- discovery

QString CBT_Ctrl::BT_Discover(const QString &filter)
{
    Zustand &z = *m_zustand;
    // Has to come before the selection is cleared below, because Disconnect finds the device
    // through it.
    Disconnect();
    // Cleared before the status line offers the stop action; done later, it could wipe out a quick
    // stop by the user.
    z.DiscoveryCanceled = false;
    QVMain_SetStatus(suchStatus(0), QStringLiteral("Suche stoppen"), stopAktion(m_zustand));
    {
        std::lock_guard g(z.lock);
        z.hatDevice = false;
        z.FBLEDevice = {};
        z.FManufacturerFilter = filter;
    }
    z.neueGeraete = 0;
    StartDiscovery();
    // The scan ends by its own end (time, cancel, error) or the user's stop; a
    // platform that never reports an end is stopped at the bound. The count of
    // devices is shown from here: the platform's events never wait for the window.
    int gezeigt = 0;
    const auto zeigeAnzahl = [&] {
        // The counter serves only as a sign of change. The lock is taken and the status line
        // rewritten when it moved, and the number shown is the size of the list.
        const int neu = z.neueGeraete.load();
        if (neu == gezeigt)
            return;
        gezeigt = neu;
        qsizetype anzahl = 0;
        {
            std::lock_guard g(z.lock);
            anzahl = qsizetype(z.FBLEDevices.size());
        }
        QVMain_SetStatus(suchStatus(int(anzahl)), QStringLiteral("Suche stoppen"), stopAktion(m_zustand));
    };
    if (!Warte(
            [&] {
                zeigeAnzahl();
                return !z.isDiscovering.load();
            },
            100, m_grenzen.discovery_ms)) {
        // Goes to the backend directly and not through stop(), which would set DiscoveryCanceled
        // and mark the answer as cancelled by the user. Program end or a lost caller leads here
        // too.
        if (const auto b = backend())
            b->StopDiscovery();
        z.isDiscovering = false;
    }

    QString answer;
    {
        std::lock_guard g(z.lock);
        // An entry is the identifier, kFeld, then name, manufacturer text and RSSI in one field.
        // The manufacturer text is present only when a filter matched it; without one, two blanks
        // stand before "RSSI:".
        for (const RBLEDevice &d : z.FBLEDevices) {
            const QString id = QVBle_Bereinigt(d.device.identifier);
            const QString name = d.device.name.isEmpty() ? QStringLiteral("Unknown device: ") + id
                                                         : QVBle_Bereinigt(d.device.name);
            answer += id + kFeld + name + QLatin1Char(' ') + QVBle_Bereinigt(d.manufacturer) +
                      QStringLiteral(" RSSI: ") + dbText(d.rssi.rssiDB) + kEintrag;
        }
    }
    status(kStern);
    if (answer.isEmpty())
        answer = QStringLiteral("<NO_DEVICES>Keine Geräte gefunden");
    // The mark goes in front as an entry of its own, and the devices found until then still
    // follow.
    if (z.DiscoveryCanceled)
        answer = QStringLiteral("<CANCELED>Suche angehalten.") + kEintrag + answer;
    return answer;
}

void CBT_Ctrl::StartDiscovery()
{
    if (!BT_IstAktiv())
        return;
    {
        std::lock_guard g(m_zustand->lock);
        m_zustand->FBLEDevices.clear();
        m_zustand->index.clear();
    }
    // Set before the backend starts. The other way round, a scan that ended at once would have its
    // OnDiscoveryEnd overwritten, and BT_Discover would wait until its bound.
    m_zustand->isDiscovering = true;
    backend()->StartDiscovery(5000);
}

void CBT_Ctrl::OnDiscoverDevice(const RQVBle_Geraet &geraet, int rssi)
{
    // 127 is Bluetooth's value for a reading that isn't available. It is dropped like 0, before it
    // can distort a mean or add a device.
    if (rssi == 127 || rssi == 0)
        return;
    Zustand &z = *m_zustand;
    {
        std::lock_guard g(z.lock);
        // The stored position stays valid because entries are only appended during a scan, and the
        // list and index are cleared together.
        if (const auto it = z.index.constFind(geraet.identifier); it != z.index.constEnd()) {
            RRssi &r = z.FBLEDevices[std::size_t(*it)].rssi;
            r.rssiSum += linear(rssi);
            r.rssiCount += 1;
            r.rssiMean = r.rssiSum / r.rssiCount;
            r.rssiDB = QU_DistanzZuDaempfung(r.rssiMean, 2.2);
            return;
        }
        RBLEDevice d;
        d.device = geraet;
        d.rssi.rssiSum = d.rssi.rssiMean = linear(rssi);
        d.rssi.rssiCount = 1;
        d.rssi.rssiDB = rssi;
        // An empty filter takes any device. Otherwise the manufacturer data must contain the
        // filter text, ignoring case; Latin-1 maps each byte to one character, so no byte is lost.
        // A rejected device isn't indexed, so a later event with matching data can still add it.
        bool aufnehmen = z.FManufacturerFilter.isEmpty();
        if (!aufnehmen && geraet.hatHerstellerdaten) {
            const QString text = QString::fromLatin1(geraet.herstellerdaten);
            if (text.contains(z.FManufacturerFilter, Qt::CaseInsensitive)) {
                d.manufacturer = text;
                aufnehmen = true;
            }
        }
        if (aufnehmen) {
            z.index.insert(geraet.identifier, int(z.FBLEDevices.size()));
            z.FBLEDevices.push_back(std::move(d));
        }
    }
    // Also reached for a device the filter rejected, and again at each of its further readings, so
    // this can exceed the size of the list.
    ++z.neueGeraete;
}

void CBT_Ctrl::OnDiscoveryEnd()
{
    m_zustand->isDiscovering = false;
}

// ---- selection, connection, distance

QString CBT_Ctrl::BT_SetDevice(const QString &identifier)
{
    // Lets the old device go while it is still the selected one; after SelectDevice its identifier
    // would be lost.
    Disconnect();
    if (!SelectDevice(identifier))
        return QStringLiteral("<ERROR>Kein Gerät mit passendem Identifier gefunden ...");
    // The old device's disconnect event may come late and is then ignored, as its identifier no
    // longer matches. The flag is therefore cleared by hand.
    m_zustand->FBLEConnected = false;
    FBLEServices.clear();
    return kOK;
}

// The old selection is dropped first, so an unknown identifier leaves no device selected. The copy
// also freezes the RSSI mean at this moment, and BT_GetRSSI calculates with that value.
bool CBT_Ctrl::SelectDevice(const QString &identifier)
{
    std::lock_guard g(m_zustand->lock);
    m_zustand->hatDevice = false;
    m_zustand->FBLEDevice = {};
    const auto it = m_zustand->index.constFind(identifier);
    if (it == m_zustand->index.constEnd())
        return false;
    m_zustand->FBLEDevice = m_zustand->FBLEDevices[std::size_t(*it)];
    m_zustand->hatDevice = true;
    return true;
}

// Only requests the disconnection. FBLEConnected falls when the backend reports it through
// OnDeviceDisconnect.
void CBT_Ctrl::Disconnect()
{
    const QString id = selectedId();
    if (id.isEmpty() || !m_zustand->FBLEConnected)
        return;
    if (const auto b = backend())
        b->Disconnect(id);
}

void CBT_Ctrl::OnDeviceConnect(const QString &identifier)
{
    if (identifier == selectedId())
        m_zustand->FBLEConnected = true;
}

void CBT_Ctrl::OnDeviceDisconnect(const QString &identifier)
{
    if (identifier == selectedId())
        m_zustand->FBLEConnected = false;
}

bool CBT_Ctrl::Connect()
{
    QVJUMP("CTCP_Ctrl.Connect");
    Zustand &z = *m_zustand;
    const QString id = selectedId();
    const auto b = backend();
    if (id.isEmpty() || !b)
        return false;
    try {
        // The link may exist although the flag is down, for example when BT_SetDevice has just
        // cleared it.
        if (b->IstVerbunden(id))
            z.FBLEConnected = true;
        if (z.FBLEConnected)
            return true;
        if (!b->Connect(id))
            return false;
    } catch (const std::exception &) {
        return false; // the platform refused access
    }
    // Checks every 20 ms for at most 100 * 20 = 2000 ms.
    if (Warte([&z] { return z.FBLEConnected.load(); }, 20, 100 * 20))
        return true;
    // An attempt that did not succeed in time is not left running behind the answer.
    b->Disconnect(id);
    return false;
}

// Needs no connection: it compares the transmit power with the RSSI kept when the device was
// selected.
QString CBT_Ctrl::BT_GetRSSI()
{
    const RBLEDevice d = SelectedDevice();
    const QString id = selectedId();
    if (id.isEmpty())
        return kKeinGeraet;
    QVMain_SetStatus(QStringLiteral("Ermittle Entfernung ..."), QStringLiteral("Abbruch"),
                     stopAktion(m_zustand));
    const auto b = backend();
    // The advertised byte counts first, then what the platform read from the scan.
    const RQVBle_TxPower tx = b ? b->TxPower(id) : RQVBle_TxPower();
    // A negative byte means that none was advertised. The scan value is used next, and -1 stands
    // for no value at all.
    FTxPowerValue = tx.byte >= 0 ? tx.byte : tx.hatScanWert ? tx.scanWert : -1;
    if (FTxPowerValue == -1) {
        status(kStern);
        return QStringLiteral("<NO_TX_POWER>TxPower konnte nicht ermittelt werden.");
    }
    // Example: a value of 12 becomes -68, and with a mean RSSI of -70 the difference passed on is
    // -68 - (-70) = 2.
    FTxPowerValue -= 80;
    const QString answer = text15(QU_DaempfungZuDistanz(FTxPowerValue - d.rssi.rssiDB, 2.2));
    status(kStern);
    return answer;
}

// ---- services and characteristics

void CBT_Ctrl::OnServicesDiscovered(const QString &identifier, bool ok, const QList<RQVBle_Dienst> &dienste)
{
    if (identifier != selectedId())
        return;
    {
        std::lock_guard g(m_zustand->lock);
        m_zustand->servicesOk = ok;
        m_zustand->entdeckt = dienste;
    }
    // Raised only after the list is stored, because DiscoverServices reads it as soon as it sees
    // the flag.
    m_zustand->servicesFertig = true;
}

bool CBT_Ctrl::DiscoverServices()
{
    QVJUMP("CTCP_Ctrl.DiscoverServices");
    Zustand &z = *m_zustand;
    const QString id = selectedId();
    const auto b = backend();
    if (id.isEmpty() || !b)
        return false;
    // Cleared before the request, so that an event arriving during the call isn't lost.
    z.servicesFertig = false;
    if (!b->DiscoverServices(id))
        return false;
    if (!Warte([&z] { return z.servicesFertig.load(); }, 20, m_grenzen.services_ms))
        return false;
    QList<RQVBle_Dienst> alle;
    {
        std::lock_guard g(z.lock);
        if (!z.servicesOk)
            return false;
        alle.swap(z.entdeckt);
    }
    CollectServices(alle);
    return true;
}

// Flattens the services depth first, each followed by those it includes. With A, B and C reported
// and A including C, the order becomes A, C, B. Earlier choices of service and characteristic are
// dropped, since their index refers to the old list.
void CBT_Ctrl::CollectServices(const QList<RQVBle_Dienst> &alle)
{
    FBLEServices.clear();
    FBLEService = -1;
    m_hatCharacteristic = false;
    QHash<QUuid, qsizetype> nachUuid;
    for (qsizetype i = 0; i < alle.size(); ++i)
        nachUuid.insert(alle[i].uuid, i);
    // Each service once: a service that includes itself, or a ring of
    // inclusions, ends where it started.
    QSet<QUuid> gesehen;
    const std::function<void(const RQVBle_Dienst &)> aufnehmen = [&](const RQVBle_Dienst &d) {
        if (gesehen.contains(d.uuid))
            return;
        gesehen.insert(d.uuid);
        FBLEServices.append(d);
        for (const QUuid &u : d.enthalten) {
            // An included service that the backend didn't report itself has no details here and is
            // skipped.
            if (const auto it = nachUuid.constFind(u); it != nachUuid.constEnd())
                aufnehmen(alle[*it]);
        }
    };
    for (const RQVBle_Dienst &d : alle)
        aufnehmen(d);
}

int CBT_Ctrl::ServiceIndex(const QUuid &uuid) const
{
    for (qsizetype i = 0; i < FBLEServices.size(); ++i) {
        if (FBLEServices[i].uuid == uuid)
            return int(i);
    }
    return -1;
}

// Must run before a read, write or notify request, because the events are accepted only for the
// characteristic stored here. The old selection is cleared first, so a malformed GUID, which
// throws, or an unknown one leaves nothing selected.
bool CBT_Ctrl::SelectCharacteristic(const QString &service, const QString &characteristic)
{
    m_hatCharacteristic = false;
    FBLEService = -1;
    {
        std::lock_guard g(m_zustand->lock);
        m_zustand->hatMerkmal = false;
    }
    const QUuid s = uuidOderFehler(service);
    const QUuid c = uuidOderFehler(characteristic);
    FBLEService = ServiceIndex(s);
    if (FBLEService < 0 || !FBLEServices[FBLEService].merkmale.contains(c))
        return false;
    FBLECharacteristic = c;
    m_hatCharacteristic = true;
    std::lock_guard g(m_zustand->lock);
    m_zustand->merkmal = c;
    m_zustand->hatMerkmal = true;
    return true;
}

QString CBT_Ctrl::BT_ServicesGet()
{
    QVJUMP("CTCP_Ctrl.BT_ServicesGet");
    if (selectedId().isEmpty())
        return kKeinGeraet;
    QString answer;
    for (const RQVBle_Dienst &d : std::as_const(FBLEServices))
        answer += listenEintrag(d.uuid, true);
    return answer.isEmpty() ? QStringLiteral("<NO_SERVICES>Keine Services gefunden") : answer;
}

QString CBT_Ctrl::BT_CharacteristicsGet(const QString &service)
{
    if (selectedId().isEmpty())
        return kKeinGeraet;
    FBLEService = ServiceIndex(uuidOderFehler(service));
    if (FBLEService < 0)
        return QStringLiteral("<NO_SERVICE>Keinen Service gewählt");
    QString answer;
    for (const QUuid &c : std::as_const(FBLEServices[FBLEService].merkmale))
        answer += listenEintrag(c, false);
    return answer.isEmpty() ? QStringLiteral("<NO_CHARACTERISTICS>Keine Characteristics gefunden") : answer;
}

// Takes both read results and notifications. The value is stored before the flag rises, so a
// waiting command finds it complete.
void CBT_Ctrl::OnCharacteristicRead(const QUuid &merkmal, const QByteArray &wert)
{
    {
        std::lock_guard g(m_zustand->lock);
        if (!m_zustand->hatMerkmal || m_zustand->merkmal != merkmal)
            return;
        m_zustand->wert = wert;
    }
    m_zustand->FReadComplete = true;
}

void CBT_Ctrl::OnCharacteristicWritten(const QUuid &merkmal, bool ok)
{
    {
        std::lock_guard g(m_zustand->lock);
        // A null UUID is accepted as meaning the selected characteristic; any other must match it.
        if (!m_zustand->hatMerkmal || (!merkmal.isNull() && m_zustand->merkmal != merkmal))
            return;
    }
    // Set before writeFertig, because BT_CharWrite reads it as soon as that flag is up.
    m_zustand->writeOk = ok;
    m_zustand->writeFertig = true;
}

namespace {

// An empty value, or one made only of characters that QVBle_Bereinigt removes, is reported as
// unreadable, so the answer is never empty.
QString wertText(const QByteArray &wert)
{
    const QString text = QVBle_Bereinigt(QString::fromUtf8(wert));
    return text.isEmpty() ? kCouldNotRead : text;
}

} // namespace

QString CBT_Ctrl::BT_CharRead(const QString &service, const QString &characteristic)
{
    Zustand &z = *m_zustand;
    const QString id = selectedId();
    if (id.isEmpty())
        return QStringLiteral("<ERROR>Service not found");
    if (!SelectCharacteristic(service, characteristic))
        return QStringLiteral("<ERROR>Characteristic ") + characteristic + QStringLiteral(" not found");
    // Drops the flag of an earlier value; otherwise the wait would end at once with old data.
    z.FReadComplete = false;
    const auto b = backend();
    // The answer is the value the read brought, not whatever was there before it.
    if (!b || !b->ReadCharacteristic(id, FBLEServices[FBLEService].uuid, FBLECharacteristic) ||
        !Warte([&z] { return z.FReadComplete.load(); }, 20, m_grenzen.read_ms))
        return kCouldNotRead;
    std::lock_guard g(z.lock);
    return wertText(z.wert);
}

QString CBT_Ctrl::BT_CharWrite(const QString &service, const QString &characteristic, const QString &value)
{
    Zustand &z = *m_zustand;
    const QString id = selectedId();
    if (id.isEmpty())
        return QStringLiteral("<ERROR>Device not found");
    if (!SelectCharacteristic(service, characteristic))
        return QStringLiteral("<ERROR>Characteristic not found");
    // Both are reset so that a previous write's confirmation can't pass for this one.
    z.writeFertig = false;
    z.writeOk = false;
    const auto b = backend();
    // Written means the device confirmed it.
    const bool ok =
        b && b->WriteCharacteristic(id, FBLEServices[FBLEService].uuid, FBLECharacteristic, value.toUtf8()) &&
        Warte([&z] { return z.writeFertig.load(); }, 20, m_grenzen.write_ms) && z.writeOk;
    // The pause follows a failed write too. It is left out when the program or task is ending or
    // the caller has gone.
    if (DarfWarten())
        m_uhr->Schlafe(200);
    return ok ? kOK : QStringLiteral("<ERROR>Write failed");
}

QString CBT_Ctrl::BT_CharGetNotify(const QString &service, const QString &characteristic,
                                   const QString &timeout)
{
    Zustand &z = *m_zustand;
    const QString id = selectedId();
    if (id.isEmpty())
        return QStringLiteral("<ERROR>Device not found");
    status(QStringLiteral("Wait for Notification ..."));
    if (!SelectCharacteristic(service, characteristic))
        return QStringLiteral("<ERROR>Characteristic ") + characteristic + QStringLiteral(" not found");
    // Cleared before notifications are switched on, so that one arriving immediately counts.
    z.FReadComplete = false;
    const auto b = backend();
    const QUuid s = FBLEServices[FBLEService].uuid;
    if (!b || !b->SetNotify(id, s, FBLECharacteristic, true))
        return QStringLiteral("<ERROR>Could not set notification");
    // The server's time-out is held to a bound; a negative one waits not at all.
    const qint64 t = std::min(zeitOderFehler(timeout), m_grenzen.notify_max_s);
    status(QStringLiteral("Wait for Notification ...") + kZeile + QStringLiteral("Timeout ") +
           QString::number(t) + QStringLiteral(" Sekunden"));
    // Five polls of 200 ms make a second, plus one extra: 20 gives 101 polls or about 20.2
    // seconds, 0 still gives one, and a negative time none.
    const qint64 polls = t < 0 ? 0 : t * 5 + 1;
    for (qint64 i = 0; i < polls && !z.FReadComplete && DarfWarten(); ++i)
        m_uhr->Schlafe(200);
    // Switched off before the result is judged, on time-out as well as on success. A value that
    // arrives up to the check below is still returned.
    b->SetNotify(id, s, FBLECharacteristic, false);
    if (!z.FReadComplete)
        return kTimeout;
    std::lock_guard g(z.lock);
    return wertText(z.wert);
}
