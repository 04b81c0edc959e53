/*
 * Checks the QU_ conversion helpers and TQVStringList against literal input and output pairs. Most
 * tests walk a local table, name the current row with SCOPED_TRACE and use EXPECT macros, so one
 * failing row does not hide those after it. The fixture controls the process-wide default locale,
 * and QU_Startup carries it into the helpers, so a locale change takes effect for them through
 * that pair of calls. Tests of server formats run the same rows under two locales to show which
 * results may differ. Table rows stand alone, while the two list tests build up one list step by
 * step, so their order matters.
 */
#include "QVException.h"
#include "UQV.Utils.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

namespace {

const QChar NL = QLatin1Char('\n');

// Switches the default locale the helpers copy at start-up and puts the old one
// back afterwards, so every test sees the locale it asks for.
class Utils : public ::testing::Test {
protected:
    // A default-constructed QLocale is the current default, so this must be read before a test
    // body calls useLocale.
    void SetUp() override { m_saved = QLocale(); }
    void TearDown() override
    {
        QLocale::setDefault(m_saved);
        // Has to follow setDefault: the helpers work on their own copy, and without this call they
        // would keep the last test's locale.
        QU_Startup();
    }
    static void useLocale(const QLocale &l)
    {
        // The default is set first because QU_Startup reads it; in the other order the helpers
        // would be one switch behind.
        QLocale::setDefault(l);
        QU_Startup();
    }
    static QLocale german() { return QLocale(QLocale::German, QLocale::Germany); }
    // Runs body once under the C locale and once under German, telling which.
    void eachLocale(const std::function<void(bool german)> &body)
    {
        // The C locale runs first and German last, so German stays active after the loop until
        // TearDown or another useLocale.
        for (bool de : {false, true}) {
            SCOPED_TRACE(de ? "German locale" : "C locale");
            useLocale(de ? german() : QLocale::c());
            body(de);
        }
    }

private:
    QLocale m_saved;
};

// Turns an expected exception into a comparable string. Without an exception the placeholder text
// comes back, so a helper that fails to raise shows up as a plain mismatch. Exceptions other than
// EQV_Exception and its subclasses pass through to the test framework.
template <typename F> QString raisedText(F &&f)
{
    try {
        f();
    } catch (const EQV_Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

TEST_F(Utils, StartupCopiesLocaleWithFourDigitYears)
{
    // Qt's own short formats for German and US English have two-digit years (dd.MM.yy and M/d/yy);
    // the helpers' copy is expected to widen them to yyyy and keep the order and separators.
    useLocale(german());
    EXPECT_EQ(QU_Locale().decimalSeparator, QStringLiteral(","));
    EXPECT_EQ(QU_Locale().thousandSeparator, QStringLiteral("."));
    EXPECT_EQ(QU_Locale().shortDateFormat, QStringLiteral("dd.MM.yyyy"));
    useLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(QU_Locale().shortDateFormat, QStringLiteral("M/d/yyyy"));
    useLocale(QLocale::c());
    EXPECT_EQ(QU_Locale().decimalSeparator, QStringLiteral("."));
    // Compared with Qt's own answer instead of a literal: the C locale's short format is expected
    // to come through unchanged.
    EXPECT_EQ(QU_Locale().shortDateFormat, QLocale::c().dateFormat(QLocale::ShortFormat));
}

// Selects the helper a row calls in the switch below; a new enumerator needs a case there, or its
// result stays empty.
enum class Op { Normieren, Hat, Wert, Int };
// One call on an option string. The helpers may rewrite the string they are given, so a row holds
// both the answer and the text expected in the variable afterwards.
struct OptionCase {
    const char *options;
    Op op;
    const char *name;
    const char *expected; // Boolean as "1"/"0", Integer in decimal
    const char *normalised;
};

TEST_F(Utils, OptionWords)
{
    // Names match whole and by case: "ab" is not option "b", and "A=1" does not answer "a".
    // QU_HatOption wants the bare word, so "a=1" does not count as having "a". Quotes protect ";",
    // "=" and ":" inside a value, and a missing end quote still gives "abc". With "x:1;x=2" the
    // "=" entry wins. Integers round halves to the even neighbour (2.5 to 2, 3.5 to 4), and 1e12,
    // too large for 32 bits, gives 0.
    const OptionCase cases[] = {
        {"", Op::Normieren, "", "", ""},
        {";", Op::Normieren, "", "", ";"},
        {"a;b", Op::Normieren, "", "", ";a;b;"},
        {"a=1;b", Op::Hat, "b", "1", ";a=1;b;"},
        {"a=1;b", Op::Hat, "a", "0", ";a=1;b;"},
        {"ab;b=1", Op::Hat, "b", "0", ";ab;b=1;"},
        {"a=1;b", Op::Wert, "a", "1", ";a=1;b;"},
        {"a=1;b", Op::Wert, "b", "", ";a=1;b;"},
        {"ba=7;a=8", Op::Wert, "a", "8", ";ba=7;a=8;"},
        {"A=1", Op::Wert, "a", "", ";A=1;"},
        {"x:\"5;6\"", Op::Wert, "x", "5;6", ";x:\"5;6\";"},
        {"x=\"abc", Op::Wert, "x", "abc", ";x=\"abc;"},
        {"x=\"a=b:c;\";y=2", Op::Wert, "x", "a=b:c;", ";x=\"a=b:c;\";y=2;"},
        {"x:1;x=2", Op::Wert, "x", "2", ";x:1;x=2;"},
        {"x=", Op::Wert, "x", "", ";x=;"},
        {"", Op::Wert, "x", "", ""},
        {"a=1", Op::Int, "n", "0", ";a=1;"},
        {"n=", Op::Int, "n", "0", ";n=;"},
        {"n=abc", Op::Int, "n", "0", ";n=abc;"},
        {"n=42", Op::Int, "n", "42", ";n=42;"},
        {"n=2.5", Op::Int, "n", "2", ";n=2.5;"},
        {"n=3.5", Op::Int, "n", "4", ";n=3.5;"},
        {"n=-2.5", Op::Int, "n", "-2", ";n=-2.5;"},
        {"n=2.6", Op::Int, "n", "3", ";n=2.6;"},
        {"n=1e12", Op::Int, "n", "0", ";n=1e12;"},
    };
    // Option values are server numbers: the device locale must not change them.
    eachLocale([&](bool) {
        for (const OptionCase &c : cases) {
            SCOPED_TRACE(std::string(c.options) + " / " + c.name);
            // A fresh variable per row, since the call changes it in place and the result is
            // compared below.
            QString opts = QString::fromUtf8(c.options);
            const QString name = QString::fromUtf8(c.name);
            // Stays empty for Op::Normieren, which has no answer of its own; those rows therefore
            // expect "".
            QString got;
            switch (c.op) {
            case Op::Normieren:
                QU_OptionenNormieren(opts);
                break;
            case Op::Hat:
                got = QU_HatOption(opts, name) ? QStringLiteral("1") : QStringLiteral("0");
                break;
            case Op::Wert:
                got = QU_OptionWert(opts, name);
                break;
            case Op::Int:
                got = QString::number(QU_OptionInt(opts, name));
                break;
            }
            EXPECT_EQ(got, QString::fromUtf8(c.expected));
            // Reading an option also normalises the string: "a=1;b" becomes ";a=1;b;", with a
            // separator around each entry. An empty string stays empty.
            EXPECT_EQ(opts, QString::fromUtf8(c.normalised));
        }
    });
}

// A value, a flag of the helper, and the text expected under C and German.
template <typename T> struct TextCase {
    T in;
    bool flag;
    const char *c;
    const char *de;
};

// A text to read and the number expected under each locale; with point set both columns agree,
// because that format does not depend on the locale.
struct FloatCase {
    const char *text;
    bool point;
    double c;
    double de;
};

TEST_F(Utils, NumbersFollowLocaleUnlessPointFormat)
{
    // The active locale's group separator is dropped wherever it stands: "2.5" reads as 25 in
    // German and "1,5" as 15 in C. Unreadable text, "inf" included, gives the caller's default,
    // here -1, but empty text gives 0 and not the default.
    const FloatCase reads[] = {
        {"2.5", true, 2.5, 2.5},
        {"1,234.5", true, 1234.5, 1234.5},
        {"2.5", false, 2.5, 25},
        {"1,5", false, 15, 1.5},
        {"1.234,5", false, 1.2345, 1234.5},
        {"", true, 0, 0},
        {"", false, 0, 0},
        {"abc", true, -1, -1},
        {"-1e3", true, -1000, -1000},
        {"inf", false, -1, -1},
        {" 7 ", true, 7, 7},
    };
    // The flag asks for point format. No group separators are written, and the digits are the
    // shortest that read back to the same double, hence 0.30000000000000004. Very small and very
    // large values change to an exponent: 0.00001 is still written out, 1e-7 is not.
    const TextCase<double> writes[] = {
        {1.5, false, "1.5", "1,5"},
        {1.5, true, "1.5", "1.5"},
        {-0.25, false, "-0.25", "-0,25"},
        {0, false, "0", "0"},
        {1e6, false, "1000000", "1000000"},
        {0.1 + 0.2, true, "0.30000000000000004", "0.30000000000000004"},
        {0.00001, true, "0.00001", "0.00001"},
        {1e-7, true, "1E-7", "1E-7"},
        {1.5e20, false, "1.5E20", "1,5E20"},
    };
    // The flag picks the short unit names. Units step by 1024, so 1023 stays in bytes, and 1500000
    // / 1048576 = 1.4305 becomes 1.43. Terabytes are the last unit, so 2^50 shows as 1024 TB. The
    // qint64 casts come before the shifts because these values do not fit an int.
    const TextCase<qint64> sizes[] = {
        {1536, true, "1.5 KB", "1,5 KB"},
        {512, false, "512 Bytes", "512 Bytes"},
        {0, true, "0 B", "0 B"},
        {1023, true, "1023 B", "1023 B"},
        {1024, false, "1 Kilobytes", "1 Kilobytes"},
        {1500000, true, "1.43 MB", "1,43 MB"},
        {qint64(3) << 30, false, "3 Gigabytes", "3 Gigabytes"},
        {qint64(1) << 50, true, "1024 TB", "1024 TB"},
    };
    eachLocale([&](bool de) {
        for (const FloatCase &c : reads) {
            SCOPED_TRACE(std::string(c.text) + (c.point ? " point" : " locale"));
            // The default of -1 differs from the 0 of empty text, so the rows can tell a failed
            // read from an empty one.
            EXPECT_DOUBLE_EQ(QU_StrToFloat(QString::fromUtf8(c.text), c.point, -1), de ? c.de : c.c);
        }
        for (const auto &c : writes) {
            SCOPED_TRACE(c.c);
            EXPECT_EQ(QU_FloatToStr(c.flag, c.in), QString::fromUtf8(de ? c.de : c.c));
        }
        for (const auto &c : sizes) {
            SCOPED_TRACE(c.c);
            EXPECT_EQ(QU_GroesseText(c.in, c.flag), QString::fromUtf8(de ? c.de : c.c));
        }
        // The last ";" ends an item and does not start one: the items are "1.5", "2", "x" and "",
        // and the last two read as 0. The point format holds under German too, where "1.5" would
        // otherwise become 15.
        const QVector<double> arr = QU_TextToFloatArray(QStringLiteral("1.5;2;x;;"));
        EXPECT_EQ(arr, (QVector<double>{1.5, 2, 0, 0}));
    });
}

TEST_F(Utils, IntegerTexts)
{
    // Pads on the left up to the given width. Width 0 means no limit, and an empty fill text
    // leaves the number unpadded.
    EXPECT_EQ(QU_IntToStrLaenge(5, 3, QStringLiteral("0")), QStringLiteral("005"));
    EXPECT_EQ(QU_IntToStrLaenge(7, 3, QStringLiteral(" ")), QStringLiteral("  7"));
    EXPECT_EQ(QU_IntToStrLaenge(123, 3, QStringLiteral("0")), QStringLiteral("123"));
    EXPECT_EQ(QU_IntToStrLaenge(123456, 0, QStringLiteral("0")), QStringLiteral("123456"));
    EXPECT_EQ(QU_IntToStrLaenge(5, 3, QString()), QStringLiteral("5"));
    // A number longer than its width raises instead of being cut, so a fixed-width field cannot
    // silently lose digits.
    EXPECT_EQ(raisedText([] { QU_IntToStrLaenge(1234, 3, QStringLiteral("0")); }),
              QStringLiteral("Zahl '1234' zu größ für Formatierunglänge 3!"));

    // Matches do not overlap: "aaaaa" holds "aa" twice, at 0 and 2. The last argument is a
    // zero-based start, so from index 2 "banana" still has the "a" at 3 and 5. An empty search
    // text counts 0.
    EXPECT_EQ(QU_AnzahlVorkommen(QStringLiteral("aa"), QStringLiteral("aaaaa"), 0), 2);
    EXPECT_EQ(QU_AnzahlVorkommen(QStringLiteral("a"), QStringLiteral("banana"), 2), 2);
    EXPECT_EQ(QU_AnzahlVorkommen(QStringLiteral("a"), QStringLiteral("banana"), 0), 3);
    EXPECT_EQ(QU_AnzahlVorkommen(QString(), QStringLiteral("banana"), 0), 0);
}

TEST_F(Utils, SplitRule)
{
    // The text's last character is its separator. "x|y|" therefore splits at "|", and "a;b" splits
    // at "b", which leaves the single item "a;". A lone separator gives an empty list, while ";;"
    // gives two empty items.
    const struct {
        const char *text;
        QStringList items;
    } cases[] = {
        {"", {}},         {";", {}},       {"a;;b;", {"a", "", "b"}},
        {";;", {"", ""}}, {"a;b", {"a;"}}, {"x|y|", {"x", "y"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with an old entry to show that the helper replaces the list's content and does
        // not append to it.
        QStringList list{QStringLiteral("stale")};
        QU_TextToList(list, QString::fromUtf8(c.text));
        EXPECT_EQ(list, c.items);
        // One item alone is the item of the whole list; past the last there is none.
        for (qsizetype i = 0; i <= c.items.size(); ++i)
            EXPECT_EQ(QU_TextToListItem(QString::fromUtf8(c.text), i).toString(), c.items.value(i)) << i;
    }
}

TEST_F(Utils, ColourTexts)
{
    // The prefix is an upper-case "RGB" with optional colon and space. A component keeps its low
    // byte: 300 becomes 300 - 256 = 44, and -1 becomes 255. One unreadable component falls back to
    // 0, or to 255 with white set. A wrong number of parts makes the whole colour black or white;
    // a double space causes this, as it adds an empty part. Lower-case "rgb:1" is simply an
    // unreadable first component.
    const struct {
        const char *text;
        bool white;
        QColor expected;
    } cases[] = {
        {"RGB: 255 0 0", false, QColor(255, 0, 0)}, {"RGB:10 20 30", false, QColor(10, 20, 30)},
        {"RGB 1 2 3", false, QColor(1, 2, 3)},      {"RGB4 5 6", false, QColor(4, 5, 6)},
        {"7 8 9", false, QColor(7, 8, 9)},          {"300 -1 0", false, QColor(44, 255, 0)},
        {"x 20 30", false, QColor(0, 20, 30)},      {"x 20 30", true, QColor(255, 20, 30)},
        {"RGB:10 20", false, QColor(0, 0, 0)},      {"RGB:10 20", true, QColor(255, 255, 255)},
        {"10  20 30", false, QColor(0, 0, 0)},      {"", true, QColor(255, 255, 255)},
        {"rgb:1 2 3", false, QColor(0, 2, 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QColor got = QU_TextToColor(QString::fromUtf8(c.text), c.white);
        EXPECT_EQ(got.rgba(), c.expected.rgba());
        EXPECT_EQ(got.alpha(), 255);
    }
}

TEST_F(Utils, TextsAndBytes)
{
    const QString lfS = QString(QV_LF_SERVER);
    const struct {
        QString text;
        bool amp;
        QString expected;
    } cleanups[] = {
        {lfS + lfS + QStringLiteral("a") + lfS + QStringLiteral("b") + lfS, false, QStringLiteral("a\nb")},
        {QString(QV_EURO_SERVER) + QStringLiteral(" 5 ") + QV_LIST_LB, false, QStringLiteral("€ 5 ›")},
        {QStringLiteral("A&B"), true, QStringLiteral("A&&B")},
        {QStringLiteral("A&B"), false, QStringLiteral("A&B")},
        {lfS + lfS, false, QString()},
        {QString(), true, QString()},
    };
    for (const auto &c : cleanups) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(QU_ServerTextBereinigen(c.text, c.amp), c.expected);
    }
    EXPECT_EQ(QU_RemoveLeadingLineBreaks(QStringLiteral("\n\nx")), QStringLiteral("x"));
    // The two helpers differ on text made of breaks alone: removing leading ones keeps the last,
    // removing trailing ones leaves nothing.
    EXPECT_EQ(QU_RemoveLeadingLineBreaks(QStringLiteral("\n\n")), QStringLiteral("\n"));
    EXPECT_EQ(QU_RemoveTrailingLineBreaks(QStringLiteral("x\n\n")), QStringLiteral("x"));
    EXPECT_EQ(QU_RemoveTrailingLineBreaks(QStringLiteral("\n")), QString());

    const QString binary = QStringLiteral("A") + QChar(0x00FF) + QChar(0x20AC) + QChar(0);
    // Each character gives its low byte, so U+20AC becomes AC. The explicit length of 4 keeps the
    // final zero byte in the comparison.
    EXPECT_EQ(QU_StrToBytes(binary), QByteArray("A\xFF\xAC\x00", 4));
    EXPECT_EQ(QU_StrToHex(binary), QStringLiteral("41FFAC00"));
    // Bytes map one to one to code points up to U+00FF, with no UTF-8 decoding, and a zero byte
    // does not end the text.
    EXPECT_EQ(QU_BytesToStr(QByteArray("\x80\x00z", 3)), QString(QChar(0x80)) + QChar(0) + QLatin1Char('z'));

    // The helper reports the thread's current errno, so it is set directly before the call; a
    // library call in between could overwrite it.
    errno = ENOENT;
    const QString os = QU_OSFehlerText(QStringLiteral("open"));
    EXPECT_EQ(os, QStringLiteral("Technischer OS-Fehlercode = 2 (open):") + QV_LF_SERVER +
                      QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST_F(Utils, Dates)
{
    // The two messages separate a malformed or out-of-range date (wrong length, letters, month 13,
    // day 32, years 1899 and 2100) from a well-formed one that the calendar lacks, such as 30
    // February.
    const QString formal = QStringLiteral("Datum ist formal ungültig.");
    const QString missing = QStringLiteral("Datum existiert nicht.");
    const struct {
        const char *text;
        QString check;
        const char *tmj;
    } cases[] = {
        {"20240229", {}, "29.02.2024"},      {"20240230", missing, "00.00.0000"},
        {"20230229", missing, "00.00.0000"}, {"20260431", missing, "00.00.0000"},
        {"18991231", formal, "00.00.0000"},  {"21000101", formal, "00.00.0000"},
        {"20261301", formal, "00.00.0000"},  {"20260132", formal, "00.00.0000"},
        {"2026010", formal, "00.00.0000"},   {"2026ab01", formal, "00.00.0000"},
        {"99999999", formal, "31.12.2099"},  {"19000101", {}, "01.01.1900"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QU_DatumPruefen(QString::fromUtf8(c.text)), c.check);
        // Conversion does not mirror the check exactly: 99999999 fails the check yet converts to
        // 31.12.2099. The other rejected dates become 00.00.0000.
        EXPECT_EQ(QU_YYYYMMDDToTMJ(QString::fromUtf8(c.text)), QString::fromUtf8(c.tmj));
    }
    // The way back needs two-digit days and months, so "1.1.2026" gives zeros. All nines become
    // 20991231, so they do not survive a round trip.
    const struct {
        const char *tmj;
        const char *yyyymmdd;
    } back[] = {
        {"16.12.2026", "20261216"}, {"99.99.9999", "20991231"}, {"30.02.2024", "00000000"},
        {"1.1.2026", "00000000"},   {"01.01.1899", "00000000"}, {"", "00000000"},
    };
    for (const auto &c : back) {
        SCOPED_TRACE(c.tmj);
        EXPECT_EQ(QU_TMJToYYYYMMDD(QString::fromUtf8(c.tmj)), QString::fromUtf8(c.yyyymmdd));
    }

    EXPECT_EQ(QU_YYYYMMDDToDate(QStringLiteral("20261216")), QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
    // Eight characters that form no real date raise, unlike the zero, short and empty texts below,
    // which mean the current moment.
    EXPECT_THROW(QU_YYYYMMDDToDate(QStringLiteral("20260230")), EQV_ConvertError);
    EXPECT_THROW(QU_YYYYMMDDToDate(QStringLiteral("2026xx01")), EQV_ConvertError);
    for (const char *now : {"00000000", "2026121", ""}) {
        SCOPED_TRACE(now);
        // The clock moves on during the call, so the result is checked to lie between two readings
        // and not for equality.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime got = QU_YYYYMMDDToDate(QString::fromUtf8(now));
        EXPECT_TRUE(got >= before && got <= QDateTime::currentDateTime());
    }
}

TEST_F(Utils, TimesOfDay)
{
    // Wrong length, wrong separator or an out-of-range part gives midnight without an error, so
    // "2400", "930" and "09-30" all end at 00:00. Letters where digits belong raise.
    const struct {
        const char *text;
        std::optional<QTime> time; // empty: raises
    } cases[] = {
        {"0930", QTime(9, 30)}, {"09:30", QTime(9, 30)}, {"2359", QTime(23, 59)}, {"2400", QTime(0, 0)},
        {"09:60", QTime(0, 0)}, {"09-30", QTime(0, 0)},  {"930", QTime(0, 0)},    {"", QTime(0, 0)},
        {"ab30", std::nullopt}, {"09:x1", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.time) {
            EXPECT_THROW(QU_StrToTime(QString::fromUtf8(c.text)), EQV_ConvertError);
            continue;
        }
        const QDate today = QDate::currentDate();
        const QDateTime got = QU_StrToTime(QString::fromUtf8(c.text));
        EXPECT_EQ(got.time(), *c.time);
        // The date may change between the call and the check, so both the day read before and the
        // day read now are accepted.
        EXPECT_TRUE(got.date() == today || got.date() == QDate::currentDate());
    }

    const QDateTime at(QDate(2026, 12, 16), QTime(1, 2, 3, 4));
    // Date, hours with minutes, and seconds with milliseconds are three optional blocks; 3 s and 4
    // ms give "03004". Underscores stand only between blocks present.
    EXPECT_EQ(QU_Zeitstempel(true, true, true, at), QStringLiteral("20261216_0102_03004"));
    EXPECT_EQ(QU_Zeitstempel(false, true, true, at), QStringLiteral("0102_03004"));
    EXPECT_EQ(QU_Zeitstempel(true, false, true, at), QStringLiteral("20261216_03004"));
    EXPECT_EQ(QU_Zeitstempel(false, false, false, at), QString());
    // Without a moment the result depends on the clock, so just the length is checked: 8 + 1 + 4 +
    // 1 + 5 = 19.
    EXPECT_EQ(QU_Zeitstempel(true, true, true).size(), 19);
}

TEST_F(Utils, HoursMinutesAndDurations)
{
    // Minutes are cut, not rounded: 23.9999 h is 1439.994 minutes and shows 23:59. Values outside
    // the day, 24 and -0.5, give 00:00.
    const struct {
        double hours;
        const char *hhmm;
    } hours[] = {
        {1.5, "01:30"}, {0, "00:00"}, {23.9999, "23:59"}, {9.75, "09:45"}, {24, "00:00"}, {-0.5, "00:00"},
    };
    for (const auto &c : hours) {
        SCOPED_TRACE(c.hhmm);
        EXPECT_EQ(QU_StundenToHHMM(c.hours), QString::fromUtf8(c.hhmm));
    }

    // Text conversions read and write numbers in point format under every locale.
    const struct {
        // The helpers share one signature, so a row can carry the function it tests. Text not
        // shaped HH:MM gives 0, but within that shape a part that is unreadable or too large
        // counts as its maximum: "xx:30" is 23.5 hours, "02:99" is 2 + 59/60, and "xx:xx" is 23 *
        // 60 + 59 = 1439.
        QString (*fn)(const QString &);
        const char *in;
        const char *out;
    } texts[] = {
        {QU_StundenTextToHHMM, "7.25", "07:15"}, {QU_StundenTextToHHMM, "x", "00:00"},
        {QU_StundenTextToHHMM, "", "00:00"},     {QU_HHMMToStundenText, "01:30", "1.5"},
        {QU_HHMMToStundenText, "xx:30", "23.5"}, {QU_HHMMToStundenText, "02:99", "2.9833333333333334"},
        {QU_HHMMToStundenText, "1:30", "0"},     {QU_HHMMToMinutenText, "01:30", "90"},
        {QU_HHMMToMinutenText, "xx:xx", "1439"}, {QU_HHMMToMinutenText, "0130", "0"},
        {QU_MinutenTextToHHMM, "90", "01:30"},   {QU_MinutenTextToHHMM, "x", "00:00"},
    };
    eachLocale([&](bool) {
        for (const auto &c : texts) {
            SCOPED_TRACE(c.in);
            EXPECT_EQ(c.fn(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
        }
    });

    const struct {
        // Clamped to 0 through 1439, unlike the hours above: 1440 minutes stay at 23:59, whereas
        // 24 hours show 00:00.
        int minutes;
        const char *hhmm;
    } minutes[] = {{0, "00:00"},    {65, "01:05"},     {1439, "23:59"},
                   {1440, "23:59"}, {100000, "23:59"}, {-5, "00:00"}};
    for (const auto &c : minutes) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(QU_MinutenToHHMM(c.minutes), QString::fromUtf8(c.hhmm));
    }

    const struct {
        // The long form leaves out zero hours and minutes but always shows seconds, so 216000 is
        // "60h00s". The short form drops the leading zero of the minutes and, for longer times,
        // keeps just the largest unit behind ">": 125 is still "2m05s", 200 is ">3m". A negative
        // duration gives empty text.
        int seconds;
        const char *longForm;
        const char *shortForm;
    } durations[] = {
        {3725, "01h02m05s", ">1h"}, {65, "01m05s", "1m05s"},    {5, "05s", "05s"},
        {216000, "60h00s", ">60h"}, {3700, "01h01m40s", ">1h"}, {200, "03m20s", ">3m"},
        {125, "02m05s", "2m05s"},   {0, "00s", "00s"},          {-1, "", ""},
    };
    for (const auto &c : durations) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(QU_DauerText(c.seconds, false), QString::fromUtf8(c.longForm));
        EXPECT_EQ(QU_DauerText(c.seconds, true), QString::fromUtf8(c.shortForm));
    }

    EXPECT_DOUBLE_EQ(QU_DaempfungZuDistanz(22, 2.2), 10);
    // Converting there and back with the same factor must return the start value; 22 / 2.2 = 10
    // above fixes the direction.
    EXPECT_DOUBLE_EQ(QU_DistanzZuDaempfung(QU_DaempfungZuDistanz(57.5, 2.2), 2.2), 57.5);
}

TEST_F(Utils, QVListeUpdatePair)
{
    TQVStringList l = TQVStringList::Create_QVListe();
    const QChar nv = QV_LIST_NV;
    const QChar lb = QV_LIST_LB;
    EXPECT_EQ(l.NameValueSeparator, nv);
    EXPECT_EQ(l.LineBreak, lb);

    // Each pair ends with a line break, so the final one adds no third entry. "b" has an empty
    // value and still counts as a pair.
    l.SetText(QStringLiteral("a") + nv + QStringLiteral("1") + lb + QStringLiteral("b") + nv + lb);
    EXPECT_EQ(l.size(), 2);
    EXPECT_EQ(l.Value(QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(l.IndexOfName(QStringLiteral("b")), 1);
    EXPECT_EQ(l.IndexOfName(QStringLiteral("c")), -1);

    l.UpdatePair(QStringLiteral("A"), QStringLiteral("2"));     // replaces, whatever the case
    l.UpdatePair(QStringLiteral("c"), QStringLiteral("3"));     // appends
    l.UpdatePair(QStringLiteral("d"), QStringLiteral("4"), 0);  // inserts
    l.UpdatePair(QStringLiteral("e"), QStringLiteral("5"), -1); // ignored
    l.UpdatePair(QStringLiteral("f"), QStringLiteral("6"), 99); // past the end: appended
    // The replaced pair keeps its place but takes the new spelling "A". "d" went to the front, "c"
    // and "f" to the end, and "e" is absent.
    const QString expected = QStringLiteral("d") + nv + QStringLiteral("4") + lb + QStringLiteral("A") + nv +
                             QStringLiteral("2") + lb + QStringLiteral("b") + nv + lb + QStringLiteral("c") +
                             nv + QStringLiteral("3") + lb + QStringLiteral("f") + nv + QStringLiteral("6") +
                             lb;
    EXPECT_EQ(l.Text(), expected);
    // Text written by one list must read back into the same entries, the empty value of "b"
    // included.
    TQVStringList copy = TQVStringList::Create_QVListe();
    copy.SetText(l.Text());
    EXPECT_EQ(QStringList(copy), QStringList(l));

    // A separator inside a name or value would split the pair differently when the text is read
    // back, so UpdatePair must refuse all four combinations and quote both parts in its message.
    const struct {
        QString name;
        QString value;
        QString message;
    } errors[] = {
        {QStringLiteral("x") + nv, QStringLiteral("v"),
         QStringLiteral("Name contains NameValueSeparator '") + nv + QStringLiteral("'\nName:\nx") + nv +
             QStringLiteral("\nValue:\nv")},
        {QStringLiteral("x"), QStringLiteral("v") + nv,
         QStringLiteral("Value contains NameValueSeparator '") + nv +
             QStringLiteral("'\nName:\nx\nValue:\nv") + nv},
        {QStringLiteral("x") + lb, QStringLiteral("v"),
         QStringLiteral("Name 'x") + lb + QStringLiteral("' contains LineBreak\nName:\nx") + lb +
             QStringLiteral("\nValue:\nv")},
        {QStringLiteral("x"), QStringLiteral("v") + lb,
         QStringLiteral("Value 'v") + lb + QStringLiteral("' contains LineBreak\nName:\nx\nValue:\nv") + lb},
    };
    for (const auto &e : errors) {
        SCOPED_TRACE(e.message.toStdString());
        EXPECT_EQ(raisedText([&] { l.UpdatePair(e.name, e.value); }), e.message);
    }
    // The refused updates must leave the list untouched, so the checks have to come before any
    // change.
    EXPECT_EQ(l.Text(), expected);
}

TEST_F(Utils, QVListeAppendValue)
{
    TQVStringList l = TQVStringList::Create_QVListe();
    const QChar sep = QV_LF_SERVER; // the first character the list leaves free
    l.AppendValue(QStringLiteral("k"), QStringLiteral("ab"));
    // "b" followed by the separator is also the tail of "ab" and its separator, so the duplicate
    // test must compare whole entries; a plain substring search would lose this value.
    l.AppendValue(QStringLiteral("k"), QStringLiteral("b"));
    l.AppendValue(QStringLiteral("k"), QStringLiteral("ab"));
    l.AppendValue(QStringLiteral("K"), QStringLiteral("b"));
    // The repeated "ab" and the "b" added under "K" are dropped, since names ignore case. Each
    // value is followed by the separator, the last one too.
    EXPECT_EQ(l.Value(QStringLiteral("k")), QStringLiteral("ab") + sep + QStringLiteral("b") + sep);
    EXPECT_EQ(l.size(), 1);

    l.AppendValue(QStringLiteral("m"), QStringLiteral("1"), QLatin1Char(','));
    l.AppendValue(QStringLiteral("m"), QStringLiteral("1"), QLatin1Char(','));
    l.AppendValue(QStringLiteral("m"), QStringLiteral("2"), QLatin1Char(','));
    EXPECT_EQ(l.Value(QStringLiteral("m")), QStringLiteral("1,2,"));

    TQVStringList plain; // "=" and LF: the default is the server line break
    plain.AppendValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(plain.Value(QStringLiteral("k")), QStringLiteral("v") + QV_LF_SERVER);
    TQVStringList taken;
    // With the usual default already in use as the name separator, AppendValue must move on to the
    // next candidate, QV_LIST_LB, which is free here because this list breaks lines with LF.
    taken.NameValueSeparator = QV_LF_SERVER;
    taken.AppendValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(taken.Value(QStringLiteral("k")), QStringLiteral("v") + QV_LIST_LB);

    // An explicit append character is not replaced by a free one: if the list itself uses it, the
    // call raises.
    EXPECT_EQ(raisedText([&] { l.AppendValue(QStringLiteral("k"), QStringLiteral("x"), QV_LIST_NV); }),
              QStringLiteral("AppendChar=NameValueSeparator"));
    EXPECT_EQ(raisedText([&] { l.AppendValue(QStringLiteral("k"), QStringLiteral("x"), QV_LIST_LB); }),
              QStringLiteral("AppendChar=LineBreak"));
}

} // namespace
