// Element descriptions from the server: the kind, then the entries of the
// description, each ended by the same separator (#3 in the seeds); several
// descriptions, each ended by #1, arrive in one FENSTER_OBJEKTE_ERSTELLEN for
// window W, from the protocol thread. The factory dispatches each kind and
// opens and closes the nested containers; the window is then shown.
#include "QVFuzzShell.h"
#include "UQV.Controls.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

namespace {

CQVObjCtrl *g_oc = nullptr;
QVFuzzFenster *g_fenster = nullptr;

void durchlauf(const QString &text)
{
    // Each description ends with its separator; the window's name goes before it.
    QStringList beschreibungen;
    for (const QString &teil : text.split(QChar(1), Qt::SkipEmptyParts))
        beschreibungen << QStringLiteral("W") + teil.back() + teil;
    qvFuzz_Eingabe(*g_fenster, [&beschreibungen] {
        QString antworten;
        QVFuzzProtokoll::Instanz().Ausfuehren([&] {
            antworten = g_oc->TCPFunctions(QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"), beschreibungen) +
                        QLatin1Char('\n') +
                        g_oc->TCPFunctions(QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")});
        });
        return antworten;
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static char name[] = "fuzz_elemente";
    g_oc = qvFuzz_ShellEinrichten(name);
    g_fenster = new QVFuzzFenster(g_oc);
    const QChar p(3);
    durchlauf(QStringLiteral("GRID") + p + "e" + p + "" + p + "ROWS=3;COLUMNS=2;FIXROWS=1" + p + QChar(1) +
              "SWITCH" + p + "s" + p + "An" + p + p + p + p + p + "J" + p);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    durchlauf(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
