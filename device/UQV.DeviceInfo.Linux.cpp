/*
 * Answers the device questions from Linux system files and system calls. Reads and calls that fail
 * here do not throw; they give an empty text, zero version parts or Unbekannt, and the caller
 * decides what that means. The file paths come in through the constructor, so the same code can be
 * pointed at other files.
 */
#include "UQV.DeviceInfo.Linux.h"

#include "UQV.Device.Auth.h"
#include "UQV.Utils.FileSystem.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Keeps the machine's own identifier out of everything we send or log: other
// programs reading the same file get an unrelated value.
const QByteArray kSerialSalt = QByteArrayLiteral("quelvix.device-serial.v1:");

// Reads at most 256 bytes. A missing file, an unreadable one and a blank first line all give the
// same empty answer.
QByteArray ersteZeile(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readLine(256).trimmed();
}

QString osReleaseWert(const QString &file, const QByteArray &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    while (!f.atEnd()) {
        const QByteArray line = f.readLine(4096).trimmed();
        // The "=" belongs to the match, so a key does not hit a longer one that begins with it.
        if (!line.startsWith(QByteArray(key + "=")))
            continue;
        QByteArray v = line.mid(key.size() + 1);
        // Quotes go only as a matching pair: "12.4" in quotes becomes 12.4, while a single quote
        // character is left alone.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        return QString::fromUtf8(v);
    }
    return {};
}

} // namespace

CDeviceInfo_Linux::Quellen CDeviceInfo_Linux::StandardQuellen()
{
    Quellen q;
    // Without a data folder the fallback stays off; otherwise device.id would be a relative path
    // in the working folder.
    const QString daten = QVFile_DatenPfad();
    if (!daten.isEmpty())
        q.ersatzIdDatei = daten + QStringLiteral("device.id");
    return q;
}

CDeviceInfo_Linux::CDeviceInfo_Linux(Quellen quellen) : m_q(std::move(quellen)) {}

QString CDeviceInfo_Linux::GetDeviceID()
{
    QByteArray id = ersteZeile(m_q.machineIdDatei);
    if (id.isEmpty() && !m_q.ersatzIdDatei.isEmpty()) {
        id = ersteZeile(m_q.ersatzIdDatei);
        if (id.isEmpty()) {
            const QByteArray neu = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            QSaveFile f(m_q.ersatzIdDatei);
            // The new identifier counts only once it is written and committed, as one that was not
            // kept would differ on each call. The extra 1 is the line feed.
            if (f.open(QIODevice::WriteOnly) && f.write(neu + '\n') == neu.size() + 1 && f.commit())
                id = neu;
        }
    }
    if (id.isEmpty())
        return {};
    // A generated identifier takes the same way as the machine's own; both give 64 uppercase hex
    // digits.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(kSerialSalt + id), QCryptographicHash::Sha256).toHex().toUpper());
}

CDeviceInfo_OSVersion CDeviceInfo_Linux::OSVersion()
{
    const QStringList teile = osReleaseWert(m_q.osReleaseDatei, "VERSION_ID").split(QLatin1Char('.'));
    // Missing or non-numeric parts count as 0: "24.04" gives 24, 4, 0, 0.
    auto teil = [&teile](int i) { return i < teile.size() ? teile[i].toInt() : 0; };
    return {teil(0), teil(1), teil(2), teil(3)};
}

QString CDeviceInfo_Linux::OSVersionBuild()
{
    utsname u{};
    if (uname(&u) != 0)
        return {};
    return QString::fromUtf8(u.release);
}

CDeviceInfo_CPU CDeviceInfo_Linux::CPU()
{
    // Asks for the processor the program runs on, not the one it was built for.
    const QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == QLatin1String("x86_64"))
        return CDeviceInfo_CPU::IntelX64;
    if (arch == QLatin1String("i386"))
        return CDeviceInfo_CPU::IntelX86;
    if (arch == QLatin1String("arm64"))
        return CDeviceInfo_CPU::ARM64;
    if (arch == QLatin1String("arm"))
        return CDeviceInfo_CPU::ARM32;
    return CDeviceInfo_CPU::Unbekannt;
}

QString CDeviceInfo_Linux::HostName()
{
    char buf[256] = {};
    // The last byte is held back, so a name that was cut still ends in a zero.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return QString::fromUtf8(buf);
}

QString CDeviceInfo_Linux::UserName()
{
    passwd pw{};
    passwd *res = nullptr;
    char buf[4096];
    // A user without an entry also returns 0, so res has to be tested too. The name points into
    // buf and is copied before that ends.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) != 0 || !res)
        return {};
    return QString::fromUtf8(res->pw_name);
}

QTimeZone CDeviceInfo_Linux::TimeZone()
{
    return QTimeZone::systemTimeZone();
}

QDateTime CDeviceInfo_Linux::Jetzt()
{
    return QDateTime::currentDateTime();
}

QString CDeviceInfo_Linux::DevAuthPruefen()
{
    return QVDevAuth_Pruefen();
}
