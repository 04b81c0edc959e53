/*
 * Checks how identifiers become texts in German and English, and what the lookup reads from and
 * writes to the language files on disk. A test fills the Resources folder if it needs to, loads a
 * language code, looks identifiers up, and compares the answers and often the resulting file. The
 * loaded table, the Resources path and the device language are global, so the fixture resets the
 * module around each test and starts with an emptied folder. Loading comes before looking up,
 * because a lookup without a loaded language yields only a bracketed placeholder.
 */
#include "QVException.h"
#include "QVTestArbeitsordner.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.FileSystem.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Returns an empty string when the file cannot be opened, so a missing file looks the same as an
// empty one.
QString fileText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = f.readAll();
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    return QString::fromUtf8(b);
}

// The assertion only leaves this helper, not the calling test, which goes on after a failed open.
void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\xEF\xBB\xBF" + text.toUtf8());
}

class Sprache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        res = QVTest_Home() + QLatin1String("Resources/");
        // Leftovers from an earlier test would be loaded in place of the built-in texts, so the
        // folder is emptied before its path is set.
        QDir(res).removeRecursively();
        QDir().mkpath(res);
        QVFile_SetResourcesPfad(res);
        QVSprache_ResetForTest();
    }
    void TearDown() override
    {
        QVSprache_ResetForTest();
        QVFile_SetResourcesPfad(QString());
    }
    QString deFile() const { return res + QLatin1String("qvsprache_de.lang"); }

    // Lies outside the Resources folder and holds the target of the link test.
    QTemporaryDir dir;
    QString res;
};

TEST_F(Sprache, BuiltInTexts)
{
    // COPY shows that an argument may itself be an identifier and is translated. In "a%2b|c" the
    // first argument contains a placeholder of its own; it must survive, so filling in X must not
    // touch it. Texts with a space, sixteen letters, digits only or nothing at all come back
    // unchanged and are not treated as missing identifiers.
    struct Case {
        const char *lang;
        QString id;
        QStringList params;
        QString expected;
    } const cases[] = {
        {"de", "OK", {}, "Ok"},
        {"de", "STARTING", {"quelvix"}, "Starte quelvix..."},
        {"de", "E_NO_SUCCESS", {"COPY"}, "Vorgang 'Kopieren' ist fehlgeschlagen."},
        {"de", "E_WERT", {"a%2b|c", "X"}, "Wert von 'a%2b|c': X"},
        {"de", "E_TCODE", {"t"}, "Technische Fehlermeldung:\nt"},
        {"de", "Hallo Welt", {}, "Hallo Welt"},
        {"de", "ABCDEFGHIJKLMNOP", {}, "ABCDEFGHIJKLMNOP"},
        {"de", "1234", {}, "1234"},
        {"de", "", {}, ""},
        {"en", "OK", {}, "Ok"},
        {"en", "STARTING", {"quelvix"}, "quelvix will be started ..."},
        {"en", "E_NO_SUCCESS", {"DELETE"}, "Process 'Erasing' failed."},
        {"en", "E_NO_PERM", {"x"}, "Missing rights for  'x'."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString() + " " + c.lang);
        QVSprache_Laden(QString::fromLatin1(c.lang));
        EXPECT_EQ(QVSprache_Text(c.id, c.params), c.expected);
    }
    QVSprache_Laden(QStringLiteral("de"));
    EXPECT_EQ(QVSprache_Text(QStringLiteral("ERROR_MSG")).split(QLatin1Char('\n')).size(), 3);
    EXPECT_EQ(QVSprache_Text(QStringLiteral("LOGOUT_TIMEOUT"), QStringLiteral("5 min")),
              QStringLiteral("Sitzung wird autom. beendet in 5 min"));
    // Neither known identifiers nor plain texts cause a save; the file appears only once an
    // identifier is missing.
    EXPECT_FALSE(QFile::exists(deFile()));
}

