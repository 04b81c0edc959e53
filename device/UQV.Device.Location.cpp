/*
 * Answers one position request at a time: a worker thread claims the request flag, has the main
 * thread build a sensor around the platform's source, and then polls until a fix, a cancel, an
 * error state, the limit or a program or session end stops the wait. Fixes and the cancel action
 * do not reach the waiting loop directly; they write text into a shared request record that the
 * loop reads. What it finds there becomes the answer, whether coordinates or a "!*F*!" code.
 * Switching and freeing the source are handed to the main thread while the worker goes on waiting.
 */
#include "UQV.Device.Location.h"

#include "QVException.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Device.Modul.h"
#include "UQV.DeviceInfo.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Sprache.h"

#include <QScopeGuard>

#include <cmath>
#include <shared_mutex>

// The limit is read once per request, the interval on every pass of the wait, so only a change of
// the interval reaches a request already running.
std::atomic<int> QVLoc_Timeout{30};
std::atomic<int> QVLoc_RestartIntervall{10};

namespace {

// Failure answers share the "!*F*!" prefix, which a coordinate text cannot begin with, so both
// kinds can travel in one string.
const QString kUnknown = QStringLiteral("!*F*!UNKNOWN");
const QString kNoSensor = QStringLiteral("!*F*!NO_SENSOR");
const QString kNoAuth = QStringLiteral("!*F*!NO_AUTH");
const QString kErrorSensor = QStringLiteral("!*F*!ERROR-SENSOR");
const QString kOK = QStringLiteral("OK");
const QString kOrigShot = QStringLiteral("CQVLocationSensor.LocationShot");

// One request at a time; test and set in one step, so that two transactions
// that run handlers at once cannot both pass.
std::atomic<bool> g_sperre{false};

// Guards g_plattform and g_uhr; both are copied out under it and used after it is released.
std::mutex g_lock;
RQVLoc_Plattform g_plattform;
std::shared_ptr<IQVPingUhr> g_uhr;

// A platform without Erzeugen counts as not set. The inner block releases g_lock before
// QVLoc_ModulPlattform is called, because that call may have to load a library first.
RQVLoc_Plattform plattform()
{
    {
        std::lock_guard g(g_lock);
        if (g_plattform.Erzeugen)
            return g_plattform;
    }
    return QVLoc_ModulPlattform();
}

// The caller shares ownership, so replacing the clock during a wait leaves the running request on
// its old one.
std::shared_ptr<IQVPingUhr> uhr()
{
    std::lock_guard g(g_lock);
    return g_uhr ? g_uhr : QVPing_StandardUhr();
}

// Halves to even, as the waiting seconds are rounded.
int rundeGerade(double x)
{
    // In the default rounding mode 9.5 and 10.5 both give 10, so a threshold of 10 seconds is
    // already met after 9.5.
    return int(std::nearbyint(x));
}

void log(const QString &origin, const QString &text)
{
    QVDebug_Log(QString(), origin, text);
}

} // namespace

// The outcome of one request. Events and the cancel action write it only while
// the request is open; they may hold it longer than the sensor lives.
struct RQVLoc_Anfrage {
    mutable std::shared_mutex lock;
    QString koordinaten;
    // Goes from true to false once and never back; the last text stays readable after that.
    bool offen = true;

    void schreibe(const QString &text)
    {
        // Test and assignment share one lock, so no write can land after schliessen has returned.
        // A later write replaces an earlier one that nobody has read yet.
        std::unique_lock g(lock);
        if (offen)
            koordinaten = text;
    }
    QString lese() const
    {
        std::shared_lock g(lock);
        return koordinaten;
    }
    void schliessen()
    {
        std::unique_lock g(lock);
        offen = false;
    }
};

void QVLoc_SetPlattform(RQVLoc_Plattform p)
{
    std::lock_guard g(g_lock);
    g_plattform = std::move(p);
}

void QVLoc_SetUhr(std::shared_ptr<IQVPingUhr> u)
{
    std::lock_guard g(g_lock);
    g_uhr = std::move(u);
}

QString QVLoc_KoordinatenText(double lat, double lon)
{
    // 48.5 and 9.25 give "48.5|9.25", or "48,5|9,25" where the locale uses a comma.
    return QVDeviceInfo_Zahl(lat) + QLatin1Char('|') + QVDeviceInfo_Zahl(lon);
}

