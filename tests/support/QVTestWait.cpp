/*
 * Polls by turns: hand-overs, then Qt events, then a 1 ms sleep that keeps the loop from spinning.
 */
#include "QVTestWait.h"

#include "UQV.Utils.Task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

bool QVTest_WaitFor(const std::function<bool()> &cond, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // timeout of 0.
        if (t.elapsed() > timeout_ms)
            return false;
        QVTask_ServeMain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void QVTest_Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QVTask_ServeMain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}
