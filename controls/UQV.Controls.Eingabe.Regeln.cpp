/*
 * Turns an input field's format text into rules and applies them to values and keystrokes.
 * FormatAuswerten has to run first, because the remaining methods work from the format record and
 * number limits it stores. Zeichen and Loeschen pick the number or the mask branch by format type;
 * each takes a state of text, caret and selection and returns a new one without changing the rules
 * object. Number edits make a rough change and leave the clean-up to fertig, which normalises the
 * text and carries the caret along. Carets are 0-based in the state but 1-based inside these
 * methods.
 */
#include "UQV.Controls.Eingabe.Regeln.h"

#include "UQV.Utils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct Trenner {
    QChar dec;
    QChar tsd;
};

// The locale is asked on each call and only the first character of a separator counts. A missing
// decimal separator becomes ".", while a missing thousand separator stays a null QChar, so callers
// test isNull before they compare with it or append it.
Trenner trenner()
{
    const QU_LocaleSettings loc = QU_Locale();
    Trenner t;
    t.dec = loc.decimalSeparator.isEmpty() ? QLatin1Char('.') : loc.decimalSeparator.at(0);
    t.tsd = loc.thousandSeparator.isEmpty() ? QChar() : loc.thousandSeparator.at(0);
    return t;
}

bool istZiffer(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

// No digit other than 0: the value of a fitted number text is 0.
bool istNull(QStringView s)
{
    return std::none_of(s.begin(), s.end(), [](QChar ch) { return ch > QLatin1Char('0') && istZiffer(ch); });
}

QString nurZiffern(QStringView s)
{
    QString out;
    for (QChar ch : s)
        if (istZiffer(ch))
            out.append(ch);
    return out;
}

// Caret value meaning "behind the last character"; fertig clamps it to the text. It is half the
// int range so that the small additions made during normalising cannot overflow.
constexpr int Ende = std::numeric_limits<int>::max() / 2;

} // namespace

// ---------------------------------------------------------------------------
// Formats

bool IstZahlenFormat(const QString &format)
{
    if (format.isEmpty())
        return false;
    bool punkt = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar ch = format.at(i);
        if (ch == QLatin1Char('0') || ch == QLatin1Char('#'))
            continue;
        if (ch == QLatin1Char('-') && i == 0)
            continue;
        if (ch == QLatin1Char(',') && i > 0)
            continue;
        if (ch == QLatin1Char('.') && i > 0 && !punkt) {
            punkt = true;
            continue;
        }
        return false;
    }
    // The loop also lets through texts without any digit place, such as "-" or "-.". Without the
    // separators and the sign these are empty and fail the conversion, so they are no number
    // format.
    QString rest = format;
    rest.remove(QLatin1Char(',')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    rest.replace(QLatin1Char('#'), QLatin1Char('0'));
    bool ok = false;
    rest.toDouble(&ok);
    return ok;
}

// Returns false and changes nothing when the format is the one already set. Otherwise it resets
// the old rules before choosing the new type, so no length limit or pattern of the previous format
// survives. A text that is neither a keyword nor a number format becomes a mask of its own.
bool TQVEingabeRegeln::FormatAuswerten(const QString &format)
{
    if (format == FQVFormat.Format)
        return false;
    FQVFormat = RQVEingabeFormat{teef_none, format, {}, teefc_ChangeOnly};
    FInputMaxLength = 0;
    FAnzZeichenActive = true;
    if (format.isEmpty())
        return true;
    if (format == QLatin1String("HTML")) {
        FQVFormat.FormatType = teef_html;
        return true;
    }
    if (format == QLatin1String("MEHRZEILIG")) {
        FQVFormat.FormatType = teef_mehrzeilig;
        return true;
    }
    FAnzZeichenActive = false;
    if (format == QLatin1String("PASSWORD")) {
        FQVFormat.FormatType = teef_password;
        return true;
    }
    FQVFormat.FormatType = teef_custom;
    FQVFormat.FormatInput = format;
    FQVFormat.FormatCheckType = teefc_KeyInputs;
    if (format == QLatin1String("DATUM")) {
        FQVFormat.FormatType = teef_date;
        FQVFormat.FormatInput = QStringLiteral("00.00.0000");
    } else if (format == QLatin1String("ZEIT") || format == QLatin1String("ZEIT_MINUTEN")) {
        FQVFormat.FormatType = format == QLatin1String("ZEIT") ? teef_time : teef_time_min;
        FQVFormat.FormatInput = QStringLiteral("00:00");
    } else if (IstZahlenFormat(format)) {
        FQVFormat.FormatType = teef_number;
        NummerFormatAuswerten();
        return true;
    }
    // For masks the limit is the length of the pattern, 10 for a date and 5 for a time. Number
    // formats have returned before this, since they set their own limit from the unreduced format
    // text.
    FInputMaxLength = int(FQVFormat.FormatInput.size());
    return true;
}

