#include "UQV.Tcp.morvat.Recovery.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Sprache.h"
#include "UQV.Tcp.morvat.Device.h"
#include "UQV.Tcp.morvat.Befehle.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.PingTimer.h"
#include "UQV.Tcp.morvat.Settings.h"

#include <QThread>

#include <mutex>

namespace {

const QString kReconnect = QStringLiteral("RECONNECT") + QVTCP_Feld;
const QString kStatus = kReconnect + QStringLiteral("STATUS") + QVTCP_Feld;
const QString kSecureId = kReconnect + QStringLiteral("GET_SECURE_ID") + QVTCP_Feld;
const QString kOk = kReconnect + QStringLiteral("OK") + QVTCP_Feld;

// The poll timer of a client: its transactions and connection state, and the
// slots of the modules above.
class PingTimerAnbindung final : public ITCP_morvat_PingTimer {
public:
    explicit PingTimerAnbindung(CTCP_morvat_Kern &c, std::shared_ptr<IQVPingUhr> uhr)
        : timer(std::make_shared<CTCP_morvat_PingTimer>(dienste(c), std::move(uhr)))
    {
    }
    // The client lets go of its timer: it stops, whoever still holds it.
    ~PingTimerAnbindung() override { timer->Stop(); }
    PingTimerAnbindung(const PingTimerAnbindung &) = delete;
    PingTimerAnbindung &operator=(const PingTimerAnbindung &) = delete;
    void Start() override { timer->Start(); }
    void Stop() override { timer->Stop(); }
    void ResetTimer() override { timer->ResetTimer(); }
    bool GetTimeLeft(int &timeout) override { return timer->GetTimeLeft(timeout); }

    // Shared with whoever calls it at the moment (an acknowledgement's end among them).
    const std::shared_ptr<CTCP_morvat_PingTimer> timer;

private:
    // The timer belongs to the state it polls for: it holds it only weakly.
    static RQVPing_Dienste dienste(CTCP_morvat_Kern &c)
    {
        RQVPing_Dienste d = QVPing_Oberflaeche();
        const std::weak_ptr<CTCP_morvat_Kern> kern = c.weak_from_this();
        d.SendePing = [kern](const QString &body, const std::function<bool()> &aktuell) {
            const auto k = kern.lock();
            if (!k)
                return;
            CTCP_morvat_SendeVorgang v(*k, body, CTCP_morvat_Send_Typ::tstPing);
            v.poll_aktuell = aktuell;
            v.Sende();
        };
        d.IstVerbunden = [kern] {
            const auto k = kern.lock();
            return k && k->GetTcpConnected(CTCP_morvat_Send_Typ::tstPing);
        };
        d.IstTCPFunkProcessing = [kern] {
            const auto k = kern.lock();
            return k && k->GetIsTCPFunkProcessing();
        };
        d.BoxAktiv = QVFunc_BoxAktiv;
        return d;
    }
};

std::mutex g_uhrLock;
std::shared_ptr<IQVPingUhr> g_uhr;

// The end of an acknowledgement after its transaction has gone. It belongs to the
// session generation the transaction ran in and does not keep that session's
// state: once the generation has ended (or its state is gone) it does nothing,
// so a late end never reaches a later session. No stream is left to close.
class KernQuittung final : public IQVTCP_Quittung {
public:
    KernQuittung(const std::shared_ptr<CTCP_morvat_Kern> &c, quint64 generation, bool poll)
        : m_c(c), m_generation(generation), m_poll(poll)
    {
    }
    bool IstPoll() const override { return m_poll; }
    bool GenerationLebt() override
    {
        const auto c = m_c.lock();
        return c && c->GenerationLebt(m_generation);
    }
    void StreamReset() override {}
    bool KommuniziertGerade() override
    {
        const auto c = lebend();
        return c && c->KommuniziertGerade();
    }
    bool GetIsTCPFunkProcessing() override
    {
        const auto c = lebend();
        return c && c->GetIsTCPFunkProcessing();
    }
    void ResetTimer() override
    {
        if (const auto c = lebend())
            if (const auto t = c->PingTimer())
                t->ResetTimer();
    }
    void SendResizeAgain() override
    {
        if (const auto c = lebend())
            if (const auto t = QVTCP_morvat_PingTimer(*c))
                t->SendResizeAgain();
    }

private:
    std::shared_ptr<CTCP_morvat_Kern> lebend() const
    {
        auto c = m_c.lock();
        return c && c->GenerationLebt(m_generation) ? c : nullptr;
    }

