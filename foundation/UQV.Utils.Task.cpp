#include "UQV.Utils.Task.h"

#include "QVException.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Tsan.h"
#include "UQV.Utils.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

const quintptr g_mainThreadId = quintptr(QThread::currentThreadId()); // static init runs on the main thread

std::atomic<int> g_nextTaskId{1};
thread_local TQVTask *t_currentTask = nullptr;

std::atomic<bool> g_programmEnde{false};

// A thread that waits for the end of its work, known while it waits, so that an
// end wakes only the threads whose work it ends. The waiters look at their flags
// under the lock, so an end set before the notification is never missed.
struct EndeWarter {
    const TQVTask *task = nullptr;
    const std::vector<TQVEndeSignalPtr> *signale = nullptr; // the waiter's, unchanged while it waits
    std::condition_variable cv;
};
// The state that tasks share lives on the heap and is never freed: when a library ends
// the program with exit() while tasks still run, the static data goes before them.
std::mutex &g_endeWeckLock = *new std::mutex;
std::vector<EndeWarter *> &g_endeWarter = *new std::vector<EndeWarter *>; // guarded by g_endeWeckLock

template <class Betrifft> void endeWecken(Betrifft betrifft)
{
    std::lock_guard g(g_endeWeckLock);
    for (EndeWarter *w : g_endeWarter)
        if (betrifft(*w))
            w->cv.notify_all();
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The error handling that every handed-over procedure runs in.
void runGuarded(const QString &marker, const QString &origin, const TQVProc &proc, const TQVErrProc &proc_on_err,
                bool ignore_error)
{
    auto handle = [&](const std::exception &e) {
        bool ignore = ignore_error;
        if (!ignore && QVMain_IsTerminating())
            ignore = true;
        try {
            if (proc_on_err)
                proc_on_err(QVDebug_ExceptionText(e));
            QVLogException(QString(), marker + origin, e, !ignore);
        } catch (...) {
            // The error path itself must never throw across the hand-over.
        }
    };
    try {
        proc();
    } catch (const std::exception &e) {
        handle(e);
    } catch (...) {
        handle(EQV_Exception(QStringLiteral("Unbekannte Ausnahme"), QStringLiteral("Unknown")));
    }
}

char g_poolEnde; // the address that the end of every pool body is published on

class TaskRunnable final : public QRunnable {
public:
    explicit TaskRunnable(std::function<void()> fn) : m_fn(std::move(fn))
    {
        setAutoDelete(true);
        QV_HB_RELEASE(this);
    }
    void run() override
    {
        QV_HB_ACQUIRE(this);
        {
            // What the body holds (sockets, TLS state) goes before the thread counts as done.
            const std::function<void()> fn = std::move(m_fn);
            fn();
        }
        // Program end's drain waits on the pool's own lock, which the sanitizer does not
        // see: the end of every body is published here and taken up after the drain.
        QV_HB_RELEASE(&g_poolEnde);
    }

private:
    std::function<void()> m_fn;
};

// One posted call to the main thread. A synchronous one has a worker blocked on
// its own completion; any number may be pending, and one may run while another's
// body waits. The calls sit in one locked queue; the event the main loop gets for
// each carries no data, so the sanitizer sees the queue's lock as the hand-over.
struct HandOver {
    enum State { Pending, Running, Done, Dropped };
    QString origin;
    TQVProc proc;
    TQVErrProc proc_on_err;
    bool ignore_error = false;
    bool sync = false;
    State state = Pending; // guarded by g_handOverLock
    std::condition_variable cv;
};

std::mutex &g_handOverLock = *new std::mutex;
std::deque<std::shared_ptr<HandOver>> &g_pending = *new std::deque<std::shared_ptr<HandOver>>; // in posting order
// Set once the application object is gone or the program ends: a hand-over asked
// for after that returns without running instead of waiting for a main loop that
// never comes.
bool g_mainGone = false;

const QEvent::Type kHandOverEvent = QEvent::Type(QEvent::User + 714);

// Lives on the main thread; each event runs the oldest posted call, unless a
// serving wait took it first.
class Dispatcher final : public QObject {
public:
    bool event(QEvent *e) override;
};
Dispatcher *g_dispatcher = nullptr; // guarded by g_handOverLock
// Held shared while an event is posted to the dispatcher, so that it is not
// deleted meanwhile; only its end takes it alone. The queue's lock is not held
// then: the main thread, woken by the post, would find it taken and sleep again.
std::shared_mutex &g_dispatcherLeben = *new std::shared_mutex;

// Drops every pending hand-over; their workers return without the procedure.
void dropPendingLocked()
{
    for (const auto &h : g_pending) {
        h->state = HandOver::Dropped;
        h->cv.notify_all();
    }
    g_pending.clear();
}

void onAppGone()
{
    std::unique_lock leben(g_dispatcherLeben);
    std::lock_guard g(g_handOverLock);
    g_mainGone = true;
    g_dispatcher = nullptr; // deleted with the application's objects
    dropPendingLocked();
}

// Queues the call and wakes the main loop; false when no main loop will serve it.
bool post(const std::shared_ptr<HandOver> &h)
{
    std::shared_lock leben(g_dispatcherLeben);
    Dispatcher *ziel = nullptr;
    QEvent *ev = nullptr;
    {
        std::lock_guard g(g_handOverLock);
        if (g_mainGone || !g_dispatcher || !QCoreApplication::instance())
            return false;
        g_pending.push_back(h);
        ziel = g_dispatcher;
        // The wake-up event is made here and read on the main thread, also by
        // application-wide event filters before the dispatcher takes it.
        ev = new QEvent(kHandOverEvent);
        QV_HB_RELEASE(ev);
    }
    QCoreApplication::postEvent(ziel, ev);
    return true;
}

void runHandOver(const std::shared_ptr<HandOver> &h)
{
    const QString marker = h->sync ? QStringLiteral("*ST*") : QStringLiteral("*QT*");
    QVJumpH_Enter(marker + h->origin);
    runGuarded(marker, h->origin, h->proc, h->proc_on_err, h->ignore_error);
    QVJumpH_Leave(marker + h->origin);
    {
        std::lock_guard g(g_handOverLock);
        h->state = HandOver::Done;
    }
    // Told after the lock is free: a worker woken under it would only block on it
    // once more, a second wake-up for one hand-over. Both hold the call, so it
    // outlives the notification.
    h->cv.notify_all();
}

// Takes the oldest pending call (only a synchronous one when onlySync).
std::shared_ptr<HandOver> takeNext(bool onlySync)
{
    std::lock_guard g(g_handOverLock);
    const auto it = std::find_if(g_pending.begin(), g_pending.end(),
                                 [onlySync](const auto &h) { return !onlySync || h->sync; });
    if (it == g_pending.end())
        return nullptr;
    auto h = *it;
    g_pending.erase(it);
    h->state = HandOver::Running;
    return h;
}

bool Dispatcher::event(QEvent *e)
{
    // The event was made under the queue's lock on the posting thread: taking the lock
    // first orders that with this read, which Qt's own queue does not show the sanitizer.
    {
        std::lock_guard g(g_handOverLock);
    }
    if (e->type() != kHandOverEvent)
        return QObject::event(e);
    if (g_programmEnde.load())
        return true;
    if (const auto h = takeNext(false))
        runHandOver(h);
    return true;
}

// Aborts of what blocked tasks wait on, called at program end.
std::mutex &g_abbruchLock = *new std::mutex;
std::map<int, std::function<void()>> &g_abbrueche = *new std::map<int, std::function<void()>>;
int g_nextAbbruch = 1;

} // namespace

