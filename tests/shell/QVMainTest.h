#pragma once

#include "QVBoxDriver.h"
#include "QVMainTestOptionen.h"
#include "QVShellTest.h"
#include "QVTestArbeitsordner.h"

#include "UQV.Main.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.FileSystem.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

inline QByteArray qvTest_Felder(std::initializer_list<QString> felder)
{
    QString t;
    for (const QString &f : felder)
        t += f + QVTCP_Feld;
    return qvTest_Msg(t);
}

// The program's main form in a temporary working folder, with the protocol
// client pointed at a fake server that keeps it after the cluster exchange and
// acknowledges INIT (for every connection), a poll timer that never polls, and
// the application's end counted instead of done.
struct QVMainUmgebung {
    QTemporaryDir tmp;
    QString home;
    QByteArray altesXdg = qgetenv("XDG_DATA_HOME");
    QVMorvatTestUmgebung u;
    std::unique_ptr<QVFakeServer> srv;
    std::unique_ptr<TMain> m;
    std::atomic<int> beendet{0};
    QStringList resets;
    // Changes the form's options before it is made (the real poll timer, for one).
    std::function<void(RQVMain_Optionen &)> anpassen;

    QVMainUmgebung()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
        home = QVTest_Home(tmp.path());
    }
    ~QVMainUmgebung()
    {
        m.reset();
        if (srv)
            srv->Stop();
        QVFunctions_Reset();
        QVFile_Shutdown();
        if (altesXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", altesXdg);
        QVTest_Home();
    }

    // The fake server: the cluster exchange and INIT, then whatever the test adds.
    QVFakeServer &server()
    {
        QVFakeServer::Optionen o;
        o.jedeVerbindung = true;
        o.laufLimitMs = 60000;
        srv = std::make_unique<QVFakeServer>(o);
        u.serverAnmelden(*srv);
        srv->Expect(qvTest_Felder({QStringLiteral("INIT"), QStringLiteral("quelvix")}))
            .Send(qvTest_Felder({QStringLiteral("Ign")}));
        return *srv;
    }

    RQVMain_Optionen optionen()
    {
        RQVMain_Optionen o = qvTest_MainOptionen(u, [this] { ++beendet; });
        if (anpassen)
            anpassen(o);
        return o;
    }

    // Creates the form; shown, the platform activates it, which starts it.
    TMain &form(bool zeigen = true)
    {
        m = std::make_unique<TMain>(optionen());
        m->beiReset = [this](const QString &t) { resets << t; };
        m->resize(1024, 768);
        if (zeigen)
            m->show();
        return *m;
    }

    // Creates the form, runs its start-up against the server and waits for the login.
    bool starten()
    {
        if (!srv)
            server();
        srv->Start();
        form();
        m->Main_Activate();
        return QVTest_WaitFor([&] { return !QVMain_StartLaeuft() && srv->Received().contains("INIT"); }, 8000) &&
               QVTest_WaitFor([&] { return verbunden(); }, 5000);
    }

    bool verbunden()
    {
        CTCP_morvat_Client *c = QVTCP_Ctrl();
        return c && c->GetTcpConnected(CTCP_morvat_Send_Typ::tstRelease) && !c->KommuniziertGerade();
    }
};
