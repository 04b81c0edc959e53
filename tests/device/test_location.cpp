/*
 * Drives location requests on worker tasks against a scripted source and a virtual clock, so that
 * half a minute of waiting can be checked second by second. A test installs a script as the
 * platform, starts a request, then compares its answer, the source's switching log and the status
 * line. The clock is the common control point: grenze holds it at a step, aktionen run code at a
 * chosen one. Hooks, platform, clock and time settings are global, so the fixture puts them back.
 * The last tests use a Qt NMEA source and the system's own source instead.
 */
#include "QVTestPrintTo.h"
#include "QVFakeOrt.h"
#include "QVTestWait.h"
#include "UQV.Device.Location.h"
#include "UQV.Device.Modul.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Sprache.h"

#include <QBuffer>
#include <QLocale>
#include <QNmeaPositionInfoSource>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>

namespace {

const QChar LF(0x8A);

// A location request on a worker, as a server function runs it.
class LocationAnfrage {
public:
    // The request starts inside the constructor, and its lambda writes to the members through
    // this. Whatever a test wants in place (platform, clock limit, step actions) has to be set
    // before the object is made.
    explicit LocationAnfrage(std::function<bool()> lebt = {})
    {
        m_task = QVTask_NeuerTask(
            QStringLiteral("test|Location"),
            [this, lebt] {
                m_antwort = QVLoc_GetCurrentLocation(lebt);
                // Stored after the answer is written: whoever sees true may read m_antwort without
                // a lock.
                m_fertig.store(true);
            },
            nullptr, false, 0);
    }
    // Waits for the worker, which still writes to the members of this object.
    ~LocationAnfrage() { Antwort(); }
    bool Fertig() const { return m_fertig.load(); }
    QString Antwort()
    {
        EXPECT_TRUE(QVTest_WaitFor([this] { return Fertig(); }, 20000));
        // m_antwort is read only once the flag is set, since until then the worker may be writing
        // it. After a timeout the placeholder makes the comparison fail with a readable text.
        return Fertig() ? m_antwort : QStringLiteral("<läuft noch>");
    }
    IQVTaskPtr Task() const { return m_task; }

private:
    std::atomic<bool> m_fertig{false};
    QString m_antwort;
    IQVTaskPtr m_task;
};

class Location : public ::testing::Test {
protected:
    std::shared_ptr<QVPingTestUhr> uhr = std::make_shared<QVPingTestUhr>(100.0);
    std::atomic<bool> beenden{false};
    // The action texts of the status line, read after every step of the clock.
    std::mutex statusLock;
    // Guarded by statusLock, because the step actions that append here run on the request's task
    // and not on the test's thread.
    QStringList aktionsTexte;

    void SetUp() override
    {
        QVM_Hooks hooks;
        hooks.Beenden = [this] { return beenden.load(); };
        QVMain_SetHooks(hooks);
        QVMain_SetStatus(QStringLiteral("*"));
        QVLoc_SetUhr(uhr);
        // Lets the clock run freely; tests that must hold a request at a certain step lower this.
        uhr->grenze = INT_MAX;
        // One recording action per step. A test that needs its own action at a step keeps the old
        // one and calls it first, so the recording has no gap.
        for (int i = 1; i <= 400; ++i) {
            uhr->aktionen[i] = [this] {
                std::lock_guard g(statusLock);
                aktionsTexte << QVMain_GetStatus().action_text;
            };
        }
    }
    // Also called by hand, together with SetUp, between the rows of a table, so it must bear
    // running more than once per test.
    void TearDown() override
    {
        QVLoc_SetPlattform({});
        QVLoc_SetUhr(nullptr);
        QVLoc_Timeout = 30;
        QVLoc_RestartIntervall = 10;
        QVMain_SetStatus(QStringLiteral("*"));
        QVMain_ClearHooks();
    }
    // Makes the scripted source the platform for requests started afterwards. Call it after the
    // clock has been reset and before the LocationAnfrage is built.
    std::shared_ptr<QVFakeOrt> ort(const QVFakeOrtSkript &s)
    {
        auto o = std::make_shared<QVFakeOrt>(uhr, s);
        o->AnUhrHaengen();
        QVLoc_SetPlattform(o->Plattform());
        return o;
    }
    // Seconds of virtual time the request waited.
    double gewartet() const { return double(uhr->ms.load()) / 1000.0; }
};

QVFakeOrtSkript fixNach(double s)
{
    QVFakeOrtSkript k;
    k.fixNach = s;
    return k;
}

QVFakeOrtSkript zustandNach(double s, TQVLoc_Zustand z)
{
    QVFakeOrtSkript k;
    k.zustandNach = s;
    k.zustand = z;
    return k;
}

} // namespace

