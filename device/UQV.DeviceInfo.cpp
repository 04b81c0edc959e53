/*
 * Builds the list of name=value entries that describes the device, then serves and updates it
 * under a lock. The constructor gathers program, system, time and screen facts from the platform
 * object and the screen functions, and throws when there is no device identifier. The time zone's
 * display name is put off: its entry stays empty until a reader of the list needs it. A global
 * pointer, under a lock of its own, gives other code the current instance.
 */
#include "UQV.DeviceInfo.h"

#include "QVException.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.DeviceInfo.Screen.h"
#include "UQV.Crypt.h"
#include "UQV.DeviceInfo.Vars.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Version.h"

#include <QLocale>

namespace {

const QString kDevInfo = QStringLiteral("DEVINFO");
constexpr QChar kListLB = QChar(0x0004);

// Guards the pointer only, not the object behind it.
std::mutex g_instanceLock;
CDeviceInfo *g_instance = nullptr;

QString ohneBlanks(QString s)
{
    s.remove(QLatin1Char(' '));
    return s;
}

QString paar(const QPointF &p)
{
    return QVDeviceInfo_Zahl(p.x()) + QLatin1Char('x') + QVDeviceInfo_Zahl(p.y());
}

// Names from the system go into the list and from there into protocol fields;
// the framing characters and the list's own separator must not reach them.
QString ohneSteuerzeichen(QString s)
{
    // Drops the codes 0 to 4 and nothing else; tabs and line feeds stay.
    s.removeIf([](QChar c) { return c.unicode() <= 0x0004; });
    return s;
}

// Compares the whole text, so "10.1" does not match "10.10". An unknown version gives an empty
// name, which the OS text then leaves out.
QString versionName(const QString &version)
{
    static const struct {
        const char *version, *name;
    } tabelle[] = {
        {"10.8", "Mountain Lion"}, {"10.9", "Mavericks"}, {"10.10", "Yosemite"}, {"10.11", "El Capitan"},
        {"10.12", "Sierra"},       {"10.14", "Mojave"},   {"10.15", "Catalina"},
    };
    for (const auto &z : tabelle)
        if (version == QLatin1String(z.version))
            return QString::fromLatin1(z.name);
    return {};
}

const QString kZeitName = QStringLiteral("TIME_NAME");

} // namespace

// The display name of the time zone at the moment the list was made, worked out
// once by whichever reader comes first.
struct CDeviceInfo::RZeitName {
    QTimeZone tz;
    QDateTime jetzt;
    std::once_flag einmal;
    QString zeile;

    const QString &Zeile()
    {
        // Snapshots on several threads may share this object: the first caller does the work, the
        // others wait for it and then read the finished line.
        std::call_once(einmal, [this] {
            zeile = kZeitName + QLatin1Char('=') +
                    ohneSteuerzeichen(ohneBlanks(tz.displayName(jetzt, QTimeZone::DefaultName)));
        });
        return zeile;
    }
    // Its line in a copy of the list made while it waited.
    void Eintragen(TQVStringList &liste)
    {
        // Replaces the entry where it stands and does not add one that is missing from the list.
        const int i = liste.IndexOfName(kZeitName);
        if (i >= 0)
            liste.replace(i, Zeile());
    }
};

CDeviceInfo_App QVDeviceInfo_AppAktuell()
{
    const QVFile_Pfade p = QVFile_GetPfade();
    // Values are matched to fields by position alone, so this order must follow the structure's
    // declaration.
    return {QVSprache_Aktuell(), QVSprache_Device(),    p.executable, p.exeName,
            p.exePfad,           p.exePfadSchreibrecht, p.homePfad,   p.workPfadAblauf};
}

QString QVDeviceInfo_Zahl(double v)
{
    // Fifteen digits hide the rounding noise of a double, so 0.1 stays "0.1". Very small or large
    // values switch to exponent form: 0.00001 gives "1e-05".
    QString s = QString::number(v, 'g', 15);
    const QString dp = QLocale().decimalPoint();
    if (dp != QLatin1String("."))
        s.replace(QLatin1Char('.'), dp);
    return s;
}

QString CDeviceInfo::DevIdAusSerial(const QString &serial)
{
    // The system's name is part of the hashed text, so the same serial under another system name
    // gives another identifier.
    const QString text = QString::fromLatin1(QVDEVINFO_OS_NAME) + QLatin1Char('_') + serial;
    return QU_StrToHex(QVCrypt_Hash(QStringLiteral("SHA256"), text));
}

