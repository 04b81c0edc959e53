/*
 * Feeds whole messages to QVFunctions_TcpProcess without a connection and checks what the
 * dispatcher does with them. The fixture fills the handler slots and box callbacks with recorders
 * that note their call in aufrufe; the answer, the counters and the state are read from the fake
 * transaction v, a session end from ende and error reports from fehler. Registry, hooks and status
 * are shared by the process, so SetUp installs everything anew and TearDown removes it. The tests
 * at the end call the parameter access and the log text directly.
 */
#include "QVFakeVorgang.h"
#include "QVTcpTestUmgebung.h"
#include "QVZlibTest.h"
#include "UQV.Debug.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Utils.Compression.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QChar F2(2);
const QChar F3(3);

// Each parameter is ended, not separated, by F3, and F2 closes the whole field: {"a", "b"} becomes
// a F3 b F3 F2. An empty list leaves the field out altogether.
QString funk(const QString &name, const QStringList &params = {}, bool mitFeld = true)
{
    QString msg = QStringLiteral("FUNK") + F2 + name + F2;
    if (mitFeld && !params.isEmpty()) {
        for (const QString &p : params)
            msg += p + F3;
        msg += F2;
    }
    return msg;
}

using FakeVorgang = QVFakeVorgang;

struct SessionEnde {
    QString titel, text;
    bool restart = false;
    int anzahl = 0;
};

class Dispatch : public ::testing::Test {
protected:
    FakeVorgang v;
    SessionEnde ende;
    QStringList fehler;  // reports to the error handler
    QStringList aufrufe; // "slot:name:params"
    bool boxOffen = false;
    int ocReset = 0;

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [] { return false; };
        hooks.SitzungBeenden = [this](const QString &t, const QString &x, bool r) {
            // The right side is built from the old value first, so the count goes up while the
            // texts are replaced; a test can tell one session end from two.
            ende = {t, x, r, ende.anzahl + 1};
        };
        QVMain_SetHooks(hooks);
        QVDebug_SetFehlerToMain([this](const QString &, const QString &text, bool) { fehler << text; });
        // Has to come before the setters, as it empties the slots they fill.
        QVFunctions_Reset();
        QVMain_SetStatus(QStringLiteral("*"));

