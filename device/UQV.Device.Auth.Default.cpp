/*
 * Supplies the fallback check functions, which return one fixed error text whatever the input.
 */
#include "UQV.Device.Auth.Default.h"

namespace {
const QString kNichtVerfuegbar = QStringLiteral("<Error:nv_fuer_os>");
}

QString QVDevAuth_Default_Pruefen()
{
    return kNichtVerfuegbar;
}

QString QVDevAuth_Default_Authentifiziere(const QString &)
{
    return kNichtVerfuegbar;
}
