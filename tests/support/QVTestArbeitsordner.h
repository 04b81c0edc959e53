#pragma once

#include <QString>

// The working folder of a test binary: a temporary data home with every
// application folder, entered on the first call (it becomes the current
// directory) and entered again when a test shut the folder module down. The
// folder variables are left to the caller. Answers the home with a trailing "/".
QString QVTest_Home();
// The same, made under the given folder instead.
QString QVTest_Home(const QString &ordner);
