#include "QVDemoServer.h"
#include "QVShellTest.h"
#include "QVTestArbeitsordner.h"

#include "UQV.Controls.Def.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileExt.Ini.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using T = CTCP_morvat_Send_Typ;
const QChar F2(2);
const QChar F3(3);

// One server function call as the client's dispatcher received it.
struct Aufruf {
    QString name;
    QStringList params;
};

// The demo server in a temporary home, and the project's session client on the real
// dispatcher and object manager that reads the home's deployment settings like the
// program does. Only the user at a message box is scripted: it presses "OK".
struct DemoSitzung : ::testing::Test {
    QTemporaryDir home;
    QVShellForm form;
    QVMorvatTestUmgebung u;
    std::unique_ptr<QVDemoServer> demo;
    std::unique_ptr<CTCP_morvat_Client> c;
    std::mutex m;
    QList<Aufruf> aufrufe;
    QStringList demoLog;

    void merken(const QString &name, const QStringList &p)
    {
        std::lock_guard lk(m);
        aufrufe << Aufruf{name, p};
    }
    QList<Aufruf> Aufrufe(const QString &name)
    {
        std::lock_guard lk(m);
        QList<Aufruf> out;
        for (const Aufruf &a : aufrufe)
            if (a.name == name)
                out << a;
        return out;
    }

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QVTest_Home(home.path());
        QVDemoServer::Optionen opt;
        opt.log = [this](const QString &z) {
            std::lock_guard lk(m);
            demoLog << z;
        };
        demo = std::make_unique<QVDemoServer>(QVFile_HomePfad(), opt);

        CQVObjCtrl *oc = form.oc.get();
        RQVFunc_ObjCtrl route;
        route.TCPFunctions = [this, oc](const QString &name, const QStringList &p) {
            merken(name, p);
            return oc->TCPFunctions(name, p);
        };
        route.OC_ResetQueue = [oc] { oc->OC_ResetQueue(); };
        QVFunc_SetObjCtrl(route);
        RQVFunc_Boxen boxen;
        boxen.Meldung = [this](const QString &titel, const QString &text, const QString &optionen, int def,
                               const QString &bild) {
            merken(QStringLiteral("MELDUNG"), {titel, text, optionen, QString::number(def), bild});
            return QStringLiteral("OK");
        };
        QVFunc_SetBoxen(boxen);

        // The session modules as the program binds them: settings, files, device functions.
        QVTCP_morvat_SessionModuleAnbinden();
        auto fakePing = u.konfig.hooks->pingTimer;
        QVTCP_morvat_SessionHooks(*u.konfig.hooks);
        u.konfig.hooks->pingTimer = fakePing;
        u.konfig.hooks->tryReconnect = nullptr;
        u.konfig.zeiten.antwortTimeoutMs = 5000;
        RQVTCP_morvat_Konfig k = u.konfig;
        k.ports.clear();
        k.transport = RQVTCP_Konfig{};
        k.transport.zeiten = u.env.konfig.zeiten;
        c = std::make_unique<CTCP_morvat_Client>(k);
        QVTCP_SetCtrl(c.get());
    }
    void TearDown() override
    {
        u.beenden = true;
        if (c)
            c->Reset();
        QVTCP_SetCtrl(nullptr);
        c.reset();
        demo.reset();
        QVFunctions_Reset();
        QVMain_SetTestumgebung(QString());
    }

    // A change as an element sends it, in a send transaction of its own; true when the server acknowledged it.
    bool aendern(const QString &daten)
    {
        std::atomic<int> ergebnis{-1};
        IQVTaskPtr t = QVTask_NeuerTask(
            QStringLiteral("test|Aenderung"),
            [&] { ergebnis = CTCP_morvat_SendeVorgang::Direkt(*c, QStringLiteral("OC") + F2 + daten + F2, T::tstOCDaten); },
            nullptr, true, 0);
        return QVTest_WaitFor([&] { return ergebnis.load() >= 0; }, 10000) && ergebnis.load() == 1;
    }

    // The messages the demo received after the first n.
    QStringList nachrichtenAb(qsizetype n) { return demo->Nachrichten().mid(n); }
};

QString funkAntwort(const QString &name, const QString &antwort)
{
    return QStringLiteral("FUNK") + F2 + name + F2 + antwort + F2;
}

} // namespace

