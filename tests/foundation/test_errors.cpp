/*
 * Checks what becomes of an error: the text a user sees, the crash file on disk and the entry in
 * the debug log. The fixture empties and registers the folders, loads the German texts and
 * installs two hooks, one answering whether the program is terminating and one recording the
 * message that would be shown. A test then reports an error and compares the recorded message with
 * the crash file or log, read back as UTF-16LE. Folders, hooks, login data and language are
 * settings shared by the whole process, so teardown resets them for the next test.
 */
#include "QVException.h"
#include "QVTestArbeitsordner.h"
#include "UQV.Debug.h"
#include "UQV.DeviceInfo.Vars.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The server's line separator, which is not '\n': converted markup keeps it, while the sections a
// crash file composes must have it replaced by '\n'.
const QString LF = QString(QV_LF_SERVER);

// Holds one message as the error hook received it. A later call overwrites an earlier one, so a
// test sees the last message.
struct Shown {
    QString titel, text;
    bool critical = false;
};

// Temporary error and debug folders, a live (not terminating) main form and a
// recording error hook.
class Errors : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString errorDir, debugDir, resDir;
    // Shared with the hook lambda, which keeps its own reference, so a late call cannot write to a
    // destroyed fixture. An empty optional means that nothing was shown since the last reset.
    std::shared_ptr<std::optional<Shown>> shown = std::make_shared<std::optional<Shown>>();
    // The Beenden hook reads this at each call, so a test can switch to terminating after SetUp
    // has run.
    std::shared_ptr<bool> terminating = std::make_shared<bool>(false);

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The folders of a working folder: logs and language files are read and
        // written only inside it.
        const QString home = QVTest_Home();
        errorDir = home + "errorlog/";
        debugDir = home + "Debug/";
        resDir = home + "Resources/";
        // Emptied first because the tests count the files in these folders; a leftover from an
        // earlier test would spoil the counts and the use of names[0].
        for (const QString &d : {errorDir, debugDir, resDir}) {
            QDir(d).removeRecursively();
            QDir().mkpath(d);
        }
        QVFile_SetErrorPfad(errorDir);
        QVFile_SetDebugPfad(debugDir);
        QVFile_SetResourcesPfad(resDir);
        // Drops texts that an earlier test may have loaded, such as the altered E_SAMEVALUE,
        // before the German ones are loaded.
        QVSprache_ResetForTest();
        QVSprache_Laden("de");
        QVM_Hooks hooks;
        auto term = terminating;
        hooks.Beenden = [term] { return *term; };
        QVMain_SetHooks(hooks);
        auto rec = shown;
        QVDebug_SetFehlerToMain([rec](const QString &t, const QString &x, bool c) { *rec = Shown{t, x, c}; });
        // These values come back in the device and controller sections that
        // CrashFileSectionsAndEncoding compares word for word, so a change here needs the same
        // change there.
        QVMain_SetTestumgebung("TEST");
        QVMain_SetVertProg("VP");
        QVMain_SetLogin("anna");
        QVMain_SetDeviceID("DEV1");
        QVMain_SetSessionID("S3cr3tSessionIdentifier");
        QVDebug_SetFensternamen("FMain", "FLogin");
        TQVDevInfo_Vars dev;
        dev.OS_Name = "LINUX";
        dev.NID = "nid1";
        dev.Who = "who1";
        QVDevInfo_Set(dev);
        // Another version on the application object: the crash file must still carry the client's own.
        QCoreApplication::setApplicationVersion("9.8.7");
    }

    void TearDown() override
    {
        // The recorder comes off first, so an error reported during the shutdown calls below does
        // not reach it.
        QVDebug_SetFehlerToMain(nullptr);
        QVDevInfo_Set({});
        QCoreApplication::setApplicationVersion({});
        QVDebug_SetFensternamen({}, {});
        QVMain_Shutdown();
        QVMain_ClearHooks();
        QVSprache_ResetForTest();
        QVFile_Shutdown();
    }

    // Names come sorted and without folders or hidden files, so counts cover plain files and
    // names[0] is well defined.
    static QStringList files(const QString &dir)
    {
        return QDir(dir).entryList(QDir::Files, QDir::Name);
    }

    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Skips the two bytes of the byte order mark and takes two bytes per character: 12 bytes give
    // 5 characters. The input must hold at least the mark, and the bytes are not swapped, so the
    // host has to be little-endian.
    static QString decodeUtf16le(const QByteArray &b)
    {
        return QString(reinterpret_cast<const QChar *>(b.constData() + 2), (b.size() - 2) / 2);
    }
};

