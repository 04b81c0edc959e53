/*
 * Checks the rules of an input field without any widget: a format text is turned into a
 * TQVEingabeRegeln, and each key maps one RQVEingabeStand (text, caret, selection) to the next.
 * Table tests replay key scripts or compare the fitting, normalising, server conversion and
 * equality of values. The last two tests feed random keys and check every resulting text against
 * the format. The locale is shared by the whole process, so tests that compare typed or shown
 * numbers hold a Gebietsschema object for as long as they run.
 */
#include "UQV.Controls.Eingabe.h"
#include "UQV.Utils.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Runs a test under a German (decimal comma) or the C locale and restores the
// default afterwards.
class Gebietsschema {
public:
    // Replaces the locale for all code in the process, so the object must outlive every call whose
    // result depends on the decimal or grouping sign, the building of the rules included.
    explicit Gebietsschema(bool deutsch)
    {
        QU_InitLocale(deutsch ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
    }
    // The earlier locale is not remembered: a nested object would leave the outer scope with the
    // default locale instead of the one it had chosen.
    ~Gebietsschema() { QU_InitLocale(QLocale()); }
};

// How scripts and the random test spell the two deleting keys: "\b" and "\x7f" inside a key
// string. taste() turns them into deletions, so neither can be tested as a typed character.
constexpr QChar BS = QChar(8);
constexpr QChar DEL = QChar(0x7f);

TQVEingabeRegeln regeln(const QString &format)
{
    TQVEingabeRegeln r;
    r.FormatAuswerten(format);
    return r;
}

// Sends one key to the rules the way a field would: the two deleting codes go to Loeschen, the
// rest to Zeichen. The state passed in stays as it was; the new one is the result's Stand, which
// the caller must feed into the next key.
RQVEingabeTaste taste(const TQVEingabeRegeln &r, const RQVEingabeStand &st, QChar k)
{
    if (k == BS)
        return r.Loeschen(st, QVEingabe_KeyBackspace);
    if (k == DEL)
        return r.Loeschen(st, QVEingabe_KeyDelete);
    return r.Zeichen(st, k);
}

// One script: a format, the starting text and caret (or all text selected), the
// keys and the text after each key; the caret after the last key when given.
struct Skript {
    const char *name;
    bool deutsch;
    const char *format;
    const char *start; // nullptr: the fitted empty input
    int caret;         // -1: all text selected
    const char16_t *tasten;
    // One text for each UTF-16 unit of tasten, refused keys included: these repeat the text before
    // them.
    std::vector<const char *> texte;
    // -2 leaves the final caret unchecked. It differs from the -1 of caret above, which stands for
    // a full selection.
    int caretEnde = -2;
};

// Plays one script and compares the text after each key. A fatal failure returns from this
// function alone, so the caller's loop still runs the scripts that follow.
void skriptAusfuehren(const Skript &s)
{
    SCOPED_TRACE(s.name);
    Gebietsschema loc(s.deutsch);
    const TQVEingabeRegeln r = regeln(QString::fromLatin1(s.format));
    RQVEingabeStand st;
    // Fitting an empty text gives what the format shows for no input, for example 00.00.0000 for
    // DATUM; the engine is not started from an empty string.
    st.Text = s.start ? QString::fromUtf8(s.start) : r.MaskeAnwenden(QString());
    st.Caret = s.caret < 0 ? 0 : s.caret;
    // Everything selected, as after the field gets the focus: the first key then replaces the
    // whole text, so 1 gives "1,00" rather than being inserted into the zeros.
    if (s.caret < 0) {
        st.SelStart = 0;
        st.SelLength = int(st.Text.size());
    }
    const QString tasten = QString::fromUtf16(s.tasten);
    // Has to come before the loop, which indexes texte by the key number and would read past its
    // end if a script listed too few texts.
    ASSERT_EQ(size_t(tasten.size()), s.texte.size());
    for (qsizetype i = 0; i < tasten.size(); ++i) {
        const RQVEingabeTaste t = taste(r, st, tasten.at(i));
        st = t.Stand;
        // The caret runs on from key to key, but the selection belongs to the first key alone. It
        // is cleared so that each later key acts at the caret.
        st.SelStart = st.SelLength = 0;
        EXPECT_EQ(st.Text, QString::fromUtf8(s.texte[size_t(i)])) << "after key " << i;
    }
    if (s.caretEnde != -2) {
        EXPECT_EQ(st.Caret, s.caretEnde);
    }
}

} // namespace

