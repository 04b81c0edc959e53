#pragma once

#include "QVTcpTestUmgebung.h"
#include "QVTestWait.h"
#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Tcp.morvat.h"
#include "UQV.Utils.h"

#include <QMap>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct QVSessionEnde {
    QString titel, text;
    bool restart = false;
};

class QVFakePingTimer : public ITCP_morvat_PingTimer {
public:
    std::atomic<int> starts{0}, stops{0}, resets{0};
    std::function<void()> beimStop; // runs inside Stop (set before the client is made)
    void Start() override { ++starts; }
    void Stop() override
    {
        ++stops;
        if (beimStop)
            beimStop();
    }
    void ResetTimer() override { ++resets; }
    bool GetTimeLeft(int &timeout) override
    {
        timeout = 42;
        return true;
    }
};

class QVFakeDeviceInfo : public ITCP_morvat_DeviceInfo {
public:
    void UpdatePair(const QString &name, const QString &wert) override
    {
        std::lock_guard lk(m);
        if (wert.isEmpty())
            werte.remove(name);
        else
            werte[name] = wert;
    }
    QString Text() const override { return QStringLiteral("OS_Name=LINUX"); }
    void DbgDeviceInfos(const QString &) override { ++logs; }
    QString Wert(const QString &name)
    {
        std::lock_guard lk(m);
        return werte.value(name);
    }
    std::atomic<int> logs{0};

private:
    std::mutex m;
    QMap<QString, QString> werte;
};

inline QByteArray qvTest_Msg(const QString &body)
{
    return body.toLatin1() + '\x01';
}

// A server function call with its parameters, and the client's answer to it, as message bodies.
inline QString qvTest_Funk(const QString &name, const QStringList &params)
{
    QString p;
    for (const QString &x : params)
        p += x + QVTCP_SubFeld;
    return QStringLiteral("FUNK") + QVTCP_Feld + name + QVTCP_Feld + p + QVTCP_Feld;
}

inline QString qvTest_FunkAntwort(const QString &name, const QString &text)
{
    return QStringLiteral("FUNK") + QVTCP_Feld + name + QVTCP_Feld + text + QVTCP_Feld;
}

// A protocol client on a loopback table with short waits, recorded session ends,
// a fake poll timer and device information, and a small stand-in dispatcher:
// "ECHO" answers its first parameter, "STATUS" sets the status line and reads on,
// acknowledgements end the exchange.
struct QVMorvatTestUmgebung {
    QVTcpTestUmgebung env;
    RQVTCP_morvat_Konfig konfig;
    std::shared_ptr<QVFakePingTimer> ping = std::make_shared<QVFakePingTimer>();
    std::shared_ptr<QVFakeDeviceInfo> devInfo = std::make_shared<QVFakeDeviceInfo>();
    std::atomic<bool> beenden{false};
    std::mutex m;
    QList<QVSessionEnde> enden;
    QStringList verarbeitet;

    QVMorvatTestUmgebung()
    {
        QVM_Hooks hooks;
        hooks.Beenden = [this] { return beenden.load(); };
        hooks.SitzungBeenden = [this](const QString &t, const QString &x, bool r) {
            std::lock_guard lk(m);
            enden << QVSessionEnde{t, x, r};
        };
        QVMain_SetHooks(hooks);
        QVMain_SetStatus(QStringLiteral("*"));
        QVMain_SetStatusZusatz(QStringLiteral("*"));
        QVSprache_Laden(QStringLiteral("de"));
        auto &z = konfig.zeiten;
        z.slotPollMs = 5;
        z.fortschrittMs = 100;
        z.fortschrittStatusMs = 100;
        z.fortschrittFolgeMs = 100;
        z.antwortTimeoutMs = 600;
        z.antwortTimeoutStreamMs = 900;
        z.antwortTimeoutReconnectMs = 1200;
        z.downloadBlockTimeoutMs = 100;
        z.vorWiederholungMs = 10;
        z.nachFehlerMs = 10;
        z.nachReleaseMs = 20;
        z.connectTimeout = 1.0f;
        RQVTCP_morvat_Hooks h;
        h.pingTimer = [p = ping](CTCP_morvat_Kern &) {
            struct Weiter : ITCP_morvat_PingTimer {
                std::shared_ptr<QVFakePingTimer> p;
                void Start() override { p->Start(); }
                void Stop() override { p->Stop(); }
                void ResetTimer() override { p->ResetTimer(); }
                bool GetTimeLeft(int &t) override { return p->GetTimeLeft(t); }
            };
            auto w = std::make_unique<Weiter>();
            w->p = p;
            return std::unique_ptr<ITCP_morvat_PingTimer>(std::move(w));
        };
        h.deviceInfo = devInfo;
        h.process = [this](CTCP_morvat_SendeVorgang &v, const QString &msg) {
            {
                std::lock_guard lk(m);
                verarbeitet << msg;
            }
            const QStringList f = QU_TextToList(msg);
            if (f.value(0) != QLatin1String("FUNK"))
                return QVTCP_morvat_StandardProcess(v, msg);
            v.Funktion = f.value(1);
            const QStringList p = QU_TextToList(f.value(2));
            if (v.Funktion == QLatin1String("ECHO")) {
                v.Funktion_Antwort = p.value(0);
            } else if (v.Funktion == QLatin1String("STATUS")) {
                QVMain_SetStatus(p.value(0));
                v.Funktion_Antwort = QVTCP_ReadAgain;
            } else {
                v.Funktion_Antwort = QStringLiteral("!FEHLER_NO_RESULT!");
            }
        };
        konfig.hooks = h;
    }
    ~QVMorvatTestUmgebung() { QVMain_ClearHooks(); }

