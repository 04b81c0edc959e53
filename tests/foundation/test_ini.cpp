#include "QVTestArbeitsordner.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileExt.Ini.h"
#include "UQV.Utils.FileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

using Mode = TQVFile_Ini_Type;

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The working folder is a temporary one, found the way the program finds it.
class Ini : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        QVFile_InitPaths();
        home = QVFile_HomePfad();
        ASSERT_TRUE(home.startsWith(dir.path()));
    }
    void TearDown() override
    {
        QDir::setCurrent(oldCwd);
        QVFile_Shutdown();
        if (oldXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldXdg);
    }

    QTemporaryDir dir;
    QString oldCwd;
    QByteArray oldXdg;
    QString home;
};

TEST_F(Ini, ReadAndCleanUp)
{
    writeBytes(home + QLatin1String("morvat.ini"), "; settings\r\n[Verbindung]\r\nDNS = J ** resolve names\r\n"
                                                   "IPv6=** off\r\nLeer=\r\n Style =  X\t\r\n[Design]\r\nStyle=DUNKEL\r\n");
    struct Case {
        const char *section, *key, *def, *expected;
    } const cases[] = {
        {"Verbindung", "DNS", "N", "J"},
        {"verbindung", "dns", "N", "J"},
        {"Verbindung", "IPv6", "N", ""},
        {"Verbindung", "Leer", "D", ""},
        {"Verbindung", "Style", "", "X"},
        {"Design", "Style", "STANDARD", "DUNKEL"},
        {"Design", "Fehlt", " STANDARD ** default ", "STANDARD"},
        {"Fehlt", "DNS", "J", "J"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(IniFileRead(QStringLiteral("morvat"), QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                              QString::fromLatin1(c.def), Mode::tqvf_ini_Auto),
                  QLatin1String(c.expected));
    }
    EXPECT_EQ(IniFileRead(QStringLiteral("fehlt"), QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("\tJ ** x"),
                          Mode::tqvf_ini_OnlyUser),
              QLatin1String("J"));
}

TEST_F(Ini, FileNameAndFolder)
{
    const QString own = dir.path() + QLatin1String("/eigen/");
    QDir().mkpath(own);
    struct Case {
        QString datei;
        QString file;
    } const cases[] = {
        {"morvat", home + "morvat.ini"},
        {"TCPClient.ini", home + "TCPClient.ini"},
        {"Mixed.INI", home + "Mixed.INI"},
        {own + "cfg", own + "cfg.ini"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.datei.toStdString());
        ASSERT_TRUE(IniFileWrite(c.datei, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"), Mode::tqvf_ini_Auto));
        EXPECT_TRUE(QFile::exists(c.file));
        EXPECT_EQ(IniFileRead(c.datei, QStringLiteral("S"), QStringLiteral("K"), QString(), Mode::tqvf_ini_OnlyUser),
                  QLatin1String("v"));
    }
}

TEST_F(Ini, CentralModeUsesTheProgramFolder)
{
    const QString name = QStringLiteral("qv_ini_test_zentral");
    const QString file = QVFile_ExePfad() + name + QLatin1String(".ini");
    QFile::remove(file);
    if (!IniFileWrite(name, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("z"), Mode::tqvf_ini_OnlyZentral))
        GTEST_SKIP() << "program folder not writable";
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(IniFileRead(name, QStringLiteral("S"), QStringLiteral("K"), {}, Mode::tqvf_ini_OnlyZentral), QLatin1String("z"));
    EXPECT_EQ(IniFileRead(name, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d"), Mode::tqvf_ini_Auto),
              QLatin1String("d"));
    QFile::remove(file);
}

TEST_F(Ini, WriteChangesOnlyItsOwnLine)
{
    const QString path = home + QLatin1String("morvat.ini");
    const QByteArray before = "; Kommentar\r\n[Verbindung]\r\nDNS=J\r\nIPv6=N\r\n\r\n[Design]\r\nStyle=STANDARD\r\n";
    writeBytes(path, before);
    struct Step {
        const char *section, *key, *value;
        QByteArray after;
    } const steps[] = {
        {"verbindung", "dns", "N", "; Kommentar\r\n[Verbindung]\r\nDNS=N\r\nIPv6=N\r\n\r\n[Design]\r\nStyle=STANDARD\r\n"},
        {"Verbindung", "Neu", "1", "; Kommentar\r\n[Verbindung]\r\nDNS=N\r\nIPv6=N\r\nNeu=1\r\n\r\n[Design]\r\nStyle=STANDARD\r\n"},
        {"Cluster", "LastCluster", "host;443",
         "; Kommentar\r\n[Verbindung]\r\nDNS=N\r\nIPv6=N\r\nNeu=1\r\n\r\n[Design]\r\nStyle=STANDARD\r\n\r\n[Cluster]\r\n"
         "LastCluster=host;443\r\n"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.key);
        ASSERT_TRUE(IniFileWrite(QStringLiteral("morvat"), QString::fromLatin1(s.section), QString::fromLatin1(s.key),
                                 QString::fromLatin1(s.value), Mode::tqvf_ini_Auto));
        EXPECT_EQ(readBytes(path), s.after);
        EXPECT_EQ(IniFileRead(QStringLiteral("morvat"), QString::fromLatin1(s.section), QString::fromLatin1(s.key), {},
                              Mode::tqvf_ini_Auto),
                  QLatin1String(s.value));
    }
    ASSERT_TRUE(IniFileWrite(QStringLiteral("neu"), QStringLiteral("Design"), QStringLiteral("Style"), QStringLiteral("X"),
                             Mode::tqvf_ini_OnlyUser));
    EXPECT_EQ(readBytes(home + QLatin1String("neu.ini")), QByteArray("[Design]\nStyle=X\n"));
}

TEST_F(Ini, TextsThatWouldBreakTheFileAreRefused)
{
    const QString path = home + QLatin1String("morvat.ini");
    const QByteArray before = "[Design]\nStyle=STANDARD\n";
    writeBytes(path, before);
    struct Case {
        const char *what;
        QString section, key, value;
        bool written;
    } const cases[] = {
        {"value with a section", "Verbindung", "DNS", "J\n[Design]\nStyle=X", false},
        {"value with CR", "Verbindung", "DNS", "J\rX", false},
        {"value with NUL", "Verbindung", "DNS", QStringLiteral("J") + QChar(0), false},
        {"section with LF", "Verbindung]\n[Design", "Style", "X", false},
        {"key with =", "Design", "Style=X", "Y", false},
        {"key opening a section", "Verbindung", "[Design", "]", false},
        {"key as comment", "Verbindung", ";DNS", "J", false},
        {"empty key", "Design", "", "X", false},
        {"empty section", "", "Style", "X", false},
        {"brackets inside a value", "Verbindung", "DNS", "[Design]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IniFileWrite(QStringLiteral("morvat"), c.section, c.key, c.value, Mode::tqvf_ini_Auto), c.written);
        if (!c.written) {
            EXPECT_EQ(readBytes(path), before);
        }
    }
    EXPECT_EQ(IniFileRead(QStringLiteral("morvat"), QStringLiteral("Design"), QStringLiteral("Style"), {}, Mode::tqvf_ini_Auto),
              QLatin1String("STANDARD"));
    EXPECT_FALSE(IniFileWrite(QString(), QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"), Mode::tqvf_ini_Auto));
    EXPECT_FALSE(IniFileWrite(dir.path() + QLatin1String("/fehlt/x"), QStringLiteral("S"), QStringLiteral("K"),
                              QStringLiteral("v"), Mode::tqvf_ini_Auto));
}

TEST_F(Ini, ReadErrorsAreLoggedAndGiveTheDefault)
{
    QVFile_SetDebugPfad(QVTest_Home() + QLatin1String("Debug/"));
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; }; // errors are silent while the session ends
    QVMain_SetHooks(hooks);
    CQVDebug logger;
    QVDebug_SetInstance(&logger);
    logger.Debug_Start(QStringLiteral("ini.qvlog"));

    EXPECT_EQ(IniFileRead(QStringLiteral("morvat"), QStringLiteral("Design"), QString(), QStringLiteral(" J "),
                          Mode::tqvf_ini_Auto),
              QLatin1String("J"));
    EXPECT_EQ(IniFileRead(QStringLiteral("morvat"), QString(), QStringLiteral("K"), QStringLiteral("d"), Mode::tqvf_ini_Auto),
              QLatin1String("d"));

    const QString logFile = logger.Dbg_File();
    logger.Debug_Ende();
    QVDebug_SetInstance(nullptr);
    QVMain_ClearHooks();
    const QByteArray raw = readBytes(logFile);
    const QString log = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData() + 2), (raw.size() - 2) / 2);
    EXPECT_EQ(log.count(QLatin1String("*EXCEPTION(CFileCtrl.IniFileRead)")), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("NoIniKey")));
    EXPECT_TRUE(log.contains(QLatin1String("NoIniSector")));
}

TEST_F(Ini, ConcurrentWritersKeepEveryValue)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int n = 0; n < 25; ++n)
                IniFileWrite(QStringLiteral("TCPClient"), QStringLiteral("S%1").arg(t % 2), QStringLiteral("K%1").arg(t),
                             QString::number(n), Mode::tqvf_ini_OnlyUser);
        });
    for (auto &w : writers)
        w.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(IniFileRead(QStringLiteral("TCPClient"), QStringLiteral("S%1").arg(t % 2), QStringLiteral("K%1").arg(t),
                              {}, Mode::tqvf_ini_OnlyUser),
                  QLatin1String("24"));
}

} // namespace

