#pragma once
// Every message box, question and file dialog of the desktop program goes through
// Prompt, so tests can answer them by script and check the exact texts shown.

#include <QList>
#include <QQueue>
#include <QString>

class QWidget;

namespace pv::app {

enum class Answer { Yes, No, Cancel };

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual void information(QWidget* parent, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& text) = 0;
    // A Yes/No confirmation; preselected is the default button.
    virtual Answer question(QWidget* parent, const QString& text, Answer preselected) = 0;
    // File dialogs; an empty result means the dialog was cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter, int* filterIndex) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& path,
                                 const QString& filter) = 0;
    virtual QString existingFolder(QWidget* parent, const QString& caption,
                                   const QString& folder) = 0;
};

// The prompt in force (the message-box implementation unless a test installed another).
Prompt& prompt();
// Installs p (not owned); nullptr goes back to the message boxes.
void setPrompt(Prompt* p);

// Message boxes and file dialogs of Qt Widgets.
class DialogPrompt : public Prompt {
public:
    void information(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    Answer question(QWidget* parent, const QString& text, Answer preselected) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter, int* filterIndex) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& path,
                         const QString& filter) override;
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override;
};

// For tests: records every prompt and answers from queues (questions answer No and
// file dialogs answer "cancelled" when their queue is empty).
class ScriptedPrompt : public Prompt {
public:
    enum class Kind { Information, Error, Question, OpenFile, SaveFile, Folder };
    struct Shown {
        Kind kind;
        QString text; // the message, or the dialog caption
    };

    QList<Shown> shown;
    QQueue<Answer> answers;
    QQueue<QString> paths;

    void information(QWidget*, const QString& text) override;
    void error(QWidget*, const QString& text) override;
    Answer question(QWidget*, const QString& text, Answer preselected) override;
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString&,
                         int*) override;
    QString saveFileName(QWidget*, const QString& caption, const QString&, const QString&) override;
    QString existingFolder(QWidget*, const QString& caption, const QString&) override;

    QStringList texts() const;
};

// Installs a prompt for the lifetime of this object (tests).
class ScopedPrompt {
public:
    explicit ScopedPrompt(Prompt* p) { setPrompt(p); }
    ~ScopedPrompt() { setPrompt(nullptr); }
};

} // namespace pv::app
