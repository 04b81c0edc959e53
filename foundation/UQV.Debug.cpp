#include "UQV.Debug.h"

#include "QVException.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include "UQV.Utils.FileSystem.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdlib>
#include <ctime>
#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<CQVDebug *> g_instance{nullptr};

std::mutex g_hookLock;
TQVDebug_SendLogToMain g_logToMain;
TQVDebug_SendFehlerToMain g_fehlerToMain;
TQVDebug_Option_Update g_onOptionUpdate;

template <typename T> T readHook(const T &slot)
{
    std::lock_guard g(g_hookLock);
    return slot;
}

const char *const kCategories[][2] = {
    {"EXCEPTION", "Ausnahmefehler/Abstürze"},
    {"JUMPH", "Jump-Historie"},
    {"STOPUHR", "Stopuhr (TimeProfiling)"},
    {"DEVINFO", "Geräteinformation"},
    {"TIME", "Geschwindigkeit"},
    {"TCP", "Kommunikationsprotokoll"},
    {"TCPLOCK", "Kommunikation-SperrKontrolle"},
    {"TCPSTATUS", "Statusmeldungen während Kommunikation"},
    {"GETOBJ", "Objektermittlung (GetObjektByName)"},
    {"OC", "Objektaktionen (OnChange)"},
    {"DB", "Datenbanksteuerung"},
    {"RESIZE", "Größenberechnung/-anpassungen"},
    {"ZOOM", "Zoomfunktion"},
    {"TEXTCALC", "Textberechnungen (Höhe)"},
    {"VKB", "VirtualKeyboard"},
    {"FOC_CHANGE", "Fokus: Verlauf"},
    {"FOC_SET", "Fokus: manuelles Setzen"},
    {"FOC_VP", "Fokus: Scrollverhalten\\-manipulation"},
    {"MOUSE", "Mausverhalten (Bewegungen/Klicks)"},
    {"GESTURES", "Fingerbewegungen (Mobil)"},
    {"EI_NR", "EingabeObjekt(Nummer): Formatsprüfung"},
    {"EI_NR_CHECK", "EingabeObjekt(Nummer): Prüfung ChangeTracking"},
    {"STATUS", "Statusmeldungen"},
    {"TASK", "Tasks/Threadding"},
};

// The category table has a fixed capacity so that a lookup reads it without a
// lock: a slot is filled before the count that publishes it, and its code never
// changes afterwards; only the switch does, atomically.
constexpr int kMaxOptions = 64;
constexpr int kHeaderWidth = 40;
constexpr int kConsoleLine = 250;
constexpr int kConsoleLines = 5;
constexpr int kFileEntryCap = 102400;
constexpr auto kWriterWait = std::chrono::milliseconds(500);
constexpr auto kWriterPoll = std::chrono::milliseconds(10);

struct OptionSlot {
    QString kennung;
    QString beschreibung;
    std::atomic<bool> aktiv{false};
};

std::atomic<QVDebug_ClockFn> g_clock{nullptr};

QDateTime now()
{
    const QVDebug_ClockFn fn = g_clock.load(std::memory_order_acquire);
    return fn ? fn() : QDateTime::currentDateTime();
}

// Set while this thread writes an entry: a console hook that logs again would
// otherwise wait for itself.
thread_local bool t_writing = false;

// The name the server asks for becomes one file inside the Debug folder: no
// folder part, no placeholder, no "." or "..".
bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (QChar c : name)
        if (c.unicode() < 32 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('*') ||
            c == QLatin1Char(':'))
            return false;
    return true;
}

QString defaultFileName()
{
    return QLatin1String("DEBUG_Client_") + QU_Zeitstempel(true, true, true, now()) + QLatin1String(".qvlog");
}

// The time of one entry in the parts that the log shows.
struct Stempel {
    int jahr, monat, tag, stunde, minute, sekunde, milli;
};

Stempel stempelVon(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime z = t.time();
    return {d.year(), d.month(), d.day(), z.hour(), z.minute(), z.second(), z.msec()};
}

