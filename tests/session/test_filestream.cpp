/*
 * Runs file transfers end to end between the protocol client, with the real dispatcher and file
 * functions, and a scripted server. A test lays out its files in a StreamUmgebung, writes the
 * server's script and then calls aenderung, which starts the server, connects and sends one
 * element change; the server replies to that change with function calls and finally an
 * acknowledgement. Afterwards the test looks at the received bytes, the files on disk, the
 * recorded boxes and the session ends. Tests in which the connection drops put wiederherstellen
 * into the script, which plays the recovery before the resend.
 */
#include "QVBefehlTestOrdner.h"
#include "QVMorvatTestUmgebung.h"

#include "UQV.Tcp.morvat.Befehle.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.Task.h"

#include <QFileInfo>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

namespace {

using T = CTCP_morvat_Send_Typ;

const QString F2 = QString(QChar(2));
const QString F3 = QString(QChar(3));

QString f(const QString &t)
{
    return t + F2;
}
QByteArray msg(const QString &body)
{
    return qvTest_Msg(body);
}
QString oc()
{
    return f("OC") + f("Feld1");
}
// Each parameter is ended by F3 inside one field: FILE_UPLOAD with *Daten*up.bin gives FUNK F2
// FILE_UPLOAD F2 *Daten*up.bin F3 F2.
QString funk(const QString &name, const QStringList &params)
{
    QString feld;
    for (const QString &p : params)
        feld += p + F3;
    return f("FUNK") + f(name) + f(feld);
}
QString ack()
{
    return f("Ign");
}
// The end of an upload: the closing line of the stream, followed at once by the answer FILESTREAM
// to FILE_UPLOAD. After a reconnect the answer starts with the extra field REPEAT. The literals
// break before FILE_UPLOAD and FILESTREAM since F is a hex digit and would join \x02.
QByteArray endeZeile(bool repeat = false)
{
    return QByteArray("FILESEND_ENDE\x01") + (repeat ? "REPEAT\x02" : "") +
           "FUNK\x02"
           "FILE_UPLOAD\x02"
           "FILESTREAM\x02\x01";
}

// Every byte value, in an order that no block boundary repeats.
QByteArray inhalt(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    // i / 256 shifts each run of 256 bytes by one: index 0 gives 0, index 256 gives 1793 & 0xFF =
    // 1. A byte depends on its index alone, so inhalt(5000) is the beginning of inhalt(300 *
    // 1024), which the shrinking test needs.
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 256) & 0xFF);
    return b;
}

// The blocks of the last upload in what the server received, decoded.
QList<QByteArray> bloecke(const QByteArray &empfangen)
{
    const QByteArray start = "FILESEND_START\x01";
    // The last start counts, because after a reconnect the received bytes also hold the upload
    // that broke off.
    qsizetype pos = empfangen.lastIndexOf(start);
    // A missing start or end becomes a readable entry in the list, so the comparison with the
    // file's bytes fails and a partial stream cannot pass.
    if (pos < 0)
        return {QByteArray("<kein START>")};
    pos += start.size();
    QList<QByteArray> r;
    const QByteArray daten = "FILESEND_DATEN:";
    while (empfangen.mid(pos, daten.size()) == daten) {
        // A block runs to the next \x01, which Base64 text cannot contain.
        const qsizetype ende = empfangen.indexOf('\x01', pos);
        r << QByteArray::fromBase64(empfangen.mid(pos + daten.size(), ende - pos - daten.size()));
        pos = ende + 1;
    }
    if (empfangen.mid(pos, 14) != "FILESEND_ENDE\x01")
        r << QByteArray("<kein ENDE>");
    return r;
}

