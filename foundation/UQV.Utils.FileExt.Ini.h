#pragma once

#include "QVException.h"

#include <QString>

// Chooses the folder of an ini file given without one.
enum class TQVFile_Ini_Type { tqvf_ini_Auto, tqvf_ini_OnlyUser, tqvf_ini_OnlyZentral };

QV_DECLARE_EXCEPTION(EQVFile_IniExc, EQV_Exception)
QV_DECLARE_EXCEPTION(EQVFile_IniExc_ZentralOK, EQVFile_IniExc)

// Reads one value; never raises. Errors are logged and give the default. The
// result (also the default) is cut at a trailing "** " comment and trimmed.
QString IniFileRead(const QString &datei, const QString &sektion, const QString &key, const QString &def,
                    TQVFile_Ini_Type mode);

// Writes one value and saves the file; True when written. Never raises. Texts
// that would break the line structure (line breaks, NUL, a key with "=" or
// starting with "[" or ";") are refused and the file stays as it was.
bool IniFileWrite(const QString &datei, const QString &sektion, const QString &key, const QString &value,
                  TQVFile_Ini_Type mode);