        // Makes the recorder for one slot. Its entry shows the slot, the name as the handler
        // received it and the parameters, so a renamed call is visible: FILE_COPY with a and b is
        // noted as QVFile:QVFILE_DATEI_KOPIEREN:a|b.
        const auto merke = [this](const QString &slot) {
            return [this, slot](const QString &name, const QStringList &p) -> QString {
                aufrufe << slot + ':' + name + ':' + p.join('|');
                // The flag is expected to be off again when the dispatcher returns, so its value
                // during the call can only be caught in here.
                v.funkWaehrendHandler = v.funkLaeuft;
                return slot + QStringLiteral("-Antwort");
            };
        };
        QVFunc_SetHauptmenue(merke("Hauptmenue"));
        QVFunc_SetFingerAuth(merke("FingerAuth"));
        QVFunc_SetQVFile(merke("QVFile"));
        RQVFunc_Boxen boxen;
        boxen.Meldung = [this](const QString &t, const QString &x, const QString &o, int b,
                               const QString &bild) {
            aufrufe << QStringLiteral("Meldung:%1|%2|%3|%4|%5").arg(t, x, o).arg(b).arg(bild);
            return QStringLiteral("YES");
        };
        boxen.Auswahl = [this](const QString &a, const QString &b, const QString &c, const QString &d,
                               const QString &e) {
            aufrufe << QStringList{"Auswahl:" + a, b, c, d, e}.join('|');
            return QStringLiteral("wert2");
        };
        boxen.Eingabe = [this](const QString &a, const QString &b, const QString &c, const QString &d,
                               const QString &e) {
            aufrufe << QStringList{"Eingabe:" + a, b, c, d, e}.join('|');
            return d; // echo the preset value; empty tests "<LEER>"
        };
        boxen.Aktiv = [this] { return boxOffen; };
        QVFunc_SetBoxen(boxen);
        QVFunc_SetObjCtrl({merke("ObjCtrl"), [this] { ++ocReset; }});
        const std::pair<TQVFunc_Befehl, const char *> befehle[] = {
            {TQVFunc_Befehl::GetSettings, "GetSettings"},
            {TQVFunc_Befehl::SetSettings, "SetSettings"},
            {TQVFunc_Befehl::ClipBoard, "ClipBoard"},
            {TQVFunc_Befehl::PruefResources, "PruefResources"},
            {TQVFunc_Befehl::OrdnerPruefen, "OrdnerPruefen"},
            {TQVFunc_Befehl::OrdnerLoeschen, "OrdnerLoeschen"},
            {TQVFunc_Befehl::OrdnerInhalt, "OrdnerInhalt"},
            {TQVFunc_Befehl::FileUpload, "FileUpload"},
            {TQVFunc_Befehl::FileDownload, "FileDownload"},
            {TQVFunc_Befehl::FileAuswahl, "FileAuswahl"},
            {TQVFunc_Befehl::FileOpen, "FileOpen"},
            {TQVFunc_Befehl::Debug, "Debug"},
            {TQVFunc_Befehl::Bluetooth, "Bluetooth"},
            {TQVFunc_Befehl::Testfunktionen, "Testfunktionen"},
            {TQVFunc_Befehl::Location, "Location"},
            {TQVFunc_Befehl::Notification, "Notification"},
        };
        for (const auto &[b, slot] : befehle) {
            // The lambda takes copies of merke and the slot name, as both belong to SetUp and the
            // handler is called after it has returned.
            QVFunc_SetBefehl(
                b, [merke, s = QString::fromLatin1(slot)](IQVTCP_ProcessKontext &, const QString &n,
                                                          const QStringList &p) { return merke(s)(n, p); });
        }
    }
    void TearDown() override
    {
        // Handlers and callbacks hold this, so they are removed before the test object goes.
        QVFunctions_Reset();
        QVDebug_SetFehlerToMain(nullptr);
        QVMain_SetTestumgebung(QString());
        QVMain_SetStatus(QStringLiteral("*"));
        QVMain_ClearHooks();
    }
    QString process(const QString &msg)
    {
        QVFunctions_TcpProcess(v, msg);
        return v.antwort;
    }
};

} // namespace

