// Selection-list data from the server: compressed or plain entry lines with
// keys, header marks, badge and image markers and columns, shown as a list,
// updated by key and given a value.
#include "UQV.Controls.Auswahl.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Utils.Compression.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QLineEdit>

#include <cstddef>
#include <cstdint>

namespace {

CQVAuswahl *g_auswahl = nullptr;

CQVAuswahl *einrichten()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_auswahl";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit the widgets would outlive the toolkit's static data.
    new QApplication(argc, argv);
    QVTask_Startup();
    QU_Startup();
    QU_SetDecompressLimit(1 << 20);
    QVFenster_Hoehe_Set(600);
    static QWidget *host = new QWidget;
    host->resize(300, 600);
    auto *a = new CQVAuswahl(host);
    a->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    host->show();
    return a;
}

void durchlauf(CQVAuswahl *a, const QString &text)
{
    // The first part names the value; the rest is the data, then an update.
    const qsizetype cut = text.indexOf(QLatin1Char('|'));
    const QString value = cut < 0 ? QString() : text.left(cut);
    const QString rest = cut < 0 ? text : text.mid(cut + 1);
    try {
        a->QV_Data_Set(rest);
    } catch (const EQV_Exception &) {
        return;
    }
    a->QV_Value_Set(value);
    a->QV_Resize(280, 400);
    try {
        a->QV_Data_Update(rest.right(rest.size() / 2));
    } catch (const EQV_Exception &) {
    }
    a->QV_Resize(280, 400);
    a->FSuchEingabe->setText(value.left(8));
    a->Liste_OnItemSelected(a, value);
    QApplication::processEvents();
}

} // namespace

// The application, fonts and caches that live for the whole run are made here,
// so that the leak check of each input sees only what the input itself made.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_auswahl = einrichten();
    const QChar nv = QVData_KeyTrenner;
    const QChar lb = QVData_Trenner;
    durchlauf(g_auswahl, QStringLiteral("B|") + "*AC_HEADER*H" + lb + "A" + nv + "{BADGE:3}{IW_TORLIK}Alpha" +
                             QVData_SpaltenTrenner + "zwei" + lb + "B" + nv + "Beta" + lb);
    durchlauf(g_auswahl, QString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    durchlauf(g_auswahl, QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