TEST_F(Sprache, MissingIdentifierIsAddedToTheFile)
{
    QVSprache_Laden(QStringLiteral("de"));
    EXPECT_EQ(QVSprache_Text(QStringLiteral("NEU_ID"), QStringLiteral("p")), QLatin1String("[de*NEU_ID*p*]"));
    EXPECT_EQ(QVSprache_Text(QStringLiteral("NEU_ID")), QLatin1String("[de*NEU_ID*]"));
    // An empty argument between two others keeps its place, hence the two stars between a and c.
    EXPECT_EQ(QVSprache_Text(QStringLiteral("NEU_ZWEI"), QStringLiteral("a"), QString(), QStringLiteral("c")),
              QLatin1String("[de*NEU_ZWEI*a**c*]"));

    QFile f(deFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF*STAND=DE20180719_091100_000*NEED_UPDATE*\r\nSTARTING       =Starte"));
    const QStringList lines = fileText(deFile()).split(QLatin1String("\r\n"));
    // One header, 79 entries already in the table, the two new ones and the empty piece after the
    // last line break make 83. The second lookup of NEU_ID must not add another line.
    ASSERT_EQ(lines.size(), 1 + 79 + 2 + 1);
    EXPECT_EQ(lines[80], QLatin1String("NEU_ID         =[de*NEU_ID*%1*%2*%3*%4*%5*%6*%7*%8*%9*]"));
    EXPECT_EQ(lines[81], QLatin1String("NEU_ZWEI       =[de*NEU_ZWEI*%1*%2*%3*%4*%5*%6*%7*%8*%9*]"));
    EXPECT_TRUE(lines[82].isEmpty());

    // The extended file is released, so a reload keeps the added identifiers.
    QVSprache_Laden(QStringLiteral("de"));
    // The saved template has nine placeholders; with one argument only q is left and the unused
    // ones vanish together with their stars.
    EXPECT_EQ(QVSprache_Text(QStringLiteral("NEU_ID"), QStringLiteral("q")), QLatin1String("[de*NEU_ID*q*]"));
    EXPECT_EQ(fileText(deFile()).split(QLatin1String("\r\n")).size(), 83);
}

// Only the looked-up identifier itself is reported and saved when missing; an unknown argument is
// taken as plain text.
TEST_F(Sprache, MissingArgumentIdentifierStaysAsItIs)
{
    QVSprache_Laden(QStringLiteral("de"));
    EXPECT_EQ(QVSprache_Text(QStringLiteral("E_NO_SUCCESS"), QStringLiteral("FEHLT_ARG")),
              QLatin1String("Vorgang 'FEHLT_ARG' ist fehlgeschlagen."));
    EXPECT_FALSE(QFile::exists(deFile()));
}

TEST_F(Sprache, WithoutTableOrResourcesFolder)
{
    // Nothing is loaded after the reset, so even OK has no text and the language part of the
    // placeholder is empty.
    EXPECT_EQ(QVSprache_Text(QStringLiteral("OK"), QStringLiteral("p")), QLatin1String("[*OK*p*]"));
    QVFile_SetResourcesPfad(QString());
    QVSprache_Laden(QStringLiteral("de"));
    EXPECT_EQ(QVSprache_Text(QStringLiteral("NEU_ID")), QLatin1String("[de*NEU_ID*]"));
    EXPECT_TRUE(QDir(res).entryList(QDir::Files).isEmpty());
}

// "Okay" exists only in the file and "Ok" only in the built-in table, so the answer tells which of
// the two was used.
TEST_F(Sprache, FilesInTheResourcesFolder)
{
    struct Case {
        const char *what;
        QString stand;
        QString expected;
    } const cases[] = {
        {"released", "DE20200101_000000_000", "Okay"},
        {"needs update", "DE20200101_000000_000*NEED_UPDATE*", "Okay"},
        {"new ids", "DE20200101_000000_000*NEW_ID*", "Ok"},
        {"unknown ids", "*UNKNOWN_ID*", "Ok"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each round overwrites the same file and loads the same language again, so loading must
        // read the file anew each time.
        writeFile(deFile(), QLatin1String("*STAND=") + c.stand + QLatin1String("\r\nOK             =Okay\r\n"));
        QVSprache_Laden(QStringLiteral("de"));
        EXPECT_EQ(QVSprache_Text(QStringLiteral("OK")), c.expected);
    }
}

// A blank code or "--" gives German whatever the device language is. Any other code without a
// table falls back to the device language, and to German if that is unset too: fr with device en
// gives en, fr with "--" gives de. An upper-case EN finds the English texts but is reported as it
// was passed.
TEST_F(Sprache, FallbackChain)
{
    struct Case {
        const char *code;
        const char *device;
        const char *loaded;
        const char *yes;
    } const cases[] = {
        {"--", "en", "de", "Ja"},
        {"", "en", "de", "Ja"},
        {"  ", "en", "de", "Ja"},
        {"en", "de", "en", "Yes"},
        {"fr", "en", "en", "Yes"},
        {"fr", "--", "de", "Ja"},
        {"fr", "", "de", "Ja"},
        {"EN", "--", "EN", "Yes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.device);
        QVSprache_SetDevice(QString::fromLatin1(c.device));
        QVSprache_Laden(QString::fromLatin1(c.code));
        EXPECT_EQ(QVSprache_Aktuell(), QLatin1String(c.loaded));
        EXPECT_EQ(QVSprache_Text(QStringLiteral("YES")), QLatin1String(c.yes));
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(--|[a-z]{2,3})$")).match(QVSprache_GeraeteSprache()).hasMatch());
}

TEST_F(Sprache, CodeIsNeverAPath)
{
    // A released table one level above the Resources folder, reachable only
    // through a code that walks out of it.
    QDir().mkpath(res + QLatin1String("qvsprache_x"));
    const QString oben = QVTest_Home();
    // Put into the file name, the code gives qvsprache_x/../../evil.lang, which leads out of the
    // Resources folder to this file. The header starts with the same code in capitals, so a
    // mismatch there cannot be what keeps the file out.
    writeFile(oben + QLatin1String("evil.lang"), QStringLiteral("*STAND=X/../../EVIL1\r\nOK             =Evil\r\n"));
    QVSprache_SetDevice(QStringLiteral("--"));
    QVSprache_Laden(QStringLiteral("x/../../evil"));
    EXPECT_EQ(QVSprache_Aktuell(), QLatin1String("de"));
    EXPECT_EQ(QVSprache_Text(QStringLiteral("OK")), QLatin1String("Ok"));
    // A missing identifier forces a save, which must land in the German file and create nothing in
    // the folder above.
    QVSprache_Text(QStringLiteral("NEU_ID"));
    EXPECT_EQ(QDir(res).entryList(QDir::Files), QStringList{QStringLiteral("qvsprache_de.lang")});
    EXPECT_EQ(QDir(oben).entryList(QDir::Files), QStringList{QStringLiteral("evil.lang")});
    // SetUp empties only the Resources folder, so this file would otherwise stay for later tests.
    QFile::remove(oben + QLatin1String("evil.lang"));
}

// A language file is read and saved only as a regular file of the Resources
// folder: a link is not followed (neither read nor written through) and a FIFO
// never blocks the loading.
TEST_F(Sprache, LinksAndFifosInTheResourcesFolderAreRefused)
{
    const QString draussen = dir.path() + QLatin1String("/draussen.lang");
    writeFile(draussen, QStringLiteral("*STAND=DE_1\r\nOK             =Draussen\r\n"));
    ASSERT_TRUE(QFile::link(draussen, deFile()));
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(res + QLatin1String("qvsprache_en.lang")).constData(), 0600), 0);
    QVSprache_SetDevice(QStringLiteral("--"));

    QVSprache_Laden(QStringLiteral("en"));
    EXPECT_EQ(QVSprache_Text(QStringLiteral("OK")), QLatin1String("Ok")); // the built-in English table
    QVSprache_Laden(QStringLiteral("de"));
    EXPECT_EQ(QVSprache_Text(QStringLiteral("OK")), QLatin1String("Ok")); // built in, not the linked file
    // The missing identifier triggers a save; written through the link, it would change the
    // outside file compared below.
    EXPECT_EQ(QVSprache_Text(QStringLiteral("NEU_ID")), QLatin1String("[de*NEU_ID*]"));
    QFile f(draussen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF*STAND=DE_1\r\nOK             =Draussen\r\n"));
}

TEST_F(Sprache, FailedFallbackRaisesOnce)
{
    // With true, even the built-in texts are absent, as the placeholder for OK at the end shows.
    QVSprache_ResetForTest(true);
    QVSprache_SetDevice(QStringLiteral("en"));
    try {
        QVSprache_Laden(QStringLiteral("fr"));
        ADD_FAILURE() << "no exception";
    } catch (const EQV_Exception &e) {
        EXPECT_EQ(e.message(), QLatin1String("Fallback beim Laden der Sprachdateien ist fehlgeschlagen!"));
    }
    EXPECT_NO_THROW(QVSprache_Laden(QStringLiteral("de")));
    EXPECT_EQ(QVSprache_Text(QStringLiteral("OK")), QLatin1String("[de*OK*]"));
}

// The language file is a translator's aid: when it cannot be saved, the lookup
// still answers and the failure goes to the log.
TEST_F(Sprache, FailedSaveIsLoggedAndTheLookupAnswers)
{
    const QString debugDir = QVTest_Home() + QLatin1String("Debug/");
    QDir().mkpath(debugDir);
    QVFile_SetDebugPfad(debugDir);
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; }; // errors are silent while the session ends
    QVMain_SetHooks(hooks);
    CQVDebug logger;
    QVDebug_SetInstance(&logger);
    logger.Debug_Start(QStringLiteral("sprache.qvlog"));

    QDir().mkpath(deFile()); // a folder where the file should go: the save fails, also for root
    QVSprache_Laden(QStringLiteral("de"));
    QString text;
    EXPECT_NO_THROW(text = QVSprache_Text(QStringLiteral("NEU_ID"), QStringLiteral("p")));
    EXPECT_EQ(text, QLatin1String("[de*NEU_ID*p*]"));
    EXPECT_EQ(QVSprache_Text(QStringLiteral("OK")), QLatin1String("Ok"));

    // The name is fetched while the log is still running, and the log is ended before its file is
    // read.
    const QString logFile = logger.Dbg_File();
    logger.Debug_Ende();
    // The logger lives on this test's stack, so the global pointer must be cleared before the test
    // returns.
    QVDebug_SetInstance(nullptr);
    QVFile_SetDebugPfad(QString());
    QVMain_ClearHooks();
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // The log is UTF-16 behind a two-byte mark: 202 bytes are 100 characters after the mark.
    const QString log = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData() + 2), (raw.size() - 2) / 2);
    EXPECT_TRUE(log.contains(QLatin1String("*EXCEPTION(QVSprache_IDText)"))) << log.toStdString();
}

