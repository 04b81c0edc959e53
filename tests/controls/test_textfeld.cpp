/*
 * Checks how CQVTextFeld picks its height and when it puts its text into a scroll box. The layout
 * tests set a text and a line limit, lay the field out and compare the result with heights
 * measured on the field's own inner text, so no expected pixel value is tied to a font. A text
 * within the limit sits directly in the field and takes its own height. A longer one goes into the
 * scroll box, and the field keeps the height of as many sample lines as the limit allows.
 */
#include "test_basectrl_support.h"

#include "UQV.Controls.Scrollbox.h"
#include "UQV.Controls.TextFeld.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>

#include <climits>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// Numbering starts at 1 and no newline follows the last line, so linesOf(3) is exactly three
// lines: Zeile1, Zeile2, Zeile3.
QString linesOf(int n, const QString &stem = QStringLiteral("Zeile"))
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << stem + QString::number(i);
    return l.join(QLatin1Char('\n'));
}

struct Feld {
    QWidget host;
    CQVTextFeld *f = nullptr;

    explicit Feld(int limit, const QString &fill = QString())
    {
        host.resize(500, 800);
        f = new CQVTextFeld(&host);
        f->QV_Text_Get()->ZeilenBegrenzung_Set(limit);
        if (!fill.isEmpty())
            f->QV_Frame_Get()->FuellFarbe_Set(fill);
        host.show();
    }
    // The new text is marked for layout before QV_Resize returns the height for width 300. The
    // tests compare it with sampleHeight() when the text scrolls and with textHeight() when it
    // does not.
    float show(const QString &text)
    {
        f->QV_Text_Get()->Text_Set(text);
        f->QV_NeedResize();
        return f->QV_Resize(300, -1);
    }
    // The height that n sample lines take, with the margins of the field and of
    // the frame of the scrolling text and the text's margin above its lines.
    float sampleHeight(int n)
    {
        QStringList l;
        for (int i = 1; i <= n; ++i)
            l << QStringLiteral("Beispielzeile %1: Ajgh").arg(i);
        // Only the text height is rounded up, before the margins are added: 48.9 becomes 49, and
        // margins of 11 make 60. The width of 1000 gives the short sample lines room, so they do
        // not wrap.
        return std::ceil(QU_Ctrl_TextHoehe(f->ObjText(), l.join(QLatin1Char('\n')), 1000)) +
               margins();
    }
    float margins()
    {
        // The text's frame margin is halved because only the part above the lines counts. Margins
        // of 10 for the text, 4 for the field and 2 for the scroll box give 5 + 4 + 2 = 11.
        return float(f->ObjText()->QV_Frame_Rand()) / 2 +
               float(f->QV_Frame_Rand() + f->ObjScroll()->QV_Frame_Rand());
    }
    float textHeight(const QString &text)
    {
        // Without the scroll box its margin drops out and the text's own counts in full. The text
        // is measured at 300, the width show() uses, and anything lower than 10 counts as 10.
        return std::max(10.0f, QU_Ctrl_TextHoehe(f->ObjText(), text, 300)) +
               float(f->ObjText()->QV_Frame_Rand() + f->QV_Frame_Rand());
    }
    // Both conditions are needed, as the box could be hidden with the text still inside it.
    // isAncestorOf finds the text at any depth, so also below the viewport.
    bool scrolls() const { return !f->ObjScroll()->isHidden() && f->ObjScroll()->isAncestorOf(f->ObjText()); }
};

} // namespace

TEST(TextFeld, UnsetLimitBecomesFive)
{
    Feld t(0);
    const float h = t.show(linesOf(10));
    EXPECT_EQ(t.f->QV_Text_Get()->ZeilenBegrenzung_Get(), 5);
    EXPECT_FLOAT_EQ(h, t.sampleHeight(5));
    EXPECT_TRUE(t.scrolls());
}

