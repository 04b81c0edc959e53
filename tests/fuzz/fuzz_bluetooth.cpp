// Bluetooth LE devices and server commands from the bytes: names, manufacturer
// data, readings, services with their inclusions (rings included), values and
// timings of the fake platform, then a run of "BT_" calls. Every answer must be
// free of the framing characters, every list item well formed, and no call may
// wait in virtual time past the bounds.
#include "QVFakeBle.h"

#include "QVException.h"
#include "UQV.Bluetooth.h"
#include "UQV.Main.FunktionDef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Cursor over the input, shared by all the helpers below. Past the end b() keeps returning 0, so a
// short input still builds a complete scenario: counts become zero and choices fall to their first
// entry.
struct Leser {
    const uint8_t *d;
    size_t n, i = 0;
    uint8_t b() { return i < n ? d[i++] : 0; }
    QByteArray bytes(int max)
    {
        // The length byte is reduced modulo max + 1, so max itself can be reached: with max 12, a
        // byte of 30 asks for 30 % 13 = 4 bytes.
        const int len = std::min<int>(b() % (max + 1), int(n - std::min(i, n)));
        QByteArray r(reinterpret_cast<const char *>(d + i), len);
        i += size_t(len);
        return r;
    }
    // Latin-1 turns each byte into one character, so names can carry the very codes that pruefen
    // looks for in answers (0 to 3, 0x9B, 0x9C).
    QString text(int max) { return QString::fromLatin1(bytes(max)); }
};

// Devices and command parameters draw from this one small pool; freely built UUIDs would almost
// never match each other.
const char *const kUuids[] = {
    "{B5B50001-0815-4711-B5B5-B52018B52018}", "{B5B5B502-0815-4711-B5B5-B52018B52018}",
    "{B5B5B505-0815-4711-B5B5-B52018B52018}", "{0000180f-0000-1000-8000-00805f9b34fb}",
    "{00002a19-0000-1000-8000-00805f9b34fb}", "{12345678-9abc-def0-1234-56789abcdef0}",
    "{0000ffff-0000-1000-8000-00805f9b34fb}", "{00001800-0000-1000-8000-00805f9b34fb}",
};
constexpr int kAnzahlUuids = int(sizeof kUuids / sizeof *kUuids);

const char *const kBefehle[] = {
    "BT_INIT",
    "BT_DELETE",
    "BT_GET_DEVICE_NAME",
    "BT_SET_UUID",
    "BT_DISCOVER",
    "BT_SET_DEVICE",
    "BT_DISCONNECT",
    "BT_RSSI",
    "BT_SERVICES_GET",
    "BT_CHARACTERISTICS_GET",
    "BT_CHAR_READ",
    "BT_CHAR_WRITE",
    "BT_CHAR_GET_NOTIFY",
    "BT_SEND_CMD",
    "BT_FOO",
};
constexpr int kAnzahlBefehle = int(sizeof kBefehle / sizeof *kBefehle);

QUuid uuid(Leser &l)
{
    return QVFakeBle_Uuid(kUuids[l.b() % kAnzahlUuids]);
}

int dauer(Leser &l)
{
    static const int dauern[] = {0, 20, 500, 1000, -1};
    return dauern[l.b() % 5];
}

// Cases 0 and 1 aim at things that can exist: a UUID from the pool, or AA:0 to AA:3, the addresses
// given to the up to four devices. Case 2 gives signed numbers from -4736 to 4699; a byte of 200
// becomes -56 * 37 = -2072.
QString parameter(Leser &l)
{
    switch (l.b() % 4) {
    case 0:
        return QString::fromLatin1(kUuids[l.b() % kAnzahlUuids]);
    case 1:
        return QStringLiteral("AA:%1").arg(l.b() % 4);
    case 2:
        return QString::number(int(int8_t(l.b())) * 37);
    default:
        return l.text(24);
    }
}

// The answer is printed as hex because the characters complained about are mostly unprintable.
[[noreturn]] void fehler(const char *was, const QString &cmd, const QString &answer)
{
    std::fprintf(stderr, "%s: %s -> %s\n", was, qPrintable(cmd), qPrintable(answer.toUtf8().toHex(' ')));
    std::abort();
}

