#pragma once
// The prompt the window tests install: it records every message, question and dialog
// shown and answers from queues (questions answer No and file dialogs answer "cancelled"
// when their queue is empty).

#include "app/prompt/Prompt.h"

#include <QList>
#include <QQueue>
#include <QStringList>

namespace pvtest {

using pv::app::Answer;

class ScriptedPrompt : public pv::app::Prompt {
public:
    enum class Kind { Information, Error, Question, OpenFile, SaveFile, Folder };
    struct Shown {
        Kind kind;
        QString text; // the message, or the dialog caption
    };

    QList<Shown> shown;
    QQueue<Answer> answers;
    QQueue<QString> paths;         // answers of the single-file and folder dialogs
    QQueue<QStringList> fileLists; // answers of the many-files open dialog
    int chosenFilterIndex = -1;    // the filter the open dialog answers with; -1: as given
    QString lastFolder;            // the folder the last open dialog was opened in
    int lastFilterIndex = -1;      // the filter it was opened with
    QString lastFilter;            // the filter text of the last open dialog
    QString lastSavePath;          // the path the last save dialog proposed

    void information(QWidget*, const QString& text) override;
    void error(QWidget*, const QString& text) override;
    Answer question(QWidget*, const QString& text, Answer preselected) override;
    QString openFileName(QWidget*, const QString& caption, const QString& folder, const QString&,
                         int* filterIndex) override;
    QStringList openFileNames(QWidget*, const QString& caption, const QString& folder,
                              const QString&, int* filterIndex) override;
    QString saveFileName(QWidget*, const QString& caption, const QString& path,
                         const QString&) override;
    QString existingFolder(QWidget*, const QString& caption, const QString&) override;

    // The texts (or captions) shown, in order.
    QStringList texts() const;
};

// Installs a prompt for the lifetime of this object.
class ScopedPrompt {
public:
    explicit ScopedPrompt(pv::app::Prompt* p) { pv::app::setPrompt(p); }
    ~ScopedPrompt() { pv::app::setPrompt(nullptr); }
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;
};

} // namespace pvtest
