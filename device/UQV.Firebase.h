#pragma once

#include <QString>

// The push token of the platform's push service; empty when there is none.
QString QVFirebaseToken();
// The automatic-login data: user name + U+008A + password. A secret: never
// logged; on a platform without stored data it is U+008A alone.
QString QVFirebase_AutoLogin();