// The local time of now. Converting a time to local time asks the time-zone
// database each time through QDateTime (a stat of the zone file per call), so the
// broken-down time of the current second is kept per thread, and the system's zone
// is read again once a minute so that a changed zone still reaches the log.
Stempel jetzt()
{
    if (const QVDebug_ClockFn fn = g_clock.load(std::memory_order_acquire))
        return stempelVon(fn());
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    thread_local time_t sekunde = -1;
    thread_local time_t zoneGelesen = 0;
    thread_local std::tm tm{};
    if (ts.tv_sec != sekunde) {
        if (ts.tv_sec - zoneGelesen >= 60 || ts.tv_sec < zoneGelesen) {
            ::tzset();
            zoneGelesen = ts.tv_sec;
        }
        ::localtime_r(&ts.tv_sec, &tm);
        sekunde = ts.tv_sec;
    }
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            int(ts.tv_nsec / 1000000)};
}

QChar *ziffern(QChar *out, int value, int count)
{
    for (int i = count - 1; i >= 0; --i, value /= 10)
        out[i] = QChar(char16_t(u'0' + value % 10));
    return out + count;
}

// Plain loops over code units: a line's parts are short, and a call into the
// library for each costs more than the copy itself.
QChar *kopie(QChar *out, QStringView text)
{
    char16_t *__restrict to = reinterpret_cast<char16_t *>(out);
    const char16_t *__restrict from = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        to[i] = from[i];
    return out + text.size();
}

// The text with every U+008A as LF.
QChar *kopieMitZeilenumbruch(QChar *out, QStringView text)
{
    char16_t *__restrict to = reinterpret_cast<char16_t *>(out);
    const char16_t *__restrict from = text.utf16();
    const char16_t lf = QV_LF_SERVER.unicode();
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        to[i] = from[i] == lf ? u'\n' : from[i];
    return out + text.size();
}

constexpr qsizetype kFilePrefix = 22; // "yyyymmdd_hhnn_sszzz - "
constexpr qsizetype kEntryStamp = 11; // "hhnn_sszzz>"

// One file line, "yyyymmdd_hhnn_sszzz - " + entry + LF, written straight into
// line; the entry (from position kFilePrefix on) is the stamp "hhnn_sszzz>", the
// header and the text with U+008A as LF. Returns the entry's length before the cap.
qsizetype baueZeile(QString &line, const Stempel &t, const QString &opt, const QString &aufruf,
                    const QString &txt)
{
    const qsizetype kopf = std::max<qsizetype>(3 + opt.size() + aufruf.size(), kHeaderWidth);
    const qsizetype entry = kEntryStamp + kopf + txt.size();
    line.resize(kFilePrefix + entry + 1);
    QChar *o = line.data();
    o = ziffern(o, t.jahr, 4);
    o = ziffern(o, t.monat, 2);
    o = ziffern(o, t.tag, 2);
    *o++ = QLatin1Char('_');
    QChar *const stamp = o;
    o = ziffern(o, t.stunde, 2);
    o = ziffern(o, t.minute, 2);
    *o++ = QLatin1Char('_');
    o = ziffern(o, t.sekunde, 2);
    o = ziffern(o, t.milli, 3);
    *o++ = QLatin1Char(' ');
    *o++ = QLatin1Char('-');
    *o++ = QLatin1Char(' ');
    o = kopie(o, QStringView(stamp, 10));
    *o++ = QLatin1Char('>');
    QChar *const kopfStart = o;
    *o++ = QLatin1Char('*');
    o = kopie(o, opt);
    *o++ = QLatin1Char('(');
    o = kopie(o, aufruf);
    *o++ = QLatin1Char(')');
    while (o < kopfStart + kopf)
        *o++ = QLatin1Char('*');
    o = kopieMitZeilenumbruch(o, txt);
    *o = QLatin1Char('\n');
    if (entry > kFileEntryCap) {
        line.truncate(kFilePrefix + kFileEntryCap);
        line += QLatin1String(" ...(") + QString::number(entry) + QLatin1String(")\n");
    }
    return entry;
}

// The file holds UTF-16 little-endian code units: on a little-endian machine
// that is the string's own memory.
QByteArrayView utf16le(const QString &text, QByteArray &scratch)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    Q_UNUSED(scratch);
    return QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
