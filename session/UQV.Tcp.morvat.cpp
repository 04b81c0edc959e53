#include "UQV.Tcp.morvat.h"

#include "QVException.h"
#include "UQV.Crypt.Base64.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.DeviceInfo.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.Compression.h"
#include "UQV.Utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace {
const QString kTCP = QStringLiteral("TCP");
const QString kOrigSende = QStringLiteral("CTCP_morvat_SendeVorgang.Sende");
const QString kOrigSend = QStringLiteral("CTCP_morvat_SendeVorgang.tcp_send");
const QString kOrigRead = QStringLiteral("CTCP_morvat_Client.tcp_read");
const QString kOrigProcess = QStringLiteral("CTCP_morvat_Client.tcp_process");
const QString kOrigPingTimer = QStringLiteral("CTCP_morvat_SendeVorgang.Sende|StopPingTimer");
const QChar LF = QVTCP_Zeilenumbruch;
constexpr int kGroessterBlock = 204800;
constexpr int kKleinsterBlock = 1024;
constexpr int kBlockSchritt = 10240;
constexpr int kSchreibPuffer = 16384; // one TLS record
// An upload's small blocks go out in writes of whole records, this many bytes at least:
// each would otherwise leave a short record behind. A block of a record or more goes
// out at once, so that its write time still says how fast the connection takes it.
constexpr int kUploadPuffer = 64 * kSchreibPuffer;
// File bytes read at once for an upload's blocks.
constexpr qint64 kUploadVorrat = 1 << 18;
constexpr int kDownloadBlock = 5120;
// Characters taken from the transport's buffer per read; a message ends at its #1 anyway.
constexpr int kLeseMax = 1 << 20;
constexpr int kLeseSchrittMs = 200;

// Drops the first n bytes and keeps the room for more at the end: removing them would
// leave the room in front, and the next growth would copy everything.
void vorziehen(QByteArray &b, qsizetype n)
{
    std::memmove(b.data(), b.constData() + n, size_t(b.size() - n));
    b.resize(b.size() - n);
}

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

void schlafen(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QString uploadBody()
{
    return QStringLiteral("FUNK") + QVTCP_Feld + QStringLiteral("FILE_UPLOAD") + QVTCP_Feld +
           QStringLiteral("FILESTREAM") + QVTCP_Feld;
}

QString repeatPrefix()
{
    return QStringLiteral("REPEAT") + QVTCP_Feld;
}

QString sessionEndeText(const QString &fehler)
{
    return QStringLiteral("Aus Sicherheitsgründen wurde Ihre Sitzung automatisch beendet!") + LF +
           QStringLiteral("Letzter Kommunikationsfehler:") + LF + fehler;
}

const QString kTitelOnSend = QStringLiteral("Verbindung zum Server getrennt(OnSend)");

bool istPing(CTCP_morvat_Send_Typ t)
{
    return t == CTCP_morvat_Send_Typ::tstPing || t == CTCP_morvat_Send_Typ::tstPingAntwort;
}

// An acknowledgement of the server: "Ign" or "*" as the first of at least one field.
bool istQuittung(const QString &msg)
{
    const qsizetype ende = msg.indexOf(QVTCP_Feld, 1);
    if (ende < 0)
        return false;
    const QStringView erstes = QStringView(msg).left(ende);
    return erstes == QLatin1String("Ign") || erstes == QLatin1String("*");
}

// The device-info list of the process: the one CDeviceInfo the start-up creates.
class ProzessDeviceInfo final : public ITCP_morvat_DeviceInfo {
public:
    void UpdatePair(const QString &name, const QString &wert) override
    {
        if (CDeviceInfo *di = QVDeviceInfo_Instance())
            di->SetWertOderEntfernen(name, wert);
    }
    QString Text() const override
    {
        const CDeviceInfo *di = QVDeviceInfo_Instance();
        return di ? di->Text() : QString();
    }
    std::function<QString()> TextSchnappschuss() const override
    {
        const CDeviceInfo *di = QVDeviceInfo_Instance();
        return di ? di->TextSchnappschuss() : [] { return QString(); };
    }
    void DbgDeviceInfos(const QString &titel) override
    {
        if (CDeviceInfo *di = QVDeviceInfo_Instance())
            di->DbgDeviceInfos(titel);
    }
};

std::mutex g_hookLock;
RQVTCP_morvat_Hooks &registrierte()
{
    static RQVTCP_morvat_Hooks h = [] {
        RQVTCP_morvat_Hooks d;
        d.deviceInfo = std::make_shared<ProzessDeviceInfo>();
        return d;
    }();
    return h;
}

std::atomic<CTCP_morvat_Client *> g_ctrl{nullptr};
} // namespace

QString QVTCP_SendTypText(CTCP_morvat_Send_Typ t)
{
    switch (t) {
    case CTCP_morvat_Send_Typ::tstClusterSelect:
        return QStringLiteral("tstClusterSelect");
    case CTCP_morvat_Send_Typ::tstConnect:
        return QStringLiteral("tstConnect");
    case CTCP_morvat_Send_Typ::tstReconnect:
        return QStringLiteral("tstReconnect");
    case CTCP_morvat_Send_Typ::tstOCDaten:
        return QStringLiteral("tstOCDaten");
    case CTCP_morvat_Send_Typ::tstFunkAntwort:
        return QStringLiteral("tstFunkAntwort");
    case CTCP_morvat_Send_Typ::tstRelease:
        return QStringLiteral("tstRelease");
    case CTCP_morvat_Send_Typ::tstPing:
        return QStringLiteral("tstPing");
    case CTCP_morvat_Send_Typ::tstPingAntwort:
        return QStringLiteral("tstPingAntwort");
    case CTCP_morvat_Send_Typ::tstStream:
        return QStringLiteral("tstStream");
    }
    return QString::number(int(t));
}

void QVTCP_morvat_HooksRegistrieren(const std::function<void(RQVTCP_morvat_Hooks &)> &aendern)
{
    std::lock_guard lk(g_hookLock);
    aendern(registrierte());
}

RQVTCP_morvat_Hooks QVTCP_morvat_RegistrierteHooks()
{
    std::lock_guard lk(g_hookLock);
    return registrierte();
}

CTCP_morvat_Client *QVTCP_Ctrl()
{
    return g_ctrl.load();
}

void QVTCP_SetCtrl(CTCP_morvat_Client *client)
{
    g_ctrl.store(client);
}

bool QVTCP_morvat_IstGeheimerKey(const QString &key)
{
    // As the settings functions match their keys: exactly. The values of the
    // system settings database are device identifiers and server secrets.
    return key == QLatin1String("QV_SESSION_ID") || key == QLatin1String("TCP_RECONNECT") ||
           key == QLatin1String("DB_SYSTEM");
}

QString QVTCP_morvat_Maskiert(const QString &msg)
{
    // The message is split as the dispatcher splits it (each list by its own last
    // character), so that whatever the dispatcher takes for the key is masked.
    if (msg.indexOf(QVTCP_Feld, 1) < 0)
        return msg;
    const QStringList felder = QU_TextToList(msg);
    if (felder.size() != 3 || felder[0] != QLatin1String("FUNK") || felder[1] != QLatin1String("SET_SETTINGS"))
        return msg;
    const qsizetype vorParam = felder[0].size() + felder[1].size() + 2;
    // A compressed call hides its key, and its payload would carry the identifiers all the same.
    if (QU_IstKomprimiert(felder[2]))
        return msg.left(vorParam) + QVCOMP_Marker;
    const QString key = QU_TextToList(felder[2]).value(0);
    if (QVTCP_morvat_IstGeheimerKey(key))
        return msg.left(vorParam + key.size());
    return msg;
}

QString QVTCP_morvat_LogText(const QString &msg)
{
    QString text = QVTCP_morvat_Maskiert(msg);
    if (text.size() > 300)
        text = text.left(300) + QStringLiteral("...");
    return text;
}

