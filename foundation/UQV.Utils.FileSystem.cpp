/*
 * Resolves, checks, creates, copies, replaces and deletes files and folders, and keeps the
 * process-wide folder variables. A path is first resolved according to its Mode: server paths must
 * end up inside the application folders or match a picked file, internal ones only get their
 * placeholders replaced. The checks answer "OK" or an "<Error:...>" text, while the low-level
 * steps throw and the string-returning operations turn the exception into such a text. The shared
 * state sits behind one mutex. QVFile_InitPaths finds the working folder, on which the confinement
 * of server paths depends, so it has to run before server paths are accepted inside folders.
 */
#include "UQV.Utils.FileSystem.h"

#include "UQV.Crypt.Base64.h"
#include "UQV.Crypt.Hash.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Success is exactly this text; the checks compare with it and treat any other answer as an error
// description.
const QString kOK = QStringLiteral("OK");
constexpr int kMaxKopierSekunden = 300;

// How the operations resolve a path argument. Raw: the path is already resolved
// (an entry found by a scan) and is taken literally, placeholders included.
// ServerWrite: a server path that the operation writes, replaces or deletes.
enum class Mode { Intern, Server, ServerWrite, Raw };

// Yields only Server or Intern. ServerWrite comes from writeMode, and Raw is chosen by code here
// that already holds a resolved path.
Mode modeOf(TQVFile_Pfadart art) { return art == TQVFile_Pfadart::Server ? Mode::Server : Mode::Intern; }
// The mode of a path the operation changes.
Mode writeMode(Mode m) { return m == Mode::Server ? Mode::ServerWrite : m; }

// The lock guards the other members and also g_roots further down. A std::mutex must not be locked
// twice by one thread, so code holding it may call only functions that do not take it.
struct Vars {
    std::mutex lock;
    QVFile_Pfade p;
    // Empty before QVFile_InitPaths and after QVFile_Freigeben.
    std::unique_ptr<CQVFile_MimeTbl> mime;
    QHash<QString, bool> picked; // canonical path -> writable (picked in a save dialog)
    // The number counts registrations, so a file registered twice stays protected until it has
    // been released twice.
    QHash<QString, int> eigene;  // canonical paths of the client's own files in use
};

Vars &vars()
{
    static Vars *v = new Vars; // never destroyed: late callers during static teardown stay safe
    return *v;
}

