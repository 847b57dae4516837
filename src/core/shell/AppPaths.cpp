/*
 * Turns the relative install folders compiled into this build into full paths, starting from the
 * running executable's folder. Most getters pass a fixed name through fileOf, which searches and
 * logs; the icon and the web view folder build their paths themselves. Nothing is cached, so each
 * look-up tests the disk again, and a returned path may name a file that does not exist.
 */
#include "core/shell/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

// Debug output is off by default at this threshold; logging rules must enable it before the
// look-ups show.
Q_LOGGING_CATEGORY(lcPaths, "pv.paths", QtWarningMsg)

namespace pv::shell {

namespace {

QString fileOf(const QString& installedFolder, const QString& relative, const char* what) {
    const QString path = findProgramFile(executableFolder(), installedFolder, relative);
    // "(missing)" means that neither place had the file, since the path is then the untested
    // fallback.
    qCDebug(lcPaths).noquote() << what << path
                               << (QFileInfo::exists(path) ? "(found)" : "(missing)");
    return path;
}

} // namespace

QString executableFolder() {
    return QCoreApplication::applicationDirPath();
}

InstallLayout InstallLayout::ofThisBuild() {
    // The order must match the fields of InstallLayout: all three are strings, so a swap would
    // still compile.
    return {QStringLiteral(PV_BIN_TO_DATA), QStringLiteral(PV_BIN_TO_ICONS),
            QStringLiteral(PV_BIN_TO_MODULES)};
}

QString findProgramFile(const QString& exeFolder, const QString& installedFolder,
                        const QString& relative) {
    const QDir exe(exeFolder);
    // With "/opt/pv/bin", "../share/postvault" and "help/index.html" this gives
    // "/opt/pv/share/postvault/help/index.html"; cleanPath resolves the ".." in the text alone.
    const QString installed =
        QDir::cleanPath(exe.filePath(installedFolder + QLatin1Char('/') + relative));
    if (QFileInfo::exists(installed)) return installed;
    return QDir::cleanPath(exe.filePath(relative));
}

QString programDataFile(const QString& relative) {
    return fileOf(InstallLayout::ofThisBuild().dataFolder, relative, "data:");
}

QString splashPicturePath() {
    return fileOf(InstallLayout::ofThisBuild().dataFolder, QStringLiteral("Postvault.jpg"),
                  "splash:");
}

QString helpContentsPath() {
    return fileOf(InstallLayout::ofThisBuild().dataFolder, QStringLiteral("help/index.html"),
                  "help:");
}

QString helpIndexPath() {
    return fileOf(InstallLayout::ofThisBuild().dataFolder, QStringLiteral("help/keywords.html"),
                  "help index:");
}

QString applicationIconPath() {
    const QString name = kApplicationId + QStringLiteral(".svg");
    // "scalable/apps" belongs to the installed folder, not to the relative name, so the fallback
    // is the bare .svg beside the executable.
    const QString installed = findProgramFile(
        executableFolder(),
        InstallLayout::ofThisBuild().iconFolder + QStringLiteral("/scalable/apps"), name);
    qCDebug(lcPaths).noquote() << "icon:" << installed
                               << (QFileInfo::exists(installed) ? "(found)" : "(missing)");
    return installed;
}

QString commandsModulePath() {
    return fileOf(InstallLayout::ofThisBuild().modulesFolder,
                  QStringLiteral("postvault-cli-commands.so"), "commands module:");
}

// Only composes the name and creates nothing; a renamed executable gets a different folder.
QString webViewDataFolder(const QString& dataFolder) {
    return dataFolder + QLatin1Char('/') +
           QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
           QStringLiteral(".WebView2");
}

} // namespace pv::shell