    const std::weak_ptr<CTCP_morvat_Kern> m_c;
    const quint64 m_generation;
    const bool m_poll;
};

// The transaction as the dispatcher sees it.
class VorgangKontext final : public IQVTCP_ProcessKontext {
public:
    explicit VorgangKontext(CTCP_morvat_SendeVorgang &v) : m_v(v), m_c(v.Kern()) {}
    bool IstPoll() const override
    {
        return m_v.send_type == CTCP_morvat_Send_Typ::tstPing ||
               m_v.send_type == CTCP_morvat_Send_Typ::tstPingAntwort;
    }
    void SetSendState(const QString &state) override { m_v.send_state = state; }
    void SetFunktion(const QString &name) override { m_v.Funktion = name; }
    void SetFunktionAntwort(const QString &antwort) override { m_v.Funktion_Antwort = antwort; }
    void StreamReset() override { m_v.stream_reset(); }
    void SetStreamData(CTCP_morvat_FileStream_Typ fstype, std::unique_ptr<QIODevice> fs,
                       const QString &fs_datei) override
    {
        m_v.SetStreamData(fstype, std::move(fs), fs_datei);
    }
    CTCP_morvat_FileStream_Typ file_stream_type() const override { return m_v.file_stream_type; }
    QString file_stream_datei() const override { return m_v.file_stream_datei; }
    bool GenerationLebt() override { return m_c.GenerationLebt(m_v.Generation()); }
    bool KommuniziertGerade() override { return m_c.KommuniziertGerade(); }
    bool GetIsTCPFunkProcessing() override { return m_c.GetIsTCPFunkProcessing(); }
    void SetIsTCPFunkProcessing(bool value) override { m_c.SetIsTCPFunkProcessing(value); }
    void SetReconnect(const QString &secId) override { m_c.SetReconnect(secId, m_v.Generation()); }
    void ResetTimer() override
    {
        if (const auto t = m_c.PingTimer())
            t->ResetTimer();
    }
    void SendResizeAgain() override
    {
        if (const auto t = QVTCP_morvat_PingTimer(m_c))
            t->SendResizeAgain();
    }
    std::shared_ptr<CTCP_morvat_PingTimer> PingTimer() override { return QVTCP_morvat_PingTimer(m_c); }
    std::shared_ptr<IQVTCP_Quittung> Nachlauf() override
    {
        if (!m_v.nachlauf_abgeben || m_v.file_stream || m_v.file_stream_type != CTCP_morvat_FileStream_Typ::tfstNone)
            return nullptr;
        return std::make_shared<KernQuittung>(m_c.shared_from_this(), m_v.Generation(), IstPoll());
    }
    QString ConnProt() override { return m_c.Transport().ConnProt(); }
    bool GetTryReconnect() override { return m_c.GetTryReconnect(); }
    void Disconnect(const QString &letzterFehler) override { m_c.Disconnect(letzterFehler); }

private:
    CTCP_morvat_SendeVorgang &m_v;
    CTCP_morvat_Kern &m_c; // co-owned by the transaction
};

// The running mark of a reconnect task, held by its procedure: it goes with the task
// however the task ends (its loop done, failed, or ended before it ran), and clears the
// flag it set, not one set since.
struct ReconnectMarke {
    std::weak_ptr<CTCP_morvat_Kern> kern;
    quint64 marke = 0;
    ~ReconnectMarke()
    {
        if (const auto k = kern.lock())
            k->ReconnectAbmelden(marke);
    }
};

QString frage(CTCP_morvat_Kern &c, const QString &titel, const QString &text, const QString &optionen)
{
    if (const auto boxen = c.Hooks().boxen)
        return boxen->Meldung(titel, text, optionen, 1);
    return QStringLiteral("CANCEL"); // without a box module nobody can ask for a retry
}

// The loop belongs to the session whose connection was lost: it never dials, asks or
// sends for a later one.
void reconnectSchleife(CTCP_morvat_Kern &c, quint64 generation)
{
    QVJUMP("CTCP_morvat_Client.TCPClientTryReconnect|Loop");
    const IQVTaskPtr self = TQVTask::CurrentTask();
    const auto beendet = [&] {
        return (self && self->GetEndFlag()) || QVMain_IsTerminating() || !c.GenerationLebt(generation);
    };
    QVMain_SetStatus(QVSprache_Text(QStringLiteral("RECOVERING"), QStringLiteral("SESSION")));
    for (;;) {
        if (beendet() || !c.GetTryReconnect())
            break;
        QVDebug_Log(QStringLiteral("TCP"), QStringLiteral("CTCP_morvat_Client.TCPClientOnDisconnected"),
                    QStringLiteral("Versuche Reconnect..."));
        const QString r = c.TCPClientConnect(generation);
        if (QVMain_IsTerminating() || !c.GenerationLebt(generation) || !c.GetTryReconnect())
            break;
        if (r != QLatin1String("OK")) {
            const QString a = frage(
                c, QVSprache_Text(QStringLiteral("COMM_ERR"), QVSprache_Text(QStringLiteral("DISCONNECTED"))),
                QVSprache_Text(QStringLiteral("TRY_RECONNECT"), r), QStringLiteral("RETRYCANCEL"));
            if (a == QLatin1String("RETRY"))
                continue;
            if (!beendet())
                QVMain_BeendeSession(QString(), QString(), true);
            break;
        }
        while (!c.GetTcpConnected(CTCP_morvat_Send_Typ::tstReconnect) && !beendet())
            QThread::msleep(ulong(c.Zeiten().slotPollMs));
        const bool ok = CTCP_morvat_SendeVorgang::Direkt(c, QVTCP_morvat_ReconnectAnfrage(QVMain_SessionID()),
                                                         CTCP_morvat_Send_Typ::tstReconnect, generation);
        if (ok || QVMain_IsTerminating() || beendet())
            break;
        const QString a = frage(
            c,
            QVSprache_Text(QStringLiteral("COMM_ERR"),
                           QVSprache_Text(QStringLiteral("RECOVERING"), QStringLiteral("SESSION"))),
            QVSprache_Text(QStringLiteral("TRY_RECONNECT"), QVSprache_Text(QStringLiteral("DISCONNECTED"))),
            QStringLiteral("SYSTEM,RETRYCANCEL"));
        if (a == QLatin1String("RETRY")) {
            if (c.GetTcpConnected(CTCP_morvat_Send_Typ::tstReconnect))
                c.Disconnect();
            continue;
        }
        if (!beendet())
            QVMain_BeendeSession(QString(), QString(), true);
        break;
    }
}

} // namespace

