// Dialog boxes: a click on an answer button until the waiting worker holds the
// answer; the first show of a selection box with 1 000 and 10 000 entries; one
// keystroke in a multi-line input box with the box laid out anew.
#include "QVBenchMain.h"

#include "UQV.Boxes.Auswahl.h"
#include "UQV.Boxes.Eingabe.h"
#include "UQV.Boxes.Message.h"
#include "UQV.Utils.FMX.h"

#include <QKeyEvent>

#include <atomic>
#include <memory>

namespace {

using Uhr = std::chrono::steady_clock;

QWidget *g_form = nullptr;

// Polls f on the main thread until it holds or ms have passed. Between checks it serves the
// workers' hand-overs and the Qt events, without which a worker waiting for the main thread would
// never get on. f is tested before the clock, so a condition that already holds returns at once.
template <class F> bool warten(F &&f, int ms = 5000)
{
    const auto bis = Uhr::now() + std::chrono::milliseconds(ms);
    while (!f()) {
        if (Uhr::now() > bis)
            return false;
        QVTask_ServeMain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The worker blocks in QVBox_Meldung while this thread finds the box and clicks YES. Only the span
// from the click to fertig is timed, not the building of the box.
void BM_MeldungKlickBisAntwort(benchmark::State &state)
{
    for (auto _ : state) {
        std::atomic<bool> fertig{false};
        QString antwort;
        QVTask_NeuerTask(
            QStringLiteral("bench|Meldung"),
            [&] {
                antwort =
                    QVBox_Meldung(QStringLiteral("T"), QStringLiteral("x"), QStringLiteral("YESNO"), 0, {});
                // Set after antwort is written: the atomic store makes the string visible to the
                // main thread, which reads it once it has seen fertig.
                fertig = true;
            },
            nullptr, true, 0);
        CQVBox *box = nullptr;
        if (!warten([&] { return (box = dynamic_cast<CQVBox *>(_QVBox_GetActive())) != nullptr; })) {
            state.SkipWithError("no box");
            return;
        }
        auto *ja = box->findChild<CQVButton *>(QStringLiteral("MessageBox_bt_YES"));
        const auto t0 = Uhr::now();
        ja->BTOnClick(true);
        warten([&] { return fertig.load(); });
        state.SetIterationTime(std::chrono::duration<double>(Uhr::now() - t0).count());
        if (antwort != QLatin1String("YES"))
            state.SkipWithError("wrong answer");
        // The old box must be gone before the next round, or _QVBox_GetActive could return it
        // instead of the new one.
        warten([] { return QVBox_Anzahl() == 0; });
    }
}
BENCHMARK(BM_MeldungKlickBisAntwort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Each entry is key, 0x9C, text, 0x9B; the first is K0, 0x9C, "Eintrag Nummer 0", 0x9B.
QString liste(int n)
{
    QString d;
    for (int i = 0; i < n; ++i)
        d += QStringLiteral("K%1").arg(i) + QChar(0x009C) + QStringLiteral("Eintrag Nummer %1").arg(i) +
             QChar(0x009B);
    return d;
}

void BM_AuswahlBoxErsteAnzeige(benchmark::State &state)
{
    const QString d = liste(int(state.range(0)));
    for (auto _ : state) {
        auto box = std::make_unique<CQVAuswahlBox>(QStringLiteral("T"), d, QString(), QString(), QString());
        // The clock starts after the constructor, so the figure holds ShowBox and one round of
        // events, but neither the construction nor DeleteBox.
        const auto t0 = Uhr::now();
        box->ShowBox();
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(Uhr::now() - t0).count());
        box->DeleteBox();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AuswahlBoxErsteAnzeige)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_EingabeBoxTastendruck(benchmark::State &state)
{
    CQVEingabeBox box(QStringLiteral("Notiz"), QStringLiteral("Notiz zum Auftrag:"),
                      QStringLiteral("MEHRZEILIG"), QString(), QString());
    box.ShowBox();
    QWidget *feld = box.EingabeInput()->FInputObj;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = Uhr::now();
        // Every 40th key is Return, so 39 letters make a line.
        const bool zeile = ++n % 40 == 0;
        const QString text = zeile ? QStringLiteral("\r") : QStringLiteral("a");
        QKeyEvent druck(QEvent::KeyPress, zeile ? Qt::Key_Return : Qt::Key_A, Qt::NoModifier, text);
        // sendEvent delivers straight to the input widget and returns when it is handled, so
        // neither keyboard focus nor the event queue plays a part.
        QApplication::sendEvent(feld, &druck);
        QKeyEvent los(QEvent::KeyRelease, zeile ? Qt::Key_Return : Qt::Key_A, Qt::NoModifier, text);
        QApplication::sendEvent(feld, &los);
        box.QV_Resize(-1, -1);
        state.SetIterationTime(std::chrono::duration<double>(Uhr::now() - t0).count());
        // Emptied after 400 keys, that is ten lines, so the cost per key does not grow with the
        // length of the run. The time is already recorded, so clearing is not counted.
        if (n % 400 == 0)
            box.EingabeInput()->QV_Value_Set(QString());
    }
    box.DeleteBox();
}
BENCHMARK(BM_EingabeBoxTastendruck)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The form is made in the set-up callback because a QWidget needs the QApplication that
    // qvBenchMain creates.
    return qvBenchMain(
        argc, argv,
        [] {
            g_form = new QWidget;
            g_form->resize(1024, 768);
            g_form->show();
            QU_Hauptform_Set(g_form);
        },
        [] {
            // Boxes are shut down while the form still exists, and the form is deregistered before
            // it is deleted, so no pointer to a dead main form stays behind.
            QVBox_Shutdown();
            QU_Hauptform_Set(nullptr);
            delete g_form;
        });
}