// Reduces the format to its digit places and reads the limits from them. "#,##0.00" has length 8,
// becomes "##0.00" without grouping, and yields 3 integer digits, 2 decimals and a largest value
// of 999.99. The sign has to be removed before the places are counted, or it would count as a
// digit.
void TQVEingabeRegeln::NummerFormatAuswerten()
{
    FNummer = RQVEingabe_Nummer{};
    RQVEingabe_Nummer &n = FNummer;
    QString &input = FQVFormat.FormatInput;
    input = FQVFormat.Format;
    // The length already counts a leading "-": the sign takes the place the
    // format gives it, and a signed text at that length is full.
    FInputMaxLength = int(input.size());
    if (input.contains(QLatin1Char(','))) {
        n.hat_tausend_trenner = true;
        // A leading "#," only switches the grouping on: "#,##0" stands for
        // three integer digits, as "##0" does.
        const qsizetype vz = input.startsWith(QLatin1Char('-')) ? 1 : 0;
        if (input.mid(vz, 2) == QLatin1String("#,"))
            input.remove(vz, 1);
        input.remove(QLatin1Char(','));
    }
    if (input.startsWith(QLatin1Char('-'))) {
        n.negativ = true;
        input.remove(0, 1);
    }
    if (input.startsWith(QLatin1Char('#'))) {
        n.fix = false;
        n.InputType = teent_hinten;
    }
    n.anz_vorkomma = int(input.size());
    const qsizetype p = input.indexOf(QLatin1Char('.'));
    if (p >= 0) {
        n.anz_dec = int(input.size() - p - 1);
        n.anz_vorkomma = n.anz_vorkomma - n.anz_dec - 1;
        // A "#" directly behind the point selects till entry, where digits enter from the right
        // through the fraction. This overrides the type that a leading "#" has chosen.
        if (p + 1 < input.size() && input.at(p + 1) == QLatin1Char('#'))
            n.InputType = teent_dz;
    }
    // A format such as "-.00" has no integer place, but the text still needs one digit before the
    // separator.
    n.anz_vorkomma = std::max(n.anz_vorkomma, 1);
    // From here on teent_vorne occurs only together with a single integer digit; the key handling
    // relies on that.
    if (n.anz_vorkomma > 1 && n.InputType == teent_vorne)
        n.InputType = teent_hinten;
    n.max_txt = QString(n.anz_vorkomma, QLatin1Char('9'));
    if (n.anz_dec > 0)
        n.max_txt += trenner().dec + QString(n.anz_dec, QLatin1Char('9'));
    // max_txt is built with the locale's decimal separator, so it is also parsed in locale form
    // rather than point form.
    n.max = QU_StrToFloat(n.max_txt, false, 0);
    if (n.negativ) {
        n.min = -n.max;
        n.min_txt = QLatin1Char('-') + n.max_txt;
    }
}

bool TQVEingabeRegeln::IstMaske() const
{
    const auto t = FQVFormat.FormatType;
    return t == teef_custom || t == teef_date || t == teef_time || t == teef_time_min;
}

// ---------------------------------------------------------------------------
// Value forms

QString TQVEingabeRegeln::WertFormatieren(const QString &text, bool to_display) const
{
    // The euro sign is exchanged for every format type, before the type's own conversion.
    QString s = text;
    if (to_display)
        s.replace(QV_EURO_SERVER, QChar(0x20AC));
    else
        s.replace(QChar(0x20AC), QV_EURO_SERVER);
    switch (FQVFormat.FormatType) {
    case teef_mehrzeilig:
        if (to_display)
            s.replace(QV_LF_SERVER, QLatin1Char('\n'));
        else
            s.replace(QLatin1Char('\n'), QV_LF_SERVER);
        break;
    case teef_number: {
        const Trenner t = trenner();
        const bool tauschen = t.dec != QLatin1Char('.') || t.tsd != QLatin1Char(',');
        // Both separators change places at once, so "," never passes through ".".
        const QChar serverDec = QLatin1Char('.'), serverTsd = QLatin1Char(',');
        const QChar vonDec = to_display ? serverDec : t.dec;
        const QChar vonTsd = to_display ? serverTsd : t.tsd;
        const QChar nachDec = to_display ? t.dec : serverDec;
        const QChar nachTsd = to_display ? t.tsd : serverTsd;
        // The number check further down needs the text in locale form. On the way to the server
        // that is the text before the exchange, on the way to the display the text after it.
        QString display = to_display ? QString() : s;
        if (tauschen) {
            QString out;
            out.reserve(s.size());
            for (QChar ch : std::as_const(s)) {
                if (ch == vonDec)
                    out.append(nachDec);
                else if (!vonTsd.isNull() && ch == vonTsd) {
                    // Without a thousand separator in the locale the server's "," is dropped. With
                    // "," as decimal and "." as thousand separator, "1,234.5" becomes "1.234,5".
                    if (!nachTsd.isNull())
                        out.append(nachTsd);
                } else
                    out.append(ch);
            }
            s = out;
        }
        if (to_display)
            display = s;
        // NaN as the default tells an unreadable text from a real 0. Such a text, the empty one
        // included if it does not parse, is replaced by "0" in both directions.
        if (std::isnan(QU_StrToFloat(display, false, std::numeric_limits<double>::quiet_NaN())))
            s = QStringLiteral("0");
        break;
    }
    case teef_date:
        s = to_display ? QU_YYYYMMDDToTMJ(s) : QU_TMJToYYYYMMDD(s);
        break;
    case teef_time:
        s = to_display ? QU_StundenTextToHHMM(s) : QU_HHMMToStundenText(s);
        break;
    case teef_time_min:
        s = to_display ? QU_MinutenTextToHHMM(s) : QU_HHMMToMinutenText(s);
        break;
    default:
        break;
    }
    return s;
}

