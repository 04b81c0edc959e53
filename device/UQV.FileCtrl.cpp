/*
 * Sets up the client's working folders, empties them at start and end, and answers requests to
 * pick, open, read and check files. The constructor fills the shared path table behind the QVFile_
 * functions, and the later methods read their folders from there. SetFID swaps the sub-folder
 * below the download and temp folders. Requested paths pass through QVFile_ResolveServerPath
 * before a file is read or opened, and files picked in a dialog are recorded with
 * QVFile_RememberPicked. Results and failures mostly come back as strings, while folder set-up and
 * SetFID throw. Dialogs and the opener are replaceable objects, fetched under a lock for each use.
 */
#include "UQV.FileCtrl.h"

#include "QVException.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"
#include "UQV.Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

// Handed to posix_spawnp so that the started program inherits this process's environment; POSIX
// leaves the declaration to the program.
extern char **environ;

namespace {

const QString kOK = QStringLiteral("OK");
// The largest file content one answer carries.
constexpr qint64 kMaxDateiInhalt = qint64(64) * 1024 * 1024;

// Guards the pointer alone, not the object behind it: whoever sets the instance must keep it alive
// while other threads may still use it.
std::mutex g_instanceLock;
CFileCtrl *g_instance = nullptr;

QString badPath(const QString &path)
{
    return QLatin1String("<Error:angabe_ungueltig#pfad><Info:pfad#") + path + QLatin1Char('>');
}

// The extension runs from the last dot and includes it: "a.tar.gz" gives ".gz", a name without a
// dot gives an empty string. The search covers the name part alone, so a dot in a folder name does
// not count.
QString endungVon(const QString &datei)
{
    QString dir, name;
    QVFile_SplitPath(datei, dir, name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot) : QString();
}

QString dateiNameVon(const QString &datei)
{
    QString dir, name;
    QVFile_SplitPath(datei, dir, name);
    return name;
}

// The dialogs open in the user's documents. A desktop without that folder starts in the
// home folder: the dialog would put a start folder that does not exist into its name field.
QString dialogStartOrdner()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

// The document types a server may have opened: what a viewer shows, never what a
// launcher, an interpreter or a browser engine would run. Archives are left out:
// their manager lets one click start what is inside.
bool erlaubterTyp(const QString &typ)
{
    // Built once on the first call; C++ makes that initialisation of a local static thread-safe,
    // and afterwards the set is only read.
    static const QSet<QString> typen = [] {
        QSet<QString> t;
        for (const char *n : {
                 "application/pdf",
                 "image/png", "image/jpeg", "image/gif", "image/bmp", "image/tiff", "image/webp",
                 "text/plain", "text/csv",
                 "application/rtf", "application/msword", "application/vnd.ms-excel",
                 "application/vnd.ms-powerpoint",
                 "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                 "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                 "application/vnd.openxmlformats-officedocument.presentationml.presentation",
                 "application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.spreadsheet",
                 "application/vnd.oasis.opendocument.presentation",
                 "audio/mpeg", "audio/ogg", "audio/x-wav", "audio/flac", "audio/mp4", "audio/x-m4a",
                 "video/mp4", "video/mpeg", "video/webm", "video/ogg", "video/quicktime", "video/x-matroska",
                 "video/x-msvideo",
             })
            t.insert(QString::fromLatin1(n));
        return t;
    }();
    return typen.contains(typ);
}

// A file opens only when its name and its content both say it is an allowed
// document: the type of the extension is allowed, and the content is that type
// or the form it is built on (an office document's zip, a CSV file's text).
bool dokumentErlaubt(const QFileInfo &fi)
{
    // The execute permission alone rules a file out, whatever its type; for a folder the same bit
    // means access, but Datei_Oeffnen has already required a regular file.
    if (fi.isExecutable())
        return false;
    const QMimeDatabase db;
    // Only the bare name goes in, with MatchExtension, so this type says what the file claims to
    // be and stays independent of the content checked below.
    const QMimeType name = db.mimeTypeForFile(fi.fileName(), QMimeDatabase::MatchExtension);
    if (!erlaubterTyp(name.name()))
        return false;
    // Content nobody recognises says nothing: it is not taken as agreement.
    const QMimeType inhalt = db.mimeTypeForFile(fi.filePath(), QMimeDatabase::MatchContent);
    if (inhalt.isDefault() || inhalt.name() == QLatin1String("application/x-zerosize"))
        return false;
    // The direction matters: the claimed type may be built on the found one, not the reverse. A
    // .docx found to be a zip passes, while a .txt whose content is recognised as HTML fails,
    // because plain text does not inherit from HTML.
    return inhalt.name() == name.name() || name.inherits(inhalt.name());
}

// Deletes one FID sub-folder with its content. A symlink in its place is removed
// itself; nothing it points to is touched.
void fidOrdnerLoeschen(const QString &base, const QString &fidPfad)
{
    if (base.isEmpty())
        return;
    const QString path = base + fidPfad;
    // The trailing slash has to go before the link test: with it, the system resolves the link and
    // reports the folder behind it, so isSymLink would miss the link.
    const QFileInfo fi(path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path);
    if (fi.isSymLink()) {
        QFile::remove(fi.filePath());
        return;
    }
    if (fi.isDir())
        QVFile_OrdnerLoeschen(path, true, true, 0);
}

} // namespace