TEST(TextFeld, LineCountTable)
{
    // The step lies between 3 and 4 lines: a text of exactly the limit still fits without
    // scrolling.
    struct Case {
        int lines;
        bool scrolls;
    };
    // Three visible lines; with a fill colour the text has a frame margin of its own.
    const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {10, true}};
    for (const QString fill : {QString(), QStringLiteral("#FFFFE0")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 lines, fill '%2'").arg(c.lines).arg(fill).toStdString());
            Feld t(3, fill);
            const QString text = linesOf(c.lines);
            const float h = t.show(text);
            EXPECT_EQ(t.scrolls(), c.scrolls);
            EXPECT_EQ(t.f->ObjScroll()->isHidden(), !c.scrolls);
            EXPECT_FLOAT_EQ(h, c.scrolls ? t.sampleHeight(3) : t.textHeight(text));
            if (c.scrolls) {
                // Every line is there to scroll to, none cut.
                EXPECT_GT(t.f->ObjScroll()->ScrollExtent().height(), h);
                EXPECT_TRUE(t.f->ObjScroll()->NeedScrollbarVert());
            }
        }
    }
}

TEST(TextFeld, ALimitBeyondAScreenCountsAsAThousandLines)
{
    // One sample line is measured, whatever the limit the server sends.
    for (int limit : {1000, 5000, 1000000, INT_MAX}) {
        SCOPED_TRACE(limit);
        Feld t(limit);
        const float h = t.show(linesOf(10));
        // The cap is not written back: the getter keeps the limit that was set, unlike a limit of
        // 0, which is replaced by 5.
        EXPECT_EQ(t.f->QV_Text_Get()->ZeilenBegrenzung_Get(), limit);
        const float line =
            QU_Ctrl_TextHoehe(t.f->ObjText(), QStringLiteral("Beispielzeile 1: Ajgh"), 1000);
        EXPECT_FLOAT_EQ(h, t.textHeight(linesOf(10)));
        t.f->QV_NeedResize();
        // Cleared so that the value checked below comes from this QV_PreResize call and not from
        // the layout in show().
        t.f->FQVBase.ResizeHoehe = 0;
        t.f->QV_PreResize();
        // Rounding follows the multiplication: a line of 16.3 gives 16300, while rounding the line
        // first would give 17000.
        EXPECT_FLOAT_EQ(t.f->FQVBase.ResizeHoehe, std::ceil(1000 * line) + t.margins());
    }
}

TEST(TextFeld, TheLastVisibleLineShowsWholeWhileTheTextScrolls)
{
    // The field in a window, zoomed or not, with and without a fill colour.
    for (float factor : {1.0f, 1.25f, 2.0f}) {
        for (const QString fill : {QString(), QStringLiteral("255 255 224")}) {
            SCOPED_TRACE(QStringLiteral("%1, fill '%2'").arg(factor).arg(fill).toStdString());
            QWidget host;
            host.resize(520, 400);
            auto *sb = new CQVScrollbox(&host);
            sb->QV_SetBounds(QRectF(0, 0, 500, 380));
            sb->FZoom.Enabled = true;
            auto *f = new CQVTextFeld();
            f->SetAlign(TQVAlign::Top);
            f->QV_Text_Get()->ZeilenBegrenzung_Set(3);
            if (!fill.isEmpty())
                f->QV_Frame_Get()->FuellFarbe_Set(fill);
            f->QV_Text_Get()->Text_Set(linesOf(8, QStringLiteral("Zeile gjpqy ")));
            sb->QV_AddChild(f);
            host.show();
            sb->QV_Resize(500, 380);
            sb->SetZoomFaktor(factor);
            ASSERT_FLOAT_EQ(sb->FZoom.Scale, factor);
            ASSERT_FALSE(f->ObjScroll()->isHidden());
            QWidget *view = f->ObjScroll()->Scrollbox()->viewport();
            CQVText *text = f->ObjText();
            const QRect area = text->TextRect();
            // The three lines as the text draws them, from where it starts in the view.
            const int top = text->mapTo(view, area.topLeft()).y();
            // Measured at the text's own width and with word wrap, in a rectangle 100000 high so
            // that its height does not limit the result.
            const QRect three = QFontMetrics(text->QV_ZeichenFont())
                                    .boundingRect(QRect(0, 0, area.width(), 100000),
                                                  int(text->QV_ZeichenAusrichtung()) | Qt::TextWordWrap,
                                                  linesOf(3, QStringLiteral("Zeile gjpqy ")));
            EXPECT_LE(top + three.height(), view->height());
            // And nothing of the fourth line.
            EXPECT_LE(view->height() - (top + three.height()), 1);
            // Seen through the view: the field shows it, not cut by its own edge.
            EXPECT_LE(view->mapTo(f, QPoint(0, view->height())).y(), f->height());
        }
    }
}

