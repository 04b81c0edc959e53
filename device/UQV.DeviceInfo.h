#pragma once

#include "UQV.Utils.h"

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <mutex>

// The name this build reports wherever the platform's name goes.
inline constexpr const char *QVDEVINFO_OS_NAME = "LINUX";

struct CDeviceInfo_OSVersion {
    int major = 0;
    int minor = 0;
    int spMajor = 0;
    int spMinor = 0;
};

enum class CDeviceInfo_CPU { Unbekannt, IntelX86, IntelX64, ARM32, ARM64 };

// What the platform tells about the machine.
class IDeviceInfoPlatform {
public:
    virtual ~IDeviceInfoPlatform() = default;
    // The machine's serial number, empty when there is none.
    virtual QString GetDeviceID() = 0;
    virtual CDeviceInfo_OSVersion OSVersion() = 0;
    // The build text, empty when it cannot be read.
    virtual QString OSVersionBuild() = 0;
    virtual CDeviceInfo_CPU CPU() = 0;
    // The host name as the system gives it; empty when the call fails.
    virtual QString HostName() = 0;
    virtual QString UserName() = 0;
    virtual QTimeZone TimeZone() = 0;
    virtual QDateTime Jetzt() = 0;
    // The answer of the device-authentication check ("OK" when available).
    virtual QString DevAuthPruefen() = 0;
};

// The client's own facts that go into the list (language, executable, paths).
struct CDeviceInfo_App {
    QString sprache;
    QString spracheDev;
    QString executable;
    QString exeName;
    QString exePfad;
    QString exePfadSchreibrecht;
    QString workPfad;
    QString workPfadAblauf;
};

// The client's facts as the language and file-system modules hold them now.
CDeviceInfo_App QVDeviceInfo_AppAktuell();

// The device-info list: key=value entries separated by U+0004, sent to the
// server as the cluster request's device part and as the answer of DEVICE_INFOS.
// Built on the main thread, read by transaction threads: the list is guarded.
class CDeviceInfo {
public:
    // Raises "NoDeviceID!" when the platform has no serial number.
    CDeviceInfo(IDeviceInfoPlatform &platform, const CDeviceInfo_App &app);
    ~CDeviceInfo();
    CDeviceInfo(const CDeviceInfo &) = delete;
    CDeviceInfo &operator=(const CDeviceInfo &) = delete;

    void UpdateScreenInfos();
    void DbgDeviceInfos(const QString &reason);
    void DeviceToken_Set(const QString &token);
    void FirebaseToken_Set(const QString &token);
    // Replaces the entry of key in place or appends it.
    void SetWert(const QString &key, const QString &value);
    // Sets an entry by name where an empty value removes it (the connection entries).
    void SetWertOderEntfernen(const QString &key, const QString &value);

    // The text form: every entry followed by U+0004.
    QString Text() const;
    // The text form as the list is now, worked out when first called (any thread,
    // as often as wanted): what changes in the list later does not reach it.
    std::function<QString()> TextSchnappschuss() const;
    QStringList Liste() const;
    QString Wert(const QString &key) const;
    QString DevIdKlartext() const { return Dev_ID; }

    QPointF ClientSize() const;
    QPointF ScreenSize() const;
    QPointF ScreenPixels() const;
    float ScreenDPI() const;
    QPointF FormPixels() const;

    static QString DevIdAusSerial(const QString &serial);

    struct RZeitName;

private:
    void GetScreenInfos();
    // Puts the time zone's display name into the list if it is not there yet; a
    // line written under its key takes its place instead (both under m_lock).
    void zeitNameEintragen() const;
    void zeitNameUeberschrieben(const QString &key);

    mutable std::mutex m_lock;
    // The time zone's display name is the one entry that needs the locale
    // library's time zone data (milliseconds of a start-up and several megabytes
    // mapped): its line waits empty in its place until the list is first read.
    mutable TQVStringList FInfoList;
    mutable std::shared_ptr<RZeitName> m_zeitName;
    QString Dev_ID;
    QString FDeviceToken;
    QString FFirebaseToken;
    QPointF FClientSize;
    QPointF FScreenSize;
    QPointF FScreenPixels;
    float FScreenDPI = 0;
    QPointF FFormPixels;
};

// The global instance; null until the start-up sequence creates it.
CDeviceInfo *QVDeviceInfo_Instance();
void QVDeviceInfo_SetInstance(CDeviceInfo *info);
// Sets an entry of the global list; does nothing while there is none.
void QVDeviceInfo_SetWert(const QString &key, const QString &value);

// A screen number as the list writes it: up to 15 significant digits, with the
// locale's decimal separator (a single-precision value keeps its binary digits:
// 13.333333f is written 13.3333330154419).
QString QVDeviceInfo_Zahl(double v);
