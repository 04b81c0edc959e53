// The element factory of the object manager: a description from the server
// becomes an element of its window, or opens, closes or extends one of the
// window's containers; many descriptions are built in one go with a status
// line that shows how far a slow build has come.
#include "UQV.Controls.h"

#include "QVException.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.FMX.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QSet>

#include <cmath>

namespace {

const QString kOrigin = QStringLiteral("CQVObjCtrl.Objekt_Erstellen");

QString fensterFehlt(const QString &name)
{
    return QStringLiteral("FEHLER:Fenster '") + name + QStringLiteral("' nicht vorhanden!");
}

bool istEingabe(const QString &kind)
{
    return kind == QLatin1String("EINGABE") || kind == QLatin1String("EINGABE_PW") ||
           kind == QLatin1String("EINGABE_FELD");
}

// A preset password never reaches a crash file or the screen: the dump shows
// its place, not its value.
QStringList ohnePasswort(QStringList data)
{
    if (data.size() > 3 && istEingabe(data[1]) &&
        (data[1] == QLatin1String("EINGABE_PW") ||
         (data.size() > 4 && data[4].trimmed().toUpper() == QLatin1String("PASSWORD"))))
        data[3] = QStringLiteral("***");
    return data;
}

// The open grid of the window's flow, when there is one.
CQVContentGrid *offenesGrid(QV_Fenster *w)
{
    return qobject_cast<CQVContentGrid *>(w->ContentFlow()->ContentGrid());
}

// One row of the kinds table: the kind and what it makes of the description.
using TErstellen = QWidget *(*)(QV_Fenster *w, const QStringList &d);

struct RArt {
    const char *kind;
    TErstellen erstellen;
};

template <class T> QWidget *element(QV_Fenster *w, const QStringList &d)
{
    return new T(w, d);
}

QWidget *gruppe(QV_Fenster *w, const QStringList &)
{
    w->ContentFlow()->FlowNeueZeile();
    return w;
}

// A closing kind: the open container of its kind (with those inside it) is
// closed; the one that was open, or none, is taken as created.
template <class T, T *(CQVContentFlow::*offen)() const, void (CQVContentFlow::*setzen)(T *)>
QWidget *schliessen(QV_Fenster *w, const QStringList &)
{
    CQVContentFlow *flow = w->ContentFlow();
    QWidget *war = (flow->*offen)();
    (flow->*setzen)(nullptr);
    return war;
}

const TErstellen gruppeBoxEnde =
    schliessen<CQVContentFlow, &CQVContentFlow::ContentFlow, &CQVContentFlow::ContentFlow_Set>;
const TErstellen vertGruppeEnde =
    schliessen<CQVContentVertical, &CQVContentFlow::ContentVert, &CQVContentFlow::ContentVert_Set>;
const TErstellen gridEnde =
    schliessen<CQVContent, &CQVContentFlow::ContentGrid, &CQVContentFlow::ContentGrid_Set>;

QWidget *neueZeile(QV_Fenster *w, const QStringList &d)
{
    CQVContentGrid *g = offenesGrid(w);
    if (g)
        g->QV_AddZeile(QVDef_Eintrag(d, 3), QString());
    return g;
}

QWidget *zeileDef(QV_Fenster *w, const QStringList &d)
{
    CQVContentGrid *g = offenesGrid(w);
    if (g)
        g->QV_DefZeile(QVDef_Eintrag(d, 3), QVDef_Eintrag(d, 4));
    return g;
}

// In the order of the description format; the first row whose kind matches exactly runs.
const RArt kArten[] = {
    {"GRUPPE", gruppe},
    {"GRUPPEBOX", element<QV_GruppeBox>},
    {"GRUPPEBOX_ENDE", gruppeBoxEnde},
    {"VERTGRUPPE", element<QV_VertGruppe>},
    {"VERTGRUPPEBOX", element<QV_VertGruppeBox>},
    {"VERTGRUPPE_ENDE", vertGruppeEnde},
    {"VERTGRUPPEBOX_ENDE", vertGruppeEnde},
    {"ELEMENTGRUPPE", element<QV_ElGruppe>},
    {"ELEMENTGRUPPE_NEUE_ZEILE", neueZeile},
    {"GRID", element<QV_Grid>},
    {"GRIDBOX", element<QV_GridBox>},
    {"GRID_ZEILE_DEF", zeileDef},
    {"GRID_ENDE", gridEnde},
    {"ELEMENTGRUPPE_ENDE", gridEnde},
    {"KOORD_LAYOUT", element<QV_KoordLayout>},
    {"TEXT", element<QV_Text>},
    {"TITEL", element<QV_Text>},
    {"TEXT_FELD", element<QV_TextFeld>},
    {"EINGABE", element<QV_Eingabe>},
    {"EINGABE_PW", element<QV_Eingabe>},
    {"EINGABE_FELD", element<QV_Eingabe>},
    {"BUTTON", element<QV_Button>},
    {"AUSWAHL", element<QV_Auswahl>},
    {"BILD", element<QV_Bild>},
    {"SWITCH", element<QV_Switch>},
};

} // namespace

