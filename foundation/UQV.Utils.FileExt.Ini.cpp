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
enum class IniKodierung { Utf8, Utf8Bom, Utf16LE, Utf16BE };

// The lines of one ini file as they stand, with the encoding and line end the
// file had, so that other writers' files are written back as they were.
struct IniDoc {
    QStringList lines;
    QString eol = QStringLiteral("\n");
    IniKodierung kodierung = IniKodierung::Utf8;
};

QString utf16(const QByteArray &raw, bool littleEndian)
{
    QString out(raw.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const uchar a = uchar(raw[2 * i]), b = uchar(raw[2 * i + 1]);
        out[i] = QChar(littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
    }
    return out;
}

QByteArray utf16Bytes(const QString &text, bool littleEndian)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        out[2 * i] = char(littleEndian ? u & 0xFF : u >> 8);
        out[2 * i + 1] = char(littleEndian ? u >> 8 : u & 0xFF);
    }
    return out;
}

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
    QString text;
    if (raw.startsWith("\xEF\xBB\xBF")) {
        doc.kodierung = IniKodierung::Utf8Bom;
        text = QString::fromUtf8(raw.mid(3));
    } else if (raw.startsWith("\xFF\xFE")) {
        doc.kodierung = IniKodierung::Utf16LE;
        text = utf16(raw.mid(2), true);
    } else if (raw.startsWith("\xFE\xFF")) {
        doc.kodierung = IniKodierung::Utf16BE;
        text = utf16(raw.mid(2), false);
    } else {
        text = QString::fromUtf8(raw);
    }
    // The file's line end is its first one: CR LF, CR alone or LF.
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (cr >= 0 && (lf < 0 || cr < lf))
        doc.eol = text.mid(cr, 2) == QLatin1String("\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\r");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    doc.lines = text.split(QLatin1Char('\n'));
    if (!doc.lines.isEmpty() && doc.lines.last().isEmpty())
        doc.lines.removeLast();
    return doc;
}

void writeDoc(const QString &path, const IniDoc &doc)
{
    QString text;
    for (const QString &l : doc.lines)
        text += l + doc.eol;
    QByteArray out;
    switch (doc.kodierung) {
    case IniKodierung::Utf8:
        out = text.toUtf8();
        break;
    case IniKodierung::Utf8Bom:
        out = "\xEF\xBB\xBF" + text.toUtf8();
        break;
    case IniKodierung::Utf16LE:
        out = "\xFF\xFE" + utf16Bytes(text, true);
        break;
    case IniKodierung::Utf16BE:
        out = "\xFE\xFF" + utf16Bytes(text, false);
        break;
    }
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
    const QString gesucht = trimControl(sektion);
    for (int i = 0; i < doc.lines.size(); ++i)
        if (isSectionLine(doc.lines[i], &name) && name.compare(gesucht, Qt::CaseInsensitive) == 0)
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
            doc.lines.append(QLatin1Char('[') + trimControl(sektion) + QLatin1Char(']'));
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
