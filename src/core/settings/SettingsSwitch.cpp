#include "core/settings/SettingsSwitch.h"

#include "core/settings/SideFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pv::settings {

namespace {

// The lock file an embedded database folder holds while the program uses it.
const QString kFolderLockName = QStringLiteral("Semafore");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool samePath(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() &&
           QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The entries of the per-user folder, sorted by what the switch does with them.
struct FolderContents {
    QFileInfoList settingsFiles; // the INI file and the side files: copied
    QFileInfoList databases;     // moved beside the new settings
    QFileInfoList scratch;       // the program's own scratch: removed
    QFileInfoList logs;          // the files of "SendLog/": moved
    QFileInfoList foreign;       // subfolders and links of the user's: never touched
};

FolderContents sortFolder(const QString& folder, const QString& exeName,
                          const QString& databasePath) {
    FolderContents c;
    const QString webData = exeName + QStringLiteral(".WebView2");
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        if (e.isSymLink()) {
            c.foreign << e;
        } else if (e.isDir()) {
            if (sameName(e.fileName(), kWorkFolderName) || sameName(e.fileName(), webData)) {
                c.scratch << e;
            } else if (sameName(e.fileName(), kSendLogFolderName)) {
                // The program's own logs; anything else inside is the user's.
                const QFileInfoList inside =
                    QDir(e.filePath())
                        .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot);
                bool plain = true;
                for (const QFileInfo& f : inside)
                    plain = plain && f.isFile() && !f.isSymLink();
                if (plain)
                    c.logs << inside;
                else
                    c.foreign << e;
            } else {
                c.foreign << e;
            }
        } else if (sameName(e.fileName(), kFolderLockName)) {
            c.scratch << e;
        } else if (isDatabaseFileName(e.fileName()) || samePath(e.filePath(), databasePath)) {
            c.databases << e;
        } else {
            c.settingsFiles << e;
        }
    }
    return c;
}

// Copies the given files into target. Returns the files whose copy in target now holds the
// same bytes (they may be removed from the source later); failures are added to errors.
QFileInfoList copyFiles(const QFileInfoList& files, const QString& target, bool replace,
                        QStringList& errors) {
    QFileInfoList copied;
    const QDir to(target);
    for (const QFileInfo& f : files) {
        const QString dest = to.filePath(f.fileName());
        auto bytes = readBinaryFile(f.filePath());
        if (!bytes) {
            errors << bytes.error();
            continue;
        }
        if (QFileInfo::exists(dest) && !replace) {
            auto there = readBinaryFile(dest);
            if (there && *there == *bytes) copied << f;
            continue;
        }
        if (writeBinaryFile(dest, *bytes)) {
            copied << f;
            continue;
        }
        errors << QStringLiteral("ファイル「%1」を「%2」にコピーできませんでした。")
                      .arg(native(f.filePath()), native(target));
    }
    return copied;
}

// A name in folder that no entry has yet: name, then "stem-2.ext", "stem-3.ext", ...
QString freeName(const QString& folder, const QString& name);

// Copies the send logs into target's "SendLog/" (owner-only), never replacing a log there:
// a log of the same name and bytes counts as copied, one of other bytes gets a free name.
// Returns the logs now held in target; failures are added to errors.
QFileInfoList copyLogs(const QFileInfoList& logs, const QString& target, QStringList& errors) {
    QFileInfoList copied;
    if (logs.isEmpty()) return copied;
    const QString folder = QDir(target).filePath(kSendLogFolderName);
    if (!createPrivateFolder(folder)) {
        errors << QStringLiteral("フォルダー「%1」を作成できませんでした。").arg(native(folder));
        return copied;
    }
    for (const QFileInfo& f : logs) {
        auto bytes = readBinaryFile(f.filePath());
        if (!bytes) {
            errors << bytes.error();
            continue;
        }
        QString dest = QDir(folder).filePath(f.fileName());
        if (QFileInfo::exists(dest)) {
            auto there = readBinaryFile(dest);
            if (there && *there == *bytes) {
                copied << f;
                continue;
            }
            dest = freeName(folder, f.fileName());
        }
        if (writeBinaryFile(dest, *bytes)) {
            copied << f;
            continue;
        }
        errors << QStringLiteral("送信ログ「%1」を「%2」にコピーできませんでした。")
                      .arg(native(f.filePath()), native(folder));
    }
    return copied;
}

