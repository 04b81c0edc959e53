#pragma once

#include "QVException.h"

// Raised after a failed library start has been reported: it ends the calling
// operation without a second error report.
QV_DECLARE_EXCEPTION(EQVOpenSSL_Abort, EQV_Exception)

// Starts the TLS library once per process. OpenSSL is linked at build time, so
// nothing is loaded from a folder and the current directory is left alone. It
// also makes a write to a closed socket an error instead of a fatal SIGPIPE.
// After a success further calls do nothing; after a failure the next call tries
// again.
void _QVOpenSSL_Init();

bool QVOpenSSL_IstInitialisiert();

// Takes the OpenSSL error queue of the calling thread as text, entries joined by sep.
QString QVOpenSSL_FehlerText(const QString &sep);
