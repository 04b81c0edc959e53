#include "UQV.Debug.JumpH.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>

// The QApplication lives on the main thread for the whole run, as in the program.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QVJumpH_Startup();
    QVTask_Startup();
    QU_Startup();
    // Tests expect the German texts, whatever the machine's language.
    QVSprache_Laden(QStringLiteral("de"));
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // As the program does: tasks that tests left behind end before static data goes.
    QVTask_Shutdown();
    QVJumpH_Shutdown();
    return rc;
}
