#pragma once

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QMarginsF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <limits>

// Special characters of the system.
inline constexpr QChar QV_LF_SERVER = QChar(0x008A); // line break of server, log and result texts
inline constexpr QChar QV_EURO_SERVER = QChar(0x0080);
inline constexpr QChar QV_LIST_LB = QChar(0x009B); // line break of the special lists; server form of "›"
inline constexpr QChar QV_LIST_NV = QChar(0x009C); // name/value separator of the special lists

// Module start-up: records the start time (once) and takes a fresh copy of the
// current default locale's number and date settings. Safe to call more than once.
void QU_Startup();

// Whether the processor has AVX2: where it does, long texts and byte runs (wire text,
// Base64) are converted 32 bytes a step. Safe before static data is made.
bool QU_CpuHatAvx2();

// The locale settings the number helpers use. The short date format always
// shows four-digit years.
struct QU_LocaleSettings {
    QString decimalSeparator;
    QString thousandSeparator;
    QString shortDateFormat;
};
void QU_InitLocale(const QLocale &locale);
QU_LocaleSettings QU_Locale();

// Option words.
void QU_OptionenNormieren(QString &options);
bool QU_HatOption(QString &options, const QString &name);
QString QU_OptionWert(QString &options, const QString &name);
int QU_OptionInt(QString &options, const QString &name);

// A string list with its own name/value separator and line break. Names are
// compared case-insensitively; a line without separator has the empty name.
class TQVStringList : public QStringList {
public:
    QChar NameValueSeparator = QLatin1Char('=');
    QChar LineBreak = QLatin1Char('\n');

    static TQVStringList Create_QVListe();

    int IndexOfName(const QString &name) const;
    QString Value(const QString &name) const;
    QString Text() const;
    void SetText(const QString &text);
    void UpdatePair(const QString &Name, const QString &Value,
                    int add_index = std::numeric_limits<int>::max());
    void AppendValue(const QString &Name, const QString &Value, QChar AppendChar = QChar(0));
};

// Reads errno first thing; the overload takes an error number captured earlier.
QString QU_OSFehlerText(const QString &text);
QString QU_OSFehlerText(const QString &text, int errorCode);
double QU_StrToFloat(const QString &text, bool point_format, double def);
// A plain decimal text (no exponent) as the number it denotes, digit for digit:
// sign, integer digits without leading zeros, "." and the fraction without
// trailing zeros; "-0" is "0". Empty when the text is no plain decimal number.
QString QU_StrToDezimal(const QString &text, bool point_format);
QString QU_FloatToStr(bool point_format, double x);
QString QU_IntToStrLaenge(qint64 value, int width, const QString &fill);
int QU_AnzahlVorkommen(const QString &sub, const QString &text, int max);
QColor QU_TextToColor(const QString &text, bool white_default);
void QU_TextToList(QStringList &list, const QString &text);
QStringList QU_TextToList(const QString &text);
// Item index of the list QU_TextToList would make, without making the others (a
// message may carry megabytes); empty when there is no such item.
QStringView QU_TextToListItem(QStringView text, qsizetype index);
QVector<double> QU_TextToFloatArray(const QString &text);
QString QU_RemoveLeadingLineBreaks(const QString &text);
QString QU_RemoveTrailingLineBreaks(const QString &text);
QByteArray QU_StrToBytes(const QString &text);
QString QU_BytesToStr(const QByteArray &bytes);
QString QU_BytesToHex(const QByteArray &bytes);
QString QU_StrToHex(const QString &text);
QDateTime QU_YYYYMMDDToDate(const QString &text);
QString QU_Zeitstempel(bool with_date, bool with_hhnn, bool with_sszzz, const QDateTime &when = {});
QString QU_DatumPruefen(const QString &text);
QString QU_YYYYMMDDToTMJ(const QString &text);
QString QU_TMJToYYYYMMDD(const QString &text);
QDateTime QU_StrToTime(const QString &text);
QString QU_StundenToHHMM(double hours);
QString QU_StundenTextToHHMM(const QString &text);
QString QU_HHMMToStundenText(const QString &text);
QString QU_HHMMToMinutenText(const QString &text);
QString QU_MinutenToHHMM(int minutes);
QString QU_MinutenTextToHHMM(const QString &text);
double QU_DaempfungZuDistanz(double a, double n);
double QU_DistanzZuDaempfung(double d, double n);
QString QU_DauerText(int seconds, bool short_form);
QString QU_GroesseText(qint64 bytes, bool short_units);
double QU_Zeitmessung(int kind);
// Tests put a clock of their own behind QU_Zeitmessung (seconds since start-up); none: the real one.
void QU_Zeitmessung_SetTestUhr(std::function<double()> uhr);
QString QU_ServerTextBereinigen(const QString &text, bool double_ampersand);
// A text from outside (user input, device and file names) as it may go into a
// protocol field: without the framing characters #0 to #3.
QString QU_OhneRahmenzeichen(QString text);
QMarginsF QU_RectAlle(float x);
bool QU_IsCapsLockOn();
