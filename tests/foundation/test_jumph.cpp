/*
 * Checks the call tracer through its text dumps: tests enter and leave named levels, then compare
 * the stack and the history that QVJumpH_DumpThread returns. The fixture restarts the tracer
 * before each test, because its state is shared by the whole process and some tests end with
 * levels still open. The fixture's helpers read the calling thread's dump, while tests with
 * workers ask for another thread ID or GLOBAL. Expected line numbers therefore depend on how many
 * enters and leaves ran since the restart.
 */
#include "UQV.Debug.JumpH.h"
#include "UQV.Utils.Task.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Each test starts from a fresh tracer state.
class JumpH : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVJumpH_Shutdown();
        QVJumpH_Startup();
    }
    static QString me() { return QVTask_ThreadIDToHex(QVTask_GetThreadID()); }
    static QStringList stackLines() { return QVJumpH_DumpThread(me(), true, false).split('\n', Qt::SkipEmptyParts); }
    static QStringList historyLines()
    {
        // Drops the header so that index 0 is the oldest kept line; an empty dump stays an empty
        // list.
        QStringList l = QVJumpH_DumpThread(me(), false, true).split('\n', Qt::SkipEmptyParts);
        if (!l.isEmpty())
            l.removeFirst();
        return l;
    }
    static QString lastHistoryText()
    {
        // The text starts three characters past the first " : ". last() needs a history line, so
        // call this only after an enter or leave.
        const QString l = historyLines().last();
        return l.mid(l.indexOf(QLatin1String(" : ")) + 3);
    }
};

struct LeaveCase {
    const char *what;
    QStringList enters;
    QString leave;
    int levelAfter;
    QString historyText;
};

