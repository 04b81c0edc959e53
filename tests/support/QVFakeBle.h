#pragma once

#include "QVException.h"
#include "UQV.Bluetooth.h"
#include "UQV.Utils.Task.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

// Virtual time for the Bluetooth LE controller: every pause moves the clock on
// at once and then runs what was planned up to the new time, on the waiting
// thread. With `echt` each pause also sleeps that long in real time divided by
// 10 (at least 1 ms), for tests whose events come from a thread of their own.
class QVBleTestUhr : public IQVPingUhr {
public:
    std::atomic<qint64> ms{0};
    bool echt = false;

    double Jetzt() override { return double(ms.load()) / 1000.0; }
    void Schlafe(int d) override
    {
        if (echt)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, d / 10)));
        ms += d;
        Faellige();
    }
    // Plans fn for d ms from now.
    void Nach(qint64 d, std::function<void()> fn)
    {
        std::lock_guard g(m_lock);
        m_plan.emplace(ms.load() + d, std::move(fn));
    }
    void Faellige()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard g(m_lock);
                const auto it = m_plan.begin();
                if (it == m_plan.end() || it->first > ms.load())
                    return;
                fn = std::move(it->second);
                m_plan.erase(it);
            }
            fn();
        }
    }

private:
    std::mutex m_lock;
    std::multimap<qint64, std::function<void()>> m_plan;
};

// How the platform's service discovery of a device goes.
enum class QVFakeBleDienstSuche {
    Ok,         // the services after 40 ms
    Fehler,     // after 40 ms, as failed
    Still,      // accepted, never an answer
    Abgelehnt,  // the platform refuses to start it
};

// A scripted device of the fake platform.
struct QVFakeBleGeraet {
    RQVBle_Geraet info;
    QList<int> rssi;                // the readings of one scan, 10 ms apart
    int txPower = -1;               // the advertised byte, -1: none
    std::optional<int> scanTxPower; // the power the platform reports from the scan, apart from the byte
    bool verbindbar = true;         // false: the platform refuses to connect
    bool verbindet = true;          // false: the connection is accepted but never comes up
    QVFakeBleDienstSuche dienstSuche = QVFakeBleDienstSuche::Ok;
    QList<RQVBle_Dienst> dienste;
    QHash<QUuid, QByteArray> werte; // a read answers this value
    int leseDauer_ms = 0;                    // a read's answer comes after this time; -1 never
    int schreibDauer_ms = 0;                 // a write's confirmation; -1 never
    bool schreibAngenommen = true;           // false: the platform refuses the write at once
    bool schreibOk = true;                   // the confirmation's verdict
    bool notifyMoeglich = true;
    int notifyNach_ms = -1; // after notifications are on, a value comes after this time; -1 never
    QByteArray notifyWert;
    // After notifications are on, a value of another characteristic comes after this time; -1 never.
    int fremdNach_ms = -1;
    QUuid fremdMerkmal;
    QByteArray fremdWert;
};

// The fake platform: answers the controller's calls from the script and sends
// the events on the virtual clock. Counts what it was asked to do.
class QVFakeBle : public IQVBleBackend {
public:
    explicit QVFakeBle(std::shared_ptr<QVBleTestUhr> uhr) : uhr(std::move(uhr)) {}

    std::shared_ptr<QVBleTestUhr> uhr;
    std::atomic<bool> an{true};
    QString adapterName = QStringLiteral("hci-test");
    bool startWirft = false;
    bool scanEndet = true;   // false: the scan never reports its end (an adapter error without end)
    bool scanFehler = false; // the scan fails at once
    QList<QVFakeBleGeraet> geraete;

    std::atomic<int> starts{0}, scans{0}, stops{0}, connects{0}, disconnects{0}, beendet{0};
    std::atomic<int> notifyAn{0}, notifyAus{0};
    QByteArray geschrieben;
    std::atomic<IQVBle_Ereignisse *> ereignisse{nullptr};

    // The fabric the controller gets: every backend it makes is this fake.
    static FQVBle_BackendFabrik Fabrik(const std::shared_ptr<QVFakeBle> &fake)
    {
        return [fake]() -> std::unique_ptr<IQVBleBackend> { return std::make_unique<Weiter>(fake); };
    }

