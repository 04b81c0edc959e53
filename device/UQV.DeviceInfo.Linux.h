#pragma once

#include "UQV.DeviceInfo.h"

// This platform's facts: /etc/machine-id for the serial (never used raw),
// /etc/os-release for the version, uname for the build, the passwd entry for
// the user.
class CDeviceInfo_Linux : public IDeviceInfoPlatform {
public:
    struct Quellen {
        QString machineIdDatei = QStringLiteral("/etc/machine-id");
        QString osReleaseDatei = QStringLiteral("/etc/os-release");
        // Where a generated identifier is kept when the machine has none (in the
        // data folder); empty: no fallback.
        QString ersatzIdDatei;
    };
    // The system files, with the generated identifier kept in the data folder.
    static Quellen StandardQuellen();
    explicit CDeviceInfo_Linux(Quellen quellen = StandardQuellen());

    QString GetDeviceID() override;
    CDeviceInfo_OSVersion OSVersion() override;
    QString OSVersionBuild() override;
    CDeviceInfo_CPU CPU() override;
    QString HostName() override;
    QString UserName() override;
    QTimeZone TimeZone() override;
    QDateTime Jetzt() override;
    QString DevAuthPruefen() override;

private:
    Quellen m_q;
};
