/*
 * Checks how CDeviceInfo turns facts about machine, user, time and application into an ordered
 * list of KEY=value entries, and how that list behaves when values change later. A scripted
 * platform and an application record go into the constructor, and the tests read the result back
 * through Liste, Wert and Text. Further tests run the Linux platform on temporary files and on the
 * real host. The device variables and the screen form are process-wide and shared between tests,
 * so the fixture empties both around each one.
 */
#include "QVTestPrintTo.h"
#include "QVException.h"
#include "UQV.DeviceInfo.Linux.h"
#include "UQV.DeviceInfo.Screen.h"
#include "UQV.DeviceInfo.Vars.h"
#include "UQV.DeviceInfo.h"
#include "UQV.Utils.FileSystem.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Tests change these fields before they build a CDeviceInfo, so one fact varies while the rest
// stays fixed.
struct FakePlatform : IDeviceInfoPlatform {
    QString serial = QStringLiteral("SERIAL1");
    // The first two numbers form the version and the last two the service pack, so this value
    // yields Version(10.15) and ServicePack(7.0).
    CDeviceInfo_OSVersion version{10, 15, 7, 0};
    QString build = QStringLiteral("19H2");
    CDeviceInfo_CPU cpu = CDeviceInfo_CPU::IntelX64;
    QString host = QStringLiteral("mymac.local");
    QString user = QStringLiteral("anna");
    // With this error text the list has no FINGERAUTH entry and 34 entries in all; OK adds
    // FINGERAUTH=YES as the 35th.
    QString devAuth = QStringLiteral("<Error:nv_fuer_os>");

    QString GetDeviceID() override { return serial; }
    CDeviceInfo_OSVersion OSVersion() override { return version; }
    QString OSVersionBuild() override { return build; }
    CDeviceInfo_CPU CPU() override { return cpu; }
    QString HostName() override { return host; }
    QString UserName() override { return user; }
    QTimeZone TimeZone() override { return QTimeZone("Europe/Berlin"); }
    // A fixed summer moment keeps the time entries reproducible: noon UTC on 1 July is 14:00 in
    // Berlin, hence an offset of 2 and daylight time True.
    QDateTime Jetzt() override { return QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC); }
    QString DevAuthPruefen() override { return devAuth; }
};

CDeviceInfo_App fakeApp()
{
    return {QStringLiteral("DE"),
            QStringLiteral("EN"),
            QStringLiteral("/opt/q/quelvix"),
            QStringLiteral("quelvix"),
            QStringLiteral("/opt/q/"),
            QStringLiteral("NoCheck"),
            QStringLiteral("/home/a/quelvix/"),
            QStringLiteral("--GetPossibleHomeDirs--")};
}

// Recomputes the expected DEVID without the class under test: SHA-256 over the Latin-1 bytes,
// written as 64 upper-case hex digits.
QString sha(const QString &s)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(s.toLatin1(), QCryptographicHash::Sha256).toHex().toUpper());
}

class DeviceInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVDevInfo_Set({});
        // With no form registered the screen and client sizes and the DPI come out as zero, which
        // the list test relies on.
        QVScreen_SetScreenInfoForm(nullptr);
    }
    void TearDown() override
    {
        QVDevInfo_Set({});
        QVScreen_SetScreenInfoForm(nullptr);
    }
};