TEST_F(JumpH, LeaveSemantics)
{
    // Leaving pops down to the named level and the history names the stale ones: with A, B and C
    // open, leaving A ends at level 0 and joins "** << A", "A << B" and "B << C" with "!!". A name
    // that is not on the stack empties it, marked by a leading "!!!".
    const LeaveCase cases[] = {
        {"at level 0", {}, "X", 0, "!!! "},
        {"empty name pops one", {"A", "B"}, "", 1, "A << B"},
        {"name closes its step entry", {"A", "A.B|Step"}, "A.B", 1, "A << A.B|Step"},
        {"name not on stack empties it", {"A", "B"}, "Z", 0, "!!! ** << A !! A << B"},
        {"outer name pops stale levels", {"A", "B", "C"}, "A", 0, "** << A !! A << B !! B << C"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture ran SetUp once for the whole test, so each case restarts the tracer to lose
        // the levels and history of the one before.
        SetUp();
        for (const QString &e : c.enters)
            QVJumpH_Enter(e);
        QVJumpH_Leave(c.leave);
        EXPECT_EQ(stackLines().size() - 1, c.levelAfter + 1);
        EXPECT_EQ(lastHistoryText(), c.historyText);
    }
}

TEST_F(JumpH, HistoryLineFormatAndCounterWrap)
{
    QVJumpH_Enter("A");
    const QString first = historyLines().last();
    EXPECT_EQ(first, QString("J  1-L 1-M*%1 : ** >> A").arg(me()));
    QVJumpH_Info("x"); // information lines take no number
    // A took number 1 and 499 pairs take 998 more, which makes 999; the next enter is number 1
    // again, not 0. A is still open, so C lands on level 2.
    for (int i = 0; i < 499; ++i) {
        QVJumpH_Enter("B");
        QVJumpH_Leave("B");
    }
    EXPECT_TRUE(historyLines().last().startsWith("J999-L 1-"));
    QVJumpH_Enter("C");
    EXPECT_TRUE(historyLines().last().startsWith("J  1-L 2-"));
}

TEST_F(JumpH, HistoryLimits)
{
    // 25 pairs make 50 lines, more than either limit: the global history keeps 41, the thread's
    // own 21.
    for (int i = 0; i < 25; ++i) {
        QVJumpH_Enter("A");
        QVJumpH_Leave("A");
    }
    const QStringList global = QVJumpH_DumpThread("GLOBAL", false, true).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(global.size() - 1, 41);
    EXPECT_EQ(historyLines().size(), 21);
}

TEST_F(JumpH, WorkerHistoryStartsAfreshAtLevelZero)
{
    QString workerId;
    QStringList workerHistory;
    std::thread t([&] {
        QVJumpH_Enter("W");
        QVJumpH_Enter("W2");
        QVJumpH_Leave("W2");
        QVJumpH_Leave("W");
        workerId = QVTask_ThreadIDToHex(QVTask_GetThreadID());
        workerHistory = QVJumpH_DumpThread(workerId, false, true).split('\n', Qt::SkipEmptyParts);
    });
    t.join();
    // A header and one line: when a worker returns to level 0, its earlier lines are dropped and
    // the closing one remains.
    ASSERT_EQ(workerHistory.size(), 2);
    EXPECT_TRUE(workerHistory[1].endsWith(" : ** << W"));
    EXPECT_TRUE(workerHistory[1].contains("-T*"));
    // The main thread keeps its history at level 0.
    QVJumpH_Enter("M");
    QVJumpH_Leave("M");
    EXPECT_EQ(historyLines().size(), 2);
}

// Each thread traces on its own; the global history and every number are the
// order in which the lines were made, across threads.
TEST_F(JumpH, GlobalHistoryMergesThreadsInOrder)
{
    QVJumpH_Enter("A");
    QString worker;
    std::thread t([&] {
        QVJumpH_Enter("W");
        QVJumpH_Leave("W");
        worker = QVTask_ThreadIDToHex(QVTask_GetThreadID());
    });
    // Joining before A is left fixes the order, so the worker's lines must be numbers 2 and 3.
    t.join();
    QVJumpH_Leave("A");
    const QStringList global = QVJumpH_DumpThread("GLOBAL", false, true).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(global, QStringList({"*** Jump-Historie (GLOBAL) ***", "J  1-L 1-M*" + me() + " : ** >> A",
                                   "J  2-L 1-T*" + worker + " : ** >> W", "J  3-L 0-T*" + worker + " : ** << W",
                                   "J  4-L 0-M*" + me() + " : ** << A"}));
    EXPECT_EQ(historyLines(),
              QStringList({"J  1-L 1-M*" + me() + " : ** >> A", "J  4-L 0-M*" + me() + " : ** << A"}));
    EXPECT_EQ(QVJumpH_DumpThread(worker, false, true).split('\n', Qt::SkipEmptyParts).value(1),
              "J  3-L 0-T*" + worker + " : ** << W");
}

// Threads trace at once while dumps are taken: every line is counted once, and
// the global history is the last 41 of them, numbered one after the other.
TEST_F(JumpH, ConcurrentThreadsAndDumps)
{
    constexpr int kThreads = 4, kPaare = 400;
    std::atomic<bool> laeuft{true};
    std::thread dumper([&] {
        while (laeuft.load())
            QVJumpH_DumpAll();
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([] {
            for (int n = 0; n < kPaare; ++n) {
                QVJumpH_Enter("P");
                QVJumpH_Info("i");
                QVJumpH_Leave("P");
            }
        });
    for (std::thread &t : threads)
        t.join();
    // Cleared only after the tracing threads are done, so that dumps can overlap their whole run.
    laeuft.store(false);
    dumper.join();
    const QStringList global = QVJumpH_DumpThread("GLOBAL", false, true).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(global.size(), 42);
    constexpr int kAlle = kThreads * kPaare * 2; // 3200 lines: the last is number 3200 - 3 * 999
    // The last number is 203, so the 41 kept lines run from 163 to 203.
    for (int i = 1; i <= 41; ++i)
        EXPECT_TRUE(global[i].startsWith(QString("J%1-").arg(kAlle - 3 * 999 - 41 + i, 3))) << global[i].toStdString();
}

TEST_F(JumpH, InfoAtLevelZeroAndParam)
{
    QVJumpH_Enter("A");
    QVJumpH_Leave("A");
    QVJumpH_Info("note");
    EXPECT_EQ(stackLines().at(1), QString("Level  0: ** | note"));
    EXPECT_TRUE(historyLines().last().endsWith("** << A   ***   note"));
    QVJumpH_Enter("B");
    int obj = 0;
    QVJumpH_Param("self", &obj);
    EXPECT_TRUE(stackLines().at(2).startsWith("Level  1: B | 'self' = Hnd:"));
    EXPECT_TRUE(stackLines().at(2).endsWith(" || "));
}

TEST_F(JumpH, DeepNesting)
{
    for (int i = 1; i <= 100; ++i)
        QVJumpH_Enter(QString("L%1").arg(i));
    const QStringList lines = stackLines();
    ASSERT_EQ(lines.size(), 101); // header + levels 0..99
    EXPECT_EQ(lines.at(99), QString("Level 98: L98"));
    // Level 99 is the last one shown and carries no name, although 100 names were entered. Leaving
    // L50 keeps levels 0 to 49, hence a header and 50 lines.
    EXPECT_EQ(lines.at(100), QString("Level 99: "));
    QVJumpH_Leave("L50");
    EXPECT_EQ(stackLines().size(), 1 + 50);
}

TEST_F(JumpH, DumpUnknownThreadAndDumpAll)
{
    EXPECT_TRUE(QVJumpH_DumpThread("DEADBEEF", true, true).isEmpty());
    EXPECT_TRUE(QVJumpH_DumpThread(me(), false, false).isEmpty());
    QVJumpH_Enter("Open");
    const QString all = QVJumpH_DumpAll();
    EXPECT_TRUE(all.startsWith("****** DUMP ALL ******\n -> MainThread-ID: " + me() + "\n\n*** Jump-Historie (GLOBAL) ***\n"));
    EXPECT_TRUE(all.contains("*** Stack-Liste (" + me() + ") ***\nLevel  0: **\nLevel  1: Open\n"));
}

TEST_F(JumpH, ScopeKeepsStackWhileExceptionPropagates)
{
    try {
        QVJUMP("Outer");
        QVJUMP("Inner");
        throw std::runtime_error("x");
    } catch (...) {
        // Unwinding has destroyed both scopes before this handler runs, yet their levels remain,
        // so a dump here still shows where the throw happened. The explicit leave of Outer then
        // clears Inner with it.
        EXPECT_EQ(stackLines().size(), 4); // levels 0..2 still stand
    }
    QVJumpH_Leave("Outer");
    EXPECT_EQ(lastHistoryText(), "** << Outer !! Outer << Inner");
}

} // namespace