QString QVTCP_morvat_ReconnectAnfrage(const QString &sessionId)
{
    return QStringLiteral("TORLIKAPP_RECONNECT") + QVTCP_Zeilenumbruch + sessionId + QVTCP_Zeilenumbruch +
           QVTCP_ClientVersion + QVTCP_Zeilenumbruch;
}

std::optional<bool> QVTCP_morvat_ReconnectAntwort(CTCP_morvat_SendeVorgang &v, const QString &msg)
{
    QVJUMP("CTCP_morvat_Client.tcp_read|Reconnect");
    const QString origin = QStringLiteral("CTCP_morvat_Client.tcp_read");
    // The new identifier never reaches the log, nor one that an unexpected answer carries.
    QVDebug_Log(QStringLiteral("TCP"), origin,
                v.DebugBez() + QStringLiteral("<-S (REC) ") +
                    (msg.startsWith(kOk) ? kOk : QVTCP_morvat_Maskiert(msg)));
    if (msg.startsWith(kStatus)) {
        QVMain_SetStatusZusatz(QVSprache_Text(QStringLiteral("WAITING_FOR"), msg.mid(kStatus.size())));
        v.read_Paket_Size = 0;
        v.reconnect_weiterlesen = true;
        return std::nullopt;
    }
    if (msg.startsWith(kSecureId)) {
        const QString id = v.Kern().GetReconnectSecID();
        v.send_data = id.isEmpty() ? QStringLiteral("<NO_SEC_ID>") : id;
        return v.tcp_send();
    }
    if (msg.startsWith(kOk)) {
        v.Kern().SetActiveVorgang(&v, false);
        // Read after its session ended, the answer restores nothing: the next session
        // starts without the old one's identifier and reconnecting.
        if (!v.Kern().SetReconnect(msg.mid(kOk.size()), v.Generation()))
            return false;
        QVMain_SetStatus(QVSprache_Text(QStringLiteral("RECOVERED"), QStringLiteral("SESSION")));
        return true;
    }
    return std::nullopt;
}

