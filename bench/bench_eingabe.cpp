// A person typing into a multi-line input, beside a plain text edit typed the
// same way in the same run: words of six letters and a space, a line break after
// every 60 characters, each keystroke followed by the events it causes (the
// input's height, the paint). Per size, on its own: the time per keystroke at
// that many characters, the heap the input holds with that text, and the heap
// left once its window is deleted.
// Goals: typing 10 000 characters adds <= 20 MB while the input lives
// ("mb_live") and <= 1 MB once its window is deleted ("mb_after_delete"); the
// time per keystroke at 10 000 characters <= 2 times that at 1 000
// ("growth_vs_1000"). Reference: a QPlainTextEdit ("ref_...").
#include "QVBenchMain.h"

#include "UQV.Controls.Eingabe.h"
#include "UQV.Utils.FMX.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

#include <malloc.h>

namespace {

using Uhr = std::chrono::steady_clock;

// The keystrokes that are timed, at the end of the text.
constexpr int GEMESSEN = 200;

double heapMB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void taste(QWidget *w, int i)
{
    const bool bruch = i % 60 == 59;
    const int key = bruch ? int(Qt::Key_Return) : 0;
    QString text = bruch ? QStringLiteral("\r") : QString(QChar(u'a' + i % 26));
    if (!bruch && i % 7 == 6)
        text = QStringLiteral(" ");
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
    QCoreApplication::processEvents();
}

struct Ergebnis {
    double usProTaste = 0;
    double mbLebt = 0;
    double mbDanach = 0;
    bool alleGetippt = false;
};

// n keystrokes into the widget that make() puts into a shown window; the last
// GEMESSEN of them timed.
template <class Make> Ergebnis tippen(int n, Make &&make)
{
    QCoreApplication::processEvents();
    const double vorher = heapMB();
    auto form = std::make_unique<QWidget>();
    form->resize(800, 600);
    QWidget *ziel = make(form.get());
    form->show();
    QCoreApplication::processEvents();
    ziel->setFocus();
    QCoreApplication::processEvents();
    for (int i = 0; i < n - GEMESSEN; ++i)
        taste(ziel, i);
    const auto t0 = Uhr::now();
    for (int i = n - GEMESSEN; i < n; ++i)
        taste(ziel, i);
    Ergebnis e;
    e.usProTaste = std::chrono::duration<double, std::micro>(Uhr::now() - t0).count() / GEMESSEN;
    e.mbLebt = heapMB() - vorher;
    if (auto *edit = qobject_cast<QPlainTextEdit *>(ziel))
        e.alleGetippt = edit->toPlainText().size() == n;
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    e.mbDanach = heapMB() - vorher;
    return e;
}

double g_usPro1000 = 0;

void BM_MemoTippen(benchmark::State &state)
{
    const int n = int(state.range(0));
    Ergebnis unsere, ref;
    for (auto _ : state) {
        ref = tippen(n, [](QWidget *form) {
            auto *e = new QPlainTextEdit(form);
            e->setGeometry(10, 10, 400, 120);
            return e;
        });
        QWidget *memo = nullptr;
        unsere = tippen(n, [&memo](QWidget *form) {
            auto *e = new CQVEingabe(form);
            e->QV_Format_Set(QStringLiteral("MEHRZEILIG"));
            // Above the default limit of 10 000, a line break counting two.
            e->FAnzahlMaxZeichen = 100000;
            e->QV_Value_Set(QString());
            e->QV_ApplyChanges();
            e->QV_Resize(400, -1);
            e->move(10, 10);
            memo = e->FMemo;
            return static_cast<QWidget *>(memo);
        });
        state.SetIterationTime(unsere.usProTaste / 1e6);
        if (!unsere.alleGetippt || !ref.alleGetippt) {
            state.SkipWithError("not every character was taken");
            return;
        }
    }
    state.counters["us_per_key"] = unsere.usProTaste;
    state.counters["ref_us_per_key"] = ref.usProTaste;
    state.counters["mb_live"] = unsere.mbLebt;
    state.counters["ref_mb_live"] = ref.mbLebt;
    state.counters["mb_after_delete"] = unsere.mbDanach;
    state.counters["ref_mb_after_delete"] = ref.mbDanach;
    state.counters["cache_chars"] = double(QU_TextMessCacheZeichen());
    if (n == 1000)
        g_usPro1000 = unsere.usProTaste;
    else if (g_usPro1000 > 0)
        state.counters["growth_vs_1000"] = unsere.usProTaste / g_usPro1000;
}
BENCHMARK(BM_MemoTippen)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return qvBenchMain(argc, argv);
}