void QVTCP_morvat_StandardProcess(CTCP_morvat_SendeVorgang &v, const QString &msg)
{
    v.send_state = QStringLiteral("SendV_process");
    if (msg.indexOf(QVTCP_Feld, 1) < 0)
        return;
    // An acknowledgement may carry megabytes: only the fields that decide are taken.
    const QString cmd = QU_TextToListItem(msg, 0).toString();
    if (cmd == QLatin1String("Ign") || cmd == QLatin1String("*")) {
        v.stream_reset();
        return;
    }
    if (cmd == QLatin1String("FUNK")) {
        v.Funktion = QU_TextToListItem(msg, 1).toString();
        v.Funktion_Antwort = QStringLiteral("!FEHLER_NO_RESULT!");
        return;
    }
    const QStringList felder = QU_TextToList(msg);
    QVDebug_Log(QString(), kOrigProcess, QStringLiteral("Unbekannter TCP-Befehl:") + LF + cmd);
    QVFehlerbehandlung(kOrigProcess, QString(),
                       QStringLiteral("Client hat einen unbekannten TCP-Befehl erhalten.") + LF +
                           QStringLiteral("Meist liegt es daran, dass der TCP-Befehl nicht richtig aufgelöst "
                                          "werden kann.") +
                           LF +
                           QStringLiteral("Bitte prüfen, ob irgend eine Elementangabe mit $01$, $02$, $03$ "
                                          "gemacht wurde!") +
                           LF + QVDebug_ListeText(QStringLiteral("cmd_list"), felder) + LF +
                           QStringLiteral("TCP-Daten:") + LF + QVDebug_SteuerzeichenText(QString(), msg));
}

// ---------------------------------------------------------------- transaction

CTCP_morvat_SendeVorgang::CTCP_morvat_SendeVorgang(CTCP_morvat_Client &client, const QString &daten,
                                                   CTCP_morvat_Send_Typ stype,
                                                   std::optional<quint64> generation)
    : CTCP_morvat_SendeVorgang(client.Kern(), daten, stype, generation)
{
}

CTCP_morvat_SendeVorgang::CTCP_morvat_SendeVorgang(CTCP_morvat_Kern &kern, const QString &daten,
                                                   CTCP_morvat_Send_Typ stype,
                                                   std::optional<quint64> generation)
    : send_type(stype), m_kern(kern.shared_from_this()), m_generation(generation.value_or(kern.Generation())),
      m_endeSignal(kern.EndeSignal(m_generation))
{
    m_kern->VorgangAnmelden();
    // The constructor may throw: the client's count must not keep this one.
    auto abmelden = qScopeGuard([this] { m_kern->VorgangAbmelden(); });
    send_lfd = m_kern->GetNewCommID();
    QVJumpScope jump(QStringLiteral("CTCP_morvat_SendeVorgang.Create(") + QString::number(send_lfd) +
                     QLatin1Char(')'));
    send_data = daten;
    send_was_stream = false;
    send_state = QStringLiteral("Create");
    if (QVDebug_Enabled(kTCP))
        QVDebug_Log(kTCP, QStringLiteral("CTCP_morvat_SendeVorgang.Create"),
                    QStringLiteral("SendeVorgang erstellt: ") + DebugBez());
    if (daten.isEmpty())
        throw EQV_Exception(QStringLiteral("Keine Daten für Übertragung angegeben!"));
    abmelden.dismiss();
}

CTCP_morvat_SendeVorgang::~CTCP_morvat_SendeVorgang()
{
    QVJUMP("CTCP_morvat_SendeVorgang.Destroy");
    stream_reset();
    m_kern->SetActiveVorgang(this, false);
    m_kern->VorgangAbmelden(); // from here the client's wait may end; the state stays while held
}

bool CTCP_morvat_SendeVorgang::sitzungVorbei() const
{
    return !m_kern->GenerationLebt(m_generation);
}

bool CTCP_morvat_SendeVorgang::beendet() const
{
    if (sitzungVorbei() || QVTask_ProgrammEnde())
        return true;
    // A poll runs on the poll timer's task, which a failed poll stops itself before it
    // waits for the reconnect: a poll ends with its session and at program end.
    if (istPing(send_type))
        return false;
    const IQVTaskPtr task = TQVTask::CurrentTask();
    return task && task->GetEndFlag();
}

bool CTCP_morvat_SendeVorgang::Direkt(CTCP_morvat_Kern &kern, const QString &daten,
                                      CTCP_morvat_Send_Typ stype, std::optional<quint64> generation)
{
    CTCP_morvat_SendeVorgang v(kern, daten, stype, generation);
    return v.Sende();
}

bool CTCP_morvat_SendeVorgang::Direkt(CTCP_morvat_Client &client, const QString &daten,
                                      CTCP_morvat_Send_Typ stype, std::optional<quint64> generation)
{
    return Direkt(client.Kern(), daten, stype, generation);
}

qint64 CTCP_morvat_SendeVorgang::jetzt() const
{
    return m_kern->JetztMs();
}

QString CTCP_morvat_SendeVorgang::DebugBez() const
{
    QString bez = QStringLiteral("ERROR_NO_DEBUG_BEZ");
    try {
        QString b = QVTCP_SendTypText(send_type) + QLatin1Char('-') + QString::number(send_lfd);
        if (!Funktion.isEmpty())
            b += QStringLiteral("F(") + Funktion + QStringLiteral("):") +
                 QString::number(Funktion_Antwort.size());
        else
            b += QStringLiteral("/D:") + QString::number(send_data.size());
        bez = b + QStringLiteral("/S:") + send_state + QStringLiteral("**");
    } catch (const std::exception &e) {
        bez += QStringLiteral("/Exc(") + QVDebug_ExceptionClass(e) + QStringLiteral("):") +
               QVDebug_ExceptionMessage(e);
    }
    return bez;
}

void CTCP_morvat_SendeVorgang::SetStreamData(CTCP_morvat_FileStream_Typ fstype, std::unique_ptr<QIODevice> fs,
                                             const QString &fs_datei)
{
    stream_reset();
    file_stream_type = fstype;
    file_stream = std::move(fs);
    file_stream_datei = fs_datei;
}

void CTCP_morvat_SendeVorgang::stream_reset()
{
    file_stream_type = CTCP_morvat_FileStream_Typ::tfstNone;
    file_stream.reset();
    if (!file_stream_datei.isEmpty()) {
        QFile::remove(file_stream_datei);
        file_stream_datei.clear();
    }
}

void CTCP_morvat_SendeVorgang::tcp_process(const QString &msg)
{
    send_state = QStringLiteral("SendV_process");
    if (const auto &hook = m_kern->Hooks().process)
        hook(*this, msg);
    else
        QVTCP_morvat_StandardProcess(*this, msg);
}

void CTCP_morvat_SendeVorgang::slotFreigeben()
{
    m_kern->SetActiveVorgang(this, false);
}

bool CTCP_morvat_SendeVorgang::nimmtSlot()
{
    return m_kern->SetActiveVorgang(this, true) || m_kern->GetActiveVorgang() == this;
}

bool CTCP_morvat_SendeVorgang::slotNehmen(bool trotzEnde, bool sofortAufgeben)
{
    // RELEASE waits for the ending session's writer to finish its message, but not for
    // one that cannot: a message is never written into another.
    QElapsedTimer warten;
    warten.start();
    for (;;) {
        if (beendet())
            return false;
        if (nimmtSlot())
            return true;
        if (sofortAufgeben || (!trotzEnde && QVMain_IsTerminating()))
            return false;
        if (send_type == CTCP_morvat_Send_Typ::tstRelease && warten.elapsed() > m_kern->Zeiten().taskEndeMs) {
            m_releaseOhneSlot = true;
            return false;
        }
        schlafen(m_kern->Zeiten().slotPollMs);
    }
}

bool CTCP_morvat_SendeVorgang::zertifikatPruefen()
{
    const QStringList paare = m_kern->ZertifikatPaare();
    if (paare.isEmpty())
        return true;
    const CTCP_SSL_Info info = m_kern->Transport().SSLInfo();
    const QString serial = QVTCP_ZertifikatNormiert(info.x509_serial);
    const QString fingerprint = QVTCP_ZertifikatNormiert(info.x509_fingerprint);
    if (paare.contains(serial + QLatin1Char('/') + fingerprint))
        return true;
    if (!m_kern->GetTcpConnected(send_type))
        return true;
    QVDebug_Log(QString(), kOrigSende,
                QStringLiteral("Serverzertifikat ungültig! serial='") + info.x509_serial +
                    QStringLiteral("'->'") + serial + QStringLiteral("' fingerpint='") +
                    info.x509_fingerprint + QStringLiteral("'->'") + fingerprint + QLatin1Char('\''));
    slotFreigeben();
    fehler = true;
    fehler_meld = QStringLiteral("Serverzertifikat ungültig!");
    QVMain_BeendeSession(kTitelOnSend, sessionEndeText(fehler_meld), true);
    return false;
}