bool ZahlenGleich(const QString &a, const QString &b, bool point_format, int decimals)
{
    // Without rounding the digits themselves are compared: a double holds about
    // 16 of them, and every digit the user typed is the user's data.
    if (decimals < 0) {
        const QString da = QU_StrToDezimal(a, point_format);
        const QString db = QU_StrToDezimal(b, point_format);
        if (!da.isEmpty() && !db.isEmpty())
            return da == db;
    }
    const auto wert = [&](const QString &s, double def) {
        double v = QU_StrToFloat(s, point_format, def);
        if (decimals >= 0) {
            const double f = std::pow(10.0, decimals);
            v = std::round(v * f) / f;
        }
        return v;
    };
    // A text that is no number takes two different stand-ins in the two runs,
    // so it can never equal a number in both.
    return wert(a, 4294967295.0) == wert(b, 4294967295.0) && wert(a, 0) == wert(b, 0);
}

bool TQVEingabeRegeln::WerteGleich(const QString &a, const QString &b, bool server_form) const
{
    if (a == b)
        return true;
    switch (FQVFormat.FormatType) {
    case teef_number:
        return ZahlenGleich(a, b, server_form, -1);
    case teef_date:
        if (server_form)
            return ZahlenGleich(a, b, true, 0);
        // The display form is compared as one whole number after its dots are removed:
        // "01.02.2024" is read as 1022024, so a missing leading zero makes no difference. Times
        // below do the same without the colon.
        return ZahlenGleich(QString(a).remove(QLatin1Char('.')), QString(b).remove(QLatin1Char('.')), true,
                            0);
    case teef_time:
    case teef_time_min:
        if (server_form)
            return ZahlenGleich(a, b, true, 2);
        return ZahlenGleich(QString(a).remove(QLatin1Char(':')), QString(b).remove(QLatin1Char(':')), true,
                            2);
    default:
        // For the remaining types only identical texts are equal, which the first test has already
        // settled.
        return false;
    }
}

// ---------------------------------------------------------------------------
// Masks

bool TQVEingabeRegeln::IstLiteral(QChar mask)
{
    switch (mask.unicode()) {
    case '#':
    case '0':
    case 'A':
    case 'a':
    case 'X':
    case 'x':
    case 'Z':
    case 'z':
        return false;
    default:
        return true;
    }
}

// What an unfilled position shows. A "0" place shows a real digit, so a date or time mask keeps
// its full length and stays numeric even when the user has cleared it.
QChar TQVEingabeRegeln::LeerZeichen(QChar mask)
{
    switch (mask.unicode()) {
    case '#':
        return QLatin1Char(' ');
    case '0':
        return QLatin1Char('0');
    case 'A':
    case 'a':
    case 'X':
    case 'x':
    case 'Z':
    case 'z':
        return QLatin1Char('_');
    default:
        return mask;
    }
}

// Tests a character against one placeholder; literals never match. The letter test works on the
// upper case and accepts A to Z only, so umlauts fit X but not A or Z. The result is written only
// on success, and an upper-case placeholder turns the character into upper case.
bool TQVEingabeRegeln::MaskeZeichenPruefen(QChar ch, QChar mask, QChar *result)
{
    const QChar upper = ch.toUpper();
    const bool buchstabe = upper >= QLatin1Char('A') && upper <= QLatin1Char('Z');
    bool ok = false;
    switch (mask.unicode()) {
    case '#':
    case '0':
        ok = istZiffer(ch);
        break;
    case 'A':
    case 'a':
        ok = buchstabe;
        break;
    case 'X':
    case 'x':
        // A surrogate is half a character and would fill a position of its own, so characters
        // outside the basic plane are refused.
        ok = !ch.isNull() && ch.category() != QChar::Other_Control && !ch.isSurrogate();
        break;
    case 'Z':
    case 'z':
        ok = buchstabe || istZiffer(ch);
        break;
    default:
        return false;
    }
    if (ok && result)
        *result = mask.isUpper() ? upper : ch;
    return ok;
}

// Empty positions are carried beside the text (voll false), never as a
// character, so every character a user can type stays what it is.
QString TQVEingabeRegeln::maskeFit(const QString &text, const QVector<bool> &voll) const
{
    const QString &mask = FQVFormat.FormatInput;
    const qsizetype n = mask.size();
    QString out;
    out.reserve(n);
    // i walks the text and j the mask, and they drift apart when the text lacks literals. With the
    // mask "00.00.0000" the text "01022024" becomes "01.02.2024": at each "." the waiting digit is
    // kept for the next position. The result always has the length of the mask.
    qsizetype i = 0;
    for (qsizetype j = 0; j < n; ++j) {
        // Positions beyond the end of voll count as filled, so an empty vector means that the
        // whole text is real input.
        const bool da = i < n && i < text.size() && (i >= voll.size() || voll.at(i));
        const QChar ch = da ? text.at(i) : QChar();
        const QChar m = mask.at(j);
        if (IstLiteral(m)) {
            out.append(m);
            // A real character that is not the literal goes to the next position.
            if (!da || ch == m)
                ++i;
            continue;
        }
        QChar r;
        out.append(da && MaskeZeichenPruefen(ch, m, &r) ? r : LeerZeichen(m));
        // A character that does not fit is used up and leaves a blank, so the characters behind it
        // keep their places.
        ++i;
    }
    return out;
}

