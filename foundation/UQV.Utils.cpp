/*
 * Holds the shared helpers for option strings, name/value lists, number and date texts, byte
 * conversions and elapsed time. Most are plain functions from input to result. The state kept
 * between calls is the start clock, the locale settings, the optional test clock and the cached
 * processor check. Number reading goes through one normalising step, which turns locale or point
 * notation into C notation using a locked copy of the locale settings, so what QU_InitLocale
 * stored decides how later texts are read and written. Bad input mostly yields a default or an
 * empty text, while the list editing functions, fixed-width numbers and some date and time readers
 * throw.
 */
#include "UQV.Utils.h"

#include "QVException.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>
#include <stdexcept>

namespace {

// Started once through g_startOnce and only read afterwards, which is why readers need no lock.
QElapsedTimer g_start;
std::once_flag g_startOnce;

// Guards g_locale. Its three strings belong together, so they are replaced and copied as one under
// this lock.
std::mutex g_localeMutex;
// These German-style settings apply until QU_InitLocale has run.
QU_LocaleSettings g_locale{QStringLiteral("."), QStringLiteral(","), QStringLiteral("dd.MM.yyyy")};

// Whoever comes first, QU_Startup or QU_Zeitmessung, sets the zero point; later calls leave it
// alone, and call_once makes concurrent first calls wait until the timer runs.
void startClock()
{
    std::call_once(g_startOnce, [] { g_start.start(); });
}

// Four-digit years everywhere: a format without "yyyy" gets every "yy" widened.
QString widenYears(QString format)
{
    if (format.contains(QLatin1String("yyyy")))
        return format;
    // "dd.MM.yy" becomes "dd.MM.yyyy". The index moves by two after a match, so a pair is widened
    // once; a single "y" is copied as it is.
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        if (format.mid(i, 2).compare(QLatin1String("yy"), Qt::CaseInsensitive) == 0) {
            out += QLatin1String("yyyy");
            i += 2;
        } else {
            out += format.at(i++);
        }
    }
    return out;
}

// A whole number or def; leading and trailing blanks are allowed, as with the
// number reading the server texts were written for.
int intOr(QStringView text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : def;
}

// Strict counterpart of intOr: the same blanks are allowed, but anything else that is not a whole
// number, empty text included, throws EQV_ConvertError with the text quoted.
int intOrRaise(QStringView text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw EQV_ConvertError(QLatin1Char('\'') + text.toString() +
                               QStringLiteral("' ist kein gültiger Integerwert"));
    return v;
}

// Pads to at least two digits and never cuts: 7 gives "07", 123 stays "123".
QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Shortest round-trip digits, laid out as fixed point for everyday magnitudes and
// with an exponent ("1.5E20", "1E-7") outside them.
QString shortestText(double x, QChar decimal)
{
    // to_chars writes these values without an exponent part, so the parsing below would find no
    // 'e'. They have to leave first.
    if (std::isnan(x))
        return QStringLiteral("NAN");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Also catches negative zero, which would otherwise come out with a minus sign.
    if (x == 0)
        return QStringLiteral("0");

    // The scientific form is taken apart into sign, bare digits and exponent: 1234.5 is written
    // "1.2345e+03", giving digits "12345" and exp10 = 3. The shortest form of a double needs far
    // fewer than 64 characters, so the result code is not looked at.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    const int exp10 = std::stoi(sci.substr(ePos + 1));
    std::string digits;
    bool negative = false;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (sci[i] == '-')
            negative = true;
        else if (sci[i] != '.')
            digits += sci[i];
    }

    QString out = negative ? QStringLiteral("-") : QString();
    const auto n = int(digits.size());
    // Fixed point covers exponents from -5 to 14. Thus 0.00001 is still written out, while
    // 0.0000001 becomes "1E-7".
    if (exp10 >= 15 || exp10 < -5) {
        out += QLatin1Char(digits[0]);
        if (n > 1)
            out += decimal + QString::fromLatin1(digits.data() + 1, n - 1);
        out += QLatin1Char('E') + QString::number(exp10);
    } else if (exp10 < 0) {
        // The exponent -3 with digits "15" needs two zeros after the decimal sign: "0.0015".
        out += QLatin1Char('0') + QString(decimal) + QString(-exp10 - 1, QLatin1Char('0')) +
               QString::fromLatin1(digits.data(), n);
    } else if (n <= exp10 + 1) {
        // All digits lie before the decimal sign, so only zeros are missing: 1500 has digits "15"
        // and exp10 = 3, hence two zeros are added.
        out += QString::fromLatin1(digits.data(), n) + QString(exp10 + 1 - n, QLatin1Char('0'));
    } else {
        // The decimal sign falls inside the digits, after exp10 + 1 of them: "12345" with exp10 =
        // 3 is split into "1234" and "5".
        out += QString::fromLatin1(digits.data(), exp10 + 1) + decimal +
               QString::fromLatin1(digits.data() + exp10 + 1, n - exp10 - 1);
    }
    return out;
}

