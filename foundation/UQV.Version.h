#pragma once

#include <QString>

// The client's one version text, defined once by the build: crash files, the
// device-info list, the cluster and reconnect requests and the resources version
// markers all carry it.
inline const QString QV_ClientVersion = QStringLiteral(QV_VERSION_TEXT);
