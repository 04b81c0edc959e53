/*
 * Tests the debug log from its category switches down to the bytes in the file and the wrapped
 * text on the console. Each fixture test owns a logger that is registered as the global instance,
 * so QVDebug_Log and direct calls on the logger reach the same object. An entry gets out only
 * while a log file is running and its category is switched on, which is why tests set the option
 * and call Debug_Start before logging. The tests at the end check text helpers that need no
 * logger.
 */
#include "QVException.h"
#include "QVTestArbeitsordner.h"
#include "UQV.Debug.h"
#include "UQV.Utils.FileSystem.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// For this moment, 01:02:03.004, the line stamp ends in 0102_03004: hours with minutes, then
// seconds run together with milliseconds. The entry stamp is the same without the date.
QDateTime fixedClock() { return QDateTime(QDate(2026, 12, 16), QTime(1, 2, 3, 4)); }

const QString kFileStamp = QStringLiteral("20261216_0102_03004");
const QString kEntryStamp = QStringLiteral("0102_03004");

// Puts the low byte first and adds no byte order mark; a comparison with a whole file has to put
// FF FE in front itself.
QByteArray utf16le(const QString &s)
{
    QByteArray b;
    for (QChar c : s) {
        b += char(c.unicode() & 0xFF);
        b += char(c.unicode() >> 8);
    }
    return b;
}

QString readLog(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    QString s;
    // Starts at 2 to skip the byte order mark. The uchar casts keep a byte of 0x80 or more from
    // being sign-extended into the upper half of the character, and a lone byte at the end is
    // ignored.
    for (int i = 2; i + 1 < b.size(); i += 2)
        s += QChar(char16_t(uchar(b[i]) | (uchar(b[i + 1]) << 8)));
    return s;
}

QString header(const QString &cat, const QString &origin)
{
    const QString h = QLatin1Char('*') + cat + QLatin1Char('(') + origin + QLatin1Char(')');
    // Pads to 40 characters but never cuts: category TCP with origin O is 7 characters long and
    // gets 33 stars.
    return h.leftJustified(40, QLatin1Char('*'));
}

class Logger : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash matters, since the tests append file names directly to this path.
        debugDir = QVTest_Home() + QLatin1String("Debug/");
        // Files left by an earlier test would upset the tests that list this folder, so it is
        // emptied and made anew.
        QDir(debugDir).removeRecursively();
        QDir().mkpath(debugDir);
        QVFile_SetDebugPfad(debugDir);
        QVDebug_SetClock(nullptr);
        logger = std::make_unique<CQVDebug>();
        QVDebug_SetInstance(logger.get());
    }
    void TearDown() override
    {
        // The callbacks go first, because they capture the fixture or locals of a test body that
        // has already returned. The global instance pointer is cleared before the logger it points
        // to is destroyed.
        QVDebug_SetLogToMain(nullptr);
        QVDebug_SetOnOptionUpdate(nullptr);
        QVDebug_SetInstance(nullptr);
        logger.reset();
        QVDebug_SetClock(nullptr);
        QVFile_SetDebugPfad(QString());
    }
    void captureConsole()
    {
        QVDebug_SetLogToMain([this](const QString &opt, const QString &text) {
            // One call adds one element, even if its text has several lines; the lock covers calls
            // that arrive from different threads.
            std::lock_guard g(consoleLock);
            console.append(text);
        });
    }

    QTemporaryDir dir;
    QString debugDir;
    std::unique_ptr<CQVDebug> logger;
    std::mutex consoleLock;
    QStringList console;
};

TEST_F(Logger, GoldenFileBytes)
{
    QVDebug_SetClock(&fixedClock);
    // With the star and the brackets, 38 characters make 41, one more than the header width, so
    // this entry gets no padding.
    const QString cat38 = QString(38, QLatin1Char('C'));
    logger->Option_Add(cat38, QStringLiteral("long"));
    logger->Option_Set(cat38, true);
    logger->Option_Set(QStringLiteral("TCP"), true);
    logger->Debug_Start(QStringLiteral("golden.qvlog"));
    const QString path = debugDir + QLatin1String("golden.qvlog");
    QVDebug_Log(QStringLiteral("TCP"), QStringLiteral("CTest.Run"), QLatin1String("a") + QChar(0x8A) + QLatin1String("b"));
    QVDebug_Log(cat38, QString(), QStringLiteral("x"));
    logger->Debug_Ende();

    const QString pre = kFileStamp + QLatin1String(" - ") + kEntryStamp + QLatin1Char('>');
    // Four entries are expected: start notice, TCP, the long category and end notice. The 0x8A in
    // the TCP text comes out as a line break, and the continuation "b" gets no stamp of its own.
    const QString expected = pre + header({}, {}) + QLatin1String("Debug wurde gestartet - Ablage = '") + path +
                             QLatin1String("'\n") + pre + header(QStringLiteral("TCP"), QStringLiteral("CTest.Run")) +
                             QLatin1String("a\nb\n") + pre + QLatin1Char('*') + cat38 + QLatin1String("()x\n") + pre +
                             header({}, {}) + QLatin1String("Debug-Modus wird beendet\n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xFF\xFE") + utf16le(expected));
    EXPECT_EQ(header({}, {}).size(), 40);
}

