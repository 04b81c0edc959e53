/*
 * Runs client exchanges against a scripted fake server and checks how messages are cut into blocks
 * and TLS records, reassembled, limited in size, timed out, answered and logged. Most tests follow
 * one order: set up the environment and its clock, register the server, queue its script with
 * Expect and Send, start it, connect, run Direkt, then wait for the script before reading results.
 * Artificial clocks replace waiting, so block growth and status texts depend on the number of
 * clock readings. The status line and its hooks are global state that the tests share with the
 * client. Small helpers build message bodies, capture logs and record status texts.
 */
#include "QVMorvatTestUmgebung.h"
#include "QVTestLog.h"
#include "QVZlibTest.h"

#include "UQV.Tcp.morvat.Recovery.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>

namespace {

using T = CTCP_morvat_Send_Typ;

// The request that most exchanges send: two fields, each closed by the field character. Scripts
// expect exactly these characters followed by the end character.
const QString kOC = QStringLiteral("OC") + QVTCP_Feld + QStringLiteral("x") + QVTCP_Feld;

// Fields are terminated, not separated: the character also follows the last one, so feld("a") +
// feld("b") is a complete list of two fields.
QString feld(const QString &a)
{
    return a + QVTCP_Feld;
}

// A stepping clock: every reading advances it, so block growth happens without waiting.
std::function<qint64()> schrittUhr(qint64 schritt)
{
    // The counter is shared because std::function may be copied; all copies then continue one
    // count. fetch_add returns the old value, so adding the step again yields the new one: with
    // step 10 the readings are 10, 20, 30, and with step 0 time stands still.
    auto n = std::make_shared<std::atomic<qint64>>(0);
    return [n, schritt] { return n->fetch_add(schritt) + schritt; };
}

// The writer's own block log shows the blocks; the server sees them gathered into
// records of up to 16 KB (the most a TLS record holds), not one record per block.
TEST(TcpFraming, ChunksOfTheWriterAndTheirGrowth)
{
    // Both lists count the end character, so each adds up to laenge + 1: 3000 characters give 1024
    // + 1024 + 953 = 3001.
    struct Fall {
        const char *name;
        int laenge;
        qint64 uhrSchritt;
        QList<int> stuecke;
        QList<int> saetze; // TLS records as the server reads them
    };
    // 39 blocks of 1024 are 39936 characters; the remaining 64 and the end character make the last
    // block of 65.
    QList<int> vierzig(39, 1024);
    vierzig << 65;
    // In the growth case the writer starts at clock 10 and its writes end at 30, 50, 70 and 90.
    // The 25 ms interval has passed at 50 and again at 90, so two blocks of 1024 are followed by
    // two of 1024 + 10240 = 11264. Those four make 24576 characters, read as 16384 + 8192, and the
    // last 51 arrive on their own.
    const Fall faelle[] = {
        {"fits one block with its end", 1024, 1, {1025}, {1025}},
        {"one over a block", 1025, 1, {1024, 2}, {1026}},
        {"three blocks, no growth yet", 3000, 1, {1024, 1024, 953}, {3001}},
        // Every progress interval of fast writes adds 10240 characters to the block.
        {"growth after the progress interval", 24626, 10, {1024, 1024, 11264, 11264, 51}, {16384, 8192, 51}},
        {"many small blocks", 40000, 0, vierzig, {16384, 16384, 7233}},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVMorvatTestUmgebung u;
        u.konfig.zeiten.uhrMs = schrittUhr(f.uhrSchritt);
        u.konfig.zeiten.fortschrittMs = 25;
        u.konfig.zeiten.fortschrittFolgeMs = 25;
        // Far beyond what the stepping clock reaches here, so that its jumps cannot be taken for a
        // silent server.
        u.konfig.zeiten.antwortTimeoutMs = 1000000;
        // Shared between the hook and the test, so the hook's copy of the pointer fills the list
        // that is compared below.
        auto bloecke = std::make_shared<QList<int>>();
        u.konfig.zeiten.blockProtokoll = [bloecke](qint64 n) { *bloecke << int(n); };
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
        EXPECT_EQ(*bloecke, f.stuecke);
        QList<int> saetze;
        // The expected sizes already cover the whole message, so the first piece received is not
        // part of it and is left out.
        for (const QByteArray &s : srv.ReceivedPieces(0).mid(1))
            saetze << int(s.size());
        EXPECT_EQ(saetze, f.saetze);
    }
}

TEST(TcpFraming, ReaderTable)
{
    // One row is a server script that runs after the first request has arrived. `transaktionen` is
    // how many times the client sends kOC, `ok` whether all of these succeed, and `verarbeitet`
    // the messages passed on for processing, in order. Alive signs, size announcements and lone
    // end characters do not appear there.
    struct Fall {
        const char *name;
        std::function<void(QVFakeServer &)> skript;
        int transaktionen;
        bool ok;
        QStringList verarbeitet;
        QString fehler; // the last communication error shown at the session end
    };
    const QString ack = qvTest_Ack();
    const QByteArray echoHi = qvTest_Msg(qvTest_Funk("ECHO", {"hi"}));
    // Together with the acknowledgement and the end character this makes 4 + 150001 + 1 = 150006
    // bytes, so it needs at least ten TLS records.
    QString lang;
    for (int i = 0; i < 150000; ++i)
        lang += QChar('a' + i % 26);
    lang = feld(lang);
    const Fall faelle[] = {
        {"alive, then the acknowledgement",
         [&](QVFakeServer &s) { s.Ping().Silence(50).Send(qvTest_Msg(ack)); },
         1,
         true,
         {ack},
         {}},
        {"packet size, then the message",
         [&](QVFakeServer &s) {
             // The announced size leaves out the end character: 4 characters of acknowledgement
             // and 10 of the field make 14. The literal is split because a hex escape takes in
             // every hex digit that follows, and "\x0214" would be a single escape.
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
             // Both answers arrive before the second request is sent. The first exchange has to
             // stop at the first end character and leave the rest buffered, where the second
             // exchange finds its answer.
             s.Send(qvTest_Msg(ack + feld("1")) + qvTest_Msg(ack + feld("2"))).Expect(qvTest_Msg(kOC));
         },
         2,
         true,
         {ack + feld("1"), ack + feld("2")},
         {}},
        {"alive and a function call in one chunk",
         [&](QVFakeServer &s) {
             // The alive sign and the call share a chunk, so the reader must go on with the
             // buffered bytes after skipping the sign. If it waited for new data it would stall,
             // since the server sends nothing more until it has the answer.
             s.Send("*\x01" + echoHi)
                 .Expect(qvTest_Msg(qvTest_FunkAntwort("ECHO", "hi")))
                 .Send(qvTest_Msg(ack));
         },
         1,
         true,
         {qvTest_Funk("ECHO", {"hi"}), ack},
         {}},
        {"a message in single bytes",
         [&](QVFakeServer &s) {
             // A cut after every byte but the last leaves pieces of one byte each, the end
             // character among them.
             QList<int> schnitte;
             for (int i = 1; i < echoHi.size(); ++i)
                 schnitte << i;
             s.SendSplit(echoHi, schnitte, 3)
                 .Expect(qvTest_Msg(qvTest_FunkAntwort("ECHO", "hi")))
                 .Send(qvTest_Msg(ack));
         },
         1,
         true,
         {qvTest_Funk("ECHO", {"hi"}), ack},
         {}},
        {"silence for the answer time-out",
         [&](QVFakeServer &s) { s.Silence(1200); },
         1,
         false,
         {},
         QStringLiteral("Zeitüberschreitung beim Empfangen der Daten")},
        {"the server closes in the middle of a message",
         [&](QVFakeServer &s) {
             // Split for the same reason as above: E and C are hex digits and would be drawn into
             // the escape.
             s.Send("FUNK\x02"
                    "EC")
                 .Close();
         },
         1,
         false,
         {},
         QStringLiteral("Unerwarteter Fehler beim Empfangen der Daten.") + QVTCP_Zeilenumbruch +
             QStringLiteral(
                 "Fehler: Connection Closed Gracefully.(C:EQVTCP_Exception_ConnClosedGracefully)")},
        {"a message past the size cap ends the connection instead of growing",
         [&](QVFakeServer &s) { s.Send(QByteArray(1024 * 1024 + 100, 'x')).ExpectClosed(); },
         1,
         false,
         {},
         QStringLiteral("Unerwarteter Fehler beim Empfangen der Daten.") + QVTCP_Zeilenumbruch +
             QStringLiteral("Fehler: Die Nachricht des Servers ist größer als 1 MB(C:EQVTCP_Exception)")},
        {"a message of exactly the cap is read",
         [&](QVFakeServer &s) { s.Send(qvTest_Msg(ack + QString(1024 * 1024 - 4, QLatin1Char('y')))); },
         1,
         true,
         {ack + QString(1024 * 1024 - 4, QLatin1Char('y'))},
         {}},
        {"a long message across many TLS records, cut inside records",
         [&](QVFakeServer &s) {
             // The cuts at 16383 and 16385 lie on either side of the 16384 record limit and leave
             // a piece of two bytes between them. The later pieces of 23615, 59000 and 51006 bytes
             // are each larger than a record.
             s.SendSplit(qvTest_Msg(ack + lang), {5, 16383, 16385, 40000, 99000}, 20);
         },
         1,
         true,
         {ack + lang},
         {}},
        {"a message that ends exactly where its record ends, the next in the next record",
         [&](QVFakeServer &s) {
             // One write of more than 16 KiB: the first record's last byte is the first message's end.
             s.Send(qvTest_Msg(ack + QString(16384 - 5, QLatin1Char('r'))) + qvTest_Msg(ack + feld("2")))
                 .Expect(qvTest_Msg(kOC));
         },
         2,
         true,
         {ack + QString(16384 - 5, QLatin1Char('r')), ack + feld("2")},
         {}},
        {"three messages in one record, the last one's end in a later record",
         [&](QVFakeServer &s) {
             // The first exchange takes one answer and leaves a complete message and the beginning
             // of a third in the buffer. The second is served from there without new data. The
             // third has to join the buffered beginning to the two bytes that come later, so a
             // partial message must survive the change from one exchange to the next.
             const QByteArray drei = "*\x01" + qvTest_Msg(ack + feld("1")) + qvTest_Msg(ack + feld("2"));
             s.Send(drei + "Ign\x02" + "3")
                 .Expect(qvTest_Msg(kOC))
                 .Silence(50)
                 .Send("\x02\x01")
                 .Expect(qvTest_Msg(kOC));
         },
         3,
         true,
         {ack + feld("1"), ack + feld("2"), ack + feld("3")},
         {}},
        {"bytes above 127 are the characters of the same code",
         [&](QVFakeServer &s) {
             // The acknowledgement is written out as bytes here. Byte 0x80 has to become U+0080,
             // as in Latin-1; decoding as UTF-8 or Windows-1252 would give something else.
             s.Send("Ign\x02\xE4\x80\xFF\x02\x01");
         },
         1,
         true,
         {ack + feld(QString::fromLatin1("\xE4\x80\xFF"))},
         {}},
        {"the cap is passed in the middle of a record that also holds the message's end",
         [&](QVFakeServer &s) {
             // 4 + 1048573 characters are 1048577, one above the cap; the case further up with 4 +
             // 1048572 is exactly at it. The end character does not count. 64 full records of
             // 16384 bytes hold just the cap, so the next one brings the excess character and then
             // the end. Finding the end must not spare the message the size check.
             s.Send(qvTest_Msg(ack + QString(1024 * 1024 - 3, QLatin1Char('y'))) + qvTest_Msg(ack))
                 .ExpectClosed();
         },
         1,
         false,
         {},
         QStringLiteral("Unerwarteter Fehler beim Empfangen der Daten.") + QVTCP_Zeilenumbruch +
             QStringLiteral("Fehler: Die Nachricht des Servers ist größer als 1 MB(C:EQVTCP_Exception)")},
        {"slow but steady, longer than the time-out in all",
         [&](QVFakeServer &s) {
             // Eight cuts give nine pieces with eight pauses of 130 between them, 1040 in all. The
             // time-out has to run from the last data received, not from the start of the message.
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
        // Lowers the cap to 1 MB so that the cases around it need to transfer little more than
        // that.
        u.env.dep().maxMessageMB = 1;
        QVFakeServer srv;
        u.serverAnmelden(srv);
        // The common start of all rows; the row's own script is queued behind it and must
        // therefore not expect the first request again.
        srv.Expect(qvTest_Msg(kOC));
        f.skript(srv);
        srv.Start();
        auto c = u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        bool ok = true;
        // Direkt stands left of && so that it still runs after an earlier exchange has failed. The
        // other way round, short-circuiting would skip the remaining exchanges.
        for (int i = 0; i < f.transaktionen; ++i)
            ok = CTCP_morvat_SendeVorgang::Direkt(*c, kOC, T::tstOCDaten) && ok;
        EXPECT_EQ(ok, f.ok);
        EXPECT_EQ(u.Verarbeitet(), f.verarbeitet);
        // The script must have finished before its errors are read, otherwise a step still to come
        // could fail unnoticed.
        ASSERT_TRUE(srv.WaitDone());
        EXPECT_EQ(srv.Errors(), QStringList());
        if (f.ok) {
            EXPECT_TRUE(u.Enden().isEmpty());
        } else {
            const auto enden = u.Enden();
            ASSERT_FALSE(enden.isEmpty());
            EXPECT_EQ(enden.last().titel, QStringLiteral("Verbindung zum Server getrennt(OnSend)"));
            // The disconnect's notice comes first and is the one the user sees: it names the error too.
            EXPECT_EQ(enden.first().titel, QStringLiteral("Verbindung zum Server getrennt (OnDisc)"));
            for (const QVSessionEnde &e : enden)
                EXPECT_EQ(e.text,
                          QStringLiteral("Aus Sicherheitsgründen wurde Ihre Sitzung automatisch beendet!") +
                              QVTCP_Zeilenumbruch + QStringLiteral("Letzter Kommunikationsfehler:") +
                              QVTCP_Zeilenumbruch + f.fehler);
        }
    }
}

// The wire carries one byte per character: a character above 255 goes out as "?",
// wherever it falls among the blocks and records of a long message.
TEST(TcpFraming, CharactersAboveLatin1GoOutAsQuestionMarks)
{
    QString body(40000, QLatin1Char('b'));
    QByteArray erwartet(40000, 'b');
    // The positions are the first and last character and both sides of a block edge (1023/1024)
    // and of a record edge (16383/16384), where a conversion done piece by piece could go wrong.
    for (const int i : {0, 1023, 1024, 16383, 16384, 39999}) {
        body[i] = QChar(0x20AC);
        erwartet[i] = '?';
    }
    // 0xE4 lies within Latin-1 and must go out unchanged as one byte, which shows that the
    // replacement starts above 255 and not above 127.
    body[500] = QChar(0xE4);
    erwartet[500] = '\xE4';
    // A character outside the basic plane is two UTF-16 units, and two characters on the wire.
    body.replace(2000, 2, QString::fromUtf8("\xF0\x9F\x98\x80"));
    // Two units replaced by two bytes keep both buffers at 40000, so all later positions still
    // correspond.
    erwartet.replace(2000, 2, "??");
    QVMorvatTestUmgebung u;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    // The expected bytes are already in wire form, so just the end character is added.
    srv.Expect(erwartet + '\x01').Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, body, T::tstOCDaten));
    ASSERT_TRUE(srv.WaitDone());
    EXPECT_EQ(srv.Errors(), QStringList());
}

TEST(TcpFraming, FunctionAnswersAndStatusReadsOnWithoutAnswer)
{
    QVMorvatTestUmgebung u;
    QVFakeServer srv;
    u.serverAnmelden(srv);
    // After STATUS the script goes straight on to the next call. Had the client answered STATUS,
    // that answer would arrive where the answer to UNBEKANNT is expected and the script would
    // report an error. A function the client does not know is still answered, with a fixed error
    // text, and the exchange continues.
    srv.Expect(qvTest_Msg(kOC))
        .Send(qvTest_Msg(qvTest_Funk("ECHO", {"a"})))
        .Expect(qvTest_Msg(qvTest_FunkAntwort("ECHO", "a")))
        .Send(qvTest_Msg(qvTest_Funk("STATUS", {"Bitte warten"})))
        .Silence(50)
        .Send(qvTest_Msg(qvTest_Funk("UNBEKANNT", {})))
        .Expect(qvTest_Msg(qvTest_FunkAntwort("UNBEKANNT", "!FEHLER_NO_RESULT!")))
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, kOC, T::tstOCDaten));
    ASSERT_TRUE(srv.WaitDone());
    EXPECT_EQ(srv.Errors(), QStringList());
    EXPECT_EQ(QVMain_GetStatus().text, QStringLiteral("Bitte warten"));
    // Three calls and the acknowledgement: STATUS and the unknown function count as processed too.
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
    // Masking cuts the text right behind the key, so neither the value nor the separators after it
    // remain. In the row with fields ended by "|", the message's last character is "|", which
    // makes the third field run up to the subfield character before it. That character in turn
    // splits the field, and its first part is the key QV_SESSION_ID. A search for the usual
    // separators alone would miss such a message. Text without an identifier is limited to 300
    // characters plus "...".
    const Fall faelle[] = {
        {"session identifier", set + feld("QV_SESSION_ID" + s + "geheim1" + s), set + "QV_SESSION_ID"},
        {"reconnect identifier", set + feld("TCP_RECONNECT" + s + "AKTIV" + s + "x" + s + "geheim2" + s),
         set + "TCP_RECONNECT"},
        {"compressed call", set + feld("*QVCOMP*eJzLSM3JyQcABiwCFQ=="), set + "*QVCOMP*"},
        {"other setting", set + feld("QV_SESSION_TIMEOUT" + s + "600" + s),
         set + feld("QV_SESSION_TIMEOUT" + s + "600" + s)},
        {"long message", QString(400, QLatin1Char('z')), QString(300, QLatin1Char('z')) + "..."},
        // Split as the dispatcher splits: each list by its own last character.
        {"parameters ended by another character", set + feld("QV_SESSION_ID|geheim3|"),
         set + "QV_SESSION_ID"},
        {"fields ended by another character",
         "FUNK|SET_SETTINGS|QV_SESSION_ID" + s + "geheim4" + QVTCP_Feld + s + "|",
         "FUNK|SET_SETTINGS|QV_SESSION_ID"},
        // Keys match exactly, as the settings functions match them.
        {"a key in other case is another setting", set + feld("qv_session_id" + s + "x" + s),
         set + feld("qv_session_id" + s + "x" + s)},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(QVTCP_morvat_LogText(f.msg), f.log);
    }
}