CDeviceInfo::CDeviceInfo(IDeviceInfoPlatform &platform, const CDeviceInfo_App &app)
{
    QVJUMP("CDeviceInfo.Create");
    FInfoList.NameValueSeparator = QLatin1Char('=');
    FInfoList.LineBreak = kListLB;
    // Paths and versions come from the system as well: none of them may split an entry.
    auto add = [this](const char *key, const QString &value) {
        // Appends without looking for an entry of the same name, so each key may be added only
        // once during construction.
        FInfoList.append(QString::fromLatin1(key) + QLatin1Char('=') + ohneSteuerzeichen(value));
    };
    const QString osName = QString::fromLatin1(QVDEVINFO_OS_NAME);
    // A working copy, completed below and stored again with QVDevInfo_Set. NID and Who are kept if
    // they are already filled.
    TQVDevInfo_Vars vars = QVDevInfo_Get();

    add("Sprache", app.sprache);
    add("Sprache_Dev", app.spracheDev);
    add("CLIENT_SOFTWARE", QStringLiteral("quelvix"));
    add("CLIENT_SOFTWARE_NAME", QStringLiteral("quelvix"));
    add("CLIENT_VERSION", QV_ClientVersion);
    add("CLIENT_BITS", QStringLiteral("64"));
    add("EXECUTABLE", app.executable);
    add("EXE_NAME", app.exeName);
    add("EXE_PFAD", app.exePfad);
    add("EXE_PFAD_SCHREIBRECHT", app.exePfadSchreibrecht);
    add("WORK_PFAD", app.workPfad);
    add("WORK_PFAD_ABLAUF", app.workPfadAblauf);
    add("OS_Name", osName);

    Dev_ID = platform.GetDeviceID();
    const CDeviceInfo_OSVersion v = platform.OSVersion();
    // The parts 12, 4, 0, 0 give the version "12.4" and the service pack "0.0".
    vars.OS_Version = QString::number(v.major) + QLatin1Char('.') + QString::number(v.minor);
    vars.OS_Version_Name = versionName(vars.OS_Version);
    vars.OS_Version_SP = QString::number(v.spMajor) + QLatin1Char('.') + QString::number(v.spMinor);
    const QString build = ohneSteuerzeichen(platform.OSVersionBuild());
    // An empty build leaves the value that QVDevInfo_Get delivered.
    if (!build.isEmpty())
        vars.OS_Version_Build = build;
    QString os = osName;
    if (!vars.OS_Version_Name.isEmpty())
        os += QLatin1Char(' ') + vars.OS_Version_Name;
    if (!vars.OS_Version.isEmpty())
        os += QStringLiteral(" -Version(") + vars.OS_Version + QLatin1Char(')');
    if (!vars.OS_Version_Build.isEmpty())
        os += QStringLiteral(" -Build(") + vars.OS_Version_Build + QLatin1Char(')');
    if (!vars.OS_Version_SP.isEmpty())
        os += QStringLiteral(" -ServicePack(") + vars.OS_Version_SP + QLatin1Char(')');
    // The long text goes into vars.OS_Name and the entry "OS", while the entry "OS_Name" above
    // holds the bare system name.
    vars.OS_Name = os;

    add("OS", vars.OS_Name);
    add("OS_Version", vars.OS_Version);
    add("OS_Version_Build", vars.OS_Version_Build);
    add("OS_Version_Name", vars.OS_Version_Name);
    add("OS_Version_SP", vars.OS_Version_SP);

    // An unknown processor leaves both values as QVDevInfo_Get delivered them.
    switch (platform.CPU()) {
    case CDeviceInfo_CPU::IntelX86:
        vars.OS_CPU_BITS = QStringLiteral("32"), vars.OS_CPU_ABI = QStringLiteral("IntelX86");
        break;
    case CDeviceInfo_CPU::IntelX64:
        vars.OS_CPU_BITS = QStringLiteral("64"), vars.OS_CPU_ABI = QStringLiteral("IntelX64");
        break;
    case CDeviceInfo_CPU::ARM32:
        vars.OS_CPU_BITS = QStringLiteral("32"), vars.OS_CPU_ABI = QStringLiteral("ARM32");
        break;
    case CDeviceInfo_CPU::ARM64:
        vars.OS_CPU_BITS = QStringLiteral("64"), vars.OS_CPU_ABI = QStringLiteral("ARM64");
        break;
    case CDeviceInfo_CPU::Unbekannt:
        break;
    }
    add("OS_CPU_BITS", vars.OS_CPU_BITS);
    add("OS_CPU_ABI", vars.OS_CPU_ABI);

    // A name set beforehand wins over the host name. Otherwise everything from the first ".local"
    // on is cut, so "desk.local" becomes "desk"; if nothing remains, the error text stands in and
    // NID is not empty.
    if (vars.NID.isEmpty()) {
        QString nid = ohneSteuerzeichen(platform.HostName());
        const qsizetype i = nid.indexOf(QLatin1String(".local"));
        if (i >= 0)
            nid.truncate(i);
        vars.NID = nid.isEmpty() ? QStringLiteral("ERROR-GetHostName") : nid;
    }
    add("NID", vars.NID);
    if (vars.Who.isEmpty())
        vars.Who = ohneSteuerzeichen(platform.UserName());
    add("WHO", vars.Who);
    QVDevInfo_Set(vars);

    // Tested after QVDevInfo_Set, so the values gathered so far are stored even when the
    // constructor throws here.
    if (Dev_ID.isEmpty())
        throw EQV_Exception(QStringLiteral("NoDeviceID!"));
    // The list gets the hash; the platform's own value stays in the member.
    add("DEVID", DevIdAusSerial(Dev_ID));

    const QTimeZone tz = platform.TimeZone();
    const QDateTime jetzt = platform.Jetzt();
    add("TIME_ID", ohneBlanks(QString::fromUtf8(tz.id())));
    // Holds the place in the list. The finished line later replaces this entry by name, so the
    // order does not change.
    add("TIME_NAME", QString());
    m_zeitName = std::make_shared<RZeitName>();
    m_zeitName->tz = tz;
    m_zeitName->jetzt = jetzt;
    // Whole hours, cut towards zero: 19800 seconds (5.5 hours) give 5, and -12600 give -3.
    add("TIME_UTC_OFFSET", QString::number(tz.offsetFromUtc(jetzt) / 3600));
    add("TIME_GMT", ohneBlanks(tz.abbreviation(jetzt)));
    add("TIME_DAYLIGHT", tz.isDaylightTime(jetzt) ? QStringLiteral("True") : QStringLiteral("False"));

    GetScreenInfos();
    // Runs before FINGERAUTH is added, so that entry is not in this log. With the log on, reading
    // the list here already works out the zone name.
    DbgDeviceInfos(QString());
    // The entry exists only after an "OK"; with another answer the key is missing rather than set
    // to NO.
    if (platform.DevAuthPruefen() == QLatin1String("OK"))
        add("FINGERAUTH", QStringLiteral("YES"));
}