// Both objects are handed out as shared_ptr copies, so one that is replaced during a call lives
// until that call ends. There is an opener from the start, but no dialogs until SetDialoge is
// called.
struct CFileCtrl::Hooks {
    mutable std::mutex lock;
    std::shared_ptr<IFileCtrl_Dialoge> dialoge;
    std::shared_ptr<IFileCtrl_Oeffner> oeffner = std::make_shared<CFileCtrl_XdgOpen>();
};

// The comparison is case-sensitive and ChooseFile_Desktop passes the extension in upper case, so
// the list's entries must be in upper case too. An empty extension is refused first, as it would
// otherwise match the empty entry in a list such as ".PDF;;".
bool QVFileCtrl_EndungErlaubt(const QString &endung, const QString &ext_def)
{
    if (endung.isEmpty())
        return false;
    const QStringList eintraege = ext_def.split(QLatin1Char(';'));
    // Only entries closed by ";" count, as in the list's documented form ".PDF;.PNG;".
    for (qsizetype i = 0; i + 1 < eintraege.size(); ++i)
        if (eintraege[i] == endung)
            return true;
    return false;
}

QString CFileCtrl::KurzVersion()
{
    const QString voll = VollVersion();
    return voll.left(voll.indexOf(QLatin1Char('.'), voll.indexOf(QLatin1Char('.')) + 1));
}

QString CFileCtrl::VollVersion()
{
    return QV_ClientVersion;
}

// The order counts: the path table must be initialised before the home folder is read, and each
// folder must exist and be entered before Bereinigen looks it up. A folder that cannot be created
// ends the construction with the exception from OrdnerAnlegen.
CFileCtrl::CFileCtrl() : m_hooks(std::make_unique<Hooks>())
{
    QVJUMP("CFileCtrl.Create");
    QVFile_InitPaths();
    const QString home = QVFile_HomePfad();
    QVFile_SetErrorPfad(OrdnerAnlegen(home + QStringLiteral("errorlog/")));
    QVFile_SetDatenPfad(OrdnerAnlegen(home + QStringLiteral("Daten/")));
    QVFile_SetBinPfad(OrdnerAnlegen(home + QStringLiteral("BIN/")));
    QVFile_SetResourcesPfad(OrdnerAnlegen(home + QStringLiteral("Resources/")));
    QVFile_SetDebugPfad(OrdnerAnlegen(home + QStringLiteral("Debug/")));
    QVFile_SetTempPfad(OrdnerAnlegen(home + QStringLiteral("tmp/")));
    QVFile_SetDownloadPfad(OrdnerAnlegen(home + QStringLiteral("Downloads/")));
    Bereinigen(true);
}