#else
    scratch.resize(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        scratch[2 * i] = char(u & 0xFF);
        scratch[2 * i + 1] = char(u >> 8);
    }
    return scratch;
#endif
}

void schreibeUtf16le(QFile &file, const QString &text)
{
    QByteArray scratch;
    const QByteArrayView bytes = utf16le(text, scratch);
    file.write(bytes.data(), bytes.size());
}

// One line of the log goes to the file with its own write(), which is the flush
// after every line; nothing waits in a buffer of ours when the program dies.
void schreibeZeile(int fd, const QString &line)
{
    QByteArray scratch;
    const QByteArrayView bytes = utf16le(line, scratch);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the entry is lost; logging goes on
        done += n;
    }
}

} // namespace

struct CQVDebug::Impl {
    std::array<OptionSlot, kMaxOptions> options;
    std::atomic<int> count{0};
    std::mutex addLock;

    // The busy flag: one entry at a time reaches the hook and the file.
    std::mutex writeLock;
    std::unique_ptr<QFile> stream; // guarded by writeLock
    int fd = -1;                   // the stream's descriptor while it is open; guarded by writeLock
    const QString *writingTxt = nullptr; // the text being written; guarded by writeLock

    // Starting and ending run one at a time.
    std::mutex lifeLock;

    mutable std::mutex nameLock;
    QString file;
    QString fileName;

    // A filter over the enabled codes: a category that is off is usually
    // refused by this one atomic load, before the table is scanned.
    std::atomic<quint64> enabledMask{0};

    static quint64 maskBit(const QString &code)
    {
        if (code.isEmpty())
            return 0;
        return quint64(1) << ((unsigned(code.size()) * 7u + code.front().unicode() * 3u + code.back().unicode()) & 63u);
    }
    void refreshMask()
    {
        std::lock_guard g(addLock);
        quint64 mask = 0;
        const int n = count.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            if (options[i].aktiv.load())
                mask |= maskBit(options[i].kennung);
        enabledMask.store(mask, std::memory_order_release);
    }

    OptionSlot *find(const QString &opt)
    {
        if (opt.isEmpty())
            return nullptr;
        const int n = count.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i) {
            const QString &k = options[i].kennung;
            if (k.size() == opt.size() && k.front() == opt.front() && k == opt)
                return &options[i];
        }
        return nullptr;
    }
    void setNames(const QString &f, const QString &n)
    {
        std::lock_guard g(nameLock);
        file = f;
        fileName = n;
    }
};

void QVDebug_SetClock(QVDebug_ClockFn clock) { g_clock.store(clock, std::memory_order_release); }

void QVDebug_SetLogToMain(TQVDebug_SendLogToMain hook)
{
    std::lock_guard g(g_hookLock);
    g_logToMain = std::move(hook);
}

void QVDebug_SetFehlerToMain(TQVDebug_SendFehlerToMain hook)
{
    std::lock_guard g(g_hookLock);
    g_fehlerToMain = std::move(hook);
}

void QVDebug_SetOnOptionUpdate(TQVDebug_Option_Update hook)
{
    std::lock_guard g(g_hookLock);
    g_onOptionUpdate = std::move(hook);
}

bool QVDebug_HasFehlerToMain()
{
    std::lock_guard g(g_hookLock);
    return bool(g_fehlerToMain);
}

CQVDebug::CQVDebug() : d(std::make_unique<Impl>())
{
    QVJUMP("CQVDebug.Create");
    int n = 0;
    for (const auto &c : kCategories) {
        d->options[n].kennung = QString::fromUtf8(c[0]);
        d->options[n].beschreibung = QString::fromUtf8(c[1]);
        ++n;
    }
    d->count.store(n, std::memory_order_release);
    Option_Set(QStringLiteral("EXCEPTION"), true);
}

CQVDebug::~CQVDebug()
{
    QVJUMP("CQVDebug.Destroy");
    CQVDebug *self = this;
    g_instance.compare_exchange_strong(self, nullptr);
    Debug_Ende();
}