QString QVLoc_ZustandName(TQVLoc_Zustand z)
{
    switch (z) {
    case TQVLoc_Zustand::Added:
        return QStringLiteral("Added");
    case TQVLoc_Zustand::Removed:
        return QStringLiteral("Removed");
    case TQVLoc_Zustand::Initializing:
        return QStringLiteral("Initializing");
    case TQVLoc_Zustand::Ready:
        return QStringLiteral("Ready");
    case TQVLoc_Zustand::NoData:
        return QStringLiteral("NoData");
    case TQVLoc_Zustand::AccessDenied:
        return QStringLiteral("AccessDenied");
    case TQVLoc_Zustand::Error:
        return QStringLiteral("Error");
    }
    return QStringLiteral("!!Unkown!");
}

// ---------------------------------------------------------------- sensor

CQVLocationSensor::CQVLocationSensor(std::unique_ptr<ILocationSensor> sensor, std::shared_ptr<IQVPingUhr> u,
                                     std::function<bool()> weiter)
    : m_sensor(std::move(sensor)), m_uhr(std::move(u)), m_weiter(std::move(weiter)),
      m_anfrage(std::make_shared<RQVLoc_Anfrage>())
{
    // LocationShot uses m_uhr without a test, so it must not stay null.
    if (!m_uhr)
        m_uhr = QVPing_StandardUhr();
    // Without a source the object is still usable: SetActive(true) answers NO_SENSOR and
    // LocationShot passes that on.
    if (!m_sensor)
        return;
    // The callbacks hold the request weakly and do not capture this, so an event that arrives
    // after the sensor is gone meets a dead pointer or a closed request.
    std::weak_ptr<RQVLoc_Anfrage> anfrage = m_anfrage;
    m_sensor->SetEreignisse(
        [anfrage](double lat, double lon) {
            // A fix that comes after the request has ended has nowhere to go.
            if (const auto a = anfrage.lock())
                a->schreibe(QVLoc_KoordinatenText(lat, lon));
        },
        [](TQVLoc_Zustand z) {
            log(QStringLiteral("CQVLocationSensor.StateChanged"), QVLoc_ZustandName(z));
        });
    sensorChoosing(m_sensor->Sensoren());
}

CQVLocationSensor::~CQVLocationSensor()
{
    QVJUMP("CQVLocationSensor.Destroy");
    // Closed before the source is stopped, so neither a fix arriving during Stop nor a cancel
    // action still held elsewhere changes the record.
    m_anfrage->schliessen();
    if (m_sensor && m_aktiv) {
        // An exception that left the destructor would terminate the program.
        try {
            m_sensor->Stop();
        } catch (const std::exception &e) {
            QVLogException(QString(), QStringLiteral("CQVLocationSensor.Destroy"), e, false);
        } catch (...) {
        }
    }
}

// Writes the offered sources to the log and selects none of them.
void CQVLocationSensor::sensorChoosing(const QStringList &sensoren)
{
    const QString o = QStringLiteral("CQVLocationSensor.SensorChoosing");
    if (!QVDebug_Enabled(QString()))
        return;
    log(o, QStringLiteral(" - Anzahl Sensoren: ") + QString::number(sensoren.size()));
    for (int i = 0; i < sensoren.size(); ++i) {
        log(o, QStringLiteral("# Sensor ") + QString::number(i + 1));
        log(o, QStringLiteral(" - Name:") + sensoren[i]);
        log(o, QStringLiteral(" - Beschr:"));
        log(o, QStringLiteral(" - Type:location"));
    }
}

// "NO_SENSOR" carries no failure prefix here: this text serves the log and the state comparison in
// LocationShot, not as an answer.
QString CQVLocationSensor::SensorZustand() const
{
    return m_sensor ? QVLoc_ZustandName(m_sensor->Zustand()) : QStringLiteral("NO_SENSOR");
}

QString CQVLocationSensor::Koordinaten() const
{
    return m_anfrage->lese();
}

std::function<void()> CQVLocationSensor::LocationShotCancel() const
{
    // Captures the shared request and not this, so the action keeps the record alive even when the
    // sensor has been destroyed.
    return [anfrage = m_anfrage] { anfrage->schreibe(QStringLiteral("!*F*!USER_CANCEL")); };
}