    void Starten(IQVBle_Ereignisse *e) override
    {
        ++starts;
        if (startWirft)
            throw EQV_Exception(QStringLiteral("Adapter kaputt"));
        ereignisse = e;
    }
    bool IstAn() override { return an; }
    QString AdapterName() override { return adapterName; }
    void StartDiscovery(int limit_ms) override
    {
        ++scans;
        const int lauf = ++m_lauf;
        if (scanFehler) {
            e()->OnDiscoveryEnd();
            return;
        }
        for (qsizetype j = 0; j < geraete.size(); ++j) {
            const QVFakeBleGeraet &g = geraete[j];
            for (qsizetype k = 0; k < g.rssi.size(); ++k) {
                const RQVBle_Geraet info = g.info;
                const int r = g.rssi[k];
                uhr->Nach(10 * (k + 1) + j, [this, info, r, lauf] {
                    if (lauf == m_lauf && m_scanAktiv)
                        e()->OnDiscoverDevice(info, r);
                });
            }
        }
        m_scanAktiv = true;
        if (scanEndet) {
            uhr->Nach(limit_ms, [this, lauf] {
                if (lauf == m_lauf && m_scanAktiv) {
                    m_scanAktiv = false;
                    e()->OnDiscoveryEnd();
                }
            });
        }
    }
    void StopDiscovery() override
    {
        ++stops;
        m_scanAktiv = false;
    }
    bool IstVerbunden(const QString &id) override { return m_verbunden == id; }
    bool Connect(const QString &id) override
    {
        ++connects;
        const QVFakeBleGeraet *g = geraet(id);
        if (!g || !g->verbindbar)
            return false;
        if (!g->verbindet)
            return true;
        uhr->Nach(40, [this, id] {
            m_verbunden = id;
            e()->OnDeviceConnect(id);
        });
        return true;
    }
    void Disconnect(const QString &id) override
    {
        ++disconnects;
        if (m_verbunden != id)
            return;
        m_verbunden.clear();
        e()->OnDeviceDisconnect(id);
    }
    bool DiscoverServices(const QString &id) override
    {
        const QVFakeBleGeraet *g = geraet(id);
        if (!g || m_verbunden != id || g->dienstSuche == QVFakeBleDienstSuche::Abgelehnt)
            return false;
        if (g->dienstSuche == QVFakeBleDienstSuche::Still)
            return true;
        const bool ok = g->dienstSuche == QVFakeBleDienstSuche::Ok;
        const QList<RQVBle_Dienst> d = ok ? g->dienste : QList<RQVBle_Dienst>();
        uhr->Nach(40, [this, id, ok, d] { e()->OnServicesDiscovered(id, ok, d); });
        return true;
    }
    bool ReadCharacteristic(const QString &id, const QUuid &, const QUuid &merkmal) override
    {
        const QVFakeBleGeraet *g = geraet(id);
        if (!g)
            return false;
        if (g->leseDauer_ms >= 0) {
            const QByteArray w = g->werte.value(merkmal);
            uhr->Nach(g->leseDauer_ms, [this, merkmal, w] { e()->OnCharacteristicRead(merkmal, w); });
        }
        return true;
    }
    bool WriteCharacteristic(const QString &id, const QUuid &, const QUuid &merkmal,
                             const QByteArray &wert) override
    {
        const QVFakeBleGeraet *g = geraet(id);
        if (!g || !g->schreibAngenommen)
            return false;
        geschrieben = wert;
        if (g->schreibDauer_ms >= 0) {
            const bool ok = g->schreibOk;
            uhr->Nach(g->schreibDauer_ms, [this, merkmal, ok] { e()->OnCharacteristicWritten(merkmal, ok); });
        }
        return true;
    }
    bool SetNotify(const QString &id, const QUuid &, const QUuid &merkmal,
                   bool ein) override
    {
        const QVFakeBleGeraet *g = geraet(id);
        if (!g || !g->notifyMoeglich)
            return false;
        if (!ein) {
            ++notifyAus;
            return true;
        }
        ++notifyAn;
        if (g->notifyNach_ms >= 0) {
            const QByteArray w = g->notifyWert;
            uhr->Nach(g->notifyNach_ms, [this, merkmal, w] { e()->OnCharacteristicRead(merkmal, w); });
        }
        if (g->fremdNach_ms >= 0) {
            const QUuid m = g->fremdMerkmal;
            const QByteArray w = g->fremdWert;
            uhr->Nach(g->fremdNach_ms, [this, m, w] { e()->OnCharacteristicRead(m, w); });
        }
        return true;
    }
    RQVBle_TxPower TxPower(const QString &id) override
    {
        RQVBle_TxPower tx;
        if (const QVFakeBleGeraet *g = geraet(id)) {
            tx.byte = g->txPower;
            tx.hatScanWert = g->scanTxPower.has_value();
            tx.scanWert = g->scanTxPower.value_or(0);
        }
        return tx;
    }
    void Beenden() override
    {
        ++beendet;
        ereignisse = nullptr;
    }

private:
    // Events after the end are dropped, as the real platform's are.
    struct Stumm : IQVBle_Ereignisse {
        void OnDiscoverDevice(const RQVBle_Geraet &, int) override {}
        void OnDiscoveryEnd() override {}
        void OnDeviceConnect(const QString &) override {}
        void OnDeviceDisconnect(const QString &) override {}
        void OnServicesDiscovered(const QString &, bool, const QList<RQVBle_Dienst> &) override {}
        void OnCharacteristicRead(const QUuid &, const QByteArray &) override {}
        void OnCharacteristicWritten(const QUuid &, bool) override {}
    };
    IQVBle_Ereignisse *e()
    {
        static Stumm stumm;
        IQVBle_Ereignisse *p = ereignisse.load();
        return p ? p : &stumm;
    }
    const QVFakeBleGeraet *geraet(const QString &id) const
    {
        for (const QVFakeBleGeraet &g : geraete)
            if (g.info.identifier == id)
                return &g;
        return nullptr;
    }