// The whole conversation: the client reads the deployment the demo wrote (and verifies
// its certificate with the demo's CA), logs in, answers every call of the start, and each
// change comes back as the echo's new content; the button raises the message box; the
// logout ends with RELEASE.
TEST_F(DemoSitzung, StartChangesMessageAndRelease)
{
    const RQVTCP_Deployment dep = QVTCP_DeploymentLaden(QVTCP_StandardDienste());
    EXPECT_EQ(dep.ports, QList<int>(7, demo->Port()));
    EXPECT_EQ(dep.caDatei, demo->CaDatei());
    EXPECT_EQ(dep.defaultHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dep.cluster, QStringList(4, QStringLiteral("127.0.0.1")));
    EXPECT_EQ(IniFileRead(QStringLiteral("morvat"), QStringLiteral("Verbindung"), QStringLiteral("IPv6"), {},
                          TQVFile_Ini_Type::tqvf_ini_OnlyUser),
              QStringLiteral("N"));
    EXPECT_EQ(demo->Zeile(), QStringLiteral("quelvix-demo 127.0.0.1:") + QString::number(demo->Port()));

    c->Start();
    ASSERT_TRUE(QVTest_WaitFor([&] { return !Aufrufe(QStringLiteral("FENSTER_ANZEIGEN")).isEmpty(); }, 5000))
        << (u.Enden().isEmpty() ? std::string() : QString(u.Enden()[0].titel + u.Enden()[0].text).toStdString());
    ASSERT_TRUE(QVTest_WaitFor([&] { return demo->Nachrichten().size() >= 10; }, 5000));
    EXPECT_TRUE(c->Transport().SSLInfo().x509_issuer.contains(QLatin1String("quelvix Demo CA")))
        << c->Transport().SSLInfo().x509_issuer.toStdString();

    const QStringList start = demo->Nachrichten();
    ASSERT_EQ(start.size(), 10);
    EXPECT_TRUE(start[0].startsWith(QStringLiteral("CL_SEL") + F2));
    EXPECT_EQ(start[1], QStringLiteral("INIT") + F2 + QStringLiteral("quelvix") + F2);
    const QStringList erwartet{
        funkAntwort("SET_SETTINGS", "OK"),        funkAntwort("SET_SETTINGS", "OK"),
        funkAntwort("SET_SETTINGS", "OK"),        funkAntwort("SET_SETTINGS", "OK"),
        funkAntwort("HAUPTMENUE", "OK"),          funkAntwort("FENSTER_ERSTELLEN", "OK"),
    };
    EXPECT_EQ(start.mid(2, 6), erwartet);
    EXPECT_EQ(start[8], funkAntwort("FENSTER_OBJEKTE_ERSTELLEN", "OK"));
    EXPECT_EQ(start[9], funkAntwort("FENSTER_ANZEIGEN", "OK"));
    EXPECT_EQ(QVMain_Testumgebung(), QStringLiteral("Demo"));
    EXPECT_EQ(c->GetReconnectSecID(), QStringLiteral("DEMO-RECONNECT"));
    EXPECT_EQ(QVMainMenue_Settings().FavVertPkt, QStringLiteral("DEMO_INFO") + QChar(0x9C) +
                                                     QStringLiteral("{IP_32_INFORMATION}Über die Demo") + QChar(0x9B));
    ASSERT_EQ(form.oc->GetActiveWindow(), form.oc->Window(0));
    QV_Fenster *w = form.oc->Window(0);
    EXPECT_EQ(w->objectName(), QStringLiteral("DEMO"));

    // Every description was built by the element factory, named window + "_" + element.
    const QList<Aufruf> objekte = Aufrufe(QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"));
    ASSERT_EQ(objekte.size(), 1);
    QStringList arten;
    for (const QString &p : objekte[0].params) {
        const QStringList d = QU_TextToList(p);
        ASSERT_GE(d.size(), 3) << p.toStdString();
        EXPECT_EQ(d[0], QStringLiteral("DEMO"));
        arten << d[1];
        if (!d[1].endsWith(QLatin1String("_ENDE")))
            EXPECT_NE(w->findChild<QWidget *>(QStringLiteral("DEMO_") + d[2]), nullptr) << d[2].toStdString();
    }
    EXPECT_EQ(arten.count(QStringLiteral("TEXT")), 14); // the HTML text, twelve cells, the echo
    for (const char *art : {"TITEL", "GRUPPEBOX", "EINGABE_PW", "EINGABE_FELD", "SWITCH", "GRUPPEBOX_ENDE", "GRID",
                            "GRID_ENDE", "BUTTON", "BILD"})
        EXPECT_EQ(arten.count(QString::fromLatin1(art)), 1) << art;
    EXPECT_EQ(arten.count(QStringLiteral("EINGABE")), 3);
    EXPECT_EQ(arten.count(QStringLiteral("AUSWAHL")), 2);
    auto *grid = w->findChild<QV_Grid *>(QStringLiteral("DEMO_Tabelle"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->AnzRows(), 4);
    EXPECT_EQ(grid->AnzColumns(), 3);
    EXPECT_EQ(grid->AnzFixZeilen(), 1);
    auto *farbe = w->findChild<QV_Auswahl *>(QStringLiteral("DEMO_Farbe"));
    ASSERT_NE(farbe, nullptr);
    EXPECT_EQ(farbe->FQVAuswahl.AnzeigeArt, TQVAuswahl_AnzeigeArt::Liste);
    auto *stadt = w->findChild<QV_Auswahl *>(QStringLiteral("DEMO_Stadt"));
    ASSERT_NE(stadt, nullptr);
    EXPECT_EQ(stadt->FQVAuswahl.AnzeigeArt, TQVAuswahl_AnzeigeArt::Query);
    auto *echo = w->findChild<QV_Text *>(QStringLiteral("DEMO_Echo"));
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->QV_Text_Get()->Text_Get(), QStringLiteral("Echo: noch keine Eingabe"));
    auto *betrag = w->findChild<QV_Eingabe *>(QStringLiteral("DEMO_Betrag"));
    ASSERT_NE(betrag, nullptr);
    EXPECT_EQ(betrag->QV_Format_Get(), QStringLiteral("#,##0.00"));

    // Changes: each answered by the echo's new content, then the acknowledgement.
    struct Fall {
        QString daten, echo;
    };
    const Fall faelle[] = {
        {QStringLiteral("DEMO_Name") + F2 + QStringLiteral("Anna") + F2, QStringLiteral("DEMO_Name = Anna")},
        {QStringLiteral("DEMO_Farbe") + F2 + QStringLiteral("GRUEN") + F2, QStringLiteral("DEMO_Farbe = GRUEN")},
        {QStringLiteral("DEMO_Hinweise") + F2 + QStringLiteral("1") + F2, QStringLiteral("DEMO_Hinweise = 1")},
        {QStringLiteral("DEMO_Name") + F2 + F2, QStringLiteral("DEMO_Name = ")},
        {QStringLiteral("**QUERY**") + F2 + QStringLiteral("DEMO_Name") + F3 + QStringLiteral("An") + F2,
         QStringLiteral("**QUERY** = DEMO_Name, An")},
        // what the echo's own list needs is taken out of the user's text
        {QStringLiteral("DEMO_Notiz") + F2 + QStringLiteral("a") + QChar(4) + QStringLiteral("b") + QChar(5) + F2,
         QStringLiteral("DEMO_Notiz = ab")},
    };
    for (const Fall &fall : faelle) {
        SCOPED_TRACE(fall.echo.toStdString());
        const qsizetype vorher = demo->Nachrichten().size();
        const qsizetype aenderungenVorher = Aufrufe(QStringLiteral("OBJEKT_AENDERN")).size();
        ASSERT_TRUE(aendern(fall.daten));
        const QStringList neu = nachrichtenAb(vorher);
        ASSERT_EQ(neu.size(), 2);
        EXPECT_EQ(neu[0], QStringLiteral("OC") + F2 + fall.daten + F2);
        const QList<Aufruf> a = Aufrufe(QStringLiteral("OBJEKT_AENDERN"));
        ASSERT_EQ(a.size(), aenderungenVorher + 1);
        ASSERT_EQ(a.last().params.size(), 3);
        EXPECT_EQ(a.last().params[0], QStringLiteral("DEMO"));
        EXPECT_EQ(a.last().params[1], QStringLiteral("Echo"));
        EXPECT_EQ(QU_TextToList(a.last().params[2]), QStringList{QStringLiteral("INHALT") + QChar(5) + fall.echo});
        EXPECT_EQ(neu[1], funkAntwort("OBJEKT_AENDERN", "OK"));
        EXPECT_EQ(echo->QV_Text_Get()->Text_Get(), fall.echo);
    }

    // The button: a message box, its answer echoed.
    qsizetype vorher = demo->Nachrichten().size();
    ASSERT_TRUE(aendern(QStringLiteral("DEMO_Meldung") + F2));
    QStringList neu = nachrichtenAb(vorher);
    ASSERT_EQ(neu.size(), 3);
    EXPECT_EQ(neu[1], funkAntwort("MELDUNG", "OK"));
    QList<Aufruf> boxen = Aufrufe(QStringLiteral("MELDUNG"));
    ASSERT_EQ(boxen.size(), 1);
    EXPECT_EQ(boxen[0].params, (QStringList{"quelvix-Demo", "Sie haben die Schaltfläche gedrückt.", "OK", "1", "I"}));
    EXPECT_EQ(QU_TextToList(Aufrufe(QStringLiteral("OBJEKT_AENDERN")).last().params.value(2)),
              QStringList{QStringLiteral("INHALT") + QChar(5) + QStringLiteral("Meldung: OK")});
    EXPECT_EQ(echo->QV_Text_Get()->Text_Get(), QStringLiteral("Meldung: OK"));

    // Navigation: the demo's own menu line, and a key that is not part of it.
    ASSERT_TRUE(aendern(QStringLiteral("FENSTER:DEMO:*NAVI:DEMO_INFO")));
    ASSERT_TRUE(aendern(QStringLiteral("FENSTER:DEMO:*NAVI:VERTEILER")));
    boxen = Aufrufe(QStringLiteral("MELDUNG"));
    ASSERT_EQ(boxen.size(), 3);
    EXPECT_EQ(boxen[1].params.value(0), QStringLiteral("Über die Demo"));
    EXPECT_EQ(boxen[2].params.mid(0, 2), (QStringList{"quelvix-Demo", "Nicht Teil der Demo"}));

    // A poll and a message the demo does not know: plain acknowledgements, the unknown one logged.
    vorher = demo->Nachrichten().size();
    std::atomic<int> ergebnis{-1};
    IQVTaskPtr t = QVTask_NeuerTask(
        QStringLiteral("test|Poll"),
        [&] {
            const bool poll = CTCP_morvat_SendeVorgang::Direkt(*c, QStringLiteral("*") + F2 + "1" + F2, T::tstPing);
            const bool fremd = CTCP_morvat_SendeVorgang::Direkt(*c, QStringLiteral("XYZ") + F2, T::tstOCDaten);
            ergebnis = poll && fremd ? 1 : 0;
        },
        nullptr, true, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return ergebnis.load() >= 0; }, 10000));
    EXPECT_EQ(ergebnis.load(), 1);
    EXPECT_EQ(nachrichtenAb(vorher), (QStringList{QStringLiteral("*") + F2 + "1" + F2, QStringLiteral("XYZ") + F2}));
    {
        std::lock_guard lk(m);
        ASSERT_EQ(demoLog.size(), 1);
        EXPECT_TRUE(demoLog[0].contains(QLatin1String("XYZ")));
    }

    // Logout: the session is released.
    u.beenden = true;
    c->Reset();
    ASSERT_TRUE(QVTest_WaitFor([&] { return demo->Nachrichten().contains(QStringLiteral("RELEASE")); }, 5000));
    EXPECT_EQ(demo->Nachrichten().last(), QStringLiteral("RELEASE"));
}

// The demo serves the next connection as it served the first, and goes when stopped.
TEST_F(DemoSitzung, EveryConnectionIsServedUntilStopped)
{
    for (int runde = 0; runde < 2; ++runde) {
        SCOPED_TRACE(runde);
        const qsizetype vorher = demo->Nachrichten().size();
        c->Start();
        ASSERT_TRUE(QVTest_WaitFor(
            [&] { return demo->Nachrichten().mid(vorher).contains(funkAntwort("FENSTER_ANZEIGEN", "OK")); }, 5000));
        u.beenden = true;
        c->Reset();
        ASSERT_TRUE(QVTest_WaitFor([&] { return demo->Nachrichten().last() == QStringLiteral("RELEASE"); }, 5000));
        u.beenden = false;
        form.oc->Reset();
    }
    const int port = demo->Port();
    demo->Stop();
    // Nothing listens on the port any more.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_NE(::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    ::close(s);
}
