#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

enum class TQVTaskStatus { Created, WaitingToRun, Running, Completed, Canceled, Exception };

using TQVProc = std::function<void()>;
using TQVErrProc = std::function<void(const QString &)>;

// A task on the program's own thread pool with an origin text, an end flag and a
// start delay that can be re-armed (debouncing).
class IQVTask {
public:
    virtual ~IQVTask() = default;

    // What the platform task offers.
    virtual bool Wait(int timeout_ms = -1) = 0;
    virtual void Cancel() = 0;
    virtual void Start() = 0;
    virtual TQVTaskStatus Status() const = 0;
    virtual int Id() const = 0;

    virtual void SetEndFlag(bool val) = 0;
    virtual bool GetEndFlag() const = 0;
    virtual void SetWartezeit(int millisek) = 0;
    virtual int GetWartezeit() const = 0;
    virtual void SetWarteNochmal(bool val) = 0;
    virtual bool GetWarteNochmal() const = 0;
    virtual bool GetWartetNoch() const = 0;
    virtual bool GetIstFertig() const = 0;
    virtual bool GetIstGestartet() const = 0;
    virtual QString GetOrigin() const = 0;
    virtual void SetOrigin(const QString &origin) = 0;

    // Sets the wait-again flag unless the task has already committed to finish;
    // the decision and the re-arm are one step, so every True is followed by one
    // more run of the procedure.
    virtual bool Rearm() = 0;
};

using IQVTaskPtr = std::shared_ptr<IQVTask>;

class TQVTask final : public IQVTask, public std::enable_shared_from_this<TQVTask> {
public:
    static std::shared_ptr<TQVTask> Create(int wartezeit, TQVProc action);
    static IQVTaskPtr Run(int wartezeit, TQVProc action);
    static IQVTaskPtr CurrentTask();

    bool Wait(int timeout_ms = -1) override;
    void Cancel() override;
    void Start() override;
    TQVTaskStatus Status() const override { return m_status.load(); }
    int Id() const override { return m_id; }

    void SetEndFlag(bool val) override;
    // Program end asks every task to stop.
    bool GetEndFlag() const override;
    void SetWartezeit(int millisek) override { m_waitTime.store(millisek); }
    int GetWartezeit() const override { return m_waitTime.load(); }
    void SetWarteNochmal(bool val) override;
    bool GetWarteNochmal() const override;
    bool GetWartetNoch() const override { return m_ichWarteNoch; }
    bool GetIstFertig() const override;
    bool GetIstGestartet() const override;
    QString GetOrigin() const override;
    void SetOrigin(const QString &origin) override;
    bool Rearm() override;

    // A task that others wait for (session start, reconnect) runs on a thread of its own
    // pool, so that it never queues behind the work that waits for it.
    void SetEigenerThread(bool val) { m_eigenerThread = val; }

    // Used by the task body: clears the wait-again flag, or, when it is clear,
    // commits the task to finish (no re-arm is accepted after that).
    bool TakeWarteNochmalOrFinish();
    // Commits to finish when the end flag is set.
    bool FinishIfEnded();

private:
    TQVTask(int wartezeit, TQVProc action);
    void execute();

    mutable std::mutex m_mutex; // guards m_origin, m_warteNochmal, m_committed
    QString m_origin = QStringLiteral("*New_Created*");
    std::atomic<bool> m_beenden{false};
    const bool m_ichWarteNoch = true;
    bool m_warteNochmal = true;
    bool m_committed = false;
    std::atomic<int> m_waitTime;
    std::atomic<TQVTaskStatus> m_status{TQVTaskStatus::Created};
    TQVProc m_action;
    int m_id;
    bool m_eigenerThread = false;
    std::mutex m_doneMutex;
    std::condition_variable m_doneCv;
};

// Called on the main thread once the application object exists: from the moment
// that object is destroyed, a hand-over returns without running instead of
// waiting for a main loop that will never serve it.
void QVTask_Startup();

// The dedicated pool with a high thread limit: tasks here block for long times
// (poll loop, box waits, send-slot polling), so the global pool would starve.
QThreadPool *QVTask_Pool();
// The pool of the tasks that others wait for, and of the session's poll loop, which
// must not take a place of the work it polls beside; nothing else runs there.
QThreadPool *QVTask_EigenerPool();

quintptr QVTask_GetThreadID();
QString QVTask_ThreadIDToHex(quintptr id);
bool QVTask_IsMainThread();
quintptr QVTask_MainThreadID();

// eigener_thread: the task is one that others wait for and runs on the pool of its own.
IQVTaskPtr QVTask_NeuerTask(const QString &origin, TQVProc proc, TQVErrProc proc_on_err,
                            bool ignore_error, int delay_ms, bool eigener_thread = false);
void QVTask_SyncToMain(const QString &origin, TQVProc proc, TQVErrProc proc_on_err = nullptr,
                       bool ignore_error = false);
