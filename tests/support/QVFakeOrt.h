#pragma once

#include "QVException.h"
#include "QVPingTestUhr.h"
#include "UQV.Device.Location.h"
#include "UQV.Main.FunktionDef.h"

#include <QStringList>

#include <cmath>
#include <memory>
#include <mutex>

// A scripted position source on a step clock (tests, fuzz targets). Times are
// seconds since the source was first switched on; an event is due once the
// clock has passed its time, so it reaches the request at its next waiting pass.
struct QVFakeOrtSkript {
    double fixNach = -1; // < 0: never a fix
    double lat = 48.1371, lon = 11.5754;
    double zustandNach = -1; // from then on `zustand`; 0: already when switched on
    TQVLoc_Zustand zustand = TQVLoc_Zustand::Ready;
    bool keinSensor = false;    // the platform offers none
    bool erzeugenWirft = false; // the sensor object cannot be made
    bool startWirft = false;    // switching on raises
};

class QVFakeOrt : public std::enable_shared_from_this<QVFakeOrt> {
public:
    QVFakeOrt(std::shared_ptr<QVPingTestUhr> uhr, QVFakeOrtSkript skript)
        : m_uhr(std::move(uhr)), m_skript(skript)
    {
    }

    // Every step of the clock lets due events happen.
    void AnUhrHaengen(int schritte = 400)
    {
        std::weak_ptr<QVFakeOrt> w = weak_from_this();
        for (int i = 1; i <= schritte; ++i) {
            auto &alt = m_uhr->aktionen[i];
            alt = [w, vorher = alt] {
                if (vorher)
                    vorher();
                if (const auto o = w.lock())
                    o->Tick();
            };
        }
    }

    RQVLoc_Plattform Plattform()
    {
        RQVLoc_Plattform p;
        p.Verfuegbar = [] { return true; };
        p.Erzeugen = [o = shared_from_this()]() -> std::unique_ptr<ILocationSensor> {
            if (o->m_skript.erzeugenWirft)
                throw EQV_Exception(QStringLiteral("kein Sensorobjekt"));
            if (o->m_skript.keinSensor)
                return nullptr;
            return std::make_unique<Sensor>(o);
        };
        return p;
    }

    // "an@s" and "aus@s" with the whole seconds since the first switch-on; the
    // status text shown when the source was first switched on.
    QStringList Protokoll() const
    {
        std::lock_guard g(m_m);
        return m_protokoll;
    }
    QString StatusBeimStart() const
    {
        std::lock_guard g(m_m);
        return m_statusBeimStart;
    }

    void Tick()
    {
        ILocationSensor::FPosition position;
        {
            std::lock_guard g(m_m);
            if (!m_aktiv || m_fixGegeben || m_skript.fixNach < 0 || seit() <= m_skript.fixNach)
                return;
            m_fixGegeben = true;
            position = m_position;
        }
        if (position)
            position(m_skript.lat, m_skript.lon);
    }

private:
    class Sensor final : public ILocationSensor {
    public:
        explicit Sensor(std::shared_ptr<QVFakeOrt> o) : m_o(std::move(o)) {}
        ~Sensor() override
        {
            std::lock_guard g(m_o->m_m);
            m_o->m_position = nullptr;
        }
        void SetEreignisse(FPosition position, FZustand) override
        {
            std::lock_guard g(m_o->m_m);
            m_o->m_position = std::move(position);
        }
        void Start() override
        {
            std::lock_guard g(m_o->m_m);
            if (m_o->m_start < 0) {
                m_o->m_start = m_o->m_uhr->Jetzt();
                m_o->m_statusBeimStart = QVMain_GetStatus().text;
            }
            if (m_o->m_skript.startWirft)
                throw EQV_Exception(QStringLiteral("Sensor defekt"));
            m_o->m_aktiv = true;
            m_o->merke(QStringLiteral("an@"));
        }
        void Stop() override
        {
            std::lock_guard g(m_o->m_m);
            m_o->m_aktiv = false;
            m_o->merke(QStringLiteral("aus@"));
        }
        TQVLoc_Zustand Zustand() const override
        {
            std::lock_guard g(m_o->m_m);
            const auto &s = m_o->m_skript;
            return s.zustandNach >= 0 && m_o->m_start >= 0 && m_o->seit() >= s.zustandNach
                       ? s.zustand
                       : TQVLoc_Zustand::Ready;
        }
        QStringList Sensoren() const override { return {QStringLiteral("fake")}; }

    private:
        std::shared_ptr<QVFakeOrt> m_o;
    };

    double seit() const { return m_uhr->Jetzt() - m_start; }
    void merke(const QString &was) { m_protokoll << was + QString::number(int(std::lround(seit()))); }

    const std::shared_ptr<QVPingTestUhr> m_uhr;
    const QVFakeOrtSkript m_skript;
    mutable std::mutex m_m;
    double m_start = -1;
    bool m_aktiv = false;
    bool m_fixGegeben = false;
    ILocationSensor::FPosition m_position;
    QStringList m_protokoll;
    QString m_statusBeimStart;
};
