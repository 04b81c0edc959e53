#pragma once

#include <QChar>
#include <QString>
#include <QVector>

// ---------------------------------------------------------------------------
// Formats of an input field and their keystroke engines. Everything here is
// pure text work on (text, selection, caret): the input control feeds it the
// keys of its edit and shows what comes back, and the tests drive it alone.
// Qt's own input masks mean other things (other mask letters, no overwrite
// with literal skipping, no till entry), so the engines are our own.

enum TQVEingabeFormatType : quint8 {
    teef_none,
    teef_mehrzeilig,
    teef_custom,
    teef_password,
    teef_number,
    teef_date,
    teef_time,
    teef_time_min,
    teef_html
};

enum TQVEingabeFormatCheck : quint8 {
    teefc_KeyInputs,
    teefc_ChangeAndKeyInput,
    teefc_ChangeOnly,
    teefc_Prompt
};

struct RQVEingabeFormat {
    TQVEingabeFormatType FormatType = teef_none;
    QString Format;
    QString FormatInput;
    TQVEingabeFormatCheck FormatCheckType = teefc_ChangeOnly;
};

enum TQVEingabe_Nummer_InputType : quint8 { teent_dz, teent_vorne, teent_hinten };

struct RQVEingabe_Nummer {
    bool negativ = false;
    bool hat_tausend_trenner = false;
    bool fix = true;
    int anz_dec = 0;
    int anz_vorkomma = 1;
    double min = 0;
    QString min_txt = QStringLiteral("0");
    double max = 9;
    QString max_txt = QStringLiteral("9");
    TQVEingabe_Nummer_InputType InputType = teent_vorne;
};

// What an edit shows: its text, its caret (0-based, as the edit counts) and
// its selection (0-based start, length; length 0 is none).
struct RQVEingabeStand {
    QString Text;
    int Caret = 0;
    int SelStart = 0;
    int SelLength = 0;
};

// The answer of a keystroke: the new text and caret; Geaendert is false when
// the key moved the caret only (the text is not written again) or did nothing.
struct RQVEingabeTaste {
    RQVEingabeStand Stand;
    bool Geaendert = false;
};

inline constexpr int QVEingabe_KeyBackspace = 8;
inline constexpr int QVEingabe_KeyDelete = 46;

bool IstZahlenFormat(const QString &format);

// The format of one input field with its keystroke rules.
class TQVEingabeRegeln {
public:
    // Reads the format text (only when it differs from the current one);
    // answers whether it changed.
    bool FormatAuswerten(const QString &format);

    const RQVEingabeFormat &Format() const { return FQVFormat; }
    const RQVEingabe_Nummer &Nummer() const { return FNummer; }
    int InputMaxLength() const { return FInputMaxLength; }
    void InputMaxLength_Set(int value) { FInputMaxLength = value; }
    bool AnzZeichenActive() const { return FAnzZeichenActive; }
    bool IstMaske() const;
    bool KeyInputs() const { return FQVFormat.FormatCheckType == teefc_KeyInputs; }

    // Server form to display form (to_display) or back.
    QString WertFormatieren(const QString &text, bool to_display) const;
    // Fits a text to the mask or number format; caret (1-based, 0 = none) is
    // moved along where the fitting says so.
    QString MaskeAnwenden(const QString &text, int *caret = nullptr) const;
    QString NummerNormieren(const QString &text, int *caret = nullptr) const;
    bool WerteGleich(const QString &a, const QString &b, bool server_form) const;

    // One mask position: the character as it stands there, or none.
    static bool MaskeZeichenPruefen(QChar ch, QChar mask, QChar *result);
    static bool IstLiteral(QChar mask);
    static QChar LeerZeichen(QChar mask);

    // The keystroke engines. ch none (QChar()) types "no character".
    RQVEingabeTaste ZeichenEingeben(const RQVEingabeStand &stand, QChar ch) const;
    RQVEingabeTaste ZeichenLoeschen(const RQVEingabeStand &stand, int key) const;
    RQVEingabeTaste NummerZeichenEingeben(const RQVEingabeStand &stand, QChar ch) const;
    RQVEingabeTaste NummerZeichenLoeschen(const RQVEingabeStand &stand, int key) const;
    // A printable character or Backspace/Delete, by the kind of the format.
    RQVEingabeTaste Zeichen(const RQVEingabeStand &stand, QChar ch) const;
    RQVEingabeTaste Loeschen(const RQVEingabeStand &stand, int key) const;

private:
    void NummerFormatAuswerten();
    QString maskeFit(const QString &text, const QVector<bool> &voll) const;
    RQVEingabeTaste zeichenEingeben(const RQVEingabeStand &stand, QChar ch, bool leer) const;
    RQVEingabeTaste fertig(const RQVEingabeStand &alt, QString s, int c, bool text_geaendert) const;

    RQVEingabeFormat FQVFormat{teef_none, QStringLiteral("!INIT!"), {}, teefc_ChangeOnly};
    RQVEingabe_Nummer FNummer;
    int FInputMaxLength = 0;
    bool FAnzZeichenActive = true;
};

// Compares two numbers as texts; decimals -1 compares without rounding. A text
// that is no number equals no number.
bool ZahlenGleich(const QString &a, const QString &b, bool point_format, int decimals);