TEST_F(DeviceInfo, ListInOrderAndForm)
{
    FakePlatform p;
    CDeviceInfo info(p, fakeApp());
    const QString os = QStringLiteral("LINUX Catalina -Version(10.15) -Build(19H2) -ServicePack(7.0)");
    // These 24 entries are compared in full, so their order counts as much as their text.
    const QStringList expected = {
        QStringLiteral("Sprache=DE"),
        QStringLiteral("Sprache_Dev=EN"),
        QStringLiteral("CLIENT_SOFTWARE=quelvix"),
        QStringLiteral("CLIENT_SOFTWARE_NAME=quelvix"),
        QStringLiteral("CLIENT_VERSION=1.6.1.18555"),
        QStringLiteral("CLIENT_BITS=64"),
        QStringLiteral("EXECUTABLE=/opt/q/quelvix"),
        QStringLiteral("EXE_NAME=quelvix"),
        QStringLiteral("EXE_PFAD=/opt/q/"),
        QStringLiteral("EXE_PFAD_SCHREIBRECHT=NoCheck"),
        QStringLiteral("WORK_PFAD=/home/a/quelvix/"),
        QStringLiteral("WORK_PFAD_ABLAUF=--GetPossibleHomeDirs--"),
        QStringLiteral("OS_Name=LINUX"),
        QStringLiteral("OS=") + os,
        QStringLiteral("OS_Version=10.15"),
        QStringLiteral("OS_Version_Build=19H2"),
        QStringLiteral("OS_Version_Name=Catalina"),
        QStringLiteral("OS_Version_SP=7.0"),
        QStringLiteral("OS_CPU_BITS=64"),
        QStringLiteral("OS_CPU_ABI=IntelX64"),
        QStringLiteral("NID=mymac"),
        QStringLiteral("WHO=anna"),
        QStringLiteral("DEVID=") + sha(QStringLiteral("LINUX_SERIAL1")),
        QStringLiteral("TIME_ID=Europe/Berlin"),
    };
    const QStringList l = info.Liste();
    // ASSERT rather than EXPECT, because the loop below indexes up to l[33] and a shorter list
    // would be read out of bounds.
    ASSERT_EQ(l.size(), 34);
    EXPECT_EQ(l.mid(0, expected.size()), expected);
    const QStringList rest = {QStringLiteral("TIME_NAME="),       QStringLiteral("TIME_UTC_OFFSET=2"),
                              QStringLiteral("TIME_GMT="),        QStringLiteral("TIME_DAYLIGHT=True"),
                              QStringLiteral("ScreenSize=0x0"),   QStringLiteral("ScreenSizeCM=0x0"),
                              QStringLiteral("ClientSize=0x0"),   QStringLiteral("ClientPixels=0x0"),
                              QStringLiteral("ScreenPixels=0x0"), QStringLiteral("ScreenDPI=0")};
    // Index 24 is the first entry after the fixed block. Just the start is compared, so TIME_NAME
    // and TIME_GMT may carry whatever text the host's zone data gives, as long as it has no blank.
    for (int i = 0; i < rest.size(); ++i) {
        SCOPED_TRACE(rest[i].toStdString());
        EXPECT_TRUE(l[24 + i].startsWith(rest[i]));
        EXPECT_FALSE(l[24 + i].contains(QLatin1Char(' ')));
    }
    // The separator also follows the last entry and so acts as a terminator: entries A and B give
    // A, 4, B, 4.
    EXPECT_EQ(info.Text(), l.join(QChar(0x0004)) + QChar(0x0004));
    EXPECT_FALSE(info.Text().contains(QStringLiteral("FINGERAUTH")));

    // Building the object also fills the process-wide variables. Their OS_Name holds the long text
    // that the list files under OS, whereas the list's own OS_Name is just LINUX.
    const TQVDevInfo_Vars v = QVDevInfo_Get();
    EXPECT_EQ(v.OS_Name, os);
    EXPECT_EQ(v.NID, QStringLiteral("mymac"));
    EXPECT_EQ(v.Who, QStringLiteral("anna"));
    EXPECT_EQ(v.OS_CPU_ABI, QStringLiteral("IntelX64"));
}

