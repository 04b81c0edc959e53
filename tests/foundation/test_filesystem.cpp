/*
 * Exercises the file layer on real folders, from the search for the working folder to copying,
 * deleting, saving and listing. The fixture points the data home into a temporary folder, lets
 * QVFile_InitPaths() create and enter the working folder there, and registers the application
 * folders below it. Local calls resolve placeholders such as '*Daten*'; QVFILE_Dispatch() and
 * calls with the Server kind are also confined to the application folders and picked files.
 * Results come back as "OK" or error markup, while resolvers and inner functions throw. A sentinel
 * file outside the working folder shows whether a call escaped.
 */
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <utime.h>

namespace {

// Joins the parts of an answer and the fields of a listing entry, so expected texts must use it
// where '\n' might seem natural.
const QString ServerLF = QString(QV_LF_SERVER);

// Creates the folders above the file and replaces existing content. The function has to return
// void for ASSERT_TRUE, which on failure leaves this helper but not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A file that cannot be opened reads as "<missing>", so a table can expect absence with the same
// comparison it uses for content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The target is stored as given and need not exist, which the dangling link in ConfinementTable
// relies on.
void symlinkTo(const QString &target, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// A working folder under a temporary data home, with the application folders
// created as the file controller creates them, and a sentinel outside of it.
class FileSystem : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString home, outside, sentinel, oldCwd;
    QByteArray oldXdg;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // QVFile_InitPaths() changes the current folder, and the environment belongs to the whole
        // process, so both are kept for TearDown.
        oldCwd = QDir::currentPath();
        oldXdg = qgetenv("XDG_DATA_HOME");
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        QVMain_SetHooks(hooks);
        // The temporary folder may itself lie behind a link. Server paths come back resolved, so
        // expected paths have to start from the resolved form as well.
        const QString root = QFileInfo(tmp.path()).canonicalFilePath();
        // Must be set before the search, which builds its first candidate from it: root/data leads
        // to root/data/quelvix/.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
        QVFile_Startup();
        QVFile_InitPaths();
        home = QVFile_HomePfad();
        for (const char *f : {"Daten", "BIN", "Resources", "tmp", "Downloads", "Debug", "errorlog"})
            ASSERT_TRUE(QDir().mkpath(home + f));
        // Given without the closing slash, unlike the others; '*Daten*a.txt' still has to resolve
        // to a path with exactly one slash after Daten.
        QVFile_SetDatenPfad(home + "Daten");
        QVFile_SetBinPfad(home + "BIN/");
        QVFile_SetResourcesPfad(home + "Resources/");
        QVFile_SetTempPfad(home + "tmp/");
        QVFile_SetDownloadPfad(home + "Downloads/");
        QVFile_SetDebugPfad(home + "Debug/");
        QVFile_SetErrorPfad(home + "errorlog/");
        // Lies beside the data home, not below it, so nothing confined to the working folder can
        // reach it by a legitimate path.
        outside = root + "/outside/";
        sentinel = outside + "sentinel.txt";
        writeFile(sentinel, "keep");
    }

    void TearDown() override
    {
        // The current folder is inside tmp; the process leaves it before the fixture's destructor
        // removes that tree.
        QDir::setCurrent(oldCwd);
        QVFile_Shutdown();
        QVMain_ClearHooks();
        // A null value means the variable was not set at all, so it is removed again and not left
        // behind as an empty one.
        if (oldXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldXdg);
    }

    // Without a name this gives the folder itself with its closing slash, the form in which
    // resolved folders are expected.
    QString daten(const QString &name = {}) const { return home + "Daten/" + name; }
};

// The search keeps a protocol that numbers the candidates and ends with the reason for the choice.
// SetUp has already run the first search, which had to create the folder.
TEST_F(FileSystem, InitPathsCreatesTheWorkingFolderUnderTheDataHomeAndEntersIt)
{
    EXPECT_EQ(home, QFileInfo(tmp.path()).canonicalFilePath() + "/data/quelvix/");
    EXPECT_EQ(QVFile_AppPfad(), home);
    EXPECT_EQ(QVFile_WorkPfadPruefung(), "OK");
    EXPECT_EQ(QDir::currentPath() + "/", home);
    EXPECT_TRUE(QVFile_WorkPfadAblauf().startsWith("--GetPossibleHomeDirs--" + ServerLF + "1: " + home));
    EXPECT_TRUE(QVFile_WorkPfadAblauf().endsWith(">> Directory created and is writable >> use it"));
    EXPECT_EQ(QVFile_ExeName(), QFileInfo(QVFile_Executable()).fileName());
    ASSERT_NE(QVFile_MimeTbl(), nullptr);

    // The second search finds the folder in place, so its protocol ends with another reason.
    QVFile_InitPaths();
    EXPECT_TRUE(QVFile_WorkPfadAblauf().endsWith(">> Directory exists and is writable >> no further checks >> use it"));
    EXPECT_FALSE(QVFile_GetPfade().datenPfad.isEmpty()) << "the application folders survive a second search";
}

TEST_F(FileSystem, InitPathsRaisesWhenNoCandidateIsUsable)
{
    // A file where a folder level should be: creation fails for every user, root included.
    writeFile(QFileInfo(tmp.path()).canonicalFilePath() + "/blocker", "x");
    qputenv("XDG_DATA_HOME", QFile::encodeName(QFileInfo(tmp.path()).canonicalFilePath() + "/blocker/sub"));
    try {
        QVFile_InitPaths();
        FAIL() << "no exception";
    } catch (const EQVFile_Exception &e) {
        EXPECT_TRUE(e.message().startsWith("No acceptable Workdirectory found!" + ServerLF + "--GetPossibleHomeDirs--"));
        EXPECT_TRUE(e.message().contains(">> Directory will not be used" + ServerLF + "<Error:"));
    }
    // SetUp had found a working folder; a failed search must not leave that earlier one in force.
    EXPECT_EQ(QVFile_HomePfad(), "");
}