// Empty text stays empty: a slash added to it would turn an unset folder into the root of the file
// system.
QString withSlash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// Removes all trailing slashes but keeps a lone "/": "/a//" gives "/a". With the slash left on,
// lstat would follow a symlink to a folder instead of reporting the link itself.
QString withoutSlash(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// lstat does not follow a final symlink, so a dangling link counts as present. The delete loops
// rely on this to see whether the entry itself is gone.
bool lexists(const QString &path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

// stat follows symlinks, so a link that leads to a folder counts as a folder here, unlike in
// isSubFolder.
bool isFolder(const QString &path)
{
    struct stat st;
    return ::stat(native(withoutSlash(path)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only a regular file counts: a FIFO or a device would block or never end when read.
bool isExistingFile(const QString &path)
{
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Something that is neither a folder nor a regular file (FIFO, socket, device).
bool isSpecial(const QString &path)
{
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Sleeps between attempts; false when the application is ending and retries should stop.
bool pause(int ms)
{
    if (QVMain_IsTerminating())
        return false;
    QThread::msleep(ms);
    // Asked again after the sleep, because the application may have begun to end in the meantime.
    return !QVMain_IsTerminating();
}

// Builds one field of an error text, for example "<Wert:pfad#/a/b/>". copyOrMove removes such a
// field again by building it a second time from the same values, so the form must stay identical
// for both uses.
QString wert(const QString &field, const QString &value)
{
    return QLatin1String("<Wert:") + field + QLatin1Char('#') + value + QLatin1Char('>');
}

QString tcode(const QString &message) { return QLatin1String("<Error:TCode#") + message + QLatin1Char('>'); }

// A relative path is taken from the process's current directory, which QVFile_InitPaths sets to
// the working folder. Nothing is tidied here; canonicalOf does that.
QString absolutePath(const QString &path)
{
    // A leading "/" is what makes a path absolute here; QDir's test builds a QFileInfo.
    return path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

// The path of an open descriptor as the kernel reports it: one walk of the path
// instead of realpath's lookup of every leading part. Nothing without /proc.
std::optional<QByteArray> pathOfDescriptor(int fd)
{
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link, buffer, sizeof buffer);
    // readlink cuts a long result without notice, so a completely filled buffer is treated as cut.
    // A result without a leading "/" does not name a place in the file system.
    if (n <= 0 || n >= ssize_t(sizeof buffer) || buffer[0] != '/')
        return std::nullopt;
    // readlink writes no terminating NUL, so the length has to be passed along.
    return QByteArray(buffer, n);
}

// True when cleanPath would return the path unchanged: no empty, "." or ".."
// level and no trailing "/".
bool isCleanPath(const QString &path)
{
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        return false;
    // Only levels that follow a "/" are examined, so the path has to be absolute.
    const QChar *c = path.constData();
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i] != QLatin1Char('/'))
            continue;
        if (i + 1 < n && c[i + 1] == QLatin1Char('/'))
            return false;
        if (i + 1 < n && c[i + 1] == QLatin1Char('.')) {
            // Index of the character after one or two dots. In "/a/.." it lies past the end, so
            // the path is not clean; in "/a/.x" and "/a/..b" an ordinary character stands there
            // and the level is a normal name.
            const qsizetype after = (i + 2 < n && c[i + 2] == QLatin1Char('.')) ? i + 3 : i + 2;
            if (after >= n || c[after] == QLatin1Char('/'))
                return false;
        }
    }
    return true;
}

// The canonical form of an absolute, ".."-free path whose last levels may not
// exist yet. The deepest existing level is resolved with every symlink on its way;
// an entry that exists but cannot be resolved (a dangling or looping symlink)
// gives nothing, since writing through it would land wherever it points.
std::optional<QString> canonicalOf(const QString &absPath)
{
    QString cur = isCleanPath(absPath) ? absPath : QDir::cleanPath(absPath);
    QString tail; // "/name" for each level below the deepest existing one
    // Climbs until a level exists. With only "/data" present, "/data/new/a.txt" fails twice, tail
    // grows to "/a.txt" and then "/new/a.txt", and "/data" opens; the result is its resolved path
    // plus tail.
    for (;;) {
        const QByteArray n = native(cur);
        // O_PATH only locates the entry, so no read permission on a file is needed and a FIFO or
        // device is not really opened. Together with O_NOFOLLOW it yields a descriptor of a
        // symlink itself, which fstat can then recognise.
        const int fd = ::open(n.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st;
            const bool link = ::fstat(fd, &st) != 0 || S_ISLNK(st.st_mode);
            std::optional<QByteArray> resolved = link ? std::nullopt : pathOfDescriptor(fd);
            ::close(fd);
            // For a symlink the descriptor would name the link and not its target, so realpath
            // resolves it; the same way is taken when /proc gives no answer.
            if (!resolved) {
                char buffer[PATH_MAX];
                const char *r = ::realpath(n.constData(), buffer);
                if (!r)
                    return std::nullopt;
                resolved = QByteArray(r);
            }
            const QString c = QFile::decodeName(*resolved);
            // The root already is a slash and tail begins with one: joining them would give
            // "//new" instead of "/new", and comparisons with canonical paths would fail.
            if (c == QLatin1String("/") && !tail.isEmpty())
                return tail;
            return c + tail;
        }
        // Only a missing level is climbed past. Other errors, such as a denied folder or a file
        // used as a folder, leave open where the path leads and therefore give nothing.
        if (errno != ENOENT || cur == QLatin1String("/"))
            return std::nullopt;
        const qsizetype slash = cur.lastIndexOf(QLatin1Char('/'));
        tail.prepend(QStringView(cur).mid(slash));
        // A slash at index 0 means the parent is the root, which left(0) would turn into empty
        // text.
        cur = slash <= 0 ? QStringLiteral("/") : cur.left(slash);
    }
}

// Compares whole levels: "/a/bc" begins with "/a/b" but is not inside it, while "/a/b" itself and
// "/a/b/c" are. The root must come without a trailing slash, as canonicalOf delivers it.
bool inside(const QString &path, const QString &root)
{
    return path.startsWith(root) && (path.size() == root.size() || path[root.size()] == QLatin1Char('/'));
}

// The callers pass the path in the server's own spelling, not the place it resolved to.
QString badServerPath(const QString &path)
{
    return QLatin1String("<Error:angabe_ungueltig#pfad><Info:pfad#") + path + QLatin1Char('>');
}

// Raw passes the path on unchecked and is meant only for paths this code has already resolved. The
// other modes can throw, so callers that answer with text have to catch.
QString resolve(const QString &path, Mode mode)
{
    switch (mode) {
    case Mode::Raw:
        return path;
    case Mode::Server:
        return QVFile_ResolveServerPath(path);
    case Mode::ServerWrite:
        return QVFile_ResolveServerPath(path, true);
    case Mode::Intern:
        break;
    }
    return QVFile_ResolvePath(path);
}

// The lines of one directory level, as the platform lists them, without "." and "..".
struct Entry {
    QString name;
    // Filled by lstat. A st_mode of 0 marks an entry whose lstat failed; its other fields must not
    // be used then.
    struct stat st;
};

// The folder must end with "/", since entry names are appended directly. A folder that cannot be
// opened gives an empty list, just like one without entries, so callers check it beforehand. The
// order is the one readdir delivers, not sorted.
std::vector<Entry> listFolder(const QString &folder)
{
    std::vector<Entry> out;
    DIR *d = ::opendir(native(folder).constData());
    if (!d)
        return out;
    while (dirent *e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        Entry en;
        en.name = name;
        // lstat: a symlink is an entry of its own and is never followed.
        if (::lstat(native(folder + name).constData(), &en.st) != 0)
            en.st.st_mode = 0;
        out.push_back(en);
    }
    ::closedir(d);
    return out;
}

// A symlink to a folder is not a sub-folder here, because the data comes from lstat. Recursive
// scans and deletions therefore do not leave the tree through a link.
bool isSubFolder(const Entry &e) { return S_ISDIR(e.st.st_mode); }

// Cut to whole milliseconds: 2 s and 1500000 ns give 2001.
QDateTime mtimeOf(const struct stat &st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

// The two checks call each other: ordnerPruefen tests write permission with a file through
// dateiPruefen, and that looks at the folder of a missing file through ordnerPruefen. The
// recursion ends because the inner folder check asks neither for creation nor for a write test.
QString ordnerPruefen(QString &path, bool create, bool check_write, Mode mode);
QString dateiPruefen(QString &file, bool must_exist, bool check_write, Mode mode, bool *resolved = nullptr);

} // namespace

// ---------------------------------------------------------------------------
// Folder variables

#define QVFILE_GETTER(fn, member)                                                                                     \
    QString fn()                                                                                                       \
    {                                                                                                                  \
        std::lock_guard g(vars().lock);                                                                                \
        return vars().p.member;                                                                                        \
    }
// Stores the folder with a trailing "/", because QVFile_ResolvePath inserts it as plain text:
// "*Bin*a.txt" with the folder "/h/bin" has to become "/h/bin/a.txt".
#define QVFILE_FOLDER_SETTER(fn, member)                                                                              \
    void fn(const QString &path)                                                                                       \
    {                                                                                                                  \
        std::lock_guard g(vars().lock);                                                                                \
        vars().p.member = withSlash(path);                                                                             \
    }

QVFILE_GETTER(QVFile_Executable, executable)
QVFILE_GETTER(QVFile_ExeName, exeName)
QVFILE_GETTER(QVFile_ExePfad, exePfad)
QVFILE_GETTER(QVFile_ExePfadSchreibrecht, exePfadSchreibrecht)
QVFILE_GETTER(QVFile_HomePfad, homePfad)
QVFILE_GETTER(QVFile_WorkPfadPruefung, workPfadPruefung)
QVFILE_GETTER(QVFile_WorkPfadAblauf, workPfadAblauf)
QVFILE_GETTER(QVFile_AppPfad, appPfad)
QVFILE_GETTER(QVFile_DatenPfad, datenPfad)
QVFILE_GETTER(QVFile_BinPfad, binPfad)
QVFILE_GETTER(QVFile_ResourcesPfad, resourcesPfad)
QVFILE_GETTER(QVFile_TempPfad, tempPfad)
QVFILE_GETTER(QVFile_DownloadPfad, downloadPfad)
QVFILE_GETTER(QVFile_DebugPfad, debugPfad)
QVFILE_GETTER(QVFile_ErrorPfad, errorPfad)
QVFILE_GETTER(QVFile_FIDPfad, fidPfad)

QVFILE_FOLDER_SETTER(QVFile_SetDatenPfad, datenPfad)
QVFILE_FOLDER_SETTER(QVFile_SetBinPfad, binPfad)
QVFILE_FOLDER_SETTER(QVFile_SetResourcesPfad, resourcesPfad)
QVFILE_FOLDER_SETTER(QVFile_SetTempPfad, tempPfad)
QVFILE_FOLDER_SETTER(QVFile_SetDownloadPfad, downloadPfad)
QVFILE_FOLDER_SETTER(QVFile_SetDebugPfad, debugPfad)
QVFILE_FOLDER_SETTER(QVFile_SetErrorPfad, errorPfad)

QVFile_Pfade QVFile_GetPfade()
{
    // One copy under one lock gives a consistent set; several single getters in a row could see a
    // change in between.
    std::lock_guard g(vars().lock);
    return vars().p;
}

bool QVFile_FIDGueltig(const QString &fid) { return QVFile_EinfacherName(fid); }

// Accepts a single path level of ASCII letters, digits, "-", "_" and ".". Since "/" is excluded
// and "." and ".." are refused, a name appended to a folder stays directly below it; names like
// "a..b" or ".x" pass.
bool QVFile_EinfacherName(const QString &fid)
{
    if (fid.isEmpty() || fid == QLatin1String(".") || fid == QLatin1String(".."))
        return false;
    for (QChar c : fid) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                        u == '_' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

// The text is inserted behind the Temp and Download folders by QVFile_ResolvePath, so it has to
// stay one single level. Empty text clears it; a refused one throws and leaves the old value.
void QVFile_SetFIDPfad(const QString &fid)
{
    QString name = fid;
    // One trailing slash is tolerated: "ab12/" is checked as "ab12" and stored with the slash
    // again. "ab12//" still contains a slash afterwards and is refused.
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (!name.isEmpty() && !QVFile_FIDGueltig(name))
        throw EQVFile_Exception(QLatin1String("<Error:angabe_ungueltig#fid><Info:fid#") + fid + QLatin1Char('>'));
    std::lock_guard g(vars().lock);
    vars().p.fidPfad = withSlash(name);
}

void QVFile_Startup()
{
    // Qt knows the program's path only while an application object exists; without one the link in
    // /proc is resolved instead.
    QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (exe.isEmpty())
        exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    std::lock_guard g(vars().lock);
    vars().p.executable = exe;
}

void QVFile_Shutdown()
{
    // Takes the lock itself, so it has to run before the guard below. The kept confinement roots
    // need no reset, as they are compared with the current folder texts at each use.
    QVFile_Freigeben();
    std::lock_guard g(vars().lock);
    vars().p = QVFile_Pfade();
    vars().picked.clear();
    vars().eigene.clear();
}

// ---------------------------------------------------------------------------
// MIME table

CQVFile_MimeTbl::CQVFile_MimeTbl()
{
    // These answers win over Qt's MIME database. The keys are lower case and include the dot,
    // because the lookup lowers the extension before it searches.
    m_zusatz.insert(QStringLiteral(".xlsx"),
                    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    m_zusatz.insert(QStringLiteral(".docx"),
                    QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    m_zusatz.insert(QStringLiteral(".tiff"), QStringLiteral("image/tiff"));
    m_zusatz.insert(QStringLiteral(".png"), QStringLiteral("image/png"));
}

// Judges by the name alone, so the file need not exist. "a.b.PNG" is looked up as ".png"; what the
// table lacks goes to Qt's database.
QString CQVFile_MimeTbl::GetMimeType(const QString &datei) const
{
    if (QVFile_IsLink(datei))
        return QStringLiteral("LINK");
    QString dir, name;
    QVFile_SplitPath(datei, dir, name);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const auto it = m_zusatz.constFind(name.mid(dot).toLower());
        if (it != m_zusatz.constEnd())
            return it.value();
    }
    const QString type = m_db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    if (type == QLatin1String("image/x-png"))
        return QStringLiteral("image/png");
    // This is the database's answer for an unknown extension; callers get empty text instead.
    if (type == QLatin1String("application/octet-stream"))
        return QString();
    return type;
}

// The table still belongs to the shared state. A caller must not delete it, nor use the pointer
// after QVFile_Freigeben or a further QVFile_InitPaths, which replace the table.
CQVFile_MimeTbl *QVFile_MimeTbl()
{
    std::lock_guard g(vars().lock);
    return vars().mime.get();
}

QString QVFile_GetMimeType(const QString &datei)
{
    // The table is read-only after creation; the lock only guards its lifetime.
    std::lock_guard g(vars().lock);
    return vars().mime ? vars().mime->GetMimeType(datei) : QString();
}

void QVFile_Freigeben()
{
    // Declared before the guard so that it is destroyed after it: the table is torn down once the
    // mutex is released.
    std::unique_ptr<CQVFile_MimeTbl> old;
    std::lock_guard g(vars().lock);
    old = std::move(vars().mime);
}

// ---------------------------------------------------------------------------
// Working folder

void QVFile_AddHomeDirs(QStringList &list, const QString &name)
{
    // The per-user data location of this platform: $XDG_DATA_HOME, else ~/.local/share.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative value is ignored, so the candidate is not tied to the current
    // directory.
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1String("/.local/share");
    list << withSlash(base) + name + QLatin1Char('/');
}

// Determines the program folder and the working folder, tries the candidates in order and throws
// with the whole log when none can be used. The placeholder folders other than home are not set
// here but through their setters.
void QVFile_InitPaths()
{
    QVJUMP("QVFile_InitPaths");
    {
        // Built before the lock is taken, which keeps other threads from waiting for its
        // construction.
        auto tbl = std::make_unique<CQVFile_MimeTbl>();
        std::lock_guard g(vars().lock);
        vars().mime = std::move(tbl);
    }
    QString exe = QVFile_Executable();
    if (exe.isEmpty()) {
        QVFile_Startup();
        exe = QVFile_Executable();
    }
    QString exeDir, exeName;
    QVFile_SplitPath(exe, exeDir, exeName);
    {
        // Clears what an earlier run left, so that old results do not pass for new ones if the
        // search below fails.
        std::lock_guard g(vars().lock);
        vars().p.exePfad = exeDir;
        vars().p.exeName = exeName;
        vars().p.homePfad.clear();
        vars().p.appPfad.clear();
        vars().p.exePfadSchreibrecht = QStringLiteral("NoCheck");
        vars().p.workPfadPruefung = QStringLiteral("NoCheck");
    }
    // A copy, because the check writes the resolved path back into its argument.
    QString exeCheck = exeDir;
    const QString exeRecht = QVFile_OrdnerPruefen(exeCheck, true, true);

    const QString folderName = QStringLiteral("quelvix");
    QString ablauf = QStringLiteral("--GetPossibleHomeDirs--");
    QStringList candidates;
    QVFile_AddHomeDirs(candidates, folderName);
    for (int i = 0; i < candidates.size(); ++i)
        ablauf += QV_LF_SERVER + QString::number(i + 1) + QLatin1String(": ") + candidates[i];

    auto setHome = [](const QString &home) {
        std::lock_guard g(vars().lock);
        vars().p.homePfad = home;
    };

    QString taken, pruefung = QStringLiteral("NoCheck");
    // The first usable candidate wins; the log numbers them from 1.
    for (int i = 0; i < candidates.size() && taken.isEmpty(); ++i) {
        QString cand = withSlash(candidates[i]);
        // With the root as home, a folder check with creation creates every missing level.
        setHome(QStringLiteral("/"));
        ablauf += QString(QV_LF_SERVER) + QV_LF_SERVER + QLatin1String("Check (") + QString::number(i + 1) +
                  QLatin1String("):");
        // The first try runs without creation, so that the log can tell a folder that was found
        // from one that was made. Each try gets a fresh copy, since the check changes its
        // argument.
        QString c = cand;
        pruefung = QVFile_OrdnerPruefen(c, false, true);
        if (pruefung == kOK) {
            ablauf += QLatin1String(">> Directory exists and is writable >> no further checks >> use it");
            taken = cand;
            break;
        }
        // No drive has a network form on this platform: the candidate is local.
        c = cand;
        pruefung = QVFile_OrdnerPruefen(c, true, true);
        if (pruefung == kOK) {
            ablauf += QLatin1String(">> Directory created and is writable >> use it");
            taken = cand;
            break;
        }
        ablauf += QLatin1String(">> Directory will not be used") + QV_LF_SERVER + pruefung;
    }
    {
        // Also replaces the temporary "/" as home. When no candidate was usable, home becomes
        // empty before the exception below is thrown, so the root does not remain as the working
        // folder.
        std::lock_guard g(vars().lock);
        vars().p.exePfadSchreibrecht = exeRecht;
        vars().p.workPfadPruefung = pruefung;
        vars().p.workPfadAblauf = ablauf;
        vars().p.homePfad = taken;
    }
    if (taken.isEmpty())
        throw EQVFile_Exception(QLatin1String("No acceptable Workdirectory found!") + QV_LF_SERVER + ablauf);
    {
        std::lock_guard g(vars().lock);
        if (vars().p.appPfad.isEmpty())
            vars().p.appPfad = taken;
    }
    // From here on relative paths refer to the working folder.
    QDir::setCurrent(taken);
}

// ---------------------------------------------------------------------------
// Paths

void QVFile_SplitPath(const QString &path, QString &dir, QString &name)
{
    // "/a/b.txt" gives "/a/" and "b.txt", "b.txt" gives an empty dir, and "/a/" gives an empty
    // name, by which dateiPruefen recognises a path that names a folder. The dir keeps its slash,
    // so dir + name is always the input.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    dir = slash >= 0 ? path.left(slash + 1) : QString();
    name = path.mid(slash + 1);
}

bool QVFile_IsLink(const QString &text)
{
    static const char *const prefixes[] = {"http://", "https://", "mailto:", "tel:", "geo:", "market://"};
    for (const char *p : prefixes)
        if (text.startsWith(QLatin1String(p)))
            return true;
    return false;
}

// Appends and does not replace: "a.txt" with "ini" becomes "a.txt.ini", while "a.INI" stays as it
// is. Only the name is searched, so a dot in a folder such as "/x.ini/a" does not count.
void QVFile_EnsureExtension(QString &file, const QString &ext)
{
    if (file.isEmpty() || ext.isEmpty())
        return;
    const QString e = ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext;
    QString dir, name;
    QVFile_SplitPath(file, dir, name);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && name.mid(dot).compare(e, Qt::CaseInsensitive) == 0)
        return;
    file += e;
}

// Replaces placeholders and turns backslashes into slashes, but neither follows symlinks nor
// confines the path; QVFile_ResolveServerPath adds that. A relative path stays relative.
QString QVFile_ResolvePath(const QString &path)
{
    QString text = path;
    if (text.startsWith(QLatin1String("[APP]")))
        text.remove(0, 5);
    // Links leave before the steps below, which would alter a backslash or refuse an asterisk in
    // them.
    if (QVFile_IsLink(text))
        return text;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.contains(QLatin1Char('*'))) {
        struct Platzhalter {
            QLatin1String name;
            // A pointer to the member rather than the text, so the table can be static while the
            // folders change.
            QString QVFile_Pfade::*folder;
            bool withFid;
        };
        static const Platzhalter kPlatzhalter[] = {
            {QLatin1String("*Home*"), &QVFile_Pfade::homePfad, false},
            {QLatin1String("*Bin*"), &QVFile_Pfade::binPfad, false},
            {QLatin1String("*Daten*"), &QVFile_Pfade::datenPfad, false},
            {QLatin1String("*Resources*"), &QVFile_Pfade::resourcesPfad, false},
            {QLatin1String("*Debug*"), &QVFile_Pfade::debugPfad, false},
            {QLatin1String("*Temp*"), &QVFile_Pfade::tempPfad, true},
            {QLatin1String("*Error*"), &QVFile_Pfade::errorPfad, false},
            {QLatin1String("*Download*"), &QVFile_Pfade::downloadPfad, true},
        };
        {
            // Replaced in this order, each only when present: nearly every path
            // names one folder, and searching for every name would cost more.
            std::lock_guard g(vars().lock);
            const QVFile_Pfade &p = vars().p;
            // Bit k stands for entry k of the table. "*Temp*x" sets bit 5; with the folder
            // "/h/tmp/" and the fid "ab/" it becomes "/h/tmp/ab/x".
            unsigned present = 0;
            // Tries each asterisk, closing ones too, so a placeholder is found anywhere in the
            // text.
            for (qsizetype i = text.indexOf(QLatin1Char('*')); i >= 0; i = text.indexOf(QLatin1Char('*'), i + 1))
                for (size_t k = 0; k < std::size(kPlatzhalter); ++k)
                    if (QStringView(text).mid(i).startsWith(kPlatzhalter[k].name))
                        present |= 1u << k;
            for (size_t k = 0; k < std::size(kPlatzhalter); ++k) {
                const Platzhalter &ph = kPlatzhalter[k];
                if (present & (1u << k))
                    text.replace(ph.name, ph.withFid ? p.*ph.folder + p.fidPfad : p.*ph.folder);
            }
        }
        // An asterisk that is left belongs to an unknown placeholder or a wildcard; neither may
        // reach the file system as a literal name.
        if (text.contains(QLatin1Char('*')))
            throw EQVFile_Exception(QLatin1String("<Error:angabe_ungueltig#pfadkennung><Info:pfadkennung#") + text +
                                    QLatin1Char('>'));
    }
    if (text == QLatin1String("/") || text.startsWith(QLatin1String("/.")))
        throw EQVFile_Exception(QLatin1String("<Error:angabe_ungueltig#pfad_nicht_absolut><Info:pfad#") + text +
                                QLatin1Char('>'));
    return text;
}

void QVFile_RememberPicked(const QString &path, bool writable)
{
    // System calls end a path at a NUL, so the name looked up would differ from the one
    // remembered.
    if (path.isEmpty() || path.contains(QChar(0)))
        return;
    const std::optional<QString> c = canonicalOf(absolutePath(path));
    if (!c)
        return;
    std::lock_guard g(vars().lock);
    // A new entry starts as false, and permission to write is only ever added: a file picked for
    // saving stays writable when it is later picked for opening.
    bool &w = vars().picked[*c];
    w = w || writable;
}

namespace {

// Registration and release use the same canonical form that QVFile_ResolveServerPath compares, so
// different spellings of one file meet in one key.
std::optional<QString> ownKey(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    return canonicalOf(absolutePath(path));
}

} // namespace

void QVFile_EigeneDateiMerken(const QString &path)
{
    // Each call needs its counterpart in QVFile_EigeneDateiVergessen. A path without a canonical
    // form is silently not registered.
    if (const std::optional<QString> c = ownKey(path)) {
        std::lock_guard g(vars().lock);
        ++vars().eigene[*c];
    }
}

void QVFile_EigeneDateiVergessen(const QString &path)
{
    if (const std::optional<QString> c = ownKey(path)) {
        std::lock_guard g(vars().lock);
        auto it = vars().eigene.find(*c);
        // The entry goes with its last registration; releasing an unknown path changes nothing.
        if (it != vars().eigene.end() && --it.value() <= 0)
            vars().eigene.erase(it);
    }
}

bool QVFile_IstEigeneDatei(const QString &canonical)
{
    // The database's journal files belong to it.
    static const char *const anhaenge[] = {"", "-journal", "-wal", "-shm"};
    std::lock_guard g(vars().lock);
    // Expects a canonical path and compares whole texts. A registered "/h/s.db" also covers
    // "/h/s.db-wal", but not "/h/s.db.old".
    for (auto it = vars().eigene.cbegin(); it != vars().eigene.cend(); ++it)
        for (const char *a : anhaenge)
            if (canonical == it.key() + QLatin1String(a))
                return true;
    return false;
}

void QVFile_ForgetPicked()
{
    std::lock_guard g(vars().lock);
    vars().picked.clear();
}

namespace {

// The canonical forms of the working folder and of the application folders that
// lie inside it. Canonicalising them costs a dozen system calls, so they are kept
// for as long as the configured folder texts stay the same.
struct ConfinementRoots {
    std::array<QString, 8> raw; // the working folder, then the application folders
    std::vector<QString> roots; // canonical application folders below the canonical working folder
};

// Callers share the set through the pointer and can go on using it after the lock is released,
// even if another thread puts a new set in its place.
std::shared_ptr<const ConfinementRoots> g_roots; // guarded by vars().lock

// The order must match the one in sameRoots, and home has to stay first, because confinementRoots
// reads it at index 0.
std::array<QString, 8> rawRoots(const QVFile_Pfade &p)
{
    return {p.homePfad, p.datenPfad, p.binPfad, p.resourcesPfad, p.tempPfad, p.downloadPfad, p.debugPfad,
            p.errorPfad};
}

bool sameRoots(const std::array<QString, 8> &raw, const QVFile_Pfade &p)
{
    const std::array<const QString *, 8> now = {&p.homePfad, &p.datenPfad,    &p.binPfad,   &p.resourcesPfad,
                                                &p.tempPfad, &p.downloadPfad, &p.debugPfad, &p.errorPfad};
    // Two strings that share one buffer are equal without comparing characters, which is the usual
    // case while the folders stay unchanged.
    for (size_t i = 0; i < raw.size(); ++i)
        if (!raw[i].isSharedWith(*now[i]) && raw[i] != *now[i])
            return false;
    return true;
}

std::shared_ptr<const ConfinementRoots> confinementRoots()
{
    std::array<QString, 8> raw;
    {
        std::lock_guard g(vars().lock);
        if (g_roots && sameRoots(g_roots->raw, vars().p))
            return g_roots;
        // Only the texts are copied under the lock; the system calls of canonicalOf run after it
        // is released.
        raw = rawRoots(vars().p);
    }
    auto r = std::make_shared<ConfinementRoots>();
    r->raw = raw;
    // A relative folder depends on the current directory and a folder that cannot
    // be resolved may become resolvable: neither is kept.
    bool keep = true;
    std::optional<QString> home;
    if (!raw[0].isEmpty()) {
        keep = raw[0].startsWith(QLatin1Char('/'));
        home = canonicalOf(absolutePath(raw[0]));
        keep = keep && home.has_value();
    }
    // With the root as home each absolute path would lie inside it, so no folder is admitted then.
    // The same holds when home is unset or cannot be resolved.
    if (home && *home != QLatin1String("/")) {
        for (size_t i = 1; i < raw.size(); ++i) {
            const QString &root = raw[i];
            // canonicalOf needs a path free of "..", since cleaning removes such levels by text,
            // which can differ from where a symlink really leads.
            if (root.isEmpty() || root.contains(QLatin1String("..")))
                continue;
            const std::optional<QString> c = canonicalOf(absolutePath(root));
            keep = keep && root.startsWith(QLatin1Char('/')) && c.has_value();
            // With home "/h", the folder "/h/tmp" is admitted and "/srv/x" is not. A folder equal
            // to home is left out as well, because it would open the whole working folder.
            if (c && *c != *home && inside(*c, *home))
                r->roots.push_back(*c);
        }
    }
    if (keep) {
        std::lock_guard g(vars().lock);
        // The folders may have changed while the lock was free; then the result serves this call
        // but is not kept.
        if (sameRoots(raw, vars().p))
            g_roots = r;
    }
    return r;
}

// Looks at whole levels: "x/.." is found at its second level, while "a..b" passes.
bool hasDotDotComponent(const QString &path)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), start);
        const qsizetype end = slash < 0 ? path.size() : slash;
        if (end - start == 2 && path[start] == QLatin1Char('.') && path[start + 1] == QLatin1Char('.'))
            return true;
        if (slash < 0)
            return false;
        start = slash + 1;
    }
}

} // namespace