// Runs an element change on a task, as the change queue does.
struct Sender {
    // -1 means still running; the transaction's result, 0 or more, ends the wait in warten.
    std::atomic<int> ergebnis{-1};
    IQVTaskPtr task;
    explicit Sender(CTCP_morvat_Client &c)
    {
        CTCP_morvat_Client *client = &c;
        task = QVTask_NeuerTask(
            QStringLiteral("test|Sende"),
            [this, client] { ergebnis = CTCP_morvat_SendeVorgang::Direkt(*client, oc(), T::tstOCDaten); },
            nullptr, true, 0);
    }
    bool warten()
    {
        return QVTest_WaitFor([&] { return ergebnis.load() >= 0; }, 15000);
    }
};

// The protocol client with the real dispatcher, the file functions and recovery,
// in the test's working folder; boxes are recorded.
struct StreamUmgebung {
    QVBefehlTestOrdner ordner;
    QVMorvatTestUmgebung u;
    std::mutex m;
    QStringList boxen;

    StreamUmgebung()
    {
        // The environment's own ping timer is kept across QVTCP_morvat_SessionHooks, which works
        // on the same hooks.
        const auto ping = u.konfig.hooks->pingTimer;
        QVTCP_morvat_SessionHooks(*u.konfig.hooks);
        u.konfig.hooks->pingTimer = ping;
        QVFunctions_Reset();
        QVFunctions_RegisterFileSystem();
        QVTCP_morvat_BefehleRegistrieren();
        RQVFunc_Boxen b;
        b.Meldung = [this](const QString &titel, const QString &text, const QString &, int, const QString &) {
            // A box can be raised on a worker while the test thread reads the list through Boxen.
            std::lock_guard g(m);
            boxen << titel + '|' + text;
            return QStringLiteral("OK");
        };
        QVFunc_SetBoxen(b);
        RQVTCP_Befehl_Zeiten z;
        z.testReconnectMs = 20;
        QVTCP_Befehl_SetZeiten(z);
        // Must match the session that wiederherstellen expects in the reconnect request.
        QVMain_SetSessionID(QStringLiteral("S-1"));
    }
    ~StreamUmgebung()
    {
        QVFunctions_Reset();
        QVTCP_Befehl_SetZeiten({});
        QVMain_SetSessionID(QString());
    }
    // Declared last, so the client is destroyed first, while the box list, its lock, the
    // environment and the working folder still exist.
    std::unique_ptr<CTCP_morvat_Client> c;

    // Starts the server's script, connects and runs one element change; answers its
    // result once the script is done (-1: the change did not end, -2: no connection,
    // -3: the script did not end).
    int aenderung(QVFakeServer &srv, const QString &reconnectId = {})
    {
        srv.Start();
        c = u.client();
        if (c->TCPClientConnect() != QLatin1String("OK"))
            return -2;
        // Only tests with a recovery pass an identifier. It is set after the connect and must be
        // ALT-ID, the one the scripted server waits for.
        if (!reconnectId.isEmpty())
            c->SetReconnect(reconnectId);
        Sender s(*c);
        if (!s.warten())
            return -1;
        return srv.WaitDone() ? s.ergebnis.load() : -3;
    }
    QStringList Boxen()
    {
        std::lock_guard g(m);
        return boxen;
    }
};

// The next connection restores the session "S-1" with the reconnect identifier "ALT-ID".
QVFakeServer &wiederherstellen(QVFakeServer &srv)
{
    // The server asks for the identifier, expects ALT-ID and hands out NEU-ID. Returning srv lets
    // the caller go on with the chain: steps that are part of the argument are scripted before the
    // Accept, those behind the call follow the recovery.
    return srv.Accept()
        .Expect(msg(QVTCP_morvat_ReconnectAnfrage("S-1")))
        .Send(msg(f("RECONNECT") + f("GET_SECURE_ID")))
        .Expect(msg("ALT-ID"))
        .Send(msg(f("RECONNECT") + f("OK") + "NEU-ID"));
}

std::string bericht(QVFakeServer &srv)
{
    return srv.Errors().join(" ; ").toStdString();
}

} // namespace

