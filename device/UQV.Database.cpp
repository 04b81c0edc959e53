/*
 * Keeps fixed-width records under fixed-width keys in one table of an SQLCipher database. Callers
 * set a current key, then read, write or delete through it; the database is opened, and the table
 * created, when the first such access needs it. The FAkt fields hold what the caller is working on
 * and the FLast fields what was last read or written; comparing the two keys decides whether a
 * write updates or inserts. Locking methods call one another while holding m_lock, so it has to be
 * a recursive lock. SQL errors travel as exceptions up to the public operations, which turn them
 * into false plus FLastFehler.
 */
#include "UQV.Database.h"

#include "UQV.Utils.FileSystem.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.h"

#include <QElapsedTimer>
#include <QFile>

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <thread>

namespace {

const QString kDB = QStringLiteral("DB");

// Guards the pointer alone, not the database object behind it, which has its own lock.
std::mutex g_systemLock;
CDatenbank *g_system = nullptr;

// The password may be set on one thread while another opens a database, so it is copied under this
// lock.
std::mutex g_pwLock;
QString g_passwort = QString::fromLatin1(QVDB_PASSWORT_DEFAULT);

// An engine error with its result code, so that the locked retry and the
// recovery can tell the kinds apart without reading message texts.
class ESqlFehler : public EQV_Datenbank {
public:
    ESqlFehler(int code, const QString &msg) : EQV_Datenbank(msg), m_code(code) {}
    // SQLite's extended codes carry the primary code in their low byte: 517 (SQLITE_BUSY_SNAPSHOT)
    // & 0xff gives 5, SQLITE_BUSY, so the checks below need to know primary codes only.
    int code() const { return m_code & 0xff; }

private:
    int m_code;
};

// Copies the message out of the handle, so callers may close it afterwards. Without a handle, as
// when opening ran out of memory, the generic text of the code is used.
[[noreturn]] void werfen(sqlite3 *db, int rc)
{
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw ESqlFehler(rc, msg);
}

// Both codes can pass by themselves once the other user of the database is done, so repeating the
// statement makes sense.
bool istGesperrt(int code)
{
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}
// SQLCipher also reports SQLITE_NOTADB when the key does not fit the file, so a wrong password and
// a damaged file look the same here and take the same branch in Connect.
bool istUnlesbar(int code)
{
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// Brings a key to exactly dbkeylen characters: longer ones are cut, shorter ones filled with
// blanks. SQLite's default comparison counts trailing blanks, so "AB" would not find a row stored
// as "AB" plus blanks.
QString padKey(const QString &key)
{
    return key.left(CDatenbank::dbkeylen).leftJustified(CDatenbank::dbkeylen, QLatin1Char(' '));
}

// The callers put their text together before this check, so a disabled category saves the log call
// but not the string building.
void dbLog(const char *origin, const QString &text)
{
    if (QVDebug_Enabled(kDB))
        QVDebug_Log(kDB, QString::fromLatin1(origin), text);
}

} // namespace

QString QVDatenbank_Passwort()
{
    std::lock_guard g(g_pwLock);
    return g_passwort;
}

// Takes effect at the next oeffnen; a connection already open keeps its key, and existing files
// are not re-encrypted.
void QVDatenbank_SetPasswort(const QString &passwort)
{
    std::lock_guard g(g_pwLock);
    g_passwort = passwort;
}

// One prepared statement with its values bound; finalized on every path.
struct CDatenbank::Statement {
    sqlite3 *db;
    sqlite3_stmt *st = nullptr;