    // The real recovery (reconnect answers and task) asking the given boxes, with the fake poll
    // timer; the stand-in dispatcher stays unless the real one is asked for.
    void mitRecovery(std::shared_ptr<ITCP_morvat_Boxen> boxen, bool echterDispatcher = false)
    {
        const auto ping = konfig.hooks->pingTimer;
        const auto process = konfig.hooks->process;
        QVTCP_morvat_SessionHooks(*konfig.hooks);
        konfig.hooks->pingTimer = ping;
        if (!echterDispatcher)
            konfig.hooks->process = process;
        konfig.hooks->boxen = std::move(boxen);
    }

    std::unique_ptr<CTCP_morvat_Client> client()
    {
        konfig.ports = env.ports;
        konfig.transport = env.konfig;
        return std::make_unique<CTCP_morvat_Client>(konfig);
    }

    // Server at table index 3 that keeps the client after the cluster exchange.
    void serverAnmelden(QVFakeServer &srv) { qvTest_ServerAnmelden(env, srv); }

    QList<QVSessionEnde> Enden()
    {
        std::lock_guard lk(m);
        return enden;
    }
    QStringList Verarbeitet()
    {
        std::lock_guard lk(m);
        return verarbeitet;
    }
};

inline QString qvTest_Ack()
{
    return QStringLiteral("Ign") + QVTCP_Feld;
}

// An element change's body: "OC" #2 data #2.
inline QString qvTest_Oc(const QString &daten)
{
    return QStringLiteral("OC") + QVTCP_Feld + daten + QVTCP_Feld;
}

// The reconnect request of the session, as it arrives.
inline QByteArray qvTest_ReconnectAnfrage(const QString &sessionId)
{
    return qvTest_Msg(QVTCP_morvat_ReconnectAnfrage(sessionId));
}

// A server answer to the reconnect request: "RECONNECT" #2 rest.
inline QByteArray qvTest_Reconnect(const QString &rest)
{
    return qvTest_Msg(QStringLiteral("RECONNECT") + QVTCP_Feld + rest);
}

// A transaction on a task, as the change queue runs it. It co-owns the client's state, as its
// transaction does, so that the client may go before the task runs.
struct QVTestSender {
    std::atomic<int> ergebnis{-1};
    IQVTaskPtr task;
    QVTestSender(CTCP_morvat_Client &c, const QString &daten,
                 CTCP_morvat_Send_Typ typ = CTCP_morvat_Send_Typ::tstOCDaten)
    {
        task = QVTask_NeuerTask(
            QStringLiteral("test|Sende"),
            [this, kern = c.Kern().shared_from_this(), daten, typ] {
                ergebnis = CTCP_morvat_SendeVorgang::Direkt(*kern, daten, typ);
            },
            nullptr, true, 0);
    }
    ~QVTestSender() { QVTask_Warten(task, 5000); }
    QVTestSender(const QVTestSender &) = delete;
    QVTestSender &operator=(const QVTestSender &) = delete;
    bool fertig() const { return ergebnis.load() >= 0; }
};

// A gate that only the test opens: neither a task's end nor a session's end reaches what
// waits at it. It counts what waits.
struct QVTestSperre {
    std::mutex m;
    std::condition_variable cv;
    bool offen = false;
    std::atomic<int> wartend{0};
    void warten()
    {
        ++wartend;
        std::unique_lock g(m);
        cv.wait(g, [&] { return offen; });
    }
    void oeffnen()
    {
        {
            std::lock_guard g(m);
            offen = true;
        }
        cv.notify_all();
    }
};