bool CTCP_morvat_SendeVorgang::Sende()
{
    QVJumpScope jump(QStringLiteral("CTCP_morvat_SendeVorgang.Sende(") + QString::number(send_lfd) +
                     QLatin1Char(')'));
    using T = CTCP_morvat_Send_Typ;
    const auto &z = m_kern->Zeiten();
    bool resent = false;
    bool result = false;
    // Every wait of the transaction, the boxes of the server's functions included, ends with its session.
    TQVEndeScope ende(m_endeSignal);
    send_state = QStringLiteral("SendV");
    if (QVMain_IsTerminating() && send_type != T::tstRelease)
        return false;
    if (sitzungVorbei()) {
        fehler = true;
        fehler_meld = QStringLiteral("Session-Ende");
        return false;
    }
    try {
        for (;;) {
            if (send_type != T::tstRelease && send_type != T::tstPing && !zertifikatPruefen())
                return false;

            // A poll never waits: a busy slot means an exchange is running anyway.
            slotNehmen(send_type == T::tstRelease, send_type == T::tstPing && !resent);
            if (beendet() || m_releaseOhneSlot) {
                fehler = true;
                fehler_meld = QStringLiteral("Session-Ende");
                break;
            }
            if ((QVMain_IsTerminating() && send_type != T::tstRelease) ||
                m_kern->GetActiveVorgang() != this) {
                if (send_type == T::tstPing)
                    result = true;
                break;
            }
            // A poll whose idle count an exchange restarted while it waited is not sent: the next second's is.
            if (send_type == T::tstPing && !resent && poll_aktuell && !poll_aktuell()) {
                result = true;
                break;
            }

            if (QVDebug_Enabled(kTCP))
                QVDebug_Log(kTCP, kOrigSende,
                            DebugBez() + QStringLiteral(" Sende Daten (nochmal?") + boolText(resent) +
                                QStringLiteral(")..."));
            if (!istPing(send_type))
                if (auto t = m_kern->PingTimer())
                    t->ResetTimer();
            const quint64 verbindung = m_kern->Zustand().verbindung_nr;
            result = tcp_send();
            if (result && resent)
                m_kern->PingTimerQueued(true);
            slotFreigeben();

            if (QVMain_IsTerminating() || sitzungVorbei()) {
                fehler = true;
                fehler_meld = QStringLiteral("Session-Ende");
                break;
            }
            if (result || send_type == T::tstClusterSelect || send_type == T::tstConnect ||
                send_type == T::tstReconnect || send_type == T::tstRelease)
                break;

            send_state = QStringLiteral("SendV_Wait4Rec");
            QVDebug_Log(kTCP, kOrigSende, DebugBez() + QStringLiteral(" >> Fehler >> Wait4Reconnect..."));
            m_kern->PingTimerQueued(false);
            schlafen(z.nachFehlerMs);
            // Another transaction's failure may already have brought a reconnect that
            // connected again; that connection is not the one that failed here.
            if (m_kern->GetTcpConnected(T::tstConnect) && m_kern->Zustand().verbindung_nr == verbindung)
                m_kern->Disconnect(fehler_meld);
            if (!m_kern->GetTryReconnect())
                break;
            // The wait ends with its session, its task and the program: a change of an ended
            // session is never sent into the next.
            while (!m_kern->GetTcpConnected(send_type) && !QVMain_IsTerminating() && !beendet())
                schlafen(z.slotPollMs);
            if (beendet()) {
                fehler = true;
                fehler_meld = QStringLiteral("Session-Ende");
                break;
            }
            QVDebug_Log(kTCP, kOrigSende, DebugBez() + QStringLiteral(" >> Connected again >> Send REPEAT"));
            if (!m_kern->GetTcpConnected(send_type))
                break;
            schlafen(z.vorWiederholungMs);
            send_data = repeatPrefix() + send_data;
            resent = true;
        }
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("TCP-Verbunden(Rec)?: ") +
                             boolText(m_kern->Transport().Connected()) + LF +
                             QStringLiteral("TCP-Verbunden?: ") +
                             boolText(m_kern->GetTcpConnected(send_type)) + LF + QVDebug_ExceptionMessage(e);
        QVLogException(kTCP, kOrigSende, EQV_Exception(text, QVDebug_ExceptionClass(e)), false);
        result = false;
    }

    slotFreigeben();
    // A session that ended already is not ended again by its late transactions.
    if (!result && !QVMain_IsTerminating() && !beendet() && !m_releaseOhneSlot &&
        send_type != T::tstClusterSelect && send_type != T::tstReconnect)
        QVMain_BeendeSession(kTitelOnSend, sessionEndeText(fehler_meld), true);
    return result;
}