    // If preparing fails, the destructor does not run, but SQLite has then left st null and
    // nothing leaks. Only the first statement of the text is compiled.
    Statement(sqlite3 *d, const QString &sql) : db(d)
    {
        const QByteArray s = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, s.constData(), int(s.size()), &st, nullptr);
        if (rc != SQLITE_OK)
            werfen(db, rc);
    }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy, which is needed
    // because b is gone when this method returns.
    void bind(int i, const QString &v)
    {
        const QByteArray b = v.toUtf8();
        const int rc = sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            werfen(db, rc);
    }
    // Answers true while a row is there; raises on an error.
    bool step()
    {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        werfen(db, rc);
    }
    // Columns count from 0. The text is fetched before its length, since the fetch may convert the
    // value, and is copied because SQLite's pointer ends with the next step. SQL NULL becomes a
    // null string.
    QString text(int col) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
    }
};

// Only works out the path and blanks the record; no file is touched until the first access or
// Connect.
CDatenbank::CDatenbank(const QString &name, const QString &table) : dbname(name), dbtable(table)
{
    dbfile = QVFile_ResolvePath(QStringLiteral("*Daten*") + name + QStringLiteral(".sqldb"));
    DatensatzLeeren();
}

// Closes without taking m_lock, so no other thread may still be using the object.
CDatenbank::~CDatenbank()
{
    schliessen();
}

// Not final: the next access connects again. FLastKey survives, so a record read before can still
// be updated, and a walk through the keys resumes after the last key read.
void CDatenbank::Disconnect()
{
    std::lock_guard g(m_lock);
    schliessen();
}

// Expects m_lock to be held, except in the destructor. The file claim is given up after the handle
// is closed, and dbtable_vorh is reset so that the next connection checks the table again.
void CDatenbank::schliessen()
{
    FQueryNext = Cursor{};
    if (dbconn) {
        sqlite3_close_v2(dbconn);
        QVFile_EigeneDateiVergessen(dbfile);
    }
    dbconn = nullptr;
    dbtable_vorh = false;
}

// For messages and logs; the SQL statements bind FAktKey instead of pasting this text in.
QString CDatenbank::kText() const
{
    return QLatin1Char('\'') + FAktKey + QLatin1Char('\'');
}

// FAktKey stays as it is. FLastKey becomes all blanks, so a key with other content no longer
// counts as read when WriteKey compares the two.
void CDatenbank::DatensatzLeeren()
{
    FLastFehler.clear();
    FLastKey = QString(dbkeylen, QLatin1Char(' '));
    FLastDatensatz = QString(dbdslen, QLatin1Char(' '));
    FAktDatensatz = FLastDatensatz;
}

// Runs fn again from its start, so fn must build its statement and its result anew on each
// attempt; unwinding finalizes the failed statement before the pause. The time is checked after a
// failure, so fn runs at least once. SQLITE_BUSY usually arrives after the engine has itself
// waited FSperreWartezeit and is then passed on, while SQLITE_LOCKED comes at once and is retried
// every 10 ms.
template <typename Fn> auto CDatenbank::mitSperrRetry(Fn &&fn) -> decltype(fn())
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        try {
            return fn();
        } catch (const ESqlFehler &e) {
            if (!istGesperrt(e.code()) || t.elapsed() >= FSperreWartezeit)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Throws on failure and sets dbconn only at the very end, so a non-null dbconn means that the key
// was accepted and the schema could be read.
void CDatenbank::oeffnen()
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(dbfile);
    // Creates a missing file. SQLite usually hands back a handle even when opening fails; it
    // supplies the error text and still has to be closed.
    int rc = sqlite3_open_v2(file.constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX |
                                 SQLITE_OPEN_PRIVATECACHE,
                             nullptr);
    try {
        if (rc != SQLITE_OK)
            werfen(db, rc);
        const QByteArray pw = QVDatenbank_Passwort().toUtf8();
        // Must come before any statement touches the file. A wrong key is not noticed here but at
        // the first real read.
        rc = sqlite3_key(db, pw.constData(), int(pw.size()));
        if (rc != SQLITE_OK)
            werfen(db, rc);
        sqlite3_busy_timeout(db, FSperreWartezeit);
        for (const char *sql :
             {"PRAGMA locking_mode = NORMAL;", "PRAGMA synchronous = FULL;", "PRAGMA encoding = 'UTF-8';"}) {
            rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                werfen(db, rc);
        }
        // The first read of the schema is what proves the key fits the file.
        mitSperrRetry([&] {
            Statement s(db, QStringLiteral("SELECT count(*) FROM sqlite_master;"));
            s.step();
            return 0;
        });
    } catch (...) {
        // dbconn has not taken over the handle yet, so nobody else would close it; a null handle
        // is accepted. Rethrowing keeps the result code that Connect examines.
        sqlite3_close_v2(db);
        throw;
    }
    dbconn = db;
    // While open, the database and its journals are the client's own: the server's
    // file functions may read them but never replace, move or delete them.
    QVFile_EigeneDateiMerken(dbfile);
}

