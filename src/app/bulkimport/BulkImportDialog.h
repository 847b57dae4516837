#pragma once
// The window's bulk import: a dialog of its own, opened by the action, that offers the
// Thunderbird mail folders it finds (and ~/Maildir) as starting points, lets the user choose
// a folder or an mbox file, runs the import on a thread of its own with a progress bar and
// a cancel button (cancelling stops between messages; what was committed stays), shows the
// summary and appends it to the import log of the data folder.

#include "app/session/PartContext.h"
#include "core/import/ImportRun.h"
#include "core/store/Connection.h"

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace pv::bulkimport {

inline const QString kBulkImportCaption = QStringLiteral("フォルダーから一括取り込み…");

struct BulkImportControls {
    QWidget* window = nullptr; // the dialog's parent
    QAction* action = nullptr; // opens the dialog
};

struct BulkImportHooks {
    std::function<QString()>
        homeFolder;                 // where profiles are looked for (the user's home when empty)
    std::function<void()> imported; // after a run that stored or updated messages
};

class BulkImportDialog : public QDialog {
    Q_OBJECT
public:
    BulkImportDialog(const BulkImportControls& controls, pv::ui::PartContext& context,
                     BulkImportHooks hooks);
    ~BulkImportDialog() override;

    // The action: fills the starting points and shows the dialog.
    void openDialog();
    // Starts the import of these paths; false while one is running or without a path.
    bool startImport(const QStringList& paths);
    bool running() const { return m_thread != nullptr; }
    // Stops the running import between messages.
    void cancelImport();
    // The summary of the last run that ended.
    const std::optional<import::ImportSummary>& lastSummary() const { return m_summary; }
    // The summary as the dialog shows it.
    static QStringList summaryText(const import::ImportSummary& summary);

Q_SIGNALS:
    void importFinished();

protected:
    void reject() override; // Esc and the close button: cancel first while running

private:
    void showProgress(const import::ImportProgress& progress);
    void finish();
    void setRunning(bool running);

    BulkImportControls m_controls;
    pv::ui::PartContext& m_ctx;
    BulkImportHooks m_hooks;
    QListWidget* m_startPoints = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    QPushButton* m_chooseMbox = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPlainTextEdit* m_summaryView = nullptr;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_cancelled{false};
    std::optional<import::ImportSummary> m_result; // written by the thread, read after it
    std::optional<import::ImportSummary> m_summary;
    bool m_closeWhenDone = false;
};

} // namespace pv::bulkimport