struct HHMM {
    int hours;
    int minutes;
};

// "hh:mm" with parts that are not numbers read as 99, then capped to a time of day.
HHMM parseHHMM(const QString &text)
{
    // The fallback 99 lies above both caps, so an unreadable part ends as the highest value:
    // "xx:30" is read as 23:30. The character at position 2 is skipped without being looked at.
    return {std::min(intOr(QStringView(text).mid(0, 2), 99), 23),
            std::min(intOr(QStringView(text).mid(3, 2), 99), 59)};
}

} // namespace

// The processor is asked once; the function-local static keeps the answer and makes concurrent
// first calls wait for it. Builds for other processors or compilers answer false, which selects
// the ordinary path.
bool QU_CpuHatAvx2()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Asked while static data is made, the processor's features may not be read yet.
    static const bool ja = [] {
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("avx2"));
    }();
    return ja;
#else
    return false;
#endif
}

void QU_Startup()
{
#if defined(__GLIBC__)
    // A server message of a few MiB is built, widened to text and split once per exchange,
    // and freed again. By default the C library maps each such block afresh and hands it
    // back on release (its adaptive limit maps a block as large as the largest one freed
    // again every time), so each exchange faults every page in anew: tens of microseconds
    // a page on a virtual machine, several times the cost of the copy itself. Blocks up
    // to 32 MiB come from the heap instead, and up to 64 MiB of free heap is kept for the next.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    startClock();
    // QLocale() is the default locale at this moment. A later change of the default has no effect
    // on the helpers until QU_Startup or QU_InitLocale is called again.
    QU_InitLocale(QLocale());
}

void QU_InitLocale(const QLocale &locale)
{
    // Built before the lock is taken, so the locale queries do not hold up readers and the lock
    // covers just the move.
    QU_LocaleSettings s{locale.decimalPoint(), locale.groupSeparator(),
                        widenYears(locale.dateFormat(QLocale::ShortFormat))};
    std::lock_guard lock(g_localeMutex);
    g_locale = std::move(s);
}

// Returns a copy, so the caller works with a consistent set even if another thread runs
// QU_InitLocale meanwhile.
QU_LocaleSettings QU_Locale()
{
    std::lock_guard lock(g_localeMutex);
    return g_locale;
}

// ---- option words ----

void QU_OptionenNormieren(QString &options)
{
    // An empty string stays empty. Any other gets a ';' at both ends, so "a;b=1" becomes ";a;b=1;"
    // and a search for ";name;" can match the first and last word without special cases. Running
    // it again changes nothing.
    if (options.isEmpty())
        return;
    if (!options.startsWith(QLatin1Char(';')))
        options.prepend(QLatin1Char(';'));
    if (!options.endsWith(QLatin1Char(';')))
        options.append(QLatin1Char(';'));
}

// Finds whole words, with case significant. An option carrying a value, such as "name=1", does not
// count, since ';' must follow the name directly. The caller's string is normalised in place as a
// side effect.
bool QU_HatOption(QString &options, const QString &name)
{
    QU_OptionenNormieren(options);
    return options.contains(QLatin1Char(';') + name + QLatin1Char(';'));
}

QString QU_OptionWert(QString &options, const QString &name)
{
    QU_OptionenNormieren(options);
    // The form "name=value" is searched through the whole string before "name:value" is tried, so
    // '=' wins even where the ':' form stands further left.
    QString key = QLatin1Char(';') + name + QLatin1Char('=');
    qsizetype pos = options.indexOf(key);
    if (pos < 0) {
        key = QLatin1Char(';') + name + QLatin1Char(':');
        pos = options.indexOf(key);
    }
    if (pos < 0)
        return {};
    QStringView rest = QStringView(options).mid(pos + key.size());
    // A quoted value runs to the closing quote and may therefore contain ';': name="a;b" gives
    // a;b. Without a closing quote the opening one is dropped and the value ends at the next ';'.
    if (rest.startsWith(QLatin1Char('"'))) {
        rest = rest.mid(1);
        const qsizetype close = rest.indexOf(QLatin1Char('"'));
        if (close >= 0)
            return rest.left(close).toString();
    }
    // Normalising has put a ';' at the end of the string, so this search finds one even for the
    // last option.
    return rest.left(rest.indexOf(QLatin1Char(';'))).toString();
}

