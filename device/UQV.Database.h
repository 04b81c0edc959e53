#pragma once

#include "QVException.h"

#include <QString>
#include <QStringList>

#include <mutex>

struct sqlite3;

QV_DECLARE_EXCEPTION(EQV_Datenbank, EQV_Exception)

// The database password is a deployment setting; this is its built-in default.
inline constexpr const char *QVDB_PASSWORT_DEFAULT = "t;Hd9Lm&Vq2-Ns7#Xe,Jp4Cw?Rz6Gk8F";

// The password new connections use (the default until the start-up sequence sets
// the deployment's value). Guarded: read on whichever thread connects.
QString QVDatenbank_Passwort();
void QVDatenbank_SetPasswort(const QString &passwort);

// Result of one compound operation done under the object's lock.
struct CDatenbank_Ergebnis {
    bool ok = false;
    QString datensatz; // the record as read (blank-padded), or as written
    QString fehler;    // FLastFehler after the operation
};

// A key/record store in one table of one encrypted database file below the data
// folder. Every operation answers true or false and leaves the reason of a false
// in LastFehler(). The object is shared by the start-up sequence and the
// server's transaction threads: each operation, and each compound operation
// (Lesen/Schreiben, or a sequence under Sperre()), runs under one lock, so one
// thread's record is never written under another thread's key.
class CDatenbank {
public:
    CDatenbank(const QString &name, const QString &table);
    ~CDatenbank();
    CDatenbank(const CDatenbank &) = delete;
    CDatenbank &operator=(const CDatenbank &) = delete;

    bool Connect();
    bool PruefeTabelle();
    void AktKey_Set(const QString &key);
    bool ReadKey();
    bool ReadKey_Next();
    bool ReadKey_Prev();
    bool WriteKey();
    bool RemoveKey();
    // Closes the connection (what the destructor does); the next operation connects again.
    void Disconnect();

    // Set key and read, as one step.
    CDatenbank_Ergebnis Lesen(const QString &key);
    // Set key, read, set the record and write, as one step.
    CDatenbank_Ergebnis Schreiben(const QString &key, const QString &datensatz);

    // Holds the object for a sequence of single operations.
    std::unique_lock<std::recursive_mutex> Sperre() { return std::unique_lock(m_lock); }

    QString AktKey() const;
    QString AktDatensatz() const;
    void SetAktDatensatz(const QString &ds);
    QString LastFehler() const;
    QString LastKey() const;
    QString LastDatensatz() const;
    bool LastFehlerDBCorrupted() const;
    bool IstVerbunden() const;
    QString DbFile() const;
    int SperreWartezeit() const;
    // How long a locked database is retried (and the engine's busy time-out); takes
    // effect with the next connection.
    void SetSperreWartezeit(int ms);

    static constexpr int dbkeylen = 255;
    static constexpr int dbdslen = 1000;

private:
    struct Statement;
    void DatensatzLeeren();
    bool PruefeVerbindung();
    void oeffnen();
    void schliessen();
    template <typename Fn> auto mitSperrRetry(Fn &&fn) -> decltype(fn());
    bool cursorSchritt(bool vorwaerts);
    QString kText() const;

    mutable std::recursive_mutex m_lock;
    sqlite3 *dbconn = nullptr;
    QString dbname;
    QString dbfile;
    QString dbtable;
    bool dbtable_vorh = false;
    QString FLastKey;
    QString FLastDatensatz;
    QString FLastFehler;
    bool FLastFehlerDBCorrupted = false;
    QString FAktKey;
    QString FAktDatensatz;
    QString FQueryKey;
    QString FQueryLastReadKey;
    // The key cursor: the keys fetched when it was opened and the row it stands on,
    // with the end flags of a dataset (past the end / before the beginning).
    struct Cursor {
        bool aktiv = false;
        QStringList keys;
        int pos = 0;
        bool eof = true;
        bool bof = true;
    } FQueryNext;
    bool FQueryNext_Start = false;
    int FSperreWartezeit = 60000;
};

// The system settings database ("system", table "settings"): created, connected
// and owned by the start-up sequence, which sets it here and clears it before
// destroying it; the server's settings functions reach it through this.
CDatenbank *QVDatenbank_SystemSettings();
void QVDatenbank_SetSystemSettings(CDatenbank *db);
