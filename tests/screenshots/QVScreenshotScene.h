#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// A scene: builds a top-level widget to be shown and photographed. A scene
// file registers its scenes with a static QVScreenshotScene.
using TQVScreenshotBuild = std::function<std::unique_ptr<QWidget>()>;

struct QVScreenshotScene {
    QVScreenshotScene(const QString &name, TQVScreenshotBuild build);
};

// Serves events for the given time (layouts and paints settle).
void QVScreenshot_Pump(int ms);
