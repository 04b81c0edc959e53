#include "UQV.Tcp.morvat.PingTimer.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.h"

#include <QLocale>
#include <QThread>

#include <cmath>
#include <vector>

namespace {

// Half to even, as the idle seconds and the time left are rounded.
int rundeGerade(double x)
{
    return int(std::nearbyint(x));
}

std::mutex g_oberflaecheLock;
RQVPing_Dienste g_oberflaeche;
} // namespace

void QVPing_SetOberflaeche(std::function<bool()> isUserTyping, std::function<void()> naviLogoutUpdate,
                           std::function<QString()> resizeInfos)
{
    std::lock_guard g(g_oberflaecheLock);
    g_oberflaeche.IsUserTyping = std::move(isUserTyping);
    g_oberflaeche.NaviLogoutUpdate = std::move(naviLogoutUpdate);
    g_oberflaeche.ResizeInfos = std::move(resizeInfos);
}

RQVPing_Dienste QVPing_Oberflaeche()
{
    std::lock_guard g(g_oberflaecheLock);
    return g_oberflaeche;
}

QString QVPing_ResizeText(const RQVPing_Fenster &f)
{
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto zahl = [&loc](double v) { return loc.toString(v, 'g', QLocale::FloatingPointShortest); };
    QString t = QStringLiteral("ClientSize=") + QString::number(f.breite) + QLatin1Char('x') +
                QString::number(f.hoehe) + QV_LF_SERVER;
    if (f.formPixels && f.screenPixels)
        t += QStringLiteral("ClientPixels=") + zahl(f.formPixels->first) + QLatin1Char('x') +
             zahl(f.formPixels->second) + QV_LF_SERVER + QStringLiteral("ScreenPixels=") +
             zahl(f.screenPixels->first) + QLatin1Char('x') + zahl(f.screenPixels->second) + QV_LF_SERVER;
    if (f.objProZeile)
        t += QStringLiteral("Obj_Pro_Zeile=") + QString::number(*f.objProZeile) + QV_LF_SERVER;
    return t;
}

CTCP_morvat_PingTimer::CTCP_morvat_PingTimer(RQVPing_Dienste d, std::shared_ptr<IQVPingUhr> uhr)
    : m_uhr(uhr ? std::move(uhr) : QVPing_StandardUhr()), m_dienste(std::move(d))
{
    timer_start = m_uhr->Jetzt();
}

CTCP_morvat_PingTimer::~CTCP_morvat_PingTimer()
{
    Stop();
    // The task uses this object: it must have ended before the memory goes,
    // even when a poll transaction outlasted the bounded wait of Stop.
    // A shared timer's task holds it while it runs: when the last holder lets go on that
    // task, the task is past its last use of the timer and is not waited for.
    std::vector<IQVTaskPtr> tasks;
    {
        std::lock_guard g(m_lock);
        tasks.swap(m_endende);
        if (FRunningTask)
            tasks.push_back(FRunningTask);
    }
    const IQVTaskPtr selbst = TQVTask::CurrentTask();
    for (IQVTaskPtr &task : tasks)
        if (task != selbst)
            QVTask_Warten(task, 0);
}

void CTCP_morvat_PingTimer::SetDienste(RQVPing_Dienste d)
{
    std::lock_guard g(m_lock);
    m_dienste = std::move(d);
}

RQVPing_Dienste CTCP_morvat_PingTimer::dienste() const
{
    std::lock_guard g(m_lock);
    return m_dienste;
}

void CTCP_morvat_PingTimer::Start()
{
    QVJUMP("CTCP_morvat_PingTimer.Start");
    std::lock_guard g(m_lock);
    if (QVTask_IsRunning(FRunningTask)) {
        if (!FRunningTask->GetEndFlag())
            return;
        m_endende.push_back(FRunningTask); // stopped, but still in its last poll
    }
    timer_start = m_uhr->Jetzt();
    // The poll task lives as long as the session: it runs on the pool of its own, so that
    // it takes no place of the change tasks and box waits, and every restart reuses a thread.
    // A shared timer is held by its task while the task runs, so that a poll whose
    // acknowledgement drops the last other holder does not free it under the loop.
    const std::weak_ptr<CTCP_morvat_PingTimer> geteilt = weak_from_this();
    FRunningTask = QVTask_NeuerTask(
        QStringLiteral("CTCP_morvat_PingTimer.Start|TimerTask"),
        [this, geteilt, istGeteilt = !geteilt.expired()] {
            const auto halten = geteilt.lock();
            if (istGeteilt && !halten)
                return; // the timer is going: its destructor waits for this task
            TimerTask();
        },
        nullptr, false, 0, true);
}

void CTCP_morvat_PingTimer::Stop()
{
    QVJUMP("CTCP_morvat_PingTimer.Stop");
    IQVTaskPtr task;
    {
        std::lock_guard g(m_lock);
        task = FRunningTask;
    }
    if (!task)
        return;
    task->SetEndFlag(true);
    IQVTaskPtr warten = task; // the wait lets go of a task that ended
    if (task != TQVTask::CurrentTask()) // its own task stops at its next step
        QVTask_Warten(warten, 1000);
    std::lock_guard g(m_lock);
    // A poll that waits for the reconnect outlasts the wait. The timer counts as
    // stopped all the same, so that the repeated poll's Start runs a new task; the
    // ending one is only kept until the destructor can wait for it.
    std::erase_if(m_endende, [](const IQVTaskPtr &t) { return !QVTask_IsRunning(t); });
    if (FRunningTask == task) {
        if (QVTask_IsRunning(task))
            m_endende.push_back(task);
        FRunningTask.reset();
    }
}

