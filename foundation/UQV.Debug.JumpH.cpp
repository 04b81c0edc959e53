#include "UQV.Debug.JumpH.h"

#include "UQV.Debug.h"
#include "UQV.Utils.Task.h"

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kStoredLevels = 98; // names are kept for levels 1..98
constexpr int kInfoLevels = 99;   // information is kept for levels 0..99
constexpr int kGlobalHistoryLimit = 40;
constexpr int kThreadHistoryLimit = 20;

// A history line is kept in parts and formatted only when dumped: building the
// text on every call would cost an allocation on nearly every routine.
struct HistoryLine {
    int counter = 0;
    int level = 0;
    bool mainThread = false;
    QString threadHex;
    QString left;   // text before the joiner, or the whole text
    QString joiner; // " >> ", " << " or empty
    QString right;
    QString info;   // "   ***   "-joined information appended later

    QString format() const
    {
        QString line = QLatin1Char('J') + QString::number(counter).rightJustified(3, QLatin1Char(' ')) +
                       QLatin1String("-L") + QString::number(level).rightJustified(2, QLatin1Char(' ')) +
                       QLatin1Char('-') + (mainThread ? QLatin1String("M*") : QLatin1String("T*")) + threadHex +
                       QLatin1String(" : ") + left + joiner + right;
        return line + info;
    }
};

struct QVJumpStack {
    quintptr thread_id = 0;
    QString thread_id_txt;
    int cur_level = 0;
    std::array<QString, 100> proc_per_level;
    std::array<QString, 100> procinfo_per_level;
    std::deque<HistoryLine> JHistory;
};

struct State {
    std::deque<HistoryLine> global;
    std::vector<std::unique_ptr<QVJumpStack>> stacks;
    int counter = 0;
    quint64 generation = 0;
};

std::mutex g_lock;
std::unique_ptr<State> g_state;
quint64 g_generation = 0;

// The stack of the calling thread is cached per thread; the cache is valid only
// for the state it was found in (tests restart the module).
thread_local QVJumpStack *t_stack = nullptr;
thread_local quint64 t_generation = 0;

QVJumpStack *findStack(State &st)
{
    if (t_stack && t_generation == st.generation)
        return t_stack;
    const quintptr id = QVTask_GetThreadID();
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
    t_stack = s.get();
    t_generation = st.generation;
    st.stacks.push_back(std::move(s));
    return t_stack;
}

void addHistory(State &st, QVJumpStack &stack, HistoryLine line, bool is_information)
{
    const bool isMain = QVTask_IsMainThread();
    if (is_information) {
        if (!stack.JHistory.empty()) {
            stack.JHistory.back().info += QLatin1String("   ***   ") + line.left;
            return;
        }
    } else {
        st.counter = st.counter + 1;
        if (st.counter >= 1000)
            st.counter = 1;
    }
    line.counter = st.counter;
    line.level = stack.cur_level;
    line.mainThread = isMain;
    line.threadHex = stack.thread_id_txt;
    if (is_information) {
        stack.JHistory.push_back(std::move(line));
        return;
    }
    if (int(st.global.size()) > kGlobalHistoryLimit)
        st.global.pop_front();
    st.global.push_back(line);
    if (!isMain && stack.cur_level == 0)
        stack.JHistory.clear();
    if (int(stack.JHistory.size()) > kThreadHistoryLimit)
        stack.JHistory.pop_front();
    stack.JHistory.push_back(std::move(line));
}

bool suppressesHistory(const QString &name)
{
    return name.contains(QLatin1String("CQVDebug.WriteToConsole|WriteMemo"));
}

} // namespace

void QVJumpH_Startup()
{
    std::lock_guard g(g_lock);
    if (g_state)
        return;
    g_state = std::make_unique<State>();
    g_state->generation = ++g_generation;
}

void QVJumpH_Shutdown()
{
    std::lock_guard g(g_lock);
    g_state.reset();
}

void QVJumpH_Enter(const QString &name, bool no_history)
{
    std::lock_guard g(g_lock);
    if (!g_state)
        return;
    QVJumpStack &stack = *findStack(*g_state);
    stack.cur_level = stack.cur_level + 1;
    const int level = stack.cur_level;
    HistoryLine line;
    if (level <= kStoredLevels) {
        stack.proc_per_level[level] = name;
        stack.procinfo_per_level[level].clear();
        line.left = stack.proc_per_level[level - 1];
        line.joiner = QStringLiteral(" >> ");
        line.right = name;
    }
    if (suppressesHistory(name))
        no_history = true;
    if (!no_history)
        addHistory(*g_state, stack, std::move(line), false);
}

