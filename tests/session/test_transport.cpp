/*
 * Checks a TCP client with TLS end to end against scripted servers on the local machine, along
 * with the byte conversion, name resolution and proxy helpers around it. The connection tests
 * share one pattern: build an environment, put a server's port into its table, script and start
 * the server, then create the client and connect. Table entry 3 is the first one dialled by
 * default, so that is where a test places its server, while the remaining entries serve to
 * exercise failure and ordering. On connecting, the client first sends a cluster request and reads
 * the answer; only then does the test's own traffic follow. Settings, pins and ports are put in
 * place before the client is created.
 */
#include "QVTcpTestUmgebung.h"

#include "UQV.OpenSSL.h"
#include "UQV.Tcp.DNSQuery.h"
#include "UQV.Tcp.Socket.h"

#include "QVTestArbeitsordner.h"
#include "QVTestWait.h"
#include "UQV.Utils.FileExt.Ini.h"
#include "UQV.Utils.Task.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// Builds the request expected as the first bytes of a connection: fields separated by 0x02, the
// whole closed by 0x01. The infos follow the 0x8a byte inside the last field, so an empty argument
// leaves that field ending in 0x8a.
QByteArray clusterAnfrage(int port, const QString &infos = {})
{
    // The literals are split after some escapes because a hex escape takes in every hex digit that
    // follows: "\x02127" in one piece would be read as a single oversized character.
    return ("CL_SEL\x02v1\x02"
            "127.0.0.1\x02" +
            QByteArray::number(port) +
            "\x02quelvix\x02"
            "1.6.1.18555\x02" +
            "testhost\x02tester\x02OSName=LINUX\x8a" + infos.toLatin1() + "\x02\x01");
}

TEST(TcpTransport, ConnectSendsTheClusterRequestAndExchangesExactBytes)
{
    QVTcpTestUmgebung env;
    // Plays the server side of the cluster exchange by itself, so the script below starts with the
    // first bytes after it. The timeout test writes the same exchange out by hand for its second
    // server.
    VerbundenerServer s(env);
    const QByteArray antwort = "ABCDEFGHIJ\x01\xff";
    // The explicit length 5 states the exact bytes expected, with 0x01 as the last. The answer
    // goes out in pieces, so the reads below cannot rely on one arrival matching one read.
    s.srv.Expect(QByteArray("a??x\x01", 5)).SendSplit(antwort, {1, 4, 9});
    s.srv.Start();

    auto c = env.client();
    c->ConnectClusterInfos = [] { return QStringLiteral("OS_Name=LINUX"); };
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c->ConnProt().toStdString();
    EXPECT_TRUE(c->Connected());
    // With no remembered server the order starts at table entry 3, so a first attempt that
    // succeeds leaves both indices at 3.
    EXPECT_EQ(c->ConnIndexCurrent(), 3);
    EXPECT_EQ(c->ConnCluster(), 3);
    EXPECT_FALSE(c->ConnClusterSelect());

    c->Write(QStringLiteral("a€") + QChar(0x100) + QStringLiteral("x") + QChar(1));
    EXPECT_EQ(c->Read(1.0f, 3), QStringLiteral("ABC"));
    // A count of 0 yields one character here, not an empty string. The three reads take 3 + 1 + 8
    // = 12 characters, the whole answer, including 0x01 and 0xFF as plain data.
    EXPECT_EQ(c->Read(1.0f, 0), QStringLiteral("D"));
    EXPECT_EQ(c->Read(1.0f, 8), QStringLiteral("EFGHIJ") + QChar(1) + QChar(0xFF));
    ASSERT_TRUE(s.srv.WaitDone());
    EXPECT_EQ(s.srv.Errors(), QStringList());
    // The recording of connection 0 holds the request and the payload back to back, which also
    // proves that the request went out first and that nothing else was sent.
    EXPECT_EQ(s.srv.Received(0),
              clusterAnfrage(s.srv.Port(), QStringLiteral("OS_Name=LINUX")) + QByteArray("a??x\x01", 5));
}

