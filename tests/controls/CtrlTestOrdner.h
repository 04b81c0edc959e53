#pragma once

#include <QString>

// The working folder of the toolkit tests: a temporary home with the
// application folders, entered once per test binary (it becomes the current
// directory). Answers the home path with a trailing "/".
QString CtrlTest_Home();
// The Resources folder of that home; set as the resources folder when on.
QString CtrlTest_Resources(bool set_as_resources_folder);
