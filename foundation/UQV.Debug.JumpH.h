#pragma once

#include <QString>

#include <exception>

class IQVTask;

// Per-thread call tracer. It never logs; the crash file embeds its dump.
void QVJumpH_Startup();
void QVJumpH_Shutdown();

void QVJumpH_Enter(const QString &name, bool no_history = false);
void QVJumpH_Leave(const QString &name, bool no_history = false);
void QVJumpH_Info(const QString &text);
void QVJumpH_Param(const QString &name, const void *object);
void QVJumpH_TaskInfo(const QString &name, const IQVTask *task);
QString QVJumpH_DumpThread(const QString &name, bool with_stack, bool with_history);
QString QVJumpH_DumpAll();

// Enter on construction, Leave on destruction. While an exception that was
// thrown inside the scope propagates, the Leave is skipped: the crash dump must
// show the stack as it stood at the fault, and the next outer Leave pops the
// stale levels (marking them " !! ").
class QVJumpScope {
public:
    explicit QVJumpScope(const QString &name) : m_name(name), m_uncaught(std::uncaught_exceptions())
    {
        QVJumpH_Enter(m_name);
    }
    ~QVJumpScope()
    {
        if (std::uncaught_exceptions() <= m_uncaught)
            QVJumpH_Leave(m_name);
    }
    QVJumpScope(const QVJumpScope &) = delete;
    QVJumpScope &operator=(const QVJumpScope &) = delete;

private:
    QString m_name;
    int m_uncaught;
};

#define QV_JUMP_CAT2(a, b) a##b
#define QV_JUMP_CAT(a, b) QV_JUMP_CAT2(a, b)
// Brackets the rest of the enclosing block with the tracer; name is a literal "Class.Method".
#define QVJUMP(name) QVJumpScope QV_JUMP_CAT(qvJumpScope_, __LINE__)(QStringLiteral(name))
