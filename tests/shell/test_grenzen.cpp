// What a server sizes stays bounded: a window of 10 000 elements is built and
// shown in time linear in its size, and a 10 MB value shows, is kept whole and
// leaves later changes of its window quick. The bounds here are generous (the
// real figures are the benchmark's); they catch work that grows with the
// square of the size or is done again on every layout.
#include "QVElementTest.h"
#include "QVElementBeschreibung.h"
#include "QVProzessMessung.h"

#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Text.h"
#include "UQV.Utils.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Uhr = std::chrono::steady_clock;

double msSeit(Uhr::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Uhr::now() - t0).count();
}

struct Grenzen : QVBefehlFenster {
    // A command from a worker, with room for a slow (sanitizer) build.
    QString worker(const QString &name, const QStringList &p)
    {
        QString antwort;
        std::atomic<bool> fertig{false};
        std::thread t([&] {
            antwort = f.oc->TCPFunctions(name, p);
            fertig = true;
        });
        const bool ok = QVTest_WaitFor([&] { return fertig.load(); }, 120000);
        t.join();
        EXPECT_TRUE(ok) << name.toStdString();
        return antwort;
    }
    // A new manager with a new, empty window W.
    void neu()
    {
        TearDown();
        f.oc.reset();
        f.oc = std::make_unique<CQVObjCtrl>();
        SetUp();
    }
    // Built, shown and painted; the processor time it took (on a machine
    // busy with other work the wall clock waits for a core).
    double bauenUndZeigen(const QStringList &p)
    {
        f.form->show();
        const double c0 = qvTest_CpuMs();
        EXPECT_EQ(worker("FENSTER_OBJEKTE_ERSTELLEN", p), "OK");
        EXPECT_EQ(worker("FENSTER_ANZEIGEN", {"W"}), "OK");
        QCoreApplication::processEvents();
        f.form->repaint();
        return qvTest_CpuMs() - c0;
    }
};

constexpr qsizetype ZEHN_MB = 10 * 1024 * 1024;

// Words, a server line break after every 20th.
QString grosserText()
{
    QString s;
    s.reserve(ZEHN_MB + 16);
    for (int i = 0; s.size() < ZEHN_MB; ++i) {
        s += QStringLiteral("Wort") + QString::number(i);
        s += i % 20 == 19 ? QV_LF_SERVER : QLatin1Char(' ');
    }
    s.truncate(ZEHN_MB);
    s[ZEHN_MB - 1] = QLatin1Char('x');
    return s;
}

} // namespace

// 10 000 elements cost per element at most five times what 1 000 cost (work
// that grows with the square of the window costs ten times), and a minute at
// most in all.
TEST_F(Grenzen, ZehnTausendElementeLinear)
{
    const double klein = bauenUndZeigen(qvTest_MischFenster(1000));
    neu();
    const double gross = bauenUndZeigen(qvTest_MischFenster(10000));
    EXPECT_LT(gross, 60000.0);
    EXPECT_LT(gross / 10000, 5 * klein / 1000) << "1 000: " << klein << " ms, 10 000: " << gross << " ms";
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(fehler, QStringList());
}