const QString TQVAntwort::Release = QStringLiteral("!RELEASE!");

// Whatever ends the process (exit() from a library, a lost display) ends the tasks
// before the static data of the other modules goes; the program's own end has done
// so already.
static void endeBeimExit()
{
    if (!g_programmEnde.load())
        QVTask_Shutdown();
}

void QVTask_Startup()
{
    static std::once_flag beimExit;
    std::call_once(beimExit, [] { std::atexit(endeBeimExit); });
    auto *d = new Dispatcher();
    d->setParent(QCoreApplication::instance()); // goes with the application object
    {
        std::unique_lock leben(g_dispatcherLeben);
        std::lock_guard g(g_handOverLock);
        g_mainGone = false;
        g_dispatcher = d;
    }
    qAddPostRoutine(onAppGone);
}

// The pools are never freed: a pool thread may still run when static data goes.
static QThreadPool *neuerPool(int maxThreads)
{
    auto *p = new QThreadPool();
    p->setMaxThreadCount(maxThreads);
    p->setExpiryTimeout(30000);
    return p;
}

QThreadPool *QVTask_Pool()
{
    static QThreadPool *pool = neuerPool(256);
    return pool;
}

QThreadPool *QVTask_EigenerPool()
{
    static QThreadPool *pool = neuerPool(64);
    return pool;
}