// The log of category "TCP".
struct LogMitschnitt : QVTestLogMitschnitt {
    // The environment is not used here, but as a parameter it must exist before the capture.
    // Declared after it, the capture is also destroyed first.
    explicit LogMitschnitt(QVMorvatTestUmgebung &) : QVTestLogMitschnitt(QStringLiteral("TCP")) {}
};

TEST(TcpFraming, IdentifiersNeverReachTheLog)
{
    QVMorvatTestUmgebung u;
    LogMitschnitt mitschnitt(u);

    const QString set = feld("FUNK") + feld("SET_SETTINGS");
    QVFakeServer srv;
    u.serverAnmelden(srv);
    // ExpectUntil reads each answer up to its end character without fixing its content, because
    // this test is about the log and not about the result of the settings.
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
    const QString log = mitschnitt.Text();
    // The key names must be there: without these two checks an empty log would pass the one below.
    EXPECT_TRUE(log.contains(QStringLiteral("QV_SESSION_ID")));
    EXPECT_TRUE(log.contains(QStringLiteral("*QVCOMP*")));
    EXPECT_FALSE(log.contains(QStringLiteral("GEHEIM")));
}

// A compressed SET_SETTINGS that fails in the dispatcher: its exception log keeps
// the payload out, which carries the identifier all the same.
TEST(TcpFraming, IdentifiersNeverReachTheExceptionLog)
{
    QVMorvatTestUmgebung u;
    // Installs the session functions in the configuration before the client is created, so that
    // SET_SETTINGS reaches real code and can fail there.
    QVTCP_morvat_SessionHooks(*u.konfig.hooks);
    LogMitschnitt mitschnitt(u);

    // The hex escape ends before the G, which is not a hex digit, so this literal needs no
    // splitting.
    const QByteArray z = qvTest_Zlib("QV_SESSION_ID\x03GEHEIM_SITZUNG\x03");
    const QString base64 =
        QString::fromLatin1(QByteArray(z + "Rest").toBase64()); // bytes after the stream: an error
    const QString set = feld("FUNK") + feld("SET_SETTINGS");
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(kOC))
        .Send(qvTest_Msg(set + feld("*QVCOMP*" + base64)))
        .Expect(qvTest_Msg(qvTest_FunkAntwort("SET_SETTINGS", "!FEHLER!")))
        .Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, kOC, T::tstOCDaten));
    ASSERT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString();
    const QString log = mitschnitt.Text();
    EXPECT_TRUE(log.contains(QStringLiteral("SET_SETTINGS")));
    // The identifier is compressed and would not show up in plain text, so the test looks for the
    // payload itself. Twelve base64 characters stand for its first nine bytes; a short beginning
    // is enough to find a payload that was logged but cut off.
    EXPECT_FALSE(log.contains(base64.left(12)));
}