CFileCtrl::~CFileCtrl()
{
    QVJUMP("CFileCtrl.Destroy");
    // An exception leaving a destructor would end the process, so a failed cleanup is only logged.
    // The path table is released last because Bereinigen still reads it.
    try {
        Bereinigen(false);
    } catch (const std::exception &e) {
        QVLogException(QString(), QStringLiteral("CFileCtrl.Destroy"), e, false);
    }
    QVFile_Freigeben();
}

void CFileCtrl::SetDialoge(std::shared_ptr<IFileCtrl_Dialoge> d)
{
    std::lock_guard g(m_hooks->lock);
    m_hooks->dialoge = std::move(d);
}

void CFileCtrl::SetOeffner(std::shared_ptr<IFileCtrl_Oeffner> o)
{
    std::lock_guard g(m_hooks->lock);
    // The assignment may destroy the previous opener while the lock is held, so an opener's
    // destructor must not call back into these accessors: the mutex is not recursive.
    m_hooks->oeffner = std::move(o);
}

std::shared_ptr<IFileCtrl_Dialoge> CFileCtrl::dialoge() const
{
    std::lock_guard g(m_hooks->lock);
    return m_hooks->dialoge;
}

std::shared_ptr<IFileCtrl_Oeffner> CFileCtrl::oeffner() const
{
    std::lock_guard g(m_hooks->lock);
    return m_hooks->oeffner;
}

// Turns the string answer of the folder check into an exception, so callers can use the result
// directly as a path. An empty path returns empty without any check.
QString CFileCtrl::OrdnerAnlegen(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString p = path;
    const QString r = QVFile_OrdnerPruefen(p, true, true);
    if (r != kOK)
        throw EQVFile_Exception(r);
    return p;
}

// SetFID comes first because it needs the current FID entry to find that sub-folder; the paths are
// read afterwards. Folders not entered in the table are skipped, as an empty path must not reach
// the deletion. The version step runs only at start-up.
void CFileCtrl::Bereinigen(bool version)
{
    SetFID(QString());
    const QVFile_Pfade p = QVFile_GetPfade();
    if (!p.downloadPfad.isEmpty())
        QVFile_OrdnerLoeschen(p.downloadPfad, false, true, 0);
    if (!p.debugPfad.isEmpty())
        QVFile_OrdnerLoeschen(p.debugPfad, false, true, 3);
    if (!p.tempPfad.isEmpty())
        QVFile_OrdnerLoeschen(p.tempPfad, false, true, 0);
    if (version)
        VersionBereinigen();
}