TEST(FileStream, UploadSendsTheExactBytes)
{
    // 2 MB and a few bytes: several large writes of whole records, their rest carried over.
    for (const int n : {0, 1, 3000, 300 * 1024, 2 * 1024 * 1024 + 7}) {
        SCOPED_TRACE(n);
        StreamUmgebung e;
        const QByteArray datei = inhalt(n);
        QVBefehlTestOrdner::schreiben(e.ordner.daten("up.bin"), datei);
        QVFakeServer srv;
        e.u.serverAnmelden(srv);
        // ExpectUntil reads on to the end line, whatever the number of blocks; the blocks are
        // checked afterwards from the received bytes.
        srv.Expect(msg(oc()))
            .Send(msg(funk("FILE_UPLOAD", {"*Daten*up.bin"})))
            .ExpectUntil(endeZeile())
            .Send(msg(ack()));
        ASSERT_EQ(e.aenderung(srv), 1) << bericht(srv);
        const QByteArray empfangen = srv.Received();
        const QList<QByteArray> b = bloecke(empfangen);
        EXPECT_EQ(b.join(), datei);
        // An empty file sends no data block: the start line is followed directly by the end line.
        if (n == 0)
            EXPECT_TRUE(empfangen.endsWith(QByteArray(QByteArray("FILESEND_START\x01") + endeZeile())));
        if (n == 3000) {
            QList<int> groessen;
            for (const QByteArray &x : b)
                groessen << int(x.size());
            // 2 * 1024 + 952 = 3000: full blocks, then the rest.
            EXPECT_EQ(groessen, (QList<int>{1024, 1024, 952}));
        }
    }
}

// A file that shrinks while it goes out is not reported as sent: the connection goes
// down, and after the recovery the resend carries the whole file as it is now.
TEST(FileStream, ShrinkingUploadIsResentWholeAfterTheReconnect)
{
    StreamUmgebung e;
    const QString pfad = e.ordner.daten("up.bin");
    QVBefehlTestOrdner::schreiben(pfad, inhalt(300 * 1024));
    auto gekuerzt = std::make_shared<std::atomic<bool>>(false);
    e.u.konfig.zeiten.blockProtokoll = [pfad, gekuerzt](qint64) {
        // exchange lets only the first call shorten the file. The resend then finds 5000 bytes
        // from start to end and is left undisturbed.
        if (!gekuerzt->exchange(true))
            QFile::resize(pfad, 5000);
    };
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    wiederherstellen(srv.Expect(msg(oc())).Send(msg(funk("FILE_UPLOAD", {"*Daten*up.bin"}))).ExpectClosed())
        .ExpectUntil(endeZeile(true))
        .Send(msg(ack()));
    ASSERT_EQ(e.aenderung(srv, QStringLiteral("ALT-ID")), 1) << bericht(srv);
    EXPECT_EQ(bloecke(srv.Received()).join(), inhalt(5000));
    EXPECT_TRUE(e.u.Enden().isEmpty());
    // The change's result can be there before the recovery has finished, hence the wait.
    EXPECT_TRUE(QVTest_WaitFor([&] { return !e.c->GetIsReconnecting(); }));
}

// The connection drops while the blocks go out: after the recovery the resend
// carries the whole file again.
TEST(FileStream, UploadCutByTheServerIsResentWhole)
{
    StreamUmgebung e;
    const QByteArray datei = inhalt(300 * 1024);
    QVBefehlTestOrdner::schreiben(e.ordner.daten("up.bin"), datei);
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Expect(msg(oc()))
        .Send(msg(funk("FILE_UPLOAD", {"*Daten*up.bin"})))
        .ExpectUntil("FILESEND_START\x01")
        .Reset();
    wiederherstellen(srv).ExpectUntil(endeZeile(true)).Send(msg(ack()));
    ASSERT_EQ(e.aenderung(srv, QStringLiteral("ALT-ID")), 1) << bericht(srv);
    EXPECT_EQ(bloecke(srv.Received()).join(), datei);
    EXPECT_TRUE(e.u.Enden().isEmpty());
    EXPECT_TRUE(QVTest_WaitFor([&] { return !e.c->GetIsReconnecting(); }));
}