// Walks the derived entries through their edge cases. An empty build drops the Build part, and a
// version without a known name drops the name. The host name is cut at its first dot, so
// a.localdomain.x becomes a; control characters vanish from it, and an empty one is replaced by
// ERROR-GetHostName. The word size follows from the CPU type.
TEST_F(DeviceInfo, PlatformFactsTable)
{
    struct Case {
        const char *name;
        CDeviceInfo_OSVersion version;
        QString build, host;
        CDeviceInfo_CPU cpu;
        QString os, nid, bits, abi;
    } cases[] = {
        {"unnamed version",
         {10, 13, 0, 0},
         QString(),
         QStringLiteral("a.localdomain.x"),
         CDeviceInfo_CPU::ARM64,
         QStringLiteral("LINUX -Version(10.13) -ServicePack(0.0)"),
         QStringLiteral("a"),
         QStringLiteral("64"),
         QStringLiteral("ARM64")},
        {"debian",
         {12, 0, 0, 0},
         QStringLiteral("6.1.0"),
         QStringLiteral("host\u0001\u0003"),
         CDeviceInfo_CPU::IntelX86,
         QStringLiteral("LINUX -Version(12.0) -Build(6.1.0) -ServicePack(0.0)"),
         QStringLiteral("host"),
         QStringLiteral("32"),
         QStringLiteral("IntelX86")},
        {"no host name",
         {10, 10, 1, 2},
         QString(),
         QString(),
         CDeviceInfo_CPU::ARM32,
         QStringLiteral("LINUX Yosemite -Version(10.10) -ServicePack(1.2)"),
         QStringLiteral("ERROR-GetHostName"),
         QStringLiteral("32"),
         QStringLiteral("ARM32")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes what the previous row left in the process-wide variables, so no value can carry
        // over into this one.
        QVDevInfo_Set({});
        FakePlatform p;
        p.version = c.version;
        p.build = c.build;
        p.host = c.host;
        p.cpu = c.cpu;
        CDeviceInfo info(p, fakeApp());
        EXPECT_EQ(info.Wert(QStringLiteral("OS")), c.os);
        EXPECT_EQ(info.Wert(QStringLiteral("NID")), c.nid);
        EXPECT_EQ(info.Wert(QStringLiteral("OS_CPU_BITS")), c.bits);
        EXPECT_EQ(info.Wert(QStringLiteral("OS_CPU_ABI")), c.abi);
    }
}

// Characters with codes up to 4 would split an entry or a protocol field if a path or build text
// brought them in. They are removed, not replaced: 6.1 followed by 3, 4 and x becomes 6.1x.
TEST_F(DeviceInfo, SystemTextsNeverSplitAnEntryOrAProtocolField)
{
    FakePlatform p;
    p.build = QStringLiteral("6.1\x03") + QChar(4) + QStringLiteral("x");
    CDeviceInfo_App app = fakeApp();
    app.executable = QStringLiteral("/opt/q\x02/quelvix");
    app.exePfad = QStringLiteral("/opt/q\x02/");
    // The 4 is added as a QChar because a hex escape takes in the hex digits that follow it:
    // inside the literal, directly before the b, it would be read as 4b, the letter K.
    app.workPfad = QStringLiteral("/home/a") + QChar(4) + QStringLiteral("b/");
    app.sprache = QString(QChar(0)) + QStringLiteral("DE\x01");
    CDeviceInfo info(p, app);
    const QStringList l = info.Liste();
    EXPECT_EQ(l.size(), 34);
    for (const QString &entry : l) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_FALSE(std::any_of(entry.begin(), entry.end(), [](QChar c) { return c.unicode() <= 4; }));
    }
    EXPECT_EQ(info.Wert(QStringLiteral("EXECUTABLE")), QStringLiteral("/opt/q/quelvix"));
    EXPECT_EQ(info.Wert(QStringLiteral("WORK_PFAD")), QStringLiteral("/home/ab/"));
    EXPECT_EQ(info.Wert(QStringLiteral("Sprache")), QStringLiteral("DE"));
    EXPECT_EQ(info.Wert(QStringLiteral("OS_Version_Build")), QStringLiteral("6.1x"));
}

