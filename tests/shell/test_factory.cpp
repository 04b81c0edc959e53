#include "QVElementTest.h"
#include "QVElementBeschreibung.h"

#include "UQV.Utils.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QChar LF(0x8A);

// One description of window W as the server puts it into a bulk command.
const auto beschr = [](const QStringList &eintraege, QChar sep = QLatin1Char('|')) {
    return qvTest_Liste(eintraege, sep);
};

QStringList text(const QString &name, int n = 9)
{
    QStringList d{"W", "TEXT", name, "Text " + name};
    while (d.size() < n)
        d << QString();
    return d;
}

struct Factory : QVBefehlFenster {
    // The descriptions in one bulk command from the protocol task.
    QString bulk(const QList<QStringList> &liste)
    {
        QStringList p;
        for (const QStringList &d : liste)
            p << beschr(d);
        return qvTest_VomWorker([&] { return f.oc->TCPFunctions("FENSTER_OBJEKTE_ERSTELLEN", p); });
    }
    QString einzeln(const QStringList &d)
    {
        return qvTest_VomWorker([&] { return f.oc->TCPFunctions("OBJEKT_ERSTELLEN", d); });
    }
    QWidget *el(const QString &name) { return f.oc->GetObjektByName("W_" + name, w); }
    bool in(const QString &inner, QWidget *outer)
    {
        QWidget *c = el(inner);
        return c && outer && outer->isAncestorOf(c);
    }
};

} // namespace

