/*
 * Exercises CDatenbank against real encrypted files in a temporary directory: table creation,
 * padded round trips, cursor moves, connection errors, locking and threads. The fixture sets the
 * global data path, hooks and password before each test, so the database named system resolves to
 * system.sqldb in that directory. Several tests write through one CDatenbank and look at the
 * result through a second object or a raw SQLCipher handle, so the expectations rest on what
 * reached the file. Tests that change the password or the hooks rely on TearDown to put them back.
 */
#include "QVTestPrintTo.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Database.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

#include <dlfcn.h>

#include <atomic>
#include <thread>

namespace {

const QString kPw1 = QString::fromLatin1(QVDB_PASSWORT_DEFAULT);

// Blanks fill the string up to n characters, but a longer string is returned whole: 300 characters
// with n = 255 stay 300. Expected values for overlong keys therefore have to be cut by the caller.
QString pad(const QString &s, int n)
{
    return s.leftJustified(n, QLatin1Char(' '));
}

class Datenbank : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, and the directory is deleted with it, so no
    // database file carries over.
    QTemporaryDir dir;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The data path is handed over with its trailing slash. The first test compares DbFile()
        // with file(), which adds the slash itself.
        QVFile_SetDatenPfad(dir.path() + QLatin1Char('/'));
        QVM_Hooks h;
        // A hook that returns true makes Connect fail with "App wird beendet!", as ConnectErrors
        // shows, so tests start with false.
        h.Beenden = [] { return false; };
        QVMain_SetHooks(h);
        QVDatenbank_SetPasswort(kPw1);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early, possibly while another password is set, so the
        // default is restored here as well.
        QVDatenbank_SetPasswort(kPw1);
        QVMain_ClearHooks();
    }
    QString file() const { return dir.path() + QStringLiteral("/system.sqldb"); }

    // ASSERT_TRUE returns from put only. After a failed write the test is marked as failed, but
    // the caller continues with its next line.
    static void put(CDatenbank &db, const QString &k, const QString &v)
    {
        ASSERT_TRUE(db.Schreiben(k, v).ok) << db.LastFehler().toStdString();
    }
};

// Opens the file with the encrypted engine directly, under the given password.
sqlite3 *rawOpen(const QString &file, const QString &pw)
{
    // The caller owns the returned handle and has to give it to sqlite3_close.
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    const QByteArray p = pw.toUtf8();
    // The key must be set before the first statement touches the file. This call does not test it
    // against the file; a wrong password shows up only when a statement first reads. The length
    // counts UTF-8 bytes, not characters.
    sqlite3_key(db, p.constData(), int(p.size()));
    return db;
}