quintptr QVTask_GetThreadID() { return quintptr(QThread::currentThreadId()); }

QString QVTask_ThreadIDToHex(quintptr id)
{
    return QString::number(quint64(id), 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

quintptr QVTask_MainThreadID() { return g_mainThreadId; }

bool QVTask_IsMainThread()
{
    if (auto *app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return QVTask_GetThreadID() == g_mainThreadId;
}

// ---- TQVTask ----

TQVTask::TQVTask(int wartezeit, TQVProc action)
    : m_waitTime(wartezeit), m_action(std::move(action)), m_id(g_nextTaskId.fetch_add(1))
{
}

std::shared_ptr<TQVTask> TQVTask::Create(int wartezeit, TQVProc action)
{
    return std::shared_ptr<TQVTask>(new TQVTask(wartezeit, std::move(action)));
}

IQVTaskPtr TQVTask::Run(int wartezeit, TQVProc action)
{
    auto task = Create(wartezeit, std::move(action));
    task->Start();
    return task;
}

IQVTaskPtr TQVTask::CurrentTask()
{
    TQVTask *t = t_currentTask;
    if (!t)
        return nullptr;
    try {
        return t->shared_from_this();
    } catch (...) {
        return nullptr;
    }
}

void TQVTask::Start()
{
    TQVTaskStatus expected = TQVTaskStatus::Created;
    if (!m_status.compare_exchange_strong(expected, TQVTaskStatus::WaitingToRun))
        return;
    auto self = shared_from_this();
    (m_eigenerThread ? QVTask_EigenerPool() : QVTask_Pool())->start(new TaskRunnable([self] { self->execute(); }));
}

void TQVTask::execute()
{
    TQVTask *previous = t_currentTask;
    t_currentTask = this;
    m_status.store(TQVTaskStatus::Running);
    bool failed = false;
    // The last net under every task body: a fault that got past the body's own
    // handling still reaches the error handling, never the pool thread.
    runGuarded(
        QStringLiteral("*T*"), GetOrigin(),
        [this] {
            if (m_action)
                m_action();
        },
        [&failed](const QString &) { failed = true; }, false);
    // What the procedure holds goes with the task's end, however it ended (done, failed, or
    // ended before its body ran), not with the last holder of the task: a mark it holds is
    // let go of then. Still as the current task, so that what goes knows where it runs.
    try {
        TQVProc ende = std::move(m_action);
        m_action = nullptr;
    } catch (...) {
        // Destructors do not throw; nothing may cross to the pool thread all the same.
    }
    t_currentTask = previous;
    {
        std::lock_guard g(m_mutex);
        m_committed = true;
    }
    {
        std::lock_guard g(m_doneMutex);
        m_status.store(failed ? TQVTaskStatus::Exception : TQVTaskStatus::Completed);
    }
    m_doneCv.notify_all();
}

bool TQVTask::Wait(int timeout_ms)
{
    std::unique_lock g(m_doneMutex);
    auto finished = [this] {
        const auto s = m_status.load();
        return s == TQVTaskStatus::Completed || s == TQVTaskStatus::Canceled || s == TQVTaskStatus::Exception;
    };
    if (timeout_ms < 0) {
        m_doneCv.wait(g, finished);
        return true;
    }
    return m_doneCv.wait_for(g, std::chrono::milliseconds(timeout_ms), finished);
}

void TQVTask::Cancel() { SetEndFlag(true); }

void TQVTask::SetEndFlag(bool val)
{
    // Only the change wakes: a wait for the task sets the flag again every few
    // milliseconds.
    if (!val)
        m_beenden.store(false);
    else if (!m_beenden.exchange(true))
        endeWecken([this](const EndeWarter &w) { return w.task == this; });
}

bool TQVTask::GetEndFlag() const
{
    return m_beenden.load() || g_programmEnde.load();
}

void TQVTask::SetWarteNochmal(bool val)
{
    std::lock_guard g(m_mutex);
    m_warteNochmal = val;
}

bool TQVTask::GetWarteNochmal() const
{
    std::lock_guard g(m_mutex);
    return m_warteNochmal;
}

bool TQVTask::GetIstFertig() const
{
    const auto s = m_status.load();
    return s == TQVTaskStatus::Completed || s == TQVTaskStatus::Exception;
}

bool TQVTask::GetIstGestartet() const
{
    const auto s = m_status.load();
    return s == TQVTaskStatus::WaitingToRun || s == TQVTaskStatus::Running;
}

QString TQVTask::GetOrigin() const
{
    std::lock_guard g(m_mutex);
    return m_origin;
}

void TQVTask::SetOrigin(const QString &origin)
{
    std::lock_guard g(m_mutex);
    m_origin = origin;
}

bool TQVTask::Rearm()
{
    std::lock_guard g(m_mutex);
    if (m_committed || GetEndFlag())
        return false;
    m_warteNochmal = true;
    return true;
}

bool TQVTask::TakeWarteNochmalOrFinish()
{
    std::lock_guard g(m_mutex);
    if (m_warteNochmal && !GetEndFlag())
        return true;
    m_committed = true;
    return false;
}

bool TQVTask::FinishIfEnded()
{
    std::lock_guard g(m_mutex);
    if (!GetEndFlag())
        return false;
    m_committed = true;
    return true;
}

// ---- module routines ----

QString QVTask_OriginText(const IQVTask *task)
{
    if (!task)
        return QStringLiteral("Pt:0-UnknownOrigin");
    return QLatin1String("Pt:") + QString::number(quint64(quintptr(task))) + QLatin1Char('-') + task->GetOrigin();
}

IQVTaskPtr QVTask_NeuerTask(const QString &origin, TQVProc proc, TQVErrProc proc_on_err, bool ignore_error,
                            int delay_ms, bool eigener_thread)
{
    const QString bracket = QLatin1String("Create *TASK* (*T*") + origin + QLatin1Char(')');
    QVJumpH_Enter(bracket);
    auto body = [origin, proc = std::move(proc), proc_on_err = std::move(proc_on_err), ignore_error] {
        const IQVTaskPtr cur = TQVTask::CurrentTask();
        auto *current = static_cast<TQVTask *>(cur.get());
        QVJumpH_Enter(QLatin1String("*T*") + origin);
        current->SetOrigin(origin);
        runGuarded(QStringLiteral("*T*"), origin, [&] {
            for (;;) {
                int waited = 0;
                for (;;) {
                    if (current->GetEndFlag())
                        break;
                    if (current->GetWarteNochmal()) {
                        current->SetWarteNochmal(false);
                        waited = 0;
                        sleepMs(1);
                        continue;
                    }
                    if (waited >= current->GetWartezeit())
                        break;
                    sleepMs(10);
                    waited += 10;
                    if (QVDebug_Enabled(QStringLiteral("TASK")))
                        QVDebug_Log(QStringLiteral("TASK"), QStringLiteral("QVTask_RUN"),
                                    QVDebug_TaskText(QStringLiteral("Task"), current) +
                                        QLatin1String(" >> Wartet noch - Wartezeit bislang ") +
                                        QString::number(waited) + QLatin1String(" - soll: ") +
                                        QString::number(current->GetWartezeit()));
                }
                if (current->FinishIfEnded())
                    return;
                current->SetWarteNochmal(false);
                if (QVDebug_Enabled(QStringLiteral("TASK")))
                    QVDebug_Log(QStringLiteral("TASK"), QStringLiteral("QVTask_RUN"),
                                QVDebug_TaskText(QStringLiteral("Task"), current) +
                                    QStringLiteral(" >> Ausführung - Wartezeit bislang ") +
                                    QString::number(waited) + QLatin1String(" - soll: ") +
                                    QString::number(current->GetWartezeit()));
                proc();
                if (!current->TakeWarteNochmalOrFinish())
                    return;
            }
        }, proc_on_err, ignore_error);
        QVJumpH_Leave(QLatin1String("*T*") + origin);
    };
    const auto created = TQVTask::Create(delay_ms, std::move(body));
    created->SetEigenerThread(eigener_thread);
    created->Start();
    IQVTaskPtr task = created;
    QVJumpH_TaskInfo(QStringLiteral("new_task_id"), task.get());
    QVJumpH_Leave(bracket, true);
    return task;
}

void QVTask_SyncToMain(const QString &origin, TQVProc proc, TQVErrProc proc_on_err, bool ignore_error)
{
    if (QVTask_IsMainThread()) {
        QVJumpH_Enter(QLatin1String("*S*") + origin);
        runGuarded(QStringLiteral("*S*"), origin, proc, proc_on_err, ignore_error);
        QVJumpH_Leave(QLatin1String("*S*") + origin);
        return;
    }
    auto h = std::make_shared<HandOver>();
    h->origin = origin;
    h->proc = std::move(proc);
    h->proc_on_err = std::move(proc_on_err);
    h->ignore_error = ignore_error;
    h->sync = true;
    const QString bracket = QLatin1String("Sync to Main-Thread (*ST*") + origin + QLatin1Char(')');
    QVJumpH_Enter(bracket);
    if (post(h)) {
        std::unique_lock g(g_handOverLock);
        h->cv.wait(g, [&] { return h->state == HandOver::Done || h->state == HandOver::Dropped; });
    }
    QVJumpH_Leave(bracket, true);
}

void QVTask_QueueToMain(const QString &origin, TQVProc proc, TQVErrProc proc_on_err, bool ignore_error)
{
    if (QVTask_IsMainThread()) {
        QVJumpH_Enter(QLatin1String("*Q*") + origin);
        runGuarded(QStringLiteral("*Q*"), origin, proc, proc_on_err, ignore_error);
        QVJumpH_Leave(QLatin1String("*Q*") + origin);
        return;
    }
    QVTask_PostToMain(origin, std::move(proc), std::move(proc_on_err), ignore_error);
}

void QVTask_PostToMain(const QString &origin, TQVProc proc, TQVErrProc proc_on_err, bool ignore_error)
{
    if (g_programmEnde.load())
        return;
    auto h = std::make_shared<HandOver>();
    h->origin = origin;
    h->proc = std::move(proc);
    h->proc_on_err = std::move(proc_on_err);
    h->ignore_error = ignore_error;
    const QString bracket = QLatin1String("Queue to Main-Thread (*QT*") + origin + QLatin1Char(')');
    QVJumpH_Enter(bracket);
    post(h);
    QVJumpH_Leave(bracket, true);
}

void QVTask_RunDelayed(const QString &origin, TQVProc proc, int delay_ms)
{
    if (delay_ms == 0)
        delay_ms = 50;
    if (!QVTask_IsMainThread()) {
        QVTask_QueueToMain(origin + QLatin1String("|DelayedQ"), std::move(proc), nullptr, true);
    } else if (QCoreApplication *app = QCoreApplication::instance()) {
        // A timer of the main loop: no pool thread sleeps out the delay.
        QTimer::singleShot(delay_ms, app, [origin, proc = std::move(proc)] {
            if (g_programmEnde.load())
                return;
            const QString was = origin + QLatin1String("|DelayedS");
            QVJumpH_Enter(QLatin1String("*D*") + was);
            runGuarded(QStringLiteral("*D*"), was, proc, nullptr, true);
            QVJumpH_Leave(QLatin1String("*D*") + was);
        });
    } else {
        // Without an application there is no main loop to time it.
        QVTask_NeuerTask(origin + QLatin1String("|DelayedT"), [origin, proc = std::move(proc)] {
            QVTask_SyncToMain(origin + QLatin1String("|DelayedS"), proc, nullptr, true);
        }, nullptr, true, delay_ms);
    }
}

bool QVTask_IsRunning(const IQVTaskPtr &task)
{
    if (!task)
        return false;
    if (task->GetIstFertig() && task->GetIstGestartet())
        throw EQV_Exception(QStringLiteral("Task fertig und startet gleich?"));
    if (task->GetIstFertig())
        return false;
    return task->Status() != TQVTaskStatus::Exception;
}

bool QVTask_WarteErneut(const IQVTaskPtr &task)
{
    const bool logTask = QVDebug_Enabled(QStringLiteral("TASK"));
    const QString text = logTask ? QVDebug_TaskText(QStringLiteral("Task"), task.get()) : QString();
    if (logTask)
        QVDebug_Log(QStringLiteral("TASK"), QStringLiteral("QVTask_WarteErneut"), text);
    bool result = false;
    if (QVTask_IsRunning(task) && task->Rearm()) {
        result = true;
        if (logTask)
            QVDebug_Log(QStringLiteral("TASK"), QStringLiteral("QVTask_WarteErneut"), text + QLatin1String(" >> Wartet"));
    }
    if (logTask)
        QVDebug_Log(QStringLiteral("TASK"), QStringLiteral("QVTask_WarteErneut"),
                    text + QLatin1String(" >> ") + (result ? QLatin1String("True") : QLatin1String("False")));
    return result;
}

bool QVTask_ServeMain()
{
    if (!QVTask_IsMainThread())
        return false;
    bool ran = false;
    while (const auto h = takeNext(true)) {
        runHandOver(h);
        ran = true;
    }
    return ran;
}

void QVTask_Warten(IQVTaskPtr &task, int timeout_ms)
{
    if (!task)
        return;
    int waited = 0;
    bool timedOut = false;
    while (QVTask_IsRunning(task)) {
        task->SetEndFlag(true);
        if (timeout_ms == -1)
            break;
        if (timeout_ms != 0 && waited > timeout_ms) {
            timedOut = true;
            break;
        }
        if (QVTask_IsMainThread()) {
            if (QVTask_ServeMain())
                QVMain_RefreshGUI();
            sleepMs(10);
        } else {
            task->Wait(10);
        }
        waited += 10;
    }
    if (timedOut) {
        QVJumpH_TaskInfo(QStringLiteral("Task-timed-out"), task.get());
        return;
    }
    task.reset();
}

bool QVTask_ProgrammEnde() { return g_programmEnde.load(); }

namespace {
thread_local std::vector<TQVEndeSignalPtr> t_endeSignale;
}

TQVEndeScope::TQVEndeScope(TQVEndeSignalPtr signal) : m_signal(std::move(signal))
{
    if (m_signal)
        t_endeSignale.push_back(m_signal);
}

TQVEndeScope::~TQVEndeScope()
{
    if (!m_signal)
        return;
    const auto it = std::find(t_endeSignale.rbegin(), t_endeSignale.rend(), m_signal);
    if (it != t_endeSignale.rend())
        t_endeSignale.erase(std::next(it).base());
}

bool QVTask_EndeAngefragt()
{
    if (g_programmEnde.load())
        return true;
    if (TQVTask *t = t_currentTask; t && t->GetEndFlag())
        return true;
    return std::any_of(t_endeSignale.begin(), t_endeSignale.end(),
                       [](const TQVEndeSignalPtr &s) { return s->Gesetzt(); });
}

bool QVTask_WarteAufEnde(int ms)
{
    EndeWarter ich;
    ich.task = t_currentTask;
    ich.signale = &t_endeSignale;
    std::unique_lock g(g_endeWeckLock);
    g_endeWarter.push_back(&ich);
    const bool ende =
        ich.cv.wait_for(g, std::chrono::milliseconds(std::max(0, ms)), [] { return QVTask_EndeAngefragt(); });
    std::erase(g_endeWarter, &ich);
    return ende;
}

void TQVEndeSignal::Setzen()
{
    if (m_gesetzt.exchange(true))
        return;
    endeWecken([this](const EndeWarter &w) {
        return std::any_of(w.signale->begin(), w.signale->end(),
                           [this](const TQVEndeSignalPtr &s) { return s.get() == this; });
    });
}

int QVTask_AbbruchAnmelden(std::function<void()> abbrechen)
{
    std::lock_guard g(g_abbruchLock);
    const int id = g_nextAbbruch++;
    g_abbrueche.emplace(id, std::move(abbrechen));
    return id;
}

void QVTask_AbbruchAbmelden(int id)
{
    std::lock_guard g(g_abbruchLock);
    g_abbrueche.erase(id);
}

bool QVTask_Shutdown(int timeout_ms)
{
    QVJUMP("QVTask_Shutdown");
    g_programmEnde.store(true);
    endeWecken([](const EndeWarter &) { return true; });
    {
        std::lock_guard g(g_abbruchLock);
        for (const auto &[id, abbrechen] : g_abbrueche) {
            try {
                abbrechen();
            } catch (...) {
                // An abort that fails leaves its task to the bounded wait below.
            }
        }
    }
    {
        std::lock_guard g(g_handOverLock);
        g_mainGone = true;
        dropPendingLocked();
    }
    QElapsedTimer t;
    t.start();
    const bool eigene = QVTask_EigenerPool()->waitForDone(timeout_ms);
    const int rest = int(std::max<qint64>(0, timeout_ms - t.elapsed()));
    const bool andere = QVTask_Pool()->waitForDone(rest);
    if (eigene && andere)
        QV_HB_ACQUIRE(&g_poolEnde);
    return eigene && andere;
}

bool TQVAntwort::Beantwortet() const
{
    std::lock_guard g(m_m);
    return m_hat;
}

void TQVAntwort::Geben(const QString &antwort)
{
    {
        std::lock_guard g(m_m);
        if (m_hat)
            return;
        m_hat = true;
        m_antwort = antwort;
    }
    m_cv.notify_all();
}

void TQVAntwort::Abbrechen()
{
    bool jetzt = false;
    {
        std::lock_guard g(m_m);
        if (m_hat)
            return;
        m_hat = true;
        m_antwort = Release;
        m_ohneBenutzer = true;
        jetzt = true;
    }
    m_cv.notify_all();
    if (jetzt)
        beendetOhneBenutzer();
}

// The question is closed where it was shown: a box left open after its wait ended
// would take an answer that nobody reads.
void TQVAntwort::beendetOhneBenutzer()
{
    TQVProc schliessen;
    {
        std::lock_guard g(m_m);
        schliessen = m_schliessen;
    }
    if (schliessen)
        QVTask_QueueToMain(QStringLiteral("TQVAntwort.Schliessen"), schliessen, nullptr, true);
}

void TQVAntwort::SetSchliessen(TQVProc schliessen)
{
    bool schonBeendet = false;
    {
        std::lock_guard g(m_m);
        m_schliessen = schliessen;
        schonBeendet = m_hat && m_ohneBenutzer;
    }
    if (schonBeendet && schliessen)
        QVTask_QueueToMain(QStringLiteral("TQVAntwort.Schliessen"), std::move(schliessen), nullptr, true);
}

QString TQVAntwort::Warten(int timeout_ms)
{
    const auto bis = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool ohneBenutzer = false;
    QString antwort;
    {
        std::unique_lock g(m_m);
        // The end of the work and program end are seen within one 100 ms step, the
        // interval in which every answer wait looks again.
        // An ended or timed-out wait is the answer: one that comes later is dropped like
        // any second answer, so the question never has two results.
        while (!m_hat) {
            if (QVTask_EndeAngefragt()) {
                m_hat = true;
                m_antwort = Release;
                m_ohneBenutzer = ohneBenutzer = true;
            } else if (timeout_ms > 0 && std::chrono::steady_clock::now() >= bis) {
                m_hat = true;
                m_antwort = QStringLiteral("TIMEOUT");
                m_ohneBenutzer = ohneBenutzer = true;
            } else {
                m_cv.wait_for(g, std::chrono::milliseconds(100));
            }
        }
        antwort = m_antwort;
    }
    if (ohneBenutzer)
        beendetOhneBenutzer();
    return antwort;
}

namespace {
class StandardUhr final : public IQVPingUhr {
public:
    double Jetzt() override { return QU_Zeitmessung(3); }
    void Schlafe(int ms) override { QThread::msleep(ulong(ms)); }
    bool WarteOderEnde(int ms) override { return QVTask_WarteAufEnde(ms); }
};
} // namespace

bool IQVPingUhr::WarteOderEnde(int ms)
{
    for (int rest = ms; rest > 0 && !QVTask_EndeAngefragt(); rest -= 100)
        Schlafe(std::min(rest, 100));
    return QVTask_EndeAngefragt();
}

std::shared_ptr<IQVPingUhr> QVPing_StandardUhr()
{
    return std::make_shared<StandardUhr>();
}
