#include "UQV.Debug.JumpH.h"

#include "UQV.Debug.h"
#include "UQV.Utils.Task.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

constexpr int kStoredLevels = 98; // names are kept for levels 1..98
constexpr int kInfoLevels = 99;   // information is kept for levels 0..99
constexpr int kGlobalHistoryLimit = 40;
constexpr int kThreadHistoryLimit = 20;
constexpr int kGlobalLines = kGlobalHistoryLimit + 1; // the global history's most lines
constexpr int kThreadLines = kThreadHistoryLimit + 1; // a thread's history's most lines
// A thread's own lines: enough for its share of the global history plus the one
// information line its history may start with.
constexpr int kRing = kGlobalLines + 1;
// Time stamps of a thread's last ordinary lines, from which a line's number is
// counted when it is dumped.
constexpr int kStamps = 1024;

// Every thread traces into its own stack and history without a lock shared with
// other threads; the numbered order across threads comes from a time stamp per
// line that all processors read alike (the time-stamp counter where there is one).
inline quint64 stempel()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return quint64(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// One history line, kept in parts and formatted only when dumped.
struct Zeile {
    quint64 zeit = 0;
    quint64 nr = 0;           // the thread's ordinary lines up to this one (itself included)
    int level = 0;
    bool mainThread = false;
    bool global = false;      // an ordinary line (it also belongs to the global history)
    QString links;            // text before the joiner, or the whole text
    const char *joiner = nullptr; // " >> ", " << " or none
    QString rechts;
    QString zusatz;           // "   ***   "-joined information, shown in the thread's history only
};

// The owner thread holds it for every change; a dump holds it while it copies.
// Uncontended it costs one exchange, which is all the owner ever meets.
class SpinLock {
public:
    void lock()
    {
        while (m_flag.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

// Aligned so that no two threads' stacks share a cache line.
struct alignas(64) QVJumpStack {
    quintptr thread_id = 0;
    QString thread_id_txt;
    // Whether this is the main thread, when that was known as the stack was made
    // (the application object existed); otherwise asked on every line.
    bool mainBekannt = false;
    bool istMain = false;
    SpinLock lock;
    int cur_level = 0;
    std::array<QString, 100> proc_per_level;
    std::array<QString, 100> procinfo_per_level;
    // The thread's lines, oldest first from `anfang`; the last `jAnzahl` of them are its history.
    std::array<Zeile, kRing> zeilen;
    int anfang = 0;
    int anzahl = 0;
    int jAnzahl = 0;
    quint64 gesamt = 0; // ordinary lines so far
    std::array<quint64, kStamps> stempel{};

    Zeile &zeile(int i) { return zeilen[(anfang + i) % kRing]; }
    const Zeile &zeile(int i) const { return zeilen[(anfang + i) % kRing]; }
    Zeile &neueZeile()
    {
        if (anzahl == kRing) {
            anfang = (anfang + 1) % kRing;
            --anzahl;
        }
        return zeilen[(anfang + anzahl++) % kRing];
    }
};

struct State {
    quint64 generation = 0;
    std::mutex listLock; // the stack list only; never taken while tracing on a known thread
    std::vector<std::unique_ptr<QVJumpStack>> stacks;
};

// States are never freed, not even when the process ends: a thread that read the
// state just before a shutdown, or a pool thread still running at exit, may still
// be writing into it, and must not write into freed memory.
std::mutex g_lifeLock;
std::vector<std::unique_ptr<State>> &g_states = *new std::vector<std::unique_ptr<State>>;
std::atomic<State *> g_state{nullptr};
std::atomic<quint64> g_generation{0};

// The stack of the calling thread is cached per thread; the cache is valid only
// for the state it was found in (tests restart the module).
thread_local QVJumpStack *t_stack = nullptr;
thread_local quint64 t_generation = 0;

QVJumpStack *findStack(State &st)
{
    if (t_stack && t_generation == st.generation)
        return t_stack;
    const quintptr id = QVTask_GetThreadID();
    std::lock_guard g(st.listLock);
    for (auto &s : st.stacks) {
        if (s->thread_id == id) {
            t_stack = s.get();
            t_generation = st.generation;
            return t_stack;
        }
    }
    auto s = std::make_unique<QVJumpStack>();
    s->thread_id = id;
    s->thread_id_txt = QVTask_ThreadIDToHex(id);
    s->proc_per_level[0] = QStringLiteral("**");
    s->mainBekannt = QCoreApplication::instance() != nullptr;
    s->istMain = s->mainBekannt && QVTask_IsMainThread();
    t_stack = s.get();
    t_generation = st.generation;
    st.stacks.push_back(std::move(s));
    return t_stack;
}

// The calling thread's stack, locked; null before start-up and after shutdown.
class Eigener {
public:
    Eigener()
    {
        State *st = g_state.load(std::memory_order_acquire);
        if (!st)
            return;
        m_stack = findStack(*st);
        m_stack->lock.lock();
    }
    ~Eigener()
    {
        if (m_stack)
            m_stack->lock.unlock();
    }
    Eigener(const Eigener &) = delete;
    Eigener &operator=(const Eigener &) = delete;
    QVJumpStack *operator->() const { return m_stack; }
    QVJumpStack &operator*() const { return *m_stack; }
    explicit operator bool() const { return m_stack != nullptr; }

private:
    QVJumpStack *m_stack = nullptr;
};

// An ordinary line: numbered, part of the global history and of the thread's.
bool istMainThread(const QVJumpStack &stack)
{
    return stack.mainBekannt ? stack.istMain : QVTask_IsMainThread();
}

Zeile &ordinaryLine(QVJumpStack &stack)
{
    const bool isMain = istMainThread(stack);
    Zeile &z = stack.neueZeile();
    z.zeit = stempel();
    z.nr = ++stack.gesamt;
    stack.stempel[(z.nr - 1) % kStamps] = z.zeit;
    z.level = stack.cur_level;
    z.mainThread = isMain;
    z.global = true;
    z.zusatz.clear();
    if (!isMain && stack.cur_level == 0)
        stack.jAnzahl = 0; // a worker has just left its outermost routine
    stack.jAnzahl = std::min(stack.jAnzahl + 1, kThreadLines);
    return z;
}

void informationLine(QVJumpStack &stack, const QString &text)
{
    if (stack.jAnzahl > 0) {
        Zeile &letzte = stack.zeile(stack.anzahl - 1);
        letzte.zusatz += QLatin1String("   ***   ") + text;
        return;
    }
    Zeile &z = stack.neueZeile();
    z.zeit = stempel();
    z.nr = stack.gesamt;
    z.level = stack.cur_level;
    z.mainThread = istMainThread(stack);
    z.global = false;
    z.links = text;
    z.joiner = nullptr;
    z.rechts.clear();
    z.zusatz.clear();
    stack.jAnzahl = 1;
}

bool suppressesHistory(const QString &name)
{
    return name.contains(QLatin1String("CQVDebug.WriteToConsole|WriteMemo"));
}

// ---- Dumps ----

// What a dump needs of one thread, copied under its lock.
struct Abzug {
    const QVJumpStack *stack = nullptr;
    quint64 gesamt = 0;
    std::vector<quint64> stempel; // its last ordinary lines' stamps, oldest first
};

struct DumpZeile {
    Zeile z;
    QString threadHex;
    const QVJumpStack *stack = nullptr;
};

Abzug abzugVon(QVJumpStack &s)
{
    Abzug a;
    a.stack = &s;
    std::lock_guard g(s.lock);
    a.gesamt = s.gesamt;
    const quint64 n = std::min<quint64>(s.gesamt, kStamps);
    a.stempel.reserve(n);
    for (quint64 nr = s.gesamt - n + 1; nr <= s.gesamt; ++nr)
        a.stempel.push_back(s.stempel[(nr - 1) % kStamps]);
    return a;
}

// The number a line carries: the count of ordinary lines of every thread up to it,
// running from 1 to 999 and then from 1 again. Another thread's lines before it are
// its total less those stamped later; should that thread have written more lines
// since than it keeps stamps of, its older lines all count as earlier.
int nummer(const DumpZeile &d, const std::vector<Abzug> &alle)
{
    quint64 n = d.z.nr;
    for (const Abzug &a : alle) {
        if (a.stack == d.stack)
            continue;
        const auto spaeter = std::upper_bound(a.stempel.begin(), a.stempel.end(), d.z.zeit);
        n += a.gesamt - quint64(a.stempel.end() - spaeter);
    }
    return n == 0 ? 0 : int((n - 1) % 999 + 1);
}

QString format(const DumpZeile &d, int nr, bool mitZusatz)
{
    QString line = QLatin1Char('J') + QString::number(nr).rightJustified(3, QLatin1Char(' ')) + QLatin1String("-L") +
                   QString::number(d.z.level).rightJustified(2, QLatin1Char(' ')) + QLatin1Char('-') +
                   (d.z.mainThread ? QLatin1String("M*") : QLatin1String("T*")) + d.threadHex +
                   QLatin1String(" : ") + d.z.links;
    if (d.z.joiner)
        line += QLatin1String(d.z.joiner) + d.z.rechts;
    if (mitZusatz)
        line += d.z.zusatz;
    return line;
}

std::vector<QVJumpStack *> alleStacks(State &st)
{
    std::lock_guard g(st.listLock);
    std::vector<QVJumpStack *> out;
    for (auto &s : st.stacks)
        out.push_back(s.get());
    return out;
}

QString dumpThread(State &st, const QString &requested, bool with_stack, bool with_history)
{
    QString result;
    if (!with_stack && !with_history)
        return result;
    const QString name = requested.isEmpty() ? QStringLiteral("GLOBAL") : requested;
    const bool global = name == QLatin1String("GLOBAL");
    const std::vector<QVJumpStack *> stacks = alleStacks(st);
    QVJumpStack *stack = nullptr;
    if (!global) {
        for (QVJumpStack *s : stacks)
            if (s->thread_id_txt == name)
                stack = s;
        if (!stack)
            return result;
    }

    std::vector<DumpZeile> history;
    QStringList levels;
    // Each thread is copied under its own lock: a dump is consistent per thread.
    for (QVJumpStack *s : stacks) {
        if (!global && s != stack)
            continue;
        std::lock_guard g(s->lock);
        if (global) {
            for (int i = 0; i < s->anzahl; ++i)
                if (s->zeile(i).global)
                    history.push_back({s->zeile(i), s->thread_id_txt, s});
        } else {
            for (int i = s->anzahl - s->jAnzahl; i < s->anzahl; ++i)
                history.push_back({s->zeile(i), s->thread_id_txt, s});
            const int top = std::min(s->cur_level, kInfoLevels);
            for (int level = 0; level <= top; ++level)
                levels << s->proc_per_level[level] + s->procinfo_per_level[level];
        }
    }
    if (global) {
        std::sort(history.begin(), history.end(), [](const DumpZeile &a, const DumpZeile &b) {
            return a.z.zeit != b.z.zeit ? a.z.zeit < b.z.zeit : a.stack < b.stack;
        });
        if (history.size() > size_t(kGlobalLines))
            history.erase(history.begin(), history.end() - kGlobalLines);
    }
    std::vector<Abzug> abzuege;
    if (with_history)
        for (QVJumpStack *s : stacks)
            abzuege.push_back(abzugVon(*s));

    if (with_stack && stack) {
        result += QLatin1String("*** Stack-Liste (") + name + QLatin1String(") ***\n");
        for (int level = 0; level < levels.size(); ++level)
            result += QLatin1String("Level ") + QString::number(level).rightJustified(2, QLatin1Char(' ')) +
                      QLatin1String(": ") + levels[level] + QLatin1Char('\n');
    }
    if (with_history) {
        result += QLatin1String("*** Jump-Historie (") + name + QLatin1String(") ***\n");
        for (const DumpZeile &d : history)
            result += format(d, nummer(d, abzuege), !global) + QLatin1Char('\n');
    }
    return result;
}

} // namespace

void QVJumpH_Startup()
{
    std::lock_guard g(g_lifeLock);
    if (g_state.load())
        return;
    auto st = std::make_unique<State>();
    st->generation = g_generation.fetch_add(1) + 1;
    g_state.store(st.get(), std::memory_order_release);
    g_states.push_back(std::move(st));
}

void QVJumpH_Shutdown()
{
    std::lock_guard g(g_lifeLock);
    g_state.store(nullptr, std::memory_order_release);
}

void QVJumpH_Enter(const QString &name, bool no_history)
{
    Eigener stack;
    if (!stack)
        return;
    stack->cur_level = stack->cur_level + 1;
    const int level = stack->cur_level;
    if (suppressesHistory(name))
        no_history = true;
    if (level <= kStoredLevels) {
        stack->proc_per_level[level] = name;
        if (!stack->procinfo_per_level[level].isEmpty())
            stack->procinfo_per_level[level].clear();
    }
    if (no_history)
        return;
    Zeile &z = ordinaryLine(*stack);
    if (level <= kStoredLevels) {
        z.links = stack->proc_per_level[level - 1];
        z.joiner = " >> ";
        z.rechts = name;
    } else {
        z.links.clear();
        z.joiner = nullptr;
        z.rechts.clear();
    }
}

void QVJumpH_Leave(const QString &name, bool no_history)
{
    Eigener stack;
    if (!stack)
        return;
    // The common case, one matching level, stays in parts; only the unusual
    // multi-level pop builds its text.
    QString links, rechts, text;
    bool simple = false;
    int passes = 0;
    for (;;) {
        if (stack->cur_level == 0) {
            if (simple) {
                text = links + QLatin1String(" << ") + rechts;
                simple = false;
            }
            text = QLatin1String("!!! ") + text;
            break;
        }
        stack->cur_level = stack->cur_level - 1;
        const int level = stack->cur_level;
        ++passes;
        if (simple) {
            text = links + QLatin1String(" << ") + rechts;
            simple = false;
        }
        if (!text.isEmpty())
            text = QLatin1String(" !! ") + text;
        const bool stored = level <= kStoredLevels;
        if (stored) {
            if (passes == 1) {
                links = stack->proc_per_level[level];
                rechts = stack->proc_per_level[level + 1];
                simple = true;
            } else {
                text = stack->proc_per_level[level] + QLatin1String(" << ") + stack->proc_per_level[level + 1] +
                       text;
            }
        }
        const bool stop = name.isEmpty() || (stored && stack->proc_per_level[level + 1].startsWith(name));
        if (stored) {
            stack->proc_per_level[level + 1].clear();
            if (!stack->procinfo_per_level[level + 1].isEmpty())
                stack->procinfo_per_level[level + 1].clear();
        }
        if (stop)
            break;
    }
    if (suppressesHistory(name))
        no_history = true;
    if (no_history)
        return;
    Zeile &z = ordinaryLine(*stack);
    if (simple) {
        z.links = std::move(links);
        z.joiner = " << ";
        z.rechts = std::move(rechts);
    } else {
        z.links = std::move(text);
        z.joiner = nullptr;
        z.rechts.clear();
    }
}

void QVJumpH_Info(const QString &text)
{
    Eigener stack;
    if (!stack)
        return;
    if (stack->cur_level <= kInfoLevels) {
        stack->procinfo_per_level[stack->cur_level] += QLatin1String(" | ") + text;
        informationLine(*stack, text);
    }
}

void QVJumpH_Param(const QString &name, const void *object)
{
    QVJumpH_Info(QVDebug_HandleText(name, object));
}

void QVJumpH_TaskInfo(const QString &name, const IQVTask *task)
{
    QVJumpH_Info(QVDebug_TaskText(name.isEmpty() ? QStringLiteral("Task") : name, task));
}

QString QVJumpH_DumpThread(const QString &name, bool with_stack, bool with_history)
{
    State *st = g_state.load(std::memory_order_acquire);
    if (!st)
        return {};
    return dumpThread(*st, name, with_stack, with_history);
}

QString QVJumpH_DumpAll()
{
    QString result = QStringLiteral("****** DUMP ALL ******\n") + QLatin1String(" -> MainThread-ID: ") +
                     QVTask_ThreadIDToHex(QVTask_MainThreadID()) + QLatin1String("\n\n");
    result += QVJumpH_DumpThread(QStringLiteral("GLOBAL"), true, true) + QLatin1Char('\n');
    QStringList active;
    if (State *st = g_state.load(std::memory_order_acquire)) {
        for (QVJumpStack *s : alleStacks(*st)) {
            std::lock_guard g(s->lock);
            if (s->cur_level > 0)
                active << s->thread_id_txt;
        }
    }
    for (const QString &id : active)
        result += QVJumpH_DumpThread(id, true, true) + QLatin1Char('\n');
    return result;
}
