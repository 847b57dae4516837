#pragma once
// "$DBFilePath.Txt" in the data folder: the database paths chosen in the settings dialog,
// most recent first, at most 20, UTF-8 with byte-order mark.

#include "core/base/Result.h"

#include <QStringList>

namespace pv::dbsettings {

inline const QString kPathHistoryFile = QStringLiteral("$DBFilePath.Txt");
inline constexpr int kPathHistoryLimit = 20;
inline const QString kPathHistoryWriteFailed = QStringLiteral("Target DB miss");

// The history (empty when the file is missing or unreadable).
QStringList loadPathHistory(const QString& dataFolder);
Result<void> savePathHistory(const QString& dataFolder, const QStringList& paths);
// The box's history rule: text on top, an equal later entry removed, at most 20 kept.
void addPathToHistory(QStringList& paths, const QString& text);

} // namespace pv::dbsettings