CDeviceInfo::~CDeviceInfo() = default;

void CDeviceInfo::GetScreenInfos()
{
    // The entries are appended, not updated, so a second call would double them. The size in
    // inches is read only here; UpdateScreenInfos leaves it alone.
    FScreenSize = QVScreen_GetScreenSize();
    FInfoList.append(QStringLiteral("ScreenSize=") + paar(FScreenSize));
    FInfoList.append(QStringLiteral("ScreenSizeCM=") + paar(FScreenSize * 2.54));
    // Takes m_lock itself and so has to be finished before the lock is taken here.
    UpdateScreenInfos();
    std::lock_guard g(m_lock);
    FInfoList.append(QStringLiteral("ClientSize=") + paar(FClientSize));
    FInfoList.append(QStringLiteral("ClientPixels=") + paar(FFormPixels));
    FInfoList.append(QStringLiteral("ScreenPixels=") + paar(FScreenPixels));
    FInfoList.append(QStringLiteral("ScreenDPI=") + QVDeviceInfo_Zahl(FScreenDPI));
}

void CDeviceInfo::UpdateScreenInfos()
{
    // The window is asked before the lock is taken, so readers do not wait for it. Only the
    // members change; the screen entries in the list keep the values from construction.
    const QPointF px = QVScreen_GetScreenPixels();
    const float dpi = QVScreen_GetScreenDPI();
    const QPointF client = QVScreen_GetClientSize();
    const QPointF form = QVScreen_GetFormPixels();
    std::lock_guard g(m_lock);
    FScreenPixels = px;
    FScreenDPI = dpi;
    FClientSize = client;
    FFormPixels = form;
}

void CDeviceInfo::DbgDeviceInfos(const QString &reason)
{
    if (!QVDebug_Enabled(kDevInfo))
        return;
    const QString origin = QStringLiteral("CDeviceInfo.DbgDeviceInfos");
    QVDebug_Log(kDevInfo, origin, QStringLiteral("-------------------------> (") + reason + QLatin1Char(')'));
    QVDebug_Log(kDevInfo, origin, QStringLiteral("DEV_ID_Klartext: ") + Dev_ID);
    // Liste takes m_lock, so this method must not be called while that lock is held.
    QVDebug_LogListe(kDevInfo, origin, Liste());
    QVDebug_Log(kDevInfo, origin, QStringLiteral("<------------------------"));
}

void CDeviceInfo::zeitNameEintragen() const
{
    // The caller holds m_lock. Once the line is entered the shared object is let go; snapshots
    // that still need it hold their own reference.
    if (!m_zeitName)
        return;
    m_zeitName->Eintragen(FInfoList);
    m_zeitName.reset();
}

