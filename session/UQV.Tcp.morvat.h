#pragma once

#include "UQV.Tcp.Client.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Characters of the wire format: every message ends with #1, every field is
// followed by #2, every parameter of a server call by #3.
inline const QChar QVTCP_Ende(1);
inline constexpr char QVTCP_EndeByte = 1; // the end of a message on the wire
inline const QChar QVTCP_Feld(2);
inline constexpr char QVTCP_FeldByte = 2;
inline const QChar QVTCP_SubFeld(3);
inline const QChar QVTCP_Zeilenumbruch = QV_LF_SERVER;
inline const QChar QVTCP_Euro = QV_EURO_SERVER;
inline const QChar QVTCP_ListenZeilenende = QV_LIST_LB;
// The answer of STATUS: never sent, it makes the writer read on.
inline const QString QVTCP_ReadAgain = QChar(1) + QStringLiteral("*READ_TCP_AGAIN*") + QChar(1);

enum class CTCP_morvat_Send_Typ {
    tstClusterSelect,
    tstConnect,
    tstReconnect,
    tstOCDaten,
    tstFunkAntwort,
    tstRelease,
    tstPing,
    tstPingAntwort,
    tstStream
};
QString QVTCP_SendTypText(CTCP_morvat_Send_Typ t);

enum class CTCP_morvat_FileStream_Typ { tfstNone, tfstUpload, tfstDownload };

// Every wait and time-out of the protocol, with the product's values; tests shorten them.
struct RQVTCP_morvat_Zeiten {
    int slotPollMs = 100;               // between tries to take the send slot, and in the reconnect wait
    int fortschrittStatusMs = 10000;    // progress interval and per-read wait while a status text is shown
    int fortschrittMs = 3000;           // the same without a status text
    int fortschrittFolgeMs = 1000;      // once the first progress text was shown
    int schnellerBlockMs = 100;         // a block written faster than this lets the block size grow
    int antwortTimeoutMs = 30000;       // silence allowed while an answer is awaited
    int antwortTimeoutStreamMs = 90000; // after an upload
    int antwortTimeoutReconnectMs = 180000;
    int downloadBlockTimeoutMs = 3000;
    int warteTextNachMs = 6000;    // silence after which the reader says it waits for the server
    int timeoutTextNachMs = 10000; // silence after which the reader counts down
    int vorWiederholungMs = 500;   // between the restored connection and the repeated message
    int nachFehlerMs = 100;        // before a failed transaction disconnects
    int nachReleaseMs = 1000;
    float connectTimeout = 3.0f; // seconds
    int taskEndeMs =
        5000; // wait for the start and reconnect tasks, and the transactions, when a session ends
    // Monotonic clock in milliseconds; empty: the steady clock. Tests step it.
    std::function<qint64()> uhrMs;
    // The writer's block log: called with the characters of every block as it is
    // sent. Blocks share TLS records and segments, so this is where they are seen.
    std::function<void(qint64 zeichen)> blockProtokoll;
};

class CTCP_morvat_Client;
class CTCP_morvat_Kern;
class CTCP_morvat_SendeVorgang;

// The poll timer as the client drives it (its loop lives with the timer itself).
class ITCP_morvat_PingTimer {
public:
    virtual ~ITCP_morvat_PingTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void ResetTimer() = 0;
    virtual bool GetTimeLeft(int &timeout) = 0;
};

// The device information as far as the session writes and reads it.
class ITCP_morvat_DeviceInfo {
public:
    virtual ~ITCP_morvat_DeviceInfo() = default;
    // name=value line of the device-info list; an empty value removes the line.
    virtual void UpdatePair(const QString &name, const QString &wert) = 0;
    virtual QString Text() const = 0;
    // The text as the list is now, which may be worked out only when first called
    // (any thread); by default the text itself.
    virtual std::function<QString()> TextSchnappschuss() const
    {
        return [text = Text()] { return text; };
    }
    virtual void DbgDeviceInfos(const QString &titel) = 0;
};

