/*
 * Hands the server's badge count and service settings to the main form and the platform part.
 */
#include "UQV.Notification.h"

#include "UQV.Debug.JumpH.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Notification.Default.h"

void QVNotification_Push(const QString &count)
{
    QVJUMP("QVNotification_Push");
    QVMain_SetNotificationBadge(count);
    bool ok = false;
    // " 3 " and "-1" switch the badge on; "0", "" and "3a" switch it off.
    const int n = count.trimmed().toInt(&ok);
    if (ok && n != 0)
        QVNotification_Default_BadgeAn();
    else
        QVNotification_Default_BadgeAus();
}

void QVNotification_SetService(const QString &p1, const QString &p2)
{
    QVJUMP("QVNotification_SetService");
    QVNotification_Default_SetService(p1, p2);
}
