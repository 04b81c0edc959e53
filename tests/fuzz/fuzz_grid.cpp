// Grid descriptions from the server: dimensions with fixed rows and columns,
// column widths as a list text, row definitions with joins, then a layout and
// a column drag. Widths must stay numbers, whatever the text says.
#include "QVException.h"
#include "UQV.Controls.Grid.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void einrichten()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_grid";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    QVTask_Startup();
    QU_Startup();
    QVFenster_Hoehe_Set(600);
}

void pruefen(const std::vector<double> &widths)
{
    for (double w : widths)
        if (!std::isfinite(w))
            std::abort();
}

void durchspielen(CQVContentGrid &g, const QStringList &teile, int drag)
{
    g.QV_SetColumnsWidth(teile.value(0));
    pruefen(g.ColumnBreiten());
    try {
        g.QV_DefZeile(teile.value(1), teile.value(2));
        g.QV_AddZeile(teile.value(3), QString());
    } catch (const EQV_Exception &) {
    }
    for (int i = 0; i < 6; ++i)
        g.QV_AddChild(new CQVFrame());
    g.QV_Resize(float(50 + drag * 3), 400);
    g.ResizeColumnByAbsolut(1 + drag % std::max(1, g.AnzColumns()), float(drag - 128));
    pruefen(g.ColumnBreiten());
    g.QV_Resize(float(50 + drag * 3), 400);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (einrichten(), true);
    (void)ready;
    if (size < 5)
        return 0;
    const int rows = data[0] % 12;
    const int columns = data[1] % 9;
    const int fixrows = int(data[2] % 4) - 1;
    const int fixcolumns = int(data[3] % 4) - 1;
    const int drag = data[4];
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 5), qsizetype(size - 5));
    // Width list | row definition | its row number | the definition of an appended row.
    const QStringList teile = text.split(QLatin1Char('|'));
    try {
        CQVContentGrid g;
        g.QV_SetDimension(rows, columns);
        durchspielen(g, teile, drag);
        CQVGrid f;
        f.QV_SetDimension(rows, columns, fixrows, fixcolumns);
        durchspielen(f, teile, drag);
        CQVContentGrid *top = f.Pane(CQVGrid::PaneTop)->GridContent();
        top->ResizeColumnByAbsolut(1, float(drag));
        pruefen(top->ColumnBreiten());
        pruefen(f.ColumnBreiten());
    } catch (const EQV_Exception &) {
    }
    return 0;
}
