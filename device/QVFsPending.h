#pragma once
// Stand-in for the file-system module until it lands; removed at the merge.
#include <QString>
extern QString QVFile_DatenPfad;
QString QVFile_ResolvePath(const QString &path);
QString QVFile_DateiLoeschen(const QString &file, bool missing_is_error, int timeout_ms);