// Files the secrets of the copied files under their new paths. False (with the errors)
// when one could not be carried.
bool carrySecrets(const QFileInfoList& copied, const QString& target,
                  const FileSecretHooks& secrets, QStringList& errors) {
    if (!secrets.copy) return true;
    for (const QFileInfo& f : copied) {
        const QString error =
            secrets.copy(f.absoluteFilePath(), QDir(target).absoluteFilePath(f.fileName()));
        if (!error.isEmpty()) {
            errors << error;
            return false;
        }
    }
    return true;
}

// The flat copy of the switch to individual settings: settings and side files only, never
// replacing. False when source cannot be listed.
bool copySettingsFlat(const QString& source, const QString& target, const FileSecretHooks& secrets,
                      QStringList& errors) {
    if (!folderExists(source)) return false;
    QFileInfoList files;
    for (const QFileInfo& f : QDir(source).entryInfoList(QDir::Files | QDir::Hidden |
                                                         QDir::NoSymLinks | QDir::NoDotAndDotDot))
        if (!isDatabaseFileName(f.fileName()) && !sameName(f.fileName(), kFolderLockName))
            files << f;
    const QFileInfoList copied = copyFiles(files, target, /*replace=*/false, errors);
    carrySecrets(copied, target, secrets, errors);
    const QString logs = QDir(source).filePath(kSendLogFolderName);
    if (folderExists(logs))
        copyLogs(QDir(logs).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks), target,
                 errors);
    return true;
}

QString freeName(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
    const QFileInfo info(name);
    const QString stem = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = dir.filePath(stem + u'-' + QString::number(n) + ext);
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

// Moves a database file and checks it in its new place; moves it back when the check fails.
bool moveDatabase(const QFileInfo& from, const QString& to, const SwitchHooks& hooks,
                  QStringList& errors) {
    const qint64 size = from.size();
    if (!QFile::rename(from.filePath(), to)) {
        QFile::remove(to); // a partial copy of a move across file systems
        errors << QStringLiteral("データベース「%1」を「%2」に移せませんでした。")
                      .arg(native(from.filePath()), native(to));
        return false;
    }
    const bool sizeKept = QFileInfo(to).size() == size;
    if (sizeKept && (!hooks.databaseUsable || hooks.databaseUsable(to))) return true;
    QFile::rename(to, from.filePath());
    errors << QStringLiteral("移したデータベース「%1」を開けないため、元の場所に戻しました。")
                  .arg(native(to));
    return false;
}

} // namespace

bool isDatabaseFileName(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix();
    return sameName(ext, QStringLiteral("fdb")) || sameName(ext, QStringLiteral("gdb"));
}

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
                                const AskFunction& ask, const FileSecretHooks& secrets) {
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
    if (!createPrivateFolder(perUser)) {
        result.errors
            << QStringLiteral("フォルダー「%1」を作成できませんでした。").arg(native(perUser));
        return result;
    }
    copySettingsFlat(source, perUser, secrets, result.errors);
    // The per-user folder now exists and is what the next start will use, so it is the data
    // folder from now on even when there was nothing to copy: the live settings go there at
    // the close instead of being left behind in the old folder.
    result.dataFolder = perUser;
    result.dataFolderChanged = perUser != currentDataFolder;
    return result;
}