// An answer to the reconnect request that is not one is logged without the identifiers it carries.
TEST(TcpFraming, IdentifiersOfAnUnexpectedReconnectAnswerNeverReachTheLog)
{
    QVMorvatTestUmgebung u;
    QVTCP_morvat_SessionHooks(*u.konfig.hooks);
    LogMitschnitt mitschnitt(u);
    const QString anfrage = QVTCP_morvat_ReconnectAnfrage(QStringLiteral("S-1"));
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(anfrage))
        .Send(qvTest_Msg(qvTest_Funk("SET_SETTINGS", {"TCP_RECONNECT", "AKTIV", "x", "GEHEIM_ID"})));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    // The server answers with a function call in place of a reconnect answer, so the exchange has
    // to fail. The log should still name the kind of message, as checked below, but not its last
    // parameter.
    EXPECT_FALSE(CTCP_morvat_SendeVorgang::Direkt(*c, anfrage, T::tstReconnect));
    ASSERT_TRUE(srv.WaitDone()) << srv.Errors().join(" ; ").toStdString();
    const QString log = mitschnitt.Text();
    EXPECT_TRUE(log.contains(QStringLiteral("<-S (REC) FUNK")));
    EXPECT_FALSE(log.contains(QStringLiteral("GEHEIM")));
}

