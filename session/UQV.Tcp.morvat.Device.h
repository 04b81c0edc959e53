#pragma once

#include "UQV.Tcp.morvat.Functions.h"

// The device functions join the function registry: "LOCATION" and
// "FINGERAUTH" (they live below the session and cannot register themselves).
void QVFunctions_RegisterDevice();

// "LOCATION" with p0 "GET_LOCATION": one position fix of the device. Any other
// p0 is an error of the server's and ends the session.
QString QVTCP_morvat_Befehl_Location(IQVTCP_ProcessKontext &vorgang, const QString &name,
                                     const QStringList &params);