void QVTask_QueueToMain(const QString &origin, TQVProc proc, TQVErrProc proc_on_err = nullptr,
                        bool ignore_error = false);
// As QVTask_QueueToMain, but posted also from the main thread: the procedure runs
// there once the current event has returned, never inside its caller.
void QVTask_PostToMain(const QString &origin, TQVProc proc, TQVErrProc proc_on_err = nullptr,
                       bool ignore_error = false);
void QVTask_RunDelayed(const QString &origin, TQVProc proc, int delay_ms);
void QVTask_Warten(IQVTaskPtr &task, int timeout_ms);
bool QVTask_IsRunning(const IQVTaskPtr &task);
bool QVTask_WarteErneut(const IQVTaskPtr &task);
QString QVTask_OriginText(const IQVTask *task);

// On the main thread: runs the synchronous hand-overs that workers are blocked on
// and answers whether any ran. Every main-thread wait loop calls it, or a worker
// blocked in QVTask_SyncToMain would deadlock it. Nothing else runs here: queued
// work, timers and input wait for the event loop.
bool QVTask_ServeMain();

// Program end: sets the end flag of every task, aborts what blocks them (sockets,
// answer waits, pending hand-overs), and waits for both pools up to timeout_ms.
// Answers whether every task ended in time. After it nothing new runs.
bool QVTask_Shutdown(int timeout_ms = 5000);
bool QVTask_ProgrammEnde();

// Something a blocked task waits on (a socket) registers how to abort it; program
// end calls every registered abort. The id unregisters it; unregistering waits for
// an abort that runs at that moment.
int QVTask_AbbruchAnmelden(std::function<void()> abbrechen);
void QVTask_AbbruchAbmelden(int id);

// An end that the waits of a worker look at besides its task's end flag: a session
// ends all the work of its generation with one, whatever task that work runs on.
class TQVEndeSignal {
public:
    void Setzen();
    bool Gesetzt() const { return m_gesetzt.load(); }

private:
    std::atomic<bool> m_gesetzt{false};
};
using TQVEndeSignalPtr = std::shared_ptr<TQVEndeSignal>;

// Puts an end signal into effect on the calling thread for its lifetime (nested
// scopes add up): every wait of the thread then ends also when it is set.
class TQVEndeScope {
public:
    explicit TQVEndeScope(TQVEndeSignalPtr signal);
    ~TQVEndeScope();
    TQVEndeScope(const TQVEndeScope &) = delete;
    TQVEndeScope &operator=(const TQVEndeScope &) = delete;

private:
    TQVEndeSignalPtr m_signal;
};

// Whether the calling thread's work is to stop: its task's end flag, program end, or
// an end signal in effect on the thread.
bool QVTask_EndeAngefragt();
// Waits up to ms on the calling thread until its work is to stop (as
// QVTask_EndeAngefragt), without waking in between: every end flag, end signal and
// program end wakes it at once. Answers whether the work is to stop.
bool QVTask_WarteAufEnde(int ms);

// The user's answer to a question a worker asked (a box, a chooser): the main thread
// gives it as a posted result, the worker waits for it. The wait ends with
// "!RELEASE!" when it is cancelled, when the work it belongs to ends (the task's end
// flag, an end signal in effect: Destroy, Reset) or at program end. The main thread
// never waits here.
class TQVAntwort {
public:
    static const QString Release;

    // The first answer counts; later ones are dropped.
    void Geben(const QString &antwort);
    // Ends the wait with "!RELEASE!", as the end of its work does.
    void Abbrechen();
    bool Beantwortet() const;
    // timeout_ms 0: without limit; after a time-out the answer is "TIMEOUT".
    QString Warten(int timeout_ms = 0);
    // How the asking front end closes its question (on the main thread) when the wait
    // ends without the user: set once the question is shown. Runs at once when the
    // wait has ended so already, else is posted to the main thread when it ends.
    void SetSchliessen(TQVProc schliessen);

private:
    void beendetOhneBenutzer();

    mutable std::mutex m_m;
    std::condition_variable m_cv;
    bool m_hat = false;
    bool m_ohneBenutzer = false; // ended by cancellation, end or time-out
    QString m_antwort;
    TQVProc m_schliessen;
};

// The clock of tasks that wait in steps (the poll timer, a location request):
// seconds since program start and the pause of one step. Tests replace it so
// that a minute of waiting runs in milliseconds.
class IQVPingUhr {
public:
    virtual ~IQVPingUhr() = default;
    virtual double Jetzt() = 0;
    virtual void Schlafe(int ms) = 0;
    // Waits ms or until the calling thread's work is to stop; answers whether it is
    // to stop. A clock of steps waits in its own steps of at most 100 ms, so that a
    // test's steps stay the steps of the real timing.
    virtual bool WarteOderEnde(int ms);
};
std::shared_ptr<IQVPingUhr> QVPing_StandardUhr();
