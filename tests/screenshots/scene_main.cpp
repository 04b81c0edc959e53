// The main form as the program shows it before and between sessions: the start
// panel while it starts, the welcome box, the status box with its action and a
// closing message over the start panel, each with the bottom line.
#include "QVScreenshotScene.h"

#include "UQV.Boxes.Message.h"
#include "UQV.Controls.Styles.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Main.h"
#include "UQV.Sprache.h"

namespace {

std::unique_ptr<TMain> form()
{
    QVSprache_Laden(QStringLiteral("de"));
    // What the start-up loads first; a form of an earlier scene released the styles.
    QVStyle_Laden(QStringLiteral("STANDARD"));
    RQVMain_Optionen o;
    o.vollbild = false;
    o.startBeiAktivierung = false;
    o.nachlaufMs = 0;
    o.anwendungBeenden = [] {};
    auto m = std::make_unique<TMain>(o);
    m->resize(640, 460);
    m->UmgebungstextUpdate();
    return m;
}

const QVScreenshotScene start(QStringLiteral("main_start"), [] {
    std::unique_ptr<QWidget> w = form();
    return w;
});

const QVScreenshotScene willkommen(QStringLiteral("main_willkommen"), [] {
    auto m = form();
    QVMain_SetStatus(QStringLiteral(" "));
    QVMain_SetStartLaeuft(false);
    m->WillkommenShow(false);
    return std::unique_ptr<QWidget>(std::move(m));
});

const QVScreenshotScene status(QStringLiteral("main_status_aktion"), [] {
    auto m = form();
    QVMain_SetStartLaeuft(false);
    QVMain_SetTestumgebung(QStringLiteral("QS-System"));
    QVMain_SetStatus(QString());
    QVMain_SetStatus(QStringLiteral("Daten werden geladen..."), QStringLiteral("Abbrechen"), [] {});
    return std::unique_ptr<QWidget>(std::move(m));
});

const QVScreenshotScene meldung(QStringLiteral("main_schlussmeldung"), [] {
    auto m = form();
    QVMain_SetStartLaeuft(false);
    QVMain_SetStatus(QVSprache_Text(QStringLiteral("LOGOUT_SUCC")) + QV_LF_SERVER + QLatin1Char(' '));
    auto *box = new CQVMessageBox(QStringLiteral("Sitzung beendet"),
                                  QStringLiteral("Der Server hat die Sitzung beendet. Auf Wiedersehen!"),
                                  QStringLiteral("SYSTEM,OK"), 0, QStringLiteral("I"));
    box->ShowBox();
    return std::unique_ptr<QWidget>(std::move(m));
});

} // namespace
