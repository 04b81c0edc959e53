#include "QVMorvatTestUmgebung.h"

#include "UQV.Debug.h"
#include "UQV.Utils.FileSystem.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using T = CTCP_morvat_Send_Typ;

const QString kOC = QStringLiteral("OC") + QVTCP_Feld + QStringLiteral("x") + QVTCP_Feld;

QString feld(const QString &a)
{
    return a + QVTCP_Feld;
}

QString funk(const QString &name, const QStringList &params)
{
    QString p;
    for (const QString &x : params)
        p += x + QVTCP_SubFeld;
    return feld(QStringLiteral("FUNK")) + feld(name) + feld(p);
}

QString antwort(const QString &name, const QString &text)
{
    return feld(QStringLiteral("FUNK")) + feld(name) + feld(text);
}

// A stepping clock: every reading advances it, so block growth happens without waiting.
std::function<qint64()> schrittUhr(qint64 schritt)
{
    auto n = std::make_shared<std::atomic<qint64>>(0);
    return [n, schritt] { return n->fetch_add(schritt) + schritt; };
}

TEST(TcpFraming, ChunksOfTheWriterAndTheirGrowth)
{
    struct Fall {
        const char *name;
        int laenge;
        qint64 uhrSchritt;
        QList<int> stuecke;
    };
    const Fall faelle[] = {
        {"fits one block with its end", 1024, 1, {1025}},
        {"one over a block", 1025, 1, {1024, 2}},
        {"three blocks, no growth yet", 3000, 1, {1024, 1024, 953}},
        // Every progress interval of fast writes adds 10240 characters to the block.
        {"growth after the progress interval", 24626, 10, {1024, 1024, 11264, 11264, 51}},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVMorvatTestUmgebung u;
        u.konfig.zeiten.uhrMs = schrittUhr(f.uhrSchritt);
        u.konfig.zeiten.fortschrittMs = 25;
        u.konfig.zeiten.fortschrittFolgeMs = 25;
        u.konfig.zeiten.antwortTimeoutMs = 1000000;
        QString body;
        for (int i = 0; i < f.laenge; ++i)
            body += QChar('a' + i % 26);
        QVFakeServer srv;
        u.serverAnmelden(srv);
        srv.Expect(qvTest_Msg(body)).Send(qvTest_Msg(qvTest_Ack()));
        srv.Start();
        auto c = u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, body, T::tstOCDaten));
        ASSERT_TRUE(srv.WaitDone());
        QList<int> groessen;
        for (const QByteArray &s : srv.ReceivedPieces(0).mid(1))
            groessen << int(s.size());
        EXPECT_EQ(groessen, f.stuecke);
    }
}

TEST(TcpFraming, ReaderTable)
{
    struct Fall {
        const char *name;
        std::function<void(QVFakeServer &)> skript;
        int transaktionen;
        bool ok;
        QStringList verarbeitet;
        QString fehler; // the last communication error shown at the session end
    };
    const QString ack = qvTest_Ack();
    const QByteArray echoHi = qvTest_Msg(funk("ECHO", {"hi"}));
    const Fall faelle[] = {
        {"alive, then the acknowledgement",
         [&](QVFakeServer &s) { s.Ping().Silence(50).Send(qvTest_Msg(ack)); },
         1,
         true,
         {ack},
         {}},
        {"packet size, then the message",
         [&](QVFakeServer &s) {
             s.Send("TCP_PAKET\x02"
                    "14\x02\x01")
                 .Send(qvTest_Msg(ack + feld("abcdefghi")));
         },
         1,
         true,
         {ack + feld("abcdefghi")},
         {}},
        {"a lone end character is skipped",
         [&](QVFakeServer &s) { s.Send("\x01").Silence(100).Send(qvTest_Msg(ack)); },
         1,
         true,
         {ack},
         {}},
        {"two messages in one chunk serve two exchanges",
         [&](QVFakeServer &s) {
             s.Send(qvTest_Msg(ack + feld("1")) + qvTest_Msg(ack + feld("2"))).Expect(qvTest_Msg(kOC));
         },
         2,
         true,
         {ack + feld("1"), ack + feld("2")},
         {}},
        {"alive and a function call in one chunk",
         [&](QVFakeServer &s) {
             s.Send("*\x01" + echoHi).Expect(qvTest_Msg(antwort("ECHO", "hi"))).Send(qvTest_Msg(ack));
         },
         1,
         true,
         {funk("ECHO", {"hi"}), ack},
         {}},
        {"a message in single bytes",
         [&](QVFakeServer &s) {
             QList<int> schnitte;
             for (int i = 1; i < echoHi.size(); ++i)
                 schnitte << i;
             s.SendSplit(echoHi, schnitte, 3).Expect(qvTest_Msg(antwort("ECHO", "hi"))).Send(qvTest_Msg(ack));
         },
         1,
         true,
         {funk("ECHO", {"hi"}), ack},
         {}},
        {"silence for the answer time-out",
         [&](QVFakeServer &s) { s.Silence(1200); },
         1,
         false,
         {},
         QStringLiteral("Zeitüberschreitung beim Empfangen der Daten")},
        {"slow but steady, longer than the time-out in all",
         [&](QVFakeServer &s) {
             s.SendSplit(qvTest_Msg(ack + feld("0123456789abcdefghij")), {3, 6, 9, 12, 15, 18, 21, 24}, 130);
         },
         1,
         true,
         {ack + feld("0123456789abcdefghij")},
         {}},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVMorvatTestUmgebung u;
        QVFakeServer srv;
        u.serverAnmelden(srv);
        srv.Expect(qvTest_Msg(kOC));
        f.skript(srv);
        srv.Start();
        auto c = u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        bool ok = true;
        for (int i = 0; i < f.transaktionen; ++i)
            ok = CTCP_morvat_SendeVorgang::Direkt(*c, kOC, T::tstOCDaten) && ok;
        EXPECT_EQ(ok, f.ok);
        EXPECT_EQ(u.Verarbeitet(), f.verarbeitet);
        ASSERT_TRUE(srv.WaitDone());
        EXPECT_EQ(srv.Errors(), QStringList());
        if (f.ok) {
            EXPECT_TRUE(u.Enden().isEmpty());
        } else {
            const auto enden = u.Enden();
            ASSERT_FALSE(enden.isEmpty());
            EXPECT_EQ(enden.last().titel, QStringLiteral("Verbindung zum Server getrennt(OnSend)"));
            EXPECT_EQ(enden.last().text,
                      QStringLiteral("Aus Sicherheitsgründen wurde Ihre Sitzung automatisch beendet!") +
                          QVTCP_Zeilenumbruch + QStringLiteral("Letzter Kommunikationsfehler:") +
                          QVTCP_Zeilenumbruch + f.fehler);
        }
    }
}