// A missing, empty or unreadable value gives 0. Fractions are rounded by the current rounding
// mode, by default to the nearest whole number with halves going to the even one: "2.5" gives 2,
// "3.5" gives 4.
int QU_OptionInt(QString &options, const QString &name)
{
    // Option values come from the server, which writes numbers with a decimal point.
    const double v = std::nearbyint(QU_StrToFloat(QU_OptionWert(options, name), true, 0));
    // Checked while still a double, because converting an out-of-range double to int is undefined
    // behaviour.
    if (v < double(std::numeric_limits<int>::min()) || v > double(std::numeric_limits<int>::max()))
        return 0;
    return int(v);
}

// ---- string list with its own separators ----

TQVStringList TQVStringList::Create_QVListe()
{
    TQVStringList l;
    l.NameValueSeparator = QV_LIST_NV;
    l.LineBreak = QV_LIST_LB;
    return l;
}

// Linear search; with duplicate names the first line wins, and Value and UpdatePair follow that
// choice.
int TQVStringList::IndexOfName(const QString &name) const
{
    for (qsizetype i = 0; i < size(); ++i) {
        const QString &line = at(i);
        const qsizetype sep = line.indexOf(NameValueSeparator);
        const QStringView lineName = sep < 0 ? QStringView() : QStringView(line).left(sep);
        if (lineName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString TQVStringList::Value(const QString &name) const
{
    const int i = IndexOfName(name);
    if (i < 0)
        return {};
    const QString &line = at(i);
    // The name ends at the first separator, so the value may contain further ones. A line without
    // a separator, found under the empty name, is returned whole: indexOf gives -1 and mid starts
    // at 0.
    return line.mid(line.indexOf(NameValueSeparator) + 1);
}

QString TQVStringList::Text() const
{
    QString out;
    // Each line is ended, not just separated, by LineBreak. That lets SetText tell an empty list
    // ("") from a list with one empty line (a lone break).
    for (const QString &line : *this)
        out += line + LineBreak;
    return out;
}

void TQVStringList::SetText(const QString &text)
{
    clear();
    if (text.isEmpty())
        return;
    QStringList parts = text.split(LineBreak);
    // The break ending the last line leaves an empty part behind, which is no line. Just one is
    // removed: "a", break, break gives "a" and an empty line.
    if (parts.last().isEmpty())
        parts.removeLast();
    append(parts);
}

// Replaces the first line with this name or adds a new one. add_index matters only for a new name:
// the default appends, an index past the end is clamped to the end, and a negative one adds
// nothing, so just existing names are updated.
void TQVStringList::UpdatePair(const QString &Name, const QString &Value, int add_index)
{
    const QString tail = QStringLiteral("\nName:\n") + Name + QStringLiteral("\nValue:\n") + Value;
    const auto check = [&](const QString &label, const QString &checked) {
        if (checked.contains(NameValueSeparator))
            throw EQV_Exception(label + QStringLiteral(" contains NameValueSeparator '") +
                                NameValueSeparator + QLatin1Char('\'') + tail);
        if (checked.contains(LineBreak))
            throw EQV_Exception(label + QStringLiteral(" '") + checked +
                                QStringLiteral("' contains LineBreak") + tail);
    };
    // Both checks come before any change, so a throw leaves the list as it was. A separator or
    // break inside a part would make the line read back as a different pair, or as two lines.
    check(QStringLiteral("Name"), Name);
    check(QStringLiteral("Value"), Value);

    const QString line = Name + NameValueSeparator + Value;
    const int i = IndexOfName(Name);
    if (i >= 0)
        replace(i, line);
    else if (add_index == std::numeric_limits<int>::max())
        append(line);
    else if (add_index >= 0)
        insert(std::min<qsizetype>(add_index, size()), line);
}

// Keeps a set of values under one name, each ended by AppendChar. With '|' as that character,
// adding "a" and then "b" gives "a|b|"; adding "a" again changes nothing.
void TQVStringList::AppendValue(const QString &Name, const QString &Value, QChar AppendChar)
{
    // Without a given character the first candidate this list does not use itself is taken. A list
    // with the default separators gets QV_LF_SERVER.
    if (AppendChar.isNull()) {
        for (QChar c : {QV_LF_SERVER, QV_LIST_LB, QV_LIST_NV}) {
            if (c != NameValueSeparator && c != LineBreak) {
                AppendChar = c;
                break;
            }
        }
        if (AppendChar.isNull())
            throw EQV_Exception(QStringLiteral("NoAppendChar"));
    }
    if (AppendChar == NameValueSeparator)
        throw EQV_Exception(QStringLiteral("AppendChar=NameValueSeparator"));
    if (AppendChar == LineBreak)
        throw EQV_Exception(QStringLiteral("AppendChar=LineBreak"));

    // The leading AppendChar makes the first value searchable like the others, and the enclosing
    // characters prevent partial hits: "|ab|" does not contain "|b|".
    const QString current = this->Value(Name);
    if (QString(AppendChar + current).contains(QString(AppendChar + Value + AppendChar)))
        return;
    UpdatePair(Name, current + Value + AppendChar);
}

// ---- numbers ----

QString QU_OSFehlerText(const QString &text)
{
    // Saved before any string is built, since an allocation or another library call could
    // overwrite errno.
    const int code = errno;
    return QU_OSFehlerText(text, code);
}

QString QU_OSFehlerText(const QString &text, int errorCode)
{
    const QString head = QStringLiteral("Technischer OS-Fehlercode = ") + QString::number(errorCode) +
                         QStringLiteral(" (") + text + QStringLiteral("):");
    try {
        char buf[256] = {};
        // This is the GNU form of strerror_r, which returns the text's address. That may be a
        // fixed string outside buf, so msg must be used and not buf.
        const char *msg = strerror_r(errorCode, buf, sizeof buf);
        if (!msg)
            throw std::runtime_error("strerror_r returned no text");
        return head + QV_LF_SERVER + QString::fromLocal8Bit(msg);
    } catch (const std::exception &e) {
        return head + QV_LF_SERVER + QStringLiteral(" Exc:") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        return head + QV_LF_SERVER + QStringLiteral(" Exc:");
    }
}

namespace {

// The text of a number in the C notation ("." as the decimal point, no
// grouping); false when the notation's characters do not fit.
bool zahlTextC(const QString &text, bool point_format, QString &s)
{
    const QU_LocaleSettings loc = QU_Locale();
    s = text;
    // Point notation is first rewritten into the locale's own, so the steps below serve both
    // cases. With ',' as decimal and '.' as grouping sign, "1,234.5" goes to "1234.5", "1234,5"
    // and finally "1234.5". The order matters: grouping signs must be gone before '.' is replaced.
    // Where the locale already uses "," and "." this way, the rewrite is unnecessary.
    if (point_format &&
        !(loc.thousandSeparator == QLatin1String(",") && loc.decimalSeparator == QLatin1String("."))) {
        s.remove(QLatin1Char(','));
        s.replace(QLatin1Char('.'), loc.decimalSeparator);
    }
    if (!loc.thousandSeparator.isEmpty())
        s.remove(loc.thousandSeparator);
    // Empty text, or text made up of grouping signs alone, counts as zero, not as an error.
    // QU_StrToFloat therefore returns 0 for it and not def.
    if (s.isEmpty())
        s = QStringLiteral("0");
    if (loc.decimalSeparator != QLatin1String(".")) {
        // A point is no number character in this locale.
        if (s.contains(QLatin1Char('.')))
            return false;
        s.replace(loc.decimalSeparator, QLatin1String("."));
    }
    return true;
}

} // namespace

double QU_StrToFloat(const QString &text, bool point_format, double def)
{
    QString s;
    if (!zahlTextC(text, point_format, s))
        return def;
    QLocale c = QLocale::c();
    // Grouping signs of the locale are already removed, so a comma still present does not belong
    // there. Without this option the C locale would accept it as grouping.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(s, &ok);
    // Texts that read as infinity or not-a-number also give def, so the result is finite whenever
    // def is.
    return ok && std::isfinite(v) ? v : def;
}

// Works on characters alone and never goes through a double, so long numbers lose no digits.
// "+007.50" gives "7.5", ".5" gives "0.5".
QString QU_StrToDezimal(const QString &text, bool point_format)
{
    QString s;
    if (!zahlTextC(text, point_format, s))
        return {};
    const QString t = s.trimmed();
    qsizetype i = 0;
    const bool negativ = i < t.size() && t.at(i) == QLatin1Char('-');
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        ++i;
    QString ganz, bruch;
    bool punkt = false;
    for (; i < t.size(); ++i) {
        const QChar ch = t.at(i);
        // A second point fails this test and the digit test too, so it ends in the rejecting
        // branch, as an exponent letter does.
        if (ch == QLatin1Char('.') && !punkt)
            punkt = true;
        else if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            (punkt ? bruch : ganz).append(ch);
        else
            return {};
    }
    if (ganz.isEmpty() && bruch.isEmpty())
        return {};
    while (ganz.size() > 1 && ganz.startsWith(QLatin1Char('0')))
        ganz.remove(0, 1);
    if (ganz.isEmpty())
        ganz = QStringLiteral("0");
    while (bruch.endsWith(QLatin1Char('0')))
        bruch.chop(1);
    QString r = ganz;
    if (!bruch.isEmpty())
        r += QLatin1Char('.') + bruch;
    // Compared after the zeros are stripped, so "-0.00" has already become "0" and gets no sign.
    if (negativ && r != QLatin1String("0"))
        r.prepend(QLatin1Char('-'));
    return r;
}

QString QU_FloatToStr(bool point_format, double x)
{
    const QString decimal = point_format ? QStringLiteral(".") : QU_Locale().decimalSeparator;
    // shortestText takes a single character, so only the first of a longer decimal separator is
    // used, and '.' if there is none.
    return shortestText(x, decimal.isEmpty() ? QLatin1Char('.') : decimal.at(0));
}

// A width of 0 or less means no padding. A number longer than width throws, because cutting it
// would change its value.
QString QU_IntToStrLaenge(qint64 value, int width, const QString &fill)
{
    QString s = QString::number(value);
    if (width <= 0)
        return s;
    if (s.size() > width)
        throw EQV_Exception(QStringLiteral("Zahl '") + s +
                            QStringLiteral("' zu größ für Formatierunglänge ") + QString::number(width) +
                            QLatin1Char('!'));
    // An empty fill would never reach the width.
    if (fill.isEmpty())
        return s;
    while (s.size() < width)
        s.prepend(fill);
    return s;
}

// Counts without overlap, as the search resumes behind each hit: "aa" occurs twice in "aaaa". A
// positive max ends the search early; 0 or less means no limit.
int QU_AnzahlVorkommen(const QString &sub, const QString &text, int max)
{
    if (sub.isEmpty())
        return 0;
    int count = 0;
    for (qsizetype pos = text.indexOf(sub); pos >= 0; pos = text.indexOf(sub, pos + sub.size())) {
        ++count;
        if (max > 0 && count >= max)
            break;
    }
    return count;
}

// ---- lists and colours ----

namespace {
// Calls f with each item of a field list, the last character being the separator that
// ends every item (the last included), until f answers false.
template <typename F> void felderDurchgehen(QStringView text, F &&f)
{
    // A single character would be just the separator, so it holds no items, like the empty text.
    if (text.size() < 2)
        return;
    // The text names its own separator: "a;b;" gives "a" and "b". Callers must end the text with
    // it, otherwise the last character of the data is taken for the separator.
    const QChar sep = text.back();
    qsizetype start = 0;
    for (qsizetype pos = text.indexOf(sep); pos >= 0; pos = text.indexOf(sep, start)) {
        if (!f(text.sliced(start, pos - start)))
            return;
        start = pos + 1;
    }
}
} // namespace

void QU_TextToList(QStringList &list, const QString &text)
{
    list.clear();
    felderDurchgehen(text, [&list](QStringView item) {
        list.append(item.toString());
        return true;
    });
}

// The result points into the given text and is valid only as long as that text's characters are.
// For index 2 in "a;b;c;" the walk passes "a" and "b" and stops at "c".
QStringView QU_TextToListItem(QStringView text, qsizetype index)
{
    QStringView gefunden;
    felderDurchgehen(text, [&](QStringView item) {
        if (index-- > 0)
            return true;
        gefunden = item;
        return false;
    });
    return gefunden;
}

QStringList QU_TextToList(const QString &text)
{
    QStringList l;
    QU_TextToList(l, text);
    return l;
}

QColor QU_TextToColor(const QString &text, bool white_default)
{
    QString s = text;
    // Longest prefix first: if "RGB" were removed earlier, the rest of "RGB: 1 2 3" would keep ":
    // " and split into the wrong number of items.
    for (const char *prefix : {"RGB: ", "RGB:", "RGB ", "RGB"}) {
        if (s.startsWith(QLatin1String(prefix)))
            s.remove(0, qsizetype(std::strlen(prefix)));
    }
    // The added blank serves as the closing separator QU_TextToList expects, so "1 2 3" splits
    // into three items. Double blanks produce empty items, and a count other than three gives the
    // default colour.
    const QStringList items = QU_TextToList(s + QLatin1Char(' '));
    const int def = white_default ? 255 : 0;
    if (items.size() != 3)
        return QColor(def, def, def, 255);
    // An unreadable part takes the default on its own. Only the low eight bits are kept, so 256
    // becomes 0.
    const auto part = [&](int i) { return intOr(items.at(i), def) & 0xFF; };
    return QColor(part(0), part(1), part(2), 255);
}

QVector<double> QU_TextToFloatArray(const QString &text)
{
    QVector<double> out;
    // An unreadable item becomes 0 and is not dropped, so the positions in the array match those
    // in the text.
    for (const QString &item : QU_TextToList(text))
        out.append(QU_StrToFloat(item, true, 0));
    return out;
}

// ---- texts and bytes ----

QString QU_RemoveLeadingLineBreaks(const QString &text)
{
    qsizetype i = 0;
    // Stops with one character left, so a text of nothing but line feeds keeps one.
    // QU_ServerTextBereinigen loses that one too, because it trims the end afterwards.
    while (text.size() - i > 1 && text.at(i) == QLatin1Char('\n'))
        ++i;
    return text.mid(i);
}

QString QU_RemoveTrailingLineBreaks(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char('\n'))
        --n;
    return text.left(n);
}

// One byte per UTF-16 unit, keeping the low eight bits. QU_BytesToStr restores the text exactly
// only if its characters are at most U+00FF; the euro sign U+20AC would become the byte AC.
QByteArray QU_StrToBytes(const QString &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char(text.at(i).unicode() & 0xFF);
    return out;
}

QString QU_BytesToStr(const QByteArray &bytes)
{
    // Every byte becomes the character of the same number: exactly Latin-1.
    return QString::fromLatin1(bytes);
}

QString QU_BytesToHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

QString QU_StrToHex(const QString &text)
{
    return QU_BytesToHex(QU_StrToBytes(text));
}

// Turns server text into display text. Server line breaks become '\n' before trimming, so those at
// either end are removed as well. Doubling '&' suits Qt labels, where a single one marks a
// shortcut key.
QString QU_ServerTextBereinigen(const QString &text, bool double_ampersand)
{
    QString s = text;
    s.replace(QV_EURO_SERVER, QChar(0x20AC));
    s.replace(QV_LF_SERVER, QLatin1Char('\n'));
    s.replace(QV_LIST_LB, QChar(0x203A));
    if (double_ampersand)
        s.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QU_RemoveTrailingLineBreaks(QU_RemoveLeadingLineBreaks(s));
}

QString QU_OhneRahmenzeichen(QString text)
{
    text.removeIf([](QChar c) { return c.unicode() <= 0x0003; });
    return text;
}

// ---- dates and times ----

QDateTime QU_YYYYMMDDToDate(const QString &text)
{
    if (text.size() != 8 || text == QLatin1String("00000000"))
        return QDateTime::currentDateTime();
    const QStringView v(text);
    const QDate d(intOrRaise(v.mid(0, 4)), intOrRaise(v.mid(4, 2)), intOrRaise(v.mid(6, 2)));
    if (!d.isValid())
        throw EQV_ConvertError(QStringLiteral("Ungültiges Argument zum Codieren des Datums: ") + text);
    return QDateTime(d, QTime(0, 0));
}

// Parts are joined with '_' in a fixed order; all three together look like "20240131_1405_07123".
// An invalid when, which is the default argument, means now, read once so that the parts fit
// together.
QString QU_Zeitstempel(bool with_date, bool with_hhnn, bool with_sszzz, const QDateTime &when)
{
    const QDateTime t = when.isValid() ? when : QDateTime::currentDateTime();
    QStringList parts;
    if (with_date)
        parts << t.toString(QStringLiteral("yyyyMMdd"));
    if (with_hhnn)
        parts << t.toString(QStringLiteral("HHmm"));
    if (with_sszzz)
        parts << t.toString(QStringLiteral("sszzz"));
    return parts.join(QLatin1Char('_'));
}

// An empty result means the date is valid; otherwise it is the message to show. "20230230" passes
// the range tests but fails the calendar check, so it gets the second message.
QString QU_DatumPruefen(const QString &text)
{
    const QString formal = QStringLiteral("Datum ist formal ungültig.");
    if (text.size() != 8)
        return formal;
    const QStringView v(text);
    const int y = intOr(v.mid(0, 4), 0);
    const int m = intOr(v.mid(4, 2), 0);
    const int d = intOr(v.mid(6, 2), 0);
    if (y < 1900 || y > 2099 || m < 1 || m > 12 || d < 1 || d > 31)
        return formal;
    if (!QDate::isValid(y, m, d))
        return QStringLiteral("Datum existiert nicht.");
    return {};
}

QString QU_YYYYMMDDToTMJ(const QString &text)
{
    // The open-ended date 99999999 would fail the check, so it is shown as 31.12.2099.
    // QU_TMJToYYYYMMDD maps 99.99.9999 to the same day.
    const QString s = text == QLatin1String("99999999") ? QStringLiteral("20991231") : text;
    if (!QU_DatumPruefen(s).isEmpty())
        return QStringLiteral("00.00.0000");
    return s.mid(6, 2) + QLatin1Char('.') + s.mid(4, 2) + QLatin1Char('.') + s.left(4);
}

QString QU_TMJToYYYYMMDD(const QString &text)
{
    if (text.size() != 10)
        return QStringLiteral("00000000");
    // Picks the digits by position: "31.12.2024" gives "20241231". The characters at positions 2
    // and 5 are not checked.
    QString s = text.mid(6, 4) + text.mid(3, 2) + text.left(2);
    if (s == QLatin1String("99999999"))
        s = QStringLiteral("20991231");
    return QU_DatumPruefen(s).isEmpty() ? s : QStringLiteral("00000000");
}

// Accepts "hhmm" and "hh:mm" and puts the time on today's date. Another shape or a value out of
// range gives today's midnight, but parts that are not numbers throw.
QDateTime QU_StrToTime(const QString &text)
{
    const QDate today = QDate::currentDate();
    const QStringView v(text);
    QStringView hh, nn;
    if (text.size() == 4) {
        hh = v.mid(0, 2);
        nn = v.mid(2, 2);
    } else if (text.size() == 5 && text.at(2) == QLatin1Char(':')) {
        hh = v.mid(0, 2);
        nn = v.mid(3, 2);
    } else {
        return QDateTime(today, QTime(0, 0));
    }
    const int h = intOrRaise(hh);
    const int n = intOrRaise(nn);
    if (h < 0 || h > 23 || n < 0 || n > 59)
        return QDateTime(today, QTime(0, 0));
    return QDateTime(today, QTime(h, n));
}

QString QU_StundenToHHMM(double hours)
{
    // Written as a negated range so that NaN, for which each comparison is false, is rejected as
    // well.
    if (!(hours >= 0 && hours < 24))
        return QStringLiteral("00:00");
    const double whole = std::trunc(hours);
    // Rounding can reach 60, as for 1.999 hours (59.94 minutes). The cap makes that 01:59 and
    // avoids "01:60".
    const int minutes = std::min(int(std::nearbyint((hours - whole) * 60)), 59);
    return twoDigits(int(whole)) + QLatin1Char(':') + twoDigits(minutes);
}

QString QU_StundenTextToHHMM(const QString &text)
{
    // The fallback -1 lies outside the accepted range, so unreadable text ends as "00:00".
    return QU_StundenToHHMM(QU_StrToFloat(text, true, -1));
}

QString QU_HHMMToStundenText(const QString &text)
{
    if (text.size() != 5)
        return QStringLiteral("0");
    const HHMM t = parseHHMM(text);
    // Written with a point whatever the locale, so QU_StundenTextToHHMM can read it back: "07:45"
    // gives "7.75".
    return QU_FloatToStr(true, t.hours + t.minutes / 60.0);
}

QString QU_HHMMToMinutenText(const QString &text)
{
    if (text.size() != 5)
        return QStringLiteral("0");
    const HHMM t = parseHHMM(text);
    return QString::number(t.hours * 60 + t.minutes);
}

QString QU_MinutenToHHMM(int minutes)
{
    // A negative count is no time of day.
    if (minutes < 0)
        return QStringLiteral("00:00");
    // From 1440 minutes on, the result stays at the last minute of the day and does not wrap to
    // the next.
    if (minutes / 60 > 23)
        return QStringLiteral("23:59");
    return twoDigits(minutes / 60) + QLatin1Char(':') + twoDigits(minutes % 60);
}

QString QU_MinutenTextToHHMM(const QString &text)
{
    return QU_MinutenToHHMM(intOr(text, 0));
}

// Inverse of QU_DistanzZuDaempfung for the same n, which must not be 0: a = 60 and n = 2 give 10^3
// = 1000.
double QU_DaempfungZuDistanz(double a, double n)
{
    return std::pow(10.0, a / (10.0 * n));
}

// d must be positive for a finite result. A distance of 1 gives 0, and with n = 2 each factor of
// ten adds 20.
double QU_DistanzZuDaempfung(double d, double n)
{
    return 10.0 * n * std::log10(d);
}

QString QU_DauerText(int seconds, bool short_form)
{
    if (seconds < 0)
        return {};
    const int h = seconds / 3600;
    const int m = seconds / 60 % 60;
    const int s = seconds % 60;
    // The long form leaves out zero hours and minutes but keeps the seconds: 3725 gives
    // "01h02m05s", 3605 gives "01h05s".
    if (!short_form) {
        QString out;
        if (h > 0)
            out += twoDigits(h) + QLatin1Char('h');
        if (m > 0)
            out += twoDigits(m) + QLatin1Char('m');
        return out + twoDigits(s) + QLatin1Char('s');
    }
    // The short form gets coarser as time grows: 3725 gives ">1h", 200 gives ">3m", and below
    // three minutes it stays exact, so 125 gives "2m05s".
    if (h > 0)
        return QLatin1Char('>') + QString::number(h) + QLatin1Char('h');
    if (m >= 3)
        return QLatin1Char('>') + QString::number(m) + QLatin1Char('m');
    return (m > 0 ? QString::number(m) + QLatin1Char('m') : QString()) + twoDigits(s) + QLatin1Char('s');
}

QString QU_GroesseText(qint64 bytes, bool short_units)
{
    static const char *const shortNames[] = {"B", "KB", "MB", "GB", "TB"};
    static const char *const longNames[] = {"Bytes", "Kilobytes", "Megabytes", "Gigabytes", "Terabytes"};
    double v = double(bytes);
    int unit = 0;
    // The limit of 4 is the last index of both name tables, so larger sizes stay in terabytes.
    // 1536 is divided once and gives 1.5 with the unit KB.
    while (unit < 4 && v / 1024 >= 1) {
        v /= 1024;
        ++unit;
    }
    v = std::round(v * 100) / 100;
    return QU_FloatToStr(false, v) + QLatin1Char(' ') +
           QLatin1String(short_units ? shortNames[unit] : longNames[unit]);
}

namespace {
// Lets QU_Zeitmessung skip the mutex while no test clock is set; g_testUhr itself is touched only
// under g_testUhrLock.
std::atomic<bool> g_hatTestUhr{false};
std::mutex g_testUhrLock;
std::function<double()> g_testUhr;
} // namespace

double QU_Zeitmessung(int)
{
    if (g_hatTestUhr.load()) {
        std::lock_guard g(g_testUhrLock);
        // Asked again under the lock, because the test clock may have been removed after the flag
        // was read. The clock runs with the lock held, so it must not call QU_Zeitmessung or
        // QU_Zeitmessung_SetTestUhr itself.
        if (g_testUhr)
            return g_testUhr();
    }
    startClock();
    return double(g_start.elapsed()) / 1000.0;
}

void QU_Zeitmessung_SetTestUhr(std::function<double()> uhr)
{
    std::lock_guard g(g_testUhrLock);
    g_testUhr = std::move(uhr);
    // Set after the function is stored and under the same lock, so the flag matches g_testUhr
    // whenever the lock is free. An empty function switches back to the real clock.
    g_hatTestUhr = bool(g_testUhr);
}

QMarginsF QU_RectAlle(float x)
{
    return QMarginsF(x, x, x, x);
}

bool QU_IsCapsLockOn()
{
    return false;
}