TEST_F(Dispatch, EveryRouteReachesItsHandler)
{
    // Some rows are more than a lookup: FILE_CHECK, FILE_COPY and FILE_DELETE are translated
    // before QVFile sees them, while QVFILE_DATEI_HASH arrives unchanged, and names of quite
    // different look share ObjCtrl. For MELDUNG a fourth parameter that is no number becomes 0 and
    // a missing picture becomes empty; an empty EINGABE result is answered as <LEER>.
    const struct {
        QString name;
        QStringList params;
        QString aufruf;
        QString antwort;
    } faelle[] = {
        {"AUSWAHL", {"T", "A", "E", "S", "X"}, "Auswahl:T|A|E|S|X", "wert2"},
        {"EINGABE", {"T", "txt", "fmt", "vor", "p"}, "Eingabe:T|txt|fmt|vor|p", "vor"},
        {"EINGABE", {"T", "txt", "fmt", "", "p"}, "Eingabe:T|txt|fmt||p", "<LEER>"},
        {"MELDUNG", {"T", "txt", "YESNO", "2"}, "Meldung:T|txt|YESNO|2|", "YES"},
        {"MELDUNG", {"T", "txt", "OK", "0", "bild.png"}, "Meldung:T|txt|OK|0|bild.png", "YES"},
        {"MELDUNG", {"T", "txt", "OK", "x"}, "Meldung:T|txt|OK|0|", "YES"},
        {"FENSTER_ERSTELLEN", {"w"}, "ObjCtrl:FENSTER_ERSTELLEN:w", "ObjCtrl-Antwort"},
        {"OBJEKT_AENDERN", {"a", "b"}, "ObjCtrl:OBJEKT_AENDERN:a|b", "ObjCtrl-Antwort"},
        {"OBJEKTCTRL_RESETOCQUEUE", {}, "ObjCtrl:OBJEKTCTRL_RESETOCQUEUE:", "ObjCtrl-Antwort"},
        {"GET_SETTINGS", {"k"}, "GetSettings:GET_SETTINGS:k", "GetSettings-Antwort"},
        {"SET_SETTINGS", {"k", "v"}, "SetSettings:SET_SETTINGS:k|v", "SetSettings-Antwort"},
        {"CLIPBOARD", {"GET"}, "ClipBoard:CLIPBOARD:GET", "ClipBoard-Antwort"},
        {"PRUEF_RESOURCES", {"r"}, "PruefResources:PRUEF_RESOURCES:r", "PruefResources-Antwort"},
        {"ORDNER_PRUEFEN", {"d"}, "OrdnerPruefen:ORDNER_PRUEFEN:d", "OrdnerPruefen-Antwort"},
        {"ORDNER_LOESCHEN", {"d"}, "OrdnerLoeschen:ORDNER_LOESCHEN:d", "OrdnerLoeschen-Antwort"},
        {"ORDNER_INHALT", {"d"}, "OrdnerInhalt:ORDNER_INHALT:d", "OrdnerInhalt-Antwort"},
        {"FILE_UPLOAD", {"f"}, "FileUpload:FILE_UPLOAD:f", "FileUpload-Antwort"},
        {"FILE_DOWNLOAD", {"f"}, "FileDownload:FILE_DOWNLOAD:f", "FileDownload-Antwort"},
        {"FILE_CHOOSE", {"READ"}, "FileAuswahl:FILE_CHOOSE:READ", "FileAuswahl-Antwort"},
        {"FILE_OPEN", {"f"}, "FileOpen:FILE_OPEN:f", "FileOpen-Antwort"},
        {"FILE_CHECK", {"f"}, "QVFile:QVFILE_DATEI_PRUEFEN:f", "QVFile-Antwort"},
        {"FILE_COPY", {"a", "b"}, "QVFile:QVFILE_DATEI_KOPIEREN:a|b", "QVFile-Antwort"},
        {"FILE_DELETE", {"f"}, "QVFile:QVFILE_DATEI_LOESCHEN:f", "QVFile-Antwort"},
        {"DEBUG", {"AN"}, "Debug:DEBUG:AN", "Debug-Antwort"},
        {"BT_DISCOVER", {"5"}, "Bluetooth:BT_DISCOVER:5", "Bluetooth-Antwort"},
        {"TESTFUNC", {"RECONNECT"}, "Testfunktionen:TESTFUNC:RECONNECT", "Testfunktionen-Antwort"},
        {"LOCATION", {"GET"}, "Location:LOCATION:GET", "Location-Antwort"},
        {"NOTIFICATION", {"x"}, "Notification:NOTIFICATION:x", "Notification-Antwort"},
        {"HAUPTMENUE", {"m"}, "Hauptmenue:HAUPTMENUE:m", "Hauptmenue-Antwort"},
        {"FINGERAUTH", {"f"}, "FingerAuth:FINGERAUTH:f", "FingerAuth-Antwort"},
        {"QVFILE_DATEI_HASH", {"f"}, "QVFile:QVFILE_DATEI_HASH:f", "QVFile-Antwort"},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name.toStdString() + " " + f.params.join('|').toStdString());
        aufrufe.clear();
        v.funkWaehrendHandler = false;
        EXPECT_EQ(process(funk(f.name, f.params)), f.antwort);
        EXPECT_EQ(aufrufe, QStringList{f.aufruf});
        // The answer goes out under the name the server called.
        EXPECT_EQ(v.funktion, f.name);
        EXPECT_EQ(v.state, "SendV_process");
        EXPECT_FALSE(v.funkLaeuft);
    }
    // Checked after the loop because the dialog rows go to box callbacks, which do not record the
    // flag. The value comes from the last row, whose handler does.
    EXPECT_TRUE(v.funkWaehrendHandler);
    EXPECT_EQ(ende.anzahl, 0);
    EXPECT_TRUE(fehler.isEmpty());
}