// Every structural kind of the nesting table, built in one command: where each
// element lands, and what stays open across commands.
TEST_F(Factory, NestingTable)
{
    const int zeilen = w->ContentFlow()->GrpLfd();
    ASSERT_EQ(bulk({{"W", "GRUPPEBOX", "g", "", "Aussen", "1"},
                    text("t1"),
                    text("t2"),
                    {"W", "GRUPPEBOX_ENDE", "x"},
                    text("t3"),
                    {"W", "GRUPPEBOX", "g2", "", "Zweite", "1"},
                    {"W", "VERTGRUPPEBOX", "v", "", "Innen", "1"},
                    text("t4"),
                    {"W", "VERTGRUPPEBOX_ENDE", "x"},
                    text("t5"),
                    {"W", "GRUPPEBOX_ENDE", "x"},
                    {"W", "ELEMENTGRUPPE", "e", "2", "", ""},
                    text("t6"),
                    {"W", "ELEMENTGRUPPE_NEUE_ZEILE", "x", "A;Join;"},
                    text("t7"),
                    {"W", "ELEMENTGRUPPE_ENDE", "x"},
                    {"W", "GRID", "gr", "", "ROWS=2;COLUMNS=2"},
                    {"W", "GRID_ZEILE_DEF", "x", "A;Join;", "2"},
                    text("t8"),
                    {"W", "GRID_ENDE", "x"},
                    {"W", "GRIDBOX", "gb", "1", "Tabelle", "", "ROWS=1;COLUMNS=1"},
                    text("t9"),
                    {"W", "GRID_ENDE", "x"},
                    {"W", "VERTGRUPPE", "vg", ""},
                    text("t10"),
                    {"W", "VERTGRUPPE_ENDE", "x"},
                    {"W", "GRUPPE", "z"},
                    text("t11")}),
              "OK");
    EXPECT_EQ(fehler, QStringList());
    auto *g = qobject_cast<QV_GruppeBox *>(el("g"));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(in("t1", g->Content()));
    EXPECT_TRUE(in("t2", g->Content()));
    EXPECT_FALSE(in("t3", g));
    auto *g2 = qobject_cast<QV_GruppeBox *>(el("g2"));
    auto *v = qobject_cast<QV_VertGruppeBox *>(el("v"));
    ASSERT_TRUE(g2 && v);
    EXPECT_TRUE(in("v", g2->Content()));
    EXPECT_TRUE(in("t4", v->Content()));
    EXPECT_TRUE(in("t5", g2->Content()));
    EXPECT_FALSE(in("t5", v));
    auto *e = qobject_cast<QV_ElGruppe *>(el("e"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->AnzRows(), 2);
    EXPECT_TRUE(in("t6", e));
    EXPECT_TRUE(in("t7", e));
    EXPECT_FALSE(in("e", g2));
    auto *gr = qobject_cast<QV_Grid *>(el("gr"));
    ASSERT_NE(gr, nullptr);
    EXPECT_TRUE(in("t8", gr));
    auto *gb = qobject_cast<QV_GridBox *>(el("gb"));
    ASSERT_NE(gb, nullptr);
    EXPECT_TRUE(in("t9", gb->Grid()));
    EXPECT_TRUE(in("t10", el("vg")));
    EXPECT_FALSE(in("t11", el("vg")));
    EXPECT_EQ(w->ContentFlow()->GrpLfd(), zeilen + 3) << "two group boxes and GRUPPE start a line each";
    EXPECT_EQ(w->ContentFlow()->ActiveContent(), nullptr);

    // A group opened by one command takes the elements of the next.
    ASSERT_EQ(einzeln({"W", "GRUPPEBOX", "g3", "", "Offen", "1"}), "OK");
    ASSERT_EQ(einzeln(text("t12")), "OK");
    EXPECT_TRUE(in("t12", el("g3")));
    zeigen();
    EXPECT_EQ(fehler, QStringList());
}

// Kinds that are not in the table, or a closing or row kind with nothing open:
// reported with the description, and the command still answers "OK".
TEST_F(Factory, UnknownKindsAreReportedAndAnswerOk)
{
    const QStringList arten = {
        "text",           "UNBEKANNT",       "EINGABE,EINGABE_PW",       "GRID_ENDE",
        "GRUPPEBOX_ENDE", "VERTGRUPPE_ENDE", "ELEMENTGRUPPE_NEUE_ZEILE", "GRID_ZEILE_DEF"};
    for (const QString &art : arten) {
        SCOPED_TRACE(art.toStdString());
        fehler.clear();
        EXPECT_EQ(einzeln({"W", art, "x", "Hallo"}), "OK");
        ASSERT_EQ(fehler.size(), 1);
        EXPECT_TRUE(fehler[0].contains("Fehler beim Erstellen eines Objektes\nTyp: " + art +
                                       "\nFehler: Objekt-Typ unbekannt oder Fehler beim Erstellen!\n\n"))
            << fehler[0].toStdString();
        EXPECT_TRUE(fehler[0].contains("Hallo")) << "the description is in the report";
    }
    EXPECT_EQ(el("x"), nullptr);
    EXPECT_EQ(einzeln({"X", "TEXT", "t"}), "FEHLER:Fenster 'X' nicht vorhanden!");
    EXPECT_EQ(einzeln({"w", "TEXT", "t"}), "FEHLER:Fenster 'w' nicht vorhanden!");
    // Without a kind the command fails; the dispatcher answers for it.
    EXPECT_THROW(befehl("OBJEKT_ERSTELLEN", {"W"}), std::exception);
}

// A description too short for its kind is a factory error that leaves no
// element behind; the tooltip is read only from a long enough one.
TEST_F(Factory, ShortDescriptionsAndTooltips)
{
    EXPECT_EQ(einzeln(text("kurz", 8)), "OK");
    ASSERT_EQ(fehler.size(), 1);
    EXPECT_TRUE(fehler[0].contains("List index out of bounds (8)")) << fehler[0].toStdString();
    EXPECT_EQ(el("kurz"), nullptr);

    EXPECT_EQ(einzeln(text("neun", 9)), "OK");
    QStringList zehn = text("zehn", 10);
    zehn[9] = "Hinweis";
    EXPECT_EQ(einzeln(zehn), "OK");
    EXPECT_EQ(fehler.size(), 1);
    auto *t9 = qobject_cast<QV_Text *>(el("neun"));
    auto *t10 = qobject_cast<QV_Text *>(el("zehn"));
    ASSERT_TRUE(t9 && t10);
    EXPECT_EQ(t9->QV_Tooltip_Get()->Text_Get(), QString());
    EXPECT_EQ(t10->QV_Tooltip_Get()->Text_Get(), "Hinweis");
    EXPECT_EQ(t10->objectName(), "W_zehn");
}

// The mixed window of the build benchmark as the server sends it: each kind
// reads its own positions, so the switches, sent as on, show on, without a tooltip.
TEST_F(Factory, MixedWindowSwitchesAreOn)
{
    ASSERT_EQ(qvTest_VomWorker(
                  [&] { return f.oc->TCPFunctions("FENSTER_OBJEKTE_ERSTELLEN", qvTest_MischFenster(10)); }),
              "OK");
    EXPECT_EQ(fehler, QStringList());
    for (const QString n : {"4", "9"}) {
        auto *sw = qobject_cast<QV_Switch *>(el("s" + n));
        ASSERT_TRUE(sw) << n.toStdString();
        EXPECT_TRUE(sw->switch_->IsChecked());
        EXPECT_EQ(sw->last_value, "1");
        EXPECT_EQ(sw->qvtxt->QV_Text_Get()->Text_Get(), "Schalter " + n);
        EXPECT_EQ(sw->qvtxt->QV_Tooltip_Get()->Text_Get(), QString());
    }
    auto *e = qobject_cast<QV_Eingabe *>(el("e1"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->QV_Value_Get(), "Wert 1");
}

// Three descriptions, each with its own separator, the second for a missing
// window: the two others are built and the answer lists the failure.
TEST_F(Factory, BulkAnswerCollectsTheFailures)
{
    const QStringList p = {beschr(text("a"), QLatin1Char('|')),
                           beschr({"Q", "TEXT", "b", "B"}, QLatin1Char('#')), beschr(text("c"), QChar(0x9F))};
    const QString antwort =
        qvTest_VomWorker([&] { return f.oc->TCPFunctions("FENSTER_OBJEKTE_ERSTELLEN", p); });
    EXPECT_EQ(antwort, "Beim Erstellen folgender Objekte traten Fehler auf:" + QString(LF) +
                           "FEHLER:Fenster 'Q' nicht vorhanden!" + LF);
    EXPECT_NE(el("a"), nullptr);
    EXPECT_NE(el("c"), nullptr);
    EXPECT_EQ(fehler, QStringList());

    // An empty window name is a missing window; one separator alone is no description.
    EXPECT_EQ(qvTest_VomWorker([&] {
                  return f.oc->TCPFunctions("FENSTER_OBJEKTE_ERSTELLEN", {"||", beschr(text("d"))});
              }),
              "Beim Erstellen folgender Objekte traten Fehler auf:" + QString(LF) +
                  "FEHLER:Fenster '' nicht vorhanden!" + LF);
    EXPECT_NE(el("d"), nullptr);
    for (const QString &kaputt : {QString(), QStringLiteral("|"), QStringLiteral("W|")}) {
        SCOPED_TRACE(kaputt.toStdString());
        fehler.clear();
        const QString a = qvTest_VomWorker([&] {
            return f.oc->TCPFunctions(
                "FENSTER_OBJEKTE_ERSTELLEN",
                {beschr(text("e" + QString::number(kaputt.size()))), kaputt, beschr(text("nie"))});
        });
        EXPECT_TRUE(a.startsWith("FEHLER:")) << a.toStdString();
        EXPECT_TRUE(a.contains("fehlt")) << a.toStdString();
        EXPECT_EQ(fehler.size(), 1) << "the session ends";
        EXPECT_NE(el("e" + QString::number(kaputt.size())), nullptr);
        EXPECT_EQ(el("nie"), nullptr);
    }
}

// The status of a slow build: first after 0.5 s, then after 1 s, then every
// 2 s, with the place in the command; shown at once, without running events.
TEST_F(Factory, SlowBuildStatusOnASteppedClock)
{
    std::vector<double> zeiten = {10.0, 10.6, 10.7, 11.7, 11.8, 11.9, 12.0, 12.1, 12.2};
    size_t n = 0;
    f.oc->ErstellUhr = ([&] { return zeiten.at(std::min(n++, zeiten.size() - 1)); });
    QList<QStringList> acht;
    for (int i = 1; i <= 8; ++i)
        acht << text("a" + QString::number(i));
    ASSERT_EQ(bulk(acht), "OK");
    const QString kopf = "Anzeige wird erstellt" + QString(LF);
    EXPECT_EQ(status, (QStringList{kopf + "1/8 (12 %)", kopf + "3/8 (38 %)"}));
    EXPECT_EQ(refreshs, 2);

    // 20 elements, 0.25 s each: 0.75 s after the start, then 1.25 s, then 2.25 s.
    status.clear();
    double t = 100;
    f.oc->ErstellUhr = ([&] { return t += 0.25; });
    bool lief = false;
    QStringList gesehen;
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    hooks.StatusGUI = [&](const QString &s, const QString &) {
        // The end of an earlier exchange clears the status line 100 ms after its
        // acknowledgement, whenever that falls: that is not the build's status.
        if (s.isEmpty())
            return;
        if (status.isEmpty())
            QTimer::singleShot(0, [&] { lief = true; });
        status << s;
        gesehen << (lief ? "lief" : "wartet");
    };
    QVMain_SetHooks(hooks);
    QList<QStringList> zwanzig;
    for (int i = 1; i <= 20; ++i)
        zwanzig << text("b" + QString::number(i));
    t = 99.75; // the command's start reads 100
    ASSERT_EQ(bulk(zwanzig), "OK");
    EXPECT_EQ(status, (QStringList{kopf + "3/20 (15 %)", kopf + "8/20 (40 %)", kopf + "17/20 (85 %)"}));
    EXPECT_EQ(gesehen, (QStringList{"wartet", "wartet", "wartet"})) << "no event ran inside the build";

    // A single element after a bulk one starts the count again.
    status.clear();
    ASSERT_EQ(einzeln(text("c")), "OK");
    EXPECT_EQ(status, QStringList{kopf + "Einzeln: TEXT"});
}

// The factory holds a hidden window's layout until it is shown; a window on
// screen takes one layout when the command is done.
TEST_F(Factory, UpdateModeUntilShown)
{
    QList<QStringList> viele;
    for (int i = 0; i < 30; ++i)
        viele << text("h" + QString::number(i));
    ASSERT_EQ(bulk(viele), "OK");
    EXPECT_TRUE(w->IsUpdating());
    EXPECT_EQ(el("h5")->geometry().topLeft(), QPoint(0, 0)) << "nothing placed yet";
    zeigen();
    EXPECT_FALSE(w->IsUpdating());
    EXPECT_GT(el("h5")->width(), 0);

    ASSERT_EQ(bulk({text("neu1"), text("neu2")}), "OK");
    EXPECT_FALSE(w->IsUpdating()) << "a shown window does not stay frozen";
    QWidget *n2 = el("neu2");
    ASSERT_NE(n2, nullptr);
    EXPECT_GT(n2->width(), 0);
    EXPECT_GT(n2->mapTo(w, QPoint(0, 0)).y(), el("h29")->mapTo(w, QPoint(0, 0)).y());
}

// A preset password is never written into a crash file.
TEST_F(Factory, PasswordIsNotInTheCrashFile)
{
    EXPECT_EQ(einzeln({"W", "EINGABE_PW", "pw", "Geheim123", "", "", "Prompt"}), "OK");
    ASSERT_EQ(fehler.size(), 1);
    EXPECT_FALSE(fehler[0].contains("Geheim123"));
    const QString crash = crashTexte();
    EXPECT_TRUE(crash.contains("Typ: EINGABE_PW")) << crash.toStdString();
    EXPECT_TRUE(crash.contains("***"));
    EXPECT_FALSE(crash.contains("Geheim123"));
}

// A report that ends the session frees the window while the bulk command goes
// on: the next descriptions find no window, nothing freed is touched.
TEST_F(Factory, SessionEndInsideTheBulkCommand)
{
    nachFehler = [this] { f.oc->Reset(); };
    const QString a = bulk({text("vor"), {"W", "UNBEKANNT", "u"}, text("nach")});
    EXPECT_EQ(a, "Beim Erstellen folgender Objekte traten Fehler auf:" + QString(LF) +
                     "FEHLER:Fenster 'W' nicht vorhanden!" + LF);
    EXPECT_EQ(f.oc->Window_Anz(), 0);
    EXPECT_EQ(fehler.size(), 1);
}