// Later entries are appended behind the built list, and setting a key again replaces its value
// without moving it. FINGERAUTH takes index 34 here, so the appended ones start at 35.
TEST_F(DeviceInfo, EntriesSetLaterAndMissingSerial)
{
    FakePlatform p;
    p.devAuth = QStringLiteral("OK");
    CDeviceInfo info(p, fakeApp());
    EXPECT_EQ(info.Liste().last(), QStringLiteral("FINGERAUTH=YES"));

    info.DeviceToken_Set(QStringLiteral("t1"));
    info.SetWert(QStringLiteral("Obj_Pro_Zeile"), QStringLiteral("3"));
    info.DeviceToken_Set(QStringLiteral("t2"));
    info.SetWertOderEntfernen(QStringLiteral("SSL_Active"), QStringLiteral("1"));
    const QStringList l = info.Liste();
    EXPECT_EQ(l.mid(35), (QStringList{QStringLiteral("DeviceToken=t2"), QStringLiteral("Obj_Pro_Zeile=3"),
                                      QStringLiteral("SSL_Active=1")}));
    // An empty value removes the entry: the 35 built ones plus DeviceToken and Obj_Pro_Zeile make
    // 37.
    info.SetWertOderEntfernen(QStringLiteral("SSL_Active"), QString());
    EXPECT_EQ(info.Liste().size(), 37);

    // Connection texts carry "=" of their own; the list and protocol separators are dropped.
    info.SetWertOderEntfernen(QStringLiteral("SSL_X509_Subject"), QStringLiteral("/C=DE/O=Firma/CN=srv"));
    info.SetWertOderEntfernen(QStringLiteral("TCP_CONNECT_Protocol"),
                              QStringLiteral("IP=1.2.3.4") + QChar(4) + QChar(1) + QStringLiteral("Port=20110"));
    info.SetWertOderEntfernen(QStringLiteral("SSL_X509_Subject"), QStringLiteral("/CN=neu=x"));
    EXPECT_EQ(info.Liste().mid(37), (QStringList{QStringLiteral("SSL_X509_Subject=/CN=neu=x"),
                                                 QStringLiteral("TCP_CONNECT_Protocol=IP=1.2.3.4Port=20110")}));
    EXPECT_EQ(info.Wert(QStringLiteral("SSL_X509_Subject")), QStringLiteral("/CN=neu=x"));

    // Without an instance the global setter does nothing.
    QVDeviceInfo_SetInstance(nullptr);
    EXPECT_NO_THROW(QVDeviceInfo_SetWert(QStringLiteral("Obj_Pro_Zeile"), QStringLiteral("4")));
    // The registered pointer refers to a local object and the fixture does not reset it, so it has
    // to be cleared again before the test ends.
    QVDeviceInfo_SetInstance(&info);
    QVDeviceInfo_SetWert(QStringLiteral("Obj_Pro_Zeile"), QStringLiteral("4"));
    QVDeviceInfo_SetInstance(nullptr);
    EXPECT_EQ(info.Wert(QStringLiteral("Obj_Pro_Zeile")), QStringLiteral("4"));

    // An empty serial makes the constructor throw, so no object without a usable DEVID comes into
    // being.
    p.serial.clear();
    try {
        CDeviceInfo ohne(p, fakeApp());
        ADD_FAILURE() << "no exception";
    } catch (const EQV_Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("NoDeviceID!"));
    }
}

