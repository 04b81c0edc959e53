#include "UQV.Utils.Task.h"

#include "QVException.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

const quintptr g_mainThreadId = quintptr(QThread::currentThreadId()); // static init runs on the main thread

std::atomic<int> g_nextTaskId{1};
thread_local TQVTask *t_currentTask = nullptr;

std::mutex g_syncLock;
bool g_syncInFlight = false;

// Set once the application object is gone: a hand-over asked for after that
// returns without running instead of waiting for a main loop that never comes.
std::atomic<bool> g_mainGone{false};
std::atomic<quint64> g_servedCount{0};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void onAppGone() { g_mainGone.store(true); }

bool mainAvailable() { return !g_mainGone.load() && QCoreApplication::instance(); }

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

class TaskRunnable final : public QRunnable {
public:
    explicit TaskRunnable(std::function<void()> fn) : m_fn(std::move(fn)) { setAutoDelete(true); }
    void run() override { m_fn(); }

private:
    std::function<void()> m_fn;
};

// A synchronous hand-over waits for the main thread through this state rather
// than a blocking queued call, so that it can give up when the main loop is gone.
struct SyncCall {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
};

} // namespace

void QVTask_Startup()
{
    g_mainGone.store(false);
    qAddPostRoutine(onAppGone);
}

QThreadPool *QVTask_Pool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(256);
        p->setExpiryTimeout(30000);
        return p;
    }();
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
    QVTask_Pool()->start(new TaskRunnable([self] { self->execute(); }));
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
    if (m_committed || m_beenden.load())
        return false;
    m_warteNochmal = true;
    return true;
}

bool TQVTask::TakeWarteNochmalOrFinish()
{
    std::lock_guard g(m_mutex);
    if (m_warteNochmal && !m_beenden.load())
        return true;
    m_committed = true;
    return false;
}

bool TQVTask::FinishIfEnded()
{
    std::lock_guard g(m_mutex);
    if (!m_beenden.load())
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
                            int delay_ms)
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
    IQVTaskPtr task = TQVTask::Run(delay_ms, std::move(body));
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
    for (;;) {
        if (!mainAvailable())
            return;
        bool owner = false;
        {
            std::lock_guard g(g_syncLock);
            if (!g_syncInFlight) {
                g_syncInFlight = true;
                owner = true;
            }
        }
        if (owner) {
            const QString bracket = QLatin1String("Sync to Main-Thread (*ST*") + origin + QLatin1Char(')');
            QVJumpH_Enter(bracket);
            auto call = std::make_shared<SyncCall>();
            auto body = [call, origin, proc, proc_on_err, ignore_error] {
                QVJumpH_Enter(QLatin1String("*ST*") + origin);
                bool cleared = false;
                auto clearFlag = [&] {
                    if (cleared)
                        return;
                    cleared = true;
                    std::lock_guard g(g_syncLock);
                    g_syncInFlight = false;
                };
                // The flag is cleared before the error handling runs, as on success.
                runGuarded(QStringLiteral("*ST*"), origin, [&] {
                    try {
                        proc();
                    } catch (...) {
                        clearFlag();
                        throw;
                    }
                }, proc_on_err, ignore_error);
                clearFlag();
                g_servedCount.fetch_add(1);
                QVJumpH_Leave(QLatin1String("*ST*") + origin);
                {
                    std::lock_guard g(call->m);
                    call->done = true;
                }
                call->cv.notify_all();
            };
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(body), Qt::QueuedConnection);
            {
                std::unique_lock g(call->m);
                while (!call->done) {
                    if (call->cv.wait_for(g, std::chrono::milliseconds(20), [&] { return call->done; }))
                        break;
                    if (g_mainGone.load()) {
                        // The body will never run; release the slot for nobody.
                        std::lock_guard sg(g_syncLock);
                        g_syncInFlight = false;
                        break;
                    }
                }
            }
            QVJumpH_Leave(bracket, true);
            return;
        }
        sleepMs(10);
        const IQVTaskPtr cur = TQVTask::CurrentTask();
        if (cur && cur->GetEndFlag())
            return;
    }
}

void QVTask_QueueToMain(const QString &origin, TQVProc proc, TQVErrProc proc_on_err, bool ignore_error)
{
    if (QVTask_IsMainThread()) {
        QVJumpH_Enter(QLatin1String("*Q*") + origin);
        runGuarded(QStringLiteral("*Q*"), origin, proc, proc_on_err, ignore_error);
        QVJumpH_Leave(QLatin1String("*Q*") + origin);
        return;
    }
    if (!mainAvailable())
        return;
    const QString bracket = QLatin1String("Queue to Main-Thread (*QT*") + origin + QLatin1Char(')');
    QVJumpH_Enter(bracket);
    auto body = [origin, proc = std::move(proc), proc_on_err = std::move(proc_on_err), ignore_error] {
        QVJumpH_Enter(QLatin1String("*QT*") + origin);
        runGuarded(QStringLiteral("*QT*"), origin, proc, proc_on_err, ignore_error);
        g_servedCount.fetch_add(1);
        QVJumpH_Leave(QLatin1String("*QT*") + origin);
    };
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(body), Qt::QueuedConnection);
    QVJumpH_Leave(bracket, true);
}

void QVTask_RunDelayed(const QString &origin, TQVProc proc, int delay_ms)
{
    if (delay_ms == 0)
        delay_ms = 50;
    if (QVTask_IsMainThread()) {
        QVTask_NeuerTask(origin + QLatin1String("|DelayedT"), [origin, proc = std::move(proc)] {
            QVTask_SyncToMain(origin + QLatin1String("|DelayedS"), proc, nullptr, true);
        }, nullptr, true, delay_ms);
    } else {
        QVTask_QueueToMain(origin + QLatin1String("|DelayedQ"), std::move(proc), nullptr, true);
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
    if (!QVTask_IsMainThread() || !QCoreApplication::instance())
        return false;
    const quint64 before = g_servedCount.load();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    return g_servedCount.load() != before;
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
        if (QVTask_IsMainThread() && QVTask_ServeMain())
            QVMain_RefreshGUI();
        sleepMs(10);
        waited += 10;
    }
    if (timedOut) {
        QVJumpH_TaskInfo(QStringLiteral("Task-timed-out"), task.get());
        return;
    }
    task.reset();
}