// Questions to the user from session code running on a task (blocks until answered).
class ITCP_morvat_Boxen {
public:
    virtual ~ITCP_morvat_Boxen() = default;
    // options as the box takes them ("OK", "RETRYCANCEL", "SYSTEM,RETRYCANCEL"); the chosen button's word.
    virtual QString Meldung(const QString &titel, const QString &text, const QString &optionen,
                            int default_button) = 0;
};

// What the reader knows about the message it is reading; file streaming changes it.
struct RTCP_morvat_LeseStand {
    qint64 empfangen = 0;    // characters counted as received in this read
    QString groesseText;     // "/" + announced size, or empty
    bool blockLesen = false; // a download is running: read in blocks
    qint64 neustart = 0;     // clock value (ms) from which the answer time-out counts
};

// Hand-over points to the modules that act on what was read.
struct RQVTCP_morvat_Hooks {
    // A server message that is neither an alive ping nor a packet size; empty: QVTCP_morvat_StandardProcess.
    std::function<void(CTCP_morvat_SendeVorgang &v, const QString &msg)> process;
    // A complete message while a download may run, as its wire bytes without the end: answers
    // whether it was a download message (consumed; a corrupt one sets fehler). Empty: there are
    // no downloads.
    std::function<bool(CTCP_morvat_SendeVorgang &v, QByteArrayView msg, RTCP_morvat_LeseStand &stand)>
        download;
    // An answer to a reconnect request: the transaction's result when it is a reconnect answer, empty
    // when it is not. Empty hook: no answer is one.
    std::function<std::optional<bool>(CTCP_morvat_SendeVorgang &v, const QString &msg)> reconnectAntwort;
    // Starts the reconnect when reconnecting is enabled; empty: no reconnect possible.
    std::function<void(CTCP_morvat_Kern &c)> tryReconnect;
    std::function<std::unique_ptr<ITCP_morvat_PingTimer>(CTCP_morvat_Kern &c)> pingTimer;
    std::shared_ptr<ITCP_morvat_DeviceInfo> deviceInfo;
    std::shared_ptr<ITCP_morvat_Boxen> boxen;
};
// The modules that fill a hook register it once at start-up; a client takes
// the registered hooks when it is created.
void QVTCP_morvat_HooksRegistrieren(const std::function<void(RQVTCP_morvat_Hooks &)> &aendern);
RQVTCP_morvat_Hooks QVTCP_morvat_RegistrierteHooks();

// What the dispatcher does until the real one is registered: acknowledgements end the
// transaction, every function is unknown, any other command is reported.
void QVTCP_morvat_StandardProcess(CTCP_morvat_SendeVorgang &v, const QString &msg);

// A server message as it may be logged: cut after 300 characters, and for SET_SETTINGS
// without the value of a session or reconnect identifier, a system setting or a compressed payload.
QString QVTCP_morvat_LogText(const QString &msg);
// The keys of SET_SETTINGS whose values are the session's secrets; the log masking
// and the exception log decide with this one test.
bool QVTCP_morvat_IstGeheimerKey(const QString &key);
// The message with the secret values of SET_SETTINGS cut off after the key, uncut otherwise.
QString QVTCP_morvat_Maskiert(const QString &msg);

struct RQVTCP_morvat_Konfig {
    QList<int> ports; // empty: the port table of the client kind
    RQVTCP_Konfig transport;
    RQVTCP_morvat_Zeiten zeiten;
    std::optional<RQVTCP_morvat_Hooks> hooks; // empty: the registered hooks
};