// The protocol client keeps the list's text as it was when the client was made;
// the time zone's display name (without blanks) is in it and in the list wherever
// it is read, whether the copy was taken before the list was first read or after.
TEST_F(DeviceInfo, ASnapshotIsTheListAsItWasWithTheTimeZoneName)
{
    FakePlatform p;
    const QString zeitName =
        QStringLiteral("TIME_NAME=") +
        QTimeZone("Europe/Berlin").displayName(p.Jetzt(), QTimeZone::DefaultName).remove(QLatin1Char(' '));
    // TIME_NAME= is 10 characters long, so a greater size proves that the zone has a display name;
    // mid(10) below cuts at the same place.
    ASSERT_GT(zeitName.size(), 10);
    for (const bool vorherGelesen : {false, true}) {
        SCOPED_TRACE(vorherGelesen ? "list read before" : "list not read before");
        CDeviceInfo info(p, fakeApp());
        if (vorherGelesen) {
            EXPECT_EQ(info.Wert(QStringLiteral("NID")), QStringLiteral("mymac"));
        }
        const std::function<QString()> schnappschuss = info.TextSchnappschuss();
        // Added after the copy was taken, so it must show up in the list but not in the copied
        // text.
        info.SetWert(QStringLiteral("Obj_Pro_Zeile"), QStringLiteral("3"));
        const QString text = schnappschuss();
        QStringList liste = info.Liste();
        EXPECT_EQ(liste[24], zeitName);
        EXPECT_EQ(info.Wert(QStringLiteral("TIME_NAME")), zeitName.mid(10));
        ASSERT_EQ(liste.last(), QStringLiteral("Obj_Pro_Zeile=3"));
        // Without the late entry the list is again what it was when the copy was taken, so joining
        // it must give exactly the copied text.
        liste.removeLast();
        EXPECT_EQ(text, liste.join(QChar(0x0004)) + QChar(0x0004));
        EXPECT_EQ(schnappschuss(), text);
    }
    // A line written under its key before the list was read takes its place.
    CDeviceInfo info(p, fakeApp());
    const std::function<QString()> schnappschuss = info.TextSchnappschuss();
    info.SetWertOderEntfernen(QStringLiteral("TIME_NAME"), QStringLiteral("Ortszeit"));
    EXPECT_EQ(info.Liste()[24], QStringLiteral("TIME_NAME=Ortszeit"));
    // The copy keeps the zone's own name although the list now says Ortszeit. The separators on
    // both sides make this match a whole entry.
    EXPECT_TRUE(schnappschuss().contains(QChar(0x0004) + zeitName + QChar(0x0004)));
}

TEST_F(DeviceInfo, ScreenEntriesFromTheForm)
{
    // Numbers carry up to 15 significant digits and no trailing zeros. A float is widened to
    // double first, and that shows: 13.333333f becomes 13.3333330154419, while 0.5 inch times 2.54
    // gives 1.27.
    struct Case {
        double v;
        const char *text;
    } zahlen[] = {
        {13.333333f, "13.3333330154419"}, {1920.0f, "1920"}, {0.0f, "0"}, {double(0.5f) * 2.54, "1.27"}};
    for (const Case &c : zahlen)
        EXPECT_EQ(QVDeviceInfo_Zahl(c.v), QString::fromLatin1(c.text));

    QWindow form;
    form.resize(800, 600);
    // Registered before the object is built, since the list keeps the sizes taken from the form
    // even after a later UpdateScreenInfos.
    QVScreen_SetScreenInfoForm(&form);
    FakePlatform p;
    CDeviceInfo info(p, fakeApp());
    QScreen *s = form.screen();
    ASSERT_NE(s, nullptr);
    const qreal dpr = s->devicePixelRatio();
    EXPECT_EQ(info.Wert(QStringLiteral("ClientSize")), QStringLiteral("800x600"));
    // Client sizes are in logical units and become pixels through the device pixel ratio: at a
    // ratio of 1.5, 800x600 gives 1200x900.
    EXPECT_EQ(info.Wert(QStringLiteral("ClientPixels")),
              QVDeviceInfo_Zahl(float(800 * dpr)) + QLatin1Char('x') + QVDeviceInfo_Zahl(float(600 * dpr)));
    EXPECT_EQ(info.Wert(QStringLiteral("ScreenPixels")),
              QString::number(qRound(s->geometry().width() * dpr)) + QLatin1Char('x') +
                  QString::number(qRound(s->geometry().height() * dpr)));
    EXPECT_EQ(info.Wert(QStringLiteral("ScreenDPI")), QVDeviceInfo_Zahl(float(s->physicalDotsPerInch())));
    const QPointF inch = info.ScreenSize();
    EXPECT_GT(inch.x(), 0);
    EXPECT_EQ(info.Wert(QStringLiteral("ScreenSizeCM")),
              QVDeviceInfo_Zahl(inch.x() * 2.54) + QLatin1Char('x') + QVDeviceInfo_Zahl(inch.y() * 2.54));

    // A resize reaches the fields, not the list.
    form.resize(400, 300);
    info.UpdateScreenInfos();
    EXPECT_EQ(info.ClientSize(), QPointF(400, 300));
    EXPECT_EQ(info.Wert(QStringLiteral("ClientSize")), QStringLiteral("800x600"));
}

