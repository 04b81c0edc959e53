// The main form resized by the window system on the X11 platform, against the
// fake server with the real poll timer: after each change the shown window
// fills the room between the navigation bar and the bottom line, and the next
// poll second tells the server about the new size.
#include "QVElementBeschreibung.h"
#include "QVElementTest.h"
#include "QVMainTest.h"
#include "QVPingTestUhr.h"
#include "QVTestPrintTo.h"
#include "QVX11Eingabe.h"

#include "UQV.Controls.h"
#include "UQV.Navi.Top.h"
#include "UQV.Tcp.morvat.Recovery.h"

#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <memory>

namespace {

// Elements per row for a form of the width: the room less 20, in elements of
// 350 with gaps of 5 between them, at least one.
int elementeProZeile(int breite)
{
    const double w = std::max(200, breite - 20);
    int n = int(std::nearbyint(w / 350));
    while (n > 0 && n * 350 + (n - 1) * 5 > w)
        --n;
    return std::max(n, 1);
}

// What the server reads when it fetches the description of a form of this size.
QString beschreibung(const QSize &form, QScreen *schirm, double dpr)
{
    const QSize schirmPixel = schirm->geometry().size() * dpr;
    return QStringLiteral("ClientSize=%1x%2").arg(form.width()).arg(form.height()) + QV_LF_SERVER +
           QStringLiteral("ClientPixels=%1x%2").arg(form.width() * dpr).arg(form.height() * dpr) +
           QV_LF_SERVER +
           QStringLiteral("ScreenPixels=%1x%2").arg(schirmPixel.width()).arg(schirmPixel.height()) +
           QV_LF_SERVER + QStringLiteral("Obj_Pro_Zeile=%1").arg(elementeProZeile(form.width())) +
           QV_LF_SERVER;
}

// What the server received in one poll second: the poll and the answer to its
// fetch of the window-size description.
struct Sekunde {
    QString poll, antwort;
};

struct Mitschrift {
    std::mutex m;
    QList<Sekunde> sekunden;
    int anzahl()
    {
        std::lock_guard g(m);
        return int(sekunden.size());
    }
    Sekunde at(int i)
    {
        std::lock_guard g(m);
        return sekunden.value(i);
    }
};

} // namespace