// An Error item is replaced by the text for its code, with the field's German name set in and the
// server separator appended; a Wert item becomes "Wert von", the field name and the value. TCode
// is the exception that shows its field raw.
TEST_F(Errors, MarkupToTextTable)
{
    // In the nested row the first '>' closes the item, so its field is "<Error:TCode#". That gives
    // the heading, this fragment and the separator, and the second '>' stays behind as plain text.
    // The inserted fragment must not be taken for a new item.
    struct Row {
        const char *what;
        QString in, out;
    } rows[] = {
        {"error with a field word", "<Error:no_success#copy>", "Vorgang 'Kopieren' ist fehlgeschlagen." + LF},
        {"alias code, then a value", "<Error:NICHT_VORHANDEN#datei><Wert:datei#/p/A b.txt>",
         "Angabe von 'Datei' existiert nicht. " + LF + "Wert von 'Datei': /p/A b.txt" + LF},
        {"TCode keeps its field", "<Error:TCode#datei>", "Technische Fehlermeldung:\ndatei" + LF},
        {"other fields are upper-cased", "<Error:no_permission#pfad>", "Fehlende Berechtigungen für 'Ordner'." + LF},
        {"no field", "<Error:samevalue>", "Identische Angaben sind ungültig." + LF},
        {"invalid alias", "<Error:angabe_ungueltig#datei>",
         "Angabe von 'Datei' ist ungültig oder führt zu einem Fehler" + LF},
        {"text around, repeated item", "a<Error:samevalue>b<Error:samevalue>",
         "aIdentische Angaben sind ungültig." + LF + "bIdentische Angaben sind ungültig." + LF},
        {"errors before values", "<Wert:pfad#x><Error:samevalue>",
         "Wert von 'Ordner': x" + LF + "Identische Angaben sind ungültig." + LF},
        {"unclosed item stays", "abc <Error:no_success#copy", "abc <Error:no_success#copy"},
        {"info items stay", "<Info:pfad#/a>", "<Info:pfad#/a>"},
        {"inserted text is not scanned again", "<Error:TCode#<Error:TCode#>>",
         "Technische Fehlermeldung:\n<Error:TCode#" + LF + ">"},
        {"plain text", "nichts", "nichts"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        QString t = r.in;
        QVDebug_MarkupToText(t);
        EXPECT_EQ(t, r.out);
    }
}

// The text for E_SAMEVALUE contains the very item it replaces. A conversion that scanned its own
// output again would never end; a single pass leaves the inner item standing between x and y.
TEST_F(Errors, MarkupToTextEndsWhenALanguageTextHoldsAnItem)
{
    QFile f(resDir + "qvsprache_de.lang");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF*STAND=DE20200101_000000_000\r\nE_SAMEVALUE    =x<Error:samevalue>y\r\n");
    f.close();
    QVSprache_ResetForTest();
    QVSprache_Laden("de");
    QString t = "<Error:samevalue>";
    QVDebug_MarkupToText(t);
    EXPECT_EQ(t, "x<Error:samevalue>y" + LF);
}

// The text is compared in three parts: the fixed head, eight characters of the session digest that
// are skipped, and the fixed rest. The session ID itself must not appear anywhere in the file.
TEST_F(Errors, CrashFileSectionsAndEncoding)
{
    QVDebug_CrashFile("appcrash", "CTest.Run|1", "Titel", "Zeile1" + LF + "Zeile2");
    const QStringList names = files(errorDir);
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(QRegularExpression("^appcrash_\\d{8}_\\d{4}_\\d{5}\\.txt$").match(names[0]).hasMatch())
        << names[0].toStdString();
    const QByteArray bytes = bytesOf(errorDir + names[0]);
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE"));
    EXPECT_EQ(bytes.size() % 2, 0);
    const QString text = decodeUtf16le(bytes);
    // The client version is a literal here and has to be changed together with the client's own
    // version.
    const QString head = "----- Titel -----\n"
                         "Server-User/-Verteileraktion: VP\n"
                         "Aufruf/Funktion: CTest.Run|1\n"
                         "Fehler:\n"
                         "Zeile1\nZeile2\n"
                         "\n----- Device-Infos -----\n"
                         "Software: quelvix\n"
                         "OS: LINUX\n"
                         "Client-Version: 1.6.1.18555\n"
                         "UserLoggedIn: anna\n"
                         "DeviceID: DEV1\n"
                         "SessionID: *** (SHA-256: ";
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    const QString rest = ")\n"
                         "NID: nid1\n"
                         "Who: who1\n"
                         "Testumg.: TEST\n"
                         "\n----- Object-Controller -----\n"
                         "Verteilerprogramm: VP\n"
                         "Aktives Fenster/Programm(?): FMain\n"
                         "Zuvor aktives Fenster: FLogin\n"
                         "\n----- Programmstack / Threads -----\n";
    EXPECT_EQ(text.mid(head.size() + 8, rest.size()), rest);
    EXPECT_FALSE(text.contains("S3cr3tSessionIdentifier"));
    EXPECT_FALSE(text.contains('\r'));
    // The thread dump that closes the file quotes the jump history as it stands, with
    // whatever earlier calls left there; every section this call composed is converted.
    const qsizetype dump = text.indexOf("----- Programmstack / Threads -----");
    // indexOf gives -1 if the heading is absent, and left(-1) would then return the whole text,
    // thread dump included.
    ASSERT_GT(dump, 0);
    EXPECT_FALSE(text.left(dump).contains(QV_LF_SERVER));
}

// An empty kind is filed as appdump. It goes to the debug folder like dump, whereas appcrash goes
// to the error folder.
TEST_F(Errors, CrashFileFolderAndNameByKind)
{
    QVDebug_CrashFile("", "o", "t", "x");
    QVDebug_CrashFile("", "o", "t", "x");
    QVDebug_CrashFile("dump", "o", "t", "x");
    const QStringList names = files(debugDir);
    ASSERT_EQ(names.size(), 3) << "two files in the same millisecond do not overwrite each other";
    EXPECT_EQ(names.filter(QRegularExpression("^appdump_")).size(), 2);
    EXPECT_EQ(names.filter(QRegularExpression("^dump_")).size(), 1);
    EXPECT_TRUE(files(errorDir).isEmpty());

    // No folder known: nothing is written and nothing is raised.
    QVFile_Shutdown();
    EXPECT_NO_THROW(QVDebug_CrashFile("appcrash", "o", "t", "x"));
    EXPECT_TRUE(files(errorDir).isEmpty());
}

// Both outputs of one report are checked. Outside a test environment the user gets a general title
// and text while the crash file keeps the real ones; inside it the title carries "(@origin)" and
// the reported text is shown.
TEST_F(Errors, FehlerbehandlungRoutingTable)
{
    // An empty title is filled in by origin: "Systemfehler" as a rule, a text of its own for
    // TMain.AppException and for the queued Main_Activate. In these rows the same two origins and
    // CFileCtrl.Create make the message critical.
    struct Row {
        const char *what;
        QString testumgebung, origin, titel;
        QString shownTitel;
        QString shownTextStart;
        bool critical;
        QString crashTitel;
    } rows[] = {
        {"outside a test environment", "", "CTest.Run", "Mein Titel", "Systemfehler",
         "Ihre Sitzung kann aufgrund eines Fehlers leider nicht fortgeführt werden.\nDie Entwicklungsabteilung", false,
         "Mein Titel"},
        {"inside a test environment", "TEST", "CTest.Run", "Mein Titel", "Mein Titel (@CTest.Run)", "a\nb", false,
         "Mein Titel"},
        {"empty title", "TEST", "CTest.Run", "", "Systemfehler (@CTest.Run)", "a\nb", false, "Systemfehler"},
        {"critical origin", "TEST", "CFileCtrl.Create", "", "Systemfehler (@CFileCtrl.Create)",
         "a\nb" + LF + "Hinweis: Die App sollte zwingend neugestartet werden.", true, "Systemfehler"},
        {"last-chance handler", "", "TMain.AppException", "", "Systemfehler", "Ihre Sitzung kann", true,
         "Unerwarteter Systemfehler"},
        {"queued start-up", "TEST", "*QT*TMain.Main_Activate|DelayedStart", "",
         "Fehler bei der App-Initialisierung (@*QT*TMain.Main_Activate|DelayedStart)", "a\nb", true,
         "Fehler bei der App-Initialisierung"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row expects exactly one crash file, so the one from the row before has to go.
        for (const QString &f : files(errorDir))
            QFile::remove(errorDir + f);
        shown->reset();
        QVMain_SetTestumgebung(r.testumgebung);
        QVFehlerbehandlung(r.origin, r.titel, "a" + LF + "b");
        ASSERT_TRUE(shown->has_value());
        EXPECT_EQ((*shown)->titel, r.shownTitel);
        EXPECT_TRUE((*shown)->text.startsWith(r.shownTextStart)) << (*shown)->text.toStdString();
        EXPECT_EQ((*shown)->critical, r.critical);
        // The shown origin ends before the first '|': "*QT*TMain.Main_Activate|DelayedStart"
        // appears as "Aufruf: *QT*TMain.Main_Activate", whereas the crash file below keeps it in
        // full.
        if (r.critical) {
            EXPECT_TRUE((*shown)->text.contains("Aufruf: " + r.origin.section('|', 0, 0)));
        } else if (r.testumgebung.isEmpty()) {
            EXPECT_TRUE((*shown)->text.endsWith(LF));
        }
        const QStringList names = files(errorDir);
        ASSERT_EQ(names.size(), 1);
        const QString crash = decodeUtf16le(bytesOf(errorDir + names[0]));
        EXPECT_TRUE(crash.startsWith("----- " + r.crashTitel + " -----\n")) << crash.left(80).toStdString();
        EXPECT_TRUE(crash.contains("Aufruf/Funktion: " + r.origin + "\nFehler:\na\nb\n\n"));
    }
}

// During termination both entry points stay quiet, even for an origin that the routing table
// treats as critical and for a call that asks for the handler.
TEST_F(Errors, SilentWhileTerminating)
{
    *terminating = true;
    QVFehlerbehandlung("CFileCtrl.Create", "t", "x");
    QVLogException("", "CTest.Run", EQV_Exception("boom"), true);
    EXPECT_FALSE(shown->has_value());
    EXPECT_TRUE(files(errorDir).isEmpty());
}

// The chain is flattened into one text: outer class and message, a blank line, then the inner
// exceptions numbered from 1. The last argument decides whether the handler gets it; with false
// there is no message and the file count stays at 1.
TEST_F(Errors, LogExceptionHandsTheChainToTheHandler)
{
    auto inner = std::make_shared<EQV_Exception>("innen", "EQVFile_Exception");
    const EQV_Exception outer("aussen", "EQV_ConvertError", inner);
    QVLogException("", "CTest.Run", outer, true);
    ASSERT_TRUE(shown->has_value());
    EXPECT_EQ((*shown)->text, "Exception (Class: EQV_ConvertError): aussen\n\n"
                              "InnerException 1 (Class: EQVFile_Exception): innen\n");
    EXPECT_EQ(files(errorDir).size(), 1);

    shown->reset();
    QVLogException("", "CTest.Run", outer, false);
    EXPECT_FALSE(shown->has_value());
    EXPECT_EQ(files(errorDir).size(), 1);
}

// The entry goes under EXCEPTION; the caller's category is one more filter.
TEST_F(Errors, LogExceptionWritesUnderExceptionWhenItsCategoryPasses)
{
    CQVDebug logger;
    // The logger is a local object, so it must be unregistered before the test returns and
    // destroys it.
    QVDebug_SetInstance(&logger);
    logger.Debug_Start("errors.qvlog");
    const QString path = logger.Dbg_File();
    const EQV_Exception e("kaputt", "EQVFile_Exception");
    // Four calls leave two entries. An empty category needs only EXCEPTION, TCP passes once its
    // option is set, and with EXCEPTION switched off nothing is written.
    QVLogException("", "CTest.Leer", e, false);
    QVLogException("TCP", "CTest.TcpAus", e, false);
    logger.Option_Set("TCP", true);
    QVLogException("TCP", "CTest.TcpAn", e, false);
    logger.Option_Set("EXCEPTION", false);
    QVLogException("", "CTest.ExceptionAus", e, false);
    logger.Debug_Ende();
    QVDebug_SetInstance(nullptr);

    const QString log = decodeUtf16le(bytesOf(path));
    // The header is filled with '*' to 40 characters: "*EXCEPTION(CTest.Leer)" has 22, so 18 stars
    // follow before the text.
    const auto entry = [](const QString &origin, const QString &text) -> QString {
        return QString("*EXCEPTION(" + origin + ")").leftJustified(40, '*') + text + "\n";
    };
    EXPECT_TRUE(log.contains(entry("CTest.Leer", " | EQVFile_Exception | kaputt"))) << log.toStdString();
    EXPECT_TRUE(log.contains(entry("CTest.TcpAn", "TCP | EQVFile_Exception | kaputt"))) << log.toStdString();
    EXPECT_FALSE(log.contains("CTest.TcpAus"));
    EXPECT_FALSE(log.contains("CTest.ExceptionAus"));
    EXPECT_TRUE(files(errorDir).isEmpty());
}

} // namespace
