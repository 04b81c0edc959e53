// Window and element commands from the server: a command name and its
// parameters, as the dispatcher hands them to the object manager (the name,
// then the parameters, each ended by #3). An input may hold several commands,
// each ended by #1, run in order from the protocol thread on a new window W.
#include "QVFuzzShell.h"
#include "UQV.Controls.h"
#include "UQV.Utils.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

CQVObjCtrl *g_oc = nullptr;
QVFuzzFenster *g_fenster = nullptr;

QString befehl(const QString &text)
{
    const qsizetype cut = text.indexOf(QChar(3));
    const QString name = cut < 0 ? text : text.left(cut);
    // The dispatcher's split: the parameter field ends with #3, at least one entry.
    QStringList params = cut < 0 ? QStringList{QString()} : QU_TextToList(text.mid(cut + 1));
    if (params.isEmpty())
        params << QString();
    try {
        return g_oc->TCPFunctions(name, params);
    } catch (const std::exception &) {
        // A description without its kind leaves the command; the dispatcher answers it.
        return QStringLiteral("!");
    }
}

void durchlauf(const QString &text)
{
    const QStringList befehle = text.split(QChar(1), Qt::SkipEmptyParts);
    qvFuzz_Eingabe(*g_fenster, [&befehle] {
        QString antworten;
        QVFuzzProtokoll::Instanz().Ausfuehren([&] {
            for (const QString &b : befehle)
                antworten += befehl(b) + QLatin1Char('\n');
        });
        return antworten;
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static char name[] = "fuzz_objctrl";
    g_oc = qvFuzz_ShellEinrichten(name);
    g_fenster = new QVFuzzFenster(g_oc);
    const QChar p(3);
    durchlauf(QStringLiteral("FENSTER_ERSTELLEN") + p + "A" + p + "T" + p + "ZOOM=J;FIXBREITE=900" + p +
              QChar(1) + "FENSTER_ANZEIGEN" + p + "A" + p + QChar(1) + "FENSTER_LOESCHEN" + p + "A" + p);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    durchlauf(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
