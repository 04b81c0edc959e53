/*
 * Drives the registered server functions through the real dispatcher and checks both the answer
 * text and the side effects on files, clipboard, debug log and session. Befehle sets up folders,
 * hooks and shortened waits, and its ruf() frames a call the way the server does. Boxes, dialogs
 * and queue resets don't reach a user but are logged in one list, so the tests can check their
 * order as well as their number. The hooks and registrations are global state, so each test builds
 * its own Befehle and the destructor takes the registrations back.
 */
#include "QVBefehlTestOrdner.h"
#include "QVFakeVorgang.h"
#include "QVTestPrintTo.h"

#include "UQV.Debug.h"
#include "UQV.FileCtrl.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Befehle.h"
#include "UQV.Utils.Clipboard.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// F2 closes each field of a call and F3 each parameter within the parameter field. LF is the line
// break used inside answer texts.
const QChar F2(2), F3(3);
const QString LF = QString(QChar(0x8A));

// The real dispatcher with the registered functions, recorded boxes and queue resets.
struct Befehle {
    // Declared first, so the folder paths are set before the constructor body registers anything
    // and are cleared only after the destructor body has run.
    QVBefehlTestOrdner ordner;
    QStringList ablauf; // queue resets, dialogs and boxes in the order they happened
    std::mutex m;
    QStringList sitzungsEnden;

    // The hooks capture this and write to ablauf, so the object must not be moved or copied while
    // they are installed. Every box is answered with "OK", which keeps a failing call from waiting
    // for a user.
    Befehle()
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        hooks.SitzungBeenden = [this](const QString &t, const QString &, bool) { merke("ende:" + t); };
        QVMain_SetHooks(hooks);
        QVFunctions_Reset();
        QVFunctions_RegisterFileSystem();
        QVTCP_morvat_BefehleRegistrieren();
        RQVFunc_Boxen b;
        b.Meldung = [this](const QString &titel, const QString &text, const QString &opt, int def,
                           const QString &) {
            merke(QStringLiteral("box:") + titel + '|' + text + '|' + opt + '|' + QString::number(def));
            return QStringLiteral("OK");
        };
        QVFunc_SetBoxen(b);
        RQVFunc_ObjCtrl o;
        o.OC_ResetQueue = [this] { merke(QStringLiteral("reset")); };
        QVFunc_SetObjCtrl(o);
        // The waits are cut to 0 and 20 ms so that the tests don't sit through them.
        RQVTCP_Befehl_Zeiten z;
        z.clipboardNachSchreibenMs = 0;
        z.testReconnectMs = 20;
        z.testPingPongSchrittMs = 0;
        QVTCP_Befehl_SetZeiten(z);
    }
    // A default record of times also undoes what a single test has changed, such as the 60000 ms
    // set in TestFunctions.
    ~Befehle()
    {
        QVFunctions_Reset();
        QVTCP_Befehl_SetZeiten({});
        QVFile_ForgetPicked();
        QVMain_ClearHooks();
    }
    void merke(const QString &s)
    {
        std::lock_guard g(m);
        ablauf << s;
    }
    QStringList Ablauf()
    {
        std::lock_guard g(m);
        return ablauf;
    }
    // One server call through the dispatcher; answers what goes back to the server.
    static QString ruf(QVFakeVorgang &v, const QString &name, const QStringList &params)
    {
        // Each parameter is closed by F3, the last one too: {"READ", "T"} becomes READ, F3, T, F3.
        // An empty list therefore gives an empty field, while a list with one empty string gives a
        // lone F3.
        QString feld;
        for (const QString &p : params)
            feld += p + F3;
        QVFunctions_TcpProcess(v, QStringLiteral("FUNK") + F2 + name + F2 + feld + F2);
        return v.antwort;
    }
    // Uses a fresh Vorgang for each call. Tests that look at the stream, the disconnects or the
    // connection log afterwards keep their own and use the static overload.
    QString ruf(const QString &name, const QStringList &params)
    {
        QVFakeVorgang v;
        return ruf(v, name, params);
    }
};

// The failure answer with a reason. Calls with too few parameters answer the bare "!FEHLER!"
// without F3, so those tests compare with the plain text.
QString fehler(const QString &text)
{
    return QStringLiteral("!FEHLER!") + F3 + text;
}

} // namespace

