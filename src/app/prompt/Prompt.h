#pragma once
// Every message box, question and file dialog of the desktop program goes through
// Prompt, so tests can answer them by script and check the exact texts shown.

#include "core/base/Result.h"

#include <QString>
#include <QStringList>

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
    // File dialogs; an empty result means the dialog was cancelled. filter holds entries
    // separated by ";;", filterIndex (counted from 0) the entry chosen, in and out.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter, int* filterIndex) = 0;
    // The open dialog for one or many files: the chosen files in dialog order.
    virtual QStringList openFileNames(QWidget* parent, const QString& caption,
                                      const QString& folder, const QString& filter,
                                      int* filterIndex) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& path,
                                 const QString& filter) = 0;
    virtual QString existingFolder(QWidget* parent, const QString& caption,
                                   const QString& folder) = 0;
};

// A Japanese message with the engine's, library's or system's own words (Firebird, curl,
// D-Bus, gpg) on their own lines after "詳細:". text may already end with detail (then it is
// moved there); an empty detail leaves text as it is.
QString withDetail(const QString& text, const QString& detail);
// An error as the window shows it: its text, then its engine words after "詳細:".
inline QString errorText(const pv::Error& error) {
    return withDetail(error.message, error.detail);
}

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
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter, int* filterIndex) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& path,
                         const QString& filter) override;
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override;
};

} // namespace pv::app
