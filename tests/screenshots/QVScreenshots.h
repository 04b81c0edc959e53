#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

// Scenes that draw controls offscreen into PNG files for a person to look at.
// A scene registers itself with QV_SCREENSHOT_SCENE(name) { ... return ok; }.
using TQVScreenshotScene = std::function<bool()>;
bool QVScreenshot_Register(const char *name, TQVScreenshotScene scene);

// Lets deferred layout and painting run.
void QVScreenshot_Settle();
// Writes the picture as <output folder>/<name>.png; false when it cannot.
bool QVScreenshot_Save(const QPixmap &picture, const QString &name);

#define QV_SCREENSHOT_SCENE(name)                                                                             \
    static bool qvScreenshotScene_##name();                                                                   \
    static const bool qvScreenshotRegistered_##name = QVScreenshot_Register(#name, qvScreenshotScene_##name); \
    static bool qvScreenshotScene_##name()
