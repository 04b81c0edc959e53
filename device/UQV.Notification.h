#pragma once

#include <QString>

// The server's function NOTIFICATION. PUSH: the count text becomes the main
// form's notification badge, and the platform's badge is switched on for a
// non-zero whole number, off for anything else.
void QVNotification_Push(const QString &count);
// SET_SERVICE: the two settings go to the platform's notification service.
void QVNotification_SetService(const QString &p1, const QString &p2);