// One exchange with the server: one client message, the server's calls and their
// answers, up to the acknowledgement.
class CTCP_morvat_SendeVorgang {
public:
    // Raises EQV_Exception "Keine Daten für Übertragung angegeben!" for empty data. The
    // transaction belongs to the session generation given, by default the current one.
    CTCP_morvat_SendeVorgang(CTCP_morvat_Kern &kern, const QString &daten, CTCP_morvat_Send_Typ stype,
                             std::optional<quint64> generation = std::nullopt);
    CTCP_morvat_SendeVorgang(CTCP_morvat_Client &client, const QString &daten, CTCP_morvat_Send_Typ stype,
                             std::optional<quint64> generation = std::nullopt);
    ~CTCP_morvat_SendeVorgang();
    CTCP_morvat_SendeVorgang(const CTCP_morvat_SendeVorgang &) = delete;
    CTCP_morvat_SendeVorgang &operator=(const CTCP_morvat_SendeVorgang &) = delete;

    // Creates the transaction, sends it at once and frees it.
    static bool Direkt(CTCP_morvat_Kern &kern, const QString &daten, CTCP_morvat_Send_Typ stype,
                       std::optional<quint64> generation = std::nullopt);
    static bool Direkt(CTCP_morvat_Client &client, const QString &daten, CTCP_morvat_Send_Typ stype,
                       std::optional<quint64> generation = std::nullopt);

    bool Sende();
    void SetStreamData(CTCP_morvat_FileStream_Typ fstype, std::unique_ptr<QIODevice> fs,
                       const QString &fs_datei);
    QString DebugBez() const;
    void stream_reset();
    bool tcp_send();
    bool tcp_read();
    void tcp_process(const QString &msg);

    // The state of its client, which the transaction co-owns: it is all the transaction
    // touches, so that one that outlived the client's bounded wait finds it ended, not freed.
    CTCP_morvat_Kern &Kern() const { return *m_kern; }
    // The session generation the transaction belongs to.
    quint64 Generation() const { return m_generation; }
    // The end that the waits of the transaction (the boxes of the server's functions among
    // them) look at: that of its generation. RELEASE runs under that of the ended one, so
    // that a box it reads is answered "!RELEASE!" at once.
    void SetEndeSignal(TQVEndeSignalPtr signal) { m_endeSignal = std::move(signal); }

    // Used by one thread at a time: the one running the transaction.
    CTCP_morvat_Send_Typ send_type;
    bool send_was_stream = false;
    int send_lfd = 0;
    QString send_data;
    QString send_state;
    bool fehler = false;
    QString fehler_meld;
    QString Funktion;
    QString Funktion_Antwort;
    qint64 read_Paket_Size = 0;
    // Set by the reconnect answer handling when the reader is to read the next message
    // (a status text of the server); the reader loops instead of calling itself.
    bool reconnect_weiterlesen = false;
    CTCP_morvat_FileStream_Typ file_stream_type = CTCP_morvat_FileStream_Typ::tfstNone;
    std::unique_ptr<QIODevice> file_stream;
    QString file_stream_datei;
    // For a poll: answers whether its idle count still holds once it has the send slot
    // (an exchange that ended meanwhile restarted the count); empty: it always does.
    std::function<bool()> poll_aktuell;
    // Called when the acknowledgement that ends the exchange was read and the send slot is free
    // again, before it is processed; empty: nothing.
    std::function<void()> quittung_gelesen;
    // The transaction does not wait out the pause after its acknowledgement on its own
    // thread: the acknowledgement's end runs after the pause apart from it, with its
    // session, and the transaction returns at once (a transaction with a stream winds
    // down itself all the same).
    bool nachlauf_abgeben = false;

private:
    bool sitzungVorbei() const;
    // The transaction is to stop: its session ended, its task was ended, or the program ends.
    bool beendet() const;
    bool zertifikatPruefen();
    bool slotNehmen(bool trotzEnde, bool sofortAufgeben);
    void slotFreigeben();
    bool leseNachricht(QString &msg);
    bool nimmtSlot();
    qint64 jetzt() const;