TEST_F(Logger, LongEntryIsCutInTheFile)
{
    QVDebug_SetClock(&fixedClock);
    logger->Option_Set(QStringLiteral("TCP"), true);
    logger->Debug_Start(QStringLiteral("cap.qvlog"));
    QVDebug_Log(QStringLiteral("TCP"), QStringLiteral("O"), QString(200000, QLatin1Char('z')));
    const QString path = logger->Dbg_File();
    logger->Debug_Ende();
    const QStringList lines = readLog(path).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4); // start, entry, end, empty tail
    const QString entry = kEntryStamp + QLatin1Char('>') + header(QStringLiteral("TCP"), QStringLiteral("O")) +
                          QString(200000, QLatin1Char('z'));
    // The limit applies to the entry without the line's own stamp: 11 characters of time, 40 of
    // header and 200000 of text make 200051, of which 102400 stay. The full length follows in
    // brackets.
    EXPECT_EQ(lines[1], kFileStamp + QLatin1String(" - ") + entry.left(102400) + QLatin1String(" ...(") +
                            QString::number(entry.size()) + QLatin1Char(')'));
}

// Without a fixed clock the stamps are the local time: the entry's "hhnn_sszzz"
// is the same moment as the line's stamp, and both lie between the times read
// around the call.
TEST_F(Logger, StampsAreTheLocalTimeOfTheEntry)
{
    logger->Option_Set(QStringLiteral("TCP"), true);
    logger->Debug_Start(QStringLiteral("clock.qvlog"));
    const QString path = logger->Dbg_File();
    const QDateTime before = QDateTime::currentDateTime();
    QVDebug_Log(QStringLiteral("TCP"), QStringLiteral("O"), QStringLiteral("t"));
    const QDateTime after = QDateTime::currentDateTime();
    logger->Debug_Ende();
    const QStringList lines = readLog(path).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    // Groups 1 to 3 are the date and time of the line, 4 and 5 the time of the entry.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d{8})_(\\d{4})_(\\d{5}) - (\\d{4})_(\\d{5})>")).match(lines[1]);
    ASSERT_TRUE(m.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(m.captured(2), m.captured(4));
    EXPECT_EQ(m.captured(3), m.captured(5));
    const QDateTime stamp = QDateTime::fromString(m.captured(1) + m.captured(2) + m.captured(3),
                                                  QStringLiteral("yyyyMMddHHmmsszzz"));
    ASSERT_TRUE(stamp.isValid());
    // The stamp has the same millisecond resolution as QDateTime, so it may equal either bound.
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

TEST_F(Logger, ConsoleWrapping)
{
    // The first line holds 250 characters and each further one 247 after its "> " mark. 600 is 250
    // + 247 + 103, so three lines; 2000 fills five lines with 1238 characters, and a sixth line
    // stands for the rest.
    struct Case {
        int entryLength;
        int lines;
    } const cases[] = {{250, 1}, {251, 2}, {600, 3}, {2000, 6}};
    captureConsole();
    logger->Option_Set(QStringLiteral("TCP"), true);
    logger->Debug_Start(QStringLiteral("console.qvlog"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entryLength);
        console.clear();
        // Time, ">" and header take 51 characters, so the text fills the entry up to the wanted
        // length. Its first character is a control code, which the console must show as "|".
        QString text(c.entryLength - 51, QLatin1Char('t'));
        text[0] = QChar(2);
        QVDebug_Log(QStringLiteral("TCP"), QStringLiteral("O"), text, true);
        ASSERT_EQ(console.size(), 1);
        const QStringList lines = console[0].split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines[0].size(), std::min(c.entryLength, 250));
        EXPECT_EQ(lines[0].mid(51, 1), QLatin1String("|"));
        for (int i = 1; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(QLatin1String("> ")) ||
                        (i == 5 && lines[i] == QLatin1String("... -> More Data")))
                << lines[i].toStdString();
        if (c.lines == 6) {
            EXPECT_EQ(lines[5], QLatin1String("... -> More Data"));
            for (int i = 1; i < 5; ++i)
                EXPECT_EQ(lines[i].size(), 249);
        }
    }
    console.clear();
    QVDebug_Log(QStringLiteral("TCP"), QStringLiteral("O"), QStringLiteral("quiet"), false);
    EXPECT_TRUE(console.isEmpty());
}

TEST_F(Logger, CategorySwitches)
{
    std::vector<CQVDebug_Option> updates;
    QVDebug_SetOnOptionUpdate([&](const CQVDebug_Option &o) { updates.push_back(o); });
    struct Case {
        const char *code;
        bool expected;
    } const atCreation[] = {{"", true}, {"EXCEPTION", true}, {"TCP", false}, {"tcp", false}, {"NOPE", false}};
    // Before any change, the empty code and EXCEPTION read as on, and an unknown code reads as off
    // instead of failing.
    for (const Case &c : atCreation) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(logger->Option_Get(QString::fromLatin1(c.code)), c.expected);
    }
    // Codes are case-sensitive: the lower-case spelling leaves TCP off and reports no update.
    logger->Option_Set(QStringLiteral("tcp"), true);
    EXPECT_FALSE(logger->Option_Get(QStringLiteral("TCP")));
    EXPECT_TRUE(updates.empty());
    logger->Option_Set(QStringLiteral("TCP"), true);
    logger->Option_Set(QStringLiteral("EXCEPTION"), false);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].Kennung, QLatin1String("TCP"));
    EXPECT_TRUE(updates[0].Aktiv);
    updates.clear();
    // Two switches were changed, yet 24 updates arrive, so a reset also reports options that
    // already had their default. It switches on as well as off: EXCEPTION, turned off above, is
    // active again.
    logger->OptionsReset();
    EXPECT_EQ(updates.size(), 24u);
    for (const auto &o : logger->Options())
        EXPECT_EQ(o.Aktiv, o.Kennung == QLatin1String("EXCEPTION")) << o.Kennung.toStdString();
    EXPECT_EQ(logger->Options().front().Beschreibung, QStringLiteral("Ausnahmefehler/Abstürze"));
    EXPECT_EQ(logger->Options().back().Kennung, QLatin1String("TASK"));
}