void CFileCtrl::VersionBereinigen()
{
    const QVFile_Pfade p = QVFile_GetPfade();
    if (p.resourcesPfad.isEmpty())
        return;
    const QString kurzMarker =
        p.resourcesPfad + QStringLiteral("res_") + KurzVersion() + QStringLiteral(".cleanup");
    const QString vollMarker =
        p.resourcesPfad + QStringLiteral("res_") + VollVersion() + QStringLiteral(".cleanup");
    bool wipeAll = true;
    if (QFile::exists(kurzMarker)) {
        wipeAll = false;
        if (QFile::exists(vollMarker))
            return;
    }
    if (wipeAll && !p.binPfad.isEmpty() && QFileInfo(p.binPfad + QStringLiteral("OpenSSL")).isDir())
        QVFile_OrdnerLoeschen(p.binPfad + QStringLiteral("OpenSSL/"), false, true, 0);
    // The markers lie in the folder being cleaned, so they can only be written afterwards. If the
    // deletion fails none is written, and the next start tries again.
    if (QVFile_OrdnerLoeschen(p.resourcesPfad, false, wipeAll, 0) != kOK)
        return;
    // Only the existence of these files counts, so they stay empty. If one cannot be created, the
    // cleanup simply repeats at the next start.
    for (const QString &m : {kurzMarker, vollMarker}) {
        QFile f(m);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
}

// Switches to another FID, or to none when the argument is empty. The check comes before any
// deletion, so an invalid FID throws and leaves the current folders and entry as they were.
void CFileCtrl::SetFID(const QString &fid_set)
{
    QVJUMP("CFileCtrl.SetFID");
    if (!fid_set.isEmpty() && !QVFile_FIDGueltig(fid_set))
        throw EQVFile_Exception(QLatin1String("<Error:angabe_ungueltig#fid><Info:fid#") + fid_set +
                                QLatin1Char('>'));
    QVFile_Pfade p = QVFile_GetPfade();
    if (!p.fidPfad.isEmpty()) {
        fidOrdnerLoeschen(p.downloadPfad, p.fidPfad);
        fidOrdnerLoeschen(p.tempPfad, p.fidPfad);
        QVFile_SetFIDPfad(QString());
    }
    if (fid_set.isEmpty())
        return;
    // The stored form is read back instead of reusing fid_set, so the folder names match what
    // other readers of the path table see.
    QVFile_SetFIDPfad(fid_set);
    const QString fid = QVFile_FIDPfad();
    // Remains under the new FID go as well, so its folders start empty; setting the same FID again
    // therefore also discards their content.
    fidOrdnerLoeschen(p.downloadPfad, fid);
    fidOrdnerLoeschen(p.tempPfad, fid);
    if (!p.tempPfad.isEmpty())
        OrdnerAnlegen(p.tempPfad + fid);
    if (!p.downloadPfad.isEmpty())
        OrdnerAnlegen(p.downloadPfad + fid);
}

// The error text comes back in the place of the path, and the return value does not tell the two
// apart. Exceptions not derived from EQV_Exception pass through.
QString CFileCtrl::HoleUndBereinigePfad(const QString &p)
{
    try {
        return QVFile_ResolvePath(p);
    } catch (const EQV_Exception &e) {
        return e.message();
    }
}

// Answers one record for each entry, in the order of the list: entry, time stamp and size, each
// followed by QV_LF_SERVER, then U+0003. A missing file keeps its record with stamp and size
// empty, so the receiver can still match it. An empty list gives "!FEHLER".
QString CFileCtrl::Pruefe_Resources(const QStringList &res_list)
{
    QVJUMP("CFileCtrl.Pruefe_Resources");
    QString result;
    double t = QU_Zeitmessung(3);
    const qsizetype n = res_list.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Limits the status updates: the text changes only when the measured time has moved by
        // more than 1.0 since the last one, so a short run shows none.
        if (QU_Zeitmessung(3) - t > 1.0) {
            QVMain_SetStatus(QStringLiteral("Prüfe Anzeige-Ressourcen (") + QString::number(i + 1) +
                             QLatin1Char('/') + QString::number(n) + QLatin1Char(')'));
            t = QU_Zeitmessung(3);
        }
        const QString &entry = res_list[i];
        QString stamp, size;
        // Only a confined path is looked at; any other answers as a missing file.
        QString file;
        // A rejected path leaves file empty and the loop goes on, so one bad entry does not cost
        // the answer for the others.
        try {
            file = QVFile_ResolveServerPath(entry);
        } catch (const std::exception &) {
        }
        const QFileInfo fi(file);
        if (!file.isEmpty() && fi.isFile()) {
            const QDateTime m = fi.lastModified();
            if (m.isValid())
                stamp = QU_Zeitstempel(true, true, true, m);
            size = QString::number(QVFile_DateiGroesse(file));
        }
        result += entry + QV_LF_SERVER + stamp + QV_LF_SERVER + size + QV_LF_SERVER + QChar(0x0003);
    }
    return result.isEmpty() ? QStringLiteral("!FEHLER") : result;
}

QString CFileCtrl::Datei_Auswahl(CFileCtrl_ChooseFileType typ, const QString &Titel, const QString &ext_def)
{
    QVJUMP("CFileCtrl.Datei_Auswahl");
    if (typ == fcft_Read)
        return ChooseFile_Desktop(Titel, ext_def);
    if (typ == fcft_write)
        return ChooseSaveFile_Desktop(Titel, ext_def);
    return QStringLiteral("FEHLER:Die Funktion der Datei-Auswahl(Typ:") + QString::number(int(typ)) +
           QStringLiteral(") ist noch nicht vollständig umgesetzt.");
}

