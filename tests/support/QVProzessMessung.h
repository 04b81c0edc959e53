#pragma once

// The process's own figures for tests and benchmarks that bound time and
// memory: its processor time, and the peak memory a piece of work adds.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <ctime>
#include <malloc.h>

// The process's processor time in ms (all threads).
inline double qvTest_CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// One line of /proc/self/status in MB ("VmRSS", "VmHWM").
inline double qvTest_StatusMB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray k = QByteArray(key) + ':';
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(k))
            return l.mid(k.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The memory a piece of work adds at its peak: what was freed before goes back
// to the system and the peak is set back to the resident size (the kernel's
// "5" to clear_refs), so that the peak counts what this work takes.
struct QVSpeicherSpitze {
    double vorher = 0;
    QVSpeicherSpitze()
    {
        malloc_trim(0);
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("5");
        vorher = qvTest_StatusMB("VmRSS");
    }
    double ZugelegtMB() const { return qvTest_StatusMB("VmHWM") - vorher; }
};