void QVTCP_morvat_TryReconnect(CTCP_morvat_Kern &c)
{
    QVJUMP("CTCP_morvat_Client.TCPClientTryReconnect");
    if (QVMain_IsTerminating())
        return;
    const quint64 generation = c.Generation();
    const std::weak_ptr<CTCP_morvat_Kern> kern = c.weak_from_this();
    auto marke = std::make_shared<ReconnectMarke>();
    marke->kern = kern;
    marke->marke = c.ReconnectAnmelden(generation);
    if (marke->marke == 0)
        return;
    // A loop lets go of the flag as its task ends; the next loop starts only once
    // that task has ended (the wait sets its end flag), so two never share the transport.
    IQVTaskPtr alt = c.ReconnectTask();
    if (alt && alt != TQVTask::CurrentTask()) {
        QVTask_Warten(alt, c.Zeiten().taskEndeMs);
        if (alt) {
            QVDebug_Log(QStringLiteral("TCP"), QStringLiteral("CTCP_morvat_Client.TCPClientTryReconnect"),
                        QStringLiteral("Voriger Reconnect laeuft noch"));
            return; // the mark goes here
        }
    }
    // The loop holds the client's state while it runs: one that outlasts the client's wait
    // finds the session ended.
    c.SetReconnectTask(QVTask_NeuerTask(
        QStringLiteral("CTCP_morvat_Client.TCPClientTryReconnect"),
        [kern, generation, marke = std::move(marke)] {
            if (const auto k = kern.lock())
                reconnectSchleife(*k, generation);
        },
        nullptr, false, 0, true));
}

std::shared_ptr<CTCP_morvat_PingTimer> QVTCP_morvat_PingTimer(CTCP_morvat_Kern &c)
{
    // Whoever calls the timer holds it: the client may let go of it meanwhile.
    const auto a = std::dynamic_pointer_cast<PingTimerAnbindung>(c.PingTimer());
    return a ? a->timer : nullptr;
}

std::shared_ptr<CTCP_morvat_PingTimer> QVTCP_morvat_PingTimer(CTCP_morvat_Client &c)
{
    return QVTCP_morvat_PingTimer(c.Kern());
}

void QVTCP_morvat_SetPingUhr(std::shared_ptr<IQVPingUhr> uhr)
{
    std::lock_guard g(g_uhrLock);
    g_uhr = std::move(uhr);
}

void QVTCP_morvat_SessionModuleAnbinden()
{
    QVFunctions_RegisterFileSystem();
    QVTCP_morvat_SettingsAnbinden();
    QVFunctions_RegisterDevice();
    QVTCP_morvat_HooksRegistrieren(QVTCP_morvat_SessionHooks);
}

void QVTCP_morvat_SessionHooks(RQVTCP_morvat_Hooks &h)
{
    {
        h.process = [](CTCP_morvat_SendeVorgang &v, const QString &msg) {
            VorgangKontext k(v);
            QVFunctions_TcpProcess(k, msg);
        };
        h.download = QVTCP_morvat_Download;
        h.reconnectAntwort = QVTCP_morvat_ReconnectAntwort;
        h.tryReconnect = QVTCP_morvat_TryReconnect;
        h.pingTimer = [](CTCP_morvat_Kern &c) -> std::unique_ptr<ITCP_morvat_PingTimer> {
            std::lock_guard g(g_uhrLock);
            return std::make_unique<PingTimerAnbindung>(c, g_uhr);
        };
    }
}