double CQVObjCtrl::erstellJetzt() const
{
    return ErstellUhr ? ErstellUhr() : QU_Zeitmessung(3);
}

void CQVObjCtrl::erstellStatus(const QString &kind)
{
    const double now = erstellJetzt();
    QString zeigen;
    {
        ErstellStatus &s = *m_erstellStatus;
        std::lock_guard g(s.lock);
        if (now - s.create_last_tick <= s.create_tick_check)
            return;
        if (s.create_last_tick == 0)
            s.create_last_info = QStringLiteral("Einzeln: ") + kind;
        zeigen = QStringLiteral("Anzeige wird erstellt") + QV_LF_SERVER + s.create_last_info;
        s.create_last_tick = now;
        if (s.create_tick_check == 1)
            s.create_tick_check = 2;
        else if (s.create_tick_check <= 0.5)
            s.create_tick_check = 1;
    }
    QVMain_SetStatus(zeigen);
}

QString CQVObjCtrl::Objekt_Erstellen(const QStringList &obj_data)
{
    QVJUMP("CQVObjCtrl.Objekt_Erstellen");
    const QString &fenster = QVFunc_Param(obj_data, 0);
    const std::weak_ptr<Wecker> lebt = m_wecker;
    const auto manager = [lebt] {
        const auto l = lebt.lock();
        return l && l->lebt;
    };
    // The window list lives on the main thread.
    bool vorhanden = false;
    QVTask_SyncToMain(QStringLiteral("CQVObjCtrl.Objekt_Erstellen|Fenster"),
                      [&] { vorhanden = manager() && Fenster_Index(fenster) != -1; });
    if (!vorhanden)
        return fensterFehlt(fenster);
    const QString &kind = QVFunc_Param(obj_data, 1);
    erstellStatus(kind);
    QString antwort = QVFunc_OK;
    QVTask_SyncToMain(QStringLiteral("CQVObjCtrl.Objekt_Erstellen|T:") + kind, [&] {
        if (!manager())
            return;
        // Looked up again: a command in between may have deleted it.
        const int idx = Fenster_Index(fenster);
        if (idx == -1) {
            antwort = fensterFehlt(fenster);
            return;
        }
        alsBefehl([&] { objektFabrik(obj_data, Window(idx)); });
    });
    return antwort;
}

void CQVObjCtrl::objektFabrik(const QStringList &obj_data, QV_Fenster *w)
{
    const QString &kind = obj_data[1];
    try {
        if (!w->IsUpdating())
            w->BeginUpdate();
        // A window on screen takes one layout when the command is done.
        if (!w->isHidden())
            m_layoutNachher.emplace_back(w);
        QWidget *created = nullptr;
        for (const RArt &a : kArten) {
            if (kind == QLatin1String(a.kind)) {
                created = a.erstellen(w, obj_data);
                break;
            }
        }
        if (!created)
            throw EQV_Exception(QStringLiteral("Objekt-Typ unbekannt oder Fehler beim Erstellen!"));
        if (created != w && obj_data.size() > 2) {
            const QString name = QVDef_Komponente(w, obj_data);
            if (created->objectName() == name) {
                QPointer<QWidget> &eintrag = w->NamenIndex[name];
                if (!eintrag)
                    eintrag = created;
            }
        }
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Fehler beim Erstellen eines Objektes") + QV_LF_SERVER +
                             QStringLiteral("Typ: ") + kind + QV_LF_SERVER + QStringLiteral("Fehler: ") +
                             QVDebug_ExceptionMessage(e) + QV_LF_SERVER + QV_LF_SERVER +
                             QVDebug_ListeText(QStringLiteral("obj_data"), ohnePasswort(obj_data));
        QVLogException(QString(), kOrigin, EQV_Exception(text, QVDebug_ExceptionClass(e)), true);
    }
}

