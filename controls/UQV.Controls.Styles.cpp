/*
 * Answers style lookups by key from two in-memory lists, the current style and the default style,
 * and records keys that were asked for but missing. QVStyle_Laden fills a list from a style file
 * or a built-in resource; QVStyle_Wert searches the current list, then the default one. Controls
 * come in through QVStyle_CtrlWert, which builds the key from style name, focus or hover variant
 * and property. Added keys raise a generation counter and queue a delayed save, carried out by
 * QVStyle_Speichern. The shared data sits in one StyleState, and the lookup and name functions
 * load the default style on first use.
 */
#include "UQV.Controls.Styles.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString STAMP_NAME = QStringLiteral("*STAND");
const QString NEED_UPDATE = QStringLiteral("*NEED_UPDATE*");
const QString NEW_ID = QStringLiteral("*NEW_ID*");
const QString UNKNOWN_ID = QStringLiteral("*UNKNOWN_ID*");
constexpr int SAVE_DELAY_MS = 500;

// Names compare without regard to case. Keys are nearly always ASCII, so
// folding takes a shortcut there; hashing and comparing need no lower-cased copy.
inline char16_t fold(char16_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    // Folds one UTF-16 unit at a time, so characters stored as surrogate pairs match only when
    // identical.
    return QChar(c).toCaseFolded().unicode();
}

// Equality and qHash both go through fold. QHash needs that: "Ab" and "aB" are equal and so must
// hash alike.
struct CIKey {
    QString s;
    friend bool operator==(const CIKey &a, const CIKey &b)
    {
        const qsizetype n = a.s.size();
        if (n != b.s.size())
            return false;
        const char16_t *pa = reinterpret_cast<const char16_t *>(a.s.constData());
        const char16_t *pb = reinterpret_cast<const char16_t *>(b.s.constData());
        for (qsizetype i = 0; i < n; ++i)
            if (pa[i] != pb[i] && fold(pa[i]) != fold(pb[i]))
                return false;
        return true;
    }
};

size_t qHash(const CIKey &k, size_t seed = 0) noexcept
{
    size_t h = seed ^ 0x9e3779b9u;
    const char16_t *p = reinterpret_cast<const char16_t *>(k.s.constData());
    for (qsizetype i = 0, n = k.s.size(); i < n; ++i)
        h = h * 31 + fold(p[i]);
    return h;
}

struct StyleEntry {
    QString name;
    QString value;
    bool hasSeparator = true; // a line without "=" is kept for the file but never found
};

// The index holds positions, not pointers, so it survives growth of the vector. That relies on
// entries never being removed or reordered; fileContent therefore sorts a copy.
struct StyleList {
    std::vector<StyleEntry> entries;
    QHash<CIKey, int> index; // first line of a name wins

    void append(const QString &line)
    {
        // Only the first "=" separates: "a*..*b=x=y" gives the name "a*..*b" and the value "x=y".
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            entries.push_back({line, QString(), false});
            return;
        }
        entries.push_back({line.left(eq), line.mid(eq + 1), true});
        CIKey key{entries.back().name};
        // A repeated name keeps its line in entries, so it is written back to the file, but find
        // and setValue reach only the first one.
        if (!index.contains(key))
            index.insert(key, int(entries.size()) - 1);
    }

    // The pointer leads into entries and may dangle after the next append, so callers copy the
    // value before they add anything.
    const QString *find(const QString &name) const
    {
        auto it = index.constFind(CIKey{name});
        return it == index.constEnd() ? nullptr : &entries[size_t(*it)].value;
    }

    void setValue(const QString &name, const QString &value)
    {
        auto it = index.constFind(CIKey{name});
        if (it != index.constEnd())
            entries[size_t(*it)].value = value;
        else
            append(name + QLatin1Char('=') + value);
    }
};

using StyleListPtr = std::shared_ptr<StyleList>;