TEST(NumberEngine, Scripts)
{
    // Three ways of entering digits show here. With "0.##" digits push in from the right: 1, 2, 5
    // give 0,01, 0,12, 1,25, and the 4 is refused because no second integer digit exists. With
    // "0.00" the single integer digit is overwritten, 5 then 3, until the comma moves on to the
    // decimals. With "00.00" the integer part fills from the right, 01 then 12, and the third
    // digit goes on into the decimals: 12,30.
    const Skript skripte[] = {
        {"thousands, empty then focused", true, "#,##0.00", nullptr, -1, u"1234",
         {"1,00", "12,00", "123,00", "123,40"}},
        {"thousands in the C locale", false, "#,##0.00", nullptr, -1, u"1234",
         {"1.00", "12.00", "123.00", "123.40"}},
        {"till entry", true, "0.##", nullptr, -1, u"1254", {"0,01", "0,12", "1,25", "1,25"}},
        {"no minus zero", true, "-0.00", "0,00", 4, u"-", {"0,00"}},
        {"sign toggles", true, "-0.00", "1,50", 4, u"--", {"-1,50", "1,50"}},
        {"till backspace at the end", true, "#0.##", "12,34", 5, u"\b", {"1,23"}},
        {"till backspace between 3 and 4", true, "#0.##", "12,34", 4, u"\b", {"1,24"}},
        {"one fixed digit overwrites", true, "0.00", nullptr, -1, u"53,7", {"5,00", "3,00", "3,00", "3,70"}},
        {"fixed integer digits come in from the right", true, "00.00", nullptr, -1, u"123",
         {"01,00", "12,00", "12,30"}},
        {"thousands grouping while typing", false, "#,###,##0", nullptr, -1, u"12345",
         {"1", "12", "123", "1,234", "12,345"}, 6},
        {"signed one digit at its length", true, "-0.00", "-1,50", 2, u"5", {"-5,50"}},
        {"delete in the fraction", true, "0.00", "1,25", 2, u"\x7f\x7f", {"1,05", "1,00"}},
        {"backspace in the integer part", false, "#,##0.00", "123.00", 3, u"\b\b\b",
         {"12.00", "1.00", "0.00"}},
    };
    for (const Skript &s : skripte)
        skriptAusfuehren(s);
}

TEST(MaskEngine, Scripts)
{
    // Each key goes to the next position that is not a literal, so 31122024 needs no dots. A
    // refused key changes neither text nor caret: in "aa" the 1 is dropped and B still lands in
    // second place. Emptied positions show 0 for a digit, "_" for a letter and a blank for "#".
    // Backspace at 3 in "12:34" stands behind the colon, steps over it and empties the 2, giving
    // "10:34".
    const Skript skripte[] = {
        {"date typed without dots", true, "DATUM", nullptr, -1, u"31122024x",
         {"30.00.0000", "31.00.0000", "31.10.0000", "31.12.0000", "31.12.2000", "31.12.2000", "31.12.2020",
          "31.12.2024", "31.12.2024"},
         10},
        {"mask upper-cases and skips the literal", false, "AA-000", nullptr, 0, u"ab123",
         {"A_-000", "AB-000", "AB-100", "AB-120", "AB-123"}},
        {"lower-case mask letters keep the case; a digit is refused", false, "aa", nullptr, 0, u"a1B",
         {"a_", "a_", "aB"}},
        {"backspace skips the literal", true, "ZEIT", "12:34", 3, u"\b\b", {"10:34", "00:34"}, 0},
        {"delete empties the position after the caret", true, "ZEIT", "12:34", 3, u"\x7f", {"12:04"}, 3},
        {"a typed \u00ff is a character like any other", false, "xxx", nullptr, 0, u"\u00ffa\b\u00ff",
         {"\u00ff__", "\u00ffa_", "\u00ff__", "\u00ff\u00ff_"}},
        {"blank digit positions", false, "##-##", nullptr, 0, u"1x2", {"1 -  ", "1 -  ", "12-  "}},
    };
    for (const Skript &s : skripte)
        skriptAusfuehren(s);
}