// A clock for one transaction: the writer reads it once at its start and then before and after every
// write; `schritte` gives, per chunk, the time before the write and the time the write takes. Every
// other reading advances it by `standard`.
struct SkriptUhr {
    struct Schritt {
        qint64 vorher, dauer;
    };
    // One entry per chunk. If empty, every reading, the first included, advances the clock by
    // `standard`.
    QList<Schritt> schritte;
    qint64 standard = 1;
    // Guards `t` and `n`: the client reads the clock while a server step or a status hook may ask
    // for its value.
    std::mutex m;
    qint64 t = 0;
    int n = 0;

    // Reading 0 returns the start time unchanged if there is a script. After that, readings pair
    // up by k = (i - 1) / 2: readings 1 and 2 belong to chunk 0, 3 and 4 to chunk 1. The odd one
    // adds `vorher`, the even one `dauer`. An additional clock reading in the writer would shift
    // all later steps.
    qint64 lesen()
    {
        std::lock_guard lk(m);
        const int i = n++;
        if (!schritte.isEmpty() && i == 0)
            return t;
        const int k = (i - 1) / 2;
        if (!schritte.isEmpty() && k < schritte.size())
            t += (i - 1) % 2 ? schritte[k].dauer : schritte[k].vorher;
        else
            t += standard;
        return t;
    }
    // Looks at the time without advancing it or counting as a reading, so that observers do not
    // disturb the script.
    qint64 wert()
    {
        std::lock_guard lk(m);
        return t;
    }
    std::function<qint64()> fn()
    {
        // The function holds a plain pointer to this object, which must stay in place for as long
        // as a client can read the clock.
        return [this] { return lesen(); };
    }
};