TEST_F(Logger, NothingIsLoggedWhileInactive)
{
    captureConsole();
    // EXCEPTION is on by default, so what holds everything back here is that no Debug_Start has
    // run.
    EXPECT_FALSE(QVDebug_Enabled(QStringLiteral("EXCEPTION")));
    QVDebug_Log(QStringLiteral("EXCEPTION"), QStringLiteral("O"), QStringLiteral("x"), true);
    logger->WriteToConsole(QString(), QString(), QStringLiteral("x"), true);
    EXPECT_TRUE(console.isEmpty());
    EXPECT_TRUE(QVDebug_AktiveDatei(logger.get()).isEmpty());
    EXPECT_TRUE(QDir(debugDir).entryList(QDir::Files).isEmpty());
}

TEST_F(Logger, StartWithSameOrOtherName)
{
    logger->Debug_Start(QStringLiteral("one.qvlog"));
    const QString one = debugDir + QLatin1String("one.qvlog");
    EXPECT_EQ(QVDebug_AktiveDatei(logger.get()), one);
    QVDebug_Log(QStringLiteral("EXCEPTION"), QStringLiteral("O"), QStringLiteral("kept"));
    // Starting again with the running name or an empty one keeps the file and its contents. It
    // writes no second start notice either, as the count of three lines below shows.
    logger->Debug_Start(QStringLiteral("one.qvlog"));
    logger->Debug_Start(QString());
    EXPECT_EQ(QVDebug_AktiveDatei(logger.get()), one);
    EXPECT_TRUE(readLog(one).contains(QLatin1String("kept")));

    // Another name closes the running file with its end notice and moves on to the new one,
    // without an explicit Debug_Ende.
    logger->Debug_Start(QStringLiteral("two.qvlog"));
    EXPECT_EQ(QVDebug_AktiveDatei(logger.get()), debugDir + QLatin1String("two.qvlog"));
    const QStringList first = readLog(one).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(first.size(), 3);
    EXPECT_TRUE(first.last().endsWith(QLatin1String("Debug-Modus wird beendet")));
    logger->Debug_Ende();
    EXPECT_FALSE(logger->Aktiv());
    EXPECT_TRUE(QVDebug_AktiveDatei(logger.get()).isEmpty());
    EXPECT_TRUE(logger->Dbg_File_Name().isEmpty());
}