TEST(MaskEngine, FittingOffersCharactersPastLiterals)
{
    const TQVEingabeRegeln datum = regeln(QStringLiteral("DATUM"));
    EXPECT_EQ(datum.MaskeAnwenden(QStringLiteral("31122024")), QStringLiteral("31.12.2024"));
    EXPECT_EQ(datum.MaskeAnwenden(QStringLiteral("31.12.2024")), QStringLiteral("31.12.2024"));
    // The dot ends the day early: the 3 keeps its place with 0 behind it, and the 1 becomes the
    // first digit of the month.
    EXPECT_EQ(datum.MaskeAnwenden(QStringLiteral("3.1")), QStringLiteral("30.10.0000"));
    EXPECT_EQ(datum.MaskeAnwenden(QString()), QStringLiteral("00.00.0000"));
    const TQVEingabeRegeln maske = regeln(QStringLiteral("AA-000"));
    EXPECT_EQ(maske.MaskeAnwenden(QStringLiteral("ab123")), QStringLiteral("AB-123"));
    // What is left over once the mask is full is dropped, here "-9".
    EXPECT_EQ(maske.MaskeAnwenden(QStringLiteral("AB-123-9")), QStringLiteral("AB-123"));
    // A selection over a literal empties the positions around it.
    RQVEingabeStand st{QStringLiteral("AB-123"), 0, 1, 3};
    // Start 1 and length 3 cover "B-1". The letter becomes "_" and the digit 0, while the dash
    // stays and nothing moves up, as the length of a masked text is fixed.
    EXPECT_EQ(maske.ZeichenLoeschen(st, QVEingabe_KeyDelete).Stand.Text, QStringLiteral("A_-023"));
}

TEST(NumberEngine, FormatTable)
{
    Gebietsschema loc(true);
    struct Fall {
        const char *format;
        bool negativ, tausend, fix;
        int dec, vorkomma;
        TQVEingabe_Nummer_InputType typ;
        int maxLen;
        const char *maxTxt;
    };
    // A leading "#," switches grouping on and adds no digit: "#,##0.00" holds three integer
    // digits, so its largest text is 999,99. The maximum length still counts every character of
    // the format, 8 here, and the sign too, which makes "-0.00" 5 long.
    const Fall faelle[] = {
        {"0.00", false, false, true, 2, 1, teent_vorne, 4, "9,99"},
        {"00.00", false, false, true, 2, 2, teent_hinten, 5, "99,99"},
        {"#,##0.00", false, true, false, 2, 3, teent_hinten, 8, "999,99"},
        {"0.##", false, false, true, 2, 1, teent_dz, 4, "9,99"},
        {"-#,##0", true, true, false, 0, 3, teent_hinten, 6, "999"},
        {"-0.00", true, false, true, 2, 1, teent_vorne, 5, "9,99"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.format);
        const TQVEingabeRegeln r = regeln(QString::fromLatin1(f.format));
        // Stands in the test body, so a wrong kind ends the whole table; the number fields below
        // would mean nothing for another kind.
        ASSERT_EQ(r.Format().FormatType, teef_number);
        EXPECT_EQ(r.Format().FormatCheckType, teefc_KeyInputs);
        const RQVEingabe_Nummer &n = r.Nummer();
        EXPECT_EQ(n.negativ, f.negativ);
        EXPECT_EQ(n.hat_tausend_trenner, f.tausend);
        EXPECT_EQ(n.fix, f.fix);
        EXPECT_EQ(n.anz_dec, f.dec);
        EXPECT_EQ(n.anz_vorkomma, f.vorkomma);
        EXPECT_EQ(n.InputType, f.typ);
        EXPECT_EQ(r.InputMaxLength(), f.maxLen);
        EXPECT_EQ(n.max_txt, QString::fromLatin1(f.maxTxt));
        // The range mirrors the maximum when the format has a sign and otherwise starts at 0.
        EXPECT_EQ(n.min, f.negativ ? -n.max : 0);
    }
}

