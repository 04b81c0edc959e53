/*
 * Forwards to the replaceable platform part; two empty login texts still leave the separator.
 */
#include "UQV.Firebase.h"

#include "UQV.Firebase.Default.h"
#include "UQV.Utils.h"

QString QVFirebaseToken()
{
    return QVFirebase_Default_Token();
}

QString QVFirebase_AutoLogin()
{
    return QVFirebase_Default_AutoLoginBenutzer() + QV_LF_SERVER + QVFirebase_Default_AutoLoginPasswort();
}
