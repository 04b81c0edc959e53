// The layout of the base control: a window with a vertical stack of 50 rows
// that is far taller than the window was, and a popup window owned by a
// control of another window that lays itself out as its own root.
#include "QVScreenshotScene.h"

#include "UQV.Controls.Content.Vertical.h"
#include "UQV.Controls.Text.h"
#include "UQV.Controls.Vars.h"

#include <QTimer>

namespace {

CQVText *row(const QString &text, const QString &fill)
{
    auto *c = new CQVText();
    c->QV_SetStyleName(QStringLiteral("Text"));
    c->QV_Text_Get()->Text_Set(text);
    c->QV_Frame_Get()->RandFarbe_Set(QStringLiteral("150 150 150"));
    c->QV_Frame_Get()->FuellFarbe_Set(fill);
    return c;
}

// The window is a toolkit control, 120 px tall before its first layout; its
// delayed layout makes it as tall as its stack.
std::unique_ptr<QWidget> stack50()
{
    QVFenster_Hoehe_Set(600);
    auto window = std::make_unique<CQVCtrl_Base>();
    window->QV_SetStyleName(QStringLiteral("Fenster"));
    window->QV_SetBounds(QRectF(0, 0, 360, 120));
    auto *stack = new CQVContentVertical();
    stack->SetAlign(TQVAlign::Top);
    window->QV_AddChild(stack);
    for (int i = 1; i <= 50; ++i) {
        CQVText *r = row(QStringLiteral("Zeile %1").arg(i),
                         i % 2 ? QStringLiteral("255 255 255") : QStringLiteral("235 245 244"));
        // Two rows show sides along round corners.
        if (i == 10 || i == 11) {
            r->XRadius_Set(8);
            r->YRadius_Set(8);
            r->QV_Frame_Get()->RandDicke_Set(QStringLiteral("2"));
            r->QV_Frame_Get()->RandFarbe_Set(QStringLiteral("034 187 170"));
            r->QV_Frame_Get()->RandSichtbar_Set(i == 10 ? QStringLiteral("LR") : QStringLiteral("OU"));
            r->QV_Text_Get()->Text_Set(QStringLiteral("Zeile %1, Seiten %2, runde Ecken")
                                           .arg(i)
                                           .arg(i == 10 ? QStringLiteral("LR") : QStringLiteral("OU")));
        }
        stack->QV_AddChild(r);
    }
    return window;
}

// An owner window with a field; the field owns a popup window with a list of
// entries. Nobody lays the popup out but its own delayed layout: it starts
// 10 px tall and must end as tall as its entries.
std::unique_ptr<QWidget> popupUnderOwner()
{
    QVFenster_Hoehe_Set(600);
    auto owner = std::make_unique<CQVCtrl_Base>();
    owner->QV_SetStyleName(QStringLiteral("Fenster"));
    owner->QV_SetBounds(QRectF(0, 0, 420, 260));
    CQVText *field = row(QStringLiteral("Auswahlfeld: Liefertag"), QStringLiteral("255 255 255"));
    field->SetAlign(TQVAlign::Top);
    field->QV_SetMargins(QMarginsF(10, 10, 10, 0));
    owner->QV_AddChild(field);
    // The rest of the window, under the popup.
    auto *rest = new CQVContentVertical();
    rest->SetAlign(TQVAlign::Top);
    rest->QV_SetMargins(QMarginsF(10, 10, 10, 10));
    owner->QV_AddChild(rest);
    for (int i = 1; i <= 8; ++i)
        rest->QV_AddChild(row(QStringLiteral("Weitere Angabe %1").arg(i), QStringLiteral("240 240 240")));

    auto *popup = new CQVCtrl_Base(field);
    popup->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    popup->QV_Frame_Get()->FuellFarbe_Set(QStringLiteral("250 250 250"));
    popup->QV_Frame_Get()->RandFarbe_Set(QStringLiteral("034 187 170"));
    popup->QV_Frame_Get()->RandAbstand_Set(4);
    popup->XRadius_Set(6);
    popup->YRadius_Set(6);
    popup->QV_SetBounds(QRectF(0, 0, 220, 10));
    const QStringList tage = {QStringLiteral("Montag"),   QStringLiteral("Dienstag"),
                              QStringLiteral("Mittwoch"), QStringLiteral("Donnerstag"),
                              QStringLiteral("Freitag"),  QStringLiteral("Samstag")};
    for (const QString &t : tage) {
        CQVText *entry = row(t, QStringLiteral("255 255 255"));
        entry->SetAlign(TQVAlign::Top);
        entry->QV_SetMargins(QMarginsF(0, 0, 0, 2));
        popup->QV_AddChild(entry);
    }
    QPointer<QWidget> at = owner.get();
    QTimer::singleShot(100, popup, [popup, at] {
        if (!at)
            return;
        popup->move(at->mapToGlobal(QPoint(40, 34)));
        popup->show();
    });
    return owner;
}

const QVScreenshotScene stack(QStringLiteral("layout_stack50"), stack50);
const QVScreenshotScene popup(QStringLiteral("layout_popup"), popupUnderOwner);

} // namespace