// The ID set here adds a folder level below Temp and Download and nowhere else: '*Temp*x.bin'
// gives tmp/f1/x.bin, but '*Debug*log.qvlog' stays directly in Debug/. A leading [APP] is dropped,
// backslashes turn into slashes, and relative paths and links pass unchanged.
TEST_F(FileSystem, PlaceholderTable)
{
    QVFile_SetFIDPfad("f1");
    struct Row {
        QString in, out;
    } rows[] = {
        {"*Daten*a.txt", home + "Daten/a.txt"},
        {"[APP]*Temp*x.bin", home + "tmp/f1/x.bin"},
        {"*Temp*", home + "tmp/f1/"},
        {"*Download*d/x", home + "Downloads/f1/d/x"},
        {"*Home*morvat.ini", home + "morvat.ini"},
        {"*Bin*editor/a.js", home + "BIN/editor/a.js"},
        {"*Resources*qvsprache_de.lang", home + "Resources/qvsprache_de.lang"},
        {"*Debug*log.qvlog", home + "Debug/log.qvlog"},
        {"*Error*x", home + "errorlog/x"},
        {"*Daten*sub\\a.txt", home + "Daten/sub/a.txt"},
        {"rel/a.txt", "rel/a.txt"},
        {"https://host/path?a=*", "https://host/path?a=*"},
        {"[APP]mailto:a@b", "mailto:a@b"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.in.toStdString());
        EXPECT_EQ(QVFile_ResolvePath(r.in), r.out);
    }
    QVFile_SetFIDPfad("");
    EXPECT_EQ(QVFile_ResolvePath("*Download*x"), home + "Downloads/x");
}

// Placeholders are matched with exact case, so '*daten*' is as unknown as '*Dokumente*'. The
// exception's message is itself markup, with the rejected input in its Info item.
TEST_F(FileSystem, PlaceholderErrors)
{
    struct Row {
        QString in, message;
    } rows[] = {
        {"*Dokumente*a", "<Error:angabe_ungueltig#pfadkennung><Info:pfadkennung#*Dokumente*a>"},
        {"*daten*a", "<Error:angabe_ungueltig#pfadkennung><Info:pfadkennung#*daten*a>"},
        {"/", "<Error:angabe_ungueltig#pfad_nicht_absolut><Info:pfad#/>"},
        {"/.ssh/id_rsa", "<Error:angabe_ungueltig#pfad_nicht_absolut><Info:pfad#/.ssh/id_rsa>"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.in.toStdString());
        try {
            QVFile_ResolvePath(r.in);
            ADD_FAILURE() << "no exception";
        } catch (const EQVFile_Exception &e) {
            EXPECT_EQ(e.message(), r.message);
            EXPECT_EQ(e.className(), "EQVFile_Exception");
        }
    }
}

// The ID becomes one folder level, so whatever could form a different path is refused: separators,
// "." and "..". Blanks and umlauts are refused too.
TEST_F(FileSystem, FIDIsOnePlainName)
{
    struct Row {
        QString fid;
        bool ok;
    } rows[] = {{"abc", true},   {"A-b_c.1", true}, {"", false},    {".", false},  {"..", false},
                {"../..", false}, {"a/b", false},    {"a b", false}, {"ä", false}, {"a\\b", false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.fid.toStdString());
        EXPECT_EQ(QVFile_FIDGueltig(r.fid), r.ok);
    }
    // The setter takes one closing slash along. A rejected value throws and leaves the former ID
    // in force. An empty ID fails the check above, yet PlaceholderTable passes one to the setter
    // to take the level away again.
    QVFile_SetFIDPfad("abc/");
    EXPECT_EQ(QVFile_FIDPfad(), "abc/");
    EXPECT_THROW(QVFile_SetFIDPfad("../.."), EQVFile_Exception);
    EXPECT_EQ(QVFile_FIDPfad(), "abc/");
}

// What counts is where a path ends once links are followed. 'inside_link' comes back as its target
// Daten/a.txt, while links that lead outside are refused, even the dangling one whose target does
// not exist yet: a write through it would create a file out there.
TEST_F(FileSystem, ConfinementTable)
{
    writeFile(daten("a.txt"), "a");
    writeFile(outside + "dir/inner.txt", "x");
    symlinkTo(outside + "dir", daten("linkdir"));
    symlinkTo(sentinel, daten("linkfile"));
    symlinkTo(outside + "nothing_yet", daten("dangling"));
    symlinkTo(home + "Daten/a.txt", daten("inside_link"));
    writeFile(outside + "picked.txt", "p");
    QVFile_SetFIDPfad("f1");

    // A target that is still to be created, such as new/deeper/x.txt, is accepted.
    // '*Daten*sub/../a.txt' is refused although its text would end inside Daten, and the working
    // folder itself is no accepted place, only the application folders below it.
    struct Row {
        QString in;
        QString accepted; // empty: rejected
    } rows[] = {
        {"*Daten*a.txt", daten("a.txt")},
        {"*Daten*", daten()},
        {"*Daten*new/deeper/x.txt", daten("new/deeper/x.txt")},
        {"*Temp*x", home + "tmp/f1/x"},
        {"*Error*", home + "errorlog/"},
        {"*Daten*inside_link", daten("a.txt")},
        {"Daten/a.txt", daten("a.txt")},
        {sentinel, {}},
        {"*Daten*../../outside/sentinel.txt", {}},
        {"*Daten*sub/../a.txt", {}},
        {"*Daten*linkdir/inner.txt", {}},
        {"*Daten*linkfile", {}},
        {"*Daten*dangling", {}},
        {"*Home*morvat.ini", {}},
        {"*Home*", {}},
        {QString("*Daten*a.txt") + QChar(0) + "x", {}},
        {"https://example.invalid/x", {}},
        {"", {}},
        {outside + "picked.txt", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.in.toStdString());
        if (r.accepted.isEmpty()) {
            try {
                QVFile_ResolveServerPath(r.in);
                ADD_FAILURE() << "accepted";
            } catch (const EQVFile_Exception &e) {
                EXPECT_TRUE(e.message().startsWith("<Error:angabe_ungueltig#pfad><Info:pfad#"));
            }
        } else {
            EXPECT_EQ(QVFile_ResolveServerPath(r.in), r.accepted);
        }
    }

    // A pick opens exactly the chosen file: its neighbour other.txt stays refused, and the
    // permission ends with QVFile_ForgetPicked().
    QVFile_RememberPicked(outside + "picked.txt", false);
    EXPECT_EQ(QVFile_ResolveServerPath(outside + "picked.txt"), outside + "picked.txt");
    EXPECT_THROW(QVFile_ResolveServerPath(outside + "other.txt"), EQVFile_Exception);
    QVFile_ForgetPicked();
    EXPECT_THROW(QVFile_ResolveServerPath(outside + "picked.txt"), EQVFile_Exception);
}