    const std::shared_ptr<CTCP_morvat_Kern> m_kern;
    const quint64 m_generation;
    TQVEndeSignalPtr m_endeSignal;
    // The send slot did not come free in time for RELEASE: nothing went out, and
    // the session that is ending anyway is not ended again.
    bool m_releaseOhneSlot = false;
};

struct CTCP_ControlVar {
    bool connected = false;
    bool reconnect = false;
    bool IsReconnecting = false;
    QString reconnect_secure;
    int reconnect_timeout = 0;
    bool reconnected = false;
    bool IsTCPFunkProcessing = false;
    int comm_lfd = 0;
    quint64 verbindung_nr = 0; // counts the connections made, so a late failure knows its own
};

// The session with the server: the transport, the start sequence, the session reset
// and the state shared by every transaction. The shared state is pure data and
// guarded by a mutex, so that every thread reads and changes it one at a time.
// The client's transactions and tasks co-own it: one that is still running when
// the client is gone (its bounded wait gave up) finds the session ended and stops,
// never touching freed memory.
class CTCP_morvat_Kern : public std::enable_shared_from_this<CTCP_morvat_Kern> {
    struct Schluessel {}; // only Erzeugen makes one
public:
    static std::shared_ptr<CTCP_morvat_Kern> Erzeugen(RQVTCP_morvat_Konfig konfig);
    CTCP_morvat_Kern(Schluessel, RQVTCP_morvat_Konfig konfig);
    ~CTCP_morvat_Kern();
    CTCP_morvat_Kern(const CTCP_morvat_Kern &) = delete;
    CTCP_morvat_Kern &operator=(const CTCP_morvat_Kern &) = delete;

    // The end of the client: the session ends, the connection goes down and the
    // tasks and transactions are waited for, bounded. What still runs afterwards
    // sees an ended session.
    void Beenden();
    bool Beendet() const { return m_ende.load(); }

    void Start();
    void Reset(std::function<void()> fertig);
    void Reset();
    void Disconnect(const QString &letzterFehler = {});
    void DevInfo_Aktualisieren();
    // With a generation: only while that session lives. Connect loops take turns: one
    // at a time owns the transport's server selection.
    QString TCPClientConnect(std::optional<quint64> generation = std::nullopt);

    int GetNewCommID();
    bool GetTcpConnected(CTCP_morvat_Send_Typ check_type);
    bool GetTryReconnect();
    bool GetIsReconnecting();
    void SetIsReconnecting(bool value);
    bool GetIsTCPFunkProcessing();
    void SetIsTCPFunkProcessing(bool value);
    QString GetReconnectSecID();
    void SetReconnect(const QString &SecID);
    // The same from a server's answer: it acts only while the answer's session generation
    // lives, and answers whether it did.
    bool SetReconnect(const QString &SecID, quint64 generation);
    // Marks the reconnect of the session generation as running when reconnecting is enabled
    // in that session and none runs; the check and the mark are one step, so that failures
    // together start one loop. The mark (never 0) clears only the flag it set.
    quint64 ReconnectAnmelden(quint64 generation);
    void ReconnectAbmelden(quint64 marke);
    CTCP_morvat_SendeVorgang *GetActiveVorgang();
    bool SetActiveVorgang(CTCP_morvat_SendeVorgang *vorgang, bool kz_setzen);
    bool KommuniziertGerade();
    bool GetTimeout(int &timeout);
    CTCP_ControlVar Zustand();

    QStringList ZertifikatPaare() const;
    void SetZertifikatPaare(const QStringList &paare);

    CTCP_Client &Transport() { return *Client; }
    std::shared_ptr<ITCP_morvat_PingTimer> PingTimer();
    void PingTimerQueued(bool starten);
    const RQVTCP_morvat_Hooks &Hooks() const { return m_hooks; }
    const RQVTCP_morvat_Zeiten &Zeiten() const { return m_zeiten; }
    qint64 JetztMs() const;

