// Window and element commands from the server: a command name and its
// parameters, as the dispatcher hands them to the object manager (the name,
// then the parameters, each ended by #3). An input may hold several commands,
// each ended by #1, run in order on the window W that is there and shown.
#include "QVFuzzShell.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Controls.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Navi.Top.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

CQVObjCtrl *g_oc = nullptr;

void einrichten()
{
    static char name[] = "fuzz_objctrl";
    g_oc = qvFuzz_ShellEinrichten(name);
}

// The window the element commands work on; a long run starts it again now and then.
void fensterW()
{
    if (g_oc->Window_Anz() > 16 ||
        (g_oc->Window_Anz() > 0 && g_oc->Window(0)->findChildren<QWidget *>().size() > 3000))
        g_oc->Reset();
    if (g_oc->Fenster_Index(QStringLiteral("W")) == -1) {
        g_oc->TCPFunctions(QStringLiteral("FENSTER_ERSTELLEN"),
                           {QStringLiteral("W"), QStringLiteral("W"), QString()});
        g_oc->TCPFunctions(QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")});
    }
}

void befehl(const QString &text)
{
    const qsizetype cut = text.indexOf(QChar(3));
    const QString name = cut < 0 ? text : text.left(cut);
    // The dispatcher's split: the parameter field ends with #3, at least one entry.
    QStringList params = cut < 0 ? QStringList{QString()} : QU_TextToList(text.mid(cut + 1));
    if (params.isEmpty())
        params << QString();
    try {
        g_oc->TCPFunctions(name, params);
    } catch (const std::exception &) {
        // A description without its kind leaves the command; the dispatcher answers it.
    }
}

void durchlauf(const QString &text)
{
    fensterW();
    for (const QString &b : text.split(QChar(1), Qt::SkipEmptyParts))
        befehl(b);
    QApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    einrichten();
    const QChar p(3);
    durchlauf(QStringLiteral("FENSTER_ERSTELLEN") + p + "A" + p + "T" + p + "ZOOM=J;FIXBREITE=900" + p);
    durchlauf(QStringLiteral("FENSTER_ANZEIGEN") + p + "A" + p);
    durchlauf(QStringLiteral("FENSTER_LOESCHEN") + p + "A" + p);
    g_oc->Reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    durchlauf(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
