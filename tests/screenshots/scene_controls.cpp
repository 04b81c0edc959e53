// One window with each simple control: texts, a title, images and icons,
// buttons with badges, a vertical group, the flow with its line breaks, a
// painted badge and the tooltip of a button.
#include "QVScreenshotScene.h"

#include "UQV.Controls.Button.h"
#include "UQV.Controls.Content.Flow.h"
#include "UQV.Controls.Content.Tooltip.h"
#include "UQV.Controls.Vars.h"

#include <QTimer>

namespace {

// Returns the control without a parent so that the caller can still change it before handing it to
// the flow.
CQVText *text(const QString &t, const QString &style = QStringLiteral("Text"))
{
    auto *c = new CQVText();
    c->QV_SetStyleName(style);
    c->QV_Text_Get()->Text_Set(t);
    return c;
}

// The value may carry a badge marker of its own, and SetBadge runs after it: the first button
// below has 7 in its marker and 3 as the argument. With rechts set, the image is aligned with "R".
CQVButton *button(const QString &value, const QString &badge = {}, bool rechts = false)
{
    auto *b = new CQVButton();
    b->QV_Value_Set(value);
    if (rechts)
        b->QV_Bild_Get()->Ausrichtung_Set(QStringLiteral("R"));
    b->SetBadge(badge);
    return b;
}

std::unique_ptr<QWidget> controls()
{
    // These three settings are global and may still hold another scene's values, so they are set
    // before the flow is created.
    QVCtrl_ProZeile_Set(3);
    QVCtrl_StdBreite_Set(250);
    QVFenster_Hoehe_Set(600);

    auto form = std::make_unique<QWidget>();
    form->resize(820, 560);
    form->setAutoFillBackground(true);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, Qt::white);
    form->setPalette(pal);
    QU_Hauptform_Set(form.get());
    QVTooltip_Anbinden();

    auto *flow = new CQVContentFlow(form.get());
    flow->SetName(QStringLiteral("fenster"));
    flow->QV_SetPosition(QPointF(10, 10));

    flow->QV_AddChild(text(QStringLiteral("Titel der Seite"), QStringLiteral("Titel")));
    flow->QV_AddChild(text(QStringLiteral("Ein Text, der ueber mehrere Zeilen umbricht, weil er laenger ist "
                                          "als seine Zelle breit ist. <b>Markup</b> bleibt Text.")));
    CQVText *cut = text(QStringLiteral("Ein begrenzter Text mit zwei Zeilen, der hier abgeschnitten wird, "
                                       "obwohl er noch viel mehr zu sagen haette."));
    // Limits the text to two lines. The grey border makes the edge of the cell visible, so the cut
    // can be judged in the picture.
    cut->QV_Text_Get()->ZeilenBegrenzung_Set(2);
    cut->QV_Frame_Get()->RandFarbe_Set(QStringLiteral("150 150 150"));
    flow->QV_AddChild(cut);
    flow->FlowNeueZeile();

    auto *bild = new CQVBild();
    bild->QV_Bild_Get()->Bild_Set(QStringLiteral("IW_QV_ACHTUNG_64"));
    flow->QV_AddChild(bild);
    auto *gruppe = new CQVContentVertical();
    // The group goes into the flow first, as a child like the others. Only then does
    // ContentVert_Set make it the target, so the three texts that follow land in the group, one
    // below the other, until the next line break closes it.
    flow->QV_AddChild(gruppe);
    flow->ContentVert_Set(gruppe);
    CQVText *links = text(QStringLiteral("Links, fett"));
    links->QV_Text_Get()->Fett_Set(true);
    flow->QV_AddChild(links);
    CQVText *mitte = text(QStringLiteral("Mitte, rot"));
    mitte->QV_Text_Get()->Ausrichtung_Set(QStringLiteral("C"));
    mitte->QV_Text_Get()->Farbe_Set(QStringLiteral("200 030 030"));
    flow->QV_AddChild(mitte);
    CQVText *rechts = text(QStringLiteral("Rechts, kursiv"));
    rechts->QV_Text_Get()->Ausrichtung_Set(QStringLiteral("R"));
    rechts->QV_Text_Get()->Kursiv_Set(true);
    flow->QV_AddChild(rechts);
    flow->FlowNeueZeile();
    CQVText *gross = text(QStringLiteral("Groesse 1.5"));
    gross->QV_Text_Get()->Groesse_Set(QStringLiteral("1.5"));
    gross->QV_Text_Get()->Unterstrichen_Set(true);
    flow->QV_AddChild(gross);
    // The line break closed the group: the last text went into the flow, before this break.
    flow->FlowNeueZeile();

    // The image name and the badge are both markers in braces ahead of the visible text, which
    // here is just "Weiter".
    flow->QV_AddChild(button(QStringLiteral("{BADGE:7}{IW_QV_BOX_ZU_64}Weiter"), QStringLiteral("3")));
    flow->QV_AddChild(button(QStringLiteral("{IW_QV_ABBRUCH_64}Abbrechen mit einem Text ueber zwei Zeilen"),
                             QStringLiteral("12"), true));
    flow->QV_AddChild(button(QStringLiteral("Nur Text")));
    flow->FlowNeueZeile();

    CQVButton *menue = button(QStringLiteral("{IW_QV_NAVI_MENUE_64}"));
    flow->QV_AddChild(menue);
    auto *icon = new CQVIcon();
    icon->QV_Bild_Get()->Bild_Set(QStringLiteral("IP_32_INFORMATION"));
    flow->QV_AddChild(icon);
    auto *badge = new CQVImage();
    // A new QImage has undefined pixels, so it is filled white before the badge with the number 5
    // is painted on it. Bitmap() gives access to the control's own image, so no setter is needed
    // afterwards.
    badge->Bitmap() = QImage(64, 64, QImage::Format_ARGB32);
    badge->Bitmap().fill(Qt::white);
    QV_Badge_ZeichneBitmap(&badge->Bitmap(), 5);
    badge->resize(64, 64);
    flow->QV_AddChild(badge);

    // Laid out once, after the last child has been added. The width is fixed at 800, and -1 leaves
    // the height open.
    flow->QV_Resize(800, -1);
    // The tooltip of a button, once everything is placed.
    QPointer<CQVButton> ziel = menue;
    // The 250 ms fall within the 400 ms for which main serves events, so the tooltip is up before
    // the picture is taken; a delay beyond that would miss it. With the form as context, the timer
    // is dropped if the form goes first, and the QPointer turns null if only the button does.
    QTimer::singleShot(250, form.get(), [ziel] {
        if (ziel)
            QVTooltip_Set(ziel, QStringLiteral("Menue"),
                          QStringLiteral("Ein Tooltip mit Titel und Hinweis."));
    });
    return form;
}

const QVScreenshotScene scene(QStringLiteral("controls"), controls);

} // namespace