// Every additional status text as it reaches the status line, with the clock at that moment.
struct ZusatzMitschrift {
    struct Eintrag {
        qint64 uhr;
        QString text;
    };
    std::mutex m;
    QList<Eintrag> eintraege;

    // Passes a complete new set of hooks, so the two that report to the environment are supplied
    // again along with the recording one. The lambdas refer to the recorder, the environment and
    // the clock, all of which must outlive any call.
    ZusatzMitschrift(QVMorvatTestUmgebung &u, SkriptUhr &uhr)
    {
        QVM_Hooks hooks;
        hooks.Beenden = [&u] { return u.beenden.load(); };
        hooks.SitzungBeenden = [&u](const QString &t, const QString &x, bool r) {
            std::lock_guard lk(u.m);
            u.enden << QVSessionEnde{t, x, r};
        };
        // Ignores its parameters and reads the additional text from the global status. The
        // recorder's lock is held while the clock's is taken; the clock never takes them in the
        // opposite order.
        hooks.StatusGUI = [this, &uhr](const QString &, const QString &) {
            std::lock_guard lk(m);
            eintraege << Eintrag{uhr.wert(), QVMain_GetStatus().zusatz};
        };
        QVMain_SetHooks(hooks);
    }
    // Forgets what the connect showed: from here on only the exchange counts.
    void neu()
    {
        // Set before locking: the change may call the hook on this same thread, and the hook locks
        // the same mutex, which is not recursive. The clearing afterwards removes an entry made
        // that way. The "*" also serves as a marker, which the tests expect to find again after
        // the exchange.
        QVMain_SetStatusZusatz(QStringLiteral("*"));
        std::lock_guard lk(m);
        eintraege.clear();
    }
    QStringList texte()
    {
        std::lock_guard lk(m);
        QStringList l;
        for (const Eintrag &e : eintraege)
            l << e.text;
        return l;
    }
};