// The application folders' resolved forms are kept between calls; a changed
// folder setting must be seen at once, in both directions.
TEST_F(FileSystem, ConfinementFollowsChangedFolders)
{
    writeFile(daten("a.txt"), "a");
    writeFile(home + "Daten2/b.txt", "b");
    EXPECT_EQ(QVFile_ResolveServerPath("*Daten*a.txt"), daten("a.txt"));
    // Daten2 lies in the working folder but is not registered yet, and its position alone does not
    // make it acceptable.
    EXPECT_THROW(QVFile_ResolveServerPath(home + "Daten2/b.txt"), EQVFile_Exception);

    QVFile_SetDatenPfad(home + "Daten2/");
    EXPECT_EQ(QVFile_ResolveServerPath("*Daten*b.txt"), home + "Daten2/b.txt");
    EXPECT_THROW(QVFile_ResolveServerPath(daten("a.txt")), EQVFile_Exception);

    // A Daten folder behind a link to the outside is no confinement root.
    symlinkTo(outside, home + "Daten3");
    QVFile_SetDatenPfad(home + "Daten3/");
    EXPECT_THROW(QVFile_ResolveServerPath("*Daten*sentinel.txt"), EQVFile_Exception);
}

// Tries to reach outside by absolute path, by link and by '..', each as source or target of a
// server call. The refusal must come back as answer text, and nothing outside may have changed or
// appeared.
TEST_F(FileSystem, ServerFunctionsRefuseEscapesAndTouchNothing)
{
    symlinkTo(outside, daten("out"));
    struct Row {
        QString name;
        QStringList params;
    } rows[] = {
        {"QVFILE_DATEI_LOESCHEN", {sentinel, ""}},
        {"QVFILE_DATEI_LOESCHEN", {"*Daten*out/sentinel.txt", ""}},
        {"QVFILE_DATEI_LOESCHEN", {"*Daten*../../outside/sentinel.txt", "NV_OK"}},
        {"QVFILE_DATEI_KOPIEREN", {"*Daten*x.txt", "*Daten*out/sentinel.txt", "1"}},
        {"QVFILE_DATEI_KOPIEREN", {sentinel, "*Daten*copy.txt", "1"}},
        {"QVFILE_DATEI_PRUEFEN", {"*Daten*out/new.txt", "NV_OK;PRUEFE_WRITE_PERM"}},
        {"QVFILE_DATEI_HASH", {"*Daten*out/sentinel.txt"}},
    };
    // Gives the copy to '*Daten*out/sentinel.txt' a valid source, so that it is the target and not
    // an absent source that gets refused.
    writeFile(daten("x.txt"), "x");
    for (const Row &r : rows) {
        SCOPED_TRACE(QString(r.name + " " + r.params.join("|")).toStdString());
        const QString answer = QVFILE_Dispatch(r.name, r.params);
        EXPECT_TRUE(answer.contains("<Error:angabe_ungueltig#pfad><Info:pfad#")) << answer.toStdString();
        EXPECT_EQ(readFile(sentinel), "keep");
        EXPECT_FALSE(QFile::exists(outside + "new.txt"));
        EXPECT_FALSE(QFile::exists(daten("copy.txt")));
    }
}

// The second argument demands that the file exists, the third tests whether it can be written. The
// path is passed by reference and comes back resolved, so f has to be set anew before each call.
TEST_F(FileSystem, DateiPruefen)
{
    const QString missing = daten("missing.txt");
    QString f = "*Daten*missing.txt";
    EXPECT_EQ(QVFile_DateiPruefen(f, true, false), "<Error:nicht_vorhanden#datei><Wert:datei#" + missing + ">" + ServerLF);
    EXPECT_EQ(f, missing);
    f = "*Daten*missing.txt";
    EXPECT_EQ(QVFile_DateiPruefen(f, false, true), "OK");
    EXPECT_FALSE(QFile::exists(missing)) << "the write test removes the file it created";
    f = "*Daten*";
    EXPECT_TRUE(QVFile_DateiPruefen(f, false, false).startsWith("<Error:angabe_ungueltig#datei><Wert:datei#"));
    f = "*Daten*nofolder/x.txt";
    // The answer nests the cause: first the file that cannot be written, then, after a separator,
    // the folder that does not exist. Unlike copying and saving, the write test does not create
    // that folder.
    const QString r = QVFile_DateiPruefen(f, false, true);
    EXPECT_TRUE(r.startsWith("<Error:no_permission#datei><Wert:datei#" + daten("nofolder/x.txt") + ">" + ServerLF +
                             "<Error:nicht_vorhanden#pfad>"))
        << r.toStdString();
}

// Here the second argument creates what is absent and the third runs the write test.
// '*Daten*a\b/c' comes back as Daten/a/b/c/, with the backslash turned and a closing slash added.
TEST_F(FileSystem, OrdnerPruefenCreatesEveryMissingLevel)
{
    QString p = "*Daten*a\\b/c";
    EXPECT_EQ(QVFile_OrdnerPruefen(p, true, true), "OK");
    EXPECT_EQ(p, daten("a/b/c/"));
    EXPECT_TRUE(QFileInfo(p).isDir());
    EXPECT_FALSE(QFile::exists(p + "qv_permission_write_test"));
    p = "*Daten*none";
    EXPECT_EQ(QVFile_OrdnerPruefen(p, false, false), "<Error:nicht_vorhanden#pfad><Wert:pfad#" + daten("none/") + ">" + ServerLF);
    p = "*Nix*";
    EXPECT_EQ(QVFile_OrdnerPruefen(p, false, false), "<Error:angabe_ungueltig#pfad><Wert:pfad#*Nix*/>" + ServerLF +
                                                         "<Error:angabe_ungueltig#pfadkennung><Info:pfadkennung#*Nix*>");
    // A plain file stands where a folder level is needed. The outer error names the folder asked
    // for, plain/sub/, and the inner one the level at which creation stopped, plain/.
    writeFile(daten("plain"), "x");
    p = "*Daten*plain/sub";
    const QString r = QVFile_OrdnerPruefen(p, true, false);
    EXPECT_TRUE(r.startsWith("<Error:nicht_vorhanden#pfad><Wert:pfad#" + daten("plain/sub/") + ">" + ServerLF +
                             "<Error:no_success#create><Wert:pfad#" + daten("plain/") + "><Error:TCode#"))
        << r.toStdString();
}

TEST_F(FileSystem, WriteTestFailsOnAReadOnlyFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    // Mode 0555 takes the write permission away, so the test file cannot be created. The
    // permission returns before the result is checked, otherwise a failed check could leave a
    // folder that cleanup cannot empty.
    QDir().mkpath(daten("ro"));
    ::chmod(QFile::encodeName(daten("ro")).constData(), 0555);
    QString p = "*Daten*ro";
    const QString r = QVFile_OrdnerPruefen(p, false, true);
    ::chmod(QFile::encodeName(daten("ro")).constData(), 0755);
    EXPECT_TRUE(r.startsWith("<Error:no_permission#pfad><Wert:pfad#" + daten("ro/") + ">" + ServerLF +
                             "<Error:no_permission#datei>"))
        << r.toStdString();
}