    // The controller owns its backend; the test keeps the fake.
    struct Weiter : IQVBleBackend {
        explicit Weiter(std::shared_ptr<QVFakeBle> f) : f(std::move(f)) {}
        std::shared_ptr<QVFakeBle> f;
        void Starten(IQVBle_Ereignisse *e) override { f->Starten(e); }
        bool IstAn() override { return f->IstAn(); }
        QString AdapterName() override { return f->AdapterName(); }
        void StartDiscovery(int l) override { f->StartDiscovery(l); }
        void StopDiscovery() override { f->StopDiscovery(); }
        bool IstVerbunden(const QString &id) override { return f->IstVerbunden(id); }
        bool Connect(const QString &id) override { return f->Connect(id); }
        void Disconnect(const QString &id) override { f->Disconnect(id); }
        bool DiscoverServices(const QString &id) override { return f->DiscoverServices(id); }
        bool ReadCharacteristic(const QString &id, const QUuid &s, const QUuid &c) override
        {
            return f->ReadCharacteristic(id, s, c);
        }
        bool WriteCharacteristic(const QString &id, const QUuid &s, const QUuid &c,
                                 const QByteArray &w) override
        {
            return f->WriteCharacteristic(id, s, c, w);
        }
        bool SetNotify(const QString &id, const QUuid &s, const QUuid &c, bool an) override
        {
            return f->SetNotify(id, s, c, an);
        }
        RQVBle_TxPower TxPower(const QString &id) override { return f->TxPower(id); }
        void Beenden() override { f->Beenden(); }
    };

    std::atomic<int> m_lauf{0};
    std::atomic<bool> m_scanAktiv{false};
    QString m_verbunden; // touched on the controller's thread only
};

// A device of the fake with a name, readings and, optionally, manufacturer bytes.
inline QVFakeBleGeraet QVFakeBle_Geraet(const QString &id, const QString &name, QList<int> rssi,
                                        const QByteArray *hersteller = nullptr)
{
    QVFakeBleGeraet g;
    g.info.identifier = id;
    g.info.name = name;
    g.rssi = std::move(rssi);
    if (hersteller) {
        g.info.hatHerstellerdaten = true;
        g.info.herstellerdaten = *hersteller;
    }
    return g;
}

inline QUuid QVFakeBle_Uuid(const char *text)
{
    return QUuid::fromString(QLatin1String(text));
}
