// A zoomable scroll box holding a title, a multi-line text field that scrolls,
// an open and a closed fold-out box and more lines than fit, at 50 %, 100 %
// and 200 %: the zoom strip shows the factor in the top right corner.
#include "QVScreenshotScene.h"

#include "UQV.Controls.Klappbox.h"
#include "UQV.Controls.TextFeld.h"
#include "UQV.Controls.Vars.h"

#include <QPointer>
#include <QTimer>

namespace {

// Top-aligned controls stack in the order they are made.
int g_order = 0;

// Gives the control a y of 100000 plus a counter that rises by one per call: the first gets
// 100000, the next 100001. The counter runs on across the scenes built here, so only the order of
// the values matters, not the values themselves.
template <class T> T *top(T *c)
{
    int &order = g_order;
    c->SetAlign(TQVAlign::Top);
    c->QV_SetMargins(QMarginsF(0, 0, 0, 6));
    c->QV_SetPosition(QPointF(0, 100000 + order++));
    return c;
}

CQVText *text(const QString &t, const QString &style = QStringLiteral("Text"))
{
    auto *c = new CQVText();
    c->QV_SetStyleName(style);
    c->QV_Text_Get()->Text_Set(t);
    return top(c);
}

// The box takes its place in the order before its entries, and the button comes after them. The
// state goes in as the box's value: scene() passes "1" for the open box and "0" for the folded
// one.
CQVKlappbox *klappbox(const QString &titel, const QString &state, int n)
{
    auto *k = top(new CQVKlappbox());
    k->QV_Text_Get()->Text_Set(titel);
    for (int i = 1; i <= n; ++i)
        k->QV_AddChild(text(QStringLiteral("Eintrag %1 in der Gruppe").arg(i)));
    auto *b = new CQVButton();
    b->QV_Value_Set(QStringLiteral("{IW_QV_RETURN_64}Uebernehmen"));
    k->QV_AddChild(top(b));
    k->QV_Value_Set(state);
    return k;
}

std::unique_ptr<QWidget> scene(float factor)
{
    QVFenster_Hoehe_Set(600);
    auto form = std::make_unique<QWidget>();
    form->resize(640, 460);
    form->setAutoFillBackground(true);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, Qt::white);
    form->setPalette(pal);

    auto *sb = new CQVScrollbox(form.get());
    sb->SetName(QStringLiteral("fenster"));
    sb->SetAlign(TQVAlign::Client);
    sb->QV_SetBounds(QRectF(10, 10, 620, 440));
    sb->QV_Frame_Get()->RandAbstand_Set(8);
    sb->FZoom.Enabled = true;

    sb->QV_AddChild(text(QStringLiteral("Bestellung 4711"), QStringLiteral("Titel")));
    auto *feld = top(new CQVTextFeld());
    feld->QV_Frame_Get()->FuellFarbe_Set(QStringLiteral("255 255 224"));
    feld->QV_Text_Get()->ZeilenBegrenzung_Set(3);
    QStringList lines;
    // Eight lines against a limit of three leave five that only scrolling can show.
    for (int i = 1; i <= 8; ++i)
        lines << QStringLiteral("Zeile %1 eines Textfelds, das nur drei Zeilen zeigt und den Rest rollt.")
                     .arg(i);
    feld->QV_Text_Get()->Text_Set(lines.join(QLatin1Char('\n')));
    sb->QV_AddChild(feld);
    sb->QV_AddChild(klappbox(QStringLiteral("Lieferadresse"), QStringLiteral("1"), 3));
    sb->QV_AddChild(klappbox(QStringLiteral("Zahlung (zugeklappt)"), QStringLiteral("0"), 2));
    for (int i = 1; i <= 12; ++i)
        sb->QV_AddChild(text(QStringLiteral("Position %1: Ein Text unter den Gruppen").arg(i)));
    sb->QV_Resize(620, 440);

    // Zoomed once the layout has settled (every new layout starts at 100 %).
    QPointer<CQVScrollbox> box = sb;
    // The form is the timer's context, so Qt drops the call if the form is gone before the 200 ms
    // are up; the QPointer covers the box being deleted on its own.
    QTimer::singleShot(200, form.get(), [box, factor] {
        if (!box)
            return;
        // Set before the factor, so that the 0.5 of the smallest scene lies on the limit and not
        // below it.
        box->FZoom.MinScale = 0.5f;
        // The settled box already stands at 100 %, so the 100 % scene goes to 1.5 and back to 1 to
        // pass through a real change of factor.
        box->SetZoomFaktor(factor == 1 ? 1.5f : factor);
        if (factor == 1)
            box->SetZoomFaktor(1);
        box->ScrollToStart();
    });
    return form;
}

const QVScreenshotScene zoom50(QStringLiteral("scrollbox_zoom_050"), [] { return scene(0.5f); });
const QVScreenshotScene zoom100(QStringLiteral("scrollbox_zoom_100"), [] { return scene(1); });
const QVScreenshotScene zoom200(QStringLiteral("scrollbox_zoom_200"), [] { return scene(2); });

} // namespace