bool CTCP_morvat_SendeVorgang::tcp_send()
{
    QVJumpScope jump(QStringLiteral("CTCP_morvat_SendeVorgang.tcp_send(") + QString::number(send_lfd) +
                     QLatin1Char(')'));
    using T = CTCP_morvat_Send_Typ;
    const auto &z = m_kern->Zeiten();
    CTCP_Client &transport = m_kern->Transport();
    send_was_stream = false;
    send_state = QStringLiteral("SendV_send");
    bool senden = true;
    for (;;) {
        if (senden) {
            fehler = false;
            fehler_meld.clear();
            const QString body = send_data;
            if (QVDebug_Enabled(kTCP)) {
                QString zeile = DebugBez() + QStringLiteral("C-->S ");
                if (send_type == T::tstConnect || send_type == T::tstPing || send_type == T::tstRelease)
                    zeile += body;
                QVDebug_Log(kTCP, kOrigSend, zeile);
            }
            if (!m_kern->GetTcpConnected(send_type)) {
                fehler = true;
                fehler_meld = QStringLiteral("Keine Verbindung");
                slotFreigeben();
                return false;
            }

            const bool upload = body == uploadBody() || body == repeatPrefix() + uploadBody();
            const T artVorher = send_type;
            qint64 total = body.size();
            if (upload) {
                if (file_stream_type != CTCP_morvat_FileStream_Typ::tfstUpload || !file_stream) {
                    QVFehlerbehandlung(kOrigSend, QString(),
                                       QStringLiteral("FILESTREAM, aber kein oder falscher Stream geöffnet"));
                    return false;
                }
                send_type = T::tstStream;
                file_stream->seek(0);
                total = file_stream->size();
            }

            // A message cut off by a lost connection is never completed on the next one.
            const quint64 verbindung = m_kern->VerbindungNr();
            const auto verbunden = [&] {
                return m_kern->GetTcpConnected(send_type) && m_kern->VerbindungNr() == verbindung;
            };
            qint64 pos = 1;
            int block = kKleinsterBlock;
            int groessterBlock = kGroessterBlock;
            int versuche = 0;
            qint64 t0 = jetzt();
            qint64 seitT0 = 0;
            int intervall = QVMain_GetStatus().text.isEmpty() ? z.fortschrittMs : z.fortschrittStatusMs;
            bool fortschritt = false;
            bool textGezeigt = false;
            const QString totalText = QU_GroesseText(total + 1, true);
            bool gestartet = false;
            // The blocks of a message are collected and written together: a write of
            // its own per block made each one a TLS record, a system call and a TCP
            // segment. What is collected goes out when it holds a full record's worth
            // and with the block that ends the message. A text message is narrowed to
            // its wire bytes, end included, once before the first write; its records are
            // ranges of those bytes. Narrowed a record at a time instead, each record went
            // out later than the server could take it, which then slept and was woken for
            // nearly every record.
            QByteArray draht;
            if (!upload) {
                draht.reserve(body.size() + 1);
                QVTCP_DrahtAnhaengen(draht, body);
                draht.append(QVTCP_EndeByte);
            }
            qsizetype drahtOffen = 0; // first byte of draht not yet written
            QByteArray puffer;        // an upload's messages not yet written
            QByteArray vorrat;        // file bytes read ahead for an upload's next blocks
            qsizetype vorratPos = 0;  // first byte of vorrat not yet sent
            if (upload)
                puffer.reserve(kUploadPuffer + 2 * kSchreibPuffer);
            // Whether an upload's collected messages go out with the block of this length.
            const auto uploadFaellig = [&](qsizetype chunk) {
                return puffer.size() >= kUploadPuffer ||
                       (chunk >= kSchreibPuffer && puffer.size() >= kSchreibPuffer);
            };
            const auto schreiben = [&](qsizetype bis, bool ende, qsizetype chunk) {
                // A server that stops reading fails the write after the answer time-out without progress.
                if (upload) {
                    if (ende) {
                        transport.WriteBytes(puffer, z.antwortTimeoutMs);
                        puffer.resize(0);
                    } else if (uploadFaellig(chunk)) {
                        // Whole records go out; the rest waits for the next blocks.
                        const qsizetype ganz = puffer.size() / kSchreibPuffer * kSchreibPuffer;
                        transport.WriteBytes(QByteArrayView(puffer).first(ganz), z.antwortTimeoutMs);
                        vorziehen(puffer, ganz);
                    }
                } else if (ende || bis - drahtOffen >= kSchreibPuffer) {
                    // The last piece goes out with its end in one record.
                    const qsizetype bisByte = ende ? bis + 1 : bis;
                    transport.WriteBytes(QByteArrayView(draht).sliced(drahtOffen, bisByte - drahtOffen),
                                         z.antwortTimeoutMs);
                    drahtOffen = bisByte;
                }
            };
            try {
                for (bool erster = true;; erster = false) {
                    // An upload's blocks, too, only reach the connection with a write: they
                    // are checked against it then (and before the first one).
                    if (upload && erster && !verbunden())
                        break;
                    qsizetype chunk = 0;  // the length of an upload's message
                    qsizetype stueck = 0; // a text message's block, without its end
                    bool mitEnde = false; // the block ends the message
                    bool letzter = false;
                    qint64 laenge = 0;
                    if (upload) {
                        if (!gestartet) {
                            puffer.append("FILESEND_START").append(QVTCP_EndeByte);
                            gestartet = true;
                        }
                        QByteArrayView bytes;
                        if (pos <= total) {
                            const qint64 n = qMin<qint64>(block, total - pos + 1);
                            if (vorrat.size() - vorratPos < n) {
                                // The file is read in large steps; the blocks are ranges of them.
                                vorziehen(vorrat, vorratPos);
                                vorratPos = 0;
                                const qint64 rest = total - pos + 1;
                                const qint64 fehlt =
                                    qMax<qint64>(n, qMin<qint64>(kUploadVorrat, rest)) - vorrat.size();
                                const qsizetype alt = vorrat.size();
                                vorrat.resize(alt + fehlt);
                                const qint64 gelesen = file_stream->read(vorrat.data() + alt, fehlt);
                                vorrat.resize(alt + qMax<qint64>(gelesen, 0));
                                // A file that shrank while it was sent is not the file: the exchange
                                // fails like a broken connection and its resend reads the file anew.
                                if (gelesen < fehlt)
                                    throw EQV_Exception(
                                        QStringLiteral("Datei wurde während des Hochladens kürzer"));
                            }
                            bytes = QByteArrayView(vorrat).sliced(vorratPos, n);
                            vorratPos += n;
                        }
                        // Straight into what is written next, without a copy of its own.
                        const qsizetype vorher = puffer.size();
                        if (bytes.isEmpty()) {
                            puffer.append("FILESEND_ENDE").append(QVTCP_EndeByte);
                            puffer.append(body.toLatin1()).append(QVTCP_EndeByte);
                            letzter = true;
                        } else {
                            puffer.append("FILESEND_DATEN:");
                            QVBase64_EncodeAnhaengen(puffer, bytes);
                            puffer.append(QVTCP_EndeByte);
                            laenge = bytes.size();
                        }
                        chunk = puffer.size() - vorher;
                    } else {
                        if (pos > total)
                            break;
                        const qint64 rest = total - pos + 1;
                        mitEnde = rest <= block;
                        stueck = mitEnde ? rest : block;
                        laenge = stueck + (mitEnde ? 1 : 0);
                    }
                    const qsizetype bis = qMin<qint64>(pos - 1 + laenge, total);
                    // A block that is only collected puts nothing on the wire: the connection
                    // is asked for before a write and before progress is shown, not for each
                    // of the many small blocks of a long message or an upload.
                    const bool sammelt = upload ? !letzter && !uploadFaellig(chunk)
                                                : !mitEnde && bis - drahtOffen < kSchreibPuffer;
                    if (!sammelt && !verbunden())
                        break;
                    pos += laenge;
                    seitT0 += laenge;
                    // An upload's collected block takes no time to write.
                    const bool gesammelt = upload && sammelt;
                    const qint64 vorWrite = gesammelt ? 0 : jetzt();
                    schreiben(bis, letzter || mitEnde, chunk);
                    if (z.blockProtokoll)
                        z.blockProtokoll(upload ? chunk : laenge);
                    const qint64 jetztMs = jetzt();
                    const qint64 writeMs = gesammelt ? 0 : jetztMs - vorWrite;
                    if (letzter)
                        break;

                    if (!istPing(send_type)) {
                        if (jetztMs - t0 >= intervall)
                            fortschritt = true;
                        if (fortschritt && jetztMs - t0 > 0) {
                            if (sammelt && !verbunden())
                                break;
                            const qint64 rate =
                                qint64(std::nearbyint(double(seitT0) / ((jetztMs - t0) / 1000.0)));
                            if (writeMs < z.schnellerBlockMs) {
                                if (groessterBlock < kGroessterBlock)
                                    ++versuche;
                                block = qMin(block + kBlockSchritt, groessterBlock);
                                if (QVDebug_Enabled(kTCP))
                                    QVDebug_Log(kTCP, kOrigSend,
                                                QStringLiteral("Block-Upgrade: ") + QString::number(block) +
                                                    QStringLiteral(" (max:") +
                                                    QString::number(groessterBlock) +
                                                    QStringLiteral(" - Try: ") + QString::number(versuche) +
                                                    QLatin1Char(')'));
                                t0 = jetztMs;
                                seitT0 = 0;
                                fortschritt = false;
                                if (versuche >= 3) {
                                    groessterBlock = kGroessterBlock;
                                    versuche = 0;
                                }
                            } else {
                                versuche = 0;
                                block = qMax(block - kBlockSchritt, kKleinsterBlock);
                                if (QVDebug_Enabled(kTCP))
                                    QVDebug_Log(kTCP, kOrigSend,
                                                QStringLiteral("Block-Downgrade: ") + QString::number(block) +
                                                    QStringLiteral(" (max:") +
                                                    QString::number(groessterBlock) + QLatin1Char(')'));
                                groessterBlock = block;
                            }
                            QString text;
                            if (QVMain_GetStatus().text.isEmpty())
                                text = QStringLiteral("Sende Daten...") + LF;
                            if (rate > 0)
                                text += QStringLiteral("Restzeit: ") +
                                        QU_DauerText(int(std::nearbyint(double(total - pos) / double(rate))),
                                                     false) +
                                        QStringLiteral(" (@ ") + QU_GroesseText(rate, true) +
                                        QStringLiteral("/s)") + LF;
                            text += QU_GroesseText(pos - 1, true) + QLatin1Char('/') + totalText;
                            QVMain_SetStatusZusatz(text);
                            textGezeigt = true;
                            intervall = z.fortschrittFolgeMs;
                        }
                    }
                    if (!upload && pos > total)
                        break;
                }
            } catch (const std::exception &e) {
                fehler = true;
                fehler_meld = DebugBez() + QVDebug_ExceptionMessage(e);
                QVLogException(kTCP,
                               QStringLiteral("CTCP_morvat_Client.tcp_send(") + QString::number(send_lfd) +
                                   QLatin1Char(')'),
                               EQV_Exception(fehler_meld, QVDebug_ExceptionClass(e)), false);
                if (upload)
                    send_type = artVorher;
                return false;
            }
            if (upload) {
                send_type = artVorher;
                send_was_stream = true;
            }
            if (textGezeigt && !QVMain_IsTerminating())
                QVMain_SetStatusZusatz(QStringLiteral("*"));
        }

        if (QVMain_IsTerminating())
            return true;
        read_Paket_Size = 0;
        if (!tcp_read())
            return false;

        // The exchange cannot go on: it failed when its session ended meanwhile (the server
        // still waits for what would have followed), and it is over otherwise.
        const auto nichtWeiter = [this] {
            slotFreigeben();
            if (!beendet())
                return true;
            fehler = true;
            fehler_meld = QStringLiteral("Session-Ende");
            return false;
        };
        if (Funktion_Antwort == QVTCP_ReadAgain) {
            Funktion_Antwort.clear();
            if (!slotNehmen(send_type == T::tstRelease, send_type == T::tstPing))
                return nichtWeiter();
            senden = false;
            continue;
        }
        if (!Funktion_Antwort.isEmpty()) {
            send_data =
                QStringLiteral("FUNK") + QVTCP_Feld + Funktion + QVTCP_Feld + Funktion_Antwort + QVTCP_Feld;
            send_type = istPing(send_type) ? T::tstPingAntwort : T::tstFunkAntwort;
            send_state = QStringLiteral("SendV_sendAntwort");
            Funktion_Antwort.clear();
            if (!slotNehmen(false, false) || QVMain_IsTerminating())
                return nichtWeiter();
            senden = true;
            continue;
        }
        slotFreigeben();
        return true;
    }
}