// True means that the database is open and the table is there. If the program is ending, it
// returns false, and a connection opened meanwhile stays until Disconnect or destruction.
bool CDatenbank::Connect()
{
    QVJUMP("CDatenbank.Connect");
    std::lock_guard g(m_lock);
    if (QVMain_IsTerminating()) {
        FLastFehler = QStringLiteral("App wird beendet!");
        return false;
    }
    FLastFehler.clear();
    if (dbconn) {
        dbLog("CDatenbank.Connect", QStringLiteral("... bereits verbunden"));
        // An open connection may still lack its table if an earlier check failed, so that check is
        // repeated.
        return dbtable_vorh ? true : PruefeTabelle();
    }
    QString reason = QStringLiteral("Keine Angabe Datenbankname");
    bool unlesbar = false;
    if (!dbname.isEmpty()) {
        reason = QStringLiteral("Unbekannter Fehler beim Verbinden");
        try {
            oeffnen();
            dbLog("CDatenbank.Connect", QStringLiteral("... Erfolg!"));
        } catch (const ESqlFehler &e) {
            // Has to stand before the base class handler, which would otherwise catch the error
            // without its result code.
            QVLogException(kDB, QStringLiteral("CDatenbank.Connect"), e, false);
            reason = QLatin1Char('[') + e.className() + QLatin1Char(']') + e.message();
            unlesbar = istUnlesbar(e.code());
        } catch (const EQV_Exception &e) {
            QVLogException(kDB, QStringLiteral("CDatenbank.Connect"), e, false);
            reason = QLatin1Char('[') + e.className() + QLatin1Char(']') + e.message();
        }
    }
    if (QVMain_IsTerminating())
        return false;
    if (dbconn)
        return PruefeTabelle();

    dbLog("CDatenbank.Connect", QStringLiteral("FEHLER: ") + reason);
    // Setting the flag before the nested call limits the recovery to one attempt; since nothing
    // here clears it, that holds for the life of the object. The second Connect creates an empty
    // file, so the old records are gone, and LastFehlerDBCorrupted is how a caller learns of it.
    if (unlesbar && !FLastFehlerDBCorrupted) {
        FLastFehlerDBCorrupted = true;
        if (QVFile_DateiLoeschen(dbfile, true, 3000) == QLatin1String("OK")) {
            // A rollback journal left by the lost file would otherwise be played
            // into the new one.
            QFile::remove(dbfile + QStringLiteral("-journal"));
            return Connect();
        }
    }
    FLastFehler = QStringLiteral("Es konnte keine Verbindung zur Datenbank '") + dbname +
                  QStringLiteral("' hergestellt werden!") + QV_LF_SERVER + QStringLiteral("Ursache:") +
                  reason + QStringLiteral("(FLastFehlerDBCorrupted:") +
                  (FLastFehlerDBCorrupted ? QStringLiteral("True") : QStringLiteral("False")) +
                  QLatin1Char(')');
    return false;
}