// Server paths are resolved to their canonical form; when the working folder is
// reached through a symlink, missing levels below it are still created one by one.
TEST_F(FileSystem, ServerPathsCreateLevelsBelowAWorkingFolderBehindALink)
{
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + "/real"));
    symlinkTo(root + "/real", root + "/link");
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/link"));
    QVFile_InitPaths();
    const QString h = QVFile_HomePfad();
    // The working folder keeps the spelling with the link, whereas resolved server paths start
    // with root/real. Creating folder levels must cope with both forms of the same place.
    ASSERT_EQ(h, root + "/link/quelvix/");
    ASSERT_TRUE(QDir().mkpath(h + "Daten"));
    // Has to be registered again, because the Daten folder from SetUp belongs to the former
    // working folder.
    QVFile_SetDatenPfad(h + "Daten/");
    writeFile(h + "Daten/a.txt", "A");

    EXPECT_EQ(QVFILE_Dispatch("QVFILE_DATEI_KOPIEREN", {"*Daten*a.txt", "*Daten*n/m/b.txt", "0"}), "OK");
    EXPECT_EQ(readFile(h + "Daten/n/m/b.txt"), "A");
    QString p = "*Daten*x/y/z";
    EXPECT_EQ(QVFile_OrdnerPruefen(p, true, true, TQVFile_Pfadart::Server), "OK");
    EXPECT_TRUE(QFileInfo(h + "Daten/x/y/z").isDir());
}

