/*
 * Shows messages, questions and file dialogs through one replaceable object. Callers fetch it with
 * prompt(), which returns the instance set by setPrompt() or, when none is set, a DialogPrompt
 * built on Qt's stock dialogs. Box texts pass through boxText() for their line breaks, and
 * withDetail() prepares a message that carries an engine's own words. The open-file dialogs
 * translate between the caller's filter index and the filter text Qt works with.
 */
#include "app/prompt/Prompt.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace pv::app {

namespace {
// Not owned: whoever installs a prompt must call setPrompt(nullptr) before destroying it, or
// prompt() returns a dangling reference.
Prompt* g_installed = nullptr;

QString boxText(const QString& text) {
    // Texts carry CR LF line breaks; a message box wants plain line feeds.
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}
} // namespace

QString withDetail(const QString& text, const QString& detail) {
    const QString words = detail.trimmed();
    if (words.isEmpty()) return text;
    QString head = text;
    // Both forms are tried because text may end with the trimmed words or with detail including
    // its trailing line break. "接続失敗: timeout" with detail "timeout\n" gives "接続失敗", the 詳細 line,
    // then "timeout".
    if (head.endsWith(words))
        head.chop(words.size());
    else if (head.endsWith(detail))
        head.chop(detail.size());
    head = head.trimmed();
    // "context: engine words" leaves the context's colon behind.
    while (head.endsWith(QLatin1Char(':')) || head.endsWith(QChar(0xFF1A)))
        head.chop(1);
    head = head.trimmed();
    // Nothing is left of head when text was only the detail; the words then stand alone without
    // the heading.
    return head.isEmpty() ? words : head + QStringLiteral("\r\n詳細:\r\n") + words;
}

Prompt& prompt() {
    static DialogPrompt dialogs;
    return g_installed ? *g_installed : dialogs;
}

void setPrompt(Prompt* p) {
    g_installed = p;
}

void DialogPrompt::information(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QStringLiteral("Postvault管理"), boxText(text));
}

void DialogPrompt::error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("エラー"), boxText(text));
}

Answer DialogPrompt::question(QWidget* parent, const QString& text, Answer preselected) {
    // Cancel has no button here, so preselecting it makes Yes the default, just as Answer::Yes
    // does.
    const auto def = preselected == Answer::No ? QMessageBox::No : QMessageBox::Yes;
    const auto r = QMessageBox::question(parent, QStringLiteral("確認"), boxText(text),
                                         QMessageBox::Yes | QMessageBox::No, def);
    if (r == QMessageBox::Yes) return Answer::Yes;
    if (r == QMessageBox::No) return Answer::No;
    return Answer::Cancel;
}

QString DialogPrompt::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter, int* filterIndex) {
    const QStringList filters = filter.split(QLatin1String(";;"));
    QString selected;
    // An index outside the list leaves selected empty, so Qt decides which filter the dialog
    // starts with.
    if (filterIndex && *filterIndex >= 0 && *filterIndex < filters.size())
        selected = filters.at(*filterIndex);
    const QString path = QFileDialog::getOpenFileName(parent, caption, folder, filter, &selected);
    // A cancelled dialog leaves the caller's index untouched. A filter text not found in the list
    // gives -1, which max() turns into 0.
    if (filterIndex && !path.isEmpty())
        *filterIndex = std::max(0, static_cast<int>(filters.indexOf(selected)));
    return path;
}

QStringList DialogPrompt::openFileNames(QWidget* parent, const QString& caption,
                                        const QString& folder, const QString& filter,
                                        int* filterIndex) {
    const QStringList filters = filter.split(QLatin1String(";;"));
    QString selected;
    if (filterIndex && *filterIndex >= 0 && *filterIndex < filters.size())
        selected = filters.at(*filterIndex);
    const QStringList files =
        QFileDialog::getOpenFileNames(parent, caption, folder, filter, &selected);
    if (filterIndex && !files.isEmpty())
        *filterIndex = std::max(0, static_cast<int>(filters.indexOf(selected)));
    return files;
}

QString DialogPrompt::saveFileName(QWidget* parent, const QString& caption, const QString& path,
                                   const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

QString DialogPrompt::existingFolder(QWidget* parent, const QString& caption,
                                     const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

} // namespace pv::app
