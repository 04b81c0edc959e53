#pragma once

#include "QVException.h"

#include <QHash>
#include <QMimeDatabase>
#include <QString>
#include <QStringList>

#include <sys/types.h>

QV_DECLARE_EXCEPTION(EQVFile_Exception, EQV_Exception)

// How a path argument is resolved. Intern: the placeholders only (paths the
// program builds itself). Server: the confined resolver (QVFile_ResolveServerPath);
// every path that arrives from the server goes this way.
enum class TQVFile_Pfadart { Intern, Server };

// Module start-up records the executable; shutdown clears every folder variable.
void QVFile_Startup();
void QVFile_Shutdown();

// The folder variables. Written at start-up and by the file controller, read on
// any thread, so each access is guarded. Folder paths carry a trailing "/".
QString QVFile_Executable();
QString QVFile_ExeName();
QString QVFile_ExePfad();
QString QVFile_ExePfadSchreibrecht();
QString QVFile_HomePfad();
QString QVFile_WorkPfadPruefung();
QString QVFile_WorkPfadAblauf();
QString QVFile_AppPfad();
QString QVFile_DatenPfad();
QString QVFile_BinPfad();
QString QVFile_ResourcesPfad();
QString QVFile_TempPfad();
QString QVFile_DownloadPfad();
QString QVFile_DebugPfad();
QString QVFile_ErrorPfad();
QString QVFile_FIDPfad();

void QVFile_SetDatenPfad(const QString &path);
void QVFile_SetBinPfad(const QString &path);
void QVFile_SetResourcesPfad(const QString &path);
void QVFile_SetTempPfad(const QString &path);
void QVFile_SetDownloadPfad(const QString &path);
void QVFile_SetDebugPfad(const QString &path);
void QVFile_SetErrorPfad(const QString &path);

// One plain name: letters, digits, "-", "_", "."; not "." or "..".
bool QVFile_EinfacherName(const QString &name);
// An FID names one sub-folder: a plain name.
bool QVFile_FIDGueltig(const QString &fid);
// fid (with or without a trailing "/") or empty for none; raises
// EQVFile_Exception for anything but one plain name, leaving the old value.
void QVFile_SetFIDPfad(const QString &fid);

// One consistent copy of every folder variable.
struct QVFile_Pfade {
    QString executable, exeName, exePfad, exePfadSchreibrecht, homePfad, workPfadPruefung, workPfadAblauf, appPfad;
    QString datenPfad, binPfad, resourcesPfad, tempPfad, downloadPfad, debugPfad, errorPfad, fidPfad;
};
QVFile_Pfade QVFile_GetPfade();

// The MIME table: the system's shared MIME database plus a few fixed entries.
class CQVFile_MimeTbl {
public:
    CQVFile_MimeTbl();
    // "LINK" for a link; "" when the type is unknown.
    QString GetMimeType(const QString &datei) const;

private:
    QHash<QString, QString> m_zusatz; // extension with "." in lower case -> type
    QMimeDatabase m_db;
};
// The table that QVFile_InitPaths creates; null before and after QVFile_Freigeben.
CQVFile_MimeTbl *QVFile_MimeTbl();
QString QVFile_GetMimeType(const QString &datei);

// Finds and enters the working folder; raises EQVFile_Exception when none is acceptable.
void QVFile_InitPaths();
void QVFile_AddHomeDirs(QStringList &list, const QString &name);
void QVFile_Freigeben();

void QVFile_SplitPath(const QString &path, QString &dir, QString &name);
// Placeholders resolved; raises EQVFile_Exception with result markup.
QString QVFile_ResolvePath(const QString &path);
// QVFile_ResolvePath, then the confinement: no NUL byte, no ".." component, and
// the canonical result (symlinks resolved) inside an application folder under the
// working folder, or a file the user picked this session. Answers the canonical
// path; raises EQVFile_Exception with result markup otherwise.
// schreiben: the caller writes, replaces or deletes the file; a pick from an open
// dialog and the client's own files in use are then refused.
QString QVFile_ResolveServerPath(const QString &path, bool schreiben = false);
QString QVFile_ResolvePfad(const QString &path, TQVFile_Pfadart art);

