/*
 * Tests how a client, once connected, asks which server of the cluster it should use, and what it
 * does with the answer: stay, move to another table entry, move to a server outside the table, or
 * give up. Scripted fake servers on local ports play the cluster, and the checks read the client's
 * state, its connection log and the remembered LastCluster value. In these tests the table has the
 * entries 0 to 6, a fresh client begins at entry 3, and an unknown server becomes the extra entry
 * 7. The scripts and ports must be in place before the client connects.
 */
#include "QVTcpTestUmgebung.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Cuts the result of the first cluster request out of the connection log: the text after the
// marker and its ">> ", up to the next line break. A log with " >> OK" after the marker gives
// "OK"; a log without the marker gives an empty string.
QString clusterAntwortImProtokoll(const QString &prot)
{
    const QString marke = QStringLiteral(" -- CLUSTER-ANFRAGE -- ") + kLF + QStringLiteral(" >> ");
    const int i = prot.indexOf(marke);
    if (i < 0)
        return {};
    const int von = i + marke.size();
    return prot.mid(von, prot.indexOf(kLF, von) - von);
}

TEST(TcpCluster, AnswersOfTheClusterSelection)
{
    struct Fall {
        const char *name;
        QByteArray antwort; // empty: the server closes without a reply
        QString ergebnis;
    };
    // The byte strings are split after \x02 because a digit 0 directly behind it would be read as
    // part of the hex escape. The rows "own address and port", "a reply that trickles..." and
    // "server resets" are picked by name in the loop, so a renamed row must be renamed there too.
    const Fall faelle[] = {
        {"stay", qvTest_ClusterBleiben(), "OK"},
        {"short reply",
         "CL_CONN\x02\x02"
         "0\x02",
         "Keine Antwort auf ClusterSelect-Anfrage erhalten!"},
        {"no field end after port",
         "CL_CONN\x02\x02"
         "0---------------",
         "Unerwartete Antwort auf ClusterSelect-Anfrage erhalten!"},
        {"wrong command",
         "CL_CONX\x02\x02"
         "0\x02--------",
         "Unerwartete Antwort auf ClusterSelect-Anfrage erhalten!"},
        {"own address and port", "", "OK"},
        {"no field end after address",
         "CL_CONN\x02"
         "127.0.0.1-----------",
         "Unerwartete Antwort auf ClusterSelect-Anfrage erhalten!"},
        {"server closes", QByteArray(), "Verbindung wurde serverseitig getrennt!"},
        {"a reply past the size cap", qvTest_ClusterBleiben() + QByteArray(5000, '-'),
         "Keine Antwort auf ClusterSelect-Anfrage erhalten!"},
        {"a reply that trickles past the give-up time", "",
         "Keine Antwort auf ClusterSelect-Anfrage erhalten!"},
        {"server resets", "",
         "Fehler beim Lesen der ClusterSelect-Antwort(EQVTCP_Exception_Socket): Socket Error # 104"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        // A fresh environment for each row, so that no remembered cluster or port carries over
        // from the row before.
        QVTcpTestUmgebung env;
        QVFakeServer::Optionen opt;
        opt.art = QVFakeServer::Art::Plain;
        QVFakeServer srv(opt);
        env.ports[3] = srv.Port();
        // The request ends with \x01; waiting for it keeps the server from answering before the
        // client has asked.
        srv.ExpectUntil("\x01");
        if (QByteArray(f.name) == "own address and port")
            srv.Send(qvTest_ClusterWechsel(QStringLiteral("127.0.0.1"), srv.Port()));
        else if (QByteArray(f.name) == "server resets")
            srv.Reset();
        else if (QByteArray(f.name).startsWith("a reply that trickles")) {
            // One byte each 100 ms, far inside the silence that ends a reply (raised here, so
            // that a loaded machine cannot stretch one gap into it): only the whole time bound
            // ends this reply.
            env.konfig.zeiten.clusterStilleMs = 1000;
            const QByteArray antwort = qvTest_ClusterBleiben() + QByteArray(20, '-');
            // The first 18 bytes go out in one piece, then each further byte alone. The 20 added
            // dashes make sure that the sending goes on for a while after the real reply.
            QList<int> schnitte;
            for (int i = 18; i < antwort.size(); ++i)
                schnitte << i;
            srv.SendSplit(antwort, schnitte, 100);
        }
        else if (f.antwort.isNull())
            srv.Close();
        else
            srv.Send(f.antwort);
        srv.Start();
        auto c = env.client(false);
        const QString r = c->ClientVerbinden(false, 1.0f);
        // The outcome is read from the log and not from r, because after a failed selection the
        // client goes on to other servers and r no longer tells why the selection failed.
        EXPECT_EQ(clusterAntwortImProtokoll(c->ConnProt()), f.ergebnis) << c->ConnProt().toStdString();
        if (f.ergebnis == QLatin1String("OK")) {
            EXPECT_EQ(r, QStringLiteral("OK"));
            EXPECT_EQ(c->ConnCluster(), 3);
            EXPECT_FALSE(c->ConnClusterSelect());
            EXPECT_TRUE(c->Connected());
        } else {
            // A failed selection drops the connection and tries the next servers.
            EXPECT_FALSE(c->Connected());
            EXPECT_TRUE(c->ConnClusterSelect());
            EXPECT_EQ(c->ConnCluster(), -1);
            // 19 attempts: one that reached the fake server, then three for each of the six other
            // table entries, where nothing listens.
            EXPECT_EQ(qvTest_VersuchsPorts(c->ConnProt()).size(), 1 + 6 * 3);
        }
    }
}

TEST(TcpCluster, ConnectLogOfAFirstConnectThatStays)
{
    QVTcpTestUmgebung env;
    VerbundenerServer s(env);
    s.srv.Start();
    auto c = env.client();
    // The status addition is global, so it is emptied before the connect and again on every way
    // out.
    QVMain_SetStatusZusatz(QString());
    const auto zurueck = qScopeGuard([] { QVMain_SetStatusZusatz(QString()); });
    ASSERT_EQ(c->ClientVerbinden(true, 1.0f), QStringLiteral("OK"));
    const QString versuch = QStringLiteral("Verbindungsaufbau (1 / 7 /Host:127.0.0.1 /Port:") +
                            QString::number(s.srv.Port()) + ")";
    EXPECT_EQ(QVMain_GetStatus().zusatz, versuch);
    // Compared as a whole, so the order counts as well: the cluster request stands ahead of the
    // connection attempt it was sent over. The empty IP and port 0 are what a reply of "stay"
    // leaves in the log.
    EXPECT_EQ(c->ConnProt(), QStringLiteral(" -- CLUSTER-ANFRAGE -- ") + kLF + " >> OK" + kLF + kLF +
                                 "** ClusterDaten erhalten (IP= Port=0)" + kLF + kLF + versuch + kLF +
                                 ">> Connect > no error" + kLF + kLF + "-- First-Connect (S-Idx:3) --");
}

TEST(TcpCluster, TerminationBeforeTheReplyEndsTheSelection)
{
    QVTcpTestUmgebung env;
    // Static, so that both lambdas can use it without a capture and may be called after the test
    // body has ended. It is set to false by hand because a static keeps its value when the test is
    // repeated.
    static std::atomic<bool> beenden{false};
    beenden = false;
    QVM_Hooks hooks;
    hooks.Beenden = [] { return beenden.load(); };
    QVMain_SetHooks(hooks);
    // Puts the flag back on every way out, so that the hook doesn't report the end of the program
    // to later code.
    const auto zurueck = qScopeGuard([] { beenden = false; });
    // The program starts to end while the request is being built.
    env.konfig.dienste.nid = [] {
        // Raised while the request is still being put together, so the client meets the end before
        // it has read any reply.
        beenden = true;
        return QStringLiteral("testhost");
    };
    VerbundenerServer s(env);
    s.srv.Start();
    auto c = env.client();
    EXPECT_EQ(c->ClientVerbinden(false, 1.0f), QStringLiteral("!RELEASE!"));
    EXPECT_EQ(clusterAntwortImProtokoll(c->ConnProt()), QStringLiteral("Session-Ende"));
    EXPECT_FALSE(c->Connected());
    // The selection counts as not done, so a later connect would ask again.
    EXPECT_TRUE(c->ConnClusterSelect());
}

TEST(TcpCluster, HandOverToAnAssignedTableEntry)
{
    QVTcpTestUmgebung env;
    QVFakeServer a, b;
    env.ports[3] = a.Port();
    env.ports[5] = b.Port();
    // ExpectClosed checks that the client lets go of the first server and doesn't keep two
    // connections.
    a.ExpectUntil("\x01").Send(qvTest_ClusterWechsel(QStringLiteral("127.0.0.1"), b.Port())).ExpectClosed();
    b.Expect("INIT").Send("ok");
    a.Start();
    b.Start();
    auto c = env.client();
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c->ConnProt().toStdString();
    // The exchange with b shows that the client's traffic really goes to the new server and that
    // not just its index has changed.
    c->Write(QStringLiteral("INIT"));
    EXPECT_EQ(c->Read(2.0f, 2), QStringLiteral("ok"));
    EXPECT_EQ(c->ConnCluster(), 5);
    EXPECT_EQ(c->ConnIndexInit(), 5);
    EXPECT_FALSE(c->ConnClusterSelect());
    EXPECT_EQ(c->ConnIPs().size(), 7);
    // The log starts anew with "1 / 1": the hand-over has a single target and doesn't walk through
    // the table as a first connect does with "1 / 7".
    EXPECT_TRUE(c->ConnProt().startsWith(QStringLiteral("Verbindungsaufbau (1 / 1 /Host:127.0.0.1 /Port:") +
                                         QString::number(b.Port())));
    EXPECT_TRUE(c->ConnProt().contains(QStringLiteral("-- Cluster-Direct-Connect: 5 -- ")));
    EXPECT_TRUE(a.WaitDone());
    EXPECT_TRUE(b.WaitDone());
    EXPECT_EQ(b.Errors(), QStringList());
    // A server from the table is remembered by its index alone; a new client reads the value and
    // starts there.
    EXPECT_EQ(env.iniLesen("TCPClient", "morvat", "LastCluster"), QStringLiteral("5"));
    EXPECT_EQ(env.client()->ConnIndexInit(), 5);
}

TEST(TcpCluster, UnknownServerBecomesTheExtraEntryAndIsRemembered)
{
    QVTcpTestUmgebung env;
    QVFakeServer a, x;
    env.ports[3] = a.Port();
    // The port of x is in no table entry, so the client can't map the assignment to an index.
    a.ExpectUntil("\x01").Send(qvTest_ClusterWechsel(QStringLiteral("127.0.0.1"), x.Port()));
    x.Expect("INIT");
    a.Start();
    x.Start();
    auto c = env.client();
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c->ConnProt().toStdString();
    c->Write(QStringLiteral("INIT"));
    EXPECT_TRUE(x.WaitDone());
    // The extra entry comes right behind the seven fixed ones, hence index 7.
    EXPECT_EQ(c->ConnCluster(), 7);
    EXPECT_EQ(c->AnzahlZusatz(), 1);
    EXPECT_EQ(c->ConnIPs().value(7), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c->ConnPorts().value(7), x.Port());
    // An extra entry has no index that the next run could know, so address and port are stored,
    // separated by a semicolon.
    const QString gemerkt = QStringLiteral("127.0.0.1;") + QString::number(x.Port());
    EXPECT_EQ(env.iniLesen("TCPClient", "morvat", "LastCluster"), gemerkt);

    // The next run starts at the remembered extra entry.
    auto c2 = env.client();
    EXPECT_EQ(c2->ConnIndexInit(), 7);
    EXPECT_EQ(c2->ConnPorts().value(7), x.Port());
}

TEST(TcpCluster, AssignmentReplacingTheExtraEntryMovesTheConnection)
{
    // The connection came through the remembered extra entry, and the server
    // assigns another server that is not in the table either.
    QVTcpTestUmgebung env;
    QVFakeServer a, x;
    env.iniSchreiben("TCPClient", "morvat", "LastCluster", "127.0.0.1;" + QString::number(a.Port()));
    a.ExpectUntil("\x01").Send(qvTest_ClusterWechsel(QStringLiteral("127.0.0.1"), x.Port())).ExpectClosed();
    x.Expect("INIT");
    a.Start();
    x.Start();
    auto c = env.client();
    // Makes sure that the connection starts through the extra entry; from a table entry the test
    // would repeat the one before it.
    ASSERT_EQ(c->ConnIndexInit(), 7);
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c->ConnProt().toStdString();
    EXPECT_EQ(clusterAntwortImProtokoll(c->ConnProt()), QStringLiteral("TRYCLUSTER"));
    // The index is 7 before and after the move, so only INIT arriving at x shows that the
    // connection was not left on a.
    c->Write(QStringLiteral("INIT"));
    EXPECT_TRUE(a.WaitDone());
    EXPECT_TRUE(x.WaitDone());
    EXPECT_EQ(c->ConnCluster(), 7);
    EXPECT_EQ(c->ConnPorts().value(7), x.Port());
    EXPECT_FALSE(c->ConnClusterSelect());
    // The next run starts at the server that took the entry's place.
    EXPECT_EQ(env.iniLesen("TCPClient", "morvat", "LastCluster"),
              QStringLiteral("127.0.0.1;") + QString::number(x.Port()));
}

TEST(TcpCluster, ExtraEntryNamedAsBeforeKeepsTheConnection)
{
    // Dialled IPv4-mapped, the server names itself by the entry's own address.
    QVTcpTestUmgebung env;
    env.iniSchreiben("morvat", "Verbindung", "IPv6", "J");
    env.dep().defaultHost = QStringLiteral("::1");
    QVFakeServer a;
    env.iniSchreiben("TCPClient", "morvat", "LastCluster", "127.0.0.1;" + QString::number(a.Port()));
    a.ExpectUntil("\x01").Send(qvTest_ClusterWechsel(QStringLiteral("127.0.0.1"), a.Port())).Expect("INIT");
    a.Start();
    auto c = env.client();
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c->ConnProt().toStdString();
    EXPECT_EQ(c->AktuellerHost(), QStringLiteral("::ffff:127.0.0.1"));
    EXPECT_EQ(clusterAntwortImProtokoll(c->ConnProt()), QStringLiteral("OK"));
    c->Write(QStringLiteral("INIT"));
    EXPECT_TRUE(a.WaitDone());
    EXPECT_EQ(a.Connections(), 1);
    EXPECT_EQ(c->ConnCluster(), 7);
}

TEST(TcpCluster, RememberedExtraEntryKeepsTheAddressTheServerNamed)
{
    // With IPv6 on, a dotted address without an IPv6 form is dialled IPv4-mapped.
    // The next run checks the certificate against the remembered entry, so it
    // must be the address the server named, not the mapped form.
    QVTcpTestUmgebung env;
    env.iniSchreiben("morvat", "Verbindung", "IPv6", "J");
    env.dep().defaultHost = QStringLiteral("::ffff:127.0.0.1");
    QVTestCertWunsch gemappt;
    // The certificate of a covers only the mapped form, which is the address the client dials for
    // the table entries here.
    gemappt.ipAdressen = {QStringLiteral("::ffff:127.0.0.1")};
    const QVTestCert certA = QVTestPKI::Gemeinsam().Ausstellen(gemappt);
    QVFakeServer::Optionen optA;
    optA.cert = &certA;
    QVFakeServer a(optA), x;
    env.ports[3] = a.Port();
    a.ExpectUntil("\x01").Send(qvTest_ClusterWechsel(QStringLiteral("127.0.0.1"), x.Port()));
    // Two connections in one script: INIT from the first client, then, after Accept(), the cluster
    // request of the second client, which is told to stay.
    x.Expect("INIT").Accept().ExpectUntil("\x01").Send(qvTest_ClusterBleiben());
    a.Start();
    x.Start();
    auto c = env.client();
    ASSERT_TRUE(c->UseIPv6());
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c->ConnProt().toStdString();
    EXPECT_EQ(c->AktuellerHost(), QStringLiteral("::ffff:127.0.0.1"));
    c->Write(QStringLiteral("INIT"));
    EXPECT_EQ(env.iniLesen("TCPClient", "morvat", "LastCluster"),
              QStringLiteral("127.0.0.1;") + QString::number(x.Port()));

    auto c2 = env.client();
    // Succeeds only if the remembered address fits the certificate of x, so the second run tests
    // what the first one stored.
    EXPECT_EQ(c2->ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c2->ConnProt().toStdString();
    EXPECT_EQ(c2->ConnIndexCurrent(), 7);
    EXPECT_TRUE(x.WaitDone());
    EXPECT_EQ(x.Errors(), QStringList());
}

TEST(TcpCluster, FailedHandOverAsksAgainNextTime)
{
    QVTcpTestUmgebung env;
    QVFakeServer a;
    env.ports[3] = a.Port();
    // No fake server is started for entry 4, so the assigned target can't be reached.
    a.ExpectUntil("\x01").Send(qvTest_ClusterWechsel(QStringLiteral("127.0.0.1"), env.ports[4]));
    a.Start();
    auto c = env.client();
    const QString r = c->ClientVerbinden(false, 1.0f);
    // The result starts with the name of the exception, followed by a line break and the details.
    EXPECT_TRUE(r.startsWith(QStringLiteral("EQVTCP_Exception_Socket") + kLF)) << r.toStdString();
    EXPECT_EQ(c->ConnCluster(), -1);
    EXPECT_TRUE(c->ConnClusterSelect());

    // A reset must not make the failed assignment count as done: there is still no cluster, and
    // the next connect asks again.
    c->ClientReset();
    EXPECT_EQ(c->ConnCluster(), -1);
    EXPECT_TRUE(c->ConnClusterSelect());
}

} // namespace