TEST(TcpFraming, FunctionAnswersAndStatusReadsOnWithoutAnswer)
{
    QVMorvatTestUmgebung u;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(kOC))
        .Send(qvTest_Msg(funk("ECHO", {"a"})))
        .Expect(qvTest_Msg(antwort("ECHO", "a")))
        .Send(qvTest_Msg(funk("STATUS", {"Bitte warten"})))
        .Silence(50)
        .Send(qvTest_Msg(funk("UNBEKANNT", {})))
        .Expect(qvTest_Msg(antwort("UNBEKANNT", "!FEHLER_NO_RESULT!")))
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, kOC, T::tstOCDaten));
    ASSERT_TRUE(srv.WaitDone());
    EXPECT_EQ(srv.Errors(), QStringList());
    EXPECT_EQ(QVMain_GetStatus().text, QStringLiteral("Bitte warten"));
    EXPECT_EQ(u.Verarbeitet().size(), 4);
    EXPECT_FALSE(c->KommuniziertGerade());
}

TEST(TcpFraming, LogTextMasksIdentifiers)
{
    const QString set = feld("FUNK") + feld("SET_SETTINGS");
    const QString s = QVTCP_SubFeld;
    struct Fall {
        const char *name;
        QString msg;
        QString log;
    };
    const Fall faelle[] = {
        {"session identifier", set + feld("QV_SESSION_ID" + s + "geheim1" + s), set + "QV_SESSION_ID"},
        {"reconnect identifier", set + feld("TCP_RECONNECT" + s + "AKTIV" + s + "x" + s + "geheim2" + s),
         set + "TCP_RECONNECT"},
        {"compressed call", set + feld("*QVCOMP*eJzLSM3JyQcABiwCFQ=="), set + "*QVCOMP*"},
        {"other setting", set + feld("QV_SESSION_TIMEOUT" + s + "600" + s),
         set + feld("QV_SESSION_TIMEOUT" + s + "600" + s)},
        {"long message", QString(400, QLatin1Char('z')), QString(300, QLatin1Char('z')) + "..."},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(QVTCP_morvat_LogText(f.msg), f.log);
    }
}

QString logDatei(const QString &pfad)
{
    QFile file(pfad);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = file.readAll().mid(2);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
}

TEST(TcpFraming, IdentifiersNeverReachTheLog)
{
    QVMorvatTestUmgebung u;
    QDir(u.env.dir.path()).mkpath(QStringLiteral("Debug"));
    QVFile_SetDebugPfad(u.env.dir.path() + QStringLiteral("/Debug/"));
    auto logger = std::make_unique<CQVDebug>();
    QVDebug_SetInstance(logger.get());
    logger->Option_Set(QStringLiteral("TCP"), true);
    logger->Debug_Start(QStringLiteral("masking.qvlog"));

    const QString set = feld("FUNK") + feld("SET_SETTINGS");
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(kOC))
        .Send(qvTest_Msg(set +
                         feld("QV_SESSION_ID" + QString(QVTCP_SubFeld) + "GEHEIM_SITZUNG" + QVTCP_SubFeld)))
        .ExpectUntil("\x01")
        .Send(qvTest_Msg(set + feld("*QVCOMP*GEHEIM_KOMPRIMIERT")))
        .ExpectUntil("\x01")
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, kOC, T::tstOCDaten));
    ASSERT_TRUE(srv.WaitDone());
    const QString pfad = logger->Dbg_File();
    logger->Debug_Ende();
    QVDebug_SetInstance(nullptr);
    QVFile_SetDebugPfad(QString());

    const QString log = logDatei(pfad);
    EXPECT_TRUE(log.contains(QStringLiteral("QV_SESSION_ID")));
    EXPECT_TRUE(log.contains(QStringLiteral("*QVCOMP*")));
    EXPECT_FALSE(log.contains(QStringLiteral("GEHEIM")));
}

} // namespace