TEST_F(Dispatch, DialogsResetTheQueueAndTheIdleCount)
{
    // Five parameters with a number in fourth place suit all three dialogs: EINGABE refuses four,
    // and MELDUNG reads the fourth as a number and takes the fifth as the picture.
    for (const char *name : {"AUSWAHL", "EINGABE", "MELDUNG"}) {
        SCOPED_TRACE(name);
        ocReset = 0;
        v.resetTimer = 0;
        process(funk(name, {"a", "b", "c", "1", "e"}));
        EXPECT_EQ(ocReset, 1);
        EXPECT_EQ(v.resetTimer, 1);
    }
}

TEST_F(Dispatch, FailuresAndFallThrough)
{
    const QString fehlerAntwort = QStringLiteral("!FEHLER!");
    // Gives a handler with a fixed answer that records nothing, so aufrufe stays empty in the rows
    // that use it.
    const auto antwortet = [](QString a) {
        return [a](IQVTCP_ProcessKontext &, const QString &, const QStringList &) { return a; };
    };
    // Two texts tell the failures apart. Missing parameters, an exception or an unset Location
    // handler give !FEHLER!; a name or slot that yields no answer gives !FEHLER_NO_RESULT!. A
    // chain handler answering exactly !FEHLER! counts as not having answered, so ORDNER_PRUEFEN
    // goes on to the registry, which has nothing for it, and ends as !FEHLER_NO_RESULT!. With a
    // reason behind the marker, or from SET_SETTINGS, the handler's own text stands.
    const struct {
        const char *name;
        std::function<void()> vorher;
        QString msg;
        QString antwort;
        QStringList aufrufe;
    } faelle[] = {
        {"MELDUNG without a parameter field", {}, funk("MELDUNG"), fehlerAntwort, {}},
        {"MELDUNG with three parameters", {}, funk("MELDUNG", {"a", "b", "c"}), fehlerAntwort, {}},
        {"EINGABE with four parameters raises", {}, funk("EINGABE", {"a", "b", "c", "d"}), fehlerAntwort, {}},
        {"AUSWAHL without parameters raises", {}, funk("AUSWAHL"), fehlerAntwort, {}},
        {"unknown name", {}, funk("GIBTESNICHT", {"x"}), "!FEHLER_NO_RESULT!", {}},
        {"handler answering nothing",
         [&] { QVFunc_SetBefehl(TQVFunc_Befehl::ClipBoard, antwortet({})); },
         funk("CLIPBOARD", {"GET"}),
         "!FEHLER_NO_RESULT!",
         {}},
        {"handler that throws",
         [&] {
             QVFunc_SetBefehl(TQVFunc_Befehl::GetSettings,
                              [](IQVTCP_ProcessKontext &, const QString &, const QStringList &) -> QString {
                                  throw EQV_Exception("kaputt");
                              });
         },
         funk("GET_SETTINGS", {"k"}),
         fehlerAntwort,
         {}},
        {"a chain handler answering !FEHLER! falls to the registry",
         [&] { QVFunc_SetBefehl(TQVFunc_Befehl::OrdnerPruefen, antwortet(fehlerAntwort)); },
         funk("ORDNER_PRUEFEN", {"d"}),
         "!FEHLER_NO_RESULT!",
         {}},
        {"a chain handler's other error text stays",
         [&] { QVFunc_SetBefehl(TQVFunc_Befehl::Debug, antwortet("!FEHLER!\x03nein")); },
         funk("DEBUG", {"x"}),
         "!FEHLER!\x03nein",
         {}},
        {"an exclusive row answering !FEHLER! does not fall through",
         [&] { QVFunc_SetBefehl(TQVFunc_Befehl::SetSettings, antwortet(fehlerAntwort)); },
         funk("SET_SETTINGS", {"QVFILE_X"}),
         fehlerAntwort,
         {}},
        {"a module that has not started",
         [&] { QVFunc_SetBefehl(TQVFunc_Befehl::Location, {}); },
         funk("LOCATION", {"GET"}),
         fehlerAntwort,
         {}},
        {"an empty registry slot",
         [&] { QVFunc_SetHauptmenue({}); },
         funk("HAUPTMENUE", {"m"}),
         "!FEHLER_NO_RESULT!",
         {}},
        {"the main-menu name in lower case is unknown",
         {},
         funk("hauptmenue", {"m"}),
         "!FEHLER_NO_RESULT!",
         {}},
        {"no parameter field gives one empty parameter",
         {},
         funk("HAUPTMENUE"),
         "Hauptmenue-Antwort",
         {"Hauptmenue:HAUPTMENUE:"}},
        {"an empty parameter field likewise",
         {},
         QStringLiteral("FUNK\x02QVFILE_X\x02\x02"),
         "QVFile-Antwort",
         {"QVFile:QVFILE_X:"}},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        // An earlier row may have replaced or emptied a handler, so the whole set is installed
        // anew before vorher makes this row's change.
        SetUp();
        aufrufe.clear();
        if (f.vorher)
            f.vorher();
        EXPECT_EQ(process(f.msg), f.antwort);
        EXPECT_EQ(aufrufe, f.aufrufe);
        // Must hold after an exception too: a flag left set would keep a later * from clearing the
        // status.
        EXPECT_FALSE(v.funkLaeuft);
        EXPECT_TRUE(fehler.isEmpty()); // a failed function is answered, not reported
        EXPECT_EQ(ende.anzahl, 0);
    }
}

