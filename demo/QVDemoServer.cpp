/*
 * Runs a small demo server for the client's own protocol: it opens one window with sample elements
 * and sends each input back as a command. The constructor writes the CA file and the client's
 * settings into a folder, then starts the server, whose handler runs one conversation loop per
 * connection. That loop reads a message, signs the client on or handles a change, and closes the
 * exchange with an acknowledgement. Handling a message may nest server function calls, each of
 * which waits for the client's answer before the next. Received messages are logged in a list
 * under a mutex, so that other threads can read them while the server runs.
 */
#include "QVDemoServer.h"

#include "QVFakeServer.h"
#include "QVTestPKI.h"
#include "UQV.Utils.FileExt.Ini.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace {

// Ends each field of a message. A nested list needs a mark of its own, because a mark used on two
// levels would split the outer one too early.
const QChar kFeld(2);
const QChar kSubFeld(3);
// Ends every entry of a description or property list; it occurs in no text of the demo,
// and user text echoed back has it removed.
const QChar kEintrag(4);
// Stands between a property's name and its value in a change of an element.
const QChar kWertTrenner(5);
// Ends each row of a selection list or menu; within the row the next mark parts the key from the
// shown text.
const QChar kZeile(0x9B);
const QChar kKey(0x9C);
const QChar kZeilenumbruch(0x8A);
const QString kTitel = QStringLiteral("quelvix-Demo");
// Bytes per block of a delivered file.
constexpr int kDateiBlock = 1024;

// The protocol's lists: every entry followed by the list's end mark.
QString abgeschlossen(const QStringList &eintraege, QChar ende)
{
    // An end mark follows the last entry too: {a, b} with "|" gives "a|b|". An empty entry still
    // leaves its mark, so later entries keep their position, and an empty list gives an empty
    // text.
    QString out;
    for (const QString &e : eintraege)
        out += e + ende;
    return out;
}

// Every description starts with window, kind and name; what follows is read by position, so
// callers fill unused places with empty entries.
QString beschreibung(const QString &art, const QString &name, const QStringList &rest)
{
    return abgeschlossen(QStringList{QVDemo_Fenster, art, name} + rest, kEintrag);
}

// The content is the first entry after the name and the options are the sixth, hence the four
// empty ones between them.
QString text(const QString &name, const QString &inhalt, const QString &optionen = {})
{
    return beschreibung(QStringLiteral("TEXT"), name, {inhalt, {}, {}, {}, {}, optionen});
}

// Counted after the name, the format is entry 2, the prompt entry 4 and the tooltip entry 10.
QString eingabe(const QString &art, const QString &name, const QString &format, const QString &prompt,
                const QString &tooltip)
{
    return beschreibung(art, name, {{}, format, {}, prompt, {}, {}, {}, {}, {}, tooltip});
}

// One row per pair, for example "ROT", the key mark, "Rot", the row mark.
QString liste(const QList<std::pair<QString, QString>> &eintraege)
{
    QStringList zeilen;
    for (const auto &[key, t] : eintraege)
        zeilen << key + kKey + t;
    return abgeschlossen(zeilen, kZeile);
}

// Builds the body of a message only; the byte 1 that ends it on the wire is added by sende.
QString nachricht(const QStringList &felder)
{
    return abgeschlossen(felder, kFeld);
}

// The parameters together form one field, each ended by #3: FUNK #2 name #2 p1 #3 p2 #3 #2. A
// parameter must therefore contain neither #2 nor #3.
QString funk(const QString &name, const QStringList &params)
{
    return nachricht({QStringLiteral("FUNK"), name, abgeschlossen(params, kSubFeld)});
}

QStringList felder(const QString &msg)
{
    // The end mark of the last field leaves one empty piece after the split, and just that one is
    // dropped: "a#2#2" gives "a" and an empty field. An empty message gives one empty field, so
    // the result has at least one entry.
    QStringList f = msg.split(kFeld);
    if (f.size() > 1 && f.last().isEmpty())
        f.removeLast();
    return f;
}

// The acknowledgement that ends a transaction of the client.
QString quittung()
{
    return nachricht({QStringLiteral("Ign")});
}

// A poll: "*" and the idle seconds (or a window-size report).
bool istPoll(const QStringList &f)
{
    return f.value(0) == QLatin1String("*");
}

} // namespace

