/*
 * Checks the text control: the font, colour and alignment it derives, the height it takes, the
 * hand-over to an HTML viewer, what it tells screen readers, and what it draws. Tests put values
 * into the carrier from QV_Text_Get(), which take effect with QV_ApplyChanges or QV_Resize, and
 * then read the result back from the control. Heights are compared with measurements by
 * QU_Ctrl_TextHoehe instead of fixed numbers, so they hold for whatever font is installed. The
 * drawing tests compare the control pixel by pixel with a QLabel of the same font and width.
 */
#include "test_basectrl_support.h"

#include "UQV.Controls.Text.h"
#include "UQV.Controls.Vars.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>

#include <climits>
#include <cmath>

namespace {

// Rounds up once, after all lines are measured together: two lines of 16.3 give 33, where rounding
// each line would give 34. The limits checked in the height tests are rounded the same way.
float lineHeights(CQVText &t, int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("Ajgh");
    return std::ceil(QU_Ctrl_TextHoehe(&t, lines.join(QLatin1Char('\n')), 100));
}

const QString LONG_TEXT =
    QStringLiteral("Ein langer Text, der in einer schmalen Spalte ueber viele Zeilen "
                   "umbricht und dort abgeschnitten werden muss, wenn er begrenzt ist.");

// The pixels in which two pictures of one size differ.
int andersPixel(const QImage &a, const QImage &b)
{
    // Runs over the size of the first picture, so the second must not be smaller. Each comparison
    // adds 0 or 1.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// A text drawn by the control and by a label of the same font, width and
// alignment, on white: the top of the text's area, nur_zeile: its first line only.
struct Zeichnungen {
    // leer stays blank white. Callers compare the label with it first, since two blank pictures
    // would match without proving anything.
    QImage unsere, label, leer;
};
Zeichnungen wieEinLabel(const QString &text, bool nur_zeile)
{
    QWidget host;
    host.resize(420, 200);
    auto *t = new CQVText(&host);
    t->QV_Frame_Get()->RandAbstand_Set(0);
    t->QV_Text_Get()->Text_Set(text);
    t->QV_Resize(400, 150);
    host.show();
    basectrlSettle();
    // The text area is read after the window is shown and has settled, so it is the one the
    // control really draws in.
    const QRect area = t->TextRect();
    QSize groesse = area.size();
    if (nur_zeile)
        groesse.setHeight(QFontMetrics(t->QV_ZeichenFont()).height());
    Zeichnungen z{QImage(groesse, QImage::Format_ARGB32), QImage(groesse, QImage::Format_ARGB32),
                  QImage(groesse, QImage::Format_ARGB32)};
    // A new QImage has undefined pixels, so all three need a fill before they are drawn on or
    // compared.
    z.unsere.fill(Qt::white);
    z.label.fill(Qt::white);
    z.leer.fill(Qt::white);
    // The source region starts at the text area's corner and lands at the picture's origin, so
    // frame offsets do not shift the comparison. Passing just DrawChildren leaves the window
    // background out and keeps the white ground.
    t->render(&z.unsere, QPoint(), QRegion(QRect(area.topLeft(), groesse)), QWidget::DrawChildren);

    QLabel label;
    // Plain text has to be set, or the label would guess from the content and interpret markup.
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label.setFont(t->QV_ZeichenFont());
    label.setText(text);
    // The label gets the full area even if just one line is compared, so that it wraps at the same
    // width as the control.
    label.resize(area.size());
    label.render(&z.label, QPoint(), QRegion(QRect(QPoint(), groesse)), QWidget::DrawChildren);
    return z;
}

// A viewer that keeps what it is given.
class TFakeViewer : public CQVCtrl_Base, public IQVCtrl_HtmlAnzeige {
public:
    using CQVCtrl_Base::CQVCtrl_Base;
    QStringList shown;
    // Each call adds an entry, so a text handed over twice would show.
    void QV_HTML_Set(const QString &html) override { shown << html; }
    // A fixed height that can be recognised when it comes back from the control's QV_Resize.
    float QV_DoResize() override { return 77; }
};

} // namespace

TEST(Text, WithoutOwnValuesTheTextStyleGivesTheDefaults)
{
    CQVText t;
    t.QV_Text_Get()->Text_Set(QStringLiteral("Hallo"));
    t.QV_ApplyChanges();
    // No style name was set; the control has chosen "Text" by itself.
    EXPECT_EQ(t.FQVBase.StyleName, QStringLiteral("Text"));
    EXPECT_EQ(t.QV_ZeichenText(), QStringLiteral("Hallo"));
    EXPECT_EQ(t.QV_ZeichenFont().pointSizeF(), QApplication::font().pointSizeF());
    EXPECT_EQ(t.QV_ZeichenAusrichtung(), Qt::AlignLeading | Qt::AlignTop);
    EXPECT_TRUE(t.QV_ZeichenUmbruch());
    EXPECT_TRUE(t.TextSichtbar());
    // 0 means that there is no height limit.
    EXPECT_EQ(t.MaxTextHoehe(), 0);
    EXPECT_EQ(t.focusPolicy(), Qt::NoFocus);
}

TEST(Text, SizeTable)
{
    const double base = QApplication::font().pointSizeF();
    struct Case {
        const char *groesse;
        int pixel;        // > 0: absolute pixel size expected
        double pointSize; // otherwise the point size
    };
    // A negative size is an absolute one in pixels: "-12" gives 12 pixels. A positive size is a
    // factor on the application font: "1.5" makes 15 points out of 10. Zero and text that is no
    // number leave the application's size.
    const Case cases[] = {
        {"-12", 12, 0}, {"1.5", 0, base * 1.5}, {"0.95", 0, base * 0.95}, {"0", 0, base}, {"gross", 0, base},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.groesse);
        CQVText t;
        t.QV_Text_Get()->Text_Set(QStringLiteral("x"));
        t.QV_Text_Get()->Groesse_Set(QString::fromLatin1(c.groesse));
        t.QV_ApplyChanges();
        const QFont f = t.QV_ZeichenFont();
        // A QFont is sized either in pixels or in points, and the unit not used reads -1, so each
        // case checks just its own unit.
        if (c.pixel > 0)
            EXPECT_EQ(f.pixelSize(), c.pixel);
        else
            EXPECT_NEAR(f.pointSizeF(), c.pointSize, 0.01);
    }
}

