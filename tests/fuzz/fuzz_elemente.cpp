// Element descriptions from the server: the kind, then the entries of the
// description, each ended by #3, built into window W as the element factory
// builds them. A description an element cannot read raises; nothing else may go wrong.
#include "UQV.Controls.Def.h"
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
#include <functional>
#include <map>

namespace {

CQVObjCtrl *g_oc = nullptr;
int g_gebaut = 0;

using Bauen = std::function<void(QV_Fenster *, const QStringList &)>;

const std::map<QString, Bauen> &arten()
{
    static const std::map<QString, Bauen> a = {
        {"TEXT", [](QV_Fenster *w, const QStringList &d) { new QV_Text(w, d); }},
        {"TITEL", [](QV_Fenster *w, const QStringList &d) { new QV_Text(w, d); }},
        {"TEXT_FELD", [](QV_Fenster *w, const QStringList &d) { new QV_TextFeld(w, d); }},
        {"EINGABE", [](QV_Fenster *w, const QStringList &d) { new QV_Eingabe(w, d); }},
        {"EINGABE_PW", [](QV_Fenster *w, const QStringList &d) { new QV_Eingabe(w, d); }},
        {"EINGABE_FELD", [](QV_Fenster *w, const QStringList &d) { new QV_Eingabe(w, d); }},
        {"BUTTON", [](QV_Fenster *w, const QStringList &d) { new QV_Button(w, d); }},
        {"AUSWAHL", [](QV_Fenster *w, const QStringList &d) { new QV_Auswahl(w, d); }},
        {"BILD", [](QV_Fenster *w, const QStringList &d) { new QV_Bild(w, d); }},
        {"SWITCH", [](QV_Fenster *w, const QStringList &d) { new QV_Switch(w, d); }},
        {"GRUPPEBOX", [](QV_Fenster *w, const QStringList &d) { new QV_GruppeBox(w, d); }},
        {"VERTGRUPPEBOX", [](QV_Fenster *w, const QStringList &d) { new QV_VertGruppeBox(w, d); }},
        {"VERTGRUPPE", [](QV_Fenster *w, const QStringList &d) { new QV_VertGruppe(w, d); }},
        {"ELEMENTGRUPPE", [](QV_Fenster *w, const QStringList &d) { new QV_ElGruppe(w, d); }},
        {"GRID", [](QV_Fenster *w, const QStringList &d) { new QV_Grid(w, d); }},
        {"GRIDBOX", [](QV_Fenster *w, const QStringList &d) { new QV_GridBox(w, d); }},
        {"KOORD_LAYOUT", [](QV_Fenster *w, const QStringList &d) { new QV_KoordLayout(w, d); }},
    };
    return a;
}

void neuesFenster()
{
    g_oc->Reset();
    g_oc->TCPFunctions(QStringLiteral("FENSTER_ERSTELLEN"),
                       {QStringLiteral("W"), QStringLiteral("W"), QString()});
    g_oc->TCPFunctions(QStringLiteral("FENSTER_ANZEIGEN"), {QStringLiteral("W")});
    g_gebaut = 0;
}

void einrichten()
{
    static char name[] = "fuzz_elemente";
    g_oc = qvFuzz_ShellEinrichten(name);
    neuesFenster();
}

void durchlauf(const QString &text)
{
    const qsizetype cut = text.indexOf(QChar(3));
    const QString art = cut < 0 ? text : text.left(cut);
    const auto it = arten().find(art);
    if (it == arten().end())
        return;
    QStringList d{QStringLiteral("W"), art};
    if (cut >= 0)
        d += QU_TextToList(text.mid(cut + 1));
    QV_Fenster *w = g_oc->GetActiveWindow();
    try {
        it->second(w, d);
    } catch (const std::exception &) {
        // A description too short or with unreadable counts: the factory reports it.
    }
    w->QV_ResizeNow(false);
    QApplication::processEvents();
    // The elements live with the window; a long run starts a new one now and then.
    if (++g_gebaut > 64)
        neuesFenster();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    einrichten();
    const QChar p(3);
    durchlauf(QStringLiteral("GRID") + p + "e" + p + "" + p + "ROWS=3;COLUMNS=2;FIXROWS=1" + p);
    durchlauf(QStringLiteral("SWITCH") + p + "s" + p + "An" + p + p + p + p + p + "J" + p);
    neuesFenster();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    durchlauf(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