bool CTCP_morvat_SendeVorgang::leseNachricht(QString &msg)
{
    using T = CTCP_morvat_Send_Typ;
    const auto &z = m_kern->Zeiten();
    CTCP_Client &transport = m_kern->Transport();
    const auto &download = m_kern->Hooks().download;
    fehler = false;
    fehler_meld.clear();
    send_state = QStringLiteral("SendV_read");

    RTCP_morvat_LeseStand stand;
    qint64 jetztMs = jetzt();
    bool fortschrittSofort = false;
    if (read_Paket_Size != 0) {
        stand.groesseText = QLatin1Char('/') + QU_GroesseText(read_Paket_Size, true);
        fortschrittSofort = true;
    }
    qint64 fortschrittZeit = jetztMs;
    const bool statusGezeigt = !QVMain_GetStatus().text.isEmpty();
    int intervall = statusGezeigt ? z.fortschrittStatusMs : z.fortschrittMs;
    const int antwortTimeout = send_type == T::tstReconnect ? z.antwortTimeoutReconnectMs
                               : send_was_stream            ? z.antwortTimeoutStreamMs
                                                            : z.antwortTimeoutMs;
    // The answer time-out counts silence: every byte that arrives restarts it.
    stand.neustart = jetztMs;

    // Silence is not the only bound: a message that never ends must not grow without one.
    const qint64 maxZeichen = qint64(qMax(1, transport.Deployment().maxMessageMB)) * 1024 * 1024;
    // The message is collected as the bytes that arrive and widened to text once, when it is whole.
    QByteArray roh = m_kern->LeseVorratNehmen();
    const auto zurueck = qScopeGuard([&] { m_kern->LeseVorratZurueck(std::move(roh)); });
    qint64 seitFortschritt = 0;
    bool textGezeigt = false;
    bool gelesen = false;
    for (;;) {
        jetztMs = jetzt();
        const qint64 still = jetztMs - stand.neustart;
        const qint64 restSek = antwortTimeout / 1000 - still / 1000;
        if (QVMain_IsTerminating() || beendet()) {
            fehler = true;
            fehler_meld = QStringLiteral("Session-Ende");
            break;
        }
        if (still > antwortTimeout) {
            QVDebug_Log(QString(), kOrigRead, DebugBez() + QStringLiteral("**R READ_TIMEOUT"));
            fehler = true;
            fehler_meld = QStringLiteral("Zeitüberschreitung beim Empfangen der Daten");
            break;
        }

        if (fortschrittSofort || jetztMs - fortschrittZeit >= intervall) {
            const double alter = (jetztMs - fortschrittZeit) / 1000.0;
            const qint64 rate =
                fortschrittSofort || alter <= 0 ? 0 : qint64(std::nearbyint(seitFortschritt / alter));
            fortschrittSofort = false;
            intervall = z.fortschrittFolgeMs;
            QString text;
            if (stand.empfangen > 1024 && rate > 0)
                text = QStringLiteral("Empfange Daten @ ") + QU_GroesseText(rate, true) +
                       QStringLiteral("/s") + LF + QU_GroesseText(stand.empfangen, true) + stand.groesseText;
            else if (send_was_stream || QVMain_GetStatus().text.isEmpty() ||
                     (seitFortschritt == 0 && still / 1000 >= z.warteTextNachMs / 1000))
                text = QVSprache_Text(QStringLiteral("WAIT_FOR_SERVER"));
            if (seitFortschritt == 0 && still / 1000 > z.timeoutTextNachMs / 1000)
                text += LF + QStringLiteral("Timeout in ") + QString::number(restSek) +
                        QStringLiteral(" Sekunden");
            QVMain_SetStatusZusatz(text);
            textGezeigt = true;
            fortschrittZeit = jetztMs;
            seitFortschritt = 0;
        }

        const qsizetype vorher = roh.size();
        bool komplett = false;
        try {
            // Never more than one byte past the limit: that byte shows the message is too long.
            const qsizetype hoechstens = qMin<qint64>(kLeseMax, maxZeichen + 1 - vorher);
            if (stand.blockLesen) {
                try {
                    komplett = transport.ReadBisAnhaengen(z.downloadBlockTimeoutMs / 1000.0f, roh,
                                                          QVTCP_EndeByte, hoechstens);
                } catch (const std::exception &) {
                    QVDebug_Log(QString(), kOrigRead,
                                DebugBez() + QStringLiteral("**R BLOCKLESEN BEENDEN @ ") +
                                    QString::number(stand.empfangen) + stand.groesseText);
                    stand.blockLesen = false;
                    continue;
                }
            } else {
                // In short steps, so that the end of the session frees the send slot soon.
                komplett = transport.ReadBisAnhaengen(qMin(intervall, kLeseSchrittMs) / 1000.0f, roh,
                                                      QVTCP_EndeByte, hoechstens);
            }
            if (roh.size() - (komplett ? 1 : 0) > maxZeichen) {
                // The rest of the message would be read as the next one: the connection ends here.
                transport.ClientTrennen();
                throw EQVTCP_Exception(QStringLiteral("Die Nachricht des Servers ist größer als ") +
                                       QString::number(maxZeichen / (1024 * 1024)) + QStringLiteral(" MB"));
            }
        } catch (const EQVTCP_Exception_ReadTimeout &) {
            continue;
        } catch (const std::exception &e) {
            fehler = true;
            if (send_type == T::tstConnect)
                fehler_meld = QStringLiteral("Unerwarteter Fehler bei Verbindungsanfrage.") + LF;
            else
                fehler_meld = QStringLiteral("Unerwarteter Fehler beim Empfangen der Daten.") + LF;
            fehler_meld += QStringLiteral("Fehler: ") + QVDebug_ExceptionMessage(e) + QStringLiteral("(C:") +
                           QVDebug_ExceptionClass(e) + QLatin1Char(')');
            if (send_type == T::tstConnect)
                fehler_meld +=
                    LF + LF + QStringLiteral("Verbindungsaufbau-Protokoll:") + LF + transport.ConnProt();
            QVLogException(kTCP, kOrigRead, e, false);
            break;
        }
        stand.neustart = jetzt();
        stand.empfangen += roh.size() - vorher;
        seitFortschritt += roh.size() - vorher;
        if (!komplett)
            continue;
        const QByteArrayView nachricht = QByteArrayView(roh).chopped(1);
        if (nachricht.isEmpty()) {
            roh.resize(0);
            continue;
        }
        // The buffer keeps its room for the next message (a download's blocks come one after another).
        const auto leeren = qScopeGuard([&] { roh.resize(0); });
        if (download && download(*this, nachricht, stand)) {
            if (fehler)
                break;
            continue;
        }
        msg = QVTCP_DrahtText(nachricht);
        gelesen = true;
        break;
    }

    read_Paket_Size = 0;
    if (textGezeigt && !QVMain_IsTerminating())
        QVMain_SetStatusZusatz(QStringLiteral("*"));
    if (!gelesen && !fehler) {
        fehler = true;
        fehler_meld = QStringLiteral("Keine Daten erhalten...");
    }
    return !fehler;
}

bool CTCP_morvat_SendeVorgang::tcp_read()
{
    QVJumpScope jump(QStringLiteral("CTCP_morvat_SendeVorgang.tcp_read(") + QString::number(send_lfd) +
                     QLatin1Char(')'));
    using T = CTCP_morvat_Send_Typ;
    const QString paket = QStringLiteral("TCP_PAKET") + QVTCP_Feld;
    for (;;) {
        QString msg;
        if (!leseNachricht(msg))
            return false;

        if (send_type == T::tstReconnect) {
            if (const auto &hook = m_kern->Hooks().reconnectAntwort) {
                reconnect_weiterlesen = false;
                if (const std::optional<bool> r = hook(*this, msg))
                    return *r;
                if (reconnect_weiterlesen) {
                    reconnect_weiterlesen = false;
                    continue;
                }
            }
            const QString funk = QStringLiteral("FUNK") + QVTCP_Feld;
            if (!msg.startsWith(funk + QStringLiteral("RELEASE") + QVTCP_Feld) &&
                !msg.startsWith(funk + QStringLiteral("MELDUNG_RELEASE") + QVTCP_Feld) &&
                !msg.startsWith(funk + QStringLiteral("RELEASE_KILL") + QVTCP_Feld))
                return false;
        }

        if (msg == QLatin1String("*")) {
            if (QVDebug_Enabled(kTCP))
                QVDebug_Log(kTCP, kOrigRead, DebugBez() + QStringLiteral("C<--S * (Alive-Ping vom Server)"));
            continue;
        }
        if (msg.startsWith(paket)) {
            QString groesse = msg.mid(paket.size());
            groesse.chop(1);
            if (QVDebug_Enabled(kTCP))
                QVDebug_Log(kTCP, kOrigRead,
                            DebugBez() + QStringLiteral("C<--S @ TCP_Paket (") + groesse + QLatin1Char(')'));
            bool ok = false;
            const qint64 n = groesse.trimmed().toLongLong(&ok);
            read_Paket_Size = ok ? n : 0;
            continue;
        }

        if (QVDebug_Enabled(kTCP))
            QVDebug_Log(kTCP, kOrigRead, DebugBez() + QStringLiteral("C<--S ") + QVTCP_morvat_LogText(msg));
        // The idle count restarts with the acknowledgement before the slot lets a poll through,
        // so that the poll never goes out with the count of before the exchange.
        if (!istPing(send_type) && istQuittung(msg))
            if (const auto t = m_kern->PingTimer())
                t->ResetTimer();
        slotFreigeben();
        if (quittung_gelesen && istQuittung(msg))
            quittung_gelesen();
        if (!QVMain_IsTerminating()) {
            if (file_stream_type == CTCP_morvat_FileStream_Typ::tfstUpload)
                stream_reset();
            tcp_process(msg);
        }
        return true;
    }
}