// Loads the pictures from the program's resources, paired with the path they get at the client. A
// missing one raises, which makes the creation of the server fail.
QList<QVDemo_Bild> QVDemo_Bilder()
{
    // The drawer's fixed entries name these; no client has them built in.
    QList<QVDemo_Bild> bilder;
    for (const char *name : {"IW_QV_BEENDEN_64.PNG", "IP_32_HOUSE_GO.PNG", "IW_QV_EINSTELLUNGEN_64.PNG"}) {
        QFile f(QStringLiteral(":/demo/bilder/") + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(std::string("picture missing from the program: ") + name);
        bilder << QVDemo_Bild{QStringLiteral("*Resources*IMAGES/ICONS/") + QLatin1String(name), f.readAll()};
    }
    return bilder;
}

// The window's elements in order. A group box or grid is opened by one entry and closed by its
// "_ENDE" entry, with its contents listed between them. The names "Echo" and "Meldung" are used
// again by echo and aenderung and must change together with them.
QStringList QVDemo_Elemente()
{
    QStringList e;
    e << beschreibung(QStringLiteral("TITEL"), QStringLiteral("Titel"),
                      {QStringLiteral("Willkommen in der quelvix-Demo"), {}, {}, {}, {}, {}});
    e << beschreibung(QStringLiteral("GRUPPEBOX"), QStringLiteral("Eingaben"),
                      {{}, QStringLiteral("Eingaben"), QStringLiteral("1")});
    e << eingabe(QStringLiteral("EINGABE"), QStringLiteral("Name"), {}, QStringLiteral("Ihr Name"),
                 QStringLiteral("Ein Name, zum Beispiel Anna"));
    e << eingabe(QStringLiteral("EINGABE"), QStringLiteral("Betrag"), QStringLiteral("#,##0.00"),
                 QStringLiteral("Betrag"), QStringLiteral("Eine Zahl mit zwei Nachkommastellen"));
    e << eingabe(QStringLiteral("EINGABE"), QStringLiteral("Datum"), QStringLiteral("DATUM"),
                 QStringLiteral("Datum"), QStringLiteral("Ein Datum"));
    e << eingabe(QStringLiteral("EINGABE_PW"), QStringLiteral("Passwort"), {}, QStringLiteral("Passwort"),
                 QStringLiteral("Wird verdeckt angezeigt"));
    e << eingabe(QStringLiteral("EINGABE_FELD"), QStringLiteral("Notiz"), {}, QStringLiteral("Notiz"),
                 QStringLiteral("Mehrere Zeilen"));
    e << beschreibung(QStringLiteral("AUSWAHL"), QStringLiteral("Farbe"),
                      {{},
                       liste({{QStringLiteral("ROT"), QStringLiteral("Rot")},
                              {QStringLiteral("GRUEN"), QStringLiteral("Grün")},
                              {QStringLiteral("BLAU"), QStringLiteral("Blau")}}),
                       QStringLiteral("ART=LISTE")});
    e << beschreibung(QStringLiteral("AUSWAHL"), QStringLiteral("Stadt"),
                      {{},
                       liste({{QStringLiteral("B"), QStringLiteral("Berlin")},
                              {QStringLiteral("HH"), QStringLiteral("Hamburg")},
                              {QStringLiteral("M"), QStringLiteral("München")},
                              {QStringLiteral("K"), QStringLiteral("Köln")}}),
                       QStringLiteral("ART=QUERY;QUERY_TEXT=Stadt wählen")});
    e << beschreibung(QStringLiteral("SWITCH"), QStringLiteral("Hinweise"),
                      {QStringLiteral("Hinweise zeigen"), {}, {}, {}, {}, QStringLiteral("0")});
    e << beschreibung(QStringLiteral("GRUPPEBOX_ENDE"), QStringLiteral("Eingaben_Ende"), {});
    e << beschreibung(QStringLiteral("GRID"), QStringLiteral("Tabelle"),
                      {{}, QStringLiteral("ROWS=4;COLUMNS=3;FIXROWS=1")});
    // Row by row, the header first: 4 rows of 3 columns make the 12 texts Zelle1 to Zelle12, so
    // the list must match the ROWS and COLUMNS given above.
    const QStringList zellen{QStringLiteral("Artikel"), QStringLiteral("Menge"), QStringLiteral("Preis"),
                             QStringLiteral("Äpfel"),   QStringLiteral("3"),     QStringLiteral("2,40"),
                             QStringLiteral("Brot"),    QStringLiteral("1"),     QStringLiteral("3,10"),
                             QStringLiteral("Milch"),   QStringLiteral("2"),     QStringLiteral("1,98")};
    for (int i = 0; i < zellen.size(); ++i)
        e << text(QStringLiteral("Zelle%1").arg(i + 1), zellen[i]);
    e << beschreibung(QStringLiteral("GRID_ENDE"), QStringLiteral("Tabelle_Ende"), {});
    e << text(QStringLiteral("Echo"), QStringLiteral("Echo: noch keine Eingabe"));
    e << beschreibung(QStringLiteral("BUTTON"), QStringLiteral("Meldung"),
                      {QStringLiteral("IP_32_INFORMATION"),
                       QStringLiteral("Meldung zeigen"),
                       QStringLiteral("TAB"),
                       {},
                       {},
                       {},
                       {}});
    e << text(
        QStringLiteral("Info"),
        QStringLiteral("Jedes Element dieses Fensters kommt vom <b>Demo-Server</b>. Jede Eingabe geht an "
                       "ihn und kommt als Befehl zurück in die Zeile <i>Echo</i> oben."),
        QStringLiteral("HTML;TEXT_BREIT"));
    e << beschreibung(QStringLiteral("BILD"), QStringLiteral("Bild"),
                      {QStringLiteral("IW_QV_RETURN_64"), QStringLiteral("KLICKBAR")});
    return e;
}

// State shared by the server's handler and the public methods. Members are initialised in the
// order they are declared, so pki must stay ahead of the cert it issues.
struct QVDemoServer::Impl {
    Optionen opt;
    QVTestPKI pki{QStringLiteral("quelvix Demo CA")};
    QVTestCert cert = pki.Ausstellen();
    QString caDatei;
    std::unique_ptr<QVFakeServer> srv;
    QList<QVDemo_Bild> bilder = QVDemo_Bilder();
    int port = 0;
    // Guards nachrichten and vergessen, which the handler writes and other threads read; mutable
    // because the reading methods are const.
    mutable std::mutex m;
    // The last messages (as many as the options keep), and how many arrived before the first of them.
    QStringList nachrichten;
    qint64 vergessen = 0;

    void log(const QString &zeile)
    {
        if (opt.log)
            opt.log(zeile);
        else
            std::fprintf(stderr, "quelvix-demo: %s\n", zeile.toLocal8Bit().constData());
    }

    // Receives one message up to the byte 1, cuts that byte off and records the text. Latin-1 maps
    // each byte to one character, so marks such as 0x8A arrive unchanged. The lock is taken only
    // after the receive, so a silent client does not block readers of the list.
    QString lies(QVFakeConn &c)
    {
        QByteArray b = c.RecvUntil(QByteArray(1, '\x01'), -1);
        b.chop(1);
        const QString msg = QString::fromLatin1(b);
        std::lock_guard lk(m);
        nachrichten << msg;
        // At least one message is kept, even with a setting of 0 or less. One arrival adds one
        // entry, so removing one is enough, and vergessen rises with it to keep the overall
        // numbering right.
        if (nachrichten.size() > std::max(1, opt.behalten)) {
            nachrichten.removeFirst();
            ++vergessen;
        }
        return msg;
    }

    // Texts must stay within Latin-1, as characters above U+00FF do not survive the conversion.
    static void sende(QVFakeConn &c, const QString &msg) { c.Send(msg.toLatin1() + '\x01'); }

    // A server function call inside the current exchange: the client's FUNK answer is its result.
    // While the call waits (for the user at a box) the client goes on polling in transactions of
    // its own: each gets its acknowledgement, and the wait goes on.
    QString rufe(QVFakeConn &c, const QString &name, const QStringList &params)
    {
        sende(c, funk(name, params));
        for (;;) {
            const QStringList a = felder(lies(c));
            if (a.value(0) == QLatin1String("FUNK")) {
                // An answer under another name is logged but still taken as the result.
                if (a.value(1) != name)
                    log(QStringLiteral("no answer to ") + name + QStringLiteral(": ") +
                        a.join(QLatin1Char('|')));
                // Empty when the answer has no third field. The answer gets no acknowledgement
                // here: the exchange it belongs to is still open and is closed by the caller's
                // loop.
                return a.value(2);
            }
            // Other messages, a change among them, are logged and acknowledged but not acted on
            // while the call waits.
            if (!istPoll(a) && a.value(0) != QLatin1String("RELEASE"))
                log(QStringLiteral("not part of the demo while ") + name + QStringLiteral(" waits: ") +
                    a.join(QLatin1Char('|')));
            sende(c, quittung());
        }
    }

    // A file into the client's folders as a server delivers one: the stream into the client's
    // temporary file, then FILE_DOWNLOAD moves it to its place.
    void liefern(QVFakeConn &c, const QVDemo_Bild &bild)
    {
        sende(c, nachricht({QStringLiteral("FILESEND_START"), QString::number(bild.daten.size()),
                            QString::number(kDateiBlock)}));
        // A picture of 2500 bytes goes out as blocks of 1024, 1024 and 452 bytes, since mid stops
        // at the end of the data. Base64 keeps picture bytes from being taken for the protocol's
        // marks. No answer is awaited until the call after the last block.
        for (qsizetype i = 0; i < bild.daten.size(); i += kDateiBlock)
            sende(c, nachricht({QStringLiteral("FILESEND_DATEN"),
                                QString::fromLatin1(bild.daten.mid(i, kDateiBlock).toBase64())}));
        sende(c, nachricht({QStringLiteral("FILESEND_ENDE")}));
        const QString a = rufe(c, QStringLiteral("FILE_DOWNLOAD"), {bild.ziel, QStringLiteral("FILESTREAM")});
        if (a != QLatin1String("OK"))
            log(QStringLiteral("picture not delivered: ") + bild.ziel + QStringLiteral(": ") + a);
    }

    // The pictures the client lacks, or holds in another size, by the resource check's answer:
    // per entry its path, time stamp and size, each followed by a line break, and the entry's end mark.
    void bilderLiefern(QVFakeConn &c)
    {
        QStringList pfade;
        for (const QVDemo_Bild &b : bilder)
            pfade << b.ziel;
        const QString antwort = rufe(c, QStringLiteral("PRUEF_RESOURCES"), pfade);
        // Size by path as the client reports it; the time stamp in the middle is not compared.
        QHash<QString, QString> groessen;
        for (const QString &eintrag : antwort.split(kSubFeld, Qt::SkipEmptyParts)) {
            const QStringList t = eintrag.split(kZeilenumbruch);
            groessen.insert(t.value(0), t.value(2));
        }
        // A path absent from the answer yields an empty text, which equals no number, so a missing
        // picture is delivered just like one of another size.
        for (const QVDemo_Bild &b : bilder)
            if (groessen.value(b.ziel) != QString::number(b.daten.size()))
                liefern(c, b);
    }

    // Writes the text into the "Echo" element. The two marks are removed first, because user text
    // containing them would end the property early or start another value.
    void echo(QVFakeConn &c, QString inhalt)
    {
        inhalt.remove(kEintrag);
        inhalt.remove(kWertTrenner);
        rufe(c, QStringLiteral("OBJEKT_AENDERN"),
             {QVDemo_Fenster, QStringLiteral("Echo"),
              QStringLiteral("INHALT") + kWertTrenner + inhalt + kEintrag});
    }

    // Returns only when the client has answered the box, so antwort, when given, is filled by
    // then.
    void meldung(QVFakeConn &c, const QString &titel, const QString &text, QString *antwort = nullptr)
    {
        const QString a = rufe(c, QStringLiteral("MELDUNG"),
                               {titel, text, QStringLiteral("OK"), QStringLiteral("1"), QStringLiteral("I")});
        if (antwort)
            *antwort = a;
    }

    // The opening sequence, one call after the other as each waits for its answer: settings,
    // pictures, menu, then the window. The pictures precede the menu and window, and the window is
    // created and filled before it is shown.
    void anmelden(QVFakeConn &c)
    {
        const auto setze = [&](const QStringList &p) { rufe(c, QStringLiteral("SET_SETTINGS"), p); };
        setze({QStringLiteral("QV_SESSION_ID"), QStringLiteral("DEMO-SITZUNG")});
        setze(
            {QStringLiteral("TCP_RECONNECT"), QStringLiteral("AKTIV"), {}, QStringLiteral("DEMO-RECONNECT")});
        setze({QStringLiteral("LOGIN"), QStringLiteral("demo")});
        setze({QStringLiteral("QV_TESTUMGEBUNG"), QStringLiteral("Demo")});
        bilderLiefern(c);
        rufe(c, QStringLiteral("HAUPTMENUE"),
             {QStringLiteral("FAV_VERT_PUNKTE"),
              liste({{QStringLiteral("DEMO_INFO"), QStringLiteral("{IP_32_INFORMATION}Über die Demo")}})});
        rufe(c, QStringLiteral("FENSTER_ERSTELLEN"), {QVDemo_Fenster, kTitel, QStringLiteral("ZOOM=J")});
        rufe(c, QStringLiteral("FENSTER_OBJEKTE_ERSTELLEN"), QVDemo_Elemente());
        rufe(c, QStringLiteral("FENSTER_ANZEIGEN"), {QVDemo_Fenster});
    }

    // A change: the message is "OC" #2 + the element's data + #2, the data being its name and its
    // fields, each followed by #2 (a window's own events: "FENSTER:" + window + ":" + the event).
    void aenderung(QVFakeConn &c, const QString &msg)
    {
        // Skips "OC" and its mark, three characters, then takes off the outer end mark.
        // "OC#2Name#2Anna#2#2" becomes "Name#2Anna#2", which felder splits into Name and Anna, and
        // the echo reads "Name = Anna".
        QString daten = msg.mid(3);
        if (daten.endsWith(kFeld))
            daten.chop(1);
        const QStringList f = felder(daten);
        const QString &name = f.value(0);
        // A menu choice carries its key after "*NAVI:", which is six characters long; DEMO_INFO is
        // the key that anmelden gave the entry.
        const qsizetype navi = name.indexOf(QLatin1String("*NAVI:"));
        if (navi >= 0) {
            if (name.mid(navi + 6) == QLatin1String("DEMO_INFO"))
                meldung(
                    c, QStringLiteral("Über die Demo"),
                    QStringLiteral("Der Demo-Server läuft auf diesem Rechner. Jede Eingabe im Fenster geht "
                                   "an ihn und kommt als Befehl zurück."));
            else
                meldung(c, kTitel, QStringLiteral("Nicht Teil der Demo"));
            return;
        }
        // The button is reported as window name, underscore and element name, so this depends on
        // the name given in QVDemo_Elemente.
        if (name == QVDemo_Fenster + QStringLiteral("_Meldung")) {
            QString antwort;
            meldung(c, kTitel, QStringLiteral("Sie haben die Schaltfläche gedrückt."), &antwort);
            echo(c, QStringLiteral("Meldung: ") + antwort);
            return;
        }
        // A field may hold several values parted by #3. They are joined with commas for reading,
        // and also because a #3 left in the text would end the parameter of the call that echo
        // makes.
        QStringList lesbar = f;
        for (QString &w : lesbar)
            w.replace(kSubFeld, QStringLiteral(", "));
        const QString kopf = lesbar.takeFirst();
        // The test uses f, since lesbar has already lost its first entry. An event without any
        // value is echoed by its name alone.
        echo(c, f.size() < 2 ? kopf : kopf + QStringLiteral(" = ") + lesbar.join(QStringLiteral(", ")));
    }

    // One connection's conversation, until the client goes or the server stops.
    void gespraech(QVFakeConn &c)
    {
        try {
            for (;;) {
                const QString msg = lies(c);
                const QStringList f = felder(msg);
                const QString &art = f.value(0);
                // Answered outside the usual form, without the final byte 1 and without an
                // acknowledgement. The literal is written in pieces because "\x02" directly
                // followed by "0" would be read as one longer escape.
                if (msg.startsWith(QLatin1String("CL_SEL"))) {
                    // The client stays on this server: no address, port 0, padded past what it reads first.
                    c.Send(QByteArray("CL_CONN\x02\x02"
                                      "0\x02"
                                      "--------"));
                    continue;
                }
                if (art == QLatin1String("INIT"))
                    anmelden(c);
                else if (art == QLatin1String("OC"))
                    aenderung(c, msg);
                else if (!istPoll(f) && art != QLatin1String("RELEASE"))
                    log(QStringLiteral("not part of the demo: ") +
                        QString(msg).replace(kFeld, QLatin1Char('|')));
                // Sent after the handling, so the function calls made by anmelden and aenderung
                // fall inside the exchange that this closes. Polls and RELEASE need nothing more
                // than this.
                sende(c, quittung());
            }
        } catch (const std::exception &) {
            // The client closed the connection, or the server stops.
        }
    }
};

// Any step that fails raises, so a constructed server has its files written and has been started.
QVDemoServer::QVDemoServer(const QString &ordner, Optionen opt) : d(std::make_unique<Impl>())
{
    d->opt = std::move(opt);
    if (!QDir().mkpath(ordner))
        throw std::runtime_error("cannot create the working folder");
    // Absolute, because the CA file's path goes into the settings and must hold whatever folder
    // the client is started in.
    const QString dir = QDir(ordner).absolutePath() + QLatin1Char('/');
    d->caDatei = dir + QStringLiteral("demo-ca.pem");
    QFile ca(d->caDatei);
    QFile quelle(d->pki.CaDatei());
    // The flush brings out write errors that buffering would otherwise hide until the file is
    // closed.
    if (!quelle.open(QIODevice::ReadOnly) || !ca.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        ca.write(quelle.readAll()) < 0 || !ca.flush())
        throw std::runtime_error("cannot write the CA file");

    QVFakeServer::Optionen so;
    // The server gets a pointer to the certificate inside Impl, so Impl must outlive it.
    so.cert = &d->cert;
    so.schrittTimeoutMs = 10000; // how long a send may stall: the client reads at once
    so.laufLimitMs = 0;
    so.jedeVerbindung = true;
    d->srv = std::make_unique<QVFakeServer>(so);
    // Kept as a copy, so that Port still answers after Stop has removed the server.
    d->port = d->srv->Port();
    d->srv->Do([impl = d.get()](QVFakeConn &c) { impl->gespraech(c); });

    const QString ini = dir + QStringLiteral("morvat.ini");
    const QString adresse = QStringLiteral("127.0.0.1");
    QStringList ports;
    // Seven entries with the same port, as every address below also names this one server: port
    // 5000 gives "5000,5000" and so on.
    for (int i = 0; i < 7; ++i)
        ports << QString::number(d->port);
    const QList<std::pair<QString, QString>> werte{{QStringLiteral("DefaultHost"), adresse},
                                                   {QStringLiteral("Primary1"), adresse},
                                                   {QStringLiteral("Primary2"), adresse},
                                                   {QStringLiteral("Cluster1"), adresse},
                                                   {QStringLiteral("Cluster2"), adresse},
                                                   {QStringLiteral("Cluster3"), adresse},
                                                   {QStringLiteral("Cluster4"), adresse},
                                                   {QStringLiteral("FixedAddress"), adresse},
                                                   {QStringLiteral("Ports"), ports.join(QLatin1Char(','))},
                                                   {QStringLiteral("CAFile"), d->caDatei}};
    // After the first failed write the remaining ones are skipped, and one error is raised for
    // them together.
    bool ok = true;
    for (const auto &[key, wert] : werte)
        ok = ok &&
             IniFileWrite(ini, QStringLiteral("Deployment"), key, wert, TQVFile_Ini_Type::tqvf_ini_OnlyUser);
    ok = ok && IniFileWrite(ini, QStringLiteral("Verbindung"), QStringLiteral("IPv6"), QStringLiteral("N"),
                            TQVFile_Ini_Type::tqvf_ini_OnlyUser);
    if (!ok)
        throw std::runtime_error("cannot write morvat.ini");
    // Started last, when the CA file and the settings a client needs to connect are in place.
    d->srv->Start();
}

QVDemoServer::~QVDemoServer()
{
    // Ends the server while the rest of Impl still exists. Left to Impl's own destruction, the
    // mutex and the message list, declared after srv, would be destroyed before it although its
    // handler uses them.
    Stop();
}

int QVDemoServer::Port() const
{
    return d->port;
}

QString QVDemoServer::CaDatei() const
{
    return d->caDatei;
}

QString QVDemoServer::Zeile() const
{
    return QStringLiteral("quelvix-demo 127.0.0.1:") + QString::number(Port());
}

void QVDemoServer::Stop()
{
    // Harmless when repeated, as resetting an empty pointer does nothing. The port, the CA path
    // and the recorded messages stay readable.
    d->srv.reset();
}

QStringList QVDemoServer::Nachrichten(qint64 ab) const
{
    // A list of its own, copied under the lock: a shared one would be detached by the
    // server thread's next append while the caller still reads it.
    std::lock_guard lk(d->m);
    // Turns an overall message number into a position in the kept list. With 10 forgotten and 5
    // kept, 12 gives position 2 and the last three messages, 3 gives all five, and 20 gives none.
    QStringList kopie =
        d->nachrichten.mid(qsizetype(std::clamp<qint64>(ab - d->vergessen, 0, d->nachrichten.size())));
    kopie.detach();
    return kopie;
}

qint64 QVDemoServer::AnzahlNachrichten() const
{
    std::lock_guard lk(d->m);
    // Counts every message ever received, the forgotten ones included. Passed later to Nachrichten
    // as ab, the number selects just what has arrived since, as far as it is still kept.
    return d->vergessen + d->nachrichten.size();
}
