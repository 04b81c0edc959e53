#include "QVBenchMain.h"
#include "QVTestWait.h"
#include "UQV.Controls.Content.Browser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Anonymous memory of every process below this one (the engine's helpers and
// renderers), in MiB.
double kinderAnonMiB(qint64 pid)
{
    double summe = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid) + QStringLiteral("/children"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &kind : f.readAll().split(' ')) {
            bool ok = false;
            const qint64 k = kind.trimmed().toLongLong(&ok);
            if (!ok)
                continue;
            QFile status(QStringLiteral("/proc/%1/status").arg(k));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &zeile : status.readAll().split('\n'))
                    if (zeile.startsWith("RssAnon:"))
                        summe += zeile.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
            summe += kinderAnonMiB(k);
        }
    }
    return summe;
}

// n viewers in one window, each given its own page; timed from the first
// content set to the last page loaded, with the memory the engine's processes
// added for them.
void BM_ViewersLoad(benchmark::State &state)
{
    const int n = int(state.range(0));
    // The engine's own processes (zygote, GPU) stay for the program's life: one
    // viewer loaded before counts them out of the figures.
    {
        QWidget w;
        auto *v = new CQVContentBrowser(&w, QStringLiteral("VIEWER"));
        v->QV_SetBounds(QRectF(0, 0, 200, 100));
        w.show();
        bool ok = false;
        QObject::connect(v->Browser()->page(), &QWebEnginePage::loadFinished, v, [&](bool b) { ok = ok || b; });
        v->QV_HTML_Set(QStringLiteral("<p>warm</p>"));
        QVTest_WaitFor([&] { return ok; }, 30000);
    }
    QVTest_Pump(500);
    for (auto _ : state) {
        const double vorher = kinderAnonMiB(getpid());
        auto fenster = std::make_unique<QWidget>();
        fenster->resize(1000, 800);
        std::vector<CQVContentBrowser *> viewer;
        int geladen = 0;
        for (int i = 0; i < n; ++i) {
            auto *v = new CQVContentBrowser(fenster.get(), QStringLiteral("VIEWER"));
            v->QV_SetBounds(QRectF(0, i * 70, 900, 60));
            QObject::connect(v->Browser()->page(), &QWebEnginePage::loadFinished, v,
                             [&](bool ok) { geladen += ok ? 1 : 0; });
            viewer.push_back(v);
        }
        fenster->show();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i)
            viewer[size_t(i)]->QV_HTML_Set(QStringLiteral("<h3>Anzeige %1</h3><p>Text der Anzeige.</p>").arg(i));
        if (!QVTest_WaitFor([&] { return geladen >= n; }, 60000))
            state.SkipWithError("pages did not load");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        QVTest_Pump(300);
        state.counters["added_MiB"] = kinderAnonMiB(getpid()) - vorher;
        fenster.reset();
        QVTest_Pump(1000);
    }
}
BENCHMARK(BM_ViewersLoad)->Arg(1)->Arg(10)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (getuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return qvBenchMain(argc, argv, [] { QVContentBrowser_Anbinden(); });
}