TEST(InputFormat, KindsByFormatText)
{
    struct Fall {
        const char *format;
        TQVEingabeFormatType typ;
        TQVEingabeFormatCheck check;
        const char *maske;
        int maxLen;
        bool zaehler;
    };
    // The words DATUM and ZEIT become digit masks but keep their own kind, whereas the same mask
    // written out, "00.00.0000", is teef_custom. It is no number format because of its second
    // point. The character counter is on for the free text kinds except PASSWORD.
    const Fall faelle[] = {
        {"", teef_none, teefc_ChangeOnly, "", 0, true},
        {"MEHRZEILIG", teef_mehrzeilig, teefc_ChangeOnly, "", 0, true},
        {"HTML", teef_html, teefc_ChangeOnly, "", 0, true},
        {"PASSWORD", teef_password, teefc_ChangeOnly, "", 0, false},
        {"DATUM", teef_date, teefc_KeyInputs, "00.00.0000", 10, false},
        {"ZEIT", teef_time, teefc_KeyInputs, "00:00", 5, false},
        {"ZEIT_MINUTEN", teef_time_min, teefc_KeyInputs, "00:00", 5, false},
        {"AA-000", teef_custom, teefc_KeyInputs, "AA-000", 6, false},
        {"00.00.0000", teef_custom, teefc_KeyInputs, "00.00.0000", 10, false},
        {"#,##0.00", teef_number, teefc_KeyInputs, "##0.00", 8, false},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.format);
        TQVEingabeRegeln r;
        // The result tells whether the format changed: true on the first call, even for the empty
        // format, and false when the same text is given again.
        EXPECT_TRUE(r.FormatAuswerten(QString::fromLatin1(f.format)));
        EXPECT_FALSE(r.FormatAuswerten(QString::fromLatin1(f.format)));
        EXPECT_EQ(r.Format().FormatType, f.typ);
        EXPECT_EQ(r.Format().FormatCheckType, f.check);
        EXPECT_EQ(r.Format().FormatInput, QString::fromLatin1(f.maske));
        EXPECT_EQ(r.InputMaxLength(), f.maxLen);
        EXPECT_EQ(r.AnzZeichenActive(), f.zaehler);
    }
    for (const char *ja : {"0.00", "#,##0.00", "-#,##0", "0.##", "0", "#"})
        EXPECT_TRUE(IstZahlenFormat(QString::fromLatin1(ja))) << ja;
    // What rules out a number format: no digit position at all, a separator in front, a minus
    // anywhere but at the start, a second point, or a foreign character such as a letter or blank.
    for (const char *nein : {"", "-", ",0", ".0", "0-0", "0.0.0", "AA-000", "0 0"})
        EXPECT_FALSE(IstZahlenFormat(QString::fromLatin1(nein))) << nein;
}

