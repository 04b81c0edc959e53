// The selection list as a list with search, header, images, badges and
// two-line rows, and as a query button with its popup open over the window.
#include "QVAuswahlDaten.h"
#include "QVScreenshots.h"
#include "UQV.Controls.Auswahl.h"
#include "UQV.Controls.Vars.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

namespace {

const auto kv = qvAuswahl_KV;

QStringList entries()
{
    const QChar col = QVData_SpaltenTrenner;
    return {QStringLiteral("*AC_HEADER*Kunden"),
            kv("K1", "{IW_TORLIK}Bergmann & Söhne GmbH" + QString(col) + "Hauptstraße 12, Lindau"),
            kv("K2", "{BADGE:3}{IW_TORLIK}Café am Markt"),
            kv("K3", "{BADGE:12}{IW_TORLIK}Fahrradhandel Ostwind" + QString(col) + "offene Aufträge"),
            QStringLiteral("*AC_HEADER*Lieferanten"),
            kv("L1", "{IW_TORLIK}Holzwerk Nordhang, ein Lieferant mit einem langen Namen, der umbricht"),
            kv("L2", "{IW_TORLIK}Papier Krause")};
}

} // namespace

QV_SCREENSHOT_SCENE(auswahl)
{
    QVFenster_Hoehe_Set(560);
    QWidget host;
    host.setObjectName(QStringLiteral("Fenster"));
    host.resize(460, 560);
    host.setAutoFillBackground(true);

    auto *liste = new CQVAuswahl(&host);
    liste->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    liste->SucheImmerSichtbar = true;
    liste->QV_Data_Set(qvAuswahl_Daten(entries()));
    liste->QV_Value_Set(QStringLiteral("K2"));
    liste->QV_SetPosition(QPointF(10, 10));
    host.show();
    liste->QV_Resize(440, 330);

    auto *query = new CQVAuswahl(&host);
    query->setObjectName(QStringLiteral("Kunde"));
    query->QV_Data_Set(qvAuswahl_Daten(entries()));
    query->QV_Value_Set(QStringLiteral("K1"));
    query->QV_SetPosition(QPointF(10, 360));
    query->show();
    query->QV_Resize(440, 200);
    QVScreenshot_Settle();
    QVScreenshot_Save(host.grab(), QStringLiteral("auswahl_liste"));

    // The popup opens over the window: both are drawn as the screen shows them.
    query->QueryButtonClick();
    auto *box = dynamic_cast<QWidget *>(query->QueryAuswahl());
    if (!box)
        return false;
    box->move(host.mapToGlobal(QPoint(20, 40)));
    query->QueryAuswahl()->AuswahlListe()->FSuchEingabe->setText(QStringLiteral("markt"));
    QVScreenshot_Settle();
    QPixmap screen = host.grab();
    {
        QPainter p(&screen);
        p.fillRect(screen.rect(), QColor(0, 0, 0, 60));
        p.drawPixmap(box->mapToGlobal(QPoint(0, 0)) - host.mapToGlobal(QPoint(0, 0)), box->grab());
    }
    QVScreenshot_Save(screen, QStringLiteral("auswahl_popup"));
    query->QueryAuswahl()->SetBoxAntwort(QStringLiteral("CANCEL"));
    QVScreenshot_Settle();
    return true;
}
