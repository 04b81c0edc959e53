// The plainest program the client is compared with at start-up: a Qt Widgets
// window of the same size, built with the same compiler settings, that opens,
// keys and test-writes a settings store as the client's start-up does (the same
// SQLCipher archive, key, settings, table and statements), then shows itself.
#include "UQV.Database.h"

#include <QApplication>
#include <QMainWindow>
#include <QRandomGenerator>

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool ausfuehren(sqlite3 *db, const std::string &sql, const char *wert1 = nullptr, const char *wert2 = nullptr,
                int *zeilen = nullptr)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        return false;
    if (wert1)
        sqlite3_bind_text(s, 1, wert1, -1, SQLITE_TRANSIENT);
    if (wert2)
        sqlite3_bind_text(s, 2, wert2, -1, SQLITE_TRANSIENT);
    int rc, n = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        ++n;
    sqlite3_finalize(s);
    if (zeilen)
        *zeilen = n;
    return rc == SQLITE_DONE;
}

std::string schluessel(const char *k)
{
    std::string s(k);
    s.resize(255, ' ');
    return s;
}

// Open, key, the connection settings, the schema read that proves the key, the
// table check (created when missing), the write test of "QV_TEST" and the read
// of "DEVICE_ID".
bool speicherPruefen()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2("referenz.sqldb", &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    bool ok = sqlite3_key(db, QVDB_PASSWORT_DEFAULT, int(std::strlen(QVDB_PASSWORT_DEFAULT))) == SQLITE_OK;
    sqlite3_busy_timeout(db, 60000);
    for (const char *sql :
         {"PRAGMA locking_mode = NORMAL;", "PRAGMA synchronous = FULL;", "PRAGMA encoding = 'UTF-8';"})
        ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && ausfuehren(db, "SELECT count(*) FROM sqlite_master;");
    int tabellen = 0;
    ok = ok && ausfuehren(db, "SELECT name FROM sqlite_master WHERE type IN ('table','view');",
                          nullptr, nullptr, &tabellen);
    if (ok && tabellen == 0)
        ok = ausfuehren(db, "CREATE TABLE settings (Hauptschluessel CHAR(255) NOT NULL PRIMARY KEY,"
                            "Datensatz VARCHAR(1000));");
    const std::string test = schluessel("QV_TEST");
    int vorhanden = 0;
    ok = ok && ausfuehren(db, "SELECT Hauptschluessel, Datensatz FROM settings WHERE Hauptschluessel = ?;",
                          test.c_str(), nullptr, &vorhanden);
    const std::string wert = std::to_string(QRandomGenerator::global()->bounded(1000));
    ok = ok && (vorhanden ? ausfuehren(db, "UPDATE settings SET Datensatz = ? WHERE Hauptschluessel = ?;",
                                       wert.c_str(), test.c_str())
                          : ausfuehren(db, "INSERT INTO settings (Hauptschluessel, Datensatz) VALUES (?, ?);",
                                       test.c_str(), wert.c_str()));
    ok = ok && ausfuehren(db, "SELECT Hauptschluessel, Datensatz FROM settings WHERE Hauptschluessel = ?;",
                          schluessel("DEVICE_ID").c_str());
    sqlite3_close_v2(db);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("referenz"));
    window.resize(1024, 768);
    if (!speicherPruefen()) {
        std::fputs("referenz: the settings store failed\n", stderr);
        return 1;
    }
    window.show();
    return app.exec();
}
