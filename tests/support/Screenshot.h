#pragma once
// Test helper: saves a picture of a widget (QWidget::grab) as PNG under the build
// folder's "screenshots" directory and returns the path.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

#ifndef PV_SCREENSHOT_DIR
#define PV_SCREENSHOT_DIR "screenshots"
#endif

inline QString saveScreenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral(PV_SCREENSHOT_DIR));
    const QString path = QStringLiteral(PV_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}