TEST(TcpTransport, ClusterRequestKeepsFramingCharactersOfTheSystemOutOfItsFields)
{
    QVTcpTestUmgebung env;
    // A 0x02 inside the host name would split it into two fields and shift all those behind it. It
    // is dropped, so "test\x02host" arrives as "testhost", the value the helper expects.
    env.konfig.dienste.nid = [] { return QStringLiteral("test\x02host"); };
    // Characters 0, 1 and 3 are dropped from the user name in the same way, leaving "tester". A
    // 0x01 left in place would end the request in the middle of this field.
    env.konfig.dienste.who = []() -> QString {
        return QString(QChar(0)) + QStringLiteral("test\x01"
                                                  "er\x03");
    };
    VerbundenerServer s(env);
    s.srv.Start();
    auto c = env.client();
    // The infos lose their 0x02 but keep character 4: "/opt/a", 0x02, "b/" becomes "/opt/ab/", and
    // the 4 still stands before "NID=x". A filter that removed all control characters would fail
    // here.
    c->ConnectClusterInfos = []() -> QString {
        return QStringLiteral("EXE_PFAD=/opt/a\x02"
                              "b/") +
               QChar(4) + QStringLiteral("NID=x");
    };
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c->ConnProt().toStdString();
    ASSERT_TRUE(s.srv.WaitDone());
    EXPECT_EQ(s.srv.Received(0), clusterAnfrage(s.srv.Port(), QStringLiteral("EXE_PFAD=/opt/ab/") + QChar(4) +
                                                                  QStringLiteral("NID=x")));
}

TEST(TcpTransport, ReadTimeOutCountsSilenceAndKeepsPartialBytes)
{
    QVTcpTestUmgebung env;
    VerbundenerServer s(env);
    // Pieces 150 ms apart: far more than the 400 ms limit in all, never 400 ms of silence.
    s.srv.Expect("?").SendSplit("0123456789", {1, 2, 3, 4, 5}, 150);
    s.srv.Start();
    auto c = env.client();
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK"));
    // The server holds its pieces back until it has seen this byte, so the clock of the read and
    // the pauses of the script start close together.
    c->Write(QStringLiteral("?"));
    EXPECT_EQ(c->Read(0.4f, 10), QStringLiteral("0123456789"));
    ASSERT_TRUE(s.srv.WaitDone());

    QVFakeServer s2;
    // Replaces the port of the first server in the entry dialled first, so the client created
    // below reaches s2. The first client keeps its own connection.
    env.ports[3] = s2.Port();
    // The pause of 600 ms is twice the limit of the first read below, so that read has "abc" in
    // hand and runs out of time before "de" is sent.
    s2.ExpectUntil("\x01").Send(qvTest_ClusterBleiben()).Expect("?").Send("abc").Silence(600).Send("de");
    s2.Start();
    auto c2 = env.client();
    ASSERT_EQ(c2->ClientVerbinden(false, 2.0f), QStringLiteral("OK"));
    c2->Write(QStringLiteral("?"));
    EXPECT_THROW(c2->Read(0.3f, 5), EQVTCP_Exception_ReadTimeout);
    // A timeout is not the end of the connection: the client stays connected and the three bytes
    // already taken in are kept, so the next read returns all five from the start.
    EXPECT_TRUE(c2->Connected());
    EXPECT_EQ(c2->Read(2.0f, 5), QStringLiteral("abcde"));
}