// A restart is due at the first pass more than 10 s after the last switching on: 11 s, then 22 s.
// The next would fall at 33 s, past the limit of 30, so the log ends with a plain switching off.
TEST_F(Location, TimelineOfTheWaitingLoop)
{
    QVFakeOrtSkript startWirft, keinSensor, erzeugenWirft;
    startWirft.startWirft = true;
    keinSensor.keinSensor = true;
    erzeugenWirft.erzeugenWirft = true;
    const struct {
        const char *name;
        QVFakeOrtSkript skript;
        QString antwort;
        QStringList protokoll; // switching of the source, in seconds since the start
    } faelle[] = {
        {"a fix at 3 s is answered at the next pass", fixNach(3), "48.1371|11.5754", {"an@0", "aus@4"}},
        {"no fix: off and on at 11 and 22 s, then the limit",
         {},
         "!*F*!TIMEOUT",
         {"an@0", "aus@11", "an@11", "aus@22", "an@22", "aus@30"}},
        {"denied when switched on: at once",
         zustandNach(0, TQVLoc_Zustand::AccessDenied),
         "!*F*!NO_AUTH",
         {"an@0", "aus@0"}},
        {"denied later: at the first pass from 10 s on",
         zustandNach(4, TQVLoc_Zustand::AccessDenied),
         "!*F*!NO_AUTH",
         {"an@0", "aus@10"}},
        {"a sensor error: at the first pass from 10 s on",
         zustandNach(2, TQVLoc_Zustand::Error),
         "!*F*!ERROR-SENSOR",
         {"an@0", "aus@10"}},
        {"no data only waits",
         zustandNach(2, TQVLoc_Zustand::NoData),
         "!*F*!TIMEOUT",
         {"an@0", "aus@11", "an@11", "aus@22", "an@22", "aus@30"}},
        {"switching on raises",
         startWirft,
         "!*F*!ERROR-Exception(Class:EQV_Exception):Sensor defekt" + QString(LF),
         {}},
        {"the platform has no sensor", keinSensor, "!*F*!NO_SENSOR", {}},
        {"the sensor object cannot be made", erzeugenWirft, "!*F*!ERROR-CREATE_SENSOR", {}},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        TearDown();
        SetUp();
        // The clock is shared by all rows, so time and step count go back to zero for each.
        uhr->ms = 0;
        uhr->schritte = 0;
        const auto o = ort(f.skript);
        LocationAnfrage a;
        EXPECT_EQ(a.Antwort(), f.antwort);
        EXPECT_EQ(o->Protokoll(), f.protokoll);
        // However the request ended, even without a sensor ever being made, it must leave neither
        // text nor action in the status line.
        EXPECT_EQ(QVMain_GetStatus().text, QString());
        EXPECT_FALSE(QVMain_HatStatusAktion());
    }
}

TEST_F(Location, StatusLineCountsDownOnTheCancelButton)
{
    const auto o = ort(fixNach(3));
    LocationAnfrage a;
    EXPECT_EQ(a.Antwort(), "48.1371|11.5754");
    EXPECT_EQ(o->StatusBeimStart(), "Standortermittlung wird gestartet");
    // The text read at step n was set by the pass before it, so step 1 still shows 30. The fix of
    // second 3 is answered at second 4, which gives four texts, 30 down to 27.
    EXPECT_EQ(aktionsTexte, (QStringList{"Abbruch (30)", "Abbruch (29)", "Abbruch (28)", "Abbruch (27)"}));
    EXPECT_EQ(gewartet(), 4.0);
}

TEST_F(Location, CancelActionAnswersUserCancel)
{
    const auto o = ort({});
    std::atomic<bool> gedrueckt{false};
    const auto vorher = uhr->aktionen[5];
    uhr->aktionen[5] = [&, vorher] {
        vorher();
        EXPECT_EQ(QVMain_GetStatus().text, "Warte auf Standortdaten");
        // The button is pressed on the main thread.
        QVTask_SyncToMain(QStringLiteral("test|Abbruch"), [] { QVMain_StatusAktionAusfuehren(); });
        gedrueckt = true;
    };
    LocationAnfrage a;
    EXPECT_EQ(a.Antwort(), "!*F*!USER_CANCEL");
    EXPECT_TRUE(gedrueckt.load());
    EXPECT_EQ(o->Protokoll(), (QStringList{"an@0", "aus@5"}));
}

