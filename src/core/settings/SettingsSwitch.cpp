#include "core/settings/SettingsSwitch.h"

#include "core/settings/SideFiles.h"

#include <QDir>
#include <QFileInfo>

namespace pv::settings {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Copies the plain files directly in source into target (no subfolders, no symbolic links).
// Returns false when source cannot be listed; failed copies are added to errors.
bool copyFlat(const QString& source, const QString& target, bool replace, QStringList& errors) {
    if (!folderExists(source)) return false;
    const QDir from(source);
    const QDir to(target);
    const QFileInfoList files =
        from.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : files) {
        const QString dest = to.filePath(f.fileName());
        if (!replace && QFileInfo::exists(dest)) continue;
        auto bytes = readBinaryFile(f.filePath());
        if (bytes && writeBinaryFile(dest, *bytes)) continue;
        errors << QStringLiteral("ファイル「%1」を「%2」にコピーできませんでした。")
                      .arg(native(f.filePath()), native(target));
    }
    return true;
}

} // namespace

bool individualSettingsInUse(const DataLocations& locations) {
    return folderExists(locations.perUserFolder);
}

QString switchButtonCaption(const DataLocations& locations) {
    return individualSettingsInUse(locations) ? kSwitchToCommonCaption : kSwitchToIndividualCaption;
}

bool removeFolderTree(const QString& path) {
    if (!QFileInfo::exists(path)) return true;
    if (QDir(path).removeRecursively()) return true;
    QDir(path).removeRecursively(); // once more: a file may have been busy for a moment
    return !QFileInfo::exists(path);
}

SwitchResult switchToIndividual(const DataLocations& locations, const QString& currentDataFolder,
                                const AskFunction& ask) {
    SwitchResult result;
    result.dataFolder = currentDataFolder;
    const QString perUser = locations.perUserFolder;
    if (perUser.isEmpty()) {
        result.errors << QStringLiteral("個別設定のフォルダーが分かりません。");
        return result;
    }
    QString source;
    if (folderExists(locations.commonFolder)) {
        switch (ask(Question{kCopyFromCommonQuestion, false})) {
        case Answer::Yes:
            source = locations.commonFolder;
            break;
        case Answer::No:
            source = locations.configFolder();
            break;
        default:
            return result;
        }
    } else {
        source = locations.configFolder();
    }
    if (!QDir().mkpath(perUser)) {
        result.errors
            << QStringLiteral("フォルダー「%1」を作成できませんでした。").arg(native(perUser));
        return result;
    }
    copyFlat(source, perUser, /*replace=*/false, result.errors);
    // The per-user folder now exists and is what the next start will use, so it is the data
    // folder from now on even when there was nothing to copy: the live settings go there at
    // the close instead of being left behind in the old folder.
    result.dataFolder = perUser;
    result.dataFolderChanged = perUser != currentDataFolder;
    return result;
}

SwitchResult switchToCommon(const DataLocations& locations, const QString& currentDataFolder,
                            bool& commonConfigFlag, const AskFunction& ask) {
    SwitchResult result;
    result.dataFolder = currentDataFolder;
    const QString common = locations.commonFolder;
    bool flag = commonConfigFlag;
    if (folderExists(common)) {
        switch (ask(Question{kCopyToCommonQuestion, true})) {
        case Answer::Yes: {
            QStringList copyErrors;
            copyFlat(locations.perUserFolder, common, /*replace=*/true, copyErrors);
            if (!copyErrors.isEmpty()) {
                // The individual settings are not deleted unless they reached the common folder.
                result.errors = copyErrors;
                return result;
            }
            flag = true;
            break;
        }
        case Answer::No:
            flag = false;
            break;
        default:
            return result;
        }
    } else {
        const QString config = locations.configFolder();
        if (!folderExists(config) && !canCreateIn(locations.exeFolder)) {
            // There is no place for common settings: deleting the individual ones would
            // only lose them.
            result.errors << QStringLiteral(
                                 "共通設定のフォルダー「%1」がないため、共通設定にできません。")
                                 .arg(native(common.isEmpty() ? config : common));
            return result;
        }
    }
    commonConfigFlag = flag;
    if (!removeFolderTree(locations.perUserFolder)) {
        result.errors << kFolderLeftText;
    } else {
        result.dataFolder = folderExists(common) ? common : locations.configFolder();
        result.dataFolderChanged = result.dataFolder != currentDataFolder;
    }
    result.restartRequired = !commonConfigFlag;
    return result;
}

} // namespace pv::settings