// The shared pointer keeps a list alive until it is written, even if another style has become
// current meanwhile.
struct PendingSave {
    StyleListPtr list;
    QString path;
};

// aktuell and standard point to the same list while the default style is current; QVStyle_Wert
// compares the pointers to avoid searching and extending it twice.
struct StyleState {
    bool initialised = false;
    QString standardName = QStringLiteral("classic");
    QString aktName;
    StyleListPtr aktuell;
    StyleListPtr standard;
    std::vector<PendingSave> pending;
    bool saveScheduled = false;
    QString lastSaveError;
    quint64 generation = 1; // changes whenever a lookup could answer differently
};

StyleState &state()
{
    static StyleState s;
    return s;
}

void logStyle(const QString &origin, const QString &text)
{
    QVDebug_Log(QStringLiteral("EXCEPTION"), origin, text);
}

// Reads a style text: UTF-8 with or without byte-order mark, CR LF or LF.
void readInto(StyleList &list, const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    // Left in place, the mark would become part of the first name, and that key would not be
    // found.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            list.append(line);
    }
}

// A style file larger than this is not one.
constexpr qint64 MAX_STYLE_FILE = 16 * 1024 * 1024;

QString styleFile(const QString &name)
{
    return QStringLiteral("*Resources*qvstyle_") + name + QStringLiteral(".style");
}

// Only a regular file inside the resources folder, never through a link: a pipe
// must not block start-up, a link must not lead elsewhere.
bool readFile(const QString &path, QByteArray &out, QString &error)
{
    try {
        out = QVFile_LeseRegulaer(path, MAX_STYLE_FILE);
        return true;
    } catch (const std::exception &e) {
        error = QVDebug_ExceptionMessage(e);
        return false;
    }
}

// A list without a stamp counts as released. NEED_UPDATE alone does not block a list; only the two
// ID marks do.
bool released(const StyleList &list)
{
    const QString *stamp = list.find(STAMP_NAME);
    return !stamp || (!stamp->contains(UNKNOWN_ID) && !stamp->contains(NEW_ID));
}

// An extended file must not pass for a released style at the next start (it
// would shadow every later built-in update), unless the list already carries
// a released stamp of its own style (a deliberately maintained file).
void markStamp(StyleList &list, const QString &styleName)
{
    const QString *old = list.find(STAMP_NAME);
    // Copied before setValue, which overwrites the string that old points to. For "classic"
    // without a stamp the result is "*NEW_ID**NEED_UPDATE*", which released() rejects; "CLASSIC_7"
    // becomes "CLASSIC_7*NEED_UPDATE*" and still passes. A second call changes nothing.
    QString stamp = old ? *old : QString();
    if (!stamp.startsWith(styleName.toUpper()) && !stamp.contains(NEW_ID))
        stamp.prepend(NEW_ID);
    if (!stamp.contains(NEED_UPDATE))
        stamp += NEED_UPDATE;
    list.setValue(STAMP_NAME, stamp);
}