// ---------------------------------------------------------------- protocol client

std::shared_ptr<CTCP_morvat_Kern> CTCP_morvat_Kern::Erzeugen(RQVTCP_morvat_Konfig konfig)
{
    auto kern = std::make_shared<CTCP_morvat_Kern>(Schluessel{}, std::move(konfig));
    // The poll timer holds the state it polls for only weakly: it is made once that state is shared.
    if (kern->m_hooks.pingTimer)
        kern->FPingTimer = std::shared_ptr<ITCP_morvat_PingTimer>(kern->m_hooks.pingTimer(*kern));
    return kern;
}

CTCP_morvat_Kern::CTCP_morvat_Kern(Schluessel, RQVTCP_morvat_Konfig konfig)
    : m_zeiten(std::move(konfig.zeiten)),
      m_hooks(konfig.hooks ? std::move(*konfig.hooks) : QVTCP_morvat_RegistrierteHooks())
{
    QVJUMP("CTCP_morvat_Client.Create");
    Client =
        std::make_unique<CTCP_Client>(QStringLiteral("morvat"), konfig.ports, std::move(konfig.transport));
    Client->ConnectSSL = true;
    m_paare = Client->Deployment().pinned;
    QU_SetDecompressLimit(qint64(Client->Deployment().maxPayloadMB) * 1024 * 1024);
    // The list as it is now; its text is worked out by the first cluster request.
    if (m_hooks.deviceInfo)
        Client->ConnectClusterInfos = m_hooks.deviceInfo->TextSchnappschuss();
}

CTCP_morvat_Kern::~CTCP_morvat_Kern() = default;

void CTCP_morvat_Kern::Beenden()
{
    QVJUMP("CTCP_morvat_Client.Destroy");
    // The session ends first and the connection goes down, so that every transaction,
    // the poll and the reconnect (its box included) end at once; then they are waited for.
    m_ende.store(true);
    generationBeenden();
    std::shared_ptr<ITCP_morvat_PingTimer> timer;
    {
        std::lock_guard lk(m_lock);
        timer.swap(FPingTimer);
    }
    verbindungAbbauen();
    timer.reset();
    taskBeenden(FStartTask, m_zeiten.taskEndeMs);
    taskBeenden(FReconnectTask, m_zeiten.taskEndeMs);
    taskBeenden(FReleaseTask, m_zeiten.taskEndeMs);
    // One that outlasts the wait keeps this state (and the transport in it) alive and
    // finds its session ended; it never reaches the client that is going now.
    if (!vorgaengeAbwarten(m_zeiten.taskEndeMs))
        QVDebug_Log(kTCP, QStringLiteral("CTCP_morvat_Client.Destroy"),
                    QStringLiteral("Transaktionen laufen noch: ") + QString::number(VorgaengeImFlug()));
}

CTCP_morvat_Client::CTCP_morvat_Client(RQVTCP_morvat_Konfig konfig)
    : m_kern(CTCP_morvat_Kern::Erzeugen(std::move(konfig)))
{
}

CTCP_morvat_Client::~CTCP_morvat_Client()
{
    m_kern->Beenden();
    if (QVTCP_Ctrl() == this)
        QVTCP_SetCtrl(nullptr);
}