QString TQVEingabeRegeln::MaskeAnwenden(const QString &text, int *caret) const
{
    if (FQVFormat.FormatType == teef_number)
        return NummerNormieren(text, caret);
    if (!IstMaske())
        return text;
    return maskeFit(text, {});
}

// Common end of the number edits. c is 1-based and may lie outside the text, as Ende does; it is
// clamped after normalising, which can change the length. Pure caret moves pass false and keep the
// text as it is. Geaendert is found by comparison, so an edit that normalising undoes reports no
// change.
RQVEingabeTaste TQVEingabeRegeln::fertig(const RQVEingabeStand &alt, QString s, int c,
                                         bool text_geaendert) const
{
    RQVEingabeTaste r;
    if (text_geaendert)
        s = MaskeAnwenden(s, &c);
    r.Stand.Text = s;
    r.Stand.Caret = std::clamp(c, 1, int(s.size()) + 1) - 1;
    r.Geaendert = s != alt.Text;
    return r;
}

// Overwrites the position at the caret; nothing shifts. With "00:00", text "12:00" and caret 1,
// typing 3 gives "13:00", and the caret jumps over the colon to 3. With leer set it only clears
// the selection.
RQVEingabeTaste TQVEingabeRegeln::zeichenEingeben(const RQVEingabeStand &stand, QChar ch, bool leer) const
{
    const QString &mask = FQVFormat.FormatInput;
    const int n = int(mask.size());
    QString t = stand.Text.left(n);
    QVector<bool> voll(n, false);
    for (int k = 0; k < t.size(); ++k)
        voll[k] = true;
    // The padding only makes each mask position addressable. The padded positions stay marked as
    // empty, so the spaces are not taken for input.
    t = t.leftJustified(n, QLatin1Char(' '));
    int c = stand.Caret + 1;
    if (stand.SelLength > 0) {
        const int s = stand.SelStart + 1;
        // Selected positions are emptied even if the typed character is then refused. Literals in
        // the selection return through maskeFit.
        for (int k = s; k < s + stand.SelLength && k <= n; ++k)
            voll[k - 1] = false;
        c = s;
    }
    const auto literaleUeberspringen = [&] {
        while (c >= 1 && c <= n && IstLiteral(mask.at(c - 1)))
            ++c;
    };
    // Literals are skipped before the test, so a digit typed in front of a separator lands behind
    // it, and again after the entry, so the caret waits at the next place that can be filled.
    literaleUeberspringen();
    if (!leer && c >= 1 && c <= n && MaskeZeichenPruefen(ch, mask.at(c - 1), nullptr)) {
        t[c - 1] = ch;
        voll[c - 1] = true;
        ++c;
        literaleUeberspringen();
    }
    RQVEingabeTaste r;
    r.Stand.Text = maskeFit(t, voll);
    r.Stand.Caret = std::clamp(c, 1, n + 1) - 1;
    r.Geaendert = r.Stand.Text != stand.Text;
    return r;
}

RQVEingabeTaste TQVEingabeRegeln::ZeichenEingeben(const RQVEingabeStand &stand, QChar ch) const
{
    return zeichenEingeben(stand, ch, false);
}

RQVEingabeTaste TQVEingabeRegeln::ZeichenLoeschen(const RQVEingabeStand &stand, int key) const
{
    if (stand.SelLength > 0)
        return zeichenEingeben(stand, QChar(), true);
    const QString &mask = FQVFormat.FormatInput;
    const int n = int(mask.size());
    QString t = stand.Text.left(n);
    QVector<bool> voll(n, false);
    for (int k = 0; k < t.size(); ++k)
        voll[k] = true;
    t = t.leftJustified(n, QLatin1Char(' '));
    int c = stand.Caret + 1;
    RQVEingabeTaste r{stand, false};
    r.Stand.SelLength = 0;
    if (key == QVEingabe_KeyBackspace) {
        // k is the 1-based position left of the caret. Literals are passed over, so Backspace
        // behind the colon of "12:30" clears the 2 and gives "10:30" with caret 1. With only
        // literals to the left nothing happens.
        int k = std::min(c, n + 1) - 1;
        while (k >= 1 && IstLiteral(mask.at(k - 1)))
            --k;
        if (k < 1)
            return r;
        voll[k - 1] = false;
        c = k;
    } else if (key == QVEingabe_KeyDelete) {
        if (c < 1 || c > n)
            return r;
        // Delete clears the position and leaves the caret; the characters to the right do not move
        // up.
        voll[c - 1] = false;
    } else {
        return r;
    }
    r.Stand.Text = maskeFit(t, voll);
    r.Stand.Caret = std::clamp(c, 1, n + 1) - 1;
    r.Geaendert = r.Stand.Text != stand.Text;
    return r;
}