TEST(NumberEngine, NormaliseTable)
{
    Gebietsschema loc(true);
    struct Fall {
        const char *format;
        const char *text;
        // Counted from 1, unlike RQVEingabeStand::Caret: 7 is the place behind the six characters
        // of "123456" and becomes 8 once the dot is added. 0 means that no caret is passed.
        int caret;
        const char *erwartet;
        int caretErwartet;
    };
    // Too many integer digits give the largest integer part and keep the decimals: "12345,6"
    // becomes 999,60. A minus counts wherever it stands, so "1-23" becomes -123, but zero loses
    // it. Further decimal signs are dropped: "1,2,3" becomes 1,23. Text without digits becomes
    // zero.
    const Fall faelle[] = {
        {"#,##0.00", "12345,6", 0, "999,60", 0},
        {"#,##0.00", "0012", 5, "12,00", 3},
        {"00.00", "5", 0, "05,00", 0},
        {"-0.00", "-0,00", 0, "0,00", 0},
        {"-#,##0", "1-23", 0, "-123", 0},
        {"#,##0", "1x2", 4, "12", 3},
        {"#,###,##0", "123456", 7, "123.456", 8},
        {"0,000.00", "12,5", 3, "0.012,50", 4},
        {"0.00", "", 0, "0,00", 0},
        {"0.00", "1,2,3", 0, "1,23", 0},
        {"0.00", "abc", 0, "0,00", 0},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(std::string(f.format) + " " + f.text);
        const TQVEingabeRegeln r = regeln(QString::fromLatin1(f.format));
        // A copy, because NummerNormieren moves the caret through the pointer and the table is
        // constant.
        int c = f.caret;
        EXPECT_EQ(r.NummerNormieren(QString::fromUtf8(f.text), f.caret ? &c : nullptr), QString::fromUtf8(f.erwartet));
        if (f.caret) {
            EXPECT_EQ(c, f.caretErwartet);
        }
    }
}

