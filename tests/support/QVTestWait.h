#pragma once

#include <functional>

// Waits on the main thread until cond() holds, serving the hand-overs that
// workers post meanwhile. Answers false after timeout_ms (a watchdog: a
// deadlock fails the test instead of hanging it).
bool QVTest_WaitFor(const std::function<bool()> &cond, int timeout_ms = 5000);

// Serves hand-overs and events for the given time.
void QVTest_Pump(int ms);