// Sizes given to the form one after the other, from 1024 x 768: a height alone,
// a width alone, both, growing and shrinking, and each way as the very first
// change. After each, the bar and the bottom line span the form, the bottom line
// sits at its bottom, the window fills the room between them (less its own
// margins), and the next poll second reports the change, whose description the
// server then fetches.
TEST(GroesseX11, WindowFollowsEveryChangeOfTheFormsSize)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "X11 only";
    struct Schritt {
        const char *name;
        QSize groesse;
    };
    const QList<QList<Schritt>> folgen = {
        {
            {"first change, the height alone, smaller", {1024, 500}},
            {"the height alone, larger", {1024, 900}},
            {"the width alone, smaller", {700, 900}},
            {"both, larger", {1200, 1000}},
            {"the width alone, larger", {1280, 1000}},
            {"the height alone, smaller", {1280, 600}},
            {"both, smaller", {800, 450}},
        },
        {
            {"first change, both, smaller", {700, 500}},
            {"both, larger", {1024, 960}},
        },
        {
            {"first change, the width alone, larger", {1200, 768}},
        },
        {
            {"first change, the height alone, larger", {1024, 1000}},
        },
    };
    for (const QList<Schritt> &folge : folgen) {
        SCOPED_TRACE(folge.first().name);
        QVMainUmgebung e;
        auto uhr = std::make_shared<QVPingTestUhr>();
        QVTCP_morvat_SessionModuleAnbinden();
        QVTCP_morvat_SetPingUhr(uhr);
        const auto ohneUhr = qScopeGuard([] { QVTCP_morvat_SetPingUhr(nullptr); });
        e.anpassen = [](RQVMain_Optionen &o) {
            RQVTCP_morvat_Hooks echt;
            QVTCP_morvat_SessionHooks(echt);
            o.tcpKonfig.hooks->pingTimer = echt.pingTimer;
        };
        // Each poll second: the server fetches the description and acknowledges.
        auto mit = std::make_shared<Mitschrift>();
        const int n = int(folge.size());
        e.server().Do([mit, n](QVFakeConn &c) {
            for (int i = 0; i < n; ++i) {
                Sekunde s;
                s.poll = QString::fromLatin1(c.RecvUntil("\x01", -1));
                c.Send(qvTest_FunkMsg(QStringLiteral("GET_SETTINGS"), {QStringLiteral("RESIZE_INFOS")}));
                s.antwort = QString::fromLatin1(c.RecvUntil("\x01", -1));
                c.Send(qvTest_Msg(qvTest_Ack()));
                std::lock_guard g(mit->m);
                mit->sekunden << s;
            }
        });
        ASSERT_TRUE(e.starten());
        ASSERT_EQ(e.m->size(), QSize(1024, 768));
        const auto befehl = [](const QString &name, const QStringList &p) {
            return qvTest_VomWorker([&] { return QVObjCtrl->TCPFunctions(name, p); });
        };
        const QStringList b{"W", "BUTTON", "b", "", "Los", "", "", "", "", ""};
        ASSERT_EQ(befehl("FENSTER_ERSTELLEN", {"W", "Kunden", ""}), QStringLiteral("OK"));
        ASSERT_EQ(befehl("FENSTER_OBJEKTE_ERSTELLEN", {qvTest_Liste(b)}), QStringLiteral("OK"));
        ASSERT_EQ(befehl("FENSTER_ANZEIGEN", {"W"}), QStringLiteral("OK"));
        // The first exchange of a session clears the status, which takes the start panel away.
        QVMain_SetStatus(QString());
        QV_Fenster *w = QVObjCtrl->GetActiveWindow();
        ASSERT_NE(w, nullptr);
        CQVNaviTop *bar = e.m->NaviTop();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(e.m->BottomInfo(), nullptr);
        int laeufe = 0;
        e.m->nachResize = [&] { ++laeufe; };

        for (int i = 0; i < n; ++i) {
            const Schritt &s = folge[i];
            SCOPED_TRACE(s.name);
            const int vorher = laeufe;
            ASSERT_TRUE(QVX11_FensterGroesse(e.m.get(), s.groesse));
            ASSERT_TRUE(QVTest_WaitFor([&] { return e.m->size() == s.groesse; }, 3000));
            EXPECT_TRUE(QVTest_WaitFor([&] { return laeufe > vorher; }, 3000));

            const int W = s.groesse.width(), H = s.groesse.height();
            const QRect oben = bar->geometry();
            const QRect unten = e.m->BottomInfo()->geometry();
            const QMarginsF rand = w->QV_Margins();
            EXPECT_TRUE(bar->isVisible());
            EXPECT_EQ(oben, QRect(0, 0, W, oben.height()));
            EXPECT_TRUE(e.m->BottomInfo()->isVisible());
            EXPECT_EQ(unten, QRect(0, H - unten.height(), W, unten.height()));
            const int fensterOben = oben.height() + int(rand.top());
            EXPECT_EQ(w->geometry(),
                      QRect(0, fensterOben, W, unten.top() - int(rand.bottom()) - fensterOben));
            // The scroll area inside the window's frame follows the window.
            QWidget *sicht = w->Scrollbox()->viewport();
            const QRect sichtInForm(sicht->mapTo(e.m.get(), QPoint()), sicht->size());
            const int rahmen = sichtInForm.top() - w->geometry().top();
            EXPECT_EQ(sichtInForm, w->geometry().adjusted(rahmen, rahmen, -rahmen, -rahmen));

            uhr->grenze = (i + 1) * 10 + 1;
            ASSERT_TRUE(QVTest_WaitFor([&] { return mit->anzahl() > i; }, 5000))
                << e.srv->Errors().join(';').toStdString();
            const Sekunde sek = mit->at(i);
            const double dpr = e.m->windowHandle()->devicePixelRatio();
            EXPECT_EQ(sek.poll, QStringLiteral("*") + QVTCP_Feld + QStringLiteral("RESIZE_%1").arg(i + 1) +
                                    QVTCP_Feld + '\x01');
            EXPECT_EQ(sek.antwort, qvTest_FunkAntwort(QStringLiteral("GET_SETTINGS"),
                                                      beschreibung(s.groesse, e.m->screen(), dpr)) +
                                       '\x01');
        }
        EXPECT_TRUE(e.srv->WaitDone(3000));
        EXPECT_EQ(e.srv->Errors(), QStringList());
    }
}