std::vector<CQVDebug_Option> CQVDebug::Options() const
{
    std::vector<CQVDebug_Option> out;
    const int n = d->count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        out.push_back({d->options[i].kennung, d->options[i].beschreibung, d->options[i].aktiv.load()});
    return out;
}

static void notifyOption(const CQVDebug_Option &o)
{
    if (auto hook = readHook(g_onOptionUpdate))
        hook(o);
}

void CQVDebug::OptionsReset()
{
    const int n = d->count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        OptionSlot &o = d->options[i];
        o.aktiv.store(o.kennung == QLatin1String("EXCEPTION"));
        if (i == n - 1)
            d->refreshMask();
        notifyOption({o.kennung, o.beschreibung, o.aktiv.load()});
    }
}

void CQVDebug::Option_Add(const QString &kenn, const QString &beschr)
{
    {
        std::lock_guard g(d->addLock);
        const int n = d->count.load(std::memory_order_relaxed);
        if (n >= kMaxOptions)
            return;
        d->options[n].kennung = kenn;
        d->options[n].beschreibung = beschr;
        d->count.store(n + 1, std::memory_order_release);
    }
    notifyOption({kenn, beschr, false});
}

void CQVDebug::Option_Set(const QString &opt, bool val)
{
    OptionSlot *o = d->find(opt);
    if (!o)
        return;
    o->aktiv.store(val);
    d->refreshMask();
    notifyOption({o->kennung, o->beschreibung, val});
}

bool CQVDebug::Option_Get(const QString &opt) const
{
    if (opt.isEmpty())
        return true;
    if (!(d->enabledMask.load(std::memory_order_acquire) & Impl::maskBit(opt)))
        return false;
    const OptionSlot *o = d->find(opt);
    return o && o->aktiv.load(std::memory_order_relaxed);
}

QString CQVDebug::Dbg_File() const
{
    std::lock_guard g(d->nameLock);
    return d->file;
}

QString CQVDebug::Dbg_File_Name() const
{
    std::lock_guard g(d->nameLock);
    return d->fileName;
}

static QString consoleText(const QString &entry)
{
    QString console = entry;
    for (int i = 1; i <= kConsoleLines; ++i) {
        if (console.size() <= i * kConsoleLine)
            break;
        if (i == kConsoleLines) {
            console = console.left(kConsoleLines * kConsoleLine) + QLatin1String("\n... -> More Data");
            break;
        }
        console.insert(i * kConsoleLine, QLatin1String("\n> "));
    }
    console.replace(QChar(2), QLatin1Char('|'));
    return console;
}

// Called with writeLock held; line is a file line as baueZeile builds it.
void CQVDebug::writeLocked(const QString &opt, const QString &line, qsizetype entryLength, const QString &txt,
                           bool SendToMain)
{
    t_writing = true;
    try {
        d->writingTxt = &txt;
        if (SendToMain)
            if (auto hook = readHook(g_logToMain))
                hook(opt, consoleText(line.mid(kFilePrefix, std::min<qsizetype>(entryLength, kFileEntryCap))));
        if (d->fd >= 0)
            schreibeZeile(d->fd, line);
    } catch (...) {
        // A failed entry is lost; logging goes on.
    }
    d->writingTxt = nullptr;
    t_writing = false;
}

// Called with writeLock held.
void CQVDebug::writeEntryLocked(const QString &opt, const QString &txt, bool SendToMain)
{
    QString line;
    const qsizetype entry = baueZeile(line, jetzt(), opt, QString(), txt);
    writeLocked(opt, line, entry, txt, SendToMain);
}

void CQVDebug::WriteToConsole(const QString &opt, const QString &aufruf, const QString &txt, bool SendToMain)
{
    if (!Aktiv() || !Option_Get(opt) || t_writing)
        return;
    // The line is built once per entry in a buffer that each thread keeps.
    thread_local QString line;
    const qsizetype entry = baueZeile(line, jetzt(), opt, aufruf, txt);
    // Writers poll the flag; an entry that waits too long is dropped.
    std::unique_lock g(d->writeLock, std::try_to_lock);
    for (auto waited = std::chrono::milliseconds(0); !g.owns_lock(); waited += kWriterPoll) {
        if (waited > kWriterWait)
            return;
        std::this_thread::sleep_for(kWriterPoll);
        g.try_lock();
    }
    // The log may have been closed while this entry waited.
    if (Aktiv())
        writeLocked(opt, line, entry, txt, SendToMain);
}