TEST(FileStream, DownloadSplitOrCoalescedReachesTheTarget)
{
    const QByteArray a = inhalt(5000), b = QByteArray("zweite Datei");
    QString zwei;
    for (const QByteArray &x : {a, b}) {
        zwei += f("FILESEND_START") + f(QString::number(x.size())) + f("1024") + QChar(1);
        for (qsizetype i = 0; i < x.size(); i += 1024)
            zwei += f("FILESEND_DATEN") + f(QString::fromLatin1(x.mid(i, 1024).toBase64())) + QChar(1);
        zwei += f("FILESEND_ENDE") + QChar(1);
    }
    const QByteArray strom = zwei.toLatin1() + msg(funk("FILE_DOWNLOAD", {"*Daten*ziel.bin", "FILESTREAM"}));
    // The search starts at 10 to pass over the first file's start line at 0 and finds the second
    // one; what lies before it is file a alone.
    const QByteArray nurA = strom.left(strom.indexOf("FILESEND_START", 10)) +
                            msg(funk("FILE_DOWNLOAD", {"*Daten*ziel.bin", "FILESTREAM"}));
    // The start line is 26 bytes long, so the cut at 7 falls inside the word FILESEND_START, those
    // at 30 and 31 inside the first FILESEND_DATEN, and 1500 inside the Base64 of the second
    // block. The last cut lies three bytes before the end of the function call.
    const struct {
        const char *was;
        QByteArray bytes;
        QList<int> schnitte; // empty: all in one piece
        QByteArray ziel;
    } faelle[] = {
        {"coalesced", nurA, {}, a},
        {"split inside fields and at the ends", nurA, {7, 30, 31, 1500, int(nurA.size()) - 3}, a},
        {"a second start replaces the first file", strom, {}, b},
    };
    for (const auto &fall : faelle) {
        SCOPED_TRACE(fall.was);
        StreamUmgebung e;
        // The target exists beforehand, so a success shows that its content is replaced.
        QVBefehlTestOrdner::schreiben(e.ordner.daten("ziel.bin"), "alt");
        QVFakeServer srv;
        e.u.serverAnmelden(srv);
        srv.Expect(msg(oc()));
        if (fall.schnitte.isEmpty())
            srv.Send(fall.bytes);
        else
            srv.SendSplit(fall.bytes, fall.schnitte, 20);
        srv.Expect(msg(f("FUNK") + f("FILE_DOWNLOAD") + f("OK"))).Send(msg(ack()));
        ASSERT_EQ(e.aenderung(srv), 1) << bericht(srv);
        EXPECT_EQ(QVBefehlTestOrdner::lesen(e.ordner.daten("ziel.bin")), fall.ziel);
        EXPECT_EQ(e.ordner.tempDateien(), QStringList());
        EXPECT_TRUE(e.Boxen().isEmpty());
    }
}

TEST(FileStream, DownloadWithoutStreamAnswersTheErrorWithOneBox)
{
    StreamUmgebung e;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    // The failed download does not end the exchange: a second one follows on the same connection
    // with its content inside the call. YYA= is Base64 for the bytes 61 80.
    srv.Expect(msg(oc()))
        .Send(msg(funk("FILE_DOWNLOAD", {"*Daten*ziel.bin", "FILESTREAM"})))
        .Expect(msg(f("FUNK") + f("FILE_DOWNLOAD") +
                    f(QStringLiteral("!FEHLER!") + F3 + "TCP-STREAM-FEHLER(1-NoFileDownload)")))
        .Send(msg(funk("FILE_DOWNLOAD", {"*Daten*inline.txt", "YYA="})))
        .Expect(msg(f("FUNK") + f("FILE_DOWNLOAD") + f("OK")))
        .Send(msg(ack()));
    ASSERT_EQ(e.aenderung(srv), 1) << bericht(srv);
    EXPECT_EQ(e.Boxen(), QStringList{"Download / Speicherung der Datei 'ziel.bin' fehlgeschlagen!|"
                                     "TCP-STREAM-FEHLER(1-NoFileDownload)"});
    EXPECT_EQ(QVBefehlTestOrdner::lesen(e.ordner.daten("inline.txt")), QByteArray("a\x80"));
    EXPECT_FALSE(QFileInfo::exists(e.ordner.daten("ziel.bin")));
}

