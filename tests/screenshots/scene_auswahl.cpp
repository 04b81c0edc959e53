// The selection list as a list with search, header, images, badges and
// two-line rows, and as a query button with its popup open over the window.
#include "QVAuswahlDaten.h"
#include "QVScreenshotScene.h"
#include "UQV.Controls.Auswahl.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Sprache.h"

#include <QApplication>
#include <QLabel>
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

// A window with the list (search box shown, one entry chosen) and, below it,
// the same data behind a query button.
std::unique_ptr<QWidget> fenster(CQVAuswahl *&query)
{
    QVSprache_Laden(QStringLiteral("de"));
    QVFenster_Hoehe_Set(560);
    auto host = std::make_unique<QWidget>();
    host->setObjectName(QStringLiteral("Fenster"));
    host->resize(460, 560);
    host->setAutoFillBackground(true);

    auto *liste = new CQVAuswahl(host.get());
    liste->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    liste->SucheImmerSichtbar = true;
    liste->QV_Data_Set(qvAuswahl_Daten(entries()));
    liste->QV_Value_Set(QStringLiteral("K2"));
    liste->QV_SetPosition(QPointF(10, 10));
    liste->QV_Resize(440, 330);

    query = new CQVAuswahl(host.get());
    query->setObjectName(QStringLiteral("Kunde"));
    query->QV_Data_Set(qvAuswahl_Daten(entries()));
    query->QV_Value_Set(QStringLiteral("K1"));
    query->QV_SetPosition(QPointF(10, 360));
    query->QV_Resize(440, 200);
    return host;
}

const QVScreenshotScene liste(QStringLiteral("auswahl_liste"), [] {
    CQVAuswahl *query = nullptr;
    return fenster(query);
});

// The popup is a window of its own over the window: the picture shows both as
// the screen does, the window dimmed behind the box.
const QVScreenshotScene popup(QStringLiteral("auswahl_popup"), []() -> std::unique_ptr<QWidget> {
    CQVAuswahl *query = nullptr;
    std::unique_ptr<QWidget> host = fenster(query);
    host->show();
    QVScreenshot_Pump(300);
    query->QueryButtonClick();
    auto *box = dynamic_cast<QWidget *>(query->QueryAuswahl());
    box->move(host->mapToGlobal(QPoint(20, 40)));
    query->QueryAuswahl()->AuswahlListe()->FSuchEingabe->setText(QStringLiteral("markt"));
    QVScreenshot_Pump(300);
    QPixmap screen = host->grab();
    {
        QPainter p(&screen);
        p.fillRect(screen.rect(), QColor(0, 0, 0, 60));
        p.drawPixmap(box->mapToGlobal(QPoint(0, 0)) - host->mapToGlobal(QPoint(0, 0)), box->grab());
    }
    auto bild = std::make_unique<QLabel>();
    bild->setPixmap(screen);
    bild->resize(screen.size());
    return bild;
});

} // namespace
