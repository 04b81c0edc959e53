/*
 * Turns texts into two plain forms: a scan swaps non-ASCII characters for numeric references, and
 * Qt's JSON writer makes the script string.
 */
#include "UQV.Controls.Content.Browser.Text.h"

#include <QJsonArray>
#include <QJsonDocument>

QString QVHtml_Zeichenreferenzen(const QString &html)
{
    QString out;
    out.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        char32_t cp = html.at(i).unicode();
        if (cp < 0x80) {
            out += html.at(i);
            continue;
        }
        if (QChar::isHighSurrogate(cp) && i + 1 < html.size() && html.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(html.at(i).unicode(), html.at(i + 1).unicode());
            ++i;
        }
        out += QLatin1String("&#") + QString::number(quint32(cp)) + QLatin1Char(';');
    }
    return out;
}

QString QVHtml_ScriptText(const QString &text)
{
    // QJsonDocument takes no bare string, so the text travels in an array whose two brackets are
    // cut off again.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}