void QVJumpH_Leave(const QString &name, bool no_history)
{
    std::lock_guard g(g_lock);
    if (!g_state)
        return;
    QVJumpStack &stack = *findStack(*g_state);
    HistoryLine line;
    // The common case, one matching level, stays in parts; only the unusual
    // multi-level pop builds its text.
    QString text;
    bool simple = false;
    int passes = 0;
    for (;;) {
        if (stack.cur_level == 0) {
            if (simple) {
                text = line.left + line.joiner + line.right;
                simple = false;
            }
            text = QLatin1String("!!! ") + text;
            break;
        }
        stack.cur_level = stack.cur_level - 1;
        const int level = stack.cur_level;
        ++passes;
        if (simple) {
            text = line.left + line.joiner + line.right;
            simple = false;
        }
        if (!text.isEmpty())
            text = QLatin1String(" !! ") + text;
        const bool stored = level <= kStoredLevels;
        if (stored) {
            if (passes == 1) {
                line.left = stack.proc_per_level[level];
                line.joiner = QStringLiteral(" << ");
                line.right = stack.proc_per_level[level + 1];
                simple = true;
            } else {
                text = stack.proc_per_level[level] + QLatin1String(" << ") + stack.proc_per_level[level + 1] + text;
            }
        }
        const bool stop = name.isEmpty() || (stored && stack.proc_per_level[level + 1].startsWith(name));
        if (stored) {
            stack.proc_per_level[level + 1].clear();
            stack.procinfo_per_level[level + 1].clear();
        }
        if (stop)
            break;
    }
    if (!simple) {
        line = HistoryLine();
        line.left = text;
    }
    if (suppressesHistory(name))
        no_history = true;
    if (!no_history)
        addHistory(*g_state, stack, std::move(line), false);
}

void QVJumpH_Info(const QString &text)
{
    std::lock_guard g(g_lock);
    if (!g_state)
        return;
    QVJumpStack &stack = *findStack(*g_state);
    if (stack.cur_level <= kInfoLevels) {
        stack.procinfo_per_level[stack.cur_level] += QLatin1String(" | ") + text;
        HistoryLine line;
        line.left = text;
        addHistory(*g_state, stack, std::move(line), true);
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

static QString dumpThreadLocked(State &st, const QString &requested, bool with_stack, bool with_history)
{
    QString result;
    if (!with_stack && !with_history)
        return result;
    const QString name = requested.isEmpty() ? QStringLiteral("GLOBAL") : requested;
    const QVJumpStack *stack = nullptr;
    const std::deque<HistoryLine> *history = nullptr;
    if (name == QLatin1String("GLOBAL")) {
        history = &st.global;
    } else {
        for (auto &s : st.stacks) {
            if (s->thread_id_txt == name) {
                stack = s.get();
                history = &s->JHistory;
                break;
            }
        }
    }
    if (with_stack && stack) {
        result += QLatin1String("*** Stack-Liste (") + name + QLatin1String(") ***\n");
        const int top = std::min(stack->cur_level, kInfoLevels);
        for (int level = 0; level <= top; ++level) {
            result += QLatin1String("Level ") + QString::number(level).rightJustified(2, QLatin1Char(' ')) +
                      QLatin1String(": ") + stack->proc_per_level[level] + stack->procinfo_per_level[level] +
                      QLatin1Char('\n');
        }
    }
    if (with_history && history) {
        result += QLatin1String("*** Jump-Historie (") + name + QLatin1String(") ***\n");
        for (const HistoryLine &l : *history)
            result += l.format() + QLatin1Char('\n');
    }
    return result;
}

QString QVJumpH_DumpThread(const QString &name, bool with_stack, bool with_history)
{
    std::lock_guard g(g_lock);
    if (!g_state)
        return {};
    return dumpThreadLocked(*g_state, name, with_stack, with_history);
}

QString QVJumpH_DumpAll()
{
    QString result = QStringLiteral("****** DUMP ALL ******\n") + QLatin1String(" -> MainThread-ID: ") +
                     QVTask_ThreadIDToHex(QVTask_MainThreadID()) + QLatin1String("\n\n");
    result += QVJumpH_DumpThread(QStringLiteral("GLOBAL"), true, true) + QLatin1Char('\n');
    QStringList active;
    {
        std::lock_guard g(g_lock);
        if (g_state) {
            for (auto &s : g_state->stacks)
                if (s->cur_level > 0)
                    active << s->thread_id_txt;
        }
    }
    for (const QString &id : active)
        result += QVJumpH_DumpThread(id, true, true) + QLatin1Char('\n');
    return result;
}
