#include "UQV.Utils.FileExt.Ini.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Utils.FileSystem.h"

#include <QFile>
#include <QSaveFile>

#include <mutex>

namespace {

// Calls on the same file from several threads would otherwise lose each
// other's updates between reading and writing back.
std::mutex g_iniLock;

// The lines of one ini file as they stand, so that a write changes only its
// own line and keeps comments, order and every other byte.
struct IniDoc {
    QStringList lines;
    QString eol = QStringLiteral("\n");
    bool bom = false;
};

QString trimControl(const QString &s)
{
    int b = 0;
    int e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QString iniPath(const QString &datei, const QString &sektion, const QString &key, TQVFile_Ini_Type mode)
{
    if (datei.isEmpty())
        throw EQVFile_IniExc(QStringLiteral("NoIniFile"));
    if (sektion.isEmpty())
        throw EQVFile_IniExc(QStringLiteral("NoIniSector"));
    if (key.isEmpty())
        throw EQVFile_IniExc(QStringLiteral("NoIniKey"));
    QString dir;
    QString name;
    QVFile_SplitPath(datei, dir, name);
    QVFile_EnsureExtension(name, QStringLiteral(".ini"));
    if (dir.isEmpty()) {
        const QString home = QVFile_HomePfad();
        dir = (mode == TQVFile_Ini_Type::tqvf_ini_OnlyZentral || home.isEmpty()) ? QVFile_ExePfad() : home;
    }
    if (dir.isEmpty())
        throw EQVFile_IniExc(QStringLiteral("NoIniPath"));
    return dir + name;
}

// A missing file reads as empty.
IniDoc readDoc(const QString &path)
{
    IniDoc doc;
    QFile f(path);
    if (!f.exists())
        return doc;
    if (!f.open(QIODevice::ReadOnly))
        throw EQVFile_IniExc(f.errorString());
    QByteArray raw = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EQVFile_IniExc(f.errorString());
    if (raw.startsWith("\xEF\xBB\xBF")) {
        doc.bom = true;
        raw.remove(0, 3);
    }
    QString text = QString::fromUtf8(raw);
    if (text.contains(QLatin1String("\r\n")))
        doc.eol = QStringLiteral("\r\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    doc.lines = text.split(QLatin1Char('\n'));
    if (!doc.lines.isEmpty() && doc.lines.last().isEmpty())
        doc.lines.removeLast();
    return doc;
}

void writeDoc(const QString &path, const IniDoc &doc)
{
    QByteArray out;
    if (doc.bom)
        out += "\xEF\xBB\xBF";
    for (const QString &l : doc.lines)
        out += (l + doc.eol).toUtf8();
    // Written beside the old file and renamed over it: a crash never leaves half a file.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw EQVFile_IniExc(f.errorString());
}

bool isSectionLine(const QString &line, QString *name = nullptr)
{
    const QString t = trimControl(line);
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = trimControl(t.mid(1, t.size() - 2));
    return true;
}

int findSection(const IniDoc &doc, const QString &sektion)
{
    QString name;
    for (int i = 0; i < doc.lines.size(); ++i)
        if (isSectionLine(doc.lines[i], &name) && name.compare(sektion, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int sectionEnd(const IniDoc &doc, int header)
{
    int i = header + 1;
    while (i < doc.lines.size() && !isSectionLine(doc.lines[i]))
        ++i;
    return i;
}

// The line of key inside the section starting at header; comment lines (";")
// and lines without "=" are no keys.
int findKey(const IniDoc &doc, int header, const QString &key, QString *name = nullptr, QString *value = nullptr)
{
    const int end = sectionEnd(doc, header);
    for (int i = header + 1; i < end; ++i) {
        const QString t = trimControl(doc.lines[i]);
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        const int eq = t.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString n = trimControl(t.left(eq));
        if (n.compare(trimControl(key), Qt::CaseInsensitive) != 0)
            continue;
        if (name)
            *name = n;
        if (value)
            *value = trimControl(t.mid(eq + 1));
        return i;
    }
    return -1;
}

bool breaksLines(const QString &s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

QString cleanValue(const QString &value)
{
    QString v = value;
    const int comment = v.indexOf(QLatin1String("** "));
    if (comment >= 0)
        v.truncate(comment);
    return trimControl(v);
}

} // namespace

QString IniFileRead(const QString &datei, const QString &sektion, const QString &key, const QString &def,
                    TQVFile_Ini_Type mode)
{
    QVJUMP("IniFileRead");
    QString result = def;
    try {
        const QString path = iniPath(datei, sektion, key, mode);
        std::lock_guard g(g_iniLock);
        const IniDoc doc = readDoc(path);
        const int header = findSection(doc, sektion);
        QString value;
        if (header >= 0 && findKey(doc, header, key, nullptr, &value) >= 0)
            result = value;
    } catch (const std::exception &e) {
        QVLogException(QStringLiteral("EXCEPTION"), QStringLiteral("CFileCtrl.IniFileRead"), e, false);
    } catch (...) {
        QVLogException(QStringLiteral("EXCEPTION"), QStringLiteral("CFileCtrl.IniFileRead"),
                       EQVFile_IniExc(QStringLiteral("unknown")), false);
    }
    return cleanValue(result);
}

bool IniFileWrite(const QString &datei, const QString &sektion, const QString &key, const QString &value,
                  TQVFile_Ini_Type mode)
{
    QVJUMP("IniFileWrite");
    // A key line that starts with "[" and a value that ends with "]" would read
    // back as a section header; one that starts with ";" as a comment.
    if (breaksLines(sektion) || breaksLines(key) || breaksLines(value) || key.contains(QLatin1Char('=')) ||
        trimControl(key).startsWith(QLatin1Char('[')) || trimControl(key).startsWith(QLatin1Char(';')))
        return false;
    try {
        const QString path = iniPath(datei, sektion, key, mode);
        std::lock_guard g(g_iniLock);
        IniDoc doc = readDoc(path);
        const int header = findSection(doc, sektion);
        if (header < 0) {
            if (!doc.lines.isEmpty() && !trimControl(doc.lines.last()).isEmpty())
                doc.lines.append(QString());
            doc.lines.append(QLatin1Char('[') + sektion + QLatin1Char(']'));
            doc.lines.append(key + QLatin1Char('=') + value);
        } else {
            QString name;
            const int line = findKey(doc, header, key, &name);
            if (line >= 0) {
                doc.lines[line] = name + QLatin1Char('=') + value;
            } else {
                // After the section's last non-empty line, so a blank line that
                // separates it from the next section stays in place.
                int at = sectionEnd(doc, header);
                while (at > header + 1 && trimControl(doc.lines[at - 1]).isEmpty())
                    --at;
                doc.lines.insert(at, key + QLatin1Char('=') + value);
            }
        }
        writeDoc(path, doc);
        return true;
    } catch (...) {
        return false;
    }
}