QByteArray fileContent(const StyleList &list)
{
    QStringList lines;
    lines.reserve(int(list.entries.size()));
    for (const StyleEntry &e : list.entries)
        lines << (e.hasSeparator ? e.name + QLatin1Char('=') + e.value : e.name);
    std::stable_sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QByteArray out("\xEF\xBB\xBF");
    for (const QString &l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// Queues the list itself, not its text, so keys added before the write are included. Without an
// application object no timer starts, and the entry waits for a direct call of QVStyle_Speichern.
void scheduleSave(const StyleListPtr &list, const QString &path)
{
    StyleState &s = state();
    auto same = [&](const PendingSave &p) { return p.list == list && p.path == path; };
    if (std::none_of(s.pending.begin(), s.pending.end(), same))
        s.pending.push_back({list, path});
    // Never inside the lookup: it runs in apply passes during painting. One
    // save after a quiet moment covers every key a burst of passes added.
    if (!s.saveScheduled && QCoreApplication::instance()) {
        // Stays set until QVStyle_Speichern runs, so later requests do not restart the timer: keys
        // added at 0, 200 and 400 ms share the save due at 500 ms.
        s.saveScheduled = true;
        QTimer::singleShot(SAVE_DELAY_MS, QCoreApplication::instance(), [] {
            QVDebug_Guarded(QStringLiteral("QVStyle_Speichern"), [] { QVStyle_Speichern(); });
        });
    }
}

// Appends without checking for the key, so the caller must have missed it in this list first.
// Without a resources folder or a plain style name the key lives in memory only, yet the
// generation still rises.
void addKey(const StyleListPtr &list, const QString &key, const QString &value, const QString &styleName)
{
    list->append(key + QLatin1Char('=') + value);
    ++state().generation;
    if (QVFile_ResourcesPfad().isEmpty() || !QVFile_EinfacherName(styleName))
        return;
    markStamp(*list, styleName);
    scheduleSave(list, styleFile(styleName));
}

// Every entry point runs the module start-up first.
StyleState &initialised()
{
    StyleState &s = state();
    if (!s.initialised)
        QVStyle_Init();
    return s;
}

} // namespace

QString QVStyle_StandardName()
{
    return initialised().standardName;
}

void QVStyle_StandardName_Set(const QString &name)
{
    // initialised() has to run first, since QVStyle_Init sets the name to "classic" and would
    // overwrite one stored earlier. The default list itself stays as it is until that style is
    // loaded.
    initialised().standardName = name;
}

QString QVStyle_AktName()
{
    return initialised().aktName;
}

void QVStyle_Init()
{
    StyleState &s = state();
    if (s.initialised)
        return;
    // Set before loading because QVStyle_Laden calls QVStyle_Init while the flag is false; set
    // afterwards, the two would call each other without end.
    s.initialised = true;
    s.standardName = QStringLiteral("classic");
    QVStyle_Laden(QStringLiteral("STANDARD"));
}


// Tries the style file, then the built-in resource, and for a style other than the default finally
// falls back to the default list. False therefore means that the default style is now current.
bool QVStyle_Laden(const QString &name_in)
{
    QVJUMP("QVStyle_Laden");
    StyleState &s = state();
    // The default style is loaded before anything else, also when the first
    // load names another style: that one falls back to the default list.
    if (!s.initialised)
        QVStyle_Init();
    ++s.generation;
    QString name = name_in == QLatin1String("STANDARD") ? s.standardName : name_in;

    s.aktName = name;
    s.aktuell = std::make_shared<StyleList>();

    bool loaded = false;
    // The name comes from the ini file: a plain name, never a path.
    const bool plain = QVFile_EinfacherName(name);
    if (!plain)
        logStyle(QStringLiteral("QVStyle_Laden"), QStringLiteral("Style-Name '") + name +
                                                      QStringLiteral("' ist kein einfacher Name"));
    QString path;
    if (plain && !QVFile_ResourcesPfad().isEmpty()) {
        try {
            path = QVFile_ResolveServerPath(styleFile(name));
        } catch (const std::exception &e) {
            logStyle(QStringLiteral("QVStyle_Laden"), QVDebug_ExceptionMessage(e));
        }
    }
    if (!path.isEmpty()) {
        if (QFileInfo::exists(path)) {
            QByteArray bytes;
            QString error;
            if (!readFile(path, bytes, error)) {
                logStyle(QStringLiteral("QVStyle_Laden"),
                         QStringLiteral("Style-Datei '") + path + QStringLiteral("' nicht lesbar: ") + error);
            } else {
                readInto(*s.aktuell, bytes);
                if (released(*s.aktuell)) {
                    loaded = true;
                } else {
                    logStyle(QStringLiteral("QVStyle_Laden"),
                             QStringLiteral("Style '") + name +
                                 QStringLiteral("' wurde noch nicht freigegeben!"));
                    // Starts afresh because readInto appends and the first line of a name wins:
                    // the rejected file's values would otherwise hide those of the built-in
                    // resource read next.
                    s.aktuell = std::make_shared<StyleList>();
                }
            }
        }
    }
    if (!loaded && plain) {
        QFile res(QStringLiteral(":/qvstyle_") + name);
        if (res.open(QIODevice::ReadOnly)) {
            readInto(*s.aktuell, res.readAll());
            loaded = true;
        }
    }

    if (name != s.standardName) {
        if (!loaded) {
            // The name follows the list, so keys added later are saved under the default style's
            // file and not under the name that failed to load.
            s.aktName = s.standardName;
            s.aktuell = s.standard;
        }
    } else {
        if (!loaded)
            throw EQVStyle_Exception(QStringLiteral("Standard-Style '") + name +
                                     QStringLiteral("' konnte nicht geladen werden!"));
        s.standard = s.aktuell;
    }
    return loaded;
}

// A key present with an empty value ends the search, so an empty entry in the current list hides a
// value in the default one.
QString QVStyle_Wert(const QString &key, bool no_add)
{
    StyleState &s = initialised();
    if (s.aktuell) {
        if (const QString *v = s.aktuell->find(key))
            return *v;
    }
    QString result;
    bool inStandard = false;
    const bool separate = s.standard && s.standard != s.aktuell;
    if (separate) {
        if (const QString *v = s.standard->find(key)) {
            result = *v;
            inStandard = true;
        }
    }
    if (!no_add) {
        // The current list takes over the default's answer: with "modern" current and "btn*..*x=5"
        // only in "classic", the result is 5 and "modern" gains the same line. The next lookup
        // then ends at the first search.
        if (s.aktuell)
            addKey(s.aktuell, key, result, s.aktName);
        // A key unknown to both lists is also entered in the default list, with an empty value.
        if (separate && !inStandard)
            addKey(s.standard, key, QString(), s.standardName);
    }
    return result;
}

void QVStyle_Speichern()
{
    StyleState &s = state();
    // Flag and queue are reset before writing, so a request arriving during the round starts a new
    // timer and is not lost.
    s.saveScheduled = false;
    std::vector<PendingSave> pending;
    pending.swap(s.pending);
    // A round with nothing to write keeps the earlier error readable. If several files fail in one
    // round, the last error remains.
    if (!pending.empty())
        s.lastSaveError.clear();
    for (const PendingSave &p : pending) {
        QString error;
        try {
            QVFile_SchreibeErsetzend(QVFile_ResolveServerPath(p.path, true), fileContent(*p.list));
        } catch (const std::exception &e) {
            error = QVDebug_ExceptionMessage(e);
        }
        if (error.isEmpty())
            continue;
        // A style file only records the keys that controls asked for: failing
        // to write it must not disturb painting, so it is logged and dropped.
        s.lastSaveError = QStringLiteral("Style-Datei '") + p.path +
                          QStringLiteral("' konnte nicht gespeichert werden: ") + error;
        logStyle(QStringLiteral("QVStyle_Speichern"), s.lastSaveError);
    }
}

QString QVStyle_SpeicherFehler()
{
    return state().lastSaveError;
}

void QVStyle_Freigeben()
{
    QVStyle_Speichern();
    StyleState &s = state();
    // The start-up flag stays set, so later lookups do not reload anything; they answer empty
    // until QVStyle_Laden is called.
    s.aktuell.reset();
    s.standard.reset();
    ++s.generation;
}

quint64 QVStyle_Generation()
{
    // Reads the state directly, so asking for the number does not trigger the loading of a style.
    return state().generation;
}

bool QVStyle_Bool(const QString &value)
{
    // The comparison is exact: "n" and "0" count as true.
    return !value.isEmpty() && value != QLatin1String("N");
}

std::optional<QColor> QVStyle_Farbe(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String("NONE"))
        return std::nullopt;
    return QU_TextToColor(value, false);
}