// Source and target count as one file when they lead to the same place, whatever the spelling or
// link. Such a call must fail and keep the content: a move that first cleared its target would
// destroy its own source.
TEST_F(FileSystem, CopyAndMoveTable)
{
    // Identical texts are noticed before resolving, so the answer quotes them with their
    // placeholders. Other spellings are noticed afterwards and give a different error. In these
    // rows targetPath is a.txt itself, so both content checks look at the surviving file.
    struct Row {
        const char *what;
        bool move;
        QString source, target;
        QString answerStart;
        QByteArray sourceAfter, targetAfter; // "<missing>" when gone
        QString targetPath;
    } rows[] = {
        {"copy", false, "*Daten*a.txt", "*Daten*b.txt", "OK", "A", "A", daten("b.txt")},
        {"copy into a new folder", false, "*Daten*a.txt", "*Daten*n/m/b.txt", "OK", "A", "A", daten("n/m/b.txt")},
        {"copy over an existing file", false, "*Daten*a.txt", "*Daten*old.txt", "OK", "A", "A", daten("old.txt")},
        {"copy same text", false, "*Daten*a.txt", "*Daten*a.txt",
         "<Error:samevalue>" + ServerLF + "<Wert:sourcefile#*Daten*a.txt><Wert:targetfile#*Daten*a.txt>" + ServerLF, "A", "A",
         daten("a.txt")},
        {"copy onto itself, other spelling", false, "*Daten*a.txt", "*Daten*./a.txt",
         "<Error:angabe_ungueltig#samevalue>" + ServerLF, "A", "A", daten("a.txt")},
        {"copy onto itself through a link", false, "*Daten*a.txt", "*Daten*alias.txt",
         "<Error:angabe_ungueltig#samevalue>" + ServerLF, "A", "A", daten("a.txt")},
        {"move onto itself, other spelling", true, "*Daten*a.txt", "*Daten*sub/../a.txt",
         "<Error:angabe_ungueltig#samevalue>" + ServerLF, "A", "A", daten("a.txt")},
        {"move onto itself through a link", true, "*Daten*a.txt", "*Daten*alias.txt",
         "<Error:angabe_ungueltig#samevalue>" + ServerLF, "A", "A", daten("a.txt")},
        {"move", true, "*Daten*a.txt", "*Daten*c.txt", "OK", "<missing>", "A", daten("c.txt")},
        {"move over an existing file", true, "*Daten*a.txt", "*Daten*old.txt", "OK", "<missing>", "A",
         daten("old.txt")},
        {"missing source", false, "*Daten*none.txt", "*Daten*b.txt",
         "<Error:angabe_ungueltig#sourcefile><Error:nicht_vorhanden#sourcefile>" + ServerLF + ServerLF +
             "<Wert:sourcefile#" + daten("none.txt") + "><Wert:targetfile#*Daten*b.txt>" + ServerLF,
         "A", "<missing>", daten("b.txt")},
        {"bad target", true, "*Daten*a.txt", "*Nix*b.txt", "<Error:angabe_ungueltig#targetfile><Error:angabe_ungueltig#targetfile>",
         "A", "<missing>", daten("b.txt")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Rebuilt for each row, since a move takes a.txt away and other rows replace old.txt. The
        // folder sub must exist for the '*Daten*sub/../a.txt' row.
        QDir(daten()).removeRecursively();
        QDir().mkpath(daten("sub"));
        writeFile(daten("a.txt"), "A");
        writeFile(daten("old.txt"), "OLD");
        symlinkTo(daten("a.txt"), daten("alias.txt"));
        const QString answer = r.move ? QVFile_DateiVerschieben(r.source, r.target, 0)
                                      : QVFile_DateiKopieren(r.source, r.target, 0);
        EXPECT_TRUE(answer.startsWith(r.answerStart)) << answer.toStdString();
        EXPECT_EQ(readFile(daten("a.txt")), r.sourceAfter);
        EXPECT_EQ(readFile(r.targetPath), r.targetAfter);
        // Hidden files are included so that a temporary file left by a copy or a failed attempt
        // shows up.
        const QStringList names = QDir(daten()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &n : names)
            EXPECT_FALSE(n.contains(".tmp") || n.startsWith(".")) << n.toStdString();
    }
}

// The second argument says whether an absent file is an error: deleting d.txt again is "OK" with
// false and nicht_vorhanden with true. An unknown placeholder is an error even with false.
TEST_F(FileSystem, DeleteTable)
{
    writeFile(daten("d.txt"), "d");
    EXPECT_EQ(QVFile_DateiLoeschen("*Daten*d.txt", true, 0), "OK");
    EXPECT_FALSE(QFile::exists(daten("d.txt")));
    EXPECT_EQ(QVFile_DateiLoeschen("*Daten*d.txt", false, 0), "OK");
    EXPECT_EQ(QVFile_DateiLoeschen("*Daten*d.txt", true, 0),
              "<Error:nicht_vorhanden#datei><Wert:datei#" + daten("d.txt") + ">" + ServerLF);
    EXPECT_TRUE(QVFile_DateiLoeschen("*Nix*d.txt", false, 0).startsWith("<Error:angabe_ungueltig#datei>"));

    // A link is removed itself; what it points to stays.
    symlinkTo(sentinel, daten("l.txt"));
    EXPECT_EQ(QVFile_DateiLoeschen(daten("l.txt"), true, 0), "OK");
    EXPECT_FALSE(QFileInfo(daten("l.txt")).isSymLink());
    EXPECT_EQ(readFile(sentinel), "keep");
    // The inner function reports by exception instead of answer text, and it does not accept a
    // folder.
    EXPECT_THROW(QVFile_DateiLoeschenIntern(home + "Daten"), EQVFile_Exception);
}

// Without Base64 each character becomes one byte, its low one: 'a', U+00FF, U+0141, 'b' are
// written as 61 FF 41 62. The expected literal is split before "b" because b would otherwise count
// as another hex digit of \x41.
TEST_F(FileSystem, DateiSpeichernTable)
{
    struct Row {
        const char *what;
        QString content;
        bool base64;
        QString answerStart;
        QByteArray after;
    } rows[] = {
        {"base64", "aGVsbG8=", true, "OK", "hello"},
        {"one byte per character", QString("a") + QChar(0xFF) + QChar(0x141) + "b", false, "OK", "a\xFF\x41" "b"},
        {"empty", "", false, "OK", ""},
        {"bad base64 keeps the old file", "@@@@", true,
         "<Error:no_success#save><Wert:targetfile#" + daten("s.txt") + ">" + ServerLF +
             "<Error:TCode#Übergabe ist kein Base64-Code>",
         "old"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // The old content reveals whether a failed save touched the file. Invalid Base64 has to be
        // noticed before the replacement, so "old" survives.
        writeFile(daten("s.txt"), "old");
        const QString answer = Datei_Speichern("*Daten*s.txt", r.content, r.base64);
        EXPECT_TRUE(answer.startsWith(r.answerStart)) << answer.toStdString();
        EXPECT_EQ(readFile(daten("s.txt")), r.after);
        // Neither a success nor a failure may leave a temporary file beside s.txt.
        EXPECT_EQ(QDir(daten()).entryList(QDir::Files | QDir::Hidden), QStringList{"s.txt"});
    }
    EXPECT_TRUE(Datei_Speichern("*Nix*s.txt", "x", false).startsWith("<Error:angabe_ungueltig#targetfile><Wert:targetfile#"));
    EXPECT_EQ(Datei_Speichern("*Daten*neu/s.txt", "eA==", true), "OK");
    EXPECT_EQ(readFile(daten("neu/s.txt")), "x");
}

// The size of an absent file is -1, because 0 would mean an empty one. The other functions report
// absence as markup, so a caller must tell an error text from a digest.
TEST_F(FileSystem, HashSizeInUse)
{
    writeFile(daten("abc.txt"), "abc");
    EXPECT_EQ(QVFile_DateiHash("*Daten*abc.txt"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_TRUE(QVFile_DateiHash("*Daten*none").startsWith("<Error:nicht_vorhanden#datei>"));
    EXPECT_EQ(QVFile_DateiGroesse("*Daten*abc.txt"), 3);
    EXPECT_EQ(QVFile_DateiGroesse("*Daten*none"), -1);
    EXPECT_EQ(QVFile_DateiInVerwendung("*Daten*abc.txt"), "N");
    EXPECT_EQ(QVFile_DateiSchliessen("*Daten*abc.txt"), "OK");
    EXPECT_TRUE(QVFile_DateiSchliessen("*Daten*none").startsWith("<Error:nicht_vorhanden#datei>"));
    // A write-protected file counts as in use. Root is left out because permission bits do not
    // stop it from opening the file for writing.
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(daten("abc.txt")).constData(), 0444);
        EXPECT_EQ(QVFile_DateiInVerwendung("*Daten*abc.txt"), "J");
    }
}

// Links are listed as plain entries of kind F and not entered, even when they point to a folder.
// Otherwise s/loop would lead back to the start without end, and s/out would list files from
// outside.
TEST_F(FileSystem, FolderScanListsRelativeNamesAndNeverFollowsLinks)
{
    writeFile(daten("a.txt"), "abc");
    writeFile(daten("s/b.txt"), "b");
    writeFile(outside + "dir/secret.txt", "x");
    symlinkTo(daten(), daten("s/loop"));
    symlinkTo(outside + "dir", daten("s/out"));

    QStringList list;
    double status = 0;
    EXPECT_EQ(QVFile_OrdnerInhalt(list, "*Daten*", true, false, status), "OK");
    // An entry has five fields joined by four separators: name, kind, size, time and an empty last
    // one. Size and time stay empty unless asked for. The return type is spelled out so that a
    // finished string is returned and not an expression that refers to temporaries.
    auto line = [](const QString &name, const char *kind) -> QString { return name + ServerLF + kind + ServerLF + ServerLF + ServerLF; };
    QStringList sorted = list;
    sorted.sort();
    QStringList expected{line("a.txt", "F"), line("s/", "D"), line("s/b.txt", "F"), line("s/loop", "F"),
                         line("s/out", "F")};
    expected.sort();
    EXPECT_EQ(sorted, expected);
    // The order among siblings is left open, hence the sorting above; what is fixed is that a
    // folder comes before its contents, so a reader can create it first.
    EXPECT_LT(list.indexOf(line("s/", "D")), list.indexOf(line("s/b.txt", "F")));

    // The third argument enters sub-folders, the fourth fetches size and time. With the first off,
    // a.txt alone is listed and the folder s does not appear either.
    list.clear();
    EXPECT_EQ(QVFile_OrdnerInhalt(list, "*Daten*", false, true, status), "OK");
    ASSERT_EQ(list.size(), 1);
    const QStringList parts = list[0].split(QV_LF_SERVER);
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(parts[0], "a.txt");
    EXPECT_EQ(parts[2], QU_GroesseText(3, true));
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{4}_\\d{5}$").match(parts[3]).hasMatch()) << parts[3].toStdString();

    // -1 shows the status at every step, the last one naming the last file.
    list.clear();
    QVMain_SetStatusZusatz("");
    status = -1;
    EXPECT_EQ(QVFile_OrdnerInhalt(list, "*Daten*", false, true, status), "OK");
    const QString scan = "- Ordner wird gescannt -" + ServerLF +
                         "(!!Es werden weder Dateninhalte ausgelesen noch hochgeladen!!)" + ServerLF;
    EXPECT_EQ(QVMain_GetStatus().zusatz, scan + daten() + ServerLF + ServerLF + "Datei-Infos holen:" + ServerLF + "a.txt");
    EXPECT_EQ(status, -1);
    // A sub-folder's scan names that sub-folder.
    list.clear();
    EXPECT_EQ(QVFile_OrdnerInhalt(list, "*Daten*", true, false, status), "OK");
    EXPECT_EQ(QVMain_GetStatus().zusatz, scan + daten("s/"));

    list.clear();
    EXPECT_TRUE(QVFile_OrdnerInhalt(list, "*Daten*none", true, false, status).startsWith("<Error:nicht_vorhanden#pfad>"));
    EXPECT_TRUE(list.isEmpty());
}

// After the path come three settings: remove the folder itself, include sub-folders, and a minimum
// age in days. With false, true and 0 the folder is emptied but kept. Links are removed as links,
// so neither the loop nor the outside folder is followed.
TEST_F(FileSystem, FolderDeleteEmptiesDebugKeepsItAndLeavesLinkTargets)
{
    const QString dbg = home + "Debug/";
    writeFile(dbg + "a.qvlog", "a");
    writeFile(dbg + "sub/deep/b.txt", "b");
    writeFile(outside + "dir/keep.txt", "k");
    symlinkTo(outside + "dir", dbg + "sub/out");
    symlinkTo(dbg, dbg + "sub/loop");

    EXPECT_EQ(QVFile_OrdnerLoeschen("*Debug*", false, true, 0), "OK");
    EXPECT_TRUE(QFileInfo(dbg).isDir());
    // System is needed in the filter because a link whose target is gone would otherwise be
    // missed, and the check would pass too early.
    EXPECT_TRUE(QDir(dbg).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
    EXPECT_EQ(readFile(outside + "dir/keep.txt"), "k");
    EXPECT_EQ(readFile(sentinel), "keep");
}

TEST_F(FileSystem, FolderDeleteByAgeAndWithoutRecursion)
{
    const QString dbg = home + "Debug/";
    writeFile(dbg + "old.txt", "o");
    writeFile(dbg + "new.txt", "n");
    writeFile(dbg + "sub/x.txt", "x");
    // Sets old.txt back by 5 * 86400 seconds, five days. A limit of 3 takes it, while new.txt and
    // sub/x.txt were written just now and stay.
    const time_t old = ::time(nullptr) - 5 * 86400;
    struct utimbuf t{old, old};
    ::utime(QFile::encodeName(dbg + "old.txt").constData(), &t);

    EXPECT_EQ(QVFile_OrdnerLoeschen("*Debug*", false, false, 3), "OK");
    EXPECT_FALSE(QFile::exists(dbg + "old.txt"));
    EXPECT_TRUE(QFile::exists(dbg + "new.txt"));
    EXPECT_TRUE(QFile::exists(dbg + "sub/x.txt"));

    // Asks for the folder itself to go but leaves sub-folders out. Since sub/ remains, Debug
    // cannot be removed, and the answer must say so instead of "OK".
    const QString r = QVFile_OrdnerLoeschen("*Debug*", true, false, 0);
    EXPECT_TRUE(r.startsWith("<Error:no_success#delete><Wert:pfad#" + dbg + "><Error:TCode#Nach Löschen ist der Ordner "
                             "weiterhin vorhanden?>"))
        << r.toStdString();
    EXPECT_EQ(QVFile_OrdnerLoeschen("*Debug*", true, true, 0), "OK");
    EXPECT_FALSE(QFile::exists(dbg));
}

// The rows build on each other: the copy creates Downloads/c.txt, the first delete removes it, the
// second accepts its absence through NV_OK, and the third reports it. Reordering them changes the
// answers.
TEST_F(FileSystem, DispatchMainPaths)
{
    writeFile(daten("abc.txt"), "abc");
    // Options are separated by ';' and empty parts between them do no harm. An unknown function
    // name is answered with a text, not with an exception.
    struct Row {
        QString name;
        QStringList params;
        QString answer;
    } rows[] = {
        {"QVFILE_DATEI_PRUEFEN", {"*Daten*abc.txt", ""}, "OK"},
        {"QVFILE_DATEI_PRUEFEN", {"*Daten*none.txt", ";NV_OK;PRUEFE_WRITE_PERM;"}, "OK"},
        {"QVFILE_DATEI_PRUEFEN", {"*Daten*none.txt", ""},
         "<Error:nicht_vorhanden#datei><Wert:datei#" + daten("none.txt") + ">" + ServerLF},
        {"QVFILE_DATEI_HASH", {"*Daten*abc.txt"}, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"QVFILE_DATEI_PRUEFEINVERWENDUNG", {"*Daten*abc.txt"}, "N"},
        {"QVFILE_DATEI_SCHLIESSEN", {"*Daten*abc.txt"}, "OK"},
        {"QVFILE_DATEI_KOPIEREN", {"*Daten*abc.txt", "*Download*c.txt", "x"}, "OK"},
        {"QVFILE_DATEI_LOESCHEN", {"*Download*c.txt", ""}, "OK"},
        {"QVFILE_DATEI_LOESCHEN", {"*Download*c.txt", "NV_OK"}, "OK"},
        {"QVFILE_DATEI_LOESCHEN", {"*Download*c.txt", ""},
         "<Error:nicht_vorhanden#datei><Wert:datei#" + home + "Downloads/c.txt>" + ServerLF},
        {"QVFILE_GIBTS_NICHT", {}, "Funktion 'QVFILE_GIBTS_NICHT' nicht definiert!"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(QString(r.name + " " + r.params.join("|")).toStdString());
        EXPECT_EQ(QVFILE_Dispatch(r.name, r.params), r.answer);
    }
}

// A parameter may be empty but not left out: with "" as second parameter the delete runs, without
// it the call throws. No row reaches the file system, so the files need not exist.
TEST_F(FileSystem, DispatchMissingParameterRaises)
{
    struct Row {
        QString name;
        QStringList params;
    } rows[] = {
        {"QVFILE_DATEI_PRUEFEN", {"*Daten*a"}},
        {"QVFILE_DATEI_HASH", {}},
        {"QVFILE_DATEI_KOPIEREN", {"*Daten*a", "*Daten*b"}},
        {"QVFILE_DATEI_LOESCHEN", {"*Daten*a"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        EXPECT_THROW(QVFILE_Dispatch(r.name, r.params), EQV_Exception);
    }
}

TEST_F(FileSystem, SmallHelpers)
{
    // An extension already there is recognised in either case, so "a.INI" stays. The dot in the
    // folder name of "d.x/a" is no extension, the new one may come with or without its dot, and an
    // empty name stays empty.
    struct Ext {
        QString file, ext, out;
    } exts[] = {{"a.INI", "ini", "a.INI"}, {"a", "ini", "a.ini"},     {"a", ".ini", "a.ini"},
                {"d.x/a", "ini", "d.x/a.ini"}, {"", "ini", ""}, {"a", "", "a"}};
    for (const Ext &e : exts) {
        SCOPED_TRACE(e.file.toStdString());
        QString f = e.file;
        QVFile_EnsureExtension(f, e.ext);
        EXPECT_EQ(f, e.out);
    }
    QString dir, name;
    QVFile_SplitPath("/a/b/c.txt", dir, name);
    EXPECT_EQ(dir, "/a/b/");
    EXPECT_EQ(name, "c.txt");
    QVFile_SplitPath("", dir, name);
    EXPECT_TRUE(dir.isEmpty() && name.isEmpty());
    for (const char *l : {"http://a", "https://a", "mailto:a", "tel:1", "geo:1,2", "market://x"})
        EXPECT_TRUE(QVFile_IsLink(l)) << l;
    for (const char *l : {"HTTP://a", "file:///etc/passwd", "ftp://a", "*Daten*x"})
        EXPECT_FALSE(QVFile_IsLink(l)) << l;
}

// The type follows from the name alone, since none of these files exists. Case does not matter, an
// unknown extension gives an empty text, and a web address gives LINK even though it ends in .png.
TEST_F(FileSystem, MimeTable)
{
    struct Row {
        QString file, type;
    } rows[] = {
        {"a.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"a.DOCX", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"/x/a.tiff", "image/tiff"},
        {"a.png", "image/png"},
        {"a.pdf", "application/pdf"},
        {"a.unknownext", ""},
        {"https://h/a.png", "LINK"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file.toStdString());
        EXPECT_EQ(QVFile_GetMimeType(r.file), r.type);
    }
    QVFile_Freigeben();
    EXPECT_EQ(QVFile_MimeTbl(), nullptr);
}

} // namespace

// A file picked in an open dialog is the server's to read; only a save-dialog pick
// may be written, replaced or deleted.
TEST_F(FileSystem, PicksFromAnOpenDialogAreReadOnly)
{
    // Lies outside the working folder, so the pick is the one thing that can open it to a server
    // call.
    const QString picked = outside + "picked.txt";
    struct Row {
        QString name;
        QStringList params;
        bool changes; // the call writes, replaces or deletes the picked file
    } rows[] = {
        {"QVFILE_DATEI_HASH", {picked}, false},
        {"QVFILE_DATEI_PRUEFEN", {picked, ""}, false},
        {"QVFILE_DATEI_KOPIEREN", {picked, "*Daten*kopie.txt", "0"}, false},
        {"QVFILE_DATEI_PRUEFEN", {picked, "PRUEFE_WRITE_PERM"}, true},
        {"QVFILE_DATEI_KOPIEREN", {"*Daten*x.txt", picked, "0"}, true},
        {"QVFILE_DATEI_LOESCHEN", {picked, ""}, true},
    };
    writeFile(daten("x.txt"), "x");
    // Each call runs once per kind of pick. The reading rows must pass with both, the changing
    // ones with the save dialog alone; the write test counts as a change although it keeps the
    // content.
    for (const bool saveDialog : {false, true}) {
        for (const Row &r : rows) {
            SCOPED_TRACE(QString(r.name + " " + r.params.join("|") + (saveDialog ? " save" : " open")).toStdString());
            // Every run starts with a fresh file and no earlier pick: the changing rows replace or
            // delete the file, and a remembered save pick would keep its write permission.
            writeFile(picked, "mine");
            QVFile_ForgetPicked();
            QVFile_RememberPicked(picked, saveDialog);
            const QString answer = QVFILE_Dispatch(r.name, r.params);
            if (r.changes && !saveDialog) {
                EXPECT_TRUE(answer.contains("<Error:angabe_ungueltig#pfad><Info:pfad#")) << answer.toStdString();
                EXPECT_EQ(readFile(picked), "mine");
            } else {
                EXPECT_FALSE(answer.contains("<Error:")) << answer.toStdString();
            }
        }
    }
    // A file picked in both dialogs may be written.
    writeFile(picked, "mine");
    QVFile_ForgetPicked();
    // The open pick comes second on purpose of the check: it must not take back the permission
    // that the save pick gave.
    QVFile_RememberPicked(picked, true);
    QVFile_RememberPicked(picked, false);
    EXPECT_EQ(QVFILE_Dispatch("QVFILE_DATEI_LOESCHEN", {picked, ""}), "OK");
    QVFile_ForgetPicked();
}

// The client's own files in the data folders: readable, never changed by the server.
TEST_F(FileSystem, OwnFilesAreRefusedToServerChanges)
{
    const QString db = daten("quelvix.db");
    writeFile(db, "db");
    writeFile(db + "-journal", "j");
    writeFile(daten("x.txt"), "x");
    // Registering the database also covers its companion quelvix.db-journal, which the second row
    // tries to delete.
    QVFile_EigeneDateiMerken(db);
    const QString refused = "<Error:angabe_ungueltig#pfad><Info:pfad#";
    struct Row {
        QString name;
        QStringList params;
    } rows[] = {
        {"QVFILE_DATEI_LOESCHEN", {"*Daten*quelvix.db", ""}},
        {"QVFILE_DATEI_LOESCHEN", {"*Daten*quelvix.db-journal", ""}},
        {"QVFILE_DATEI_KOPIEREN", {"*Daten*x.txt", "*Daten*quelvix.db", "0"}},
        {"QVFILE_DATEI_PRUEFEN", {"*Daten*quelvix.db", "PRUEFE_WRITE_PERM"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(QString(r.name + " " + r.params.join("|")).toStdString());
        EXPECT_TRUE(QVFILE_Dispatch(r.name, r.params).contains(refused));
    }
    // These functions are called directly here, so the Server kind has to be passed for them to
    // apply the limits of a server call.
    constexpr auto server = TQVFile_Pfadart::Server;
    EXPECT_TRUE(QVFile_DateiVerschieben("*Daten*quelvix.db", "*Daten*weg.db", 0, server).contains(refused));
    EXPECT_TRUE(Datei_Speichern("*Daten*quelvix.db", "neu", false, server).contains(refused));
    // Emptying the folder passes over the protected files and removes the rest. As something
    // remains, the answer is an error although x.txt is gone.
    EXPECT_TRUE(QVFile_OrdnerLoeschen("*Daten*", false, true, 0, server).startsWith("<Error:no_success#delete>"));
    EXPECT_EQ(readFile(db), "db");
    EXPECT_EQ(readFile(db + "-journal"), "j");
    EXPECT_FALSE(QFile::exists(daten("x.txt"))); // the rest of the folder is cleared
    // Reading stays possible.
    EXPECT_EQ(QVFILE_Dispatch("QVFILE_DATEI_KOPIEREN", {"*Daten*quelvix.db", "*Download*kopie.db", "0"}), "OK");
    // 64 characters are the 32 bytes of a SHA-256 digest in hex, so the answer is a hash and not
    // an error text.
    EXPECT_EQ(QVFILE_Dispatch("QVFILE_DATEI_HASH", {"*Daten*quelvix.db"}).size(), 64);

    QVFile_EigeneDateiVergessen(db);
    // The same delete that was refused above now succeeds, which shows that the registration
    // caused the refusal. It has to come last because it removes the file.
    EXPECT_EQ(QVFILE_Dispatch("QVFILE_DATEI_LOESCHEN", {"*Daten*quelvix.db", ""}), "OK");
}

// A FIFO or another special file is not a file: checks refuse it and nothing waits on it.
TEST_F(FileSystem, SpecialFilesAreNeverOpened)
{
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // function that opened it before checking its type would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(daten("pipe")).constData(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const QString bad = "<Error:angabe_ungueltig#datei>";
    EXPECT_TRUE(QVFILE_Dispatch("QVFILE_DATEI_PRUEFEN", {"*Daten*pipe", ""}).startsWith(bad));
    EXPECT_TRUE(QVFILE_Dispatch("QVFILE_DATEI_HASH", {"*Daten*pipe"}).startsWith(bad));
    EXPECT_TRUE(QVFILE_Dispatch("QVFILE_DATEI_KOPIEREN", {"*Daten*pipe", "*Daten*k", "0"})
                    .startsWith("<Error:angabe_ungueltig#sourcefile>"));
    EXPECT_EQ(QVFile_DateiGroesse("*Daten*pipe", TQVFile_Pfadart::Server), -1);
    EXPECT_THROW(QVFile_LeseRegulaer(daten("pipe"), 100), EQVFile_Exception);
    symlinkTo(sentinel, daten("link"));
    // A link is refused as well, although its target is a regular file: the path itself has to be
    // one.
    EXPECT_THROW(QVFile_LeseRegulaer(daten("link"), 100), EQVFile_Exception);
    // A call that blocks for good would not get this far; the limit catches one that waits or
    // retries before it gives up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(QFile::exists(daten("k")));
}

// File names go into the listing without the characters that frame messages and listing lines.
TEST_F(FileSystem, FolderListingStripsFramingCharacters)
{
    // The control characters vanish from the listed name, giving "abcde.txt". Folder names are
    // treated alike, also as the front part of their files' names, so a listed name can differ
    // from the one on disk.
    const QString odd = QStringLiteral("a") + QChar(1) + "b" + QChar(2) + QChar(3) + "c" + QChar(0x8A) + "d" +
                        QChar(0x9B) + "e.txt";
    writeFile(daten(odd), "x");
    writeFile(daten(QStringLiteral("s") + QChar(1) + "t/f.txt"), "y");
    QStringList list;
    double status = 0;
    ASSERT_EQ(QVFile_OrdnerInhalt(list, "*Daten*", true, false, status, TQVFile_Pfadart::Server), "OK");
    list.sort();
    const auto line = [](const QString &name, const char *kind) -> QString { return name + ServerLF + kind + ServerLF + ServerLF + ServerLF; };
    QStringList expected{line("abcde.txt", "F"), line("st/", "D"), line("st/f.txt", "F")};
    expected.sort();
    EXPECT_EQ(list, expected);
}

// A name near the name limit can still be replaced: the temporary name is short.
TEST_F(FileSystem, LongNamesAreReplacedByCopyAndSave)
{
    // Common Linux file systems allow 255 bytes per name. With 247 + 4 = 251 in use, a temporary
    // name made by adding five more characters would already be too long.
    const QString lang = QString(247, QLatin1Char('n')) + ".txt"; // 251 characters
    writeFile(daten("a.txt"), "A");
    writeFile(daten(lang), "alt");
    EXPECT_EQ(QVFILE_Dispatch("QVFILE_DATEI_KOPIEREN", {"*Daten*a.txt", "*Daten*" + lang, "0"}), "OK");
    EXPECT_EQ(readFile(daten(lang)), "A");
    EXPECT_EQ(Datei_Speichern("*Daten*" + lang, "neu", false, TQVFile_Pfadart::Server), "OK");
    EXPECT_EQ(readFile(daten(lang)), "neu");
    EXPECT_EQ(QDir(daten()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary file is left
}

// The server's copy time budget in seconds, as the copy uses it.
TEST_F(FileSystem, CopyBudgetIsBounded)
{
    // Seconds go in and milliseconds come out. Blanks are trimmed, text without a number gives
    // 3000, a negative value 0, and the upper limit is 300000. 2147484 * 1000 exceeds the int
    // maximum of 2147483647 while 2147483 * 1000 just fits; both must end at the limit, not at an
    // overflowed value.
    const std::pair<QString, int> rows[] = {
        {"3", 3000}, {" 7 ", 7000}, {"x", 3000}, {"", 3000}, {"-5", 0}, {"2147484", 300000}, {"2147483", 300000},
    };
    for (const auto &[text, ms] : rows)
        EXPECT_EQ(QVFile_KopierBudgetMs(text), ms) << text.toStdString();
}

// The reasons of a refused read or write keep their umlauts (the texts go to the log and,
// from an upload, to the server).
TEST_F(FileSystem, RefusalReasonsKeepTheirUmlauts)
{
    writeFile(daten("gross.txt"), "12345");
    ASSERT_TRUE(QDir().mkpath(daten("ordner")));
    struct Fall {
        const char *name;
        // Held as a function so that the call runs inside the try block below and not while the
        // table is being built.
        std::function<void()> tun;
        QString anfang;
    };
    // The first row sets five bytes against a limit of 3. The other two hand over a folder, which
    // is refused for reading and for replacing with the same words.
    const Fall faelle[] = {
        {"size", [&] { QVFile_LeseRegulaer(daten("gross.txt"), 3); },
         QStringLiteral("Datei ist größer als 3 Bytes: ") + daten("gross.txt")},
        {"folder read", [&] { QVFile_LeseRegulaer(daten("ordner"), 100); },
         QStringLiteral("Keine reguläre Datei: ") + daten("ordner")},
        {"folder write", [&] { QVFile_SchreibeErsetzend(daten("ordner"), "x"); },
         QStringLiteral("Keine reguläre Datei: ") + daten("ordner")},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        try {
            f.tun();
            ADD_FAILURE() << "no exception";
        } catch (const EQVFile_Exception &e) {
            // The whole message is compared, path included, so an umlaut damaged by a wrong
            // conversion fails here.
            EXPECT_EQ(e.message(), f.anfang);
        }
    }
}
