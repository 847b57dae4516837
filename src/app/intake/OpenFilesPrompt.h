#pragma once
// The open dialog for one or many files, through the prompt interface: a prompt that also
// implements OpenFilesPrompt answers it (tests), the message-box prompt shows Qt's dialog,
// any other prompt falls back to its single-file dialog.

#include "app/Prompt.h"

#include <QQueue>
#include <QStringList>

namespace pv::app {

class OpenFilesPrompt {
public:
    virtual ~OpenFilesPrompt() = default;
    // The chosen files in dialog order; empty when cancelled. filterIndex counts from 0.
    virtual QStringList openFileNames(QWidget* parent, const QString& caption,
                                      const QString& folder, const QString& filter,
                                      int* filterIndex) = 0;
};

QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                          const QString& filter, int* filterIndex);

// For tests: a scripted prompt that also answers the many-files dialog from a queue.
class ScriptedFilesPrompt : public ScriptedPrompt, public OpenFilesPrompt {
public:
    QQueue<QStringList> fileLists;
    int chosenFilterIndex = -1; // -1: leave the index as given
    QString lastFolder;         // the folder the dialog was opened in
    int lastFilterIndex = -1;   // the index it was opened with
    QString lastSavePath;       // the path the save dialog proposed

    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter, int* filterIndex) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& path,
                         const QString& filter) override;
};

} // namespace pv::app