// Expected texts use the client's size formatter, so they do not depend on how it writes numbers
// and units.
QString groesse(qint64 n)
{
    return QU_GroesseText(n, true);
}

// Cuts each log line down to the part from "Block-" on, which removes whatever precedes it, and
// keeps the order of the lines.
QStringList blockZeilen(const QString &log)
{
    QStringList l;
    for (const QString &zeile : log.split(QLatin1Char('\n'))) {
        const qsizetype i = zeile.indexOf(QStringLiteral("Block-"));
        if (i >= 0)
            l << zeile.mid(i).trimmed();
    }
    return l;
}

// Runs one exchange of the given kind and body whose answer is the acknowledgement.
void einAustausch(QVMorvatTestUmgebung &u, ZusatzMitschrift *zusatz, const QString &body, T art,
                  const std::function<void(QVFakeServer &)> &danach = {})
{
    // The function returns void because ASSERT_ macros require it. A failing one leaves this
    // helper only, and the caller carries on with its own checks.
    QVFakeServer srv;
    u.serverAnmelden(srv);
    srv.Expect(qvTest_Msg(body));
    // The extra steps go between the request and the acknowledgement, while the exchange is still
    // open. An empty function counts as false and adds none.
    if (danach)
        danach(srv);
    srv.Send(qvTest_Msg(qvTest_Ack()));
    srv.Start();
    auto c = u.client();
    ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
    if (zusatz)
        zusatz->neu();
    EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, body, art));
    ASSERT_TRUE(srv.WaitDone());
    EXPECT_EQ(srv.Errors(), QStringList());
}

QString koerper(int laenge)
{
    QString body;
    for (int i = 0; i < laenge; ++i)
        body += QChar('a' + i % 26);
    return body;
}