    void SetReconnectTask(IQVTaskPtr task);
    IQVTaskPtr ReconnectTask();

    quint64 Generation() const { return m_generation.load(); }
    TQVEndeSignalPtr EndeSignal(quint64 generation);
    quint64 VerbindungNr();
    bool GenerationLebt(quint64 generation) const
    {
        return !m_ende.load() && m_generation.load() == generation;
    }
    void VorgangAnmelden();
    void VorgangAbmelden();
    int VorgaengeImFlug();

    // The room the reader collects a message's bytes in, kept between messages so that a
    // long one does not grow its buffer anew each time. Taken by the reader and handed back.
    QByteArray LeseVorratNehmen();
    void LeseVorratZurueck(QByteArray &&vorrat);

private:
    void verbindungAbbauen();
    bool vorgaengeAbwarten(int timeout_ms);
    std::pair<QString, TQVEndeSignalPtr> generationBeenden();
    IQVTaskPtr releaseStarten(const QString &id, const TQVEndeSignalPtr &alt, std::function<void()> danach);
    void resetAbschliessen();
    void Start_VarsInit();
    void Start_TCPInit(quint64 generation);
    void TCPClientTryReconnect();
    void taskBeenden(IQVTaskPtr &feld, int timeout_ms);

    RQVTCP_morvat_Zeiten m_zeiten;
    RQVTCP_morvat_Hooks m_hooks;
    mutable std::mutex m_lock; // guards CVar, the send slot, the pinned pairs and the tasks
    CTCP_ControlVar CVar;
    IQVTaskPtr FStartTask;
    IQVTaskPtr FReconnectTask;
    IQVTaskPtr FReleaseTask;
    quint64 m_reconnectMarke = 0; // of the running reconnect, 0 for none; m_lock
    quint64 m_letzteMarke = 0;    // m_lock
    std::mutex m_verbindenLock;   // held by the connect loop that owns the transport
    CTCP_morvat_SendeVorgang *CurrentActiveVorgang = nullptr;
    QStringList m_paare;
    std::unique_ptr<CTCP_Client> Client;
    std::shared_ptr<ITCP_morvat_PingTimer> FPingTimer;
    std::atomic<quint64> m_generation{1};
    TQVEndeSignalPtr m_endeSignal = std::make_shared<TQVEndeSignal>(); // of the current generation; m_lock
    std::atomic<bool> m_ende{false};
    QByteArray m_leseVorrat; // m_lock
    std::mutex m_vorgaengeLock;
    std::condition_variable m_vorgaengeCv;
    int m_vorgaenge = 0;
};

// The protocol client as the program holds it. Its state lives in a CTCP_morvat_Kern
// that its transactions and tasks co-own; destroying the client ends that state's
// session and waits (bounded) for them.
class CTCP_morvat_Client {
public:
    explicit CTCP_morvat_Client(RQVTCP_morvat_Konfig konfig = {});
    ~CTCP_morvat_Client();
    CTCP_morvat_Client(const CTCP_morvat_Client &) = delete;
    CTCP_morvat_Client &operator=(const CTCP_morvat_Client &) = delete;

    CTCP_morvat_Kern &Kern() const { return *m_kern; }

    void Start() { m_kern->Start(); }
    // Ends the session: RELEASE (on a task), disconnect, the session's tasks ended, the
    // cluster state forgotten. Returns at once; fertig runs on the main thread when it
    // is done (not when the client was destroyed meanwhile).
    void Reset(std::function<void()> fertig) { m_kern->Reset(std::move(fertig)); }
    // The same, waited for: bounded, serving hand-overs meanwhile.
    void Reset() { m_kern->Reset(); }
    // letzterFehler: the communication error that brought the disconnect; the
    // session-end notice names it.
    void Disconnect(const QString &letzterFehler = {}) { m_kern->Disconnect(letzterFehler); }
    void DevInfo_Aktualisieren() { m_kern->DevInfo_Aktualisieren(); }
    QString TCPClientConnect() { return m_kern->TCPClientConnect(); }