// ---------------------------------------------------------------------------
// Numbers

QString TQVEingabeRegeln::NummerNormieren(const QString &text, int *caret) const
{
    const Trenner tr = trenner();
    const RQVEingabe_Nummer &n = FNummer;
    // A caret of 0 means that none is tracked. c moves along with the text, while c0 keeps the
    // original position for the comparisons in step 1.
    int c = caret ? *caret : 0;
    const int c0 = c;
    const auto links = [&](qsizetype pos) { // a character at pos (0-based) left the text
        if (c > 0 && pos + 1 < c)
            --c;
    };

    // 1. digits and the first separator stay; the sign is kept aside
    QString body;
    bool minus = false;
    bool minusVorCaret = false;
    bool hatDec = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (istZiffer(ch)) {
            body.append(ch);
        } else if (ch == tr.dec && !hatDec) {
            body.append(ch);
            hatDec = true;
        } else {
            // Anything that is neither a digit nor the first decimal separator falls out here,
            // including the old thousand separators, which step 9 sets anew. The caret moves left
            // for each one that stood before it.
            const bool vorCaret = c0 > 0 && i + 1 < c0;
            if (ch == QLatin1Char('-')) {
                minus = true;
                minusVorCaret = minusVorCaret || vorCaret;
            }
            if (vorCaret)
                --c;
        }
    }
    // 2.
    if (!n.negativ)
        minus = false;
    // 3.
    const qsizetype p = body.indexOf(tr.dec);
    QString ganz = p >= 0 ? body.left(p) : body;
    QString bruch = p >= 0 ? body.mid(p + 1) : QString();
    // 4.
    if (istNull(ganz)) {
        ganz.clear();
    } else {
        // Leading zeros do not count towards the limit. Too many significant digits give the
        // largest integer part instead of a cut number: with three places "1234" becomes "999".
        qsizetype lead = 0;
        while (lead < ganz.size() && ganz.at(lead) == QLatin1Char('0'))
            ++lead;
        if (ganz.size() - lead > n.anz_vorkomma)
            ganz = QString(n.anz_vorkomma, QLatin1Char('9'));
    }
    // 5.
    if (istNull(bruch))
        bruch.clear();
    // Surplus decimals are cut, not rounded, and missing ones are filled with zeros: with two
    // places "456" becomes "45" and "5" becomes "50".
    bruch = bruch.left(n.anz_dec).leftJustified(n.anz_dec, QLatin1Char('0'));
    // 6.
    if (ganz.isEmpty())
        ganz = QStringLiteral("0");
    if (ganz.size() > n.anz_vorkomma) {
        // Only leading zeros can be surplus here, because step 4 has already limited the
        // significant digits. "0123" with three places becomes "123".
        const qsizetype weg = ganz.size() - n.anz_vorkomma;
        for (qsizetype k = 0; k < weg; ++k)
            links(0);
        ganz = ganz.right(n.anz_vorkomma);
    }
    // The sign stands in front again from here on.
    const int vz = minus ? 1 : 0;
    // The caret moves for the sign unless it stood at the very start with no minus before it; then
    // it stays in front of the sign.
    if (minus && c > 0 && (c > 1 || minusVorCaret))
        ++c;
    // 7.
    if (n.fix) {
        // Filling up from the left deliberately leaves the caret alone. The key methods count on
        // this and pass a caret that already suits the padded text.
        ganz = ganz.rightJustified(n.anz_vorkomma, QLatin1Char('0'));
    } else {
        while (ganz.size() >= 2 && ganz.at(0) == QLatin1Char('0')) {
            ganz.remove(0, 1);
            // The zero removed is the one behind the sign, hence the index vz. The last digit
            // always stays.
            links(vz);
        }
    }
    // 8.
    bool vorzeichen = minus;
    if (vorzeichen && ganz == QLatin1String("0")) {
        vorzeichen = false;
        links(0);
    }
    // 9.
    if (n.hat_tausend_trenner && !tr.tsd.isNull() && ganz.size() > 3) {
        const int s = vorzeichen ? 1 : 0;
        // Number of integer digits before the caret; it decides how many of the new separators
        // push the caret on. For "1234" with the caret at the end it is 4, the separator at index
        // 1 counts, and the caret ends behind "1.234".
        const int vorCaret = c > 0 ? std::clamp(c - 1 - s, 0, int(ganz.size())) : 0;
        QString g;
        int dazu = 0;
        for (qsizetype k = 0; k < ganz.size(); ++k) {
            if (k > 0 && (ganz.size() - k) % 3 == 0) {
                g.append(tr.tsd);
                if (k <= vorCaret)
                    ++dazu;
            }
            g.append(ganz.at(k));
        }
        ganz = g;
        if (c > 0)
            c += dazu;
    }
    // 10.
    QString out = (vorzeichen ? QStringLiteral("-") : QString()) + ganz;
    if (n.anz_dec > 0)
        out += tr.dec + bruch;
    if (caret)
        *caret = c > 0 ? std::clamp(c, 1, int(out.size()) + 1) : 0;
    return out;
}