// Variants are two characters, focus then hover, with a dot for "not". The first one whose
// ".StyleAktiv" is true wins, in the order both, hover, focus, plain: a control with both states
// whose style activates only "f." fails on "fh" and ".h" and then takes "f.".
void QVStyle_ZusatzWaehlen(RQVCtrl_Base &base)
{
    const bool focussed = base.State.Has(tqvbs_focussed);
    const bool hovered = base.State.Has(tqvbs_hovered);
    const QString aktiv = QStringLiteral(".StyleAktiv");
    base.StyleAktiv = true;
    bool found = false;
    if (focussed && hovered) {
        // StyleZusatz must be filled before each probe, because QVStyle_CtrlWert calls back into
        // this function when it is empty.
        base.StyleZusatz = QStringLiteral("fh");
        found = QVStyle_CtrlWertBool(base, aktiv, true);
    }
    if (!found && hovered) {
        base.StyleZusatz = QStringLiteral(".h");
        found = QVStyle_CtrlWertBool(base, aktiv, true);
    }
    if (!found && focussed) {
        base.StyleZusatz = QStringLiteral("f.");
        found = QVStyle_CtrlWertBool(base, aktiv, true);
    }
    if (!found) {
        // With the flag off, QVStyle_CtrlWert goes straight to the ".." key. Only this last probe
        // may add a missing key, so absent focus and hover variants leave no entries.
        base.StyleAktiv = false;
        base.StyleZusatz = QStringLiteral("..");
        found = QVStyle_CtrlWertBool(base, aktiv, false);
    }
    // Without an active variant the choice stays open: each property read tries again and answers
    // its default if nothing is found.
    if (!found)
        base.StyleZusatz.clear();
}