TEST(TcpFraming, WriterShrinksSlowBlocksAndShowsItsProgress)
{
    const QString lf = QVTCP_Zeilenumbruch;
    const QString total = groesse(3001);
    struct Fall {
        const char *name;
        T art;
        int laenge;
        QList<SkriptUhr::Schritt> schritte;
        QStringList bloecke;
        QStringList texte; // empty: not compared
    };
    // In the first case 1024 characters take 1 s, so the 1977 left of 3001 need 1.93 s, shown as
    // 02s; after 2048 the remaining 953 give 01s. In the second the log shows 1024 + 10240 =
    // 11264, then 21504, then back to 11264 and 1024. The maximum in a line is the one before that
    // step lowers it: the downgrade to 1024 still says 11264, and the upgrade after it stays at
    // 1024 because that is now the limit.
    const Fall faelle[] = {
        {"slow writes stay at the smallest block",
         T::tstOCDaten,
         3000,
         {{0, 1000}, {0, 1000}, {0, 1000}},
         {"Block-Downgrade: 1024 (max:204800)", "Block-Downgrade: 1024 (max:1024)",
          "Block-Downgrade: 1024 (max:1024)"},
         {"Sende Daten..." + lf + "Restzeit: 02s (@ " + groesse(1024) + "/s)" + lf + groesse(1024) + "/" +
              total,
          "Sende Daten..." + lf + "Restzeit: 01s (@ " + groesse(1024) + "/s)" + lf + groesse(2048) + "/" +
              total,
          "Sende Daten..." + lf + "Restzeit: 00s (@ " + groesse(1000) + "/s)" + lf + groesse(3000) + "/" +
              total}},
        // 99 ms still counts as fast, 100 ms as slow; a shrunk block also caps later growth.
        {"growth, then slow writes take 10240 off",
         T::tstOCDaten,
         47104,
         {{0, 10}, {990, 10}, {990, 99}, {901, 100}, {0, 500}},
         {"Block-Upgrade: 11264 (max:204800 - Try: 0)", "Block-Upgrade: 21504 (max:204800 - Try: 0)",
          "Block-Downgrade: 11264 (max:204800)", "Block-Downgrade: 1024 (max:11264)",
          "Block-Upgrade: 1024 (max:1024 - Try: 1)"},
         {}},
        {"a poll shows no progress and keeps its block",
         T::tstPing,
         3000,
         {{0, 1000}, {0, 1000}, {0, 1000}},
         {},
         {}},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVMorvatTestUmgebung u;
        SkriptUhr uhr;
        uhr.schritte = f.schritte;
        u.konfig.zeiten.uhrMs = uhr.fn();
        u.konfig.zeiten.fortschrittMs = 1000;
        u.konfig.zeiten.fortschrittFolgeMs = 1000;
        u.konfig.zeiten.antwortTimeoutMs = 1000000;
        ZusatzMitschrift zusatz(u, uhr);
        LogMitschnitt mitschnitt(u);
        einAustausch(u, &zusatz, koerper(f.laenge), f.art);
        EXPECT_EQ(blockZeilen(mitschnitt.Text()), f.bloecke);
        // A poll must not touch the status at all. Where a row gives no texts, only their number
        // is compared: one text per logged block change.
        if (f.art == T::tstPing)
            EXPECT_EQ(zusatz.texte(), QStringList());
        else if (!f.texte.isEmpty())
            EXPECT_EQ(zusatz.texte(), f.texte);
        else
            EXPECT_EQ(zusatz.texte().size(), f.bloecke.size());
        EXPECT_EQ(QVMain_GetStatus().zusatz, QStringLiteral("*"));
    }
}

// Waits in real time for the client's readings to move the clock. It gives up after 1000 rounds of
// 5 ms, so a stuck client makes the later checks fail but does not hang the test.
void warteAufUhr(SkriptUhr &uhr, qint64 bis)
{
    for (int i = 0; i < 1000 && uhr.wert() < bis; ++i)
        QThread::msleep(5);
}

TEST(TcpFraming, ReaderProgressWithAnnouncedSize)
{
    const QString lf = QVTCP_Zeilenumbruch;
    const QString wait = QVSprache_Text(QStringLiteral("WAIT_FOR_SERVER"));
    // 4 characters of acknowledgement, 2994 and the field character make 2999, and 3000 bytes with
    // the end character. The first piece of 1500 is thus half of them.
    const QString msg = qvTest_Ack() + feld(QString(2994, QLatin1Char('x')));
    const QByteArray bytes = qvTest_Msg(msg);
    struct Fall {
        const char *name;
        bool paket;
        qint64 zweitesStueckAb; // clock value after the reader took the first piece
        QStringList texte;
    };
    // The clock moves 1000 ms per reading; the writer reads it three times, the reader of the
    // packet size three times, then the reader of the message once at its start and once per round.
    const Fall faelle[] = {
        {"size announced: a text at once, then the rate",
         true,
         10000,
         {wait, "Empfange Daten @ " + groesse(750) + "/s" + lf + groesse(1500) + "/" + groesse(msg.size())}},
        {"no size: nothing before the progress interval", false, 7000, {}},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVMorvatTestUmgebung u;
        SkriptUhr uhr;
        uhr.standard = 1000;
        u.konfig.zeiten.uhrMs = uhr.fn();
        u.konfig.zeiten.fortschrittMs = 5000;
        u.konfig.zeiten.fortschrittFolgeMs = 1000;
        u.konfig.zeiten.antwortTimeoutMs = 1000000;
        ZusatzMitschrift zusatz(u, uhr);
        QVFakeServer srv;
        u.serverAnmelden(srv);
        srv.Expect(qvTest_Msg(kOC));
        if (f.paket)
            srv.Send("TCP_PAKET\x02" + QByteArray::number(msg.size()) + "\x02\x01");
        // The second half is held back until the clock has reached the row's value. Until then the
        // reader runs through rounds without data, and these are what move the clock.
        srv.Send(bytes.left(1500))
            .Do([&](QVFakeConn &) { warteAufUhr(uhr, f.zweitesStueckAb); })
            .Send(bytes.mid(1500));
        srv.Start();
        auto c = u.client();
        ASSERT_EQ(c->TCPClientConnect(), QStringLiteral("OK"));
        zusatz.neu();
        EXPECT_TRUE(CTCP_morvat_SendeVorgang::Direkt(*c, kOC, T::tstOCDaten));
        ASSERT_TRUE(srv.WaitDone());
        EXPECT_EQ(srv.Errors(), QStringList());
        EXPECT_EQ(u.Verarbeitet(), QStringList{msg});
        EXPECT_EQ(zusatz.texte(), f.texte);
        EXPECT_EQ(QVMain_GetStatus().zusatz, QStringLiteral("*"));
    }
}

