/*
 * Records each box or dialog in shown first and only then takes an answer, so a call answered by
 * an empty queue still leaves its trace. The single-file, save and folder dialogs all draw on
 * paths, so a test must queue those answers in the order the dialogs will appear.
 */
#include "ScriptedPrompt.h"

namespace pvtest {

void ScriptedPrompt::information(QWidget*, const QString& text) {
    shown.append({Kind::Information, text});
}

void ScriptedPrompt::error(QWidget*, const QString& text) {
    shown.append({Kind::Error, text});
}

Answer ScriptedPrompt::question(QWidget*, const QString& text, Answer) {
    shown.append({Kind::Question, text});
    // The caller's preselected answer is ignored, so an empty queue means No whichever button was
    // preselected.
    return answers.isEmpty() ? Answer::No : answers.dequeue();
}

QString ScriptedPrompt::openFileName(QWidget*, const QString& caption, const QString& folder,
                                     const QString& filter, int* filterIndex) {
    shown.append({Kind::OpenFile, caption});
    lastFilter = filter;
    lastFolder = folder;
    // Read before the write-back below can change it; -1 records that the caller passed no index.
    lastFilterIndex = filterIndex ? *filterIndex : -1;
    const QString path = paths.isEmpty() ? QString() : paths.dequeue();
    // A cancelled dialog leaves the caller's index alone: with chosenFilterIndex 2 and no queued
    // path, *filterIndex keeps its value.
    if (filterIndex && chosenFilterIndex >= 0 && !path.isEmpty()) *filterIndex = chosenFilterIndex;
    return path;
}

QStringList ScriptedPrompt::openFileNames(QWidget*, const QString& caption, const QString& folder,
                                          const QString&, int* filterIndex) {
    shown.append({Kind::OpenFile, caption});
    lastFolder = folder;
    lastFilterIndex = filterIndex ? *filterIndex : -1;
    const QStringList files = fileLists.isEmpty() ? QStringList() : fileLists.dequeue();
    if (filterIndex && chosenFilterIndex >= 0 && !files.isEmpty()) *filterIndex = chosenFilterIndex;
    return files;
}

QString ScriptedPrompt::saveFileName(QWidget*, const QString& caption, const QString& path,
                                     const QString&) {
    shown.append({Kind::SaveFile, caption});
    lastSavePath = path;
    return paths.isEmpty() ? QString() : paths.dequeue();
}

QString ScriptedPrompt::existingFolder(QWidget*, const QString& caption, const QString&) {
    shown.append({Kind::Folder, caption});
    return paths.isEmpty() ? QString() : paths.dequeue();
}

QStringList ScriptedPrompt::texts() const {
    QStringList out;
    for (const Shown& s : shown)
        out << s.text;
    return out;
}

} // namespace pvtest
