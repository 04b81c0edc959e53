// HTML from the server on its way into the editor page: whatever comes, its
// character-reference form is plain ASCII that reads back to the same text,
// and its script literal parses back to the same text.
#include "UQV.Controls.Content.Browser.Text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

namespace {

// Replaces every "&#N;" (decimal) by the character N.
QString referenzenLesen(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size();) {
        if (s.at(i) == QLatin1Char('&') && i + 2 < s.size() && s.at(i + 1) == QLatin1Char('#')) {
            qsizetype j = i + 2;
            quint64 n = 0;
            while (j < s.size() && s.at(j).isDigit() && s.at(j).unicode() < 0x80 && n <= 0x10FFFF)
                n = n * 10 + (s.at(j++).unicode() - '0');
            if (j > i + 2 && j < s.size() && s.at(j) == QLatin1Char(';') && n <= 0x10FFFF) {
                const char32_t cp = char32_t(n);
                if (QChar::requiresSurrogates(cp)) {
                    out += QChar(QChar::highSurrogate(cp));
                    out += QChar(QChar::lowSurrogate(cp));
                } else {
                    out += QChar(char16_t(cp));
                }
                i = j + 1;
                continue;
            }
        }
        out += s.at(i++);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString refs = QVHtml_Zeichenreferenzen(html);
    for (QChar c : refs) {
        if (c.unicode() >= 0x80)
            __builtin_trap();
    }
    if (referenzenLesen(refs) != referenzenLesen(html))
        __builtin_trap();

    const QString literal = QVHtml_ScriptText(html);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + literal.toUtf8() + "]");
    if (!doc.isArray() || doc.array().size() != 1 || doc.array().at(0).toString() != html)
        __builtin_trap();
    return 0;
}