    int GetNewCommID() { return m_kern->GetNewCommID(); }
    bool GetTcpConnected(CTCP_morvat_Send_Typ check_type) { return m_kern->GetTcpConnected(check_type); }
    bool GetTryReconnect() { return m_kern->GetTryReconnect(); }
    bool GetIsReconnecting() { return m_kern->GetIsReconnecting(); }
    void SetIsReconnecting(bool value) { m_kern->SetIsReconnecting(value); }
    bool GetIsTCPFunkProcessing() { return m_kern->GetIsTCPFunkProcessing(); }
    void SetIsTCPFunkProcessing(bool value) { m_kern->SetIsTCPFunkProcessing(value); }
    QString GetReconnectSecID() { return m_kern->GetReconnectSecID(); }
    void SetReconnect(const QString &SecID) { m_kern->SetReconnect(SecID); }
    CTCP_morvat_SendeVorgang *GetActiveVorgang() { return m_kern->GetActiveVorgang(); }
    bool SetActiveVorgang(CTCP_morvat_SendeVorgang *vorgang, bool kz_setzen)
    {
        return m_kern->SetActiveVorgang(vorgang, kz_setzen);
    }
    bool KommuniziertGerade() { return m_kern->KommuniziertGerade(); }
    bool GetTimeout(int &timeout) { return m_kern->GetTimeout(timeout); }
    CTCP_ControlVar Zustand() { return m_kern->Zustand(); }

    // The certificate pairs "serial/fingerprint" (lower-case hex, no ":") a connection must match;
    // by default those of the transport's deployment. None: the check is off.
    QStringList ZertifikatPaare() const { return m_kern->ZertifikatPaare(); }
    void SetZertifikatPaare(const QStringList &paare) { m_kern->SetZertifikatPaare(paare); }

    CTCP_Client &Transport() { return m_kern->Transport(); }
    std::shared_ptr<ITCP_morvat_PingTimer> PingTimer() { return m_kern->PingTimer(); }
    // Starts or stops the poll timer on the main thread, later; nothing when the client is gone by then.
    void PingTimerQueued(bool starten) { m_kern->PingTimerQueued(starten); }
    const RQVTCP_morvat_Hooks &Hooks() const { return m_kern->Hooks(); }
    const RQVTCP_morvat_Zeiten &Zeiten() const { return m_kern->Zeiten(); }
    qint64 JetztMs() const { return m_kern->JetztMs(); }

    // The reconnect task, started by the reconnect and ended by Reset and the destructor.
    void SetReconnectTask(IQVTaskPtr task) { m_kern->SetReconnectTask(std::move(task)); }
    IQVTaskPtr ReconnectTask() { return m_kern->ReconnectTask(); }

    // Every session has a generation; Reset and the destructor end it. A transaction of an
    // ended generation ends with an error and is never sent into a later session.
    quint64 Generation() const { return m_kern->Generation(); }
    // The end signal of a generation: set once it has ended.
    TQVEndeSignalPtr EndeSignal(quint64 generation) { return m_kern->EndeSignal(generation); }
    // Counts the connections made: a message cut off by a lost one is not completed on the next.
    quint64 VerbindungNr() { return m_kern->VerbindungNr(); }
    bool GenerationLebt(quint64 generation) const { return m_kern->GenerationLebt(generation); }
    // Transactions alive on this client, from their creation to their end; the destructor waits for them.
    int VorgaengeImFlug() { return m_kern->VorgaengeImFlug(); }

private:
    std::shared_ptr<CTCP_morvat_Kern> m_kern;
};

// The one protocol client of the process, set by the start sequence.
CTCP_morvat_Client *QVTCP_Ctrl();
void QVTCP_SetCtrl(CTCP_morvat_Client *client);