TEST(TcpFraming, ReaderSaysItWaitsAndCountsDown)
{
    QVMorvatTestUmgebung u;
    SkriptUhr uhr;
    uhr.standard = 1000; // one reader round per second of the clock
    u.konfig.zeiten.uhrMs = uhr.fn();
    u.konfig.zeiten.fortschrittStatusMs = 20;
    u.konfig.zeiten.fortschrittFolgeMs = 20;
    u.konfig.zeiten.antwortTimeoutMs = 30000;
    ZusatzMitschrift zusatz(u, uhr);
    QVMain_SetStatus(QStringLiteral("Bitte warten"));
    const QString wait = QVSprache_Text(QStringLiteral("WAIT_FOR_SERVER"));
    const QString countdown = wait + QVTCP_Zeilenumbruch + QStringLiteral("Timeout in %1 Sekunden");
    // The server keeps silent until the countdown shows 17 seconds, which is 13 s of the 30 s
    // time-out, and then acknowledges. The exchange therefore ends normally and well before the
    // time-out.
    einAustausch(u, &zusatz, kOC, T::tstOCDaten, [&](QVFakeServer &s) {
        s.Do([&](QVFakeConn &) {
            for (int i = 0; i < 1000 && !QVMain_GetStatus().zusatz.endsWith(QStringLiteral("in 17 Sekunden"));
                 ++i)
                QThread::msleep(5);
        });
    });
    QList<ZusatzMitschrift::Eintrag> e;
    {
        // Copied under the lock, so that the search and the indexing below work on a list no hook
        // can change.
        std::lock_guard lk(zusatz.m);
        e = zusatz.eintraege;
    }
    const auto erster = std::find_if(e.begin(), e.end(), [&](const auto &x) { return x.text == wait; });
    // These checks protect the accesses to e[i - 1] and e[i + 3] below; as ASSERTs they end the
    // test before an index can leave the list.
    ASSERT_NE(erster, e.end());
    const qsizetype i = erster - e.begin();
    ASSERT_GE(i, 1);
    ASSERT_LT(i + 3, e.size());
    // The first round (1 s of silence) empties the text; 6 s bring the waiting text, 11 s the countdown.
    EXPECT_EQ(e[i - 1].text, QString());
    EXPECT_EQ(e[i].uhr - e[i - 1].uhr, 5000);
    // 30 s of time-out less 11 s of silence leave 19; from there each round of one second brings a
    // new text.
    EXPECT_EQ(e[i + 1].text, countdown.arg(19));
    EXPECT_EQ(e[i + 1].uhr - e[i].uhr, 5000);
    EXPECT_EQ(e[i + 2].text, countdown.arg(18));
    EXPECT_EQ(e[i + 3].text, countdown.arg(17));
    EXPECT_EQ(e.last().text, QStringLiteral("*"));
}

TEST(TcpFraming, CallInsideAPollIsAnsweredAsPollAnswer)
{
    struct Fall {
        const char *name;
        T art;
        QString body;
        QString antwortArt;
    };
    // Both rows get the same call from the server; just the kind of the surrounding exchange
    // differs, and with it the kind under which the answer is sent.
    const Fall faelle[] = {
        {"poll", T::tstPing, feld("*") + feld("0"), "tstPingAntwort"},
        {"element change", T::tstOCDaten, kOC, "tstFunkAntwort"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVMorvatTestUmgebung u;
        LogMitschnitt mitschnitt(u);
        einAustausch(u, nullptr, f.body, f.art, [&](QVFakeServer &s) {
            s.Send(qvTest_Msg(qvTest_Funk("ECHO", {"hi"})))
                .Expect(qvTest_Msg(qvTest_FunkAntwort("ECHO", "hi")));
        });
        const QString log = mitschnitt.Text();
        // The answer's kind appears only in the log, since the bytes expected by the script are
        // the same in both rows. The number after it may vary and is matched by any digits.
        EXPECT_TRUE(log.contains(
            QRegularExpression(f.antwortArt + "-\\d+F\\(ECHO\\):0/S:SendV_sendAntwort\\*\\*C-->S")));
    }
}

} // namespace