// Returns the canonical path, and callers must go on with it and not with their input, since it is
// what was checked. Each refusal throws. With schreiben set, files registered as the client's own
// and files picked only for reading are refused too.
QString QVFile_ResolveServerPath(const QString &path, bool schreiben)
{
    // System calls would stop at the NUL, so the path that is checked and the one that is used
    // could differ. The refusal shows it as "\0" to keep the text readable.
    if (path.contains(QChar(0)))
        throw EQVFile_Exception(badServerPath(QString(path).replace(QChar(0), QLatin1String("\\0"))));
    const QString resolved = QVFile_ResolvePath(path);
    // ".." is refused rather than worked out: behind a symlink it leads to the parent of the
    // link's target, not to the level written before it.
    if (resolved.isEmpty() || QVFile_IsLink(resolved) || hasDotDotComponent(resolved))
        throw EQVFile_Exception(badServerPath(path));
    const std::optional<QString> canon = canonicalOf(absolutePath(resolved));
    if (!canon)
        throw EQVFile_Exception(badServerPath(path));
    // canonicalOf drops a trailing slash; it is put back, because an empty name after it marks the
    // path as a folder.
    const QString result = resolved.endsWith(QLatin1Char('/')) ? withSlash(*canon) : *canon;

    // The client's own files in use (settings database, debug log) are never the
    // server's to change.
    if (schreiben && QVFile_IstEigeneDatei(*canon))
        throw EQVFile_Exception(badServerPath(path));

    // Follows the test for own files, as those may well lie inside an admitted folder.
    const std::shared_ptr<const ConfinementRoots> roots = confinementRoots();
    for (const QString &root : roots->roots)
        if (inside(*canon, root))
            return result;
    {
        // A pick from an open dialog is for reading only; a save-dialog pick may be written.
        std::lock_guard g(vars().lock);
        // A pick admits exactly this one path, not what lies below it.
        const auto it = vars().picked.constFind(*canon);
        if (it != vars().picked.constEnd() && (!schreiben || it.value()))
            return result;
    }
    throw EQVFile_Exception(badServerPath(path));
}

