#include "QVDemoServer.h"
#include "QVShellTest.h"
#include "QVTestArbeitsordner.h"

#include "UQV.Controls.Def.h"
#include "UQV.FileCtrl.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Befehle.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.FileExt.Ini.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using T = CTCP_morvat_Send_Typ;
const QChar F2(2);
const QChar F3(3);

// One server function call as the client's dispatcher received it.
struct Aufruf {
    QString name;
    QStringList params;
};

// The pictures the drawer's fixed entries name, below the resources folder.
const char *const kBilder[] = {"IMAGES/ICONS/IW_QV_BEENDEN_64.PNG", "IMAGES/ICONS/IP_32_HOUSE_GO.PNG",
                               "IMAGES/ICONS/IW_QV_EINSTELLUNGEN_64.PNG"};

// The demo server in a temporary home, and the project's session client on the real
// dispatcher, file controller and object manager that reads the home's deployment
// settings like the program does. Only the user at a message box is scripted: it
// presses "OK" (after whatever the test lets happen while the box is open).
struct DemoSitzung : ::testing::Test {
    QTemporaryDir home;
    QVShellForm form;
    QVMorvatTestUmgebung u;
    std::unique_ptr<CFileCtrl> dateien;
    std::unique_ptr<QVDemoServer> demo;
    std::unique_ptr<CTCP_morvat_Client> c;
    std::mutex m;
    QList<Aufruf> aufrufe;
    QStringList demoLog;
    std::function<void()> waehrendBox;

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
        // The controller finds the working folder as the program finds its own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(QFileInfo(home.path()).canonicalFilePath()));
        dateien = std::make_unique<CFileCtrl>();
        qunsetenv("XDG_DATA_HOME");
        ASSERT_EQ(QVFile_HomePfad(),
                  QFileInfo(home.path()).canonicalFilePath() + QStringLiteral("/quelvix/"));
        QVFileCtrl_SetInstance(dateien.get());
        QVDemoServer::Optionen opt;
        opt.log = [this](const QString &z) {
            std::lock_guard lk(m);
            demoLog << z;
        };
        opt.behalten = behalten;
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
            if (waehrendBox)
                waehrendBox();
            return QStringLiteral("OK");
        };
        QVFunc_SetBoxen(boxen);

        // The session modules as the program binds them: settings, files, device functions.
        QVTCP_morvat_SessionModuleAnbinden();
        QVFunctions_RegisterFileSystem();
        QVTCP_morvat_BefehleRegistrieren();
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
        QVFileCtrl_SetInstance(nullptr);
        dateien.reset();
        QVFunctions_Reset();
        QVMain_SetTestumgebung(QString());
    }

    // A change as an element sends it, in a send transaction of its own; true when the server acknowledged
    // it.
    bool aendern(const QString &daten)
    {
        std::atomic<int> ergebnis{-1};
        IQVTaskPtr t = QVTask_NeuerTask(
            QStringLiteral("test|Aenderung"),
            [&] {
                ergebnis = CTCP_morvat_SendeVorgang::Direkt(*c, QStringLiteral("OC") + F2 + daten + F2,
                                                            T::tstOCDaten);
            },
            nullptr, true, 0);
        return QVTest_WaitFor([&] { return ergebnis.load() >= 0; }, 10000) && ergebnis.load() == 1;
    }

    // A poll as the poll timer sends it, from a task of its own; true when acknowledged.
    bool poll(int sekunden)
    {
        std::atomic<int> ergebnis{-1};
        IQVTaskPtr t = QVTask_NeuerTask(
            QStringLiteral("test|Poll"),
            [&] {
                ergebnis = CTCP_morvat_SendeVorgang::Direkt(
                    *c, QStringLiteral("*") + F2 + QString::number(sekunden) + F2, T::tstPing);
            },
            nullptr, true, 0);
        const auto fertig = [&] { return ergebnis.load() >= 0; };
        if (QThread::currentThread() == qApp->thread())
            QVTest_WaitFor(fertig, 10000);
        else // a box's thread, while the main thread serves the hand-overs
            for (int i = 0; i < 1000 && !fertig(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ergebnis.load() == 1;
    }

    // The messages the demo received after the first n of its life.
    QStringList nachrichtenAb(qint64 n) { return demo->Nachrichten(n); }

    static QString bildPfad(const char *unterResources)
    {
        return QVFile_ResourcesPfad() + QLatin1String(unterResources);
    }

    int behalten = 200;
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
        << (u.Enden().isEmpty() ? std::string()
                                : QString(u.Enden()[0].titel + u.Enden()[0].text).toStdString());
    ASSERT_TRUE(QVTest_WaitFor([&] { return demo->AnzahlNachrichten() >= 14; }, 5000));
    EXPECT_TRUE(c->Transport().SSLInfo().x509_issuer.contains(QLatin1String("quelvix Demo CA")))
        << c->Transport().SSLInfo().x509_issuer.toStdString();

    const QStringList start = demo->Nachrichten();
    ASSERT_EQ(start.size(), 14);
    EXPECT_TRUE(start[0].startsWith(QStringLiteral("CL_SEL") + F2));
    EXPECT_EQ(start[1], QStringLiteral("INIT") + F2 + QStringLiteral("quelvix") + F2);
    // The resource check finds none of the pictures (no stamp, no size), and each is delivered.
    QString nichtDa;
    for (const char *b : kBilder)
        nichtDa += QStringLiteral("*Resources*") + QLatin1String(b) + QString(3, QChar(0x8A)) + F3;
    const QStringList erwartet{
        funkAntwort("SET_SETTINGS", "OK"),       funkAntwort("SET_SETTINGS", "OK"),
        funkAntwort("SET_SETTINGS", "OK"),       funkAntwort("SET_SETTINGS", "OK"),
        funkAntwort("PRUEF_RESOURCES", nichtDa), funkAntwort("FILE_DOWNLOAD", "OK"),
        funkAntwort("FILE_DOWNLOAD", "OK"),      funkAntwort("FILE_DOWNLOAD", "OK"),
        funkAntwort("HAUPTMENUE", "OK"),         funkAntwort("FENSTER_ERSTELLEN", "OK"),
    };
    EXPECT_EQ(start.mid(2, 10), erwartet);
    EXPECT_EQ(start[12], funkAntwort("FENSTER_OBJEKTE_ERSTELLEN", "OK"));
    EXPECT_EQ(start[13], funkAntwort("FENSTER_ANZEIGEN", "OK"));
    // The pictures lie in the resources folder, whole, before the window shows.
    const QList<QVDemo_Bild> bilder = QVDemo_Bilder();
    ASSERT_EQ(bilder.size(), std::size(kBilder));
    for (qsizetype i = 0; i < bilder.size(); ++i) {
        SCOPED_TRACE(kBilder[i]);
        EXPECT_EQ(bilder[i].ziel, QStringLiteral("*Resources*") + QLatin1String(kBilder[i]));
        QFile f(bildPfad(kBilder[i]));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray inhalt = f.readAll();
        EXPECT_EQ(inhalt, bilder[i].daten);
        const QImage bild = QImage::fromData(inhalt, "PNG");
        EXPECT_FALSE(bild.isNull());
        EXPECT_GE(bild.width(), 32);
        EXPECT_EQ(bild.width(), bild.height());
    }
    EXPECT_EQ(QDir(QVFile_TempPfad()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QVMain_Testumgebung(), QStringLiteral("Demo"));
    EXPECT_EQ(c->GetReconnectSecID(), QStringLiteral("DEMO-RECONNECT"));
    EXPECT_EQ(QVMainMenue_Settings().FavVertPkt, QStringLiteral("DEMO_INFO") + QChar(0x9C) +
                                                     QStringLiteral("{IP_32_INFORMATION}Über die Demo") +
                                                     QChar(0x9B));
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
        if (!d[1].endsWith(QLatin1String("_ENDE"))) {
            EXPECT_NE(w->findChild<QWidget *>(QStringLiteral("DEMO_") + d[2]), nullptr) << d[2].toStdString();
        }
    }
    EXPECT_EQ(arten.count(QStringLiteral("TEXT")), 14); // the HTML text, twelve cells, the echo
    for (const char *art : {"TITEL", "GRUPPEBOX", "EINGABE_PW", "EINGABE_FELD", "SWITCH", "GRUPPEBOX_ENDE",
                            "GRID", "GRID_ENDE", "BUTTON", "BILD"})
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
        {QStringLiteral("DEMO_Farbe") + F2 + QStringLiteral("GRUEN") + F2,
         QStringLiteral("DEMO_Farbe = GRUEN")},
        {QStringLiteral("DEMO_Hinweise") + F2 + QStringLiteral("1") + F2,
         QStringLiteral("DEMO_Hinweise = 1")},
        {QStringLiteral("DEMO_Name") + F2 + F2, QStringLiteral("DEMO_Name = ")},
        {QStringLiteral("**QUERY**") + F2 + QStringLiteral("DEMO_Name") + F3 + QStringLiteral("An") + F2,
         QStringLiteral("**QUERY** = DEMO_Name, An")},
        // what the echo's own list needs is taken out of the user's text
        {QStringLiteral("DEMO_Notiz") + F2 + QStringLiteral("a") + QChar(4) + QStringLiteral("b") + QChar(5) +
             F2,
         QStringLiteral("DEMO_Notiz = ab")},
    };
    for (const Fall &fall : faelle) {
        SCOPED_TRACE(fall.echo.toStdString());
        const qint64 vorher = demo->AnzahlNachrichten();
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
        EXPECT_EQ(QU_TextToList(a.last().params[2]),
                  QStringList{QStringLiteral("INHALT") + QChar(5) + fall.echo});
        EXPECT_EQ(neu[1], funkAntwort("OBJEKT_AENDERN", "OK"));
        EXPECT_EQ(echo->QV_Text_Get()->Text_Get(), fall.echo);
    }

    // The button: a message box, its answer echoed. While the box is open the client polls:
    // the poll is acknowledged and changes nothing; only the box's answer becomes the echo.
    qint64 vorher = demo->AnzahlNachrichten();
    const qsizetype echosVorher = Aufrufe(QStringLiteral("OBJEKT_AENDERN")).size();
    std::atomic<int> pollQuittiert{-1};
    std::atomic<qsizetype> echosWaehrendBox{-1};
    waehrendBox = [&] {
        pollQuittiert = poll(1) ? 1 : 0;
        echosWaehrendBox = Aufrufe(QStringLiteral("OBJEKT_AENDERN")).size();
    };
    ASSERT_TRUE(aendern(QStringLiteral("DEMO_Meldung") + F2));
    waehrendBox = nullptr;
    EXPECT_EQ(pollQuittiert.load(), 1);
    EXPECT_EQ(echosWaehrendBox.load(), echosVorher);
    QStringList neu = nachrichtenAb(vorher);
    ASSERT_EQ(neu.size(), 4);
    EXPECT_EQ(neu[0], QStringLiteral("OC") + F2 + QStringLiteral("DEMO_Meldung") + F2 + F2);
    EXPECT_EQ(neu[1], QStringLiteral("*") + F2 + "1" + F2);
    EXPECT_EQ(neu[2], funkAntwort("MELDUNG", "OK"));
    EXPECT_EQ(neu[3], funkAntwort("OBJEKT_AENDERN", "OK"));
    QList<Aufruf> boxen = Aufrufe(QStringLiteral("MELDUNG"));
    ASSERT_EQ(boxen.size(), 1);
    EXPECT_EQ(boxen[0].params,
              (QStringList{"quelvix-Demo", "Sie haben die Schaltfläche gedrückt.", "OK", "1", "I"}));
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
    vorher = demo->AnzahlNachrichten();
    std::atomic<int> ergebnis{-1};
    IQVTaskPtr t = QVTask_NeuerTask(
        QStringLiteral("test|Poll"),
        [&] {
            const bool poll =
                CTCP_morvat_SendeVorgang::Direkt(*c, QStringLiteral("*") + F2 + "1" + F2, T::tstPing);
            const bool fremd =
                CTCP_morvat_SendeVorgang::Direkt(*c, QStringLiteral("XYZ") + F2, T::tstOCDaten);
            ergebnis = poll && fremd ? 1 : 0;
        },
        nullptr, true, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return ergebnis.load() >= 0; }, 10000));
    EXPECT_EQ(ergebnis.load(), 1);
    EXPECT_EQ(nachrichtenAb(vorher),
              (QStringList{QStringLiteral("*") + F2 + "1" + F2, QStringLiteral("XYZ") + F2}));
    {
        std::lock_guard lk(m);
        ASSERT_EQ(demoLog.size(), 1);
        EXPECT_TRUE(demoLog[0].contains(QLatin1String("XYZ")));
    }

    // Logout: the session is released.
    u.beenden = true;
    c->Reset();
    ASSERT_TRUE(
        QVTest_WaitFor([&] { return demo->Nachrichten().contains(QStringLiteral("RELEASE")); }, 5000));
    EXPECT_EQ(demo->Nachrichten().last(), QStringLiteral("RELEASE"));
}

