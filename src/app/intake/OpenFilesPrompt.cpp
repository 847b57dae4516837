/*
 * Asks for files through whichever prompt is installed, choosing the dialog by the prompt's
 * run-time type. The scripted class below records what it was asked, so that a test can check it
 * afterwards.
 */
#include "app/intake/OpenFilesPrompt.h"

#include <QFileDialog>

namespace pv::app {

QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                          const QString& filter, int* filterIndex) {
    Prompt& p = prompt();
    if (auto* many = dynamic_cast<OpenFilesPrompt*>(&p))
        return many->openFileNames(parent, caption, folder, filter, filterIndex);
    if (dynamic_cast<DialogPrompt*>(&p)) {
        // Qt handles the chosen filter as text, so the index is translated both ways: with
        // "A;;B;;C" and index 1, B is preselected, and picking C writes back 2. A text not found
        // gives -1, raised to 0. Cancelling leaves the index alone.
        const QStringList filters = filter.split(QStringLiteral(";;"));
        QString selected;
        if (filterIndex && *filterIndex >= 0 && *filterIndex < filters.size())
            selected = filters.at(*filterIndex);
        const QStringList files =
            QFileDialog::getOpenFileNames(parent, caption, folder, filter, &selected);
        if (filterIndex && !files.isEmpty())
            *filterIndex = std::max(0, int(filters.indexOf(selected)));
        return files;
    }
    const QString one = p.openFileName(parent, caption, folder, filter, filterIndex);
    return one.isEmpty() ? QStringList() : QStringList{one};
}

QStringList ScriptedFilesPrompt::openFileNames(QWidget*, const QString& caption,
                                               const QString& folder, const QString&,
                                               int* filterIndex) {
    shown.append({Kind::OpenFile, caption});
    lastFolder = folder;
    // Here -1 records that no index was passed.
    lastFilterIndex = filterIndex ? *filterIndex : -1;
    // An empty queue acts as a cancelled dialog and leaves the caller's index unchanged.
    const QStringList files = fileLists.isEmpty() ? QStringList() : fileLists.dequeue();
    if (filterIndex && chosenFilterIndex >= 0 && !files.isEmpty()) *filterIndex = chosenFilterIndex;
    return files;
}

QString ScriptedFilesPrompt::saveFileName(QWidget* parent, const QString& caption,
                                          const QString& path, const QString& filter) {
    lastSavePath = path;
    return ScriptedPrompt::saveFileName(parent, caption, path, filter);
}

} // namespace pv::app