TEST_F(Logger, FileNameStaysInsideTheDebugFolder)
{
    const char *const names[] = {"../x", "/tmp/qv_escape_x", "a/b", "*Daten*x", "..", ".", "a\\b", ""};
    const QRegularExpression defaultName(QStringLiteral("^DEBUG_Client_\\d{8}_\\d{4}_\\d{5}\\.qvlog$"));
    for (const char *n : names) {
        SCOPED_TRACE(n);
        // These names are not refused but replaced by a generated one. The empty name does the
        // same here because no file is running; during a running log it would change nothing.
        logger->Debug_Start(QString::fromLatin1(n));
        const QFileInfo file(logger->Dbg_File());
        // absolutePath() returns no trailing slash, so one is added to match debugDir.
        EXPECT_EQ(file.absolutePath() + QLatin1Char('/'), debugDir);
        EXPECT_TRUE(defaultName.match(file.fileName()).hasMatch()) << file.fileName().toStdString();
        EXPECT_TRUE(file.exists());
        logger->Debug_Ende();
    }
    EXPECT_FALSE(QFile::exists(dir.path() + QLatin1String("/x")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/qv_escape_x")));
}

// The log file is a regular file of the Debug folder: a link there is never
// written through, a FIFO never blocks the start, and the file in use is the
// client's own (the server cannot change it).
TEST_F(Logger, LinksAndFifosAreRefusedAndTheLogInUseIsOwn)
{
    const QString draussen = dir.path() + QLatin1String("/draussen.txt");
    {
        QFile f(draussen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bleibt");
    }
    ASSERT_TRUE(QFile::link(draussen, debugDir + QLatin1String("x.qvlog")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(debugDir + QLatin1String("f.qvlog")).constData(), 0600), 0);
    // Unlike the unusable names in the test before, a plain name that leads to a link or FIFO must
    // throw, with no fallback to a generated name.
    EXPECT_THROW(logger->Debug_Start(QStringLiteral("x.qvlog")), EQV_Exception);
    EXPECT_THROW(logger->Debug_Start(QStringLiteral("f.qvlog")), EQV_Exception);
    EXPECT_FALSE(logger->Aktiv());
    QFile f(draussen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("bleibt"));

    logger->Debug_Start(QStringLiteral("eigen.qvlog"));
    const QString datei = logger->Dbg_File();
    EXPECT_TRUE(QVFile_IstEigeneDatei(datei));
    logger->Debug_Ende();
    // The claim on the file lasts as long as the log is in use; Debug_Ende gives it up.
    EXPECT_FALSE(QVFile_IstEigeneDatei(datei));
}

TEST_F(Logger, StartFailureRaisesAndStaysInactive)
{
    // Debug_Start does not create a missing folder, and an empty debug path is an error too. After
    // either failure the logger must still count as inactive.
    QVFile_SetDebugPfad(dir.path() + QLatin1String("/missing/"));
    EXPECT_THROW(logger->Debug_Start(QStringLiteral("x.qvlog")), EQV_Exception);
    EXPECT_FALSE(logger->Aktiv());
    QVFile_SetDebugPfad(QString());
    EXPECT_THROW(logger->Debug_Start(QStringLiteral("x.qvlog")), EQV_Exception);
    EXPECT_FALSE(logger->Aktiv());
}

// Writers on many threads while the file is opened and closed again and again:
// every file holds whole lines only, and nothing is written after its last line.
TEST_F(Logger, ConcurrentWritersWhileStartingAndEnding)
{
    logger->Option_Set(QStringLiteral("TCP"), true);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t)
        writers.emplace_back([&, t] {
            int n = 0;
            while (!stop.load())
                QVDebug_Log(QStringLiteral("TCP"), QStringLiteral("W"), QStringLiteral("t%1 n%2").arg(t).arg(n++));
        });
    // 40 rounds over four names start each file ten times. The writers carry on between rounds, so
    // calls also arrive while no file is open.
    for (int i = 0; i < 40; ++i) {
        logger->Debug_Start(QStringLiteral("stress%1.qvlog").arg(i % 4));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        logger->Debug_Ende();
    }
    stop.store(true);
    for (auto &w : writers)
        w.join();
    // The star and the 39 characters after it are the 40-column header. A torn or interleaved
    // write would leave a line that does not begin like this.
    const QRegularExpression line(QStringLiteral("^\\d{8}_\\d{4}_\\d{5} - \\d{4}_\\d{5}>\\*.{39}"));
    for (const QString &name : QDir(debugDir).entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        QFile f(debugDir + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // UTF-16 takes two bytes per unit, so an odd size would mean a half-written character.
        EXPECT_EQ(f.size() % 2, 0);
        const QStringList lines = readLog(debugDir + name).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines.last().isEmpty());
        EXPECT_TRUE(lines[0].contains(QLatin1String("Debug wurde gestartet")));
        EXPECT_TRUE(lines[lines.size() - 2].endsWith(QLatin1String("Debug-Modus wird beendet")));
        for (int i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(line.match(lines[i]).hasMatch()) << lines[i].toStdString();
    }
}

TEST_F(Logger, ListOneEntryPerLine)
{
    captureConsole();
    logger->Debug_Start(QStringLiteral("liste.qvlog"));
    // Drops whatever the start itself printed, so that the counts below cover the list alone.
    console.clear();
    const QStringList list{QStringLiteral("eins"), QStringLiteral("zwei")};
    QVDebug_LogListe(QStringLiteral("TCP"), QStringLiteral("O"), list, true);
    EXPECT_TRUE(console.isEmpty());
    logger->Option_Set(QStringLiteral("TCP"), true);
    QVDebug_LogListe(QStringLiteral("TCP"), QStringLiteral("O"), list, true);
    ASSERT_EQ(console.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(console[i].endsWith(header(QStringLiteral("TCP"), QStringLiteral("O")) + list[i]))
            << console[i].toStdString();
}

TEST(LoggerText, SteuerzeichenText)
{
    // A CR followed by LF is taken as a pair before the single characters, so "\r\n\n\r" gives
    // CRLF, LF, CR. Other control codes appear by number, such as <$9$> for a tab, and an empty
    // name drops the "name = " prefix.
    struct Case {
        QString name, value, expected;
    } const cases[] = {
        {"X", "a\r\nb" + QString(QChar(2)), "X = a<CRLF>b<$2$>"},
        {"", "\r\n\n\r", "<CRLF><LF><CR>"},
        {"", QString(QChar(0x8A)) + "\t", "<SEP><$9$>"},
        {"N", "plain", "N = plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(QVDebug_SteuerzeichenText(c.name, c.value), c.expected);
    }
}

TEST(LoggerText, ListeText)
{
    const QChar sep(0x8A);
    EXPECT_EQ(QVDebug_ListeText(QStringLiteral("L"), {}),
              QLatin1String("Array-Inhalt von 'L[]' (Count: 0)") + sep + QLatin1String("... Array ist leer!") + sep);
    // A line break inside an element is spelled out as <LF>, so an element stays on one line and
    // 0x8A marks the line ends.
    EXPECT_EQ(QVDebug_ListeText(QStringLiteral("L"), {QStringLiteral("a"), QStringLiteral("b\n")}),
              QLatin1String("Array-Inhalt von 'L[]' (Count: 2)") + sep + QLatin1String("L[0] = a") + sep +
                  QLatin1String("L[1] = b<LF>") + sep);
}

TEST(LoggerText, ExceptionTextWalksTheInnerChain)
{
    const QChar sep(0x8A);
    auto inner = std::make_shared<EQV_Exception>(QStringLiteral("innen"), QStringLiteral("EQVFile_Exception"));
    const EQV_Exception outer(QStringLiteral("außen"), QStringLiteral("EQVTCP_Exception"), inner);
    // The outer exception has no number and the inner ones count from 1. Each part ends with the
    // separator, which the log file turns into a line break.
    EXPECT_EQ(QVDebug_ExceptionText(outer), QLatin1String("Exception(Class:EQVTCP_Exception):") +
                                                QStringLiteral("außen") + sep +
                                                QLatin1String("InnerException1(Class:EQVFile_Exception):innen") + sep);
    // A standard exception carries no class text of its own, so it is reported under its readable
    // C++ type name.
    EXPECT_EQ(QVDebug_ExceptionText(std::runtime_error("boom")),
              QLatin1String("Exception(Class:std::runtime_error):boom") + sep);
}

} // namespace