TEST(TextFeld, ShortenedTextLeavesTheScrollBox)
{
    Feld t(3);
    t.show(linesOf(10));
    ASSERT_TRUE(t.scrolls());
    const float h = t.show(linesOf(1));
    EXPECT_FALSE(t.scrolls());
    EXPECT_EQ(t.f->ObjText()->parentWidget(), t.f);
    // Qt hides a widget when its parent changes, so the text has to be shown again after it leaves
    // the scroll box.
    EXPECT_TRUE(t.f->ObjText()->isVisible());
    EXPECT_TRUE(t.f->ObjScroll()->isHidden());
    EXPECT_FLOAT_EQ(h, t.textHeight(linesOf(1)));
    EXPECT_EQ(t.f->QV_Bounds().height(), h);
}

TEST(TextFeld, InnerTextNeverCutsLines)
{
    for (int limit : {1, 3}) {
        Feld t(limit);
        t.show(linesOf(6));
        CQVCtrl_Text_Props *inner = t.f->ObjText()->QV_Text_Get();
        // The limit stays with the field. The inner text has none of its own, or the lines past
        // the limit could not be scrolled to.
        EXPECT_EQ(inner->ZeilenBegrenzung_Get(), -1);
        EXPECT_EQ(inner->Text_Get(), linesOf(6));
        EXPECT_EQ(t.f->ObjText()->MaxTextHoehe(), 0);
        EXPECT_TRUE(t.f->ObjText()->QV_ZeichenUmbruch());
    }
}

TEST(TextFeld, CarrierIsCopied)
{
    CQVCtrl_Text_Props given(nullptr);
    given.Text_Set(QStringLiteral("copied"));
    given.ZeilenBegrenzung_Set(4);
    {
        // The block ends the field's life before given is read again. As given is on the stack,
        // the field must copy it and not own it.
        CQVTextFeld f;
        f.QV_Text_Set(&given);
        EXPECT_NE(f.QV_Text_Get(), &given);
        EXPECT_EQ(f.QV_Text_Get()->Text_Get(), QStringLiteral("copied"));
        EXPECT_EQ(f.QV_Text_Get()->ZeilenBegrenzung_Get(), 4);
    }
    // The caller's carrier outlives the field.
    EXPECT_EQ(given.Text_Get(), QStringLiteral("copied"));
}

TEST(TextFeld, FillColourAndRightClickReachTheInnerParts)
{
    Feld t(3, QStringLiteral("#FFFFE0"));
    t.f->FQVBase.SendRKlickToServer = true;
    // One line is within the limit of 3, so the scroll box is not in use here, yet it must carry
    // the colour too.
    t.show(linesOf(1));
    EXPECT_EQ(t.f->ObjText()->QV_Frame_Get()->FuellFarbe_Get(), QStringLiteral("#FFFFE0"));
    EXPECT_EQ(t.f->ObjScroll()->QV_Frame_Get()->FuellFarbe_Get(), QStringLiteral("#FFFFE0"));
    EXPECT_TRUE(t.f->ObjText()->FQVBase.SendRKlickToServer);
}