SwitchResult switchToCommon(const DataLocations& locations, const QString& currentDataFolder,
                            const QString& databasePath, bool& commonConfigFlag,
                            const SwitchHooks& hooks) {
    SwitchResult result;
    result.dataFolder = currentDataFolder;
    result.databasePath = databasePath;
    const QString perUser = locations.perUserFolder;
    if (!folderExists(perUser)) return result;

    const FolderContents contents = sortFolder(perUser, locations.exeName, databasePath);
    if (!contents.foreign.isEmpty()) {
        // Something of the user's that is not ours to move: nothing is touched.
        result.errors << QStringLiteral("個別設定のフォルダー「%1」に「%2」があるため、"
                                        "共通設定にできません。")
                             .arg(native(perUser), contents.foreign.first().fileName());
        return result;
    }

    const QString common = locations.commonFolder;
    const bool commonExists = folderExists(common);
    const QString target = commonExists ? common : locations.configFolder();
    if (!commonExists && !folderExists(target) && !canCreateIn(locations.exeFolder)) {
        // There is no place for common settings.
        result.errors << QStringLiteral(
                             "共通設定のフォルダー「%1」がないため、共通設定にできません。")
                             .arg(native(common.isEmpty() ? target : common));
        return result;
    }

    bool flag = commonConfigFlag;
    bool replace = true;
    if (commonExists) {
        switch (hooks.ask(Question{kCopyToCommonQuestion, true})) {
        case Answer::Yes:
            flag = true;
            break;
        case Answer::No:
            // The common settings already there stay in force; the user's own files are
            // still copied where the common folder lacks them, and nothing is lost.
            flag = false;
            replace = false;
            break;
        default:
            return result;
        }
    }

    // From here on files move: the database is closed and the new copy reconnects.
    if (hooks.releaseDataFolder) hooks.releaseDataFolder();
    result.restartRequired = true;

    if (!createPrivateFolder(target)) {
        result.errors
            << QStringLiteral("フォルダー「%1」を作成できませんでした。").arg(native(target));
        return result;
    }
    QStringList copyErrors;
    const QFileInfoList copied = copyFiles(contents.settingsFiles, target, replace, copyErrors);
    const QFileInfoList logsCopied = copyLogs(contents.logs, target, copyErrors);
    if (copyErrors.isEmpty()) carrySecrets(copied, target, hooks.secrets, copyErrors);
    if (!copyErrors.isEmpty()) {
        // The individual settings stay in force until the common folder has them.
        result.errors << copyErrors;
        return result;
    }

    for (const QFileInfo& db : contents.databases) {
        const QString to = freeName(target, db.fileName());
        if (!moveDatabase(db, to, hooks, result.errors)) return result;
        if (samePath(db.filePath(), databasePath)) result.databasePath = to;
        result.notes << QStringLiteral("データベース「%1」を「%2」に移しました。")
                            .arg(native(db.filePath()), native(to));
    }
    commonConfigFlag = flag;

    // Only what was copied and the program's scratch are removed; anything else stays,
    // under another name, so the next start no longer takes the folder for the settings.
    for (const QFileInfo& f : copied)
        if (QFile::remove(f.filePath()) && hooks.secrets.drop)
            hooks.secrets.drop(f.absoluteFilePath());
    for (const QFileInfo& f : logsCopied)
        QFile::remove(f.filePath());
    QDir(perUser).rmdir(kSendLogFolderName);
    for (const QFileInfo& s : contents.scratch)
        s.isDir() ? (void)removeFolderTree(s.filePath()) : (void)QFile::remove(s.filePath());
    QDir parent = QFileInfo(perUser).dir();
    bool gone = parent.rmdir(QFileInfo(perUser).fileName());
    if (!gone) {
        const QString kept =
            perUser + QStringLiteral("-個別設定-") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        gone = QDir().rename(perUser, kept);
        if (gone)
            result.notes << QStringLiteral(
                                "共通設定にコピーしなかった個別設定は「%1」に残しました。")
                                .arg(native(kept));
    }
    if (!gone) {
        result.errors << kFolderLeftText;
        return result;
    }
    result.dataFolder = target;
    result.dataFolderChanged = target != currentDataFolder;
    return result;
}

} // namespace pv::settings
