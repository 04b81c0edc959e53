#pragma once

#include "QVShellTest.h"

#include "QVTestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

// The form with an empty window W; the elements are built into it, then it is shown.
struct QVElementFenster : ::testing::Test {
    QVShellForm f;
    QV_Fenster *w = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"W", "W", ""}), "OK");
        w = f.oc->Window(0);
    }
    void zeigen()
    {
        f.form->show();
        ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"W"}), "OK");
        w->QV_ResizeNow(false);
    }
};

// A change as the server reads it, and the server's plain acknowledgement of it.
inline QByteArray qvTest_OC(const QString &daten)
{
    return qvTest_Msg(qvTest_F(QStringLiteral("OC")) + daten + QVTCP_Feld);
}

inline QByteArray qvTest_OCAck()
{
    return qvTest_Msg(qvTest_Ack());
}

#include "QVTestArbeitsordner.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileSystem.h"

#include <QDir>

// Window W built and changed by the server's commands, with what the error
// handler shows (details on, as in a test environment), the status line and
// its repaints recorded, and the crash files in a folder of their own.
struct QVBefehlFenster : QVElementFenster {
    QStringList fehler;
    QStringList status;
    int refreshs = 0;
    // Runs after each report, as the main form's session end would.
    std::function<void()> nachFehler;
    QString errorDir;

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        hooks.StatusGUI = [this](const QString &t, const QString &) { status << t; };
        // The status repaints at once and runs no events.
        hooks.GUIRefresh = [this] {
            ++refreshs;
            f.form->repaint();
        };
        QVMain_SetHooks(hooks);
        QVMain_SetTestumgebung(QStringLiteral("TEST"));
        errorDir = QVTest_Home() + QStringLiteral("errorlog/");
        QDir(errorDir).removeRecursively();
        QDir().mkpath(errorDir);
        QVFile_SetErrorPfad(errorDir);
        QVDebug_SetFehlerToMain([this](const QString &, const QString &text, bool) {
            fehler << text;
            if (nachFehler)
                nachFehler();
        });
        QVElementFenster::SetUp();
        status.clear();
        refreshs = 0;
    }
    void TearDown() override
    {
        QVDebug_SetFehlerToMain(nullptr);
        QVMain_ClearHooks();
        QVMain_SetStatus(QStringLiteral("*"));
        QVMain_SetTestumgebung(QString());
    }
    QString befehl(const QString &name, const QStringList &p) { return f.befehl(name, p); }
    // Everything the crash files of this test hold.
    QString crashTexte() const
    {
        QString alles;
        for (const QString &n : QDir(errorDir).entryList(QDir::Files)) {
            QFile datei(errorDir + n);
            if (!datei.open(QIODevice::ReadOnly))
                continue;
            const QByteArray b = datei.readAll().mid(2);
            alles += QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
        }
        return alles;
    }
};

// A command from a worker thread, as the protocol task gives it; the main
// thread serves the hand-overs meanwhile.
inline QString qvTest_VomWorker(const std::function<QString()> &befehl)
{
    QString antwort;
    std::atomic<bool> fertig{false};
    std::thread t([&] {
        antwort = befehl();
        fertig = true;
    });
    const bool ok = QVTest_WaitFor([&] { return fertig.load(); }, 20000);
    t.join();
    EXPECT_TRUE(ok);
    return antwort;
}
