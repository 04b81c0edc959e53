#pragma once

#include <QString>

#include <memory>

// The platform's notification service: the badge of the application and the
// service settings the server passes on. This platform has no such service, so
// its own part does nothing; tests put a recording part in its place.
class IQVNotification_Plattform {
public:
    virtual ~IQVNotification_Plattform() = default;
    virtual void BadgeAn() = 0;  // a non-zero count arrived
    virtual void BadgeAus() = 0; // the count is zero
    virtual void SetService(const QString &p1, const QString &p2) = 0;
};

// Replaces the platform part; null restores this platform's own.
void QVNotification_SetPlattform(std::shared_ptr<IQVNotification_Plattform> plattform);

void QVNotification_Default_BadgeAn();
void QVNotification_Default_BadgeAus();
void QVNotification_Default_SetService(const QString &p1, const QString &p2);