QString QVFile_ResolvePfad(const QString &path, TQVFile_Pfadart art) { return resolve(path, modeOf(art)); }

// Returns a descriptor that the caller has to close. A final symlink is refused by O_NOFOLLOW, so
// callers pass resolved paths.
int QVFile_OeffneRegulaer(const QString &path, int flags, mode_t mode)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the check below refuses it anyway.
    const int fd = ::open(native(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        throw EQVFile_Exception(QU_OSFehlerText(QStringLiteral("open")));
    // The type is read from the open descriptor and not from the path, so exchanging the entry in
    // between cannot change what was checked.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EQVFile_Exception(QStringLiteral("Keine reguläre Datei: ") + path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// read may deliver less than asked for, so it is repeated until n bytes are there. A result below
// n therefore means the end of the file, and 0 that nothing was left.
qint64 QVFile_LeseBlock(int fd, char *buf, qint64 n)
{
    qint64 voll = 0;
    while (voll < n) {
        const ssize_t r = ::read(fd, buf + voll, size_t(n - voll));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw EQVFile_Exception(QU_OSFehlerText(QStringLiteral("read")));
        if (r == 0)
            break;
        voll += r;
    }
    return voll;
}

QByteArray QVFile_LeseRegulaer(const QString &path, qint64 max_bytes)
{
    const int fd = QVFile_OeffneRegulaer(path, O_RDONLY);
    QByteArray out;
    try {
        struct stat st;
        ::fstat(fd, &st);
        // Refuses a file known to be too large before memory is reserved for it.
        if (qint64(st.st_size) > max_bytes)
            throw EQVFile_Exception(QStringLiteral("Datei ist größer als ") + QString::number(max_bytes) +
                                    QLatin1String(" Bytes: ") + path);
        out.resize(qsizetype(st.st_size));
        qint64 pos = 0;
        for (;;) {
            // A full buffer does not prove the end, so it grows and another read decides. With 100
            // bytes and a cap of 1000 the buffer goes from 100 to 1000, the next read gives 0, and
            // the result is cut to 100.
            if (pos == out.size()) {
                // A file that grows while read is read up to the cap.
                if (out.size() >= max_bytes)
                    break;
                out.resize(qsizetype(std::min<qint64>(max_bytes, out.size() + (1 << 16))));
            }
            const qint64 n = QVFile_LeseBlock(fd, out.data() + pos, out.size() - pos);
            if (n == 0)
                break;
            pos += n;
        }
        out.truncate(qsizetype(pos));
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return out;
}


// ---------------------------------------------------------------------------
// Checks

void QVFile_OrdnerAnlegen(const QString &path)
{
    // Creates just this one level, so the parent must exist; ordnerPruefen supplies the levels one
    // after another.
    const QString p = withoutSlash(path);
    bool reported = false;
    QString osText;
    // An existing folder ends the loop at once without an error. Otherwise there are up to four
    // attempts, 100 ms apart.
    for (int attempt = 1; !isFolder(p); ++attempt) {
        if (::mkdir(native(p).constData(), 0777) == 0)
            reported = true;
        else
            osText = QU_OSFehlerText(QStringLiteral("System.SysUtils.CreateDir"));
        // The folder's existence decides, not mkdir's answer: if another process created it
        // meanwhile, mkdir fails but the goal is reached.
        if (isFolder(p))
            return;
        if (attempt >= 4)
            throw EQVFile_Exception(reported ? QStringLiteral("Das Verzeichnis ist trotz erfolgreicher Anlage nicht "
                                                              "vorhanden?")
                                             : osText);
        QThread::msleep(100);
    }
}

// A file that is already missing counts as deleted. unlink removes a symlink itself and leaves its
// target alone.
void QVFile_DateiLoeschenIntern(const QString &file)
{
    bool reported = false;
    QString osText;
    for (int attempt = 1; lexists(file); ++attempt) {
        if (::unlink(native(file).constData()) == 0)
            reported = true;
        else
            osText = QU_OSFehlerText(QStringLiteral("System.SysUtils.DeleteFile"));
        // Success is judged by the entry being gone. After four attempts the exception tells
        // whether a delete was ever reported as done.
        if (!lexists(file))
            return;
        if (attempt >= 4)
            throw EQVFile_Exception(
                (reported ? QStringLiteral("Nach erfolgreichem Löschbefehl ist die Datei weiterhin vorhanden? >>")
                          : QString()) +
                QLatin1String("LastOSError:") + osText);
        QThread::msleep(100);
    }
}

// rmdir removes only empty folders, so the content has to be deleted first, as ordnerLoeschen
// does.
void QVFile_OrdnerEntfernen(const QString &folder)
{
    const QString p = withoutSlash(folder);
    for (int attempt = 1; lexists(p); ++attempt) {
        ::rmdir(native(p).constData());
        if (!lexists(p))
            return;
        if (attempt >= 4)
            throw EQVFile_Exception(QStringLiteral("Nach Löschen ist der Ordner weiterhin vorhanden?"));
        QThread::msleep(100);
    }
}

namespace {

// Leaves the resolved folder with a trailing "/" in path, so callers can append names directly; on
// a failed resolution path holds the input with slashes.
QString ordnerPruefen(QString &path, bool create, bool check_write, Mode mode)
{
    QString result = kOK, detail;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    try {
        // Creating and write testing change the folder, so a server path is then resolved under
        // the rules for writing.
        path = withSlash(resolve(p, create || check_write ? writeMode(mode) : mode));
    } catch (const std::exception &e) {
        path = withSlash(p);
        result = QStringLiteral("<Error:angabe_ungueltig#pfad>");
        detail = QVDebug_ExceptionMessage(e);
    }
    if (result == kOK && create && !isFolder(path)) {
        QString home = QVFile_HomePfad();
        // A confined server path is canonical; the working folder may be reached
        // through a symlink, so compare with its canonical form as well.
        if (!home.isEmpty() && !path.startsWith(home)) {
            const std::optional<QString> c = canonicalOf(absolutePath(home));
            if (c && path.startsWith(withSlash(*c)))
                home = withSlash(*c);
        }
        // Below home the levels are made one by one: home "/h/" and path "/h/a/b/" give "/h/a/"
        // and "/h/a/b/". A folder elsewhere is tried as a whole, and its parent must exist.
        QStringList levels;
        if (!home.isEmpty() && path.startsWith(home) && path.size() > home.size()) {
            QString level = home;
            for (const QString &part : path.mid(home.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                level += part + QLatin1Char('/');
                levels << level;
            }
        } else {
            levels << path;
        }
        for (const QString &level : levels) {
            if (isFolder(level))
                continue;
            try {
                QVFile_OrdnerAnlegen(level);
            } catch (const std::exception &e) {
                // Only the detail is noted here; the folder test after the loop then finds the
                // folder missing and sets the error.
                detail = QStringLiteral("<Error:no_success#create>");
                if (level != path)
                    detail += wert(QStringLiteral("pfad"), level);
                detail += tcode(QVDebug_ExceptionMessage(e));
                break;
            }
        }
    }
    if (result == kOK && !isFolder(path))
        result = QStringLiteral("<Error:nicht_vorhanden#pfad>");
    if (result == kOK && check_write) {
        // The mode is Raw because path is already resolved. dateiPruefen creates this file and, as
        // it did not exist before, deletes it again.
        QString probe = path + QLatin1String("qv_permission_write_test");
        const QString r = dateiPruefen(probe, false, true, Mode::Raw);
        if (r != kOK) {
            detail = r;
            result = QStringLiteral("<Error:no_permission#pfad>");
        }
    }
    if (result != kOK)
        result += wert(QStringLiteral("pfad"), path) + QV_LF_SERVER + detail;
    return result;
}

// Puts the resolved path into file; when resolution throws, file keeps the input. The resolved
// flag tells the caller which of the two it holds.
QString dateiPruefen(QString &file, bool must_exist, bool check_write, Mode mode, bool *resolved)
{
    QString result = kOK, detail;
    if (resolved)
        *resolved = false;
    try {
        file = resolve(file, check_write ? writeMode(mode) : mode);
        if (resolved)
            *resolved = true;
    } catch (const std::exception &e) {
        result = QStringLiteral("<Error:angabe_ungueltig#datei>");
        detail = QVDebug_ExceptionMessage(e);
    }
    QString dir, name;
    QVFile_SplitPath(file, dir, name);
    // An empty name means the path ends with "/" and names a folder.
    if (result == kOK && (name.isEmpty() || isSpecial(file)))
        result = QStringLiteral("<Error:angabe_ungueltig#datei>");
    bool existed = true;
    if (result == kOK && !isExistingFile(file)) {
        // Remembered so that the write test below removes only a file it created itself.
        existed = false;
        if (must_exist)
            result = QStringLiteral("<Error:nicht_vorhanden#datei>");
        QString folder = dir.isEmpty() ? QStringLiteral("./") : dir;
        // A bad folder is only noted: a file that may be missing still gives "OK" without a write
        // test. With one, the noted detail means no permission, and no attempt is made.
        const QString r = ordnerPruefen(folder, false, false, Mode::Raw);
        if (r != kOK)
            detail = r;
    }
    if (result == kOK && check_write) {
        if (!detail.isEmpty()) {
            result = QStringLiteral("<Error:no_permission#datei>");
        } else {
            QString lastError;
            bool ok = false;
            // Up to four attempts, 500 ms apart, since another program may hold the file only
            // briefly; an ending application stops them early.
            for (int attempt = 1; attempt <= 4; ++attempt) {
                QFile f(file);
                // Opening for reading and writing creates a missing file but does not truncate an
                // existing one, so the test keeps its content.
                if (f.open(QIODevice::ReadWrite)) {
                    f.close();
                    ok = true;
                    if (!existed) {
                        try {
                            QVFile_DateiLoeschenIntern(file);
                        } catch (const std::exception &e) {
                            // A test file that cannot be removed makes the attempt a failure.
                            ok = false;
                            lastError = QVDebug_ExceptionMessage(e);
                        }
                    }
                    if (ok)
                        break;
                } else {
                    lastError = f.errorString();
                }
                if (attempt == 4 || !pause(500))
                    break;
            }
            if (!ok) {
                result = QStringLiteral("<Error:no_permission#datei>");
                detail = tcode(lastError);
            }
        }
    }
    if (result != kOK)
        result += wert(QStringLiteral("datei"), file) + QV_LF_SERVER + detail;
    return result;
}

// Checks that a target can be written, creates its missing folder, and deletes an old file on
// request. Operations that replace by renaming pass false, so that the old file survives a
// failure.
QString zielPruefen(QString &target, bool delete_existing, Mode mode)
{
    bool resolved = false;
    QString r = dateiPruefen(target, false, true, mode, &resolved);
    QString dir, name;
    QVFile_SplitPath(target, dir, name);
    // Only a resolved path may lead to new folders; otherwise an unchecked input would be created
    // on disk.
    if (r != kOK && resolved && !name.isEmpty() && !dir.isEmpty() && !isFolder(dir)) {
        QString folder = dir;
        // The answer is not needed, because the repeated file check reports a folder that is still
        // missing or not writable.
        ordnerPruefen(folder, true, true, Mode::Raw);
        r = dateiPruefen(target, false, true, Mode::Raw);
    }
    if (r == kOK && delete_existing && isExistingFile(target)) {
        try {
            QVFile_DateiLoeschenIntern(target);
        } catch (const std::exception &e) {
            r = QLatin1String("<Error:no_success#delete>") + wert(QStringLiteral("datei"), target) +
                tcode(QVDebug_ExceptionMessage(e));
        }
    }
    return r;
}

// Device and inode identify a file, so symlinks and hard links to it are recognised. If either
// file cannot be read, as with a target not yet there, they count as different.
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(native(a).constData(), &sa) != 0 || ::stat(native(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// write may take only part of the data, so pointer and rest move on until nothing is left. An
// interrupted call is repeated.
void writeAll(int fd, const char *data, qint64 n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, size_t(n));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw EQVFile_Exception(QU_OSFehlerText(QStringLiteral("write")));
        }
        data += w;
        n -= w;
    }
}

// Writes next to the target and renames the result over it, so that the old file
// stays whole until the new one is complete. The temporary name is short: a
// target name near the name limit leaves no room for a suffix.
void writeReplacing(const QString &target, const std::function<void(int fd)> &fill)
{
    QString dir, name;
    QVFile_SplitPath(target, dir, name);
    struct stat alt;
    const bool hatAlt = ::stat(native(target).constData(), &alt) == 0 && S_ISREG(alt.st_mode);
    int fd = -1;
    QString tmp;
    // O_EXCL guarantees that the file is new and belongs to this call. A name already in use leads
    // to another random one; other errors end the search at once. It lies beside the target,
    // because rename works only within one file system.
    for (int i = 0; i < 100 && fd < 0; ++i) {
        tmp = dir + QLatin1String(".qv") + QString::number(QRandomGenerator::global()->generate(), 16) +
              QLatin1String(".tmp");
        fd = ::open(native(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            throw EQVFile_Exception(QU_OSFehlerText(QStringLiteral("open")));
    }
    if (fd < 0)
        throw EQVFile_Exception(QU_OSFehlerText(QStringLiteral("open")));
    try {
        // The replacement is a new file, so the old file's permissions have to be carried over.
        // This comes before fill, which may set others.
        if (hatAlt)
            ::fchmod(fd, alt.st_mode & 07777);
        // fill must not close the descriptor; that happens here.
        fill(fd);
        // close can report a late write error, so it has to succeed before the old file is
        // replaced.
        const int rc = ::close(fd);
        // Reset before the throw, so that the handler does not close the descriptor a second time.
        fd = -1;
        if (rc != 0)
            throw EQVFile_Exception(QU_OSFehlerText(QStringLiteral("close")));
        if (::rename(native(tmp).constData(), native(target).constData()) != 0)
            throw EQVFile_Exception(QU_OSFehlerText(QStringLiteral("rename")));
    } catch (...) {
        // On a failure before the rename the temporary file goes and the target keeps its old
        // content.
        if (fd >= 0)
            ::close(fd);
        ::unlink(native(tmp).constData());
        throw;
    }
}

void copyOnce(const QString &source, const QString &target)
{
    // The source is opened first, so an unreadable one fails before anything is created beside the
    // target.
    const int in = QVFile_OeffneRegulaer(source, O_RDONLY);
    struct stat st;
    ::fstat(in, &st);
    try {
        // The source's permissions are set after the data and therefore win over those of a
        // replaced target.
        writeReplacing(target, [&](int out) {
            std::vector<char> buf(1 << 16);
            for (;;) {
                const qint64 n = QVFile_LeseBlock(in, buf.data(), qint64(buf.size()));
                if (n == 0)
                    break;
                writeAll(out, buf.data(), n);
            }
            ::fchmod(out, st.st_mode & 07777);
        });
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

void moveOnce(const QString &source, const QString &target)
{
    if (::rename(native(source).constData(), native(target).constData()) == 0)
        return;
    // A rename across file systems fails with EXDEV; only then is the file copied. The source is
    // deleted after the copy has taken the target's place, so a failed copy loses nothing.
    if (errno != EXDEV)
        throw EQVFile_Exception(QU_OSFehlerText(QStringLiteral("rename")));
    copyOnce(source, target);
    QVFile_DateiLoeschenIntern(source);
}

// Shared by copying and moving: check the source, check the target, rule out that both are one
// file, then try until it works or the time is used up. The first failing step sets result, and
// the later ones are skipped.
QString copyOrMove(const QString &source, const QString &target, int timeout_ms, Mode mode, bool move)
{
    QVJUMP("QVFile_DateiKopieren");
    QString result = kOK, detail;
    // Working copies, because the checks replace them with the resolved paths.
    QString src = source, dst = target;
    if (source == target) {
        result = QStringLiteral("<Error:samevalue>");
    } else {
        // A moved source is deleted: it must be the server's to change.
        const QString s = dateiPruefen(src, true, false, move ? writeMode(mode) : mode);
        if (s != kOK) {
            // Rewords the file check's answer for the source: its path field is dropped, since
            // both paths are added at the end, and "<Error:nicht_vorhanden#datei>" becomes
            // "<Error:nicht_vorhanden#sourcefile>".
            QString t = s;
            t.remove(wert(QStringLiteral("datei"), src));
            t.replace(QLatin1String("#datei>"), QLatin1String("#sourcefile>"));
            result = QLatin1String("<Error:angabe_ungueltig#sourcefile>") + t;
        }
    }
    if (result == kOK) {
        // The target is replaced by a rename, never deleted first.
        const QString t0 = zielPruefen(dst, false, mode);
        if (t0 != kOK) {
            QString t = t0;
            t.remove(wert(QStringLiteral("datei"), dst));
            t.replace(QLatin1String("#datei>"), QLatin1String("#targetfile>"));
            result = QLatin1String("<Error:angabe_ungueltig#targetfile>") + t;
        }
    }
    // Copying, like moving, refuses a target that is the source under another
    // spelling (a link, "./", a second name): the copy would truncate its own source.
    if (result == kOK && (src == dst || sameFile(src, dst)))
        result = QStringLiteral("<Error:angabe_ungueltig#samevalue>");
    if (result == kOK) {
        // Counts the pauses only, not the time spent copying. With timeout_ms 100 there are
        // attempts at 0, 100 and 200, then 200 > 100 ends the loop; with 0 there is one attempt.
        int waited = 0;
        for (;;) {
            try {
                if (move)
                    moveOnce(src, dst);
                else
                    copyOnce(src, dst);
                // Removes the error of an earlier attempt; an empty detail means success after the
                // loop.
                detail.clear();
                break;
            } catch (const std::exception &e) {
                detail = tcode(QVDebug_ExceptionMessage(e));
            }
            if (timeout_ms == 0 || waited > timeout_ms || !pause(100))
                break;
            waited += 100;
        }
        if (!detail.isEmpty())
            result = move ? QStringLiteral("<Error:no_success#move>") : QStringLiteral("<Error:no_success#copy>");
    }
    if (result != kOK)
        result += QV_LF_SERVER + wert(QStringLiteral("sourcefile"), src) + wert(QStringLiteral("targetfile"), dst) +
                  QV_LF_SERVER + detail;
    return result;
}

// A status_time of 0 shows nothing and -1 shows each text. Otherwise it holds the time of the last
// text shown, and a new one needs more than 3 seconds: from 10, a call at 12 is dropped, and one
// at 13.5 is shown and stored.
void showStatus(const QString &text, double &status_time)
{
    if (status_time == 0)
        return;
    if (status_time != -1) {
        const double now = QU_Zeitmessung(3);
        if (now - status_time <= 3)
            return;
        status_time = now;
    }
    QVMain_SetStatusZusatz(text);
}

// A file name as it may stand in a listing line: without the framing characters
// and the listing's own field and line ends.
QString listingName(const QString &name)
{
    QString n = QU_OhneRahmenzeichen(name);
    n.remove(QV_LF_SERVER);
    n.remove(QV_LIST_LB);
    return n;
}

// Every folder scanned, sub-folders included, names itself in the status line.
void scanFolder(QStringList &list, const QString &folder, bool recursive, bool with_infos,
                double &status_time)
{
    const QString status = QLatin1String("- Ordner wird gescannt -") + QV_LF_SERVER +
                           QLatin1String("(!!Es werden weder Dateninhalte ausgelesen noch hochgeladen!!)") +
                           QV_LF_SERVER + folder;
    showStatus(status, status_time);
    // Read once and walked twice: files are listed first, then each sub-folder followed by its
    // content.
    const std::vector<Entry> entries = listFolder(folder);
    for (const Entry &e : entries) {
        if (isSubFolder(e))
            continue;
        const QString name = listingName(e.name);
        QString size, date;
        if (with_infos) {
            showStatus(status + QV_LF_SERVER + QV_LF_SERVER + QLatin1String("Datei-Infos holen:") + QV_LF_SERVER +
                           name,
                       status_time);
            // An entry whose lstat failed is still listed, with size and date left empty.
            if (e.st.st_mode != 0) {
                size = QU_GroesseText(qint64(e.st.st_size), true);
                date = QU_Zeitstempel(true, true, true, mtimeOf(e.st));
            }
        }
        // Four fields, each closed by the separator: name, "F" or "D", size and date. Empty fields
        // keep their separator, so positions stay fixed.
        list << name + QV_LF_SERVER + QLatin1Char('F') + QV_LF_SERVER + size + QV_LF_SERVER + date + QV_LF_SERVER;
    }
    if (!recursive)
        return;
    for (const Entry &e : entries) {
        if (!isSubFolder(e))
            continue;
        // The cleaned name serves the listing only; the descent below uses the real name, which
        // may differ.
        const QString rel = listingName(e.name) + QLatin1Char('/');
        const QString date = with_infos ? QU_Zeitstempel(true, true, true, mtimeOf(e.st)) : QString();
        list << rel + QV_LF_SERVER + QLatin1Char('D') + QV_LF_SERVER + QV_LF_SERVER + date + QV_LF_SERVER;
        // Lines of a sub-folder are relative to it and get its name in front at each level, so
        // "c.txt" becomes "b/c.txt" and one level up "a/b/c.txt".
        QStringList sub;
        scanFolder(sub, folder + e.name + QLatin1Char('/'), recursive, with_infos, status_time);
        for (const QString &line : sub)
            list << rel + line;
    }
}

// Deletes the files first, then the sub-folders, then perhaps the folder itself. Failures are
// collected and do not stop the run, so the answer lists all entries that were not deleted.
QString ordnerLoeschen(const QString &folder, bool remove_folder, bool recursive, int min_age_days, Mode mode)
{
    QString path = folder;
    const QString r = ordnerPruefen(path, false, true, mode);
    if (r != kOK)
        return r;
    QString errors;
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<Entry> entries = listFolder(path);
    for (const Entry &e : entries) {
        if (isSubFolder(e) || e.st.st_mode == 0)
            continue;
        // The age must exceed the limit: with 2 days, a file exactly 172800 seconds old stays. 0
        // switches the age test off.
        if (min_age_days != 0 && mtimeOf(e.st).secsTo(now) <= qint64(min_age_days) * 86400)
            continue;
        const QString file = path + e.name;
        // Only a regular file is protected; a symlink leading to an own file may go, since
        // deleting it leaves the file itself alone.
        if (const std::optional<QString> c = canonicalOf(file); S_ISREG(e.st.st_mode) && c &&
                                                               QVFile_IstEigeneDatei(*c)) {
            // The settings database and the debug log in use stay, whoever clears the folder.
            errors += QV_LF_SERVER + QLatin1String("<Error:no_permission#datei>") +
                      wert(QStringLiteral("datei"), file) + QV_LF_SERVER;
            continue;
        }
        try {
            QVFile_DateiLoeschenIntern(file);
        } catch (const std::exception &ex) {
            errors += QV_LF_SERVER + QLatin1String("<Error:no_success#delete>") + wert(QStringLiteral("datei"), file) +
                      tcode(QVDebug_ExceptionMessage(ex)) + QV_LF_SERVER;
        }
    }
    if (recursive) {
        for (const Entry &e : entries) {
            if (!isSubFolder(e))
                continue;
            // Sub-folders are always to be removed, also when the top folder stays. Raw takes
            // their names literally, so an asterisk in a name is not read as a placeholder.
            const QString sub = ordnerLoeschen(path + e.name + QLatin1Char('/'), true, recursive, min_age_days,
                                               Mode::Raw);
            if (sub != kOK)
                errors += QLatin1String("-------------") + QV_LF_SERVER + sub + QV_LF_SERVER;
        }
    }
    // After an error the folder cannot be empty, so removing it is not tried.
    if (errors.isEmpty() && remove_folder) {
        try {
            QVFile_OrdnerEntfernen(path);
        } catch (const std::exception &ex) {
            errors = tcode(QVDebug_ExceptionMessage(ex));
        }
    }
    if (!errors.isEmpty())
        return QLatin1String("<Error:no_success#delete>") + wert(QStringLiteral("pfad"), path) + errors;
    return kOK;
}

} // namespace

QString QVFile_OrdnerPruefen(QString &path, bool create, bool check_write, TQVFile_Pfadart art)
{
    QVJUMP("QVFile_OrdnerPruefen");
    return ordnerPruefen(path, create, check_write, modeOf(art));
}

QString QVFile_DateiPruefen(QString &file, bool must_exist, bool check_write, TQVFile_Pfadart art)
{
    QVJUMP("QVFile_DateiPruefen");
    return dateiPruefen(file, must_exist, check_write, modeOf(art));
}

QString QVFile_ZielPruefen(QString &target, bool delete_existing, TQVFile_Pfadart art)
{
    QVJUMP("QVFile_ZielPruefen");
    return zielPruefen(target, delete_existing, modeOf(art));
}

// Retries the deletion within timeout_ms, counting pauses as copyOrMove does. Each round already
// contains the four attempts of QVFile_DateiLoeschenIntern.
QString QVFile_DateiLoeschen(const QString &file, bool missing_is_error, int timeout_ms, TQVFile_Pfadart art)
{
    QVJUMP("QVFile_DateiLoeschen");
    QString f = file;
    const Mode mode = writeMode(modeOf(art));
    const QString r = dateiPruefen(f, true, false, mode);
    if (r != kOK) {
        if (missing_is_error)
            return r;
        // Where a missing file is no error, the check runs again without demanding it, on a fresh
        // copy of the input. A missing file then gives "OK", while an invalid path is still
        // reported.
        QString f2 = file;
        return dateiPruefen(f2, false, false, mode);
    }
    QString result;
    int waited = 0;
    for (;;) {
        try {
            QVFile_DateiLoeschenIntern(f);
            return kOK;
        } catch (const std::exception &e) {
            result = QLatin1String("<Error:no_success#delete>") + wert(QStringLiteral("datei"), f) +
                     tcode(QVDebug_ExceptionMessage(e));
        }
        if (timeout_ms == 0 || waited > timeout_ms || !pause(100))
            return result;
        waited += 100;
    }
}

QString QVFile_DateiKopieren(const QString &source, const QString &target, int timeout_ms, TQVFile_Pfadart art)
{
    return copyOrMove(source, target, timeout_ms, modeOf(art), false);
}

QString QVFile_DateiVerschieben(const QString &source, const QString &target, int timeout_ms, TQVFile_Pfadart art)
{
    return copyOrMove(source, target, timeout_ms, modeOf(art), true);
}

// Answers either the hash as hex text or an "<Error:...>" text, so the caller has to tell them
// apart.
QString QVFile_DateiHash(const QString &file, TQVFile_Pfadart art)
{
    QVJUMP("QVFile_DateiHash");
    QString f = file;
    const QString r = dateiPruefen(f, true, false, modeOf(art));
    if (r != kOK)
        return r;
    try {
        return QU_BytesToHex(QVHash_Datei(QStringLiteral("SHA256"), f));
    } catch (const std::exception &e) {
        return QLatin1String("<Error:no_permission#datei>") + wert(QStringLiteral("datei"), f) + QV_LF_SERVER +
               tcode(QVDebug_ExceptionMessage(e));
    }
}

QString QVFile_DateiInVerwendung(const QString &file, TQVFile_Pfadart art)
{
    QVJUMP("QVFile_DateiInVerwendung");
    QString f = file;
    const QString r = dateiPruefen(f, true, false, modeOf(art));
    if (r != kOK)
        return r;
    // "N" when the file can be opened for writing, else "J", whatever the reason, including
    // missing write permission. f is already resolved, hence Raw; a file that stays blocked costs
    // three pauses of 500 ms.
    return dateiPruefen(f, true, true, Mode::Raw) == kOK ? QStringLiteral("N") : QStringLiteral("J");
}

QString QVFile_DateiSchliessen(const QString &file, TQVFile_Pfadart art)
{
    QString f = file;
    return dateiPruefen(f, true, false, modeOf(art));
}

// Each failure gives -1, so an empty file with size 0 can be told from a missing one.
qint64 QVFile_DateiGroesse(const QString &file, TQVFile_Pfadart art)
{
    QString f = file;
    if (dateiPruefen(f, true, false, modeOf(art)) != kOK)
        return -1;
    struct stat st;
    if (::stat(native(f).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

QString QVFile_OrdnerInhalt(QStringList &list, const QString &folder, bool recursive, bool with_infos,
                            double &status_time, TQVFile_Pfadart art)
{
    QVJUMP("QVFile_OrdnerInhalt");
    QString path = folder;
    const QString r = ordnerPruefen(path, false, false, modeOf(art));
    if (r != kOK)
        return r;
    // Lines are appended; what the caller already has in list stays. status_time is passed through
    // and updated by showStatus.
    scanFolder(list, path, recursive, with_infos, status_time);
    return r;
}

QString QVFile_OrdnerLoeschen(const QString &folder, bool remove_folder, bool recursive, int min_age_days,
                              TQVFile_Pfadart art)
{
    QVJUMP("QVFile_OrdnerLoeschen");
    return ordnerLoeschen(folder, remove_folder, recursive, min_age_days, modeOf(art));
}

// The target check also creates a missing folder and replaces t with the resolved path, which is
// used from then on.
QString Datei_Speichern(const QString &target, const QString &content, bool base64, TQVFile_Pfadart art)
{
    QVJUMP("CFileCtrl.Datei_Speichern");
    QString t = target;
    QString result = kOK, detail;
    // An existing target is replaced only once the new content is complete.
    const QString r = zielPruefen(t, false, modeOf(art));
    if (r != kOK) {
        result = QStringLiteral("<Error:angabe_ungueltig#targetfile>");
        detail = r;
    } else {
        try {
            // A damaged transfer must not be saved as if it were the file.
            const QByteArray bytes = base64 ? QVBase64_DecodeStrict(content) : QU_StrToBytes(content);
            // Decoding is finished at this point; had it thrown, no temporary file would exist and
            // the old target would be untouched.
            writeReplacing(t, [&](int fd) { writeAll(fd, bytes.constData(), bytes.size()); });
        } catch (const std::exception &e) {
            QVLogException(QString(), QStringLiteral("CFileCtrl.Datei_Speichern"), e, false);
            result = QStringLiteral("<Error:no_success#save>");
            detail = tcode(QVDebug_ExceptionMessage(e));
        }
    }
    if (result != kOK)
        result += wert(QStringLiteral("targetfile"), t) + QV_LF_SERVER + detail;
    return result;
}

// "5" gives 5000 and "900" is limited to 300000. Text that is no number gives 3000, and a negative
// one gives 0, which means a single attempt.
int QVFile_KopierBudgetMs(const QString &seconds)
{
    bool ok = false;
    int n = seconds.trimmed().toInt(&ok);
    if (!ok)
        n = 3;
    // The budget bounds the retries of a failing copy; beyond a few minutes it
    // would only hold the call.
    return std::clamp(n, 0, kMaxKopierSekunden) * 1000;
}

// Returns a reference into params, valid only as long as that list. A missing parameter throws, so
// the dispatcher does not read past the end.
const QString &QVFile_Param(const QStringList &params, int index)
{
    if (index < 0 || index >= params.size())
        throw EQV_Exception(QLatin1String("Parameter ") + QString::number(index) +
                            QLatin1String(" fehlt (Anzahl Parameter: ") + QString::number(params.size()) +
                            QLatin1Char(')'));
    return params.at(index);
}

QString QVFILE_Dispatch(const QString &name, const QStringList &params)
{
    QVJUMP("QVFILE_Dispatch");
    // Each call from here carries this kind, so the paths in params go through the confinement of
    // QVFile_ResolveServerPath.
    constexpr auto server = TQVFile_Pfadart::Server;
    if (name == QLatin1String("QVFILE_DATEI_PRUEFEN")) {
        QString file = QVFile_Param(params, 0);
        QString opt = QVFile_Param(params, 1);
        // The option permits a missing file, so it is passed on inverted as must_exist.
        const bool nvOk = QU_HatOption(opt, QStringLiteral("NV_OK"));
        const bool write = QU_HatOption(opt, QStringLiteral("PRUEFE_WRITE_PERM"));
        return QVFile_DateiPruefen(file, !nvOk, write, server);
    }
    if (name == QLatin1String("QVFILE_DATEI_HASH"))
        return QVFile_DateiHash(QVFile_Param(params, 0), server);
    if (name == QLatin1String("QVFILE_DATEI_PRUEFEINVERWENDUNG"))
        return QVFile_DateiInVerwendung(QVFile_Param(params, 0), server);
    if (name == QLatin1String("QVFILE_DATEI_KOPIEREN")) {
        const QString &source = QVFile_Param(params, 0);
        const QString &target = QVFile_Param(params, 1);
        return QVFile_DateiKopieren(source, target, QVFile_KopierBudgetMs(QVFile_Param(params, 2)), server);
    }
    if (name == QLatin1String("QVFILE_DATEI_SCHLIESSEN"))
        return QVFile_DateiSchliessen(QVFile_Param(params, 0), server);
    if (name == QLatin1String("QVFILE_DATEI_LOESCHEN")) {
        const QString &file = QVFile_Param(params, 0);
        QString opt = QVFile_Param(params, 1);
        return QVFile_DateiLoeschen(file, !QU_HatOption(opt, QStringLiteral("NV_OK")), 3000, server);
    }
    // An unknown name is answered with text and not with an exception; missing parameters do
    // throw.
    return QLatin1String("Funktion '") + name + QLatin1String("' nicht definiert!");
}

// Takes the path as it is, without placeholders or confinement, so it is for callers that know
// their target.
void QVFile_SchreibeErsetzend(const QString &target, const QByteArray &bytes)
{
    // lstat also sees a symlink, which is refused like a folder or a device. A missing target is
    // fine and is created.
    struct stat st;
    if (::lstat(native(target).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EQVFile_Exception(QStringLiteral("Keine reguläre Datei: ") + target);
    writeReplacing(target, [&](int fd) { writeAll(fd, bytes.constData(), bytes.size()); });
}