void CQVDebug::Debug_Start(const QString &datei_name)
{
    QVJUMP("CQVDebug.Debug_Start");
    std::lock_guard life(d->lifeLock);
    if (Aktiv()) {
        if (datei_name.isEmpty() || datei_name == Dbg_File_Name())
            return;
        endLocked();
    }
    const QString requested = datei_name.isEmpty() ? defaultFileName() : datei_name;
    const QString name = isPlainFileName(requested) ? requested : defaultFileName();
    if (QVFile_DebugPfad().isEmpty())
        throw EQV_Exception(QLatin1String("Debug-Ordner unbekannt: ") + name);
    // The name may come from the server: the file must lie in the Debug folder
    // and be a regular file of its own, never a link to one elsewhere or a FIFO.
    const QString path = QVFile_ResolveServerPath(QLatin1String("*Debug*") + name, true);
    const int fd = QVFile_OeffneRegulaer(path, O_WRONLY | O_CREAT, 0666);
    if (::ftruncate(fd, 0) != 0) {
        const QString err = QU_OSFehlerText(QStringLiteral("ftruncate"));
        ::close(fd);
        throw EQV_Exception(err);
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EQV_Exception(file->errorString());
    }
    if (file->write("\xFF\xFE", 2) != 2 || !file->flush()) {
        const QString err = file->errorString();
        file->close();
        QFile::remove(path);
        throw EQV_Exception(err);
    }
    std::lock_guard g(d->writeLock);
    d->stream = std::move(file);
    d->fd = d->stream->handle();
    d->setNames(path, requested);
    QVFile_EigeneDateiMerken(path);
    m_aktiv.store(true, std::memory_order_release);
    writeEntryLocked(QString(), QLatin1String("Debug wurde gestartet - Ablage = '") + path + QLatin1Char('\''), true);
}

void CQVDebug::Debug_Ende()
{
    QVJUMP("CQVDebug.Debug_Ende");
    std::lock_guard life(d->lifeLock);
    endLocked();
}

// Called with lifeLock held. Holding the writer lock while the file closes
// means a write in progress finishes first and no later write reaches it.
void CQVDebug::endLocked()
{
    std::lock_guard g(d->writeLock);
    if (Aktiv()) {
        writeEntryLocked(QString(), QStringLiteral("Debug-Modus wird beendet"), true);
    }
    d->fd = -1;
    if (d->stream) {
        d->stream->close();
        const QString file = Dbg_File();
        if (!Aktiv())
            QFile::remove(file);
        d->stream.reset();
        QVFile_EigeneDateiVergessen(file);
    }
    d->setNames(QString(), QString());
    m_aktiv.store(false, std::memory_order_release);
}

CQVDebug *QVDebug_Instance() { return g_instance.load(std::memory_order_acquire); }
void QVDebug_SetInstance(CQVDebug *logger) { g_instance.store(logger, std::memory_order_release); }

QString QVDebug_AktiveDatei(const CQVDebug *logger)
{
    return logger && logger->Aktiv() ? logger->Dbg_File() : QString();
}

// The logger when an entry of category would pass. An inactive logger costs one
// atomic load here, before any text is looked at.
static CQVDebug *enabledLogger(const QString &category)
{
    CQVDebug *dbg = QVDebug_Instance();
    return dbg && dbg->Aktiv() && dbg->Option_Get(category) ? dbg : nullptr;
}

bool QVDebug_Enabled(const QString &category) { return enabledLogger(category) != nullptr; }

void QVDebug_Log(const QString &category, const QString &origin, const QString &text, bool send_to_main)
{
    if (CQVDebug *dbg = enabledLogger(category))
        dbg->WriteToConsole(category, origin, text, send_to_main);
}

void QVDebug_LogListe(const QString &category, const QString &origin, const QStringList &list, bool send_to_main)
{
    CQVDebug *dbg = enabledLogger(category);
    if (!dbg)
        return;
    for (const QString &line : list)
        dbg->WriteToConsole(category, origin, line, send_to_main);
}

