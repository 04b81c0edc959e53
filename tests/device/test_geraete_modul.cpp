#include "QVTestPrintTo.h"
#include "QVTestLog.h"
#include "QVTestWait.h"

#include "UQV.Bluetooth.h"
#include "UQV.Device.Location.h"
#include "UQV.Device.Modul.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString kAus = QStringLiteral("<BLUETOOTH_DEAKTIVIERT>Schalten sie Bluetooth in den Einstellungen an.");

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

    CBT_Ctrl ctrl(QVBle_ModulBackend);
    QString init, discover, ort;
    std::atomic<bool> fertig{false};
    IQVTaskPtr t = QVTask_NeuerTask(
        QStringLiteral("test|GeraeteModul"),
        [&] {
            init = ctrl.TCPFunctions(QStringLiteral("BT_INIT"), {QString()});
            discover = ctrl.TCPFunctions(QStringLiteral("BT_DISCOVER"), {QString()});
            ort = QVLoc_GetCurrentLocation();
            fertig = true;
        },
        nullptr, false, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }, 20000));
    EXPECT_EQ(init, kAus);
    EXPECT_EQ(discover, kAus);
    EXPECT_EQ(ort, QStringLiteral("!*F*!NO_SENSOR"));
    const QString grund = QStringLiteral("Das Geräte-Modul fehlt: ") +
                          QDir(leer.path()).filePath(QString::fromLatin1(QV_GERAETE_MODUL_DATEI));
    const QString text = log.Text();
    EXPECT_EQ(text.count(grund), 2) << text.toStdString();
}
