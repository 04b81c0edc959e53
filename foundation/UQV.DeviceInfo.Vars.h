#pragma once

#include <QString>

// Device and operating-system facts, empty until the device information fills
// them once at start-up; read by the crash file, the cluster request and the
// Bluetooth start on any thread.
struct TQVDevInfo_Vars {
    QString Who;
    QString NID;
    QString OS_Name;
    QString OS_Version;
    QString OS_Version_Build;
    QString OS_Version_Name;
    QString OS_Version_SP;
    QString OS_CPU_BITS;
    QString OS_CPU_ABI;
};

void QVDevInfo_Set(const TQVDevInfo_Vars &vars);
TQVDevInfo_Vars QVDevInfo_Get();

QString QVDevInfo_Who();
QString QVDevInfo_NID();
QString QVDevInfo_OS_Name();
QString QVDevInfo_OS_Version();
QString QVDevInfo_OS_Version_Build();
QString QVDevInfo_OS_Version_Name();
QString QVDevInfo_OS_Version_SP();
QString QVDevInfo_OS_CPU_BITS();
QString QVDevInfo_OS_CPU_ABI();
