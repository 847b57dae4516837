#pragma once
// The switch between individual (per-user) and common (all-users) settings, offered by the
// version dialog's button. Core operations: the questions go out through a callback, and the
// result says what the window must show and whether it must restart.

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

struct SwitchResult {
    bool dataFolderChanged = false;
    QString dataFolder; // the data folder after the operation (unchanged when not changed)
    QStringList errors; // texts for error boxes, in order
    bool restartRequired = false; // show kRestartText, close without saving and restart
};

// Switch to individual settings: asks kCopyFromCommonQuestion (No preselected) when the
// all-users folder exists; Yes copies from there, No from "config" beside the executable,
// Cancel changes nothing. Creates the per-user folder, copies the source's files into it
// without replacing any, and makes it the data folder.
SwitchResult switchToIndividual(const DataLocations& locations, const QString& currentDataFolder,
                                const AskFunction& ask);

// Switch to common settings: asks kCopyToCommonQuestion (Yes preselected) when the all-users
// folder exists; Yes copies the per-user files there (replacing) and sets commonConfigFlag,
// No clears commonConfigFlag, Cancel changes nothing. Then deletes the per-user folder and
// makes the all-users folder (or "config" beside the executable) the data folder.
SwitchResult switchToCommon(const DataLocations& locations, const QString& currentDataFolder,
                            bool& commonConfigFlag, const AskFunction& ask);

// Deletes a folder with its contents, retrying once. False when it could not be deleted
// (the caller shows kFolderLeftText).
bool removeFolderTree(const QString& path);

} // namespace pv::settings