TEST_F(Dispatch, StatusIsShownAndNotAnswered)
{
    EXPECT_EQ(process(funk("STATUS", {"Bitte warten"})), QVFunc_ReadTcpAgain);
    EXPECT_EQ(QVMain_GetStatus().text, "Bitte warten");
    EXPECT_EQ(v.resetTimer, 1);
}

TEST_F(Dispatch, ReleaseCallsEndTheSession)
{
    // A third parameter of 1 ends the session without a restart; 0 or none allows it. RELEASE_KILL
    // with just title and text ends without one, and RELEASE without parameters still ends the
    // session, with empty texts.
    const struct {
        QString name;
        QStringList params;
        QString titel, text;
        bool restart;
    } faelle[] = {
        {"RELEASE", {"Ende", "Auf Wiedersehen"}, "Ende", "Auf Wiedersehen", true},
        {"RELEASE", {"Ende", "Tschüss", "1"}, "Ende", "Tschüss", false},
        {"MELDUNG_RELEASE", {"T", "X", "0"}, "T", "X", true},
        {"RELEASE_KILL", {"Titel", "Text"}, "Titel", "Text", false},
        {"RELEASE", {}, "", "", true},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name.toStdString() + " " + f.params.join('|').toStdString());
        ende = {};
        // Not empty beforehand, so the empty string checked below can only come from the call.
        v.reconnect = QStringLiteral("<unverändert>");
        EXPECT_EQ(process(funk(f.name, f.params)), "!FEHLER!");
        EXPECT_EQ(ende.anzahl, 1);
        EXPECT_EQ(ende.titel, f.titel);
        EXPECT_EQ(ende.text, f.text);
        EXPECT_EQ(ende.restart, f.restart);
        EXPECT_EQ(v.reconnect, QString()); // reconnect off
        EXPECT_TRUE(aufrufe.isEmpty());
    }
}