// With a restart of 3 s the source is switched at 4 s, the first pass beyond 3. At 8 s both the
// next restart and the limit are due; the limit wins, as there is no "an@8".
TEST_F(Location, LimitAndRestartSettings)
{
    const struct {
        const char *name;
        int timeout, restart;
        QStringList protokoll;
    } faelle[] = {
        {"a limit of 0 is read as 30, a restart of 0 never restarts", 0, 0, {"an@0", "aus@30"}},
        {"a limit of 5", 5, 10, {"an@0", "aus@5"}},
        {"a restart every 3 s", 8, 3, {"an@0", "aus@4", "an@4", "aus@8"}},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        uhr->ms = 0;
        uhr->schritte = 0;
        QVLoc_Timeout = f.timeout;
        QVLoc_RestartIntervall = f.restart;
        const auto o = ort({});
        LocationAnfrage a;
        EXPECT_EQ(a.Antwort(), "!*F*!TIMEOUT");
        EXPECT_EQ(o->Protokoll(), f.protokoll);
    }
}

TEST_F(Location, SecondRequestWhileOneRunsIsRefused)
{
    const auto o = ort(fixNach(3));
    // Holds the clock at step 2, which keeps the first request waiting while the second one is
    // made.
    uhr->grenze = 2;
    LocationAnfrage erste;
    ASSERT_TRUE(QVTest_WaitFor([&] { return uhr->schritte.load() == 2; }));
    {
        LocationAnfrage zweite;
        EXPECT_EQ(zweite.Antwort(), "!*F*!UNKNOWN");
    }
    EXPECT_FALSE(erste.Fertig());
    EXPECT_EQ(QVMain_GetStatus().text, "Warte auf Standortdaten");
    uhr->grenze = INT_MAX;
    EXPECT_EQ(erste.Antwort(), "48.1371|11.5754");
    // A single pair of on and off shows that the refused request did not switch the source.
    EXPECT_EQ(o->Protokoll(), (QStringList{"an@0", "aus@4"}));
}

TEST_F(Location, CancelActionOfAnEndedRequestDoesNothing)
{
    std::function<void()> alteAktion;
    {
        ort(fixNach(1));
        const auto vorher = uhr->aktionen[1];
        uhr->aktionen[1] = [&, vorher] {
            vorher();
            // Keeps a copy of the cancel action beyond the life of its request.
            alteAktion = QVMain_GetStatus().action_cb;
        };
        LocationAnfrage a;
        EXPECT_EQ(a.Antwort(), "48.1371|11.5754");
    }
    ASSERT_TRUE(alteAktion);
    alteAktion(); // the request and its sensor are gone

    // Nor does it reach the next request.
    TearDown();
    // Puts the plain recording action back at step 1. Otherwise the second request would overwrite
    // alteAktion with its own action, and step 2 would really cancel it.
    SetUp();
    uhr->ms = 0;
    uhr->schritte = 0;
    ort(fixNach(3));
    const auto vorher = uhr->aktionen[2];
    uhr->aktionen[2] = [&, vorher] {
        vorher();
        alteAktion();
    };
    LocationAnfrage b;
    EXPECT_EQ(b.Antwort(), "48.1371|11.5754");
}

TEST_F(Location, WaitEndsWithTaskSessionAndApplication)
{
    std::atomic<bool> lebt{true};
    const struct {
        const char *name;
        std::function<void()> ende;
    } faelle[] = {
        {"the task's end flag (program end)", [] { TQVTask::CurrentTask()->SetEndFlag(true); }},
        {"the session ended", [&] { lebt = false; }},
        {"the application ends its session", [&] { beenden = true; }},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        TearDown();
        // Fresh actions are needed here: otherwise vorher would be the previous row's action, and
        // its cause would end this row's request too.
        SetUp();
        uhr->ms = 0;
        uhr->schritte = 0;
        lebt = true;
        const auto o = ort({});
        const auto vorher = uhr->aktionen[3];
        uhr->aktionen[3] = [&, vorher] {
            vorher();
            f.ende();
        };
        LocationAnfrage a([&] { return lebt.load(); });
        EXPECT_EQ(a.Antwort(), "!*F*!UNKNOWN");
        // The end is signalled at step 3, so at most one more step may pass before the loop
        // notices it.
        EXPECT_LE(uhr->schritte.load(), 4);
        EXPECT_EQ(o->Protokoll().last(), "aus@" + QString::number(int(gewartet())));
        // SetUp does not reset this flag, and left set it would end later requests.
        beenden = false;
    }
}

