#include "UQV.Sprache.h"

#include "QVException.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QFileInfo>

#include <atomic>
#include <optional>
#include <mutex>
#include <shared_mutex>

namespace {

constexpr int kIdWidth = 15;
const QString kStand = QStringLiteral("*STAND");

// The name/value list of one language: lines in file order, names compared
// without regard to case, the first line of a name wins.
struct Table {
    QStringList lines;
    QHash<QString, int> index;

    static QString nameOf(const QString &line)
    {
        const int eq = line.indexOf(QLatin1Char('='));
        return eq < 0 ? line : line.left(eq);
    }
    void add(const QString &line)
    {
        const QString name = nameOf(line).toUpper();
        if (!index.contains(name))
            index.insert(name, lines.size());
        lines.append(line);
    }
    void rebuild()
    {
        index.clear();
        for (int i = lines.size() - 1; i >= 0; --i)
            index.insert(nameOf(lines[i]).toUpper(), i);
    }
    QString value(const QString &name) const
    {
        const auto it = index.constFind(name.toUpper());
        if (it == index.constEnd())
            return {};
        const QString &line = lines[*it];
        return line.mid(line.indexOf(QLatin1Char('=')) + 1);
    }
    void setValue(const QString &name, const QString &value, bool insertFirst)
    {
        const auto it = index.constFind(name.toUpper());
        if (it != index.constEnd()) {
            lines[*it] = name + QLatin1Char('=') + value;
            return;
        }
        if (insertFirst) {
            lines.prepend(name + QLatin1Char('=') + value);
            rebuild();
        } else {
            add(name + QLatin1Char('=') + value);
        }
    }
};

// Lookups take the shared lock, additions and reloads the exclusive one, so a
// lookup never sees a half-replaced table. Saving runs outside that lock under
// its own, so files are written one at a time and the last writer has the
// newest table.
std::shared_mutex g_lock;
Table g_table;
bool g_loaded = false;
QString g_aktuell;
QString g_device;
bool g_failed = false;
std::atomic<bool> g_noBuiltin{false};
std::mutex g_saveLock;

bool isIdentifier(const QString &id)
{
    if (id.isEmpty() || id.size() > kIdWidth || id.toUpper() != id)
        return false;
    for (QChar c : id)
        if (c.isLetter())
            return true;
    return false;
}

// A language code names a file, so it is one plain code and never a path.
bool isPlainCode(const QString &code)
{
    if (code.isEmpty())
        return false;
    for (QChar c : code) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QString languageFileName(const QString &code)
{
    return QLatin1String("qvsprache_") + code + QLatin1String(".lang");
}

bool parseTable(const QByteArray &raw, Table &out)
{
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    out.lines = lines;
    out.rebuild();
    return true;
}

// A language or style file larger than this is not one.
constexpr qint64 kMaxSprachdatei = 16 * 1024 * 1024;

bool readTable(const QString &path, Table &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray raw = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    return parseTable(raw, out);
}

// The file of a language in the Resources folder: confined, a regular file, never
// followed through a link; empty when there is none that may be read.
std::optional<QByteArray> readLanguageFile(const QString &code)
{
    try {
        const QString path = QVFile_ResolveServerPath(QLatin1String("*Resources*") + languageFileName(code));
        if (!QFileInfo::exists(path))
            return std::nullopt;
        return QVFile_LeseRegulaer(path, kMaxSprachdatei);
    } catch (const std::exception &e) {
        QVDebug_Log(QStringLiteral("EXCEPTION"), QStringLiteral("QVSprache_DateiLaden"), QVDebug_ExceptionMessage(e));
        return std::nullopt;
    }
}

void install(Table &&table, const QString &code)
{
    std::unique_lock g(g_lock);
    g_table = std::move(table);
    g_loaded = true;
    g_aktuell = code;
}

// The table of one language: the file in the Resources folder unless it is not
// released, else the built-in table.
bool loadCode(const QString &code)
{
    QVJUMP("QVSprache_DateiLaden");
    if (!isPlainCode(code))
        return false;
    const std::optional<QByteArray> datei =
        QVFile_ResourcesPfad().isEmpty() ? std::nullopt : readLanguageFile(code);
    if (datei) {
        Table t;
        if (parseTable(*datei, t)) {
            const QString stand = t.value(kStand);
            if (!stand.contains(QLatin1String("*UNKNOWN_ID*")) && !stand.contains(QLatin1String("*NEW_ID*"))) {
                install(std::move(t), code);
                return true;
            }
            QVDebug_Log(QStringLiteral("EXCEPTION"), QStringLiteral("QVSprache_DateiLaden"),
                        QStringLiteral("Sprachdatei wurde noch nicht freigegeben!"));
        }
    }
    if (g_noBuiltin)
        return false;
    Table t;
    if (!readTable(QLatin1String(":/sprache/qvsprache_") + code.toLower(), t))
        return false;
    install(std::move(t), code);
    return true;
}

void saveTable()
{
    std::lock_guard saving(g_saveLock);
    // The bytes are built under the lock: a copy of the shared list taken out of
    // it would share its data with a writer that appends in place.
    QByteArray bytes("\xEF\xBB\xBF");
    QString code;
    {
        std::shared_lock g(g_lock);
        for (const QString &l : std::as_const(g_table.lines))
            bytes += l.toUtf8() + "\r\n";
        code = g_aktuell;
    }
    const QString folder = QVFile_ResourcesPfad();
    if (folder.isEmpty() || !isPlainCode(code))
        return;
    // Saved through the same confinement as it is read: never through a link.
    QVFile_SchreibeErsetzend(
        QVFile_ResolveServerPath(QLatin1String("*Resources*") + languageFileName(code), true), bytes);
}

QString missingText(const QString &code, const QString &id, bool closingStar)
{
    return QLatin1Char('[') + code + QLatin1Char('*') + id +
           QLatin1String("*%1*%2*%3*%4*%5*%6*%7*%8*%9") + (closingStar ? QLatin1String("*]") : QLatin1String("]"));
}

} // namespace

QString QVSprache_Standard() { return QStringLiteral("de"); }

QString QVSprache_Aktuell()
{
    std::shared_lock g(g_lock);
    return g_aktuell;
}

QString QVSprache_Device()
{
    std::shared_lock g(g_lock);
    return g_device;
}

void QVSprache_SetDevice(const QString &code)
{
    std::unique_lock g(g_lock);
    g_device = code;
}

QString QVSprache_GeraeteSprache()
{
    const QLocale loc = QLocale::system();
    if (loc.language() == QLocale::C || loc.language() == QLocale::AnyLanguage)
        return QStringLiteral("--");
    return loc.name().section(QLatin1Char('_'), 0, 0);
}

bool QVSprache_DateiLaden() { return loadCode(QVSprache_Aktuell()); }

void QVSprache_Laden(const QString &code)
{
    QVJUMP("QVSprache_Laden");
    QString device;
    {
        std::shared_lock g(g_lock);
        if (g_failed)
            return;
        device = g_device;
    }
    QString c = code;
    if (c.isEmpty() || c == QLatin1String("--") || c == QLatin1String("  "))
        c = QVSprache_Standard();
    if (loadCode(c))
        return;
    if (c != device && device != QLatin1String("--")) {
        c = device;
        if (loadCode(c))
            return;
    }
    if (c != QVSprache_Standard()) {
        c = QVSprache_Standard();
        if (loadCode(c))
            return;
    }
    {
        std::unique_lock g(g_lock);
        g_aktuell = c;
        g_failed = true;
    }
    throw EQV_Exception(QStringLiteral("Fallback beim Laden der Sprachdateien ist fehlgeschlagen!"));
}

QString QVSprache_IDText(const QString &id, bool is_argument)
{
    if (!isIdentifier(id))
        return id;
    const QString key = id.leftJustified(kIdWidth, QLatin1Char(' '));
    QString text;
    QString code;
    bool loaded = false;
    {
        std::shared_lock g(g_lock);
        loaded = g_loaded;
        code = g_aktuell;
        if (loaded)
            text = g_table.value(key);
    }
    if (loaded && text.isEmpty() && !is_argument) {
        bool save = false;
        {
            std::unique_lock g(g_lock);
            code = g_aktuell;
            text = g_table.value(key);
            if (text.isEmpty()) {
                QString stand = g_table.value(kStand);
                if (!stand.startsWith(code.toUpper()))
                    stand = QStringLiteral("*NEW_ID*");
                text = missingText(code, id, true);
                g_table.add(key + QLatin1Char('=') + text);
                if (!QVFile_ResourcesPfad().isEmpty()) {
                    if (!stand.contains(QLatin1String("*NEED_UPDATE*"))) {
                        stand += QLatin1String("*NEED_UPDATE*");
                        g_table.setValue(kStand, stand, true);
                    }
                    save = true;
                }
            }
        }
        // The file is a translator's aid: when it cannot be written the user
        // still gets the text, and the failure goes to the log.
        if (save) {
            try {
                saveTable();
            } catch (const std::exception &e) {
                QVLogException(QStringLiteral("EXCEPTION"), QStringLiteral("QVSprache_IDText"), e, false);
            }
        }
    }
    if (!text.isEmpty()) {
        text.replace(QV_LF_SERVER, QLatin1Char('\n'));
        text.replace(QLatin1Char('|'), QLatin1Char('\n'));
        return text;
    }
    return is_argument ? id : missingText(code, id, false);
}

QString QVSprache_Text(const QString &id, const QStringList &params)
{
    const QString tmpl = QVSprache_IDText(id, false);
    QString args[9];
    for (int n = 0; n < 9; ++n)
        args[n] = QVSprache_IDText(n < params.size() ? params[n] : QString(), true);
    // One pass over the template: an argument that itself holds "%2" stays as it is.
    QString result;
    result.reserve(tmpl.size());
    for (int i = 0; i < tmpl.size(); ++i) {
        const QChar c = tmpl[i];
        if (c == QLatin1Char('%') && i + 1 < tmpl.size() && tmpl[i + 1] >= QLatin1Char('1') &&
            tmpl[i + 1] <= QLatin1Char('9')) {
            result += args[tmpl[i + 1].unicode() - '1'];
            ++i;
        } else {
            result += c;
        }
    }
    while (result.contains(QLatin1String("**]")))
        result.replace(QLatin1String("**]"), QLatin1String("*]"));
    return result;
}

void QVSprache_ResetForTest(bool without_builtin)
{
    std::unique_lock g(g_lock);
    g_table = Table();
    g_loaded = false;
    g_aktuell.clear();
    g_device.clear();
    g_failed = false;
    g_noBuiltin.store(without_builtin);
}