// Takes at most two passes: list the tables, create the missing one, list again. The second
// listing decides, not the result of CREATE, so if another process creates the table in between,
// the failed CREATE does no harm.
bool CDatenbank::PruefeTabelle()
{
    QVJUMP("CDatenbank.PruefeTabelle");
    std::lock_guard g(m_lock);
    if (dbtable_vorh)
        return true;
    const char *origin = "CDatenbank.PruefeTabelle";
    dbLog(origin, QStringLiteral("Prüfe Tabelle '") + dbtable + QStringLiteral("' in '") + dbname +
                      QLatin1Char('\''));
    bool ok = false;
    bool angelegt = false;
    QString fehler;
    QString anlageFehler;
    for (;;) {
        if (dbtable.isEmpty()) {
            fehler = QStringLiteral("Keine Angabe Tabellenname");
            break;
        }
        QStringList tabellen;
        try {
            tabellen = mitSperrRetry([&] {
                QStringList l;
                Statement s(dbconn,
                            QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view');"));
                while (s.step())
                    l << s.text(0);
                return l;
            });
        } catch (const EQV_Exception &e) {
            QVLogException(kDB, QString::fromLatin1(origin), e, false);
            fehler = e.message();
            break;
        }
        // SQLite ignores case in table names, so an exact comparison could miss a table that
        // CREATE would then reject. Views count as well.
        if (tabellen.contains(dbtable, Qt::CaseInsensitive)) {
            dbLog(origin, QStringLiteral(".. vorhanden"));
            ok = true;
            break;
        }
        if (angelegt) {
            fehler = QStringLiteral("Tabelle trotz Anlage nicht vorhanden?") + QV_LF_SERVER +
                     QStringLiteral("Fehler bei Anlage?: ") + anlageFehler;
            break;
        }
        if (dbkeylen <= 0 || dbdslen <= 0) {
            fehler = QStringLiteral("Keine Angabe Länge Hauptschlüssel o. Datensatz!");
            break;
        }
        // Names cannot be bound as parameters, so dbtable goes into the SQL as it is and must be a
        // valid unquoted identifier. SQLite does not enforce the CHAR and VARCHAR lengths; the
        // padding in this class provides the widths.
        const QString sql = QStringLiteral("CREATE TABLE ") + dbtable +
                            QStringLiteral(" (Hauptschluessel CHAR(") + QString::number(dbkeylen) +
                            QStringLiteral(") NOT NULL PRIMARY KEY,Datensatz VARCHAR(") +
                            QString::number(dbdslen) + QStringLiteral("));");
        dbLog(origin, QStringLiteral(".. Lege an mit Befehl:") + sql);
        try {
            mitSperrRetry([&] {
                Statement s(dbconn, sql);
                s.step();
                return 0;
            });
        } catch (const EQV_Exception &e) {
            QVLogException(kDB, QString::fromLatin1(origin), e, false);
            anlageFehler = e.message();
        }
        // Set after a failed CREATE too, which is what ends the loop on the next pass.
        angelegt = true;
    }
    // During shutdown the stored state and the error text stay untouched; only the return value
    // carries the outcome.
    if (!QVMain_IsTerminating()) {
        dbtable_vorh = ok;
        if (!ok) {
            dbLog(origin, QStringLiteral("FEHLER: ") + fehler);
            FLastFehler = QStringLiteral("Tabelle '") + dbtable + QStringLiteral("' in '") + dbname +
                          QStringLiteral("' ist nicht vorhanden und konnte auch nicht angelegt werden!") +
                          QV_LF_SERVER + fehler;
        }
    }
    return ok;
}

// Expects m_lock to be held. On false, the reason, if there is one, is already in FLastFehler.
bool CDatenbank::PruefeVerbindung()
{
    if (dbconn && dbtable_vorh)
        return true;
    return Connect();
}

// Sets the key for single access and the lower bound for stepping, which is cut at the first
// U+0001 or U+00FF. "AB" plus U+0001 gives the bound "AB", and a stored "AB" with trailing blanks
// is greater, so the walk includes it. Plain "AB" gives the padded bound, and the walk starts
// behind that very key. A stop character in front leaves an empty bound, meaning all rows. Any
// walk under way is dropped.
void CDatenbank::AktKey_Set(const QString &key)
{
    std::lock_guard g(m_lock);
    FAktKey = padKey(key);
    FQueryKey = FAktKey;
    for (QChar stop : {QChar(0x0001), QChar(0x00FF)}) {
        const qsizetype i = FQueryKey.indexOf(stop);
        if (i >= 0)
            FQueryKey.truncate(i);
    }
    FQueryNext = Cursor{};
    FQueryNext_Start = true;
    FQueryLastReadKey.clear();
}

// On success both the FLast and FAkt fields hold the stored record. On failure FAktDatensatz is
// left blank, so unsaved changes in it are lost; FAktKey stays.
bool CDatenbank::ReadKey()
{
    QVJUMP("CDatenbank.ReadKey");
    std::lock_guard g(m_lock);
    const char *origin = "CDatenbank.ReadKey";
    DatensatzLeeren();
    if (!PruefeVerbindung())
        return false;
    // Set in advance as the answer for no row; the other outcomes replace or clear it.
    FLastFehler = QStringLiteral("Schlüssel ") + kText() + QStringLiteral(" nicht vorhanden.");
    dbLog(origin, QStringLiteral(".. Lese Schluessel ") + kText() + QStringLiteral(" aus '") + dbname +
                      QLatin1Char('\\') + dbtable + QLatin1Char('\''));
    QList<QPair<QString, QString>> rows;
    try {
        rows = mitSperrRetry([&] {
            QList<QPair<QString, QString>> r;
            Statement s(dbconn, QStringLiteral("SELECT Hauptschluessel, Datensatz FROM ") + dbtable +
                                    QStringLiteral(" WHERE Hauptschluessel = ?;"));
            s.bind(1, FAktKey);
            while (s.step())
                r.append({s.text(0), s.text(1)});
            return r;
        });
    } catch (const EQV_Exception &e) {
        QVLogException(kDB, QString::fromLatin1(origin), e, false);
        FLastFehler = e.message();
        return false;
    }
    if (rows.size() == 1) {
        FLastKey = rows[0].first;
        // Fills short records with blanks up to dbdslen; longer ones are not cut.
        FLastDatensatz = rows[0].second.leftJustified(dbdslen, QLatin1Char(' '));
        FLastFehler.clear();
        FAktKey = FLastKey;
        FAktDatensatz = FLastDatensatz;
        dbLog(origin, QStringLiteral(" -> Erfolg"));
        return true;
    }
    if (rows.isEmpty()) {
        dbLog(origin,
              QStringLiteral(" !! Datensatz zum Schlüssel ") + kText() + QStringLiteral(" existiert nicht"));
        return false;
    }
    FLastFehler = QStringLiteral(" !!! Schwerwiegender Fehler! Es existieren mehrere Datensätze zum Key ") +
                  kText() + u'.';
    dbLog(origin, FLastFehler);
    return false;
}

bool CDatenbank::ReadKey_Next()
{
    return cursorSchritt(true);
}

bool CDatenbank::ReadKey_Prev()
{
    return cursorSchritt(false);
}

// Loads the matching keys once as a snapshot and then reads one record per call. pos is the row
// the next call will read: with keys A, B, C, reading A leaves pos at 1, and reading C leaves it
// at 2 with eof set, so the fourth call reports the end. Rows added later do not appear until the
// list is loaded again.
bool CDatenbank::cursorSchritt(bool vor)
{
    const char *origin = vor ? "CDatenbank.ReadKey_Next" : "CDatenbank.ReadKey_Prev";
    QVJumpScope jump(QString::fromLatin1(origin));
    std::lock_guard g(m_lock);
    dbLog(origin, (vor ? QStringLiteral("Lese nächsten Schlüssel (QKEY: '")
                       : QStringLiteral("Lese vorherigen Schlüssel (QKEY: '")) +
                      FQueryKey + QStringLiteral("' LQKEY: '") + FQueryLastReadKey + QStringLiteral("')"));
    Cursor &c = FQueryNext;
    // Moves like a dataset: at the last row a step forward sets the end flag
    // and stays; at the first row a step back sets the beginning flag.
    auto weiter = [&c] {
        c.bof = false;
        if (c.pos >= c.keys.size() - 1)
            c.eof = true;
        else
            ++c.pos;
    };
    auto zurueck = [&c] {
        c.eof = false;
        if (c.pos <= 0)
            c.bof = true;
        else
            --c.pos;
    };
    // Happens after Disconnect in the middle of a walk: the cursor is gone but the last key read
    // is known, so the list is loaded again.
    if (!c.aktiv && !FQueryNext_Start) {
        FQueryNext_Start = true;
        FLastFehler = QStringLiteral("Query nicht aktiv???");
        dbLog(origin, FLastFehler);
    }
    if (FQueryNext_Start) {
        if (!PruefeVerbindung())
            return false;
        try {
            c.keys = mitSperrRetry([&] {
                QStringList l;
                QString sql = QStringLiteral("SELECT Hauptschluessel FROM ") + dbtable;
                // The bound applies in both directions; stepping back starts at the last key and
                // ends at the first one above it.
                if (!FQueryKey.isEmpty())
                    sql += QStringLiteral(" WHERE Hauptschluessel > ?");
                Statement s(dbconn, sql + QStringLiteral(" ORDER BY Hauptschluessel;"));
                if (!FQueryKey.isEmpty())
                    s.bind(1, FQueryKey);
                while (s.step())
                    l << s.text(0);
                return l;
            });
        } catch (const EQV_Exception &e) {
            QVLogException(kDB, QString::fromLatin1(origin), e, false);
            FLastFehler = e.message();
            return false;
        }
        c.aktiv = true;
        // FQueryNext_Start stays true here, so the next call queries again and can find rows added
        // since.
        if (c.keys.isEmpty()) {
            c.eof = c.bof = true;
            FLastFehler = QStringLiteral("Keine Datensätze gefunden...");
            dbLog(origin, FLastFehler);
            return false;
        }
        if (vor) {
            c.pos = 0;
            c.bof = true;
            c.eof = false;
        } else {
            c.pos = int(c.keys.size()) - 1;
            c.bof = false;
            c.eof = true;
        }
        FQueryNext_Start = false;
        // Resumes behind the last key read. The move comes before the test, so that key is not
        // delivered twice: with A, B, C and last key B, going forward stops at C.
        if (!FQueryLastReadKey.isEmpty()) {
            while (vor ? !c.eof : !c.bof) {
                const bool treffer = padKey(c.keys[c.pos]) == FQueryLastReadKey;
                vor ? weiter() : zurueck();
                if (treffer)
                    break;
            }
        }
    }
    if (vor ? c.eof : c.bof) {
        FLastFehler = QStringLiteral("Keine weitere Datensätze gefunden...");
        return false;
    }
    // Changes FAktKey directly instead of through AktKey_Set, which would reset the walk and its
    // bound.
    FAktKey = padKey(c.keys[c.pos]);
    FQueryLastReadKey = FAktKey;
    const bool ok = ReadKey();
    // Moves on even if the read failed, so a row deleted since the list was loaded does not block
    // the walk.
    vor ? weiter() : zurueck();
    return ok;
}

// Updates when FAktKey is the key last read or written, otherwise inserts. A record that exists
// but was not read first is refused, so that it is not overwritten unseen.
bool CDatenbank::WriteKey()
{
    QVJUMP("CDatenbank.WriteKey");
    std::lock_guard g(m_lock);
    const char *origin = "CDatenbank.WriteKey";
    if (!PruefeVerbindung())
        return false;
    dbLog(origin, QStringLiteral("Schreibe Datensatz zu Schlüssel ") + kText() + QStringLiteral(" in '") +
                      dbname + QLatin1Char('\\') + dbtable + QLatin1Char('\''));
    if (FAktKey.isEmpty()) {
        FLastFehler = QStringLiteral("Keine Angabe vom Schlüssel beim Schreiben!");
        return false;
    }
    const bool update = FLastKey == FAktKey;
    if (!update) {
        dbLog(origin, QStringLiteral(" -- Abweichender Schlüssel '") + FLastKey + QStringLiteral("'<>") +
                          kText() + QStringLiteral(" -> Prüfe, ob neuer Datensatz"));
        // ReadKey overwrites FAktDatensatz, so the record to be written is kept aside and put
        // back.
        const QString ds = FAktDatensatz;
        const bool vorhanden = ReadKey();
        FAktDatensatz = ds;
        // The check has just read the record, so FLastKey now equals FAktKey and a repeated
        // WriteKey would update it.
        if (vorhanden) {
            FLastFehler = QStringLiteral("Datensatz zum Schlüssel ") + kText() +
                          QStringLiteral(" wurde zuvor nicht gelesen!");
            dbLog(origin, QStringLiteral(" !! Schlüssel vorhanden ... DS wurde zuvor nicht gelesen!"));
            return false;
        }
    }
    FLastFehler =
        QStringLiteral("Schlüssel ") + kText() + QStringLiteral(" konnte nicht geschrieben werden.");
    if (!update)
        dbLog(origin, QStringLiteral(" -> Neuer Schlüssel"));
    int geaendert = 0;
    try {
        geaendert = mitSperrRetry([&] {
            Statement s(dbconn, update ? QStringLiteral("UPDATE ") + dbtable +
                                             QStringLiteral(" SET Datensatz = ? WHERE Hauptschluessel = ?;")
                                       : QStringLiteral("INSERT INTO ") + dbtable +
                                             QStringLiteral(" (Hauptschluessel, Datensatz) VALUES (?, ?);"));
            // The two statements name their parameters in opposite order: UPDATE has the record
            // first, INSERT the key.
            s.bind(update ? 2 : 1, FAktKey);
            s.bind(update ? 1 : 2, FAktDatensatz);
            s.step();
            // SQLite counts matched rows even if the value stays the same, so rewriting an
            // identical record still gives 1. It must be asked before another change runs on this
            // connection, which m_lock ensures.
            return sqlite3_changes(dbconn);
        });
    } catch (const EQV_Exception &e) {
        QVLogException(kDB, QString::fromLatin1(origin), e, false);
        FLastFehler = e.message();
        return false;
    }
    if (geaendert == 1) {
        // Marks the key as read, so the next write to it is an update without a new check.
        FLastKey = FAktKey;
        FLastDatensatz = FAktDatensatz;
        FLastFehler.clear();
        dbLog(origin, QStringLiteral(" -> Erfolg"));
        return true;
    }
    FLastFehler = QStringLiteral("  !!! Schwerwiegender Fehler! Es existieren mehrere Datensätze zum Key ") +
                  kText() + u'.';
    dbLog(origin, FLastFehler);
    return false;
}

// Needs no earlier read of the record. If no row matches, the message set in advance remains as
// the answer.
bool CDatenbank::RemoveKey()
{
    QVJUMP("CDatenbank.RemoveKey");
    std::lock_guard g(m_lock);
    const char *origin = "CDatenbank.RemoveKey";
    if (!PruefeVerbindung())
        return false;
    FLastFehler = QStringLiteral("Schlüssel ") + kText() + QStringLiteral(" nicht vorhanden.");
    dbLog(origin, QStringLiteral(".. Lösche Schluessel ") + kText() + QStringLiteral(" aus '") + dbname +
                      QLatin1Char('\\') + dbtable + QLatin1Char('\''));
    int geloescht = 0;
    try {
        geloescht = mitSperrRetry([&] {
            Statement s(dbconn, QStringLiteral("DELETE FROM ") + dbtable +
                                    QStringLiteral(" WHERE Hauptschluessel = ?;"));
            s.bind(1, FAktKey);
            s.step();
            return sqlite3_changes(dbconn);
        });
    } catch (const EQV_Exception &e) {
        QVLogException(kDB, QString::fromLatin1(origin), e, false);
        FLastFehler = e.message();
        return false;
    }
    if (geloescht == 1) {
        // Also blanks FLastKey, so writing the same key again takes the insert path instead of
        // updating a row that is gone.
        DatensatzLeeren();
        dbLog(origin, QStringLiteral(" -> Erfolg"));
        return true;
    }
    if (geloescht == 0) {
        dbLog(origin,
              QStringLiteral(" !! Datensatz zum Schlüssel ") + kText() + QStringLiteral(" existiert nicht"));
        return false;
    }
    FLastFehler = QStringLiteral(" !!! Schwerwiegender Fehler! Es existieren mehrere Datensätze zum Key ") +
                  kText() + u'.';
    dbLog(origin, FLastFehler);
    return false;
}

// Holds the lock across all steps and returns copies, so the record and error text belong to this
// call even with several threads. It replaces the current key and ends any walk.
CDatenbank_Ergebnis CDatenbank::Lesen(const QString &key)
{
    std::lock_guard g(m_lock);
    AktKey_Set(key);
    const bool ok = ReadKey();
    return {ok, FAktDatensatz, FLastFehler};
}

// Writes whether or not the key exists. ReadKey's result is ignored on purpose: if the row exists,
// FLastKey matches and WriteKey updates; if not, WriteKey inserts. The record must be assigned
// after ReadKey, which would overwrite it.
CDatenbank_Ergebnis CDatenbank::Schreiben(const QString &key, const QString &datensatz)
{
    std::lock_guard g(m_lock);
    AktKey_Set(key);
    ReadKey();
    FAktDatensatz = datensatz;
    const bool ok = WriteKey();
    return {ok, FAktDatensatz, FLastFehler};
}

QString CDatenbank::AktKey() const
{
    std::lock_guard g(m_lock);
    return FAktKey;
}

QString CDatenbank::AktDatensatz() const
{
    std::lock_guard g(m_lock);
    return FAktDatensatz;
}

void CDatenbank::SetAktDatensatz(const QString &ds)
{
    std::lock_guard g(m_lock);
    FAktDatensatz = ds;
}

// Belongs to the latest operation of any thread; with several threads, the result of Lesen or
// Schreiben is the reliable source.
QString CDatenbank::LastFehler() const
{
    std::lock_guard g(m_lock);
    return FLastFehler;
}

QString CDatenbank::LastKey() const
{
    std::lock_guard g(m_lock);
    return FLastKey;
}

QString CDatenbank::LastDatensatz() const
{
    std::lock_guard g(m_lock);
    return FLastDatensatz;
}

bool CDatenbank::LastFehlerDBCorrupted() const
{
    std::lock_guard g(m_lock);
    return FLastFehlerDBCorrupted;
}

// Tells only that the file is open; the table may still be missing.
bool CDatenbank::IstVerbunden() const
{
    std::lock_guard g(m_lock);
    return dbconn != nullptr;
}

// Needs no lock, as the path is set in the constructor and not changed afterwards.
QString CDatenbank::DbFile() const
{
    return dbfile;
}

int CDatenbank::SperreWartezeit() const
{
    std::lock_guard g(m_lock);
    return FSperreWartezeit;
}

// The retry loop uses the new value at once; the engine's own busy timeout is set in oeffnen and
// follows with the next connection.
void CDatenbank::SetSperreWartezeit(int ms)
{
    std::lock_guard g(m_lock);
    FSperreWartezeit = ms;
}

CDatenbank *QVDatenbank_SystemSettings()
{
    std::lock_guard g(g_systemLock);
    return g_system;
}

// Ownership stays with the caller, who must set another pointer or null before destroying the
// object.
void QVDatenbank_SetSystemSettings(CDatenbank *db)
{
    std::lock_guard g(g_systemLock);
    g_system = db;
}