// Ini files that other writers made: UTF-8 with or without BOM and UTF-16 with
// BOM, CR LF, CR or LF line ends. Each is read, and written back in its own
// encoding and line end, keeping every other line.
TEST_F(Ini, FilesOfOtherWritersKeepTheirEncodingAndLineEnds)
{
    const auto utf16 = [](const QString &text, bool le) {
        QByteArray out(le ? "\xFF\xFE" : "\xFE\xFF");
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            out += le ? char(u & 0xFF) : char(u >> 8);
            out += le ? char(u >> 8) : char(u & 0xFF);
        }
        return out;
    };
    const QString inhalt = QStringLiteral("; Kommentar\n[Verbindung]\nDNS=N\n[Design]\nStyle=Dünkel\n");
    const auto mitEnden = [&](const QString &eol) { return QString(inhalt).replace(QLatin1String("\n"), eol); };
    struct Fall {
        const char *name;
        QByteArray vorher;
        QByteArray nachher; // after writing Neu=1 into [Design]
    } faelle[] = {
        {"UTF-8, LF", mitEnden("\n").toUtf8(), (mitEnden("\n") + "Neu=1\n").toUtf8()},
        {"UTF-8 with BOM, CR LF", "\xEF\xBB\xBF" + mitEnden("\r\n").toUtf8(),
         "\xEF\xBB\xBF" + (mitEnden("\r\n") + "Neu=1\r\n").toUtf8()},
        {"UTF-8, CR only", mitEnden("\r").toUtf8(), (mitEnden("\r") + "Neu=1\r").toUtf8()},
        {"UTF-16LE with BOM, CR LF", utf16(mitEnden("\r\n"), true), utf16(mitEnden("\r\n") + "Neu=1\r\n", true)},
        {"UTF-16BE with BOM, LF", utf16(mitEnden("\n"), false), utf16(mitEnden("\n") + "Neu=1\n", false)},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        writeBytes(home + "morvat.ini", f.vorher);
        EXPECT_EQ(IniFileRead("morvat", "Design", "Style", "STANDARD", Mode::tqvf_ini_Auto), QStringLiteral("Dünkel"));
        EXPECT_EQ(IniFileRead("morvat", "Verbindung", "DNS", "J", Mode::tqvf_ini_Auto), QStringLiteral("N"));
        ASSERT_TRUE(IniFileWrite("morvat", "Design", "Neu", "1", Mode::tqvf_ini_Auto));
        EXPECT_EQ(readBytes(home + "morvat.ini"), f.nachher);
    }
}

// A section name given with blanks around it is the same section, on read and on write.
TEST_F(Ini, SectionNamesWithBlanksAroundThemMatch)
{
    writeBytes(home + "morvat.ini", "[Design]\nStyle=X\n");
    EXPECT_EQ(IniFileRead("morvat", " Design ", "Style", "-", Mode::tqvf_ini_Auto), QStringLiteral("X"));
    ASSERT_TRUE(IniFileWrite("morvat", " Design ", "Style", "Y", Mode::tqvf_ini_Auto));
    ASSERT_TRUE(IniFileWrite("morvat", " Neu ", "A", "1", Mode::tqvf_ini_Auto));
    EXPECT_EQ(readBytes(home + "morvat.ini"), QByteArray("[Design]\nStyle=Y\n\n[Neu]\nA=1\n"));
}