TEST(Text, FormatFromTheCarrier)
{
    CQVText t;
    CQVCtrl_Text_Props *p = t.QV_Text_Get();
    p->Text_Set(QStringLiteral("<b>fett?</b>"));
    p->Farbe_Set(QStringLiteral("255 000 000"));
    // "R" stands for the trailing edge, and "T" for the bottom, not the top.
    p->Ausrichtung_Set(QStringLiteral("R"));
    p->VertAusrichtung_Set(QStringLiteral("T"));
    p->Fett_Set(true);
    p->Kursiv_Set(true);
    p->Unterstrichen_Set(true);
    t.QV_ApplyChanges();
    EXPECT_EQ(t.QV_ZeichenText(), QStringLiteral("<b>fett?</b>")); // shown as it is
    EXPECT_EQ(t.TextFarbe(), QColor(255, 0, 0));
    EXPECT_EQ(t.QV_ZeichenAusrichtung(), Qt::AlignTrailing | Qt::AlignBottom);
    const QFont f = t.QV_ZeichenFont();
    EXPECT_TRUE(f.bold() && f.italic() && f.underline());

    // Letters it does not know leave the alignment as it is; an unreadable colour is black.
    p->Ausrichtung_Set(QStringLiteral("X"));
    // The "X" above keeps the trailing edge that the earlier "R" had set, so this part depends on
    // the one before it; "M" is known and centres vertically.
    p->VertAusrichtung_Set(QStringLiteral("M"));
    p->Farbe_Set(QStringLiteral("rot"));
    t.QV_ApplyChanges();
    EXPECT_EQ(t.QV_ZeichenAusrichtung(), Qt::AlignTrailing | Qt::AlignVCenter);
    EXPECT_EQ(t.TextFarbe(), QColor(0, 0, 0));
}

