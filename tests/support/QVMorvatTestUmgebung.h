#pragma once

#include "QVTcpTestUmgebung.h"
#include "QVTestWait.h"
#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.h"
#include "UQV.Utils.h"

#include <QMap>

#include <gtest/gtest.h>

#include <atomic>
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