// Handles one typed character, or with a null character the removal of the selection. The cases
// are tried in order and each returns, so later ones may assume that the earlier ones did not
// apply. Characters that are refused return the state unchanged.
RQVEingabeTaste TQVEingabeRegeln::NummerZeichenEingeben(const RQVEingabeStand &stand, QChar ch) const
{
    const Trenner tr = trenner();
    const RQVEingabe_Nummer &n = FNummer;
    QString s = stand.Text.isEmpty() ? QStringLiteral("0") : stand.Text;
    int c = std::clamp(stand.Caret + 1, 1, int(s.size()) + 1);
    const int len = int(s.size());
    const auto posDec = [&] { return int(s.indexOf(tr.dec)) + 1; }; // 1-based, 0 none
    int p = posDec();
    bool inBruch = p > 0 && p < c;
    const bool alles = stand.SelLength > 0 && stand.SelStart <= 0 && stand.SelLength >= len;
    const auto vz = [&] { return s.startsWith(QLatin1Char('-')) ? 1 : 0; };
    // Tells whether the integer part can take no more digits. With fix its length is constant and
    // leading zeros are the free places, so it is full once the first digit is not 0. Otherwise
    // the digits are counted without separators.
    const auto voll = [&] {
        if (n.InputType == teent_vorne)
            return false;
        const int e = p > 0 ? p - 1 : int(s.size());
        const QString ziffern = nurZiffern(QStringView(s).mid(vz(), e - vz()));
        if (n.fix)
            return !ziffern.isEmpty() && ziffern.at(0) != QLatin1Char('0');
        return ziffern.size() >= n.anz_vorkomma;
    };
    // The limit includes the place of the sign. In a signed format a text without "-" is therefore
    // full one character earlier.
    const bool atMax = len == FInputMaxLength || (n.negativ && vz() == 0 && len == FInputMaxLength - 1);
    const QString d = ch.isNull() ? QString() : QString(ch);

    if (ch == QLatin1Char('-')) {
        if (!n.negativ)
            return {stand, false};
        if (vz()) {
            s.remove(0, 1);
            if (c > 1)
                --c;
        } else {
            s.prepend(QLatin1Char('-'));
            ++c;
        }
        if (alles) {
            p = posDec();
            c = p > 0 ? p : Ende;
        }
        return fertig(stand, s, c, true);
    }
    if (ch == tr.dec) {
        // The separator is never inserted, because normalising always supplies it when there are
        // decimals. The key only moves the caret between the integer part and the fraction.
        if (n.anz_dec <= 0 || p <= 0)
            return {stand, false};
        if (n.InputType == teent_dz)
            c = c >= len + 1 ? p : len + 1;
        else
            c = c == p + 1 ? p : p + 1;
        return fertig(stand, s, c, false);
    }
    if (!d.isEmpty() && !istZiffer(ch))
        return {stand, false};

    const auto ganzTeil = [&] { return QStringView(s).mid(vz(), (p > 0 ? p - 1 : s.size()) - vz()); };
    // 3.1 start afresh
    if (alles || (istNull(s) && !inBruch)) {
        if (n.InputType == teent_dz) {
            // Till entry starts at the smallest decimal: typing 5 with two decimals gives "0,05"
            // where the comma is the decimal separator. Without a digit the text goes back to
            // zero.
            s = QStringLiteral("0") + tr.dec +
                (d.isEmpty() ? QStringLiteral("0") : d).rightJustified(n.anz_dec, QLatin1Char('0'));
            c = Ende;
        } else {
            s = d.isEmpty() ? QStringLiteral("0") : d;
            c = 2;
            // Normalising pads to the left, so with three fixed places a typed 5 becomes "005" and
            // the caret belongs behind the last integer digit.
            if (n.fix && n.InputType != teent_vorne)
                c = n.anz_vorkomma + 1;
        }
        return fertig(stand, s, c, true);
    }
    // 3.2 an integer part of 0 gives way to the digit
    if (istNull(ganzTeil()) && !inBruch) {
        // Reached only with a fraction other than 0, as 3.1 has taken the rest. Typing 7 in the
        // integer part of "0,50" gives "7,50" and not "70,50" or "07,50".
        const QString bruch = p > 0 ? s.mid(p) : QString();
        s = d + (p > 0 ? tr.dec + bruch : QString());
        c = n.InputType == teent_dz ? Ende : 1 + int(d.size());
        return fertig(stand, s, c, true);
    }
    // 3.3 a selection is replaced
    if (stand.SelLength > 0) {
        int ss = std::clamp(stand.SelStart + 1, 1, len + 1);
        int sl = std::min(stand.SelLength, len + 1 - ss);
        // A selection that starts at the decimal separator begins one later instead. If nothing
        // else was selected, the digit is handled below like a normal entry behind the separator.
        if (ss <= len && s.at(ss - 1) == tr.dec) {
            ++ss;
            --sl;
        }
        if (sl > 0) {
            const QString sel = s.mid(ss - 1, sl);
            const int g = int(sel.indexOf(tr.dec));
            QString rep = d;
            // With teent_vorne the selected places behind the digit become zeros so that the rest
            // keeps its place value: replacing "1,2" in "1,25" by 7 gives "7,05". The other types
            // only get the separator back.
            if (n.InputType == teent_vorne) {
                for (int k = 1; k < sl; ++k) {
                    if (k == g)
                        rep += tr.dec;
                    else if (n.fix || (g >= 0 && k > g))
                        rep += QLatin1Char('0');
                }
            } else if (g >= 0) {
                rep += tr.dec;
            }
            s = s.left(ss - 1) + rep + s.mid(ss - 1 + sl);
            c = ss + int(d.size());
            if (n.fix && n.InputType != teent_vorne) {
                if (g < 0 && !inBruch)
                    c = ss + sl;
                else if (g >= 0)
                    c = ss + sl - g - 1;
            }
            return fertig(stand, s, c, true);
        }
        c = ss;
        inBruch = p > 0 && p < c;
    }
    if (d.isEmpty())
        return fertig(stand, s, c, false);
    // 3.4 the caret is corrected first
    if (c <= len && !tr.tsd.isNull() && s.at(c - 1) == tr.tsd)
        ++c;
    if (c == 1 && vz())
        c = 2;
    bool bruchErzwungen = false;
    // At the very start of a fixed number the digit would land before the leading zeros. It enters
    // from the right instead, at the end of the integer part or, for till entry, at the end of the
    // fraction.
    if (c == 1 && n.fix && n.InputType != teent_vorne) {
        if (n.InputType == teent_hinten) {
            c = p > 0 ? p : len + 1;
        } else {
            c = len + 1;
            bruchErzwungen = true;
        }
    }
    inBruch = bruchErzwungen || (p > 0 && p < c);
    const bool istVoll = voll();
    // With a full integer part and the caret right before the separator, typing runs on into the
    // fraction: "999,00" and 5 give "999,50".
    if (istVoll && p > 0 && c == p && n.InputType != teent_dz) {
        c = p + 1;
        inBruch = true;
    }
    if (n.InputType == teent_dz && p > 0 && c == p + 1 && !bruchErzwungen)
        inBruch = false;

    if (inBruch && n.InputType != teent_dz) {
        // 3.5 overwrite in the fraction
        if (c > len)
            return {stand, false};
        s[c - 1] = ch;
        return fertig(stand, s, c + 1, true);
    }
    if (inBruch) {
        // 3.6 till entry: the fraction's first digit moves into the integer part
        if (istVoll)
            return {stand, false};
        const int v = vz();
        QString ganz = nurZiffern(QStringView(s).mid(v, p - 1 - v));
        QString bruch = s.mid(p);
        int fi = std::clamp(c - p - 1, 0, int(bruch.size()));
        // With fix the integer part keeps its length. It is not full here, so the digit dropped is
        // a leading zero: "01,25" and 3 at the end give "12,53".
        if (n.fix && !ganz.isEmpty())
            ganz.remove(0, 1);
        if (!bruch.isEmpty()) {
            ganz.append(bruch.at(0));
            bruch.remove(0, 1);
            fi = std::max(fi - 1, 0);
        }
        bruch.insert(fi, ch);
        s = (v ? QStringLiteral("-") : QString()) + ganz + tr.dec + bruch;
        // 1-based caret behind the inserted digit, counted from sign, integer digits, separator
        // and index in the fraction.
        c = v + int(ganz.size()) + 1 + fi + 2;
        return fertig(stand, s, c, true);
    }
    if (!istVoll) {
        // 3.7 insert in the integer part
        s.insert(c - 1, ch);
        bool vorneWeg = false;
        // At the length limit the first digit makes room for the new one. With the format "000",
        // typing 7 at the end of "005" gives "0057" and then "057", and the caret stays at the
        // end.
        if (atMax) {
            int k = vz();
            while (k < s.size() && !istZiffer(s.at(k)))
                ++k;
            if (k < s.size()) {
                s.remove(k, 1);
                vorneWeg = k + 1 < c;
            }
        }
        // With leading zeros the caret keeps its place: the digits come in
        // from the right. Otherwise it stays behind the typed digit.
        if (!n.fix && !vorneWeg)
            ++c;
        return fertig(stand, s, c, true);
    }
    // 3.8 a full integer part
    if (n.InputType == teent_hinten && n.fix)
        return {stand, false};
    if (n.InputType == teent_dz)
        return fertig(stand, s, Ende, false);
    // What remains is a full integer part without fixed zeros, where the digit at the caret is
    // overwritten: 9 typed before the 2 of "123" gives "193". Behind the integer part the last
    // digit is taken, and thousand separators are stepped over to the left.
    const int intEnde = p > 0 ? p - 1 : len; // 1-based position of the last integer character
    int pos = c > intEnde ? intEnde : c;
    while (pos > 1 && !istZiffer(s.at(pos - 1)))
        --pos;
    if (pos < 1 || !istZiffer(s.at(pos - 1)))
        return {stand, false};
    s[pos - 1] = ch;
    return fertig(stand, s, pos + 1, true);
}

