/*
 * Builds paths from the location and name of the running executable without checking that they
 * exist; the QCoreApplication object must be created first.
 */
#include "core/shell/AppPaths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace pv::shell {

QString executableFolder() {
    return QCoreApplication::applicationDirPath();
}

QString splashPicturePath() {
    return executableFolder() + QStringLiteral("/Postvault.jpg");
}

QString helpContentsPath() {
    return executableFolder() + QStringLiteral("/help/index.html");
}

QString helpIndexPath() {
    return executableFolder() + QStringLiteral("/help/keywords.html");
}

// An executable named app with the folder /d gives /d/app.WebView2.
QString webViewDataFolder(const QString& dataFolder) {
    return dataFolder + QLatin1Char('/') +
           QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
           QStringLiteral(".WebView2");
}

} // namespace pv::shell
