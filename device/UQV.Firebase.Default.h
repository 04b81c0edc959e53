#pragma once

#include <QString>

#include <memory>

// The platform's push service and the automatic-login data it keeps. This
// platform has neither: its own part answers empty texts; tests put a scripted
// part in its place.
class IQVFirebase_Plattform {
public:
    virtual ~IQVFirebase_Plattform() = default;
    virtual QString Token() = 0;
    virtual QString AutoLoginBenutzer() = 0;
    virtual QString AutoLoginPasswort() = 0;
};

// Replaces the platform part; null restores this platform's own.
void QVFirebase_SetPlattform(std::shared_ptr<IQVFirebase_Plattform> plattform);

QString QVFirebase_Default_Token();
QString QVFirebase_Default_AutoLoginBenutzer();
QString QVFirebase_Default_AutoLoginPasswort();