// Shows the dialog again until the selection is acceptable or the user cancels. One file with a
// wrong extension rejects the whole selection. ext_def is taken by value because the "MULTI;" mark
// is cut out of it.
QString CFileCtrl::ChooseFile_Desktop(const QString &Titel, QString ext_def)
{
    QVJUMP("CFileCtrl.ChooseFile_Desktop");
    QString answer = QStringLiteral("!ABBRUCH!");
    const std::shared_ptr<IFileCtrl_Dialoge> dlg = dialoge();
    if (!dlg)
        return answer;
    CFileCtrl_OeffnenDialog d;
    d.titel = Titel;
    d.startOrdner = dialogStartOrdner();
    // The mark must be gone before the next comparison: "MULTI;NUR_BILDER" then still counts as
    // images only, and "MULTI;.PDF;" leaves ".PDF;" as the extension list.
    if (ext_def.contains(QLatin1String("MULTI;"))) {
        d.mehrere = true;
        ext_def.remove(QLatin1String("MULTI;"));
    }
    d.nurBilder = ext_def == QLatin1String("NUR_BILDER");
    for (;;) {
        std::optional<QStringList> gewaehlt;
        // The lambda writes to local variables by reference and the result is read right after, so
        // this relies on the call returning only once the lambda has run.
        QVTask_SyncToMain(QStringLiteral("CFileCtrl.ChooseFile_Desktop|Exe"),
                          [&] { gewaehlt = dlg->Oeffnen(d); });
        if (!gewaehlt)
            break;
        QString ungueltig, liste;
        QStringList gueltig;
        for (const QString &f : *gewaehlt) {
            if (!d.nurBilder && !ext_def.isEmpty()) {
                const QString ext = endungVon(f).toUpper();
                if (!QVFileCtrl_EndungErlaubt(ext, ext_def)) {
                    ungueltig += QU_OhneRahmenzeichen(dateiNameVon(f)) + QStringLiteral("(Erw.:") + ext +
                                 QLatin1Char(')') + QV_LF_SERVER;
                    continue;
                }
            }
            gueltig << f;
            liste += QU_OhneRahmenzeichen(f);
            // A single file is answered without a separator; with several, each path is followed
            // by one, including the last.
            if (gewaehlt->size() > 1)
                liste += QV_LF_SERVER;
        }
        if (ungueltig.isEmpty()) {
            if (!liste.isEmpty()) {
                // Files are recorded only once the whole selection has passed, and with their
                // unaltered paths; the answer carries the form that QU_OhneRahmenzeichen returns.
                for (const QString &f : gueltig)
                    QVFile_RememberPicked(f, false);
                answer = liste;
            }
            break;
        }
        dlg->Meldung(QStringLiteral("Ungültige Datei-Erweitungen"),
                     QStringLiteral("Vorgabe: ") + ext_def + QV_LF_SERVER +
                         QStringLiteral("Folgende Datei(en) enthalten ungültige Erweiterungen:") +
                         QV_LF_SERVER + ungueltig);
    }
    return answer;
}