// The demo serves the next connection as it served the first, and goes when stopped. The
// pictures go only where the resource check finds them missing or of another size.
TEST_F(DemoSitzung, EveryConnectionIsServedUntilStopped)
{
    const QList<QVDemo_Bild> bilder = QVDemo_Bilder();
    ASSERT_EQ(bilder.size(), std::size(kBilder));
    const struct {
        const char *was;
        std::function<void()> vorher;
        qsizetype geliefert;
    } runden[] = {
        {"a fresh folder", [] {}, 3},
        {"all present", [] {}, 0},
        {"one of another size",
         [] {
             QFile f(bildPfad(kBilder[1]));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("alt");
         },
         1},
    };
    for (const auto &runde : runden) {
        SCOPED_TRACE(runde.was);
        runde.vorher();
        const qint64 vorher = demo->AnzahlNachrichten();
        c->Start();
        ASSERT_TRUE(QVTest_WaitFor(
            [&] { return nachrichtenAb(vorher).contains(funkAntwort("FENSTER_ANZEIGEN", "OK")); }, 5000));
        EXPECT_EQ(nachrichtenAb(vorher).count(funkAntwort("FILE_DOWNLOAD", "OK")), runde.geliefert);
        for (qsizetype i = 0; i < bilder.size(); ++i) {
            QFile f(bildPfad(kBilder[i]));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kBilder[i];
            EXPECT_EQ(f.readAll(), bilder[i].daten) << kBilder[i];
        }
        u.beenden = true;
        c->Reset();
        ASSERT_TRUE(
            QVTest_WaitFor([&] { return demo->Nachrichten().last() == QStringLiteral("RELEASE"); }, 5000));
        u.beenden = false;
        form.oc->Reset();
    }
    {
        std::lock_guard lk(m);
        EXPECT_EQ(demoLog, QStringList());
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

struct DemoSitzungKurz : DemoSitzung {
    DemoSitzungKurz() { behalten = 5; }
};

// The demo keeps only its last messages, however long it runs, and counts every one.
TEST_F(DemoSitzungKurz, KeepsABoundedRecordOfItsMessages)
{
    c->Start();
    ASSERT_TRUE(QVTest_WaitFor([&] { return demo->AnzahlNachrichten() >= 14; }, 5000));
    const qint64 vorher = demo->AnzahlNachrichten();
    for (int i = 1; i <= 7; ++i)
        ASSERT_TRUE(poll(i)) << i;
    EXPECT_EQ(demo->AnzahlNachrichten(), vorher + 7);
    QStringList erwartet;
    for (int i = 3; i <= 7; ++i)
        erwartet << QStringLiteral("*") + F2 + QString::number(i) + F2;
    EXPECT_EQ(demo->Nachrichten(), erwartet);
    EXPECT_EQ(demo->Nachrichten(vorher + 5), erwartet.mid(3));
    // Those no longer kept are left out; none after the last.
    EXPECT_EQ(demo->Nachrichten(vorher), erwartet);
    EXPECT_EQ(demo->Nachrichten(vorher + 7), QStringList());
}