// The answer starts as OK and changes only when switching on fails; an exception while switching
// off is swallowed.
QString CQVLocationSensor::SetActive(bool value)
{
    QString r = kOK;
    QVTask_SyncToMain(
        QStringLiteral("CQVLocationSensor.SetActive|") +
            (value ? QLatin1String("True") : QLatin1String("False")),
        [&] {
            try {
                if (!m_sensor) {
                    // Without a source only switching on is a failure, as there is nothing to
                    // switch off.
                    if (value)
                        r = kNoSensor;
                    return;
                }
                // LocationShot asks for true on every pass; this keeps a running source from being
                // started again. It also skips the access check below, so a denial that comes
                // later is noticed by the loop's own state check.
                if (value == m_aktiv)
                    return;
                if (value) {
                    m_sensor->Start();
                    // Set after Start has returned, so a Start that throws leaves the source
                    // counted as off. A source that is denied access stays marked active, and a
                    // later switch-off or the destructor still stops it.
                    m_aktiv = true;
                    if (m_sensor->Zustand() == TQVLoc_Zustand::AccessDenied)
                        r = kNoAuth;
                } else {
                    // Cleared before Stop, so a Stop that throws is not tried again by the
                    // destructor.
                    m_aktiv = false;
                    m_sensor->Stop();
                }
            } catch (const std::exception &e) {
                if (value)
                    r = QStringLiteral("!*F*!ERROR-") + QVDebug_ExceptionText(e);
            } catch (...) {
                if (value)
                    r = QStringLiteral("!*F*!ERROR-") +
                        QVDebug_ExceptionText(
                            EQV_Exception(QStringLiteral("Unbekannte Ausnahme"), QStringLiteral("Unknown")));
            }
        },
        nullptr, true);
    return r;
}

QString CQVLocationSensor::LocationShot()
{
    QVJUMP("CQVLocationSensor.LocationShot");
    QString ergebnis = kUnknown;
    // Cleared before the source is switched on: it may deliver at once, and clearing afterwards
    // would lose that fix.
    m_anfrage->schreibe(QString());
    const QString an = SetActive(true);
    if (an != kOK)
        return an;
    int limit = QVLoc_Timeout.load();
    if (limit <= 0)
        limit = 30;
    const double start = m_uhr->Jetzt();
    // restart marks the latest switch-on and start the beginning of the wait, so the limit keeps
    // running across restarts.
    double restart = start;
    int idx = 1;
    int secs = 0;
    // Changes ausgang only for the two failing states and says whether it did. The limit branch
    // can therefore set TIMEOUT first and let a more exact reason replace it.
    const auto zustandsFehler = [this](QString &ausgang) {
        const QString z = SensorZustand();
        if (z == QLatin1String("AccessDenied"))
            ausgang = kNoAuth;
        else if (z == QLatin1String("Error"))
            ausgang = kErrorSensor;
        else
            return false;
        return true;
    };
    for (;;) {
        // Read before the end and limit checks, so a fix that came during the last sleep wins over
        // a timeout.
        const QString k = m_anfrage->lese();
        if (!k.isEmpty()) {
            ergebnis = k;
            break;
        }
        // The Part's loop knows no end but its limit; the session or the program
        // may end first, and then nobody waits for the answer.
        if (m_weiter && !m_weiter())
            break;
        const double jetzt = m_uhr->Jetzt();
        secs = rundeGerade(jetzt - start);
        // An error state gets ten seconds to recover before it ends the wait. With a limit below
        // ten, the limit branch does this check instead.
        if (secs >= 10 && zustandsFehler(ergebnis))
            break;
        if (secs >= limit) {
            ergebnis = QStringLiteral("!*F*!TIMEOUT");
            zustandsFehler(ergebnis);
            break;
        }
        const int intervall = QVLoc_RestartIntervall.load();
        // Strictly greater: with an interval of 10, 10.5 seconds round to 10 and the source stays
        // on, while 10.6 round to 11 and it is switched off. The SetActive(true) below switches it
        // on again.
        if (intervall != 0 && rundeGerade(jetzt - restart) > intervall) {
            SetActive(false);
            m_uhr->Schlafe(100);
            ++idx;
            restart = m_uhr->Jetzt();
        }
        if (const QString r = SetActive(true); r != kOK) {
            ergebnis = r;
            break;
        }
        // At a limit of 30 and 12 elapsed seconds the button shows "(18)". The limit check above
        // keeps this at 1 or more.
        const QString rest = QString::number(limit - secs);
        log(kOrigShot, QStringLiteral("Loc_Wait -Idx:") + QString::number(idx) + QStringLiteral(" -T:") +
                           rest + QStringLiteral(" -State:") + SensorZustand());
        QVMain_SetStatus(QVSprache_Text(QStringLiteral("LOC_WAIT")),
                         QVSprache_Text(QStringLiteral("CANCEL")) + QStringLiteral(" (") + rest +
                             QLatin1Char(')'),
                         LocationShotCancel());
        m_uhr->Schlafe(1000);
    }
    // Every break leads here, so the source is switched off before the answer goes back. The early
    // return after a failed first switch-on skips this and leaves it to the destructor.
    SetActive(false);
    log(kOrigShot,
        ergebnis + QStringLiteral(" (nach ") + QString::number(secs) + QStringLiteral(" Sekunden)"));
    return ergebnis;
}