TEST_F(Dispatch, Acknowledgements)
{
    // The columns poll to aktion set the situation, geleert and resetTimer are the outcome. Ign
    // clears the status even while a function runs; * leaves it then, and also while a box is
    // open. With another transaction sending, or an action on the status, Ign leaves it too. Only
    // the poll row keeps the idle count at 0.
    const struct {
        const char *name;
        QString msg;
        bool poll, slotBelegt, funkLaeuft, box, aktion;
        bool geleert;
        int resetTimer;
    } faelle[] = {
        {"Ign clears the status", "Ign\x02", false, false, false, false, false, true, 1},
        {"Ign while a function runs", "Ign\x02", false, false, true, false, false, true, 1},
        {"* clears the status", "*\x02", false, false, false, false, false, true, 1},
        {"* while a function runs", "*\x02", false, false, true, false, false, false, 1},
        {"* while a box is open", "*\x02", false, false, false, true, false, false, 1},
        {"Ign while another transaction sends", "Ign\x02", false, true, false, false, false, false, 1},
        {"Ign with a status action", "Ign\x02", false, false, false, false, true, false, 1},
        {"a poll's acknowledgement keeps the idle count", "*\x02", true, false, false, false, false, true, 0},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        // A fresh transaction, so the counters below count this message alone.
        v = FakeVorgang{};
        v.poll = f.poll;
        v.slotBelegt = f.slotBelegt;
        v.funkLaeuft = f.funkLaeuft;
        boxOffen = f.box;
        if (f.aktion)
            QVMain_SetStatus(QStringLiteral("läuft"), QStringLiteral("Abbrechen"), [] {});
        else
            QVMain_SetStatus(QStringLiteral("läuft"));
        process(f.msg);
        EXPECT_EQ(QVMain_GetStatus().text.isEmpty(), f.geleert);
        // From here on the checks do not depend on whether the status was cleared, except for the
        // idle count: an acknowledgement resets the stream once and gets no answer.
        EXPECT_EQ(v.streamReset, 1);
        EXPECT_EQ(v.resetTimer, f.resetTimer);
        EXPECT_EQ(v.resizeAgain, 1);
        EXPECT_EQ(v.funktion, QString());
        EXPECT_EQ(v.antwort, QString());
    }
}

TEST_F(Dispatch, UnknownCommandGoesToTheErrorHandler)
{
    QVMain_SetTestumgebung(QStringLiteral("TEST")); // the error handler shows the details
    // Split because a is a hex digit: \x02a in one literal would be the single character \x2A, an
    // asterisk.
    process(QStringLiteral("XYZ\x02"
                           "a\x02"));
    ASSERT_EQ(fehler.size(), 1);
    EXPECT_TRUE(fehler[0].startsWith("Client hat einen unbekannten TCP-Befehl erhalten.\n"));
    // Two entries, XYZ and a: the closing separator adds no empty third one.
    EXPECT_TRUE(fehler[0].contains("Array-Inhalt von 'cmd_list[]' (Count: 2)"));
    EXPECT_TRUE(fehler[0].contains("TCP-Daten:\nXYZ<$2$>a<$2$>"));
    EXPECT_EQ(v.antwort, QString());
    EXPECT_EQ(v.funktion, QString());

    // A body without a field separator after its first character does nothing.
    fehler.clear();
    // The first message has no separator at all, the second has one only at position 0; neither is
    // reported as unknown.
    for (const QString &msg : {QStringLiteral("XYZ"), QStringLiteral("\x02"
                                                                    "abc")}) {
        process(msg);
        EXPECT_TRUE(fehler.isEmpty());
        EXPECT_EQ(v.state, "SendV_process");
    }
}