// Every UTF-16 unit goes on the wire as the byte of its code, or as "?" above 255 (each half
// of a surrogate pair too), and every byte comes back as the character of its code: at
// lengths and starting points around the pieces the conversions work in.
TEST(TcpTransport, TextAndWireBytesOneByteACharacter)
{
    // The 3 extra units leave room for the largest starting point: start 3 with the longest
    // length, 0x10000, ends exactly at the end of the text.
    QString alle(0x10000 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < alle.size(); ++i)
        alle[i] = QChar(char16_t((i * 257 + i / 3) & 0xFFFF));
    QByteArray erwartet(alle.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < alle.size(); ++i)
        erwartet[i] = alle[i].unicode() > 0xFF ? '?' : char(alle[i].unicode());
    // A factor of 7 is odd, so 256 steps in a row run through all 256 byte values; three rounds
    // and one more byte make 769.
    QByteArray bytes(256 * 3 + 1, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    // Lengths just below, at and just above 64 and 128 reach the places where a conversion in
    // blocks hands over to its remainder. 0 covers the empty slice.
    const qsizetype laengen[] = {0, 1, 63, 64, 65, 127, 128, 200, 1000, alle.size() - 3};
    for (qsizetype start : {0, 1, 3}) {
        for (qsizetype n : laengen) {
            SCOPED_TRACE(QStringLiteral("%1+%2").arg(start).arg(n).toStdString());
            // The buffer starts with content so that the comparison shows the conversion appending
            // to it, not replacing it.
            QByteArray draht("vorher");
            QVTCP_DrahtAnhaengen(draht, QStringView(alle).sliced(start, n));
            EXPECT_TRUE(draht == "vorher" + erwartet.sliced(start, n));
            // The byte array is far shorter than the text, so the length is capped at what is left
            // after the start: for start 3 and length 1000, 769 - 3 = 766.
            const qsizetype m = qMin(n, bytes.size() - start);
            const QString text = QVTCP_DrahtText(QByteArrayView(bytes).sliced(start, m));
            ASSERT_EQ(text.size(), m);
            // The cast to uchar matters where char is signed: byte 0xFF would otherwise compare as
            // -1 and not as 255.
            for (qsizetype i = 0; i < m; ++i)
                ASSERT_EQ(text[i].unicode(), uchar(bytes[start + i])) << i;
        }
    }
    // The emoji lies outside the 16-bit range and takes two UTF-16 units, so four units go in and
    // two question marks come out between "a" and "b".
    const QString paar = QStringLiteral("a\U0001F600b");
    QByteArray draht;
    QVTCP_DrahtAnhaengen(draht, paar);
    EXPECT_EQ(draht, QByteArray("a??b"));
}

TEST(TcpTransport, LargeReadsKeepEveryByteInOrder)
{
    // Reads over many TLS records, ending inside a record and across the
    // server's pieces; the bytes after each read stay for the next one.
    QByteArray daten(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    // 31 * i alone repeats every 256 bytes; the i / 1000 part shifts the pattern, so that a lost,
    // doubled or swapped block shows up in the comparison.
    for (qsizetype i = 0; i < daten.size(); ++i)
        daten[i] = char((i * 31 + i / 1000) & 0xFF);
    QVTcpTestUmgebung env;
    VerbundenerServer s(env);
    s.srv.Expect("?").SendSplit(daten, {5, 70000, 2000000});
    s.srv.Start();
    auto c = env.client();
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK"));
    c->Write(QStringLiteral("?"));
    // The lengths add up to the data exactly: 3 + 100000 + 2097152 + 948580 = 3145735 = 3 * 1024 *
    // 1024 + 7. Changing one of them needs a matching change in another, or the last read runs
    // into its timeout.
    const int laengen[] = {3, 100000, 2 * 1024 * 1024, 1024 * 1024 - 100000 + 4};
    QString gelesen;
    for (int n : laengen) {
        const QString teil = c->Read(2.0f, n);
        ASSERT_EQ(teil.size(), n);
        gelesen += teil;
    }
    EXPECT_TRUE(gelesen == QString::fromLatin1(daten));
}

TEST(TcpTransport, PeerCloseAndResetEndTheRead)
{
    // One way for the peer to go away: an orderly close, or a reset if the flag is set. The two
    // must reach the caller as different exceptions.
    struct Fall {
        const char *name;
        bool reset;
    };
    for (const Fall &f : {Fall{"close", false}, Fall{"reset", true}}) {
        SCOPED_TRACE(f.name);
        QVTcpTestUmgebung env;
        VerbundenerServer s(env);
        s.srv.Expect("?").Send("xy");
        // A reset can discard data still on its way, so the pause gives "xy" time to arrive first.
        // An orderly close delivers what was sent before it.
        if (f.reset)
            s.srv.Silence(100).Reset();
        else
            s.srv.Close();
        s.srv.Start();
        auto c = env.client();
        ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK"));
        c->Write(QStringLiteral("?"));
        // Waiting for the script before reading means the peer may already be gone when "xy" is
        // asked for. The bytes must still be handed out, and the end shows only at the next read.
        ASSERT_TRUE(s.srv.WaitDone());
        EXPECT_EQ(c->Read(1.0f, 2), QStringLiteral("xy"));
        if (f.reset) {
            EXPECT_THROW(c->Read(1.0f, 1), EQVTCP_Exception_Socket);
        } else {
            EXPECT_THROW(c->Read(1.0f, 1), EQVTCP_Exception_ConnClosedGracefully);
            // The socket is released before the error reaches the caller.
            EXPECT_FALSE(c->Connected());
            // The certificate details go with the socket, so the serial is empty once the closed
            // connection has been noticed.
            EXPECT_EQ(c->SSLInfo().x509_serial, QString());
        }
    }
}

TEST(TcpTransport, AdoptedSocketPairCarriesBytesBothWaysUntilThePeerCloses)
{
    QVTcpTestUmgebung env;
    int paar[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, paar), 0);
    auto c = env.client();
    // The client takes over paar[0], which is why the test closes just paar[1] itself. No
    // handshake or cluster request takes place: the three bytes written are the first and only
    // ones the other end reads.
    c->VerbindungUebernehmen(paar[0]);
    EXPECT_TRUE(c->Connected());
    c->Write(QStringLiteral("ab\x01"));
    char buf[8] = {};
    ASSERT_EQ(::read(paar[1], buf, sizeof(buf)), 3);
    EXPECT_EQ(QByteArray(buf, 3), QByteArray("ab\x01"));
    ASSERT_EQ(::write(paar[1], "x\x01y", 3), 3);
    ::close(paar[1]);
    QByteArray gelesen;
    // Reads up to and including the terminator, appends to the buffer and returns true. "y",
    // already sent behind it, is left for the next call.
    EXPECT_TRUE(c->ReadBisAnhaengen(1.0f, gelesen, '\x01', 100));
    EXPECT_EQ(gelesen, QByteArray("x\x01"));
    // The peer closed without another terminator, so false reports that the remaining "y" was
    // appended without one. With nothing left at all, the third call throws and the client lets go
    // of the connection.
    EXPECT_FALSE(c->ReadBisAnhaengen(1.0f, gelesen, '\x01', 100));
    EXPECT_EQ(gelesen, QByteArray("x\x01y"));
    EXPECT_THROW(c->ReadBisAnhaengen(1.0f, gelesen, '\x01', 100), EQVTCP_Exception_ConnClosedGracefully);
    EXPECT_FALSE(c->Connected());
}

TEST(TcpTransport, DisconnectFromAnotherThreadEndsABlockedRead)
{
    QVTcpTestUmgebung env;
    VerbundenerServer s(env);
    // The server stays silent long enough for the read to be still blocked when the other thread
    // disconnects.
    s.srv.Silence(3000);
    s.srv.Start();
    auto c = env.client();
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK"));
    // Records how the read ended: 1 for a normal return, 2 for the expected exception, 3 for a
    // different one. The catch-all is needed because an exception leaving a std::thread function
    // ends the whole program.
    std::atomic<int> ergebnis{0};
    std::thread leser([&] {
        try {
            c->Read(5.0f, 1);
            ergebnis = 1;
        } catch (const EQVTCP_Exception_NotConnected &) {
            ergebnis = 2;
        } catch (...) {
            ergebnis = 3;
        }
    });
    // Gives the reader time to enter its blocking read. The read's own limit is 5 seconds, so a
    // result after the disconnect cannot stem from its timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c->ClientTrennen();
    // The join comes before the result is checked and before the locals the thread refers to go
    // out of scope.
    leser.join();
    EXPECT_EQ(ergebnis.load(), 2);
    EXPECT_FALSE(c->Connected());
    EXPECT_THROW(c->Write(QStringLiteral("x")), EQVTCP_Exception_NotConnected);
}

TEST(TcpTransport, TlsInformationDescribesTheServerCertificate)
{
    QVTcpTestUmgebung env;
    VerbundenerServer s(env);
    s.srv.Start();
    auto c = env.client();
    ASSERT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK"));
    const CTCP_SSL_Info i = c->SSLInfo();
    const QVTestCert &cert = QVTestPKI::LocalhostCert();
    EXPECT_EQ(i.active, QStringLiteral("True"));
    EXPECT_TRUE(i.protocol.startsWith(QStringLiteral("TLSv1."))) << i.protocol.toStdString();
    EXPECT_FALSE(i.cipher.isEmpty());
    EXPECT_EQ(i.x509_serial, QStringLiteral("0a:1b:2c:3d:4e:5f:60:71"));
    EXPECT_EQ(i.x509_subject, QStringLiteral("/O=quelvix tests/CN=localhost"));
    EXPECT_EQ(i.x509_issuer, QStringLiteral("/O=quelvix tests/CN=quelvix Test CA"));
    EXPECT_EQ(i.x509_gueltig_ab, QStringLiteral("2024/01/02 03:04:05"));
    EXPECT_EQ(i.x509_gueltig_bis, QStringLiteral("2099/12/30 22:33:44"));
    EXPECT_EQ(i.x509_keytype, QStringLiteral("-"));
    EXPECT_EQ(i.x509_publickeyhash, QStringLiteral("-"));
    // The fingerprint is the MD5 of the certificate's DER bytes in hex, with a colon between the
    // pairs.
    const QByteArray md5 = QCryptographicHash::hash(cert.der, QCryptographicHash::Md5).toHex(':');
    EXPECT_EQ(i.x509_fingerprint, QString::fromLatin1(md5));
    // The text is compared as a whole, so order and punctuation count too: the protocol appears at
    // both ends, and fields without a value show "-".
    EXPECT_EQ(i.GetAllInfos(),
              "-Protocol(" + i.protocol + ")-Cipher(" + i.cipher + ")-SessionID(" + i.session_id +
                  ")-x509_serial(0a:1b:2c:3d:4e:5f:60:71)-x509_subject(/O=quelvix tests/CN=localhost)"
                  "-x509_issuer(/O=quelvix tests/CN=quelvix Test CA)-x509_gueltig_ab(2024/01/02 "
                  "03:04:05)-x509_gueltig_bis(2099/12/30 22:33:44)-x509_keytype(-)-x509_fingerprint(" +
                  QString::fromLatin1(md5) + ")-x509_publickeyhash(-)-Protocol(" + i.protocol + ")");
    // After disconnecting, the certificate fields are empty but active still reads "True", so that
    // field does not tell whether a connection exists.
    c->ClientTrennen();
    const CTCP_SSL_Info leer = c->SSLInfo();
    EXPECT_EQ(leer.active, QStringLiteral("True"));
    EXPECT_EQ(leer.x509_serial, QString());
}

TEST(TcpTransport, CertificatesThatDoNotProveTheServerAreRefused)
{
    QVTestPKI fremd(QStringLiteral("Fremde CA"));
    QVTestCertWunsch falscherName;
    falscherName.dnsNamen = {QStringLiteral("other.example")};
    falscherName.ipAdressen = {QStringLiteral("10.20.0.99")};
    const QVTestCert certFalscherName = QVTestPKI::Gemeinsam().Ausstellen(falscherName);
    const QVTestCert certFremd = fremd.Ausstellen();
    // A certificate, the pins to apply and the exception class the refusal must name. The
    // certificates are held by pointer and so have to outlive the loop.
    struct Fall {
        const char *name;
        const QVTestCert *cert;
        QStringList pinned;
        const char *klasse;
    };
    const Fall faelle[] = {
        {"wrong host", &certFalscherName, {}, "EQVTCP_Exception_TLS"},
        {"untrusted CA", &certFremd, {}, "EQVTCP_Exception_TLS"},
        {"not pinned",
         &QVTestPKI::LocalhostCert(),
         {QStringLiteral("0a1b2c3d4e5f6071/00")},
         "EQVTCP_Exception_CertPin"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        QVTcpTestUmgebung env;
        env.dep().pinned = f.pinned;
        QVFakeServer::Optionen opt;
        opt.cert = f.cert;
        // The client tries an entry three times before moving on, so the server has to accept more
        // than one connection.
        opt.jedeVerbindung = true;
        QVFakeServer srv(opt);
        srv.Start();
        env.ports[3] = srv.Port();
        auto c = env.client();
        const QString r = c->ClientVerbinden(false, 2.0f);
        // The client goes on to the remaining entries after the refusal, so its final result may
        // describe a later socket error. The log still holds the real reason; the line feed after
        // the class name keeps a longer name from matching.
        EXPECT_TRUE(r.startsWith(QString::fromLatin1(f.klasse) + kLF) ||
                    r.contains(QStringLiteral("Socket Error")))
            << r.toStdString();
        EXPECT_TRUE(c->ConnProt().contains(QString::fromLatin1(f.klasse) + kLF))
            << c->ConnProt().toStdString();
        EXPECT_FALSE(c->Connected());
        // The server is stopped before its records are read, so neither the bytes nor the count
        // can still change.
        srv.Stop();
        // No device data reached a server that is not proven.
        EXPECT_EQ(srv.Received(), QByteArray());
        EXPECT_EQ(srv.Connections(), 3);
    }
}

TEST(TcpTransport, MatchingPinnedCertificateIsAccepted)
{
    QVTcpTestUmgebung env;
    const QByteArray md5 =
        QCryptographicHash::hash(QVTestPKI::LocalhostCert().der, QCryptographicHash::Md5).toHex();
    // A pin is the serial without colons, a slash and the MD5 in plain hex. The first entry does
    // not fit, so this also shows that one match in the list is enough.
    env.dep().pinned = {QStringLiteral("1111/2222"),
                        QStringLiteral("0a1b2c3d4e5f6071/") + QString::fromLatin1(md5)};
    VerbundenerServer s(env);
    s.srv.Start();
    auto c = env.client();
    EXPECT_EQ(c->ClientVerbinden(false, 2.0f), QStringLiteral("OK"));
}

TEST(TcpTransport, ConnectOrderFollowsTheRememberedServer)
{
    // A remembered value and the order of table entries it must lead to. "5" moves entry 5 to the
    // front and leaves the rest in order, while "1" and ";5" change nothing.
    struct Fall {
        const char *lastCluster;
        QList<int> reihenfolge; // table indices
    };
    const Fall faelle[] = {
        {"", {3, 4, 5, 6, 0, 1, 2}},   {"1", {3, 4, 5, 6, 0, 1, 2}},        {"5", {5, 3, 4, 6, 0, 1, 2}},
        {";5", {3, 4, 5, 6, 0, 1, 2}}, {"EXTRA", {7, 3, 4, 5, 6, 0, 1, 2}},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.lastCluster);
        QVTcpTestUmgebung env;
        QList<int> ports = env.ports;
        const int extra = env.abweisenderPort();
        ports << extra;
        env.iniSchreiben("TCPClient", "morvat", "LastCluster",
                         QString::fromLatin1(f.lastCluster) == "EXTRA" ? "127.0.0.1;" + QString::number(extra)
                                                                       : QString::fromLatin1(f.lastCluster));
        auto c = env.client(false);
        const QString r = c->ClientVerbinden(false, 1.0f);
        EXPECT_TRUE(r.startsWith(QStringLiteral("EQVTCP_Exception_Socket") + kLF)) << r.toStdString();
        QList<int> erwartet;
        // Three attempts fall on each entry before the next one has its turn, so seven entries
        // give 21 ports and eight give 24.
        for (int idx : f.reihenfolge)
            erwartet << ports[idx] << ports[idx] << ports[idx];
        EXPECT_EQ(qvTest_VersuchsPorts(c->ConnProt()), erwartet);
        // The log begins with the latest attempt, so its first line counts the last entry: "7 /
        // 7", or "8 / 8" with the extra server.
        EXPECT_TRUE(c->ConnProt().startsWith(
            QStringLiteral("Verbindungsaufbau (%1 / %1 /Host:127.0.0.1").arg(f.reihenfolge.size())));
    }
}

TEST(TcpTransport, InternalNetworkDialsEachEntryOnTheDefaultPort)
{
    QVTcpTestUmgebung env;
    // The prefix matches the local address, which makes the client treat itself as being inside
    // the internal network. The entries then differ by host, and all are dialled on the port of
    // entry 0.
    env.dep().internalPrefix = QStringLiteral("127.");
    env.dep().primaer = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};
    env.dep().cluster = {QStringLiteral("127.0.0.4"), QStringLiteral("127.0.0.5"),
                         QStringLiteral("127.0.0.6"), QStringLiteral("127.0.0.7")};
    auto c = env.client(false);
    EXPECT_TRUE(c->ConnQVIntern());
    c->ClientVerbinden(false, 1.0f);
    QStringList hosts;
    static const QRegularExpression re(QStringLiteral("/Host:(\\S+) /Port:(\\d+)\\)"));
    auto it = re.globalMatch(c->ConnProt());
    while (it.hasNext()) {
        const auto m = it.next();
        EXPECT_EQ(m.captured(2).toInt(), env.ports[0]);
        // The log runs from newest to oldest, so prepending restores the order of the attempts.
        // The repeats per host are removed afterwards, which leaves the four cluster hosts, the
        // default host and the two primaries.
        hosts.prepend(m.captured(1));
    }
    hosts.removeDuplicates();
    EXPECT_EQ(hosts, (QStringList{"127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.1",
                                  "127.0.0.2", "127.0.0.3"}));
}

