/*
 * Keeps one process-wide record of device facts behind a mutex, replaced whole by the setter and
 * copied whole by the getter, so no reader sees a half-written set.
 */
#include "UQV.DeviceInfo.Vars.h"

#include <mutex>

namespace {
std::mutex g_lock;
TQVDevInfo_Vars g_vars;
} // namespace

void QVDevInfo_Set(const TQVDevInfo_Vars &vars)
{
    std::lock_guard g(g_lock);
    g_vars = vars;
}

TQVDevInfo_Vars QVDevInfo_Get()
{
    std::lock_guard g(g_lock);
    return g_vars;
}

// Each single-field getter copies the full record; use QVDevInfo_Get when several values must
// match.
QString QVDevInfo_Who() { return QVDevInfo_Get().Who; }
QString QVDevInfo_NID() { return QVDevInfo_Get().NID; }
QString QVDevInfo_OS_Name() { return QVDevInfo_Get().OS_Name; }
QString QVDevInfo_OS_Version() { return QVDevInfo_Get().OS_Version; }
QString QVDevInfo_OS_Version_Build() { return QVDevInfo_Get().OS_Version_Build; }
QString QVDevInfo_OS_Version_Name() { return QVDevInfo_Get().OS_Version_Name; }
QString QVDevInfo_OS_Version_SP() { return QVDevInfo_Get().OS_Version_SP; }
QString QVDevInfo_OS_CPU_BITS() { return QVDevInfo_Get().OS_CPU_BITS; }
QString QVDevInfo_OS_CPU_ABI() { return QVDevInfo_Get().OS_CPU_ABI; }