// Here ext_def is a suggested file name, not a list: "Bericht.pdf" gives the extension ".pdf", the
// name "Bericht" and a filter ending in "|*.pdf".
QString CFileCtrl::ChooseSaveFile_Desktop(const QString &Titel, const QString &ext_def)
{
    QVJUMP("CFileCtrl.ChooseSaveFile_Desktop");
    const QString abbruch = QStringLiteral("!ABBRUCH!");
    const std::shared_ptr<IFileCtrl_Dialoge> dlg = dialoge();
    if (!dlg)
        return abbruch;
    CFileCtrl_SpeichernDialog d;
    d.titel = Titel;
    d.startOrdner = dialogStartOrdner();
    d.endung = endungVon(ext_def);
    d.dateiName = ext_def.left(ext_def.size() - d.endung.size());
    d.filter = QStringLiteral("Dateityp vorgegeben (") + d.endung + QStringLiteral(")|*") + d.endung;
    std::optional<CFileCtrl_SpeichernErgebnis> r;
    QVTask_SyncToMain(QStringLiteral("CFileCtrl.ChooseSaveFile_Desktop|Exe"), [&] { r = dlg->Speichern(d); });
    if (!r)
        return abbruch;
    QString gewaehlt;
    // Exactly one selected file is taken as it is. Otherwise the typed name counts, but only with
    // a folder part; a bare name does not say where to save and is answered like a cancel.
    if (r->dateien.size() == 1) {
        gewaehlt = r->dateien.first();
    } else {
        QString dir, name;
        QVFile_SplitPath(r->dateiName, dir, name);
        if (!r->dateiName.isEmpty() && !dir.isEmpty())
            gewaehlt = r->dateiName;
    }
    if (gewaehlt.isEmpty())
        return abbruch;
    QVFile_RememberPicked(gewaehlt, true);
    return QU_OhneRahmenzeichen(gewaehlt);
}