TEST(TcpTransport, AbortedTaskEndsTheConnectLoop)
{
    QVTcpTestUmgebung env;
    auto c = env.client(false);
    std::atomic<bool> fertig{false};
    QString ergebnis;
    IQVTaskPtr task = QVTask_NeuerTask(
        QStringLiteral("test"),
        [&] {
            // The end flag is set from within the task and before connecting, so the connect loop
            // finds it from the start and returns "!RELEASE!" in place of a connection error.
            TQVTask::CurrentTask()->SetEndFlag(true);
            ergebnis = c->ClientVerbinden(false, 1.0f);
            // Set after the result has been stored: the waiting thread reads the string only once
            // it has seen this flag.
            fertig = true;
        },
        nullptr, false, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }));
    EXPECT_EQ(ergebnis, QStringLiteral("!RELEASE!"));
}

TEST(TcpTransport, ServerTableAndIniSettingsAtCreation)
{
    QVTcpTestUmgebung env;
    // Three ports do not fill the seven-entry table, and the name in the next check has no
    // built-in list to fall back on. Both are refused in the constructor.
    EXPECT_THROW(CTCP_Client(QStringLiteral("morvat"), {1, 2, 3}, env.konfig), EQV_Exception);
    EXPECT_THROW(CTCP_Client(QStringLiteral("anders"), {}, env.konfig), EQV_Exception);
    CTCP_Client standard(QStringLiteral("qvtcp"), {}, env.konfig);
    EXPECT_EQ(standard.ConnPorts(), (QList<int>{20110, 20118, 20119, 20111, 20112, 20113, 20114}));

    env.iniSchreiben("morvat", "Verbindung", "DNS", "N");
    env.dep().defaultHost = QStringLiteral("server.invalid");
    env.dep().fixedAddress = QStringLiteral("127.0.0.9");
    env.dep().primaer = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")};
    auto c = env.client();
    EXPECT_TRUE(c->DontUseDNS());
    EXPECT_FALSE(c->UseIPv6());
    EXPECT_EQ(c->ConnIPs().mid(0, 3), (QStringList{QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.1"),
                                                   QStringLiteral("127.0.0.1")}));

    // An IPv6 failure of entry 0 switches IPv6 off for every entry.
    QVTcpTestUmgebung env6;
    env6.iniSchreiben("morvat", "Verbindung", "IPv6", "J");
    auto c6 = env6.client();
    EXPECT_FALSE(c6->UseIPv6());
    EXPECT_EQ(c6->ConnIPs()[3], QStringLiteral("127.0.0.1"));
    // The same failure on a later entry maps its dotted address into IPv6.
    env6.dep().defaultHost = QStringLiteral("::1");
    // The ini file still asks for IPv6, so the default host is the sole difference from the client
    // before: "::1" lets entry 0 succeed.
    auto c6b = env6.client();
    EXPECT_TRUE(c6b->UseIPv6());
    EXPECT_EQ(c6b->ConnIPs()[0], QStringLiteral("::1"));
    EXPECT_EQ(c6b->ConnIPs()[3], QStringLiteral("::ffff:127.0.0.1"));
}