// For style "btn", variant ".h" and property "x" it asks for "btn*.h*x", then "btn*..*x", then
// answers def. An empty value counts as missing at each step, and def itself is not stored in a
// list.
QString QVStyle_CtrlWert(RQVCtrl_Base &base, const QString &property, const QString &def, bool no_add)
{
    if (base.StyleName.isEmpty())
        return def;
    // A variant already chosen is not checked against the state here; a change of focus or hover
    // shows only after StyleZusatz is cleared or chosen anew.
    if (base.StyleZusatz.isEmpty()) {
        QVStyle_ZusatzWaehlen(base);
        if (base.StyleZusatz.isEmpty())
            return def;
    }
    if (property.isEmpty())
        throw EQVStyle_Exception(QStringLiteral("Style-Eigenschaft nicht angegeben!!"));
    const QChar star = QLatin1Char('*');
    QString result;
    if (base.StyleAktiv)
        result = QVStyle_Wert(base.StyleName + star + base.StyleZusatz + star + property, true);
    // A focus or hover variant only lists what differs from "..".
    const QString variant =
        property == QLatin1String(".StyleAktiv") ? base.StyleZusatz : QStringLiteral("..");
    // For ".StyleAktiv" the key keeps its own variant. Falling back to ".." would let a probe for
    // "fh" find the plain style's flag and select a variant the style does not have.
    if (result.isEmpty())
        result = QVStyle_Wert(base.StyleName + star + variant + star + property, no_add);
    return result.isEmpty() ? def : result;
}

int QVStyle_CtrlWertInt(RQVCtrl_Base &base, const QString &property, int def, bool no_add)
{
    const QString v = QVStyle_CtrlWert(base, property, QString(), no_add);
    bool ok = false;
    // The whole text must be a number in int range: " 12 " gives 12, while "12px", an empty value
    // or an overflow gives def.
    const int n = v.trimmed().toInt(&ok);
    return ok ? n : def;
}

bool QVStyle_CtrlWertBool(RQVCtrl_Base &base, const QString &property, bool no_add)
{
    return QVStyle_Bool(QVStyle_CtrlWert(base, property, QString(), no_add));
}
