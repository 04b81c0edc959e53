/*
 * Checks the two text conversions for HTML: numeric references for characters above ASCII, and
 * quoted script literals.
 */
#include "UQV.Controls.Content.Browser.Text.h"

#include <gtest/gtest.h>

TEST(HtmlText, EveryCharacterAboveAsciiBecomesAReferenceByCodePoint)
{
    struct Row {
        QString in, out;
    };
    // The emoji is two UTF-16 units in a QString but gives one reference, 0x1F600 = 128512. A lone
    // surrogate is kept as its own number, 0xD800 = 55296.
    const Row rows[] = {
        {QStringLiteral("<p>plain</p>"), QStringLiteral("<p>plain</p>")},
        {QStringLiteral("\u0080\u00e4\u2666"), QStringLiteral("&#128;&#228;&#9830;")},
        // Above U+2666 too: the check mark and an emoji as one code point each.
        {QStringLiteral("\u2713 \U0001F600"), QStringLiteral("&#10003; &#128512;")},
        {QString(QChar(0xD800)) + QLatin1Char('x'), QStringLiteral("&#55296;x")},
        {QString(), QString()},
    };
    for (const Row &r : rows)
        EXPECT_EQ(QVHtml_Zeichenreferenzen(r.in), r.out) << r.in.toStdString();
}

TEST(HtmlText, ScriptLiteralQuotesAndEscapes)
{
    EXPECT_EQ(QVHtml_ScriptText(QStringLiteral("a'b\"c\\d\ne")), QStringLiteral("\"a'b\\\"c\\\\d\\ne\""));
    EXPECT_EQ(QVHtml_ScriptText(QString()), QStringLiteral("\"\""));
}