QString QVDebug_ExceptionClass(const std::exception &e)
{
    if (auto *q = dynamic_cast<const EQV_Exception *>(&e))
        return q->className();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                 std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
}

QString QVDebug_ExceptionMessage(const std::exception &e)
{
    if (auto *q = dynamic_cast<const EQV_Exception *>(&e))
        return q->message();
    return QString::fromUtf8(e.what());
}

QString QVDebug_ExceptionText(const std::exception &e)
{
    QString text = QLatin1String("Exception(Class:") + QVDebug_ExceptionClass(e) + QLatin1String("):") +
                   QVDebug_ExceptionMessage(e) + QV_LF_SERVER;
    auto *q = dynamic_cast<const EQV_Exception *>(&e);
    int n = 1;
    for (const EQV_Exception *inner = q ? q->inner() : nullptr; inner; inner = inner->inner(), ++n)
        text += QLatin1String("InnerException") + QString::number(n) + QLatin1String("(Class:") +
                inner->className() + QLatin1String("):") + inner->message() + QV_LF_SERVER;
    return text;
}

QString QVDebug_SteuerzeichenText(const QString &name, const QString &value)
{
    QString v = value;
    v.replace(QLatin1String("\r\n"), QLatin1String("<CRLF>"));
    v.replace(QLatin1Char('\r'), QLatin1String("<CR>"));
    v.replace(QLatin1Char('\n'), QLatin1String("<LF>"));
    v.replace(QV_LF_SERVER, QLatin1String("<SEP>"));
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        if (c.unicode() >= 1 && c.unicode() <= 31)
            out += QLatin1String("<$") + QString::number(c.unicode()) + QLatin1String("$>");
        else
            out += c;
    }
    return name.isEmpty() ? out : name + QLatin1String(" = ") + out;
}