TEST_F(Datenbank, CreatesEncryptedFileWithExactTable)
{
    CDatenbank db(QStringLiteral("system"), QStringLiteral("settings"));
    EXPECT_EQ(db.DbFile(), file());
    ASSERT_TRUE(db.Connect()) << db.LastFehler().toStdString();
    put(db, QStringLiteral("QV_TEST"), QStringLiteral("x"));
    // While open, the file and its journal are the client's own: server writes are refused.
    const QString kanonisch = QFileInfo(file()).canonicalFilePath();
    // canonicalFilePath gives an empty string for a missing file, so the path is resolved only
    // after the write has created it.
    EXPECT_TRUE(QVFile_IstEigeneDatei(kanonisch));
    EXPECT_TRUE(QVFile_IstEigeneDatei(kanonisch + QStringLiteral("-journal")));
    db.Disconnect();
    EXPECT_FALSE(QVFile_IstEigeneDatei(kanonisch));

    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file starts with a readable signature, and its schema text begins on
    // the first page. Neither the signature nor the table name may show up in these bytes.
    const QByteArray head = f.read(4096);
    EXPECT_FALSE(head.startsWith("SQLite format 3"));
    EXPECT_FALSE(head.contains("settings"));

    sqlite3 *raw = rawOpen(file(), kPw1);
    sqlite3_stmt *st = nullptr;
    // Preparing this query makes SQLite load the schema, so SQLITE_OK already shows that the
    // password opens the file.
    ASSERT_EQ(
        sqlite3_prepare_v2(raw, "SELECT sql FROM sqlite_master WHERE name='settings'", -1, &st, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // sqlite_master keeps the text of the CREATE statement, so even a changed space between the
    // columns fails here. The returned pointer belongs to st and must be used before the statement
    // is finalized.
    EXPECT_STREQ(
        reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
        "CREATE TABLE settings (Hauptschluessel CHAR(255) NOT NULL PRIMARY KEY,Datensatz VARCHAR(1000))");
    // The statement goes first, because sqlite3_close refuses with SQLITE_BUSY while one is still
    // open.
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

TEST_F(Datenbank, RoundTripsWithPadding)
{
    CDatenbank db(QStringLiteral("system"), QStringLiteral("settings"));
    ASSERT_TRUE(db.Connect());
    // SQLite does not enforce the length in CHAR(255), so the cut from 300 to 255 characters that
    // the second row expects has to come from CDatenbank.
    const QString lang = QString(300, QLatin1Char('k'));
    // storedKey is what AktKey reports after the read: "A" turns into A plus 254 blanks.
    struct Row {
        QString key, value, storedKey;
    } rows[] = {
        {QStringLiteral("A"), QStringLiteral("abc"), pad(QStringLiteral("A"), 255)},
        {lang, QStringLiteral("v"), QString(255, QLatin1Char('k'))},
        {QStringLiteral("it's"), QStringLiteral("'; DROP TABLE settings; --"),
         pad(QStringLiteral("it's"), 255)},
        {QStringLiteral("U"), QStringLiteral("äöü€\u008A"), pad(QStringLiteral("U"), 255)},
        {QStringLiteral("L"), QString(1200, QLatin1Char('z')), pad(QStringLiteral("L"), 255)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.key.left(10).toStdString());
        put(db, r.key, r.value);
        // A second object does the reading, so its record buffer cannot already hold what db has
        // just written.
        CDatenbank other(QStringLiteral("system"), QStringLiteral("settings"));
        const CDatenbank_Ergebnis e = other.Lesen(r.key);
        ASSERT_TRUE(e.ok) << e.fehler.toStdString();
        // Padding does not cut. "abc" is expected with 997 blanks behind it, while the record of
        // 1200 characters must come back in full although the column is declared with 1000.
        EXPECT_EQ(e.datensatz, r.value.leftJustified(1000, QLatin1Char(' ')));
        EXPECT_EQ(other.AktKey(), r.storedKey);
        EXPECT_EQ(e.fehler, QString());
    }
}

TEST_F(Datenbank, WriteNeedsPrecedingRead)
{
    CDatenbank db(QStringLiteral("system"), QStringLiteral("settings"));
    EXPECT_FALSE(db.WriteKey()); // no key set yet
    EXPECT_EQ(db.LastFehler(), QStringLiteral("Keine Angabe vom Schlüssel beim Schreiben!"));

    db.AktKey_Set(QStringLiteral("K"));
    db.SetAktDatensatz(QStringLiteral("eins"));
    ASSERT_TRUE(db.WriteKey()); // a new key is inserted without a read

    CDatenbank b(QStringLiteral("system"), QStringLiteral("settings"));
    b.AktKey_Set(QStringLiteral("K"));
    b.SetAktDatensatz(QStringLiteral("zwei"));
    // The row K exists and b has not read it, so b may not overwrite it. The Lesen below confirms
    // that "eins" survived, and it also counts as the read that the next WriteKey needs.
    EXPECT_FALSE(b.WriteKey());
    // The message quotes the key in its padded form, K followed by 254 blanks.
    const QString k = QLatin1Char('\'') + pad(QStringLiteral("K"), 255) + QLatin1Char('\'');
    EXPECT_EQ(b.LastFehler(),
              QStringLiteral("Datensatz zum Schlüssel ") + k + QStringLiteral(" wurde zuvor nicht gelesen!"));
    EXPECT_EQ(b.Lesen(QStringLiteral("K")).datensatz.trimmed(), QStringLiteral("eins"));

    b.SetAktDatensatz(QStringLiteral("zwei"));
    EXPECT_TRUE(b.WriteKey());
    // db itself last wrote "eins", so getting "zwei" shows that Lesen fetches the row again
    // instead of returning the old buffer.
    EXPECT_EQ(db.Lesen(QStringLiteral("K")).datensatz.trimmed(), QStringLiteral("zwei"));

    EXPECT_TRUE(db.RemoveKey());
    // Removing a row leaves a record of 1000 blanks, the width of a padded record, and not an
    // empty string.
    EXPECT_EQ(db.AktDatensatz(), QString(1000, QLatin1Char(' ')));
    EXPECT_FALSE(db.RemoveKey());
    EXPECT_EQ(db.LastFehler(), QStringLiteral("Schlüssel ") + k + QStringLiteral(" nicht vorhanden."));
    const CDatenbank_Ergebnis e = db.Lesen(QStringLiteral("K"));
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.fehler, QStringLiteral("Schlüssel ") + k + QStringLiteral(" nicht vorhanden."));
}

TEST_F(Datenbank, KeyCursor)
{
    CDatenbank db(QStringLiteral("system"), QStringLiteral("settings"));
    db.AktKey_Set(QStringLiteral("A"));
    EXPECT_FALSE(db.ReadKey_Next());
    // An empty table has its own message, different from the one for a cursor that has run past
    // the last row.
    EXPECT_EQ(db.LastFehler(), QStringLiteral("Keine Datensätze gefunden..."));
    // The keys go in unsorted, so the expected sequences can only come from key order and not from
    // insertion order.
    for (const char *k : {"C", "A", "B"})
        put(db, QString::fromLatin1(k), QStringLiteral("v") + QString::fromLatin1(k));

    // The start value need not be an existing key. Stored keys are padded with blanks, and U+0001
    // sorts below a blank, so "A" plus U+0001 lies before the stored A and the walk begins with A.
    // U+00FF sorts above a blank, yet the walk from "B" plus U+00FF must still begin with B, which
    // a plain comparison would skip.
    struct Case {
        const char *name;
        QString start;
        bool vor;
        QStringList expected;
    } cases[] = {
        {"next after A", QStringLiteral("A"), true, {QStringLiteral("B"), QStringLiteral("C")}},
        {"next from prefix", QStringLiteral("A\u0001"), true, {"A", "B", "C"}},
        {"next from FF prefix", QStringLiteral("B\u00FF"), true, {"B", "C"}},
        {"next from empty prefix", QStringLiteral("\u0001"), true, {"A", "B", "C"}},
        {"prev", QStringLiteral("A"), false, {"C", "B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.AktKey_Set(c.start);
        QStringList got;
        while (c.vor ? db.ReadKey_Next() : db.ReadKey_Prev()) {
            got << db.AktKey().trimmed();
            // Each step has to load the record together with the key: at B the record must be
            // "vB".
            EXPECT_EQ(db.AktDatensatz().trimmed(), QStringLiteral("v") + got.last());
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(db.LastFehler(), QStringLiteral("Keine weitere Datensätze gefunden..."));
    }

    // Without a key set, the cursor reports itself inactive and starts from the beginning.
    CDatenbank frisch(QStringLiteral("system"), QStringLiteral("settings"));
    EXPECT_TRUE(frisch.ReadKey_Next());
    EXPECT_EQ(frisch.AktKey().trimmed(), QStringLiteral("A"));
}

TEST_F(Datenbank, ConnectErrors)
{
    // The error texts join their two parts with this single character U+008A, not with a newline.
    const QChar lf = QChar(0x008A);
    {
        CDatenbank db(QString(), QStringLiteral("settings"));
        EXPECT_FALSE(db.Connect());
        EXPECT_EQ(db.LastFehler(),
                  QStringLiteral("Es konnte keine Verbindung zur Datenbank '' hergestellt werden!") + lf +
                      QStringLiteral("Ursache:Keine Angabe Datenbankname(FLastFehlerDBCorrupted:False)"));
    }
    {
        // The database name is valid here, so the failure is reported for the table and uses a
        // different text from the block above.
        CDatenbank db(QStringLiteral("system"), QString());
        EXPECT_FALSE(db.Connect());
        EXPECT_EQ(db.LastFehler(),
                  QStringLiteral(
                      "Tabelle '' in 'system' ist nicht vorhanden und konnte auch nicht angelegt werden!") +
                      lf + QStringLiteral("Keine Angabe Tabellenname"));
    }
    {
        QVM_Hooks h;
        h.Beenden = [] { return true; };
        QVMain_SetHooks(h);
        // An earlier block may have created the file. Removing it lets the last check show that
        // Connect gave up without creating a new one.
        QFile::remove(file());
        CDatenbank db(QStringLiteral("system"), QStringLiteral("settings"));
        EXPECT_FALSE(db.Connect());
        EXPECT_EQ(db.LastFehler(), QStringLiteral("App wird beendet!"));
        EXPECT_FALSE(QFile::exists(file()));
    }
}

TEST_F(Datenbank, FileKeyedDifferentlyIsRecoveredOnce)
{
    {
        // The inner scope destroys alt before the password changes, leaving a file that is keyed
        // with the default password.
        CDatenbank alt(QStringLiteral("system"), QStringLiteral("settings"));
        put(alt, QStringLiteral("DEVICE_ID"), QStringLiteral("alt"));
    }
    QVDatenbank_SetPasswort(QStringLiteral("anderes Passwort"));
    CDatenbank db(QStringLiteral("system"), QStringLiteral("settings"));
    ASSERT_TRUE(db.Connect()) << db.LastFehler().toStdString();
    // Connect succeeds although the old file cannot be read with the new password. The flag
    // reports this, and the missing DEVICE_ID shows that the old contents are gone.
    EXPECT_TRUE(db.LastFehlerDBCorrupted());
    EXPECT_FALSE(db.Lesen(QStringLiteral("DEVICE_ID")).ok);
    put(db, QStringLiteral("QV_TEST"), QStringLiteral("neu"));
    // Only the connection ends here. The object has to live on, because the second half depends on
    // it having recovered once already.
    db.Disconnect();

    // A second undecryptable file is not deleted again by the same object.
    QVDatenbank_SetPasswort(kPw1);
    QFile::remove(file());
    {
        CDatenbank alt(QStringLiteral("system"), QStringLiteral("settings"));
        put(alt, QStringLiteral("DEVICE_ID"), QStringLiteral("alt"));
    }
    QVDatenbank_SetPasswort(QStringLiteral("anderes Passwort"));
    EXPECT_FALSE(db.Connect());
    EXPECT_EQ(db.LastFehler(),
              QStringLiteral("Es konnte keine Verbindung zur Datenbank 'system' hergestellt werden!") +
                  QChar(0x008A) +
                  QStringLiteral("Ursache:[EQV_Datenbank]file is encrypted or is not a database"
                                 "(FLastFehlerDBCorrupted:True)"));
    QVDatenbank_SetPasswort(kPw1);
    // A fresh object with the default password still finds "alt", so the failed Connect left the
    // file as it was.
    EXPECT_EQ(CDatenbank(QStringLiteral("system"), QStringLiteral("settings"))
                  .Lesen(QStringLiteral("DEVICE_ID"))
                  .datensatz.trimmed(),
              QStringLiteral("alt"));
}

TEST_F(Datenbank, LockedDatabaseIsRetried)
{
    {
        CDatenbank init(QStringLiteral("system"), QStringLiteral("settings"));
        ASSERT_TRUE(init.Connect());
    }
    // sperreMs is how long db waits for a lock, haltenMs how long the other connection keeps it.
    // With 5000 against 300 the write gets through; with 150 against 800 the wait ends about 650
    // ms too early.
    struct Case {
        const char *name;
        int sperreMs;
        int haltenMs;
        bool ok;
    } cases[] = {
        {"released in time", 5000, 300, true},
        {"held too long", 150, 800, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CDatenbank db(QStringLiteral("system"), QStringLiteral("settings"));
        db.SetSperreWartezeit(c.sperreMs);
        // Connecting before the lock is taken makes sure that Schreiben, and not Connect, is the
        // call that has to wait.
        ASSERT_TRUE(db.Connect());
        sqlite3 *raw = rawOpen(file(), kPw1);
        // EXCLUSIVE takes the lock at once and not at the first write, so Schreiben is certain to
        // meet it.
        ASSERT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        // Schreiben blocks this thread while it waits, so the COMMIT has to come from another one.
        std::thread halter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.haltenMs));
            sqlite3_exec(raw, "COMMIT;", nullptr, nullptr, nullptr);
        });
        const CDatenbank_Ergebnis e = db.Schreiben(QString::fromLatin1(c.name), QStringLiteral("x"));
        EXPECT_EQ(e.ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(e.fehler, QStringLiteral("database is locked"));
        }
        // The thread still uses raw and c by reference, so it must finish before the handle is
        // closed and the loop moves on.
        halter.join();
        sqlite3_close(raw);
    }
}

TEST_F(Datenbank, ConcurrentCompoundOperationsKeepRecordsWithTheirKeys)
{
    // All four threads share this one object and its current key and record, which is what puts
    // Schreiben and Lesen to the test as indivisible operations.
    CDatenbank db(QStringLiteral("system"), QStringLiteral("settings"));
    ASSERT_TRUE(db.Connect());
    std::atomic<int> fehler{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads are running.
        threads.emplace_back([&, t] {
            const QString key = QStringLiteral("T") + QString::number(t);
            for (int i = 0; i < 25; ++i) {
                const QString ds = key + QLatin1Char(':') + QString::number(i);
                if (!db.Schreiben(key, ds).ok)
                    ++fehler;
                const CDatenbank_Ergebnis e = db.Lesen(key);
                // Each thread has its own key, so it must read back exactly what it wrote: thread
                // 2 in round 7 expects "T2:7". Text from another thread would mean that key and
                // record got mixed.
                if (!e.ok || e.datensatz.trimmed() != ds)
                    ++fehler;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(fehler.load(), 0);
}

// The system SQLite, loaded the way NSS loads it, keeps working beside the
// encrypted engine and does not see into the encrypted file.
TEST_F(Datenbank, SystemSqliteWorksBeside)
{
    CDatenbank db(QStringLiteral("system"), QStringLiteral("settings"));
    put(db, QStringLiteral("K"), QStringLiteral("v"));

    // Both engines export the same sqlite3 names. RTLD_LOCAL keeps this library's symbols out of
    // global lookup, so its functions are reached only through dlsym, while direct calls use the
    // linked SQLCipher.
    void *lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using OpenFn = int (*)(const char *, sqlite3 **);
    using ExecFn = int (*)(sqlite3 *, const char *, int (*)(void *, int, char **, char **), void *, char **);
    using CloseFn = int (*)(sqlite3 *);
    using VersionFn = const char *(*)();
    auto open = reinterpret_cast<OpenFn>(dlsym(lib, "sqlite3_open"));
    auto exec = reinterpret_cast<ExecFn>(dlsym(lib, "sqlite3_exec"));
    auto close = reinterpret_cast<CloseFn>(dlsym(lib, "sqlite3_close"));
    auto version = reinterpret_cast<VersionFn>(dlsym(lib, "sqlite3_libversion"));
    ASSERT_TRUE(open && exec && close && version);
    // Differing version strings prove that the pointers lead into a second library and not back to
    // the linked engine.
    EXPECT_STRNE(version(), sqlite3_libversion());

    // Handles opened by the system library must be closed by its own close function, since the two
    // engines do not share their internal structures.
    sqlite3 *plain = nullptr;
    const QByteArray plainFile = QFile::encodeName(dir.path() + QStringLiteral("/plain.db"));
    ASSERT_EQ(open(plainFile.constData(), &plain), SQLITE_OK);
    EXPECT_EQ(exec(plain, "CREATE TABLE t(x); INSERT INTO t VALUES('p');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    close(plain);
    QFile pf(QString::fromLocal8Bit(plainFile));
    ASSERT_TRUE(pf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pf.read(16).startsWith("SQLite format 3"));

    sqlite3 *enc = nullptr;
    // Opening succeeds even on an encrypted file, because SQLite reads the header only when the
    // first statement runs. The refusal therefore appears in exec.
    ASSERT_EQ(open(QFile::encodeName(file()).constData(), &enc), SQLITE_OK);
    EXPECT_EQ(exec(enc, "SELECT * FROM settings;", nullptr, nullptr, nullptr), SQLITE_NOTADB);
    close(enc);
    // Both handles are closed by now; after unloading, the function pointers must no longer be
    // called.
    dlclose(lib);

    EXPECT_EQ(db.Lesen(QStringLiteral("K")).datensatz.trimmed(), QStringLiteral("v"));
}

} // namespace
