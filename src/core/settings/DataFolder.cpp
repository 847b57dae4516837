#include "core/settings/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace pv::settings {

namespace {

QString envFolder(const char* name) {
    return QDir::cleanPath(qEnvironmentVariable(name));
}

QString join(const QString& base, const QString& name) {
    // An unknown base must stay empty: joining would give "/" + name, and resolveDataFolder
    // recognises an unknown folder by its empty path.
    if (base.isEmpty()) return QString();
    return QDir::cleanPath(base + QLatin1Char('/') + name);
}

// Expects the executable's fields to be set already, because the override may replace exeFolder.
// exeName is left alone, so the settings file keeps the name of the real executable.
DataLocations fill(DataLocations loc) {
    const QString user = qEnvironmentVariable(kEnvUserDataDir);
    const QString common = qEnvironmentVariable(kEnvCommonDataDir);
    const QString exeDir = qEnvironmentVariable(kEnvExeDir);
    if (!user.isEmpty())
        loc.perUserFolder = envFolder(kEnvUserDataDir);
    else
        loc.perUserFolder =
            join(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                 QString::fromLatin1(kVendorFolder));
    if (!common.isEmpty())
        loc.commonFolder = envFolder(kEnvCommonDataDir);
    else
        loc.commonFolder = join(QStringLiteral("/var/lib"), QString::fromLatin1(kVendorFolder));
    if (!exeDir.isEmpty()) loc.exeFolder = envFolder(kEnvExeDir);
    return loc;
}

} // namespace

DataLocations DataLocations::fromSystem() {
    DataLocations loc;
    loc.exeFolder = QCoreApplication::applicationDirPath();
    loc.exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (loc.exeName.isEmpty()) loc.exeName = QStringLiteral("postvault");
    return fill(std::move(loc));
}

DataLocations DataLocations::forExecutable(const QString& exePath) {
    DataLocations loc;
    const QFileInfo info(exePath);
    loc.exeFolder = info.absolutePath();
    loc.exeName = info.fileName();
    return fill(std::move(loc));
}

// Returns a path even when no such folder exists, so callers test for it themselves; the result is
// empty only when exeFolder is.
QString DataLocations::configFolder() const {
    if (exeFolder.isEmpty()) return QString();
    const QDir dir(exeFolder);
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(QLatin1String("config"), Qt::CaseInsensitive) == 0) return dir.filePath(e);
    return dir.filePath(QStringLiteral("config"));
}

bool folderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Tries a real mkdir, since permission bits alone do not reveal a read-only mount, for example.
// The random name avoids clashing with an existing entry, which would make mkdir fail.
bool canCreateIn(const QString& folder) {
    if (!folderExists(folder)) return false;
    QDir dir(folder);
    const QString probe =
        QStringLiteral(".pv-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!dir.mkdir(probe)) return false;
    dir.rmdir(probe);
    return true;
}

DataFolderChoice resolveDataFolder(const DataLocations& loc) {
    const QString config = loc.configFolder();
    // One unknown folder is enough: even an existing per-user folder is passed over when the
    // all-users path is empty.
    if (loc.perUserFolder.isEmpty() || loc.commonFolder.isEmpty())
        return {config, DataFolderKind::Config};
    if (folderExists(loc.perUserFolder)) return {loc.perUserFolder, DataFolderKind::PerUser};
    if (folderExists(loc.commonFolder)) return {loc.commonFolder, DataFolderKind::Common};
    if (folderExists(config)) return {config, DataFolderKind::Config};
    return {loc.perUserFolder, DataFolderKind::PerUser};
}

bool createPrivateFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    if (folderExists(folder)) return true;
    // Made absolute so that the walk upwards ends at an existing folder or the root.
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    // Walk down from the first missing level, creating each with mode 0700 at once, so no
    // other user can look into a folder of ours even for a moment.
    QStringList missing;
    QString at = clean;
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        // Prepending puts parents first. If only /home/a exists, asking for /home/a/x/y collects
        // /home/a/x and then /home/a/x/y, the order mkdir needs.
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at) break;
        at = up;
    }
    for (const QString& level : missing) {
        // A failed mkdir is accepted when the folder is there by now, for instance because another
        // process has just created it; that folder keeps its own mode.
        if (::mkdir(QFile::encodeName(level).constData(), 0700) != 0 && !folderExists(level))
            return false;
    }
    // Also answers the case where the path is an ordinary file: nothing was missing, so the loop
    // did nothing, and the result is false.
    return folderExists(clean);
}

bool restrictOwnDataFolder(const DataFolderChoice& choice) {
    if (choice.kind == DataFolderKind::Common || choice.path.isEmpty()) return true;
    const QByteArray path = QFile::encodeName(QDir::cleanPath(choice.path));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return true; // not made yet
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & S_ISVTX) != 0 || path == "/" ||
        QDir::cleanPath(choice.path) == QDir::cleanPath(QDir::homePath()))
        return false;
    if ((st.st_mode & 077) == 0) return true;
    return ::chmod(path.constData(), st.st_mode & 07700) == 0;
}

QString settingsFileName(const QString& exeName) {
    QString base = exeName;
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension: ".pv" becomes ".pv.ini", while "a.b.exe"
    // loses only its last part and becomes "a.b.ini".
    if (dot > 0) base.truncate(dot);
    if (base.isEmpty()) base = QStringLiteral("postvault");
    return base + QStringLiteral(".ini");
}

QString filePathInFolder(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // The exact spelling wins, so a file differing in case is used only when there is no exact
    // match.
    if (QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    return dir.filePath(name);
}

QString iniFilePath(const QString& dataFolder, const QString& exeName) {
    return filePathInFolder(dataFolder, settingsFileName(exeName));
}

} // namespace pv::settings