// Four threads look up known and missing identifiers while the main thread switches languages, so
// lookups, additions to the table, saves and loads overlap. An answer may come from either
// language but never from a half-loaded table.
TEST_F(Sprache, ConcurrentLookupsWhileSwitching)
{
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    QVSprache_Laden(QStringLiteral("de"));
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            // The pattern contains the thread's own number, so an answer meant for another thread
            // counts as bad too.
            const QRegularExpression missing(QStringLiteral("^\\[(de|en)\\*NEU_T%1_\\d+\\*\\]$").arg(t));
            for (int n = 0; !stop.load(); ++n) {
                const QString yes = QVSprache_Text(QStringLiteral("YES"));
                if (yes != QLatin1String("Ja") && yes != QLatin1String("Yes"))
                    ++bad;
                // Twenty identifiers per thread repeat, so both the first lookup of a missing one
                // and later lookups are exercised.
                const QString neu = QVSprache_Text(QStringLiteral("NEU_T%1_%2").arg(t).arg(n % 20));
                if (!missing.match(neu).hasMatch())
                    ++bad;
            }
        });
    for (int i = 0; i < 40; ++i) {
        QVSprache_Laden(i % 2 ? QStringLiteral("en") : QStringLiteral("de"));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // The readers loop until this flag is set, so it must come before the joins.
    stop.store(true);
    for (auto &r : readers)
        r.join();
    EXPECT_EQ(bad.load(), 0);
    for (const char *lang : {"de", "en"}) {
        const QString path = res + QLatin1String("qvsprache_") + QLatin1String(lang) + QLatin1String(".lang");
        // A language has a file only if a missing identifier was looked up while it was loaded,
        // which depends on timing.
        if (!QFile::exists(path))
            continue;
        const QStringList lines = fileText(path).split(QLatin1String("\r\n"), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines[0].startsWith(QLatin1String("*STAND=") + QString::fromLatin1(lang).toUpper()));
        // Names are padded to 15 columns, so NEU_T3_19 gets six spaces before its equals sign; in
        // the header the sign follows "*STAND" at index 6. Lines torn or mixed by overlapping
        // saves would shift it.
        for (const QString &l : lines)
            EXPECT_EQ(l.indexOf(QLatin1Char('=')), l.startsWith(QLatin1Char('*')) ? 6 : 15) << l.toStdString();
    }
}

} // namespace