// A 10 MB value into a shown text, and a text created with it: each shows in
// bounded time and memory, the text keeps the whole value, and a small change
// of the window afterwards is quick (the value is not measured again).
TEST_F(Grenzen, ZehnMegabyteWertBleibtBegrenzt)
{
    const QString wert = grosserText();
    struct Fall {
        const char *name;
        bool erstellt; // created with the value, else changed to it
    };
    for (const Fall &fall : {Fall{"change", false}, Fall{"create", true}}) {
        SCOPED_TRACE(fall.name);
        neu();
        QStringList p = {qvTest_Liste({"W", "TEXT", "klein", "klein", "", "", "", "", ""}),
                         qvTest_Liste({"W", "TEXT", "gross", "Text", "", "", "", "", ""})};
        if (fall.erstellt)
            p[1] = qvTest_Liste({"W", "TEXT", "gross", wert, "", "", "", "", ""});
        QVSpeicherSpitze sp;
        auto t0 = Uhr::now();
        if (fall.erstellt) {
            bauenUndZeigen(p);
        } else {
            bauenUndZeigen(p);
            sp = QVSpeicherSpitze();
            t0 = Uhr::now();
            EXPECT_EQ(worker("OBJEKT_AENDERN", {"W", "gross", qvTest_Liste({qvTest_Prop("INHALT", wert)})}), "OK");
            QCoreApplication::processEvents();
            f.form->repaint();
        }
        EXPECT_LT(msSeit(t0), 30000.0);
        EXPECT_LT(sp.ZugelegtMB(), 1000.0);

        auto *t = f.oc->GetObjektByName(QStringLiteral("W_gross"), w);
        auto *text = dynamic_cast<CQVText *>(t);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->QV_Text_Get()->Text_Get().size(), wert.size());
        EXPECT_EQ(text->QV_ZeichenText().size(), wert.size());
        // The text is as high as its lines (one in 20 words): far more than a screen.
        EXPECT_GT(text->height(), 10000);

        t0 = Uhr::now();
        EXPECT_EQ(worker("OBJEKT_AENDERN", {"W", "klein", qvTest_Liste({qvTest_Prop("INHALT", "neu")})}), "OK");
        QCoreApplication::processEvents();
        f.form->repaint();
        EXPECT_LT(msSeit(t0), 2000.0);
        EXPECT_EQ(fehler, QStringList());
    }
}

// A 10 MB value into a shown single-line input: it shows in bounded time and
// memory, is read back and checked whole, the input shows its beginning and
// takes no typing while it is that long, and a small change of the window
// afterwards is quick. A short value afterwards can be typed into again.
TEST_F(Grenzen, ZehnMegabyteWertInEingabeBleibtBegrenzt)
{
    const QString wert = grosserText();
    bauenUndZeigen({qvTest_Liste({"W", "TEXT", "klein", "klein", "", "", "", "", ""}),
                    qvTest_Liste({"W", "EINGABE", "e", "kurz", "", "30"})});
    auto *e = dynamic_cast<CQVEingabe *>(f.oc->GetObjektByName(QStringLiteral("W_e"), w));
    ASSERT_NE(e, nullptr);
    QVSpeicherSpitze sp;
    auto t0 = Uhr::now();
    EXPECT_EQ(worker("OBJEKT_AENDERN", {"W", "e", qvTest_Liste({qvTest_Prop("INHALT", wert)})}), "OK");
    QCoreApplication::processEvents();
    f.form->repaint();
    EXPECT_LT(msSeit(t0), 30000.0);
    EXPECT_LT(sp.ZugelegtMB(), 1000.0);

    EXPECT_EQ(worker("OBJEKT_GET_INHALT", {"W", "e"}), wert);
    // One line shows a line break as "|", and a checked value keeps it so.
    const QString zeile = QString(wert).replace(QV_LF_SERVER, QLatin1Char('|'));
    EXPECT_TRUE(e->EingabePruefen());
    EXPECT_EQ(e->QV_Value_Get(), zeile);
    const QString gezeigt = e->FEdit->text();
    EXPECT_FALSE(gezeigt.isEmpty());
    EXPECT_LT(gezeigt.size(), wert.size());
    EXPECT_TRUE(zeile.startsWith(gezeigt));
    EXPECT_TRUE(e->FEdit->isReadOnly());

    t0 = Uhr::now();
    EXPECT_EQ(worker("OBJEKT_AENDERN", {"W", "klein", qvTest_Liste({qvTest_Prop("INHALT", "neu")})}), "OK");
    QCoreApplication::processEvents();
    f.form->repaint();
    EXPECT_LT(msSeit(t0), 2000.0);

    EXPECT_EQ(worker("OBJEKT_AENDERN", {"W", "e", qvTest_Liste({qvTest_Prop("INHALT", "kurz")})}), "OK");
    QCoreApplication::processEvents();
    EXPECT_EQ(e->FEdit->text(), "kurz");
    EXPECT_FALSE(e->FEdit->isReadOnly());
    EXPECT_EQ(worker("OBJEKT_GET_INHALT", {"W", "e"}), "kurz");
    EXPECT_EQ(fehler, QStringList());
}