TEST_F(Dispatch, CompressedParameters)
{
    // Marker plus Base64 of the zlib stream, which takes the place of the whole parameter field.
    const auto packe = [](const QByteArray &plain) -> QString {
        return QVCOMP_Marker + QString::fromLatin1(qvTest_Zlib(plain).toBase64());
    };
    // The good payload is split into parameters only after unpacking, and its byte 8A becomes one
    // character; b is written \x62 because it would otherwise join the escape before it. AAAA is
    // valid Base64 but decodes to three zero bytes, which are no zlib stream. In the failing rows
    // the handler is not called.
    const struct {
        const char *name;
        QString feld;
        QString antwort;
        QStringList aufrufe;
    } faelle[] = {
        {"good payload",
         packe("a\x03\x8a\x62\x03"),
         "QVFile-Antwort",
         {QString("QVFile:QVFILE_X:a|") + QChar(0x8A) + "b"}},
        {"bad Base64", QVCOMP_Marker + "%%%%", "!FEHLER!", {}},
        {"the marker alone", QVCOMP_Marker, "!FEHLER!", {}},
        {"a corrupt stream", QVCOMP_Marker + "AAAA", "!FEHLER!", {}},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        aufrufe.clear();
        // Put together by hand because funk would add F3 behind the compressed text.
        EXPECT_EQ(process(QStringLiteral("FUNK\x02QVFILE_X\x02") + f.feld + F2), f.antwort);
        EXPECT_EQ(aufrufe, f.aufrufe);
        EXPECT_FALSE(v.funkLaeuft);
    }
}

TEST(DispatchParam, CheckedAccess)
{
    const QStringList p{"a", "7"};
    EXPECT_EQ(QVFunc_Param(p, 0), "a");
    EXPECT_EQ(QVFunc_ParamInt(p, 1), 7);
    // An index equal to the size or below zero throws instead of reading outside the list. A text
    // that is no number raises a different type, unlike in MELDUNG, whose fourth parameter falls
    // back to 0.
    EXPECT_THROW(QVFunc_Param(p, 2), EQVFunc_Parameter);
    EXPECT_THROW(QVFunc_Param(p, -1), EQVFunc_Parameter);
    EXPECT_THROW(QVFunc_ParamInt(p, 0), EQV_ConvertError);
}

TEST(DispatchLogText, IdentifiersNeverReachALog)
{
    // Where a value must not be logged, the text is cut right behind the first parameter, so
    // everything after it is missing. A similar beginning is not enough: QV_SESSION_TIMEOUT keeps
    // its 60. GET_SETTINGS for QV_SESSION_ID stays whole, as the message holds only the name.
    // Literals are split where the next character, such as A, 6 or D, is a hex digit and would
    // join the escape.
    const struct {
        QString msg, log;
    } faelle[] = {
        {"FUNK\x02SET_SETTINGS\x02QV_SESSION_ID\x03geheim\x03\x02", "FUNK\x02SET_SETTINGS\x02QV_SESSION_ID"},
        {"FUNK\x02SET_SETTINGS\x02TCP_RECONNECT\x03"
         "AKTIV\x03id\x03\x02",
         "FUNK\x02SET_SETTINGS\x02TCP_RECONNECT"},
        {"FUNK\x02SET_SETTINGS\x02QV_SESSION_TIMEOUT\x03"
         "60\x03\x02",
         "FUNK\x02SET_SETTINGS\x02QV_SESSION_TIMEOUT\x03"
         "60\x03\x02"},
        {"FUNK\x02SET_SETTINGS\x02"
         "DB_SYSTEM\x03"
         "DEVICE_ID\x03geheim\x03\x02",
         "FUNK\x02SET_SETTINGS\x02"
         "DB_SYSTEM"},
        {"FUNK\x02GET_SETTINGS\x02QV_SESSION_ID\x03\x02", "FUNK\x02GET_SETTINGS\x02QV_SESSION_ID\x03\x02"},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.msg.toStdString());
        EXPECT_EQ(QVFunc_LogText(f.msg), f.log);
    }
}