// A damaged or oversized download fails its exchange: the temporary file goes, the
// target keeps its content.
TEST(FileStream, CorruptOrOversizedDownloadFailsAndKeepsTheTarget)
{
    const QString start1 = f("FILESEND_START") + f("4") + f("1024") + QChar(1);
    // Two of these make exactly the limit of 1 MB, and eA==, the single byte x, goes one over it.
    // That row announces x as its size, which is no number, so only counting the received data can
    // catch it.
    const QString halbMB =
        f("FILESEND_DATEN") + f(QString::fromLatin1(QByteArray(512 * 1024, 'x').toBase64())) + QChar(1);
    const struct {
        const char *was;
        QString strom;
    } faelle[] = {
        {"a character outside the alphabet", start1 + f("FILESEND_DATEN") + f("YW*j") + QChar(1)},
        {"a cut group", start1 + f("FILESEND_DATEN") + f("YWJ") + QChar(1)},
        {"another command inside the stream",
         start1 + funk("FILE_DOWNLOAD", {"*Daten*ziel.bin", "FILESTREAM"}) + QChar(1)},
        {"an announced size above the limit",
         f("FILESEND_START") + f(QString::number(2 * 1024 * 1024)) + f("1024") + QChar(1)},
        {"more data than the limit", f("FILESEND_START") + f("x") + f("1024") + QChar(1) + halbMB + halbMB +
                                         f("FILESEND_DATEN") + f("eA==") + QChar(1)},
    };
    for (const auto &fall : faelle) {
        SCOPED_TRACE(fall.was);
        StreamUmgebung e;
        e.u.env.konfig.deployment->maxDownloadMB = 1;
        QVBefehlTestOrdner::schreiben(e.ordner.daten("ziel.bin"), "alt");
        QVFakeServer srv;
        e.u.serverAnmelden(srv);
        // The client has to drop the connection itself; the change then ends with 0.
        srv.Expect(msg(oc())).Send(fall.strom.toLatin1()).ExpectClosed();
        ASSERT_EQ(e.aenderung(srv), 0) << bericht(srv);
        EXPECT_EQ(QVBefehlTestOrdner::lesen(e.ordner.daten("ziel.bin")), QByteArray("alt"));
        EXPECT_EQ(e.ordner.tempDateien(), QStringList());
        ASSERT_FALSE(e.u.Enden().isEmpty());
    }
}

