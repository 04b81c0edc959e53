#pragma once

#include "UQV.Notification.Default.h"

#include <QStringList>

#include <mutex>

// The platform's notification service, recording its calls ("An", "Aus",
// "Service:p1|p2") from whichever thread makes them.
struct QVFakeNotification : IQVNotification_Plattform {
    void BadgeAn() override { merke(QStringLiteral("An")); }
    void BadgeAus() override { merke(QStringLiteral("Aus")); }
    void SetService(const QString &a, const QString &b) override { merke("Service:" + a + '|' + b); }
    QStringList Rufe()
    {
        std::lock_guard g(m);
        return rufe;
    }
    void Leeren()
    {
        std::lock_guard g(m);
        rufe.clear();
    }

private:
    void merke(const QString &s)
    {
        std::lock_guard g(m);
        rufe << s;
    }
    std::mutex m;
    QStringList rufe;
};