TEST(Text, HeightRules)
{
    QVFenster_Hoehe_Set(0);
    // ownLimit is the line limit set on the text itself, 0 for none; capLines is the number of
    // lines the height is expected to stop at, whether the text or the style sets the limit.
    struct Case {
        const char *name;
        int ownLimit;
        const char *style;
        int capLines; // 0: no cap
        bool wrap;
    };
    // Just an own limit of 1 switches wrapping off. In the last case the two-line limit comes from
    // the style GridBox_Button.
    const Case cases[] = {
        {"no limit", 0, "Text", 0, true},
        {"own limit 2 caps at two lines", 2, "Text", 2, true},
        {"own limit 1: one line, no wrapping", 1, "Text", 1, false},
        {"a limit from the style caps but keeps wrapping", 0, "GridBox_Button", 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CQVText t;
        t.QV_SetStyleName(QString::fromLatin1(c.style));
        t.QV_Frame_Get()->RandAbstand_Set(0);
        t.QV_Text_Get()->Text_Set(LONG_TEXT);
        t.QV_Text_Get()->ZeilenBegrenzung_Set(c.ownLimit);
        // Height -1 lets the control work out its own height, which is returned. The call also
        // brings the new values into force, so no QV_ApplyChanges is needed before it.
        const float h = t.QV_Resize(120, -1);
        EXPECT_EQ(t.QV_ZeichenUmbruch(), c.wrap);
        // Trimming follows the text's own limit alone; a limit from the style cuts the height but
        // leaves trimming at None.
        EXPECT_EQ(t.Trimming(),
                  c.ownLimit >= 1 ? TQVTextTrimming::Character : TQVTextTrimming::None);
        // The single character U+00FF makes QU_Ctrl_TextHoehe measure the control's own text, here
        // LONG_TEXT, instead of the string passed in.
        const float full = QU_Ctrl_TextHoehe(&t, QString(QChar(0x00FF)), 120);
        if (c.capLines == 0) {
            EXPECT_EQ(t.MaxTextHoehe(), 0);
            EXPECT_EQ(h, full);
            // Makes sure that the text needs more than three lines at this width; otherwise the
            // caps of one and two lines would have nothing to cut.
            EXPECT_GT(h, lineHeights(t, 3));
        } else {
            // The cap is the measured lines rounded up; a text of exactly that many lines stays below it.
            const float cap = lineHeights(t, c.capLines);
            EXPECT_EQ(t.MaxTextHoehe(), cap);
            EXPECT_LE(h, cap);
            // With the check above this holds h within one pixel below the cap: for a cap of 33,
            // 32.6 passes and 32 does not.
            EXPECT_GT(h, cap - 1);
        }
    }
}

TEST(Text, ALineLimitBeyondAScreenCountsAsAThousandLines)
{
    // One line is measured, whatever the limit the server sends.
    for (int limit : {1000, 5000, 1000000, INT_MAX}) {
        SCOPED_TRACE(limit);
        CQVText t;
        t.QV_Frame_Get()->RandAbstand_Set(0);
        t.QV_Text_Get()->Text_Set(LONG_TEXT);
        t.QV_Text_Get()->ZeilenBegrenzung_Set(limit);
        const float h = t.QV_Resize(120, -1);
        const float line = QU_Ctrl_TextHoehe(&t, QStringLiteral("Ajgh"), 100);
        // The product is rounded, not the single line: at 16.3 a line the cap is 16300, not 17000.
        // It is the same for 1000 and for INT_MAX.
        EXPECT_EQ(t.MaxTextHoehe(), std::ceil(1000 * line));
        // The cap lies far above the text, so the height is that of the whole text.
        EXPECT_EQ(h, QU_Ctrl_TextHoehe(&t, QString(QChar(0x00FF)), 120));
    }
}

TEST(Text, EmptyTextIsTenHighPlusTheFrame)
{
    CQVText plain;
    plain.QV_Frame_Get()->RandAbstand_Set(0);
    EXPECT_EQ(plain.QV_Resize(200, -1), 10);
    CQVText framed;
    framed.QV_Frame_Get()->RandFarbe_Set(QStringLiteral("000 000 000"));
    // A frame colour alone brings 4 of extra height, added to the 10 of the empty text: 14.
    EXPECT_EQ(framed.QV_Frame_Rand(), 4);
    EXPECT_EQ(framed.QV_Resize(200, -1), 14);
}

TEST(Text, AFocusLookKeepsTheLineLimitOfTheNormalLook)
{
    CQVText t;
    t.QV_Text_Get()->Text_Set(LONG_TEXT);
    t.QV_Text_Get()->ZeilenBegrenzung_Set(2);
    t.QV_ApplyChanges();
    const float capped = t.MaxTextHoehe();
    // 0 would mean no cap at all, and the comparison at the end would then say nothing about
    // keeping one.
    ASSERT_GT(capped, 0);
    // "Button" has a focus look; with it in force the limit is not measured again.
    t.QV_SetStyleName(QStringLiteral("Button"));
    t.FQVBase.State += tqvbs_focussed;
    // The limit is raised from 2 to 3 so that a new measurement would give another cap.
    t.QV_Text_Get()->ZeilenBegrenzung_Set(3);
    t.QV_ApplyChanges();
    EXPECT_TRUE(t.FQVBase.StyleAktiv);
    EXPECT_EQ(t.MaxTextHoehe(), capped);
}

TEST(Text, HtmlDisplayHandsTheTextToTheViewer)
{
    TFakeViewer *made = nullptr;
    // The factory is set for the whole process and captures the local variable made by reference,
    // so it has to be cleared before the test ends.
    QVText_HtmlViewerFactory_Set([&](QWidget *owner, const QString &art) -> CQVCtrl_Base * {
        EXPECT_EQ(art, QStringLiteral("VIEWER"));
        made = new TFakeViewer(owner);
        return made;
    });
    {
        CQVText t;
        // The name is set before the viewer is made; the viewer's object name is derived from it,
        // "t1" giving "t1_browser".
        t.SetName(QStringLiteral("t1"));
        t.QV_Text_Get()->Text_Set(QStringLiteral("<p>Hallo</p>"));
        // Switching the display on asks the factory for the viewer at once, before any
        // QV_ApplyChanges.
        t.HtmlAnzeige_Set(true);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(t.HtmlViewerBrowser(), made);
        EXPECT_FALSE(t.TextSichtbar());
        EXPECT_EQ(made->objectName(), QStringLiteral("t1_browser"));
        EXPECT_EQ(made->Align(), TQVAlign::Client);
        t.QV_ApplyChanges();
        // One entry in all: switching on and applying together hand the text over a single time.
        EXPECT_EQ(made->shown, QStringList{QStringLiteral("<p>Hallo</p>")});
        // The height is the viewer's answer, not a measurement of the text.
        EXPECT_EQ(t.QV_Resize(200, -1), 77);
    }
    QVText_HtmlViewerFactory_Set(nullptr);

    // Without a viewer the text stays readable as plain text.
    CQVText t;
    t.QV_Text_Get()->Text_Set(QStringLiteral("<p>Hallo</p>"));
    // With no factory set no viewer can be made, so the control goes on drawing the text itself,
    // markup included.
    t.HtmlAnzeige_Set(true);
    t.QV_ApplyChanges();
    EXPECT_TRUE(t.TextSichtbar());
    EXPECT_EQ(t.QV_ZeichenText(), QStringLiteral("<p>Hallo</p>"));
}

TEST(Text, ACutTextEndsInAnEllipsis)
{
    QWidget host;
    host.resize(400, 200);
    auto *t = new CQVText(&host);
    t->QV_Frame_Get()->RandAbstand_Set(0);
    t->QV_Text_Get()->Text_Set(LONG_TEXT);
    t->QV_Text_Get()->ZeilenBegrenzung_Set(1);
    t->QV_Resize(120, -1);
    host.show();
    basectrlSettle();
    // Paints on a fresh white picture each time, so nothing from the first shot can show in the
    // second.
    auto shot = [&] {
        QImage img(t->size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        t->render(&img);
        return img;
    };
    EXPECT_EQ(t->Trimming(), TQVTextTrimming::Character);
    const QImage cut = shot();
    // Nothing else changes between the two shots, neither text nor size, so a difference has to
    // come from how the cut line ends.
    t->Trimming_Set(TQVTextTrimming::None);
    const QImage clipped = shot();
    EXPECT_NE(cut, clipped);
}

TEST(Text, IsReadOutAsStaticTextNamedByWhatItShows)
{
    CQVText t;
    t.QV_Text_Get()->Text_Set(QStringLiteral("Lieferschein 4711"));
    t.QV_ApplyChanges();
    // The interface is fetched once and asked again after each change, so the name has to be
    // worked out on each query, not kept from the first one. Qt owns the object; it is not deleted
    // here.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&t);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Lieferschein 4711"));
    t.QV_Text_Get()->Text_Set(QStringLiteral("Lieferschein 4712"));
    t.QV_ApplyChanges();
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Lieferschein 4712"));
    // A name given to the control is its own.
    t.setAccessibleName(QStringLiteral("Beleg"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Beleg"));
}

TEST(Text, DrawsPlainTextAsALabelOfTheSameFontAndWidthDoes)
{
    const QString hebraeisch =
        QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d");
    // The loop ends once the text is longer than QU_TextStueckMax, so it takes more than one
    // piece, and its line breaks keep the single lines short.
    QString langRtl;
    while (langRtl.size() <= QU_TextStueckMax)
        langRtl += hebraeisch + QLatin1Char('\n');
    struct Case {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        {"a tab goes to the next tab stop", QStringLiteral("Tab\there")},
        {"tabs in a line of columns", QStringLiteral("Nr\tName\tMenge\n1\tSchraube\t12")},
        {"markup is shown as it is", QStringLiteral("<b>fett</b> &amp; & && <br>")},
        {"right to left starts at the right", hebraeisch + QStringLiteral(" 12")},
        {"right to left with a tab", hebraeisch + QLatin1Char('\t') + hebraeisch},
        {"right to left beyond a piece starts at the right", langRtl},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Zeichnungen z = wieEinLabel(c.text, false);
        ASSERT_NE(z.label, z.leer);
        // No tolerance: one differing pixel fails the case, so tab stops, line breaks and the
        // starting edge all have to match the label.
        EXPECT_EQ(andersPixel(z.unsere, z.label), 0);
    }
}

TEST(Text, TabsAreMeasuredAsTheyAreDrawn)
{
    // At this width the label draws the columns on one line.
    const QString spalten = QStringLiteral("a\tb\tc\td\te");
    const int breite = 260;
    QWidget host;
    auto *t = new CQVText(&host);
    t->QV_Frame_Get()->RandAbstand_Set(0);
    t->QV_Text_Get()->Text_Set(QStringLiteral("x"));
    t->QV_ApplyChanges();
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setFont(t->QV_ZeichenFont());
    label.setText(QStringLiteral("x"));
    // A label's height may include margins of its own, so it is compared with another label height
    // and not with the control's.
    const int labelEineZeile = label.heightForWidth(breite);
    label.setText(spalten);
    // A precondition: if the columns wrapped in the label too, the comparison below would rest on
    // a wrong expectation.
    ASSERT_EQ(label.heightForWidth(breite), labelEineZeile);

    const float eineZeile = QU_Ctrl_TextHoehe(t, QStringLiteral("x"), breite);
    // Tabs measured wider than they are drawn would break the columns onto a second line and make
    // this height larger.
    EXPECT_EQ(QU_Ctrl_TextHoehe(t, spalten, breite), eineZeile);
}

// A word longer than a piece and wider than the text: what shows of its first
// line is what a label shows (the rest of the word continues below).
TEST(Text, AWordWiderThanTheTextShowsItsBeginningAsALabelDoes)
{
    const QString hebraeisch = QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
    struct Case {
        const char *name;
        QString text;
    };
    // Both texts are one word without a place to break, and longer than a piece: the first by 500
    // characters, the second, four characters repeated, by at least 397 even when the division by
    // 4 drops a remainder.
    const Case cases[] = {
        {"left to right", QString(QU_TextStueckMax + 500, QLatin1Char('x'))},
        {"right to left", hebraeisch.repeated(QU_TextStueckMax / 4 + 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Zeichnungen z = wieEinLabel(c.text, true);
        ASSERT_NE(z.label, z.leer);
        EXPECT_EQ(andersPixel(z.unsere, z.label), 0);
    }
}