qint64 CTCP_morvat_Kern::JetztMs() const
{
    if (m_zeiten.uhrMs)
        return m_zeiten.uhrMs();
    // The writer reads the clock twice for every block of 1024 characters: the coarse
    // clock costs a fifth of the fine one, and a few milliseconds of resolution are plenty
    // for limits of a tenth of a second and more. Only this clock's readings are compared.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::shared_ptr<ITCP_morvat_PingTimer> CTCP_morvat_Kern::PingTimer()
{
    std::lock_guard lk(m_lock);
    return FPingTimer;
}

void CTCP_morvat_Kern::PingTimerQueued(bool starten)
{
    // An ended client has given its timer away already.
    QVTask_QueueToMain(kOrigPingTimer, [selbst = weak_from_this(), starten] {
        const auto s = selbst.lock();
        if (!s)
            return;
        if (auto t = s->PingTimer())
            starten ? t->Start() : t->Stop();
    });
}

void CTCP_morvat_Kern::taskBeenden(IQVTaskPtr &feld, int timeout_ms)
{
    IQVTaskPtr task;
    {
        std::lock_guard lk(m_lock);
        task = feld;
    }
    if (!task)
        return;
    const IQVTaskPtr alt = task;
    QVTask_Warten(task, timeout_ms);
    if (!task) {
        std::lock_guard lk(m_lock);
        if (feld == alt)
            feld.reset();
    }
}

void CTCP_morvat_Kern::Start()
{
    QVJUMP("CTCP_morvat_Client.Start");
    QVMain_SetVertProg(QStringLiteral("TCP_Start"));
    Start_VarsInit();
}

void CTCP_morvat_Kern::Start_VarsInit()
{
    std::lock_guard lk(m_lock);
    CVar.connected = false;
    CVar.reconnect = false;
    CVar.reconnected = false;
    // Reconnecting off goes with no identifier: the next session starts with none of the last one's.
    CVar.reconnect_secure.clear();
    CVar.IsTCPFunkProcessing = false;
    CVar.reconnect_timeout = 0;
    FStartTask = QVTask_NeuerTask(
        QStringLiteral("CTCP_morvat_Client.Start|Init"),
        [selbst = weak_from_this(), generation = m_generation.load()] {
            if (const auto s = selbst.lock())
                s->Start_TCPInit(generation);
        },
        nullptr, false, 0, true);
}

QString CTCP_morvat_Kern::TCPClientConnect(std::optional<quint64> generation)
{
    QVJUMP("CTCP_morvat_Client.TCPClientConnect");
    // The start sequence and a reconnect loop both dial: the server selection is the
    // transport's own state, so they take turns, and one whose session ended meanwhile
    // does not dial at all (it would take the connection of the next).
    std::unique_lock verbinden(m_verbindenLock, std::defer_lock);
    // The loop dialling now may hand its status to the main thread: waiting there serves it.
    if (QVTask_IsMainThread()) {
        while (!verbinden.try_lock()) {
            QVTask_ServeMain();
            schlafen(1);
        }
    } else {
        verbinden.lock();
    }
    if (generation && !GenerationLebt(*generation))
        return QStringLiteral("Session-Ende");
    Client->ConnProtokollReset();
    const QString r = Client->ClientVerbinden(true, m_zeiten.connectTimeout);
    if (r == QLatin1String("OK")) {
        {
            std::lock_guard lk(m_lock);
            CVar.connected = true;
            ++CVar.verbindung_nr;
        }
        DevInfo_Aktualisieren();
    }
    return r;
}

void CTCP_morvat_Kern::Start_TCPInit(quint64 generation)
{
    QVJUMP("CTCP_morvat_Client.Start_TCPInit");
    const QString r = TCPClientConnect(generation);
    // A destroyed client, or a session reset meanwhile, starts no session and ends none.
    if (QVMain_IsTerminating() || !GenerationLebt(generation))
        return;
    if (r != QLatin1String("OK")) {
        const bool mitProxy = Client->Proxy().IstKonfiguriert();
        QString fehlerText = r;
        // The hints name what the failure points at: the network or the name server.
        const TQVTCP_FehlerArt art = Client->LetzteFehlerArt();
        if (art == TQVTCP_FehlerArt::tfa_netz || art == TQVTCP_FehlerArt::tfa_dns)
            fehlerText += LF + LF +
                          QStringLiteral(">> Keine Internetverbindung o. DNS-Server falsch konfiguriert.") +
                          LF + QStringLiteral(">> Ziel-Port nicht erreichbar!");
        const RQVTCP_Deployment &dep = Client->Deployment();
        const QString ziel = dep.defaultHost + QStringLiteral(" oder ") + dep.fixedAddress;
        const QString text = QVSprache_Text(
            mitProxy ? QStringLiteral("CONNECT_ERR_PRX") : QStringLiteral("CONNECT_ERR"),
            QStringList{ziel, QStringLiteral("20110-20130"), fehlerText, Client->Proxy().GetProxyInfo()});
        QVMain_BeendeSession(QVSprache_Text(QStringLiteral("COMM_ERR"), QStringLiteral("Connect-1")), text,
                             true);
        return;
    }
    {
        std::lock_guard lk(m_lock);
        CVar.connected = true;
    }
    QVMain_SetStatus(QVSprache_Text(QStringLiteral("INITIALIZING"), QStringLiteral("SESSION")));
    const bool ok = CTCP_morvat_SendeVorgang::Direkt(
        *this, QStringLiteral("INIT") + QVTCP_Feld + QVTCP_AppName + QVTCP_Feld,
        CTCP_morvat_Send_Typ::tstConnect);
    if (QVMain_IsTerminating())
        return;
    if (ok) {
        QVTask_SyncToMain(QStringLiteral("PingTimer_Start"), [this] {
            if (auto t = PingTimer())
                t->Start();
        });
    } else {
        QVMain_BeendeSession(QVSprache_Text(QStringLiteral("COMM_ERR"), QStringLiteral("Connect-2")),
                             QStringLiteral("Sitzung konnte nicht initialisiert werden!"), true);
    }
}

std::pair<QString, TQVEndeSignalPtr> CTCP_morvat_Kern::generationBeenden()
{
    std::pair<QString, TQVEndeSignalPtr> r;
    {
        // One step: a reconnect loop that still sees reconnecting on still runs in its own generation.
        std::lock_guard lk(m_lock);
        r.first = CVar.reconnect_secure;
        CVar.reconnect = false;
        CVar.reconnected = false;
        CVar.reconnect_secure.clear();
        // A reconnect of the ending session ends with it; its flag is no flag of the next.
        CVar.IsReconnecting = false;
        m_reconnectMarke = 0;
        ++m_generation;
        r.second = m_endeSignal;
        r.second->Setzen();
        m_endeSignal = std::make_shared<TQVEndeSignal>();
    }
    QVDebug_Log(QString(), QStringLiteral("CTCP_morvat_Client.tcp_Set_Settings"),
                QStringLiteral("Reconnect: False"));
    return r;
}

TQVEndeSignalPtr CTCP_morvat_Kern::EndeSignal(quint64 generation)
{
    std::lock_guard lk(m_lock);
    if (!m_ende.load() && m_generation.load() == generation)
        return m_endeSignal;
    auto beendet = std::make_shared<TQVEndeSignal>();
    beendet->Setzen();
    return beendet;
}

quint64 CTCP_morvat_Kern::VerbindungNr()
{
    std::lock_guard lk(m_lock);
    return CVar.verbindung_nr;
}

IQVTaskPtr CTCP_morvat_Kern::releaseStarten(const QString &id, const TQVEndeSignalPtr &alt,
                                              std::function<void()> danach)
{
    if (id.isEmpty() || !GetTcpConnected(CTCP_morvat_Send_Typ::tstRelease))
        return nullptr;
    SetIsTCPFunkProcessing(false);
    const quint64 generation = Generation();
    // On a task: the main thread never waits for the server. RELEASE runs under the ended
    // session's end, so that a box it reads (the server's answer, or one meant for a cut-off
    // change) is answered "!RELEASE!" at once instead of waiting for a user.
    IQVTaskPtr task = QVTask_NeuerTask(
        QStringLiteral("CTCP_morvat_Client.Reset|Release"),
        [selbst = weak_from_this(), generation, alt, danach = std::move(danach)] {
            const auto s = selbst.lock();
            if (!s)
                return;
            {
                CTCP_morvat_SendeVorgang v(*s, QStringLiteral("RELEASE"), CTCP_morvat_Send_Typ::tstRelease,
                                           generation);
                v.SetEndeSignal(alt);
                v.Sende();
            }
            const IQVTaskPtr self = TQVTask::CurrentTask();
            for (int ms = 0; ms < s->m_zeiten.nachReleaseMs && !(self && self->GetEndFlag()); ms += 10)
                schlafen(10);
            if (danach)
                danach();
        },
        nullptr, false, 0);
    std::lock_guard lk(m_lock);
    FReleaseTask = task;
    return task;
}

void CTCP_morvat_Kern::resetAbschliessen()
{
    // The end itself starts no reconnect, whatever the release exchange brought.
    {
        std::lock_guard lk(m_lock);
        CVar.reconnect = false;
        CVar.reconnected = false;
        CVar.reconnect_secure.clear();
    }
    Disconnect();
    // The tasks see the end flag (a box they wait in answers "!RELEASE!") and the connection is
    // down, so they end soon; the transport is reset only once they let go of it.
    taskBeenden(FStartTask, m_zeiten.taskEndeMs);
    taskBeenden(FReconnectTask, m_zeiten.taskEndeMs);
    taskBeenden(FReleaseTask, m_zeiten.taskEndeMs);
    Client->ClientReset();
}

void CTCP_morvat_Kern::Reset(std::function<void()> fertig)
{
    QVJUMP("CTCP_morvat_Client.Reset");
    // The ending session's transactions and waits stop; the release belongs to the next generation.
    const auto [id, alt] = generationBeenden();
    if (auto t = PingTimer())
        t->Stop();
    auto abschluss = [selbst = weak_from_this(), fertig = std::move(fertig)] {
        const auto s = selbst.lock();
        if (!s || s->Beendet())
            return;
        s->resetAbschliessen();
        if (fertig)
            fertig();
    };
    const IQVTaskPtr release = releaseStarten(id, alt, [abschluss] {
        QVTask_QueueToMain(QStringLiteral("CTCP_morvat_Client.Reset|Fertig"), abschluss);
    });
    // Without RELEASE the end is posted all the same: the caller always continues in a later step.
    if (!release) {
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, abschluss, Qt::QueuedConnection);
        else
            abschluss();
    }
}

void CTCP_morvat_Kern::Reset()
{
    QVJUMP("CTCP_morvat_Client.Reset");
    const auto [id, alt] = generationBeenden();
    if (auto t = PingTimer())
        t->Stop();
    IQVTaskPtr release = releaseStarten(id, alt, nullptr);
    if (release) {
        // Bounded: the slot, the answer and the pause after it; serving hand-overs meanwhile.
        const int grenze = m_zeiten.taskEndeMs + m_zeiten.antwortTimeoutMs + m_zeiten.nachReleaseMs + 1000;
        QElapsedTimer t;
        t.start();
        while (QVTask_IsRunning(release) && t.elapsed() < grenze) {
            QVTask_ServeMain();
            schlafen(5);
        }
    }
    resetAbschliessen();
}

void CTCP_morvat_Kern::verbindungAbbauen()
{
    Client->ClientTrennen();
    std::lock_guard lk(m_lock);
    CVar.connected = false;
    CVar.reconnected = false;
}

void CTCP_morvat_Kern::VorgangAnmelden()
{
    std::lock_guard g(m_vorgaengeLock);
    ++m_vorgaenge;
}

void CTCP_morvat_Kern::VorgangAbmelden()
{
    std::lock_guard g(m_vorgaengeLock);
    --m_vorgaenge;
    m_vorgaengeCv.notify_all();
}

QByteArray CTCP_morvat_Kern::LeseVorratNehmen()
{
    std::lock_guard lk(m_lock);
    return std::exchange(m_leseVorrat, QByteArray());
}

void CTCP_morvat_Kern::LeseVorratZurueck(QByteArray &&vorrat)
{
    // The room of a rare huge message is not kept: it would hold that memory for good.
    constexpr qsizetype kHoechstens = 16 << 20;
    if (vorrat.capacity() > kHoechstens)
        return;
    vorrat.resize(0);
    std::lock_guard lk(m_lock);
    if (vorrat.capacity() > m_leseVorrat.capacity())
        m_leseVorrat = std::move(vorrat);
}

int CTCP_morvat_Kern::VorgaengeImFlug()
{
    std::lock_guard g(m_vorgaengeLock);
    return m_vorgaenge;
}

