/*
 * Keeps the list of chosen database paths in a text file of the data folder; a caller loads it,
 * adds the new choice and saves it.
 */
#include "core/dbsettings/PathHistory.h"

#include "core/settings/SideFiles.h"

#include <QDir>

namespace pv::dbsettings {

QStringList loadPathHistory(const QString& dataFolder) {
    auto lines = settings::readTextLines(QDir(dataFolder).filePath(kPathHistoryFile));
    if (!lines) return {};
    return lines->lines;
}

Result<void> savePathHistory(const QString& dataFolder, const QStringList& paths) {
    // Capped here as well, so a list built without addPathToHistory still fits the limit.
    QStringList kept = paths.mid(0, kPathHistoryLimit);
    return settings::writeUtf8Lines(QDir(dataFolder).filePath(kPathHistoryFile), kept);
}

void addPathToHistory(QStringList& paths, const QString& text) {
    settings::addToHistory(paths, text, kPathHistoryLimit);
}

} // namespace pv::dbsettings
