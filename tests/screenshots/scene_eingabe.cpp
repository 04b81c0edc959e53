// Input fields of every kind in one window: plain text with its prompt, a
// password, a date and a time, numbers in the decimal-comma locale, a mask,
// a field with a query button, and a multi-line field that shows its counter
// and confirm button while it has the focus.
#include "QVScreenshotScene.h"

#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Utils.FMX.h"
#include "UQV.Utils.h"

#include <QLabel>
#include <QLocale>

namespace {

CQVEingabe *feld(QWidget *form, float &y, const QString &titel, const QString &format, const QString &wert,
                 float breite = 240, int max_zeichen = 0)
{
    auto *l = new QLabel(titel, form);
    l->setTextFormat(Qt::PlainText);
    l->move(10, int(y) + 6);
    auto *e = new CQVEingabe(form);
    e->SetName(QStringLiteral("fenster_") + QString::number(int(y)));
    e->FAnzahlMaxZeichen = max_zeichen;
    e->QV_Format_Set(format);
    e->QV_Value_Set(wert);
    e->QV_SetPosition(QPointF(170, y));
    e->QV_ApplyChanges();
    y += e->QV_Resize(breite, -1) + 10;
    return e;
}

const QVScreenshotScene eingabe(QStringLiteral("eingabe"), []() -> std::unique_ptr<QWidget> {
    QU_InitLocale(QLocale(QLocale::German, QLocale::Germany));
    QVFenster_Hoehe_Set(600);
    auto form = std::make_unique<QWidget>();
    form->resize(440, 520);
    form->setAutoFillBackground(true);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, Qt::white);
    form->setPalette(pal);
    QU_Hauptform_Set(form.get());

    float y = 10;
    CQVEingabe *leer = feld(form.get(), y, QStringLiteral("Name"), QString(), QString());
    leer->FPrompt = QStringLiteral("Vor- und Nachname");
    leer->QV_ApplyChanges();
    feld(form.get(), y, QStringLiteral("Ort (Server-Text)"), QString(),
         QStringLiteral("Köln \u0080 | a\u008ab"));
    feld(form.get(), y, QStringLiteral("Kennwort"), QStringLiteral("PASSWORD"), QStringLiteral("geheim"));
    feld(form.get(), y, QStringLiteral("Datum"), QStringLiteral("DATUM"), QStringLiteral("20240229"), 120);
    feld(form.get(), y, QStringLiteral("Zeit (Stunden)"), QStringLiteral("ZEIT"), QStringLiteral("7.5"), 80);
    feld(form.get(), y, QStringLiteral("Betrag"), QStringLiteral("#,###,##0.00"), QStringLiteral("1234.5"),
         160);
    feld(form.get(), y, QStringLiteral("Kasse (0.##)"), QStringLiteral("0.##"), QStringLiteral("1.25"), 160);
    feld(form.get(), y, QStringLiteral("Kennzeichen"), QStringLiteral("AA-000"), QStringLiteral("ab12"), 120);
    CQVEingabe *query =
        feld(form.get(), y, QStringLiteral("Kunde (Abfrage)"), QString(), QStringLiteral("K-1001"));
    query->QV_Query_Set(QStringLiteral("IW_TORLIK"));
    CQVEingabe *memo =
        feld(form.get(), y, QStringLiteral("Bemerkung"), QStringLiteral("MEHRZEILIG"),
             QStringLiteral("Erste Zeile\u008aZweite Zeile mit etwas mehr Text, der umbricht\u008aDritte"),
             240, 200);
    form->show();
    QVScreenshot_Pump(200);
    // The multi-line field has the focus: its counter and confirm button show.
    memo->QV_Focus_Set();
    QVScreenshot_Pump(300);
    return form;
});

} // namespace
