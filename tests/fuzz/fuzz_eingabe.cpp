// A server's format and value for an input field, then keys: the format is
// read, the value shown in display form and fitted, and every key leaves a
// text that fitting no longer changes, with the caret inside it.
#include "UQV.Controls.Eingabe.h"
#include "UQV.Utils.h"

#include <QLocale>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool init = [] {
        QU_InitLocale(QLocale(QLocale::German, QLocale::Germany));
        return true;
    }();
    (void)init;
    const QStringList teile =
        QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)).split(QChar(2));
    TQVEingabeRegeln r;
    r.FormatAuswerten(teile.value(0));
    RQVEingabeStand st;
    st.Text = r.MaskeAnwenden(r.WertFormatieren(teile.value(1), true));
    if (r.MaskeAnwenden(st.Text) != st.Text)
        __builtin_trap();
    (void)r.WerteGleich(teile.value(1), r.WertFormatieren(st.Text, false), true);
    const QString tasten = teile.value(2);
    for (qsizetype i = 0; i < tasten.size(); ++i) {
        const QChar k = tasten.at(i);
        // The next character places the caret and, when it is high, selects from it.
        const int pos = i + 1 < tasten.size() ? tasten.at(++i).unicode() : 0;
        st.Caret = pos % int(st.Text.size() + 1);
        st.SelStart = st.Caret;
        st.SelLength = pos > 127 ? int(st.Text.size()) - st.Caret : 0;
        const RQVEingabeTaste t = k == QChar(8) || k == QChar(0x7f)
                                      ? r.Loeschen(st, k == QChar(8) ? QVEingabe_KeyBackspace : QVEingabe_KeyDelete)
                                      : r.Zeichen(st, k);
        st = t.Stand;
        if (st.Caret < 0 || st.Caret > st.Text.size())
            __builtin_trap();
        if ((r.IstMaske() || r.Format().FormatType == teef_number) && r.MaskeAnwenden(st.Text) != st.Text)
            __builtin_trap();
    }
    return 0;
}