TEST(ValueForms, Table)
{
    struct Fall {
        bool deutsch;
        const char *format;
        const char16_t *server;
        const char16_t *anzeige; // after the fitting of the input
        const char16_t *zurueck; // the server form of what is shown
    };
    // Server texts use the decimal point in either locale, 0x80 for the euro sign, 0x8a for a line
    // break, year-month-day dates, and times as hours (7.5 is 07:30) or as minutes (90 is 01:30).
    // A date that does not exist, 20230229, shows as the empty date.
    const Fall faelle[] = {
        {true, "", u"5 \u0080", u"5 \u20ac", u"5 \u0080"},
        {false, "MEHRZEILIG", u"a\u008ab \u0080", u"a\nb \u20ac", u"a\u008ab \u0080"},
        {true, "#,###,##0.00", u"1234.5", u"1.234,50", u"1,234.50"},
        {false, "#,###,##0.00", u"1234.5", u"1,234.50", u"1,234.50"},
        {true, "0.00", u"abc", u"0,00", u"0.00"},
        {true, "-0.00", u"-1.5", u"-1,50", u"-1.50"},
        {true, "DATUM", u"20240229", u"29.02.2024", u"20240229"},
        {false, "DATUM", u"20230229", u"00.00.0000", u"00000000"},
        {true, "ZEIT", u"7.5", u"07:30", u"7.5"},
        {true, "ZEIT_MINUTEN", u"90", u"01:30", u"90"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(std::string(f.format) + (f.deutsch ? " de" : " C"));
        Gebietsschema loc(f.deutsch);
        const TQVEingabeRegeln r = regeln(QString::fromLatin1(f.format));
        const QString anzeige = r.MaskeAnwenden(r.WertFormatieren(QString::fromUtf16(f.server), true));
        EXPECT_EQ(anzeige, QString::fromUtf16(f.anzeige));
        // Starts from the fitted text, not from the first server value, so the way back need not
        // restore it: 1234.5 returns as 1,234.50 and "abc" as 0.00.
        EXPECT_EQ(r.WertFormatieren(anzeige, false), QString::fromUtf16(f.zurueck));
    }
}

TEST(ValueEquality, Table)
{
    Gebietsschema loc(true);
    struct Fall {
        const char *format;
        const char *a;
        const char *b;
        bool server;
        bool gleich;
    };
    // Values are compared by meaning, not by spelling: 1.5 equals 1.50, and leading zeros or a
    // minus before zero do not count. Text that is no number does not equal 0, and an impossible
    // date does not equal the empty one, although both would be shown alike. Times compare by the
    // minute: 12.333 and 12.33 hours are 739.98 and 739.8 minutes. Letter case counts, even under
    // a mask that upper-cases typed letters.
    const Fall faelle[] = {
        {"0.00", "1.5", "1.50", true, true},
        {"0.00", "1,5", "1,50", false, true},
        {"0.00", "abc", "0", true, false},
        {"0.00", "abc", "4294967295", true, false},
        {"0.00", "1.5", "1.51", true, false},
        // Every digit counts, beyond what a double holds.
        {"0", "12345678901234567", "12345678901234568", true, false},
        {"0.00", "0.10000000000000001", "0.1", true, false},
        {"0", "-000123456789012345678", "-123456789012345678", true, true},
        {"#,##0.00", "12.345.678.901.234.567,10", "12.345.678.901.234.568,10", false, false},
        {"0", "-0", "0", true, true},
        {"DATUM", "31.12.2024", "31122024", false, true},
        {"DATUM", "00.00.0000", "31.02.2024", false, false},
        {"ZEIT", "12.333", "12.33", true, true},
        {"ZEIT", "7.5", "7.6", true, false},
        {"ZEIT", "07:30", "0730", false, true},
        {"AA-000", "AB-123", "ab-123", false, false},
        {"", "x", "x", false, true},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(std::string(f.format) + " " + f.a + " " + f.b);
        EXPECT_EQ(regeln(QString::fromLatin1(f.format)).WerteGleich(QString::fromLatin1(f.a), QString::fromLatin1(f.b),
                                                                   f.server),
                  f.gleich);
    }
}

namespace {

// A text the number rules accept as it stands.
void nummerGueltig(const TQVEingabeRegeln &r, const RQVEingabeStand &st, const QString &schritt)
{
    const RQVEingabe_Nummer &n = r.Nummer();
    const QString dec = QU_Locale().decimalSeparator;
    // The main check: normalising a valid text must give it back unchanged. The checks below name
    // single rules, so that a failure says which one broke.
    ASSERT_EQ(r.NummerNormieren(st.Text), st.Text) << schritt.toStdString();
    ASSERT_GE(st.Caret, 0) << schritt.toStdString();
    ASSERT_LE(st.Caret, st.Text.size()) << schritt.toStdString();
    // NaN is the fallback for text that cannot be read, which sets it apart from a real 0.
    ASSERT_FALSE(std::isnan(QU_StrToFloat(st.Text, false, std::nan("")))) << schritt.toStdString();
    const qsizetype p = st.Text.indexOf(dec);
    // In "12,34" the comma is at 2, so 5 - 2 - 1 leaves two decimals. Formats without decimals
    // skip the sum.
    ASSERT_EQ(n.anz_dec > 0 ? st.Text.size() - p - 1 : 0, n.anz_dec) << schritt.toStdString();
    ASSERT_TRUE(n.negativ || !st.Text.startsWith(QLatin1Char('-'))) << schritt.toStdString();
    // Digits are counted one by one because the integer part may also hold a minus and grouping
    // signs.
    int ziffern = 0;
    for (QChar ch : st.Text.left(p < 0 ? st.Text.size() : p))
        ziffern += ch.isDigit() ? 1 : 0;
    ASSERT_LE(ziffern, n.anz_vorkomma) << schritt.toStdString();
    // Fixed formats pad with zeros, so their integer part is neither shorter nor longer: "00.00"
    // keeps two digits.
    if (n.fix) {
        ASSERT_EQ(ziffern, n.anz_vorkomma) << schritt.toStdString();
    }
}

void maskeGueltig(const TQVEingabeRegeln &r, const RQVEingabeStand &st, const QString &schritt)
{
    const QString &maske = r.Format().FormatInput;
    ASSERT_EQ(st.Text.size(), maske.size()) << schritt.toStdString();
    // Fitting a valid text again must change nothing, just as normalising does for numbers.
    ASSERT_EQ(r.MaskeAnwenden(st.Text), st.Text) << schritt.toStdString();
    ASSERT_GE(st.Caret, 0) << schritt.toStdString();
    ASSERT_LE(st.Caret, st.Text.size()) << schritt.toStdString();
    for (qsizetype j = 0; j < maske.size(); ++j) {
        const QChar m = maske.at(j);
        if (TQVEingabeRegeln::IstLiteral(m)) {
            ASSERT_EQ(st.Text.at(j), m) << schritt.toStdString();
        } else {
            // A position holds either a character its mask letter accepts or the sign for an empty
            // position.
            ASSERT_TRUE(TQVEingabeRegeln::MaskeZeichenPruefen(st.Text.at(j), m, nullptr) ||
                        st.Text.at(j) == TQVEingabeRegeln::LeerZeichen(m))
                << schritt.toStdString();
        }
    }
}

// Random keys, carets and selections over several formats; every state the
// engine leaves must be valid.
template <typename Pruefen>
void zufallsTasten(const std::vector<const char *> &formate, bool deutsch, unsigned seed, Pruefen pruefen)
{
    Gebietsschema loc(deutsch);
    // A fixed seed and plain remainders instead of library distributions give the same keys on
    // every platform, so a failure can be repeated.
    std::mt19937 rnd(seed);
    const QString tasten = QStringLiteral("0123456789-.,aZ x\u00ff\u00e4_:");
    constexpr int AnzahlTasten = 100000;
    // The total is shared out, so more formats mean fewer keys for each: ten formats get 10000
    // apiece.
    const int proFormat = AnzahlTasten / int(formate.size());
    for (const char *format : formate) {
        const TQVEingabeRegeln r = regeln(QString::fromLatin1(format));
        RQVEingabeStand st;
        st.Text = r.MaskeAnwenden(QString());
        for (int i = 0; i < proFormat; ++i) {
            const int len = int(st.Text.size());
            // Of 20 equally likely cases, 0 selects everything, 1 and 2 a random stretch, 3 to 5
            // press Backspace or Delete without a selection, and the rest type a character at the
            // caret.
            const unsigned wahl = rnd() % 20;
            // One more than the length, so that the place behind the last character is reached and
            // the remainder is not taken by 0.
            st.Caret = int(rnd() % unsigned(len + 1));
            st.SelStart = st.SelLength = 0;
            if (wahl == 0) {
                st.SelStart = 0;
                st.SelLength = len;
            } else if (wahl < 3) {
                st.SelStart = int(rnd() % unsigned(len + 1));
                // Limited to what follows the start, so the selection stays inside the text; it
                // may also be empty.
                st.SelLength = int(rnd() % unsigned(len - st.SelStart + 1));
            }
            const QChar k = wahl < 6 && wahl >= 3 ? (wahl % 2 ? BS : DEL) : tasten.at(rnd() % tasten.size());
            const RQVEingabeStand vorher = st;
            st = taste(r, st, k).Stand;
            // Holds the whole state before the key, enough to replay the failing step alone. The
            // key is given as a number because the deleting codes cannot be printed.
            const QString schritt = QString::fromLatin1(format) + QStringLiteral(": '") + vorher.Text +
                                    QStringLiteral("' caret ") + QString::number(vorher.Caret) +
                                    QStringLiteral(" sel ") + QString::number(vorher.SelStart) + QLatin1Char('+') +
                                    QString::number(vorher.SelLength) + QStringLiteral(" key ") +
                                    QString::number(k.unicode()) + QStringLiteral(" -> '") + st.Text +
                                    QLatin1Char('\'');
            pruefen(r, st, schritt);
            // An ASSERT inside pruefen leaves pruefen alone. Without this question the loop would
            // go on from an invalid text and report follow-up failures.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

} // namespace

TEST(NumberEngine, RandomKeysNeverLeaveAnInvalidText)
{
    const std::vector<const char *> formate = {"0.00",  "00.00", "#,##0.00", "0.##",    "#0.##",
                                                "-0.00", "-#,##0", "0,000.00", "#,###,##0", "-00.##"};
    // Run under both locales, since dot and comma swap their roles as grouping and decimal sign.
    zufallsTasten(formate, true, 4711, nummerGueltig);
    zufallsTasten({"#,##0.00", "0.##", "-0.00"}, false, 815, nummerGueltig);
}

TEST(MaskEngine, RandomKeysNeverLeaveAnInvalidText)
{
    zufallsTasten({"DATUM", "ZEIT", "ZEIT_MINUTEN", "AA-000", "##-ZZ/xx", "aXz0#"}, true, 4711, maskeGueltig);
}
