#include "QVElfKopien.h"
#include "QVProzess.h"
#include "QVTestPrintTo.h"
#include "QVTestLog.h"
#include "QVTestWait.h"

#include "UQV.Bluetooth.h"
#include "UQV.Device.Location.h"
#include "UQV.Device.Modul.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString kAus = QStringLiteral("<BLUETOOTH_DEAKTIVIERT>Schalten sie Bluetooth in den Einstellungen an.");
const QString kKeinSensor = QStringLiteral("!*F*!NO_SENSOR");

struct Antworten {
    QString init, discover, ort;
};

// BT_INIT, BT_DISCOVER and a location request, from a worker as the program's
// dispatcher makes them, with the library from the folder set.
Antworten geraeteAntworten()
{
    CBT_Ctrl ctrl(QVBle_ModulBackend);
    Antworten a;
    std::atomic<bool> fertig{false};
    IQVTaskPtr t = QVTask_NeuerTask(
        QStringLiteral("test|GeraeteModul"),
        [&] {
            a.init = ctrl.TCPFunctions(QStringLiteral("BT_INIT"), {QString()});
            a.discover = ctrl.TCPFunctions(QStringLiteral("BT_DISCOVER"), {QString()});
            a.ort = QVLoc_GetCurrentLocation();
            fertig = true;
        },
        nullptr, false, 0);
    EXPECT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }, 20000));
    return a;
}

struct GeraeteModul : ::testing::Test {
    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        QVMain_SetHooks(hooks);
    }
    void TearDown() override
    {
        QVGeraete_ModulOrdner_Set({});
        QVGeraete_Anbinden();
        QVMain_ClearHooks();
    }
};

} // namespace

// The library beside the program answers with its offer, which names standard
// services and characteristics as the platform does; a folder without it says so.
TEST_F(GeraeteModul, LoadsTheLibraryFromItsFolderOnly)
{
    const RQVGeraeteModulLaden m = QVGeraete_ModulLaden(QStringLiteral(QV_GERAETE_ORDNER));
    ASSERT_NE(m.modul, nullptr) << m.fehler.toStdString();
    const QUuid batterie = QUuid::fromString(QStringLiteral("{0000180F-0000-1000-8000-00805F9B34FB}"));
    const QUuid stand = QUuid::fromString(QStringLiteral("{00002A19-0000-1000-8000-00805F9B34FB}"));
    EXPECT_EQ(m.modul->BleName(batterie, true), QStringLiteral("Battery Service"));
    EXPECT_EQ(m.modul->BleName(stand, false), QStringLiteral("Battery Level"));
    EXPECT_EQ(m.modul->BleName(QUuid::fromString(QVBle_OwnService), true), QString());

    QTemporaryDir leer;
    const RQVGeraeteModulLaden ohne = QVGeraete_ModulLaden(leer.path());
    EXPECT_EQ(ohne.modul, nullptr);
    EXPECT_EQ(ohne.fehler, QStringLiteral("Das Geräte-Modul fehlt: ") +
                               QDir(leer.path()).filePath(QString::fromLatin1(QV_GERAETE_MODUL_DATEI)));
}

// Without the library the program keeps running: Bluetooth answers as on a machine
// without an adapter, a location request as on one without a source, and the log
// says why each time.
TEST_F(GeraeteModul, WithoutTheLibraryBluetoothIsOffAndThereIsNoSourceAndTheLogSaysWhy)
{
    QTemporaryDir dir;
    QVTestLogMitschnitt log(dir.path(), QStringLiteral("EXCEPTION"));
    QTemporaryDir leer;
    QVGeraete_ModulSetzen(nullptr);
    QVGeraete_ModulOrdner_Set(leer.path());
    QVLoc_SetPlattform({});

    const Antworten a = geraeteAntworten();
    EXPECT_EQ(a.init, kAus);
    EXPECT_EQ(a.discover, kAus);
    EXPECT_EQ(a.ort, kKeinSensor);
    const QString grund = QStringLiteral("Das Geräte-Modul fehlt: ") +
                          QDir(leer.path()).filePath(QString::fromLatin1(QV_GERAETE_MODUL_DATEI));
    const QString text = log.Text();
    EXPECT_EQ(text.count(grund), 2) << text.toStdString();
}

// Runs only as the child of the test below, in a process of its own: the device
// functions of a program whose library is the one in QV_TEST_MODUL_ORDNER.
TEST_F(GeraeteModul, DISABLED_ImKindprozess)
{
    QTemporaryDir dir;
    QVTestLogMitschnitt log(dir.path(), QStringLiteral("EXCEPTION"));
    QVGeraete_ModulSetzen(nullptr);
    QVGeraete_ModulOrdner_Set(qEnvironmentVariable("QV_TEST_MODUL_ORDNER"));
    QVLoc_SetPlattform({});
    const RQVGeraeteModulLaden m = QVGeraete_Modul();
    QVProzess_KindWertSchreiben("GELADEN", m.modul ? QStringLiteral("ja") : QStringLiteral("nein"));
    if (!m.modul) {
        const Antworten a = geraeteAntworten();
        QVProzess_KindWertSchreiben("BT_INIT", a.init);
        QVProzess_KindWertSchreiben("BT_DISCOVER", a.discover);
        QVProzess_KindWertSchreiben("ORT", a.ort);
    }
    QVProzess_KindWertSchreiben("LOG", log.Text());
}

// A library cut short (an interrupted copy or update) or with a header for
// another machine is refused before it is loaded, with the reason in the log:
// the program lives on, Bluetooth answers as switched off and a location
// request as without a sensor. Each copy runs in a process of its own, as a
// library mapped past its end would kill the process that loads it.
TEST_F(GeraeteModul, ALibraryCutShortIsRefusedBeforeItIsLoaded)
{
    const QString datei = QString::fromLatin1(QV_GERAETE_MODUL_DATEI);
    QFile quelle(QDir(QStringLiteral(QV_GERAETE_ORDNER)).filePath(datei));
    ASSERT_TRUE(quelle.open(QIODevice::ReadOnly));
    const std::vector<QVElfKopie> kopien = QVElf_Kopien(quelle.readAll(), 8 * 1024);
    ASSERT_FALSE(kopien.empty()) << "the library's layout does not allow the cuts";
    for (const QVElfKopie &k : kopien) {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(datei);
        ASSERT_TRUE(QVElf_Schreiben(pfad, k.inhalt)) << k.name;
        const QVTestKind kind = QVProzess_TestKind(QFile::encodeName(QCoreApplication::applicationFilePath()),
                                                   "GeraeteModul.DISABLED_ImKindprozess",
                                                   {"QV_TEST_MODUL_ORDNER=" + QFile::encodeName(ordner.path())},
                                                   ordner.filePath(QStringLiteral("kind.err")), 120000);
        const QString log = QVElf_KindPruefen(k, kind, QStringLiteral("Geräte-Modul"));
        if (k.grund.isEmpty())
            continue;
        EXPECT_EQ(QVProzess_KindWert(kind.ausgabe, "BT_INIT"), kAus) << k.name;
        EXPECT_EQ(QVProzess_KindWert(kind.ausgabe, "BT_DISCOVER"), kAus) << k.name;
        EXPECT_EQ(QVProzess_KindWert(kind.ausgabe, "ORT"), kKeinSensor) << k.name;
        const QString grund = QStringLiteral("Das Geräte-Modul ") + k.grund + QStringLiteral(": ") + pfad;
        EXPECT_EQ(log.count(grund), 2) << k.name << ": " << log.toStdString();
    }
}