void CDeviceInfo::zeitNameUeberschrieben(const QString &key)
{
    // A name set from outside must win, so the pending one is dropped before a reader could write
    // over it. The caller holds m_lock.
    if (key == kZeitName)
        m_zeitName.reset();
}

void CDeviceInfo::DeviceToken_Set(const QString &token)
{
    std::lock_guard g(m_lock);
    // Member and list entry change under one lock, so a reader of the list cannot meet one without
    // the other.
    FDeviceToken = token;
    FInfoList.UpdatePair(QStringLiteral("DeviceToken"), token);
}

void CDeviceInfo::FirebaseToken_Set(const QString &token)
{
    std::lock_guard g(m_lock);
    FFirebaseToken = token;
    FInfoList.UpdatePair(QStringLiteral("FirebaseToken"), token);
}

void CDeviceInfo::SetWert(const QString &key, const QString &value)
{
    std::lock_guard g(m_lock);
    FInfoList.UpdatePair(key, value);
    zeitNameUeberschrieben(key);
}

void CDeviceInfo::SetWertOderEntfernen(const QString &key, const QString &value)
{
    // Connection texts hold "=" of their own (certificate subjects, "IP=" in the
    // connect log): the line is written directly, never through the pair update,
    // which refuses them. Only the characters that would break the list or the
    // protocol field that carries it are dropped.
    QString wert = QU_OhneRahmenzeichen(value);
    wert.remove(FInfoList.LineBreak);
    std::lock_guard g(m_lock);
    zeitNameUeberschrieben(key);
    const int i = FInfoList.IndexOfName(key);
    // Tested after the cleaning, so a value made up only of dropped characters removes the entry
    // too.
    if (wert.isEmpty()) {
        if (i >= 0)
            FInfoList.removeAt(i);
        return;
    }
    const QString zeile = key + FInfoList.NameValueSeparator + wert;
    if (i >= 0)
        FInfoList.replace(i, zeile);
    else
        FInfoList.append(zeile);
}

QString CDeviceInfo::Text() const
{
    std::lock_guard g(m_lock);
    zeitNameEintragen();
    return FInfoList.Text();
}

std::function<QString()> CDeviceInfo::TextSchnappschuss() const
{
    std::lock_guard g(m_lock);
    // With no name pending the text is final and is captured as it is. Otherwise the list and the
    // name object are captured, and the lookup waits until the snapshot is called. It then needs
    // neither m_lock nor this object, which may be gone by that time.
    if (!m_zeitName)
        return [text = FInfoList.Text()] { return text; };
    return [liste = FInfoList, zeitName = m_zeitName] {
        // The captured list is const, and a repeated call has to start from it unchanged, so the
        // line goes into a copy.
        TQVStringList l = liste;
        zeitName->Eintragen(l);
        return l.Text();
    };
}

QStringList CDeviceInfo::Liste() const
{
    std::lock_guard g(m_lock);
    zeitNameEintragen();
    return FInfoList;
}

QString CDeviceInfo::Wert(const QString &key) const
{
    std::lock_guard g(m_lock);
    zeitNameEintragen();
    return FInfoList.Value(key);
}

QPointF CDeviceInfo::ClientSize() const
{
    // A point is two numbers; the lock keeps a reader from getting one old and one new while
    // UpdateScreenInfos writes.
    std::lock_guard g(m_lock);
    return FClientSize;
}

QPointF CDeviceInfo::ScreenSize() const
{
    std::lock_guard g(m_lock);
    return FScreenSize;
}

QPointF CDeviceInfo::ScreenPixels() const
{
    std::lock_guard g(m_lock);
    return FScreenPixels;
}

float CDeviceInfo::ScreenDPI() const
{
    std::lock_guard g(m_lock);
    return FScreenDPI;
}

QPointF CDeviceInfo::FormPixels() const
{
    std::lock_guard g(m_lock);
    return FFormPixels;
}

CDeviceInfo *QVDeviceInfo_Instance()
{
    // The lock ends with this call, so the caller has to know that the instance outlives its use
    // of the pointer.
    std::lock_guard g(g_instanceLock);
    return g_instance;
}

void QVDeviceInfo_SetInstance(CDeviceInfo *info)
{
    // Takes no ownership and does not delete the former instance; null withdraws it.
    std::lock_guard g(g_instanceLock);
    g_instance = info;
}

void QVDeviceInfo_SetWert(const QString &key, const QString &value)
{
    // Held across the call, so the instance cannot be exchanged midway. The order is
    // g_instanceLock first, then m_lock inside SetWert; code that holds m_lock must not come here.
    // Without an instance the value is dropped silently.
    std::lock_guard g(g_instanceLock);
    if (g_instance)
        g_instance->SetWert(key, value);
}