// The serial is derived from the machine id when that file is there; otherwise a generated one is
// stored in the substitute file and read back by later objects. With neither available it is
// empty, which is the case in which CDeviceInfo throws.
TEST_F(DeviceInfo, LinuxSerialAndVersion)
{
    QTemporaryDir dir;
    // The local QFile closes when the lambda returns, so the content is on disk before the caller
    // uses the path. WriteOnly truncates, which lets the os-release rows reuse one name.
    auto schreibe = [&](const QString &name, const QByteArray &inhalt) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(inhalt);
        return f.fileName();
    };
    CDeviceInfo_Linux::Quellen q;
    q.machineIdDatei = schreibe(QStringLiteral("machine-id"), "0123456789abcdef0123456789abcdef\n");
    q.ersatzIdDatei = dir.filePath(QStringLiteral("device.id"));
    const QString serial = CDeviceInfo_Linux(q).GetDeviceID();
    EXPECT_EQ(serial.size(), 64);
    // The serial must identify the machine without carrying the raw machine id.
    EXPECT_FALSE(serial.contains(QStringLiteral("0123456789"), Qt::CaseInsensitive));
    EXPECT_EQ(CDeviceInfo_Linux(q).GetDeviceID(), serial);
    EXPECT_FALSE(QFile::exists(q.ersatzIdDatei));

    q.machineIdDatei = dir.filePath(QStringLiteral("fehlt"));
    const QString generiert = CDeviceInfo_Linux(q).GetDeviceID();
    EXPECT_EQ(generiert.size(), 64);
    EXPECT_NE(generiert, serial);
    EXPECT_TRUE(QFile::exists(q.ersatzIdDatei));
    // A new object must return the stored id, otherwise the device would change its identity at
    // the next start.
    EXPECT_EQ(CDeviceInfo_Linux(q).GetDeviceID(), generiert);
    q.ersatzIdDatei.clear();
    EXPECT_EQ(CDeviceInfo_Linux(q).GetDeviceID(), QString());

    // VERSION_ID is accepted bare and in either kind of quotes. Its parts become numbers, so 22.04
    // gives minor 4, a third part lands in spMajor, and absent parts count as 0.
    struct Case {
        QByteArray osRelease;
        int major, minor, spMajor;
    } versionen[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", 12, 0, 0},
        {"VERSION_ID=22.04\n", 22, 4, 0},
        {"VERSION_ID='3.19.1'\n", 3, 19, 1},
        {"NAME=x\n", 0, 0, 0},
    };
    for (const Case &c : versionen) {
        SCOPED_TRACE(c.osRelease.toStdString());
        q.osReleaseDatei = schreibe(QStringLiteral("os-release"), c.osRelease);
        const CDeviceInfo_OSVersion v = CDeviceInfo_Linux(q).OSVersion();
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.spMajor, c.spMajor);
    }
    EXPECT_EQ(CDeviceInfo_Linux(q).DevAuthPruefen(), QStringLiteral("<Error:nv_fuer_os>"));
}

TEST_F(DeviceInfo, RealPlatformBuildsTheList)
{
    QTemporaryDir dir;
    // The data folder points into the temporary directory just while platform and list are built.
    // It is cleared afterwards so that later tests do not inherit a path that is deleted with this
    // one.
    QVFile_SetDatenPfad(dir.path() + QLatin1Char('/'));
    CDeviceInfo_Linux linux;
    CDeviceInfo info(linux, QVDeviceInfo_AppAktuell());
    QVFile_SetDatenPfad(QString());
    EXPECT_EQ(info.Liste().size(), 34);
    EXPECT_EQ(info.Wert(QStringLiteral("DEVID")), CDeviceInfo::DevIdAusSerial(info.DevIdKlartext()));
    // No name may stand between LINUX and the version, so this expects a host whose version is not
    // one of the named ones, such as 10.15.
    EXPECT_TRUE(QVDevInfo_OS_Name().startsWith(QStringLiteral("LINUX -Version(")));
    EXPECT_FALSE(info.Wert(QStringLiteral("NID")).isEmpty());
}

} // namespace