QString CQVObjCtrl::Fenster_Objekte_Erstellen(const QStringList &obj_all)
{
    QVJUMP("CQVObjCtrl.Fenster_Objekte_Erstellen");
    QVDebug_StopUhr_Start(QStringLiteral("Fenster_Objekte_Erstellen"));
    const std::shared_ptr<ErstellStatus> status = m_erstellStatus;
    {
        std::lock_guard g(status->lock);
        status->create_last_info.clear();
        status->create_last_tick = erstellJetzt();
        status->create_tick_check = 0.5;
    }
    const int count = int(obj_all.size());
    QString fehler;
    QString antwort = sammelBefehl(QStringLiteral("CObjCtrl.Fenster_Objekte_Erstellen"), [&] {
        for (int i = 1; i <= count; ++i) {
            {
                // Halves to even, as the percentages are specified.
                const int prozent = int(std::nearbyint(double(i) * 100.0 / double(count)));
                std::lock_guard g(status->lock);
                status->create_last_info = QString::number(i) + QLatin1Char('/') + QString::number(count) +
                                           QStringLiteral(" (") + QString::number(prozent) +
                                           QStringLiteral(" %)");
            }
            const QString r = Objekt_Erstellen(QU_TextToList(obj_all[i - 1]));
            if (r != QVFunc_OK)
                fehler += r + QV_LF_SERVER;
        }
    });
    if (antwort.isEmpty())
        antwort = fehler.isEmpty() ? QVFunc_OK
                                   : QStringLiteral("Beim Erstellen folgender Objekte traten Fehler auf:") +
                                         QV_LF_SERVER + fehler;
    {
        std::lock_guard g(status->lock);
        status->create_last_tick = 0;
        status->create_tick_check = 0.5;
    }
    QVDebug_Log(QString(), QStringLiteral("Fenster_Objekte_Erstellen"),
                QStringLiteral("Anz-Objekte: ") + QString::number(count) + QLatin1Char('\n') +
                    QVDebug_StopUhr(QStringLiteral("Fenster_Objekte_Erstellen")));
    return antwort;
}

QString CQVObjCtrl::sammelBefehl(const QString &origin, const std::function<void()> &schleife)
{
    const std::weak_ptr<Wecker> lebt = m_wecker;
    QString antwort;
    QVTask_SyncToMain(
        origin,
        [&] {
            if (const auto l = lebt.lock(); !l || !l->lebt)
                return;
            alsBefehl(schleife);
        },
        // A description without its leading entries ends the loop; the server hears of it.
        [&](const QString &text) { antwort = QStringLiteral("FEHLER:") + text; }, false);
    return antwort;
}

void CQVObjCtrl::alsBefehl(const std::function<void()> &fn)
{
    ++m_befehlTiefe;
    try {
        fn();
    } catch (...) {
        befehlEnde();
        throw;
    }
    befehlEnde();
}

void CQVObjCtrl::befehlEnde()
{
    if (--m_befehlTiefe > 0)
        return;
    std::vector<QPointer<QV_Fenster>> fenster;
    fenster.swap(m_layoutNachher);
    QSet<QV_Fenster *> fertig;
    for (const QPointer<QV_Fenster> &p : fenster) {
        QV_Fenster *w = p.data();
        // Each window once; one freed meanwhile (a report ended the session) is skipped.
        if (!w || fertig.contains(w) || w->isHidden() || !QU_Ctrl_Gueltig(w))
            continue;
        fertig.insert(w);
        QVDebug_Guarded(QStringLiteral("CQVObjCtrl.Befehl|Layout"), [w] {
            w->EndUpdate();
            w->QV_ResizeNow(false);
        });
    }
}