bool CTCP_morvat_Kern::vorgaengeAbwarten(int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    std::unique_lock g(m_vorgaengeLock);
    while (m_vorgaenge > 0) {
        if (t.elapsed() > timeout_ms)
            return false;
        // A transaction may be handing something to the main thread.
        if (QVTask_IsMainThread()) {
            g.unlock();
            QVTask_ServeMain();
            g.lock();
        }
        m_vorgaengeCv.wait_for(g, std::chrono::milliseconds(10));
    }
    return true;
}

void CTCP_morvat_Kern::Disconnect(const QString &letzterFehler)
{
    QVJUMP("CTCP_morvat_Client.Disconnect");
    QVDebug_Log(kTCP, QStringLiteral("CTCP_morvat_Client.Disconnect"), QStringLiteral("!!!-> Disconnect"));
    verbindungAbbauen();
    DevInfo_Aktualisieren();
    if (GetTryReconnect()) {
        TCPClientTryReconnect();
        return;
    }
    QVDebug_Log(kTCP, QStringLiteral("CTCP_Ctrl.TCPClientOnDisconnected"),
                QStringLiteral(" !! keine erneute Verbindung"));
    // The end of a destroyed client is no end of the session the program shows.
    if (QVMain_IsTerminating() || Beendet())
        return;
    QString text = QVSprache_Text(QStringLiteral("LOGOUT_DISC"));
    if (!letzterFehler.isEmpty())
        text += LF + QStringLiteral("Letzter Kommunikationsfehler:") + LF + letzterFehler;
    QVMain_BeendeSession(QVSprache_Text(QStringLiteral("DISCONNECTED")) + QStringLiteral(" (OnDisc)"), text,
                         true);
}

void CTCP_morvat_Kern::TCPClientTryReconnect()
{
    if (m_hooks.tryReconnect)
        m_hooks.tryReconnect(*this);
}

void CTCP_morvat_Kern::DevInfo_Aktualisieren()
{
    const auto di = m_hooks.deviceInfo;
    if (!di || !Client)
        return;
    const CTCP_SSL_Info i = Client->SSLInfo();
    di->UpdatePair(QStringLiteral("TCP_CONNECT_Protocol"), Client->ConnProt());
    const std::pair<const char *, QString> zeilen[] = {
        {"SSL_Active", i.active},
        {"SSL_Protocol", i.protocol},
        {"SSL_Cipher", i.cipher},
        {"SSL_SessionID", i.session_id},
        {"SSL_X509_Serial", i.x509_serial},
        {"SSL_X509_Subject", i.x509_subject},
        {"SSL_X509_Issuer", i.x509_issuer},
        {"SSL_X509_GueltigAb", i.x509_gueltig_ab},
        {"SSL_X509_GueltigBis", i.x509_gueltig_bis},
        {"SSL_X509_KeyType", i.x509_keytype},
        {"SSL_X509_Fingerprint", i.x509_fingerprint},
        {"SSL_X509_PublicKeyHash", i.x509_publickeyhash},
    };
    for (const auto &[name, wert] : zeilen)
        di->UpdatePair(QString::fromLatin1(name), wert);
    di->UpdatePair(QStringLiteral("Proxy_Protocol"), Client->Proxy().FProtokollText);
    di->DbgDeviceInfos(QStringLiteral("TCP-Infos Update"));
}

int CTCP_morvat_Kern::GetNewCommID()
{
    std::lock_guard lk(m_lock);
    CVar.comm_lfd += 1;
    if (CVar.comm_lfd > 999999)
        CVar.comm_lfd = 1;
    return CVar.comm_lfd;
}

bool CTCP_morvat_Kern::GetTcpConnected(CTCP_morvat_Send_Typ check_type)
{
    using T = CTCP_morvat_Send_Typ;
    if (check_type != T::tstRelease && QVMain_IsTerminating())
        return false;
    std::lock_guard lk(m_lock);
    bool c = CVar.connected;
    if (check_type != T::tstConnect && check_type != T::tstReconnect && check_type != T::tstRelease &&
        CVar.reconnect)
        c = CVar.connected && CVar.reconnected;
    return c;
}

bool CTCP_morvat_Kern::GetTryReconnect()
{
    std::lock_guard lk(m_lock);
    return CVar.reconnect;
}

bool CTCP_morvat_Kern::GetIsReconnecting()
{
    std::lock_guard lk(m_lock);
    return CVar.IsReconnecting;
}

void CTCP_morvat_Kern::SetIsReconnecting(bool value)
{
    std::lock_guard lk(m_lock);
    CVar.IsReconnecting = value;
    m_reconnectMarke = value ? ++m_letzteMarke : 0;
}

quint64 CTCP_morvat_Kern::ReconnectAnmelden(quint64 generation)
{
    std::lock_guard lk(m_lock);
    if (m_ende.load() || m_generation.load() != generation || !CVar.reconnect || CVar.IsReconnecting)
        return 0;
    CVar.IsReconnecting = true;
    m_reconnectMarke = ++m_letzteMarke;
    return m_reconnectMarke;
}

void CTCP_morvat_Kern::ReconnectAbmelden(quint64 marke)
{
    std::lock_guard lk(m_lock);
    if (marke == 0 || m_reconnectMarke != marke)
        return;
    CVar.IsReconnecting = false;
    m_reconnectMarke = 0;
}

bool CTCP_morvat_Kern::GetIsTCPFunkProcessing()
{
    if (QVMain_IsTerminating())
        return false;
    std::lock_guard lk(m_lock);
    return CVar.IsTCPFunkProcessing;
}

void CTCP_morvat_Kern::SetIsTCPFunkProcessing(bool value)
{
    std::lock_guard lk(m_lock);
    CVar.IsTCPFunkProcessing = value;
}

QString CTCP_morvat_Kern::GetReconnectSecID()
{
    std::lock_guard lk(m_lock);
    return CVar.reconnect_secure;
}

void CTCP_morvat_Kern::SetReconnect(const QString &SecID)
{
    SetReconnect(SecID, Generation());
}

bool CTCP_morvat_Kern::SetReconnect(const QString &SecID, quint64 generation)
{
    {
        // Under the lock that the session's end takes to clear it: an answer read after
        // the end never brings the ended session's reconnecting back.
        std::lock_guard lk(m_lock);
        if (m_ende.load() || m_generation.load() != generation)
            return false;
        CVar.reconnect = !SecID.isEmpty();
        CVar.reconnected = CVar.reconnect;
        CVar.reconnect_secure = SecID;
    }
    QVDebug_Log(QString(), QStringLiteral("CTCP_morvat_Client.tcp_Set_Settings"),
                QStringLiteral("Reconnect: ") + boolText(!SecID.isEmpty()));
    return true;
}

CTCP_morvat_SendeVorgang *CTCP_morvat_Kern::GetActiveVorgang()
{
    std::lock_guard lk(m_lock);
    return CurrentActiveVorgang;
}

bool CTCP_morvat_Kern::SetActiveVorgang(CTCP_morvat_SendeVorgang *vorgang, bool kz_setzen)
{
    std::lock_guard lk(m_lock);
    if (kz_setzen) {
        if (CurrentActiveVorgang)
            return false;
        CurrentActiveVorgang = vorgang;
        return true;
    }
    if (CurrentActiveVorgang != vorgang)
        return false;
    CurrentActiveVorgang = nullptr;
    return true;
}

bool CTCP_morvat_Kern::KommuniziertGerade()
{
    std::lock_guard lk(m_lock);
    return CurrentActiveVorgang != nullptr;
}

bool CTCP_morvat_Kern::GetTimeout(int &timeout)
{
    const auto t = PingTimer();
    return t && t->GetTimeLeft(timeout);
}

CTCP_ControlVar CTCP_morvat_Kern::Zustand()
{
    std::lock_guard lk(m_lock);
    return CVar;
}

QStringList CTCP_morvat_Kern::ZertifikatPaare() const
{
    std::lock_guard lk(m_lock);
    return m_paare;
}

void CTCP_morvat_Kern::SetZertifikatPaare(const QStringList &paare)
{
    std::lock_guard lk(m_lock);
    m_paare.clear();
    for (const QString &p : paare)
        m_paare << QVTCP_ZertifikatNormiert(p);
}

void CTCP_morvat_Kern::SetReconnectTask(IQVTaskPtr task)
{
    std::lock_guard lk(m_lock);
    FReconnectTask = std::move(task);
}

IQVTaskPtr CTCP_morvat_Kern::ReconnectTask()
{
    std::lock_guard lk(m_lock);
    return FReconnectTask;
}
