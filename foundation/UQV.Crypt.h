#pragma once

#include "UQV.Crypt.Base64.h"
#include "UQV.Crypt.Hash.h"

// The facade through which the other subsystems hash and encode.
QString QVCrypt_Hash(const QString &kind, const QString &text);
QString QVCrypt_Base64(bool encode, const QString &text);