// The deployment's port list takes the place of the built-in table, read from the
// working folder's ini file by the real reader; a list that is not seven ports is refused.
TEST(TcpTransport, DeploymentPortsReplaceTheBuiltInTable)
{
    QVTcpTestUmgebung env;
    VerbundenerServer s(env);
    s.srv.Start();
    // The settings live in the binary's shared working folder: they go again with the test.
    struct Aufraeumen {
        ~Aufraeumen() { QFile::remove(QVTest_Home() + QStringLiteral("morvat.ini")); }
    } aufraeumen;
    QVTest_Home();
    // Writes one key of the Deployment section. The calls below fill in hosts and CA file first,
    // so that later only the port list decides whether a client can be created.
    const auto schreibe = [](const QString &key, const QString &wert) {
        IniFileWrite(QStringLiteral("morvat"), QStringLiteral("Deployment"), key, wert,
                     TQVFile_Ini_Type::tqvf_ini_Auto);
    };
    for (const char *key : {"DefaultHost", "Primary1", "Primary2", "Cluster1", "Cluster2", "Cluster3", "Cluster4"})
        schreibe(QString::fromLatin1(key), QStringLiteral("127.0.0.1"));
    schreibe(QStringLiteral("CAFile"), QVTestPKI::Gemeinsam().CaDatei());
    IniFileWrite(QStringLiteral("morvat"), QStringLiteral("Verbindung"), QStringLiteral("IPv6"), QStringLiteral("N"),
                 TQVFile_Ini_Type::tqvf_ini_Auto);
    // Works on a copy with the standard services and no ready-made deployment, which forces the
    // client to load its deployment from the ini file.
    RQVTCP_Konfig k = env.konfig;
    k.dienste = QVTCP_StandardDienste();
    k.deployment.reset();

    QStringList liste;
    for (int p : env.ports)
        liste << QString::number(p);
    // The list is joined with a comma and a space, so the reader has to accept blanks around the
    // numbers.
    schreibe(QStringLiteral("Ports"), liste.join(QStringLiteral(", ")));
    EXPECT_EQ(QVTCP_DeploymentLaden(k.dienste).ports, env.ports);
    {
        CTCP_Client c(QStringLiteral("morvat"), {}, k);
        EXPECT_EQ(c.ConnPorts(), env.ports);
        // This client is built directly and not by the environment, so TLS has to be switched on
        // by hand before connecting.
        c.ConnectSSL = true;
        EXPECT_EQ(c.ClientVerbinden(false, 2.0f), QStringLiteral("OK")) << c.ConnProt().toStdString();
        EXPECT_EQ(c.AktuellerPort(), env.ports[3]);
    }
    // Ports the caller names still come first.
    const QList<int> eigene{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(CTCP_Client(QStringLiteral("morvat"), eigene, k).ConnPorts(), eigene);

    // Six ports, eight ports, a letter, a number above 65535 and a negative one: one bad entry
    // refuses the whole list, with no fallback to the built-in table.
    for (const char *falsch : {"1,2,3,4,5,6", "1,2,3,4,5,6,7,8", "1,2,3,x,5,6,7", "1,2,3,70000,5,6,7", "1,2,3,-4,5,6,7"}) {
        schreibe(QStringLiteral("Ports"), QString::fromLatin1(falsch));
        EXPECT_THROW(CTCP_Client(QStringLiteral("morvat"), {}, k), EQV_Exception) << falsch;
    }
    // An empty value counts as no list at all, unlike a malformed one, and the built-in table for
    // this name applies again.
    schreibe(QStringLiteral("Ports"), QString());
    EXPECT_TRUE(QVTCP_DeploymentLaden(k.dienste).ports.isEmpty());
    EXPECT_EQ(CTCP_Client(QStringLiteral("morvat"), {}, k).ConnPorts(),
              (QList<int>{20120, 20128, 20129, 20121, 20122, 20123, 20124}));
}

TEST(TcpTransport, ProxyInfoNameResolutionAndLibraryStart)
{
    CTCP_Proxy p;
    EXPECT_EQ(p.GetProxyInfo(), QStringLiteral("Protocol: ") + kLF + "Address: " + kLF + "Port:0" + kLF);
    // Without a configured proxy there is no control object, and the call must leave it null.
    // After Konfigurieren with a user name, the same call selects user and password.
    p.SwitchSocksAuthentication();
    EXPECT_EQ(p.ProxyCtrl, nullptr);
    p.Konfigurieren(CTCP_ProxyProtokoll::tpp_http, "127.0.0.1", 8080, "u", "geheim");
    p.SwitchSocksAuthentication();
    EXPECT_EQ(p.ProxyCtrl->Authentifizierung(), CTCP_SocksAuth::tsa_userpass);
    // The info text names protocol, address and port but neither the user nor the password.
    EXPECT_EQ(p.GetProxyInfo(),
              QStringLiteral("Protocol: HTTP") + kLF + "Address: 127.0.0.1" + kLF + "Port:8080" + kLF);

    EXPECT_EQ(QVDNS_HostToIPv4(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    // An address in dotted form comes back unchanged. An empty name and one that cannot be
    // resolved both give an empty string, not an exception.
    EXPECT_EQ(QVDNS_HostToIPv4(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(QVDNS_HostToIPv4(QString()), QString());
    EXPECT_EQ(QVDNS_HostToIPv4(QStringLiteral("server.invalid")), QString());

    // The second call shows that starting the library again is allowed and leaves it initialised.
    _QVOpenSSL_Init();
    _QVOpenSSL_Init();
    EXPECT_TRUE(QVOpenSSL_IstInitialisiert());
}

} // namespace