// Answers "OK" or a text for the user. A link goes to the opener as given; anything else must
// resolve to a regular file that dokumentErlaubt accepts. A missing file and a refused type get
// the same answer.
QString CFileCtrl::Datei_Oeffnen(const QString &datei)
{
    QVJUMP("CFileCtrl.Datei_Oeffnen");
    QString ziel = datei;
    if (!QVFile_IsLink(datei)) {
        // This result only serves to detect a missing file name; the path that is opened comes
        // from QVFile_ResolveServerPath below.
        const QString pfad = HoleUndBereinigePfad(datei);
        if (dateiNameVon(pfad).isEmpty())
            return QStringLiteral("Es wurde kein Dateiname angegeben");
        try {
            ziel = QVFile_ResolveServerPath(datei);
        } catch (const EQV_Exception &e) {
            return e.message();
        }
        const QFileInfo fi(ziel);
        if (!fi.isFile() || !dokumentErlaubt(fi))
            return badPath(datei);
    }
    const std::shared_ptr<IFileCtrl_Oeffner> o = oeffner();
    if (!o)
        return QStringLiteral(
            "Die Funktion eine Datei zu Öffnen ist für Ihr Betriebssystem nicht implementiert.");
    IsFileOpened = false;
    int status = -1;
    if (QVTask_IsMainThread()) {
        // The opener may block; the main thread only waits for it, serving hand-overs.
        auto ergebnis = std::make_shared<std::atomic<int>>(-1);
        auto fertig = std::make_shared<std::atomic<bool>>(false);
        QVTask_NeuerTask(
            QStringLiteral("CFileCtrl.Datei_Oeffnen"),
            [o, ziel, ergebnis, fertig] {
                ergebnis->store(o->Starten(ziel));
                fertig->store(true);
            },
            [fertig](const QString &) { fertig->store(true); }, false, 0);
        while (!fertig->load()) {
            QVTask_ServeMain();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        status = ergebnis->load();
    } else {
        status = o->Starten(ziel);
    }
    if (status == 0) {
        IsFileOpened = true;
        return kOK;
    }
    // The number shown is the raw status from the opener: with CFileCtrl_XdgOpen an exit code of 3
    // appears as 768 (3 * 256).
    return QStringLiteral(
               "Es ist ein unerwarteter Fehler beim Öffnen aufgetreten (LINUX-System-Fehlercode: ") +
           QString::number(status) + QStringLiteral(").");
}

// Reads at most size bytes, or the whole file when size is zero or negative. The content comes
// back as Base64 or as one character per byte; failures are logged and answered with a text
// starting with "FEHLER:".
QString CFileCtrl::Datei_Inhalt(const QString &datei, int size, bool kz_b64)
{
    QVJUMP("CFileCtrl.Datei_Inhalt");
    try {
        const QString file = QVFile_ResolveServerPath(datei);
        const int fd = QVFile_OeffneRegulaer(file, O_RDONLY);
        const auto zu = qScopeGuard([fd] { ::close(fd); });
        struct stat st;
        if (::fstat(fd, &st) != 0)
            throw EQVFile_Exception(QU_OSFehlerText(QStringLiteral("fstat")));
        // The limit applies to what will be read, not to the file: the first 1000 bytes of a 100
        // MB file are allowed. It is checked before the buffer is allocated.
        const qint64 n = size > 0 ? std::min<qint64>(size, st.st_size) : qint64(st.st_size);
        if (n > kMaxDateiInhalt)
            throw EQVFile_Exception(QStringLiteral("Die Datei ist größer als ") +
                                    QString::number(kMaxDateiInhalt / (1024 * 1024)) + QStringLiteral(" MB"));
        // The answer is built in its final buffer, block by block: a large file
        // is held once, not as bytes, then text, then Base64.
        constexpr qint64 block = 3 * 16384;
        // Base64 needs four characters for every started group of three bytes: n = 10 gives (10 +
        // 2) / 3 * 4 = 16. The loop writes through a bare pointer, so this size must cover
        // everything it produces.
        QString out(qsizetype(kz_b64 ? (n + 2) / 3 * 4 : n), Qt::Uninitialized);
        QChar *ziel = out.data();
        QByteArray buf(block, Qt::Uninitialized);
        qint64 gelesen = 0;
        while (gelesen < n) {
            // A full block each time, so that Base64 pads only at the very end.
            const qint64 soll = std::min(block, n - gelesen);
            const qint64 voll = QVFile_LeseBlock(fd, buf.data(), soll);
            // fromRawData does not copy, so without Base64 stueck points into buf; it must be used
            // up before the next block is read.
            const QByteArray stueck = kz_b64 ? QByteArray::fromRawData(buf.constData(), voll).toBase64()
                                             : QByteArray::fromRawData(buf.constData(), voll);
            for (const char c : stueck)
                *ziel++ = QChar(uchar(c));
            gelesen += voll;
            if (voll < soll)
                break; // the file shrank while read
        }
        // Matters when the file shrank: if only 4 of 10 expected bytes arrive, 8 of the 16
        // characters are filled and the uninitialised rest must go.
        out.truncate(ziel - out.constData());
        return out;
    } catch (const std::exception &e) {
        QVLogException(QString(), QStringLiteral("CFileCtrl.Datei_Inhalt"), e, false);
        return QStringLiteral("FEHLER:Datei konnte nicht geöffnet werden!") + QV_LF_SERVER +
               QVDebug_ExceptionMessage(e);
    }
}

QString CFileCtrl::SET_DEINSTALL_BEREINIGEN(const QString &)
{
    return QStringLiteral("Funktion 'SET_DEINSTALL_BEREINIGEN' nur unter Windows möglich!");
}

// Starts xdg-open without a shell, so ziel arrives as one argument whatever characters it
// contains. Returns the raw wait status, or -1 when waiting fails. A failed start gives 127 * 256,
// the form in which a shell's "command not found" would appear.
int CFileCtrl_XdgOpen::Starten(const QString &ziel)
{
    const QByteArray arg = ziel.toUtf8();
    char prog[] = "xdg-open";
    char *argv[] = {prog, const_cast<char *>(arg.constData()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ);
    if (rc != 0)
        return 127 * 256;
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_warteMs);
    int status = 0;
    for (;;) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid)
            return status;
        if (w < 0)
            return -1;
        // A program still running at the deadline counts as started. Its exit must still be
        // collected or it would remain a zombie, so a detached thread waits for it, holding only a
        // copy of pid because this function returns at once.
        if (std::chrono::steady_clock::now() >= ende || QVMain_IsTerminating()) {
            std::thread([pid] {
                int s = 0;
                waitpid(pid, &s, 0);
            }).detach();
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

CFileCtrl *QVFileCtrl_Instance()
{
    std::lock_guard g(g_instanceLock);
    return g_instance;
}

// Only stores the pointer: the previous instance is not deleted, and ownership stays with the
// caller.
void QVFileCtrl_SetInstance(CFileCtrl *ctrl)
{
    std::lock_guard g(g_instanceLock);
    g_instance = ctrl;
}