// The file system refuses the download's bytes part way (a size limit stands in for a
// full disk): the exchange fails, though the blocks are written beside the reading.
TEST(FileStream, DownloadThatCannotBeWrittenFailsAndKeepsTheTarget)
{
    const QByteArray inhaltGross = inhalt(600 * 1024);
    // 49152 is a multiple of 3, so full blocks encode without padding; 600 KB make 12 full blocks
    // and a half one.
    QString strom = f("FILESEND_START") + f(QString::number(inhaltGross.size())) + f("49152") + QChar(1);
    for (qsizetype i = 0; i < inhaltGross.size(); i += 49152)
        strom += f("FILESEND_DATEN") + f(QString::fromLatin1(inhaltGross.mid(i, 49152).toBase64())) + QChar(1);
    strom += f("FILESEND_ENDE") + QChar(1);
    StreamUmgebung e;
    QVBefehlTestOrdner::schreiben(e.ordner.daten("ziel.bin"), "alt");
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    srv.Expect(msg(oc()))
        .Send(strom.toLatin1() + msg(funk("FILE_DOWNLOAD", {"*Daten*ziel.bin", "FILESTREAM"})))
        .ExpectClosed();
    rlimit vorher{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &vorher), 0);
    // A write beyond the limit raises SIGXFSZ, which by default ends the process; when it is
    // ignored, the write fails with an error instead.
    const auto signalVorher = std::signal(SIGXFSZ, SIG_IGN);
    rlimit grenze = vorher;
    // Only the soft limit is lowered, so the old value can be set again without privileges.
    grenze.rlim_cur = 200 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &grenze), 0);
    // The result is kept and asserted only after the limit and the signal are restored: a failing
    // ASSERT leaves the test at once, and the limit would stay in force for the whole process.
    const int ausgetauscht = e.aenderung(srv);
    ::setrlimit(RLIMIT_FSIZE, &vorher);
    std::signal(SIGXFSZ, signalVorher);
    ASSERT_EQ(ausgetauscht, 0) << bericht(srv);
    EXPECT_EQ(QVBefehlTestOrdner::lesen(e.ordner.daten("ziel.bin")), QByteArray("alt"));
    EXPECT_EQ(e.ordner.tempDateien(), QStringList());
    const auto enden = e.u.Enden();
    ASSERT_FALSE(enden.isEmpty());
    EXPECT_TRUE(enden.last().text.contains(QStringLiteral("Die Datei des Servers konnte nicht geschrieben werden: ")))
        << enden.last().text.toStdString();
}

// The test reconnect drops the connection inside the call; its answer goes out as the resend.
TEST(FileStream, TestReconnectAnswersWithTheResend)
{
    StreamUmgebung e;
    QVFakeServer srv;
    e.u.serverAnmelden(srv);
    wiederherstellen(srv.Expect(msg(oc())).Send(msg(funk("TESTFUNC", {"RECONNECT"}))).ExpectClosed())
        .Expect(msg(f("REPEAT") + f("FUNK") + f("TESTFUNC") + f("ERFOLG")))
        .Send(msg(ack()));
    ASSERT_EQ(e.aenderung(srv, QStringLiteral("ALT-ID")), 1) << bericht(srv);
    EXPECT_TRUE(e.u.Enden().isEmpty());
    EXPECT_TRUE(QVTest_WaitFor([&] { return !e.c->GetIsReconnecting(); }));
}

// A file that cannot be uploaded (a folder, a FIFO) is answered with the reason; the
// reason's umlaut reaches the server as one byte, like every character of the protocol.
TEST(FileStream, RefusedUploadNamesItsReasonOneBytePerCharacter)
{
    StreamUmgebung e;
    ASSERT_TRUE(QDir().mkpath(e.ordner.daten(QStringLiteral("ordner"))));
    // Opening a FIFO to read normally blocks until somebody writes, so a client that tried it
    // would run into the 15-second wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(e.ordner.daten(QStringLiteral("pipe"))).constData(), 0600), 0);
    for (const char *datei : {"ordner", "pipe"}) {
        SCOPED_TRACE(datei);
        QVFakeServer srv;
        e.u.serverAnmelden(srv);
        srv.Expect(msg(oc()))
            .Send(msg(funk("FILE_UPLOAD", {QStringLiteral("*Daten*") + QLatin1String(datei)})))
            .ExpectUntil(QByteArray("\x01"))
            .Send(msg(ack()));
        // The refusal is an answer like any other, so the change itself succeeds.
        ASSERT_EQ(e.aenderung(srv), 1) << bericht(srv);
        const QByteArray empfangen = srv.Received();
        // \xE4 is the umlaut in Latin-1; as UTF-8 it would arrive as the two bytes C3 A4. The path
        // behind it is compared in the file system's encoding.
        const QByteArray grund = QByteArray("FEHLER:Datei konnte nicht hochgeladen werden!\x8A"
                                            "Keine regul\xE4re Datei: ") +
                                 QFile::encodeName(e.ordner.daten(QLatin1String(datei)));
        EXPECT_TRUE(empfangen.contains(grund)) << empfangen.toHex(' ').constData();
    }
}
