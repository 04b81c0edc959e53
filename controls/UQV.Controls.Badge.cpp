/*
 * Shows a small count as a badge, either as a widget on its owner or painted straight into an
 * image. Both ways take their wording from one function, so a count of 12 reads "9+" in each.
 * Counts given as text are turned into numbers first and then follow the numeric path.
 */
#include "UQV.Controls.Badge.h"

#include "UQV.Controls.Styles.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

QString QV_Badge_Text(int count)
{
    return count > 9 ? QStringLiteral("9+") : QString::number(count);
}

QV_Badge::QV_Badge(QWidget *AOwner) : CQVText(AOwner)
{
    QV_SetStyleName(QStringLiteral("Badge"));
    HitTest_Set(false);
    if (AOwner && parentWidget() != AOwner)
        setParent(AOwner);
    QV_SetPosition(QPointF(0, 0));
    // Zero hides the badge, so a new one stays out of view until a count is set.
    SetBadge(0);
}

float QV_Badge::QV_DoResize()
{
    // Measured like a text, then square.
    const float h = CQVText::QV_DoResize();
    FQVBase.ResizeBreite = h;
    QV_SetWidth(h);
    return h;
}

void QV_Badge::SetBadge(int count)
{
    if (count == 0) {
        hide();
        return;
    }
    QV_Text_Get()->Text_Set(QV_Badge_Text(count));
    show();
}

int QV_Badge_Zahl(const QString &count)
{
    bool ok = false;
    const int n = count.trimmed().toInt(&ok);
    // Empty or non-numeric text becomes 0 and so hides the badge; " 7 " gives 7.
    return ok ? n : 0;
}

void QV_Badge::SetBadge(const QString &count)
{
    SetBadge(QV_Badge_Zahl(count));
}

void QV_Badge_ZeichneBitmap(QImage *bitmap, int count, double scale)
{
    if (!bitmap)
        return;
    const QString text = QV_Badge_Text(count);
    const float tw = QU_TextHoeheMin(text);
    if (bitmap->width() <= 0 || bitmap->height() <= 0) {
        // A badge without a picture stands alone: no white tile around it.
        *bitmap = QImage(32, 32, QImage::Format_ARGB32);
        bitmap->fill(Qt::transparent);
    }
    // Taken after a possible replacement above: a new 32-pixel tile gives 1, a 64-pixel picture 2,
    // unless the caller passes a positive scale.
    const double s = scale > 0 ? scale : bitmap->width() / 32.0;
    const QRectF square(0, 0, (tw + 1) * s, (tw + 1) * s);

    auto wert = [](const char *key, const char *def) {
        const QString v = QVStyle_Wert(QString::fromLatin1(key), true);
        return v.isEmpty() ? QString::fromLatin1(def) : v;
    };
    const QColor rand = QU_TextToColor(wert("Badge*..*Frame_RandFarbe", "000 000 000"), false);
    const QColor fuell = QU_TextToColor(wert("Badge*..*Frame_FuellFarbe", "255 255 255"), false);
    // An unreadable text colour gives white text.
    const QColor schrift = QU_TextToColor(wert("Badge*..*Text_Farbe", "000 000 000"), true);
    const bool fett = QVStyle_Wert(QStringLiteral("Badge*..*Text_Fett"), true) == QLatin1String("J");

    QPainter p(bitmap);
    p.setOpacity(1.0);
    QPainterPath path;
    // The half-pixel inset keeps the one-unit outline inside the square; on the edge itself, its
    // outer half would be cut off at the image's top and left.
    path.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.fillPath(path, fuell);
    p.setPen(QPen(rand, 1));
    p.drawPath(path);
    QFont f = QApplication::font();
    // Qt reports -1 as pixel size for a font set in points, so the unit in use is the one scaled.
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(f.pixelSize() * s)));
    else
        f.setPointSizeF(f.pointSizeF() * s);
    f.setBold(fett);
    p.setFont(f);
    p.setPen(schrift);
    p.drawText(square, Qt::AlignCenter | Qt::TextWordWrap, text);
}
