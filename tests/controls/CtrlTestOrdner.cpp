/*
 * Derives the data, temp and resources folders from the test home, setting the data and temp paths
 * again whenever either function is called.
 */
#include "CtrlTestOrdner.h"

#include "QVTestArbeitsordner.h"

#include "UQV.Utils.FileSystem.h"


QString CtrlTest_Home()
{
    const QString h = QVTest_Home();
    QVFile_SetDatenPfad(h + QStringLiteral("Daten/"));
    QVFile_SetTempPfad(h + QStringLiteral("tmp/"));
    return h;
}

QString CtrlTest_Resources(bool set_as_resources_folder)
{
    // Turned off, this still returns the path but empties the resources setting.
    const QString r = CtrlTest_Home() + QStringLiteral("Resources/");
    QVFile_SetResourcesPfad(set_as_resources_folder ? r : QString());
    return r;
}