// ---------------------------------------------------------------- request

QString QVLoc_GetCurrentLocation(const std::function<bool()> &sitzungLebt)
{
    QVJUMP("QVLoc_GetCurrentLocation");
    QString antwort = kUnknown;
    bool frei = false;
    // A request that finds another one running is turned away at once with UNKNOWN; it does not
    // queue.
    if (!g_sperre.compare_exchange_strong(frei, true))
        return antwort;
    // Armed only after the flag was won, so a caller that was turned away cannot release the
    // running request's flag.
    const auto freigeben = qScopeGuard([] { g_sperre.store(false); });
    const IQVTaskPtr task = TQVTask::CurrentTask();
    const auto weiter = [task, sitzungLebt] {
        return !(task && task->GetEndFlag()) && !QVTask_ProgrammEnde() && !QVMain_IsTerminating() &&
               (!sitzungLebt || sitzungLebt());
    };
    std::unique_ptr<CQVLocationSensor> sensor;
    try {
        const RQVLoc_Plattform p = plattform();
        // An empty Verfuegbar counts as yes. On no, the sensor is built around a null source, so
        // the answer becomes NO_SENSOR and not a creation error.
        const bool vorhanden = !p.Verfuegbar || p.Verfuegbar();
        const std::shared_ptr<IQVPingUhr> u = uhr();
        QVTask_SyncToMain(
            QStringLiteral("QVLoc_GetCurrentLocation|CreateLocSense"),
            [&] {
                // Exceptions are caught inside the hand-over; the worker learns of a failure by
                // finding sensor still null.
                try {
                    sensor =
                        std::make_unique<CQVLocationSensor>(vorhanden ? p.Erzeugen() : nullptr, u, weiter);
                } catch (const std::exception &e) {
                    QVLogException(QString(), QStringLiteral("QVLoc_GetCurrentLocation|CreateLocSense"), e,
                                   false);
                } catch (...) {
                }
            },
            nullptr, true);
        if (!sensor)
            return QStringLiteral("!*F*!ERROR-CREATE_SENSOR");
        QVMain_SetStatus(QVSprache_Text(QStringLiteral("LOC_START")),
                         QVSprache_Text(QStringLiteral("CANCEL")), sensor->LocationShotCancel());
        antwort = sensor->LocationShot();
    } catch (const std::exception &e) {
        QVLogException(QString(), QStringLiteral("QVLoc_GetCurrentLocation"), e, false);
    } catch (...) {
    }
    // Reached after a normal answer and after an exception from LocationShot alike, so the status
    // line is reset and the sensor freed in both cases.
    if (sensor) {
        QVMain_SetStatus(QStringLiteral("*"));
        QVTask_SyncToMain(
            QStringLiteral("QVLoc_GetCurrentLocation|FreeLocSense"), [&] { sensor.reset(); }, nullptr, true);
        // Without a main loop (program end) the hand-over did not run.
        sensor.reset();
    }
    return antwort;
}
