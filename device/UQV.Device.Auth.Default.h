#pragma once

#include <QString>

// This platform's device user check (fingerprint or the like): there is none,
// so both operations answer "not available for this operating system".
QString QVDevAuth_Default_Pruefen();
QString QVDevAuth_Default_Authentifiziere(const QString &reason);