// Opens a regular file by its own name: a symlink at the last step, a FIFO or a
// device is refused (EQVFile_Exception), and opening never blocks. The caller
// closes the descriptor.
int QVFile_OeffneRegulaer(const QString &path, int flags, mode_t mode = 0);
// Up to n bytes into buf: fewer only at the end of the file; raises on a read error.
qint64 QVFile_LeseBlock(int fd, char *buf, qint64 n);
// The whole content of a regular file of at most max_bytes; raises otherwise.
QByteArray QVFile_LeseRegulaer(const QString &path, qint64 max_bytes);
// Writes a new file beside target and renames it over target, so that readers see
// the old or the new content, never a part; an existing target must be a regular file.
void QVFile_SchreibeErsetzend(const QString &target, const QByteArray &bytes);

// Files the user picked in a file dialog this session; the server may name them:
// for reading, and for writing only when picked in a save dialog (writable).
void QVFile_RememberPicked(const QString &path, bool writable);
void QVFile_ForgetPicked();

// The client's own files in use (the settings database with its journals, the
// debug log): the server may read them but never write, replace, move or delete
// them. Counted: each Merken needs its Vergessen.
void QVFile_EigeneDateiMerken(const QString &path);
void QVFile_EigeneDateiVergessen(const QString &path);
bool QVFile_IstEigeneDatei(const QString &canonical);

bool QVFile_IsLink(const QString &text);
void QVFile_EnsureExtension(QString &file, const QString &ext);

// Checks and operations: "OK" or result markup; they never raise.
QString QVFile_OrdnerPruefen(QString &path, bool create, bool check_write,
                             TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
void QVFile_OrdnerAnlegen(const QString &path);
QString QVFile_DateiPruefen(QString &file, bool must_exist, bool check_write,
                            TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
QString QVFile_ZielPruefen(QString &target, bool delete_existing, TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
QString QVFile_DateiLoeschen(const QString &file, bool missing_is_error, int timeout_ms,
                             TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
void QVFile_DateiLoeschenIntern(const QString &file);
QString QVFile_DateiKopieren(const QString &source, const QString &target, int timeout_ms,
                             TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
QString QVFile_DateiVerschieben(const QString &source, const QString &target, int timeout_ms,
                                TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
QString QVFile_DateiHash(const QString &file, TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
QString QVFile_DateiInVerwendung(const QString &file, TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
QString QVFile_DateiSchliessen(const QString &file, TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
qint64 QVFile_DateiGroesse(const QString &file, TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
// One entry per list item: name, kind, size, date, each followed by U+008A.
// status_time: 0 never, -1 always, otherwise the time of the last status display.
QString QVFile_OrdnerInhalt(QStringList &list, const QString &folder, bool recursive, bool with_infos,
                            double &status_time, TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
QString QVFile_OrdnerLoeschen(const QString &folder, bool remove_folder, bool recursive, int min_age_days,
                              TQVFile_Pfadart art = TQVFile_Pfadart::Intern);
void QVFile_OrdnerEntfernen(const QString &folder);
QString Datei_Speichern(const QString &target, const QString &content, bool base64,
                        TQVFile_Pfadart art = TQVFile_Pfadart::Intern);

// The time budget of QVFILE_DATEI_KOPIEREN in ms from the server's seconds text
// (not a number: 3 s), bounded to 0 to 300 s.
int QVFile_KopierBudgetMs(const QString &seconds);

// A positional parameter of a server call; a missing one raises EQV_Exception.
const QString &QVFile_Param(const QStringList &params, int index);

// The server functions whose names begin with "QVFILE_"; their paths are confined.
QString QVFILE_Dispatch(const QString &name, const QStringList &params);