QString QVDebug_ListeText(const QString &name, const QStringList &list)
{
    QString text = QLatin1String("Array-Inhalt von '") + name + QLatin1String("[]' (Count: ") +
                   QString::number(list.size()) + QLatin1Char(')') + QV_LF_SERVER;
    if (list.isEmpty())
        return text + QLatin1String("... Array ist leer!") + QV_LF_SERVER;
    for (int i = 0; i < list.size(); ++i)
        text += QVDebug_SteuerzeichenText(name + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'), list[i]) +
                QV_LF_SERVER;
    return text;
}

QString QVDebug_HandleText(const QString &name, const void *object)
{
    const qint32 low = qint32(quint32(quintptr(object) & 0xFFFFFFFFu));
    return QLatin1Char('\'') + name + QLatin1String("' = Hnd:") + QString::number(low) + QLatin1String(" || ");
}

QString QVDebug_TaskText(const QString &name, const IQVTask *task)
{
    return QLatin1Char('\'') + name + QLatin1String("'(") + QVTask_OriginText(task) + QLatin1Char(')');
}

void QVLogException(const QString &opt, const QString &origin, const std::exception &e, bool handle)
{
    if (QVMain_IsTerminating())
        return;
    QVJUMP("QVLogException");
    CQVDebug *dbg = QVDebug_Instance();
    if (dbg && dbg->Aktiv() && dbg->Option_Get(opt))
        QVDebug_Log(QStringLiteral("EXCEPTION"), origin,
                    opt + QLatin1String(" | ") + QVDebug_ExceptionClass(e) + QLatin1String(" | ") + QVDebug_ExceptionMessage(e));
    if (!handle)
        return;
    QString text = QLatin1String("Exception (Class: ") + QVDebug_ExceptionClass(e) + QLatin1String("): ") +
                   QVDebug_ExceptionMessage(e) + QV_LF_SERVER;
    auto *q = dynamic_cast<const EQV_Exception *>(&e);
    int n = 1;
    for (const EQV_Exception *inner = q ? q->inner() : nullptr; inner; inner = inner->inner(), ++n)
        text += QV_LF_SERVER + QLatin1String("InnerException ") + QString::number(n) + QLatin1String(" (Class: ") +
                inner->className() + QLatin1String("): ") + inner->message() + QV_LF_SERVER;
    QVFehlerbehandlung(origin, QString(), text);
}

// The error half: crash files, the result-markup reader and the central handler.
#include "UQV.DeviceInfo.Vars.h"
#include "UQV.Sprache.h"
#include "UQV.Version.h"

#include <QCoreApplication>
#include <QCryptographicHash>

void QVFehlerbehandlung(const QString &origin, const QString &titel, const QString &text)
{
    if (QVMain_IsTerminating())
        return;
    QVJUMP("QVFehlerbehandlung");
    QVJumpH_Info(QLatin1String("fehler_text=") + text);
    const QString kStart = QStringLiteral("*QT*TMain.Main_Activate|DelayedStart");
    const QString kAppException = QStringLiteral("TMain.AppException");
    QString t = titel;
    if (t.isEmpty()) {
        if (origin == kAppException)
            t = QStringLiteral("Unerwarteter Systemfehler");
        else if (origin == kStart)
            t = QStringLiteral("Fehler bei der App-Initialisierung");
        else
            t = QStringLiteral("Systemfehler");
    }
    const QString given = text;
    QString shown = text;
    shown.replace(QV_LF_SERVER, QLatin1Char('\n'));
    QVDebug_CrashFile(QStringLiteral("appcrash"), origin, t, shown);

    const TQVDebug_SendFehlerToMain hook = readHook(g_fehlerToMain);
    if (!hook)
        return;
    t += QLatin1String(" (@") + origin + QLatin1Char(')');
    if (QVMain_GetSnapshot().testumgebung.isEmpty()) {
        t = QVSprache_Text(QStringLiteral("ERROR_SYSTEM"));
        shown = QVSprache_Text(QStringLiteral("ERROR_MSG")) + QV_LF_SERVER;
    }
    const bool critical = origin == kStart || origin == QLatin1String("CFileCtrl.Create") || origin == kAppException;
    if (critical)
        shown += QV_LF_SERVER + QVSprache_Text(QStringLiteral("ERROR_MSG_CRIT"), origin, given);
    hook(t, shown, critical);
}

namespace {

std::mutex g_crashLock;
QString g_fensterAktiv;
QString g_fensterZuvor;

// The session identifier names the session in a reconnect; a crash file that is
// passed on to support shows only a short fingerprint of it.
QString maskedSessionId(const QString &id)
{
    if (id.isEmpty())
        return id;
    const QByteArray h = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().toUpper();
    return QLatin1String("*** (SHA-256: ") + QString::fromLatin1(h.left(8)) + QLatin1Char(')');
}

} // namespace

void QVDebug_SetFensternamen(const QString &aktiv, const QString &zuvor_aktiv)
{
    std::lock_guard g(g_crashLock);
    g_fensterAktiv = aktiv;
    g_fensterZuvor = zuvor_aktiv;
}

void QVDebug_Fensternamen(QString &aktiv, QString &zuvor_aktiv)
{
    std::lock_guard g(g_crashLock);
    aktiv = g_fensterAktiv;
    zuvor_aktiv = g_fensterZuvor;
}

void QVDebug_CrashFile(const QString &kind, const QString &origin, const QString &titel, const QString &text)
{
    try {
        QString folder = kind == QLatin1String("appcrash") ? QVFile_ErrorPfad() : QVFile_DebugPfad();
        if (folder.isEmpty())
            folder = QVFile_ExePfad();
        if (folder.isEmpty())
            throw EQV_Exception(QStringLiteral("Kein Pfad für Absturz-/Dump-Protokoll definiert!"));
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');

        const QVMain_Snapshot s = QVMain_GetSnapshot();
        QString aktiv, zuvor;
        QVDebug_Fensternamen(aktiv, zuvor);
        QString fehler = text;
        fehler.replace(QV_LF_SERVER, QLatin1Char('\n'));
        const QChar lf = QLatin1Char('\n');
        QString c;
        c += QLatin1String("----- ") + titel + QLatin1String(" -----") + lf;
        c += QLatin1String("Server-User/-Verteileraktion: ") + s.vertProg + lf;
        c += QLatin1String("Aufruf/Funktion: ") + origin + lf;
        c += QLatin1String("Fehler:") + lf;
        c += fehler;
        c += QLatin1String("\n\n----- Device-Infos -----\n");
        c += QLatin1String("Software: quelvix\n");
        c += QLatin1String("OS: ") + QVDevInfo_OS_Name() + lf;
        c += QLatin1String("Client-Version: ") + QV_ClientVersion + lf;
        c += QLatin1String("UserLoggedIn: ") + s.login + lf;
        c += QLatin1String("DeviceID: ") + s.deviceId + lf;
        c += QLatin1String("SessionID: ") + maskedSessionId(s.sessionId) + lf;
        c += QLatin1String("NID: ") + QVDevInfo_NID() + lf;
        c += QLatin1String("Who: ") + QVDevInfo_Who() + lf;
        c += QLatin1String("Testumg.: ") + s.testumgebung;
        c += QLatin1String("\n\n----- Object-Controller -----\n");
        c += QLatin1String("Verteilerprogramm: ") + s.vertProg + lf;
        c += QLatin1String("Aktives Fenster/Programm(?): ") + aktiv + lf;
        c += QLatin1String("Zuvor aktives Fenster: ") + zuvor;
        c += QLatin1String("\n\n----- Programmstack / Threads -----\n");
        c += QVJumpH_DumpAll();

        // Two faults in the same millisecond get two files instead of one overwriting the other.
        const QString base = folder + (kind.isEmpty() ? QStringLiteral("appdump") : kind) + QLatin1Char('_') +
                             QU_Zeitstempel(true, true, true);
        QFile f(base + QLatin1String(".txt"));
        for (int n = 2; !f.open(QIODevice::WriteOnly | QIODevice::NewOnly); ++n) {
            if (!f.exists() || n > 100)
                return;
            f.setFileName(base + QLatin1Char('_') + QString::number(n) + QLatin1String(".txt"));
        }
        f.write("\xFF\xFE", 2);
        schreibeUtf16le(f, c);
        f.close();
    } catch (...) {
        // A crash file that cannot be written must not add a second fault.
    }
}

namespace {

// Replaces every item prefix + inner + ">" by its sentence and U+008A in one
// pass from left to right: inserted sentences are never scanned again, so a
// language text that itself holds an item cannot make the loop run away.
QString replaceItems(const QString &text, const QString &prefix, const std::function<QString(const QString &)> &sentence)
{
    QString out;
    int pos = 0;
    for (;;) {
        const int start = text.indexOf(prefix, pos);
        const int end = start < 0 ? -1 : text.indexOf(QLatin1Char('>'), start);
        if (end < 0) {
            out += QStringView(text).mid(pos);
            return out;
        }
        out += QStringView(text).mid(pos, start - pos);
        out += sentence(text.mid(start + prefix.size(), end - start - prefix.size())) + QV_LF_SERVER;
        pos = end + 1;
    }
}

} // namespace

void QVDebug_MarkupToText(QString &text)
{
    text = replaceItems(text, QStringLiteral("<Error:"), [](const QString &inner) {
        const int hash = inner.indexOf(QLatin1Char('#'));
        QString code = (hash < 0 ? inner : inner.left(hash)).toUpper();
        QString field = hash < 0 ? QString() : inner.mid(hash + 1);
        if (code == QLatin1String("NO_PERMISSION"))
            code = QStringLiteral("NO_PERM");
        else if (code == QLatin1String("NICHT_VORHANDEN"))
            code = QStringLiteral("NOT_EXIST");
        else if (code == QLatin1String("ANGABE_UNGUELTIG"))
            code = QStringLiteral("INVALID");
        if (code != QLatin1String("TCODE"))
            field = field.toUpper();
        return QVSprache_Text(QLatin1String("E_") + code, field);
    });
    text = replaceItems(text, QStringLiteral("<Wert:"), [](const QString &inner) {
        const int hash = inner.indexOf(QLatin1Char('#'));
        const QString field = (hash < 0 ? inner : inner.left(hash)).toUpper();
        const QString value = hash < 0 ? QString() : inner.mid(hash + 1);
        return QVSprache_Text(QStringLiteral("E_WERT"), field, value);
    });
}
