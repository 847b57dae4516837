#pragma once
// The switch between individual (per-user) and common (all-users) settings, offered by the
// version dialog's button. Core operations: the questions and the release of the database go
// out through hooks, and the result says what the window must show and whether it restarts.
//
// What a user keeps is never lost here: settings and side files are copied, a database in the
// per-user folder is moved beside the new settings (closed first, checked after) and DBPath
// follows it, and the per-user folder is removed only once nothing of the user's is left in
// it; anything else that remains is kept under another name beside it.

#include "core/settings/DataFolder.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace pv::settings {

inline const QString kSwitchToCommonCaption = QStringLiteral("共通設定にする");
inline const QString kSwitchToIndividualCaption = QStringLiteral("個別設定にする");
inline const QString kCopyFromCommonQuestion =
    QStringLiteral("共通設定からコピーしますか？「No」のときは初期設定になります");
inline const QString kCopyToCommonQuestion = QStringLiteral(
    "現在の設定を共通設定にコピーしますか？「No」のときは、すでにある共通設定になります");
inline const QString kFolderLeftText = QStringLiteral("フォルダーが残されています");
inline const QString kRestartText = QStringLiteral("プログラムを再起動します");

// True when the per-user folder exists: individual settings are in use.
bool individualSettingsInUse(const DataLocations& locations);
// The button caption: kSwitchToCommonCaption when individual settings are in use, else
// kSwitchToIndividualCaption.
QString switchButtonCaption(const DataLocations& locations);

enum class Answer { Yes, No, Cancel };
struct Question {
    QString text;
    bool defaultYes = false; // the preselected button
};
// Shows a Yes/No confirmation and returns the answer (Cancel for a closed box).
using AskFunction = std::function<Answer(const Question&)>;

// Secrets kept outside a settings file but filed under its path (the SMTP password file's
// key in the Secret Service): they follow the file when it is copied to a new path.
struct FileSecretHooks {
    // For each settings file copied from `from` to `to`, before anything is removed: files
    // the secret of `from` under `to` too. Empty: done (or nothing to do); else the error.
    std::function<QString(const QString& from, const QString& to)> copy;
    // For each old path once its file is gone.
    std::function<void(const QString& path)> drop;
};

// The folder of the send logs; it moves with the settings.
inline const QString kSendLogFolderName = QStringLiteral("SendLog");

// What the window does around the file work of the switch to common settings.
struct SwitchHooks {
    AskFunction ask;
    // Called once the answer is known and before any file is touched: closes the database,
    // releases its folder lock and lets go of the scratch folders (the web view's data).
    std::function<void()> releaseDataFolder;
    // True when the database file at path opens and holds the messages it held before.
    // Unset: only the file's size is compared after a move.
    std::function<bool(const QString& path)> databaseUsable;
    FileSecretHooks secrets;
};

struct SwitchResult {
    bool dataFolderChanged = false;
    QString dataFolder;   // the data folder after the operation (unchanged when not changed)
    QString databasePath; // DBPath after the operation (unchanged unless the database moved)
    QStringList errors;   // texts for error boxes, in order
    QStringList notes;    // texts for information boxes (where a database or folder went)
    bool restartRequired = false; // show kRestartText, close and start again
};

// Switch to individual settings: asks kCopyFromCommonQuestion (No preselected) when the
// all-users folder exists; Yes copies from there, No from "config" beside the executable,
// Cancel changes nothing. Creates the per-user folder (owner-only), copies the source's
// settings and side files into it without replacing any, and makes it the data folder.
// Database files are not copied: DBPath keeps naming the database where it is.
// The send logs ("SendLog/") and the secrets of copied files come along.
SwitchResult switchToIndividual(const DataLocations& locations, const QString& currentDataFolder,
                                const AskFunction& ask, const FileSecretHooks& secrets = {});

// Switch to common settings. The target is the all-users folder when it exists (asking
// kCopyToCommonQuestion, Yes preselected), else "config" beside the executable (no question).
// Yes, or no question: the per-user settings and side files are copied there, replacing, and
// commonConfigFlag is set (No: only files the target lacks are copied, and the flag is
// cleared, so the close writes nothing). A database inside the per-user folder (databasePath
// or any *.fdb there) moves into the target under a free name and is checked there; DBPath
// follows. The send logs move into the target's "SendLog/" (never replacing a log there), and
// each copied file's secret follows it (a failure stops the switch before anything is
// removed; the old secret is dropped once its file is gone).
// Then the per-user folder is removed when only copied files and scratch remain,
// else renamed beside itself. Refused, with nothing changed, when the per-user folder holds
// a subfolder of the user's or the target cannot be made. Any run that released the data
// folder ends in a restart, so the new copy connects to the database where it now lies.
SwitchResult switchToCommon(const DataLocations& locations, const QString& currentDataFolder,
                            const QString& databasePath, bool& commonConfigFlag,
                            const SwitchHooks& hooks);

// Deletes a folder with its contents, retrying once. False when it could not be deleted
// (the caller shows kFolderLeftText).
bool removeFolderTree(const QString& path);

// True for a Firebird database file by its extension (.fdb, .gdb).
bool isDatabaseFileName(const QString& fileName);

} // namespace pv::settings
