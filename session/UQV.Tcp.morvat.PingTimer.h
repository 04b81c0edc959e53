#pragma once

#include "UQV.Utils.Task.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// What the poll timer needs from the session and from the modules above it.
// An empty slot counts as absent (no object manager: no typing check, no
// navigation update).
struct RQVPing_Dienste {
    // A poll transaction, sent at creation; once it holds the send slot it asks `aktuell`
    // whether its idle count still holds, and is skipped when it does not.
    std::function<void(const QString &body, const std::function<bool()> &aktuell)> SendePing;
    std::function<bool()> IstVerbunden;                 // the connection is up for a poll
    std::function<bool()> IstTCPFunkProcessing;         // a server function runs
    std::function<bool()> BoxAktiv;                     // a dialog box is open
    // Asked on the poll task: it answers from what the main thread keeps, without
    // a hand-over, so the poll never waits for the main thread.
    std::function<bool()> IsUserTyping;
    std::function<void()> NaviLogoutUpdate;             // queued to the main thread each second
    std::function<QString()> ResizeInfos; // the window-size description, built on the main thread
};

// The slots that the object manager and the main form fill when they start
// (IsUserTyping, NaviLogoutUpdate, ResizeInfos); the session's poll timer takes
// them together with its own.
void QVPing_SetOberflaeche(std::function<bool()> isUserTyping, std::function<void()> naviLogoutUpdate,
                           std::function<QString()> resizeInfos);
RQVPing_Dienste QVPing_Oberflaeche();

// The window-size description: "ClientSize=" w "x" h, then, when known, the
// form's and the screen's pixels and the object manager's elements per row,
// each line ended by the server line break.
struct RQVPing_Fenster {
    int breite = 0, hoehe = 0;
    std::optional<std::pair<double, double>> formPixels, screenPixels;
    std::optional<int> objProZeile;
};
QString QVPing_ResizeText(const RQVPing_Fenster &f);

// Sends a poll once per idle second while the user does nothing, counts down
// the session's idle time-out and reports window-size changes. One long-lived
// task that sleeps from second to second and wakes at once when it is to end.
class CTCP_morvat_PingTimer : public std::enable_shared_from_this<CTCP_morvat_PingTimer> {
public:
    static constexpr int PollDivisor = 1;

    explicit CTCP_morvat_PingTimer(RQVPing_Dienste dienste = {}, std::shared_ptr<IQVPingUhr> uhr = nullptr);
    ~CTCP_morvat_PingTimer();
    CTCP_morvat_PingTimer(const CTCP_morvat_PingTimer &) = delete;
    CTCP_morvat_PingTimer &operator=(const CTCP_morvat_PingTimer &) = delete;

    void SetDienste(RQVPing_Dienste dienste);

    void Start();
    void Stop();
    void ResetTimer();
    void SetTimeout(int settimeout);
    void SetServerTimeout(int settimeout);
    int ZeitBisTimeout();
    bool GetTimeLeft(int &timeout);
    void SendPingNow();
    void SendResize(bool resize);
    // The window-size description, built on the main thread; empty while the
    // main form has not filled its slot.
    QString GetResizeInfos();
    void SendResizeAgain();

    bool IstAktiv() const;

private:
    void TimerTask();
    void CheckPingPoll(int time_differ, quint64 neustart, const RQVPing_Dienste &d);
    int send_resize_now(const RQVPing_Dienste &d);
    RQVPing_Dienste dienste() const;

    std::shared_ptr<IQVPingUhr> m_uhr;
    mutable std::mutex m_lock; // every field below but FSendPingNow
    RQVPing_Dienste m_dienste;
    int timeout = 600;
    int timeout_server = 0;
    double timer_start = 0;
    quint64 m_neustarts = 0; // restarts of the idle count, read together with it
    bool send_resize = false;
    int send_resize_lfd = 1;
    double send_resize_time = 0;
    IQVTaskPtr FRunningTask;
    std::vector<IQVTaskPtr> m_endende; // stopped tasks that had not ended yet
    QString send_resize_check;
    std::atomic<bool> FSendPingNow{false};
};
