#pragma once
// The backup view: the before- and after-processing lists in the upper region and the
// "DB File処理" page's naming options, backup folder and file mask. It collects files from
// the folder browser (one at a time or all), copies them into the backup folder under the
// renaming rule without freezing the window (the copy runs on a worker thread, with
// progress and a cancel), asks before replacing an earlier copy, and ends with a summary of
// what was copied, skipped and failed.

#include "app/session/PartContext.h"
#include "core/backup/BackupCopy.h"
#include "core/backup/BackupRun.h"
#include "core/backup/BackupSelection.h"

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QThread;
class QWidget;

namespace pv::settings {
struct Settings;
}

namespace pv::backup {

struct BackupViewControls {
    QWidget* window = nullptr; // parent of dialogs
    QAction* dbBackup = nullptr;
    QAction* fileSetA = nullptr;       // 一括選択
    QAction* fileSetS = nullptr;       // 個別選択
    QListWidget* jvListBox1 = nullptr; // 【処理前ファイル・リスト】
    QListWidget* jvListBox2 = nullptr; // 【処理後ファイル・リスト】
    QPushButton* delButton = nullptr;
    QPushButton* clearButton = nullptr;
    QComboBox* comboBox2 = nullptr; // 識別文字
    QCheckBox* checkBox8 = nullptr; // ヘッダーに識別表示をつける
    QCheckBox* checkBox9 = nullptr; // フッターに日付をつける
    QDateEdit* dateTimePicker1 = nullptr;
    QList<QRadioButton*> radioGroup4; // アンダーバー, ハイフン, スペース, 無し
    QLineEdit* edit11 = nullptr;      // Backup先
    QPushButton* backupFolderButton = nullptr; // "・・・"
    QPlainTextEdit* memo3 = nullptr;           // the mask lines
    QCheckBox* checkBox1 = nullptr;            // File Mask 有効
    QWidget* maskPanel = nullptr;              // the panel whose height decides whether memo3 shows
    QPushButton* button16 = nullptr;           // バックアップ実行
    QPushButton* button7 = nullptr;            // 完了
    QProgressBar* progress = nullptr;          // the copy of the current file
    QPushButton* cancelButton = nullptr;
};

struct BackupViewHooks {
    std::function<QStringList&()> identifierHistory; // required ($RNK_Name.Txt)
    std::function<QStringList&()> maskLines;         // required ($MSK_List.Txt)
    // The view's own regions: the lists, the page, the text pane (on: lists and page shown,
    // the page active, the text pane hidden).
    std::function<void(bool on)> showRegions; // required
    // The folder browser.
    std::function<QString()> sourceFolder;                    // required
    std::function<QList<BrowserItem>()> listItems;            // required
    std::function<std::optional<BrowserItem>()> selectedItem; // required
    std::function<void()> refreshList;
    std::function<void()> closeListing;
};

class BackupView : public QObject {
    Q_OBJECT
public:
    BackupView(BackupViewControls controls, pv::ui::PartContext& context, BackupViewHooks hooks,
               QObject* parent = nullptr);
    ~BackupView() override;

    // Start-up: the naming switches, the identifier history, the backup folder, the mask.
    void setUp();

    void DBBackupExecute(); // the view on or off
    bool viewOn() const;
    void FileSetAExecute();
    // single choice; fromDoubleClick appends the item's full path to panel 2.
    void FileSetSExecute(bool fromDoubleClick = false);
    void runBackup(); // Button16
    void endBatch();  // Button7
    void cancelCopy();
    bool busy() const { return m_worker != nullptr; }

    // The browser's list changed: the two choosing actions follow.
    void fileListChanged();
    // The mask test the browser asks for every item.
    bool maskAllows(const QString& name, bool folder) const;

    QStringList entries() const; // full paths of the before-processing list
    const BatchSummary& lastSummary() const { return m_summary; }

Q_SIGNALS:
    void batchFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyNamingControls();
    void confirmIdentifier();
    void showHistory();
    void chooseDelimiter(int index);
    void addEntry(const QString& path);
    void removeSelectedEntries();
    void clearEntries();
    NamingOptions namingOptions() const;
    void nextEntry();
    void copyDone(const Result<void>& result);
    void finishRun();
    void updateMemoVisibility();

    BackupViewControls c;
    pv::ui::PartContext& m_ctx;
    BackupViewHooks m_hooks;
    int RNK_StrNum = 0;
    QPointer<QComboBox> m_idBox; // the identifier box, watched until it is gone
    // The run in progress.
    struct Run {
        BatchSettings settings;
        QString nbackup;
        int count = 0;
        int pos = 0;   // entries visited
        int index = 0; // row of the entry in the list
        EntryPlan plan;
    };
    std::optional<Run> m_run;
    QThread* m_worker = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    BatchSummary m_summary;
};

} // namespace pv::backup
