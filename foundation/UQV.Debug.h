#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

class IQVTask;
class QFile;

struct CQVDebug_Option {
    QString Kennung;
    QString Beschreibung;
    bool Aktiv = false;
};

using TQVDebug_SendLogToMain = std::function<void(const QString &log_opt, const QString &log_eintrag)>;
using TQVDebug_SendFehlerToMain =
    std::function<void(const QString &titel, const QString &text, bool kritischer_fehler)>;
using TQVDebug_Option_Update = std::function<void(const CQVDebug_Option &opt)>;

// Hook slots, filled by the main form. The console hook runs on the writing thread
// while that writer holds the log's busy flag: it queues its work to the main thread
// (QVTask_QueueToMain) and never waits for it, or a main thread that logs meanwhile
// would wait for the flag and drop its entry.
void QVDebug_SetLogToMain(TQVDebug_SendLogToMain hook);
void QVDebug_SetFehlerToMain(TQVDebug_SendFehlerToMain hook);
void QVDebug_SetOnOptionUpdate(TQVDebug_Option_Update hook);
bool QVDebug_HasFehlerToMain();

// The logger with its fixed table of switchable categories. One instance, the
// global QVDebug, created by the start-up sequence.
class CQVDebug {
public:
    CQVDebug();
    ~CQVDebug();
    CQVDebug(const CQVDebug &) = delete;
    CQVDebug &operator=(const CQVDebug &) = delete;

    void WriteToConsole(const QString &opt, const QString &aufruf, const QString &txt, bool SendToMain);
    void Debug_Start(const QString &datei_name);
    void Debug_Ende();
    void OptionsReset();
    void Option_Add(const QString &kenn, const QString &beschr);
    void Option_Set(const QString &opt, bool val);
    bool Option_Get(const QString &opt) const;
    std::vector<CQVDebug_Option> Options() const;

    bool Aktiv() const { return m_aktiv.load(std::memory_order_acquire); }
    QString Dbg_File() const;
    QString Dbg_File_Name() const;

private:
    void writeLocked(const QString &opt, const QString &line, qsizetype entryLength, const QString &txt,
                     bool SendToMain);
    void writeEntryLocked(const QString &opt, const QString &txt, bool SendToMain);
    void endLocked();

    struct Impl;
    std::unique_ptr<Impl> d;
    std::atomic<bool> m_aktiv{false};
};

// The clock of the time stamps; null is the local time. Tests fix it.
using QVDebug_ClockFn = QDateTime (*)();
void QVDebug_SetClock(QVDebug_ClockFn clock);

// The global logger; null until the start-up sequence creates it. It lives until
// program end, after QVTask_Shutdown, so no task holds the pointer when it goes.
CQVDebug *QVDebug_Instance();
void QVDebug_SetInstance(CQVDebug *logger);

QString QVDebug_AktiveDatei(const CQVDebug *logger);

// One atomic check when logging is off: callers may build their text lazily.
bool QVDebug_Enabled(const QString &category);
void QVDebug_Log(const QString &category, const QString &origin, const QString &text,
                 bool send_to_main = false);
void QVDebug_LogListe(const QString &category, const QString &origin, const QStringList &list,
                      bool send_to_main = false);

QString QVDebug_ExceptionText(const std::exception &e);
// The class name error texts show (our own name, or the demangled type) and the message.
QString QVDebug_ExceptionClass(const std::exception &e);
QString QVDebug_ExceptionMessage(const std::exception &e);
QString QVDebug_ListeText(const QString &name, const QStringList &list);
QString QVDebug_SteuerzeichenText(const QString &name, const QString &value);
QString QVDebug_HandleText(const QString &name, const void *object);
QString QVDebug_TaskText(const QString &name, const IQVTask *task);

inline void QVDebug_StopUhr_Start(const QString &) {}
inline void QVDebug_StopUhr_Zwischenzeit(const QString &, bool) {}
inline QString QVDebug_StopUhr(const QString &)
{
    return {};
}

// Error half.
void QVLogException(const QString &opt, const QString &origin, const std::exception &e, bool handle);
void QVFehlerbehandlung(const QString &origin, const QString &titel, const QString &text);

// Runs fn where no fault may leave: a Qt event handler, a timer slot or a queued call.
// A fault goes to the error handling instead. origin is a text, or a function that
// builds it, for paths that run on every event and need the text only on a fault.
template <class Origin, class Fn> void QVDebug_Guarded(const Origin &origin, Fn &&fn)
{
    auto text = [&origin]() -> QString {
        if constexpr (std::is_invocable_v<const Origin &>)
            return origin();
        else
            return origin;
    };
    try {
        fn();
    } catch (const std::exception &e) {
        QVLogException(QString(), text(), e, true);
    } catch (...) {
        QVFehlerbehandlung(text(), QString(), QStringLiteral("Unbekannter Fehler"));
    }
}
void QVDebug_CrashFile(const QString &kind, const QString &origin, const QString &titel, const QString &text);
void QVDebug_MarkupToText(QString &text);

// The names of the active and the previously active window, kept up to date by
// the object manager for the crash file.
void QVDebug_SetFensternamen(const QString &aktiv, const QString &zuvor_aktiv);
void QVDebug_Fensternamen(QString &aktiv, QString &zuvor_aktiv);