void CTCP_morvat_PingTimer::ResetTimer()
{
    std::lock_guard g(m_lock);
    timer_start = m_uhr->Jetzt();
    ++m_neustarts;
}

void CTCP_morvat_PingTimer::SetTimeout(int settimeout)
{
    std::lock_guard g(m_lock);
    timeout = settimeout;
}

void CTCP_morvat_PingTimer::SetServerTimeout(int settimeout)
{
    std::lock_guard g(m_lock);
    timeout_server = settimeout;
}

int CTCP_morvat_PingTimer::ZeitBisTimeout()
{
    std::lock_guard g(m_lock);
    return rundeGerade(timeout - (m_uhr->Jetzt() - timer_start));
}

bool CTCP_morvat_PingTimer::IstAktiv() const
{
    std::lock_guard g(m_lock);
    return QVTask_IsRunning(FRunningTask);
}

bool CTCP_morvat_PingTimer::GetTimeLeft(int &t)
{
    if (!IstAktiv())
        return false;
    t = ZeitBisTimeout();
    return true;
}

void CTCP_morvat_PingTimer::SendPingNow()
{
    FSendPingNow.store(true);
}

void CTCP_morvat_PingTimer::SendResize(bool resize)
{
    QVJUMP("CTCP_morvat_PingTimer.SendResize");
    if (!resize) {
        std::lock_guard g(m_lock);
        ++send_resize_lfd;
        send_resize = false;
        return;
    }
    const QString text = GetResizeInfos();
    std::lock_guard g(m_lock);
    if (text != send_resize_check) {
        send_resize = true;
        send_resize_check = text;
        send_resize_time = 0;
    }
}

QString CTCP_morvat_PingTimer::GetResizeInfos()
{
    const auto infos = dienste().ResizeInfos;
    QString text;
    if (infos)
        QVTask_SyncToMain(QStringLiteral("CTCP_morvat_Client.GetResizeInfos"), [&] { text = infos(); });
    return text;
}

void CTCP_morvat_PingTimer::SendResizeAgain()
{
    std::lock_guard g(m_lock);
    if (send_resize) {
        ++send_resize_lfd;
        send_resize_time = 0;
    }
}

int CTCP_morvat_PingTimer::send_resize_now(const RQVPing_Dienste &d)
{
    {
        std::lock_guard g(m_lock);
        if (!send_resize)
            return 0;
    }
    if ((d.IstTCPFunkProcessing && d.IstTCPFunkProcessing()) ||
        (d.BoxAktiv ? d.BoxAktiv() : QVFunc_BoxAktiv()))
        return 0;
    std::lock_guard g(m_lock);
    const double jetzt = m_uhr->Jetzt();
    if (!send_resize || jetzt - send_resize_time < 3)
        return 0;
    send_resize_time = jetzt;
    return send_resize_lfd;
}

void CTCP_morvat_PingTimer::TimerTask()
{
    QVJUMP("CTCP_morvat_PingTimer.TimerTask");
    const IQVTaskPtr self = TQVTask::CurrentTask();
    double last = m_uhr->Jetzt();
    for (;;) {
        // The task sleeps until its next second on its end flag, which Stop, the
        // session's end and program end set, instead of waking in between to look.
        // Rounded to the millisecond: a wait that ends a fraction early is no
        // reason to sleep once more.
        const auto rest = std::lround((last + 1.0 - m_uhr->Jetzt()) * 1000.0);
        if (rest > 0) {
            if (m_uhr->WarteOderEnde(int(std::min<long>(rest, 1000))))
                break;
            continue;
        }
        if (!self || self->GetEndFlag())
            break;
        last = m_uhr->Jetzt();
        int idle;
        quint64 neustart;
        {
            std::lock_guard g(m_lock);
            idle = rundeGerade(last - timer_start);
            neustart = m_neustarts;
        }
        CheckPingPoll(idle, neustart, dienste());
    }
}

void CTCP_morvat_PingTimer::CheckPingPoll(int time_differ, quint64 neustart, const RQVPing_Dienste &d)
{
    // The second's navigation update is queued and the poll task does not wait for
    // it: the typing check reads what the main thread keeps, so the main thread is
    // woken once a second and the poll task never waits for it.
    if (d.NaviLogoutUpdate)
        QVTask_QueueToMain(QStringLiteral("CTCP_morvat_PingTimer.Start|NaviUpdate"), d.NaviLogoutUpdate);
    if (QVMain_IsTerminating())
        return;
    QVJUMP("CTCP_morvat_PingTimer.CheckPingPoll");
    bool send = FSendPingNow.load();
    QString text = QString::number(time_differ);
    if (ZeitBisTimeout() < 0) {
        send = true;
    } else {
        if (const int n = send_resize_now(d); n != 0) {
            send = true;
            text = QStringLiteral("RESIZE_") + QString::number(n);
        }
        if (time_differ >= PollDivisor && time_differ % PollDivisor == 0)
            send = true;
        int ts;
        {
            std::lock_guard g(m_lock);
            ts = timeout_server;
        }
        if (!send && ts != 0)
            send = time_differ >= ts && time_differ % ts == 0;
    }
    // Both only veto a poll: they are asked only when one is due.
    if (send && (!d.IstVerbunden || !d.IstVerbunden()))
        send = false;
    if (send && d.IsUserTyping && d.IsUserTyping())
        send = false;
    if (send && d.SendePing) {
        FSendPingNow.store(false);
        d.SendePing(QStringLiteral("*") + QChar(2) + text + QChar(2), [this, neustart] {
            std::lock_guard g(m_lock);
            return m_neustarts == neustart;
        });
    }
}