RQVEingabeTaste TQVEingabeRegeln::NummerZeichenLoeschen(const RQVEingabeStand &stand, int key) const
{
    if (stand.SelLength > 0)
        return NummerZeichenEingeben(stand, QChar());
    const Trenner tr = trenner();
    const RQVEingabe_Nummer &n = FNummer;
    QString s = stand.Text.isEmpty() ? QStringLiteral("0") : stand.Text;
    const int len = int(s.size());
    int c = std::clamp(stand.Caret + 1, 1, len + 1);
    const int p = int(s.indexOf(tr.dec)) + 1;
    const int v = s.startsWith(QLatin1Char('-')) ? 1 : 0;
    const QString ganz = nurZiffern(QStringView(s).mid(v, (p > 0 ? p - 1 : len) - v));
    const bool ganzNull = ganz == QLatin1String("0") || ganz.isEmpty();

    // Till entry: the integer part's last digit moves to the front of the fraction.
    const auto kasse = [&](int weg) { // weg: index in the fraction of the digit that goes
        QString g = ganz;
        QString bruch = s.mid(p);
        if (weg < 0 || weg >= bruch.size())
            return false;
        // Reverses till entry: deleting the last digit of "12,53" gives "1,25". The digit from the
        // integer part refills the fraction, so its length stays the same; an integer part of 0
        // supplies a 0 instead.
        bruch.remove(weg, 1);
        if (n.fix)
            g.prepend(QLatin1Char('0'));
        if (ganzNull) {
            bruch.prepend(QLatin1Char('0'));
        } else {
            bruch.prepend(g.back());
            g.chop(1);
        }
        s = (v ? QStringLiteral("-") : QString()) + g + tr.dec + bruch;
        return true;
    };

    if (key == QVEingabe_KeyBackspace) {
        if (c <= 1 || (v && c == 2))
            return {stand, false};
        // Separators cannot be deleted. The caret steps over them, and the digit beyond is the one
        // that goes.
        if (p > 0 && c == p + 1)
            c = p;
        else if (!tr.tsd.isNull() && s.at(c - 2) == tr.tsd)
            --c;
        if (p > 0 && c > p) {
            if (n.InputType == teent_dz) {
                if (!kasse(c - p - 2))
                    return {stand, false};
                return fertig(stand, s, c, true);
            }
            // Decimals are set to 0 instead of being removed, so the digits behind keep their
            // place value: Backspace at the end of "1,25" gives "1,20".
            s[c - 2] = QLatin1Char('0');
            return fertig(stand, s, c - 1, true);
        }
        if (ganzNull)
            return fertig(stand, s, v + 2, false);
        if (n.InputType == teent_vorne && n.fix) {
            s[c - 2] = QLatin1Char('0');
            return fertig(stand, s, c - 1, true);
        }
        s.remove(c - 2, 1);
        if (s.isEmpty() || s == QLatin1String("-"))
            s = QStringLiteral("0");
        // With fix the padding puts a zero in on the left, so the digits before the caret move
        // right and the caret stays: "123" becomes "012" with the caret still at the end.
        if (!n.fix)
            --c;
        return fertig(stand, s, std::max(c, v + 2), true);
    }
    if (key == QVEingabe_KeyDelete) {
        if (c > len || (v && c == 1))
            return {stand, false};
        if (p > 0 && c == p)
            c = p + 1;
        else if (!tr.tsd.isNull() && s.at(c - 1) == tr.tsd)
            ++c;
        if (p > 0 && c > p) {
            if (c > len)
                return fertig(stand, s, c, false);
            if (n.InputType == teent_dz) {
                // The index is valid here, since the caret stands on a digit of the fraction, so
                // the result needs no test.
                kasse(c - p - 1);
                return fertig(stand, s, c, true);
            }
            // Delete also writes a 0 but moves on to the right, so repeated presses clear one
            // decimal after the other.
            s[c - 1] = QLatin1Char('0');
            return fertig(stand, s, std::min(c + 1, len + 1), true);
        }
        if (ganzNull)
            return fertig(stand, s, v + 2, false);
        if (c > len)
            return fertig(stand, s, c, false);
        if (n.InputType == teent_vorne && n.fix) {
            s[c - 1] = QLatin1Char('0');
            return fertig(stand, s, c + 1, true);
        }
        s.remove(c - 1, 1);
        if (s.isEmpty() || s == QLatin1String("-"))
            s = QStringLiteral("0");
        // The zero that padding adds in front shifts the text by one. Moving the caret with it
        // keeps it before the same digit: Delete at the start of "123" gives "023" with the caret
        // before the 2.
        if (n.fix)
            ++c;
        return fertig(stand, s, c, true);
    }
    return {stand, false};
}

RQVEingabeTaste TQVEingabeRegeln::Zeichen(const RQVEingabeStand &stand, QChar ch) const
{
    if (FQVFormat.FormatType == teef_number)
        return NummerZeichenEingeben(stand, ch);
    if (IstMaske())
        return ZeichenEingeben(stand, ch);
    // Formats without a key rule, such as plain text, HTML or passwords, get their state back
    // unchanged with Geaendert false.
    return {stand, false};
}

// Takes the same branches as Zeichen. A key other than Backspace or Delete has no effect unless
// there is a selection, which is removed whichever key was passed.
RQVEingabeTaste TQVEingabeRegeln::Loeschen(const RQVEingabeStand &stand, int key) const
{
    if (FQVFormat.FormatType == teef_number)
        return NummerZeichenLoeschen(stand, key);
    if (IstMaske())
        return ZeichenLoeschen(stand, key);
    return {stand, false};
}