TEST_F(Location, CoordinatesUseTheLocaleSeparator)
{
    // A default-constructed QLocale is the current default, which is process-wide and is put back
    // at the end.
    const QLocale vorher;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QVLoc_KoordinatenText(48.1371, 11.5754), "48,1371|11,5754");
    EXPECT_EQ(QVLoc_KoordinatenText(-33.8688197, 151.2092955), "-33,8688197|151,2092955");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(QVLoc_KoordinatenText(48.1371, 11.5754), "48.1371|11.5754");
    QLocale::setDefault(vorher);
}

namespace {

// Frames a body as an NMEA sentence. The checksum is the XOR of the characters between $ and *, as
// two upper-case hex digits: "AB" gives 0x41 ^ 0x42 = 0x03, so "$AB*03".
QByteArray nmeaSatz(const QByteArray &rumpf)
{
    char pruef = 0;
    for (char c : rumpf)
        pruef ^= c;
    return '$' + rumpf + '*' + QByteArray::number(uchar(pruef), 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// Passes everything on and notes when a fix went by, and on which thread.
class Beobachter final : public ILocationSensor {
public:
    Beobachter(std::unique_ptr<ILocationSensor> innen, std::atomic<int> &fixe, std::atomic<bool> &aufMain)
        : m_innen(std::move(innen)), m_fixe(fixe), m_aufMain(aufMain)
    {
    }
    void SetEreignisse(FPosition position, FZustand zustand) override
    {
        m_innen->SetEreignisse(
            [this, position](double lat, double lon) {
                m_aufMain = QVTask_IsMainThread();
                position(lat, lon);
                // Counted last: a test that sees the count rise knows that the position was passed
                // on and the thread noted.
                ++m_fixe;
            },
            std::move(zustand));
    }
    void Start() override { m_innen->Start(); }
    void Stop() override { m_innen->Stop(); }
    TQVLoc_Zustand Zustand() const override { return m_innen->Zustand(); }
    QStringList Sensoren() const override { return m_innen->Sensoren(); }

private:
    std::unique_ptr<ILocationSensor> m_innen;
    std::atomic<int> &m_fixe;
    std::atomic<bool> &m_aufMain;
};

} // namespace

TEST_F(Location, NmeaSourceThroughTheQtAdapter)
{
    const QLocale vorher;
    for (const auto &[locale, erwartet] :
         {std::pair{QLocale(QLocale::German, QLocale::Germany), "48,1371|11,5754"},
          std::pair{QLocale::c(), "48.1371|11.5754"}}) {
        SCOPED_TRACE(erwartet);
        QLocale::setDefault(locale);
        uhr->ms = 0;
        uhr->schritte = 0;
        // The source delivers in real time, while a free virtual clock could reach the 30 s limit
        // before the first fix.
        uhr->grenze = 0;
        std::atomic<int> fixe{0};
        std::atomic<bool> aufMain{false};
        RQVLoc_Plattform p;
        p.Erzeugen = [&]() -> std::unique_ptr<ILocationSensor> {
            auto source = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
            // The source is the buffer's parent and deletes it, so the data last as long as their
            // reader.
            auto *daten = new QBuffer(source.get());
            daten->setData(nmeaSatz("GPRMC,123519,A,4808.226,N,01134.524,E,022.4,084.4,230394,003.1,W") +
                           nmeaSatz("GPRMC,123520,A,4808.226,N,01134.524,E,022.4,084.4,230394,003.1,W"));
            source->setDevice(daten);
            return std::make_unique<Beobachter>(std::make_unique<CQVLocationSensor_Qt>(std::move(source)),
                                                fixe, aufMain);
        };
        QVLoc_SetPlattform(p);
        LocationAnfrage a;
        // The loop waits after its first pass until the source has delivered.
        ASSERT_TRUE(QVTest_WaitFor([&] { return fixe.load() > 0; }, 10000));
        uhr->grenze = INT_MAX;
        EXPECT_EQ(a.Antwort(), erwartet);
        EXPECT_TRUE(aufMain.load());
    }
    QLocale::setDefault(vorher);
}

TEST_F(Location, SystemSourceWithoutLocationServiceIsNoSensor)
{
    if (QVLoc_GeoClueErreichbar())
        GTEST_SKIP() << "this machine runs a location service";
    uhr->grenze = 0; // a request that waited would hang here
    QVGeraete_Anbinden();
    QVLoc_SetPlattform({});
    LocationAnfrage a;
    EXPECT_EQ(a.Antwort(), "!*F*!NO_SENSOR");
    // No step of the clock means the answer came without any waiting.
    EXPECT_EQ(uhr->schritte.load(), 0);
}