// A call with fewer parameters than its function needs answers "!FEHLER!" and does nothing.
TEST(Befehl, ShortListsAnswerFehlerAndDoNothing)
{
    Befehle b;
    // Each row is one parameter short of a call that the other tests make with success. The number
    // needed can depend on the action: CLIPBOARD takes READ alone but wants a text for WRITE, and
    // DEBUG takes ENDE alone but wants three parameters for START.
    const struct {
        const char *name;
        QStringList params;
    } faelle[] = {
        {"FILE_DOWNLOAD", {"*Daten*neu.txt"}}, {"CLIPBOARD", {"WRITE"}},
        {"ORDNER_PRUEFEN", {"*Daten*neu/"}},   {"ORDNER_INHALT", {"*Daten*"}},
        {"ORDNER_LOESCHEN", {"*Daten*"}},      {"FILE_CHOOSE", {"READ", "Titel"}},
        {"DEBUG", {"START", "x.log"}},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(b.ruf(QString::fromLatin1(f.name), f.params), QStringLiteral("!FEHLER!"));
    }
    // An empty log shows that the calls were turned down before any queue reset or box.
    EXPECT_EQ(b.Ablauf(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(b.ordner.daten("neu.txt")));
    EXPECT_FALSE(QFileInfo::exists(b.ordner.daten("neu")));
}

TEST(Befehl, FolderOptions)
{
    Befehle b;
    const QString d = b.ordner.daten();
    // ORDNER_PRUEFEN: only AUTOANLAGE; creates.
    EXPECT_NE(b.ruf("ORDNER_PRUEFEN", {"*Daten*neu/", "PRUEFE_WRITE_PERM;"}), QStringLiteral("OK"));
    EXPECT_FALSE(QFileInfo::exists(d + "neu"));
    // The same call with AUTOANLAGE added, so the creation can only come from that option.
    EXPECT_EQ(b.ruf("ORDNER_PRUEFEN", {"*Daten*neu/", "AUTOANLAGE;PRUEFE_WRITE_PERM;"}),
              QStringLiteral("OK"));
    EXPECT_TRUE(QFileInfo(d + "neu").isDir());

    // ORDNER_INHALT: an empty folder, then two entries, one named with framing characters.
    EXPECT_EQ(b.ruf("ORDNER_INHALT", {"*Daten*neu/", ""}), QStringLiteral("*EMPTY*"));
    QVBefehlTestOrdner::schreiben(d + "neu/a.txt", "1");
    // The name holds 0x01 and 0x9B, and 0x9B is also what closes each entry of the answer. Both
    // have to be dropped from the name, which turns it into "xyz.txt"; if 0x9B stayed in, the
    // count below would be 3 for two files.
    QVBefehlTestOrdner::schreiben(d + "neu/x" + QChar(1) + "y" + QChar(0x9B) + "z.txt", "22");
    const QString inhalt = b.ruf("ORDNER_INHALT", {"*Daten*neu/", "FILEINFO;"});
    EXPECT_EQ(inhalt.count(QChar(0x9B)), 2) << inhalt.toStdString();
    EXPECT_TRUE(inhalt.endsWith(QChar(0x9B)));
    EXPECT_FALSE(inhalt.contains(QChar(1)));
    EXPECT_TRUE(inhalt.contains(QStringLiteral("a.txt")));
    EXPECT_TRUE(inhalt.contains(QStringLiteral("xyz.txt")));

    // ORDNER_LOESCHEN: kept folder without REKURSIV; keeps the sub-folder.
    QDir(d).mkpath("neu/sub");
    QVBefehlTestOrdner::schreiben(d + "neu/sub/s.txt", "s");
    EXPECT_EQ(b.ruf("ORDNER_LOESCHEN", {"*Daten*neu/", "ORDNER_BEHALTEN;"}), QStringLiteral("OK"));
    EXPECT_FALSE(QFileInfo::exists(d + "neu/a.txt"));
    EXPECT_TRUE(QFileInfo::exists(d + "neu/sub/s.txt"));
    // With both options the sub-folder goes too, but the folder itself stays, now empty.
    EXPECT_EQ(b.ruf("ORDNER_LOESCHEN", {"*Daten*neu/", "REKURSIV;ORDNER_BEHALTEN;"}), QStringLiteral("OK"));
    EXPECT_TRUE(QFileInfo(d + "neu").isDir());
    EXPECT_FALSE(QFileInfo::exists(d + "neu/sub"));
    // Without ORDNER_BEHALTEN the folder itself is removed as well.
    EXPECT_EQ(b.ruf("ORDNER_LOESCHEN", {"*Daten*neu/", "REKURSIV;"}), QStringLiteral("OK"));
    EXPECT_FALSE(QFileInfo::exists(d + "neu"));
}

// Every path from the server stays inside the application folders, in both directions.
TEST(Befehl, ConfinementBothWays)
{
    Befehle b;
    QTemporaryDir draussen;
    const QString aussen = draussen.path() + "/geheim.txt";
    QVBefehlTestOrdner::schreiben(aussen, "geheim");
    // The link's own path lies inside the data folder and only its target lies outside, so
    // comparing path texts would not catch it.
    QFile::link(aussen, b.ordner.daten("link.txt"));
    // A FIFO is no regular file, and opening one for reading can block until a writer appears, so
    // it has to be refused before it is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(b.ordner.daten("fifo")).constData(), 0600), 0);
    QVBefehlTestOrdner::schreiben(b.ordner.daten("ok.txt"), "inhalt");

    const QString uploadFehler = QStringLiteral("FEHLER:Datei konnte nicht hochgeladen werden!") + LF;
    for (const QString &p : QStringList{aussen, "*Daten*../../x.txt", "*Daten*link.txt", "*Daten*fifo",
                                        QStringLiteral("*Daten*ok.txt") + QChar(0)}) {
        SCOPED_TRACE(p.toStdString());
        QVFakeVorgang v;
        const QString a = Befehle::ruf(v, "FILE_UPLOAD", {p});
        EXPECT_TRUE(a.startsWith(uploadFehler)) << a.toStdString();
        // The reason is free text inside a framed message; a framing character in it would split
        // the answer into wrong fields.
        EXPECT_FALSE(a.contains(QChar(3)) || a.contains(QChar(2)) || a.contains(QChar(1)));
        EXPECT_EQ(v.streamTyp, CTCP_morvat_FileStream_Typ::tfstNone);
    }
    {
        // The counter-check: ok.txt is accepted without the trailing null character, so that
        // character alone caused the refusal in the loop above.
        QVFakeVorgang v;
        EXPECT_EQ(Befehle::ruf(v, "FILE_UPLOAD", {""}),
                  uploadFehler + QStringLiteral("Keine Datei angegeben."));
        EXPECT_EQ(Befehle::ruf(v, "FILE_UPLOAD", {"*Daten*ok.txt"}), QStringLiteral("FILESTREAM"));
        ASSERT_EQ(v.streamTyp, CTCP_morvat_FileStream_Typ::tfstUpload);
        EXPECT_EQ(v.stream->readAll(), QByteArray("inhalt"));
    }
    // Downloads: outside, through a link, and the log being written are refused; the files stay.
    CQVDebug dbg;
    QVDebug_SetInstance(&dbg);
    // Runs on every way out of the test, a failed ASSERT included, and before dbg is destroyed
    // because it is declared after it. The global pointer is thus never left on a dead object.
    const auto ende = qScopeGuard([&] {
        dbg.Debug_Ende();
        QVDebug_SetInstance(nullptr);
    });
    dbg.Debug_Start(QStringLiteral("aktiv.log"));
    for (const QString &p : {aussen, QStringLiteral("*Daten*link.txt"), QStringLiteral("*Daten*../x.txt"),
                             QVDebug_AktiveDatei(&dbg)}) {
        SCOPED_TRACE(p.toStdString());
        // "eA==" is valid Base64 for the single byte "x", so the refusal must come from the path
        // and not from the content.
        const QString a = b.ruf("FILE_DOWNLOAD", {p, "eA=="});
        EXPECT_TRUE(a.startsWith(fehler("<Error:"))) << a.toStdString();
    }
    EXPECT_EQ(QVBefehlTestOrdner::lesen(aussen), QByteArray("geheim"));
    // This is where "*Daten*../x.txt" would have landed, one level above the data folder.
    EXPECT_FALSE(QFileInfo::exists(b.ordner.home + "x.txt"));
    // FF FE is the UTF-16 little-endian byte order mark; finding it at the start shows that the
    // running log was not overwritten by the "x".
    EXPECT_TRUE(QVBefehlTestOrdner::lesen(QVDebug_AktiveDatei(&dbg)).startsWith("\xFF\xFE"));
}

TEST(Befehl, InlineDownloadIsStrictBase64)
{
    Befehle b;
    const QString ziel = b.ordner.daten("d.txt");
    // "YYA=" holds the 6-bit values 24, 24 and 0, which give the bytes 0x61 and 0x80. The second
    // one is not ASCII, so the comparison also shows that the bytes are written without any text
    // conversion.
    EXPECT_EQ(b.ruf("FILE_DOWNLOAD", {"*Daten*d.txt", "YYA="}), QStringLiteral("OK"));
    EXPECT_EQ(QVBefehlTestOrdner::lesen(ziel), QByteArray("a\x80"));
    // Characters outside the alphabet, a cut group, padding inside: the old file stays.
    for (const QString &kaputt :
         QStringList{"YY A=", "YYA", "YQ==YQ==", QStringLiteral("YY") + QChar(0x141) + "="}) {
        // The last case is the subtle one: U+0141 has the low byte 0x41, the letter A. Code that
        // cut characters to eight bits would read "YYA=" there, accept it and write the file. The
        // case before it joins two groups that are each valid alone.
        SCOPED_TRACE(kaputt.toStdString());
        const QString a = b.ruf("FILE_DOWNLOAD", {"*Daten*d.txt", kaputt});
        EXPECT_TRUE(a.startsWith(fehler("<Error:no_success#save>"))) << a.toStdString();
        EXPECT_EQ(QVBefehlTestOrdner::lesen(ziel), QByteArray("a\x80"));
    }
    // One box per failure, titled with the file name.
    EXPECT_EQ(b.Ablauf().filter("box:Download / Speicherung der Datei 'd.txt' fehlgeschlagen!|").size(), 4);
    // One reset per call: the successful download plus the four failures.
    EXPECT_EQ(b.Ablauf().filter("reset").size(), 5);
}

TEST(Befehl, DebugStartDeleteEndThenUpload)
{
    Befehle b;
    CQVDebug dbg;
    QVDebug_SetInstance(&dbg);
    const auto ende = qScopeGuard([&] {
        dbg.Debug_Ende();
        QVDebug_SetInstance(nullptr);
    });
    const QString debug = QVFile_DebugPfad();
    QVBefehlTestOrdner::schreiben(debug + "alt.log", "alt");
    // Switched on beforehand, so that the check after START can show it being switched off by its
    // absence from the list.
    dbg.Option_Set(QStringLiteral("TIME"), true);
    EXPECT_EQ(b.ruf("DEBUG", {"START", "sitzung.log", "TCP;DEVINFO;"}), QStringLiteral("OK"));
    EXPECT_TRUE(dbg.Option_Get(QStringLiteral("TCP")));
    EXPECT_TRUE(dbg.Option_Get(QStringLiteral("DEVINFO")));
    EXPECT_FALSE(dbg.Option_Get(QStringLiteral("TIME"))); // all others off
    // The finished alt.log goes, while the log being written is left out of the deletion.
    EXPECT_EQ(b.ruf("DEBUG", {"LOESCHEN"}), QStringLiteral("OK"));
    EXPECT_FALSE(QFileInfo::exists(debug + "alt.log"));
    EXPECT_TRUE(QFileInfo::exists(debug + "sitzung.log"));

    // ENDE answers the path of the closed log, and the test hands it unchanged to FILE_UPLOAD: the
    // answer has to be a path that the upload accepts.
    const QString pfad = b.ruf("DEBUG", {"ENDE"});
    EXPECT_EQ(QFileInfo(pfad).fileName(), QStringLiteral("sitzung.log"));
    QVFakeVorgang v;
    ASSERT_EQ(Befehle::ruf(v, "FILE_UPLOAD", {pfad}), QStringLiteral("FILESTREAM"));
    EXPECT_TRUE(v.stream->readAll().startsWith("\xFF\xFE"));
    // With no log running, ENDE answers a plain "FEHLER:" text and not the "!FEHLER!" form that
    // fehler() builds.
    EXPECT_EQ(b.ruf("DEBUG", {"ENDE"}), QStringLiteral("FEHLER:Debug-Modus ist nicht aktiv."));
    EXPECT_EQ(b.ruf("DEBUG", {"NIX"}), fehler("Debug-Aktion 'NIX' unbekannt."));
}

TEST(Befehl, Clipboard)
{
    Befehle b;
    // The clipboard outlives the test, so it is emptied on every way out.
    const auto leeren = qScopeGuard([] { QVClipBoard_Write(QString()); });
    EXPECT_EQ(b.ruf("CLIPBOARD", {"WRITE", "YYA="}), QStringLiteral("OK"));
    QString text;
    ASSERT_EQ(QVClipBoard_Read(text), QStringLiteral("OK"));
    // Here the write has reported OK, so an empty text means that the platform keeps no clipboard;
    // the remaining checks would then say nothing about the commands.
    if (text.isEmpty())
        GTEST_SKIP() << "no clipboard on this platform";
    // The byte 0x80 is the euro sign in Windows-1252, so the text is decoded with that code page
    // and READ encodes it back to the same "YYA=".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a€"));
    EXPECT_EQ(b.ruf("CLIPBOARD", {"READ"}), QStringLiteral("YYA="));
    // Invalid Base64 must not touch the clipboard; the next READ still finds the old text.
    EXPECT_EQ(b.ruf("CLIPBOARD", {"WRITE", "@@@@"}), QStringLiteral("!FEHLER!"));
    EXPECT_EQ(b.ruf("CLIPBOARD", {"READ"}), QStringLiteral("YYA="));
    // Empty content is a valid WRITE that clears the clipboard, and READ then answers "<leer>" and
    // not an empty string.
    EXPECT_EQ(b.ruf("CLIPBOARD", {"WRITE", ""}), QStringLiteral("OK"));
    EXPECT_EQ(b.ruf("CLIPBOARD", {"READ"}), QStringLiteral("<leer>"));
    EXPECT_EQ(b.ruf("CLIPBOARD", {"LESEN"}), QStringLiteral("ClipBoard-Funktion 'LESEN' unbekannt."));
}

namespace {

// Stands in for the file dialogs. An unset wahl plays a user who cancels. The pointer b must be
// set before the first dialog opens, since Oeffnen() logs through it.
struct FakeDialoge : IFileCtrl_Dialoge {
    Befehle *b = nullptr;
    std::optional<QStringList> wahl;
    std::optional<QStringList> Oeffnen(const CFileCtrl_OeffnenDialog &d) override
    {
        b->merke(QStringLiteral("dialog:") + d.titel);
        return wahl;
    }
    std::optional<CFileCtrl_SpeichernErgebnis> Speichern(const CFileCtrl_SpeichernDialog &) override
    {
        return std::nullopt;
    }
    void Meldung(const QString &, const QString &) override {}
};

// Records each target and answers status, where 0 stands for success; no program is started.
struct FakeOeffner : IFileCtrl_Oeffner {
    int status = 0;
    QStringList ziele;
    int Starten(const QString &ziel) override
    {
        ziele << ziel;
        return status;
    }
};

} // namespace

TEST(Befehl, ChooseAndOpenWithFakes)
{
    Befehle b;
    // The controller finds the test's working folder as the program finds its own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(QFileInfo(b.ordner.home + "..").canonicalFilePath()));
    // The variable is set just for the construction of the controller and removed right after, so
    // that nothing later in the process picks it up.
    CFileCtrl ctrl;
    qunsetenv("XDG_DATA_HOME");
    // The rest of the test relies on the controller and the helper meaning the same folder, so a
    // difference ends the test here.
    ASSERT_EQ(QVFile_DatenPfad(), b.ordner.daten());
    QVFileCtrl_SetInstance(&ctrl);
    // Declared after ctrl, so the global pointer is cleared before ctrl is destroyed.
    const auto weg = qScopeGuard([] { QVFileCtrl_SetInstance(nullptr); });
    auto dialoge = std::make_shared<FakeDialoge>();
    dialoge->b = &b;
    auto oeffner = std::make_shared<FakeOeffner>();
    ctrl.SetDialoge(dialoge);
    ctrl.SetOeffner(oeffner);

    EXPECT_EQ(b.ruf("FILE_CHOOSE", {"READ", "Wählen", ""}), QStringLiteral("!ABBRUCH!"));
    // The order counts: the queue is reset before the dialog opens.
    EXPECT_EQ(b.Ablauf(), (QStringList{"reset", "dialog:Wählen"}));
    QVBefehlTestOrdner::schreiben(b.ordner.daten("r.pdf"), "%PDF-1.4");
    dialoge->wahl = QStringList{b.ordner.daten("r.pdf")};
    // The unknown mode "ANDERS" is not an error; it opens the same dialog and answers the chosen
    // path.
    EXPECT_EQ(b.ruf("FILE_CHOOSE", {"ANDERS", "T", ".PDF;"}), b.ordner.daten("r.pdf"));
    EXPECT_EQ(
        b.ruf("FILE_CHOOSE", {"DIRECTORY", "T", ""}),
        QStringLiteral("FEHLER:Die Funktion der Datei-Auswahl(Typ:3) ist noch nicht vollständig umgesetzt."));

    // Drops the entries of the choices above, so that the log compared below holds the two
    // FILE_OPEN calls alone.
    b.ablauf.clear();
    EXPECT_EQ(b.ruf("FILE_OPEN", {"*Daten*r.pdf"}), QStringLiteral("OK"));
    oeffner->status = 256;
    const QString r = QStringLiteral("Es ist ein unerwarteter Fehler beim Öffnen aufgetreten "
                                     "(LINUX-System-Fehlercode: 256).");
    EXPECT_EQ(b.ruf("FILE_OPEN", {"*Daten*r.pdf"}), fehler(r));
    // Both calls reset the queue, but only the one with status 256 shows a box, and it carries the
    // same reason as the answer.
    EXPECT_EQ(b.Ablauf(),
              (QStringList{"reset", "reset", "box:Öffnen der Datei 'r.pdf' fehlgeschlagen!|" + r + "|OK|0"}));
    EXPECT_EQ(oeffner->ziele.size(), 2);
}

TEST(Befehl, TestFunctions)
{
    Befehle b;
    QVFakeVorgang v;
    // The log holds the framing character 2, which must be missing from the answer because it
    // would end the field early.
    v.connProt = QStringLiteral("Versuch 1") + QChar(2) + "OK";
    EXPECT_EQ(Befehle::ruf(v, "TESTFUNC", {"GetConnProt"}), QStringLiteral("Versuch 1OK"));
    v.connProt.clear();
    EXPECT_EQ(Befehle::ruf(v, "TESTFUNC", {"GetConnProt"}), QStringLiteral("<EMPTY>"));
    EXPECT_EQ(Befehle::ruf(v, "TESTFUNC", {"NIX"}), fehler("Testfunktion 'NIX' unbekannt."));
    // With reconnecting switched off the call is refused and the connection stays up, hence the
    // empty list of disconnects.
    EXPECT_EQ(Befehle::ruf(v, "TESTFUNC", {"RECONNECT"}), QStringLiteral("Reconnect wurde nicht aktiviert!"));
    EXPECT_TRUE(v.disconnects.isEmpty());
    v.tryReconnect = true;
    EXPECT_EQ(Befehle::ruf(v, "TESTFUNC", {"RECONNECT"}), QStringLiteral("ERFOLG"));
    EXPECT_EQ(v.disconnects.size(), 1);
    EXPECT_EQ(Befehle::ruf(v, "TESTFUNC", {"SENDRCVPINGPONG"}),
              QStringLiteral("DatenFürFunktion nach 3 Sekunden:)"));
    // The last progress text stays in the status line: the count has run to its end even though
    // each step waits 0 ms.
    EXPECT_EQ(QVMain_GetStatus().text,
              QStringLiteral("Funktionsdaten werden gleich zurückgemeldet... 300 /300"));
    // An ended session stops the waits: no disconnect of whatever comes next.
    RQVTCP_Befehl_Zeiten z = QVTCP_Befehl_Zeiten();
    z.testReconnectMs = 60000;
    QVTCP_Befehl_SetZeiten(z);
    // With the session over, the call must return at once and not after the 60000 ms set above. It
    // still answers ERFOLG, but the number of disconnects stays at 1.
    v.lebt = false;
    EXPECT_EQ(Befehle::ruf(v, "TESTFUNC", {"RECONNECT"}), QStringLiteral("ERFOLG"));
    EXPECT_EQ(v.disconnects.size(), 1);
}