void pruefen(const QString &cmd, const QString &answer)
{
    for (const QChar c : answer)
        if (c.unicode() <= 3)
            fehler("framing character", cmd, answer);
    // A stopped scan puts its notice in front of the list or of the no-devices text.
    const QString abgebrochen = QStringLiteral("<CANCELED>Suche angehalten.") + QChar(0x9B);
    // The notice ends in 0x9B itself. Left in place, it would count as a list item without its
    // 0x9C and be reported as malformed.
    const QString rest = answer.startsWith(abgebrochen) ? answer.mid(abgebrochen.size()) : answer;
    if (!rest.contains(QChar(0x9B)))
        return;
    QStringList items = rest.split(QChar(0x9B));
    // Each item is closed by 0x9B, not merely separated by it, so a whole list splits into its
    // items plus one empty tail. Text after the last 0x9B means a truncated item.
    if (!items.last().isEmpty())
        fehler("list without its end", cmd, answer);
    items.removeLast();
    for (const QString &item : items)
        if (item.count(QChar(0x9C)) != 1)
            fehler("malformed list item", cmd, answer);
}

bool einrichten()
{
    QVM_Hooks hooks;
    hooks.Beenden = [] { return false; };
    QVMain_SetHooks(hooks);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool bereit = einrichten();
    (void)bereit;
    Leser l{data, size};
    // Clock and platform are new for each input, so a finding can be repeated from its bytes
    // alone.
    auto uhr = std::make_shared<QVBleTestUhr>();
    auto fake = std::make_shared<QVFakeBle>(uhr);
    const int geraete = l.b() % 5;
    for (int g = 0; g < geraete; ++g) {
        const QByteArray hersteller = l.bytes(12);
        QList<int> rssi;
        for (int k = l.b() % 6; k > 0; --k)
            rssi << int(int8_t(l.b()));
        QVFakeBleGeraet d = QVFakeBle_Geraet(QStringLiteral("AA:%1").arg(g), l.text(16), rssi,
                                             (l.b() & 1) ? &hersteller : nullptr);
        d.txPower = (l.b() & 1) ? int(l.b()) : -1;
        // Only 32 of the 256 byte values refuse the connection, which lets most devices reach the
        // code behind it.
        d.verbindbar = (l.b() & 7) != 0;
        for (int s = l.b() % 4; s > 0; --s) {
            RQVBle_Dienst dienst;
            dienst.uuid = uuid(l);
            for (int k = l.b() % 3; k > 0; --k)
                dienst.merkmale << uuid(l);
            // Inclusions come from the same pool as the services, so a service can include itself
            // or one that includes it back.
            for (int k = l.b() % 3; k > 0; --k)
                dienst.enthalten << uuid(l);
            d.dienste << dienst;
        }
        for (int k = l.b() % 3; k > 0; --k)
            d.werte.insert(uuid(l), l.bytes(12));
        d.leseDauer_ms = dauer(l);
        d.schreibDauer_ms = dauer(l);
        d.schreibOk = l.b() & 1;
        d.notifyMoeglich = (l.b() & 7) != 0;
        d.notifyNach_ms = dauer(l);
        d.notifyWert = l.bytes(12);
        fake->geraete << d;
    }
    fake->an = (l.b() & 15) != 0;
    fake->scanEndet = l.b() & 1;
    fake->scanFehler = (l.b() & 7) == 0;

    CBT_Ctrl ctrl(QVFakeBle::Fabrik(fake), uhr);
    // The calls share one controller, so later ones meet the state left by earlier ones. Stopping
    // at the end of the input avoids a tail of identical BT_INIT calls made from zeros.
    for (int befehle = 0; befehle < 12 && l.i < l.n; ++befehle) {
        const QString cmd = QString::fromLatin1(kBefehle[l.b() % kAnzahlBefehle]);
        QStringList p;
        for (int k = l.b() % 4; k > 0; --k)
            p << parameter(l);
        if (p.isEmpty())
            p << QString(); // the dispatcher's least: one empty parameter
        // Scheduled before the call so that the stop can fall due while it waits, at most 255 * 40
        // = 10200 virtual ms later.
        if (l.b() % 5 == 0)
            uhr->Nach(l.b() * 40, [&ctrl] { ctrl.StopDiscovery(); });
        const qint64 start = uhr->ms;
        QString answer;
        try {
            answer = ctrl.TCPFunctions(cmd, p);
        } catch (const EQV_ConvertError &) {
            // Only a conversion error is an accepted outcome; any other exception escapes and ends
            // the run as a failure.
            answer = QStringLiteral("!FEHLER!");
        }
        // the longest a call may take: connect, services, write, and the
        // notification wait at its bound (or a scan at its bound)
        const qint64 grenze = 2000 + 10000 + 5000 + 200 + 600 * 1000 + 200 + 1000;
        // The bound adds up to 618400 ms, measured on the virtual clock.
        if (uhr->ms - start > grenze)
            fehler("waited past the bounds", cmd, QString::number(uhr->ms - start));
        pruefen(cmd, answer);
    }
    return 0;
}
